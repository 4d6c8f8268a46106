// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's annotation over the real window: overlay layers and
// their boxes, the records at a resize, the ink fade, the gestures of the
// pointer and what a grab of the window shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <vector>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationPainter.h"
#include "annotation/AnnotationTools.h"
#include "annotation/OverlayBox.h"
#include "app/AppDelegate.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "splitscreen/DropImageView.h"
#include "SplitScreenTestWindow.h"
#include "support/BarButtonClick.h"
#include "ui_SplitScreenViewController.h"

namespace {

void setArea(SplitWindow& w, double width, double height) {
    w.vc->setSplitAreaSizeForTesting(QSizeF(width, height));
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
}

// Turns a tool button on as a click does: the button toggles, then its action runs.
void clickOn(BarButton* b, void (SplitScreenViewController::*action)(), SplitScreenViewController* vc) {
    b->setButtonState(b->buttonState() == 3 ? 0 : 3);
    (vc->*action)();
}

int alphaAt(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)); }

std::shared_ptr<MySSObj> pen(int64_t type, std::vector<AnnotationPenPos> pts, int refW, int refH) {
    auto o = std::make_shared<MySSObj>();
    o->nObjType = type;
    o->arrayPenObjs = std::move(pts);
    o->nWidth_CurrentView = refW;
    o->nHeight_CurrentView = refH;
    return o;
}

}  // namespace

TEST(SplitOverlays, FirstMaskBoxIsCentredOnWholePoints) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    struct Case {
        double width, height;
        float cx, cy, cyLayer;
    } cases[] = {{1365.7, 767, 682, 383, 384}, {1024, 768, 512, 384, 384}, {1025, 768, 512, 384, 384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        w.vc->mySSMaskObj = nullptr;
        setArea(w, c.width, c.height);
        clickOn(w.vc->outlets()->Button_Mask, &SplitScreenViewController::Button_Mask_click, w.vc);
        ASSERT_TRUE(w.vc->mySSMaskObj);
        EXPECT_EQ(w.vc->mySSMaskObj->fMH_CX_oc, c.cx);
        EXPECT_EQ(w.vc->mySSMaskObj->fMH_CY_oc, c.cy);
        EXPECT_EQ(w.vc->mySSMaskObj->fMH_CY_cv, c.cyLayer);
        clickOn(w.vc->outlets()->Button_Mask, &SplitScreenViewController::Button_Mask_click, w.vc);
    }
}

TEST(SplitOverlays, LayerPixelsAndAdjustControls) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* ui = w.vc->outlets();
    setArea(w, 1024, 768);
    clickOn(ui->Button_Mask, &SplitScreenViewController::Button_Mask_click, w.vc);
    QImage layer = w.vc->nsImage_SS_MaskHighlight;
    ASSERT_EQ(layer.size(), QSize(1024, 768));
    struct Px {
        int x, y, alpha;
    } mask[] = {{362, 234, 255}, {662, 534, 255}, {512, 384, 255}, {361, 234, 0}, {663, 534, 0}, {362, 233, 0},
                {362, 535, 0}};
    for (const Px& p : mask) EXPECT_EQ(alphaAt(layer, p.x, p.y), p.alpha) << p.x << "," << p.y;
    // Cancel right of the bottom-right corner, the handle under it, the switch under the box.
    EXPECT_EQ(w.vc->rootFrame(ui->Button_MH_AdjCancel), makeRect(662, 234, 40, 40));
    EXPECT_EQ(w.vc->rootFrame(ui->ImageView_MH_AdjScale), makeRect(662, 194, 40, 40));
    EXPECT_EQ(w.vc->rootFrame(ui->Button_MH_AdjTransparent), makeRect(622, 194, 40, 40));
    EXPECT_TRUE(ui->Button_MH_AdjBlack->isHidden());
    // The see-through variant.
    clickOn(ui->Button_LBE_MaskTransparent, &SplitScreenViewController::Button_LBE_MaskTransparent_click, w.vc);
    EXPECT_EQ(alphaAt(w.vc->nsImage_SS_MaskHighlight, 512, 384), 179);
    EXPECT_FALSE(ui->Button_MH_AdjBlack->isHidden());
    // Off: a clear layer, no controls.
    clickOn(ui->Button_Mask, &SplitScreenViewController::Button_Mask_click, w.vc);
    EXPECT_EQ(alphaAt(w.vc->nsImage_SS_MaskHighlight, 512, 384), 0);
    EXPECT_TRUE(ui->Button_MH_AdjCancel->isHidden());
    // The spotlight: a clear hole in a see-through cover; black after the switch.
    clickOn(ui->Button_Highlight, &SplitScreenViewController::Button_Highlight_click, w.vc);
    layer = w.vc->nsImage_SS_MaskHighlight;
    EXPECT_EQ(alphaAt(layer, 512, 384), 0);
    EXPECT_EQ(alphaAt(layer, 0, 0), 179);
    EXPECT_EQ(alphaAt(layer, 1023, 767), 179);
    w.vc->Button_MH_AdjBlack_click();
    EXPECT_EQ(alphaAt(w.vc->nsImage_SS_MaskHighlight, 0, 0), 255);
    EXPECT_EQ(alphaAt(w.vc->nsImage_SS_MaskHighlight, 512, 384), 0);
}

