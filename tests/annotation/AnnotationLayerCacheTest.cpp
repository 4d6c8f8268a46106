// SPDX-License-Identifier: GPL-3.0-or-later
// A view's layer cache must show what painting every object would show, and
// store the same geometry, whatever changed between two paints; see-through
// colours paint each pixel of an object once.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationLayerCache.h"
#include "annotation/AnnotationPainter.h"

namespace {

// Size of the test pictures. Object coordinates run upwards from the bottom, so the painter is
// given the height to turn them into pixel rows.
constexpr int kW = 320, kH = 240;

std::shared_ptr<AnnotationObject> shape(int64_t type, Point d, Point u, QColor colour, int thickness = 4) {
    auto o = std::make_shared<AnnotationObject>();
    o->nObjType = type;
    o->nObjThickness = thickness;
    o->objColor = colour;
    o->pt_mouseDown = d;
    o->pt_mouseUp = u;
    // The apexes are derived from the drag once, here. A step that wants to change the shape later
    // therefore moves an apex, not pt_mouseDown or pt_mouseUp.
    setApexesFromDrag(*o, kindOfObjType(type));
    return o;
}

std::shared_ptr<AnnotationObject> stroke(int64_t type, int x0, int y0, QColor colour, int points = 10) {
    auto o = std::make_shared<AnnotationObject>();
    o->nObjType = type;
    o->nObjThickness = 8;
    o->objColor = colour;
    // Points advance 15 to the right while y cycles through 0, 12 and 24 above y0, so ten points
    // span 135 and the stroke is visibly not straight.
    for (int i = 0; i < points; ++i) o->arrayPenObjs.push_back({x0 + 15 * i, y0 + (i % 3) * 12});
    return o;
}

// The order matters twice: later objects cover earlier ones where they overlap, and the steps of
// the first test address the objects by index. The highlighter stroke is half see-through, so a
// wrong order or a double painting would alter the blend.
AnnotationList mixed() {
    return {shape(AnnotationObjTypeCode::Square, {20, 20}, {120, 90}, QColor(255, 0, 0)),
            shape(AnnotationObjTypeCode::RoundLine, {60, 40}, {200, 160}, QColor(0, 128, 255)),
            stroke(AnnotationObjTypeCode::HighlighterPen, 30, 60, QColor(255, 255, 0, 128)),
            shape(AnnotationObjTypeCode::DottedLine, {10, 200}, {300, 120}, QColor(0, 160, 0)),
            shape(AnnotationObjTypeCode::DoubleArrow, {250, 20}, {150, 220}, QColor(90, 0, 90)),
            stroke(AnnotationObjTypeCode::SmoothPen, 100, 150, QColor(0, 0, 0))};
}

// A grey picture under the layer, so that blending shows.
QImage background() {
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(120, 130, 140));
    return img;
}

// Gives the largest difference in any one channel at any one pixel: (120, 130, 140) against (121,
// 128, 140) gives 2. The loop follows a's size, so b must be at least as large.
int maxDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// The reference picture: every object painted afresh, with no cache involved.
QImage direct(const AnnotationList& objs, const AnnotationPaintOptions& opt) {
    QImage img = background();
    QPainter p(&img);
    paintAnnotationObjects(p, kH, objs, opt);
    return img;
}

// The picture is new at each call while the cache is the caller's, so what carries over between
// two paints is in the cache or the objects. An empty region stands for the whole view.
QImage cached(AnnotationLayerCache& cache, const AnnotationList& objs, const AnnotationPaintOptions& opt,
              const QRect& region = QRect()) {
    QImage img = background();
    QPainter p(&img);
    cache.paint(p, kH, objs, opt, region);
    return img;
}

}  // namespace

// One cache and one list go through all the steps, so each expected count depends on the steps
// before it; a step inserted or moved changes those that follow.
TEST(AnnotationLayerCache, ShowsWhatPaintingEveryObjectShowsAfterEachChange) {
    AnnotationList objs = mixed();
    const AnnotationPaintOptions opt = objectsViewOptions();
    AnnotationLayerCache cache;
    const struct Step {
        const char* what;
        std::function<void(AnnotationList&)> change;
        // The count expected is that of the leading objects unchanged since the previous paint.
        // Moving object 1 of seven leaves 1, and changing object 2 next leaves 2, since object 1
        // has by then been seen in its new place. A growing last stroke leaves the six before it
        // layered.
        size_t layeredAfter;
    } steps[] = {
        {"first paint", [](AnnotationList&) {}, 0},
        {"unchanged: the layer takes them", [](AnnotationList&) {}, 6},
        {"unchanged: all from the layer", [](AnnotationList&) {}, 6},
        {"a stroke being drawn", [](AnnotationList& l) { l.push_back(stroke(AnnotationObjTypeCode::SmoothPen, 40, 30, QColor(0, 255, 0), 4)); }, 6},
        {"the stroke grows", [](AnnotationList& l) { l.back()->arrayPenObjs.push_back({200, 40}); }, 6},
        {"the stroke grows again", [](AnnotationList& l) { l.back()->arrayPenObjs.push_back({220, 60}); }, 6},
        {"the stroke is done", [](AnnotationList&) {}, 7},
        {"a shape in the middle moves", [](AnnotationList& l) { l[1]->pt_Apex3.x += 30; }, 1},
        {"a pen point in the middle moves", [](AnnotationList& l) { l[2]->arrayPenObjs[3].y += 20; }, 2},
        {"settled again", [](AnnotationList&) {}, 7},
        {"the first is selected", [](AnnotationList& l) { l[0]->isObjSelected = true; }, 0},
        {"one is marked by the eraser", [](AnnotationList& l) { l[4]->isDrawBoundingBox = true; }, 4},
        {"the colour of one changes", [](AnnotationList& l) { l[3]->objColor = QColor(200, 100, 0); }, 3},
        {"one is erased", [](AnnotationList& l) { l.erase(l.begin() + 2); }, 2},
        {"another object takes a place", [](AnnotationList& l) { l[1] = shape(AnnotationObjTypeCode::Triangle, {150, 30}, {260, 100}, QColor(0, 0, 255, 160)); }, 1},
        {"all are cleared", [](AnnotationList& l) { l.clear(); }, 0},
    };
    for (const Step& s : steps) {
        s.change(objs);
        const QImage got = cached(cache, objs, opt);
        const QImage want = direct(objs, opt);
        // Two levels of 255 leave room for rounding in the blending. A missing or stale object
        // shows far more: black on this background is off by up to 140.
        EXPECT_LE(maxDifference(got, want), 2) << s.what;
        EXPECT_EQ(cache.layeredCount(), s.layeredAfter) << s.what;
    }
}

