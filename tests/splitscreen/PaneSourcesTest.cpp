// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' USB cameras on fake cameras and the fake UVC transport: the
// starters' format choice and lamp rule, microphones, device and
// resolution changes, and a pane's scale and image files.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

#include <atomic>
#include <opencv2/imgproc.hpp>

#include "SplitScreenTestWindow.h"
#include "app/BarButton.h"
#include "control/CameraQueue.h"
#include "control/UVCController.h"
#include "devices/DeviceType.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "av/UvcTransport.h"
#include "splitscreen/DropImageView.h"
#include "support/PictureFiles.h"
#include "support/TestUtil.h"
#include "ui_SplitScreenViewController.h"

namespace {

using Size2 = std::pair<int, int>;

// A fake camera on the fake UVC transport whose extension unit keeps a lamp level.
struct UsbCam {
    // One camera as the different parts of the program see it: the capture device that delivers
    // frames, the record that goes into the split screen's list, and the UVC side that answers
    // control requests. The UVC part stays null when the camera is added with uvcCamera false.
    CaptureDevicePtr device;
    std::shared_ptr<MyVideo2> record;
    std::shared_ptr<FakeUvcCamera> uvc;
    // Shared, because the extension handler keeps its own copy of the pointer and UsbCam itself is
    // copied into the device lists. The handler writes the level and the test reads it back, and
    // the atomic lets that happen on different threads.
    std::shared_ptr<std::atomic<int>> lamp = std::make_shared<std::atomic<int>>(0);
};

// The fixture gives each test an empty UVC backend and the helpers that fill the two sides of the
// program: cameras and microphones on the capture side, and the global source lists that panes
// choose from. A pane's device choice counts from 1, with 0 standing for "Select device", so the
// first listed camera is choice 1.
class PaneSources : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend has to be in place before a test adds cameras or starts panes, because
        // addCamera registers its UVC cameras on this same object.
        backend = std::make_shared<FakeUvcBackend>();
        setUvcBackend(backend);
    }
    // The backend is process-wide, so it is taken out again and the next test does not meet this
    // one's cameras.
    void TearDown() override { setUvcBackend(nullptr); }

    UsbCam addCamera(const QString& id, std::vector<Size2> sizes, const QString& family = "R5N",
                     int64_t type = DeviceType_Supported, int lamp = 0, bool uvcCamera = true) {
        UsbCam c;
        // Each camera gets its own USB location: the first is 0x02110000, the second 0x02120000.
        // The same number goes into the capture device's unique ID and into the fake UVC camera,
        // and it is what ties the two together, so both must be built from this one value.
        const uint32_t location = 0x02100000 + (uint32_t(++cameras) << 16);
        FakeCaptureDeviceSetup setup;
        setup.fakeID = id;
        setup.uniqueID = QString::fromStdString(usbCameraUniqueID(location, 0x1234, 0x5678));
        setup.localizedName = id;
        for (auto [w, h] : sizes) setup.formats.push_back(FakeCaptureBackend::makeFormat("dmb1", w, h, 30, 30));
        c.device = FakeCaptureBackend::addDevice(setup);
        *c.lamp = lamp;
        // Without this part the capture device still exists and can stream, but the backend knows
        // no camera at its location. The "not UVC" row relies on that to expect a running pane
        // without a controller.
        if (uvcCamera) {
            c.uvc = std::make_shared<FakeUvcCamera>(location, makeUvcDescriptorBytes(true, 1, true, 2, true, 4, 0));
            auto level = c.lamp;
            // Plays the camera's side of a four-byte exchange. A block with 0x09 in its third byte
            // and 0 in its first is a read and is answered with the level in the third byte. A
            // block starting with 0x09 is a write: {0x09, x, 2, x} makes the level 2, and the next
            // read returns {0, 0, 2, 0}. Blocks of another length change nothing.
            c.uvc->setExtensionHandler([level](const std::vector<uint8_t>& b) -> std::optional<std::vector<uint8_t>> {
                if (b.size() != 4) return std::nullopt;
                if (b[0] == 0 && b[2] == 0x09) return std::vector<uint8_t>{0, 0, uint8_t(level->load()), 0};
                if (b[0] == 0x09) *level = b[2];
                return std::nullopt;
            });
            backend->addCamera(c.uvc);
        }
        auto v = std::make_shared<MyVideo2>();
        v->device = c.device;
        v->strUniqueID = setup.uniqueID;
        v->strLocalizedName_Video = id;
        v->strEU_Class = family;
        v->nDeviceType = type;
        // The fallback size for a start when the remembered one is not among the camera's formats.
        // It only counts if the camera lists it too; otherwise the first format is used.
        v->nDefaultResolutionWidth = 1280;
        v->nDefaultResolutionHeight = 720;
        v->indexOfDetectAudioDevices = -1;
        c.record = v;
        return c;
    }
    // The microphone is only plugged in here. A pane's start can find it in the split screen's
    // list after listDevices has put it there.
    static CaptureDevicePtr addMicrophone(const QString& id) {
        FakeCaptureDeviceSetup m;
        m.mediaType = MediaType::Audio;
        m.fakeID = id;
        m.localizedName = id;
        return FakeCaptureBackend::addDevice(m);
    }
    // The split screen's lists as the hand-off leaves them.
    static void listDevices(const std::vector<UsbCam>& cams, const std::vector<CaptureDevicePtr>& mics = {}) {
        std::vector<std::shared_ptr<MyVideo2>> v;
        for (const auto& c : cams) v.push_back(c.record);
        std::vector<std::shared_ptr<MyAudio2>> a;
        for (const auto& m : mics) {
            auto r = std::make_shared<MyAudio2>();
            r->device = m;
            a.push_back(r);
        }
        // Both lists and the microphone choice are replaced in a single update, so the index never
        // refers to an older list. Without microphones the choice is -1, otherwise it is the first
        // one, 0.
        gv().updateSSSources([&](SSSources& s) {
            s.videoDevices = makeList<MyVideo2>(v);
            s.audio.devices = makeList<MyAudio2>(a);
            s.audio.deviceIndex = a.empty() ? -1 : 0;
        });
    }
    static Size2 formatOf(int n) {
        const auto f = gv().paneVars(n).mySelectedSSVideoFormat();
        // A pane without a format gives 0 x 0, which equals none of the expected sizes, so a
        // failed start shows as a mismatch and not as a null dereference.
        return f ? Size2{f->width, f->height} : Size2{0, 0};
    }
    // Waits until the pane's session queue has run what was queued so far.
    static void settle(SplitScreenViewController* vc, int n) {
        std::atomic<bool> done{false};
        vc->pane(n).m_CaptureSessionQueue->async([&] { done = true; });
        // Two things must be finished: the block queued behind the session work, and the pane's
        // camera control queue, where lamp and controller work may still be waiting. The events
        // are pumped meanwhile, since that work can hand results back to the main thread; the
        // extra 50 ms let such late arrivals run. A timeout is not reported here and shows up in
        // the checks that follow.
        pumpUntil([&] { return done.load() && CameraQueue::of(n).isIdle(); }, 5000);
        pumpFor(50);
    }
    // Counts the frames reaching a pane's road, by size.
    struct FrameCount {
        // The counters are shared with the hook, which keeps its own pointers, so a frame arriving
        // after the FrameCount has gone out of scope still has something to write to.
        std::shared_ptr<std::atomic<int>> frames = std::make_shared<std::atomic<int>>(0);
        std::shared_ptr<std::atomic<int>> lastWidth = std::make_shared<std::atomic<int>>(0);
        void watch(SplitScreenViewController* vc, int n) {
            CameraRoad::Hooks h;
            // The hook sees a frame's size when the road asks for its render parameters. It fills
            // in no parameters and returns false, so a watched pane is good for counting and not
            // for checking pictures. The width is stored before the count goes up: whoever sees
            // the new count also sees a width at least that recent.
            h.params = [f = frames, w = lastWidth](cv::Size size, CameraRoad::Params&) {
                *w = size.width;
                ++*f;
                return false;
            };
            vc->pane(n).road->setHooks(h);
        }
    };

    std::shared_ptr<FakeUvcBackend> backend;
    // Starts at 0 for each test, as gtest builds a new fixture object each time, so a test's first
    // camera is again at 0x02110000.
    int cameras = 0;
};

