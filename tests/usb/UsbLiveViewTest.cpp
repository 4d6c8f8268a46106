// The live view on an emulated USB camera: the whole window, from the start
// of its capture to the picture shown, with the requests that reach the camera.

#include "UsbRig.h"

#include <QImage>
#include <QLabel>

#include "liveview/LiveViewTestWindow.h"
#include "platform/Localized.h"
#include "platform/Storyboard.h"
#include "platform/UvcTransport.h"
#include "support/MediaProbe.h"
#include "support/RecordedIndexes.h"
#include "support/TestSeams.h"

using namespace usbtest;

namespace {

bool nearColour(QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) < 70 && std::abs(qGreen(c) - g) < 70 && std::abs(qBlue(c) - b) < 70;
}

TEST(UsbLiveView, StartsInTheChosenFormatAndShowsThePictureTheRightWayUp) {
    REQUIRE_USB_CAMERAS();
    setUvcBackend(nullptr);
    // The camera's current format is its first, 1920 x 1080; the live view asks for 640 x 480.
    uvcfx::Camera cam(setup(0, {{V4L2_PIX_FMT_MJPEG, 1920, 1080, {30}}, {V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}));
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    FakeCaptureBackend::setFakesOnly(false);
    const auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    cam.clearRequests();
    auto record = cameraRecord(dev, "R5N");
    record->isSupportEU_Lamp = record->isSupportEU_Rotate = true;
    selectCamera(record);
    gv().setStrApp_LiveView_Resolution("640 x 480");
    lv.vc->hasVideo = true;
    lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->previewRenderCount() >= 3; }));

    const auto log = cam.requests();
    EXPECT_EQ(requestsStarting(cam, "S_FMT"), std::vector<std::string>{"S_FMT MJPG 640x480"}) << joined(log);
    EXPECT_EQ(requestsStarting(cam, "STREAMON").size(), 1u) << "streamed once in the old format first\n" << joined(log);
    EXPECT_EQ(requestsStarting(cam, "STREAMOFF").size(), 0u) << joined(log);
    // The R5N family's start reads the lamp and the camera's rotation through the extension unit.
    EXPECT_FALSE(requestsStarting(cam, "XU SET_CUR unit 4 selector 5 00000900").empty()) << joined(log);

    const QImage shown = lv.vc->displayedPreview();
    ASSERT_FALSE(shown.isNull());
    const int w = shown.width(), h = shown.height(), m = std::max(2, h / 16);
    EXPECT_TRUE(nearColour(shown.pixel(m, m), 255, 0, 0)) << "top left";
    EXPECT_TRUE(nearColour(shown.pixel(w - 1 - m, m), 0, 255, 0)) << "top right";
    EXPECT_TRUE(nearColour(shown.pixel(m, h - 1 - m), 0, 0, 255)) << "bottom left";
    EXPECT_TRUE(nearColour(shown.pixel(w - 1 - m, h - 1 - m), 255, 255, 255)) << "bottom right";
    FakeCaptureBackend::setFakesOnly(true);
}

// A camera outside this build's model table: the live view's own device search, which
// runs while the test does, leaves it to the test.
uvcfx::CameraSetup otherCamera(int w, int h) {
    uvcfx::CameraSetup s = setup(0, {{V4L2_PIX_FMT_MJPEG, w, h, {30}}});
    s.name = "Other Camera";
    s.vendorID = 0x1234;
    s.productID = 0x5678;
    return s;
}

// The live view showing an emulated camera in `w` x `h`, ready to record.
struct UsbLiveView {
    uvcfx::Camera camera;
    LiveViewTestWindow lv;
    SeamScope seams;
    UsbLiveView(int w, int h) : camera(otherCamera(w, h)) {
        if (!lv.vc) return;
        setUvcBackend(nullptr);
        FakeCaptureBackend::setFakesOnly(false);
        const auto dev = listed(camera.nodePath());
        if (!dev) return;
        selectCamera(cameraRecord(dev, "Invalid"));
        gv().setStrApp_LiveView_Resolution(QString("%1 x %2").arg(w).arg(h));
        lv.vc->hasVideo = true;
        lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
        pumpUntil([&] { return lv.vc->previewRenderCount() >= 3; }, 15000);
    }
    ~UsbLiveView() { FakeCaptureBackend::setFakesOnly(true); }
    bool ready() const { return lv.vc && lv.vc->previewRenderCount() >= 3; }
};

