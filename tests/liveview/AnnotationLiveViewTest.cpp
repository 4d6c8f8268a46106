// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing over the live view through its pointer handlers: pens and shapes,
// the tool bar's column and Clear All, Tab selection, the eraser, the ink
// fade, the mask, and the snapshot's annotation layer.

#include <gtest/gtest.h>

#include <QMessageBox>

#include "annotation/OverlayBox.h"
#include "app/BarButton.h"
#include "support/TestUtil.h"
#include "DrawingTestWindow.h"


// Strokes of 1, 2, 3 and 4 points are drawn one after the other, so the single object left,
// holding 4 points, can only be the last: three points are still too few.
TEST(LiveViewDrawing, StrokesOfThreePointsOrFewerAreDropped) {
    Drawing d;
    ASSERT_TRUE(d.vc);
    d.choosePen(AnnotationToolCode::SmoothPen);
    for (int n = 1; n <= 4; ++n) d.stroke(d.line(n));
    const auto objs = listItems(gv().arrayMyVMObjs());
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->arrayPenObjs.size(), 4u);
    EXPECT_EQ(objs[0]->nObjType, AnnotationObjTypeCode::SmoothPen);
    EXPECT_EQ(objs[0]->arrayPenObjs[0], (AnnotationPenPos{100, 150}));
    // The object under construction hangs here between press and release; a release has to empty
    // it whether the stroke was kept or dropped.
    EXPECT_EQ(gv().myVMObj(), nullptr);
}

// Press and release share one point with no drag between, so the stroke is too short to keep. A
// release that went by the current pen setting, by then SmoothPen, would treat the ink stroke as
// an ordinary one and could leave it in the ink list.
TEST(LiveViewDrawing, PenReleaseDecidesByTheStrokeItself) {
    Drawing d;
    // A short ink stroke is dropped from the ink list even when the chosen
    // pen changed before the release.
    d.choosePen(AnnotationToolCode::DisappearInk);
    d.vc->mouseMoved(d.at(100, 100));
    d.vc->mouseDown(d.at(100, 100));
    gv().setNLSideSelected_Pen(AnnotationToolCode::SmoothPen);
    d.vc->mouseUp(d.at(100, 100));
    EXPECT_EQ(listCount(gv().arrayMyVMDisappearInkPenObjs()), 0u);
    EXPECT_EQ(listCount(gv().arrayMyVMObjs()), 0u);
    // True leaves the fade running; the last tick in the fade test below turns it false.
    EXPECT_TRUE(d.vc->isDisappearInkObjsUpdateDone);
}

TEST(LiveViewDrawing, InkStartValuesFromTheColourAndRow) {
    Drawing d;
    d.vc->setDrawingColor(QColor::fromRgbF(1, 0, 0, 0.5));
    gv().setNLSideSelected_Pen_DisappearInk(1);
    d.choosePen(AnnotationToolCode::DisappearInk);
    d.stroke(d.line(5));
    const auto ink = listItems(gv().arrayMyVMDisappearInkPenObjs());
    ASSERT_EQ(ink.size(), 1u);
    // The start value is the colour's alpha. The tolerance covers a colour rounded to 8 bits:
    // 128/255 is about 0.502, off by 0.002.
    EXPECT_NEAR(ink[0]->fDisappearInk_AlphaValue, 0.5f, 0.003f);
    EXPECT_NEAR(ink[0]->fDisappearInk_AlphaInterval, 0.02f, 0.0002f);
}

