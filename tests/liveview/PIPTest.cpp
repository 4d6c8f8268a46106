// SPDX-License-Identifier: GPL-3.0-or-later
// The picture-in-picture inset: its merge and display sizes, the clamping of
// its place, and the inset shown over the preview from a second fake camera.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>

#include "app/BarButton.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/LiveViewTestWindow.h"
#include "media/PIPChain.h"
#include "platform/Dispatch.h"
#include "av/VideoStream.h"
#include "ui_MainViewController.h"

TEST(LiveViewPIP, MergeSizes) {
    struct Case {
        int mainH, pw, ph;
        float scale;
        cv::Size size;
    } cases[] = {
        {1080, 1280, 720, 0.375f, {480, 270}},
        {720, 640, 480, 0.375f, {240, 180}},
        {180, 640, 360, 0.125f, {80, 45}},
        {1080, 720, 1280, 0.20972222f, {151, 268}},  // an upright camera: the width step rules
        {1080, 0, 0, 0.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(PIPChain::mergeScale(c.mainH, c.pw, c.ph), c.scale) << c.mainH << " " << c.pw;
        EXPECT_EQ(PIPChain::mergeSize(c.mainH, c.pw, c.ph), c.size) << c.mainH << " " << c.pw;
    }
}

TEST(LiveViewPIP, DisplayFrameAndClamping) {
    struct Case {
        const char* what;
        Point origin;
        int backupH, clipW, clipH, pw, ph;
        Rect expected;
    } cases[] = {
        {"a quarter of the height, the camera's aspect", {10, 20}, 600, 800, 600, 1280, 720, makeRect(10, 20, 266, 150)},
        {"beyond the right edge after a shrink", {700, 20}, 600, 640, 600, 1280, 720, makeRect(374, 20, 266, 150)},
        {"beyond the top", {10, 500}, 600, 800, 600, 1280, 720, makeRect(10, 450, 266, 150)},
        {"a negative origin goes to 0", {-30, -5}, 600, 800, 600, 1280, 720, makeRect(0, 0, 266, 150)},
        {"0 first, then the right clamp", {-30, 0}, 600, 200, 600, 1280, 720, makeRect(-66, 0, 266, 150)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PIPChain::displayFrame(c.origin, c.backupH, c.clipW, c.clipH, c.pw, c.ph), c.expected) << c.what;
}

namespace {

CaptureDevicePtr fakeCamera(const QString& id, int w, int h) {
    FakeCaptureDeviceSetup setup;
    setup.fakeID = id;
    setup.uniqueID = "fake:" + id;
    setup.localizedName = "Document Camera " + id;
    setup.formats = {FakeCaptureBackend::makeFormat("dmb1", w, h, 60, 60)};
    return FakeCaptureBackend::addDevice(setup);
}

bool near(const QColor& a, const cv::Vec4b& bgra, int tolerance = 24) {
    return std::abs(a.blue() - bgra[0]) <= tolerance && std::abs(a.green() - bgra[1]) <= tolerance &&
           std::abs(a.red() - bgra[2]) <= tolerance;
}

// Starts the live view on a 320 x 180 fake camera with a 640 x 360 one
// chosen for the inset; returns the inset camera's record.
std::shared_ptr<MyVideo2> startWithInsetCamera(MainViewController* vc, const QString& mainId, const QString& pipId) {
    auto main = cameraRecord(fakeCamera(mainId, 320, 180));
    auto pip = cameraRecord(fakeCamera(pipId, 640, 360));
    auto& g = gv();
    g.setArrayVideo_LiveView(makeList<MyVideo2>({main, pip}));
    g.setIndexOfSelectedVideo_LiveView(0);
    g.setMySelectedVideo_LiveView(main);
    g.setArrayVideo_LiveViewPIP(makeList<MyVideo2>({main, pip}));
    g.setIndexOfSelectedVideo_LiveViewPIP(1);
    g.setMySelectedVideo_LiveViewPIP(pip);
    vc->hasVideo = true;
    vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    return pip;
}

}  // namespace

TEST(LiveViewPIP, TheInsetShowsTheSecondCameraOverThePreview) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    auto* ui = vc->outlets();
    startWithInsetCamera(vc, "pip-main", "pip-second");
    ASSERT_TRUE(pumpUntil([&] { return vc->previewRenderCount() >= 2; }));
    ASSERT_TRUE(vc->m_CaptureSession_LiveViewPIP);

    // What the picture-in-picture button does: start the session, show the view.
    vc->isLiveViewPIP_ON = true;
    ui->ImageView_LiveViewPIP->show();
    ui->Button_PIP->setButtonState(3);
    auto session = vc->m_CaptureSession_LiveViewPIP;
    vc->m_CaptureSessionQueue_LiveViewPIP->async([session] { session->startRunning(); });
    ASSERT_TRUE(pumpUntil([&] { return vc->pipRenderCount() >= 3; }));

    {
        std::lock_guard l(vc->lock());
        EXPECT_EQ(vc->ciImageVPIP_Stream.size(), cv::Size(640, 360));
        EXPECT_EQ(vc->ciImageVPIP_Stream_Resize.size(), cv::Size(80, 45)) << "a quarter of the 180 main rows";
    }
    // The view: a quarter of the visible height, 16:9; the layout's place at the top-left keeps
    // its bottom edge, so the taller view is clamped to the visible area's top.
    QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
    QLabel* view = ui->ImageView_LiveViewPIP;
    const int h = clip->height() / 4;
    EXPECT_EQ(view->height(), h);
    EXPECT_EQ(view->width(), int(640.0 * h / 360));
    const QPoint clipAt = clip->mapTo(view->parentWidget(), QPoint(0, 0));
    EXPECT_EQ(view->pos(), clipAt) << "clamped into the visible area";

    // The grab shows the second camera's bars inside the inset.
    const auto& bars = testPatternBarColours();
    const QImage grab = vc->grab().toImage();
    for (int bar : {0, 2, 5, 7}) {
        const QPoint at = view->mapTo(vc, QPoint(int(view->width() * (bar + 0.5) / 8.0), view->height() / 2));
        EXPECT_TRUE(near(grab.pixelColor(at), bars[size_t(bar)])) << bar;
    }
    const QPoint probe = view->mapTo(vc, QPoint(int(view->width() * 2.5 / 8.0), view->height() / 2));

    // Switching off hides the inset and gives the button its normal look.
    vc->func_ClearPreview_LiveViewPIP();
    EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(vc->isLiveViewPIP_ON);
    EXPECT_EQ(ui->Button_PIP->buttonState(), 0u);
    const QImage after = vc->grab().toImage();
    EXPECT_FALSE(near(after.pixelColor(probe), bars[2])) << "the inset is gone from the window";
    vc->m_CaptureSessionQueue_LiveViewPIP->sync([session] { session->stopRunning(); });
}

TEST(LiveViewPIP, TheButtonSwitchesOnOnlyWithCameraFormatAndSession) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    auto* ui = vc->outlets();
    const auto pip = startWithInsetCamera(vc, "pipb-main", "pipb-second");
    auto& g = gv();
    ASSERT_TRUE(pumpUntil([&] { return vc->previewRenderCount() >= 2; }));
    ASSERT_TRUE(vc->m_CaptureSession_LiveViewPIP);
    const auto session = vc->m_CaptureSession_LiveViewPIP;
    const auto format = g.mySelectedVideoFormat_LiveViewPIP();
    ASSERT_TRUE(format) << "the start chose the inset camera's format";
    BarButton* button = ui->Button_PIP;
    auto click = [&](unsigned state) {
        button->setButtonState(state);
        vc->Button_LSide_PIP_click(button);
        vc->m_CaptureSessionQueue_LiveViewPIP->sync([] {});
        pumpFor(20);
    };

    // No format chosen: the button goes back to off and nothing is shown.
    g.setMySelectedVideoFormat_LiveViewPIP(nullptr);
    click(3);
    ASSERT_TRUE(pumpUntil([&] { return button->buttonState() == 0u; }));
    EXPECT_FALSE(vc->isLiveViewPIP_ON);
    EXPECT_TRUE(ui->ImageView_LiveViewPIP->isHidden());
    EXPECT_FALSE(session->isRunning());

    // With camera and format: the session runs, the flag is on, frames come in.
    g.setMySelectedVideoFormat_LiveViewPIP(format);
    click(3);
    EXPECT_TRUE(vc->isLiveViewPIP_ON);
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(button->buttonState(), 3u);
    EXPECT_FALSE(ui->ImageView_LiveViewPIP->isHidden());
    const int64_t before = vc->pipRenderCount();
    EXPECT_TRUE(pumpUntil([&] { return vc->pipRenderCount() >= before + 2; }));
    EXPECT_EQ(CaptureDeviceConfiguration::activeFormat(pip->device)->width, format->width);

    // Off: the session stops and the flag goes off.
    click(0);
    EXPECT_FALSE(vc->isLiveViewPIP_ON);
    EXPECT_FALSE(session->isRunning());
    EXPECT_TRUE(ui->ImageView_LiveViewPIP->isHidden());
}
