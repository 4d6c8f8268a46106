// SPDX-License-Identifier: GPL-3.0-or-later
// The background and overlay views of the whiteboard canvas, read as pixels.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationPainter.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {
// Renders the whiteboard's background, eraser, selection and page views into images and checks
// single pixels or whole pictures. Each test opens a WhiteboardTestWindow, sets a view directly or
// through the shared gv() state, then paints it without real mouse input. Probes given in page
// coordinates go through at(), which flips y because the page counts upward from the bottom and
// QImage counts rows downward from the top. The page view is also compared with a fresh paint of
// all its objects after each of a series of edits.
QImage grabOf(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
// The pixel at y-up (x, y) of an image of height H.
QRgb at(const QImage& img, int x, int y) { return img.pixel(x, img.height() - 1 - y); }
// Overlay views are rendered onto a transparent image, so an alpha above 0 means that the view
// itself painted there.
int alphaAt(const QImage& img, int x, int y) { return qAlpha(at(img, x, y)); }
}  // namespace

TEST(WhiteboardViews, GraphPaperDrawsFineAndCoarseLinesOverThePageGrey) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    MyWBPaintBGColorView* bg = wb.ui()->View_PaintBGColor;
    // The size is fixed because the probes are absolute and some sit at the far edges. As 768 is
    // no multiple of 10, the probe at y 760 lands on image row 7, so a grid counted from the top
    // would miss it.
    bg->resize(1024, 768);
    bg->setBGColorIndex(7);
    bg->setBGColor(whiteboardBGColor(7));
    const QImage img = grabOf(bg);
    const QRgb grey = whiteboardBGColor(7).rgba(), fine = QColor::fromRgbF(0.8f, 0.8f, 0.8f).rgba(),
               coarse = QColor::fromRgbF(0.7f, 0.7f, 0.7f).rgba();
    // These pin the three greys as numbers: 0.8 x 255 = 204 and 0.7 x 255 = 178.5, rounded to 179.
    // The probes below could tell nothing if two of them were equal.
    EXPECT_EQ(qRed(grey), 230);
    EXPECT_EQ(qRed(fine), 204);
    EXPECT_EQ(qRed(coarse), 179);
    // Fine lines fall on multiples of 10 and coarse ones on multiples of 100, where coarse wins.
    // (110, 55) is on a fine column, (33, 100) on a coarse row, and (15, 25) on neither, so it
    // stays grey.
    struct Probe {
        int x, y;
        QRgb expected;
    } probes[] = {
        {5, 5, grey},       {15, 25, grey},     {10, 5, fine},     {1020, 5, fine},   {5, 760, fine},
        {5, 10, fine},      {0, 5, coarse},     {100, 33, coarse}, {1000, 33, coarse}, {33, 700, coarse},
        {200, 200, coarse}, {1023, 767, grey},  {110, 55, fine},   {33, 100, coarse},  {1015, 765, grey},
    };
    for (const Probe& p : probes) EXPECT_EQ(at(img, p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(WhiteboardViews, PlainBackgroundsAreFilledWithoutGrid) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    MyWBPaintBGColorView* bg = wb.ui()->View_PaintBGColor;
    // Index -1 stands for a colour given by the caller, here black, so it must not be looked up
    // with whiteboardBGColor.
    for (int64_t index : {5, 2, 4, 9, -1}) {
        bg->setBGColorIndex(index);
        bg->setBGColor(index == -1 ? QColor(0, 0, 0) : whiteboardBGColor(index));
        const QImage img = grabOf(bg);
        // Columns 0 and 100 would carry coarse lines and column 10 a fine one, so a grid left over
        // from graph paper would show here. Rows are read from the top, as a plain fill looks the
        // same either way up.
        for (const QPoint p : {QPoint(10, 10), QPoint(0, 0), QPoint(100, 300), QPoint(555, 20)})
            EXPECT_EQ(img.pixel(p), index == -1 ? qRgb(0, 0, 0) : whiteboardBGColor(index).rgba()) << index;
    }
    EXPECT_EQ(whiteboardBGColor(2).rgba(), qRgb(255, 34, 0));
    EXPECT_EQ(whiteboardBGColor(5).rgba(), qRgb(230, 230, 230));
    bg->setBGColorIndex(12);  // no such background: nothing drawn
    QImage transparent(bg->size(), QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter p(&transparent);
        bg->render(&p);
    }
    EXPECT_EQ(transparent.pixelColor(10, 10).alpha(), 0);
}

TEST(WhiteboardViews, EraserBoxesShowOnlyForMarkedObjectsUnderTheEraser) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto a = makeBoxObject(100, 100, 50, 50), b = makeBoxObject(300, 100, 50, 50), c = makeBoxObject(500, 100, 50, 50);
    for (auto& o : {a, b, c}) o->mutablePathRef_BoundingBox = rectPath(makeRect(o->pt_Outer1.x, o->pt_Outer1.y, 50, 50));
    // Only a and b are marked; c stays unmarked as the counterexample and must get no outline.
    a->isDrawBoundingBox_Eraser = b->isDrawBoundingBox_Eraser = true;
    wb.page()->arrayWBObjs = {a, b, c};
    MyWBEraserCursorView* v = wb.ui()->View_EraserCursor;
    // The boxes need both this switch on the view and the eraser being the selected tool in the
    // shared state.
    v->setDrawEraserBoundingBox(true);
    gv().setIsWB_BSideSelected_Eraser(true);
    // The edge is dashed, so one pixel could fall in a gap. Scanning y 110 to 139 stays inside the
    // box's height of 100 to 150 and is satisfied by a single painted pixel.
    auto outlined = [&](const QImage& img, double x) {
        // The left edge of the box, black or white dashes on the transparent view.
        for (int y = 110; y < 140; ++y)
            if (alphaAt(img, int(x), y) > 0) return true;
        return false;
    };
    QImage img(v->size(), QImage::Format_ARGB32);
    auto render = [&] {
        // Clearing first matters for the last check: outlines from the earlier render would
        // otherwise still be in the image.
        img.fill(Qt::transparent);
        QPainter p(&img);
        v->render(&p);
    };
    render();
    EXPECT_TRUE(outlined(img, 100));
    EXPECT_TRUE(outlined(img, 300));
    EXPECT_FALSE(outlined(img, 500));
    gv().setIsWB_BSideSelected_Eraser(false);
    render();
    EXPECT_FALSE(outlined(img, 100)) << "another tool hides the boxes, flags set or not";
}

