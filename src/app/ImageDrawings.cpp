// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ImageDrawings.h"

#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <vector>

namespace imagedraw {

// Paints the application's icons as vector shapes on a caller's QPainter, scaled to the rectangle
// given. The public functions share one signature, so they are interchangeable, and some ignore
// the ink for fixed colours. They build on a few helpers: this pen, at least 1 unit wide and
// otherwise a fraction of the rectangle's width, inset() for margins, at() for fractional points
// and arrowHead() for tips. The painter's state is neither saved nor restored: a function leaves
// its last pen and brush behind, and within one icon later shapes cover earlier ones, so the order
// of calls matters.
static QPen inkPen(const QColor& ink, const QRectF& r, double widthFraction = 0.08) {
    QPen p(ink, std::max(1.0, r.width() * widthFraction));
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Takes the fraction off each of the four sides, so the middle 1 - 2 * fraction remains: 0.2 on a
// 100 by 50 rectangle leaves 60 by 30, starting at (20, 10). A fraction of 0.5 or more leaves
// nothing to draw in.
static QRectF inset(const QRectF& r, double fraction) {
    return r.adjusted(r.width() * fraction, r.height() * fraction, -r.width() * fraction, -r.height() * fraction);
}

// Fills a triangle with its point at `tip`. `from` gives only the direction, and its distance has
// no effect; `len` is the length of the two slanted sides. The colour comes from the painter's
// current pen, not from its brush.
static void arrowHead(QPainter& p, QPointF tip, QPointF from, double len) {
    const double a = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    const double s = 0.5;  // half the head's opening, in radians
    QPainterPath head;
    head.moveTo(tip);
    // The two back corners lie `len` behind the tip, turned half a radian to either side. The head
    // is therefore about 0.88 * len deep and 0.96 * len wide at its base.
    head.lineTo(tip - QPointF(std::cos(a - s), std::sin(a - s)) * len);
    head.lineTo(tip - QPointF(std::cos(a + s), std::sin(a + s)) * len);
    head.closeSubpath();
    p.fillPath(head, p.pen().color());
}

void drawLine(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    p.setPen(inkPen(ink, r));
    p.drawLine(b.bottomLeft(), b.topRight());
}
void drawDottedLine(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    QPen pen = inkPen(ink, r);
    // Dash lengths count in pen widths, here 1.5 on and 1.2 off. Round caps would add half a width
    // to both ends of a dash and shrink the gap from 1.2 to 0.2, so the line would look almost
    // solid.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({1.5, 1.2});
    p.setPen(pen);
    p.drawLine(b.bottomLeft(), b.topRight());
}
void drawSingleArrow(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    p.setPen(inkPen(ink, r));
    // y grows downwards, so subtracting (0.08w, -0.08h) moves the end left and down, back along
    // the line. The shaft's round cap then stays under the head instead of blunting its point.
    p.drawLine(b.bottomLeft(), b.topRight() - QPointF(r.width() * 0.08, -r.height() * 0.08));
    arrowHead(p, b.topRight(), b.bottomLeft(), r.width() * 0.3);
}
void drawDoubleArrow(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    p.setPen(inkPen(ink, r));
    // A step up and to the right along the diagonal: added at the lower end and subtracted at the
    // upper one, it shortens the shaft at both ends to keep the caps beneath the heads.
    const QPointF d(r.width() * 0.08, -r.height() * 0.08);
    p.drawLine(b.bottomLeft() + d, b.topRight() - d);
    arrowHead(p, b.topRight(), b.bottomLeft(), r.width() * 0.3);
    arrowHead(p, b.bottomLeft(), b.topRight(), r.width() * 0.3);
}
void drawSquare(QPainter& p, const QRectF& r, const QColor& ink) { p.fillRect(inset(r, 0.22), ink); }
void drawSquareLine(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r));
    p.drawRect(inset(r, 0.22));
}
void drawRound(QPainter& p, const QRectF& r, const QColor& ink) {
    // Without a pen the disc ends exactly at the inset edge; an outline would add half its width
    // all round.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(inset(r, 0.2));
}
void drawRoundLine(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r));
    // A brush left by an earlier drawing would otherwise fill the ring.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inset(r, 0.2));
}
static QPolygonF triangle(const QRectF& r) {
    const QRectF b = inset(r, 0.2);
    // The apex is the middle of the top edge. Only three corners are needed, since drawPolygon
    // joins the last to the first.
    return QPolygonF({QPointF(b.center().x(), b.top()), b.bottomRight(), b.bottomLeft()});
}
void drawTriangle(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(triangle(r));
}
void drawTriangleLine(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(triangle(r));
}
// The shape tool: an outlined square behind a filled circle.
void drawShapes(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.18, r.width() * 0.45, r.height() * 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The disc starts at 0.42 while the square reaches to 0.63, so the two overlap. Drawn last,
    // the disc hides the square's lower right corner, which puts it in front.
    p.drawEllipse(QRectF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.42, r.width() * 0.42, r.height() * 0.42));
}

// A grid of n x m cells in a frame (n or m 1: no lines that way).
static void drawGrid(QPainter& p, const QRectF& r, const QColor& ink, int cols, int rows) {
    const QRectF b = inset(r, 0.18);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    QPen thin = inkPen(ink, r, 0.03);
    // Flat caps end the inner lines on the frame's centre line, where round ones would reach
    // further into its stroke.
    thin.setCapStyle(Qt::FlatCap);
    p.setPen(thin);
    // Starts at 1 because the frame already draws the outer edges: 3 columns give lines at one
    // third and two thirds of the width, 1 column gives none.
    for (int i = 1; i < cols; ++i) {
        const double x = b.left() + b.width() * i / cols;
        p.drawLine(QPointF(x, b.top()), QPointF(x, b.bottom()));
    }
    for (int i = 1; i < rows; ++i) {
        const double y = b.top() + b.height() * i / rows;
        p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
    }
}
void drawGridNone(QPainter& p, const QRectF& r, const QColor& ink) {
    drawGrid(p, r, ink, 1, 1);
    // Must be the same inset as in drawGrid, or the diagonal would miss the frame's corners.
    const QRectF b = inset(r, 0.18);
    p.setPen(inkPen(ink, r, 0.05));
    p.drawLine(b.bottomLeft(), b.topRight());
}
void drawGridHorizontal(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 1, 3); }
void drawGridVertical(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 3, 1); }
void drawGrid3(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 3, 3); }
void drawGrid4(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 4, 4); }
// Finer grids than a small icon can draw show as the densest that stays readable.
void drawGrid8(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 6, 6); }
void drawGrid16(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 8, 8); }
void drawGrid32(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 10, 10); }

