// SPDX-License-Identifier: GPL-3.0-or-later
// The live view on an emulated USB camera: the whole window, from the start
// of its capture to the picture shown, with the requests that reach the camera.

#include "UsbRig.h"

#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <future>
#include <optional>

#include "devices/FindMyDevice2.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/LiveViewTestWindow.h"
#include "platform/HandOffClock.h"
#include "platform/Localized.h"
#include "platform/Storyboard.h"
#include "av/UvcTransport.h"
#include "av/VideoStream.h"
#include "control/CameraQueue.h"
#include "control/UVCController.h"
#include "menus/CameraToolbar.h"
#include "menus/DeviceMenu.h"
#include "menus/FocusMenu.h"
#include "menus/MenuTarget.h"
#include "menus/SliderMenus.h"
#include "support/MainThreadWatch.h"
#include "support/MediaProbe.h"
#include "support/MenuOpening.h"
#include "support/RecordedIndexes.h"
#include "support/TestSeams.h"
#include "ui_MainViewController.h"

using namespace usbtest;

namespace {

// The window's discovery threads wait from their start until the window is gone.
struct HeldHandOffWaits {
    HeldHandOffWaits() { holdHandOffWaits(true); }
    ~HeldHandOffWaits() { holdHandOffWaits(false); }
};

// The live view window with the test in the place of its discovery hand-off,
// which would otherwise start a camera it reads from the device registry (as
// an earlier test of the process left it) again while the test runs: the
// stream would go off and on, and the emulated camera count its pictures from
// 0 again. Its waits are held while the window loads, then cut from the window.
struct UsbLiveViewWindow : private HeldHandOffWaits, LiveViewTestWindow {
    UsbLiveViewWindow() {
        if (vc) vc->detachHandOffLink();
    }
};

TEST(UsbLiveView, StartsInTheChosenFormatAndShowsThePictureTheRightWayUp) {
    REQUIRE_USB_CAMERAS();
    setUvcBackend(nullptr);
    // The camera's current format is its first, 1920 x 1080; the live view asks for 640 x 480.
    uvcfx::Camera cam(setup(0, {{V4L2_PIX_FMT_MJPEG, 1920, 1080, {30}}, {V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}));
    UsbLiveViewWindow lv;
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
    EXPECT_EQ(wrongCorners(shown), "");
    FakeCaptureBackend::setFakesOnly(true);
}

TEST(UsbLiveView, ACameraThatHasNotAnsweredItsControlsStreamsAndItsMenusWaitForThem) {
    REQUIRE_USB_CAMERAS();
    setUvcBackend(nullptr);
    uvcfx::Camera cam(withBrightness(setup(0, {{V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}), 17));
    UsbLiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    FakeCaptureBackend::setFakesOnly(false);
    const auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    auto& g = gv();
    g.setNConnectionType(ConnectionType_USB);
    auto record = cameraRecord(dev, "R5N");
    record->nDeviceType = DeviceType_Supported;
    record->isSupportEU_Lamp = record->isSupportEU_Rotate = true;
    selectCamera(record);
    g.setStrApp_LiveView_Resolution("640 x 480");
    g.setIndexOfSelectedLamp_LiveView(2);
    cam.clearRequests();
    HeldControls held(cam, scaledDeadline(std::chrono::seconds(20)));

    MainThreadWatch watch;
    pumpFor(50);  // the watch's first tick
    lv.vc->hasVideo = true;
    lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->previewRenderCount() >= 3; }));
    EXPECT_LT(watch.longest, mainThreadPauseBound().count()) << "the main thread waited for the camera";
    EXPECT_EQ(wrongCorners(lv.vc->displayedPreview()), "");
    EXPECT_EQ(requestsStarting(cam, "S_FMT"), std::vector<std::string>{"S_FMT MJPG 640x480"}) << joined(cam.requests());
    EXPECT_TRUE(requestsStarting(cam, "XU SET_CUR").empty()) << "no control has been answered yet";
    const auto uvc = g.uvcSelectedVideo_LiveView();
    ASSERT_TRUE(uvc) << "the controller is there before the camera answers";
    EXPECT_FALSE(uvc->controlsRead());