// Ticks are called by hand, so the number of fade steps does not depend on the clock. One tick
// fades the first stroke, a second stroke under way freezes both, and its release lets the fade
// run on until the list is empty.
TEST(LiveViewDrawing, InkFadePausesWhileANewStrokeIsDrawn) {
    Drawing d;
    d.choosePen(AnnotationToolCode::DisappearInk);
    d.stroke(d.line(5));
    const auto first = listItems(gv().arrayMyVMDisappearInkPenObjs()).at(0);
    d.vc->timer_ProcessingDisappearInk();
    const float faded = first->fDisappearInk_AlphaValue;
    EXPECT_LT(faded, 1.0f);
    // A second stroke under way: ticks, a deselect and a re-map change nothing.
    d.vc->mouseMoved(d.at(50, 50));
    d.vc->mouseDown(d.at(50, 50));
    for (int i = 1; i < 6; ++i) d.vc->mouseDragged(d.at(50 + 10 * i, 60));
    // Taken before the release, which empties myVMObj.
    const auto drawing = gv().myVMObj();
    // Nothing is selected here; the flag is set by hand so that the deselect meets a selection to
    // clear while the ink is being drawn.
    d.vc->isSelectedPaintObj_LiveView = true;
    d.vc->deselecting_ShapeObj();
    d.vc->func_Update_MyVMObjs_1stRenderPreview();
    for (int i = 0; i < 5; ++i) d.vc->timer_ProcessingDisappearInk();
    // An exact comparison, since even one small step of fading during the stroke would be wrong.
    EXPECT_EQ(first->fDisappearInk_AlphaValue, faded);
    EXPECT_EQ(drawing->fDisappearInk_AlphaValue, 1.0f);
    // The press and five drags make six points, above the limit of three, so this stroke is kept
    // and fades along with the first.
    d.vc->mouseUp(d.at(100, 60));
    d.vc->timer_ProcessingDisappearInk();
    EXPECT_LT(first->fDisappearInk_AlphaValue, faded);
    // Fading to the end: the last tick redraws once and closes the gate.
    for (int i = 0; i < 30; ++i) d.vc->timer_ProcessingDisappearInk();
    // The second stroke began at 1.0 and had one tick before the loop, so 31 ticks have to be
    // enough to take it off the list.
    EXPECT_EQ(listCount(gv().arrayMyVMDisappearInkPenObjs()), 0u);
    EXPECT_FALSE(d.vc->isDisappearInkObjsUpdateDone);
}

// One ink stroke serves both cases. It gets one fading tick in the first and four in the second,
// and must not reach its end in those five, or the last comparison would have nothing left to
// fade.
TEST(LiveViewDrawing, InkWaitsWhileAnAlertHoldsTheApplication) {
    Drawing d;
    d.choosePen(AnnotationToolCode::DisappearInk);
    d.stroke(d.line(5));
    const auto ink = listItems(gv().arrayMyVMDisappearInkPenObjs()).at(0);
    const struct {
        const char* what;
        Qt::WindowModality modality;
        bool fades;
    } cases[] = {
        {"an application-modal alert", Qt::ApplicationModal, false},
        {"a sheet over the window", Qt::WindowModal, true},
    };
    for (const auto& c : cases) {
        // A window-modal box blocks the window it belongs to, so it needs the parent; the
        // application-modal one blocks without it.
        QMessageBox box(QMessageBox::Warning, "Alert", "Alert", QMessageBox::Ok, c.modality == Qt::WindowModal ? d.vc->window() : nullptr);
        // Qt applies a change of modality when a window is shown, so this has to come before
        // show().
        box.setWindowModality(c.modality);
        // show() returns at once, where exec() would hold the test until the box was answered.
        box.show();
        ASSERT_TRUE(pumpUntil([&] { return box.isVisible(); })) << c.what;
        const float before = ink->fDisappearInk_AlphaValue;
        for (int i = 0; i < 3; ++i) d.vc->timer_ProcessingDisappearInk();
        // One comparison serves both outcomes: with fades false, the value must not have dropped
        // after three ticks.
        EXPECT_EQ(ink->fDisappearInk_AlphaValue < before, c.fades) << c.what;
        box.close();
        const float after = ink->fDisappearInk_AlphaValue;
        d.vc->timer_ProcessingDisappearInk();
        EXPECT_LT(ink->fDisappearInk_AlphaValue, after) << c.what << ": the fade goes on once it closed";
    }
}