// A frame with a window cut out of it, as the mask and spotlight tools cover a picture.
static QPainterPath frameWithWindow(const QRectF& frame, const QRectF& window, bool round) {
    QPainterPath path;
    path.addRect(frame);
    if (round)
        path.addEllipse(window);
    else
        path.addRect(window);
    // Under the odd-even rule a point inside both shapes counts twice and stays unpainted, while
    // one between window and frame counts once and is filled. The cut-out depends on this rule and
    // on the window lying inside the frame.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

// Mask: the picture covered except for a window.
void drawMask(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    // The second inset is taken from the first, not from the whole icon: at 100 wide the frame
    // runs from 15 to 85 and the window from 36 to 64.
    p.fillPath(frameWithWindow(b, inset(b, 0.3), false), ink);
}
void drawMaskTransparent(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    QColor half = ink;
    // Replaces the ink's own alpha rather than scaling it, so an ink that is already translucent
    // also comes out at 0.4.
    half.setAlphaF(0.4f);
    p.fillPath(frameWithWindow(b, inset(b, 0.3), false), half);
    // The outline uses the unchanged ink, so the edge stays clear around the faint fill.
    p.setPen(inkPen(ink, r, 0.05));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
}
// Spotlight: light inside a shape, dark around it.
void drawSpotlightCircle(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    p.fillPath(frameWithWindow(b, inset(b, 0.22), true), ink);
}
void drawSpotlightRect(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    // Wider than high on a square icon: at 100 the frame is 70 each way and the window 42 by 28.
    const QRectF window(b.left() + b.width() * 0.2, b.top() + b.height() * 0.3, b.width() * 0.6, b.height() * 0.4);
    p.fillPath(frameWithWindow(b, window, false), ink);
}
// The mask box's sizing handle: a disc with a diagonal double arrow.
void drawAdjScale(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(Qt::NoPen);
    // A nearly opaque white disc goes down first, so that the ring and arrow remain legible over
    // whatever picture lies beneath the handle.
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(inset(r, 0.05));
    p.setPen(inkPen(ink, r, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inset(r, 0.05));
    const QRectF b = inset(r, 0.3);
    // The same shortening as in drawDoubleArrow, smaller to suit the smaller heads. The ink pen
    // set for the ring also colours the shaft and both heads.
    const QPointF d(r.width() * 0.06, -r.height() * 0.06);
    p.drawLine(b.bottomLeft() + d, b.topRight() - d);
    arrowHead(p, b.topRight(), b.bottomLeft(), r.width() * 0.2);
    arrowHead(p, b.bottomLeft(), b.topRight(), r.width() * 0.2);
}
void drawAdjBlack(QPainter& p, const QRectF& r, const QColor&) {
    const QRectF b = inset(r, 0.2);
    p.fillRect(b, Qt::black);
    // A white edge keeps the black box visible on a dark background. The ink parameter is unnamed
    // because both colours are fixed.
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(b);
}
void drawAdjTransparent(QPainter& p, const QRectF& r, const QColor&) {
    const QRectF b = inset(r, 0.2);
    // The cell size comes from the width and serves both directions, so four rows fill the box
    // exactly when the rectangle is square.
    const double cell = b.width() / 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            p.fillRect(QRectF(b.left() + x * cell, b.top() + y * cell, cell, cell), (x + y) % 2 ? QColor(90, 90, 90) : QColor(200, 200, 200));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(b);
}
// Picture in picture: a frame with a filled inset in a corner.
void drawPIP(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    // The inset spans 0.5 to 0.88 of the frame in both directions, which leaves a gap of 0.12 to
    // its right and lower edges.
    p.fillRect(QRectF(b.left() + b.width() * 0.5, b.top() + b.height() * 0.5, b.width() * 0.38, b.height() * 0.38), ink);
}
// Its corner choices.
static void drawPIPAt(QPainter& p, const QRectF& r, const QColor& ink, bool right, bool bottom) {
    const QRectF b = inset(r, 0.15);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    // The margin is taken from the width and used both ways, so the inset stands equally far from
    // both edges. At 100 the frame is 15 to 85, the inset 26.6 and the margin 5.6, so a right-hand
    // inset runs from 52.8 to 79.4.
    const double w = b.width() * 0.38, h = b.height() * 0.38, m = b.width() * 0.08;
    p.fillRect(QRectF(right ? b.right() - m - w : b.left() + m, bottom ? b.bottom() - m - h : b.top() + m, w, h), ink);
}
void drawPIPBottomLeft(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, false, true); }
void drawPIPUpperLeft(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, false, false); }
void drawPIPUpperRight(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, true, false); }
void drawPIPBottomRight(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, true, true); }
// Stop motion: a strip of film.
void drawFilmStrip(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b(r.left() + r.width() * 0.2, r.top() + r.height() * 0.12, r.width() * 0.6, r.height() * 0.76);
    p.fillRect(b, ink);
    // The strip's measures across are multiples of this hole size: half a hole of margin, the hole
    // itself, then 0.7 of a hole up to the picture, which is why the pictures start at 2.2 holes
    // and are 4.4 holes narrower than the strip.
    const double hole = b.width() * 0.12;
    for (int i = 0; i < 4; ++i) {
        // The rows start at 0.1, 0.32, 0.54 and 0.76 of the height. The first and third line up
        // with the tops of the two white pictures drawn below.
        const double y = b.top() + b.height() * (0.1 + 0.22 * i);
        p.fillRect(QRectF(b.left() + hole * 0.5, y, hole, hole), Qt::white);
        p.fillRect(QRectF(b.right() - hole * 1.5, y, hole, hole), Qt::white);
    }
    p.fillRect(QRectF(b.left() + hole * 2.2, b.top() + b.height() * 0.1, b.width() - hole * 4.4, b.height() * 0.36), Qt::white);
    p.fillRect(QRectF(b.left() + hole * 2.2, b.top() + b.height() * 0.54, b.width() - hole * 4.4, b.height() * 0.36), Qt::white);
}
// Disappearing ink: a stroke that fades away.
void drawDisappearInk(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.18);
    const int steps = 6;
    for (int i = 0; i < steps; ++i) {
        QColor c = ink;
        // Runs from 1 for the first piece down to 1/6 for the last, so the end of the stroke is
        // still faintly there. One path has one pen, so the fade needs separate pieces.
        c.setAlphaF(float(1.0 - double(i) / steps));
        QPen pen = inkPen(c, r, 0.1);
        p.setPen(pen);
        const double t0 = double(i) / steps, t1 = double(i + 1) / steps;
        // One full sine wave across the width, as 6.283 is about two pi. A piece ends at the
        // parameter where the next begins, so the stroke has no breaks.
        auto at = [&](double t) { return QPointF(b.left() + b.width() * t, b.center().y() + std::sin(t * 6.283) * b.height() * 0.3); };
        p.drawLine(at(t0), at(t1));
    }
}
// Focus: the four corner brackets of a viewfinder around a dot.
void drawFocus(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.18);
    const double l = b.width() * 0.28;
    p.setPen(inkPen(ink, r, 0.07));
    for (const QPointF& c : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
        // Signs that point from the corner towards the middle: the upper right corner gets -1 and
        // 1, so its arms run left and down. One loop can then draw all four brackets.
        const double sx = c.x() < b.center().x() ? 1 : -1, sy = c.y() < b.center().y() ? 1 : -1;
        p.drawLine(c, c + QPointF(sx * l, 0));
        p.drawLine(c, c + QPointF(0, sy * l));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(b.center(), b.width() * 0.1, b.width() * 0.1);
}
// Eight rays around the middle, from one distance to another.
static void sunRays(QPainter& p, const QRectF& r, const QColor& ink, double from, double to, double widthFraction) {
    const QPointF c = r.center();
    p.setPen(inkPen(ink, r, widthFraction));
    for (int i = 0; i < 8; ++i) {
        // Steps of 45 degrees, starting to the right of the middle.
        const double a = i * 3.14159265 / 4;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + d * from, c + d * to);
    }
}
// Backlight: a half-filled sun.
void drawBacklight(QPainter& p, const QRectF& r, const QColor& ink) {
    const QPointF c = r.center();
    const double rad = r.width() * 0.2;
    // Called before the circle because it also sets the pen with which the circle is outlined.
    sunRays(p, r, ink, rad * 1.4, rad * 1.9, 0.06);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rad, rad);
    QPainterPath half;
    half.moveTo(c);
    // Qt measures angles counter-clockwise from three o'clock, so the arc goes from the top
    // through the left to the bottom. Closing the path runs it back through the middle, which
    // fills the left half.
    half.arcTo(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad), 90, 180);
    half.closeSubpath();
    p.fillPath(half, ink);
}
// Resolution: a frame with its size arrows.
void drawResolution(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    const QRectF a = inset(b, 0.25);
    p.drawLine(a.topLeft(), a.bottomRight());
    // Each head is given the opposite end as its origin, so the two point away from each other
    // along the diagonal.
    arrowHead(p, a.topLeft(), a.bottomRight(), r.width() * 0.16);
    arrowHead(p, a.bottomRight(), a.topLeft(), r.width() * 0.16);
}
// The split-screen layouts: the panes of each.
static void drawPanes(QPainter& p, const QRectF& r, const QColor& ink, const std::vector<QRectF>& panes) {
    const QRectF b = inset(r, 0.12);
    for (const QRectF& f : panes) {
        // Pane rectangles are given as shares of the inset area, from 0 to 1. In drawSplit2Side at
        // 100 that area runs from 12 to 88, so the left pane covers 12 to 50 across and the right
        // one 50 to 88.
        const QRectF pane(b.left() + f.left() * b.width(), b.top() + f.top() * b.height(), f.width() * b.width(), f.height() * b.height());
        // Panes share their edges in the tables, and trimming 1 unit from each side leaves a gap
        // of 2 between neighbours. The trim does not scale with the icon.
        p.fillRect(pane.adjusted(1, 1, -1, -1), ink);
    }
}
void drawSplit2Side(QPainter& p, const QRectF& r, const QColor& ink) { drawPanes(p, r, ink, {{0, 0.2, 0.5, 0.6}, {0.5, 0.2, 0.5, 0.6}}); }
void drawSplit2Stack(QPainter& p, const QRectF& r, const QColor& ink) { drawPanes(p, r, ink, {{0.1, 0, 0.8, 0.5}, {0.1, 0.5, 0.8, 0.5}}); }
void drawSplit3Side(QPainter& p, const QRectF& r, const QColor& ink) {
    drawPanes(p, r, ink, {{0, 0.25, 1.0 / 3, 0.5}, {1.0 / 3, 0.25, 1.0 / 3, 0.5}, {2.0 / 3, 0.25, 1.0 / 3, 0.5}});
}
void drawSplit3LeftBig(QPainter& p, const QRectF& r, const QColor& ink) { drawPanes(p, r, ink, {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 0.5}, {0.6, 0.5, 0.4, 0.5}}); }
void drawSplit4Grid(QPainter& p, const QRectF& r, const QColor& ink) {
    drawPanes(p, r, ink, {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}});
}
void drawSplit4TopBig(QPainter& p, const QRectF& r, const QColor& ink) {
    // One pane takes the upper 0.6 of the height and three equal ones share the remaining 0.4; a
    // new layout should likewise fill the unit square without overlaps.
    drawPanes(p, r, ink, {{0, 0, 1, 0.6}, {0, 0.6, 1.0 / 3, 0.4}, {1.0 / 3, 0.6, 1.0 / 3, 0.4}, {2.0 / 3, 0.6, 1.0 / 3, 0.4}});
}
// Graph paper for the whiteboard's page backgrounds.
void drawPattern(QPainter& p, const QRectF& r, const QColor&) {
    // The white covers the whole rectangle while the grid keeps its inset, so a plain white margin
    // remains around it.
    p.fillRect(r, Qt::white);
    drawGrid(p, r, QColor(120, 160, 220), 5, 5);
}
// An output file without its thumbnail: a frame with a landscape or a play mark.
static void drawFileFrame(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(inset(r, 0.08), 4, 4);
    // Left set on purpose, along with the grey pen: the callers draw the frame first and then fill
    // their mark with this lighter colour.
    p.setBrush(QColor(220, 220, 220));
}
void drawFilePicture(QPainter& p, const QRectF& r, const QColor&) {
    drawFileFrame(p, r);
    auto at = [&](double x, double y) { return QPointF(r.left() + r.width() * x, r.top() + r.height() * y); };
    const QPointF hill[] = {at(0.15, 0.85), at(0.4, 0.45), at(0.58, 0.66), at(0.7, 0.55), at(0.85, 0.85)};
    // The first and last points share the height 0.85, so the closing side forms the level foot of
    // the hills.
    p.drawPolygon(hill, 5);
    p.drawEllipse(at(0.7, 0.28), r.width() * 0.07, r.width() * 0.07);
}
void drawFileVideo(QPainter& p, const QRectF& r, const QColor&) {
    drawFileFrame(p, r);
    auto at = [&](double x, double y) { return QPointF(r.left() + r.width() * x, r.top() + r.height() * y); };
    const QPointF play[] = {at(0.38, 0.28), at(0.38, 0.72), at(0.7, 0.5)};
    p.drawPolygon(play, 3);
}

