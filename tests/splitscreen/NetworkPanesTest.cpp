// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' network cameras against simulated cameras over loopback, one
// per address: the request sequence of each start, a pane that shares a
// camera another pane streams, the resolution change across panes, and a
// connection switch that stops every stream before the search sheet opens.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <cmath>
#include <memory>

#include "PaneFeed.h"
#include "SplitScreenTestWindow.h"
#include "control/R5NCOM.h"
#include "devices/DeviceType.h"
#include "devices/MyVideoFormat2.h"
#include "fixtures/SimCameraHttp.h"
#include "fixtures/SimCameraRtsp.h"
#include "app/BarButton.h"
#include "devices/FindDevicesViews.h"
#include "splitscreen/DropImageView.h"
#include "platform/Dispatch.h"
#include "stream/NetPaneStream.h"
#include "support/BarButtonClick.h"
#include "support/MainThreadWatch.h"
#include "support/ScopedValue.h"
#include "media/CameraRoad.h"
#include "ui_SplitScreenViewController.h"

namespace {

// One simulated camera: HTTP commands and an RTSP stream on one address.
struct SimCam {
    SimCameraHttp http;
    SimCameraRtsp rtsp;
    explicit SimCam(const std::string& address) : http(address), rtsp(options(address)) {}
    static SimCameraRtspOptions options(const std::string& address) {
        SimCameraRtspOptions o;
        o.address = address;
        o.width = 320;
        o.height = 240;
        o.audio = false;
        return o;
    }
    bool start() { return http.start() && rtsp.start(); }
    // The request families sent from `from` on.
    std::vector<std::string> paths(size_t from = 0) const {
        std::vector<std::string> out;
        const auto all = http.requests();
        for (size_t i = from; i < all.size(); ++i) {
            const auto& r = all[i];
            const auto slash = r.rfind('/', r.find('?'));
            out.push_back(r.substr(slash + 1, r.find('?') - slash - 1));
        }
        return out;
    }
};

std::shared_ptr<MyWiFiDevice2> reporting(const QString& ip, const QString& w, const QString& h) {
    auto d = networkCamera(ip, "Cam " + ip);
    d->str_vidresw = w;
    d->str_vidresh = h;
    return d;
}

void watchFrames(SplitScreenViewController* vc, int n, std::shared_ptr<std::atomic<int>> frames) {
    CameraRoad::Hooks h;
    h.params = [frames](cv::Size, CameraRoad::Params&) {
        ++*frames;
        return false;
    };
    vc->pane(n).road->setHooks(h);
}

void choose(int n, int64_t camera) {
    gv().paneVars(n).setIndexOfSelectedSSWiFiDevice(camera);
}

}  // namespace