    // The menus opened meanwhile wait for the camera's values, disabled; the
    // toolbar leaves out the buttons of controls the camera has not told of.
    auto* bright = openMenu(new SliderMenu(MenuTarget::liveView(), SliderMenu::Property::Brightness));
    auto* zoom = openMenu(new ZoomMenu(MenuTarget::liveView()));
    auto* focus = openMenu(new FocusMenu(MenuTarget::liveView()));
    auto* device = openMenu(new DeviceMenu(MenuTarget::liveView()));
    auto* toolbar = openMenu(new CameraToolbar(MenuTarget::liveView()));
    const std::pair<const char*, QWidget*> waiting[] = {
        {"brightness", bright->Slider}, {"its default", bright->Button_Default}, {"zoom", zoom->Slider_Zoom},
        {"auto focus", focus->CheckBox_AutoFocus}, {"power line", device->RadioButton_50Hz}};
    const auto allEnabled = [&] {
        return std::all_of(std::begin(waiting), std::end(waiting), [](const auto& w) { return w.second->isEnabled(); });
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [what, control] : waiting) EXPECT_FALSE(control->isEnabled()) << what;
        EXPECT_TRUE(toolbar->Button_Brightness->isHidden());
        pumpFor(100);
    }
    EXPECT_EQ(bright->TextField_CurrentValue->text(), "");
    EXPECT_EQ(zoom->TextField_Zoom->text(), "");

    held.release();
    ASSERT_TRUE(pumpUntil(allEnabled));
    EXPECT_TRUE(uvc->controlsRead());
    EXPECT_EQ(bright->Slider->value(), 17);
    EXPECT_EQ(bright->TextField_CurrentValue->text(), "17");
    EXPECT_EQ(zoom->Slider_Zoom->value(), 100);
    EXPECT_EQ(zoom->TextField_Zoom->text(), "100");
    EXPECT_TRUE(focus->CheckBox_AutoFocus->isChecked());
    EXPECT_TRUE(device->RadioButton_50Hz->isChecked());
    EXPECT_FALSE(toolbar->Button_Brightness->isHidden());
    EXPECT_FALSE(toolbar->Button_Backlight->isHidden());
    for (QWidget* menu : std::initializer_list<QWidget*>{zoom, focus, device, toolbar}) menu->close();
    // The family's start commands came first: the lamp and the camera's own rotation off.
    EXPECT_EQ(requestsStarting(cam, "XU SET_CUR"),
              (std::vector<std::string>{"XU SET_CUR unit 4 selector 5 00000900", "XU SET_CUR unit 4 selector 5 09000000",
                                        "XU SET_CUR unit 4 selector 5 00001a00", "XU SET_CUR unit 4 selector 5 1a000000"}))
        << joined(cam.requests());
    EXPECT_EQ(g.indexOfSelectedLamp_LiveView(), 0);
    EXPECT_GE(lv.vc->previewRenderCount(), 3);
    bright->close();
    lv.vc->captureSessionQueue()->sync([&] { lv.vc->m_CaptureSession_LiveView->stopRunning(); });
    FakeCaptureBackend::setFakesOnly(true);
}

// A camera outside this build's model table.
uvcfx::CameraSetup otherCamera(int w, int h, int node = 0, std::vector<uvcfx::Format> formats = {}) {
    uvcfx::CameraSetup s = setup(node, formats.empty() ? std::vector<uvcfx::Format>{{V4L2_PIX_FMT_MJPEG, w, h, {30}}} : formats);
    s.name = node == 0 ? "Other Camera" : "Other Camera " + std::to_string(node + 1);
    s.vendorID = 0x1234;
    s.productID = uint16_t(0x5678 + node);
    return s;
}

