// SPDX-License-Identifier: GPL-3.0-or-later
// Resolution, brightness and backlight, lamp, focus, rotate and zoom menus on
// the fake UVC transport and the simulated camera.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include "MenusTestSupport.h"
#include "menus/FocusMenu.h"
#include "menus/ListMenus.h"
#include "menus/ResolutionMenu.h"
#include "menus/SliderMenus.h"

using namespace menutest;
using namespace std::chrono_literals;

namespace {

// Members are built in this order and destroyed in reverse: the fake backend is removed first,
// then state closes the windows and clears the controllers held in the shared state.
struct MenusFixture : ::testing::Test {
    MenuStateScope state;
    FakeUvcScope uvc;
};

// Pane n's fields, for the tables below.
void setPaneDevice(int n, int64_t choice, std::shared_ptr<UVCController> c) {
    // The device index is what makes panes count as showing the same camera; the controller alone
    // does not. A number other than 1 to 3 ends up at pane 4.
    auto& g = gv();
    switch (n) {
    case 1: g.setIndexOfSelectedSSDevice1(choice); g.setUvcSS1(std::move(c)); break;
    case 2: g.setIndexOfSelectedSSDevice2(choice); g.setUvcSS2(std::move(c)); break;
    case 3: g.setIndexOfSelectedSSDevice3(choice); g.setUvcSS3(std::move(c)); break;
    default: g.setIndexOfSelectedSSDevice4(choice); g.setUvcSS4(std::move(c)); break;
    }
}

}  // namespace

// ---- resolution ------------------------------------------------------------------------------

TEST_F(MenusFixture, ResolutionOpeningSelectsTheCurrentRowAndPostsNothing) {
    auto& g = gv();
    auto usb = formats({{640, 480}, {1280, 720}, {1920, 1080}});
    g.setArrayMySelectedVideoFormats_LiveView(usb);
    g.setIndexOfSelectedVideoFormat_LiveView(1);
    // Recording starts before the menu opens, so a format change posted merely by selecting the
    // current row would be caught.
    PostRecorder posts({"event_ChangeDeviceFormat_LiveView", "event_SetButtonResolutionStatus_Normal"});
    LogCapture log;
    auto* m = showMenu(new ResolutionMenu(MenuTarget::liveView()));
    EXPECT_EQ(m->numberOfRows(), 3);
    EXPECT_EQ(m->TableView_Format->item(2)->text(), "1920 x 1080");
    EXPECT_EQ(m->TableView_Format->currentRow(), 1);
    EXPECT_TRUE(posts.names().empty());
    EXPECT_TRUE(log.contains("<* Selected: 1, Before: 1 *>"));
    m->close();
    // Checked straight after close() with no events pumped, so the button's return to normal has
    // to be posted during the close itself. The list also shows that no format change was posted
    // in the whole visit.
    EXPECT_EQ(posts.names(), (std::vector<std::string>{"event_SetButtonResolutionStatus_Normal"}));

    // No format chosen: no row selected.
    g.setIndexOfSelectedVideoFormat_LiveView(-1);
    auto* none = showMenu(new ResolutionMenu(MenuTarget::liveView()));
    EXPECT_TRUE(none->TableView_Format->selectedItems().isEmpty());
    // An empty list: no rows.
    g.setArrayMySelectedVideoFormats_LiveView(makeList<MyVideoFormat2>({}));
    EXPECT_EQ(showMenu(new ResolutionMenu(MenuTarget::liveView()))->numberOfRows(), 0);
}

TEST_F(MenusFixture, ResolutionPickMovesThePictureInPictureOfTheSameCamera) {
    auto& g = gv();
    auto usb = formats({{640, 480}, {1280, 720}, {1920, 1080}});
    // A list of its own with the same sizes as usb. The pointer comparison below then proves that
    // the picture in picture gets its format from its own list and not the main picture's object.
    auto pip = formats({{640, 480}, {1280, 720}, {1920, 1080}});
    g.setArrayMySelectedVideoFormats_LiveView(usb);
    g.setIndexOfSelectedVideoFormat_LiveView(0);
    g.setArrayMySelectedVideoFormats_LiveViewPIP(pip);
    g.setIndexOfSelectedVideoFormat_LiveViewPIP(0);
    // In the first pass both pictures use camera 1, so picking row 2 moves both. In the second the
    // picture in picture is on camera 0 and must keep row 0 and no format.
    for (bool sameCamera : {true, false}) {
        g.setIndexOfSelectedVideo_LiveView(1);
        g.setIndexOfSelectedVideo_LiveViewPIP(sameCamera ? 1 : 0);
        // The first pass leaves row 2 selected. Without going back to 0, the second pick of row 2
        // would be no change and nothing would be posted.
        g.setIndexOfSelectedVideoFormat_LiveView(0);
        g.setIndexOfSelectedVideoFormat_LiveViewPIP(0);
        // Cleared so that the object stored in the first pass cannot be taken for a result of the
        // second.
        g.setMySelectedVideoFormat_LiveViewPIP(nullptr);
        PostRecorder posts({"event_ChangeDeviceFormat_LiveView"});
        auto* m = showMenu(new ResolutionMenu(MenuTarget::liveView()));
        m->TableView_Format->setCurrentRow(2);
        EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveView(), 2);
        EXPECT_EQ(g.mySelectedVideoFormat_LiveView(), listAt(usb, 2));
        EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveViewPIP(), sameCamera ? 2 : 0);
        EXPECT_EQ(g.mySelectedVideoFormat_LiveViewPIP(), sameCamera ? listAt(pip, 2) : nullptr);
        EXPECT_EQ(posts.count("event_ChangeDeviceFormat_LiveView"), 1u);
        m->close();
    }
}

