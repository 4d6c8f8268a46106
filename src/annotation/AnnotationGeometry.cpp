// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
// 30 degrees with pi taken as 3.1415926.
constexpr double kArrowHeadAngle = 0.5235987666666666;
constexpr int kArrowHeadMax = 20;
// With 3 back and size 7, a point at x = 10 gets a square from 7 up to 14, so the unit starting at
// the point is the middle one of seven.
constexpr double kHandleBack = 3.0, kHandleSize = 7.0;

QPointF qp(Point p) { return QPointF(p.x, p.y); }
// Rounds to single precision but keeps the type double; whole numbers up to 2^24 come through
// unchanged.
double f32(double v) { return static_cast<double>(static_cast<float>(v)); }
}  // namespace

// Writes just the apexes its branch sets. Lines leave 3 and 4 as they were, and pens, text and
// images return without any change.
void setApexesFromDrag(AnnotationObject& o, AnnotationKind kind, TriangleApexes triangles) {
    const Point d = o.pt_mouseDown, u = o.pt_mouseUp;
    if (isLineKind(kind)) {
        o.pt_Apex1 = d;
        o.pt_Apex2 = u;
        return;
    }
    // The points are not sorted, so the triangle flips with the drag: press (10, 50) and latest
    // (30, 20) put the third vertex, the right angle, at (10, 20).
    if (isTriangleKind(kind) && triangles == TriangleApexes::PressLatest) {
        o.pt_Apex1 = d;
        o.pt_Apex2 = u;
        o.pt_Apex3 = {d.x, u.y};
        return;
    }
    if (!isBoxKind(kind) && !isTriangleKind(kind)) return;
    // Sorting makes apex 1 the lower left corner whichever way the drag ran: press (30, 20) and
    // latest (10, 50) give (10, 20), (10, 50), (30, 50), (30, 20). A triangle gets apex 4 as well,
    // but its outline and handles stop at 3.
    const double x0 = f32(std::min(d.x, u.x)), x1 = f32(std::max(d.x, u.x));
    const double y0 = f32(std::min(d.y, u.y)), y1 = f32(std::max(d.y, u.y));
    o.pt_Apex1 = {x0, y0};
    o.pt_Apex2 = {x0, y1};
    o.pt_Apex3 = {x1, y1};
    o.pt_Apex4 = {x1, y0};
}

int arrowHeadLength(Point a1, Point a2) {
    const double len = std::hypot(a2.x - a1.x, a2.y - a1.y);
    // A line of length 63 gives 12.6, so 12; from 100 on the limit holds. Below 5 the result is 0
    // and the head strokes shrink to a point.
    return std::min(static_cast<int>(std::trunc(len / 5.0)), kArrowHeadMax);
}

QPainterPath penCurve(const std::vector<AnnotationPenPos>& pts) {
    QPainterPath path;
    const size_t n = pts.size();
    if (n < 4) return path;
    auto at = [&](size_t i) { return QPointF(pts[i].x, pts[i].y); };
    path.moveTo(at(0));
    // Each segment takes two control points and an end point, which also starts the next one. With
    // 6 points only index 3 is reached, so the last two stay undrawn until finishPenStroke fills
    // the group.
    for (size_t i = 3; i <= n - 1; i += 3) path.cubicTo(at(i - 2), at(i - 1), at(i));
    return path;
}

bool finishPenStroke(std::vector<AnnotationPenPos>& points) {
    if (points.size() < 4) return false;
    bool added = false;
    // A whole stroke has 3k + 1 points. With 5 points, 4 % 3 = 1, so two copies are added to make
    // 7; with 6, one is enough.
    while ((points.size() - 1) % 3 != 0) {
        points.push_back(points.back());
        added = true;
    }
    return added;
}

