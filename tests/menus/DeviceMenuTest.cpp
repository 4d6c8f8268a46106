// SPDX-License-Identifier: GPL-3.0-or-later
// Device menus: the format walk, the live view's picture-in-picture follow-up
// and microphone switch, the pane picks, the station-mode login decision and
// threads with the fake keyring, the power-line buttons.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QRadioButton>

#include <linux/videodev2.h>

#include "MenusTestSupport.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "devices/FindMyDevice2.h"
#include "devices/STALoginRecord.h"
#include "devices/STALoginViewController.h"
#include "menus/DeviceMenu.h"
#include "platform/Keyring.h"

using namespace menutest;

namespace {

// Gives a test its own home folder, menu state, fake cameras and fake keyring. The members are
// built before SetUp runs, so home and keyring are ready to use there, and they are destroyed
// after TearDown, so the keyring is still alive while the global backend is being taken out.
struct DeviceFixture : ::testing::Test {
    void SetUp() override {
        FakeCaptureBackend::setFakesOnly(true);
        // The folder has to exist and its path has to be in the globals before setupSettingsPlist
        // runs, so that the settings of a test are set up with the temporary home already in
        // place.
        QDir().mkpath(home.sharedPublic());
        gv().setStringOfPath_SharedPublic(home.sharedPublic());
        setupSettingsPlist();
        // The backend is global, but the fixture keeps its own reference to it. That lets a test
        // delete a password directly and leave the login record in the settings untouched.
        Keyring::setBackend(keyring);
    }
    void TearDown() override {
        // Backend, fake devices and the detected-camera list all outlive the fixture object.
        // Whatever stayed in them would reach the next test.
        Keyring::setBackend(nullptr);
        FakeCaptureBackend::removeAll();
        FindMyDevice2::sharedInstance()->clearDetectWiFiDevices();
    }
    // Members are destroyed in reverse order, so the temporary home goes last, after the state,
    // cameras and keyring declared below it.
    TempHome home;
    MenuStateScope state;
    FakeUvcScope uvc;
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
};

// Registers a fake device and returns a camera record tied to it. The id serves as the device's
// fake ID and as its display name, so it must differ among the cameras of one test. The default
// size is the one the format walk looks for; pass a size missing from fmts to test the fallback to
// the largest.
std::shared_ptr<MyVideo2> usbCamera(const QString& id, int64_t type, std::vector<CaptureDeviceFormat> fmts,
                                    int defaultW = 1920, int defaultH = 1080) {
    FakeCaptureDeviceSetup s;
    s.fakeID = id;
    s.localizedName = id;
    s.formats = std::move(fmts);
    auto v = cameraRecord(id, type, "R5N");
    v->device = FakeCaptureBackend::addDevice(s);
    v->nDefaultResolutionWidth = defaultW;
    v->nDefaultResolutionHeight = defaultH;
    return v;
}

CaptureDeviceFormat mjpg(int w, int h) { return FakeCaptureBackend::makeFormat("dmb1", w, h); }

// Returns the first visible top-level window of type T, or null. Login sheets are not handed to
// the test by the menu, so this is how a test gets hold of one. qobject_cast also accepts derived
// classes, so asking for a base class finds a derived window too, and hidden windows are passed
// over.
template <class T>
T* findTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

}  // namespace

// The first format with the default size wins; without one, the largest does, and of equal ones
// the first. Largest does not mean most pixels: with 800x600 as the default, 1600x1200 (1,920,000
// pixels) is chosen over 1920x1080 (2,073,600). An empty list and a null list both give index -1.
TEST(FormatWalk, DefaultSizeElseTheLargest) {
    struct Case {
        ListOf<MyVideoFormat2> formats;
        int dw, dh;
        int64_t index;
        bool matched;
    } cases[] = {
        {formats({{3840, 2160}, {1920, 1080}, {1280, 720}}), 1920, 1080, 1, true},
        {formats({{1280, 720}, {640, 480}, {1920, 1080}}), 1600, 1200, 2, false},
        {formats({{1920, 1080}, {1600, 1200}}), 800, 600, 1, false},
        {formats({{1920, 1080}, {1920, 1080}}), 800, 600, 0, false},
        {formats({{1920, 1080}, {1280, 720}, {1920, 1080}}), 1920, 1080, 0, true},
        {formats({{640, 480}, {1280, 720}, {1920, 1080}}), 1280, 720, 1, true},
        {formats({}), 1920, 1080, -1, false},
        {nullptr, 1920, 1080, -1, false},
    };
    for (const Case& c : cases) {
        const auto r = DeviceMenu::chooseFormat(c.formats, c.dw, c.dh);
        EXPECT_EQ(r.index, c.index) << c.dw << "x" << c.dh;
        EXPECT_EQ(r.matchedDefault, c.matched) << c.dw << "x" << c.dh;
    }
}