// The empty picture rectangle stands for a view without a picture. Both gestures are long enough
// to be kept otherwise, so the empty list comes from the missing picture.
TEST(LiveViewDrawing, NothingIsDrawnBeforeTheFirstPicture) {
    Drawing d;
    d.vc->rectRenderStream_LiveView = {};
    d.choosePen(AnnotationToolCode::SmoothPen);
    d.stroke(d.line(6));
    d.chooseShape(AnnotationToolCode::Square);
    d.stroke({{50, 50}, {120, 120}});
    EXPECT_EQ(listCount(gv().arrayMyVMObjs()), 0u);
}

TEST(LiveViewDrawing, ARectangleShowsAtItsPixelsInAGrab) {
    Drawing d;
    d.vc->setDrawingColor(QColor(0, 255, 0));
    d.chooseShape(AnnotationToolCode::Square);
    d.stroke({{100, 100}, {150, 130}, {200, 160}});
    // A press released without a drag makes no object.
    d.stroke({{300, 50}});
    ASSERT_EQ(listCount(gv().arrayMyVMObjs()), 1u);
    const QImage grab = d.ui->View_MyVMPaintObjs->grab().toImage();
    const int h = d.ui->View_MyVMPaintObjs->height();
    // Object points count y upwards and image rows count from the top, so y = 130 is row h - 1 -
    // 130. The point lies well inside 100..200 by 100..160, which shows that the shape is filled;
    // the next two points lie 10 outside its left and upper edges.
    EXPECT_EQ(grab.pixelColor(150, h - 1 - 130), QColor(0, 255, 0));
    EXPECT_NE(grab.pixelColor(90, h - 1 - 130), QColor(0, 255, 0));
    EXPECT_NE(grab.pixelColor(150, h - 1 - 170), QColor(0, 255, 0));
}

// The layout changes between heights 491 and 492. When spread, the PIP button's lower edge stays
// 40 below the column's height, 492 - 452 and 600 - 560, and Clear All lifts off the bottom.
TEST(LiveViewToolBar, ColumnPackedOrSpread) {
    Drawing d;
    const struct { double h; bool hidden; int pipY; int clearY; } cases[] = {
        {0.5, true, 0, 0}, {491, false, 440, 0}, {492, false, 452, 1}, {600, false, 560, 10}};
    for (const auto& c : cases) {
        QScrollArea* column = d.ui->ScrollView_LSideFuncBtn;
        column->resize(column->width(), int(c.h));
        if (c.hidden) {
            column->resize(column->width(), 0);
            d.vc->func_RearrangeLBtnsPos();
            EXPECT_TRUE(column->isHidden());
            // The hidden row has no positions to check. It comes first, so the rows after it also
            // run on a column that has been hidden.
            continue;
        }
        d.vc->func_RearrangeLBtnsPos();
        const int docH = d.ui->View_LSideFuncBtn->height();
        // Widget y runs down from the top; this gives the height of the button's lower edge above
        // the bottom, as the table has it.
        auto yUp = [&](QWidget* b) { return docH - b->y() - b->height(); };
        EXPECT_EQ(yUp(d.ui->Button_PIP), c.pipY) << c.h;
        EXPECT_EQ(yUp(d.ui->Button_ClearAll), c.clearY) << c.h;
    }
}

TEST(LiveViewToolBar, ClearAllAsksAndEmptiesOnlyOnClearAll) {
    Drawing d;
    // The presenter answers with a button's index in place of a user: 0 is Clear All and 1 is
    // Cancel, in the order checked below.
    auto presenter = std::make_shared<AnswerPresenter>();
    setAlertPresenter(presenter);
    d.choosePen(AnnotationToolCode::SmoothPen);
    d.stroke(d.line(5));
    presenter->answer = 1;  // Cancel
    d.vc->Button_ClearAll_click();
    EXPECT_EQ(listCount(gv().arrayMyVMObjs()), 1u);
    EXPECT_FALSE(gv().isLSideSelected_Pen());  // the sweep ran before asking
    presenter->answer = 0;
    d.vc->Button_ClearAll_click();
    EXPECT_EQ(listCount(gv().arrayMyVMObjs()), 0u);
    ASSERT_EQ(presenter->alerts.size(), 2u);
    EXPECT_EQ(presenter->alerts[0].messageText, "Annotation!");
    EXPECT_EQ(presenter->alerts[0].buttons, (QStringList{"Clear All", "Cancel"}));
    // The presenter is shared by the whole program, so it is taken out before the next test.
    setAlertPresenter(nullptr);
}