TEST(SplitOverlays, ClampsAndResizeFollowTheMaskOnly) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* ui = w.vc->outlets();
    setArea(w, 1024, 768);
    clickOn(ui->Button_Mask, &SplitScreenViewController::Button_Mask_click, w.vc);
    auto& box = *w.vc->mySSMaskObj;
    // Past the left edge: back with its left edge on 0; past the right: its right edge on W.
    box.fMH_CX_oc = -40;
    w.vc->update_SS_Mask_Display();
    EXPECT_EQ(box.fMH_minX_oc, 0);
    box.fMH_CX_oc = 5000;
    w.vc->update_SS_Mask_Display();
    EXPECT_EQ(box.fMH_maxX_oc, 1024);
    // Wider than the area: half the area.
    box.fMH_AL = 900;
    w.vc->update_SS_Mask_Display();
    EXPECT_EQ(box.fMH_AL, 512);
    box.fMH_AL = 150;
    box.fMH_CX_oc = 512;
    w.vc->update_SS_Mask_Display();
    setArea(w, 2048, 768);
    EXPECT_EQ(box.fMH_CX_oc, 1024);
    EXPECT_EQ(box.fMH_AL, 300);
    // The spotlight keeps its box at a resize.
    clickOn(ui->Button_Mask, &SplitScreenViewController::Button_Mask_click, w.vc);
    clickOn(ui->Button_Highlight, &SplitScreenViewController::Button_Highlight_click, w.vc);
    const float cx = w.vc->mySSHighlightObj->fMH_CX_oc, al = w.vc->mySSHighlightObj->fMH_AL;
    setArea(w, 1400, 768);
    EXPECT_EQ(w.vc->mySSHighlightObj->fMH_CX_oc, cx);
    EXPECT_EQ(w.vc->mySSHighlightObj->fMH_AL, al);
}

TEST(SplitOverlays, GridLinesOfEachPattern) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* ui = w.vc->outlets();
    struct Case {
        int64_t code;
        double width, height;
        std::vector<int> columns, rows;  // lines expected; others at offsets between are clear
    } cases[] = {
        {AnnotationToolCode::Grid3x3, 1000, 700, {333, 666, 999}, {233, 466, 699}},
        {AnnotationToolCode::Grid4x4, 1000, 700, {250, 500, 750}, {175, 350, 525}},
        {AnnotationToolCode::Grid32x32, 1000, 700, {31, 62, 992}, {21, 42, 672}},
        {AnnotationToolCode::GridHorizontal, 1000, 767, {}, {383}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        setArea(w, c.width, c.height);
        if (!gv().isSSLBtnSelected_GridLines())
            clickOn(ui->Button_GridLines, &SplitScreenViewController::Button_GridLines_click, w.vc);
        gv().setNSSLBtnSelected_GridLines(c.code);
        w.vc->update_SS_GridLines_Display();
        const QImage g = w.vc->nsImage_SS_GridLines;
        ASSERT_EQ(g.size(), QSize(int(c.width), int(c.height)));
        // A line column is white at alpha 128 on a row between the horizontal lines, its neighbour clear.
        for (int x : c.columns) {
            EXPECT_EQ(alphaAt(g, x, 10), 128) << "column " << x;
            EXPECT_EQ(alphaAt(g, x + 1, 10), 0) << "column " << x + 1;
        }
        for (int y : c.rows) {
            EXPECT_EQ(alphaAt(g, 5, y), 128) << "row " << y;
            EXPECT_EQ(alphaAt(g, 5, y - 1), 0) << "row " << y - 1;
        }
    }
    // The tool off leaves a clear layer.
    clickOn(ui->Button_GridLines, &SplitScreenViewController::Button_GridLines_click, w.vc);
    EXPECT_EQ(alphaAt(w.vc->nsImage_SS_GridLines, 5, 383), 0);
}