// Checks the order of the two posts and also what the globals hold at that moment. The observers
// read the globals while the post is being delivered, so the test fails if a post goes out before
// the new selection is stored.
TEST_F(DeviceFixture, LivePickSwitchesCameraBeforeMicrophone) {
    auto& g = gv();
    auto a = usbCamera("Cam A", DeviceType_Supported, {mjpg(1280, 720)});
    auto b = usbCamera("Cam B", DeviceType_Supported,
                       {FakeCaptureBackend::makeFormat("yuvs", 1920, 1080), mjpg(3840, 2160), mjpg(1920, 1080)});
    // A camera with its own microphone carries the index of that audio device. Picking the camera
    // must make 3 the selected audio index.
    b->isInclude_Audio = true;
    b->indexOfDetectAudioDevices = 3;
    g.setArrayVideo_LiveView(makeList<MyVideo2>({a, b}));
    g.setIndexOfSelectedVideo_LiveView(0);
    g.setMySelectedVideo_LiveView(a);
    // What the live view found when each post arrived.
    std::vector<std::string> seen;
    // The address of seen is the observer's identity for both registrations, so the single
    // removeObserver at the end drops both. They must go before seen does, because the lambdas
    // write to it by reference.
    NotificationCenter::defaultCenter().addObserver(&seen, "event_ChangeDevice_LiveView", [&](const Notification&) {
        seen.push_back("camera " + gv().mySelectedVideo_LiveView()->strDisplayLocalizedName.toStdString());
    });
    NotificationCenter::defaultCenter().addObserver(&seen, "event_Update_MicrophoneDevice", [&](const Notification&) {
        seen.push_back("microphone " + std::to_string(gv().indexOfSelectedAudio()));
    });
    auto* menu = showMenu(new DeviceMenu(MenuTarget::liveView()));
    ASSERT_EQ(menu->PopUpButton_Device->count(), 2);
    EXPECT_EQ(menu->PopUpButton_Device->itemText(1), "Cam B");
    EXPECT_EQ(menu->PopUpButton_Device->currentIndex(), 0);

    // Setting the index just moves the selection in the box. The pick itself is made by the click
    // handler, which the tests call directly.
    menu->PopUpButton_Device->setCurrentIndex(1);
    menu->PopUpButton_Device_click();
    EXPECT_EQ(seen, (std::vector<std::string>{"camera Cam B", "microphone 3"}));
    EXPECT_TRUE(g.isMENULiveView_DeviceChanged());
    EXPECT_EQ(g.indexOfSelectedVideo_LiveView(), 1);
    // The menu remembers the row it was opened with; a pick does not move it.
    EXPECT_EQ(menu->nOriginalSelectedDeviceIndex, 0);
    // The "yuvs" format is left out of the list (an MJPEG one has its size); the default size is the second entry.
    ASSERT_EQ(listCount(g.arrayMySelectedVideoFormats_LiveView()), 2u);
    // The index counts in the shortened list, 3840x2160 then 1920x1080. In the camera's own list
    // the same format stands at 2, so an index taken from there would point past the end.
    EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveView(), 1);
    EXPECT_EQ(g.mySelectedVideoFormat_LiveView()->width, 1920);

    // Back to a camera without its own microphone: the microphone choice stays.
    seen.clear();
    menu->PopUpButton_Device->setCurrentIndex(0);
    menu->PopUpButton_Device_click();
    EXPECT_EQ(seen, (std::vector<std::string>{"camera Cam A"}));
    EXPECT_EQ(g.indexOfSelectedAudio(), 3);
    EXPECT_EQ(g.mySelectedVideoFormat_LiveView()->width, 1280);  // the largest when the default is missing

    // The camera in use again: nothing posted, the flag cleared.
    seen.clear();
    menu->PopUpButton_Device_click();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(g.isMENULiveView_DeviceChanged());
    NotificationCenter::defaultCenter().removeObserver(&seen);
}

// A camera without a usable format can still be picked. The change is posted as usual, but the
// format index becomes -1 and the format null, so receivers of the post must cope with both.
TEST_F(DeviceFixture, CameraWithoutUsableFormatGetsNone) {
    auto& g = gv();
    auto a = usbCamera("Cam A", DeviceType_Supported, {mjpg(1920, 1080)});
    // A mode the capture cannot turn into a picture.
    CaptureDeviceFormat h264 = FakeCaptureBackend::makeFormat("avc1", 1920, 1080);
    h264.v4l2PixelFormat = V4L2_PIX_FMT_H264;
    auto b = usbCamera("Cam B", DeviceType_Other, {h264});
    g.setArrayVideo_LiveView(makeList<MyVideo2>({a, b}));
    g.setIndexOfSelectedVideo_LiveView(0);
    g.setMySelectedVideo_LiveView(a);
    // Starts from a valid format, so that -1 and null below prove that the old choice was cleared
    // and not merely never made.
    g.setIndexOfSelectedVideoFormat_LiveView(0);
    g.setMySelectedVideoFormat_LiveView(format(1920, 1080));
    PostRecorder posts({"event_ChangeDevice_LiveView"});
    auto* menu = showMenu(new DeviceMenu(MenuTarget::liveView()));
    menu->PopUpButton_Device->setCurrentIndex(1);
    menu->PopUpButton_Device_click();
    EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveView(), -1);
    EXPECT_EQ(g.mySelectedVideoFormat_LiveView(), nullptr);
    EXPECT_EQ(posts.count("event_ChangeDevice_LiveView"), 1u);
}

