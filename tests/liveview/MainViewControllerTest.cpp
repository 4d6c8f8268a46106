// SPDX-License-Identifier: GPL-3.0-or-later
// The live-view window with fake cameras: loading, the first picture, the
// frame slot, format choice, camera family settings and what happens when
// the window goes away.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>

#include <future>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "control/CameraQueue.h"
#include "control/UVCController.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "media/CameraRoad.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "av/UvcTransport.h"
#include "support/TestSeams.h"
#include "support/ScopedValue.h"
#include "support/TestUtil.h"
#include "ui_MainViewController.h"
#include "LiveViewTestWindow.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Used both for the fake UVC camera of FamilySettings and for the unique ID of the capture device
// in its test, so the two describe one camera. Change it here and both follow.
constexpr uint32_t kLocation = 0x02140000;

using LiveViewWindow = LiveViewTestWindow;

// The localized name is derived from `id`, while `uniqueID` is passed on as given. Tests don't
// remove the device themselves: the destructor of LiveViewTestWindow calls removeAll().
CaptureDevicePtr addFakeCamera(const QString& id, const QString& uniqueID, std::vector<CaptureDeviceFormat> formats) {
    FakeCaptureDeviceSetup setup;
    setup.fakeID = id;
    setup.uniqueID = uniqueID;
    setup.localizedName = "Document Camera " + id;
    setup.formats = std::move(formats);
    return FakeCaptureBackend::addDevice(setup);
}

// Only the size is filled in, which is enough for the comparison between a frame and the chosen
// format.
std::shared_ptr<MyVideoFormat2> formatOf(int w, int h) {
    auto f = std::make_shared<MyVideoFormat2>();
    f->width = w;
    f->height = h;
    return f;
}

// cv::Mat takes rows before columns, hence (h, w). `colour` is in BGRA order, so {0, 0, 255, 255}
// is red. Every frame carries the same time stamp, so tests tell frames apart by colour or size,
// not by time.
SampleBufferPtr frameOf(int w, int h, cv::Scalar colour) {
    auto s = std::make_shared<SampleBuffer>();
    s->image = cv::Mat(h, w, CV_8UC4, colour);
    s->presentationTimeStamp = MediaTime::make(7, 30);
    s->duration = MediaTime::make(1, 30);
    return s;
}

// Colour of the preview picture at a point of the picture (fractions of its size), seen in a window grab.
QColor previewPixel(MainViewController* vc, double fx, double fy) {
    // The whole controller is grabbed and the label's point is mapped into it, so the pixel is
    // what the window shows at that spot, after scrolling and clipping, and not the label's own
    // picture.
    const QImage grab = vc->grab().toImage();
    QLabel* view = vc->findChild<QLabel*>("ImageView_RenderPreview_LiveView");
    const QPoint at = view->mapTo(vc, QPoint(int(view->width() * fx), int(view->height() * fy)));
    return grab.pixelColor(at);
}

// The vector is indexed in BGRA order and alpha is ignored. The tolerance is inclusive and applies
// to each channel by itself: with 24, a blue of 231 matches 255 and 230 does not.
bool near(const QColor& a, const cv::Vec4b& bgra, int tolerance = 24) {
    return std::abs(a.blue() - bgra[0]) <= tolerance && std::abs(a.green() - bgra[1]) <= tolerance &&
           std::abs(a.red() - bgra[2]) <= tolerance;
}

}  // namespace