TEST(SplitRecords, RescaleToTheNewArea) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    auto rect = std::make_shared<MySSObj>();
    rect->nObjType = AnnotationObjTypeCode::Square;
    rect->nObjThickness = 9;
    rect->pt_Apex1 = {101, 51};
    rect->pt_Apex2 = {101, 333};
    rect->pt_Apex3 = {517, 333};
    rect->pt_Apex4 = {517, 51};
    rect->nWidth_CurrentView = 1000;
    rect->nHeight_CurrentView = 700;
    auto stroke = pen(AnnotationObjTypeCode::SmoothPen, {{101, 51}, {333, 517}, {999, 699}}, 1000, 700);
    auto unsized = pen(AnnotationObjTypeCode::HighlighterPen, {{40, 40}}, 0, 0);
    auto ink = pen(AnnotationObjTypeCode::DisappearInk, {{500, 350}}, 1000, 700);
    g.setArrayMySSObjs(makeList<MySSObj>({rect, stroke, unsized}));
    g.setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({ink}));
    const auto penBefore = stroke->arrayPenObjs;
    // The same size changes nothing.
    w.vc->func_UpdateContent_MySSObjs_withViewWidthHeight(1000, 700);
    EXPECT_EQ(stroke->arrayPenObjs, penBefore);
    // A record made before its view had a size takes the size, its points kept.
    EXPECT_EQ(unsized->arrayPenObjs.front(), (AnnotationPenPos{40, 40}));
    EXPECT_EQ(unsized->nWidth_CurrentView, 1000);
    EXPECT_EQ(rect->pt_Apex3, (Point{517, 333}));
    // Shrink and grow back: shapes in place (the ratios are single precision),
    // pens within a point of the smaller size, width kept.
    w.vc->func_UpdateContent_MySSObjs_withViewWidthHeight(333, 211);
    EXPECT_EQ(ink->nWidth_CurrentView, 333);
    w.vc->func_UpdateContent_MySSObjs_withViewWidthHeight(1000, 700);
    EXPECT_NEAR(rect->pt_Apex3.x, 517, 1e-3);
    EXPECT_NEAR(rect->pt_Apex3.y, 333, 1e-3);
    EXPECT_EQ(rect->nObjThickness, 9);
    for (size_t i = 0; i < penBefore.size(); ++i) {
        // Shifted toward the origin by less than one point of the smaller size.
        EXPECT_LT(penBefore[i].x - stroke->arrayPenObjs[i].x, 1000.0 / 333) << i;
        EXPECT_GE(penBefore[i].x - stroke->arrayPenObjs[i].x, 0) << i;
        EXPECT_LT(penBefore[i].y - stroke->arrayPenObjs[i].y, 700.0 / 211) << i;
        EXPECT_GE(penBefore[i].y - stroke->arrayPenObjs[i].y, 0) << i;
    }
    // The fade is not left paused.
    EXPECT_EQ(w.vc->inkFadePauses(), 0);
}

TEST(SplitInk, FadeTicksInSinglePrecision) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    struct Case {
        double alpha;
        int64_t row;
        int goneAtTick;
    } cases[] = {{1.0, 0, 16}, {1.0, 1, 25}, {0.0, 0, 1}, {1.0, 7, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.alpha << " row " << c.row);
        auto s = pen(AnnotationObjTypeCode::DisappearInk, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 100, 100);
        startDisappearInk(*s, c.alpha, c.row);
        g.setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({s}));
        w.vc->isDisappearInkObjs_UpdateDataDone = true;
        // Paused: nothing changes.
        w.vc->pauseInkFade();
        w.vc->timer_SSProcessing_DisappearInkDisplay();
        EXPECT_EQ(s->fDisappearInk_AlphaValue, float(c.alpha));
        w.vc->resumeInkFade();
        int tick = 0;
        while (listCount(g.arrayMySSDisappearInkPenObjs()) > 0 && tick < 200) {
            w.vc->timer_SSProcessing_DisappearInkDisplay();
            ++tick;
        }
        EXPECT_EQ(tick, c.goneAtTick);
        // The tick that dropped the last stroke made the last redraw and turned the fade off.
        EXPECT_FALSE(w.vc->isDisappearInkObjs_UpdateDataDone);
    }
}