// Picking a camera in the live view may also move the picture-in-picture format, provided both
// show the same camera. A matched default size is then taken over (index 1). Without a match, an
// Apple camera gets the largest format (2592x1944, index 2), while the other type tested keeps
// what it had.
TEST_F(DeviceFixture, PictureInPictureFormatFollowsTheSameCamera) {
    struct Case {
        const char* what;
        int64_t pipIndex;       // in the live view's camera list
        int64_t type;
        bool defaultMatches;
        int64_t pipFormatAfter;  // -1: unchanged (stays 7)
    } cases[] = {
        {"same camera, default matched", 1, DeviceType_Supported, true, 1},
        {"other camera, default matched", 0, DeviceType_Supported, true, -1},
        {"same Apple camera, no default", 1, DeviceType_AppleCamera, false, 2},
        {"same camera of another type, no default", 1, DeviceType_Supported, false, -1},
    };
    for (const Case& c : cases) {
        // The cases share the global state, so each one starts from a reset. Otherwise the
        // selection left by the case before would decide what counts as a change.
        resetMenuState();
        auto& g = gv();
        auto a = usbCamera("Cam A", c.type, {mjpg(640, 480)});
        // 4000x3000 is not among the three formats, which forces the walk into its fallback.
        auto b = usbCamera("Cam B", c.type, {mjpg(640, 480), mjpg(1920, 1080), mjpg(2592, 1944)},
                           c.defaultMatches ? 1920 : 4000, c.defaultMatches ? 1080 : 3000);
        g.setArrayVideo_LiveView(makeList<MyVideo2>({a, b}));
        g.setIndexOfSelectedVideo_LiveView(0);
        g.setMySelectedVideo_LiveView(a);
        g.setIndexOfSelectedVideo_LiveViewPIP(c.pipIndex);
        g.setMySelectedVideo_LiveViewPIP(c.pipIndex == 1 ? b : a);
        // A list of its own with the same sizes as the live view's. The pointer comparison below
        // therefore shows that the chosen format comes from the picture-in-picture list and not
        // from the live view's.
        auto pipFormats = formats({{640, 480}, {1920, 1080}, {2592, 1944}});
        g.setArrayMySelectedVideoFormats_LiveViewPIP(pipFormats);
        // 7 lies outside the three entries, so no format choice can produce it and an unchanged
        // value is easy to tell.
        g.setIndexOfSelectedVideoFormat_LiveViewPIP(7);
        auto* menu = showMenu(new DeviceMenu(MenuTarget::liveView()));
        menu->PopUpButton_Device->setCurrentIndex(1);
        menu->PopUpButton_Device_click();
        if (c.pipFormatAfter < 0) {
            EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveViewPIP(), 7) << c.what;
        } else {
            EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveViewPIP(), c.pipFormatAfter) << c.what;
            EXPECT_EQ(g.mySelectedVideoFormat_LiveViewPIP(), listAt(pipFormats, c.pipFormatAfter)) << c.what;
        }
        menu->close();
        // The next case registers cameras with the same ids again, so the present ones have to go
        // first.
        FakeCaptureBackend::removeAll();
    }
}

