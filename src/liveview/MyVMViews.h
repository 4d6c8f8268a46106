// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live view's transparent annotation views over the picture: the shapes
// and lasting pens, the disappearing ink, and the rubber band, each the
// core's view over its list of the shared state.

#include "annotation/AnnotationViews.h"

class MyVMPaintObjsView : public AnnotationObjectsView {
public:
    explicit MyVMPaintObjsView(QWidget* parent = nullptr);
};

class MyVMDisappearInkObjsView : public AnnotationObjectsView {
public:
    explicit MyVMDisappearInkObjsView(QWidget* parent = nullptr);
};

class MyVMSharedView : public AnnotationBandView {
public:
    explicit MyVMSharedView(QWidget* parent = nullptr);
};
