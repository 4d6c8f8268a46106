// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's drawing tools through its pointer handlers: which tool a
// press reaches, the clamps of the inset drag and the pan, the switch-off
// sweep, a stroke in a window grab, reshaping with handles, the select
// cursor, marks cleared by a tool change, Tab from the keyboard, the mask's
// gestures, and a rectangle that stays on its spot of the picture through a
// turn.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>

#include "annotation/OverlayBox.h"
#include "app/BarButton.h"
#include "devices/MyVideo2.h"
#include "av/VideoStream.h"
#include "support/TestUtil.h"
#include "DrawingTestWindow.h"

using namespace AnnotationToolCode;

namespace {

Point centreOf(const Rect& r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

// The mask switched on from its button, its box centred at a root-view point.
void maskOnAt(Drawing& d, Point root) {
    MainViewController* vc = d.vc;
    gv().setNLSideSelected_Mask(MaskBlack);
    // Dropping the old box makes the click build a new one, so nothing carries over from an
    // earlier call.
    vc->myMaskObj.reset();
    d.ui->Button_Mask->setButtonState(3);
    vc->Button_Mask_click(d.ui->Button_Mask);
    // The box keeps its centre relative to the clip view, so the clip view's origin is taken off
    // the root-view point.
    const Rect clip = vc->frameInContentView(d.ui->ScrollView_RenderPreview_LiveView->viewport());
    OverlayBox& box = *vc->myMaskObj;
    // Half extents: the box becomes 80 x 80, small enough to lie around one spot.
    box.fMH_AL = box.fMH_AS = 40;
    box.fMH_CX_oc = float(root.x - clip.origin.x);
    box.fMH_CY_oc = float(root.y - clip.origin.y);
    // The fields above are written directly, so what depends on them is derived again before the
    // layer is redrawn.
    overlayDeriveFields(box, vc->nCurrent_ClipViewH_LiveView);
    vc->update_MaskDisplay();
}

// Confirms that the mask really lies under a point before a press there is judged; otherwise a
// press that misses the mask would prove nothing. False when there is no mask box.
bool maskCovers(const Drawing& d, Point root) {
    const Rect clip = d.vc->frameInContentView(d.ui->ScrollView_RenderPreview_LiveView->viewport());
    return d.vc->myMaskObj && rectContainsPoint(d.vc->myMaskObj->rectOc(), {root.x - clip.origin.x, root.y - clip.origin.y});
}

}  // namespace

// Walks down the order of precedence: inset before mask, mask before the menu button, menu button
// before select, and the top bar's strip before the pen. Where a press is refused, a second press
// elsewhere or with the obstacle gone shows that the tool itself was ready.
TEST(LiveViewPointer, WhichToolAPressReaches) {
    Drawing d;
    ASSERT_TRUE(d.vc);
    MainViewController* vc = d.vc;
    auto* ui = d.ui;
    auto& g = gv();
    QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
    d.useClipViewSize();
    // Every point of the views counts as picture: only the regions decide.
    vc->rectRenderStream_LiveView = makeRect(-10000, -10000, 20000, 20000);
    const Rect clipFrame = vc->frameInContentView(clip);
    // The move comes first, as with a real pointer, so the flags for where the pointer is are up
    // to date when the press is handled.
    auto press = [&](Point p) {
        vc->mouseMoved(d.root(p));
        vc->mouseDown(d.root(p));
    };

    // The inset takes a press before the mask, even over the mask's box.
    const Point spot = centreOf(clipFrame);
    maskOnAt(d, spot);
    ASSERT_TRUE(maskCovers(d, spot));
    QLabel* pip = ui->ImageView_LiveViewPIP;
    vc->isLiveViewPIP_ON = true;
    pip->show();
    const QPoint spotTL = pip->parentWidget()->mapFromGlobal(d.root(spot).toPoint());
    // setGeometry counts from the parent's upper left corner, so half of 120 x 80 is taken off to
    // centre the inset on the spot.
    pip->setGeometry(spotTL.x() - 60, spotTL.y() - 40, 120, 80);
    press(spot);
    EXPECT_TRUE(vc->isMouseDown_Move_LiveViewPIP);
    EXPECT_FALSE(vc->isMouseDown_MaskMove_LiveView);
    // The release ends the gesture, so that its flag cannot be mistaken for the next press's
    // result.
    vc->mouseUp(d.root(spot));
    // The flag and the label are separate, so both are put back.
    vc->isLiveViewPIP_ON = false;
    pip->hide();
    press(spot);
    EXPECT_FALSE(vc->isMouseDown_Move_LiveViewPIP);
    EXPECT_TRUE(vc->isMouseDown_MaskMove_LiveView) << "without the inset the mask takes it";
    vc->mouseUp(d.root(spot));

    // A press on the camera menu button reaches the mask, but not the select tool.
    const Point menu = centreOf(vc->frameInContentView(ui->Button_Menu_LiveView));
    maskOnAt(d, menu);
    ASSERT_TRUE(maskCovers(d, menu)) << "the menu button lies over the clip view";
    press(menu);
    EXPECT_TRUE(vc->isPosIn_MenuLiveView);
    EXPECT_TRUE(vc->isMouseDown_MaskMove_LiveView);
    vc->mouseUp(d.root(menu));
    // The mask takes a press before the select tool would, so it has to be off before select is
    // tried at the same spot.
    vc->Button_AdjCancel_LiveView_click();
    g.setIsLSideSelected_Select(true);
    press(menu);
    EXPECT_FALSE(vc->isMouseDown_Select_LiveView);
    // A selection band is an object of its own, so its absence shows that the press was not merely
    // left unflagged.
    EXPECT_EQ(g.myVMObj_SelectRect(), nullptr);
    vc->mouseUp(d.root(menu));
    press(spot);
    EXPECT_TRUE(vc->isMouseDown_Select_LiveView) << "away from the menu button a band starts";
    vc->mouseUp(d.root(spot));
    g.setIsLSideSelected_Select(false);

    // A press in the top bar's strip reaches no tool, also while the bar is hidden.
    d.choosePen(SmoothPen);
    vc->hidden_View_USide();
    ASSERT_TRUE(ui->View_USide->isHidden());
    // The hidden bar keeps its geometry, so its strip can still be found.
    const Point inStrip = centreOf(vc->frameInContentView(ui->View_USide));
    press(inStrip);
    EXPECT_TRUE(vc->isPosIn_USide);
    EXPECT_FALSE(vc->isMouseDown_Pen_LiveView);
    EXPECT_EQ(g.myVMObj(), nullptr);
    vc->mouseUp(d.root(inStrip));
    press(spot);
    EXPECT_TRUE(vc->isMouseDown_Pen_LiveView) << "below the strip the pen takes the press";
    vc->mouseUp(d.root(spot));
}

// Both limits are tried by going past them. The inset is checked through one long drag, the pan
// through four gestures whose scroll positions build on each other.
TEST(LiveViewPointer, InsetDragAndPanStayInsideTheirLimits) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto* ui = d.ui;
    auto& g = gv();
    QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
    const int W = clip->width(), H = clip->height();
    // The stored size is made equal to the real clip view, so the limits expected below can be
    // worked out from W and H.
    vc->nClipViewW_LiveView_backup = W;
    vc->nClipViewH_LiveView_backup = H;
    const Rect clipFrame = vc->frameInContentView(clip);
    // Takes a point from the clip view's lower left corner, y up, to root-view coordinates.
    auto inClip = [&](double x, double y) { return Point{clipFrame.origin.x + x, clipFrame.origin.y + y}; };