// In a pane's menu row 0 is "Select device", so the cameras start at row 1 and the stored index is
// the row number, with 0 for an empty pane. Two cameras give three rows. Picking the row already
// in use posts nothing; emptying the pane counts as a change and is posted.
TEST_F(DeviceFixture, PanePicksPostTheirOwnChange) {
    auto& g = gv();
    g.setArraySSVideoDevices(makeList<MyVideo2>({cameraRecord("A", 0, "R5N"), cameraRecord("B", 0, "R5N")}));
    PostRecorder posts({"event_ChangeSSDevice1", "event_ChangeSSDevice2", "event_ChangeSSDevice3"});
    g.setIndexOfSelectedSSDevice3(1);
    auto* menu = showMenu(new DeviceMenu(MenuTarget::pane(3)));
    ASSERT_EQ(menu->PopUpButton_Device->count(), 3);
    EXPECT_EQ(menu->PopUpButton_Device->itemText(0), "Select device");
    EXPECT_EQ(menu->PopUpButton_Device->currentIndex(), 1);
    menu->PopUpButton_Device_click();  // the camera in use
    EXPECT_TRUE(posts.names().empty());
    menu->PopUpButton_Device->setCurrentIndex(2);
    menu->PopUpButton_Device_click();
    EXPECT_EQ(g.indexOfSelectedSSDevice3(), 2);
    // "Select device" empties the pane, no format chosen by the menu.
    menu->PopUpButton_Device->setCurrentIndex(0);
    menu->PopUpButton_Device_click();
    EXPECT_EQ(g.indexOfSelectedSSDevice3(), 0);
    EXPECT_EQ(posts.names(), (std::vector<std::string>{"event_ChangeSSDevice3", "event_ChangeSSDevice3"}));
    // The picks were made for pane 3, so pane 2's own index must still be 0.
    EXPECT_EQ(g.indexOfSelectedSSDevice2(), 0);

    // Pane 1 keeps item 0 hidden and unselectable.
    g.setIndexOfSelectedSSDevice1(2);
    auto* one = showMenu(new DeviceMenu(MenuTarget::pane(1)));
    // Hiding a row is a feature of QListView, so the box's popup view has to be one for item 0 to
    // be hidden.
    auto* view = qobject_cast<QListView*>(one->PopUpButton_Device->view());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isRowHidden(0));
    // A hidden row can still be set from code. The handler has to refuse it by itself: pane 1
    // stays on row 2 and nothing is posted.
    one->PopUpButton_Device->setCurrentIndex(0);
    one->PopUpButton_Device_click();
    EXPECT_EQ(g.indexOfSelectedSSDevice1(), 2);
    EXPECT_EQ(posts.count("event_ChangeSSDevice1"), 0u);
}

// Even with connection type 2, where picking a camera can bring up a login, choosing row 0 just
// empties the pane. The post is counted without running the event loop first, so it must be sent
// from within the click handler.
TEST_F(DeviceFixture, NetworkSelectDeviceInAPaneNeedsNoLogin) {
    auto& g = gv();
    g.setNConnectionType(2);
    g.setArraySSWiFiDevices(makeList<MyWiFiDevice2>({networkCamera("Desk", "127.0.0.112")}));
    g.setIndexOfSelectedSSWiFiDevice2(1);
    PostRecorder posts({"event_ChangeSSDevice2"});
    auto* menu = showMenu(new DeviceMenu(MenuTarget::pane(2)));
    EXPECT_EQ(menu->PopUpButton_Device->itemText(1), "Desk (127.0.0.112)");
    menu->PopUpButton_Device->setCurrentIndex(0);
    menu->PopUpButton_Device_click();
    EXPECT_EQ(posts.count("event_ChangeSSDevice2"), 1u);
    EXPECT_EQ(g.indexOfSelectedSSWiFiDevice2(), 0);
    EXPECT_EQ(findTopLevel<STALoginViewController>(), nullptr);
}

// With connection type 1 the handler posts directly for the live view and for a pane alike. Both
// picks mean the camera "Two", but the live view's list starts at 0 while the pane's has "Select
// device" in front, hence row 1 in one and row 2 in the other.
TEST_F(DeviceFixture, AccessPointPicksNeverLogIn) {
    auto& g = gv();
    g.setNConnectionType(1);
    auto cams = makeList<MyWiFiDevice2>({networkCamera("One", "127.0.0.112"), networkCamera("Two", "127.0.0.113")});
    g.setArrayWiFiDev_LiveView(cams);
    g.setIndexOfSelectedWiFiDev_LiveView(0);
    g.setArraySSWiFiDevices(cams);
    PostRecorder posts({"event_ChangeDevice_LiveView", "event_ChangeSSDevice4"});
    auto* live = showMenu(new DeviceMenu(MenuTarget::liveView()));
    live->PopUpButton_Device->setCurrentIndex(1);
    live->PopUpButton_Device_click();
    EXPECT_EQ(g.mySelectedWiFiDev_LiveView(), listAt(cams, 1));
    auto* pane = showMenu(new DeviceMenu(MenuTarget::pane(4)));
    pane->PopUpButton_Device->setCurrentIndex(2);
    pane->PopUpButton_Device_click();
    EXPECT_EQ(posts.names(), (std::vector<std::string>{"event_ChangeDevice_LiveView", "event_ChangeSSDevice4"}));
    EXPECT_EQ(g.indexOfSelectedSSWiFiDevice4(), 2);
}

// ---- station-mode login ---------------------------------------------------------------------