// Walks pane 2 through one camera after another, each alone in the list, and then checks the
// starts that must be refused.
TEST_F(PaneSources, StarterChoosesFormatSetsLampAndController) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    struct Case {
        const char* name;
        std::vector<Size2> sizes;
        QString remembered, family;
        int64_t type;
        int lampBefore;
        bool uvc;
        Size2 chosen;
        int64_t index;
        // The lamp rule by its rows: the R5N camera found at level 2 is switched off, while the
        // R5B keeps its 3 and the Apple camera its 1. The index above is the position in sizes, so
        // 1920 x 1080 as the third size gives 2.
        int lampAfter;
        bool controller;
    } cases[] = {
        {"stored size present", {{640, 480}, {1280, 720}, {1920, 1080}}, "1920 x 1080", "R5N", DeviceType_Supported, 2, true, {1920, 1080}, 2, 0, true},
        {"stored absent: default", {{640, 480}, {1280, 720}}, "1920 x 1080", "R5N", DeviceType_Other, 0, true, {1280, 720}, 1, 0, true},
        {"neither: first", {{800, 600}, {640, 480}}, "1920 x 1080", "R5B", DeviceType_Supported, 3, true, {800, 600}, 0, 3, true},
        {"Apple camera: no controller", {{640, 480}}, "1920 x 1080", "Invalid", DeviceType_AppleCamera, 1, true, {640, 480}, 0, 1, false},
        {"not UVC: no controller", {{640, 480}}, "1920 x 1080", "R5N", DeviceType_Other, 0, false, {640, 480}, 0, 0, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        const UsbCam cam = addCamera(QString("cam%1").arg(i++), c.sizes, c.family, c.type, c.lampBefore, c.uvc);
        // A microphone is listed on purpose, so that pane 2 ending up without sound shows its own
        // rule and not the lack of a device.
        listDevices({cam}, {addMicrophone("mic")});
        g.setStrApp_LiveView_Resolution(c.remembered);
        // The previous camera's controller never stays.
        g.setUvcSS2(UVCController::initWithLocationID(0x02100000 + (1u << 16)));
        // A value the start has to overwrite: if it were already 0, the check of the remembered
        // lamp level below would pass without the start doing anything.
        g.setNSSLamp2(2);
        g.setIndexOfSelectedSSDevice2(1);
        ASSERT_TRUE(w.vc->startRunning_AVFoundation_SS(2)) << c.name;
        settle(w.vc, 2);
        EXPECT_EQ(formatOf(2), c.chosen) << c.name;
        EXPECT_EQ(g.indexOfSelectedSSDeviceFormat2(), c.index) << c.name;
        EXPECT_EQ(cam.lamp->load(), c.lampAfter) << c.name;
        if (c.family == "R5N" && c.lampBefore) {
            EXPECT_EQ(g.nSSLamp2(), 0) << c.name;
        }
        EXPECT_EQ(bool(g.uvcSS2()), c.controller) << c.name;
        EXPECT_EQ(g.nStatus_Preview2(), PreviewStatus_Streaming) << c.name;
        // Panes 2 to 4 never take a microphone.
        EXPECT_FALSE(w.vc->pane(2).capture.audioInput) << c.name;
        EXPECT_FALSE(w.vc->pane(2).capture.audioOutput) << c.name;
        // The stop runs on the session's own queue and is waited for, so the next row begins with
        // no session work of this row still under way.
        w.vc->pane(2).m_CaptureSessionQueue->sync([&] { w.vc->pane(2).m_CaptureSession->stopRunning(); });
    }
    // A camera without formats and a choice past the list start nothing.
    const UsbCam none = addCamera("none", {});
    listDevices({none});
    // Choice 1 is the camera without formats, and choice 2 lies past a list of one. Both are
    // refused before a capture session is made, which the null check below confirms.
    g.setIndexOfSelectedSSDevice3(1);
    EXPECT_FALSE(w.vc->startRunning_AVFoundation_SS(3));
    g.setIndexOfSelectedSSDevice3(2);
    EXPECT_FALSE(w.vc->startRunning_AVFoundation_SS(3));
    EXPECT_FALSE(w.vc->pane(3).m_CaptureSession);
    // Pane 1 starts only when the hand-off found a supported camera.
    g.setIndexOfSelectedSSDevice1(1);
    w.vc->isSupportBuiltInUVC = false;
    EXPECT_FALSE(w.vc->startRunning_AVFoundation_SS(1));
    EXPECT_TRUE(w.vc->pane(1).ProgressIndicator_Waiting->isHidden());
}