TEST(LiveViewWindow, LoadsAndShowsTheFakeCameraPattern) {
    // Must exist before the window: the lines checked below are logged while the constructor loads
    // it.
    LogCapture log;
    LiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    // The window helper stored -1 just before the load, so a 0 here comes from the load itself.
    EXPECT_TRUE(log.contains("< ConnectionType: 0 >")) << "the loader took it from App/StartConnectionType";
    EXPECT_TRUE(log.contains("<* VM_viewWillAppear *>"));
    EXPECT_EQ(gv().nMainMode(), MainMode_LiveView);
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("event_MenuV_ZoomIn"), 1u);
    EXPECT_TRUE(lv.vc->isTimerRunning());
    EXPECT_TRUE(lv.vc->isKeyboardListening());
    EXPECT_EQ(lv.outlet<QLabel>("Label_StopMotion_Counting")->text(), "0 / 0");
    EXPECT_TRUE(lv.vc->recordingFrameSize().empty()) << "no frame-size memory at load";

    // The wanted 320 x 180 is second in the list, so index 1 below shows that the remembered text
    // was used and not simply the first format.
    auto cam = addFakeCamera("lv-main", "fake:lv-main",
                             {FakeCaptureBackend::makeFormat("dmb1", 640, 360, 60, 60),
                              FakeCaptureBackend::makeFormat("dmb1", 320, 180, 60, 60)});
    selectCamera(cameraRecord(cam, "Invalid"));
    gv().setStrApp_LiveView_Resolution("320 x 180");
    lv.vc->hasVideo = true;
    lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    // These two checks come before the event loop is pumped again; the pictures are awaited only
    // in the pumpUntil below.
    EXPECT_FALSE(lv.outlet<QProgressBar>("ProgressIndicator_Waiting")->isHidden()) << "waiting for the first picture";
    EXPECT_FALSE(lv.outlet<QWidget>("Button_Mask")->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->previewRenderCount() >= 3; }));
    EXPECT_EQ(gv().indexOfSelectedVideoFormat_LiveView(), 1);
    EXPECT_TRUE(lv.outlet<QProgressBar>("ProgressIndicator_Waiting")->isHidden());
    EXPECT_TRUE(lv.outlet<QWidget>("Button_Mask")->isEnabled());
    EXPECT_EQ(CaptureDeviceConfiguration::activeFormat(cam)->width, 320);

    // Fit: the 16:9 picture fills the width of the preview and sits in its middle.
    const QSize clip = lv.outlet<QScrollArea>("ScrollView_RenderPreview_LiveView")->viewport()->size();
    const QImage shown = lv.vc->displayedPreview();
    // The picture is as wide as the viewport unless its height limits it first. A viewport 360
    // high allows 360 * 16 / 9 = 640. Subtracting 1e-3 keeps a rounding error such as 640.0000001
    // from being raised to 641, while a true fraction is still rounded up: height 361 gives
    // 641.78, so 642.
    EXPECT_EQ(shown.width(), std::min(clip.width(), int(std::ceil(clip.height() * 16.0 / 9 - 1e-3))));
    // The grab shows the pattern: bars left to right in the upper part.
    const auto& bars = testPatternBarColours();
    for (int bar : {1, 3, 5, 6}) {
        // The pattern has eight bars of equal width, so adding a half aims at the middle of a bar:
        // bar 1 is probed at 1.5 / 8 = 0.1875 of the width, well away from the blended edges.
        const QColor c = previewPixel(lv.vc, (bar + 0.5) / 8.0, 0.5);
        EXPECT_TRUE(near(c, bars[size_t(bar)])) << bar << ": " << c.name().toStdString();
    }
    // Zoom 2 keeps the centre: bars 2..5 now fill the picture.
    gv().setFZoomValue_LiveView(2.0f);
    const int64_t before = lv.vc->previewRenderCount();
    // Two more renders are awaited because the first could have been under way with the old zoom.
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->previewRenderCount() >= before + 2; }));
    // At zoom 2 the picture covers 0.25 to 0.75 of the source. Position 0.1 is then 0.25 + 0.05 =
    // 0.30 of the source, and 0.30 * 8 = 2.4 falls in bar 2; position 0.9 is 0.70, and 5.6 falls
    // in bar 5.
    EXPECT_TRUE(near(previewPixel(lv.vc, 0.1, 0.4), bars[2]));
    EXPECT_TRUE(near(previewPixel(lv.vc, 0.9, 0.4), bars[5]));

    // Leaving the window stops the capture and everything that ran for it.
    auto stream = VideoStream::forDevice(cam);
    EXPECT_TRUE(stream->isStreaming());
    lv.window->close();
    // The QPointer becomes null only once the window is destroyed, so the event loop has to run
    // before the observer count is checked.
    ASSERT_TRUE(pumpUntil([&] { return lv.window.isNull(); }));
    EXPECT_TRUE(pumpUntil([&] { return !stream->isStreaming(); }));
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("event_MenuV_ZoomIn"), 0u);
    // A key press after the controller went away reaches no dead listener.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // sendEvent delivers at once and passes through the event filters installed on the
    // application. There is no value to check: a filter left behind by the destroyed controller
    // would fail during this call.
    QApplication::sendEvent(qApp, &key);
}

