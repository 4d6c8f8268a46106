// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's drawing-tool buttons, the panel's arrows and the
// snapshot's annotation picture.

#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationTools.h"
#include "app/AppDelegate.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "platform/Alerts.h"
#include "platform/Storyboard.h"
#include "support/BarButtonClick.h"
#include "SplitScreenTestWindow.h"
#include "ui_SplitScreenViewController.h"

using namespace AnnotationToolCode;

namespace {
// The tests call the click handlers directly, so this makes the state change that a click brings
// before its handler runs: 3 (on) becomes 0 (off), and every other value becomes 3.
void toggle(BarButton* b) { b->setButtonState(b->buttonState() == 3 ? 0 : 3); }

// Answers alerts without showing anything. `answer` is an index into the alert's buttons, so with
// "Clear All", "Cancel" 0 clears and 1 cancels. `asked` keeps growing until a test empties it, and
// its last entry is the newest question.
struct Answering : AlertPresenter {
    int answer = 0;
    std::vector<Alert> asked;
    // Returns at once, so the handler that asked runs on to its end within the same call and its
    // effects can be checked right after it.
    int present(const Alert& a, QWidget*) override {
        asked.push_back(a);
        return answer;
    }
};

// Builds a blue zigzag mark: x grows by 20 from 20 and y alternates between 50 and 70. Four points
// give (20,50), (40,70), (60,50), (80,70). The snapshot test samples the first of them, so
// changing the start moves that sample.
std::shared_ptr<MySSObj> stroke(int64_t type, int points) {
    auto o = std::make_shared<MySSObj>();
    o->nObjType = type;
    o->objColor = QColor(0, 0, 255);
    o->nObjThickness = 6;
    for (int i = 0; i < points; ++i) o->arrayPenObjs.push_back({20 + 20 * i, 50 + (i % 2) * 20});
    return o;
}
}  // namespace

