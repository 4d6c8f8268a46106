// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/StrokeGesture.h"

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"

namespace StrokeGesture {

// Carries a pen stroke, shape drag or selection band from press to release. The Recogniser holds
// no drawing of its own: the caller passes the object in, and isInk picks the layer whose list and
// repaint are used. Drags change the shared object in place, while removal reads a list, edits it
// and publishes it again. The band lives in a slot reached through callbacks.
bool isDrawn(const AnnotationObject& stroke) { return stroke.arrayPenObjs.size() >= kPointsToDraw; }

void addPoint(AnnotationObject& stroke, AnnotationPenPos point, const std::function<void()>& repaint) {
    stroke.arrayPenObjs.push_back(point);
    if (isDrawn(stroke) && repaint) repaint();
}

void dragShape(AnnotationObject& shape, int64_t shapeToolCode, Point to, const std::function<void()>& repaint) {
    // The type is set before the corners, since its kind decides how they are laid out.
    shape.nObjType = objTypeFromShapeToolCode(shapeToolCode);
    shape.pt_mouseUp = to;
    setApexesFromDrag(shape, kindOfObjType(shape.nObjType));
    if (repaint) repaint();
}

bool hasNoCorners(const AnnotationObject& shape) {
    // All three points must still be at the default; one that differs keeps the shape.
    return shape.pt_mouseUp == Point{} && shape.pt_Apex1 == Point{} && shape.pt_Apex3 == Point{};
}

namespace {
void dropFrom(const Layer& layer, const std::shared_ptr<AnnotationObject>& object) {
    AnnotationList list = layer.read();
    // Compares pointers, so another object with equal contents stays.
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
        // Only begins the stroke; `to` is not added by this call.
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
    // A stroke of three points is dropped, one of four is kept and finished.
    if (!isDrawn(*stroke))
        dropFrom(layer, stroke);
    else if (finishPenStroke(stroke->arrayPenObjs))
        layer.repaint();
    // Holds for a dropped ink stroke too, so the caller can let the fade go on either way; the
    // caller's pointer keeps the object alive.
    return isInk_(*stroke);
}

void Recogniser::endShape(const std::shared_ptr<AnnotationObject>& shape) const {
    if (shape && hasNoCorners(*shape)) dropFrom(paint_, shape);
    paint_.repaint();
}

bool Recogniser::selectEnclosed(const Rect& band, InkFadeGate& inkFade) const {
    bool any = false;
    const AnnotationList objs = paint_.read();
    if (!objs.empty()) {
        // Objects outside the band are deselected by the same call, so both lists are visited even
        // when the first already has a hit.
        any = selectObjectsInBand(objs, band);
        paint_.repaint();
    }
    const AnnotationList ink = ink_.read();
    if (!ink.empty()) {
        // The fade is held while flags are set on the strokes; each pause needs its resume.
        inkFade.pause();
        if (selectObjectsInBand(ink, band)) any = true;
        ink_.repaint();
        inkFade.resume();
    }
    return any;
}

SelectionBand::SelectionBand(std::function<std::shared_ptr<AnnotationObject>()> read,
                             std::function<void(std::shared_ptr<AnnotationObject>)> store,
                             std::function<void()> repaint)
    : read_(std::move(read)), store_(std::move(store)), repaint_(std::move(repaint)) {}

void SelectionBand::begin(Point at) const {
    auto band = std::make_shared<AnnotationObject>();
    band->pt_mouseDown = at;
    store_(std::move(band));
}

void SelectionBand::drag(Point to) const {
    const auto band = read_();
    if (!band) return;
    band->pt_mouseUp = to;
    band->isDrawBoundingBox = true;
    // Rebuilt from the fixed anchor each time, so dragging left or past the anchor still gives a
    // normalised box.
    storeBoundingBox(*band, bandRect(band->pt_mouseDown, to));
    repaint_();
}

Rect SelectionBand::box() const {
    const auto band = read_();
    return band ? band->rectBoundingBox : Rect{};
}

void SelectionBand::end(bool drawn) const {
    if (drawn) {
        // The flag is cleared before the repaint, so the band is not drawn whether the paint runs
        // before or after the slot is emptied.
        if (const auto band = read_()) band->isDrawBoundingBox = false;
        repaint_();
    }
    store_(nullptr);
}

}  // namespace StrokeGesture
