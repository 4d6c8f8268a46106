// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One view's memory of the pixels it painted, between its paints. An object
// joins the layer once it has been painted unchanged twice in a row; the
// objects before the first one that changed since the last paint come from
// the layer in one blit, the rest are painted as usual. A repaint while the
// last stroke grows, or while nothing changed, costs a blit and that stroke.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>
#include <vector>

#include "annotation/AnnotationPainter.h"

class AnnotationLayerCache {
public:
    // Paints like paintAnnotationObjects, with the same pixels (up to
    // rounding) and the same stored geometry. region: the part to paint, in
    // the painter's coordinates (a view passes its paint event's rectangle);
    // empty means the whole device.
    void paint(QPainter& painter, double viewHeight, const AnnotationList& objects,
               const AnnotationPaintOptions& options, const QRect& region = QRect());
    void paint(QPainter& painter, double viewHeight, const std::vector<std::shared_ptr<WBAnnotationObject>>& objects,
               const AnnotationPaintOptions& options, const QRect& region = QRect());
    // Forgets everything and frees the layer's pixels.
    void clear();
    // How many leading objects of the last paint the layer holds.
    size_t layeredCount() const { return layered_; }

private:
    struct Seen {
        std::weak_ptr<AnnotationObject> obj;
        uint64_t key = 0;
    };
    void dropLayer();

    QImage layer_;
    QRect layerRect_;
    double viewHeight_ = -1;
    qreal dpr_ = 0;
    AnnotationPaintOptions options_;
    std::vector<Seen> seen_;
    size_t layered_ = 0;
};
