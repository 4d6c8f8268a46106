// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's discovery hand-off to pane 1, the access-point check
// against the simulated camera, and the way back to discovery after a lost
// camera or a connection switch.

#include <gtest/gtest.h>

#include <QFile>

#include <thread>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/UiRegistry.h"
#include "control/R5NCOM.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "fixtures/SimCameraHttp.h"
#include "av/CaptureSession.h"
#include "platform/HandOffClock.h"
#include "platform/NotificationCenter.h"
#include "splitscreen/DropImageView.h"
#include "SplitScreenTestWindow.h"
#include "ui_SplitScreenViewController.h"

namespace {

// Exercises the split screen in two ways: the list tests call its static device builders without a
// window, and the others open a SplitWindow built from a SplitWindowSetup. A window test plants
// its choices in the shared store gv() or the device registry, raises the discovery-finished flag
// or posts a notification, then pumps the event loop until a log line, a stored choice or a widget
// state shows the outcome. Store, registry, fake capture devices and the sheet counter live
// outside the single test, so what a test plants there matters to whatever runs after it. Selected
// devices are stored from 1, with 0 for none, while the lists and the setup count from 0.
std::vector<std::string> pollLines(const LogCapture& log) {
    std::vector<std::string> out;
    // With start position 0, rfind can match only at the beginning of the line, so this is a
    // starts-with test; the lines keep the order in which they were logged.
    for (const auto& l : log.lines())
        if (l.rfind("< Check AP connection #", 0) == 0) out.push_back(l);
    return out;
}

// What the disconnected and connected looks switch, read from the window.
struct Look {
    // connectShown is true in the connected look: Button_DeviceConnect is the one visible then,
    // and Button_DeviceDisconnect the one hidden. The first three flags each join two widgets with
    // AND, so true vouches for both, while false only says that at least one of them differs.
    bool connectShown, menusEnabled, bottomEnabled, toolsEnabled;
};
// Reads the state once, without waiting, so callers pump the event loop first. Only the menus of
// panes 1 and 4 are sampled. isHidden() reports an explicit hide, so the answer does not depend on
// the window itself being on screen.
Look lookOf(SplitScreenViewController* vc) {
    auto* ui = vc->outlets();
    return {!ui->Button_DeviceConnect->isHidden() && ui->Button_DeviceDisconnect->isHidden(),
            vc->pane(1).Button_Menu->isEnabled() && vc->pane(4).Button_Menu->isEnabled(),
            ui->Button_Shuffle->isEnabled() && ui->Button_Record->isEnabled(), ui->Button_Pen->isEnabled()};
}

// The checks are EXPECTs, so all four flags are reported and the calling test goes on after a
// failure.
void expectDisconnectedLook(SplitScreenViewController* vc) {
    const Look l = lookOf(vc);
    EXPECT_FALSE(l.connectShown);
    EXPECT_FALSE(l.menusEnabled);
    EXPECT_FALSE(l.bottomEnabled);
    EXPECT_FALSE(l.toolsEnabled);
}

// micIndex is the position of the camera's own microphone in the list of detected microphones, -1
// when it was not found there. ownMic is separate: a camera can claim a microphone that the list
// does not hold.
std::shared_ptr<MyVideo2> camera(int64_t type, bool ownMic = false, int64_t micIndex = -1) {
    auto v = std::make_shared<MyVideo2>();
    v->nDeviceType = type;
    v->isInclude_Audio = ownMic;
    v->indexOfDetectAudioDevices = micIndex;
    return v;
}
std::shared_ptr<MyAudio2> mic(bool builtIn) {
    auto a = std::make_shared<MyAudio2>();
    a->isSystemBuiltInMic = builtIn;
    return a;
}

// Runs the USB list builder on these detected lists (a registry the test fills through fakes).
struct DetectedLists {
    // Order matters in both lists, because the choice made from them is expressed as positions in
    // them.
    std::vector<std::shared_ptr<MyVideo2>> cameras;
    std::vector<std::shared_ptr<MyAudio2>> mics;
};

}  // namespace

