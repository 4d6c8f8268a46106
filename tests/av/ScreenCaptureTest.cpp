// SPDX-License-Identifier: GPL-3.0-or-later
// The screen capture on a fake desktop: a session whose input is a display
// delivers its moving picture through the video data output with times on
// the host clock; a display takes the place of a camera; a stopped session
// delivers nothing more; stills and the capture permission.

#include <gtest/gtest.h>

#include <QPalette>
#include <QWidget>

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "av/PortalScreenCast.h"
#include "av/ScreenCapture.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"
#include "support/WaylandPortalSession.h"

namespace {

struct FakeDesktop {
    std::shared_ptr<FakeScreenSource> source;
    explicit FakeDesktop(bool canCapture = true) {
        source = std::make_shared<FakeScreenSource>(
            std::vector<ScreenInfo>{{1, QRect(0, 0, 320, 200), 1.0}, {2, QRect(320, 0, 160, 100), 2.0}}, canCapture);
        ScreenCaptureSource::set(source);
    }
    ~FakeDesktop() { ScreenCaptureSource::set(nullptr); }
};

struct Collector : CaptureOutputSampleBufferDelegate {
    std::mutex mutex;
    std::vector<SampleBufferPtr> frames;
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput*, const SampleBufferPtr& s,
                                                          CaptureConnection* c) override {
        std::lock_guard l(mutex);
        if (c && c->mediaType() == MediaType::Video) frames.push_back(s);
    }
    size_t count() {
        std::lock_guard l(mutex);
        return frames.size();
    }
};

}  // namespace

TEST(ScreenCapture, ASessionWithAScreenInputDeliversTheMovingDisplay) {
    FakeDesktop desktop;
    Collector collector;
    SerialQueue queue("VideoDataOutputWBQueue");
    auto session = CaptureSession::make();
    auto input = CaptureScreenInput::make(2);
    ASSERT_TRUE(input);
    EXPECT_FALSE(CaptureScreenInput::make(3)) << "no third display";
    input->setMinFrameDuration(MediaTime::make(1, 60));
    ASSERT_TRUE(session->canAddInput(input));
    session->addInput(input);
    auto output = CaptureVideoDataOutput::make();
    output->setSampleBufferDelegate(&collector, &queue);
    session->addOutput(output);
    session->startRunning();
    ASSERT_TRUE(pumpUntil([&] { return collector.count() >= 4; }));
    session->stopRunning();
    queue.sync([] {});
    const size_t atStop = collector.count();
    pumpFor(100);
    queue.sync([] {});
    EXPECT_EQ(collector.count(), atStop) << "nothing after the stop";

    std::lock_guard l(collector.mutex);
    const ScreenInfo second{2, QRect(320, 0, 160, 100), 2.0};
    for (size_t i = 0; i < collector.frames.size(); ++i) {
        const SampleBuffer& f = *collector.frames[i];
        ASSERT_EQ(f.image.size(), cv::Size(320, 200)) << "the display's pixels, twice its points";
        EXPECT_EQ(f.image.type(), CV_8UC4);
        EXPECT_EQ(f.image.at<cv::Vec4b>(150, 300), FakeScreenSource::patternPixel(second, 300, 150));
        if (i > 0) {
            EXPECT_GT(f.presentationTimeStamp.seconds(), collector.frames[i - 1]->presentationTimeStamp.seconds());
            EXPECT_NE(cv::norm(f.image, collector.frames[i - 1]->image, cv::NORM_INF), 0.0) << "the bar moves";
        }
    }
    // Times are the host's monotonic clock: not ahead of it, and not counted
    // from another clock's origin (the hour leaves room for any slow machine).
    const double now = hostTimeOf(std::chrono::steady_clock::now()).seconds();
    EXPECT_LE(collector.frames.back()->presentationTimeStamp.seconds(), now);
    EXPECT_GT(collector.frames.back()->presentationTimeStamp.seconds(), now - 3600);
}

TEST(ScreenCapture, ADisplayTakesThePlaceOfACameraAndStillsComeAtFullResolution) {
    FakeDesktop desktop;
    FakeCaptureBackend::setFakesOnly(true);
    FakeCaptureDeviceSetup cam;
    cam.fakeID = "cam";
    cam.localizedName = "Camera";
    cam.formats = {FakeCaptureBackend::makeFormat("yuvs", 64, 48)};
    auto device = FakeCaptureBackend::addDevice(cam);
    auto session = CaptureSession::make();
    auto screen = CaptureScreenInput::make(1);
    session->addInput(screen);
    EXPECT_FALSE(session->canAddInput(CaptureDeviceInput::deviceInputWithDevice(device)));
    EXPECT_FALSE(session->canAddInput(CaptureScreenInput::make(2))) << "one display at a time";
    session->removeInput(screen);
    EXPECT_TRUE(session->canAddInput(CaptureScreenInput::make(2)));
    FakeCaptureBackend::removeAll();

    const cv::Mat still = ScreenCapture::still(2);
    EXPECT_EQ(still.size(), cv::Size(320, 200));
    EXPECT_TRUE(ScreenCapture::canCapture());
    desktop.source->setFailing(true);
    EXPECT_TRUE(ScreenCapture::still(2).empty());
    FakeDesktop refused(false);
    EXPECT_FALSE(ScreenCapture::canCapture());
}