TEST(AnnotationLayerCache, StoresGeometryAlsoForObjectsFromTheLayer) {
    AnnotationList objs = mixed();
    AnnotationLayerCache cache;
    // The first paint layers nothing and the second takes all six objects in; the third then
    // paints from a settled layer.
    for (int i = 0; i < 3; ++i) cached(cache, objs, objectsViewOptions());
    ASSERT_EQ(cache.layeredCount(), objs.size());
    const Rect box = objs[0]->rectBoundingBox;
    // The drag from (20, 20) to (120, 90) gives a box 100 wide and 70 high.
    EXPECT_EQ(box, makeRect(20, 20, 100, 70));
    // Wipes results that painting stores, not anything that decides how the object looks. The next
    // paint must put them back even though the pixels can come from the layer.
    objs[0]->rectBoundingBox = {};
    objs[0]->mutablePathRef_BoundingBox = QPainterPath();
    cached(cache, objs, objectsViewOptions());
    EXPECT_EQ(objs[0]->rectBoundingBox, box);
    EXPECT_TRUE(objs[0]->hasDrawGeometry());
}

TEST(AnnotationLayerCache, PaintsAPartOfTheViewAndFollowsItsSize) {
    AnnotationList objs = mixed();
    const AnnotationPaintOptions opt = objectsViewOptions();
    AnnotationLayerCache cache;
    for (int i = 0; i < 3; ++i) cached(cache, objs, opt);
    // A paint event for a part: the same pixels there, nothing elsewhere.
    const QRect part(40, 30, 100, 80);
    // The part covers columns 40 to 139 and rows 30 to 109, counted from the top. Only that
    // cut-out is compared, since the reference is painted in full.
    const QImage got = cached(cache, objs, opt, part);
    const QImage want = direct(objs, opt);
    EXPECT_LE(maxDifference(got.copy(part), want.copy(part)), 2);
    // This pixel lies outside the part and has to keep the background.
    EXPECT_EQ(got.pixel(10, 10), background().pixel(10, 10));
    // Another view height means other pixels: nothing stale comes back.
    QImage taller(kW, kH + 40, QImage::Format_ARGB32_Premultiplied);
    // With 40 more rows, a point at y = 100 moves from row 139 to row 179, so a layer kept from
    // the old height would show everything 40 rows too high.
    taller.fill(QColor(120, 130, 140));
    QImage tallerWant = taller;
    {
        // The block ends both painters before the two pictures are read.
        QPainter p(&taller);
        cache.paint(p, kH + 40, objs, opt);
        QPainter q(&tallerWant);
        paintAnnotationObjects(q, kH + 40, objs, opt);
    }
    EXPECT_LE(maxDifference(taller, tallerWant), 2);
}

TEST(AnnotationPainter, SeeThroughStrokeCoversEachPixelOnce) {
    // A highlighter stroke that crosses itself: the crossing is no darker
    // than the rest of the stroke.
    auto loop = std::make_shared<AnnotationObject>();
    loop->nObjType = AnnotationObjTypeCode::HighlighterPen;
    loop->nObjThickness = 10;
    loop->objColor = QColor(0, 0, 255, 128);
    // Each corner stands three times, as both control points and the end of a curve, which makes
    // the curves straight: along y = 120 to (200, 120), over to (120, 200), then down x = 120,
    // crossing the first stretch at (120, 120).
    loop->arrayPenObjs = {{40, 120}, {200, 120}, {200, 120}, {200, 120}, {120, 200}, {120, 200},
                          {120, 200}, {120, 40}, {120, 40}, {120, 40}};
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintAnnotationObjects(p, kH, {loop}, objectsViewOptions());
    }
    // Row 240 - 1 - 120 = 119 is the stroke's height in the picture; x = 80 lies on the first
    // stretch alone.
    const QColor crossing = img.pixelColor(120, kH - 1 - 120);
    const QColor along = img.pixelColor(80, kH - 1 - 120);
    // Blue at alpha 128 over white leaves red at 255 - 128 = 127. Painted twice, the crossing
    // would fall to about 63, so it is compared exactly below.
    EXPECT_NEAR(along.red(), 127, 2);
    EXPECT_EQ(along.blue(), 255);
    EXPECT_EQ(crossing, along);
}
