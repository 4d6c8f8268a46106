// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's crop of a display frame: where the view lies in the
// frame's pixels for displays of pixel ratio 1 and 2, one left of the
// primary display, a window that moves between frames, a view partly off
// its display; and a road whose own chain is busy while frames keep coming.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "media/CameraRoad.h"
#include "media/CropAppChain.h"
#include "av/ScreenCapture.h"
#include "support/TestUtil.h"

namespace {

// The fake display's pixel at a device-pixel place, bar excluded.
cv::Vec4b expected(const ScreenInfo& s, int x, int y) { return FakeScreenSource::patternPixel(s, x, y); }

}  // namespace

TEST(CropAppChain, TheViewsRectangleInTheDisplayFrameAndThePictureInPoints) {
    const ScreenInfo primary{1, QRect(0, 0, 400, 300), 1.0};
    const ScreenInfo retina{2, QRect(400, 0, 300, 200), 2.0};
    const ScreenInfo leftOfPrimary{3, QRect(-320, 40, 320, 240), 1.0};
    struct Case {
        const char* what;
        ScreenInfo screen;
        QRect view;  // on the desktop, top-left origin
        cv::Rect2d rect;  // expected, in the display frame's pixels
        float scale;
    } cases[] = {
        {"primary, ratio 1", primary, QRect(30, 20, 101, 61), {30, 20, 101, 61}, 1.0f},
        {"right of primary, ratio 2", retina, QRect(450, 30, 80, 50), {100, 60, 160, 100}, 0.5f},
        {"left of primary, negative x", leftOfPrimary, QRect(-300, 60, 120, 90), {20, 20, 120, 90}, 1.0f},
    };
    for (const Case& c : cases) {
        const CropAppChain::Crop crop = CropAppChain::cropOnScreen(c.view, c.screen);
        EXPECT_EQ(crop.rectAppOnScreen, c.rect) << c.what;
        EXPECT_EQ(crop.scaleW, c.scale) << c.what;
        EXPECT_EQ(crop.scaleH, c.scale) << c.what;
        ASSERT_EQ(crop.pointSize, cv::Size(c.view.width(), c.view.height())) << c.what;

        const cv::Mat frame = FakeScreenSource::patternFrame(c.screen, 0);
        ASSERT_EQ(frame.size(), c.screen.pixelSize());
        const cv::Mat picture = CropAppChain::render(frame, crop);
        ASSERT_EQ(picture.size(), crop.pointSize) << c.what;
        // Each point of the picture shows the display pixel under it (right of the moving bar).
        const int k = int(1 / c.scale);
        for (const cv::Point p : {cv::Point(10, 3), cv::Point(picture.cols - 1, picture.rows - 1),
                                  cv::Point(picture.cols / 2, picture.rows / 2)}) {
            const int fx = int(c.rect.x) + p.x * k, fy = int(c.rect.y) + p.y * k;
            const cv::Vec4b want = expected(c.screen, fx, fy);
            const cv::Vec4b got = picture.at<cv::Vec4b>(p);
            // A shrunk picture averages 2 x 2 pixels: within the step between neighbours.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_LE(std::abs(int(got[ch]) - int(want[ch])), k) << c.what << " at " << p << " ch " << ch;
        }
    }
}