TEST_F(MenusFixture, ResolutionListByConnectionType) {
    auto& g = gv();
    auto usb = formats({{640, 480}, {1280, 720}});
    // Three rows against two in the USB list, so the row count alone tells which list the menu
    // opened with.
    auto net = formats({{1920, 1080}, {1024, 768}, {3840, 2160}});
    // The network list is expected for -1 as well as for 1 and 2; the USB list belongs to
    // connection type 0, which the reset state has.
    for (int connection : {1, 2, -1}) {
        resetMenuState();
        g.setNConnectionType(connection);
        g.setArrayMySelectedVideoFormats_LiveView(usb);
        g.setArrayMySelectedWiFiDevFormats_LiveView(net);
        g.setIndexOfSelectedWiFiDevFormat_LiveView(0);
        // Both pictures are on camera 0, the very condition that moves the picture in picture for
        // USB. That it stays put below is therefore due to the connection type.
        g.setIndexOfSelectedVideo_LiveView(0);
        g.setIndexOfSelectedVideo_LiveViewPIP(0);
        // 5 lies outside both lists, so no pick could produce it by chance.
        g.setIndexOfSelectedVideoFormat_LiveViewPIP(5);
        auto* m = showMenu(new ResolutionMenu(MenuTarget::liveView()));
        EXPECT_EQ(m->numberOfRows(), 3) << connection;
        m->TableView_Format->setCurrentRow(2);
        EXPECT_EQ(g.indexOfSelectedWiFiDevFormat_LiveView(), 2);
        EXPECT_EQ(g.mySelectedWiFiDevFormat_LiveView(), listAt(net, 2));
        EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveViewPIP(), 5);  // never touched for a network camera
        m->close();
    }
    // A pane changes only its own fields and posts only its own name.
    resetMenuState();
    // After the reset the connection type is 0, so pane 3 opens with its USB list.
    g.setArraySSVideoFormats3(usb);
    g.setIndexOfSelectedSSDeviceFormat3(0);
    // Pane 1's name is recorded as well, so a post meant for the wrong pane would turn up in the
    // comparison below.
    PostRecorder posts({"event_ChangeSSResolution1", "event_ChangeSSResolution3", "event_Set_ButtonResolution3_statusNormal"});
    auto* m = showMenu(new ResolutionMenu(MenuTarget::pane(3)));
    m->TableView_Format->setCurrentRow(1);
    m->close();
    EXPECT_EQ(g.indexOfSelectedSSDeviceFormat3(), 1);
    EXPECT_EQ(g.mySelectedSSVideoFormat3(), listAt(usb, 1));
    EXPECT_EQ(g.indexOfSelectedSSDeviceFormat1(), -1);
    EXPECT_EQ(posts.names(),
              (std::vector<std::string>{"event_ChangeSSResolution3", "event_Set_ButtonResolution3_statusNormal"}));
}

// ---- brightness and backlight ----------------------------------------------------------------

namespace {
// Logs which camera got each SET_CUR, across controllers, in order.
class OrderedBackend : public UvcBackend {
public:
    // Wraps the fake backend because each fake camera records just its own requests. The order in
    // which several cameras are reached shows only in one common log.
    explicit OrderedBackend(std::shared_ptr<FakeUvcBackend> inner) : inner_(std::move(inner)) {}
    std::optional<UvcDevice> openDevice(uint32_t location) override {
        auto d = inner_->openDevice(location);
        // The transport is replaced by a logging one that owns it. A device that could not be
        // opened, or that has no transport, is passed on as it is.
        if (d && d->transport) d->transport = std::make_unique<Logged>(std::move(d->transport), location, this);
        return d;
    }
    uint32_t locationIDForDevicePath(const std::string& p) override { return inner_->locationIDForDevicePath(p); }
    std::vector<std::pair<uint32_t, int>> sets() {
        std::lock_guard l(m_);
        return sets_;
    }
    void clear() {
        std::lock_guard l(m_);
        sets_.clear();
    }

private:
    // Holds a plain pointer to the backend for its log, so the backend must outlive each transport
    // it has handed out.
    struct Logged : UvcTransport {
        Logged(std::unique_ptr<UvcTransport> t, uint32_t loc, OrderedBackend* o) : t_(std::move(t)), loc_(loc), o_(o) {}
        uint8_t interfaceNumber() const override { return t_->interfaceNumber(); }
        // Logs before forwarding, so a transfer that then fails is in the list too. The lock ends
        // with the inner block and is not held during the request itself.
        bool controlRequest(UvcControlRequest& r) override {
            if (r.bRequest == uvc::SET_CUR) {
                std::lock_guard l(o_->m_);
                // Stores the location and the selector but not the unit. That is enough here, as
                // brightness (0x02) and backlight (0x01) have different selectors.
                o_->sets_.push_back({loc_, r.wValue >> 8});
            }
            return t_->controlRequest(r);
        }
        void close() override { t_->close(); }
        std::unique_ptr<UvcTransport> t_;
        uint32_t loc_;
        OrderedBackend* o_;
    };
    std::shared_ptr<FakeUvcBackend> inner_;
    std::mutex m_;
    std::vector<std::pair<uint32_t, int>> sets_;
};
}  // namespace

