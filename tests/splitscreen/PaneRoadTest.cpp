// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' frame roads as the user sees them: the render chain of a pane
// (zoom, turn, fit, freeze, dropped frames), network frames accepted by pane
// number and camera, four cameras in a window grab, and the combined picture
// of the split area that a recording writes.

#include <gtest/gtest.h>

#include "app/WindowControllers.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <thread>

#include "app/GlobalVar.h"
#include "devices/FindDevicesViews.h"
#include "devices/MyWiFiDevice2.h"
#include "PaneFeed.h"
#include "SplitScreenTestWindow.h"
#include "splitscreen/DropImageView.h"

namespace {

cv::Mat solidFrame(cv::Size size, cv::Scalar bgra) { return cv::Mat(size, CV_8UC4, bgra); }

bool near(QColor c, cv::Vec4b bgra, int tolerance = 10) {
    return std::abs(c.blue() - bgra[0]) <= tolerance && std::abs(c.green() - bgra[1]) <= tolerance &&
           std::abs(c.red() - bgra[2]) <= tolerance;
}
bool near(cv::Vec4b c, cv::Vec4b bgra, int tolerance = 10) {
    return near(QColor(c[2], c[1], c[0]), bgra, tolerance);
}

const cv::Vec4b kRed(0, 0, 255, 255), kGreen(0, 255, 0, 255), kBlue(255, 0, 0, 255);

// The bar of the camera's test pattern seen at a fraction of the picture's width.
cv::Vec4b barAt(double fraction) { return testPatternBarColours()[size_t(fraction * 8)]; }

void setClip(SplitScreenViewController* vc, int n, double w, double h) {
    vc->pane(n).vars().setRectSSClipView(makeRect(0, 0, w, h));
}

}  // namespace