TEST(PaneLoginDecision, AutoConnectSelectsTheAutomaticRows) {
    // The rows amount to one rule. A camera shown in another pane never needs the sheet; otherwise
    // a matching record or the factory account spares it, but just with auto connection on. With
    // auto connection off, a matching record alone still brings up the sheet.
    struct Case {
        bool autoConnect, elsewhere, record, factory;
        bool sheet;
    } cases[] = {
        // Wi-Fi Auto Connection ticked: a known login goes through without a sheet.
        {true, false, true, false, false},
        {true, true, false, false, false},
        {true, false, false, true, false},
        {true, false, false, false, true},
        // Not ticked: the sheet, unless another pane of the layout shows the camera.
        {false, true, false, false, false},
        {false, false, true, false, true},
        {false, false, false, true, true},
        {false, false, false, false, true},
    };
    for (const Case& c : cases) {
        DeviceMenu::LoginFacts f;
        f.autoConnect = c.autoConnect;
        f.shownElsewhere = c.elsewhere;
        f.recordMatches = c.record;
        f.factoryAccount = c.factory;
        EXPECT_EQ(DeviceMenu::paneLoginNeedsSheet(f), c.sheet)
            << c.autoConnect << c.elsewhere << c.record << c.factory;
    }
}

// Panes 1 to 4 hold rows 2, 1, 2, 1, so panes 1 and 3 share a camera, as do 2 and 4. In mode 0x20
// pane 1 has no partner because pane 3 is not part of the layout; in 0x30 it has. Pane 3 asked in
// 0x20 and pane 4 in 0x31 are outside the layout themselves and give false, and so does the mode
// 0x50.
TEST(PaneLoginDecision, ShownElsewhereCountsOnlyPanesOfTheLayout) {
    MenuStateScope state;
    auto& g = gv();
    g.setIndexOfSelectedSSWiFiDevice1(2);
    g.setIndexOfSelectedSSWiFiDevice2(1);
    g.setIndexOfSelectedSSWiFiDevice3(2);
    g.setIndexOfSelectedSSWiFiDevice4(1);
    struct Case {
        int pane;
        int64_t mode;
        bool elsewhere;
    } cases[] = {
        {1, 0x20, false}, {1, 0x21, false}, {1, 0x30, true},  {1, 0x31, true}, {3, 0x20, false},
        {2, 0x40, true},  {2, 0x41, true},  {4, 0x31, false}, {2, 0x30, false}, {1, 0x50, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceMenu::isShownElsewhere(c.pane, c.mode), c.elsewhere) << c.pane << " " << std::hex << c.mode;
}

TEST_F(DeviceFixture, RememberedLoginsAndTheFactoryAccount) {
    auto& g = gv();
    auto store = g.plistSettingsData();
    ASSERT_TRUE(store);
    // The factory password is read from the settings store, so the test follows whatever the store
    // holds. It must not be empty, or the factory cases below would prove nothing.
    const QString factory = STALoginRecord::defaultPassword(store.get());
    ASSERT_FALSE(factory.isEmpty());
    auto known = networkCamera("Known", "127.0.0.112", "alice", "s3cret");
    auto changed = networkCamera("Changed", "127.0.0.113", "bob", "new");
    auto fresh = networkCamera("Fresh", "127.0.0.114", "admin", factory);
    auto lostKey = networkCamera("LostKey", "127.0.0.115", "carol", "pw");
    // remember takes the result of find for the same name, so the lookup comes first even for a
    // camera that has no record yet.
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "Known"), "Known", "alice", "s3cret"));
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "Changed"), "Changed", "bob", "old"));
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "LostKey"), "LostKey", "carol", "pw"));
    // Takes away the password while the record stays in the settings. The user name "carol" still
    // matches, yet the record must not count, and as carol is not the factory account there is no
    // other way in without the sheet.
    keyring->remove("LostKey", "carol");
    // A record without its password counts as none: the factory account is tried.
    auto lostKeyFactory = networkCamera("LostKeyFactory", "127.0.0.116", "admin", factory);
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "LostKeyFactory"),
                                         "LostKeyFactory", "admin", factory));
    keyring->remove("LostKeyFactory", "admin");
    g.setStrSettings_General_WifiAutoConnection_Current("1");
    // "Changed" is remembered with the password "old" while the camera now carries "new", so its
    // record does not match. "Fresh" has no record at all and gets through on the factory account
    // alone.
    struct Case {
        std::shared_ptr<MyWiFiDevice2> camera;
        bool record, factoryAccount;
    } cases[] = {{known, true, false},   {changed, false, false},       {fresh, false, true},
                 {lostKey, false, false}, {lostKeyFactory, false, true}};
    for (const Case& c : cases) {
        const auto f = DeviceMenu::paneLoginFacts(2, c.camera);
        EXPECT_TRUE(f.autoConnect);
        EXPECT_EQ(f.recordMatches, c.record) << c.camera->str_devname.toStdString();
        EXPECT_EQ(f.factoryAccount, c.factoryAccount) << c.camera->str_devname.toStdString();
    }
    // The setting is read on each call, so a change takes effect at the next pick without
    // reopening anything.
    g.setStrSettings_General_WifiAutoConnection_Current("0");
    EXPECT_FALSE(DeviceMenu::paneLoginFacts(2, known).autoConnect);
}