TEST(SplitInk, FadeWaitsWhileAnAlertHoldsTheApplication) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto s = pen(AnnotationObjTypeCode::DisappearInk, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 100, 100);
    startDisappearInk(*s, 1.0, 1);
    gv().setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({s}));
    w.vc->isDisappearInkObjs_UpdateDataDone = true;
    const struct {
        const char* what;
        Qt::WindowModality modality;
        bool fades;
    } cases[] = {
        {"an application-modal alert", Qt::ApplicationModal, false},
        {"a sheet over the window", Qt::WindowModal, true},
    };
    for (const auto& c : cases) {
        QMessageBox box(QMessageBox::Warning, "Alert", "Alert", QMessageBox::Ok,
                        c.modality == Qt::WindowModal ? w.vc->window() : nullptr);
        box.setWindowModality(c.modality);
        box.show();
        ASSERT_TRUE(pumpUntil([&] { return box.isVisible(); })) << c.what;
        const float before = s->fDisappearInk_AlphaValue;
        for (int i = 0; i < 3; ++i) w.vc->timer_SSProcessing_DisappearInkDisplay();
        EXPECT_EQ(s->fDisappearInk_AlphaValue < before, c.fades) << c.what;
        box.close();
        const float after = s->fDisappearInk_AlphaValue;
        w.vc->timer_SSProcessing_DisappearInkDisplay();
        EXPECT_LT(s->fDisappearInk_AlphaValue, after) << c.what << ": the fade goes on once it closed";
    }
    EXPECT_EQ(listCount(gv().arrayMySSDisappearInkPenObjs()), 1u);
}