TEST(NetworkPanes, StartsShareACameraAndAResolutionChangeRestartsBoth) {
    SimCam a("127.0.0.231"), b("127.0.0.232");
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    a.http.setValue(R5NControlID::Lamp, 2);
    b.http.setValue(R5NControlID::Lamp, 1);
    LogCapture log;
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiSTA;
    s.networkCameras = {reporting("127.0.0.231", "1920", "1080"), reporting("127.0.0.232", "3840", "2160")};
    SplitWindow w(s);
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    g.setNSplitMode(SplitMode_3Side);
    w.vc->update_UI_components_position();
    g.setStrApp_LiveView_Resolution("1024 x 768");
    std::shared_ptr<std::atomic<int>> frames[5];
    for (int n = 1; n <= 3; ++n) watchFrames(w.vc, n, frames[n] = std::make_shared<std::atomic<int>>(0));

    // Pane 1 always programs its camera: the stored resolution first, the lamp off.
    choose(1, 1);
    w.vc->func_ChangeSSDevice(1);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(a.paths(), (std::vector<std::string>{"query_all", "vendor_ctrl", "vendor_ctrl", "vendor_ctrl",
                                                   "resolution", "frame_rate", "std_ctrl"}));
    EXPECT_EQ(a.http.resolutionCode(), 3);
    EXPECT_EQ(a.http.value(R5NControlID::Lamp), 0);
    EXPECT_TRUE(log.contains("< last resolution setting: 1024x768, value: 3 >"));
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming);
    EXPECT_TRUE(pumpUntil([&] { return *frames[1] > 2 && w.vc->pane(1).isParseHandlerRunning; }));

    // Pane 2 on another camera: the reported size, lamp and resolution after the reads.
    choose(2, 2);
    w.vc->func_ChangeSSDevice(2);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(b.paths(), (std::vector<std::string>{"query_all", "vendor_ctrl", "frame_rate", "std_ctrl", "vendor_ctrl",
                                                   "vendor_ctrl", "vendor_ctrl", "resolution"}));
    EXPECT_EQ(b.http.resolutionCode(), 6);
    EXPECT_EQ(b.http.value(R5NControlID::Lamp), 0);
    EXPECT_EQ(g.indexOfSelectedSSWiFiFormat2(), 2);
    EXPECT_FALSE(w.vc->pane(2).Button_Cancel->isHidden());

    // Pane 3 on pane 1's camera shares its settings: neither lamp nor resolution is sent.
    const size_t before = a.http.requests().size();
    g.setNSSLamp1(2);
    choose(3, 1);
    w.vc->func_ChangeSSDevice(3);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(a.paths(before), (std::vector<std::string>{"query_all", "vendor_ctrl", "frame_rate", "std_ctrl"}));
    EXPECT_EQ(g.indexOfSelectedSSWiFiFormat3(), g.indexOfSelectedSSWiFiFormat1());
    EXPECT_EQ(g.nSSLamp3(), 2);
    EXPECT_TRUE(pumpUntil([&] { return *frames[2] > 2 && *frames[3] > 2; }));
    EXPECT_EQ(a.rtsp.clientCount(), 2);
    EXPECT_EQ(b.rtsp.clientCount(), 1);

    // Pane 1 to 1920 x 1080: one SetResolution, both panes on that camera play anew.
    const size_t sent = a.http.requests().size();
    const int plays = a.rtsp.playCount();
    g.setIndexOfSelectedSSWiFiFormat1(0);
    g.setMySelectedSSWiFiFormat1(listAt(g.arraySSWiFiFormats1(), 0));
    w.vc->notify_ChangeSSResolution(1);
    ASSERT_TRUE(camerasAnswered());
    const auto after = a.paths(sent);
    EXPECT_EQ(std::count(after.begin(), after.end(), "resolution"), 1);
    EXPECT_EQ(a.http.resolutionCode(), 0);
    EXPECT_TRUE(log.contains("< stop preview1 >"));
    EXPECT_EQ(g.indexOfSelectedSSWiFiFormat3(), 0);
    EXPECT_EQ(g.strApp_LiveView_Resolution(), "1920 x 1080");
    EXPECT_TRUE(pumpUntil([&] { return a.rtsp.playCount() == plays + 2; }));
    EXPECT_TRUE(pumpUntil([&] { return a.rtsp.clientCount() == 2; }));
    EXPECT_EQ(b.rtsp.playCount(), 1);

    // A start on a running pane stops it first.
    w.vc->startRunning_WiFi_RTSP_SS(2);
    EXPECT_TRUE(log.contains("< stop running 2 first... >"));
    EXPECT_TRUE(w.vc->pane(2).isParseHandlerRunning) << "running before its first key frame, so a stop reaches it";

    // "Select device" empties pane 3; the picture goes 0.3 s later.
    choose(3, 0);
    w.vc->func_ChangeSSDevice(3);
    EXPECT_EQ(g.nStatus_Preview3(), PreviewStatus_Empty);
    EXPECT_FALSE(w.vc->pane(3).isParseHandlerRunning);
    EXPECT_TRUE(pumpUntil([&] { return a.rtsp.clientCount() == 1; }));

    // Another connection: every stream stops before the search sheet opens.
    std::atomic<bool> anyRunning{true};
    SplitWindow::onSheet = [&] {
        bool running = false;
        for (int n = 1; n <= 4; ++n) running = running || w.vc->pane(n).isParseHandlerRunning;
        anyRunning = running;
    };
    const int sheets = SplitWindow::sheets.load();
    w.vc->func_SelectConnection_USB();
    ASSERT_TRUE(pumpUntil([&] { return SplitWindow::sheets.load() > sheets; }));
    EXPECT_FALSE(anyRunning.load());
    EXPECT_TRUE(pumpUntil([&] { return a.rtsp.clientCount() == 0 && b.rtsp.clientCount() == 0; }));
}

