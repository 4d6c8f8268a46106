// SPDX-License-Identifier: GPL-3.0-or-later
// Codes, defining points and the painter of the annotation core, judged by
// the pixels and geometry a view would show.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationPainter.h"

namespace {

constexpr int kW = 200, kH = 200;

QImage blank(int w = kW, int h = kH) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Pixel at a y-up point of a picture kH high.
QColor at(const QImage& img, int x, int yUp) { return img.pixelColor(x, img.height() - 1 - yUp); }

std::shared_ptr<AnnotationObject> shape(int64_t type, Point a1, Point a2, int thickness = 2,
                                        QColor colour = QColor(255, 0, 0)) {
    auto o = std::make_shared<AnnotationObject>();
    o->nObjType = type;
    o->nObjThickness = thickness;
    o->objColor = colour;
    o->pt_mouseDown = a1;
    o->pt_mouseUp = a2;
    setApexesFromDrag(*o, kindOfObjType(type));
    return o;
}

std::shared_ptr<AnnotationObject> pen(int64_t type, int points, QColor colour = QColor(0, 0, 255)) {
    auto o = std::make_shared<AnnotationObject>();
    o->nObjType = type;
    o->nObjThickness = 4;
    o->objColor = colour;
    for (int i = 0; i < points; ++i) o->arrayPenObjs.push_back({20 + 10 * i, 50 + (i % 2) * 20});
    return o;
}

QImage paint(const AnnotationList& objs, const AnnotationPaintOptions& opt, int w = kW, int h = kH) {
    QImage img = blank(w, h);
    QPainter p(&img);
    paintAnnotationObjects(p, h, objs, opt);
    return img;
}

int cubicSegments(const QPainterPath& path) {
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).type == QPainterPath::CurveToElement) ++n;
    return n;
}

}  // namespace

