// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Geometry of annotation objects in y-up view space: defining points from a
// drag, each kind's outline, exact bounding boxes and the handle squares.

#include <QPainterPath>
#include <vector>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "platform/Geometry.h"

// How a triangle takes its three vertices from the drag: the first three
// corners of the spanned box (live view, split screen) or press point,
// latest point and (press x, latest y) (whiteboard).
enum class TriangleApexes { BoxCorners, PressLatest };

// Sets pt_Apex1..4 of a shape from pt_mouseDown (D) and pt_mouseUp (U): box
// kinds take the box corners in corner order, lines D and U.
void setApexesFromDrag(AnnotationObject& obj, AnnotationKind kind,
                       TriangleApexes triangles = TriangleApexes::BoxCorners);

// Arrow head length: trunc(L / 5) limited to 20.
int arrowHeadLength(Point a1, Point a2);

// The outline of a shape or pen as the painter builds it (without the line
// width). A pen of fewer than 4 points, or a kind without outline, gives an
// empty path.
QPainterPath buildOutline(const AnnotationObject& obj, AnnotationKind kind);
QPainterPath penCurve(const std::vector<AnnotationPenPos>& points);
// A stroke let go with one or two points after its last curve segment ends
// there: its last point is repeated until the last group of three is whole.
// True when points were added (the stroke must be drawn again).
bool finishPenStroke(std::vector<AnnotationPenPos>& points);

// Exact bounding box of a path (curves measured on the curve, not on their
// control points), never negative in size.
Rect pathBoundingBox(const QPainterPath& path);
QPainterPath rectPath(const Rect& r);

// Stores rectBoundingBox, its path and the corners pt_BB1..4.
void storeBoundingBox(AnnotationObject& obj, const Rect& box);

// The handle square of a defining point: origin P - 3, 7 x 7, tested half-open.
Rect handleRect(Point p);
bool pointOnHandle(Point apex, Point p);
// Handle points of a selected shape in number order (none for pens).
std::vector<Point> handlePoints(const AnnotationObject& obj, AnnotationKind kind);

// Non-zero winding containment of a point in a path (no point for an empty path).
bool pathContainsPoint(const QPainterPath& path, Point p);