    // The inset's centre follows the pointer, its frame stays in the clip view.
    QLabel* pip = ui->ImageView_LiveViewPIP;
    vc->isLiveViewPIP_ON = true;
    pip->show();
    const QPoint clipAt = pip->parentWidget()->mapFromGlobal(clip->mapToGlobal(QPoint(0, 0)));
    // The inset starts in the middle of the clip view, so the press at mid lands on it.
    pip->setGeometry(clipAt.x() + W / 2 - 60, clipAt.y() + H / 2 - 40, 120, 80);
    const Point mid = inClip(W / 2.0, H / 2.0);
    vc->mouseMoved(d.root(mid));
    vc->mouseDown(d.root(mid));
    ASSERT_TRUE(vc->isMouseDown_Move_LiveViewPIP);
    // Pointer targets count y up, the inset's frame counts it down. A centre at (200, 150) gives
    // the left edge 200 - 60 = 140 and the top H - 150 - 40. At (10, 5) the left edge would be
    // -50, so it stops at 0, and the top stops at H - 80.
    const struct { const char* what; Point to; QPoint topLeft; } steps[] = {
        {"centre under the pointer", inClip(200, 150), clipAt + QPoint(200 - 60, H - 150 - 40)},
        {"past the lower left corner", inClip(10, 5), clipAt + QPoint(0, H - 80)},
        {"past the upper right corner", inClip(W - 3, H - 2), clipAt + QPoint(W - 120, 0)},
    };
    // No release between the steps: the inset has to come back from one limit and reach the
    // opposite one within the same drag.
    for (const auto& s : steps) {
        vc->mouseDragged(d.root(s.to));
        EXPECT_EQ(pip->geometry(), QRect(s.topLeft, QSize(120, 80))) << s.what;
    }
    vc->mouseUp(d.root(steps[2].to));
    EXPECT_FALSE(vc->isMouseDown_Move_LiveViewPIP);
    vc->isLiveViewPIP_ON = false;
    pip->hide();