// The base of the combined split-screen picture: one black pixel.
void drawBlack(QPainter& p, const QRectF& r, const QColor&) { p.fillRect(r, Qt::black); }
// ---- the standard pictures, for a desktop whose icon theme lacks them

namespace {
// Turns shares of a rectangle into a point: (0.5, 0.25) in a 40 by 40 rectangle at the origin is
// (20, 10). The shares may refer to any rectangle, not only the whole icon.
QPointF at(const QRectF& r, double x, double y) { return {r.left() + r.width() * x, r.top() + r.height() * y}; }
// Sets the painter up for hollow shapes and draws nothing itself. Clearing the brush matters for
// open curves too, since drawPath would fill the area they enclose.
void outline(QPainter& p, const QColor& ink, const QRectF& r, double widthFraction = 0.07) {
    p.setPen(inkPen(ink, r, widthFraction));
    p.setBrush(Qt::NoBrush);
}
// The counterpart of outline(): it turns the pen off, so a line drawn afterwards needs a new pen
// first.
void solid(QPainter& p, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
}
// A straight arrow from `from` to `tip` with a filled head.
void arrow(QPainter& p, const QRectF& r, const QColor& ink, QPointF from, QPointF tip) {
    p.setPen(inkPen(ink, r, 0.08));
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    const double head = r.width() * 0.26;
    // The shaft stops 0.6 of a head before the tip, still under the head, which is about 0.88 of
    // that length deep. drawArrowUp at 100 has a length of 73 and a head of 26, so its shaft ends
    // 15.6 short. A line no longer than the head is drawn in full, which also avoids dividing by a
    // zero length.
    p.drawLine(from, len > head ? tip - d * (head * 0.6 / len) : tip);
    arrowHead(p, tip, from, head);
}
// An arc of a circle around the middle, from `startDeg` through `spanDeg`
// (counter-clockwise, Qt's degrees), with a head at its end.
void arcArrow(QPainter& p, const QRectF& r, const QColor& ink, double startDeg, double spanDeg) {
    const QRectF b = inset(r, 0.22);
    QPainterPath path;
    // Starts the path on the arc itself; arcTo alone would first draw a line from the origin to
    // it.
    path.arcMoveTo(b, startDeg);
    path.arcTo(b, startDeg, spanDeg);
    p.setPen(inkPen(ink, r, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const double end = (startDeg + spanDeg) * 3.14159265 / 180;
    // A negative span runs clockwise, which reverses the direction of travel at the end.
    const double dir = spanDeg > 0 ? 1 : -1;
    const QPointF tip = path.currentPosition();
    // The tangent at the end, in y-down terms.
    const QPointF tangent(-std::sin(end) * dir, -std::cos(end) * dir);
    // The tip goes 0.12 of the width beyond the arc's end, so the head covers the end of the
    // stroke. The second point lies behind on the tangent and only sets the direction.
    arrowHead(p, tip + tangent * r.width() * 0.12, tip - tangent * r.width() * 0.2, r.width() * 0.26);
}
}  // namespace

void drawCamera(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF body(at(r, 0.12, 0.3), at(r, 0.88, 0.8));
    solid(p, ink);
    p.drawRoundedRect(body, r.width() * 0.08, r.width() * 0.08);
    // The hump reaches down to 0.32, past the body's top edge at 0.3, so the two merge without a
    // seam.
    p.drawRect(QRectF(at(r, 0.34, 0.2), at(r, 0.6, 0.32)));
    // The white disc and the smaller ink disc on it leave a ring 0.07 of the width thick. The
    // white is fixed and does not follow the background.
    p.setBrush(Qt::white);
    p.drawEllipse(body.center(), r.width() * 0.17, r.width() * 0.17);
    p.setBrush(ink);
    p.drawEllipse(body.center(), r.width() * 0.1, r.width() * 0.1);
}
void drawVideoCamera(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    p.drawRoundedRect(QRectF(at(r, 0.1, 0.3), at(r, 0.64, 0.72)), r.width() * 0.06, r.width() * 0.06);
    // Begins at 0.66 where the body ends at 0.64; the narrow gap keeps the lens apart from it.
    const QPointF lens[] = {at(r, 0.66, 0.45), at(r, 0.9, 0.3), at(r, 0.9, 0.72), at(r, 0.66, 0.57)};
    p.drawPolygon(lens, 4);
}
void drawRecordDot(QPainter& p, const QRectF& r, const QColor&) {
    solid(p, QColor(0xE0, 0x3A, 0x3A));  // red in every look, as a record button is
    p.drawEllipse(inset(r, 0.22));
}
void drawStopSquare(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    p.drawRoundedRect(inset(r, 0.27), r.width() * 0.05, r.width() * 0.05);
}
void drawArrowUp(QPainter& p, const QRectF& r, const QColor& ink) { arrow(p, r, ink, at(r, 0.5, 0.85), at(r, 0.5, 0.12)); }
void drawArrowDown(QPainter& p, const QRectF& r, const QColor& ink) { arrow(p, r, ink, at(r, 0.5, 0.15), at(r, 0.5, 0.88)); }
void drawArrowLeft(QPainter& p, const QRectF& r, const QColor& ink) { arrow(p, r, ink, at(r, 0.85, 0.5), at(r, 0.12, 0.5)); }
void drawArrowRight(QPainter& p, const QRectF& r, const QColor& ink) { arrow(p, r, ink, at(r, 0.15, 0.5), at(r, 0.88, 0.5)); }
void drawCross(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.25);
    p.setPen(inkPen(ink, r, 0.1));
    p.drawLine(b.topLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomLeft());
}
void drawFolder(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    QPainterPath f;
    f.moveTo(at(r, 0.1, 0.25));
    f.lineTo(at(r, 0.4, 0.25));
    f.lineTo(at(r, 0.48, 0.34));
    f.lineTo(at(r, 0.9, 0.34));
    f.lineTo(at(r, 0.9, 0.8));
    f.lineTo(at(r, 0.1, 0.8));
    f.closeSubpath();
    p.drawPath(f);
    // Only the brush changes here: the pen is still off from solid(), so the white stripe has no
    // border.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(at(r, 0.16, 0.42), at(r, 0.84, 0.46)));
}
void drawOpenImage(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.14);
    outline(p, ink, r);
    p.drawRect(b);
    solid(p, ink);
    // These points are shares of the frame `b`, not of the icon, which keeps the hills inside the
    // outline.
    const QPointF hill[] = {at(b, 0.05, 0.92), at(b, 0.38, 0.45), at(b, 0.58, 0.7), at(b, 0.72, 0.56), at(b, 0.95, 0.92)};
    p.drawPolygon(hill, 5);
    p.drawEllipse(at(b, 0.72, 0.28), b.width() * 0.1, b.width() * 0.1);
}
// Wi-Fi: a dot under three arcs, the first `strong` of them inked.
static void wifi(QPainter& p, const QRectF& r, const QColor& ink, int strong, QPointF base) {
    solid(p, ink);
    p.drawEllipse(base, r.width() * 0.06, r.width() * 0.06);
    for (int i = 1; i <= 3; ++i) {
        QColor c = ink;
        // Weak arcs are drawn faintly rather than left out, so the symbol keeps its full shape at
        // any strength. With `strong` at 0 only the dot has the full ink.
        if (i > strong) c.setAlphaF(0.25f);
        p.setPen(inkPen(c, r, 0.075));
        p.setBrush(Qt::NoBrush);
        const double rad = r.width() * 0.14 * i;
        // drawArc counts in sixteenths of a degree: from 45 degrees over 90, a quarter circle
        // centred on straight up. The radii are 0.14, 0.28 and 0.42 of the width around the dot.
        p.drawArc(QRectF(base.x() - rad, base.y() - rad, 2 * rad, 2 * rad), 45 * 16, 90 * 16);
    }
}
void drawWiFi(QPainter& p, const QRectF& r, const QColor& ink) { wifi(p, r, ink, 3, at(r, 0.5, 0.75)); }
void drawWiFiAccessPoint(QPainter& p, const QRectF& r, const QColor& ink) {
    // The dot sits higher than in drawWiFi to make room for the two legs; the top arc then peaks
    // at about 0.13 of the height, still inside the icon.
    wifi(p, r, ink, 3, at(r, 0.5, 0.55));
    p.setPen(inkPen(ink, r, 0.07));
    p.drawLine(at(r, 0.5, 0.6), at(r, 0.38, 0.9));
    p.drawLine(at(r, 0.5, 0.6), at(r, 0.62, 0.9));
}
void drawSignal1(QPainter& p, const QRectF& r, const QColor& ink) { wifi(p, r, ink, 0, at(r, 0.5, 0.75)); }
void drawSignal2(QPainter& p, const QRectF& r, const QColor& ink) { wifi(p, r, ink, 1, at(r, 0.5, 0.75)); }
void drawSignal3(QPainter& p, const QRectF& r, const QColor& ink) { wifi(p, r, ink, 2, at(r, 0.5, 0.75)); }
void drawSignal4(QPainter& p, const QRectF& r, const QColor& ink) { wifi(p, r, ink, 3, at(r, 0.5, 0.75)); }
void drawUsb(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r, 0.07));
    p.drawLine(at(r, 0.5, 0.2), at(r, 0.5, 0.8));
    // The branches leave the stem at different heights, 0.62 on the left and 0.54 on the right.
    // The left one ends within the disc drawn at its tip, the right one on the lower edge of the
    // square.
    p.drawLine(at(r, 0.5, 0.62), at(r, 0.3, 0.45));
    p.drawLine(at(r, 0.3, 0.45), at(r, 0.3, 0.36));
    p.drawLine(at(r, 0.5, 0.54), at(r, 0.7, 0.4));
    p.drawLine(at(r, 0.7, 0.4), at(r, 0.7, 0.32));
    solid(p, ink);
    arrowHead(p, at(r, 0.5, 0.1), at(r, 0.5, 0.3), r.width() * 0.16);
    p.drawEllipse(at(r, 0.3, 0.32), r.width() * 0.06, r.width() * 0.06);
    p.drawRect(QRectF(at(r, 0.65, 0.22), at(r, 0.75, 0.32)));
    p.drawEllipse(at(r, 0.5, 0.82), r.width() * 0.08, r.width() * 0.08);
}
void drawCheck(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r, 0.11));
    const QPointF tick[] = {at(r, 0.2, 0.52), at(r, 0.42, 0.74), at(r, 0.82, 0.28)};
    // A polyline stays open, where a polygon would join the last point to the first and make a
    // triangle of the tick.
    p.drawPolyline(tick, 3);
}
void drawLock(QPainter& p, const QRectF& r, const QColor& ink) {
    outline(p, ink, r, 0.09);
    // The upper half of an ellipse whose middle is at 0.36 of the height, which is where the two
    // straight sides take over. They run on to 0.48, and the body, drawn last from 0.46 down,
    // covers their ends.
    p.drawArc(QRectF(at(r, 0.32, 0.14), at(r, 0.68, 0.58)), 0, 180 * 16);
    p.drawLine(at(r, 0.32, 0.36), at(r, 0.32, 0.48));
    p.drawLine(at(r, 0.68, 0.36), at(r, 0.68, 0.48));
    solid(p, ink);
    p.drawRoundedRect(QRectF(at(r, 0.22, 0.46), at(r, 0.78, 0.86)), r.width() * 0.05, r.width() * 0.05);
}
static void eye(QPainter& p, const QRectF& r, const QColor& ink, bool crossed) {
    outline(p, ink, r, 0.07);
    QPainterPath lid;
    lid.moveTo(at(r, 0.1, 0.5));
    // A quadratic curve gets only halfway to its control point: with that at 0.1 and the ends at
    // 0.5, the upper lid peaks at 0.3, and the lower one mirrors it at 0.7.
    lid.quadTo(at(r, 0.5, 0.1), at(r, 0.9, 0.5));
    lid.quadTo(at(r, 0.5, 0.9), at(r, 0.1, 0.5));
    p.drawPath(lid);
    solid(p, ink);
    p.drawEllipse(r.center(), r.width() * 0.12, r.width() * 0.12);
    if (crossed) {
        // solid() has turned the pen off, so the stroke needs its own. Coming last, it crosses
        // over the pupil.
        p.setPen(inkPen(ink, r, 0.08));
        p.drawLine(at(r, 0.2, 0.85), at(r, 0.8, 0.15));
    }
}
void drawEyeOpen(QPainter& p, const QRectF& r, const QColor& ink) { eye(p, r, ink, false); }
void drawEyeCrossed(QPainter& p, const QRectF& r, const QColor& ink) { eye(p, r, ink, true); }
void drawGear(QPainter& p, const QRectF& r, const QColor& ink) {
    const QPointF c = r.center();
    const double outer = r.width() * 0.42, inner = r.width() * 0.3;
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees, even ones on the outer radius and odd ones on the inner. A
    // step draws one chord at its own radius, and the line to the next step's first point forms
    // the flank of a tooth.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = i * 3.14159265 / teeth, a1 = (i + 1) * 3.14159265 / teeth;
        const double rad = i % 2 ? inner : outer;
        const QPointF p0 = c + QPointF(std::cos(a0), std::sin(a0)) * rad, p1 = c + QPointF(std::cos(a1), std::sin(a1)) * rad;
        if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(c, r.width() * 0.13, r.width() * 0.13);
    // Makes the middle disc a hole: it lies inside the gear as well, so its points count twice and
    // are left unpainted.
    gear.setFillRule(Qt::OddEvenFill);
    p.fillPath(gear, ink);
}
void drawBoard(QPainter& p, const QRectF& r, const QColor& ink) {
    outline(p, ink, r, 0.07);
    p.drawRect(QRectF(at(r, 0.1, 0.15), at(r, 0.9, 0.7)));
    p.drawLine(at(r, 0.5, 0.7), at(r, 0.3, 0.9));
    p.drawLine(at(r, 0.5, 0.7), at(r, 0.7, 0.9));
    QPainterPath squiggle;
    squiggle.moveTo(at(r, 0.22, 0.52));
    squiggle.cubicTo(at(r, 0.35, 0.2), at(r, 0.5, 0.65), at(r, 0.78, 0.3));
    // Relies on the empty brush from outline(); with a brush set, the area between the curve and
    // its chord would be filled.
    p.drawPath(squiggle);
}
void drawMonitor(QPainter& p, const QRectF& r, const QColor& ink) {
    outline(p, ink, r, 0.08);
    p.drawRoundedRect(QRectF(at(r, 0.1, 0.16), at(r, 0.9, 0.7)), r.width() * 0.04, r.width() * 0.04);
    // The stand ends at 0.84 and the foot lies at 0.86, but the pen is 0.08 of the width thick, so
    // on a square icon the strokes meet.
    p.drawLine(at(r, 0.5, 0.7), at(r, 0.5, 0.84));
    p.drawLine(at(r, 0.32, 0.86), at(r, 0.68, 0.86));
}
// A plug and its socket, joined or apart.
static void plug(QPainter& p, const QRectF& r, const QColor& ink, bool joined) {
    // How far each half moves outwards from the joined position, as a share of the width.
    const double gap = joined ? 0 : 0.1;
    solid(p, ink);
    p.drawRoundedRect(QRectF(at(r, 0.22 - gap, 0.36), at(r, 0.46 - gap, 0.64)), r.width() * 0.05, r.width() * 0.05);
    p.drawRoundedRect(QRectF(at(r, 0.54 + gap, 0.36), at(r, 0.78 + gap, 0.64)), r.width() * 0.05, r.width() * 0.05);
    p.setPen(inkPen(ink, r, 0.06));
    // The prongs run from the left half towards the right. Joined, they span 0.46 to 0.54 and
    // touch both; apart, they go from 0.36 to 0.56 and stop short of the socket, which then begins
    // at 0.64.
    p.drawLine(at(r, 0.46 - gap, 0.44), at(r, 0.54 + gap * 0.2, 0.44));
    p.drawLine(at(r, 0.46 - gap, 0.56), at(r, 0.54 + gap * 0.2, 0.56));
    p.drawLine(at(r, 0.06, 0.5), at(r, 0.22 - gap, 0.5));
    p.drawLine(at(r, 0.78 + gap, 0.5), at(r, 0.94, 0.5));
}
void drawPlugJoined(QPainter& p, const QRectF& r, const QColor& ink) { plug(p, r, ink, true); }
void drawPlugApart(QPainter& p, const QRectF& r, const QColor& ink) { plug(p, r, ink, false); }
void drawSelect(QPainter& p, const QRectF& r, const QColor& ink) {
    QPen dash = inkPen(ink, r, 0.06);
    // As in drawDottedLine, flat caps keep the 1.5-width gaps open.
    dash.setCapStyle(Qt::FlatCap);
    dash.setDashPattern({2, 1.5});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(at(r, 0.14, 0.14), at(r, 0.7, 0.7)));
    solid(p, ink);
    // The pointer's tip is at the icon's middle, inside the dashed box, so it is drawn after the
    // box and covers its lower right corner.
    const QPointF pointer[] = {at(r, 0.5, 0.5), at(r, 0.9, 0.66), at(r, 0.72, 0.72), at(r, 0.66, 0.9)};
    p.drawPolygon(pointer, 4);
}
void drawMove(QPainter& p, const QRectF& r, const QColor& ink) {
    const QPointF c = r.center();
    for (const QPointF& tip : {at(r, 0.5, 0.1), at(r, 0.5, 0.9), at(r, 0.1, 0.5), at(r, 0.9, 0.5)}) {
        p.setPen(inkPen(ink, r, 0.07));
        p.drawLine(c, tip);
        // Drawn while the ink pen is current, as the head takes its colour from there.
        arrowHead(p, tip, c, r.width() * 0.2);
    }
}
void drawPencil(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    const QPointF body[] = {at(r, 0.7, 0.12), at(r, 0.88, 0.3), at(r, 0.38, 0.8), at(r, 0.2, 0.62)};
    p.drawPolygon(body, 4);
    // The point's base runs parallel to the body's lower end but a little away from it, which
    // leaves a thin gap between wood and tip.
    const QPointF tip[] = {at(r, 0.2, 0.66), at(r, 0.34, 0.8), at(r, 0.12, 0.88)};
    p.drawPolygon(tip, 3);
}
void drawHighlighter(QPainter& p, const QRectF& r, const QColor& ink) {
    QColor wash = ink;
    wash.setAlphaF(0.35f);
    // Built directly rather than with inkPen, for a broad band with flat ends. It covers about
    // 0.71 to 0.93 of the height on a square icon, and the nib reaches down to 0.74, so it touches
    // the band.
    QPen broad(wash, r.width() * 0.22);
    broad.setCapStyle(Qt::FlatCap);
    p.setPen(broad);
    p.drawLine(at(r, 0.1, 0.82), at(r, 0.9, 0.82));
    solid(p, ink);
    const QPointF body[] = {at(r, 0.62, 0.1), at(r, 0.86, 0.3), at(r, 0.5, 0.66), at(r, 0.28, 0.46)};
    p.drawPolygon(body, 4);
    const QPointF nib[] = {at(r, 0.28, 0.5), at(r, 0.46, 0.68), at(r, 0.3, 0.74), at(r, 0.22, 0.66)};
    p.drawPolygon(nib, 4);
}
void drawLetterT(QPainter& p, const QRectF& r, const QColor& ink) {
    QPen pen = inkPen(ink, r, 0.13);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(at(r, 0.22, 0.22), at(r, 0.78, 0.22));
    // The stem starts on the bar's centre line, not below the bar, so the two overlap and the flat
    // caps leave no notch.
    p.drawLine(at(r, 0.5, 0.22), at(r, 0.5, 0.84));
}
void drawEraser(QPainter& p, const QRectF& r, const QColor& ink) {
    const QPointF block[] = {at(r, 0.58, 0.14), at(r, 0.9, 0.46), at(r, 0.46, 0.9), at(r, 0.14, 0.58)};
    outline(p, ink, r, 0.07);
    p.drawPolygon(block, 4);
    solid(p, ink);
    // The upper right half of the block: its last two points are the midpoints of the block's long
    // sides, so they must be worked out again if the block changes.
    const QPointF half[] = {at(r, 0.58, 0.14), at(r, 0.9, 0.46), at(r, 0.68, 0.68), at(r, 0.36, 0.36)};
    p.drawPolygon(half, 4);
}
void drawLineWidths(QPainter& p, const QRectF& r, const QColor& ink) {
    const double widths[] = {0.04, 0.09, 0.15};
    // Spaced unevenly because the lines grow thicker: on a square icon the clear gaps between them
    // come out nearly equal, at 0.155 and 0.16 of the height.
    const double ys[] = {0.24, 0.46, 0.74};
    for (int i = 0; i < 3; ++i) {
        QPen pen = inkPen(ink, r, widths[i]);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(at(r, 0.14, ys[i]), at(r, 0.86, ys[i]));
    }
}
void drawColours(QPainter& p, const QRectF& r, const QColor&) {
    p.setPen(Qt::NoPen);
    const double rad = r.width() * 0.2;
    p.setBrush(QColor(0xE0, 0x3A, 0x3A));
    // The centres are closer together than two radii, so the discs overlap. They are opaque, and a
    // later one covers part of an earlier one rather than mixing with it.
    p.drawEllipse(at(r, 0.36, 0.38), rad, rad);
    p.setBrush(QColor(0x3A, 0xB0, 0x4A));
    p.drawEllipse(at(r, 0.64, 0.38), rad, rad);
    p.setBrush(QColor(0x3A, 0x6A, 0xE0));
    p.drawEllipse(at(r, 0.5, 0.64), rad, rad);
}
void drawTrash(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    p.drawRect(QRectF(at(r, 0.2, 0.24), at(r, 0.8, 0.32)));
    p.drawRect(QRectF(at(r, 0.4, 0.16), at(r, 0.6, 0.24)));
    const QPointF can[] = {at(r, 0.26, 0.36), at(r, 0.74, 0.36), at(r, 0.68, 0.88), at(r, 0.32, 0.88)};
    p.drawPolygon(can, 4);
    p.setPen(inkPen(Qt::white, r, 0.04));
    // The white grooves lean slightly inwards at the bottom, following the can's tapering sides.
    p.drawLine(at(r, 0.42, 0.44), at(r, 0.43, 0.8));
    p.drawLine(at(r, 0.58, 0.44), at(r, 0.57, 0.8));
}
void drawMenuLines(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r, 0.09));
    for (double y : {0.28, 0.5, 0.72}) p.drawLine(at(r, 0.2, y), at(r, 0.8, y));
}
void drawSun(QPainter& p, const QRectF& r, const QColor& ink) {
    const QPointF c = r.center();
    const double rad = r.width() * 0.18;
    // The rays come first because solid() then removes the pen for the disc. They start at 1.5
    // radii, which leaves a clear ring around it.
    sunRays(p, r, ink, rad * 1.5, rad * 2.2, 0.07);
    solid(p, ink);
    p.drawEllipse(c, rad, rad);
}
void drawBulb(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    p.drawEllipse(QRectF(at(r, 0.26, 0.1), at(r, 0.74, 0.6)));
    // Begins at 0.5, inside the globe that reaches to 0.6, so the two join into one shape. The two
    // base pieces below are kept apart by small gaps.
    const QPointF neck[] = {at(r, 0.34, 0.5), at(r, 0.66, 0.5), at(r, 0.6, 0.7), at(r, 0.4, 0.7)};
    p.drawPolygon(neck, 4);
    p.drawRect(QRectF(at(r, 0.4, 0.74), at(r, 0.6, 0.82)));
    p.drawRect(QRectF(at(r, 0.43, 0.84), at(r, 0.57, 0.9)));
}
// Starts at ten o'clock and runs clockwise over the top, the right and the bottom to seven
// o'clock, where the head points up and to the left.
void drawRotateArrow(QPainter& p, const QRectF& r, const QColor& ink) { arcArrow(p, r, ink, 150, -270); }
// `sign` chooses the mark in the lens: 0 none, positive a plus, negative a minus. The plus is the
// minus with an upright stroke added.
static void magnifier(QPainter& p, const QRectF& r, const QColor& ink, int sign) {
    const QRectF lens(at(r, 0.12, 0.12), at(r, 0.66, 0.66));
    outline(p, ink, r, 0.08);
    p.drawEllipse(lens);
    p.setPen(inkPen(ink, r, 0.13));
    // Starts just outside the ring's centre line; the thick pen's round cap closes the distance,
    // so handle and ring meet without the handle showing inside the lens.
    p.drawLine(at(r, 0.62, 0.62), at(r, 0.88, 0.88));
    if (sign == 0) return;
    p.setPen(inkPen(ink, r, 0.07));
    const QPointF c = lens.center();
    const double l = lens.width() * 0.25;
    p.drawLine(c - QPointF(l, 0), c + QPointF(l, 0));
    if (sign > 0) p.drawLine(c - QPointF(0, l), c + QPointF(0, l));
}
void drawMagnifier(QPainter& p, const QRectF& r, const QColor& ink) { magnifier(p, r, ink, 0); }
void drawZoomIn(QPainter& p, const QRectF& r, const QColor& ink) { magnifier(p, r, ink, 1); }
void drawZoomOut(QPainter& p, const QRectF& r, const QColor& ink) { magnifier(p, r, ink, -1); }
void drawFit(QPainter& p, const QRectF& r, const QColor& ink) {
    const QPointF c = r.center();
    // Each arrow starts 0.35 of the way out from the middle, so the four shafts stay apart: the
    // one to the upper left runs from 0.374 to 0.14 in both directions.
    for (const QPointF& corner : {at(r, 0.14, 0.14), at(r, 0.86, 0.14), at(r, 0.14, 0.86), at(r, 0.86, 0.86)})
        arrow(p, r, ink, c + (corner - c) * 0.35, corner);
}
void drawOneToOne(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r, 0.09));
    p.drawLine(at(r, 0.24, 0.28), at(r, 0.3, 0.22));
    p.drawLine(at(r, 0.3, 0.22), at(r, 0.3, 0.78));
    p.drawLine(at(r, 0.66, 0.28), at(r, 0.72, 0.22));
    p.drawLine(at(r, 0.72, 0.22), at(r, 0.72, 0.78));
    solid(p, ink);
    p.drawEllipse(at(r, 0.5, 0.38), r.width() * 0.05, r.width() * 0.05);
    p.drawEllipse(at(r, 0.5, 0.66), r.width() * 0.05, r.width() * 0.05);
}
void drawPause(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    p.drawRect(QRectF(at(r, 0.26, 0.2), at(r, 0.42, 0.8)));
    p.drawRect(QRectF(at(r, 0.58, 0.2), at(r, 0.74, 0.8)));
}
void drawExportBox(QPainter& p, const QRectF& r, const QColor& ink) {
    outline(p, ink, r, 0.07);
    // Left open between the first and last point, at the upper right, because the arrow passes out
    // through that gap.
    const QPointF box[] = {at(r, 0.5, 0.3), at(r, 0.16, 0.3), at(r, 0.16, 0.86), at(r, 0.72, 0.86), at(r, 0.72, 0.52)};
    p.drawPolyline(box, 5);
    arrow(p, r, ink, at(r, 0.44, 0.58), at(r, 0.88, 0.14));
}
void drawRefresh(QPainter& p, const QRectF& r, const QColor& ink) {
    // Both arcs span 160 degrees clockwise and start 180 degrees apart: the first runs from 100 to
    // -60, the second from 280 to 120. That leaves two gaps of 20 degrees, into which the heads
    // reach.
    arcArrow(p, r, ink, 100, -160);
    arcArrow(p, r, ink, 280, -160);
}
void drawShuffle(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r, 0.07));
    p.setBrush(Qt::NoBrush);
    QPainterPath a, b;
    a.moveTo(at(r, 0.1, 0.28));
    a.cubicTo(at(r, 0.45, 0.28), at(r, 0.45, 0.72), at(r, 0.74, 0.72));
    b.moveTo(at(r, 0.1, 0.72));
    b.cubicTo(at(r, 0.45, 0.72), at(r, 0.45, 0.28), at(r, 0.74, 0.28));
    p.drawPath(a);
    p.drawPath(b);
    // The head is level because its second point has the same height as its tip. It reaches back
    // to about 0.73, which covers the curve's end at 0.74.
    arrowHead(p, at(r, 0.92, 0.72), at(r, 0.7, 0.72), r.width() * 0.22);
    arrowHead(p, at(r, 0.92, 0.28), at(r, 0.7, 0.28), r.width() * 0.22);
}
void drawAddPage(QPainter& p, const QRectF& r, const QColor& ink) {
    outline(p, ink, r, 0.07);
    // The step from 0.58 to 0.76 along the top cuts off the upper right corner, the usual sign for
    // a sheet of paper.
    const QPointF page[] = {at(r, 0.2, 0.1), at(r, 0.58, 0.1), at(r, 0.76, 0.28), at(r, 0.76, 0.9), at(r, 0.2, 0.9)};
    p.drawPolygon(page, 5);
    p.setPen(inkPen(ink, r, 0.09));
    p.drawLine(at(r, 0.48, 0.4), at(r, 0.48, 0.72));
    p.drawLine(at(r, 0.32, 0.56), at(r, 0.64, 0.56));
}
void drawFloppy(QPainter& p, const QRectF& r, const QColor& ink) {
    solid(p, ink);
    const QPointF body[] = {at(r, 0.14, 0.14), at(r, 0.74, 0.14), at(r, 0.86, 0.26), at(r, 0.86, 0.86), at(r, 0.14, 0.86)};
    p.drawPolygon(body, 5);
    // The shutter and the label are painted in fixed white over the body rather than cut out of
    // it, so the background does not show through them.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(at(r, 0.3, 0.18), at(r, 0.64, 0.38)));
    p.drawRect(QRectF(at(r, 0.26, 0.54), at(r, 0.74, 0.82)));
}

}  // namespace imagedraw
