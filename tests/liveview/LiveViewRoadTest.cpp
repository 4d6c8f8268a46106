// SPDX-License-Identifier: GPL-3.0-or-later
// The live view following the user: the discovery hand-off, the handlers of
// the menus and the capture framework, and the network camera's road against
// the simulated camera on loopback.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "StoryboardRegistry.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "control/R5NCOM.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyWiFiDevice2.h"
#include "fixtures/SimCameraHttp.h"
#include "fixtures/ScriptedRtsp.h"
#include "fixtures/SimCameraRtsp.h"
#include "liveview/MainViewController.h"
#include "menus/CameraToolbar.h"
#include "menus/ListMenus.h"
#include "media/CameraRoad.h"
#include "platform/Alerts.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "stream/NetAVParseHandler.h"
#include "support/BarButtonClick.h"
#include "support/MainThreadWatch.h"
#include "support/ScopedValue.h"
#include "support/TestUtil.h"
#include "LiveViewTestWindow.h"

namespace {

struct RecordingPresenter : AlertPresenter {
    std::mutex m;
    std::vector<Alert> alerts;
    int present(const Alert& a, QWidget*) override {
        std::lock_guard l(m);
        alerts.push_back(a);
        return 0;
    }
    size_t count() {
        std::lock_guard l(m);
        return alerts.size();
    }
};

std::shared_ptr<MyWiFiDevice2> networkCamera(const QString& ip) {
    auto d = std::make_shared<MyWiFiDevice2>();
    d->str_ip_address = ip;
    d->str_devname = "SimCam";
    return d;
}

// A live-view window opened with a chosen connection type; the search sheet
// is a stand-in that only counts how often it opened.
struct Window {
    TempHome home;
    QPointer<QWidget> window;
    QPointer<MainViewController> vc;
    std::shared_ptr<RecordingPresenter> alerts = std::make_shared<RecordingPresenter>();
    static inline std::atomic<int> sheets{0};

    explicit Window(int32_t connectionType, std::vector<std::shared_ptr<MyWiFiDevice2>> cameras = {},
                    QString resolution = {}) {
        FakeCaptureBackend::setFakesOnly(true);
        MainViewController::setHandOffTimeScale(0.1);
        setAlertPresenter(alerts);
        prepareLiveViewFolders(home);
        auto& g = gv();
        g.setIndexOfSelectedVideo_LiveView(-1);
        g.setIndexOfSelectedVideo_LiveViewPIP(-1);
        g.setIndexOfSelectedWiFiDev_LiveView(cameras.empty() ? -1 : 0);
        g.setIndexOfSelectedSSWiFiDetect(-1);
        g.setMySelectedWiFiDev_LiveView(nullptr);
        g.setIsFindDevicesFinish(false);
        FindMyDevice2::sharedInstance()->setArrayDetectWiFiDevices(makeList<MyWiFiDevice2>(cameras));
        setupSettingsPlist();
        if (!resolution.isNull()) storeSettingValue({"App", "LiveView", "Resolution"}, resolution);
        // The loader takes the type from the stored start setting.
        storeSettingValue({"App", "StartConnectionType", "Current"}, QString::number(connectionType));
        g.setNConnectionType(-1);
        registerApplicationStoryboard();
        sheets = 0;
        Storyboard::registerSegue(
            "FindDevices_Segue",
            [](QWidget* sender) -> QWidget* {
                ++sheets;
                auto* w = new QWidget(sender ? sender->window() : nullptr, Qt::Window);
                w->setAttribute(Qt::WA_DeleteOnClose);
                return w;
            },
            Storyboard::Presentation::Sheet);
        window = Storyboard::performSegue("Main_Segue", nullptr);
        if (window) vc = window->findChild<MainViewController*>();
    }
    ~Window() {
        if (window) window->close();
        pumpUntil([&] { return window.isNull(); }, 3000);
        FindMyDevice2::sharedInstance()->clearDetectWiFiDevices();
        FakeCaptureBackend::removeAll();
        setAlertPresenter(nullptr);
        MainViewController::setHandOffTimeScale(1.0);
    }
};

// The request families the camera was sent, in order.
std::vector<std::string> pathsOf(const SimCameraHttp& http) {
    std::vector<std::string> out;
    for (const auto& r : http.requests()) {
        const auto slash = r.rfind('/', r.find('?'));
        out.push_back(r.substr(slash + 1, r.find('?') - slash - 1));
    }
    return out;
}

std::vector<std::string> pollLines(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
        if (l.rfind("< Check AP connection #", 0) == 0) out.push_back(l);
    return out;
}

// A network camera's stream of that size, without sound.
SimCameraRtspOptions pictureOnly(const std::string& address, int width = 1024, int height = 768) {
    SimCameraRtspOptions o;
    o.address = address;
    o.width = width;
    o.height = height;
    o.audio = false;
    return o;
}

// Counts the paints the widgets of a window get.
struct PaintCount : QObject {
    QPointer<QWidget> window;
    int paints = 0;
    explicit PaintCount(QWidget* w) : window(w) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == window) ++paints;
        return false;
    }
};

}  // namespace