namespace {
struct Pointer {
    SplitScreenViewController* vc;
    QPointF at(double x, double y) const { return vc->mapToGlobal(QPointF(x, vc->height() - y)); }
    // A real pointer arrives before it presses: the hover pass classifies first.
    void down(double x, double y) const {
        vc->mouseMoved(at(x, y));
        vc->mouseDown(at(x, y));
    }
    void drag(double x, double y) const { vc->mouseDragged(at(x, y)); }
    void up(double x, double y) const { vc->mouseUp(at(x, y)); }
    void move(double x, double y) const { vc->mouseMoved(at(x, y)); }
};

// A window of two panes, 1024 x 768, no tool on.
struct TwoPanes {
    SplitWindow w;
    explicit TwoPanes(const SplitWindowSetup& setup = {}) : w(setup) {
        w.window->resize(1024, 768);
        pumpFor(30);
        w.vc->setSplitAreaSizeForTesting(std::nullopt);
        gv().setNSplitMode(SplitMode_2Side);
        w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    }
    // Both panes show a white picture, and the drawing tools are enabled.
    void showWhitePicturesWithTools() {
        for (int n = 1; n <= 2; ++n) {
            QImage img(200, 150, QImage::Format_RGB32);
            img.fill(Qt::white);
            w.vc->pane(n).ImageView_Preview->setImage(img);
            w.vc->pane(n).setStatus(PreviewStatus_Image);
        }
        w.vc->enable_Most_Buttons_LSide();
    }
    // A drag with the real mouse along the points (the view's coordinates):
    // each event goes to the widget under the pointer, as on screen.
    void dragWithTheMouse(const std::vector<QPoint>& points) const {
        SplitScreenViewController* vc = w.vc.data();
        auto target = [&](QPoint p) { QWidget* c = vc->childAt(p); return c ? c : static_cast<QWidget*>(vc); };
        QWidget* start = target(points.front());
        QTest::mousePress(start, Qt::LeftButton, Qt::NoModifier, start->mapFrom(vc, points.front()));
        for (size_t i = 1; i < points.size(); ++i) {
            QWidget* over = target(points[i]);
            QMouseEvent move(QEvent::MouseMove, QPointF(over->mapFrom(vc, points[i])), vc->mapToGlobal(QPointF(points[i])),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(over, &move);
        }
        QWidget* end = target(points.back());
        QTest::mouseRelease(end, Qt::LeftButton, Qt::NoModifier, end->mapFrom(vc, points.back()));
    }
    // The colour at a point of the view in a grab of the window.
    QColor shownAt(const QImage& shot, QPoint p) const {
        const QPoint at = w.vc->mapTo(w.window, p);
        const qreal dpr = shot.devicePixelRatio();
        return shot.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
    }
};
}  // namespace

TEST(SplitGestures, PressDragReleaseByTool) {
    TwoPanes t;
    auto* vc = t.w.vc.data();
    ASSERT_TRUE(vc);
    auto& g = gv();
    const Pointer p{vc};
    // A point over pane 1's picture and one over the bottom bar.
    const Rect bar = vc->rootFrame(vc->outlets()->ViewBSide);
    const double bx = bar.origin.x + 5, by = bar.origin.y + 5;
    struct Case {
        const char* name;
        std::function<void()> turnOn;
        std::function<void()> gesture;
        size_t objs, ink;
        std::vector<std::string> logged;
    } cases[] = {
        {"pen, four points stay", [&] { g.setIsSSLBtnSelected_Pen(true); },
         [&] { p.down(400, 400); p.drag(410, 400); p.drag(420, 400); p.drag(430, 400); p.up(430, 400); }, 1, 0,
         {"< mouseDown_NewPen >", "< mouseDown_NewPen obj 0 >"}},
        {"pen, one point dropped", [&] { g.setIsSSLBtnSelected_Pen(true); },
         [&] { p.down(400, 400); p.up(400, 400); }, 0, 0, {"< mouseDown_NewPen >"}},
        {"ink, kept in its own list", [&] { g.setIsSSLBtnSelected_Pen(true); g.setNSSLBtnSelected_Pen(0x73); },
         [&] { p.down(400, 400); p.drag(410, 400); p.drag(420, 400); p.drag(430, 400); p.up(430, 400); }, 0, 1,
         {"< mouseDown_NewPen obj 0 >"}},
        {"pen pressed on the bottom bar, dragged out", [&] { g.setIsSSLBtnSelected_Pen(true); },
         [&] { p.down(bx, by); p.drag(bx, by + 1); p.drag(400, 400); p.drag(410, 400); p.drag(420, 400); p.drag(430, 400); p.up(430, 400); },
         1, 0, {"< mouseDragged_NewPen >", "< mouseDragged_NewPen obj 0 >"}},
        {"shape without a drag stays", [&] { g.setIsSSLBtnSelected_Shape(true); },
         [&] { p.down(300, 300); p.up(300, 300); }, 1, 0, {"< mouseDown_NewShape >", "< mouseDown_NewShape object 0 >"}},
        {"shape pressed on the bottom bar", [&] { g.setIsSSLBtnSelected_Shape(true); },
         [&] { p.down(bx, by); p.up(bx, by); }, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.setArrayMySSObjs(makeList<MySSObj>({}));
        g.setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({}));
        vc->initialize_ViewLSide();
        c.turnOn();
        LogCapture log;
        c.gesture();
        EXPECT_EQ(listCount(g.arrayMySSObjs()), c.objs);
        EXPECT_EQ(listCount(g.arrayMySSDisappearInkPenObjs()), c.ink);
        for (const std::string& line : c.logged) EXPECT_TRUE(log.contains(line)) << line;
        EXPECT_FALSE(g.mySSObj());
        EXPECT_EQ(vc->inkFadePauses(), 0);
    }
}

TEST(SplitGestures, SelectMoveEraseAndPaneClick) {
    TwoPanes t;
    auto* vc = t.w.vc.data();
    ASSERT_TRUE(vc);
    auto& g = gv();
    const Pointer p{vc};
    vc->initialize_ViewLSide();
    // Two rectangles drawn with the shape tool.
    g.setIsSSLBtnSelected_Shape(true);
    for (double x : {300.0, 600.0}) {
        p.down(x, 300);
        p.drag(x + 50, 350);
        p.drag(x + 100, 400);
        p.up(x + 100, 400);
    }
    ASSERT_EQ(listCount(g.arrayMySSObjs()), 2u);
    const AnnotationList objs = listItems(g.arrayMySSObjs());
    for (const auto& o : objs) storeAnnotationGeometry(*o, objectsViewOptions());
    EXPECT_EQ(objs[0]->pt_Apex1, (Point{300, 300}));
    EXPECT_EQ(objs[0]->pt_Apex3, (Point{400, 400}));
    // A band around the first one only.
    g.setIsSSLBtnSelected_Shape(false);
    g.setIsSSLBtnSelected_Select(true);
    p.move(290, 290);
    p.down(290, 290);
    p.drag(350, 350);
    p.drag(400, 400);  // touching the box's edges
    p.up(400, 400);
    EXPECT_TRUE(objs[0]->isObjSelected);
    EXPECT_FALSE(objs[1]->isObjSelected);
    EXPECT_TRUE(vc->isSelectedPaintObj);
    EXPECT_FALSE(g.mySSObj_SelectRect());
    // Drag its body: it moves by whole points; a sub-point step moves nothing.
    p.move(350, 350);
    EXPECT_TRUE(vc->isPosIn_SelectObj);
    p.down(350, 350);
    p.drag(360.4, 345.2);
    p.drag(360.9, 345.9);
    p.up(360.9, 345.9);
    EXPECT_EQ(objs[0]->pt_Apex1, (Point{310, 295}));
    EXPECT_EQ(objs[1]->pt_Apex1, (Point{600, 300}));
    // The eraser takes what lies under the pointer.
    g.setIsSSLBtnSelected_Select(false);
    g.setIsSSLBtnSelected_Eraser(true);
    storeAnnotationGeometry(*objs[1], objectsViewOptions());
    p.move(650, 350);
    p.down(650, 350);
    p.up(650, 350);
    ASSERT_EQ(listCount(g.arrayMySSObjs()), 1u);
    EXPECT_EQ(listItems(g.arrayMySSObjs()).front(), objs[0]);
    // No tool: a click on pane 2 selects it; a release one point away selects nothing.
    g.setIsSSLBtnSelected_Eraser(false);
    const Rect cell2 = vc->rootFrame(vc->pane(2).FuncView_Preview);
    const double x2 = cell2.origin.x + cell2.size.width / 2, y2 = cell2.origin.y + cell2.size.height / 2;
    p.down(x2, y2);
    p.up(x2 + 1, y2);
    EXPECT_TRUE(vc->pane(1).isSelected_Preview);
    p.down(x2, y2);
    p.up(x2 + 0.5, y2);
    EXPECT_TRUE(vc->pane(2).isSelected_Preview);
    EXPECT_FALSE(vc->pane(1).isSelected_Preview);
}

TEST(SplitWindowAnnotation, PenStrokeUnderAMaskInAGrab) {
    TwoPanes t;
    auto* vc = t.w.vc.data();
    ASSERT_TRUE(vc);
    auto& g = gv();
    t.showWhitePicturesWithTools();
    g.setIsSSLBtnSelected_Pen(true);
    // A stroke across the middle of the window, dragged with the real mouse.
    const int H = vc->height(), cy = H / 2;
    std::vector<QPoint> stroke;
    for (int x = 300; x <= 720; x += 10) stroke.emplace_back(x, cy);
    t.dragWithTheMouse(stroke);
    ASSERT_EQ(listCount(g.arrayMySSObjs()), 1u);
    // The mask over the middle of the area.
    g.setIsSSLBtnSelected_Pen(false);
    vc->outlets()->Button_Mask->setButtonState(3);
    vc->Button_Mask_click();
    const auto& box = *vc->mySSMaskObj;
    pumpFor(30);
    const QImage shot = t.w.window->grab().toImage();
    // Outside the box the stroke is red; inside it the mask is black.
    const int outsideX = int(box.fMH_minX_oc) - 20;
    ASSERT_GT(outsideX, 300);
    EXPECT_EQ(t.shownAt(shot, QPoint(outsideX, cy)), QColor(255, 0, 0));
    EXPECT_EQ(t.shownAt(shot, QPoint(int(box.fMH_CX_oc), cy)), QColor(0, 0, 0));
}

TEST(SplitWindowAnnotation, AFastZigzagIsDrawnToItsLastPoint) {
    TwoPanes t;
    auto* vc = t.w.vc.data();
    ASSERT_TRUE(vc);
    auto& g = gv();
    t.showWhitePicturesWithTools();
    g.setIsSSLBtnSelected_Pen(true);
    g.setNSSLBtnSelected_Pen(AnnotationToolCode::SmoothPen);
    // Few, far-apart drag events, as a quick hand gives: six points in all.
    const int H = vc->height(), cy = H / 2;
    const std::vector<QPoint> zigzag = {{150, cy}, {200, cy - 40}, {250, cy + 40}, {300, cy - 40}, {350, cy + 40},
                                        {400, cy - 40}};
    t.dragWithTheMouse(zigzag);
    ASSERT_EQ(listCount(g.arrayMySSObjs()), 1u);
    pumpFor(30);
    const QImage shot = t.w.window->grab().toImage();
    // The curve passes through the first, fourth and last points.
    for (size_t i : {size_t(0), size_t(3), zigzag.size() - 1})
        EXPECT_EQ(t.shownAt(shot, zigzag[i]), QColor(255, 0, 0)) << "point " << i << " at x = " << zigzag[i].x();
}

TEST(SplitWindowAnnotation, TheEraserTakesItsMarksOffTheScreenWhenSwitchedOff) {
    TwoPanes t;
    auto* vc = t.w.vc.data();
    ASSERT_TRUE(vc);
    auto& g = gv();
    auto* ui = vc->outlets();
    t.w.window->show();
    for (int n = 1; n <= 2; ++n) {
        QImage img(1200, 900, QImage::Format_RGB32);  // fills its pane
        img.fill(Qt::white);
        vc->pane(n).ImageView_Preview->setImage(img);
        vc->pane(n).setStatus(PreviewStatus_Image);
    }
    vc->enable_Most_Buttons_LSide();
    // A line from (300, 300) to (500, 450): its box's top edge lies away from the line.
    const Pointer p{vc};
    g.setIsSSLBtnSelected_Shape(true);
    g.setNSSLBtnSelected_Shape(AnnotationToolCode::Line);
    p.down(300, 300);
    p.drag(500, 450);
    p.up(500, 450);
    g.setIsSSLBtnSelected_Shape(false);
    ui->Button_Shape->setButtonState(0);
    ASSERT_EQ(listCount(g.arrayMySSObjs()), 1u);
    const auto line = listItems(g.arrayMySSObjs()).front();
    // What the screen shows: the window's backing store, drawn only when a view asks.
    auto darkOnTopEdge = [&] {
        pumpFor(30);
        const QImage screen = t.w.window->screen()->grabWindow(t.w.window->winId()).toImage();
        const qreal dpr = screen.devicePixelRatio();
        int dark = 0;
        for (int x = 330; x <= 470; ++x)
            for (int dy = -1; dy <= 1; ++dy) {
                const QPoint w = vc->mapTo(t.w.window, QPoint(x, vc->height() - 450 + dy));
                dark += qGray(screen.pixel(int(w.x() * dpr), int(w.y() * dpr))) < 100;
            }
        return dark;
    };
    ASSERT_EQ(darkOnTopEdge(), 0);
    auto hover = [&](double x, double y) {
        const QPoint at(int(x), vc->height() - int(y));
        QWidget* over = vc->childAt(at);
        if (!over) over = vc;
        QMouseEvent move(QEvent::MouseMove, QPointF(over->mapFrom(vc, at)), vc->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(over, &move);
    };
    // Off by its own button, then by another tool's.
    for (BarButton* off : {ui->Button_Eraser, ui->Button_Pen}) {
        SCOPED_TRACE(off->objectName().toStdString());
        clickBarButton(ui->Button_Eraser);
        ASSERT_TRUE(g.isSSLBtnSelected_Eraser());
        hover(400, 375);
        ASSERT_TRUE(line->isDrawBoundingBox);
        EXPECT_GT(darkOnTopEdge(), 20) << "the eraser's mark shows";
        clickBarButton(off);
        EXPECT_FALSE(g.isSSLBtnSelected_Eraser());
        EXPECT_FALSE(line->isDrawBoundingBox);
        EXPECT_EQ(darkOnTopEdge(), 0) << "the mark is gone from the screen";
        if (off == ui->Button_Pen) clickBarButton(ui->Button_Pen);
    }
}

TEST(SplitWindowAnnotation, SnapshotFileHasTheSelectedRectangleWithoutItsMarks) {
    TwoPanes t;
    auto* vc = t.w.vc.data();
    ASSERT_TRUE(vc);
    auto& g = gv();
    const Pointer p{vc};
    vc->initialize_ViewLSide();
    vc->enable_Most_Buttons_LSide();
    // Two image panes with dark pictures, so white handles would show.
    for (int n = 1; n <= 2; ++n) {
        const QString file = t.w.home.path() + QString("/pane%1.png").arg(n);
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(QColor(40, 40, 40));
        ASSERT_TRUE(img.save(file));
        vc->pane(n).ImageView_Preview->setStringOfImageFilePath_fromOpenImage(file);
        vc->pane(n).setStatus(PreviewStatus_Image);
    }
    // A rectangle drawn with the pointer, then caught by a band.
    g.setIsSSLBtnSelected_Shape(true);
    p.down(300, 300);
    p.drag(400, 350);
    p.drag(500, 450);
    p.up(500, 450);
    ASSERT_EQ(listCount(g.arrayMySSObjs()), 1u);
    pumpFor(30);  // painted: the view stores the rectangle's geometry
    g.setIsSSLBtnSelected_Shape(false);
    g.setIsSSLBtnSelected_Select(true);
    p.move(280, 280);
    p.down(280, 280);
    p.drag(400, 400);
    p.drag(520, 470);
    p.up(520, 470);
    const auto rect = listItems(g.arrayMySSObjs()).front();
    ASSERT_TRUE(rect->isObjSelected);
    pumpFor(30);
    // White pixels within a handle's reach of each corner, on screen and in a picture.
    const struct { double x, y; } corners[] = {{300, 300}, {500, 300}, {500, 450}, {300, 450}};
    auto whiteNearCorners = [&](const QImage& img, double scale) {
        int white = 0;
        for (const auto& c : corners)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const QColor px = img.pixelColor(int((c.x + dx) * scale), int((vc->height() - c.y + dy) * scale));
                    white += px.red() > 230 && px.green() > 230 && px.blue() > 230;
                }
        return white;
    };
    const QImage screen = vc->grab().toImage();
    EXPECT_GT(whiteNearCorners(screen, screen.devicePixelRatio()), 40) << "the selected rectangle shows its handles";

    auto& s = g;
    s.setStrSettings_Snapshot_OutputFormat_Current("2");
    s.setStrSettings_Snapshot_Quality_Current("1");
    s.setStrSettings_Snapshot_Annotations_Current("1");
    s.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Snap");
    s.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
    ASSERT_TRUE(vc->startSnapshot());
    ASSERT_TRUE(pumpUntil([&] { return !vc->isSnapshotRunning(); }, 20000));
    const QString file = g.stringOfPath_Output() + "/Snap0000.png";
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull()) << file.toStdString();
    ASSERT_EQ(shot.size(), QSize(vc->nWidth_MySSPaintObjsView, vc->nHeight_MySSPaintObjsView));
    // The annotation colour along each edge of the rectangle, the pane's picture inside it.
    const QColor colour = vc->colorWell().toRgb();
    const struct { double x, y; } edges[] = {{400, 300}, {500, 375}, {400, 450}, {300, 375}, {350, 300}, {300, 420}};
    for (const auto& e : edges) {
        const QColor px = shot.pixelColor(int(e.x), vc->height() - int(e.y));
        EXPECT_EQ(px.rgb(), colour.rgb()) << e.x << "," << e.y;
    }
    EXPECT_EQ(shot.pixelColor(400, vc->height() - 375).rgb(), QColor(40, 40, 40).rgb());
    EXPECT_EQ(whiteNearCorners(shot, 1.0), 0) << "no handles in the file";
    EXPECT_EQ(vc->inkFadePauses(), 0);
}