QPainterPath buildOutline(const AnnotationObject& o, AnnotationKind kind) {
    QPainterPath path;
    const Point a1 = o.pt_Apex1, a2 = o.pt_Apex2, a3 = o.pt_Apex3;
    switch (kind) {
    // Only the opposite corners 1 and 3 shape a box or an ellipse; a change to apex 2 or 4 alone
    // does not alter the outline.
    case AnnotationKind::SquareLine:
    case AnnotationKind::Square:
        // A rectangle spanned the other way round is the same rectangle.
        path.addRect(QRectF(qp(a1), qp(a3)).normalized());
        break;
    case AnnotationKind::RoundLine:
    case AnnotationKind::Round:
        path.addEllipse(QRectF(qp(a1), qp(a3)).normalized());
        break;
    case AnnotationKind::TriangleLine:
    case AnnotationKind::Triangle:
        path.moveTo(qp(a1));
        path.lineTo(qp(a2));
        path.lineTo(qp(a3));
        path.closeSubpath();
        break;
    case AnnotationKind::Line:
    case AnnotationKind::DottedLine:
        path.moveTo(qp(a1));
        path.lineTo(qp(a2));
        break;
    case AnnotationKind::SingleArrow:
    case AnnotationKind::DoubleArrow: {
        // The angle points from the tip a2 back to a1, so the head strokes add at a2 and subtract
        // at a1. For (0, 0) to (50, 0) it is pi and h is 10: the strokes at a2 end near (41.3, 5)
        // and (41.3, -5).
        const double a = std::atan2(a1.y - a2.y, a1.x - a2.x);
        const double h = arrowHeadLength(a1, a2);
        path.moveTo(qp(a1));
        path.lineTo(qp(a2));
        if (kind == AnnotationKind::DoubleArrow) {
            path.moveTo(qp(a1));
            path.lineTo(a1.x - h * std::cos(a + kArrowHeadAngle), a1.y - h * std::sin(a + kArrowHeadAngle));
            path.moveTo(qp(a1));
            path.lineTo(a1.x - h * std::cos(a - kArrowHeadAngle), a1.y - h * std::sin(a - kArrowHeadAngle));
        }
        path.moveTo(qp(a2));
        path.lineTo(a2.x + h * std::cos(a + kArrowHeadAngle), a2.y + h * std::sin(a + kArrowHeadAngle));
        path.moveTo(qp(a2));
        path.lineTo(a2.x + h * std::cos(a - kArrowHeadAngle), a2.y + h * std::sin(a - kArrowHeadAngle));
        break;
    }
    case AnnotationKind::SmoothPen:
    case AnnotationKind::HighlighterPen:
    case AnnotationKind::DisappearInk:
        return penCurve(o.arrayPenObjs);
    default:
        break;
    }
    return path;
}

Rect pathBoundingBox(const QPainterPath& path) {
    if (path.elementCount() == 0) return {};
    const QRectF r = path.boundingRect().normalized();
    return makeRect(r.x(), r.y(), r.width(), r.height());
}

QPainterPath rectPath(const Rect& r) {
    QPainterPath p;
    p.addRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
    return p;
}

// Rectangle, path and corners describe one box and must change together; hasDrawGeometry looks at
// the path alone.
void storeBoundingBox(AnnotationObject& o, const Rect& b) {
    o.rectBoundingBox = b;
    o.mutablePathRef_BoundingBox = rectPath(b);
    o.pt_BB1 = {b.minX(), b.minY()};
    o.pt_BB2 = {b.minX(), b.maxY()};
    o.pt_BB3 = {b.maxX(), b.maxY()};
    o.pt_BB4 = {b.maxX(), b.minY()};
}

Rect handleRect(Point p) { return makeRect(p.x - kHandleBack, p.y - kHandleBack, kHandleSize, kHandleSize); }

bool pointOnHandle(Point apex, Point p) { return rectContainsPoint(handleRect(apex), p); }

std::vector<Point> handlePoints(const AnnotationObject& o, AnnotationKind kind) {
    std::vector<Point> pts;
    for (int k = 1; k <= handleCount(kind); ++k) pts.push_back(o.apex(k));
    return pts;
}

bool pathContainsPoint(const QPainterPath& path, Point p) {
    if (path.isEmpty()) return false;
    // The fill rule belongs to the path, so it is set on a copy. Under Qt's default odd-even rule,
    // areas a stroke encloses twice would count as outside.
    QPainterPath winding = path;
    winding.setFillRule(Qt::WindingFill);
    return winding.contains(QPointF(p.x, p.y));
}