TEST(PaneRoad, RenderChainTable) {
    cv::Mat marked = solidFrame({1920, 1080}, cv::Scalar(0, 255, 0, 255));
    marked(cv::Rect(320, 180, 20, 20)).setTo(cv::Scalar(0, 0, 255, 255));
    struct Row {
        const char* name;
        cv::Mat frame;
        cv::Size format;  // empty: none chosen
        int64_t zoom, rotate, scale;
        bool freeze;
        QSize shown;  // empty: nothing shown and the spinner stays
        std::function<void(const QImage&)> check;
    } rows[] = {
        // Zoom 1.5 keeps the centre: the crop starts at (480, 270) of the enlarged frame,
        // which is (320, 180) of the frame itself.
        {"zoom 15", marked, {1920, 1080}, 15, 0, PreviewScale_1x1, false, {1920, 1080},
         [](const QImage& shown) {
             EXPECT_TRUE(near(shown.pixelColor(10, 10), kRed));
             EXPECT_TRUE(near(shown.pixelColor(45, 45), kGreen));
             EXPECT_TRUE(near(shown.pixelColor(1900, 1060), kGreen));
         }},
        // Turned 90 degrees clockwise: the bars run across, the first at the top.
        {"rotation 1 fit", makeTestPatternFrame(1920, 1080, 1), {1920, 1080}, 10, RotateIndex_90, PreviewScale_Fit,
         false, {270, 480},
         [](const QImage& shown) {
             EXPECT_TRUE(near(shown.pixelColor(162, 15), barAt(0.0)));
             EXPECT_TRUE(near(shown.pixelColor(162, 200), barAt(200.0 / 480)));
             EXPECT_TRUE(near(shown.pixelColor(162, 465), barAt(465.0 / 480)));
         }},
        {"frame of another size", solidFrame({1280, 720}, cv::Scalar(0, 0, 255, 255)), {1920, 1080}, 10, 0,
         PreviewScale_Fit, false, {}, nullptr},
        {"no format chosen", solidFrame({640, 480}, cv::Scalar(0, 0, 255, 255)), {}, 10, 0, PreviewScale_Fit, false,
         {}, nullptr},
        {"frozen before its first frame", solidFrame({640, 480}, cv::Scalar(0, 0, 255, 255)), {640, 480}, 10, 0,
         PreviewScale_Fit, true, {}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SplitWindow w;
        ASSERT_TRUE(w.vc);
        w.window->show();
        const int n = 2;
        FakePaneCamera cam(w.vc, n, r.frame.size(), !r.format.empty());
        if (!r.format.empty()) w.vc->pane(n).vars().setMySelectedSSVideoFormat(paneFormat(r.format.width, r.format.height));
        GlobalVar::PaneVars v = w.vc->pane(n).vars();
        v.setLSSZoom(r.zoom);
        v.setNSSRotate(r.rotate);
        v.setNPreviewStatus(r.scale);
        v.setIsSSFreeze(r.freeze);
        setClip(w.vc, n, 640, 480);
        w.vc->func_Display_ProgressIndicatorWaiting(n);
        if (r.shown.isEmpty()) {
            cam.feedAndSettle(r.frame);
            cam.feedAndSettle(r.frame);
            EXPECT_TRUE(w.vc->pane(n).nsImageSS_Preview.isNull());
            EXPECT_TRUE(w.vc->pane(n).ImageView_Preview->image().isNull());
            EXPECT_FALSE(w.vc->pane(n).ProgressIndicator_Waiting->isHidden());
            continue;
        }
        ASSERT_TRUE(cam.feedUntilShown(r.frame));
        const QImage shown = w.vc->pane(n).ImageView_Preview->image();
        EXPECT_EQ(shown.size(), r.shown);
        EXPECT_TRUE(w.vc->pane(n).ProgressIndicator_Waiting->isHidden());
        r.check(shown);
    }
}

TEST(PaneRoad, AFrozenPaneIsTurnedByARotationChange) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.window->show();
    FakePaneCamera cam(w.vc, 2, {640, 480});
    cv::Mat halves = solidFrame({640, 480}, cv::Scalar(0, 0, 255, 255));
    halves(cv::Rect(0, 0, 320, 480)).setTo(cv::Scalar(255, 0, 0, 255));  // blue left, red right
    ASSERT_TRUE(cam.feedUntilShown(halves));
    GlobalVar::PaneVars v = w.vc->pane(2).vars();
    v.setIsSSFreeze(true);
    v.setNSSRotate(RotateIndex_180);
    ASSERT_TRUE(cam.feedUntilShown(solidFrame({640, 480}, cv::Scalar(0, 255, 0, 255))));
    const QImage shown = w.vc->pane(2).ImageView_Preview->image();
    // The kept picture, turned: red now on the left, blue on the right; the green frame is not shown.
    EXPECT_TRUE(near(shown.pixelColor(shown.width() / 4, shown.height() / 2), kRed));
    EXPECT_TRUE(near(shown.pixelColor(shown.width() * 3 / 4, shown.height() / 2), kBlue));
    EXPECT_EQ(v.nSSRotate_bak(), RotateIndex_180);
}

TEST(PaneRoad, AFractionalClipFiresTheFirstRenderOnce) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.window->show();
    FakePaneCamera cam(w.vc, 2, {1920, 1080});
    SplitScreenPane& p = w.vc->pane(2);
    p.vars().setNPreviewStatus(PreviewScale_1x1);
    const QSize viewport = p.ScrollView_Preview->viewport()->size();
    setClip(w.vc, 2, viewport.width() + 0.5, viewport.height());
    const cv::Mat frame = makeTestPatternFrame(1920, 1080, 3);
    ASSERT_TRUE(cam.feedUntilShown(frame));
    // The first render opens the larger picture at its middle.
    QScrollBar* h = p.ScrollView_Preview->horizontalScrollBar();
    EXPECT_EQ(h->value(), (1920 - viewport.width()) / 2);
    EXPECT_EQ(p.vars().sizeSSClipView_bak().width, viewport.width());
    // The user scrolls; later frames of the same size leave the scroll where it is.
    h->setValue(0);
    ASSERT_TRUE(cam.feedUntilShown(frame));
    ASSERT_TRUE(cam.feedUntilShown(frame));
    EXPECT_EQ(h->value(), 0);
}