// Auto connection and the factory account together spare the sheet. The post still arrives by way
// of the event loop, so the test has to pump for it instead of counting right after the click.
TEST_F(DeviceFixture, PaneLoginWithoutSheetPostsAtOnce) {
    auto& g = gv();
    g.setNConnectionType(2);
    g.setStrSettings_General_WifiAutoConnection_Current("1");
    const QString factory = STALoginRecord::defaultPassword(g.plistSettingsData().get());
    g.setArraySSWiFiDevices(makeList<MyWiFiDevice2>({networkCamera("Fresh", "127.0.0.112", "admin", factory)}));
    PostRecorder posts({"event_ChangeSSDevice3"});
    auto* menu = showMenu(new DeviceMenu(MenuTarget::pane(3)));
    menu->PopUpButton_Device->setCurrentIndex(1);
    menu->PopUpButton_Device_click();
    EXPECT_TRUE(pumpUntil([&] { return posts.count("event_ChangeSSDevice3") == 1; }));
    EXPECT_EQ(g.indexOfSelectedSSWiFiDevice3(), 1);
    // The login leaves the pane number and the camera's name in the globals, even when no sheet is
    // there to show them.
    EXPECT_EQ(g.nSSNum_MenuDevice_STALogin(), 3);
    EXPECT_EQ(g.stringOfDisplayDeviceName(), "Fresh");
    EXPECT_EQ(findTopLevel<STALoginViewController>(), nullptr);
}

// The pane's index moves to the new row as soon as the login starts, while the post waits for the
// answer. Cancel puts back the old row, 2 to 1, in the globals and in the box, and then posts all
// the same. A receiver must therefore read the index and not take the post as proof of a new
// camera.
TEST_F(DeviceFixture, CancelledPaneLoginRestoresAndPosts) {
    auto& g = gv();
    g.setNConnectionType(2);
    g.setArraySSWiFiDevices(
        makeList<MyWiFiDevice2>({networkCamera("First", "127.0.0.112"), networkCamera("Second", "127.0.0.113", "x", "y")}));
    g.setIndexOfSelectedSSWiFiDevice2(1);
    PostRecorder posts({"event_ChangeSSDevice2"});
    LogCapture log;
    // A QPointer turns null if the menu deletes itself while events are being pumped, where a
    // plain pointer would dangle.
    QPointer<DeviceMenu> menu = showMenu(new DeviceMenu(MenuTarget::pane(2)));
    menu->PopUpButton_Device->setCurrentIndex(2);
    menu->PopUpButton_Device_click();
    MenuSSSTALoginViewController* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (sheet = findTopLevel<MenuSSSTALoginViewController>()) != nullptr; }));
    EXPECT_EQ(sheet->Label_LoginDeviceName->text(), "Second");
    EXPECT_EQ(g.indexOfSelectedSSWiFiDevice2(), 2);
    // The sheet is still open here, so nobody may be told of a change yet.
    EXPECT_EQ(posts.count("event_ChangeSSDevice2"), 0u);
    sheet->Button_Cancel->click();
    EXPECT_TRUE(pumpUntil([&] { return posts.count("event_ChangeSSDevice2") == 1; }));
    EXPECT_EQ(g.indexOfSelectedSSWiFiDevice2(), 1);
    EXPECT_EQ(menu->PopUpButton_Device->currentIndex(), 1);
}

TEST_F(DeviceFixture, LoginSheetClosedWithoutAnAnswerCountsAsCancel) {
    auto& g = gv();
    g.setNConnectionType(2);
    auto cams = makeList<MyWiFiDevice2>({networkCamera("First", "127.0.0.112"), networkCamera("Second", "127.0.0.113")});
    g.setArrayWiFiDev_LiveView(cams);
    // The shared device finder gets the same camera list as the live view. It is a singleton,
    // which is why TearDown empties it.
    FindMyDevice2::sharedInstance()->setArrayDetectWiFiDevices(cams);
    g.setIndexOfSelectedWiFiDev_LiveView(0);
    g.setMySelectedWiFiDev_LiveView(listAt(cams, 0));
    PostRecorder posts({"event_ChangeDevice_LiveView", "event_SetButtonDeviceStatus_Normal"});
    QPointer<DeviceMenu> menu = showMenu(new DeviceMenu(MenuTarget::liveView()));
    menu->PopUpButton_Device->setCurrentIndex(1);
    menu->PopUpButton_Device_click();
    EXPECT_TRUE(g.isMENULiveView_DeviceChanged());
    STALoginViewController* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (sheet = findTopLevel<STALoginViewController>()) != nullptr; }));
    EXPECT_EQ(g.stringOfDisplayDeviceName(), "Second");
    // The menu closing leaves the login to its thread.
    menu->close();
    EXPECT_EQ(posts.count("event_SetButtonDeviceStatus_Normal"), 1u);
    sheet->close();  // neither Login nor Cancel
    // The menu is closed by now, so this post must come from the login thread without help from
    // the menu. The old camera is back in both the index and the selected object before the post
    // is seen.
    EXPECT_TRUE(pumpUntil([&] { return posts.count("event_ChangeDevice_LiveView") == 1; }));
    EXPECT_FALSE(g.isSTALoginOK());
    EXPECT_EQ(g.indexOfSelectedWiFiDev_LiveView(), 0);
    EXPECT_EQ(g.mySelectedWiFiDev_LiveView(), listAt(cams, 0));
}