TEST(LiveViewWindow, TwoFramesBeforeOneRenderGiveOneRenderAndWrongSizesAreDropped) {
    LiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    // The frames below must have this size, or they would be dropped for their size and the test
    // would say nothing about the slot.
    gv().setMySelectedVideoFormat_LiveView(formatOf(64, 48));
    // Hold the render queue while two frames arrive.
    std::promise<void> release;
    // This job occupies the render queue until `release` is set, so no render can run between the
    // two frames. share() turns the move-only future into one that can be copied along with the
    // job.
    lv.vc->renderQueue()->async([f = release.get_future().share()] { f.wait(); });
    const int64_t before = lv.vc->previewRenderCount();
    // The frames are handed over on the video queue, and sync() returns only when both are in, so
    // the render queue is not released too early.
    lv.vc->videoQueue()->sync([&] {
        lv.vc->renderVideoSampleBuffer(frameOf(64, 48, {0, 0, 255, 255}));
        lv.vc->renderVideoSampleBuffer(frameOf(64, 48, {0, 255, 0, 255}));
    });
    release.set_value();
    // An empty queue alone is not enough, so the count must have moved as well. The extra pumping
    // afterwards gives a wrong second render the time to show up before the exact count is
    // checked.
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->renderQueue()->pending() == 0 && lv.vc->previewRenderCount() > before; }));
    pumpFor(50);
    EXPECT_EQ(lv.vc->previewRenderCount(), before + 1);
    EXPECT_EQ(lv.vc->displayedPreview().pixelColor(10, 10), QColor(0, 255, 0)) << "the newer frame";

    // A frame of another size than the chosen format is not shown.
    lv.vc->videoQueue()->sync([&] { lv.vc->renderVideoSampleBuffer(frameOf(32, 24, {255, 0, 0, 255})); });
    // Nothing is expected to happen here, so the result is not checked; the pumping only gives a
    // wrong render its chance to be counted.
    pumpUntil([&] { return lv.vc->renderQueue()->pending() == 0; });
    pumpFor(50);
    EXPECT_EQ(lv.vc->previewRenderCount(), before + 1);

    // Frames for the live view are ignored while another mode is active.
    gv().setNMainMode(MainMode_SplitScreen);
    lv.vc->captureOutputDidOutputSampleBufferFromConnection(nullptr, frameOf(64, 48, {1, 1, 1, 255}), nullptr);
    // The window was loaded in live-view mode and is closed in that mode too when `lv` is
    // destroyed.
    gv().setNMainMode(MainMode_LiveView);
}

