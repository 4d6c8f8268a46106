// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's left tool bar as the user drives it in a shown window: its
// slide out and back through the arrows and the output panels, the
// camera-menu button's place meanwhile, and the tool column's layout across
// a visit to the record panel.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTest>

#include <optional>

#include "annotation/AnnotationCodes.h"
#include "annotation/ToolColumnLayout.h"
#include "app/BarButton.h"
#include "liveview/LiveViewTestWindow.h"
#include "support/TestUtil.h"
#include "ui_MainViewController.h"

namespace {

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// The slide running over the bar's place: a picture moving from `first` to `second`.
std::optional<std::pair<QPoint, QPoint>> barSlide(QWidget* window, const QRect& barHome) {
    for (auto* a : window->findChildren<QPropertyAnimation*>()) {
        auto* picture = qobject_cast<QLabel*>(a->targetObject());
        if (!picture || a->propertyName() != "pos" || a->state() != QAbstractAnimation::Running) continue;
        if (!picture->parentWidget() || inWindow(picture->parentWidget()) != barHome) continue;
        EXPECT_EQ(a->duration(), 100);
        return std::pair{a->startValue().toPoint(), a->endValue().toPoint()};
    }
    return std::nullopt;
}

// Pictures of the bar lying over its place.
int barPictures(QWidget* window, const QRect& barHome) {
    int n = 0;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (!l->pixmap().isNull() && l->parentWidget() && l->parentWidget()->parentWidget() == window &&
            inWindow(l->parentWidget()) == barHome)
            ++n;
    return n;
}

struct ShownLiveView : LiveViewTestWindow {
    Ui::MainViewController* ui = nullptr;
    ShownLiveView() {
        ui = vc->outlets();
        window->resize(1024, 768);
        window->show();
        pumpUntil([&] { return window->isVisible(); });
        pumpFor(50);
    }
    // The camera-menu button's left edge in the window.
    int menuX() const { return inWindow(ui->Button_Menu_LiveView).x(); }
    // Where the preview's layout puts it: at the picture's right edge.
    int menuXAtPictureRight() const {
        const QRect preview = inWindow(ui->View_Preview);
        return preview.right() + 1 - ui->OutputPanel_RSide->coveredWidth() - ui->Button_Menu_LiveView->width() - 8;
    }
    std::vector<QRect> columnButtons() const {
        std::vector<QRect> r;
        for (QWidget* b : {ui->Button_PIP, ui->Button_Mask, ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select,
                           ui->Button_Move, ui->Button_Shape, ui->Button_Pen, ui->Button_Eraser, ui->Button_LineOption,
                           ui->Button_ColorOption, ui->Button_ClearAll})
            r.push_back(inWindow(b));
        return r;
    }
    void choosePanel(BarButton* choice) {
        clickBarButton(ui->Button_BSideExpand);
        clickBarButton(choice);
        pumpUntil([&] { return !barSlide(window, barHome); });
        pumpFor(20);
    }
    QRect barHome;
};

}  // namespace

