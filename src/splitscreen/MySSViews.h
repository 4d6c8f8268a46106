// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The split screen's transparent annotation views over the whole window:
// the shapes and lasting pens, the disappearing ink, and the rubber band.

#include "annotation/AnnotationViews.h"

class MySSPaintObjsView : public AnnotationObjectsView {
public:
    explicit MySSPaintObjsView(QWidget* parent = nullptr);
};

class MySSDisappearInkObjsView : public AnnotationObjectsView {
public:
    explicit MySSDisappearInkObjsView(QWidget* parent = nullptr);
};

class MySSSharedView : public AnnotationBandView {
public:
    explicit MySSSharedView(QWidget* parent = nullptr);
};
