#pragma once
// The live view's transparent annotation views over the picture: the shapes
// and lasting pens, the disappearing ink, and the rubber band. Each paints
// its list from the shared state through the annotation core's painter;
// the two object views keep the pixels of their unchanged objects between
// paints.

#include <QWidget>

#include "annotation/AnnotationLayerCache.h"

class MyVMPaintObjsView : public QWidget {
public:
    explicit MyVMPaintObjsView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AnnotationLayerCache layer_;
};

class MyVMDisappearInkObjsView : public QWidget {
public:
    explicit MyVMDisappearInkObjsView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AnnotationLayerCache layer_;
};

class MyVMSharedView : public QWidget {
public:
    explicit MyVMSharedView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