// The counterpart of the cancelled login: after a successful one the new index and camera stay in
// place, and the change is posted once.
TEST_F(DeviceFixture, LiveLoginThatSucceedsKeepsTheNewCamera) {
    auto& g = gv();
    g.setNConnectionType(2);
    auto cams = makeList<MyWiFiDevice2>({networkCamera("First", "127.0.0.112"), networkCamera("Second", "127.0.0.113", "u", "p")});
    g.setArrayWiFiDev_LiveView(cams);
    FindMyDevice2::sharedInstance()->setArrayDetectWiFiDevices(cams);
    g.setIndexOfSelectedWiFiDev_LiveView(0);
    // Even a remembered login goes through the live view's sheet.
    auto store = g.plistSettingsData();
    STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "Second"), "Second", "u", "p");
    g.setStrSettings_General_WifiAutoConnection_Current("1");
    PostRecorder posts({"event_ChangeDevice_LiveView"});
    auto* menu = showMenu(new DeviceMenu(MenuTarget::liveView()));
    menu->PopUpButton_Device->setCurrentIndex(1);
    menu->PopUpButton_Device_click();
    STALoginViewController* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (sheet = findTopLevel<STALoginViewController>()) != nullptr; }));
    // The sheet opens with the camera's user name filled in, so the test can press Login without
    // typing anything.
    EXPECT_EQ(sheet->TextField_UserName->text(), "u");
    sheet->Button_Login->click();
    EXPECT_TRUE(pumpUntil([&] { return posts.count("event_ChangeDevice_LiveView") == 1; }));
    EXPECT_EQ(g.indexOfSelectedWiFiDev_LiveView(), 1);
    EXPECT_EQ(g.mySelectedWiFiDev_LiveView(), listAt(cams, 1));
}

// ---- power-line frequency ------------------------------------------------------------------------

TEST_F(DeviceFixture, PowerLineOfUsbCameras) {
    auto& g = gv();
    CameraControls sixty;
    sixty.powerLineCur = 2;
    auto cam = uvc.add(0x05100000, sixty);
    // In the live view the camera type decides, and an Apple camera has its buttons off. In a pane
    // it is the pane's choice that counts: an Apple camera at row 1 has them on, a supported one
    // at row 0 has them off. Where the buttons are off, no frequency is ticked either.
    struct Case {
        bool live;
        int64_t type;
        int64_t paneChoice;
        bool enabled;
        bool sixtyTicked;
    } cases[] = {
        {true, DeviceType_Supported, 0, true, true},  {true, DeviceType_Other, 0, true, true},
        {true, DeviceType_AppleCamera, 0, false, false}, {false, DeviceType_AppleCamera, 1, true, true},
        {false, DeviceType_Supported, 0, false, false},
    };
    for (const Case& c : cases) {
        resetMenuState();
        auto target = c.live ? MenuTarget::liveView() : MenuTarget::pane(2);
        target.setUvc(cam.controller());
        g.setMySelectedVideo_LiveView(cameraRecord("Cam", c.type, "R5N"));
        g.setMySelectedSSVideo2(cameraRecord("Cam", c.type, "R5N"));
        g.setIndexOfSelectedSSDevice2(c.paneChoice);
        auto* m = showMenu(new DeviceMenu(target));
        EXPECT_EQ(m->RadioButton_50Hz->isEnabled(), c.enabled) << c.live << c.type;
        EXPECT_EQ(m->RadioButton_60Hz->isChecked(), c.sixtyTicked) << c.live << c.type;
        EXPECT_FALSE(m->RadioButton_50Hz->isChecked());
        // In a pane the label stays enabled even when the buttons are not; in the live view it
        // follows them.
        EXPECT_EQ(m->Label_PowerLineFrequency->isEnabled(), c.live ? c.enabled : true);
        EXPECT_EQ(m->Label_PowerLineFrequency->text(), "Power Line Frequency");
        m->close();
    }
    // A click on the button that is off sets the camera; the other button goes off.
    g.setMySelectedSSVideo3(cameraRecord("Cam", DeviceType_Supported, "R5N"));
    g.setIndexOfSelectedSSDevice3(1);
    g.setUvcSS3(cam.controller());
    resetMenuState();
    g.setMySelectedSSVideo3(cameraRecord("Cam", DeviceType_Supported, "R5N"));
    g.setIndexOfSelectedSSDevice3(1);
    g.setUvcSS3(cam.controller());
    // Pane 2 gets a controller for the same camera, to see whether a change made in pane 3 spreads
    // to it.
    g.setIndexOfSelectedSSDevice2(1);  // the same camera in pane 2
    g.setUvcSS2(cam.controller());
    auto* m = showMenu(new DeviceMenu(MenuTarget::pane(3)));
    // Drops the requests recorded so far, so that what is counted afterwards comes from the
    // clicks.
    cam.uvc->clearRequests();
    m->RadioButton_50Hz->click();
    ASSERT_TRUE(camerasAnswered());
    EXPECT_TRUE(m->RadioButton_50Hz->isChecked());
    EXPECT_FALSE(m->RadioButton_60Hz->isChecked());
    // The camera's value 1 stands for 50 Hz and 2 for 60 Hz. One click must lead to exactly one
    // write.
    EXPECT_EQ(cam.setsTo(kUnit, sel::PowerLine), (std::vector<int64_t>{1}));
    m->RadioButton_50Hz->click();  // now off: nothing
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(cam.setsTo(kUnit, sel::PowerLine).size(), 1u);
    // No other pane is changed, even one with the same camera.
    EXPECT_EQ(g.uvcSS2()->powerLine(), 2);
}