TEST(SliderMenus, UsbChangesRepeatOnPanesShowingTheSameCamera) {
    // A plain TEST with its own scope, because the fixture would install its own fake backend and
    // this test needs the logging one.
    MenuStateScope state;
    auto inner = std::make_shared<FakeUvcBackend>();
    auto ordered = std::make_shared<OrderedBackend>(inner);
    // Installed before the controllers are made, so the devices they open come with logging
    // transports.
    setUvcBackend(ordered);
    // Panes 1, 2 and 4 show camera 1 (each through its own controller), pane 3 camera 2.
    std::map<int, uint32_t> location;
    for (int n = 1; n <= 4; ++n) {
        // Each pane gets a location of its own, from 0x06010000 for pane 1 to 0x06040000 for pane
        // 4. The log can then tell the panes apart even where the device index calls them one
        // camera.
        location[n] = 0x06000000u + uint32_t(n) * 0x10000u;
        auto cam = std::make_shared<FakeUvcCamera>(location[n],
                                                   makeUvcDescriptorBytes(true, kTerminal, true, kUnit, true, kXU, kIf));
        // Starts at 5 with default -3, so the value -20, the default and an untouched camera can
        // be told apart.
        cam->setControl(kUnit, sel::Bright, 2, 5, -64, 64, -3);
        cam->setControl(kUnit, sel::Backlight, 2, 1, 0, 2, 0);
        inner->addCamera(cam);
        setPaneDevice(n, n == 3 ? 2 : 1, UVCController::initWithLocationID(location[n]));
    }
    for (auto property : {SliderMenu::Property::Brightness, SliderMenu::Property::Backlight}) {
        const int selector = property == SliderMenu::Property::Brightness ? sel::Bright : sel::Backlight;
        LogCapture log;
        auto* m = showMenu(new SliderMenu(MenuTarget::pane(2), property));
        EXPECT_TRUE(m->Slider->isEnabled());
        // Drops what the opening may have sent, so that just the slider's own requests are
        // compared.
        ordered->clear();
        m->Slider->setValue(property == SliderMenu::Property::Brightness ? -20 : 2);
        EXPECT_EQ(m->TextField_CurrentValue->text(), property == SliderMenu::Property::Brightness ? "-20" : "2");
        ASSERT_TRUE(camerasAnswered());
        // The pane whose menu is open comes first, then the others on the same camera in rising
        // order. Pane 3 has device index 2 and is left out.
        const std::vector<std::pair<uint32_t, int>> order = {
            {location[2], selector}, {location[1], selector}, {location[4], selector}};
        EXPECT_EQ(ordered->sets(), order);
        if (property == SliderMenu::Property::Backlight) {
            EXPECT_TRUE(log.contains("< UVC setBacklight:2 >"));
        }
        ordered->clear();
        m->Button_Default_click();
        ASSERT_TRUE(camerasAnswered());
        // Default takes the same route as the slider: one request for each of the three panes, in
        // the same order.
        EXPECT_EQ(ordered->sets(), order);
        EXPECT_EQ(m->Slider->value(), property == SliderMenu::Property::Brightness ? -3 : 0);
        // Pane 3's controller still reports the starting brightness, so neither the drag nor
        // Default reached it.
        EXPECT_EQ(gv().uvcSS3()->bright(), 5);
        m->close();
    }
    // The live view repeats nothing.
    gv().setUvcSelectedVideo_LiveView(gv().uvcSS2());
    auto* live = showMenu(new SliderMenu(MenuTarget::liveView(), SliderMenu::Property::Brightness));
    ordered->clear();
    live->Slider->setValue(7);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(ordered->sets(), (std::vector<std::pair<uint32_t, int>>{{location[2], sel::Bright}}));
    live->close();
    // Needed although state resets again at the end: locals are destroyed in reverse, so the
    // logging backend would go before state does. This releases the controllers held in the shared
    // state while the backend that their transports point to still exists.
    resetMenuState();
    setUvcBackend(nullptr);
}

TEST_F(MenusFixture, SliderWithoutTheControlIsDisabledAndEmpty) {
    CameraControls none;
    // The unit stays in the descriptor; just the two controls are missing, so the menu has to find
    // out from the controls themselves.
    none.bright = none.backlight = false;
    gv().setUvcSS4(uvc.add(0x07100000, none).controller());
    for (auto p : {SliderMenu::Property::Brightness, SliderMenu::Property::Backlight}) {
        auto* m = showMenu(new SliderMenu(MenuTarget::pane(4), p));
        EXPECT_FALSE(m->Slider->isEnabled());
        // An empty field and not "0", which could be taken for a real value.
        EXPECT_TRUE(m->TextField_CurrentValue->text().isEmpty());
        EXPECT_EQ(m->Button_Default->text(), "Default");
        m->close();
    }
    // Here there is no controller at all, as the reset state has none for the live view. The
    // result must be the same as for a camera without the control.
    auto* live = showMenu(new SliderMenu(MenuTarget::liveView(), SliderMenu::Property::Backlight));
    EXPECT_FALSE(live->Slider->isEnabled());
}

