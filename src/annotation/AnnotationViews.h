// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transparent annotation views every camera mode lays over its
// picture: one paints an object list through the core's painter (keeping
// its unchanged objects' pixels between paints), one the rubber band. They
// take the pointer's events through to what lies below. A mode names its
// views by subclassing with its list.

#include <QWidget>
#include <functional>
#include <memory>

#include "annotation/AnnotationLayerCache.h"
#include "annotation/AnnotationPainter.h"

class AnnotationObjectsView : public QWidget {
public:
    AnnotationObjectsView(QWidget* parent, std::function<AnnotationList()> objects, AnnotationPaintOptions options);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<AnnotationList()> objects_;
    AnnotationPaintOptions options_;
    AnnotationLayerCache layer_;
};

class AnnotationBandView : public QWidget {
public:
    AnnotationBandView(QWidget* parent, std::function<std::shared_ptr<AnnotationObject>()> band);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<std::shared_ptr<AnnotationObject>()> band_;
};

// Transparent for the pointer and for the picture below.
void makeAnnotationViewTransparent(QWidget* w);

// Disappearing ink waits while an alert holds the whole application: Qt's
// timers go on ticking inside its event loop, and the strokes would be gone
// behind it. A sheet over one window does not hold it.
bool inkFadeHeldByAlert();

// The question before every annotation is removed; true for "Clear All".
bool confirmClearAllAnnotations(QWidget* parent);