TEST(PaneRoad, NetworkFramesAreAcceptedByPaneNumberAndCamera) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.window->show();
    w.vc->pane(3).vars().setMySelectedSSWiFiDevice(nullptr);
    for (int n : {2, 4}) {
        GlobalVar::PaneVars v = w.vc->pane(n).vars();
        v.setMySelectedSSWiFiDevice(networkCamera(QString("127.0.0.%1").arg(n)));
        v.setMySelectedSSWiFiFormat(paneFormat(640, 360));
        w.vc->pane(n).setStatus(PreviewStatus_Streaming);
        setClip(w.vc, n, 640, 480);
    }
    auto frameOf = [](cv::Scalar colour) { return NetVideoFrame{solidFrame({640, 360}, colour), {}, {}, {}}; };
    // Decoders call from their own read queue.
    auto decode = [&](int pane, const QString& ip, int area, const NetVideoFrame& f) {
        std::thread t([&] { w.vc->videoDecoderDelegate()->getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(pane, ip, area, f); });
        t.join();
    };
    {
        LogCapture log;
        decode(4, "127.0.0.4", 4, NetVideoFrame{});
        EXPECT_EQ(log.count("< empty sample buffer 4 >"), 1u);
    }
    // Another pane's frame, another camera's frame, a pane without a camera: nothing is shown.
    struct Foreign {
        int pane;
        const char* ip;
        int area;
    } foreign[] = {{2, "127.0.0.2", 3}, {2, "127.0.0.9", 2}, {3, "127.0.0.3", 3}};
    for (const Foreign& f : foreign) {
        decode(f.pane, f.ip, f.area, frameOf(cv::Scalar(0, 0, 255, 255)));
        drainRoad(w.vc, f.pane);
        EXPECT_TRUE(w.vc->pane(f.pane).ImageView_Preview->image().isNull()) << f.pane << " " << f.ip << " " << f.area;
    }
    // Three frames before the render queue runs: one render, of the third.
    CameraRoad& road = *w.vc->pane(2).road;
    std::atomic<bool> release{false};
    road.renderQueue()->async([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const int64_t before = road.renderCount();
    for (cv::Scalar c : {cv::Scalar(0, 0, 255, 255), cv::Scalar(0, 255, 0, 255), cv::Scalar(255, 0, 0, 255)})
        decode(2, "127.0.0.2", 2, frameOf(c));
    release = true;
    ASSERT_TRUE(drainRoad(w.vc, 2));
    EXPECT_EQ(road.renderCount(), before + 1);
    const QImage shown = w.vc->pane(2).ImageView_Preview->image();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(near(shown.pixelColor(shown.width() / 2, shown.height() / 2), kBlue));
}

TEST(PaneRoad, FourCamerasInTheGridShowTheirBarsAndPaneTwoTurned) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.window->resize(1400, 900);
    w.window->show();
    gv().setNSplitMode(SplitMode_4Grid);
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    std::vector<std::unique_ptr<FakePaneCamera>> cams;
    for (int n = 1; n <= 4; ++n) {
        cams.push_back(std::make_unique<FakePaneCamera>(w.vc, n, cv::Size(640, 480)));
        if (n == 2) w.vc->pane(n).vars().setNSSRotate(RotateIndex_90);
    }
    for (int n = 1; n <= 4; ++n) ASSERT_TRUE(cams[size_t(n - 1)]->feedUntilShown(makeTestPatternFrame(640, 480, n)));
    const QImage grab = w.window->grab().toImage();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        DropImageView* view = w.vc->pane(n).ImageView_Preview;
        const QSize s = view->size();
        // (The top bar and the left panel lie over the cells' edges.)
        for (double f : {0.19, 0.44, 0.69, 0.94}) {
            // Upright the bars run left to right; pane 2 turned shows them top to bottom.
            const QPoint local = n == 2 ? QPoint(int(s.width() * 0.6), int(s.height() * f))
                                        : QPoint(int(s.width() * f), int(s.height() * 0.4));
            const QColor seen = grab.pixelColor(view->mapTo(w.window, local));
            EXPECT_TRUE(near(seen, barAt(f))) << "at " << f << ": " << seen.name().toStdString();
        }
    }
}