    // Panning a picture larger than the clip view: the scroll origin stays
    // between 0 and the picture's width, and the drawing views follow it.
    vc->nsImage_RenderPreview_LiveView = QImage(W + 150, H + 400, QImage::Format_ARGB32);
    QScrollArea* areas[] = {ui->ScrollView_RenderPreview_LiveView, ui->ScrollView_MyVMPaintObjs,
                            ui->ScrollView_MyVMDisappearInkObjs, ui->ScrollView_MyVMSharedView};
    for (QScrollArea* a : areas) {
        // The contents are made far wider than the picture, so the scroll bars themselves would
        // allow about 3000. A stop at W + 150 therefore comes from the pan's own limit.
        a->widget()->resize(W + 3000, H + 400);
        a->horizontalScrollBar()->setValue(0);
    }
    g.setIsLSideSelected_Move(true);
    auto pan = [&](double fromX, double toX) {
        vc->mouseMoved(d.root(inClip(fromX, 100)));
        vc->mouseDown(d.root(inClip(fromX, 100)));
        vc->mouseDragged(d.root(inClip(toX, 100)));
        vc->mouseUp(d.root(inClip(toX, 100)));
    };
    // Each row starts where the one before ended. The third moves W - 5 - 5 = W - 10 and reaches
    // 40 + W - 10; the fourth would reach 2W + 20 and is held at the picture's width, W + 150.
    const struct { const char* what; double from, to; int scroll; } pans[] = {
        {"to the right at the origin", 100, 160, 0},
        {"to the left by 40", 160, 120, 40},
        {"to the left by the clip's width", W - 5.0, 5, 40 + W - 10},
        {"beyond the picture's width", W - 5.0, 5, W + 150},
    };
    for (const auto& p : pans) {
        pan(p.from, p.to);
        for (QScrollArea* a : areas) EXPECT_EQ(a->horizontalScrollBar()->value(), p.scroll) << p.what;
    }
    // gv() outlives the test, so the tool is switched off again.
    g.setIsLSideSelected_Move(false);
}