TEST_F(MenusFixture, FastLiveDragEndsAtTheLastValue) {
    SimCameraHttp sim("127.0.0.117");
    ASSERT_TRUE(sim.start());
    sim.setRange(R5NControlID::Brightness, 0, 255, 128);
    sim.setValue(R5NControlID::Brightness, 40);
    // Each answer takes 30 ms while the loop below sets 50 values without a pause, so changes pile
    // up faster than they can be sent.
    sim.setReplyMode(SimCameraHttp::ReplyMode::Late, 30ms);
    gv().setNConnectionType(2);
    // The live view talks to its network camera through the shared command object, while panes use
    // the one stored in objR5N.
    commandObjectFor(sim, R5NCOM::sharedInstance());
    PostRecorder posts({"event_SetButtonBrightnessStatus_Normal"});
    auto* m = showMenu(new SliderMenu(MenuTarget::liveView(), SliderMenu::Property::Brightness));
    EXPECT_EQ(m->Slider->maximum(), 255);
    EXPECT_EQ(m->Slider->value(), 40);
    EXPECT_EQ(m->TextField_CurrentValue->text(), "40");
    const std::string queryAll = R5NCOM::requestPath(R5NPath::QueryAll).toStdString();
    // Fetched while the menu still exists: the menu deletes itself after closing, but the test
    // goes on asking the sender whether it is running.
    auto sender = m->brightnessSender();
    ASSERT_TRUE(sender);
    for (int v = 41; v <= 90; ++v) m->Slider->setValue(v);
    EXPECT_EQ(m->TextField_CurrentValue->text(), "90");
    // Closed while the drag is still being sent: the sender finishes on its own.
    m->close();
    // Events are pumped while waiting, so anything the sender hands to this thread can still be
    // delivered. The wait ends when the last value has been dealt with.
    EXPECT_TRUE(pumpUntil([&] { return !sender->isRunning(); }));
    EXPECT_EQ(sim.value(R5NControlID::Brightness), 90);
    const auto requests = sim.requests();
    // The opening reads all properties once, and the 50 changes of the drag cause no further read.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), queryAll), 1);
    // Sending each of the 50 values would make 51 requests together with the opening query. Fewer
    // than that means at least one value was skipped.
    EXPECT_LT(requests.size(), 51u);  // newer values replace unsent ones
    // Skipping values is fine so long as the final one is sent last; otherwise the camera would
    // end on a position the slider has already left.
    EXPECT_EQ(requests.back().find("value=90") != std::string::npos, true) << requests.back();
    EXPECT_EQ(posts.count("event_SetButtonBrightnessStatus_Normal"), 1u);
    sim.stop();
}

TEST_F(MenusFixture, PaneNetworkBrightnessIsSentOnThePanesCameraQueue) {
    SimCameraHttp sim("127.0.0.118");
    ASSERT_TRUE(sim.start());
    sim.setRange(R5NControlID::Brightness, 0, 200, 100);
    sim.setValue(R5NControlID::Brightness, 50);
    gv().setNConnectionType(2);
    gv().setObjR5N3(commandObjectFor(sim));
    LogCapture log;
    auto* m = showMenu(new SliderMenu(MenuTarget::pane(3), SliderMenu::Property::Brightness));
    // The numbers are the current value, then minimum, maximum and default as set on the simulator
    // above.
    EXPECT_TRUE(log.contains("< QueryAllProperty, Brightness: 50 (0, 200, 100) >"));
    m->Slider->setValue(77);
    EXPECT_TRUE(pumpUntil([&] { return sim.value(R5NControlID::Brightness) == 77; }));
    // Waited for separately, because the camera may have the value before the line is logged.
    EXPECT_TRUE(pumpUntil([&] { return log.contains("< adj. brightness:77 >"); }));
    // Default sends this opening's default without asking again.
    sim.setRange(R5NControlID::Brightness, 0, 200, 150);
    const size_t before = sim.requestCount();
    m->Button_Default_click();
    EXPECT_EQ(m->Slider->value(), 100);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(sim.value(R5NControlID::Brightness), 100);
    // Exactly one more request: the new value is sent once and no query goes before it, although
    // the slider moves from 77 to 100 as well.
    EXPECT_EQ(sim.requestCount(), before + 1);
    sim.stop();
}

// ---- lamp -----------------------------------------------------------------------------------

TEST_F(MenusFixture, LampOfANetworkCamera) {
    SimCameraHttp sim("127.0.0.119");
    ASSERT_TRUE(sim.start());
    gv().setNConnectionType(2);
    commandObjectFor(sim, R5NCOM::sharedInstance());
    const std::string vendor = R5NCOM::requestPath(R5NPath::VendorControl).toStdString();
    // Picks out the requests that carry both the lamp's id and a value, so that queries and other
    // controls do not count.
    auto lampSets = [&] {
        std::vector<std::string> out;
        for (const auto& r : sim.requests())
            if (r.find("value=") != std::string::npos && r.find("id=589824") != std::string::npos) out.push_back(r);
        return out;
    };
    LogCapture log;
    auto* m = showMenu(new LampMenu(MenuTarget::liveView()));
    EXPECT_EQ(m->numberOfRows(), 4);
    EXPECT_EQ(m->TableView_Lamp->item(0)->text(), "Off");
    EXPECT_EQ(m->selectedRow(), 0);
    // The camera's level and the stored level are both 0, so the opening has nothing to send.
    EXPECT_TRUE(lampSets().empty());
    // The row number is the level: row 0 is "Off" and row 2 sends 2.
    m->TableView_Lamp->setCurrentRow(2);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(sim.value(R5NControlID::Lamp), 2);
    EXPECT_EQ(gv().indexOfSelectedLamp_LiveView(), 2);
    EXPECT_TRUE(log.contains("** selected item:2, cuttent:0"));
    m->TableView_Lamp->setCurrentRow(0);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(sim.value(R5NControlID::Lamp), 0);
    // One request for each of the two picks, 2 and then 0, with none repeated.
    EXPECT_EQ(lampSets().size(), 2u);
    m->close();

    // Switched on at the camera itself: a pane's opening follows it and sends it back.
    sim.setValue(R5NControlID::Lamp, 1);
    sim.clearRequests();
    gv().setObjR5N2(commandObjectFor(sim));
    auto* pane = showMenu(new LampMenu(MenuTarget::pane(2)));
    EXPECT_EQ(pane->selectedRow(), 1);
    EXPECT_EQ(gv().nSSLamp2(), 1);
    EXPECT_EQ(lampSets().size(), 1u);
    EXPECT_TRUE(log.contains("< select: 1, current: 0 >"));
    // No answer: the stored level is shown and nothing is sent back.
    sim.setReplyMode(SimCameraHttp::ReplyMode::ServerError);
    // A stored 3 differs from the camera's 1 and from a cleared 0, so row 3 can only have come
    // from the stored level.
    gv().setNSSLamp4(3);
    gv().setObjR5N4(commandObjectFor(sim));
    sim.clearRequests();
    auto* silent = showMenu(new LampMenu(MenuTarget::pane(4)));
    EXPECT_EQ(silent->selectedRow(), 3);
    EXPECT_TRUE(lampSets().empty());
    sim.stop();
}