TEST(WhiteboardViews, ARubberBandDraggedEitherWayCoversTheSameArea) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    MyWBPaintSelectView* v = wb.ui()->View_PaintSelectRect;
    auto& g = gv();
    g.setIsWB_BSideSelected_Select(true);
    v->setDrawSelectRect(true);
    // Sets both corners of the drag in the shared state and returns what the view paints for them.
    auto band = [&](Point d, Point u) {
        g.setPtWBSelect_mouseDown(d);
        g.setPtWBSelect_mouseUp(u);
        QImage img(v->size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        v->render(&p);
        return img;
    };
    // Both drags span x 100 to 300 and y 200 to 300. (100, 250) is therefore halfway up the left
    // edge and (200, 250) is the centre.
    const QImage down = band({100, 300}, {300, 200}), up = band({300, 200}, {100, 300});
    EXPECT_EQ(down, up);
    EXPECT_GT(alphaAt(down, 100, 250), 0);
    EXPECT_EQ(alphaAt(down, 200, 250), 0) << "only the frame is drawn";
    // The view's own draw switch stays on and the corners are the same, so only the tool selection
    // can hide the band.
    g.setIsWB_BSideSelected_Select(false);
    EXPECT_EQ(alphaAt(band({100, 300}, {300, 200}), 100, 250), 0);
}