// Presses each tool button with everything switched on, then compares flags, button states, panels
// and marks with the table. The whole table runs twice, without and with a grid pattern, because a
// pattern changes what a sweep may do to the grid lines.
TEST(LiveViewToolBar, SwitchOffSweepTable) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto* ui = d.ui;
    auto& g = gv();
    auto presenter = std::make_shared<AnswerPresenter>();
    // Cancel keeps the shape alive, as the later rounds still read its marks.
    presenter->answer = 1;  // Clear All asks; Cancel
    setAlertPresenter(presenter);
    vc->nCurrent_ClipViewW_LiveView = 640;
    vc->nCurrent_ClipViewH_LiveView = 480;
    // Tools 1..9: mask, spotlight, grid lines, select, move, shape, pen, eraser, line option.
    BarButton* const tools[] = {ui->Button_Mask,  ui->Button_Highlight, ui->Button_GridLines,
                                ui->Button_Select, ui->Button_Move,     ui->Button_Shape,
                                ui->Button_Pen,   ui->Button_Eraser,    ui->Button_LineOption};
    // Same order as tools, so tool t sits at index t - 1 in both; nullptr where a tool has no
    // panel.
    QWidget* const panels[] = {ui->View_LSide_MaskExpand, ui->View_LSide_HighlightExpand, ui->View_LSide_GridLinesExpand,
                               nullptr,                  nullptr,                        ui->View_LSide_ShapeExpand,
                               ui->View_LSide_PenExpand, nullptr,                        ui->View_LSide_LineOptionExpand};
    auto flag = [&](int tool) {
        switch (tool) {
        case 1: return g.isLSideSelected_Mask();
        case 2: return g.isLSideSelected_Highlight();
        case 3: return g.isLSideSelected_GridLines();
        case 4: return g.isLSideSelected_Select();
        case 5: return g.isLSideSelected_Move();
        case 6: return g.isLSideSelected_Shape();
        case 7: return g.isLSideSelected_Pen();
        case 8: return g.isLSideSelected_Eraser();
        default: return g.isLSideSelected_LineOption();
        }
    };
    // Sets flags, buttons and panels directly. Going through the click handlers would run their
    // sweeps, and the tools could not all be on at once.
    auto allOn = [&] {
        g.setIsLSideSelected_Mask(true);
        g.setIsLSideSelected_Highlight(true);
        g.setIsLSideSelected_GridLines(true);
        g.setIsLSideSelected_Select(true);
        g.setIsLSideSelected_Move(true);
        g.setIsLSideSelected_Shape(true);
        g.setIsLSideSelected_Pen(true);
        g.setIsLSideSelected_Eraser(true);
        g.setIsLSideSelected_LineOption(true);
        for (BarButton* b : tools) b->setButtonState(3);
        for (QWidget* p : panels)
            if (p) p->show();
    };
    const auto shape = d.drawShape(SquareLine, {20, 20}, {80, 60});
    const struct Case {
        const char* what;
        int own;  // the tool the button switches on (0: none)
        // The tools that the button's sweep switches off. The numbers left out matter too: grid
        // lines and pen leave mask and spotlight (1 and 2) on, and line option leaves shape and
        // pen (6 and 7) on.
        std::vector<int> steps;
        std::function<void()> press;
    } cases[] = {
        {"mask", 1, {2, 3, 4, 5, 6, 7, 8, 9}, [&] { vc->Button_Mask_click(ui->Button_Mask); }},
        {"spotlight", 2, {1, 3, 4, 5, 6, 7, 8, 9}, [&] { vc->Button_Highlight_click(ui->Button_Highlight); }},
        {"grid lines", 3, {4, 5, 6, 7, 8, 9}, [&] { vc->Button_GridLines_click(ui->Button_GridLines); }},
        {"select", 4, {1, 2, 3, 5, 6, 7, 8, 9}, [&] { vc->Button_Select_click(ui->Button_Select); }},
        {"move", 5, {1, 2, 3, 4, 6, 7, 8, 9}, [&] { vc->Button_Move_click(ui->Button_Move); }},
        {"shape", 6, {1, 2, 3, 4, 5, 7, 8, 9}, [&] { vc->Button_Shape_click(ui->Button_Shape); }},
        {"pen", 7, {3, 4, 5, 6, 8, 9}, [&] { vc->Button_Pen_click(ui->Button_Pen); }},
        {"eraser", 8, {1, 2, 3, 4, 5, 6, 7, 9}, [&] { vc->Button_Eraser_click(ui->Button_Eraser); }},
        {"line option", 9, {1, 2, 3, 4, 5, 8}, [&] { vc->Button_LineOption_click(ui->Button_LineOption); }},
        {"colour", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, [&] { vc->Button_ColorOption_click(); }},
        {"clear all", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, [&] { vc->Button_ClearAll_click(); }},
    };
    for (int64_t grid : {GridNone, Grid3x3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (grid == GridNone ? ", no grid pattern" : ", grid 3x3"));
            // The press before has switched tools off, so the full state is built again for each
            // row.
            allOn();
            g.setNLSideSelected_GridLines(grid);
            // Three marks set by hand: the selection, the eraser's frame and the view's own flag
            // for a selection. The sweep has to clear them along with the tools that own them.
            shape->isObjSelected = true;
            shape->isDrawBoundingBox = true;
            vc->isSelectedPaintObj_LiveView = true;
            if (c.own) tools[c.own - 1]->setButtonState(3);
            c.press();
            for (int t = 1; t <= 9; ++t) {
                const bool swept = std::find(c.steps.begin(), c.steps.end(), t) != c.steps.end();
                // A grid pattern keeps the grid lines on through any sweep.
                const bool on = t == c.own || !swept || (t == 3 && grid != GridNone);
                EXPECT_EQ(flag(t), on) << "tool " << t;
                // Flag and button are stored apart and have to agree: 3 when on, 0 when off.
                EXPECT_EQ(tools[t - 1]->buttonState(), on ? 3u : 0u) << "button of tool " << t;
                // A panel is checked only if its tool was swept; the pressed button's own panel is
                // left out.
                if (swept && panels[t - 1] && t != c.own) {
                    EXPECT_TRUE(panels[t - 1]->isHidden()) << "panel of tool " << t;
                }
            }
            // The selection goes with step 4 and the eraser's frame with step 8. In this table
            // only the select row lacks 4 and only the eraser row lacks 8, so each mark outlives
            // just its own tool's button.
            EXPECT_EQ(shape->isObjSelected, c.own == 4 || std::find(c.steps.begin(), c.steps.end(), 4) == c.steps.end());
            EXPECT_EQ(shape->isDrawBoundingBox, c.own == 8 || std::find(c.steps.begin(), c.steps.end(), 8) == c.steps.end());
            // The mask disables other tool buttons while it is on, so they are enabled again
            // before the next row.
            vc->setOverlayToolButtonsEnabled(true, nullptr);
        }
    }
    EXPECT_EQ(listCount(g.arrayMyVMObjs()), 1u) << "Clear All was cancelled";
    // The colour panel is a widget of its own and would otherwise stay open after the test.
    if (auto* colours = vc->findChild<QWidget*>("ColorPanel_LiveView")) colours->close();
    setAlertPresenter(nullptr);
}