TEST(SplitTools, HandOverAndChoices) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* vc = w.vc.data();
    auto* ui = vc->outlets();
    auto& g = gv();
    vc->enable_Most_Buttons_LSide();
    // A chosen grid pattern survives a tool turning on; GridNone does not.
    struct GridCase {
        int64_t grid;
        bool stays;
    } grids[] = {{Grid3x3, true}, {GridNone, false}};
    for (const GridCase& c : grids) {
        SCOPED_TRACE(c.grid);
        // Each round needs the pen off at its start: `toggle` flips whatever state it finds, so a
        // pen left on by the first round would be switched off by the second.
        vc->initialize_ViewLSide();
        toggle(ui->Button_GridLines);
        vc->Button_GridLines_click();
        // The pattern is written straight into the global state, with the grid tool already on.
        // The pen's handler then has to decide from this value alone whether the grid stays.
        g.setNSSLBtnSelected_GridLines(c.grid);
        toggle(ui->Button_Pen);
        vc->Button_Pen_click();
        // The flag and the button must agree: a kept grid reads true and 3, a dropped one false
        // and 0. The grid's choice panel closes in both cases.
        EXPECT_EQ(g.isSSLBtnSelected_GridLines(), c.stays);
        EXPECT_EQ(ui->Button_GridLines->buttonState(), c.stays ? 3u : 0u);
        EXPECT_TRUE(ui->View_LBtnExpand_GridLines->isHidden());
        EXPECT_TRUE(g.isSSLBtnSelected_Pen());
        EXPECT_FALSE(ui->View_LBtnExpand_Pen->isHidden());
    }
    // The thickness panel keeps the pen on; select turns both off.
    toggle(ui->Button_LineOption);
    // The pen is still on from the last round of the loop above, and the next checks depend on
    // that.
    vc->Button_LineOption_click();
    EXPECT_TRUE(g.isSSLBtnSelected_Pen());
    EXPECT_EQ(ui->Button_Pen->buttonState(), 3u);
    EXPECT_TRUE(g.isSSLBtnSelected_LineOption());
    toggle(ui->Button_Select);
    vc->Button_Select_click();
    EXPECT_FALSE(g.isSSLBtnSelected_Pen());
    EXPECT_FALSE(g.isSSLBtnSelected_LineOption());
    EXPECT_EQ(ui->Button_Pen->buttonState(), 0u);
    EXPECT_TRUE(ui->View_LBtnExpand_LineOption->isHidden());
    // Pen choices set the colour's opacity; the fading time is for the ink only.
    struct PenCase {
        BarButton* button;
        int64_t code;
        // Expected opacity of the colour well after the pen is chosen: 0.6 for the highlighter and
        // the disappearing ink, 1.0 for the smooth pen.
        double alpha;
        bool fadeEnabled;
    } pens[] = {{ui->Button_LBE_Pen_HighlighterPen, HighlighterPen, 0.6, false},
                {ui->Button_LBE_Pen_DisappearInk, DisappearInk, 0.6, true},
                {ui->Button_LBE_Pen_SmoothPen, SmoothPen, 1.0, false}};
    for (const PenCase& c : pens) {
        SCOPED_TRACE(c.code);
        toggle(c.button);
        vc->Button_LBE_Pen_click(c.code);
        EXPECT_EQ(g.nSSLBtnSelected_Pen(), c.code);
        // Colour channels are kept as integers, so an opacity read back may differ a little from
        // the fraction that was set.
        EXPECT_NEAR(vc->colorWell().alphaF(), c.alpha, 0.01);
        EXPECT_EQ(ui->PopUpButton_LBE_Pen_DisappearInk->isEnabled(), c.fadeEnabled);
        // The style sheet may write the opacity as a number up to 255 or as a fraction, and either
        // form passes. For 0.6 that is int(153.5) = 153 or "0.6", for 1.0 it is 255 or "1".
        EXPECT_TRUE(ui->TextField_ColorOption1->styleSheet().contains(QString::number(int(c.alpha * 255 + 0.5))) ||
                    ui->TextField_ColorOption1->styleSheet().contains(QString::number(c.alpha)));
    }
    // The chosen shape clicked again stays chosen; the panel closes, the tool stays on.
    toggle(ui->Button_Shape);
    vc->Button_Shape_click();
    toggle(ui->Button_LBE_Shape_Round);
    vc->Button_LBE_Shape_click(Round);
    EXPECT_EQ(g.nSSLBtnSelected_Shape(), Round);
    toggle(ui->Button_LBE_Shape_Round);  // turned off by the click
    vc->Button_LBE_Shape_click(Round);
    // The toggle above left the round shape at 0, so the handler itself has to set it back to 3.
    // Without that the tool would be on with no shape marked as chosen.
    EXPECT_EQ(ui->Button_LBE_Shape_Round->buttonState(), 3u);
    EXPECT_EQ(ui->Button_LBE_Shape_SquareLine->buttonState(), 0u);
    EXPECT_TRUE(ui->View_LBtnExpand_Shape->isHidden());
    EXPECT_TRUE(g.isSSLBtnSelected_Shape());
}

TEST(SplitTools, ClearAllAsksFirst) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* vc = w.vc.data();
    auto& g = gv();
    auto presenter = std::make_shared<Answering>();
    setAlertPresenter(presenter);
    // Cancel comes first, then Clear All. Each round fills both lists anew, so neither depends on
    // what the other left behind.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        presenter->answer = answer;
        g.setArrayMySSObjs(makeList<MySSObj>({stroke(AnnotationObjTypeCode::SmoothPen, 5)}));
        g.setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({stroke(AnnotationObjTypeCode::DisappearInk, 5)}));
        // A tool is switched on beforehand so that the check after the question can show it being
        // switched off, even when the answer is Cancel.
        g.setIsSSLBtnSelected_Shape(true);
        vc->Button_ClearAll_click();
        // Stops the test here if nothing was asked, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(presenter->asked.empty());
        const Alert& a = presenter->asked.back();
        EXPECT_EQ(a.messageText, "Annotation!");
        EXPECT_EQ(a.informativeText, "Do you really want to clear all of your annotations?");
        EXPECT_EQ(a.buttons, (QStringList{"Clear All", "Cancel"}));
        EXPECT_FALSE(g.isSSLBtnSelected_Shape());  // whatever the answer
        // One mark went into each list, so Cancel must leave 1 and Clear All 0, for the lasting
        // marks and the disappearing ink alike.
        EXPECT_EQ(listCount(g.arrayMySSObjs()), answer == 0 ? 0u : 1u);
        EXPECT_EQ(listCount(g.arrayMySSDisappearInkPenObjs()), answer == 0 ? 0u : 1u);
    }
    // The presenter is a setting outside this test's scope, so the window's own one goes back in
    // and later questions no longer reach the fixed answers used here.
    setAlertPresenter(w.alerts);
}