// A USB camera that does not take the format the menu chose keeps sending
// its old size: the user is told and the live view goes back to that format.
TEST(LiveViewWindow, AFormatTheCameraDoesNotTakeGoesBackToTheOneItSends) {
    // Declared first and therefore destroyed last, so the 300 ms wait covers the whole life of the
    // window.
    const ScopedValue<std::chrono::milliseconds> wait(&CameraRoad::wrongSizeWait, &CameraRoad::setWrongSizeWait,
                                                      std::chrono::milliseconds(300));
    SeamScope seams;
    LiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    auto cam = addFakeCamera("lv-stubborn", "fake:lv-stubborn",
                             {FakeCaptureBackend::makeFormat("dmb1", 640, 360, 60, 60),
                              FakeCaptureBackend::makeFormat("dmb1", 320, 180, 60, 60)});
    selectCamera(cameraRecord(cam, "Invalid"));
    auto& g = gv();
    g.setStrApp_LiveView_Resolution("640 x 360");
    lv.vc->hasVideo = true;
    auto stream = VideoStream::forDevice(cam);
    // With automatic delivery off, the only frames are those the test delivers, which lets their
    // size differ from the chosen format.
    stream->setAutomatic(false);
    lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    // The camera sends 640 x 360 whatever it is asked for.
    const cv::Mat sent = makeTestPatternFrame(640, 360, 0);
    // The condition has a side effect on purpose: each time pumpUntil evaluates it, one more 640 x
    // 360 frame is delivered before `done` is asked. The camera therefore keeps sending for as
    // long as the test waits.
    auto sendUntil = [&](const std::function<bool()>& done) {
        return pumpUntil(
            [&] {
                stream->deliverFrame(sent);
                return done();
            },
            30000);
    };
    // First a normal start, where the chosen and the sent size agree. This gives the live view a
    // working format to return to.
    ASSERT_TRUE(sendUntil([&] { return lv.vc->previewRenderCount() > 0; }));
    // The menu's pick: 320 x 180.
    g.updateLiveViewSources([](LiveViewSources& s) {
        // Index and format are changed in one update because they describe the same choice;
        // setting one without the other would leave a mismatched pair.
        s.video.formatIndex = 1;
        s.video.format = listAt(s.video.formats, 1);
    });
    // The stored setting is checked right after the post with no pumping between, so the choice
    // has to be saved during the call. It is saved before the camera has shown whether it follows.
    NotificationCenter::defaultCenter().post("event_ChangeDeviceFormat_LiveView");
    EXPECT_EQ(settingValue({"App", "LiveView", "Resolution"}), "320 x 180");
    LogCapture log;
    ASSERT_TRUE(sendUntil([&] { return !seams.alerts->shown().empty(); }));
    EXPECT_EQ(seams.alerts->shown().front().messageText, Localized("Resolution_NotDelivered"));
    EXPECT_EQ(seams.alerts->shown().front().informativeText,
              Localized("Resolution_Chosen").arg(320).arg(180) + " " +
                  Localized("Resolution_UsesAgain").arg(640).arg(360));
    EXPECT_TRUE(log.contains("<* The camera sends 640x360, not the chosen 320x180 *>"));
    // Going back restores the index and the stored text together: index 0 is the 640 x 360 that
    // the camera sends.
    EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveView(), 0);
    EXPECT_EQ(settingValue({"App", "LiveView", "Resolution"}), "640 x 360");
    const int64_t rendered = lv.vc->previewRenderCount();
    // After the return the sent size matches the format again, so pictures must keep coming. The
    // alert count below shows that these further frames raise no second message.
    ASSERT_TRUE(sendUntil([&] { return lv.vc->previewRenderCount() > rendered + 2; }));
    EXPECT_TRUE(lv.outlet<QProgressBar>("ProgressIndicator_Waiting")->isHidden());
    EXPECT_EQ(seams.alerts->shown().size(), 1u);
    stream->setAutomatic(true);
}