TEST_F(MenusFixture, LampOfUsbCameras) {
    auto& g = gv();
    auto cam = uvc.add(0x08100000);
    // The live view: an "R5N" camera takes the level, the stored level opens the menu.
    g.setMySelectedVideo_LiveView(cameraRecord("Cam", DeviceType_Supported, "R5N", true));
    g.setUvcSelectedVideo_LiveView(cam.controller());
    // Stored level 2 against 0 in the camera, so the row that opens tells which of the two was
    // used.
    g.setIndexOfSelectedLamp_LiveView(2);
    *cam.lamp = 0;
    auto* m = showMenu(new LampMenu(MenuTarget::liveView()));
    EXPECT_EQ(m->selectedRow(), 2);
    EXPECT_TRUE(cam.commands().empty());  // the camera is not asked, nothing sent
    m->TableView_Lamp->setCurrentRow(3);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.commands(), (std::vector<std::pair<int, int>>{{0x09, 3}}));
    EXPECT_EQ(g.indexOfSelectedLamp_LiveView(), 3);
    // A transfer that fails leaves the stored level.
    cam.uvc->setSetFails(kXU, 0x05, true);
    m->TableView_Lamp->setCurrentRow(1);
    ASSERT_TRUE(camerasAnswered());
    // Row 1 was picked, but the level is stored after a successful transfer, so the shared state
    // still holds the 3 sent before.
    EXPECT_EQ(g.indexOfSelectedLamp_LiveView(), 3);
    // Lifted again, since the same camera serves the rest of the test.
    cam.uvc->setSetFails(kXU, 0x05, false);
    m->close();

    // Another family: nothing sent, nothing stored.
    g.setMySelectedVideo_LiveView(cameraRecord("Cam", DeviceType_Supported, "R5B", true));
    auto* r5b = showMenu(new LampMenu(MenuTarget::liveView()));
    // Forgets the writes made so far, among them {0x09, 3}, so the list stays empty unless the R5B
    // menu sends something.
    cam.xuWrites->clear();
    r5b->TableView_Lamp->setCurrentRow(1);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_TRUE(cam.commands().empty());
    EXPECT_EQ(g.indexOfSelectedLamp_LiveView(), 3);
    r5b->close();
    // The ignored pick of row 1 left no trace: the next opening selects the stored 3.
    EXPECT_EQ(showMenu(new LampMenu(MenuTarget::liveView()))->selectedRow(), 3);

    // Panes read the camera's level and store it; two panes on one camera keep their own levels.
    *cam.lamp = 2;
    g.setMySelectedSSVideo1(cameraRecord("Cam", DeviceType_Supported, "R5N", true));
    g.setMySelectedSSVideo3(cameraRecord("Cam", DeviceType_Supported, "R5N", true));
    // Both panes hold the same controller here, so a level shared by way of the camera or
    // controller would show in the other pane's field.
    g.setUvcSS1(cam.controller());
    g.setUvcSS3(cam.controller());
    auto* one = showMenu(new LampMenu(MenuTarget::pane(1)));
    EXPECT_EQ(one->selectedRow(), 2);
    // Unlike the live view, which opened with its stored level, a pane asks the camera: it finds 2
    // and stores that over its own 0.
    EXPECT_EQ(g.nSSLamp1(), 2);
    one->TableView_Lamp->setCurrentRow(0);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(g.nSSLamp1(), 0);
    // Pane 3 has not been opened yet and keeps the 0 of the reset state, not the 2 that pane 1
    // read.
    EXPECT_EQ(g.nSSLamp3(), 0);
    one->close();
    // A failed read selects nothing and is not stored.
    g.setNSSLamp3(1);
    cam.uvc->setUnplugged(true);
    auto* three = showMenu(new LampMenu(MenuTarget::pane(3)));
    EXPECT_EQ(three->selectedRow(), -1);
    EXPECT_EQ(g.nSSLamp3(), 1);
    cam.uvc->setUnplugged(false);
    // Created after the opening, so the single post it counts comes from closing the menu.
    PostRecorder posts({"event_Set_ButtonLamp3_statusNormal"});
    three->close();
    EXPECT_EQ(posts.count("event_Set_ButtonLamp3_statusNormal"), 1u);
}

// ---- focus -------------------------------------------------------------------------------------