// How the live view leaves the camera it started, and where that camera's start stands then:
// its controller opened on the camera's queue with the hand-over still waiting for the main
// thread, or the start's first request held at the camera.
struct LeaveCase {
    const char* name;
    bool closeWindow;  // else another camera is chosen in the same window
    bool beforeHandOver;
};

// The live view's camera A, of the family whose start turns the lamp off, next to B.
struct TwoCameras {
    uvcfx::Camera a{otherCamera(640, 480, 0)}, b{otherCamera(640, 480, 1)};
    std::shared_ptr<MyVideo2> recordA, recordB;
    bool listed() {
        const auto devA = usbtest::listed(a.nodePath()), devB = usbtest::listed(b.nodePath());
        if (!devA || !devB) return false;
        recordA = cameraRecord(devA, "R5N");
        recordB = cameraRecord(devB, "R5N");
        for (const auto& r : {recordA, recordB}) {
            r->nDeviceType = DeviceType_Supported;
            r->isSupportEU_Lamp = r->isSupportEU_Rotate = true;
        }
        return true;
    }
    void showA(MainViewController* vc) {
        auto& g = gv();
        g.setNConnectionType(ConnectionType_USB);
        g.setArrayVideo_LiveView(makeList<MyVideo2>({recordA, recordB}));
        g.setIndexOfSelectedVideo_LiveView(0);
        g.setMySelectedVideo_LiveView(recordA);
        g.setStrApp_LiveView_Resolution("640 x 480");
        vc->hasVideo = true;
        vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    }
    void chooseB(MainViewController* vc) {
        gv().updateLiveViewSources([&](LiveViewSources& s) {
            s.video.deviceIndex = 1;
            s.video.device = recordB;
            s.video.format = nullptr;
        });
        vc->func_ChangeDevice_LiveView();
    }
};

// The camera shown starts as a first one does: its picture, its own controller read, its lamp command sent.
void expectCleanStart(MainViewController* vc, const uvcfx::Camera& cam, const std::shared_ptr<MyVideo2>& record) {
    const int64_t renders = vc->previewRenderCount();
    ASSERT_TRUE(pumpUntil([&] {
        const auto uvc = gv().uvcSelectedVideo_LiveView();
        return uvc && uvc->controlsRead() && CameraQueue::of(0).isIdle() && vc->previewRenderCount() >= renders + 3;
    }));
    EXPECT_EQ(gv().uvcSelectedVideo_LiveView()->deviceLocationID(), uvcLocationIDForUniqueID(record->strUniqueID.toStdString()));
    EXPECT_FALSE(requestsStarting(cam, "XU SET_CUR").empty()) << joined(cam.requests());
    EXPECT_EQ(wrongCorners(vc->displayedPreview()), "");
}