TEST(LiveViewLeftBar, ArrowsAndPanelsSlideTheBarOutAndBackFromTheLeft) {
    ShownLiveView w;
    ASSERT_TRUE(w.vc);
    QWidget* bar = w.ui->View_LSide;
    w.barHome = inWindow(bar);
    const int W = bar->width();
    ASSERT_GT(W, 0);
    ASSERT_FALSE(barSlide(w.window, w.barHome));

    clickBarButton(w.ui->Button_LSide_ArrowLeft);
    EXPECT_TRUE(bar->isHidden()) << "the bar's state does not wait for the slide";
    EXPECT_TRUE(w.ui->Button_LSide_ArrowLeft->isHidden());
    EXPECT_TRUE(w.ui->Button_LSide_ArrowRight->isVisible()) << "the arrow that brings the bar back can be pressed";
    const auto out = barSlide(w.window, w.barHome);
    ASSERT_TRUE(out) << "hiding slides";
    EXPECT_EQ(out->second - out->first, QPoint(-W, 0)) << "out towards the left edge";
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    EXPECT_TRUE(bar->isHidden());

    clickBarButton(w.ui->Button_LSide_ArrowRight);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(w.ui->Button_LSide_ArrowRight->isHidden());
    EXPECT_TRUE(w.ui->Button_LSide_ArrowLeft->isVisible());
    const auto in = barSlide(w.window, w.barHome);
    ASSERT_TRUE(in) << "showing slides";
    EXPECT_EQ(in->second - in->first, QPoint(W, 0)) << "in from the left edge";
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    EXPECT_EQ(inWindow(bar), w.barHome) << "the slide ends with the bar at its place";
    EXPECT_TRUE(pumpUntil([&] { return barPictures(w.window, w.barHome) == 0; })) << "no picture of the bar stays over it";

    // The record panel hides the bar the same way, the snapshot panel shows it.
    clickBarButton(w.ui->Button_BSideExpand);
    clickBarButton(w.ui->Button_FuncExpand_Record);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(barSlide(w.window, w.barHome)) << "the record panel slides the bar out";
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    clickBarButton(w.ui->Button_BSideExpand);
    clickBarButton(w.ui->Button_FuncExpand_Snapshot);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(barSlide(w.window, w.barHome)) << "the snapshot panel slides it back";
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    // Showing a shown bar runs no slide.
    w.vc->display_View_LSide();
    EXPECT_FALSE(barSlide(w.window, w.barHome));
}

// The slide that brings the bar back shows the bar's picture from its first
// frame: the bar's place is never plain before the picture enters. The first
// frame is what the window draws before any time passes.
TEST(LiveViewLeftBar, TheBarsPictureSlidesInFromTheFirstFrame) {
    ShownLiveView w;
    ASSERT_TRUE(w.vc);
    QWidget* bar = w.ui->View_LSide;
    w.barHome = inWindow(bar);
    w.vc->Button_LSide_ArrowLeft_click();
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    w.vc->Button_LSide_ArrowRight_click();
    // The picture of the bar, and how far it has come into the bar's place.
    QLabel* picture = nullptr;
    for (auto* a : w.window->findChildren<QPropertyAnimation*>())
        if (a->state() == QAbstractAnimation::Running && a->propertyName() == "pos")
            picture = qobject_cast<QLabel*>(a->targetObject());
    ASSERT_TRUE(picture);
    const int in = picture->x() + picture->width();
    EXPECT_GT(in, 0) << "some of the bar in the first frame";
    EXPECT_LT(in, w.barHome.width()) << "and it slides";
    const QImage look = picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage first = w.window->grab(w.barHome).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(first.size(), look.size());
    int same = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < std::max(in, 0); ++x) same += first.pixel(x, y) == look.pixel(look.width() - in + x, y);
    EXPECT_EQ(same, std::max(in, 0) * first.height()) << "the right edge of the bar's picture";
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    EXPECT_EQ(inWindow(bar), w.barHome);
    EXPECT_EQ(bar->grab().toImage().convertToFormat(QImage::Format_RGB32), look)
        << "the picture that slid in is the bar as it stands, its arrow too";
}

TEST(LiveViewLeftBar, TheCameraMenuButtonStaysAtThePicturesRightWhileTheBarGoesAndComes) {
    ShownLiveView w;
    ASSERT_TRUE(w.vc);
    w.barHome = inWindow(w.ui->View_LSide);
    const int start = w.menuX();
    EXPECT_EQ(start, w.menuXAtPictureRight());
    clickBarButton(w.ui->Button_LSide_ArrowLeft);
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    pumpFor(20);
    EXPECT_EQ(w.menuX(), start) << "after the bar went";
    EXPECT_EQ(w.menuX(), w.menuXAtPictureRight());
    clickBarButton(w.ui->Button_LSide_ArrowRight);
    ASSERT_TRUE(pumpUntil([&] { return !barSlide(w.window, w.barHome); }));
    pumpFor(20);
    EXPECT_EQ(w.menuX(), start) << "after the bar came back";
    // Twice in a row changes nothing either.
    w.vc->hidden_View_LSide();
    w.vc->hidden_View_LSide();
    pumpFor(20);
    EXPECT_EQ(w.menuX(), start);
    w.vc->display_View_LSide();
    pumpFor(20);
    EXPECT_EQ(w.menuX(), start);
}