// Other tests call the handlers directly; this one sends Qt events to the widgets, so the way from
// a widget to the handlers is covered as well. The result is read from a grab of the whole window,
// with the views stacked as the user sees them.
TEST(LiveViewDrawing, AStrokeOfRealPointerEventsShowsInAWindowGrab) {
    Drawing d;
    MainViewController* vc = d.vc;
    vc->setDrawingColor(QColor(255, 0, 255));
    gv().setNLSideSelected_LineOption(8);
    d.choosePen(SmoothPen);
    // Pointer events of the window's own widgets, as the window system sends them.
    auto send = [&](QEvent::Type type, Point view, Qt::MouseButtons buttons) {
        const QPointF global = d.at(view.x, view.y);
        // The event goes to the widget under the pointer; childAt gives null where the window has
        // no child, and the window itself then takes it.
        QWidget* target = vc->window()->childAt(vc->window()->mapFromGlobal(global.toPoint()));
        if (!target) target = vc->window();
        const QPointF local = target->mapFromGlobal(global);
        // Qt's convention: a move names no button of its own, and the last set holds the buttons
        // down after the event, so it is empty on release.
        QMouseEvent e(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    auto stroke = [&](const std::vector<Point>& pts) {
        send(QEvent::MouseMove, pts.front(), Qt::NoButton);
        send(QEvent::MouseButtonPress, pts.front(), Qt::LeftButton);
        for (size_t i = 1; i < pts.size(); ++i) send(QEvent::MouseMove, pts[i], Qt::LeftButton);
        send(QEvent::MouseButtonRelease, pts.back(), Qt::NoButton);
    };
    // Reads the grab at the window position of a picture point; this takes one image pixel for one
    // unit of widget coordinates.
    auto shown = [&](const QImage& grab, double x, double y) {
        return grab.pixelColor(vc->window()->mapFromGlobal(d.at(x, y).toPoint()));
    };
    // Steps of 10 from 60 to 300 give 25 points on a level line.
    std::vector<Point> straight;
    for (int x = 60; x <= 300; x += 10) straight.push_back({double(x), 150});
    stroke(straight);
    ASSERT_EQ(listCount(gv().arrayMyVMObjs()), 1u);
    QImage grab = vc->window()->grab().toImage();
    for (int x : {80, 150, 220, 280}) EXPECT_EQ(shown(grab, x, 150), QColor(255, 0, 255)) << x;
    // 20 above the line and 20 left of its start, to show that the colour is the stroke's and does
    // not fill the view.
    EXPECT_NE(shown(grab, 150, 170), QColor(255, 0, 255));
    EXPECT_NE(shown(grab, 40, 150), QColor(255, 0, 255));
    // A quick zigzag gives few, far-apart points, six here: drawn to the last one.
    const std::vector<Point> zigzag = {{60, 60}, {100, 90}, {140, 60}, {180, 90}, {220, 60}, {260, 90}};
    stroke(zigzag);
    ASSERT_EQ(listCount(gv().arrayMyVMObjs()), 2u);
    // Lets waiting events run before the second grab.
    pumpFor(30);
    grab = vc->window()->grab().toImage();
    // The first, the fourth and the last point; the last one shows that the curve is not cut short
    // at its end.
    for (size_t i : {size_t(0), size_t(3), zigzag.size() - 1})
        EXPECT_EQ(shown(grab, zigzag[i].x, zigzag[i].y), QColor(255, 0, 255)) << "point " << i;
}

TEST(LiveViewSelection, HandlesReshapeThroughTheHandlers) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto& g = gv();
    // Drags a handle in four equal steps, the last exactly on the target. From (100, 100) to (250,
    // 200) they are (137.5, 125), (175, 150), (212.5, 175) and (250, 200). The cross cursor before
    // the press and the scale flag after it show that the handle was really caught.
    auto grabHandle = [&](Point handle, Point to) {
        vc->mouseMoved(d.at(handle.x, handle.y));
        EXPECT_EQ(vc->annotationCursor(), Qt::CrossCursor) << "over a handle";
        vc->mouseDown(d.at(handle.x, handle.y));
        EXPECT_TRUE(vc->isSelectedPaintObj_Scale_LiveView);
        for (int i = 1; i <= 4; ++i)
            vc->mouseDragged(d.at(handle.x + (to.x - handle.x) * i / 4, handle.y + (to.y - handle.y) * i / 4));
        vc->mouseUp(d.at(to.x, to.y));
        EXPECT_FALSE(vc->isSelectedPaintObj_Scale_LiveView);
    };

    // Corner 1 dragged past corner 3: the box turns inside out, the corners
    // still share their x and y pairwise.
    const auto box = d.drawShape(SquareLine, {100, 100}, {200, 160});
    // Only 4 wide, so that its second and third corners lie close enough to be caught together.
    const auto tri = d.drawShape(Triangle, {30, 40}, {34, 120});
    g.setIsLSideSelected_Select(true);
    // Tab selects the first object in drawing order, here the box.
    vc->func_SelectNextObj_withKeyboard_Tab();
    ASSERT_TRUE(box->isObjSelected);
    grabHandle(box->pt_Apex1, {250, 200});
    EXPECT_EQ(box->pt_Apex1, (Point{250, 200}));
    EXPECT_EQ(box->pt_Apex3, (Point{200, 160}));
    // Corner 2 takes its x from corner 1 and its y from corner 3, corner 4 the other way round:
    // (250, 160) and (200, 200).
    EXPECT_EQ(box->pt_Apex2.x, box->pt_Apex1.x);
    EXPECT_EQ(box->pt_Apex2.y, box->pt_Apex3.y);
    EXPECT_EQ(box->pt_Apex4.x, box->pt_Apex3.x);
    EXPECT_EQ(box->pt_Apex4.y, box->pt_Apex1.y);
    // The bounding box is stored when the view draws, so a grab has to come before it is read.
    d.ui->View_MyVMPaintObjs->grab();
    // The box is given from its lowest x and y with a positive size, although corner 1 is now the
    // upper right one.
    EXPECT_EQ(box->rectBoundingBox, makeRect(200, 160, 50, 40));

    // Two triangle handles within 7 points of each other are both grabbed and
    // both follow the pointer.
    ASSERT_EQ(tri->pt_Apex2, (Point{30, 120}));
    ASSERT_EQ(tri->pt_Apex3, (Point{34, 120}));
    vc->func_SelectNextObj_withKeyboard_Tab();  // after the box, the triangle
    ASSERT_TRUE(tri->isObjSelected);
    ASSERT_FALSE(box->isObjSelected);
    // (32, 120) lies 2 away from both handles. Both then land exactly on the pointer, so the 4
    // between them is lost.
    grabHandle({32, 120}, {80, 180});
    EXPECT_EQ(tri->pt_Apex2, (Point{80, 180}));
    EXPECT_EQ(tri->pt_Apex3, (Point{80, 180}));
    EXPECT_EQ(tri->pt_Apex1, (Point{30, 40}));
    EXPECT_EQ(box->pt_Apex1, (Point{250, 200})) << "an unselected shape keeps its corners";
}

TEST(LiveViewSelection, SelectCursorTable) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto& g = gv();
    const auto box = d.drawShape(SquareLine, {100, 100}, {200, 160});
    g.setIsLSideSelected_Select(true);
    // The cursor follows from the last move, so each query moves the pointer first.
    auto cursorAt = [&](double x, double y) {
        vc->mouseMoved(d.at(x, y));
        return vc->annotationCursor();
    };
    // Until a selection has been made the cross shows even inside a shape, as if no object were
    // there.
    EXPECT_EQ(cursorAt(150, 130), Qt::CrossCursor) << "nothing ever selected";
    EXPECT_EQ(cursorAt(350, 250), Qt::CrossCursor) << "nothing ever selected, away from objects";
    vc->func_SelectNextObj_withKeyboard_Tab();
    // A handle wins over the inside of the box: (101, 101) is inside but close to the corner (100,
    // 100), and (98, 98) still counts although it is outside. The order of the rows does not
    // matter, as the selection stays the same.
    const struct { const char* what; Point at; Qt::CursorShape cursor; } cases[] = {
        {"inside the selected box", {150, 130}, Qt::OpenHandCursor},
        {"on its handle, inside the box", {101, 101}, Qt::CrossCursor},
        {"on its handle, outside the box", {98, 98}, Qt::CrossCursor},
        {"away from it over the picture", {350, 250}, Qt::ArrowCursor},
        {"off the picture", {450, 150}, Qt::ArrowCursor},
    };
    for (const auto& c : cases) EXPECT_EQ(cursorAt(c.at.x, c.at.y), c.cursor) << c.what;
    vc->deselecting_ShapeObj();
    EXPECT_FALSE(box->isObjSelected);
    // The same point gave the cross at the start. The arrow now shows that a cleared selection is
    // not the same state as none ever made.
    EXPECT_EQ(cursorAt(150, 130), Qt::ArrowCursor) << "a selection made and cleared";
}