// A menu of the window's menu bar, opened with a click and closed with
// Escape, then a pen stroke on pane 1: the stroke starts where the pane was
// pressed, with the pointer and keys of the X server.
TEST(SplitWindowAnnotation, APressThatOpensAMenuStartsNoStroke) {
    if (!onPrivateXDisplay("SplitWindowAnnotation.APressThatOpensAMenuStartsNoStroke")) return;
    AppDelegate delegate;  // the menu bar of the mode windows
    TwoPanes t(withoutSheetWindow());
    auto* vc = t.w.vc.data();
    ASSERT_TRUE(vc);
    auto* window = qobject_cast<QMainWindow*>(t.w.window.data());
    ASSERT_TRUE(window && window->menuBar() && !window->menuBar()->actions().isEmpty());
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    t.showWhitePicturesWithTools();
    auto& g = gv();
    g.setIsSSLBtnSelected_Pen(true);
    const auto at = xdotoolPointerTo;
    QMenuBar* bar = window->menuBar();
    ASSERT_TRUE(xdotool(at(bar->mapToGlobal(bar->actionGeometry(bar->actions().first()).center())) +
                        QStringList{"click", "1"}));
    ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() != nullptr; })) << "the menu opens";
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() == nullptr; })) << "Escape closes it";
    pumpFor(50);
    // A stroke over pane 1, y up from the view's lower-left corner.
    const int y = vc->height() / 2;
    auto global = [&](int x, int yUp) { return vc->mapToGlobal(QPoint(x, vc->height() - yUp)); };
    ASSERT_TRUE(xdotool(at(global(300, y)) + QStringList{"mousedown", "1"}));
    // A hand's pace: each move seen before the next, as the window system does not merge them.
    for (int x = 320; x <= 400; x += 20) {
        pumpFor(20);
        ASSERT_TRUE(xdotool(at(global(x, y + (x / 20 % 2) * 20))));
    }
    pumpFor(20);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return !g.mySSObj() && listCount(g.arrayMySSObjs()) > 0; }));
    pumpFor(100);
    const auto objs = listItems(g.arrayMySSObjs());
    ASSERT_EQ(objs.size(), 1u);
    ASSERT_FALSE(objs[0]->arrayPenObjs.empty());
    EXPECT_EQ(objs[0]->arrayPenObjs.front().x, 300);
    EXPECT_EQ(objs[0]->arrayPenObjs.front().y, y);
}