// Starts pane 1 twice on the same camera, changing only the listed microphones, so a difference in
// the sound input and output comes from the list alone.
TEST_F(PaneSources, PaneOneStartsWithAndWithoutItsMicrophone) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    const UsbCam cam = addCamera("one", {{640, 480}, {1280, 720}});
    w.vc->isSupportBuiltInUVC = true;
    g.setStrApp_LiveView_Resolution("1280 x 720");
    g.setIndexOfSelectedSSDevice1(1);
    // No microphone at all: the pane starts without sound.
    listDevices({cam});
    g.setIndexOfSelectedSSAudio(-1);
    ASSERT_TRUE(w.vc->startRunning_AVFoundation_SS(1));
    settle(w.vc, 1);
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming);
    EXPECT_FALSE(w.vc->pane(1).capture.audioInput);
    EXPECT_FALSE(w.vc->pane(1).capture.audioOutput);
    // Pane 1 shows no cancel button even while it streams, unlike panes 2 and 3, which do in the
    // shared camera test.
    EXPECT_TRUE(w.vc->pane(1).Button_Cancel->isHidden());
    // With one listed, the hand-off's start takes it.
    listDevices({cam}, {addMicrophone("mic1")});
    w.vc->pane(1).m_CaptureSessionQueue->sync([&] { w.vc->pane(1).m_CaptureSession->stopRunning(); });
    ASSERT_TRUE(w.vc->startRunning_AVFoundation_SS(1));
    settle(w.vc, 1);
    EXPECT_TRUE(w.vc->pane(1).capture.audioInput);
    EXPECT_TRUE(w.vc->pane(1).capture.audioOutput);
    EXPECT_TRUE(w.vc->pane(1).m_CaptureSession->isRunning());
}