TEST(SplitPanel, ArrowsMoveTheMenuButtons) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* vc = w.vc.data();
    auto* ui = vc->outlets();
    // Read while the panel is shown. A menu button at the left edge of the split area has to clear
    // the panel, which puts it at W + 20; the others keep their 20.
    const int W = ui->ViewLSide->width();
    // Pane menu x with the panel shown (from the left edge of each pane's cell).
    struct Case {
        int64_t mode;
        // One x for each pane in pane order, so the length is also the number of panes in the
        // mode. In the four-pane grid panes 1 and 3 lie under the panel and get W + 20, panes 2
        // and 4 get 20.
        std::vector<int> shownX;
    } cases[] = {{SplitMode_2Side, {W + 20, 20}},          {SplitMode_2Stack, {W + 20, W + 20}},
                 {SplitMode_3Side, {W + 20, 20, 20}},      {SplitMode_3LeftBig, {W + 20, 20, 20}},
                 {SplitMode_4Grid, {W + 20, 20, W + 20, 20}}, {SplitMode_4TopBig, {W + 20, W + 20, 20, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gv().setNSplitMode(c.mode);
        // Setting the mode stores a number; the end of a live resize is what lays the panes out
        // for it here.
        vc->mySplitScreenWindow_WindowDidEndLiveResize();
        vc->Button_LSide_ArrowLeft_click();
        EXPECT_TRUE(ui->ViewLSide->isHidden());
        EXPECT_FALSE(ui->Button_LSide_ArrowRight->isHidden());
        // With the panel away nothing covers the left column, so every pane has its button at 20.
        // Panes are numbered from 1, hence the i + 1.
        for (size_t i = 0; i < c.shownX.size(); ++i) EXPECT_EQ(vc->pane(int(i) + 1).Button_Menu->x(), 20) << i;
        vc->Button_LSide_ArrowRight_click();
        EXPECT_FALSE(ui->ViewLSide->isHidden());
        EXPECT_TRUE(ui->Button_LSide_ArrowRight->isHidden());
        for (size_t i = 0; i < c.shownX.size(); ++i) {
            SplitScreenPane& p = vc->pane(int(i) + 1);
            EXPECT_EQ(p.Button_Menu->x(), c.shownX[i]) << i;
            // 20 points below the cell's top edge.
            EXPECT_EQ(p.Button_Menu->y(), 20) << i;
        }
        // A second show changes nothing.
        vc->pane(1).Button_Menu->move(3, 3);
        // The button was put at (3, 3), a place the layout does not use. If showing a shown panel
        // placed the buttons again, pane 1 would jump back to (W + 20, 20).
        vc->display_View_LSide();
        EXPECT_EQ(vc->pane(1).Button_Menu->pos(), QPoint(3, 3));
    }
    // A pane 40 high with a 24-point button: the button's y-up origin is -4.
    SplitScreenPane& p = vc->pane(2);
    // The pane is made too low for its button on purpose: 20 points from the top plus 24 of height
    // end at 44, which is 4 beyond the 40.
    p.FuncView_Preview->resize(p.FuncView_Preview->width(), 40);
    p.Button_Menu->resize(p.Button_Menu->width(), 24);
    vc->Button_LSide_ArrowLeft_click();
    // Qt counts y from the top, so the y-up origin is pane height - y - button height: 40 - 20 -
    // 24 = -4. The offset from the top is kept and not clamped to the pane.
    EXPECT_EQ(40 - p.Button_Menu->y() - 24, -4);
}

// The slide of the panel now running in the window: its start and end offsets.
static std::optional<std::pair<QPoint, QPoint>> panelSlide(QWidget* window) {
    // The search covers all descendants of the window, so the slide is told from other animations
    // by three marks together: it moves "pos", it is running and it lasts 100 ms. A change of that
    // duration in the panel's code has to be made here too.
    for (auto* a : window->findChildren<QPropertyAnimation*>())
        if (a->propertyName() == "pos" && a->state() == QAbstractAnimation::Running && a->duration() == 100)
            return std::pair{a->startValue().toPoint(), a->endValue().toPoint()};
    // Empty means that no slide is running now, whether it has ended or never began; the tests use
    // this to wait for the end.
    return std::nullopt;
}

TEST(SplitPanel, ArrowsSlideThePanelInAndOutFromTheLeft) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* vc = w.vc.data();
    auto* ui = vc->outlets();
    gv().setNSplitMode(SplitMode_2Side);
    vc->mySplitScreenWindow_WindowDidEndLiveResize();
    // Lets the events left by the layout run, so that the check below starts from a window at
    // rest.
    pumpFor(20);
    const int W = ui->ViewLSide->width();
    // With a width of 0 the start and end of a slide would be equal and the direction checks would
    // mean nothing.
    ASSERT_GT(W, 0);
    ASSERT_FALSE(panelSlide(w.window));
    vc->Button_LSide_ArrowLeft_click();
    EXPECT_TRUE(ui->ViewLSide->isHidden()) << "the panel's state does not wait for the slide";
    EXPECT_EQ(vc->pane(1).Button_Menu->x(), 20);
    // Read before any events are pumped, because the slide lasts only 100 ms and could be over by
    // then.
    auto out = panelSlide(w.window);
    ASSERT_TRUE(out) << "hiding slides";
    // The difference of the two ends is compared, so the result does not depend on where the panel
    // lies in the window.
    EXPECT_EQ(out->second - out->first, QPoint(-W, 0)) << "out towards the left edge";
    // The first slide must be over before the arrow brings the panel back, or the next search
    // could find the old one.
    ASSERT_TRUE(pumpUntil([&] { return !panelSlide(w.window); }));
    vc->Button_LSide_ArrowRight_click();
    EXPECT_FALSE(ui->ViewLSide->isHidden());
    EXPECT_EQ(vc->pane(1).Button_Menu->x(), W + 20);
    auto in = panelSlide(w.window);
    ASSERT_TRUE(in) << "showing slides";
    EXPECT_EQ(in->second - in->first, QPoint(W, 0)) << "in from the left edge";
    // What moves is a label holding a picture of the panel. Its pixels are copied now, while the
    // slide runs, and compared after it has ended.
    QImage slid;
    for (auto* a : w.window->findChildren<QPropertyAnimation*>())
        if (auto* l = qobject_cast<QLabel*>(a->targetObject()); l && a->state() == QAbstractAnimation::Running)
            slid = l->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(pumpUntil([&] { return !panelSlide(w.window); }));
    // The panel is grabbed only after the slide, when it stands in its place. Both pictures are
    // brought to one format so that only their pixels can differ.
    EXPECT_EQ(slid, ui->ViewLSide->grab().toImage().convertToFormat(QImage::Format_RGB32))
        << "the picture that slid in is the panel as it stands, its arrow too";
    // Showing a shown panel runs no slide.
    vc->display_View_LSide();
    EXPECT_FALSE(panelSlide(w.window));
}