TEST_F(MenusFixture, UsbFocusStateTables) {
    // The first four flags set up the camera and the last four are the expected state. The tick
    // follows the auto focus value. The slider needs a focus control and auto focus off. The
    // KT52RM family locks the box, and with auto focus on it locks Default too. So "KT52RM auto
    // on" ends ticked with everything disabled, while "KT52RM auto off" leaves Default and the
    // slider usable.
    struct Case {
        const char* what;
        bool autoControl, autoOn, kt, focusControl;
        bool ticked, boxEnabled, defaultEnabled, sliderEnabled;
    } cases[] = {
        {"auto on", true, true, false, true, true, true, true, false},
        {"KT52RM auto on", true, true, true, true, true, false, false, false},
        {"auto off", true, false, false, true, false, true, true, true},
        {"KT52RM auto off", true, false, true, true, false, false, true, true},
        {"no auto control", false, false, false, true, false, false, true, true},
        {"no auto control, KT52RM", false, false, true, false, false, false, true, false},
        {"no focus control", true, false, false, false, false, true, true, false},
    };
    // Raised before each use, so the first case runs at 0x09110000 and no two cases share a
    // location.
    uint32_t location = 0x09100000;
    for (const Case& c : cases) {
        resetMenuState();
        CameraControls controls;
        controls.autoFocus = c.autoControl;
        controls.autoFocusCur = c.autoOn ? 1 : 0;
        controls.focus = c.focusControl;
        auto cam = uvc.add(location += 0x10000, controls);
        auto record = cameraRecord("Cam", DeviceType_Supported, c.kt ? "KT52RM" : "R5N");
        // Ties the record to this very camera, as a KT52RM menu renews its controller when it
        // opens.
        record->strUniqueID = cam.uniqueID();
        gv().setMySelectedSSVideo2(record);
        gv().setUvcSS2(cam.controller());
        auto* m = showMenu(new FocusMenu(MenuTarget::pane(2)));
        EXPECT_EQ(m->CheckBox_AutoFocus->isChecked(), c.ticked) << c.what;
        EXPECT_EQ(m->CheckBox_AutoFocus->isEnabled(), c.boxEnabled) << c.what;
        EXPECT_EQ(m->Button_Default->isEnabled(), c.defaultEnabled) << c.what;
        // For USB, Default may be greyed out but stays visible; it is hidden for network cameras,
        // as NetworkFocus shows.
        EXPECT_FALSE(m->Button_Default->isHidden()) << c.what;
        EXPECT_EQ(m->Slider_Focus->isEnabled(), c.sliderEnabled) << c.what;
        EXPECT_EQ(m->TextField_Focus->isEnabled(), c.sliderEnabled) << c.what;
        // The range 0 to 1023 and the position 300 are the defaults of CameraControls. With the
        // slider disabled the field must be empty, even where the camera does have a position.
        if (c.sliderEnabled) {
            EXPECT_EQ(m->Slider_Focus->minimum(), 0);
            EXPECT_EQ(m->Slider_Focus->maximum(), 1023);
            EXPECT_EQ(m->TextField_Focus->text(), "300") << c.what;
        } else {
            EXPECT_TRUE(m->TextField_Focus->text().isEmpty()) << c.what;
        }
        m->close();
    }
}

TEST_F(MenusFixture, UsbFocusChangesGoToTheCamera) {
    CameraControls controls;
    controls.autoFocusCur = 1;
    auto cam = uvc.add(0x0A100000, controls);
    gv().setMySelectedVideo_LiveView(cameraRecord("Cam", DeviceType_Supported, "R5N"));
    gv().setUvcSelectedVideo_LiveView(cam.controller());
    LogCapture log;
    PostRecorder posts({"event_SetButtonFocusStatus_Normal"});
    auto* m = showMenu(new FocusMenu(MenuTarget::liveView()));
    EXPECT_TRUE(log.contains("< Focus viewDidLoad >"));
    EXPECT_EQ(m->CheckBox_AutoFocus->text(), "Auto Focus");
    // The box is ticked at opening because the camera reports 1, so the click clears it and sends
    // 0. That also frees the slider.
    m->CheckBox_AutoFocus->click();  // cleared
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.setsTo(kTerminal, sel::AutoFocus), (std::vector<int64_t>{0}));
    EXPECT_TRUE(m->Slider_Focus->isEnabled());
    m->Slider_Focus->setValue(512);
    EXPECT_EQ(m->TextField_Focus->text(), "512");
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.setsTo(kTerminal, sel::Focus), (std::vector<int64_t>{512}));
    // Sends the defaults of both controls: 1 for auto focus and 68 for focus. The lists below are
    // cumulative, so they still start with the 0 and the 512 sent earlier.
    m->Button_Default_click();
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.setsTo(kTerminal, sel::AutoFocus), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(cam.setsTo(kTerminal, sel::Focus), (std::vector<int64_t>{512, 68}));
    EXPECT_TRUE(m->CheckBox_AutoFocus->isChecked());
    // Default has turned auto focus back on, so the slider is locked again although a focus
    // position was just sent.
    EXPECT_FALSE(m->Slider_Focus->isEnabled());
    m->close();
    EXPECT_EQ(posts.count("event_SetButtonFocusStatus_Normal"), 1u);

    // No controller: box cleared and disabled, Default enabled and harmless.
    gv().setUvcSelectedVideo_LiveView(nullptr);
    auto* bare = showMenu(new FocusMenu(MenuTarget::liveView()));
    EXPECT_FALSE(bare->CheckBox_AutoFocus->isChecked());
    EXPECT_FALSE(bare->CheckBox_AutoFocus->isEnabled());
    EXPECT_TRUE(bare->Button_Default->isEnabled());
    EXPECT_FALSE(bare->Slider_Focus->isEnabled());
    // There is no camera to inspect; the test is that the click gets through without a controller.
    bare->Button_Default_click();
}