TEST(LiveViewSelection, TabLogsTheIndexAndEraserTakesAllUnderThePointer) {
    Drawing d;
    d.chooseShape(AnnotationToolCode::SquareLine);
    // Boxes 40 wide with gaps of 20, the last at x 260..300. Five objects give a last index of 4,
    // hence "0/4" in the log.
    for (int i = 0; i < 5; ++i) d.stroke({{20.0 + 60 * i, 20}, {60.0 + 60 * i, 60}});
    gv().setIsLSideSelected_Shape(false);
    d.ui->View_MyVMPaintObjs->grab();  // the views store the boxes when they draw
    LogCapture log;
    d.vc->func_SelectNextObj_withKeyboard_Tab();
    EXPECT_TRUE(log.contains("< SelectObjIdx 0/4 >"));
    // A rectangle, a pen stroke and an ink stroke under the pointer go with one press.
    d.chooseShape(AnnotationToolCode::SquareLine);
    d.stroke({{100, 150}, {200, 250}});
    gv().setIsLSideSelected_Shape(false);
    d.choosePen(AnnotationToolCode::SmoothPen);
    // Four points, the fewest that are kept.
    d.stroke({{110, 160}, {150, 240}, {190, 170}, {195, 245}});
    d.choosePen(AnnotationToolCode::DisappearInk);
    d.stroke({{120, 170}, {140, 230}, {180, 180}, {185, 235}});
    gv().setIsLSideSelected_Pen(false);
    d.ui->View_MyVMPaintObjs->grab();
    // Ink has a view of its own, so it needs its own draw before the eraser can find the ink
    // stroke's box.
    d.ui->View_MyVMDisappearInkObjs->grab();
    gv().setIsLSideSelected_Eraser(true);
    d.vc->mouseMoved(d.at(150, 200));
    d.vc->mouseMoved(d.at(150, 200) + QPointF(10000, 0));  // the pointer leaves the picture; marks stay
    d.vc->eraserPress();
    // Seven objects were listed; the rectangle and the pen stroke go, and the five small boxes,
    // which end at y = 60, stay.
    EXPECT_EQ(listCount(gv().arrayMyVMObjs()), 5u);
    EXPECT_EQ(listCount(gv().arrayMyVMDisappearInkPenObjs()), 0u);
}