TEST(SplitSnapshot, AnnotationPictureWithoutMarks) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* vc = w.vc.data();
    auto& g = gv();
    // A fixed area makes the picture independent of the real window and is larger than the marks
    // below, which reach x 300 and y 200.
    vc->setSplitAreaSizeForTesting(QSizeF(400, 300));
    vc->mySplitScreenWindow_WindowDidEndLiveResize();
    auto rect = std::make_shared<MySSObj>();
    rect->nObjType = AnnotationObjTypeCode::SquareLine;
    rect->objColor = QColor(255, 0, 0);
    rect->nObjThickness = 4;
    rect->pt_Apex1 = {100, 100};
    rect->pt_Apex2 = {100, 200};
    rect->pt_Apex3 = {300, 200};
    rect->pt_Apex4 = {300, 100};
    // A selected object is the hard case: its handles belong to the editing view and must not get
    // into the picture.
    rect->isObjSelected = true;
    auto ink = stroke(AnnotationObjTypeCode::DisappearInk, 4);
    ink->fDisappearInk_AlphaValue = 0.25f;
    g.setArrayMySSObjs(makeList<MySSObj>({rect}));
    g.setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({ink}));
    const QImage pic = vc->func_Generate_MySSObjsOutput_toImage();
    ASSERT_EQ(pic.size(), QSize(vc->nWidth_MySSPaintObjsView, vc->nHeight_MySSPaintObjsView));
    // The marks count y upwards and an image counts it downwards, so a mark's y is looked up at H
    // - y.
    const int H = pic.height();
    // The stroke along the rectangle's left edge; no white handle at its corner.
    EXPECT_EQ(pic.pixelColor(100, H - 150), QColor(255, 0, 0));
    // The line is 4 thick around x = 100 and y = 100, so it ends about 2 points away. The point
    // (103, 103) is just past it, where a handle on the corner would still show.
    EXPECT_EQ(pic.pixelColor(103, H - 103).alpha(), 0);
    // The middle of the rectangle: neither a fill nor a background is painted, so the picture can
    // be laid over another one.
    EXPECT_EQ(pic.pixelColor(200, H - 150).alpha(), 0);
    // The ink at its current opacity.
    EXPECT_NEAR(pic.pixelColor(20, H - 50).alpha(), 64, 3);
    EXPECT_EQ(listCount(g.arrayMySSObjsOutput()), 2u);
    EXPECT_EQ(vc->inkFadePauses(), 0);
}