TEST(HandOff, SheetOpensOnlyWhenNoCameraIsKnown) {
    {
        Window w(ConnectionType_WiFiSTA);
        ASSERT_TRUE(w.vc);
        EXPECT_TRUE(pumpUntil([] { return Window::sheets.load() == 1; }));
        EXPECT_FALSE(gv().isFindDevicesFinish());
    }
    {
        // No camera answers at 127.0.0.180, so the start ends with its alert; no sheet opens.
        LogCapture log;
        Window w(ConnectionType_WiFiSTA, {networkCamera("127.0.0.180")});
        ASSERT_TRUE(w.vc);
        EXPECT_TRUE(gv().isFindDevicesFinish());
        EXPECT_TRUE(pumpUntil([&] { return log.contains("< Start Running... >"); }));
        EXPECT_TRUE(log.contains("<* indexOfSelectedWiFiDev_LiveView:0 *>"));
        // The line breaks of this line are written as escapes, like any control character.
        EXPECT_TRUE(log.contains("<*\\ndevname:SimCam\\nip address:127.0.0.180 *>"));
        EXPECT_TRUE(pumpUntil([&] { return w.alerts->count() == 1; }));
        EXPECT_EQ(Window::sheets.load(), 0);
    }
}

TEST(HandOff, AccessPointPollsLateAndSilentCamera) {
    struct Case {
        SimCameraHttp::ReplyMode mode;
        std::string address;
        bool starts;
    } cases[] = {{SimCameraHttp::ReplyMode::Late, "127.0.0.182", true},
                 {SimCameraHttp::ReplyMode::Never, "127.0.0.183", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        SimCameraHttp http(c.address);
        ASSERT_TRUE(http.start());
        http.setReplyMode(c.mode, std::chrono::milliseconds(600));
        LogCapture log;
        Window w(ConnectionType_WiFiAP, {networkCamera(QString::fromStdString(c.address))});
        ASSERT_TRUE(w.vc);
        const std::string done = c.starts ? "< Start Running... >" : "< Check AP connection #9: -1 >";
        ASSERT_TRUE(pumpUntil([&] { return log.contains(done); }));
        const auto polls = pollLines(log);
        ASSERT_FALSE(polls.empty());
        EXPECT_EQ(polls.front(), "< Check AP connection #0: -1 >");
        if (c.starts) {
            EXPECT_LT(polls.size(), 10u);
            EXPECT_EQ(polls.back().substr(polls.back().size() - 5), ": 1 >");
        } else {
            EXPECT_EQ(polls.size(), 10u);
            ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() == 1; }));
            EXPECT_EQ(w.alerts->alerts[0].messageText, "Device: SimCam");
            EXPECT_EQ(w.alerts->alerts[0].informativeText, "Connection Error!\n\n" + Localized("Camera_NoAnswer"));
            EXPECT_FALSE(log.contains("< Start Running... >"));
        }
        http.stop();
    }
}

TEST(Handlers, ZoomFreezeAndScale) {
    Window w(ConnectionType_USB);
    ASSERT_TRUE(w.vc);
    auto& nc = NotificationCenter::defaultCenter();
    auto& g = gv();
    g.setFZoomValue_LiveView(1.0f);
    for (int i = 0; i < 20; ++i) nc.post("event_MenuV_ZoomIn");
    EXPECT_LT(g.fZoomValue_LiveView(), 3.0f);
    EXPECT_NEAR(g.fZoomValue_LiveView(), 3.0f, 1e-5);
    nc.post("event_MenuV_ZoomIn");
    EXPECT_EQ(g.fZoomValue_LiveView(), 3.0f);
    for (int i = 0; i < 20; ++i) nc.post("event_MenuV_ZoomOut");
    EXPECT_GT(g.fZoomValue_LiveView(), 1.0f);
    nc.post("event_MenuV_ZoomOut");
    EXPECT_EQ(g.fZoomValue_LiveView(), 1.0f);
    nc.post("event_MenuV_ZoomOut");
    EXPECT_EQ(g.fZoomValue_LiveView(), 1.0f);

    for (auto [object, frozen] : std::vector<std::pair<std::string, bool>>{{"1", true}, {"0", false}, {"1", true}, {"yes", false}}) {
        nc.post("event_MenuV_Freeze", object);
        EXPECT_EQ(g.isEnable_FreezeLiveVideo_LiveView(), frozen) << object;
    }
    w.vc->is1stRenderPreview = false;
    nc.post("event_MenuV_1by1");
    EXPECT_EQ(g.nPreviewStatus_LiveView(), PreviewScale_1x1);
    EXPECT_TRUE(w.vc->is1stRenderPreview);
    w.vc->is1stRenderPreview = false;
    nc.post("event_MenuV_Fit");
    EXPECT_EQ(g.nPreviewStatus_LiveView(), PreviewScale_Fit);
    EXPECT_TRUE(w.vc->is1stRenderPreview);
}

