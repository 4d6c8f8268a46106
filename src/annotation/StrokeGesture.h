// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules a pen stroke and a shape drag follow in every mode, written
// once: a stroke is repainted while it is drawn only once it has enough
// points to draw a curve; where only drawn strokes are kept, one too short
// to draw leaves its list when it ends and a kept one is drawn to its last
// point; a shape the drag gave no corners leaves its list. The mode gives
// the list the drawing lives in (read and published again as a whole) and
// what to repaint; objects leave a list by identity, since the chosen tool
// or a stored index may no longer name them.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>

#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationTools.h"
#include "platform/Geometry.h"

namespace StrokeGesture {

// Points a stroke needs before it is drawn.
inline constexpr size_t kPointsToDraw = 4;

bool isDrawn(const AnnotationObject& stroke);

// A dragged point joins the stroke; its layer is repainted once the stroke is drawn.
void addPoint(AnnotationObject& stroke, AnnotationPenPos point, const std::function<void()>& repaint);

// A live-view or split-screen shape dragged to `to`: it takes the chosen
// shape tool's type and its corners from the drag, and is repainted.
void dragShape(AnnotationObject& shape, int64_t shapeToolCode, Point to, const std::function<void()>& repaint);

// A shape that got no corners (it was never dragged over the picture).
bool hasNoCorners(const AnnotationObject& shape);

// Removes `object` from `list` (a page's list or a published snapshot); true when it was there.
template <class List, class Object>
bool removeFrom(List& list, const Object& object) {
    const auto before = list.size();
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
    return list.size() != before;
}

// A mode's list of drawings, as a snapshot it reads and publishes whole.
struct Layer {
    std::function<AnnotationList()> read;
    std::function<void(const AnnotationList&)> publish;
    std::function<void()> repaint;
};

// The gesture rules over a mode's paint and ink lists (live view, split screen).
class Recogniser {
public:
    Recogniser(Layer paint, Layer ink, std::function<bool(const AnnotationObject&)> isInk);

    const Layer& layerOf(const AnnotationObject& object) const;
    // A pen drag: before a press it begins the stroke there (`begin`); then
    // each point joins the stroke. False when there was no stroke to draw.
    bool dragPen(bool pressed, const std::shared_ptr<AnnotationObject>& stroke, AnnotationPenPos to,
                 const std::function<void()>& begin) const;
    // A shape drag (see dragShape above), begun the same way.
    bool dragShape(bool pressed, const std::shared_ptr<AnnotationObject>& shape, int64_t shapeToolCode, Point to,
                   const std::function<void()>& begin) const;
    // The end of a stroke where only drawn strokes are kept: a short one
    // leaves its list, a drawn one gets its last points and is repainted when
    // they changed. True for an ink stroke (its fade may go on).
    bool endStroke(const std::shared_ptr<AnnotationObject>& stroke) const;
    // The end of a shape drag: a shape without corners leaves the paint list, which is repainted.
    void endShape(const std::shared_ptr<AnnotationObject>& shape) const;
    // The end of a selection band: each object of both lists is selected when
    // the band encloses it, and a list that has objects is repainted; the ink
    // waits meanwhile. True when anything is selected.
    bool selectEnclosed(const Rect& band, InkFadeGate& inkFade) const;

private:
    Layer paint_, ink_;
    std::function<bool(const AnnotationObject&)> isInk_;
};

// The select tool's band (live view, split screen), kept in the shared slot
// its view draws from: begun at a point, its moving corner follows the
// pointer; at its end it leaves the screen. The mode keeps the flag that says
// a band is being drawn.
class SelectionBand {
public:
    SelectionBand(std::function<std::shared_ptr<AnnotationObject>()> read,
                  std::function<void(std::shared_ptr<AnnotationObject>)> store, std::function<void()> repaint);

    void begin(Point at) const;
    // Nothing when no band was begun.
    void drag(Point to) const;
    // The band's box; empty when there is no band.
    Rect box() const;
    // A band that was drawn is hidden first; the slot is emptied either way.
    void end(bool drawn) const;

private:
    std::function<std::shared_ptr<AnnotationObject>()> read_;
    std::function<void(std::shared_ptr<AnnotationObject>)> store_;
    std::function<void()> repaint_;
};

}  // namespace StrokeGesture