TEST(NetworkPanes, AStreamThatCannotOpenShowsTheConnectionAlert) {
    SimCameraHttp http("127.0.0.233");  // answers commands, serves no stream
    ASSERT_TRUE(http.start());
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiAP;
    s.networkCameras = {networkCamera("127.0.0.233", "NoStream")};
    SplitWindow w(s);
    ASSERT_TRUE(w.vc);
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    choose(2, 1);
    w.vc->func_ChangeSSDevice(2);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(w.alerts->count(), 1u);
    EXPECT_TRUE(w.vc->pane(2).ProgressIndicator_Waiting->isHidden());
    EXPECT_NE(gv().nStatus_Preview2(), PreviewStatus_Streaming);
    EXPECT_FALSE(w.vc->pane(2).stream->videoDecoder());
    EXPECT_TRUE(w.vc->pane(2).Button_Cancel->isHidden());
}

TEST(NetworkPanes, AFailedSwitchOfPaneOneLeavesItEmptyWithoutTheOldPicture) {
    // Camera A streams at a size the pane's formats know, so its pictures are shown.
    SimCameraRtspOptions size = SimCam::options("127.0.0.241");
    size.width = 1024;
    size.height = 768;
    SimCameraHttp http("127.0.0.241");
    SimCameraRtsp stream(size);
    ASSERT_TRUE(http.start() && stream.start());
    SimCameraHttp b("127.0.0.242");  // answers commands, serves no stream
    ASSERT_TRUE(b.start());
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiSTA;
    s.networkCameras = {reporting("127.0.0.241", "1024", "768"), reporting("127.0.0.242", "1024", "768")};
    SplitWindow w(s);
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    w.window->show();
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    g.setStrApp_LiveView_Resolution("1024 x 768");
    SplitScreenPane& one = w.vc->pane(1);
    choose(1, 1);
    w.vc->func_ChangeSSDevice(1);
    ASSERT_TRUE(pumpUntil([&] { return !one.ImageView_Preview->image().isNull(); }));
    ASSERT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming);
    w.vc->outlets()->Button_Record->setEnabled(true);

    // Camera B answers but its stream cannot be opened.
    choose(1, 2);
    const int threadsBefore = runningNamedThreads();
    w.vc->func_ChangeSSDevice(1);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(w.alerts->count(), 1u);
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Empty);
    EXPECT_EQ(one.ImageView_Preview->getStatus(), PreviewStatus_Empty);
    EXPECT_FALSE(one.isParseHandlerRunning);
    EXPECT_TRUE(one.ProgressIndicator_Waiting->isHidden());
    EXPECT_FALSE(w.vc->outlets()->Button_Record->isEnabled());
    EXPECT_TRUE(pumpUntil([&] { return stream.clientCount() == 0; }));
    // Camera A's last picture is gone, and stays gone once the pictures on their way are cleared too.
    EXPECT_TRUE(one.ImageView_Preview->image().isNull());
    ASSERT_TRUE(pumpUntil([&] { return runningNamedThreads() <= threadsBefore; }));
    drainRoad(w.vc, 1);
    pumpFor(20);
    EXPECT_TRUE(one.ImageView_Preview->image().isNull());
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Empty);
}