TEST(Handlers, UnplugReturnsToDiscoveryOnce) {
    Window w(ConnectionType_USB);
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([] { return Window::sheets.load() == 1; }));  // the cold start's sheet
    LogCapture log;
    gv().setIsFindDevicesFinish(true);
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(kCaptureSessionRuntimeErrorNotification, "-11808");
    nc.post(kCaptureSessionRuntimeErrorNotification, "-11808");
    EXPECT_EQ(log.count("* AVErrorDeviceWasDisconnected, go back to FindDevices"), 1u);
    EXPECT_EQ(log.count("*** CaptureSessionRuntimeError ***"), 1u);
    EXPECT_FALSE(gv().isFindDevicesFinish());
    EXPECT_TRUE(gv().isAVCaptureSessionErrorKey());
    EXPECT_TRUE(pumpUntil([] { return Window::sheets.load() == 2; }));
    pumpFor(300);
    EXPECT_EQ(Window::sheets.load(), 2);
    EXPECT_TRUE(w.vc->displayedPreview().isNull());
}

TEST(Handlers, ConnectionSwitches) {
    struct Case {
        const char* name;
        int32_t type;
        const char* line;
    } cases[] = {{"event_SelectConnection_WiFiSTA", ConnectionType_WiFiSTA, "< Before connect with STA, the connect is 0 >"},
                 {"event_SelectConnection_WiFiAP", ConnectionType_WiFiAP, nullptr},
                 {"event_SelectConnection_USB", ConnectionType_USB, "< Before connect with USB, the connect is 1 >"}};
    Window w(ConnectionType_USB);
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([] { return Window::sheets.load() == 1; }));
    int expectedSheets = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        gv().setIsFindDevicesFinish(true);
        NotificationCenter::defaultCenter().post(c.name);
        EXPECT_EQ(gv().nConnectionType(), c.type);
        EXPECT_FALSE(gv().isFindDevicesFinish());
        if (c.line) { EXPECT_TRUE(log.contains(c.line)); }
        ++expectedSheets;
        EXPECT_TRUE(pumpUntil([&] { return Window::sheets.load() == expectedSheets; }));
    }
    // In the split screen a switch changes nothing here.
    gv().setNMainMode(MainMode_SplitScreen);
    NotificationCenter::defaultCenter().post("event_SelectConnection_WiFiSTA");
    EXPECT_EQ(gv().nConnectionType(), ConnectionType_USB);
    gv().setNMainMode(MainMode_LiveView);
}

TEST(NetworkRoad, StationStartPreparesTheCameraAndShowsItsPicture) {
    SimCameraHttp http("127.0.0.185");
    ASSERT_TRUE(http.start());
    http.setValue(R5NControlID::Rotate, 1);
    SimCameraRtsp rtsp(pictureOnly("127.0.0.185"));
    ASSERT_TRUE(rtsp.start());
    LogCapture log;
    Window w(ConnectionType_WiFiSTA, {networkCamera("127.0.0.185")}, "1024 x 768");
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > 0; }));
    const std::vector<std::string> expected = {"query_all",  "vendor_ctrl", "vendor_ctrl", "vendor_ctrl",
                                               "vendor_ctrl", "vendor_ctrl", "resolution",  "frame_rate",
                                               "std_ctrl"};
    EXPECT_EQ(pathsOf(http), expected);
    EXPECT_EQ(http.value(R5NControlID::Rotate), 0);
    EXPECT_EQ(http.resolutionCode(), 3);
    EXPECT_EQ(gv().indexOfSelectedWiFiDevFormat_LiveView(), 1);
    EXPECT_TRUE(w.vc->isParseHandlerRunning);
    const QImage shown = w.vc->displayedPreview();
    EXPECT_FALSE(shown.isNull());
    EXPECT_TRUE(w.vc->outlets() && w.vc->findChild<QLabel*>("ImageView_RenderPreview_LiveView")->isVisible());
    EXPECT_EQ(w.alerts->count(), 0u);
    // A format change stores the resolution and opens the stream again.
    const int before = rtsp.playCount();
    gv().setMySelectedWiFiDevFormat_LiveView(listAt(gv().arrayMySelectedWiFiDevFormats_LiveView(), 1));
    NotificationCenter::defaultCenter().post("event_ChangeDeviceFormat_LiveView");
    EXPECT_TRUE(pumpUntil([&] { return rtsp.playCount() > before; }));
    EXPECT_EQ(settingValue({"App", "LiveView", "Resolution"}), "1024 x 768");
    EXPECT_EQ(rtsp.clientCount(), 1) << "one read loop at a time";
}

TEST(NetworkRoad, UnknownStoredResolutionFallsBackToTheFirstFormat) {
    SimCameraHttp http("127.0.0.186");
    ASSERT_TRUE(http.start());
    LogCapture log;
    Window w(ConnectionType_WiFiSTA, {networkCamera("127.0.0.186")}, "1280 x 720");
    ASSERT_TRUE(w.vc);
    // No stream at this address: the start ends with the alert, not a spinner forever.
    ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() == 1; }));
    const std::vector<std::string> expected = {"query_all", "vendor_ctrl", "vendor_ctrl", "vendor_ctrl",
                                               "resolution", "frame_rate", "std_ctrl"};
    EXPECT_EQ(pathsOf(http), expected);
    EXPECT_EQ(http.resolutionCode(), 0);
    EXPECT_TRUE(w.vc->findChild<QWidget*>("ProgressIndicator_Waiting")->isHidden());
}