TEST(UsbLiveView, LeftWhileItsCameraHasNotAnsweredNothingMoreReachesThatCameraAndTheNextStartIsClean) {
    REQUIRE_USB_CAMERAS();
    setUvcBackend(nullptr);
    const LeaveCase cases[] = {{"window closed, controller not yet handed over", true, true},
                               {"window closed, first request held", true, false},
                               {"camera changed, controller not yet handed over", false, true},
                               {"camera changed, first request held", false, false}};
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoCameras cams;
        std::optional<UsbLiveViewWindow> lv(std::in_place);
        ASSERT_TRUE(lv->vc);
        FakeCaptureBackend::setFakesOnly(false);
        ASSERT_TRUE(cams.listed());
        std::optional<HeldControls> held(std::in_place, cams.a, scaledDeadline(std::chrono::seconds(20)));
        cams.showA(lv->vc);
        if (c.beforeHandOver) {
            // The main thread does not turn meanwhile: once a task queued after the start has
            // run, the controller is open and its hand-over waits for the main thread.
            auto opened = std::make_shared<std::promise<void>>();
            CameraQueue::of(0).send([opened] { opened->set_value(); });
            ASSERT_EQ(opened->get_future().wait_for(scaledDeadline(std::chrono::seconds(10))), std::future_status::ready);
            ASSERT_FALSE(gv().uvcSelectedVideo_LiveView());
        } else {
            ASSERT_TRUE(pumpUntil([&] { return cams.a.controlRequests() >= 1; }));
            ASSERT_TRUE(gv().uvcSelectedVideo_LiveView());
        }
        const uint32_t requestsWhenLeft = cams.a.controlRequests();
        if (c.closeWindow)
            lv->window->close();
        else
            cams.chooseB(lv->vc);
        held.reset();
        ASSERT_TRUE(pumpUntil([] { return CameraQueue::of(0).isIdle(); }));
        pumpFor(100);
        EXPECT_EQ(cams.a.controlRequests(), requestsWhenLeft) << "a request reached the camera after the view left it";
        if (c.closeWindow) {
            EXPECT_FALSE(gv().uvcSelectedVideo_LiveView()) << "a controller was stored after the view went";
            lv.reset();
            lv.emplace();
            ASSERT_TRUE(lv->vc);
            FakeCaptureBackend::setFakesOnly(false);
            cams.a.clearRequests();
            cams.showA(lv->vc);
            expectCleanStart(lv->vc, cams.a, cams.recordA);
        } else {
            expectCleanStart(lv->vc, cams.b, cams.recordB);
        }
        lv->vc->captureSessionQueue()->sync([&] { lv->vc->m_CaptureSession_LiveView->stopRunning(); });
        FakeCaptureBackend::setFakesOnly(true);
    }
}

TEST(UsbLiveView, ASecondCameraShowsAsPictureInPictureTheRightWayUpUntilSwitchedOff) {
    REQUIRE_USB_CAMERAS();
    setUvcBackend(nullptr);
    // A 16:9 main camera and a 4:3 inset camera, so each picture tells its camera.
    uvcfx::Camera mainCam(otherCamera(1280, 720, 0));
    uvcfx::Camera insetCam(otherCamera(640, 480, 1));
    UsbLiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    auto* ui = vc->outlets();
    FakeCaptureBackend::setFakesOnly(false);
    const auto mainDev = listed(mainCam.nodePath()), insetDev = listed(insetCam.nodePath());
    ASSERT_TRUE(mainDev && insetDev);
    // Settings -> PIP has picked the second camera.
    auto main = cameraRecord(mainDev), inset = cameraRecord(insetDev);
    auto& g = gv();
    g.setArrayVideo_LiveView(makeList<MyVideo2>({main, inset}));
    g.setIndexOfSelectedVideo_LiveView(0);
    g.setMySelectedVideo_LiveView(main);
    g.setArrayVideo_LiveViewPIP(makeList<MyVideo2>({main, inset}));
    g.setIndexOfSelectedVideo_LiveViewPIP(1);
    g.setMySelectedVideo_LiveViewPIP(inset);
    g.setStrApp_LiveView_Resolution("1280 x 720");
    lv.window->resize(1280, 800);
    vc->hasVideo = true;
    vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    ASSERT_TRUE(pumpUntil([&] { return vc->previewRenderCount() >= 3; }, 15000));
    EXPECT_TRUE(requestsStarting(insetCam, "STREAMON").empty()) << "the inset camera streams only once asked";

    // The start made the inset's session and chose its camera's format.
    ASSERT_TRUE(pumpUntil([&] { return vc->m_CaptureSession_LiveViewPIP && g.mySelectedVideoFormat_LiveViewPIP(); }));
    // The picture-in-picture button.
    BarButton* button = ui->Button_PIP;
    button->setButtonState(3);
    vc->Button_LSide_PIP_click(button);
    vc->m_CaptureSessionQueue_LiveViewPIP->sync([] {});
    ASSERT_TRUE(vc->isLiveViewPIP_ON);
    ASSERT_TRUE(pumpUntil([&] { return vc->pipRenderCount() >= 3 && !vc->nsImage_LiveViewPIP.isNull(); }, 15000));
    pumpFor(50);
    {
        std::lock_guard l(vc->lock());
        EXPECT_EQ(vc->ciImageVPIP_Stream.size(), cv::Size(640, 480)) << "the inset shows the second camera";
    }
    EXPECT_EQ(requestsStarting(insetCam, "S_FMT"), std::vector<std::string>{"S_FMT MJPG 640x480"}) << joined(insetCam.requests());
    EXPECT_EQ(requestsStarting(insetCam, "STREAMON").size(), 1u) << joined(insetCam.requests());

    // What the window shows: the main picture and, over it, the inset, each the right way up.
    const QImage shownMain = vc->displayedPreview();
    ASSERT_FALSE(shownMain.isNull());
    EXPECT_EQ(wrongCorners(shownMain), "") << "main picture";
    EXPECT_NEAR(double(shownMain.width()) / shownMain.height(), 16.0 / 9.0, 0.03);
    QLabel* view = ui->ImageView_LiveViewPIP;
    ASSERT_FALSE(view->isHidden());
    EXPECT_NEAR(double(view->width()) / view->height(), 4.0 / 3.0, 0.05);
    // The inset's view as it draws itself (the top bar, shown under the pointer, may lie over it).
    EXPECT_EQ(wrongCorners(view->grab().toImage()), "") << "inset as shown";
    const QPoint insetAt = view->mapTo(vc, QPoint(0, 0));
    EXPECT_TRUE(vc->rect().contains(QRect(insetAt, view->size()))) << "the inset lies inside the window";

    // Switched off: the inset goes, and its camera stops streaming.
    button->setButtonState(0);
    vc->Button_LSide_PIP_click(button);
    vc->m_CaptureSessionQueue_LiveViewPIP->sync([] {});
    EXPECT_FALSE(vc->isLiveViewPIP_ON);
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(pumpUntil([&] { return !insetCam.streaming(); })) << joined(insetCam.requests());
    EXPECT_TRUE(mainCam.streaming());
    FakeCaptureBackend::setFakesOnly(true);
}