TEST(LiveViewWindow, FormatChoiceTable) {
    LiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> sizes;
        QString remembered;
        int defW, defH;
        int64_t expectedIndex;  // -5: unchanged
        std::pair<int, int> expectedFormat;
    } cases[] = {
        {"remembered wins over list order", {{3840, 2160}, {1920, 1080}}, "1920 x 1080", 1920, 1080, 1, {1920, 1080}},
        {"default size when nothing remembered", {{1280, 720}, {1920, 1080}, {640, 480}}, "", 1920, 1080, 1, {1920, 1080}},
        {"remembered text must match exactly", {{1280, 720}, {1920, 1080}}, "1920x1080", 1280, 720, 0, {1280, 720}},
        {"neither: last format, index kept", {{1280, 720}, {640, 480}}, "800 x 600", 1920, 1080, -5, {640, 480}},
        {"first of equal sizes wins", {{640, 480}, {1280, 720}, {1280, 720}}, "1280 x 720", 0, 0, 1, {1280, 720}},
    };
    // Gives each case a camera with an ID of its own, fmt-0, fmt-1 and so on, as the earlier ones
    // stay registered until the window helper is destroyed.
    int n = 0;
    for (const Case& c : cases) {
        std::vector<CaptureDeviceFormat> formats;
        for (auto [w, h] : c.sizes) formats.push_back(FakeCaptureBackend::makeFormat("dmb1", w, h));
        auto cam = addFakeCamera(QString("fmt-%1").arg(n++), {}, formats);
        selectCamera(cameraRecord(cam, "Invalid", c.defW, c.defH));
        gv().setStrApp_LiveView_Resolution(c.remembered);
        // A marker that no choice produces, so "unchanged" can be told from a real index. In the
        // 800 x 600 case neither the remembered nor the default size is listed: the format becomes
        // the last one, 640 x 480, while the index stays at -5.
        gv().setIndexOfSelectedVideoFormat_LiveView(-5);
        lv.vc->chooseCaptureFormat_LiveView();
        EXPECT_EQ(gv().indexOfSelectedVideoFormat_LiveView(), c.expectedIndex) << c.name;
        auto f = gv().mySelectedVideoFormat_LiveView();
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(std::make_pair(f->width, f->height), c.expectedFormat) << c.name;
        // The complete list is stored in every case, including the one where no size matched.
        EXPECT_EQ(listCount(gv().arrayMySelectedVideoFormats_LiveView()), c.sizes.size()) << c.name;
    }
    // A camera without formats keeps the stored choice.
    auto empty = addFakeCamera("fmt-empty", {}, {});
    // This is the 1280 x 720 format of the last table row. The comparison below is between
    // pointers, so the stored object itself must be left in place, not replaced by an equal one.
    const auto kept = gv().mySelectedVideoFormat_LiveView();
    selectCamera(cameraRecord(empty, "Invalid"));
    lv.vc->chooseCaptureFormat_LiveView();
    EXPECT_EQ(gv().mySelectedVideoFormat_LiveView(), kept);
}

// Puts a fake UVC camera behind the live view that remembers its lamp and rotation. A test sets
// these fields, lets the live view set up the camera, and then reads from the recorded requests
// which commands were sent.
class FamilySettings : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<FakeUvcBackend>();
        setUvcBackend(backend);
        camera = std::make_shared<FakeUvcCamera>(kLocation, makeUvcDescriptorBytes(true, 1, true, 2, true, 4, 0));
        // A block starting with 0 is a question about the command in byte 2, and the answer
        // carries the value in byte 2. Any other block sets the command in byte 0 to the value in
        // byte 2. With lamp at 2, asking for 0x09 gives {0, 0, 2, 0}; after a block with 0x09
        // first and 0 in byte 2, the same question gives 0. The handler holds `this`, so it must
        // not be called after the fixture is gone.
        camera->setExtensionHandler([this](const Bytes& block) -> std::optional<Bytes> {
            if (block[0] == 0 && block[2] == 0x09) return Bytes{0, 0, uint8_t(lamp), 0};
            if (block[0] == 0 && block[2] == 0x1A) return Bytes{0, 0, uint8_t(rotate), 0};
            if (block[0] == 0x09) lamp = block[2];
            if (block[0] == 0x1A) rotate = block[2];
            return std::nullopt;
        });
        backend->addCamera(camera);
    }
    // Takes the backend out of use before the fixture's fields, which the handler reads and
    // writes, are destroyed.
    void TearDown() override { setUvcBackend(nullptr); }

    // The extension-unit command blocks the camera was sent, as (command, value).
    std::vector<std::pair<int, int>> commandsSent() const {
        std::vector<std::pair<int, int>> out;
        // Questions also go out as blocks but start with 0, so the last condition leaves them out.
        // The size is tested before bytes 0 and 2 are read, which also drops shorter SET_CUR
        // requests.
        for (const auto& r : camera->requests())
            if (r.bRequest == uvc::SET_CUR && r.data.size() >= 3 && r.data[0] != 0) out.push_back({r.data[0], r.data[2]});
        return out;
    }

    std::shared_ptr<FakeUvcBackend> backend;
    std::shared_ptr<FakeUvcCamera> camera;
    // Plain integers that the handler uses while the camera queue works, so tests change them only
    // when that queue is idle.
    int lamp = 2, rotate = 1;
};