// The lamp a start switches off is stored as off, so the lamp menu's next
// "Level 2" is sent to the camera.
TEST(NetworkRoad, StartThatSwitchesTheLampOffStoresOff) {
    SimCameraHttp http("127.0.0.187");
    ASSERT_TRUE(http.start());
    http.setValue(R5NControlID::Lamp, 2);
    gv().setIndexOfSelectedLamp_LiveView(2);
    LogCapture log;
    Window w(ConnectionType_WiFiSTA, {networkCamera("127.0.0.187")}, "1280 x 720");
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() == 1; }));
    EXPECT_EQ(http.value(R5NControlID::Lamp), 0);
    EXPECT_EQ(gv().indexOfSelectedLamp_LiveView(), 0);
}

// A camera that answers the first command without any property value is
// still prepared and shown, with the values the command object holds.
TEST(NetworkRoad, CameraThatAnswersWithoutValuesIsStillShown) {
    SimCameraHttp http("127.0.0.188");
    ASSERT_TRUE(http.start());
    http.setReplyMode(SimCameraHttp::ReplyMode::Untagged);
    SimCameraRtsp rtsp(pictureOnly("127.0.0.188"));
    ASSERT_TRUE(rtsp.start());
    LogCapture log;
    Window w(ConnectionType_WiFiSTA, {networkCamera("127.0.0.188")}, "1024 x 768");
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > 0 || w.alerts->count() > 0; }));
    EXPECT_EQ(w.alerts->count(), 0u);
    EXPECT_TRUE(log.contains("<* ** Error:the reply carries no property values ** *>"));
    const std::vector<std::string> expected = {"query_all",  "vendor_ctrl", "vendor_ctrl", "vendor_ctrl",
                                               "resolution", "frame_rate",  "std_ctrl"};
    EXPECT_EQ(pathsOf(http), expected);
    EXPECT_EQ(http.resolutionCode(), 3);
    EXPECT_FALSE(w.vc->displayedPreview().isNull());
}

// A stream that ends, or falls silent past the network time-out, is a
// camera that went away: the picture is cleared and the search sheet opens,
// once; the camera, started again, is shown again.
TEST(NetworkRoad, LostStreamReturnsToDiscoveryOnceAndTheCameraConnectsAgain) {
    // Opening a stream keeps the usual network time-out (a loaded machine's camera takes its time to
    // start); a shorter one only while the silent stream is waited out. It is restored however the test ends.
    struct TimeoutGuard {
        std::chrono::milliseconds old = NetAVParseHandler::networkTimeout();
        ~TimeoutGuard() { NetAVParseHandler::setNetworkTimeout(old); }
    } timeout;
    struct Case {
        const char* name;
        std::string address;
        void (SimCameraRtsp::*lose)();
    } cases[] = {{"ended", "127.0.0.189", &SimCameraRtsp::endStream},
                 {"silent", "127.0.0.190", &SimCameraRtsp::silenceStream}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimCameraHttp http(c.address);
        ASSERT_TRUE(http.start());
        auto rtsp = std::make_unique<SimCameraRtsp>(pictureOnly(c.address));
        ASSERT_TRUE(rtsp->start());
        Window w(ConnectionType_WiFiSTA, {networkCamera(QString::fromStdString(c.address))}, "1024 x 768");
        ASSERT_TRUE(w.vc);
        ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > 0; }));
        ASSERT_EQ(Window::sheets.load(), 0);
        LogCapture log;
        NetAVParseHandler::setNetworkTimeout(scaledDeadline(std::chrono::milliseconds(2500)));
        // The render queue is held: the stream's last pictures are still on their way when it ends.
        std::promise<void> release;
        w.vc->renderQueue()->async([held = release.get_future().share()] { held.wait(); });
        ((*rtsp).*c.lose)();
        ASSERT_TRUE(pumpUntil([] { return Window::sheets.load() > 0; }));
        NetAVParseHandler::setNetworkTimeout(timeout.old);
        EXPECT_EQ(log.count("* Network stream ended, go back to FindDevices"), 1u);
        // The user is told the picture stopped, and the search is offered again.
        ASSERT_EQ(w.alerts->count(), 1u);
        EXPECT_EQ(w.alerts->alerts[0].messageText, Localized("Camera_StreamStopped"));
        EXPECT_NE(w.alerts->alerts[0].messageText, "Camera_StreamStopped");
        EXPECT_EQ(w.alerts->alerts[0].buttons, QStringList{Localized("Search Again")});
        EXPECT_TRUE(pumpUntil([&] { return w.vc->displayedPreview().isNull(); }));
        const int64_t rendersAtTheEnd = w.vc->previewRenderCount();
        release.set_value();
        auto drained = std::make_shared<std::atomic<bool>>(false);
        w.vc->renderQueue()->async([drained] { *drained = true; });
        EXPECT_TRUE(pumpUntil([&] { return drained->load(); }));
        pumpFor(200);
        EXPECT_TRUE(w.vc->displayedPreview().isNull()) << "no picture comes after the clear";
        EXPECT_EQ(w.vc->previewRenderCount(), rendersAtTheEnd) << "a picture of the lost stream was shown";
        EXPECT_FALSE(w.vc->isParseHandlerRunning);
        EXPECT_FALSE(gv().isFindDevicesFinish());

        // The camera is back; the user connects to it from the sheet.
        rtsp = std::make_unique<SimCameraRtsp>(pictureOnly(c.address));
        ASSERT_TRUE(rtsp->start());
        gv().setIsFindDevicesFinish(true);
        // A render of the cleared view may still come first on a slow build: the camera's picture is waited for.
        ASSERT_TRUE(pumpUntil([&] { return !w.vc->displayedPreview().isNull(); }));
        EXPECT_EQ(rtsp->playCount(), 1);
        EXPECT_EQ(Window::sheets.load(), 1);
        EXPECT_EQ(log.count("* Network stream ended, go back to FindDevices"), 1u);
        EXPECT_EQ(w.alerts->count(), 1u);
    }
}