TEST(SplitTools, ATallWindowShowsEveryToolOfTheColumn) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* vc = w.vc.data();
    auto* ui = vc->outlets();
    w.window->resize(1400, 950);
    w.window->show();
    // The show and resize events have to be handled before the column is measured.
    pumpFor(30);
    vc->setSplitAreaSizeForTesting(std::nullopt);
    vc->mySplitScreenWindow_WindowDidEndLiveResize();
    // From 451 points on the column spreads over its height. A lower one would be compact, and the
    // checks below would test the wrong layout.
    ASSERT_GE(ui->ScrollView_LSideFuncBtn->height(), 451);
    const QRect seen = ui->ScrollView_LSideFuncBtn->viewport()->rect();
    for (BarButton* b : {ui->Button_Mask, ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select, ui->Button_Move,
                         ui->Button_Shape, ui->Button_Pen, ui->Button_Eraser, ui->Button_LineOption,
                         ui->Button_ColorOption, ui->Button_ClearAll}) {
        // The button's rectangle in viewport coordinates. The whole of it must lie inside, so a
        // button cut off at an edge fails as well.
        const QRect at(b->mapTo(ui->ScrollView_LSideFuncBtn->viewport(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(seen.contains(at)) << b->objectName().toStdString() << " at y " << at.y() << " of " << seen.height();
    }
    // The column stays within the panel, above its arrow.
    EXPECT_LE(ui->ScrollView_LSideFuncBtn->geometry().bottom(), ui->Button_LSide_ArrowLeft->y());
}

TEST(SplitTools, TheConnectionIconOpensTheConnectionChooser) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    int opened = 0;
    // Puts a counter in place of the chooser. Returning null gives the storyboard no window to
    // show.
    Storyboard::registerSegue(
        "SelectConnection_Segue",
        [&](QWidget*) -> QWidget* {
            ++opened;
            return nullptr;
        },
        Storyboard::Presentation::Window);
    auto* ui = w.vc->outlets();
    for (BarButton* b : {ui->Button_DeviceDisconnect, ui->Button_DeviceConnect}) {
        const int before = opened;
        // Each icon is shown by hand before its click, so the test does not depend on which of the
        // two the connection state has left visible.
        b->show();
        clickBarButton(b);
        EXPECT_EQ(opened, before + 1) << b->objectName().toStdString();
    }
    // The counting function refers to the local `opened`, so it must be replaced before this test
    // returns.
    registerApplicationStoryboard();  // the real chooser again for later tests
}

// The tool column of one window at its first size, 1024 x 768, then lower,
// then taller, shown on a display with the pointer of the X server: below
// 451 points the column is compact (40-point slots in a 440-point document),
// above it spreads, whatever it was before; every tool lies in the column or
// is reached by scrolling it, Clear All takes its click, and the colour
// swatches stay on the colour button when the wheel scrolls.
TEST(SplitTools, TheColumnHoldsEveryToolAndItsSwatchesScrollWithIt) {
    // The body moves the pointer of the display and clicks with it, so it runs only where this
    // call returns true. The string repeats the suite and name of this test and has to follow a
    // rename.
    if (!onPrivateXDisplay("SplitTools.TheColumnHoldsEveryToolAndItsSwatchesScrollWithIt")) return;
    // Declared before the window, so it is destroyed after it.
    AppDelegate delegate;  // the menu bar of the mode windows
    SplitWindow w(withoutSheetWindow());
    ASSERT_TRUE(w.vc);
    auto* vc = w.vc.data();
    auto* ui = vc->outlets();
    auto presenter = std::make_shared<Answering>();
    presenter->answer = 1;  // Cancel
    setAlertPresenter(presenter);
    w.window->move(0, 0);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    vc->enable_Most_Buttons_LSide();
    QScrollArea* column = ui->ScrollView_LSideFuncBtn;
    QWidget* doc = ui->View_LSideFuncBtn;
    auto seen = [&](const QWidget* b) {
        return column->viewport()->rect().contains(QRect(b->mapTo(column->viewport(), QPoint(0, 0)), b->size()));
    };
    // Screen coordinates let widgets with different parents be compared directly.
    auto global = [](const QWidget* b) { return QRect(b->mapToGlobal(QPoint(0, 0)), b->size()); };
    const auto at = xdotoolPointerTo;
    // The order matters: 900 comes after two compact heights, which shows that the column spreads
    // again and does not stay compact.
    for (const int height : {768, 560, 900}) {
        SCOPED_TRACE(height);
        const bool compact = height < 800;
        w.window->resize(1024, height);
        // The window's resize settles into a layout of the column.
        ASSERT_TRUE(pumpUntil([&] {
            // Every condition has to hold at once, since the window can reach its height before
            // the column has followed. The compact document is 11 tools * 40 = 440 high; a spread
            // one is as high as the column.
            return w.window->height() == height && column->isVisible() && (column->height() < 451) == compact &&
                   doc->height() == (compact ? 440 : column->height());
        })) << "column " << column->height() << ", document " << doc->height();
        EXPECT_EQ(ui->Button_Mask->y(), 0) << "the top slot";
        // Clear All is the last of the 11 slots: 10 * 40 = 400.
        if (compact) { EXPECT_EQ(ui->Button_ClearAll->y(), 400) << "40-point slots"; }
        const bool scrolls = column->height() < 440;
        EXPECT_EQ(scrolls, height == 560);
        if (scrolls) {
            // The wheel down over the column until its end shows.
            QScrollBar* bar = column->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            // Button 5 is the wheel turned down under X. Twenty steps are meant to be more than
            // the column needs, and the wait below fails if they were not.
            ASSERT_TRUE(xdotool(at(column->mapToGlobal(column->rect().center())) +
                                QStringList{"click", "--repeat", "20", "5"}));
            ASSERT_TRUE(pumpUntil([&] { return bar->value() == bar->maximum(); }));
            pumpFor(50);
        }
        // These are the last three tools, visible at the end of the scroll range. The first eight
        // may have scrolled out by then, so they are checked only when nothing scrolls.
        for (BarButton* b : {ui->Button_LineOption, ui->Button_ColorOption, ui->Button_ClearAll})
            EXPECT_TRUE(seen(b)) << b->objectName().toStdString();
        if (!scrolls) {
            for (BarButton* b : {ui->Button_Mask, ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select,
                                 ui->Button_Move, ui->Button_Shape, ui->Button_Pen, ui->Button_Eraser})
                EXPECT_TRUE(seen(b)) << b->objectName().toStdString();
        }
        EXPECT_LE(column->geometry().bottom(), ui->Button_LSide_ArrowLeft->y()) << "above the panel's arrow";
        // The swatches where the colour button is, and only there.
        const QRect colour = global(ui->Button_ColorOption);
        for (QWidget* swatch :
             {static_cast<QWidget*>(ui->TextField_ColorOption1), static_cast<QWidget*>(ui->TextField_ColorOption2)}) {
            EXPECT_TRUE(swatch->isVisible()) << swatch->objectName().toStdString();
            EXPECT_TRUE(colour.contains(global(swatch).center())) << swatch->objectName().toStdString();
        }
        // A swatch lying over Clear All could take the click meant for it.
        EXPECT_FALSE(global(ui->Button_ClearAll).intersects(global(ui->TextField_ColorOption1)));
        // A click on Clear All asks whether to clear.
        presenter->asked.clear();
        ASSERT_TRUE(xdotool(at(global(ui->Button_ClearAll).center()) + QStringList{"click", "1"}));
        ASSERT_TRUE(pumpUntil([&] { return !presenter->asked.empty(); })) << "Clear All took the click";
        EXPECT_EQ(presenter->asked.back().messageText, "Annotation!");
        // The next height starts without a scroll offset left from this one.
        column->verticalScrollBar()->setValue(0);
    }
    setAlertPresenter(w.alerts);
}