void setRecordingSettings() {
    auto& g = gv();
    g.setStrSettings_Recording_OutputFormat_Current("1");  // MP4
    g.setStrSettings_Recording_VideoQuality_Current("1");
    g.setStrSettings_Recording_FileNameSettings_Prefix_Current("Record_");
    g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    g.setStrSettings_Recording_EnableMicrophone_Current("0");
}

// bench/usb_recording.sh runs it longer, larger and beside busy loops.
int envNumber(const char* name, int fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

TEST(UsbLiveView, ARecordingHoldsEachPictureOfTheCameraOnceInOrder) {
    REQUIRE_USB_CAMERAS();
    const int seconds = envNumber("OVERHEAD_USB_RECORD_SECONDS", 3);
    const int width = envNumber("OVERHEAD_USB_RECORD_WIDTH", 1280), height = width * 9 / 16;
    UsbLiveView v(width, height);
    ASSERT_TRUE(v.ready());
    setRecordingSettings();
    v.lv.vc->Button_Record_click();
    ASSERT_EQ(v.lv.vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return v.lv.vc->recorder()->durationSeconds() >= uint64_t(seconds); }, 60000 + seconds * 2000));
    v.lv.vc->Button_StopRecord_click();
    ASSERT_TRUE(v.lv.vc->recorder()->waitUntilFinished(std::chrono::seconds(60)));
    pumpUntil([] { return true; });
    const RecordedIndexes r = recordedIndexes(gv().stringOfPath_Output() + "/Record_0000.mp4", cv::Size(640, 360));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.unreadable, 0);
    ASSERT_GT(r.indexes.size(), 10u);
    EXPECT_EQ(r.repeated(), 0) << "a picture was written twice";
    EXPECT_EQ(r.backwards(), 0);
    // The render road leaves out a picture a slow machine could not render in time (a newer
    // one takes its place), so how many depends on the machine: bench/usb_recording.sh
    // counts them beside busy loops. The capture side's own losses are the capture suite's.
    const int span = int(r.indexes.back() - r.indexes.front()) + 1;
    std::fprintf(stderr, "recording %dx%d: %zu pictures, %d repeated, %d skipped, %d backwards, of %d the camera sent between\n",
                 width, height, r.indexes.size(), r.repeated(), r.skipped(), r.backwards(), span);
    // Neither the camera nor the start failed (a writer too slow for a sanitized build may say so).
    for (const Alert& a : v.seams.alerts->shown()) {
        EXPECT_NE(a.messageText, Localized("Recording_EndedWithCamera")) << a.informativeText.toStdString();
        EXPECT_NE(a.messageText, Localized("Recording_CannotStart")) << a.informativeText.toStdString();
    }
}

TEST(UsbLiveView, UnpluggedWhileRecordingTheMovieIsKeptAndTheUserToldAndThePlugBackIsFound) {
    REQUIRE_USB_CAMERAS();
    UsbLiveView v(640, 480);
    ASSERT_TRUE(v.ready());
    // The device search the unplug opens is a stand-in here.
    Storyboard::registerSegue(
        "FindDevices_Segue",
        [](QWidget* sender) -> QWidget* {
            auto* w = new QWidget(sender ? sender->window() : nullptr, Qt::Window);
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        },
        Storyboard::Presentation::Sheet);
    setRecordingSettings();
    auto* vc = v.lv.vc.data();
    vc->Button_Record_click();
    ASSERT_EQ(vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return vc->recorder()->durationSeconds() >= 1; }, 60000));
    v.camera.unplug();
    ASSERT_TRUE(pumpUntil([&] { return vc->writeState() != WriteState_Recording; }));
    ASSERT_TRUE(vc->recorder()->waitUntilFinished(std::chrono::seconds(60)));
    ASSERT_TRUE(pumpUntil([&] { return !v.seams.alerts->shown().empty(); }));
    const QString movie = gv().stringOfPath_Output() + "/Record_0000.mp4";
    EXPECT_EQ(v.seams.alerts->shown().back().messageText, Localized("Recording_EndedWithCamera"));
    // Its first line says where the movie is (a line on pictures left out may follow).
    EXPECT_EQ(v.seams.alerts->shown().back().informativeText.section('\n', 0, 0), movie);
    const ProbedFile f = probeMedia(movie);
    ASSERT_TRUE(f.stream("video"));
    EXPECT_GT(f.stream("video")->duration, 0.9);
    EXPECT_FALSE(listed(v.camera.nodePath()));
    // Plugged back, the camera is listed and streams again.
    v.camera.plug();
    const auto again = listed(v.camera.nodePath());
    ASSERT_TRUE(again);
    VideoRig rig(again);
    rig.session->startRunning();
    EXPECT_TRUE(rig.collector.waitFor(3));
}

}  // namespace
