// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Geometry in the design's terms: origin bottom-left, y up. Convert to Qt or
// OpenCV (top-left, y down) only through flipY / toTopLeft at the edge.

#include <QRectF>

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
};

inline Rect makeRect(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }

// A rectangle of y-up space inside a container of the given height, as a
// top-left Qt rectangle (and back: the conversion is its own inverse).
inline QRectF toTopLeft(const Rect& r, double containerHeight) {
    return QRectF(r.origin.x, containerHeight - r.origin.y - r.size.height, r.size.width, r.size.height);
}
inline Rect fromTopLeft(const QRectF& r, double containerHeight) {
    return makeRect(r.x(), containerHeight - r.y() - r.height(), r.width(), r.height());
}
inline double flipY(double y, double containerHeight) { return containerHeight - y; }

// Half-open containment (the far edges are outside), unlike QRectF::contains.
inline bool rectContainsPoint(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}
