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

#include "media/CameraRoad.h"
#include "media/CropAppChain.h"
#include "platform/ScreenCapture.h"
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