TEST(LiveViewSelection, SwitchingToolsClearsTheMarks) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto* ui = d.ui;
    auto& g = gv();
    const auto box = d.drawShape(Square, {100, 100}, {200, 160});
    QWidget* view = ui->View_MyVMPaintObjs;
    const int h = view->height();
    // The frame's black runs along the box's left edge.
    auto framed = [&] {
        const QImage grab = view->grab().toImage();
        int black = 0;
        for (int y = 108; y < 152; ++y)
            if (grab.pixelColor(100, h - 1 - y) == QColor(Qt::black)) ++black;
        return black > 0;
    };
    // Without a mark there is no black on the edge, so what framed() finds later belongs to the
    // frame and not to the shape.
    EXPECT_FALSE(framed());
    // The eraser marks the box under the pointer; the pen's button takes the mark away.
    ui->Button_Eraser->setButtonState(3);
    vc->Button_Eraser_click(ui->Button_Eraser);
    // A move alone sets the eraser's mark; no press, or the box would be erased.
    vc->mouseMoved(d.at(150, 130));
    EXPECT_TRUE(box->isDrawBoundingBox);
    EXPECT_TRUE(framed());
    ui->Button_Pen->setButtonState(3);
    vc->Button_Pen_click(ui->Button_Pen);
    EXPECT_FALSE(g.isLSideSelected_Eraser());
    EXPECT_FALSE(box->isDrawBoundingBox);
    // Checked in the grab as well as in the flag: the view has to be drawn without the frame, not
    // merely told.
    EXPECT_FALSE(framed());
    // A selection goes when another tool is chosen while Select is on.
    ui->Button_Select->setButtonState(3);
    vc->Button_Select_click(ui->Button_Select);
    // Tab selects the box without a pointer gesture, so the next button press has a selection to
    // clear.
    vc->func_SelectNextObj_withKeyboard_Tab();
    EXPECT_TRUE(framed());
    ui->Button_Shape->setButtonState(3);
    vc->Button_Shape_click(ui->Button_Shape);
    EXPECT_FALSE(box->isObjSelected);
    EXPECT_FALSE(framed());
}

