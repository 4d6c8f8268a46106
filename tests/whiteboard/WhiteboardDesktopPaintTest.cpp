// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop paint on a fake desktop: the paint-mode panel closes the tool that
// was on; a desktop choice minimises the window, takes one still of its
// display, restores the window and turns the page to mode 1 in that order;
// two pages show the second still; the whiteboard choice hides the picture
// and keeps it; a still that does not come leaves the page a whiteboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>

#include "platform/Localized.h"
#include "av/ScreenCapture.h"
#include "support/BarButtonClick.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// Stills taken on the main thread come in colours by their number: the first red, the second blue.
const cv::Scalar kStillColours[] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}};

struct PaintDesktop {
    ScreenInfo display{1, QGuiApplication::primaryScreen()->geometry(), 1.0};
    std::shared_ptr<FakeScreenSource> source = std::make_shared<FakeScreenSource>(std::vector<ScreenInfo>{display});
    std::mutex mutex;
    std::vector<std::string> steps;  // what the window was like at each still
    int stills = 0;
    QPointer<QWidget> window;
    PaintDesktop() {
        WhiteBoardViewController::setDesktopPaintWaitScale(0.05);
        source->setGrabOverride([this](uint32_t, int64_t) -> cv::Mat {
            if (QThread::currentThread() != qApp->thread()) return {};  // the running capture: its pattern
            std::lock_guard l(mutex);
            steps.push_back(window && window->isMinimized() ? "still while minimised" : "still while shown");
            return cv::Mat(display.pixelSize(), CV_8UC4, kStillColours[std::min(stills++, 2)]);
        });
        ScreenCaptureSource::set(source);
    }
    ~PaintDesktop() {
        ScreenCaptureSource::set(nullptr);
        WhiteBoardViewController::setDesktopPaintWaitScale(1.0);
    }
};

QColor wallpaperColour(WhiteboardTestWindow& wb) {
    const QPixmap p = wb.ui()->ImageView_Wallpaper->pixmap();
    return p.isNull() ? QColor() : p.toImage().pixelColor(5, 5);
}

bool pageInDesktopPaint(WhiteboardTestWindow& wb) {
    return wb.page() && wb.page()->nWhiteboardMode == WBPageMode_DesktopPaint;
}

void chooseDesktopPaint(WhiteboardTestWindow& wb) {
    clickBarButton(wb.ui()->Button_WhiteboardPaint);
    clickBarButton(wb.ui()->Button_BSideExpand_DesktopPaint);
}

}  // namespace

TEST(WhiteboardDesktopPaint, ThePanelClosesTheToolThatWasOn) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    ASSERT_TRUE(gv().isWB_BSideSelected_Pen());
    clickBarButton(wb.ui()->Button_WhiteboardPaint);
    EXPECT_FALSE(wb.ui()->View_BSideExpand_WhiteboardPaint->isHidden());
    EXPECT_TRUE(gv().isWB_BSideSelected_WhiteboardPaint());
    EXPECT_FALSE(gv().isWB_BSideSelected_Pen());
    EXPECT_EQ(wb.ui()->Button_Pen->buttonState(), 0u);
    // Above its button, 2 points over the bar.
    const QRect panel = wb.ui()->View_BSideExpand_WhiteboardPaint->geometry();
    EXPECT_EQ(panel.bottom() + 1, wb.ui()->View_BSide->y() - 2);
    clickBarButton(wb.ui()->Button_WhiteboardPaint);
    EXPECT_TRUE(wb.ui()->View_BSideExpand_WhiteboardPaint->isHidden());
    EXPECT_FALSE(gv().isWB_BSideSelected_WhiteboardPaint());
    EXPECT_FALSE(gv().isWB_BSideSelected_Pen()) << "no tool is on afterwards";
}