// Choosing another connection stops the stream and leaves the preview black,
// also when pictures of the stopped stream were still on their way to the screen.
TEST(NetworkRoad, ChoosingAnotherConnectionLeavesThePreviewBlack) {
    SimCameraHttp http("127.0.0.142");
    ASSERT_TRUE(http.start());
    SimCameraRtsp rtsp(pictureOnly("127.0.0.142"));
    ASSERT_TRUE(rtsp.start());
    Window w(ConnectionType_WiFiSTA, {networkCamera("127.0.0.142")}, "1024 x 768");
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > 2; }));
    auto* preview = w.vc->findChild<QLabel*>("ImageView_RenderPreview_LiveView");
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->pixmap().isNull());
    // The main thread is busy for a moment: decoded pictures wait for it on the render queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    NotificationCenter::defaultCenter().post("event_SelectConnection_WiFiAP");
    EXPECT_EQ(gv().nConnectionType(), ConnectionType_WiFiAP);
    pumpFor(500);
    EXPECT_TRUE(preview->pixmap().isNull()) << "the stopped stream's picture came back";
    EXPECT_TRUE(w.vc->displayedPreview().isNull());
    EXPECT_FALSE(w.vc->isParseHandlerRunning);
}

// A camera that does not take the chosen format keeps sending its own size.
// After a bounded wait without a picture of the chosen size the user is told,
// and the live view goes back to the camera's format of the size it sends, or
// shows the pictures as they come when it offers no format of that size.
TEST(NetworkRoad, AResolutionTheCameraDoesNotSendIsToldAndTheSentOneIsShown) {
    const ScopedValue<std::chrono::milliseconds> wait(&CameraRoad::wrongSizeWait, &CameraRoad::setWrongSizeWait,
                                                      std::chrono::milliseconds(400));
    struct Case {
        const char* what;
        std::string address;
        int sentW, sentH;          // what the camera streams, whatever it is asked for
        int64_t menuPick;          // the menu row chosen after the start (-1: none)
        int64_t formatAfter;       // the chosen row in the end
        const char* outcome;       // what the live view does about it
        const char* settingAfter;  // the resolution remembered in the end
    } cases[] = {
        // The user chose 1920 x 1080; the size shown before comes back.
        {"a menu pick the camera ignores", "127.0.0.78", 1024, 768, 0, 1, "Resolution_UsesAgain", "1024 x 768"},
        // Nobody chose: the live view asked for the remembered size at the start.
        {"a camera streaming on its side from the start", "127.0.0.79", 768, 1024, -1, 1, "Resolution_ShownAsSent",
         "1024 x 768"},
        {"a camera sending a bigger size from the start", "127.0.0.80", 1920, 1080, -1, 0, "Resolution_Uses",
         "1920 x 1080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimCameraHttp http(c.address);
        ASSERT_TRUE(http.start());
        SimCameraRtsp rtsp(pictureOnly(c.address, c.sentW, c.sentH));
        ASSERT_TRUE(rtsp.start());
        LogCapture log;
        Window w(ConnectionType_WiFiSTA, {networkCamera(QString::fromStdString(c.address))}, "1024 x 768");
        ASSERT_TRUE(w.vc);
        auto& g = gv();
        if (c.menuPick >= 0) {
            ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > 0; }));
            // The resolution menu's pick: 1920 x 1080.
            g.updateLiveViewSources([&](LiveViewSources& s) {
                s.wifi.formatIndex = c.menuPick;
                s.wifi.format = listAt(s.wifi.formats, c.menuPick);
            });
            NotificationCenter::defaultCenter().post("event_ChangeDeviceFormat_LiveView");
            // Sent from the camera's queue.
            EXPECT_TRUE(pumpUntil([&] { return http.resolutionCode() == 0; }));
        }
        ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() > 0; }, 30000));
        const Alert a = w.alerts->alerts.at(0);
        const bool picked = c.menuPick >= 0;
        EXPECT_EQ(a.messageText, Localized(picked ? "Resolution_NotDelivered" : "Resolution_NotDeliveredAtStart"));
        const int chosenW = picked ? 1920 : 1024, chosenH = picked ? 1080 : 768;
        EXPECT_EQ(a.informativeText,
                  Localized(picked ? "Resolution_Chosen" : "Resolution_AskedAtStart").arg(chosenW).arg(chosenH) + " " +
                      Localized(c.outcome).arg(c.sentW).arg(c.sentH));
        EXPECT_TRUE(log.contains(QString("<* The camera sends %1x%2, not the chosen %3x%4 *>")
                                     .arg(c.sentW)
                                     .arg(c.sentH)
                                     .arg(chosenW)
                                     .arg(chosenH)
                                     .toStdString()));
        EXPECT_EQ(g.indexOfSelectedWiFiDevFormat_LiveView(), c.formatAfter);
        // The pictures that come are shown, the spinner gone, and the setting holds what is shown.
        const int64_t rendered = w.vc->previewRenderCount();
        ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > rendered + 2; }));
        EXPECT_FALSE(w.vc->displayedPreview().isNull());
        const QImage shown = w.vc->displayedPreview();
        EXPECT_EQ(shown.width() > shown.height(), c.sentW > c.sentH) << "the picture as the camera sends it";
        EXPECT_EQ(w.vc->recordingOutputSize(), cv::Size(c.sentW, c.sentH));
        EXPECT_EQ(settingValue({"App", "LiveView", "Resolution"}), c.settingAfter);
        EXPECT_EQ(w.alerts->count(), 1u) << "told once";
    }
}