TEST_F(FamilySettings, EachFamilyOnTheFakeTransport) {
    const auto cameraQueueIdle = [] { return CameraQueue::of(0).isIdle(); };
    LiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    const QString uid = QString::fromStdString(usbCameraUniqueID(kLocation, 0x1234, 0x5678));
    auto cam = addFakeCamera("family", uid, {FakeCaptureBackend::makeFormat("dmb1", 64, 48, 60, 60)});
    // Only R5N is sent commands, one for each capability it has, the lamp first. R5B and R3B get
    // none, yet their rotation index goes from 3 to 0 and the software rotation flag is set. R5K
    // and Invalid keep index 3 and have the flag cleared, even with both capabilities on.
    struct Case {
        QString family;
        bool lampCap, rotateCap;
        std::vector<std::pair<int, int>> commands;
        int64_t rotationAfter;
        bool softwareRotate;
    } cases[] = {
        {"R5N", true, true, {{0x09, 0}, {0x1A, 0}}, 0, true},
        {"R5N", false, true, {{0x1A, 0}}, 0, true},
        {"R5N", true, false, {{0x09, 0}}, 3, true},  // no rotation capability: the index stays
        {"R5B", true, true, {}, 0, true},
        {"R3B", true, true, {}, 0, true},
        {"R5K", true, true, {}, 3, false},
        {"Invalid", true, true, {}, 3, false},
    };
    for (const Case& c : cases) {
        // An R5N case turns both values to 0 through the handler. Without this reset the next case
        // would find nothing to switch off and send no commands.
        lamp = 2;
        rotate = 1;
        camera->clearRequests();
        auto record = cameraRecord(cam, c.family);
        record->nDeviceType = DeviceType_Supported;
        record->isSupportEU_Lamp = c.lampCap;
        record->isSupportEU_Rotate = c.rotateCap;
        selectCamera(record);
        // Starts at 3 so that a reset to 0 and an untouched index give different results.
        gv().setIndexOfSelectedRotate_LiveView(3);
        // A software-turned camera before this one: the flag does not carry over.
        lv.vc->isSupportSWRotate_LiveView = true;
        lv.vc->hasVideo = true;
        lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
        // The camera's commands go on its queue; the view turns its picture at once.
        EXPECT_EQ(gv().indexOfSelectedRotate_LiveView(), c.rotationAfter) << c.family.toStdString();
        // Commands are recorded as the queue runs them, so the list is complete only once it is
        // idle. The rotation index is checked before and after this wait, to show that the
        // camera's replies don't alter it.
        ASSERT_TRUE(pumpUntil(cameraQueueIdle)) << c.family.toStdString();
        ASSERT_TRUE(gv().uvcSelectedVideo_LiveView()) << c.family.toStdString();
        EXPECT_TRUE(gv().uvcSelectedVideo_LiveView()->controlsRead()) << c.family.toStdString();
        EXPECT_EQ(commandsSent(), c.commands) << c.family.toStdString();
        EXPECT_EQ(gv().indexOfSelectedRotate_LiveView(), c.rotationAfter) << c.family.toStdString();
        EXPECT_EQ(lv.vc->isSupportSWRotate_LiveView.load(), c.softwareRotate) << c.family.toStdString();
        // The session is stopped on its own queue, and sync() waits for that, so the next case
        // doesn't change the selected camera under a running session.
        lv.vc->captureSessionQueue()->sync([&] { lv.vc->m_CaptureSession_LiveView->stopRunning(); });
    }
    // Lamp already off and no rotation: nothing is sent.
    lamp = 0;
    rotate = 0;
    camera->clearRequests();
    auto record = cameraRecord(cam, "R5N");
    record->isSupportEU_Lamp = record->isSupportEU_Rotate = true;
    selectCamera(record);
    // Only the UVC step is run, without starting a capture. The lamp and rotation may still be
    // asked for, but commandsSent() leaves questions out, so the list must be empty.
    lv.vc->initialize_UVC_Device_LiveView();
    ASSERT_TRUE(pumpUntil(cameraQueueIdle));
    EXPECT_TRUE(commandsSent().empty());
}