// Here the camera comes from a real device search and the change goes through pane 1's menu, not
// through the lists a hand-off would leave.
TEST_F(PaneSources, PaneOneDeviceMenuFormatTableAndMicrophoneSetting) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    // The search asks this probe whether a camera is a UVC one, and these cameras have no UVC side
    // in the backend. The probe is static, so it is put back to null at the end of the test.
    FindMyDevice2::setUVCProbeForTesting([](const QString&) { return true; });
    struct Case {
        const char* name;
        std::vector<Size2> sizes;
        int64_t type;
        Size2 chosen;
    } cases[] = {
        {"stored 1920 x 1080 present", {{1280, 720}, {1920, 1080}}, DeviceType_Supported, {1920, 1080}},
        {"absent: the model's default", {{640, 480}, {3840, 2160}}, DeviceType_Supported, {3840, 2160}},
        {"other camera: first", {{800, 600}, {3840, 2160}}, DeviceType_Other, {800, 600}},
    };
    addMicrophone("mic");
    for (const Case& c : cases) {
        // The same ID returns with other formats in each row. Taking the old device out first
        // keeps a single camera on the list, which is why position 0 of the search result is the
        // right one.
        FakeCaptureBackend::removeDevice("menu-cam");
        FakeCaptureDeviceSetup setup;
        setup.fakeID = "menu-cam";
        setup.localizedName = "menu-cam";
        for (auto [wd, h] : c.sizes) setup.formats.push_back(FakeCaptureBackend::makeFormat("dmb1", wd, h, 30, 30));
        FakeCaptureBackend::addDevice(setup);
        FindMyDevice2::sharedInstance()->findDevices(ConnectionType_USB);
        auto found = listAt(FindMyDevice2::sharedInstance()->arrayDetectVideoDevices(), 0);
        ASSERT_TRUE(found) << c.name;
        // The found record is shared with the finder's list, so editing it after the search and
        // before the menu change is enough. The type matters here: with 1920 x 1080 absent, a
        // supported camera goes to its default 3840 x 2160, while another camera takes its first
        // size, 800 x 600, although it lists the default too. The starter differs, and uses the
        // default for such a camera as well.
        found->nDeviceType = c.type;
        found->nDefaultResolutionWidth = 3840;
        found->nDefaultResolutionHeight = 2160;
        g.setStrApp_LiveView_Resolution("1920 x 1080");
        g.setIndexOfSelectedSSAudio(0);
        g.setStrSettings_Recording_EnableMicrophone_Current("0");
        g.setIndexOfSelectedSSDevice1(1);
        w.vc->func_ChangeSSDevice(1);
        settle(w.vc, 1);
        EXPECT_EQ(formatOf(1), c.chosen) << c.name;
        EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming) << c.name;
        // The setting "0": no sound input, no sound output.
        EXPECT_FALSE(w.vc->pane(1).capture.audioInput) << c.name;
        EXPECT_FALSE(w.vc->pane(1).capture.audioOutput) << c.name;
        EXPECT_TRUE(w.outlet<BarButton>("Button_Record")->isEnabled()) << c.name;
    }
    // Only the setting changes; the camera and the microphone choice stay as in the last row, so
    // the sound input that appears now is due to the setting.
    g.setStrSettings_Recording_EnableMicrophone_Current("1");
    w.vc->func_ChangeSSDevice(1);
    settle(w.vc, 1);
    EXPECT_TRUE(w.vc->pane(1).capture.audioInput);
    // "Select device": pane 1 is emptied and Record switched off.
    g.setIndexOfSelectedSSDevice1(0);
    w.vc->func_ChangeSSDevice(1);
    settle(w.vc, 1);
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Empty);
    EXPECT_FALSE(w.vc->pane(1).m_CaptureSession->isRunning());
    EXPECT_FALSE(w.outlet<BarButton>("Button_Record")->isEnabled());
    FindMyDevice2::setUVCProbeForTesting(nullptr);
}