TEST_F(MenusFixture, KT52RMControllerIsRenewedAtOpeningAndDefault) {
    CameraControls controls;
    // Auto focus is off so that the menu shows the focus position, which is needed to see a value
    // read afresh.
    controls.autoFocusCur = 0;
    auto cam = uvc.add(0x0B100000, controls);
    auto record = cameraRecord("KT", DeviceType_Supported, "KT52RM");
    record->strUniqueID = cam.uniqueID();
    gv().setMySelectedSSVideo4(record);
    // Held until the end, which also makes the comparison below reliable: the new controller
    // cannot be given the address of a freed old one.
    auto old = cam.controller();
    gv().setUvcSS4(old);
    // Taken after the first controller exists, so its own questions are part of the baseline and
    // each renewal adds exactly one.
    const size_t before = cam.getInfoCount(kTerminal, sel::Focus);
    auto* m = showMenu(new FocusMenu(MenuTarget::pane(4)));
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.getInfoCount(kTerminal, sel::Focus), before + 1);
    EXPECT_NE(gv().uvcSS4(), old);
    // Who still holds the old controller can use it.
    EXPECT_EQ(old->focus(), 300);
    EXPECT_TRUE(old->focusSupported());
    m->close();
    // A value changed on the camera itself shows at the next opening.
    cam.uvc->setControl(kTerminal, sel::Focus, 2, 640, 0, 1023, 68);
    m = showMenu(new FocusMenu(MenuTarget::pane(4)));
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.getInfoCount(kTerminal, sel::Focus), before + 2);
    EXPECT_EQ(m->TextField_Focus->text(), "640");
    // Default sends the defaults and reads the camera again.
    m->Button_Default_click();
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.getInfoCount(kTerminal, sel::Focus), before + 3);
    // The controller found here after Default reports 68, the default position, where the camera
    // held 640 before.
    EXPECT_EQ(gv().uvcSS4()->focus(), 68);
    // Auto focus is on again, which a KT52RM camera does not let the user change.
    EXPECT_TRUE(m->CheckBox_AutoFocus->isChecked());
    EXPECT_FALSE(m->CheckBox_AutoFocus->isEnabled());
    EXPECT_FALSE(m->Button_Default->isEnabled());
    m->close();
    // Another family keeps its controller.
    gv().setMySelectedSSVideo4(cameraRecord("Cam", DeviceType_Supported, "R5N"));
    // Remembers the renewed controller. Opening the menu for an "R5N" record must leave both this
    // pointer and the question count as they are.
    const auto kept = gv().uvcSS4();
    showMenu(new FocusMenu(MenuTarget::pane(4)))->close();
    EXPECT_EQ(gv().uvcSS4(), kept);
    EXPECT_EQ(cam.getInfoCount(kTerminal, sel::Focus), before + 3);
}

TEST_F(MenusFixture, NetworkFocus) {
    SimCameraHttp sim("127.0.0.120");
    ASSERT_TRUE(sim.start());
    // A value of 1 opens the menu with the box ticked, so the position 90 set next is not shown
    // until the box is cleared.
    sim.setValue(R5NControlID::OneTouchAF, 1);
    sim.setValue(R5NControlID::Focus, 90);
    gv().setNConnectionType(1);
    gv().setObjR5N1(commandObjectFor(sim));
    auto* m = showMenu(new FocusMenu(MenuTarget::pane(1)));
    EXPECT_TRUE(m->Button_Default->isHidden());
    EXPECT_TRUE(m->CheckBox_AutoFocus->isChecked());
    EXPECT_FALSE(m->Slider_Focus->isEnabled());
    EXPECT_TRUE(m->TextField_Focus->text().isEmpty());
    // Clearing the box sends 0 and brings up the slider with the camera's range 0 to 255 and its
    // position 90, without reopening the menu.
    m->CheckBox_AutoFocus->click();
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(sim.value(R5NControlID::OneTouchAF), 0);
    EXPECT_TRUE(m->Slider_Focus->isEnabled());
    EXPECT_EQ(m->Slider_Focus->minimum(), 0);
    EXPECT_EQ(m->Slider_Focus->maximum(), 255);
    EXPECT_EQ(m->Slider_Focus->value(), 90);
    EXPECT_EQ(m->TextField_Focus->text(), "90");
    m->Slider_Focus->setValue(200);
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(sim.value(R5NControlID::Focus), 200);
    // Taken once the pending answers are in, so a late request of the slider cannot be mistaken
    // for one made by Default.
    const size_t before = sim.requestCount();
    m->Button_Default_click();  // hidden, and does nothing for a network camera
    EXPECT_EQ(sim.requestCount(), before);
    m->close();
    // Auto focus off at opening: the camera's range and position.
    auto* off = showMenu(new FocusMenu(MenuTarget::pane(1)));
    EXPECT_FALSE(off->CheckBox_AutoFocus->isChecked());
    EXPECT_EQ(off->Slider_Focus->maximum(), 255);
    EXPECT_EQ(off->Slider_Focus->value(), 200);
    sim.stop();
}

// ---- rotate -------------------------------------------------------------------------------------