// The display server's source on a real X11 display: a region grab fetches the
// region's pixels into a frame of the whole display and leaves the rest black;
// a running capture told a region delivers such frames.
namespace {
// On a real X server: region grabs hold the display's pixels inside the
// region and black outside it, also in a frame used again after a grab of
// another region, and through shared memory where the server has it.
void checkRegionGrabsOfTheRealDisplay(bool sharedMemory) {
    QWidget red;
    red.setWindowFlag(Qt::FramelessWindowHint);
    red.setAutoFillBackground(true);
    QPalette p = red.palette();
    p.setColor(QPalette::Window, QColor(255, 0, 0));
    red.setPalette(p);
    red.setGeometry(100, 100, 300, 300);
    red.show();
    QtScreenSource source;
    const auto pixel = [](const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); };
    const cv::Vec4b redPixel(0, 0, 255, 255), black(0, 0, 0, 255);
    ASSERT_TRUE(pumpUntil([&] {
        const cv::Mat whole = source.grab(1);
        return !whole.empty() && pixel(whole, 120, 120) == redPixel && pixel(whole, 390, 390) == redPixel;
    }));
    const cv::Mat whole = source.grab(1);
    EXPECT_EQ(whole.size(), cv::Size(1600, 1000));

    struct Case {
        QRect region;
        QPoint inside, outside;
    } cases[] = {
        {QRect(150, 150, 100, 100), {200, 200}, {120, 120}},
        {QRect(-50, -50, 200, 200), {120, 120}, {200, 200}},  // partly off the display
        {QRect(380, 380, 500, 500), {390, 390}, {370, 370}},
    };
    for (const Case& c : cases) {
        const cv::Mat frame = source.grabRegion(1, c.region);
        ASSERT_EQ(frame.size(), whole.size()) << c.region.x();
        EXPECT_EQ(pixel(frame, c.inside.x(), c.inside.y()), redPixel) << c.region.x();
        EXPECT_EQ(pixel(frame, c.outside.x(), c.outside.y()), black) << c.region.x() << ": outside the region";
        // Inside the region the frame is the display's picture, pixel for pixel.
        const cv::Rect inside = cv::Rect(c.region.x(), c.region.y(), c.region.width(), c.region.height()) &
                                cv::Rect(0, 0, whole.cols, whole.rows);
        EXPECT_EQ(cv::norm(frame(inside), whole(inside), cv::NORM_INF), 0) << c.region.x();
    }
    EXPECT_EQ(source.grabsThroughSharedMemory(), sharedMemory);
    // A frame still held keeps its picture while the next grabs fill others.
    const cv::Mat held = source.grabRegion(1, cases[0].region);
    for (int i = 0; i < 4; ++i) source.grabRegion(1, cases[2].region);
    EXPECT_EQ(pixel(held, 200, 200), redPixel);
    EXPECT_EQ(pixel(held, 390, 390), black);

    auto region = std::make_shared<ScreenRegion>();
    region->set(QRect(150, 150, 100, 100));
    ScreenCapture capture(1);
    capture.setRegion(region);
    std::mutex m;
    cv::Mat last;
    capture.start([&](const SampleBufferPtr& s) {
        std::lock_guard l(m);
        last = s->image;
    });
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard l(m);
        return !last.empty();
    }));
    capture.stop();
    std::lock_guard l(m);
    EXPECT_EQ(pixel(last, 200, 200), redPixel);
    EXPECT_EQ(pixel(last, 120, 120), black);
}
}  // namespace

TEST(ScreenCapture, ARegionGrabFetchesOnlyThatPartOfTheRealDisplay) {
    if (!onPrivateXDisplay("ScreenCapture.ARegionGrabFetchesOnlyThatPartOfTheRealDisplay")) return;
    checkRegionGrabsOfTheRealDisplay(true);
}

TEST(ScreenCapture, WithoutSharedMemoryARegionGrabFetchesTheSamePixelsWithAPlainGetImage) {
    if (!onPrivateXDisplay("ScreenCapture.WithoutSharedMemoryARegionGrabFetchesTheSamePixelsWithAPlainGetImage",
                           {"-extension", "MIT-SHM"}))
        return;
    checkRegionGrabsOfTheRealDisplay(false);
}

// On a Wayland display the pictures come through the desktop portal: the
// running capture from its screen-cast stream (PipeWire), the still from its
// screenshot; the user's consent is asked once and its restore token kept in
// the user defaults for the next session; a closed dialog is a refusal.
namespace {
struct CollectedFrames {
    std::mutex mutex;
    cv::Mat last;
    int count = 0;
    void take(const SampleBufferPtr& s) {
        std::lock_guard l(mutex);
        last = s->image;
        ++count;
    }
    int frames() {
        std::lock_guard l(mutex);
        return count;
    }
};
}  // namespace