// A camera that changes its picture size on its own and back, twice in one
// session: the live view follows every change, each alert names the size
// the live view asked for and the one the camera sends, and no spinner stays.
TEST(NetworkRoad, ACameraThatChangesItsSizeAndBackIsFollowedEveryTime) {
    const ScopedValue<std::chrono::milliseconds> wait(&CameraRoad::wrongSizeWait, &CameraRoad::setWrongSizeWait,
                                                      std::chrono::milliseconds(400));
    const cv::Size first(1920, 1080);
    struct Case {
        const char* what;
        std::string address;
        cv::Size other;
        bool otherHasFormat;  // the camera's format list holds the other size
    } cases[] = {
        // Shown as it comes; the format's own size, when it comes back, is taken at once.
        {"a size the camera has no format of", "127.0.0.44", {1280, 720}, false},
        // The live view takes that format, and the first one again when its size comes back.
        {"the size of another of its formats", "127.0.0.45", {1024, 768}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimCameraHttp http(c.address);
        ASSERT_TRUE(http.start());
        SimCameraRtsp rtsp(pictureOnly(c.address, first.width, first.height));
        ASSERT_TRUE(rtsp.start());
        Window w(ConnectionType_WiFiSTA, {networkCamera(QString::fromStdString(c.address))}, "1920 x 1080");
        ASSERT_TRUE(w.vc);
        ASSERT_TRUE(pumpUntil([&] { return shownFrameSize(w.vc) == first; }, 30000));
        // What each alert says: asked for, and what the live view does with what comes.
        std::vector<QString> expected;
        auto told = [](cv::Size asked, const char* outcome, cv::Size sent) {
            return Localized("Resolution_AskedAtStart").arg(asked.width).arg(asked.height) + " " +
                   Localized(outcome).arg(sent.width).arg(sent.height);
        };
        auto follows = [&](cv::Size size, const char* when) {
            EXPECT_TRUE(pumpUntil([&] { return shownFrameSize(w.vc) == size; }, 30000))
                << when << ": still " << shownFrameSize(w.vc).width << "x" << shownFrameSize(w.vc).height;
            // A few more shown: the picture on the screen is of the new size too.
            const int64_t since = w.vc->previewRenderCount();
            EXPECT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > since + 2; })) << when;
            const QImage shown = w.vc->displayedPreview();
            ASSERT_FALSE(shown.isNull()) << when;
            EXPECT_NEAR(double(shown.width()) / shown.height(), double(size.width) / size.height, 0.02) << when;
            EXPECT_TRUE(pumpUntil([&] { return w.vc->findChild<QProgressBar*>("ProgressIndicator_Waiting")->isHidden(); }))
                << when << ": the spinner stays";
        };
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            rtsp.changeSize(c.other.width, c.other.height);
            follows(c.other, "changed");
            expected.push_back(told(first, c.otherHasFormat ? "Resolution_Uses" : "Resolution_ShownAsSent", c.other));
            rtsp.changeSize(first.width, first.height);
            follows(first, "back");
            if (c.otherHasFormat) expected.push_back(told(c.other, "Resolution_Uses", first));
            EXPECT_EQ(gv().indexOfSelectedWiFiDevFormat_LiveView(), 0) << "1920 x 1080 is chosen again";
            EXPECT_EQ(w.vc->recordingOutputSize(), first);
        }
        ASSERT_EQ(w.alerts->count(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(w.alerts->alerts.at(i).messageText, Localized("Resolution_NotDeliveredAtStart")) << i;
            EXPECT_EQ(w.alerts->alerts.at(i).informativeText, expected[i]) << i;
        }
        EXPECT_EQ(settingValue({"App", "LiveView", "Resolution"}), "1920 x 1080");
    }
}