// Panes 2 and 3 share one camera. The test follows the frames of both, empties pane 2, and then
// takes that pane through an image and back to the camera.
TEST_F(PaneSources, TwoPanesOnOneCameraBothGetFramesAndSelectDeviceEmptiesOne) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    g.setNSplitMode(SplitMode_3Side);
    w.vc->update_UI_components_position();
    const UsbCam cam = addCamera("shared", {{320, 240}});
    listDevices({cam});
    // The vector is also the observer's identity: its address registers both handlers and removes
    // them at the end, which must happen before it goes out of scope.
    std::vector<std::string> closed;
    for (int n : {2, 3})
        NotificationCenter::defaultCenter().addObserver(&closed, QString::asprintf("event_ClosedMenuDevice%d_Window", n).toStdString(),
                                                        [&closed, n](const Notification&) { closed.push_back(std::to_string(n)); });
    FrameCount two, three;
    two.watch(w.vc, 2);
    three.watch(w.vc, 3);
    for (int n : {2, 3}) {
        g.paneVars(n).setIndexOfSelectedSSDevice(1);
        w.vc->func_ChangeSSDevice(n);
    }
    EXPECT_TRUE(pumpUntil([&] { return *two.frames > 2 && *three.frames > 2; }));
    for (int n : {2, 3}) {
        settle(w.vc, n);
        EXPECT_EQ(g.paneVars(n).nStatus_Preview(), PreviewStatus_Streaming);
        EXPECT_FALSE(w.vc->pane(n).Button_Cancel->isHidden());
    }
    EXPECT_EQ(closed, (std::vector<std::string>{"2", "3"}));
    // "Select device" in pane 2 empties it; pane 3 goes on.
    g.setIndexOfSelectedSSDevice2(0);
    w.vc->func_ChangeSSDevice(2);
    settle(w.vc, 2);
    EXPECT_EQ(g.nStatus_Preview2(), PreviewStatus_Empty);
    EXPECT_TRUE(w.vc->pane(2).Button_Cancel->isHidden());
    EXPECT_FALSE(w.vc->pane(2).m_CaptureSession->isRunning());
    // Counted after pane 2 has been emptied, so the frames awaited next prove that stopping one
    // pane leaves the shared camera running for the other.
    const int before = *three.frames;
    EXPECT_TRUE(pumpUntil([&] { return *three.frames > before + 2; }));
    // An image pane given a camera drops the image first, then streams.
    QTemporaryDir dir;
    const QString file = dir.filePath("picture.png");
    ASSERT_TRUE(writePictureFile(file, cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 0, 255))));
    g.setStringOfOpenImage2(file);
    w.vc->notify_OpenImage(2);
    ASSERT_EQ(g.nStatus_Preview2(), PreviewStatus_Image);
    ASSERT_FALSE(w.vc->pane(2).Button_Cancel->isHidden());
    g.setIndexOfSelectedSSDevice2(1);
    w.vc->func_ChangeSSDevice(2);
    // Checked before settle, so the image has to be gone by the time the device change returns,
    // not only once the camera has started.
    EXPECT_TRUE(w.vc->pane(2).ImageView_Preview->image().isNull());
    settle(w.vc, 2);
    EXPECT_EQ(g.nStatus_Preview2(), PreviewStatus_Streaming);
    EXPECT_EQ(g.indexOfSelectedSSDevice2(), 1);
    NotificationCenter::defaultCenter().removeObserver(&closed);
}