// The first supported camera wins, then a microphone is picked for it. In the first case positions
// 1 and 2 are both supported, so camera 1 is taken, and its own microphone 0 goes before the
// built-in one at 1.
TEST(HandOffLists, PaneOneChoiceTable) {
    struct Case {
        const char* name;
        DetectedLists detected;
        // isIncludeBuiltInMic follows the chosen camera's own claim, not the microphone found: it
        // stays true when the index falls back to the built-in one. An indexOfMic of 0 does not
        // prove that a microphone exists, since empty lists give 0 as well.
        SplitScreenViewController::PaneOneChoice expect;
    } cases[] = {
        {"built-in camera, S with its microphone, T",
         {{camera(DeviceType_AppleCamera), camera(DeviceType_Supported, true, 0), camera(DeviceType_Supported, true, 1)},
          {mic(false), mic(true)}},
         {true, 1, true, 0}},
        {"supported camera without microphone: the last built-in one",
         {{camera(DeviceType_Supported)}, {mic(false), mic(true), mic(true)}},
         {true, 0, false, 2}},
        {"no built-in microphone: the first",
         {{camera(DeviceType_Other), camera(DeviceType_Supported)}, {mic(false), mic(false)}},
         {true, 1, false, 0}},
        {"no supported camera: the built-in microphone, no camera",
         {{camera(DeviceType_Other), camera(DeviceType_AppleCamera)}, {mic(true), mic(false)}},
         {false, -1, false, 0}},
        {"the camera's own microphone not found: the built-in one",
         {{camera(DeviceType_Supported, true, -1)}, {mic(false), mic(true)}},
         {true, 0, true, 1}},
        {"no microphones", {{camera(DeviceType_Supported, true, 3)}, {}}, {true, 0, true, 0}},
        {"nothing found", {{}, {}}, {false, -1, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A static function of the two lists alone, so the table needs neither a window nor the
        // registry.
        const auto choice = SplitScreenViewController::choosePaneOneDevices(c.detected.cameras, c.detected.mics);
        EXPECT_EQ(choice.isSupportBuiltInUVC, c.expect.isSupportBuiltInUVC);
        EXPECT_EQ(choice.indexOf1stBuiltInUVC, c.expect.indexOf1stBuiltInUVC);
        EXPECT_EQ(choice.isIncludeBuiltInMic, c.expect.isIncludeBuiltInMic);
        EXPECT_EQ(choice.indexOfMic, c.expect.indexOfMic);
    }
}

TEST(HandOffLists, BuiltFromTheRegistryForTheirConnectionType) {
    FakeCaptureBackend::setFakesOnly(true);
    FakeCaptureBackend::removeAll();
    // The registry's ids are the fake ids with "fake:" in front. Both cameras pass this probe, yet
    // only the second is expected to count as supported, so passing it is not enough by itself.
    FindMyDevice2::setUVCProbeForTesting([](const QString& id) { return id == "fake:r5n" || id == "fake:web"; });
    FakeCaptureDeviceSetup cam;
    cam.fakeID = "web";
    cam.localizedName = "USB2.0 Webcam";
    cam.modelID = "UVC Camera VendorID_1 ProductID_2";
    // Added first, so the webcam takes position 0 and the R5N position 1; the expected camera
    // index below rests on this order.
    FakeCaptureBackend::addDevice(cam);
    cam.fakeID = "r5n";
    cam.localizedName = "Overhead R5N";
    cam.modelID = "UVC Camera VendorID_12145 ProductID_20993";
    FakeCaptureBackend::addDevice(cam);
    FakeCaptureDeviceSetup m;
    m.mediaType = MediaType::Audio;
    m.fakeID = "builtin";
    m.localizedName = "Built-in Microphone";
    FakeCaptureBackend::addDevice(m);
    m.fakeID = "r5n-mic";
    m.localizedName = "Overhead R5N";
    // The same two ids as the camera's, written in hexadecimal: 12145 is 2F71 and 20993 is 5201.
    // The name is the camera's too, and the test expects the pair to be matched.
    m.modelID = "Overhead R5N:2F71:5201";
    FakeCaptureBackend::addDevice(m);
    auto registry = FindMyDevice2::sharedInstance();
    registry->findDevices(ConnectionType_USB);
    // Planted while the type is USB, so the empty network list below shows that the type filters
    // it out, not that there was nothing to list.
    registry->setArrayDetectWiFiDevices(makeList<MyWiFiDevice2>({networkCamera("127.0.0.211")}));
    auto& g = gv();
    // The builders take no arguments: they read the connection type from the store, so it has to
    // be set before each call.
    g.setNConnectionType(ConnectionType_USB);
    const auto choice = SplitScreenViewController::generateSSDevicesList_fromFindMyDevice2();
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    ASSERT_EQ(listCount(g.arraySSVideoDevices()), 2u);
    EXPECT_EQ(listAt(g.arraySSVideoDevices(), 1)->strUniqueID, "fake:r5n");
    ASSERT_EQ(listCount(g.arraySSAudioDevices()), 2u);
    EXPECT_EQ(listCount(g.arraySSWiFiDevices()), 0u);
    EXPECT_TRUE(choice.isSupportBuiltInUVC);
    EXPECT_EQ(choice.indexOf1stBuiltInUVC, 1);
    EXPECT_EQ(choice.indexOfMic, 1);  // the camera's own
    // Network types list the network cameras only.
    for (int32_t type : {ConnectionType_WiFiAP, ConnectionType_WiFiSTA}) {
        g.setNConnectionType(type);
        SplitScreenViewController::generateSSDevicesList_fromFindMyDevice2();
        SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
        EXPECT_EQ(listCount(g.arraySSVideoDevices()), 0u);
        EXPECT_EQ(listCount(g.arraySSAudioDevices()), 0u);
        EXPECT_EQ(listCount(g.arraySSWiFiDevices()), 1u);
    }
    // Without a connection type the network list is emptied, although the registry still holds its
    // camera.
    g.setNConnectionType(-1);
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    EXPECT_EQ(listCount(g.arraySSWiFiDevices()), 0u);
    // The registry and the fake devices outlast this test; left filled, they would show up in the
    // next search.
    registry->clearDetectUSBDevices();
    registry->clearDetectWiFiDevices();
    FakeCaptureBackend::removeAll();
    FindMyDevice2::setUVCProbeForTesting(nullptr);
}

TEST(HandOff, AccessPointCheckAnsweredAtTheThirdPoll) {
    // The waits are held and ended one at a time: the camera answers after
    // the second poll has found no answer, before the third, however slowly
    // the machine runs.
    struct Held {
        // As a guard object this ends the hold on every way out, including a failed ASSERT, which
        // returns from the test at once.
        Held() { holdHandOffWaits(true); }
        ~Held() { holdHandOffWaits(false); }
    } held;
    // Moves the hand-off forward one wait at a time. The condition is tested before each release,
    // so once it holds no further wait is let go and the hand-off stays where the test wants it.
    const auto stepUntil = [](const std::function<bool()>& done) {
        return pumpUntil([&] {
            if (done()) return true;
            releaseHandOffWaits();
            return false;
        }, 20000);
    };
    SimCameraHttp http("127.0.0.212");
    ASSERT_TRUE(http.start());
    http.setReplyMode(SimCameraHttp::ReplyMode::Never);
    LogCapture log;
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiAP;
    s.networkCameras = {networkCamera("127.0.0.212", "CamAP")};
    s.chosenNetworkCamera = 0;
    auto& g = gv();
    // Old choices for panes 2 to 4, planted before the window opens, so that the checks near the
    // end can tell a cleared value from one that was never set.
    g.setIndexOfSelectedSSWiFiDevice3(2);
    g.setStringOfSSConnectDeviceIP2("127.0.0.99");
    g.setIndexOfSelectedSSWiFiFormat4(1);
    SplitWindow w(s);
    ASSERT_TRUE(w.vc);
    EXPECT_EQ(SplitWindow::sheets.load(), 0);  // a network camera is known: no sheet
    ASSERT_TRUE(stepUntil([&] { return log.contains("< AP select device:0 >"); }));
    EXPECT_TRUE(stepUntil([&] { return log.contains("< SS1:CamAP, IP:127.0.0.212 >"); }));
    // Connecting: the disconnected look with pane 1's spinner.
    EXPECT_TRUE(pumpUntil([&] { return !w.vc->pane(1).ProgressIndicator_Waiting->isHidden(); }));
    expectDisconnectedLook(w.vc);
    // The check has asked (the polls wait meanwhile); the first two polls find no answer.
    ASSERT_TRUE(pumpUntil([&] { return http.requestCount() == 1u; }));
    ASSERT_TRUE(stepUntil([&] { return log.contains("< Check AP connection #1: -1 >"); }));
    // The camera answers now; the third poll finds the answer.
    http.setReplyMode(SimCameraHttp::ReplyMode::Normal);
    // Pumps without releasing a wait: the answer has to arrive while the third poll is still held.
    // Stepping here could let that poll run and pane 1 start, and its requests would spoil the
    // count that follows.
    ASSERT_TRUE(pumpUntil([] { return R5NCOM::sharedInstance()->GetAPQueryAllStatus() == 1; }));
    // Only the check was asked: the polls read its answer and ask nothing. Counted while the third poll is
    // still held, before pane 1's start sends its own requests.
    EXPECT_EQ(http.requestCount(), 1u);
    ASSERT_TRUE(stepUntil([&] { return log.contains("< Check AP connection #2: 1 >"); }));
    // From here the waits run by themselves, so plain pumping is enough for the rest.
    holdHandOffWaits(false);
    // Pane 1's start that follows is answered at once.
    ASSERT_TRUE(pumpUntil([&] { return g.indexOfSelectedSSWiFiDevice1() == 1; }));
    // Exactly three lines: polling stops at the first answer, and no fourth poll follows.
    const std::vector<std::string> expected = {"< Check AP connection #0: -1 >", "< Check AP connection #1: -1 >",
                                               "< Check AP connection #2: 1 >"};
    EXPECT_EQ(pollLines(log), expected);
    // Pane 1's network choice; the other panes lose theirs and every format choice.
    EXPECT_EQ(g.mySelectedSSWiFiDevice1()->str_devname, "CamAP");
    EXPECT_EQ(g.stringOfSSConnectDeviceIP1(), "127.0.0.212");
    EXPECT_EQ(g.stringOfSSConnectDeviceIP2(), "");
    EXPECT_EQ(g.indexOfSelectedSSWiFiDevice3(), 0);
    // A format choice uses -1 for none, unlike a device choice, where none is 0.
    EXPECT_EQ(g.indexOfSelectedSSWiFiFormat4(), -1);
    EXPECT_TRUE(pumpUntil([&] { return lookOf(w.vc).connectShown; }));
    EXPECT_TRUE(lookOf(w.vc).menusEnabled);
    // This camera serves no stream: pane 1's start ends with the connection alert, no spinner, and pane 1
    // empty, so there is nothing to record while the rest of the bottom bar is there.
    EXPECT_TRUE(pumpUntil([&] { return w.alerts->count() == 1u; }));
    EXPECT_TRUE(w.vc->pane(1).ProgressIndicator_Waiting->isHidden());
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Empty);
    EXPECT_TRUE(w.vc->outlets()->Button_Shuffle->isEnabled());
    EXPECT_FALSE(w.vc->outlets()->Button_Record->isEnabled());
    http.stop();
}

TEST(HandOff, AccessPointCameraThatNeverAnswers) {
    SimCameraHttp http("127.0.0.213");
    ASSERT_TRUE(http.start());
    http.setReplyMode(SimCameraHttp::ReplyMode::Never);
    LogCapture log;
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiAP;
    s.networkCameras = {networkCamera("127.0.0.213", "CamSilent")};
    s.chosenNetworkCamera = 0;
    // Shortens the hand-off's waits, since this test has to sit through every poll before the
    // alert comes.
    s.handOffTimeScale = 0.05;
    SplitWindow w(s);
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() == 1; }));
    std::vector<std::string> expected;
    // Ten polls, #0 to #9, each without an answer; then the check gives up and raises the alert.
    for (int i = 0; i < 10; ++i) expected.push_back("< Check AP connection #" + std::to_string(i) + ": -1 >");
    EXPECT_EQ(pollLines(log), expected);
    const Alert a = w.alerts->at(0);
    EXPECT_EQ(a.messageText, "Device: CamSilent");
    EXPECT_EQ(a.informativeText, "Connection Error!");
    EXPECT_EQ(a.style, Alert::Style::Warning);
    expectDisconnectedLook(w.vc);
    EXPECT_TRUE(w.vc->pane(1).ProgressIndicator_Waiting->isHidden());
    EXPECT_EQ(gv().indexOfSelectedSSWiFiDevice1(), 0);
    http.stop();
}