// A camera whose stream carries sound alone: no picture to wait for behind
// the spinner. The user hears so and is sent back to the search at once.
TEST(NetworkRoad, AStreamWithoutAPictureSaysSoAndGoesBackToTheSearch) {
    const ScopedValue<std::chrono::milliseconds> timeout(&NetAVParseHandler::networkTimeout,
                                                         &NetAVParseHandler::setNetworkTimeout,
                                                         scaledDeadline(std::chrono::milliseconds(1500)));
    SimCameraHttp http("127.0.0.83");
    ASSERT_TRUE(http.start());
    ScriptedRtsp rtsp("127.0.0.83", ScriptedRtsp::description("127.0.0.83", {ScriptedRtsp::aacSection()}));
    ASSERT_TRUE(rtsp.start());
    LogCapture log;
    Window w(ConnectionType_WiFiSTA, {networkCamera("127.0.0.83")}, "1024 x 768");
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([] { return Window::sheets.load() > 0; }, 30000));
    ASSERT_EQ(w.alerts->count(), 1u);
    EXPECT_EQ(w.alerts->alerts.at(0).messageText, Localized("Stream_NoVideo"));
    EXPECT_TRUE(log.contains("< The stream has no video >"));
    EXPECT_TRUE(log.contains("* Network stream without video, go back to FindDevices"));
    EXPECT_TRUE(w.vc->findChild<QProgressBar*>("ProgressIndicator_Waiting")->isHidden());
    EXPECT_FALSE(gv().isFindDevicesFinish());
}

// A camera that answers slowly or not at all never holds up the window: the
// commands wait on the camera's queue while the main thread repaints, opens
// menus and shows the waiting indicator; the user then hears what happened
// and is offered the search again.
TEST(NetworkRoad, ASlowOrSilentCameraLeavesTheWindowLiveAndSaysWhatHappened) {
    const ScopedValue<std::chrono::milliseconds> requestTimeout(
        [] { return R5NCOM::sharedInstance()->requestTimeout(); },
        [](std::chrono::milliseconds t) { R5NCOM::sharedInstance()->setRequestTimeout(t); },
        std::chrono::milliseconds(2500));
    struct Case {
        const char* name;
        std::string address;
        bool listens;
        SimCameraHttp::ReplyMode mode;
        const char* reason;
    } cases[] = {{"a byte a second", "127.0.0.51", true, SimCameraHttp::ReplyMode::Trickle, "Camera_NoAnswer"},
                 {"never", "127.0.0.52", true, SimCameraHttp::ReplyMode::Never, "Camera_NoAnswer"},
                 {"nothing listens", "127.0.0.53", false, SimCameraHttp::ReplyMode::Normal, "Camera_Refused"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimCameraHttp http(c.address);
        if (c.listens) {
            ASSERT_TRUE(http.start());
        }
        http.setReplyMode(c.mode);
        LogCapture log;
        Window w(ConnectionType_WiFiSTA, {networkCamera(QString::fromStdString(c.address))}, "1024 x 768");
        ASSERT_TRUE(w.vc);
        auto* waiting = w.vc->findChild<QProgressBar*>("ProgressIndicator_Waiting");
        // From before the hand-off starts the camera.
        MainThreadWatch watch;
        ASSERT_TRUE(pumpUntil([&] { return log.contains("< Start Running... >"); }));
        PaintCount paints(w.window);
        if (c.listens) {
            ASSERT_TRUE(pumpUntil([&] { return http.requestCount() > 0; }));
            EXPECT_TRUE(waiting->isVisible());
            // The window repaints and the camera menu opens while the camera is waited for.
            w.vc->update();
            EXPECT_TRUE(pumpUntil([&] { return paints.paints > 0; }, 2000));
            clickBarButton(w.vc->findChild<BarButton*>("Button_Menu_LiveView"));
            QWidget* menu = nullptr;
            EXPECT_TRUE(pumpUntil([&] { return (menu = shownCameraMenu()) != nullptr; }, 2000));
            if (menu) menu->close();
            EXPECT_EQ(w.alerts->count(), 0u);
        }
        ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() == 1; }, 30000));
        EXPECT_LE(watch.longest, mainThreadPauseBound().count()) << "the main thread waited";
        const Alert alert = w.alerts->alerts[0];
        EXPECT_EQ(alert.messageText, "Device: SimCam");
        EXPECT_EQ(alert.informativeText, "Connection Error!\n\n" + Localized(c.reason));
        EXPECT_NE(Localized(c.reason), c.reason);
        EXPECT_EQ(alert.buttons, (QStringList{Localized("Search Again"), Localized("OK")}));
        EXPECT_TRUE(waiting->isHidden());
        // The alert's first button, chosen here, opens the search again.
        EXPECT_TRUE(pumpUntil([] { return Window::sheets.load() > 0; }));
        if (c.listens) {
            EXPECT_EQ(pathsOf(http), std::vector<std::string>{"query_all"});
        }
    }
}