TEST(LiveViewWindow, NoCameraChosenStartsNothing) {
    LiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    gv().setIndexOfSelectedVideo_LiveView(-1);
    lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    // The session object must not even be created, and the waiting indicator must stay hidden
    // since no first picture would ever come to hide it.
    EXPECT_FALSE(lv.vc->m_CaptureSession_LiveView);
    EXPECT_TRUE(lv.outlet<QProgressBar>("ProgressIndicator_Waiting")->isHidden());
}

TEST(LiveViewWindow, MinimiseAndRestoreChangeNothing) {
    LogCapture log;
    LiveViewWindow lv;
    ASSERT_TRUE(lv.vc);
    // Sets the miniaturize flag. The hide and show that follow are then skipped, and the flag is
    // cleared by the resize step on the way back, as the three log lines show.
    NotificationCenter::defaultCenter().post("MyVM_WindowWillMiniaturize");
    lv.vc->viewWillDisappear();
    lv.vc->viewWillAppear();
    EXPECT_TRUE(log.contains("<* VM_viewWillDisappear & screen minaturize flag is YES (do nothing) *>"));
    EXPECT_TRUE(log.contains("<* VM_viewWillAppear & screen minaturize flag is YES (do nothing) *>"));
    EXPECT_TRUE(log.contains("< VM_mainViewWindowDidEndLiveResize, reset screen miniaturize flag to NO >"));
    EXPECT_FALSE(lv.vc->isScreen_Miniaturize);
    // A count of 0 would mean that the skipped hide had unregistered an observer, and 2 that the
    // skipped show had registered it again.
    for (const auto& name : MainViewController::observedNotificationNames())
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(name), 1u) << name;
    // A plain hide and show registers once again, never twice.
    lv.vc->viewWillDisappear();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("event_ChangeDevice_LiveView"), 0u);
    lv.vc->viewWillAppear();
    // The second show in a row is deliberate: registering must not add up when no hide came
    // between.
    lv.vc->viewWillAppear();
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("event_ChangeDevice_LiveView"), 1u);
    // The resize step records the window size.
    EXPECT_EQ(gv().fWindowWidth(), lv.window->width());
}