// The device registry as a search that found a supported camera on the port
// leaves it: the window's own discovery is finished as the window loads.
struct FoundBefore {
    FoundBefore() {
        uvcfx::Camera supported(setup(0, {{V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}));
        FakeCaptureBackend::setFakesOnly(false);
        gv().setNConnectionType(ConnectionType_USB);
        FindMyDevice2::sharedInstance()->findDevices(ConnectionType_USB);
        gv().setIsFindDevicesFinish(true);
        FakeCaptureBackend::setFakesOnly(true);
    }
};

// The live view showing an emulated camera in `w` x `h`, ready to record.
struct UsbLiveView {
    FoundBefore found;
    uvcfx::Camera camera;
    UsbLiveViewWindow lv;
    SeamScope seams;
    UsbLiveView(int w, int h, std::vector<uvcfx::Format> formats = {}) : camera(otherCamera(w, h, 0, std::move(formats))) {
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
    // The capture side's losses while the recording runs (printed below).
    const auto stream = VideoStream::forDevice(listed(v.camera.nodePath()));
    const auto output = v.lv.vc->mainCapture_.videoOutput;
    ASSERT_TRUE(stream && output);
    const uint32_t noBufferBefore = v.camera.picturesWithoutBuffer();
    const VideoStream::Losses lostBefore = stream->losses();
    const int64_t lateBefore = output->discardedSampleCount();
    LogCapture log;
    const int64_t rendersBefore = v.lv.vc->previewRenderCount();
    v.lv.vc->Button_Record_click();
    ASSERT_EQ(v.lv.vc->writeState(), WriteState_Recording);
    // The seconds asked, and a dozen pictures rendered however slowly this build renders.
    ASSERT_TRUE(pumpUntil([&] {
        return v.lv.vc->recorder()->durationSeconds() >= uint64_t(seconds) && v.lv.vc->previewRenderCount() >= rendersBefore + 12;
    }, 60000 + seconds * 2000));
    const uint32_t noBuffer = v.camera.picturesWithoutBuffer() - noBufferBefore;
    const VideoStream::Losses lostAfter = stream->losses();
    const int64_t late = output->discardedSampleCount() - lateBefore;
    v.lv.vc->Button_StopRecord_click();
    ASSERT_TRUE(v.lv.vc->recorder()->waitUntilFinished(std::chrono::seconds(60)));
    pumpUntil([] { return true; });
    const RecordedIndexes r = recordedIndexes(gv().stringOfPath_Output() + "/Record_0000.mp4", cv::Size(640, 360));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.unreadable, 0);
    ASSERT_GT(r.indexes.size(), 10u);
    EXPECT_EQ(r.repeated(), 0) << "a picture was written twice";
    EXPECT_EQ(r.backwards(), 0) << r.whereBackwards();
    EXPECT_EQ(requestsStarting(v.camera, "STREAMON").size(), 1u) << joined(v.camera.requests());
    // The render road leaves out a picture a slow machine could not render in time (a newer
    // one takes its place), so how many depends on the machine: bench/usb_recording.sh
    // counts them beside busy loops. The capture side's own losses are the capture suite's.
    const int span = int(r.indexes.back() - r.indexes.front()) + 1;
    std::fprintf(stderr, "recording %dx%d: %zu pictures, %d repeated, %d skipped, %d backwards, of %d the camera sent between\n",
                 width, height, r.indexes.size(), r.repeated(), r.skipped(), r.backwards(), span);
    // Where pictures were lost on the capture side while it ran: the camera without a free
    // buffer (its own count, and the sequence gaps the stream saw), the decoder behind, and
    // the video output's late pictures replaced before the live view took them; then the
    // recorder's own count of those left out after the capture side.
    std::fprintf(stderr, "capture side: camera without buffer %u (stream saw %lld), decoder behind %lld, undecodable %lld, "
                 "late at the video output %lld\n",
                 noBuffer, (long long)(lostAfter.withoutBuffer - lostBefore.withoutBuffer),
                 (long long)(lostAfter.decoderBehind - lostBefore.decoderBehind),
                 (long long)(lostAfter.undecodable - lostBefore.undecodable), (long long)late);
    if (const std::string leftOut = picturesLeftOutLine(log); !leftOut.empty())
        std::fprintf(stderr, "recorder: %s\n", leftOut.c_str());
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
    standInSearchSheet();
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

// The formats a camera's modes give the menus: packed YUV only at a size
// without another format (the camera's only road there), never a mode the
// capture cannot turn into a picture.
TEST(UsbLiveView, UncompressedModesAreListedWhereNoOtherFormatHasTheirSize) {
    REQUIRE_USB_CAMERAS();
    FakeCaptureBackend::setFakesOnly(false);
    uvcfx::Camera cam(otherCamera(0, 0, 0,
                                  {{V4L2_PIX_FMT_MJPEG, 1280, 720, {30}},
                                   {V4L2_PIX_FMT_YUYV, 1280, 720, {10}},
                                   {V4L2_PIX_FMT_YUYV, 640, 480, {30}},
                                   {V4L2_PIX_FMT_UYVY, 320, 240, {30}},
                                   {V4L2_PIX_FMT_H264, 1920, 1080, {30}}}));
    const auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    std::vector<std::string> rows;
    for (const auto& f : listItems(FindMyDevice2::sharedInstance()->findDeviceFormats(dev)))
        rows.push_back(fourCCString(f->codeType).toStdString() + " " + f->strDisplayDescription.toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"dmb1 1280 x 720", "yuvs 640 x 480", "2vuy 320 x 240"}));
    FakeCaptureBackend::setFakesOnly(true);
}

