// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationLayerCache.h"

#include <cmath>

namespace {
bool isWhole(double v) { return v == std::floor(v); }

// Compares ownership, not addresses, so it also works for expired pointers, and a new object at a
// freed address is not taken for the old one. Two empty entries count as the same.
bool sameObject(const std::weak_ptr<AnnotationObject>& a, const std::weak_ptr<AnnotationObject>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

void paintRange(QPainter& painter, double viewHeight, const AnnotationList& objects, size_t begin, size_t end,
                const AnnotationPaintOptions& options) {
    if (begin >= end) return;
    const AnnotationList part(objects.begin() + static_cast<std::ptrdiff_t>(begin),
                              objects.begin() + static_cast<std::ptrdiff_t>(end));
    paintAnnotationObjects(painter, viewHeight, part, options);
}
}  // namespace

void AnnotationLayerCache::clear() {
    dropLayer();
    layerRect_ = QRect();
    viewHeight_ = -1;
    dpr_ = 0;
    options_ = AnnotationPaintOptions();
    seen_.clear();
}

// Pixels and count go together, but seen_ stays: objects that are still unchanged can enter a new
// layer in the same paint.
void AnnotationLayerCache::dropLayer() {
    layer_ = QImage();
    layered_ = 0;
}

void AnnotationLayerCache::paint(QPainter& painter, double viewHeight, const AnnotationList& objects,
                                 const AnnotationPaintOptions& options, const QRect& region) {
    QPaintDevice* dev = painter.device();
    const QTransform w = painter.worldTransform();
    const qreal dpr = dev ? dev->devicePixelRatio() : 0;
    // A layer blitted 1:1 gives the pixels of direct painting only under a
    // whole-pixel offset and full opacity.
    const bool usable = dev && painter.isActive() && !painter.viewTransformEnabled() &&
                        w.type() <= QTransform::TxTranslate && isWhole(w.dx()) && isWhole(w.dy()) &&
                        painter.opacity() == 1.0 && dpr >= 1 && isWhole(dpr);
    if (!usable) {
        // This forgets seen_ too, so the next usable paint only records the objects and the one
        // after it can fill a layer.
        clear();
        paintAnnotationObjects(painter, viewHeight, objects, options);
        return;
    }
    // The device rectangle is moved into painter coordinates: with an offset of 10 to the right,
    // the area starts at x = -10.
    const QRect area = region.isEmpty()
                           ? QRect(-int(w.dx()), -int(w.dy()), dev->width(), dev->height())
                           : region;
    if (viewHeight != viewHeight_ || dpr != dpr_ || !(options == options_)) {
        clear();
        viewHeight_ = viewHeight;
        dpr_ = dpr;
        options_ = options;
    }
    // A smaller area inside the old one keeps the layer; anything reaching outside it starts a new
    // layer of exactly the new area.
    if (!layerRect_.contains(area)) {
        dropLayer();
        layerRect_ = area;
    }

    const size_t n = objects.size();
    // Null objects keep an empty Seen with key 0, so they match each other and do not end the
    // unchanged run.
    std::vector<Seen> now(n);
    for (size_t i = 0; i < n; ++i)
        if (objects[i]) now[i] = {objects[i], annotationPaintKey(*objects[i], options)};
    size_t settled = 0;
    // Stops at the first difference because later objects paint over earlier ones. If the third of
    // five changed, settled is 2 and the last three are painted directly.
    while (settled < n && settled < seen_.size() && now[settled].key == seen_[settled].key &&
           sameObject(now[settled].obj, seen_[settled].obj))
        ++settled;

    if (layered_ > settled) dropLayer();  // an object in the layer changed, moved or went
    // Taken after a possible drop and before new objects are added, so it counts just those whose
    // painting is skipped this time.
    const size_t reused = layered_;
    // Only the newcomers are painted on top: with layered_ 2 and settled 5, objects 2, 3 and 4 are
    // added.
    if (settled > layered_) {
        if (layer_.isNull()) {
            layer_ = QImage(layerRect_.size() * int(dpr), QImage::Format_ARGB32_Premultiplied);
            layer_.setDevicePixelRatio(dpr);
            layer_.fill(Qt::transparent);
        }
        QPainter lp(&layer_);
        lp.translate(-layerRect_.topLeft());
        paintRange(lp, viewHeight, objects, layered_, settled, options);
        layered_ = settled;
    }
    if (layered_ > 0) {
        // The reused objects are not painted; their geometry is stored all the same.
        if (options.store != AnnotationStoreBack::None)
            for (size_t i = 0; i < reused; ++i)
                if (objects[i]) storeAnnotationGeometry(*objects[i], options);
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The source is in layer pixels: an area 10 units right of the layer's corner starts at
        // pixel 20 when dpr is 2.
        const QRect source((area.topLeft() - layerRect_.topLeft()) * int(dpr), area.size() * int(dpr));
        painter.drawImage(QRectF(area), layer_, QRectF(source));
        painter.restore();
    } else {
        layer_ = QImage();
    }
    paintRange(painter, viewHeight, objects, layered_, n, options);
    seen_ = std::move(now);
}

void AnnotationLayerCache::paint(QPainter& painter, double viewHeight,
                                 const std::vector<std::shared_ptr<WBAnnotationObject>>& objects,
                                 const AnnotationPaintOptions& options, const QRect& region) {
    // The converted pointers share ownership with the originals, so sameObject still recognises
    // the objects although this list is rebuilt for every paint.
    const AnnotationList list(objects.begin(), objects.end());
    paint(painter, viewHeight, list, options, region);
}