TEST(AnnotationCodes, ToolCodeToStoredTypeWithFallbacks) {
    struct Case { int64_t code; int64_t shape; int64_t pen; } cases[] = {
        {0x61, 0, 10}, {0x66, 5, 10}, {0x6A, 9, 10}, {0x71, 0, 10}, {0x72, 0, 11},
        {0x73, 0, 12}, {0x60, 0, 10}, {0x6B, 0, 10}, {0, 0, 10},    {0x74, 0, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(objTypeFromShapeToolCode(c.code), c.shape) << std::hex << c.code;
        EXPECT_EQ(objTypeFromPenToolCode(c.code), c.pen) << std::hex << c.code;
    }
    EXPECT_EQ(wbObjTypeFromShapeTool(0), 4);
    EXPECT_EQ(wbObjTypeFromShapeTool(9), 13);
    EXPECT_EQ(wbObjTypeFromShapeTool(10), -1);
    EXPECT_EQ(wbObjTypeFromPenTool(2), 2);
    EXPECT_EQ(wbObjTypeFromPenTool(3), -1);
}

TEST(AnnotationCodes, EachModeMapsItsStoredTypes) {
    EXPECT_EQ(kindOfObjType(0), AnnotationKind::SquareLine);
    EXPECT_EQ(kindOfObjType(12), AnnotationKind::DisappearInk);
    EXPECT_EQ(kindOfObjType(13), AnnotationKind::None);
    const auto wb = AnnotationCodeSet::Whiteboard;
    EXPECT_EQ(kindOfObjType(0, wb), AnnotationKind::SmoothPen);
    EXPECT_EQ(kindOfObjType(2, wb), AnnotationKind::DisappearInk);
    EXPECT_EQ(kindOfObjType(3, wb), AnnotationKind::None);
    EXPECT_EQ(kindOfObjType(4, wb), AnnotationKind::SquareLine);
    EXPECT_EQ(kindOfObjType(13, wb), AnnotationKind::DoubleArrow);
    EXPECT_EQ(kindOfObjType(14, wb), AnnotationKind::Text);
    EXPECT_EQ(kindOfObjType(15, wb), AnnotationKind::Image);
    const int ticks[] = {15, 25, 50, 100, 15, 15};
    const int64_t rows[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(DisappearInkTicks(rows[i]), ticks[i]) << rows[i];
}

TEST(AnnotationGeometry, ApexesInFourDragDirections) {
    // From (10, 20) to (40, 60) and every mirrored way: the same four corners.
    const std::pair<Point, Point> drags[] = {
        {{10, 20}, {40, 60}}, {{40, 60}, {10, 20}}, {{10, 60}, {40, 20}}, {{40, 20}, {10, 60}}};
    for (const auto& [d, u] : drags) {
        auto box = shape(AnnotationObjTypeCode::Square, d, u);
        EXPECT_EQ(box->pt_Apex1, (Point{10, 20}));
        EXPECT_EQ(box->pt_Apex2, (Point{10, 60}));
        EXPECT_EQ(box->pt_Apex3, (Point{40, 60}));
        EXPECT_EQ(box->pt_Apex4, (Point{40, 20}));
        // A line keeps the drag's direction and leaves apexes 3 and 4 alone.
        auto line = shape(AnnotationObjTypeCode::SingleArrow, d, u);
        EXPECT_EQ(line->pt_Apex1, d);
        EXPECT_EQ(line->pt_Apex2, u);
        EXPECT_EQ(line->pt_Apex3, (Point{}));
        EXPECT_EQ(line->pt_Apex4, (Point{}));
    }
    // The whiteboard's triangle: press, latest, (press x, latest y).
    auto tri = std::make_shared<AnnotationObject>();
    tri->pt_mouseDown = {10, 20};
    tri->pt_mouseUp = {40, 60};
    setApexesFromDrag(*tri, AnnotationKind::Triangle, TriangleApexes::PressLatest);
    EXPECT_EQ(tri->pt_Apex3, (Point{10, 60}));
}

TEST(AnnotationPainter, NegativeRectangleEqualsNormalisedWithPositiveBox) {
    auto forward = shape(AnnotationObjTypeCode::SquareLine, {30, 40}, {120, 100}, 4);
    auto backward = std::make_shared<AnnotationObject>(*forward);
    std::swap(backward->pt_Apex1, backward->pt_Apex3);  // A3 left of and below A1
    const QImage a = paint({forward}, objectsViewOptions());
    const QImage b = paint({backward}, objectsViewOptions());
    EXPECT_EQ(a, b);
    EXPECT_EQ(backward->rectBoundingBox, makeRect(30, 40, 90, 60));
    EXPECT_EQ(backward->pt_BB1, (Point{30, 40}));
    EXPECT_EQ(backward->pt_BB2, (Point{30, 100}));
    EXPECT_EQ(backward->pt_BB3, (Point{120, 100}));
    EXPECT_EQ(backward->pt_BB4, (Point{120, 40}));
    // y up: the outline's bottom edge is 40 points above the picture's bottom.
    EXPECT_GT(at(a, 70, 40).alpha(), 200);
    EXPECT_EQ(at(a, 70, 70).alpha(), 0);
}

TEST(AnnotationPainter, FilledShapeShowsNoLineWidth) {
    auto sq = shape(AnnotationObjTypeCode::Square, {50, 50}, {100, 100}, 20);
    const QImage img = paint({sq}, objectsViewOptions());
    EXPECT_GT(at(img, 75, 75).alpha(), 250);
    EXPECT_EQ(at(img, 45, 75).alpha(), 0);  // a stroke of 20 would reach here
    EXPECT_EQ(sq->rectBoundingBox, makeRect(50, 50, 50, 50));
}

TEST(AnnotationPainter, ArrowHeadLengths) {
    const struct { double len; int head; } cases[] = {{4, 0}, {50, 10}, {99.9, 19}, {100, 20}, {300, 20}};
    for (const auto& c : cases) {
        EXPECT_EQ(arrowHeadLength({10, 10}, {10 + c.len, 10}), c.head) << c.len;
        // The stored box of a single arrow pointing right grows by the head's
        // sideways reach (h sin 30) above and below the shaft.
        auto arrow = shape(AnnotationObjTypeCode::SingleArrow, {10, 100}, {10 + c.len, 100});
        paint({arrow}, objectsViewOptions());
        EXPECT_NEAR(arrow->rectBoundingBox.size.height, c.head, 1e-6) << c.len;
    }
    // A double arrow's heads point outwards at both ends.
    auto dbl = shape(AnnotationObjTypeCode::DoubleArrow, {50, 100}, {150, 100});
    paint({dbl}, objectsViewOptions());
    EXPECT_NEAR(dbl->rectBoundingBox.minX(), 50, 1e-9);
    EXPECT_NEAR(dbl->rectBoundingBox.maxX(), 150, 1e-9);
    EXPECT_NEAR(dbl->rectBoundingBox.size.height, 20, 1e-5);
}

TEST(AnnotationPainter, PenSegmentsByPointCount) {
    const struct { int points; int segments; } cases[] = {{3, -1}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {9, 2}, {10, 3}};
    for (const auto& c : cases) {
        auto p = pen(AnnotationObjTypeCode::SmoothPen, c.points);
        const QImage img = paint({p}, objectsViewOptions());
        if (c.segments < 0) {
            EXPECT_TRUE(p->mutablePathRef_Draw.isEmpty());
            EXPECT_FALSE(p->hasDrawGeometry());
            EXPECT_EQ(img, blank());
        } else {
            EXPECT_EQ(cubicSegments(p->mutablePathRef_Draw), c.segments) << c.points;
            EXPECT_TRUE(p->hasDrawGeometry());
        }
    }
}

TEST(AnnotationPainter, DottedLineDashesAreTwiceTheWidth) {
    // Width 6: dashes 12 on, 12 off; round caps paint 3t long with gaps of t.
    auto dotted = shape(AnnotationObjTypeCode::DottedLine, {10, 100}, {190, 100}, 6, QColor(0, 0, 0));
    AnnotationPaintOptions opt = objectsViewOptions();
    opt.antialiasing = false;
    const QImage img = paint({dotted}, opt);
    for (int i = 0; i < 6; ++i) {
        EXPECT_GT(at(img, 16 + 24 * i, 100).alpha(), 0) << i;    // inside dash i
        EXPECT_EQ(at(img, 28 + 24 * i, 100).alpha(), 0) << i;    // inside gap i
    }
}

TEST(AnnotationPainter, MarksAndHandlesPerKind) {
    // Selected: the dashed frame, and white 7 x 7 handles at the defining
    // points a kind has (box 4, triangle 3 without apex 4, line 2, pen none).
    const struct { int64_t type; int handles; } cases[] = {
        {AnnotationObjTypeCode::SquareLine, 4}, {AnnotationObjTypeCode::Triangle, 3},
        {AnnotationObjTypeCode::Line, 2},       {AnnotationObjTypeCode::SmoothPen, 0}};
    for (const auto& c : cases) {
        auto o = c.type == AnnotationObjTypeCode::SmoothPen ? pen(c.type, 7)
                                                           : shape(c.type, {40, 40}, {160, 140}, 2, QColor(255, 0, 0));
        o->isObjSelected = true;
        AnnotationPaintOptions opt = objectsViewOptions();
        opt.antialiasing = false;
        const QImage img = paint({o}, opt);
        int white = 0;
        for (int k = 1; k <= 4; ++k) {
            const Point p = o->apex(k);
            if (p == Point{}) continue;
            // The handle square reaches from p - 3 to p + 4: its far inner pixel.
            if (at(img, int(p.x) + 3, int(p.y) + 3) == QColor(Qt::white)) ++white;
        }
        EXPECT_EQ(white, c.handles) << c.type;
        // The frame's black line shows somewhere along the box's left edge.
        const Rect b = o->rectBoundingBox;
        int black = 0;
        for (int y = int(b.minY()) + 8; y < int(b.maxY()) - 8; ++y)
            if (at(img, int(b.minX()), y) == QColor(Qt::black)) ++black;
        EXPECT_GT(black, 0) << c.type;
    }
    // An eraser mark draws the frame without handles; no marks in a snapshot.
    auto marked = shape(AnnotationObjTypeCode::Square, {40, 40}, {160, 140});
    marked->isDrawBoundingBox = true;
    AnnotationPaintOptions opt = objectsViewOptions();
    opt.antialiasing = false;
    const QImage m = paint({marked}, opt);
    EXPECT_NE(at(m, 43, 43), QColor(Qt::white));
    marked->isObjSelected = true;
    AnnotationPaintOptions snap = snapshotOptions();
    snap.antialiasing = false;
    const QImage s = paint({marked}, snap);
    EXPECT_EQ(at(s, 43, 43), QColor(255, 0, 0));
    EXPECT_EQ(at(s, 40, 90), QColor(255, 0, 0));
}

TEST(AnnotationPainter, OptionsChooseKindsStoreBackAndInkOpacity) {
    auto ink = pen(AnnotationObjTypeCode::DisappearInk, 7, QColor(0, 0, 255, 255));
    ink->fDisappearInk_AlphaValue = 0.4f;
    auto rect = shape(AnnotationObjTypeCode::Square, {10, 10}, {30, 30});
    // The objects view skips ink; the ink view paints it at its own opacity.
    EXPECT_EQ(paint({ink}, objectsViewOptions()), blank());
    AnnotationPaintOptions inkOpt = inkViewOptions();
    inkOpt.antialiasing = false;
    QImage img(kW, kH, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        paintAnnotationObjects(p, kH, {ink, rect}, inkOpt);
    }
    EXPECT_NEAR(at(img, 20, 50).alpha(), 102, 2);
    EXPECT_EQ(at(img, 20, 20).alpha(), 0);  // the rectangle is not the ink view's
    // A snapshot stores only the outline: hit-test boxes survive.
    rect->rectBoundingBox = makeRect(1, 2, 3, 4);
    paint({rect}, snapshotOptions());
    EXPECT_EQ(rect->rectBoundingBox, makeRect(1, 2, 3, 4));
    EXPECT_FALSE(rect->mutablePathRef_Draw.isEmpty());
}

TEST(AnnotationPainter, WhiteboardTextFramesAndEraserAreas) {
    auto line = std::make_shared<WBAnnotationObject>();
    line->nObjType = WBObjTypeCode::Line;
    line->nObjThickness = 2;
    line->objColor = Qt::red;
    line->pt_Apex1 = {20, 100};
    line->pt_Apex2 = {120, 100};
    auto text = std::make_shared<WBAnnotationObject>();
    text->nObjType = WBObjTypeCode::Text;
    text->pt_Outer1 = {10, 10};
    text->pt_Outer3 = {60, 40};
    text->isObjSelected = true;
    const QImage img = paint({line, text}, whiteboardPageOptions());
    // The eraser strip lies right below a line: half a point below is in, above is out.
    EXPECT_TRUE(pathContainsPoint(line->mutablePathRef_mouseMoveDetect4Eraser, {50, 99.5}));
    EXPECT_FALSE(pathContainsPoint(line->mutablePathRef_mouseMoveDetect4Eraser, {50, 100.5}));
    EXPECT_FALSE(pathContainsPoint(line->mutablePathRef_mouseMoveDetect4Eraser, {50, 98}));
    EXPECT_EQ(text->mutablePathRef_BoundingBox.boundingRect(), QRectF(10, 10, 50, 30));
    EXPECT_GT(at(img, 10, 25).alpha(), 0);   // its frame
    EXPECT_EQ(at(img, 35, 25).alpha(), 0);   // no letters from the painter
}