// Panes 2 and 3 on one camera, their camera and resolution chosen again and
// again without waiting, one of them emptied between: nothing hangs, and at
// the end both stream the resolution chosen last.
TEST_F(PaneSources, TwoPanesOnOneCameraThroughRapidDeviceChangesNeverHang) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    g.setNSplitMode(SplitMode_3Side);
    w.vc->update_UI_components_position();
    const UsbCam cam = addCamera("busy", {{320, 240}, {160, 120}});
    listDevices({cam});
    FrameCount two, three;
    two.watch(w.vc, 2);
    three.watch(w.vc, 3);
    const char* resolutions[] = {"320 x 240", "160 x 120"};
    {
        // The watch covers the rounds, the last two changes and the settling, since a lock-up
        // between the two panes could show in any of them.
        HangWatch watch("two panes on one camera through device changes", std::chrono::seconds(120));
        for (int round = 0; round < 40; ++round) {
            // The remembered size is how a resolution is chosen here: each start reads it. Round
            // 39, the last, leaves 160 x 120, and the changes after the loop start with that size.
            // The width check at the end therefore needs an even number of rounds.
            g.setStrApp_LiveView_Resolution(resolutions[round % 2]);
            for (int n : {2, 3}) {
                g.paneVars(n).setIndexOfSelectedSSDevice(1);
                w.vc->func_ChangeSSDevice(n);
            }
            // Even rounds empty pane 2 and odd rounds pane 3, so each pane is stopped while the
            // other one is still starting on the same camera.
            const int emptied = 2 + round % 2;
            g.paneVars(emptied).setIndexOfSelectedSSDevice(0);
            w.vc->func_ChangeSSDevice(emptied);
            // Deliberately far too short to settle: the next round's changes are meant to meet
            // unfinished work of this one.
            pumpFor(2);
        }
        for (int n : {2, 3}) {
            g.paneVars(n).setIndexOfSelectedSSDevice(1);
            w.vc->func_ChangeSSDevice(n);
        }
        for (int n : {2, 3}) settle(w.vc, n);
    }
    for (int n : {2, 3}) EXPECT_EQ(g.paneVars(n).nStatus_Preview(), PreviewStatus_Streaming) << n;
    for (const FrameCount* count : {&two, &three}) {
        const int before = *count->frames;
        // The frame count is read before the width, the reverse of the order in which the hook
        // writes them, so the width belongs to that frame or a later one. Waiting for 160 also
        // lets frames of the earlier size pass.
        EXPECT_TRUE(pumpUntil([&] { return *count->frames > before + 2 && *count->lastWidth == 160; }));
    }
}

TEST_F(PaneSources, ResolutionFollowsOnTheSameCameraAndPaneOneRemembersIt) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    g.setNSplitMode(SplitMode_4Grid);
    w.vc->update_UI_components_position();
    const UsbCam a = addCamera("a", {{640, 480}, {1280, 720}}), b = addCamera("b", {{640, 480}, {1280, 720}});
    listDevices({a, b});
    g.setStrApp_LiveView_Resolution("640 x 480");
    // Indexed by pane number, so the first two entries are not read: panes 2 and 4 show camera a,
    // pane 3 camera b.
    const int64_t device[] = {0, 1, 1, 2, 1};
    for (int n : {2, 3, 4}) {
        g.paneVars(n).setIndexOfSelectedSSDevice(device[n]);
        w.vc->func_ChangeSSDevice(n);
        settle(w.vc, n);
    }
    const QString plist = g.plistSettingsPath_SharedPublic();
    QFile f(plist);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole file is kept as bytes, so that the comparison after pane 2's change notices a
    // write of any setting, not just of the resolution.
    const QByteArray before = f.readAll();
    f.close();
    // Pane 2's menu picks 1280 x 720: pane 4 on the same camera follows, pane 3 keeps its own.
    g.setIndexOfSelectedSSDeviceFormat2(1);
    // The index and the format have to be set as a pair before the notification, as the menu does,
    // because the notification carries only the pane number.
    g.setMySelectedSSVideoFormat2(listAt(g.arraySSVideoFormats2(), 1));
    w.vc->notify_ChangeSSResolution(2);
    EXPECT_EQ(formatOf(4), Size2(1280, 720));
    EXPECT_EQ(g.indexOfSelectedSSDeviceFormat4(), 1);
    EXPECT_EQ(formatOf(3), Size2(640, 480));
    // The size is a property of the device itself, so panes on the same camera cannot run at
    // different sizes; that is why pane 4 has to follow pane 2.
    EXPECT_EQ(CaptureDeviceConfiguration::activeFormat(a.device)->width, 1280);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    // Pane 1 at 1280 x 720 is remembered in the settings file.
    w.vc->isSupportBuiltInUVC = true;
    // Choice 2 is camera b. It starts at the remembered 640 x 480, so the change to 1280 x 720
    // below is a real one for pane 1 and for pane 3.
    g.setIndexOfSelectedSSDevice1(2);
    ASSERT_TRUE(w.vc->startRunning_AVFoundation_SS(1));
    settle(w.vc, 1);
    g.setIndexOfSelectedSSDeviceFormat1(1);
    g.setMySelectedSSVideoFormat1(listAt(g.arraySSVideoFormats1(), 1));
    w.vc->notify_ChangeSSResolution(1);
    EXPECT_EQ(g.strApp_LiveView_Resolution(), "1280 x 720");
    EXPECT_EQ(plistValueOnDisk(plist, {"App", "LiveView", "Resolution"}), "1280 x 720");
    // Pane 3 shows camera b too and follows pane 1; pane 2 on camera a does not.
    EXPECT_EQ(formatOf(3), Size2(1280, 720));
    g.setIndexOfSelectedSSDeviceFormat2(0);
    g.setMySelectedSSVideoFormat2(listAt(g.arraySSVideoFormats2(), 0));
    w.vc->notify_ChangeSSResolution(2);
    EXPECT_EQ(formatOf(4), Size2(640, 480));
    EXPECT_EQ(formatOf(1), Size2(1280, 720));
}