TEST(LiveViewOverlays, MaskFirstSwitchOnAndBackAgain) {
    Drawing d;
    d.vc->nCurrent_ClipViewW_LiveView = 1280;
    d.vc->nCurrent_ClipViewH_LiveView = 720;
    // Without an existing box the first switch-on has to make one, which the log line confirms.
    d.vc->myMaskObj.reset();
    gv().setNLSideSelected_Mask(AnnotationToolCode::MaskBlack);
    LogCapture log;
    BarButton* mask = d.ui->Button_Mask;
    // The handler reads the state a click would have left, so it is set first: 3 for on, 0 for
    // off.
    mask->setButtonState(3);
    d.vc->Button_Mask_click(mask);
    EXPECT_TRUE(log.contains("<* Initialize myMaskObj... *>"));
    const cv::Mat& m = d.vc->matMaskHighlightLayer_LiveView;
    ASSERT_EQ(m.size(), cv::Size(1280, 720));
    // The box is 300 x 300 in the middle: (1280 - 300) / 2 = 490 and (720 - 300) / 2 = 210. at()
    // takes the row first. The far corner, 510 and 790, is painted too, so the edge is inclusive.
    EXPECT_EQ(m.at<cv::Vec4b>(210, 490)[3], 255);
    EXPECT_EQ(m.at<cv::Vec4b>(510, 790)[3], 255);
    EXPECT_EQ(m.at<cv::Vec4b>(100, 100)[3], 0);
    EXPECT_FALSE(d.ui->Button_Shape->isEnabled());
    mask->setButtonState(0);
    d.vc->Button_Mask_click(mask);
    EXPECT_TRUE(d.ui->Button_Shape->isEnabled());
    mask->setButtonState(3);
    d.vc->Button_Mask_click(mask);
    EXPECT_TRUE(log.contains("<* Already exist myMaskObj... *>"));
    // The second switch-on reuses the kept box, at its old place and size.
    EXPECT_EQ(d.vc->myMaskObj->rectOc(), makeRect(490, 210, 300, 300));
    d.vc->Button_AdjCancel_LiveView_click();
    EXPECT_FALSE(gv().isLSideSelected_Mask());
    EXPECT_TRUE(d.ui->Button_Pen->isEnabled());
}

TEST(LiveViewSnapshotLayer, CopiesMappedToTheFrameWithoutMarks) {
    Drawing d;
    // With nothing drawn the layer is fully zero. countNonZero takes a single channel, so
    // reshape(1) lays the four channels out as one.
    EXPECT_EQ(cv::countNonZero(d.vc->func_Generate_MyVMObjsOutput_toCIImage(64, 48).reshape(1)), 0);
    // Fit: a 400 x 300 picture in the clip; the frame is 800 x 600.
    gv().setNPreviewStatus_LiveView(0);
    gv().setIndexOfSelectedRotate_LiveView(0);
    d.vc->setDrawingColor(QColor(255, 0, 0));
    d.chooseShape(AnnotationToolCode::Square);
    d.stroke({{100, 100}, {150, 125}, {200, 150}});
    gv().setIsLSideSelected_Shape(false);
    d.vc->setDrawingColor(QColor(0, 0, 255));
    d.choosePen(AnnotationToolCode::DisappearInk);
    d.stroke({{20, 200}, {40, 202}, {60, 200}, {80, 202}});
    gv().setIsLSideSelected_Pen(false);
    d.ui->View_MyVMPaintObjs->grab();
    const auto rect = listItems(gv().arrayMyVMObjs()).at(0);
    // Selected by hand, so that the handles would show on screen; the layer must leave them out.
    rect->isObjSelected = true;
    const Rect boxBefore = rect->rectBoundingBox;
    listItems(gv().arrayMyVMDisappearInkPenObjs()).at(0)->fDisappearInk_AlphaValue = 0.4f;
    const cv::Mat layer = d.vc->func_Generate_MyVMObjsOutput_toCIImage(800, 600);
    ASSERT_EQ(layer.size(), cv::Size(800, 600));
    // (100..200, 100..150) at half scale becomes (200..400, 200..300), y up.
    EXPECT_EQ(layer.at<cv::Vec4b>(600 - 1 - 250, 300), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(layer.at<cv::Vec4b>(600 - 1 - 250, 190)[3], 0);
    EXPECT_EQ(layer.at<cv::Vec4b>(600 - 1 - 203, 203), cv::Vec4b(0, 0, 255, 255));  // no white handle
    // The ink's first point (20, 200) doubles to (40, 400), and its alpha is 0.4 * 255 = 102.
    EXPECT_NEAR(layer.at<cv::Vec4b>(600 - 1 - 400, 40)[3], 102, 3);
    // The live objects keep their points and boxes.
    EXPECT_EQ(rect->pt_Apex1, (Point{100, 100}));
    // Scaling has to work on copies: points doubled in place would move the drawing on screen
    // after a snapshot.
    EXPECT_EQ(rect->rectBoundingBox, boxBefore);
}