TEST(ScreenCapture, OnWaylandTheFramesComeThroughTheDesktopPortalOnlyWhileHeldAndTheStillFromItsScreenshot) {
    if (!inWaylandPortalSession(
            "ScreenCapture.OnWaylandTheFramesComeThroughTheDesktopPortalOnlyWhileHeldAndTheStillFromItsScreenshot",
            {.monitorsOnly = true}))
        return;
    TempHome home;
    UserDefaults::standard().reload();
    ASSERT_TRUE(ScreenCapture::onWayland());
    EXPECT_TRUE(ScreenCapture::canCapture()) << "the portal is there";
    const QRect whole(0, 0, kPortalDisplayWidth, kPortalDisplayHeight);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first hold" : "second hold");
        CollectedFrames frames;
        ScreenCapture capture(1);
        capture.start([&](const SampleBufferPtr& s) { frames.take(s); });
        // A running capture alone shares nothing.
        pumpFor(300);
        EXPECT_EQ(frames.frames(), 0);
        EXPECT_EQ(portalCalls().filter("Start").size(), round) << portalCalls().join(" | ").toStdString();
        std::optional<ScreenAccess> access;
        ScreenCapture::holdFrames([&](ScreenAccess a) { access = a; });
        ASSERT_TRUE(pumpUntil([&] { return access.has_value(); }));
        ASSERT_EQ(*access, ScreenAccess::Granted);
        EXPECT_EQ(ScreenCapture::framesShow(), ScreenFrames::UnplacedDisplay);
        ASSERT_TRUE(pumpUntil([&] { return frames.frames() >= 3; })) << portalCalls().join(" | ").toStdString();
        {
            std::lock_guard l(frames.mutex);
            ASSERT_EQ(frames.last.size(), cv::Size(kPortalDisplayWidth, kPortalDisplayHeight));
            std::string why;
            EXPECT_TRUE(showsColourBars(frames.last, whole, &why)) << why;
        }
        // The last release ends the stream at once, the capture still running.
        ScreenCapture::releaseFrames();
        ASSERT_TRUE(pumpUntil([&] { return portalCalls().filter("stream ended").size() == round + 1; }))
            << portalCalls().join(" | ").toStdString();
        EXPECT_EQ(portalCalls().filter("Close").size(), round + 1);
        capture.stop();
    }
    EXPECT_EQ(UserDefaults::standard().stringForKey(kScreenCastRestoreTokenKey), "overhead-test-restore-token");
    // The still comes from the screenshot call, with no stream.
    const cv::Mat still = ScreenCapture::still(1);
    ASSERT_EQ(still.size(), cv::Size(kPortalDisplayWidth, kPortalDisplayHeight));
    std::string why;
    EXPECT_TRUE(showsColourBars(still, whole, &why)) << why;
    const QStringList calls = portalCalls();
    const QStringList selects = calls.filter(QRegularExpression("^SelectSources"));
    ASSERT_EQ(selects.size(), 2) << calls.join(" | ").toStdString();
    EXPECT_EQ(selects[0], "SelectSources cursor_mode=2 multiple=false persist_mode=2 types=1");
    EXPECT_EQ(selects[1],
              "SelectSources cursor_mode=2 multiple=false persist_mode=2 restore_token=overhead-test-restore-token types=1");
    EXPECT_EQ(calls.filter("Screenshot").size(), 1);
    EXPECT_EQ(calls.filter("stream started").size(), 2);
}

TEST(ScreenCapture, OnWaylandAClosedPortalDialogIsDeclinedAndTheNextHoldAsksAgain) {
    if (!inWaylandPortalSession("ScreenCapture.OnWaylandAClosedPortalDialogIsDeclinedAndTheNextHoldAsksAgain",
                                {.refuseCast = true}))
        return;
    TempHome home;
    UserDefaults::standard().reload();
    // The load's question is not put to the portal: it would share the screen at once.
    std::optional<bool> answer;
    ScreenCapture::requestAccess([&](bool granted) { answer = granted; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(portalCalls().filter("CreateSession").isEmpty());
    for (int round = 1; round <= 2; ++round) {
        std::optional<ScreenAccess> access;
        ScreenCapture::holdFrames([&](ScreenAccess a) { access = a; });
        ASSERT_TRUE(pumpUntil([&] { return access.has_value(); }));
        EXPECT_EQ(*access, ScreenAccess::Declined);
        EXPECT_TRUE(ScreenCapture::canCapture()) << "a declined dialog is no missing portal";
        EXPECT_EQ(portalCalls().filter("Start").size(), round) << portalCalls().join(" | ").toStdString();
    }
    EXPECT_FALSE(portalCalls().contains("OpenPipeWireRemote")) << "no stream without consent";
    EXPECT_TRUE(UserDefaults::standard().stringForKey(kScreenCastRestoreTokenKey).isEmpty());
}