TEST(HandOff, StationModeWithTheSheetClosed) {
    LogCapture log;
    // The sheet closes without a choice: no camera, discovery finished.
    SplitWindow::onSheet = [] {
        // Stands in for the user at the sheet. It is installed before the window is made, because
        // the sheet opens as part of the window's start; the finished flag is what lets the
        // waiting hand-off go on.
        gv().setIndexOfSelectedSSWiFiDetect(-1);
        gv().setIsFindDevicesFinish(true);
    };
    SplitWindow w(SplitWindowSetup{ConnectionType_WiFiSTA});
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([&] { return log.contains("< no select device, or close >"); }));
    EXPECT_EQ(SplitWindow::sheets.load(), 1);
    // Nothing more is expected, so there is no condition to wait for; the short pump gives a wrong
    // late change the chance to appear before the checks.
    pumpFor(50);
    expectDisconnectedLook(w.vc);
    EXPECT_EQ(gv().indexOfSelectedSSWiFiDevice1(), 0);
}

TEST(HandOff, StationModeChoices) {
    struct Case {
        const char* name;
        // Position in the two-camera list, -1 for no choice. The last case uses 5, which is still
        // logged as selected but is neither stored nor connected.
        int64_t chosen;
        int64_t liveViewChoice;
        bool connects;
    } cases[] = {
        {"the sheet's choice", 1, -1, true},
        {"the live view's choice when the split screen has none", -1, 0, true},
        {"a choice beyond the list: the disconnected look", 5, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SplitWindowSetup s;
        s.connectionType = ConnectionType_WiFiSTA;
        s.networkCameras = {networkCamera("127.0.0.214", "Cam A"), networkCamera("127.0.0.215", "Cam B")};
        s.chosenNetworkCamera = c.chosen;
        s.liveViewNetworkCamera = c.liveViewChoice;  // read when the window loads
        auto w = std::make_unique<SplitWindow>(s);
        ASSERT_TRUE(w->vc);
        // The split screen's own choice goes first, and the live view's is used only when that is
        // negative. Choice 1 is Cam B and is stored as 2; choice -1 with live view 0 is Cam A,
        // stored as 1.
        const int64_t expectChosen = c.chosen >= 0 ? c.chosen : c.liveViewChoice;
        ASSERT_TRUE(pumpUntil([&] { return log.contains("< STA select device:" + std::to_string(expectChosen) + " >"); }));
        pumpFor(50);
        // The choice is stored once the connection is on its way, however slowly this machine gets there.
        if (c.connects) pumpUntil([&] { return gv().indexOfSelectedSSWiFiDevice1() == expectChosen + 1; });
        if (c.connects) {
            EXPECT_EQ(gv().indexOfSelectedSSWiFiDevice1(), expectChosen + 1);
            EXPECT_EQ(gv().stringOfSSConnectDeviceIP1(), expectChosen == 0 ? "127.0.0.214" : "127.0.0.215");
            EXPECT_TRUE(lookOf(w->vc).connectShown);
            EXPECT_TRUE(lookOf(w->vc).toolsEnabled);
        } else {
            EXPECT_EQ(gv().indexOfSelectedSSWiFiDevice1(), 0);
            expectDisconnectedLook(w->vc);
        }
        // One selection line per window: the hand-off must not act a second time on the same
        // finished discovery.
        EXPECT_EQ(log.count("< STA select device:" + std::to_string(expectChosen) + " >"), 1u);
    }
}

TEST(HandOff, ASupersededWaitingThreadStandsDown) {
    LogCapture log;
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiSTA;
    s.handOffTimeScale = 0.2;
    SplitWindow w(s);
    ASSERT_TRUE(w.vc);
    // Two restarts while the first waiter still polls: only the newest acts.
    w.vc->startWaitingThread();
    w.vc->startWaitingThread();
    auto& g = gv();
    // Camera and choice are put in place before the finished flag is raised. A waiter acts as soon
    // as it sees the flag, so raising it earlier could let it read an empty list.
    g.setArraySSWiFiDevices(makeList<MyWiFiDevice2>({}));
    FindMyDevice2::sharedInstance()->setArrayDetectWiFiDevices(makeList<MyWiFiDevice2>({networkCamera("127.0.0.216")}));
    g.setIndexOfSelectedSSWiFiDetect(0);
    g.setIsFindDevicesFinish(true);
    ASSERT_TRUE(pumpUntil([&] { return log.contains("< STA select device:0 >"); }));
    // Time for the two replaced waiters to wake and act if they were still going to; without it a
    // second selection line could come after the count.
    pumpFor(600);
    EXPECT_EQ(log.count("< STA select device:0 >"), 1u);
}

TEST(HandOff, UsbHandOffPicksTheFirstSupportedCamera) {
    FindMyDevice2::setUVCProbeForTesting([](const QString& id) { return id == "fake:r5n" || id == "fake:web"; });
    FakeCaptureBackend::setFakesOnly(true);
    FakeCaptureBackend::removeAll();
    FakeCaptureDeviceSetup cam;
    cam.fakeID = "web";
    cam.localizedName = "USB2.0 Webcam";
    cam.modelID = "UVC Camera VendorID_1 ProductID_2";
    FakeCaptureBackend::addDevice(cam);
    cam.fakeID = "r5n";
    cam.localizedName = "Overhead R5N";
    cam.modelID = "UVC Camera VendorID_12145 ProductID_20993";
    FakeCaptureBackend::addDevice(cam);
    FakeCaptureDeviceSetup m;
    m.mediaType = MediaType::Audio;
    m.fakeID = "builtin";
    m.localizedName = "Built-in Microphone";
    // The only microphone here is the built-in one: this R5N comes without its own, unlike in the
    // registry test.
    FakeCaptureBackend::addDevice(m);
    LogCapture log;
    {
        // Discovery has a supported camera already: no sheet; pane 1 gets it.
        SplitWindowSetup s;
        s.connectionType = ConnectionType_USB;
        // The window's set-up empties the registry's USB lists; search once it is open.
        auto w = std::make_unique<SplitWindow>(s);
        ASSERT_TRUE(w->vc);
        FindMyDevice2::sharedInstance()->findDevices(ConnectionType_USB);
        gv().setIsFindDevicesFinish(true);
        // Camera position 1, the R5N, is stored as 2. The webcam at position 0 is passed over
        // although the probe accepts it.
        ASSERT_TRUE(pumpUntil([&] { return gv().indexOfSelectedSSDevice1() == 2; }));
        EXPECT_EQ(gv().indexOfSelectedSSAudio(), 0);
        EXPECT_TRUE(pumpUntil([&] { return w->vc->isSupportBuiltInUVC; }));
        EXPECT_EQ(w->vc->indexOf1stBuiltInUVC, 1);
        EXPECT_TRUE(pumpUntil([&] { return lookOf(w->vc).toolsEnabled; }));
        EXPECT_TRUE(lookOf(w->vc).connectShown);
        EXPECT_TRUE(lookOf(w->vc).menusEnabled);
    }
    {
        // No supported camera: the disconnected look; pane 1 stays empty.
        FakeCaptureBackend::removeDevice("r5n");
        // The first window is already gone, closed with its block, so only this one reacts to the
        // finished flag raised below.
        SplitWindow w(SplitWindowSetup{ConnectionType_USB});
        ASSERT_TRUE(w.vc);
        FindMyDevice2::sharedInstance()->findDevices(ConnectionType_USB);
        // The store outlives the first window, which left a 2 here. Starting from 0 makes the
        // final check speak for this hand-off alone.
        gv().setIndexOfSelectedSSDevice1(0);
        gv().setIsFindDevicesFinish(true);
        // The expected outcome is that no camera is chosen, which gives no event to wait for,
        // hence a fixed time.
        pumpFor(400);
        expectDisconnectedLook(w.vc);
        EXPECT_EQ(gv().indexOfSelectedSSDevice1(), 0);
    }
    FindMyDevice2::sharedInstance()->clearDetectUSBDevices();
    FakeCaptureBackend::removeAll();
    FindMyDevice2::setUVCProbeForTesting(nullptr);
}

TEST(HandOff, NoConnectionTypeChangesNothing) {
    LogCapture log;
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    EXPECT_TRUE(pumpUntil([] { return SplitWindow::sheets.load() == 1; }));
    auto* ui = w.vc->outlets();
    // Serves as a marker: the disconnected look switches this button off, so finding it still on
    // later shows that the look was not applied.
    ui->Button_Pen->setEnabled(true);
    gv().setIsFindDevicesFinish(true);
    pumpFor(400);
    EXPECT_TRUE(ui->Button_Pen->isEnabled());
    // The fragment occurs in the AP and STA selection lines and in the line for a closed sheet, so
    // one check rules out all three.
    EXPECT_FALSE(log.containsText("select device"));
}

TEST(DeviceLoss, ActedOnOncePerEpisodeAndOnlyForADisconnectedDevice) {
    SplitWindow w(SplitWindowSetup{ConnectionType_USB});
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([] { return SplitWindow::sheets.load() == 1; }));
    auto& g = gv();
    const QString path = w.home.path() + "/day.txt";
    // The temporary QFile closes at the end of the statement and leaves an empty day log in place
    // for the handler to write to.
    QFile(path).open(QIODevice::WriteOnly);
    g.setStringOfPath_LogFile(path);
    g.setStrSettings_ExportLog_Current("1");
    g.setNSplitMode(0x40);
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    // Every pane gets a status, a choice and a picture, so that each later reset is a visible
    // change. The choice is the pane's own number, which lets pane 1 be recognised by its 1
    // afterwards.
    for (int n = 1; n <= 4; ++n) {
        w.vc->pane(n).setStatus(PreviewStatus_Streaming);
        w.vc->pane(n).vars().setIndexOfSelectedSSDevice(n);
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        w.vc->pane(n).ImageView_Preview->setImage(img);
    }
    auto& nc = NotificationCenter::defaultCenter();
    LogCapture log;
    // Another error: logged, nothing else.
    nc.post(kCaptureSessionRuntimeErrorNotification, "-11819");
    EXPECT_FALSE(g.isAVCaptureSessionErrorKey());
    EXPECT_TRUE(log.contains("< * CaptureSessionRuntimeError * >"));
    EXPECT_TRUE(log.contains("<   ErrorKey:-11819 >"));
    EXPECT_FALSE(log.containsText("AVErrorDeviceWasDisconnected"));
    // The same camera lost in several sessions at once: acted on once.
    std::vector<std::thread> posters;
    // Four threads post at the same time to press on the once-only rule: whichever handler comes
    // first must claim the episode before another can pass the same test.
    for (int i = 0; i < 4; ++i) posters.emplace_back([&] { nc.post(kCaptureSessionRuntimeErrorNotification, "-11808"); });
    for (auto& t : posters) t.join();
    // This flag marks the episode and stays up until something lowers it; here the test does so at
    // its end. It and the log line are checked without pumping, so they must be in place when the
    // posts return, while the pictures are cleared through the event loop and are waited for.
    EXPECT_TRUE(g.isAVCaptureSessionErrorKey());
    EXPECT_EQ(log.count("< AVErrorDeviceWasDisconnected, go back to FindDevices... >"), 1u);
    EXPECT_FALSE(g.isFindDevicesFinish());
    // Panes 2 to 4 become empty, pane 1 keeps its choice and status; every picture goes.
    ASSERT_TRUE(pumpUntil([&] {
        for (int n = 1; n <= 4; ++n)
            if (!w.vc->pane(n).ImageView_Preview->image().isNull()) return false;
        return true;
    }));
    for (int n = 2; n <= 4; ++n) {
        EXPECT_EQ(w.vc->pane(n).vars().nStatus_Preview(), PreviewStatus_Empty) << n;
        EXPECT_EQ(w.vc->pane(n).ImageView_Preview->getStatus(), PreviewStatus_Empty) << n;
        EXPECT_EQ(w.vc->pane(n).vars().indexOfSelectedSSDevice(), 0) << n;
    }
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming);
    EXPECT_EQ(g.indexOfSelectedSSDevice1(), 1);
    // The sheet opens again.
    EXPECT_TRUE(pumpUntil([] { return SplitWindow::sheets.load() == 2; }));
    // A later loss in the same episode is only written to the day log.
    nc.post(kCaptureSessionRuntimeErrorNotification, "-11808");
    EXPECT_EQ(log.count("< AVErrorDeviceWasDisconnected, go back to FindDevices... >"), 1u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString day = QString::fromUtf8(f.readAll());
    // Five entries: four from the threads and one from the later post, so each loss is written
    // down even when it is not acted on. QString::count also counts overlapping matches, so
    // neighbouring entries may share a newline.
    EXPECT_EQ(day.count("\nCaptureSessionRuntimeError:-11808\n"), 5);
    EXPECT_EQ(day.count("\nCaptureSessionRuntimeError:-11819\n"), 1);
    EXPECT_EQ(day.count("AVErrorDeviceWasDisconnected, go back to FindDevices...\n"), 1);
    // Both settings live in the shared store. With the episode flag left up, the next device loss
    // would only be logged.
    g.setStrSettings_ExportLog_Current("0");
    g.setIsAVCaptureSessionErrorKey(false);
}