TEST(WhiteboardDesktopPaint, MinimiseStillRestoreThenModeOneAndTheLatestStillOnEveryPage) {
    PaintDesktop desktop;
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    desktop.window = wb.window;
    chooseDesktopPaint(wb);
    ASSERT_TRUE(pumpUntil([&] { return pageInDesktopPaint(wb); }));
    {
        std::lock_guard l(desktop.mutex);
        EXPECT_EQ(desktop.steps, (std::vector<std::string>{"still while minimised"}));
    }
    EXPECT_FALSE(wb.window->isMinimized()) << "restored before the page turned";
    EXPECT_EQ(gv().nWB_BSideSelected_WhiteboardMode(), WBPageMode_DesktopPaint);
    EXPECT_TRUE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
    EXPECT_EQ(wallpaperColour(wb), QColor(255, 0, 0));
    // In front of the page's background: what the window shows.
    EXPECT_EQ(wb.vc->grab().toImage().pixelColor(300, 300), QColor(255, 0, 0));
    ASSERT_TRUE(gv().nsImage_FullScreenCapture());
    EXPECT_EQ(gv().nsImage_FullScreenCapture()->size(), desktop.display.pixelSize()) << "at full resolution";

    // A second page (a whiteboard at first) in desktop paint: both show the second still.
    clickBarButton(wb.ui()->Button_AddPage);
    clickBarButton(wb.ui()->Button_BSideExpand_Yellow);
    EXPECT_FALSE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
    chooseDesktopPaint(wb);
    ASSERT_TRUE(pumpUntil([&] { return pageInDesktopPaint(wb); }));
    EXPECT_EQ(wallpaperColour(wb), QColor(0, 0, 255));
    clickBarButton(wb.ui()->Button_Back);
    EXPECT_TRUE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
    EXPECT_EQ(wallpaperColour(wb), QColor(0, 0, 255));

    // The whiteboard choice hides the picture and keeps it.
    clickBarButton(wb.ui()->Button_WhiteboardPaint);
    clickBarButton(wb.ui()->Button_BSideExpand_WhiteboardPaint);
    EXPECT_EQ(wb.page()->nWhiteboardMode, WBPageMode_Whiteboard);
    EXPECT_FALSE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
    EXPECT_FALSE(wb.ui()->View_PaintBGColor->isHidden());
    clickBarButton(wb.ui()->Button_Next);
    EXPECT_TRUE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
    EXPECT_EQ(wallpaperColour(wb), QColor(0, 0, 255));
    std::lock_guard l(desktop.mutex);
    EXPECT_EQ(desktop.steps.size(), 2u) << "one still per choice";
}

TEST(WhiteboardDesktopPaint, AStillThatDoesNotComeLeavesTheWhiteboardWithAnAlert) {
    PaintDesktop desktop;
    desktop.source->setFailing(true);
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    chooseDesktopPaint(wb);
    ASSERT_TRUE(pumpUntil([&] { return !wb.seams.alerts->shown().empty(); }));
    EXPECT_EQ(wb.seams.alerts->shown().back().messageText, Localized("DesktopPaint_NoPicture"));
    EXPECT_EQ(wb.page()->nWhiteboardMode, WBPageMode_Whiteboard);
    EXPECT_FALSE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
    EXPECT_FALSE(wb.window->isMinimized());
}

TEST(WhiteboardDesktopPaint, ADisplayThatAllowsNoCaptureSaysSoAtLoadAndOnTheChoices) {
    auto refused = std::make_shared<FakeScreenSource>(
        std::vector<ScreenInfo>{{1, QGuiApplication::primaryScreen()->geometry(), 1.0}}, false);
    ScreenCaptureSource::set(refused);
    {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        ASSERT_TRUE(pumpUntil([&] { return !wb.seams.alerts->shown().empty(); }));
        EXPECT_EQ(wb.seams.alerts->shown()[0].messageText, Localized("Need Screen Recording Privacy"));
        chooseDesktopPaint(wb);
        clickBarButton(wb.ui()->Button_ScreenRecord);
        ASSERT_TRUE(pumpUntil([&] { return wb.seams.alerts->shown().size() == 3; }));
        for (const Alert& a : wb.seams.alerts->shown())
            EXPECT_EQ(a.messageText, Localized("Need Screen Recording Privacy"));
        EXPECT_EQ(wb.page()->nWhiteboardMode, WBPageMode_Whiteboard);
        EXPECT_FALSE(wb.vc->recorder()->isRecording());
        EXPECT_TRUE(wb.ui()->Button_ScreenRecord->isVisibleTo(wb.window));
    }
    ScreenCaptureSource::set(nullptr);
}