TEST(PaneRoad, TheCombinedPictureHoldsBothPanesAndTheGridLayer) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.window->resize(1400, 900);
    w.window->show();
    // The window's own end-of-resize comes first: it redraws a grid that is on.
    pumpFor(2 * ModeWindowController::kLiveResizeSettleMs);
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    FakePaneCamera one(w.vc, 1, {640, 480});
    FakePaneCamera two(w.vc, 2, {640, 480});
    ASSERT_TRUE(two.feedUntilShown(solidFrame({640, 480}, cv::Scalar(0, 255, 0, 255))));
    // A grid layer over the whole split area, half see-through blue.
    QImage grid(w.vc->ciImageSS_ResizeBlack.cols, w.vc->ciImageSS_ResizeBlack.rows, QImage::Format_ARGB32_Premultiplied);
    grid.fill(QColor(0, 0, 255, 128));
    w.vc->nsImage_SS_GridLines = grid;
    gv().setIsSSLBtnSelected_GridLines(true);
    // Two frames with the same layer: the second lays it by its kept runs.
    ASSERT_TRUE(one.feedUntilShown(solidFrame({640, 480}, cv::Scalar(0, 0, 255, 255))));
    ASSERT_TRUE(one.feedUntilShown(solidFrame({640, 480}, cv::Scalar(0, 0, 255, 255))));
    gv().setIsSSLBtnSelected_GridLines(false);

    const auto picture = w.vc->ciImageSS_CombineOutput();
    const cv::Mat frame = SplitCompositor::compose(*picture);
    ASSERT_EQ(frame.size(), w.vc->ciImageSS_ResizeBlack.size());
    auto atCentreOf = [&](const Rect& cell) {
        const QRectF r = toTopLeft(cell, frame.rows);
        return frame.at<cv::Vec4b>(int(r.center().y()), int(r.center().x()));
    };
    // Each pane in its cell under the layer; the margins black under it.
    EXPECT_TRUE(near(atCentreOf(w.vc->pane(1).rect_FuncView_Preview), cv::Vec4b(128, 0, 127, 255), 3));
    EXPECT_TRUE(near(atCentreOf(w.vc->pane(2).rect_FuncView_Preview), cv::Vec4b(128, 127, 0, 255), 3));
    EXPECT_TRUE(near(frame.at<cv::Vec4b>(0, 0), cv::Vec4b(128, 0, 0, 255), 3));
    EXPECT_TRUE(near(frame.at<cv::Vec4b>(frame.rows - 1, frame.cols - 1), cv::Vec4b(128, 0, 0, 255), 3));

    // A grid drawn anew over the same area (as a resize or another grid does) shows in the next frame.
    QImage redGrid(grid.size(), QImage::Format_ARGB32_Premultiplied);
    redGrid.fill(QColor(255, 0, 0, 128));
    w.vc->nsImage_SS_GridLines = redGrid;
    gv().setIsSSLBtnSelected_GridLines(true);
    ASSERT_TRUE(one.feedUntilShown(solidFrame({640, 480}, cv::Scalar(0, 255, 0, 255))));
    gv().setIsSSLBtnSelected_GridLines(false);
    const cv::Mat regridded = SplitCompositor::compose(*w.vc->ciImageSS_CombineOutput());
    const QRectF r1 = toTopLeft(w.vc->pane(1).rect_FuncView_Preview, regridded.rows);
    EXPECT_TRUE(near(regridded.at<cv::Vec4b>(int(r1.center().y()), int(r1.center().x())), cv::Vec4b(0, 127, 128, 255), 3));
    EXPECT_TRUE(near(regridded.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 128, 255), 3));

    // With the layer off the next frame leaves it out.
    ASSERT_TRUE(one.feedUntilShown(solidFrame({640, 480}, cv::Scalar(0, 0, 255, 255))));
    const cv::Mat plain = SplitCompositor::compose(*w.vc->ciImageSS_CombineOutput());
    EXPECT_TRUE(near(atCentreOf(w.vc->pane(1).rect_FuncView_Preview), cv::Vec4b(128, 0, 127, 255), 3));
    const QRectF c1 = toTopLeft(w.vc->pane(1).rect_FuncView_Preview, plain.rows);
    EXPECT_TRUE(near(plain.at<cv::Vec4b>(int(c1.center().y()), int(c1.center().x())), kRed, 3));
    EXPECT_EQ(plain.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 0, 255));
}