TEST(CropAppChain, AWindowMovedBetweenFramesIsFollowedAndItsOffScreenPartIsBlack) {
    const ScreenInfo s{1, QRect(0, 0, 400, 300), 1.0};
    const cv::Mat frame = FakeScreenSource::patternFrame(s, 0);
    const cv::Mat first = CropAppChain::render(frame, CropAppChain::cropOnScreen(QRect(40, 40, 100, 80), s));
    const cv::Mat moved = CropAppChain::render(frame, CropAppChain::cropOnScreen(QRect(90, 70, 100, 80), s));
    EXPECT_EQ(first.at<cv::Vec4b>(5, 5), expected(s, 45, 45));
    EXPECT_EQ(moved.at<cv::Vec4b>(5, 5), expected(s, 95, 75));
    // Half of the view beyond the right edge: its left half shows the display, the rest is black.
    const cv::Mat edge = CropAppChain::render(frame, CropAppChain::cropOnScreen(QRect(350, 10, 100, 50), s));
    ASSERT_EQ(edge.size(), cv::Size(100, 50));
    EXPECT_EQ(edge.at<cv::Vec4b>(20, 10), expected(s, 360, 30));
    EXPECT_EQ(edge.at<cv::Vec4b>(20, 49), expected(s, 399, 30));
    EXPECT_EQ(edge.at<cv::Vec4b>(20, 50), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(edge.at<cv::Vec4b>(20, 99), cv::Vec4b(0, 0, 0, 255));
    // Nowhere on the display: all black; no view: nothing.
    const cv::Mat away = CropAppChain::render(frame, CropAppChain::cropOnScreen(QRect(900, 900, 10, 10), s));
    EXPECT_EQ(cv::countNonZero(away.reshape(1)), 10 * 10);  // only the alpha bytes
    EXPECT_TRUE(CropAppChain::render(frame, CropAppChain::cropOnScreen(QRect(0, 0, 0, 10), s)).empty());
}

TEST(CropAppChain, InAWindowsPictureTheViewLiesAtItsPlaceInTheWindowBehindTheDecorationsThePictureHolds) {
    const QRect view(0, 24, 300, 200);  // under a menu bar, in a window of 300 x 224 points
    const QSize window(300, 224);
    const QMargins decorations(5, 30, 5, 5);
    struct Case {
        const char* what;
        QMargins frame;
        cv::Size picture;
        cv::Rect2d rect;
        float scale;
    } cases[] = {
        {"decorations drawn by the window, in the picture", decorations, {310, 259}, {5, 54, 300, 200}, 1.0f},
        {"decorations drawn by the compositor, not in the picture", decorations, {300, 224}, {0, 24, 300, 200}, 1.0f},
        {"no decorations, double density", QMargins(), {600, 448}, {0, 48, 600, 400}, 0.5f},
        {"decorations in the picture, double density", decorations, {620, 518}, {10, 108, 600, 400}, 0.5f},
    };
    for (const Case& c : cases) {
        const CropAppChain::Crop crop = CropAppChain::cropInWindow(view, window, c.frame, c.picture);
        EXPECT_EQ(crop.rectAppOnScreen, c.rect) << c.what;
        EXPECT_EQ(crop.scaleW, c.scale) << c.what;
        EXPECT_EQ(crop.pointSize, cv::Size(300, 200)) << c.what;
    }
}

TEST(CropAppChain, AWholeDisplayIsFittedIntoTheViewWithItsSidesKept) {
    const ScreenInfo s{1, QRect(0, 0, 400, 300), 1.0};
    const cv::Mat frame = FakeScreenSource::patternFrame(s, 0);
    // A view wider than the display's 4:3: black bands left and right, the display's height filled.
    const CropAppChain::Crop wide = CropAppChain::cropWhole(QSize(200, 100), frame.size());
    EXPECT_EQ(wide.rectAppOnScreen, cv::Rect2d(-100, 0, 600, 300));
    const cv::Mat picture = CropAppChain::render(frame, wide);
    ASSERT_EQ(picture.size(), cv::Size(200, 100));
    EXPECT_EQ(picture.at<cv::Vec4b>(50, 10), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(picture.at<cv::Vec4b>(50, 190), cv::Vec4b(0, 0, 0, 255));
    const cv::Vec4b middle = picture.at<cv::Vec4b>(50, 100), want = expected(s, 200, 150);
    for (int ch = 0; ch < 3; ++ch) EXPECT_LE(std::abs(int(middle[ch]) - int(want[ch])), 3) << ch;
    // A taller view: bands above and below.
    EXPECT_EQ(CropAppChain::cropWhole(QSize(100, 150), frame.size()).rectAppOnScreen, cv::Rect2d(0, -150, 400, 600));
}

TEST(CropAppChain, TheViewsOwnPictureIsFoundWhereTheCompositorShowsIt) {
    // A desktop of noise with the view's picture (a page with bars and lines) at a place the program is not told.
    cv::Mat desktop(600, 800, CV_8UC4);
    cv::RNG rng(7);
    rng.fill(desktop, cv::RNG::UNIFORM, cv::Scalar(0, 0, 0, 255), cv::Scalar::all(256));
    cv::Mat view(180, 240, CV_8UC4, cv::Scalar(250, 250, 250, 255));
    view(cv::Rect(0, 0, 240, 24)).setTo(cv::Scalar(90, 60, 40, 255));
    for (int x = 0; x < 240; x += 20) cv::line(view, {x, 24}, {x, 179}, cv::Scalar(200, 180, 160, 255));
    cv::circle(view, {120, 100}, 40, cv::Scalar(0, 0, 200, 255), 4);
    for (const cv::Point at : {cv::Point(0, 0), cv::Point(333, 217), cv::Point(560, 420)}) {
        cv::Mat shown = desktop.clone();
        view.copyTo(shown(cv::Rect(at, view.size())));
        EXPECT_EQ(CropAppChain::findView(shown, view), cv::Rect(at, view.size())) << at;
    }
    // Nowhere on it: nothing found, and the finder fits the whole display.
    EXPECT_TRUE(CropAppChain::findView(desktop, view).empty());
    CropAppChain::ViewPlaceFinder finder;
    ASSERT_TRUE(finder.wantsPicture());
    EXPECT_EQ(cv::Rect(finder.crop(desktop, view, QSize(240, 180)).rectAppOnScreen), cv::Rect(0, 0, 800, 600));
    EXPECT_FALSE(finder.wantsPicture());
    // Found once, the place is kept until the next look.
    cv::Mat shown = desktop.clone();
    view.copyTo(shown(cv::Rect(cv::Point(100, 50), view.size())));
    finder.forget();
    ASSERT_TRUE(finder.wantsPicture());
    EXPECT_EQ(finder.crop(shown, view, QSize(240, 180)).rectAppOnScreen, cv::Rect2d(100, 50, 240, 180));
    for (int i = 1; i < CropAppChain::ViewPlaceFinder::kLookEvery; ++i) {
        ASSERT_FALSE(finder.wantsPicture()) << i;
        EXPECT_EQ(finder.crop(shown, {}, QSize(240, 180)).rectAppOnScreen, cv::Rect2d(100, 50, 240, 180));
    }
    EXPECT_TRUE(finder.wantsPicture());
}

TEST(CropAppChain, ARoadWithItsOwnChainTakesTheNewestOfTheFramesThatCameWhileItWasBusy) {
    CameraRoad road(0, "PreviewRaw2NSImageWBQueue");
    std::mutex m;
    std::condition_variable cv;
    bool release = false, busy = false;
    std::vector<int> seen;
    CameraRoad::Hooks hooks;
    hooks.chain = [&](const cv::Mat& frame, CameraRoad::Rendered& out) {
        std::unique_lock l(m);
        seen.push_back(frame.at<cv::Vec4b>(0, 0)[0]);
        busy = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
        out.combined = frame.clone();
        return true;
    };
    road.setHooks(hooks);
    auto frameOf = [](int n) { return cv::Mat(8, 8, CV_8UC4, cv::Scalar(n, 0, 0, 255)); };
    ASSERT_TRUE(road.offer(frameOf(1)));
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return busy; }));
    }
    // Five frames while the first is in the chain: the slot keeps the newest only.
    for (int n = 2; n <= 6; ++n) ASSERT_TRUE(road.offer(frameOf(n)));
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(pumpUntil([&] { return road.renderCount() == 2 && road.slotIsEmpty(); }));
    pumpFor(50);
    std::lock_guard l(m);
    EXPECT_EQ(seen, (std::vector<int>{1, 6}));
}

TEST(CropAppChain, AFrameWithRowsWiderThanItsPictureIsCopiedRowByRow) {
    CameraRoad road(0, "PreviewRaw2NSImageWBQueue");
    // A 30 x 20 picture inside rows of 50 pixels.
    cv::Mat wide(20, 50, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    cv::randu(wide, cv::Scalar::all(0), cv::Scalar::all(255));
    const cv::Mat picture = wide(cv::Rect(7, 0, 30, 20));
    ASSERT_FALSE(picture.isContinuous());
    const cv::Mat copy = road.copyWithPixelBuffer(picture);
    ASSERT_EQ(copy.size(), picture.size());
    EXPECT_TRUE(copy.isContinuous());
    EXPECT_EQ(cv::norm(copy, picture, cv::NORM_INF), 0.0);
}
