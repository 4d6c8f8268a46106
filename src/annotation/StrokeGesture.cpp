// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/StrokeGesture.h"

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"

namespace StrokeGesture {

bool isDrawn(const AnnotationObject& stroke) { return stroke.arrayPenObjs.size() >= kPointsToDraw; }

void addPoint(AnnotationObject& stroke, AnnotationPenPos point, const std::function<void()>& repaint) {
    stroke.arrayPenObjs.push_back(point);
    if (isDrawn(stroke) && repaint) repaint();
}

void dragShape(AnnotationObject& shape, int64_t shapeToolCode, Point to, const std::function<void()>& repaint) {
    shape.nObjType = objTypeFromShapeToolCode(shapeToolCode);
    shape.pt_mouseUp = to;
    setApexesFromDrag(shape, kindOfObjType(shape.nObjType));
    if (repaint) repaint();
}

bool hasNoCorners(const AnnotationObject& shape) {
    return shape.pt_mouseUp == Point{} && shape.pt_Apex1 == Point{} && shape.pt_Apex3 == Point{};
}

namespace {
void dropFrom(const Layer& layer, const std::shared_ptr<AnnotationObject>& object) {
    AnnotationList list = layer.read();
    removeFrom(list, object);
    layer.publish(list);
}
}  // namespace

Recogniser::Recogniser(Layer paint, Layer ink, std::function<bool(const AnnotationObject&)> isInk)
    : paint_(std::move(paint)), ink_(std::move(ink)), isInk_(std::move(isInk)) {}

const Layer& Recogniser::layerOf(const AnnotationObject& object) const { return isInk_(object) ? ink_ : paint_; }

bool Recogniser::dragPen(bool pressed, const std::shared_ptr<AnnotationObject>& stroke, AnnotationPenPos to,
                         const std::function<void()>& begin) const {
    if (!pressed) {
        begin();
        return false;
    }
    if (!stroke) return false;
    // The stroke keeps the type it was made with: its list does not change mid-stroke.
    addPoint(*stroke, to, layerOf(*stroke).repaint);
    return true;
}

bool Recogniser::dragShape(bool pressed, const std::shared_ptr<AnnotationObject>& shape, int64_t shapeToolCode,
                           Point to, const std::function<void()>& begin) const {
    if (!pressed) {
        begin();
        return false;
    }
    if (!shape) return false;
    StrokeGesture::dragShape(*shape, shapeToolCode, to, paint_.repaint);
    return true;
}

bool Recogniser::endStroke(const std::shared_ptr<AnnotationObject>& stroke) const {
    if (!stroke) return false;
    const Layer& layer = layerOf(*stroke);
    if (!isDrawn(*stroke))
        dropFrom(layer, stroke);
    else if (finishPenStroke(stroke->arrayPenObjs))
        layer.repaint();
    return isInk_(*stroke);
}

void Recogniser::endShape(const std::shared_ptr<AnnotationObject>& shape) const {
    if (shape && hasNoCorners(*shape)) dropFrom(paint_, shape);
    paint_.repaint();
}

}  // namespace StrokeGesture