TEST(LiveViewLeftBar, TheToolColumnKeepsItsLayoutAcrossTheRecordPanel) {
    ShownLiveView w;
    ASSERT_TRUE(w.vc);
    w.barHome = inWindow(w.ui->View_LSide);
    QScrollArea* column = w.ui->ScrollView_LSideFuncBtn;
    // The column is laid out for the height it has: packed or spread by it.
    auto expectLaidOutForItsHeight = [&](const char* when) {
        SCOPED_TRACE(when);
        const ToolColumnLayout l = layoutToolColumn(column->height(), 12, 40);
        ASSERT_FALSE(l.hidden);
        const std::vector<QRect> b = w.columnButtons();
        for (size_t i = 1; i < b.size(); ++i) EXPECT_EQ(b[i].y() - b[i - 1].y(), l.pitch) << i;
        EXPECT_LE(b.back().bottom(), inWindow(column).bottom()) << "the last tool shows in full";
        EXPECT_LT(b.back().bottom(), inWindow(w.ui->View_BSide).top());
    };
    expectLaidOutForItsHeight("as the window shows");
    const std::vector<QRect> before = w.columnButtons();
    w.choosePanel(w.ui->Button_FuncExpand_Record);
    w.choosePanel(w.ui->Button_FuncExpand_Snapshot);
    ASSERT_FALSE(w.ui->View_LSide->isHidden());
    EXPECT_EQ(w.columnButtons(), before);
    expectLaidOutForItsHeight("after the record panel");
    // The stop-motion panel and its exit, the arrows: the same column again.
    clickBarButton(w.ui->Button_LSide_ArrowLeft);
    clickBarButton(w.ui->Button_LSide_ArrowRight);
    pumpUntil([&] { return !barSlide(w.window, w.barHome); });
    pumpFor(20);
    EXPECT_EQ(w.columnButtons(), before);
}

// The pen's panel open beside the column while the bar hides, on a display
// with the pointer of the X server: the panel stays where it opened, whole
// inside the window, and its choices still take a click.
TEST(LiveViewLeftBar, AnOpenPanelStaysWhereItOpenedWhenTheBarHides) {
    if (!onPrivateXDisplay("LiveViewLeftBar.AnOpenPanelStaysWhereItOpenedWhenTheBarHides")) return;
    // No search sheet over the window: the user has answered it.
    registerApplicationStoryboard();
    Storyboard::registerSegue("FindDevices_Segue", [](QWidget*) -> QWidget* { return nullptr; });
    ShownLiveView lv;
    ASSERT_TRUE(lv.vc);
    auto* ui = lv.ui;
    lv.window->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lv.window));
    ASSERT_TRUE(pumpUntil([&] { return lv.window->mapToGlobal(QPoint(0, 0)) == QPoint(0, 0); }));
    lv.vc->enable_Most_Button_LSide();
    auto click = [](const QWidget* w) {
        const QPoint g = w->mapToGlobal(w->rect().center());
        return xdotool(xdotoolPointerTo(g) + QStringList{"click", "1"});
    };
    QWidget* panel = ui->View_LSide_PenExpand;
    ASSERT_TRUE(click(ui->Button_Pen));
    ASSERT_TRUE(pumpUntil([&] { return panel->isVisible(); })) << "the pen's panel opens";
    const QRect opened = inWindow(panel);
    EXPECT_EQ(opened.x(), ui->ScrollView_LSideFuncBtn->width() + 2 + inWindow(ui->ScrollView_LSideFuncBtn).x());
    ASSERT_TRUE(click(ui->Button_LSide_ArrowLeft));
    ASSERT_TRUE(pumpUntil([&] { return ui->View_LSide->isHidden() && inWindow(ui->View_Preview).x() == 0; }));
    pumpFor(200);  // the slide is over
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(inWindow(panel), opened) << "placed when it opened";
    EXPECT_TRUE(lv.window->rect().contains(inWindow(panel))) << "whole on screen";
    ASSERT_TRUE(click(ui->Button_LSide_Pen_HighlighterPen));
    EXPECT_TRUE(pumpUntil([] { return gv().nLSideSelected_Pen() == AnnotationToolCode::HighlighterPen; }));
}