TEST_F(DeviceFixture, PowerLineOfNetworkCamerasIsShownNotChanged) {
    SimCameraHttp sim("127.0.0.116");
    ASSERT_TRUE(sim.start());
    sim.setValue(R5NControlID::PowerLineFrequency, 1);
    auto& g = gv();
    g.setNConnectionType(2);
    // The live view reads through the shared command object, so that one is pointed at the
    // simulated camera. The panes have objects of their own, set further down.
    commandObjectFor(sim, R5NCOM::sharedInstance());
    auto* live = showMenu(new DeviceMenu(MenuTarget::liveView()));
    EXPECT_TRUE(live->RadioButton_50Hz->isChecked());
    EXPECT_FALSE(live->RadioButton_50Hz->isEnabled());
    EXPECT_FALSE(live->Label_PowerLineFrequency->isEnabled());
    live->close();
    sim.clearRequests();
    // Panes 2 to 4 without a camera do not ask; pane 1 always does.
    g.setObjR5N2(commandObjectFor(sim));
    g.setObjR5N1(commandObjectFor(sim));
    // Changed from 1 to 2 after the live view's menu was closed, so a tick at 60 Hz proves that
    // the value was asked for anew.
    sim.setValue(R5NControlID::PowerLineFrequency, 2);
    auto* two = showMenu(new DeviceMenu(MenuTarget::pane(2)));
    EXPECT_EQ(sim.requestCount(), 0u);
    // Pane 2 has a working command object but no camera chosen, so it sends no request and has no
    // value to tick.
    EXPECT_FALSE(two->RadioButton_60Hz->isChecked());
    EXPECT_TRUE(two->Label_PowerLineFrequency->isEnabled());
    auto* one = showMenu(new DeviceMenu(MenuTarget::pane(1)));
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_TRUE(one->RadioButton_60Hz->isChecked());
    EXPECT_FALSE(one->RadioButton_60Hz->isEnabled());
    sim.stop();
}

// A pane's menu listens for the closing notice of its own pane number. Pane 3's notice must leave
// the menu of pane 4 open; pane 4's closes and deletes it, and the button's normal status is
// posted once.
TEST_F(DeviceFixture, PaneMenuClosesWhenThePaneHasSwitched) {
    QPointer<DeviceMenu> m = showMenu(new DeviceMenu(MenuTarget::pane(4)));
    PostRecorder posts({"event_Set_ButtonDevice4_statusNormal"});
    NotificationCenter::defaultCenter().post("event_ClosedMenuDevice3_Window");
    // Closing could be delayed to the event loop, so the loop has to run for a moment before the
    // menu can be said to have stayed open.
    pumpFor(20);
    EXPECT_TRUE(m && m->isVisible());
    NotificationCenter::defaultCenter().post("event_ClosedMenuDevice4_Window");
    EXPECT_TRUE(pumpUntil([&] { return m.isNull(); }));
    EXPECT_EQ(posts.count("event_Set_ButtonDevice4_statusNormal"), 1u);
}