TEST_F(PaneSources, ScaleNumbersAndAnImageFittedInPaneTwo) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    QTemporaryDir dir;
    auto image = [&](const char* name, int wd, int h) {
        // OpenCV orders colours blue, green, red: the ground is blue, and the left half is then
        // painted green.
        cv::Mat m(h, wd, CV_8UC3, cv::Scalar(255, 0, 0));
        cv::rectangle(m, cv::Rect(0, 0, wd / 2, h), cv::Scalar(0, 255, 0), cv::FILLED);  // left half green
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writePictureFile(path, m));
        return path;
    };
    g.setNSplitMode(SplitMode_3Side);
    w.vc->update_UI_components_position();
    // Fit: 4000 x 3000 into a 640 x 360 clip gives a 480 x 360 display copy.
    w.vc->pane(2).setCellFrame(makeRect(0, 0, 644, 364), w.vc->height());
    w.vc->pane(2).vars().setRectSSClipView(w.vc->pane(2).clipFrame());
    ASSERT_EQ(w.vc->pane(2).ClipView_Preview->size(), QSize(640, 360));
    g.setNPreviewStatus2(PreviewScale_Fit);
    g.setStringOfOpenImage2(image("big.png", 4000, 3000));
    w.vc->notify_OpenImage(2);
    // The smaller ratio decides: 640 / 4000 is 0.16 and 360 / 3000 is 0.12, so the picture becomes
    // 480 x 360.
    EXPECT_EQ(w.vc->pane(2).ciImageSS_DropImage_Disp.size(), cv::Size(480, 360));
    EXPECT_EQ(w.vc->pane(2).ImageView_Preview->getDropImageFilePath(), g.stringOfOpenImage2());
    // The fitted picture: 480 x 360 centred, green left of the middle, blue right, black bars.
    pumpFor(50);
    const QImage grab = w.vc->pane(2).ClipView_Preview->grab().toImage();
    // The 480 wide picture leaves a bar of (640 - 480) / 2 = 80 on each side. So x = 30 lies in
    // the left bar, 100 in the green half from 80 to 320, and 540 in the blue half from 320 to
    // 560.
    ASSERT_EQ(grab.size(), QSize(640, 360));
    EXPECT_EQ(QColor(grab.pixel(100, 180)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(grab.pixel(540, 180)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(grab.pixel(30, 180)), QColor(0, 0, 0));
    // 1:1: 2000 x 1500 in an 800 x 600 clip scrolls to (600, 450).
    w.vc->pane(3).setCellFrame(makeRect(0, 0, 804, 604), w.vc->height());
    w.vc->pane(3).vars().setRectSSClipView(w.vc->pane(3).clipFrame());
    g.setNPreviewStatus3(PreviewScale_1x1);
    g.setStringOfOpenImage3(image("wide.png", 2000, 1500));
    w.vc->notify_OpenImage(3);
    // The picture opens at its middle: (2000 - 800) / 2 = 600 across and (1500 - 600) / 2 = 450
    // down.
    EXPECT_EQ(w.vc->pane(3).ScrollView_Preview->horizontalScrollBar()->value(), 600);
    EXPECT_EQ(w.vc->pane(3).ScrollView_Preview->verticalScrollBar()->value(), 450);
    EXPECT_EQ(w.vc->pane(3).ciImageSS_DropImage_Disp.size(), cv::Size(2000, 1500));
    // Toggling an empty pane changes nothing; a streaming pane only records the scale.
    g.setNPreviewStatus4(PreviewScale_Fit);
    w.vc->notify_ChangeSS_1x1(4);
    EXPECT_EQ(g.nPreviewStatus4(), PreviewScale_Fit);
    // The status alone makes the pane count as streaming; no camera is needed, since the toggle
    // then only flips the stored scale.
    w.vc->pane(4).setStatus(PreviewStatus_Streaming);
    w.vc->notify_ChangeSS_1x1(4);
    EXPECT_EQ(g.nPreviewStatus4(), PreviewScale_1x1);
    // A file that cannot be read, or whose few hundred bytes claim 30000 x 30000
    // pixels: an image pane without a picture, the user told why, and the
    // memory where it was.
    ASSERT_TRUE(writeBytes(dir.filePath("huge.jpg"), jpegClaiming(30000, 30000)));
    // Measured after the large pictures above, so their memory is not counted. Decoding 30000 x
    // 30000 pixels at three bytes each would take 2.7 GB, far beyond the 100 MB allowed at the
    // end.
    const qint64 memoryBefore = residentBytes();
    for (const char* name : {"missing.png", "huge.jpg"}) {
        SCOPED_TRACE(name);
        const size_t alertsBefore = w.alerts->count();
        g.setStringOfOpenImage2(dir.filePath(name));
        w.vc->notify_OpenImage(2);
        EXPECT_EQ(g.nStatus_Preview2(), PreviewStatus_Image);
        EXPECT_TRUE(w.vc->pane(2).ImageView_Preview->image().isNull());
        EXPECT_TRUE(w.vc->pane(2).ciImageSS_DropImage_Disp.empty());
        // An assertion and not an expectation, because the next lines read the alert at that
        // position.
        ASSERT_EQ(w.alerts->count(), alertsBefore + 1);
        EXPECT_EQ(w.alerts->at(alertsBefore).messageText, Localized("Picture_CannotOpen"));
        // The text begins with the bare file name on its own line, without the folder.
        EXPECT_TRUE(w.alerts->at(alertsBefore).informativeText.startsWith(QString(name) + "\n"));
    }
    EXPECT_LT(residentBytes() - memoryBefore, 100ll * 1024 * 1024);
}

}  // namespace