// A pane's camera that changes its picture size on its own and back, twice:
// the pane follows every change (after the road's wait for a size it was not
// asked for; at once when the asked size comes back).
TEST(NetworkPanes, APaneFollowsItsCameraThroughSizeChangesAndBack) {
    const ScopedValue<std::chrono::milliseconds> wait(&CameraRoad::wrongSizeWait, &CameraRoad::setWrongSizeWait,
                                                      std::chrono::milliseconds(400));
    SimCameraRtspOptions o = SimCam::options("127.0.0.43");
    o.width = 1024;
    o.height = 768;
    SimCameraHttp http("127.0.0.43");
    SimCameraRtsp stream(o);
    ASSERT_TRUE(http.start() && stream.start());
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiSTA;
    s.networkCameras = {reporting("127.0.0.43", "1024", "768")};
    SplitWindow w(s);
    ASSERT_TRUE(w.vc);
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    w.window->show();
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    gv().setStrApp_LiveView_Resolution("1024 x 768");
    SplitScreenPane& one = w.vc->pane(1);
    choose(1, 1);
    w.vc->func_ChangeSSDevice(1);
    auto showing = [&](cv::Size size) {
        cv::Size frame;
        {
            std::lock_guard l(w.vc->lock());
            frame = one.ciImageSS_OriStream.size();
        }
        const QImage shown = one.ImageView_Preview->image();
        return frame == size && !shown.isNull() &&
               std::abs(double(shown.width()) / shown.height() - double(size.width) / size.height) < 0.05;
    };
    ASSERT_TRUE(pumpUntil([&] { return showing({1024, 768}); }, 30000));
    LogCapture log;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        stream.changeSize(1280, 720);
        ASSERT_TRUE(pumpUntil([&] { return showing({1280, 720}); }, 30000));
        stream.changeSize(1024, 768);
        ASSERT_TRUE(pumpUntil([&] { return showing({1024, 768}); }, 30000));
    }
    EXPECT_EQ(log.count("<* Pane 1: the camera sends 1280x720, not the chosen 1024x768 *>"), 2u);
    EXPECT_EQ(gv().nStatus_Preview1(), PreviewStatus_Streaming);
    EXPECT_EQ(w.alerts->count(), 0u);
}