// Sends the key to the native window and not to a widget, because Tab in a widget would normally
// move the keyboard focus. The select tool decides whether the key reaches the objects.
TEST(LiveViewSelection, TabKeyThroughTheKeyboardListener) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto& g = gv();
    for (int i = 0; i < 5; ++i) d.drawShape(SquareLine, {20.0 + 60 * i, 20}, {60.0 + 60 * i, 60});
    // Null until the native window has been created, hence the check.
    QWindow* win = d.window->windowHandle();
    ASSERT_TRUE(win);
    auto tab = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(win, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(win, &release);
    };
    LogCapture log;
    tab();
    // Comes before the tool is switched on; the log keeps what it has seen, so this line could not
    // be ruled out later.
    EXPECT_FALSE(log.contains("< SelectObjIdx 0/4 >")) << "the select tool is off";
    g.setIsLSideSelected_Select(true);
    tab();
    EXPECT_TRUE(log.contains("< LSide_Select + Keyboard_Tab >"));
    EXPECT_TRUE(log.contains("< SelectObjIdx 0/4 >"));
    tab();
    EXPECT_TRUE(log.contains("< SelectObjIdx 1/4 >"));
    const auto objs = listItems(g.arrayMyVMObjs());
    // The second Tab moves the selection on instead of adding to it: object 1 alone is selected.
    for (size_t i = 0; i < objs.size(); ++i) EXPECT_EQ(objs[i]->isObjSelected, i == 1) << i;
    EXPECT_TRUE(vc->isSelectedPaintObj_LiveView);
    g.setIsLSideSelected_Select(false);
}

// Runs one mask through its whole use: switched on over a grid, moved, sized to its lower limit
// and back, and cancelled. The grid lines have to come through both the switch-on and the cancel.
TEST(LiveViewOverlays, MaskMovesSizesAndLeavesTheGridOn) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto* ui = d.ui;
    auto& g = gv();
    QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
    d.useClipViewSize();
    const Rect clipFrame = vc->frameInContentView(clip);
    auto inClip = [&](double x, double y) { return d.root({clipFrame.origin.x + x, clipFrame.origin.y + y}); };

    // Grid lines 3x3 stay on when the mask comes on.
    g.setNLSideSelected_GridLines(Grid3x3);
    ui->Button_GridLines->setButtonState(3);
    vc->Button_GridLines_click(ui->Button_GridLines);
    g.setNLSideSelected_Mask(MaskBlack);
    vc->myMaskObj.reset();
    ui->Button_Mask->setButtonState(3);
    vc->Button_Mask_click(ui->Button_Mask);
    EXPECT_TRUE(g.isLSideSelected_GridLines());
    EXPECT_EQ(ui->Button_GridLines->buttonState(), 3u);
    ASSERT_FALSE(vc->matGridLinesLayer_LiveView.empty());
    // A point on the first vertical line, a third across. Half the height lies between the
    // horizontal lines at one and two thirds, so they cannot account for the paint.
    EXPECT_GT(vc->matGridLinesLayer_LiveView.at<cv::Vec4b>(vc->nCurrent_ClipViewH_LiveView / 2,
                                                          vc->nCurrent_ClipViewW_LiveView / 3)[3], 0);

    // A press inside the box away from its centre: one step of drag puts the centre under the pointer.
    OverlayBox& box = *vc->myMaskObj;
    // A copy, because box refers to the live object and its centre moves during the drag.
    const Point c{box.fMH_CX_oc, box.fMH_CY_oc};
    // 100 and 80 off the centre is still inside the half extent of 150.
    vc->mouseMoved(inClip(c.x + 100, c.y + 80));
    vc->mouseDown(inClip(c.x + 100, c.y + 80));
    EXPECT_TRUE(vc->isMouseDown_MaskMove_LiveView);
    vc->mouseDragged(inClip(c.x + 101, c.y + 80));
    vc->mouseUp(inClip(c.x + 101, c.y + 80));
    // The centre jumps to the pointer: one unit of drag moves it by 101 and 80, and the distance
    // at which the box was gripped is not kept.
    EXPECT_FLOAT_EQ(box.fMH_CX_oc, float(c.x + 101));
    EXPECT_FLOAT_EQ(box.fMH_CY_oc, float(c.y + 80));
    EXPECT_EQ(box.rectOc(), makeRect(c.x + 101 - 150, c.y + 80 - 150, 300, 300));
    // The layer shows the box where it went.
    const int row = vc->nCurrent_ClipViewH_LiveView - 1 - int(c.y + 80);
    EXPECT_EQ(vc->matMaskHighlightLayer_LiveView.at<cv::Vec4b>(row, int(c.x + 101))[3], 255);
    // 160 left of the new centre is 10 beyond the half extent, so the layer has to be clear there.
    EXPECT_EQ(vc->matMaskHighlightLayer_LiveView.at<cv::Vec4b>(row, int(c.x + 101 - 160))[3], 0);

    // The size handle dragged up and left: each half extent stops at 25.
    QWidget* handle = ui->ImageView_AdjScale_LiveView;
    ASSERT_TRUE(handle->isVisible());
    const Rect hf = vc->frameInContentView(handle);
    const Point h0 = centreOf(hf);
    vc->mouseMoved(d.root(h0));
    vc->mouseDown(d.root(h0));
    EXPECT_TRUE(vc->isMouseDown_MaskScale_LiveView);
    // Each step takes 40 off both half extents: 150, 110, 70, 30, and the fourth would give -10,
    // so 25 holds from there on.
    for (int i = 1; i <= 10; ++i) vc->mouseDragged(d.root({h0.x - 40 * i, h0.y + 40 * i}));
    EXPECT_FLOAT_EQ(box.fMH_AL, 25.0f);
    EXPECT_FLOAT_EQ(box.fMH_AS, 25.0f);
    // Dragging back grows it from the first point of movement.
    vc->mouseDragged(d.root({h0.x - 400 + 10, h0.y + 400 - 5}));
    vc->mouseUp(d.root({h0.x - 390, h0.y + 395}));
    // The travel beyond the limit is not owed back: 10 to the right gives 25 + 10 = 35 and 5 down
    // gives 25 + 5 = 30, though the pointer is still far from where it began.
    EXPECT_FLOAT_EQ(box.fMH_AL, 35.0f);
    EXPECT_FLOAT_EQ(box.fMH_AS, 30.0f);
    EXPECT_FALSE(vc->isMouseDown_MaskScale_LiveView);

    // Cancel gives the tools back and leaves the grid on.
    vc->Button_AdjCancel_LiveView_click();
    EXPECT_FALSE(g.isLSideSelected_Mask());
    EXPECT_TRUE(ui->Button_Select->isEnabled());
    EXPECT_TRUE(g.isLSideSelected_GridLines());
    // The grid settings live in gv(), so they are put back for the tests that follow.
    g.setNLSideSelected_GridLines(GridNone);
    g.setIsLSideSelected_GridLines(false);
}