TEST_F(MenusFixture, RotateRowsAndStoring) {
    auto& g = gv();
    // Records over the whole test; the totals at the end count one post for each menu closed.
    PostRecorder posts({"event_SetButtonRotateStatus_Normal", "event_Set_ButtonRotate2_statusNormal"});
    auto* full = showMenu(new RotateMenu(MenuTarget::liveView()));
    EXPECT_EQ(full->numberOfRows(), 6);
    EXPECT_EQ(full->TableView_Rotate->item(3)->text(), QString::fromUtf8("270°"));
    EXPECT_EQ(full->selectedRow(), 0);
    // In the full layout the row number itself is stored, so row 3 gives 3.
    full->TableView_Rotate->setCurrentRow(3);
    EXPECT_EQ(g.indexOfSelectedRotate_LiveView(), 3);
    full->close();

    // Switches the live view to the stop motion layout, which has four rows instead of six and no
    // longer stores the bare row number.
    g.setNFuncExpandSelected(2);
    struct Case {
        // Each case opens with a stored value, expects a row, picks another and expects what is
        // then stored. In {2, 1, 2, 4} the stored 2 shows as row 1, and picking row 2 stores 4. In
        // {5, 3, 1, 2} the stored 5 shows as row 3, and row 1 stores 2. The last case picks the
        // row already selected, and 4 stays.
        int64_t inForce;
        int selected;
        int pick;
        int64_t stored;
    } cases[] = {{2, 1, 2, 4}, {2, 1, 0, 0}, {5, 3, 1, 2}, {4, 2, 2, 4}};
    for (const Case& c : cases) {
        g.setIndexOfSelectedRotate_LiveView(c.inForce);
        auto* sm = showMenu(new RotateMenu(MenuTarget::liveView()));
        EXPECT_TRUE(sm->isStopMotionLayout());
        EXPECT_EQ(sm->numberOfRows(), 4);
        EXPECT_EQ(sm->selectedRow(), c.selected) << c.inForce;
        sm->TableView_Rotate->setCurrentRow(c.pick);
        EXPECT_EQ(g.indexOfSelectedRotate_LiveView(), c.stored) << c.inForce << " pick " << c.pick;
        sm->close();
    }

    // A pane turns only a streaming picture.
    g.setNStatus_Preview2(2);
    auto* image = showMenu(new RotateMenu(MenuTarget::pane(2)));
    EXPECT_EQ(image->numberOfRows(), 6);
    image->TableView_Rotate->setCurrentRow(3);
    EXPECT_EQ(g.nSSRotate2(), 0);
    image->close();
    g.setNStatus_Preview2(1);
    auto* streaming = showMenu(new RotateMenu(MenuTarget::pane(2)));
    EXPECT_EQ(streaming->selectedRow(), 0);
    streaming->TableView_Rotate->setCurrentRow(3);
    EXPECT_EQ(g.nSSRotate2(), 3);
    EXPECT_EQ(g.nSSRotate1(), 0);
    streaming->close();
    // One close of the full layout and four of the stop motion cases make five. Pane 2's menu was
    // closed twice, and the pick that was ignored does not matter for the post.
    EXPECT_EQ(posts.count("event_SetButtonRotateStatus_Normal"), 5u);
    EXPECT_EQ(posts.count("event_Set_ButtonRotate2_statusNormal"), 2u);
}

// ---- zoom -----------------------------------------------------------------------------------------

TEST_F(MenusFixture, ZoomMenuDrivesTheCameraZoom) {
    auto cam = uvc.add(0x0C100000);
    gv().setUvcSelectedVideo_LiveView(cam.controller());
    PostRecorder posts({"event_SetButtonZoomStatus_Normal"});
    auto* m = showMenu(new ZoomMenu(MenuTarget::liveView()));
    EXPECT_TRUE(m->Slider_Zoom->isEnabled());
    EXPECT_EQ(m->Slider_Zoom->minimum(), 100);
    EXPECT_EQ(m->Slider_Zoom->maximum(), 500);
    EXPECT_EQ(m->Slider_Zoom->value(), 150);
    EXPECT_EQ(m->TextField_Zoom->text(), "150");
    // Setting the slider to the camera's 150 while opening must not count as a change and send it
    // back.
    EXPECT_TRUE(cam.setsTo(kTerminal, sel::Zoom).empty());
    m->Slider_Zoom->setValue(320);
    EXPECT_EQ(m->TextField_Zoom->text(), "320");
    ASSERT_TRUE(camerasAnswered());
    // A single request carrying the new position: 320, sent as the bytes 40 01.
    EXPECT_EQ(cam.setsTo(kTerminal, sel::Zoom), (std::vector<int64_t>{320}));
    m->close();
    EXPECT_EQ(posts.count("event_SetButtonZoomStatus_Normal"), 1u);
    CameraControls noZoom;
    // A second camera in the same backend, which has its terminal but no zoom control. The slider
    // is disabled and the field empty, as in the other menus.
    noZoom.zoom = false;
    gv().setUvcSelectedVideo_LiveView(uvc.add(0x0C200000, noZoom).controller());
    auto* none = showMenu(new ZoomMenu(MenuTarget::liveView()));
    EXPECT_FALSE(none->Slider_Zoom->isEnabled());
    EXPECT_TRUE(none->TextField_Zoom->text().isEmpty());
    none->close();
    // The last case has no controller at all; the menu must still open, with its slider disabled.
    gv().setUvcSelectedVideo_LiveView(nullptr);
    EXPECT_FALSE(showMenu(new ZoomMenu(MenuTarget::liveView()))->Slider_Zoom->isEnabled());
}