// The last case switches to the type already in use: it still stops the streams and opens the
// sheet again.
TEST(ConnectionSwitch, StopsByTheOldTypeAndRestartsDiscovery) {
    struct Case {
        int32_t from;
        const char* name;
        int32_t to;
    } cases[] = {
        {ConnectionType_WiFiSTA, "event_SelectConnection_USB", ConnectionType_USB},
        {ConnectionType_USB, "event_SelectConnection_WiFiAP", ConnectionType_WiFiAP},
        {-1, "event_SelectConnection_WiFiSTA", ConnectionType_WiFiSTA},
        {ConnectionType_WiFiAP, "event_SelectConnection_WiFiAP", ConnectionType_WiFiAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SplitWindow w(SplitWindowSetup{c.from});
        ASSERT_TRUE(w.vc);
        // Waits for the sheet of the window's own start, so that the one opened by the switch can
        // be told from it.
        ASSERT_TRUE(pumpUntil([] { return SplitWindow::sheets.load() == 1; }));
        // The chooser's window closes.
        auto* chooser = new QWidget(nullptr, Qt::Window);
        // The chooser deletes itself when it is closed, and the QPointer below turns null at that
        // moment, which is how the test sees the close without touching a dead widget.
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        chooser->show();
        QPointer<QWidget> chooserGone(chooser);
        uiRegistry().setMyViewController_SelectConnection(chooser);
        // No stream is running; the flag is raised by hand so that a stop shows as its fall to
        // false.
        for (int n = 1; n <= 4; ++n) w.vc->pane(n).isParseHandlerRunning = true;
        // Raised first, so that finding it false after the post proves that the switch restarted
        // discovery.
        gv().setIsFindDevicesFinish(true);
        int sheetsBefore = SplitWindow::sheets.load();
        // No connection type in this test has the value -9, so a sheet that never opened cannot
        // pass for one opened with the right type.
        int32_t typeWhenSheetOpened = -9;
        SplitWindow::onSheet = [&] { typeWhenSheetOpened = gv().nConnectionType(); };
        NotificationCenter::defaultCenter().post(c.name);
        // Checked straight after the post, without pumping: the new type must be stored by the
        // time post returns, ahead of the sheet, which reads it.
        EXPECT_EQ(gv().nConnectionType(), c.to);
        EXPECT_FALSE(gv().isFindDevicesFinish());
        EXPECT_TRUE(pumpUntil([&] { return chooserGone.isNull(); }));
        // Network streams stop only when the old type was a network one.
        const bool stopped = c.from == ConnectionType_WiFiAP || c.from == ConnectionType_WiFiSTA;
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(w.vc->pane(n).isParseHandlerRunning, !stopped) << n;
        EXPECT_TRUE(pumpUntil([&] { return SplitWindow::sheets.load() == sheetsBefore + 1; }));
        EXPECT_EQ(typeWhenSheetOpened, c.to);
        // The line belongs to the access-point switch alone, where the type is logged as 1; the
        // other two switches must not write it.
        EXPECT_EQ(log.contains("< SelectConnection_AP, set connect type to 1 >"), c.to == ConnectionType_WiFiAP);
        if (c.to == ConnectionType_WiFiAP) {
            EXPECT_TRUE(log.contains("< SelectConnection_AP, before connect is " + std::to_string(c.from) + " >"));
        }
        // Where the old type was not a network one the flags are still up with no stream behind
        // them, so they are lowered before the window closes.
        for (int n = 1; n <= 4; ++n) w.vc->pane(n).isParseHandlerRunning = false;
        // The callback holds a reference to a variable of this loop pass, so it has to be removed
        // before the pass ends.
        SplitWindow::onSheet = nullptr;
        uiRegistry().setMyViewController_SelectConnection(nullptr);
    }
}