namespace {
TEST_F(PaneSources, UnplugStopsTheRunningPanesAndSearchesAgain) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    const UsbCam cam = addCamera("unplugged", {{320, 240}});
    listDevices({cam});
    w.vc->isSupportBuiltInUVC = true;
    for (int n : {1, 2}) {
        g.paneVars(n).setIndexOfSelectedSSDevice(1);
        ASSERT_TRUE(w.vc->startRunning_AVFoundation_SS(n));
        settle(w.vc, n);
        ASSERT_TRUE(w.vc->pane(n).m_CaptureSession->isRunning());
    }
    // The sheet counter is static, so it is compared with its value from before the unplugging.
    // One more sheet is the sign that the new device search has opened.
    const int sheets = SplitWindow::sheets.load();
    FakeCaptureBackend::removeDevice("unplugged");
    EXPECT_TRUE(pumpUntil([&] { return SplitWindow::sheets.load() > sheets; }));
    for (int n : {1, 2}) {
        settle(w.vc, n);
        EXPECT_FALSE(w.vc->pane(n).m_CaptureSession->isRunning());
    }
    // Pane 2 loses both its status and its choice, so it does not restart by itself on a camera
    // that is gone.
    EXPECT_EQ(g.nStatus_Preview2(), PreviewStatus_Empty);
    EXPECT_EQ(g.indexOfSelectedSSDevice2(), 0);
    // Pane 1 keeps its choice for the next hand-off.
    EXPECT_EQ(g.indexOfSelectedSSDevice1(), 1);
}
}  // namespace