// A camera that offers only uncompressed modes (older and cheaper cameras)
// is shown the right way up and records.
TEST(UsbLiveView, AnUncompressedOnlyCameraShowsAndRecords) {
    REQUIRE_USB_CAMERAS();
    struct Case {
        const char* what;
        uint32_t fourcc;
    } cases[] = {{"YUYV", V4L2_PIX_FMT_YUYV}, {"UYVY", V4L2_PIX_FMT_UYVY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UsbLiveView v(640, 480, {{c.fourcc, 640, 480, {30}}, {c.fourcc, 320, 240, {30}}});
        ASSERT_TRUE(v.ready());
        EXPECT_EQ(listCount(gv().arrayMySelectedVideoFormats_LiveView()), 2u);
        EXPECT_EQ(requestsStarting(v.camera, "S_FMT"), std::vector<std::string>{std::string("S_FMT ") + c.what + " 640x480"})
            << joined(v.camera.requests());
        const QImage shown = v.lv.vc->displayedPreview();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(wrongCorners(shown), "");
        EXPECT_TRUE(v.lv.vc->findChild<QWidget*>("ProgressIndicator_Waiting")->isHidden());

        setRecordingSettings();
        v.lv.vc->Button_Record_click();
        ASSERT_EQ(v.lv.vc->writeState(), WriteState_Recording);
        ASSERT_TRUE(pumpUntil([&] { return v.lv.vc->recorder()->durationSeconds() >= 2; }, 60000));
        v.lv.vc->Button_StopRecord_click();
        ASSERT_TRUE(v.lv.vc->recorder()->waitUntilFinished(std::chrono::seconds(60)));
        pumpUntil([] { return true; });
        const QString movie = gv().stringOfPath_Output() + "/Record_0000.mp4";
        const ProbedFile f = probeMedia(movie);
        const ProbedStream* video = f.stream("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->width, 640);
        EXPECT_EQ(video->height, 480);
        EXPECT_GT(video->frames, 10);
        const RecordedIndexes r = recordedIndexes(movie, cv::Size(640, 480));
        ASSERT_TRUE(r.read);
        EXPECT_GT(r.indexes.size(), 10u) << "the camera's own pictures";
        EXPECT_EQ(r.backwards(), 0) << r.whereBackwards();
        EXPECT_EQ(requestsStarting(v.camera, "STREAMON").size(), 1u) << joined(v.camera.requests());
        EXPECT_TRUE(v.seams.alerts->shown().empty());
    }
}

// A camera none of whose modes the capture can turn into a picture: the user
// is told at once, and no spinner waits for a picture that never comes.
TEST(UsbLiveView, ACameraWithoutAUsableFormatIsToldAndLeavesNoSpinner) {
    REQUIRE_USB_CAMERAS();
    uvcfx::Camera cam(otherCamera(0, 0, 0, {{V4L2_PIX_FMT_H264, 1920, 1080, {30}}}));
    UsbLiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    SeamScope seams;
    setUvcBackend(nullptr);
    FakeCaptureBackend::setFakesOnly(false);
    const auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    selectCamera(cameraRecord(dev, "Invalid"));
    LogCapture log;
    lv.vc->hasVideo = true;
    lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    ASSERT_TRUE(pumpUntil([&] { return !seams.alerts->shown().empty(); }));
    const Alert a = seams.alerts->shown().front();
    EXPECT_EQ(a.messageText, Localized("Camera_NoUsableFormat"));
    EXPECT_EQ(a.informativeText, Localized("Camera_NoUsableFormat_Info").arg(dev->localizedName));
    EXPECT_TRUE(log.contains("<* " + dev->localizedName.toStdString() + " offers no format the live view can show *>"));
    pumpFor(300);
    EXPECT_TRUE(lv.vc->findChild<QWidget*>("ProgressIndicator_Waiting")->isHidden());
    EXPECT_FALSE(cam.streaming());
    EXPECT_TRUE(requestsStarting(cam, "STREAMON").empty()) << joined(cam.requests());
    FakeCaptureBackend::setFakesOnly(true);
}

}  // namespace