TEST(LiveViewDrawing, ARectangleKeepsItsSpotOfThePictureThroughATurn) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    auto* ui = vc->outlets();
    auto& g = gv();
    // The lists live in the global state, so they are emptied first; the check for exactly one
    // object after the drawing depends on it.
    g.setArrayMyVMObjs(makeList<MyVMObj>({}));
    g.setArrayMyVMDisappearInkPenObjs(makeList<MyVMObj>({}));
    g.setNPreviewStatus_LiveView(PreviewScale_Fit);
    auto cam = addFakeCamera("lv-turn", "fake:lv-turn", {FakeCaptureBackend::makeFormat("dmb1", 320, 180, 60, 60)});
    selectCamera(cameraRecord(cam, "Invalid"));
    gv().setStrApp_LiveView_Resolution("320 x 180");
    vc->hasVideo = true;
    vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    ASSERT_TRUE(pumpUntil([&] { return vc->previewRenderCount() >= 3; }));
    // The picture's rectangle is used for all positions below, so the test waits until the
    // first-render step is over as well.
    ASSERT_TRUE(pumpUntil([&] { return !vc->is1stRenderPreview; }));
    pumpFor(50);

    QWidget* view = ui->View_MyVMPaintObjs;
    // Global position of a point of the shown picture, in fractions of its
    // size from its top-left corner.
    auto onPicture = [&](double fx, double fy) {
        // Read anew on each call, so the same helper works before and after the turn, when the
        // rectangle has another shape.
        const Rect r = vc->rectRenderStream_LiveView;
        // The rectangle's y axis points up while `fy` counts from the top, hence 1 - fy; the next
        // line flips y again for the widget. For a picture 180 high at origin 0 in a view 180
        // high, fy = 0.3 gives y = 126 and a widget position of 54, which is 0.3 of the way down.
        const double x = r.origin.x + r.size.width * fx, y = r.origin.y + r.size.height * (1 - fy);
        return view->mapToGlobal(QPointF(x, view->height() - y));
    };
    ASSERT_GT(vc->rectRenderStream_LiveView.size.width, 100);
    const auto& bars = testPatternBarColours();
    const QColor green(0, 255, 0);
    auto grabAt = [&](QPointF global) { return vc->grab().toImage().pixelColor(vc->mapFromGlobal(global).toPoint()); };
    // A green frame around a spot of bar 2, in the upper part of the pattern.
    vc->setDrawingColor(green);
    g.setNLSideSelected_LineOption(4);
    g.setIsLSideSelected_Shape(true);
    g.setNLSideSelected_Shape(AnnotationToolCode::SquareLine);
    // 2.5 / 8 = 0.3125 is the middle of bar 2, which spans 0.25 to 0.375. With `half` the frame
    // runs from 0.2725 to 0.3525, so it lies wholly inside the bar and its surroundings have one
    // colour.
    const double fx = 2.5 / 8, fy = 0.3, half = 0.04;
    const QPointF from = onPicture(fx - half, fy - 0.1), to = onPicture(fx + half, fy + 0.1);
    vc->mouseMoved(from);
    vc->mouseDown(from);
    vc->mouseDragged((from + to) / 2);
    vc->mouseDragged(to);
    vc->mouseUp(to);
    g.setIsLSideSelected_Shape(false);
    ASSERT_EQ(listCount(g.arrayMyVMObjs()), 1u);
    const auto box = listItems(g.arrayMyVMObjs()).at(0);
    // The rectangle is only an outline: its middle still shows the bar, and its left edge at the
    // same height is pure green.
    EXPECT_TRUE(near(grabAt(onPicture(fx, fy)), bars[2]));
    EXPECT_EQ(grabAt(QPointF(from.x(), onPicture(fx, fy).y())), green);

    // Turned clockwise: the spot of the picture at (fx, fy) is now at (1 - fy, fx).
    const Point before = box->pt_Apex1;
    const int64_t renders = vc->previewRenderCount();
    g.setIndexOfSelectedRotate_LiveView(1);
    // The turn makes the view go through its first-render step again, so both the new renders and
    // the cleared flag are awaited before positions are read.
    ASSERT_TRUE(pumpUntil([&] { return vc->previewRenderCount() >= renders + 3 && !vc->is1stRenderPreview; }));
    pumpFor(50);
    ASSERT_NE(box->pt_Apex1, before) << "the rectangle was mapped to the turned picture";
    ASSERT_LT(vc->rectRenderStream_LiveView.size.width, vc->rectRenderStream_LiveView.size.height)
        << "the picture stands upright now";
    // The spot (0.3125, 0.3) moves to (0.7, 0.3125) by the turn and must still show bar 2.
    EXPECT_TRUE(near(grabAt(onPicture(1 - fy, fx)), bars[2]));
    // Its box frames the same spot: the shown box's centre is over it.
    view->grab();
    // Read after the grab, which paints the view. The box is measured with y pointing up, so its
    // centre is flipped with the view's height before it is compared with the spot.
    const Rect b = box->rectBoundingBox;
    const QPointF centre = view->mapToGlobal(QPointF(b.origin.x + b.size.width / 2, view->height() - b.origin.y - b.size.height / 2));
    const QPointF spot = onPicture(1 - fy, fx);
    // Two pixels of slack allow for rounding when the shape is mapped to a rectangle of another
    // size.
    EXPECT_NEAR(centre.x(), spot.x(), 2.0);
    EXPECT_NEAR(centre.y(), spot.y(), 2.0);
    EXPECT_EQ(grabAt(view->mapToGlobal(QPointF(b.origin.x, view->height() - b.origin.y - b.size.height / 2))), green)
        << "its left edge shows in the grab";
    g.setIndexOfSelectedRotate_LiveView(0);
}