// A pane's camera that answers each command late, or never: the pane's start
// waits on its own camera queue while the window goes on and the pane shows
// its waiting indicator and its close button; the start then goes on with
// the same commands, or Cancel, a change of the pane's camera or the
// window's close calls it off and nothing more reaches the camera.
TEST(NetworkPanes, ASlowCameraLeavesTheWindowLiveAndCancelAPaneChangeOrTheCloseCallsItsStartOff) {
    SimCam late("127.0.0.56"), silent("127.0.0.57"), quick("127.0.0.58");
    ASSERT_TRUE(late.start());
    ASSERT_TRUE(silent.start());
    ASSERT_TRUE(quick.start());
    late.http.setValue(R5NControlID::Lamp, 1);
    const auto delay = std::chrono::milliseconds(800);
    late.http.setReplyMode(SimCameraHttp::ReplyMode::Late, delay);
    silent.http.setReplyMode(SimCameraHttp::ReplyMode::Never);
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiSTA;
    s.networkCameras = {reporting("127.0.0.56", "1920", "1080"), reporting("127.0.0.57", "1920", "1080"),
                        reporting("127.0.0.58", "1920", "1080")};
    auto w = std::make_unique<SplitWindow>(s);
    ASSERT_TRUE(w->vc);
    auto& g = gv();
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    g.setNSplitMode(SplitMode_4Grid);
    w->vc->update_UI_components_position();
    w->window->show();
    MainThreadWatch watch;

    // Late: the commands go out one after another at the camera's pace, the pane then streams.
    SplitScreenPane& two = w->vc->pane(2);
    choose(2, 1);
    w->vc->func_ChangeSSDevice(2);
    EXPECT_FALSE(two.ProgressIndicator_Waiting->isHidden());
    EXPECT_FALSE(two.Button_Cancel->isHidden());
    ASSERT_TRUE(pumpUntil([&] { return g.nStatus_Preview2() == PreviewStatus_Streaming; }, 60000));
    EXPECT_EQ(late.paths(), (std::vector<std::string>{"query_all", "vendor_ctrl", "frame_rate", "std_ctrl", "vendor_ctrl",
                                                      "vendor_ctrl", "vendor_ctrl", "resolution"}));
    EXPECT_EQ(late.http.value(R5NControlID::Lamp), 0);
    EXPECT_EQ(late.http.resolutionCode(), 0);
    EXPECT_EQ(g.indexOfSelectedSSWiFiFormat2(), 0);
    EXPECT_TRUE(pumpUntil([&] { return late.rtsp.clientCount() == 1; }));
    EXPECT_LE(watch.longest, mainThreadPauseBound().count()) << "the main thread waited for the camera";

    struct Case {
        const char* name;
        int pane;
        std::function<void(SplitWindow&)> callOff;
    } cases[] = {
        {"Cancel", 3, [](SplitWindow& sw) { clickBarButton(sw.vc->pane(3).Button_Cancel); }},
        {"another camera", 4,
         [](SplitWindow& sw) {
             choose(4, 3);
             sw.vc->func_ChangeSSDevice(4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitScreenPane& p = w->vc->pane(c.pane);
        const size_t asked = silent.http.requestCount();
        choose(c.pane, 2);
        w->vc->func_ChangeSSDevice(c.pane);
        ASSERT_TRUE(pumpUntil([&] { return silent.http.requestCount() == asked + 1; }));
        EXPECT_FALSE(p.ProgressIndicator_Waiting->isHidden());
        EXPECT_TRUE(p.isParseHandlerRunning) << "a start waiting for its camera counts as running";
        c.callOff(*w);
        ASSERT_TRUE(camerasAnswered(int(scaledDeadline(std::chrono::milliseconds(5000)).count())))
            << "the call-off waited for the camera";
        pumpFor(300);
        EXPECT_EQ(silent.http.requestCount(), asked + 1) << "a command was sent after the call-off";
        EXPECT_EQ(silent.rtsp.clientCount(), 0);
        EXPECT_LE(watch.longest, mainThreadPauseBound().count()) << "the main thread waited for the camera";
    }
    // Cancel left pane 3 empty; pane 4 streams the camera chosen instead.
    EXPECT_EQ(g.nStatus_Preview3(), PreviewStatus_Empty);
    EXPECT_TRUE(w->vc->pane(3).ProgressIndicator_Waiting->isHidden());
    EXPECT_EQ(w->alerts->count(), 0u);
    ASSERT_TRUE(pumpUntil([&] { return g.nStatus_Preview4() == PreviewStatus_Streaming; }));
    EXPECT_TRUE(pumpUntil([&] { return quick.rtsp.clientCount() == 1; }));

    // The close, while pane 3 waits for the silent camera.
    const size_t asked = silent.http.requestCount();
    choose(3, 2);
    w->vc->func_ChangeSSDevice(3);
    ASSERT_TRUE(pumpUntil([&] { return silent.http.requestCount() == asked + 1; }));
    QElapsedTimer closing;
    closing.start();
    w.reset();
    EXPECT_TRUE(camerasAnswered(int(scaledDeadline(std::chrono::milliseconds(5000)).count())));
    EXPECT_LT(closing.elapsed(), scaledDeadline(std::chrono::milliseconds(8000)).count()) << "the close waited for the camera";
    pumpFor(300);
    EXPECT_EQ(silent.http.requestCount(), asked + 1);
}