// A camera that answers every command after 8 s: the chain goes on at its
// pace without holding up the window, and closing the window calls it off,
// so no further command is sent.
TEST(NetworkRoad, ACameraThatAnswersLateIsWaitedForOffTheMainThreadAndCloseCallsItOff) {
    SimCameraHttp http("127.0.0.54");
    ASSERT_TRUE(http.start());
    const auto late = std::chrono::milliseconds(8000);
    http.setReplyMode(SimCameraHttp::ReplyMode::Late, late);
    LogCapture log;
    auto w = std::make_unique<Window>(ConnectionType_WiFiSTA, std::vector{networkCamera("127.0.0.54")}, "1024 x 768");
    ASSERT_TRUE(w->vc);
    MainThreadWatch watch;
    ASSERT_TRUE(pumpUntil([&] { return http.requestCount() > 0; }));
    EXPECT_TRUE(w->vc->findChild<QProgressBar*>("ProgressIndicator_Waiting")->isVisible());
    // The first reply came, and the chain sent the next command.
    ASSERT_TRUE(pumpUntil([&] { return http.requestCount() == 2; }, int(late.count()) + 20000));
    EXPECT_LE(watch.longest, mainThreadPauseBound().count()) << "the main thread waited";
    EXPECT_EQ(pathsOf(http), (std::vector<std::string>{"query_all", "vendor_ctrl"}));
    QElapsedTimer closing;
    closing.start();
    w.reset();
    EXPECT_LT(closing.elapsed(), late.count() / 2) << "the close waited for the camera";
    // The command in flight gets its late reply; none follows it.
    pumpFor(int(late.count()) + 2000);
    EXPECT_EQ(http.requestCount(), 2u);
}

// The camera menus of a connected camera that turns slow: the lamp's level is
// asked and set on the camera's queue while the window goes on, the menu
// shows the camera's level once it came, and closing the window calls off
// the command in flight and those behind it.
TEST(NetworkRoad, TheCameraMenusWaitForASlowCameraOffTheMainThreadAndTheCloseCallsThemOff) {
    SimCameraHttp http("127.0.0.73");
    ASSERT_TRUE(http.start());
    SimCameraRtsp rtsp(pictureOnly("127.0.0.73"));
    ASSERT_TRUE(rtsp.start());
    auto w = std::make_unique<Window>(ConnectionType_WiFiSTA, std::vector{networkCamera("127.0.0.73")}, "1024 x 768");
    ASSERT_TRUE(w->vc);
    ASSERT_TRUE(pumpUntil([&] { return w->vc->previewRenderCount() > 0; }));
    http.setValue(R5NControlID::Lamp, 1);
    gv().setIndexOfSelectedLamp_LiveView(1);  // so the opening sends nothing back
    const auto late = std::chrono::milliseconds(1500);
    http.setReplyMode(SimCameraHttp::ReplyMode::Late, late);
    clickBarButton(w->vc->findChild<BarButton*>("Button_Menu_LiveView"));
    QWidget* shown = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (shown = shownCameraMenu()) != nullptr; }, 2000));
    auto* toolbar = shown->findChild<CameraToolbar*>();
    ASSERT_TRUE(toolbar);
    // From the menu's opening on, which asks the camera: its question may reach
    // the camera before the opening returns.
    http.clearRequests();
    MainThreadWatch watch;
    QWidget* popover = toolbar->openMenu(MenuWord::Lamp);
    ASSERT_TRUE(popover);
    QPointer<LampMenu> lamp = popover->findChild<LampMenu*>();
    if (!lamp) lamp = qobject_cast<LampMenu*>(popover);
    ASSERT_TRUE(lamp);
    // The camera's own level, once it answered.
    ASSERT_TRUE(pumpUntil([&] { return lamp->TableView_Lamp->isEnabled(); }));
    EXPECT_EQ(lamp->selectedRow(), 1);
    lamp->TableView_Lamp->setCurrentRow(3);
    ASSERT_TRUE(pumpUntil([&] { return http.value(R5NControlID::Lamp) == 3; }));
    EXPECT_EQ(pathsOf(http), (std::vector<std::string>{"vendor_ctrl", "vendor_ctrl"}));
    EXPECT_NE(http.requests().back().find("value=" + std::to_string(R5NCOM::lampValue(3))), std::string::npos)
        << http.requests().back();
    EXPECT_EQ(gv().indexOfSelectedLamp_LiveView(), 3);
    EXPECT_LE(watch.longest, mainThreadPauseBound().count()) << "the main thread waited";
    // A camera that stops answering: the next level is in flight, the one-touch
    // focus waits behind it, and the window is closed.
    http.setReplyMode(SimCameraHttp::ReplyMode::Never);
    const size_t before = http.requestCount();
    lamp->TableView_Lamp->setCurrentRow(2);
    triggerOneTouchAutoFocus(MenuTarget::liveView());
    ASSERT_TRUE(pumpUntil([&] { return http.requestCount() == before + 1; }));
    QElapsedTimer closing;
    closing.start();
    w.reset();
    EXPECT_LT(closing.elapsed(), scaledDeadline(std::chrono::milliseconds(5000)).count()) << "the close waited for the camera";
    pumpFor(int(late.count()) + 1000);
    EXPECT_EQ(http.requestCount(), before + 1) << "a command was sent after the close";
    EXPECT_EQ(http.value(R5NControlID::OneTouchAF), 0);
}