// Opens each panel from its button, checks its place and contents, and closes it again before the
// next one. Sizes and positions are those of the laid-out widgets, so a longer title or a smaller
// panel shows up here.
TEST(LiveViewToolBar, PanelsOpenBesideTheirButtonWithAllTheirControls) {
    Drawing d;
    MainViewController* vc = d.vc;
    auto* ui = d.ui;
    d.useClipViewSize();
    const struct {
        const char* what;
        BarButton* button;
        QWidget* panel;
        std::function<void(BarButton*)> click;
    } cases[] = {
        {"mask", ui->Button_Mask, ui->View_LSide_MaskExpand, [&](BarButton* b) { vc->Button_Mask_click(b); }},
        {"spotlight", ui->Button_Highlight, ui->View_LSide_HighlightExpand, [&](BarButton* b) { vc->Button_Highlight_click(b); }},
        {"grid lines", ui->Button_GridLines, ui->View_LSide_GridLinesExpand, [&](BarButton* b) { vc->Button_GridLines_click(b); }},
        {"shape", ui->Button_Shape, ui->View_LSide_ShapeExpand, [&](BarButton* b) { vc->Button_Shape_click(b); }},
        {"pen", ui->Button_Pen, ui->View_LSide_PenExpand, [&](BarButton* b) { vc->Button_Pen_click(b); }},
        {"line option", ui->Button_LineOption, ui->View_LSide_LineOptionExpand, [&](BarButton* b) { vc->Button_LineOption_click(b); }},
    };
    for (const auto& c : cases) {
        c.button->setButtonState(3);
        // The button is passed to the handler in the state it would have after a click: 3 opens
        // the panel, 0 further down closes it.
        c.click(c.button);
        ASSERT_TRUE(c.panel->isVisible()) << c.what;
        // Both frames are taken in root-view coordinates, where y runs up, so maxY is the upper
        // edge.
        const Rect panel = vc->frameInContentView(c.panel), button = vc->frameInContentView(c.button);
        // The panel stands right of the column, its top level with its button's top.
        EXPECT_GT(panel.minX(), button.maxX()) << c.what;
        EXPECT_NEAR(panel.maxY(), button.maxY(), 5) << c.what;
        // Nothing of it is cut off, and each title fits its button.
        for (QWidget* w : c.panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // A child's geometry is relative to its parent, so it can be compared with the panel's
            // rectangle for direct children only.
            EXPECT_TRUE(c.panel->rect().contains(w->geometry())) << c.what << ": " << w->objectName().toStdString();
            if (auto* b = qobject_cast<BarButton*>(w); b && !b->title().isEmpty()) {
                // The size hint includes the title's width, so a button narrower than it would cut
                // its text.
                EXPECT_LE(b->minimumSizeHint().width(), b->width()) << b->objectName().toStdString();
            }
        }
        c.button->setButtonState(0);
        c.click(c.button);
        EXPECT_TRUE(c.panel->isHidden()) << c.what;
    }
}