// The page view keeps the pixels of unchanged objects between paints: what
// it shows after each change is what a paint of every object gives.
TEST(WhiteboardViews, ThePageViewShowsEachChangeOfItsObjectsAsAFullPaintWould) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    ASSERT_TRUE(wb.page());
    MyWBPaintPageObjsView* v = wb.ui()->View_PaintPageObjs;
    auto box = makeBoxObject(100, 100, 80, 60), filled = makeBoxObject(300, 200, 60, 60, WBObjTypeCode::Square);
    auto pen = std::make_shared<MyWBObj>();
    pen->nObjType = WBObjTypeCode::SmoothPen;
    pen->objColor = QColor(255, 0, 0);
    pen->nObjThickness = 8;
    // The stroke starts as four points from (400, 400) to (430, 400); later steps append to this
    // same object, without replacing it in the page's list.
    for (int k = 0; k < 4; ++k) pen->arrayPenObjs.push_back({400 + 10 * k, 400});
    wb.page()->arrayWBObjs = WBObjList{box, filled, pen};
    auto other = std::make_shared<MyWBPageObjs>();
    other->arrayWBObjs = WBObjList{makeBoxObject(120, 120, 80, 60, WBObjTypeCode::Square)};

    // Paints through the view, which may reuse pixels it kept from an earlier paint.
    const auto shown = [&] {
        QImage img(v->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        v->render(&p);
        return img;
    };
    // Gives the reference picture: it paints the page's whole object list from scratch, with no
    // kept pixels involved. Without a page it stays transparent.
    const auto full = [&] {
        QImage img(v->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        if (const auto page = wb.page()) paintAnnotationObjects(p, v->height(), page->arrayWBObjs, whiteboardPageOptions());
        return img;
    };
    // Returns the largest difference in any channel byte of two images of equal size; each pixel
    // takes four bytes.
    const auto maxDifference = [](const QImage& a, const QImage& b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width() * 4; ++x)
                most = std::max(most, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
        return most;
    };
    // The steps run in order on the same view and objects, so each starts from what the one before
    // left behind. Reordering them changes which kept pixels are put to the test.
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"first paint", [] {}},
        {"nothing changed", [] {}},
        {"the pen draws on", [&] { pen->arrayPenObjs.push_back({440, 420}); }},
        {"the pen draws on again", [&] { pen->arrayPenObjs.push_back({450, 440}); }},
        {"an early object is selected", [&] { box->isObjSelected = true; }},
        {"an early object moves", [&] {
             // The apexes are copied from the outer corners, numbered 1 to 4, so that the shape
             // itself moves along with its outer box.
             filled->setOuterBox(makeRect(500, 100, 60, 60));
             for (int k = 1; k <= 4; ++k) filled->apex(k) = filled->outer(k);
         }},
        {"an early object is erased", [&] { wb.page()->arrayWBObjs.erase(wb.page()->arrayWBObjs.begin()); }},
        {"another page is shown", [&] {
             // Index 1 selects the second page of the new list, whose square shares no object with
             // the first page; pixels kept from the first page must not show through.
             gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({wb.page(), other}));
             gv().setIndexOfSelectedWBPage(1);
         }},
        {"the page is emptied", [&] { other->arrayWBObjs.clear(); }},
        {"an object comes back", [&] { other->arrayWBObjs = WBObjList{pen}; }},
    };
    for (const Step& s : steps) {
        s.change();
        shown();  // twice: the second paint takes unchanged objects from the kept layer
        const QImage view = shown(), expected = full();
        // A difference of one level per channel passes, which leaves room for rounding when layers
        // are blended; a missing or stale object differs by far more.
        EXPECT_LE(maxDifference(view, expected), 1) << s.what;
    }
    // The view shows something at all: the pen's red.
    EXPECT_GT(qRed(at(shown().convertToFormat(QImage::Format_ARGB32), 420, 400)), 200);
}
