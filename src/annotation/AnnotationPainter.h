// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one painter of annotation objects for every mode's views and pictures.
// Objects hold y-up points; the painter flips to the QPainter's top-left
// space once, from the height of the view or picture it paints into.

#include <QPainter>
#include <initializer_list>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"

enum class AnnotationStoreBack {
    Geometry,      // outline, bounding box, its path and corners (the views)
    DrawPathOnly,  // the outline alone (snapshot pictures keep the hit-test geometry)
    None,          // nothing (value copies)
};

struct AnnotationPaintOptions {
    AnnotationCodeSet codes = AnnotationCodeSet::LiveSplit;
    uint32_t kinds = ~0u;  // AnnotationKind bits to paint; see annotationKindMask
    bool drawMarks = true;  // the dashed frame of marked or selected objects, handles of selected shapes
    AnnotationStoreBack store = AnnotationStoreBack::Geometry;
    bool inkOpacity = true;            // DisappearInk takes its alpha from fDisappearInk_AlphaValue
    double markDash = 5.0;             // length of the frame's white dashes and gaps, in points
    bool storeEraserPath = false;      // whiteboard: also store mutablePathRef_mouseMoveDetect4Eraser
    bool antialiasing = true;
    bool operator==(const AnnotationPaintOptions&) const = default;
};

uint32_t annotationKindMask(std::initializer_list<AnnotationKind> kinds);
// Option sets of the views every mode has.
AnnotationPaintOptions objectsViewOptions();  // shapes and the two lasting pens, with marks
AnnotationPaintOptions inkViewOptions();      // disappearing ink at its opacity, with marks
AnnotationPaintOptions snapshotOptions();     // everything, no marks, outline stored only
AnnotationPaintOptions whiteboardPageOptions();  // whiteboard page objects: pens, shapes, text frames
AnnotationPaintOptions whiteboardInkOptions();   // whiteboard fading ink at its opacity, box as eraser area, no marks

// Paints one object, or a list in order, into a painter whose device is
// viewHeight points high (y-up points converted to top-left once here).
void paintAnnotationObject(QPainter& painter, double viewHeight, AnnotationObject& obj,
                           const AnnotationPaintOptions& options);
void paintAnnotationObjects(QPainter& painter, double viewHeight, const AnnotationList& objects,
                            const AnnotationPaintOptions& options);
void paintAnnotationObjects(QPainter& painter, double viewHeight,
                            const std::vector<std::shared_ptr<WBAnnotationObject>>& objects,
                            const AnnotationPaintOptions& options);

// Stores the geometry a paint with these options would store (outline, box,
// its path and corners, as options.store says) without painting.
void storeAnnotationGeometry(AnnotationObject& obj, const AnnotationPaintOptions& options);

// A digest of everything the painter reads from an object under these
// options: equal digests paint equal pixels.
uint64_t annotationPaintKey(const AnnotationObject& obj, const AnnotationPaintOptions& options);

// The black line with white dashes drawn along a y-up path (marks, rubber band).
void paintSelectionFrame(QPainter& painter, double viewHeight, const QPainterPath& path, double dash = 5.0,
                         Qt::PenJoinStyle join = Qt::RoundJoin);

// The y-up to top-left transform for a device of the given height.
QTransform yUpTransform(double viewHeight);
