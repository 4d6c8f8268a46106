// SPDX-License-Identifier: GPL-3.0-or-later
// The camera toolbars of the live view and the panes: both layouts, the
// buttons' actions, the locks, the close names, one-touch focus on the fake
// UVC transport and the simulated camera, the pop-up presentation.

#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>

#include <map>
#include <set>

#include "MenusTestSupport.h"
#include "menus/CameraToolbar.h"
#include "menus/ListMenus.h"
#include "menus/OpenImagePanel.h"
#include "platform/FileDialogs.h"
#include "platform/Geometry.h"
#include "platform/Storyboard.h"

using namespace menutest;

namespace {

using Places = std::map<std::string, double>;  // view name -> y of its frame origin (y up)

// The full list of views that expectPlaces() checks, built once on first use. A view missing here
// is neither required to be hidden nor compared with its place, even if a table names it, so a new
// toolbar view has to be added here as well. Button_Zoom has no place in the layout tables, which
// makes them demand that it stays hidden.
const std::set<std::string>& allViews() {
    static const std::set<std::string> names = {
        "Button_Device", "Button_OpenImage", "Button_Resolution", "Button_Brightness", "Button_Backlight",
        "Button_Lamp",   "Button_1by1",      "Button_Fit",        "Button_Focus",      "Button_Freeze",
        "HorizontalLine", "Button_Zoom",     "Button_ZoomIn",     "Button_ZoomOut",    "Button_Rotate"};
    return names;
}

// Shown views at their places, every other view hidden.
void expectPlaces(CameraToolbar* t, const Places& expected, const std::string& what) {
    // Walks the fixed list of names rather than the expected map, so a button that appears where
    // the row names none is caught too. The views are found by object name.
    for (const std::string& name : allViews()) {
        QWidget* v = t->findChild<QWidget*>(QString::fromStdString(name));
        // A fatal assertion leaves only this helper; the calling test goes on to its next row.
        ASSERT_TRUE(v) << name;
        auto it = expected.find(name);
        // No entry in the row means the view must be hidden. isHidden() reads the view's own
        // state, and a hidden view's frame is not compared because its place has no meaning then.
        if (it == expected.end()) {
            EXPECT_TRUE(v->isHidden()) << what << ": " << name << " shown";
            continue;
        }
        EXPECT_FALSE(v->isHidden()) << what << ": " << name << " hidden";
        // Exact comparison of doubles is fine here, as the expected places are whole numbers. The
        // origin is the lower edge of the view, counted upwards from the toolbar's bottom.
        EXPECT_EQ(t->frameOf(v).origin.y, it->second) << what << ": " << name;
    }
}

CameraToolbar* showToolbar(const MenuTarget& target) { return showMenu(new CameraToolbar(target)); }

// Members are destroyed in reverse order: the fake USB transport goes first, the menu state after
// it. Tests that loop over rows call resetMenuState() themselves, because these scopes cover the
// whole test and not one row.
struct ToolbarFixture : ::testing::Test {
    MenuStateScope state;
    FakeUvcScope uvc;
};

// One live view situation and the column it must give. The connection is 0 for USB, 1 for an
// access-point camera and 2 for a network camera. The controls count only when controller is true,
// since otherwise no fake USB camera is attached.
struct LiveCase {
    const char* what;
    int connection;
    int64_t type;
    bool lamp;
    CameraControls controls;
    bool controller;
    Places places;
};

// Both kinds of focus are switched off while the other controls keep their defaults, so a row
// using this differs from a full camera in its focus alone.
CameraControls noFocus() {
    CameraControls c;
    c.autoFocus = c.focus = false;
    return c;
}

}  // namespace

// Buttons follow each other 36 apart from 383 down, and a button that is not shown leaves no gap.
// The separator lies 4 below Freeze and Zoom In 35 below the separator: with Freeze at 167 the
// line is at 163 and Zoom In at 128.
TEST_F(ToolbarFixture, LiveViewLayoutTable) {
    // Over the network the column is the same whatever the camera type or lamp flag. Over USB,
    // Lamp follows the record's flag for a supported camera, even without a controller, but is
    // left out for the Apple and Other types with the flag set. Brightness, Backlight and Focus
    // need a controller, and the Apple type shows none of them even with one.
    const LiveCase cases[] = {
        {"network camera", 2, DeviceType_Supported, false, {}, false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Lamp", 275},
          {"Button_Fit", 239}, {"Button_Focus", 203}, {"Button_Freeze", 167}, {"HorizontalLine", 163},
          {"Button_ZoomIn", 128}, {"Button_ZoomOut", 92}, {"Button_Rotate", 56}}},
        {"access-point camera", 1, DeviceType_Other, false, {}, false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Lamp", 275},
          {"Button_Fit", 239}, {"Button_Focus", 203}, {"Button_Freeze", 167}, {"HorizontalLine", 163},
          {"Button_ZoomIn", 128}, {"Button_ZoomOut", 92}, {"Button_Rotate", 56}}},
        {"full USB camera", 0, DeviceType_Supported, true, {}, true,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Backlight", 275},
          {"Button_Lamp", 239}, {"Button_Fit", 203}, {"Button_Focus", 167}, {"Button_Freeze", 131},
          {"HorizontalLine", 127}, {"Button_ZoomIn", 92}, {"Button_ZoomOut", 56}, {"Button_Rotate", 20}}},
        {"Apple camera", 0, DeviceType_AppleCamera, true, {}, true,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Fit", 311}, {"Button_Freeze", 275},
          {"HorizontalLine", 271}, {"Button_ZoomIn", 236}, {"Button_ZoomOut", 200}, {"Button_Rotate", 164}}},
        {"Other camera without focus, lamp flag set", 0, DeviceType_Other, true, noFocus(), true,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Backlight", 275},
          {"Button_Fit", 239}, {"Button_Freeze", 203}, {"HorizontalLine", 199}, {"Button_ZoomIn", 164},
          {"Button_ZoomOut", 128}, {"Button_Rotate", 92}}},
        {"no controller", 0, DeviceType_Supported, true, {}, false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Lamp", 311}, {"Button_Fit", 275},
          {"Button_Freeze", 239}, {"HorizontalLine", 235}, {"Button_ZoomIn", 200}, {"Button_ZoomOut", 164},
          {"Button_Rotate", 128}}},
    };
    // Advanced by 0x10000 before each use, so every fake camera gets a location of its own: the
    // first is 0x01110000, the next 0x01120000. Rows without a controller leave it as it is.
    uint32_t location = 0x01100000;
    for (const LiveCase& c : cases) {
        // Rows share the global state, so each starts from a reset; otherwise the controller of
        // one row would still be there for "no controller".
        resetMenuState();
        gv().setNConnectionType(c.connection);
        gv().setMySelectedVideo_LiveView(cameraRecord("Cam", c.type, "R5N", c.lamp));
        // Connection, record and controller are all in place before the toolbar is created,
        // because the layout being checked is the one it has when shown.
        if (c.controller) gv().setUvcSelectedVideo_LiveView(uvc.add(location += 0x10000, c.controls).controller());
        auto* t = showToolbar(MenuTarget::liveView());
        expectPlaces(t, c.places, c.what);
        t->close();
        // Lets the work queued by the close run before the next row resets the state.
        pumpFor(5);
    }
}

// A scale button is named after the scale in force and its click asks for the other one. With the
// preview status at 1, 1:1 takes the slot Fit has in the network column, 239; clicking it posts
// the Fit name and swaps the two buttons, and clicking Fit posts the 1:1 name.
TEST_F(ToolbarFixture, LiveViewOneByOneShowsInPlaceOfFit) {
    gv().setNConnectionType(2);
    gv().setNPreviewStatus_LiveView(1);
    auto* t = showToolbar(MenuTarget::liveView());
    EXPECT_FALSE(t->Button_1by1->isHidden());
    EXPECT_TRUE(t->Button_Fit->isHidden());
    EXPECT_EQ(t->frameOf(t->Button_1by1).origin.y, 239);
    PostRecorder posts({"event_MenuV_Fit", "event_MenuV_1by1"});
    t->Button_1by1_click();
    EXPECT_TRUE(t->Button_1by1->isHidden());
    EXPECT_FALSE(t->Button_Fit->isHidden());
    t->Button_Fit_click();
    EXPECT_EQ(posts.names(), (std::vector<std::string>{"event_MenuV_Fit", "event_MenuV_1by1"}));
}

namespace {
// One pane situation. Status 0 is an empty pane, 1 a streaming camera and 2 an opened image; scale
// 0 is Fit and 1 is 1:1. The type is the record's device type as a plain number, and the controls
// are used only together with a controller.
struct PaneCase {
    const char* what;
    int pane;
    int64_t status;
    int connection;
    int64_t scale;
    int64_t type;
    bool lamp;
    bool controller;
    CameraControls controls;
    bool focusMode;  // the capture device's automatic focus
    Places places;
};
}  // namespace

// The pane's status decides first: connection and camera matter only while it streams. An empty
// pane offers Device and Open, except pane 1, which has no Open, and an image leaves just the
// scale button and the separator. Only at status 1 does the column resemble the live view's.
TEST_F(ToolbarFixture, PaneLayoutTable) {
    const Places networkPlaces = {{"Button_Device", 383},  {"Button_Resolution", 347}, {"Button_Brightness", 311},
                                  {"Button_Lamp", 275},    {"Button_Fit", 239},        {"Button_Focus", 203},
                                  {"Button_Freeze", 167},  {"HorizontalLine", 163},    {"Button_ZoomIn", 128},
                                  {"Button_ZoomOut", 92},  {"Button_Rotate", 56}};
    // A status outside 0..2 counts as empty, so 7 in pane 3 gives the same two buttons as 0, and
    // -1 in pane 1 gives Device alone. The rows with connection 2 and status 0 or 2 show that a
    // network connection alone does not bring up the camera's buttons.
    const PaneCase cases[] = {
        {"empty pane 2", 2, 0, 0, 0, 0, false, false, {}, false, {{"Button_Device", 383}, {"Button_OpenImage", 347}}},
        {"empty pane 4", 4, 0, 2, 0, 0, false, false, {}, false, {{"Button_Device", 383}, {"Button_OpenImage", 347}}},
        {"empty pane 1", 1, 0, 0, 0, 0, false, false, {}, false, {{"Button_Device", 383}}},
        {"pane 3 status outside 0..2", 3, 7, 0, 0, 0, false, false, {}, false,
         {{"Button_Device", 383}, {"Button_OpenImage", 347}}},
        {"pane 1 status -1", 1, -1, 0, 0, 0, false, false, {}, false, {{"Button_Device", 383}}},
        {"image at Fit", 2, 2, 0, 0, 0, false, false, {}, false, {{"Button_Fit", 383}, {"HorizontalLine", 379}}},
        {"image at 1:1 in pane 1", 1, 2, 2, 1, 0, false, false, {}, false,
         {{"Button_1by1", 383}, {"HorizontalLine", 379}}},
        {"streaming network camera", 2, 1, 2, 0, 0, false, false, {}, false, networkPlaces},
        {"streaming network camera in pane 1", 1, 1, 1, 0, 0, false, false, {}, false, networkPlaces},
        {"streaming full USB camera", 3, 1, 0, 1, 0, true, true, {}, false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Backlight", 275},
          {"Button_Lamp", 239}, {"Button_1by1", 203}, {"Button_Focus", 167}, {"Button_Freeze", 131},
          {"HorizontalLine", 127}, {"Button_ZoomIn", 92}, {"Button_ZoomOut", 56}, {"Button_Rotate", 20}}},
        {"Apple camera without auto focus", 4, 1, 0, 0, 1, true, true, {}, false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Fit", 311}, {"Button_Freeze", 275},
          {"HorizontalLine", 271}, {"Button_ZoomIn", 236}, {"Button_ZoomOut", 200}, {"Button_Rotate", 164}}},
        {"Apple camera with auto focus", 2, 1, 0, 0, 1, false, false, {}, true,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Fit", 311}, {"Button_Focus", 275},
          {"Button_Freeze", 239}, {"HorizontalLine", 235}, {"Button_ZoomIn", 200}, {"Button_ZoomOut", 164},
          {"Button_Rotate", 128}}},
        {"Other camera with the lamp flag", 2, 1, 0, 0, 2, true, true, {}, false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Backlight", 275},
          {"Button_Fit", 239}, {"Button_Focus", 203}, {"Button_Freeze", 167}, {"HorizontalLine", 163},
          {"Button_ZoomIn", 128}, {"Button_ZoomOut", 92}, {"Button_Rotate", 56}}},
        {"absolute focus alone shows no Focus in a pane", 2, 1, 0, 0, 2, false, true,
         [] {
             // Unlike noFocus(), this leaves absolute focus at its default and takes away just the
             // automatic one. Focus then drops out of the column and Freeze moves up from 203 to
             // 239.
             CameraControls c;
             c.autoFocus = false;
             return c;
         }(),
         false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Brightness", 311}, {"Button_Backlight", 275},
          {"Button_Fit", 239}, {"Button_Freeze", 203}, {"HorizontalLine", 199}, {"Button_ZoomIn", 164},
          {"Button_ZoomOut", 128}, {"Button_Rotate", 92}}},
        {"USB camera without a controller", 3, 1, 0, 0, 0, false, false, {}, false,
         {{"Button_Device", 383}, {"Button_Resolution", 347}, {"Button_Fit", 311}, {"Button_Freeze", 275},
          {"HorizontalLine", 271}, {"Button_ZoomIn", 236}, {"Button_ZoomOut", 200}, {"Button_Rotate", 164}}},
    };
    uint32_t location = 0x02100000;
    // Numbers the capture devices. They stay registered in the fake backend until the loop is
    // over, so each row needs its own id.
    int fake = 0;
    for (const PaneCase& c : cases) {
        resetMenuState();
        auto& g = gv();
        g.setNConnectionType(c.connection);
        auto target = MenuTarget::pane(c.pane);
        // The state has separate setters for each pane, hence the switch; pane 4 takes the default
        // branch here and below.
        switch (c.pane) {
        case 1: g.setNStatus_Preview1(c.status); g.setNPreviewStatus1(c.scale); break;
        case 2: g.setNStatus_Preview2(c.status); g.setNPreviewStatus2(c.scale); break;
        case 3: g.setNStatus_Preview3(c.status); g.setNPreviewStatus3(c.scale); break;
        default: g.setNStatus_Preview4(c.status); g.setNPreviewStatus4(c.scale); break;
        }
        auto record = cameraRecord("Cam", c.type, "R5N", c.lamp);
        FakeCaptureDeviceSetup setup;
        setup.fakeID = QString("pane-cam-%1").arg(++fake);
        setup.localizedName = "Cam";
        // The Apple rows depend on this: there Focus follows the capture device's automatic focus
        // and not the USB controls. With it Focus stands at 275 and Freeze moves down to 239.
        setup.hasFocusAuto = c.focusMode;
        record->device = FakeCaptureBackend::addDevice(setup);
        switch (c.pane) {
        case 1: g.setMySelectedSSVideo1(record); break;
        case 2: g.setMySelectedSSVideo2(record); break;
        case 3: g.setMySelectedSSVideo3(record); break;
        default: g.setMySelectedSSVideo4(record); break;
        }
        // The controller is attached through the target, which stores it for the right pane. This
        // comes after the reset and before the toolbar is shown.
        if (c.controller) target.setUvc(uvc.add(location += 0x10000, c.controls).controller());
        auto* t = showToolbar(target);
        expectPlaces(t, c.places, c.what);
        t->close();
        pumpFor(5);
    }
    // Takes the devices of all the rows out of the shared backend, so later tests do not find
    // them.
    FakeCaptureBackend::removeAll();
}

// Only pane 1 writes its status to the log. The log is cleared after the first toolbar closes, and
// the second check looks for the bare "nStatus_Preview", so a line about another pane's status
// would be noticed as well.
TEST_F(ToolbarFixture, PaneOneLogsItsStatusAtEveryLayout) {
    LogCapture log;
    gv().setNStatus_Preview1(2);
    auto* t = showToolbar(MenuTarget::pane(1));
    EXPECT_TRUE(log.contains("< Menu1SS: nStatus_Preview1 is 2 >"));
    t->close();
    log.clear();
    showToolbar(MenuTarget::pane(3));
    EXPECT_FALSE(log.containsText("nStatus_Preview"));
}

// When a menu closes it posts a name, and the toolbar answers by setting the matching button back
// to normal. Backlight and Zoom have no place in a network camera's column, yet their buttons must
// react to their names too.
TEST_F(ToolbarFixture, EveryCloseNameReturnsItsButtonWhileShown) {
    struct Row {
        MenuWord word;
        const char* live;
        const char* pane3;
    } rows[] = {
        {MenuWord::Device, "event_SetButtonDeviceStatus_Normal", "event_Set_ButtonDevice3_statusNormal"},
        {MenuWord::Resolution, "event_SetButtonResolutionStatus_Normal", "event_Set_ButtonResolution3_statusNormal"},
        {MenuWord::Brightness, "event_SetButtonBrightnessStatus_Normal", "event_Set_ButtonBrightness3_statusNormal"},
        {MenuWord::Backlight, "event_SetButtonBacklightStatus_Normal", "event_Set_ButtonBacklight3_statusNormal"},
        {MenuWord::Lamp, "event_SetButtonLampStatus_Normal", "event_Set_ButtonLamp3_statusNormal"},
        {MenuWord::Focus, "event_SetButtonFocusStatus_Normal", "event_Set_ButtonFocus3_statusNormal"},
        {MenuWord::Zoom, "event_SetButtonZoomStatus_Normal", nullptr},
        {MenuWord::Rotate, "event_SetButtonRotateStatus_Normal", "event_Set_ButtonRotate3_statusNormal"},
    };
    gv().setNConnectionType(2);
    gv().setNStatus_Preview3(1);
    for (bool live : {true, false}) {
        auto target = live ? MenuTarget::liveView() : MenuTarget::pane(3);
        auto* t = showToolbar(target);
        for (const Row& r : rows) {
            const char* name = live ? r.live : r.pane3;
            // Panes have no close name for Zoom, so that row is for the live view alone.
            if (!name) continue;
            EXPECT_EQ(target.closeName(r.word), name);
            BarButton* b = t->buttonFor(r.word);
            // State 3 is the pressed look. It is set by hand to make the return to 0 visible,
            // since a fresh button could pass without having heard anything.
            b->setButtonState(3);
            NotificationCenter::defaultCenter().post(name);
            // Read straight after the post with no event loop in between, so the observer has to
            // run inside post().
            EXPECT_EQ(b->buttonState(), 0u) << name;
        }
        // Once the toolbar is gone nothing is observed.
        t->hide();
        // Hiding is enough to stop observing; the toolbar object still exists here. Lamp's name
        // stands for the others.
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(live ? "event_SetButtonLampStatus_Normal"
                                                                          : "event_Set_ButtonLamp3_statusNormal"),
                  0u);
        t->close();
    }
}

// close(), hide() and deletion while shown each post the menu button's name, at once and without
// the event loop. Comparing the whole list also rules out a second post for the same toolbar and a
// name of the wrong pane.
TEST_F(ToolbarFixture, ClosingPostsTheMenuButtonNameOfItsPicture) {
    PostRecorder posts({"event_SetButtonMenuLiveViewStatus_Normal", "event_Set_ButtonMenu1_statusNormal",
                        "event_Set_ButtonMenu4_statusNormal"});
    showToolbar(MenuTarget::liveView())->close();
    showToolbar(MenuTarget::pane(4))->hide();
    // Destroyed while shown counts as closed too.
    delete showToolbar(MenuTarget::pane(1));
    EXPECT_EQ(posts.names(), (std::vector<std::string>{"event_SetButtonMenuLiveViewStatus_Normal",
                                                       "event_Set_ButtonMenu4_statusNormal",
                                                       "event_Set_ButtonMenu1_statusNormal"}));
}

// The Device menu's close name has two effects on the live toolbar. It resets the button in both
// cases, and if the device-changed flag is set it also closes the toolbar, so that a new one can
// be laid out for the new camera.
TEST_F(ToolbarFixture, LiveToolbarClosesAfterAnotherCameraWasPicked) {
    gv().setNConnectionType(2);
    PostRecorder posts({"event_SetButtonMenuLiveViewStatus_Normal", "event_deselectingObj"});
    // Held in a QPointer because the toolbar deletes itself later in this test; a plain pointer
    // could not tell that.
    QPointer<CameraToolbar> t = showToolbar(MenuTarget::liveView());
    // Showing the live toolbar posts this name once, before a button has been used.
    EXPECT_EQ(posts.count("event_deselectingObj"), 1u);
    t->Button_Device->setButtonState(3);
    NotificationCenter::defaultCenter().post("event_SetButtonDeviceStatus_Normal");
    EXPECT_TRUE(t && t->isVisible());
    EXPECT_EQ(t->Button_Device->buttonState(), 0u);
    gv().setIsMENULiveView_DeviceChanged(true);
    NotificationCenter::defaultCenter().post("event_SetButtonDeviceStatus_Normal");
    // The flag is used up within the post, so the next close of the Device menu does not close
    // another toolbar. The widget itself goes only once events are processed, hence the pump
    // below.
    EXPECT_FALSE(gv().isMENULiveView_DeviceChanged());
    EXPECT_TRUE(pumpUntil([&] { return t.isNull(); }));
    EXPECT_EQ(posts.count("event_SetButtonMenuLiveViewStatus_Normal"), 1u);

    // A pane's toolbar stays open with the old camera's buttons.
    auto* pane = showToolbar(MenuTarget::pane(2));
    gv().setIsMENULiveView_DeviceChanged(true);
    NotificationCenter::defaultCenter().post("event_Set_ButtonDevice2_statusNormal");
    // Gives a queued close the chance to happen before the toolbar is found still open.
    pumpFor(10);
    EXPECT_TRUE(pane->isVisible());
}

namespace {
// Together with unlocked() this covers three outcomes: if some of the four buttons are enabled and
// others are not, both return false, so a partial lock fails either check.
bool locked(CameraToolbar* t) {
    return !t->Button_Device->isEnabled() && !t->Button_Resolution->isEnabled() && !t->Button_Freeze->isEnabled() &&
           !t->Button_Rotate->isEnabled();
}
bool unlocked(CameraToolbar* t) {
    return t->Button_Device->isEnabled() && t->Button_Resolution->isEnabled() && t->Button_Freeze->isEnabled() &&
           t->Button_Rotate->isEnabled();
}
}  // namespace

// A recording that runs when the toolbar is shown locks it. After that the two names decide: the
// enabling one unlocks the buttons although the recording flag is still true, so the flag is not
// asked again.
TEST_F(ToolbarFixture, LiveRecordingAndStopMotionLocks) {
    auto& g = gv();
    g.setNConnectionType(2);
    g.setIsVideoRecording(true);
    auto* t = showToolbar(MenuTarget::liveView());
    EXPECT_TRUE(locked(t));
    NotificationCenter::defaultCenter().post("event_enableMenuVBtn");
    EXPECT_TRUE(unlocked(t));
    NotificationCenter::defaultCenter().post("event_disableMenuVBtn");
    EXPECT_TRUE(locked(t));
    t->close();

    // Resolution is off during a recording, or on panel 2 once there is at least one frame. Fit is
    // off on panel 2 whatever the frames, and a recording does not touch it: panel 2 with 0 frames
    // gives Resolution on and Fit off, panel 3 while recording gives the reverse.
    struct Case {
        int32_t panel;
        uint64_t frames;
        bool recording;
        bool resolution, fit;
    } cases[] = {
        {2, 1, false, false, false}, {2, 0, false, true, false}, {2, 0, true, false, false},
        {1, 5, false, true, true},   {3, 5, true, false, true},
    };
    for (const Case& c : cases) {
        // The rows run without a reset, so each one sets all three inputs, including the recording
        // flag left on by the first part.
        g.setNFuncExpandSelected(c.panel);
        g.setCountOfStopMotionThumbList(c.frames);
        g.setIsVideoRecording(c.recording);
        auto* s = showToolbar(MenuTarget::liveView());
        EXPECT_EQ(s->Button_Resolution->isEnabled(), c.resolution) << c.panel << " " << c.frames << " " << c.recording;
        EXPECT_EQ(s->Button_Fit->isEnabled(), c.fit) << c.panel << " " << c.frames;
        s->close();
    }
}

// Pane 1 is locked by a recording at any of the statuses tried here, while panes 2 to 4 are locked
// only when they stream, at status 1. An empty pane 2 therefore stays usable during a recording.
TEST_F(ToolbarFixture, PaneRecordingLockIsDecidedWhenShown) {
    auto& g = gv();
    g.setNConnectionType(2);
    struct Case {
        int pane;
        int64_t status;
        bool recording;
        bool locked;
    } cases[] = {
        {1, 0, true, true},  {1, 2, true, true},  {1, 1, false, false}, {2, 1, true, true},
        {2, 0, true, false}, {3, 2, true, false}, {4, 1, true, true},   {4, 1, false, false},
    };
    for (const Case& c : cases) {
        resetMenuState();
        // Repeated in each row because the reset comes just before it.
        g.setNConnectionType(2);
        g.setIsSSVideoRecording(c.recording);
        switch (c.pane) {
        case 1: g.setNStatus_Preview1(c.status); break;
        case 2: g.setNStatus_Preview2(c.status); break;
        case 3: g.setNStatus_Preview3(c.status); break;
        default: g.setNStatus_Preview4(c.status); break;
        }
        auto* t = showToolbar(MenuTarget::pane(c.pane));
        EXPECT_EQ(!t->Button_Device->isEnabled(), c.locked) << c.pane << " " << c.status;
        // Rotate is hidden in an empty or image pane, but its enabled state is kept and can be
        // checked all the same.
        EXPECT_EQ(!t->Button_Rotate->isEnabled(), c.locked) << c.pane << " " << c.status;
        // A recording that starts while the toolbar is shown changes nothing.
        const bool before = t->Button_Device->isEnabled();
        // Turns the flag round and posts the live view's locking name. A pane's toolbar must
        // ignore both, in the locked rows as well as in the others.
        g.setIsSSVideoRecording(!c.recording);
        NotificationCenter::defaultCenter().post("event_disableMenuVBtn");
        EXPECT_EQ(t->Button_Device->isEnabled(), before);
        t->close();
    }
}

// Zoom moves by 1 and is limited only in the direction of the click. In gives the smaller of value
// + 1 and 30, so 35 becomes 30 and 5 becomes 6; out gives the larger of value - 1 and 10, so 35
// becomes 34 and 5 becomes 10.
TEST_F(ToolbarFixture, PaneZoomClampsAndFreezeFollowsTheButton) {
    gv().setNStatus_Preview2(1);
    gv().setNConnectionType(2);
    auto* t = showToolbar(MenuTarget::pane(2));
    struct Case {
        int64_t before;
        bool in;
        int64_t after;
    } cases[] = {{30, true, 30}, {10, false, 10}, {35, true, 30}, {35, false, 34},
                 {5, false, 10}, {5, true, 6},    {20, true, 21}, {20, false, 19}};
    for (const Case& c : cases) {
        gv().setLSSZoom2(c.before);
        if (c.in)
            t->Button_ZoomIn_click();
        else
            t->Button_ZoomOut_click();
        EXPECT_EQ(gv().lSSZoom2(), c.after) << c.before << (c.in ? " in" : " out");
    }
    EXPECT_EQ(gv().lSSZoom3(), 10);  // other panes untouched
    // The click handler takes its answer from the button's state and does not toggle it, so the
    // test sets the state first: 3 freezes the pane, 0 releases it.
    t->Button_Freeze->setButtonState(3);
    t->Button_Freeze_click();
    EXPECT_TRUE(gv().isSSFreeze2());
    t->Button_Freeze->setButtonState(0);
    t->Button_Freeze_click();
    EXPECT_FALSE(gv().isSSFreeze2());
    t->close();
    // The other direction: a new toolbar takes its Freeze button's state from the pane's flag.
    gv().setIsSSFreeze2(true);
    auto* again = showToolbar(MenuTarget::pane(2));
    EXPECT_EQ(again->Button_Freeze->buttonState(), 3u);
}

// As in the live view, each scale button posts the name of the other scale, here with the pane's
// number in it. Pane 2's name is recorded as well, so a mix-up of panes would show in the list.
TEST_F(ToolbarFixture, PaneScaleButtonsPostTheirPaneNames) {
    gv().setNStatus_Preview3(2);
    gv().setNPreviewStatus3(1);
    PostRecorder posts({"event_ChangeSS3_Fit", "event_ChangeSS3_1x1", "event_ChangeSS2_Fit"});
    auto* t = showToolbar(MenuTarget::pane(3));
    EXPECT_FALSE(t->Button_1by1->isHidden());
    t->Button_1by1_click();
    EXPECT_FALSE(t->Button_Fit->isHidden());
    EXPECT_TRUE(t->Button_1by1->isHidden());
    t->Button_Fit_click();
    EXPECT_EQ(posts.names(), (std::vector<std::string>{"event_ChangeSS3_Fit", "event_ChangeSS3_1x1"}));
}

// The toolbar reads the freeze flag when shown but does not write it. Its click posts the button's
// state as text, "0" for state 0 and "1" for state 3, and the receiver is left to change the flag.
TEST_F(ToolbarFixture, LiveZoomAndFreezePostToTheLiveView) {
    gv().setNConnectionType(2);
    gv().setIsEnable_FreezeLiveVideo_LiveView(true);
    PostRecorder posts({"event_MenuV_ZoomIn", "event_MenuV_ZoomOut", "event_MenuV_Freeze"});
    auto* t = showToolbar(MenuTarget::liveView());
    EXPECT_EQ(t->Button_Freeze->buttonState(), 3u);
    t->Button_ZoomIn_click();
    t->Button_ZoomOut_click();
    t->Button_Freeze->setButtonState(0);
    t->Button_Freeze_click();
    t->Button_Freeze->setButtonState(3);
    t->Button_Freeze_click();
    const auto p = posts.posts();
    // Fatal, because the posts are read by index below.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].name, "event_MenuV_ZoomIn");
    EXPECT_EQ(p[1].name, "event_MenuV_ZoomOut");
    EXPECT_EQ(p[2].object, "0");
    EXPECT_EQ(p[3].object, "1");
    EXPECT_TRUE(gv().isEnable_FreezeLiveVideo_LiveView());  // the flag belongs to the live view
}

// Tooltips follow the general setting as it stands when a toolbar is created: "0" leaves them
// empty across the column, "1" brings them back for the next toolbar. Open has none even then. The
// two leading spaces belong to the titles.
TEST_F(ToolbarFixture, TitlesAndTooltipsBySetting) {
    gv().setNConnectionType(2);
    auto* t = showToolbar(MenuTarget::liveView());
    EXPECT_EQ(t->Button_Device->title(), "  Device");
    EXPECT_EQ(t->Button_Freeze->title(), "  Freeze Video");
    EXPECT_EQ(t->Button_1by1->title(), "  1:1");
    EXPECT_FALSE(t->Button_Device->hasBorder());
    EXPECT_TRUE(t->Button_Lamp->canSelected());
    EXPECT_FALSE(t->Button_ZoomIn->canSelected());
    EXPECT_EQ(t->Button_Rotate->toolTip(), "Rotate, flip or mirror");
    EXPECT_EQ(t->Button_Zoom->toolTip(), "Camera zoom");
    t->close();
    gv().setStrSettings_General_ShowTooltip_Current("0");
    for (auto target : {MenuTarget::liveView(), MenuTarget::pane(2)}) {
        auto* s = showToolbar(target);
        for (QWidget* v : s->columnViews()) EXPECT_TRUE(v->toolTip().isEmpty()) << v->objectName().toStdString();
        s->close();
    }
    gv().setStrSettings_General_ShowTooltip_Current("1");
    auto* pane = showToolbar(MenuTarget::pane(2));
    EXPECT_EQ(pane->Button_Device->toolTip(), "Choose the camera");
    EXPECT_TRUE(pane->Button_OpenImage->toolTip().isEmpty());
    EXPECT_EQ(pane->Button_OpenImage->title(), "  Open");
}

// ---- one-touch auto focus -----------------------------------------------------------------

TEST_F(ToolbarFixture, OneTouchFocusByFamily) {
    // One press of one-touch focus for one camera family. The two lists are compared whole, so an
    // empty one demands that nothing of that kind was sent; a null log means the log is not
    // checked.
    struct Case {
        bool live;
        const char* family;
        bool oneButtonFlag;
        std::vector<std::pair<int, int>> commands;  // extension unit
        std::vector<int64_t> autoFocusSets;
        const char* log;
    } cases[] = {
        {true, "R5N", true, {{0x0E, 1}}, {}, "<* One Button AF return:1 *>"},
        {true, "R5N", false, {}, {}, nullptr},
        {true, "R5B", true, {}, {0, 1}, "<* AF support:1, AF:1c *>"},
        {true, "R3B", true, {}, {0, 1}, "<* AF support:1, AF:1c *>"},
        {true, "KT52RM", true, {}, {}, nullptr},
        {true, "Invalid", true, {}, {}, nullptr},
        {false, "R5N", false, {{0x0E, 1}}, {}, "< One Button AF: 1 >"},
        {false, "R3B", false, {}, {0, 1}, "< AF support: 1, AF: 1 >"},
        {false, "r5n", true, {}, {}, nullptr},
        {false, "Invalid", true, {}, {}, nullptr},
    };
    uint32_t location = 0x03100000;
    for (const Case& c : cases) {
        resetMenuState();
        // Created anew for each row, so a line logged by an earlier family cannot satisfy this
        // one.
        LogCapture log;
        auto cam = uvc.add(location += 0x10000);
        auto record = cameraRecord("Cam", DeviceType_Supported, c.family, true, c.oneButtonFlag);
        auto target = c.live ? MenuTarget::liveView() : MenuTarget::pane(3);
        if (c.live)
            gv().setMySelectedVideo_LiveView(record);
        else
            gv().setMySelectedSSVideo3(record);
        target.setUvc(cam.controller());
        // Drops what was requested while the camera was being set up; only the requests of the
        // trigger are to be compared.
        cam.uvc->clearRequests();
        triggerOneTouchAutoFocus(target);
        // The command runs on the camera's queue, so its requests can be read only once the queue
        // has finished.
        ASSERT_TRUE(camerasAnswered());
        EXPECT_EQ(cam.commands(), c.commands) << c.family << (c.live ? " live" : " pane");
        EXPECT_EQ(cam.setsTo(kTerminal, sel::AutoFocus), c.autoFocusSets) << c.family;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.log;
        }
    }
}

// A network command goes through the command object of the picture it was given for: pane 2 has
// its own, the live view uses the shared instance.
TEST_F(ToolbarFixture, OneTouchFocusOfANetworkCameraGoesToItsPicturesObject) {
    SimCameraHttp sim("127.0.0.110");
    ASSERT_TRUE(sim.start());
    gv().setNConnectionType(2);
    auto pane = commandObjectFor(sim);
    gv().setObjR5N2(pane);
    triggerOneTouchAutoFocus(MenuTarget::pane(2));
    ASSERT_TRUE(camerasAnswered());
    ASSERT_EQ(sim.requests().size(), 1u);
    // The number is 65536 + 14, that is 1 in the upper 16 bits and 0x0E in the lower ones, the
    // same pair the USB row for this family expects as {0x0E, 1}.
    EXPECT_NE(sim.requests()[0].find("value=65550"), std::string::npos) << sim.requests()[0];
    EXPECT_EQ(sim.value(R5NControlID::OneTouchAF), 1);
    // Pane 4 has no command object yet: nothing is sent.
    triggerOneTouchAutoFocus(MenuTarget::pane(4));
    ASSERT_TRUE(camerasAnswered());
    // Still the one request from pane 2: pane 4 does not fall back to another picture's object.
    EXPECT_EQ(sim.requests().size(), 1u);
    // Connects the shared instance to the simulated camera. It is done only now, so a wrong use of
    // it for pane 4 could not have been mistaken for the live view's request.
    commandObjectFor(sim, R5NCOM::sharedInstance());
    triggerOneTouchAutoFocus(MenuTarget::liveView());
    ASSERT_TRUE(camerasAnswered());
    EXPECT_EQ(sim.requests().size(), 2u);
    sim.stop();
}

// ---- what a user sees ------------------------------------------------------------------------

TEST_F(ToolbarFixture, GrabOfTheLiveToolbarShowsTheButtonsAtTheirPlaces) {
    // Sets up the full USB camera of the layout table, whose column reaches furthest down, to 20.
    gv().setNConnectionType(0);
    gv().setMySelectedVideo_LiveView(cameraRecord("Desk", DeviceType_Supported, "R5N", true, true));
    gv().setUvcSelectedVideo_LiveView(uvc.add(0x04100000).controller());
    auto* t = showToolbar(MenuTarget::liveView());
    const QImage shot = t->grab().toImage();
    const QColor fill = colorWithRGB(0xF2F3FA);
    // Sampled just inside the left edge of each button, clear of its title, in y-up places.
    auto pixelAtButton = [&](double y) {
        // Places count upwards and image rows downwards, so the rectangle is turned over first.
        // The sample lies 3 to the right of the button's left edge at 6 and halfway down its 32:
        // for y = 383 in a toolbar of height H that is column 9, row H - 399.
        const QRectF r = toTopLeft(makeRect(6, y, 138, 32), t->height());
        return QColor(shot.pixel(int(r.x()) + 3, int(r.y() + r.height() / 2)));
    };
    // The eleven buttons of the full USB column. The separator at 127 is left out, as it is not
    // filled like a button.
    for (double y : {383, 347, 311, 275, 239, 203, 167, 131, 92, 56, 20})
        EXPECT_EQ(pixelAtButton(y), fill) << "no button at " << y;
    // Between Freeze Video and Zoom In: the separator line, not a button.
    EXPECT_NE(QColor(shot.pixel(9, int(flipY(127, t->height())) - 2)), fill);
    // The size the pop-up takes ends just below Rotate.
    EXPECT_EQ(t->sizeHint().height(), t->height() - 20 + 5);
}

// The toolbar sits in a pop-up to the left of its anchor, and a menu opened from it is a child of
// that pop-up. Closing the pop-up takes both away, and each still posts its close name exactly
// once.
TEST_F(ToolbarFixture, PopoverBesideTheAnchorClosesWithItsMenus) {
    gv().setNConnectionType(2);
    QWidget window;
    window.resize(400, 300);
    window.move(0, 0);
    auto* anchor = new BarButton(&window);
    anchor->setGeometry(350, 10, 36, 36);
    window.show();
    pumpFor(10);
    PostRecorder posts({"event_SetButtonMenuLiveViewStatus_Normal", "event_SetButtonLampStatus_Normal"});
    SimCameraHttp sim("127.0.0.111");
    ASSERT_TRUE(sim.start());
    // The live view's menus talk to the camera through the shared instance, so it has to be
    // connected before the Lamp menu opens.
    commandObjectFor(sim, R5NCOM::sharedInstance());
    QPointer<CameraToolbar> t = openLiveViewToolbar(anchor);
    pumpFor(10);
    ASSERT_TRUE(t);
    QWidget* popup = t->window();
    EXPECT_TRUE(popup->windowFlags() & Qt::Popup);
    EXPECT_EQ(popup->parent(), &window);
    // The anchor is turned into screen coordinates, since the pop-up is a window of its own and
    // its geometry is given in those.
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // (The offscreen platform puts a 2-pixel frame around windows.)
    EXPECT_NEAR(popup->geometry().top(), a.top(), 2);
    EXPECT_LE(popup->geometry().right(), a.left());
    // A network camera's column ends with Rotate at 56.
    EXPECT_EQ(popup->height(), t->height() - 56 + 5);
    QPointer<QWidget> lampPopup = t->openMenu(MenuWord::Lamp);
    pumpFor(10);
    ASSERT_TRUE(lampPopup);
    // This parent link is what makes the Lamp menu go when the toolbar's pop-up is closed.
    EXPECT_EQ(lampPopup->parent(), popup);
    popup->close();
    EXPECT_TRUE(pumpUntil([&] { return t.isNull() && lampPopup.isNull(); }));
    EXPECT_EQ(posts.count("event_SetButtonMenuLiveViewStatus_Normal"), 1u);
    EXPECT_EQ(posts.count("event_SetButtonLampStatus_Normal"), 1u);
    sim.stop();
}

// Checks that a pop-up is large enough for what its menu shows, since a control reaching over the
// edge would be cut off.
TEST_F(ToolbarFixture, EveryShownControlOfAMenuLiesInsideItsPopover) {
    // A network camera with its auto focus off: the focus menu shows its slider and value.
    gv().setNConnectionType(2);
    SimCameraHttp sim("127.0.0.141");
    ASSERT_TRUE(sim.start());
    sim.setValue(R5NControlID::OneTouchAF, 0);
    sim.setValue(R5NControlID::Focus, 90);
    commandObjectFor(sim, R5NCOM::sharedInstance());
    QWidget window;
    window.resize(900, 600);
    window.move(0, 0);
    auto* anchor = new BarButton(&window);
    anchor->setGeometry(850, 10, 36, 36);
    window.show();
    pumpFor(10);
    QPointer<CameraToolbar> t = openLiveViewToolbar(anchor);
    pumpFor(10);
    ASSERT_TRUE(t);
    for (MenuWord word : {MenuWord::Brightness, MenuWord::Focus, MenuWord::Lamp, MenuWord::Rotate}) {
        QPointer<QWidget> popup = t->openMenu(word);
        pumpFor(10);
        ASSERT_TRUE(popup) << int(word);
        int shown = 0;
        for (QWidget* w : popup->findChildren<QWidget*>()) {
            // Hidden controls may lie anywhere, and a child that is a window has its own screen
            // position, so neither is measured.
            if (!w->isVisible() || w->isWindow()) continue;
            ++shown;
            // Mapped up to the pop-up, because a nested control's own position is relative to its
            // direct parent.
            const QRect inPopup(w->mapTo(popup.data(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(popup->rect().contains(inPopup))
                << "menu " << int(word) << ": " << w->objectName().toStdString() << " at (" << inPopup.x() << ", "
                << inPopup.y() << ") " << inPopup.width() << "x" << inPopup.height() << " in "
                << popup->width() << "x" << popup->height();
        }
        // Without this a menu that shows nothing would pass, as the loop would have had nothing to
        // test.
        EXPECT_GT(shown, 0) << int(word);
        popup->close();
        // Waits up to a second for the menu to be deleted, so that the next one opens without it.
        pumpUntil([&] { return popup.isNull(); }, 1000);
    }
    t->window()->close();
    pumpFor(10);
    sim.stop();
}

// The pop-up stands 4 away from the anchor with their tops level: 1500 - 150 - 4 = 1346. At x = 40
// that would be -114, off the screen, so it goes to the right, 40 + 36 + 4 = 80. A top of 900 with
// height 400 would end at 1300, so it is moved up to 1000 - 400 = 600.
TEST(PopoverFrame, LeftOfTheAnchorUnlessThereIsNoRoom) {
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        QRect anchor;
        QSize size;
        QPoint at;
    } cases[] = {
        {QRect(1500, 50, 36, 36), QSize(150, 400), QPoint(1346, 50)},
        {QRect(40, 50, 36, 36), QSize(150, 400), QPoint(80, 50)},       // no room on the left
        {QRect(1500, 900, 36, 36), QSize(150, 400), QPoint(1346, 600)},  // kept on the screen
    };
    for (const Case& c : cases) EXPECT_EQ(Storyboard::popoverFrame(c.anchor, c.size, screen).topLeft(), c.at);
}

// The mirror image: right first, then left. For the anchor at 1500 the right side would end at
// 1540 + 150 = 1690, past 1600, so it goes to 1346. The wide anchor leaves no side free, 1564 +
// 150 on the right and -94 on the left, so the pop-up is pushed back to 1600 - 150 = 1450 and
// covers part of the anchor.
TEST(PopoverFrame, RightOfTheAnchorWhenAskedUnlessThereIsNoRoom) {
    const QRect screen(0, 0, 1600, 1000);
    using Side = Storyboard::PopoverSide;
    struct Case {
        QRect anchor;
        QSize size;
        QPoint at;
    } cases[] = {
        {QRect(40, 50, 36, 36), QSize(150, 400), QPoint(80, 50)},
        {QRect(1500, 50, 36, 36), QSize(150, 400), QPoint(1346, 50)},  // no room on the right
        {QRect(60, 50, 1500, 36), QSize(150, 400), QPoint(1450, 50)},  // no room on either side: kept on the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(Storyboard::popoverFrame(c.anchor, c.size, screen, Side::Right).topLeft(), c.at) << c.anchor.x();
}

// ---- Open ----------------------------------------------------------------------------------------

namespace {
// Stands in for the file dialog: it returns a fixed answer at once and keeps each request with its
// parent window for the test to look at. An empty answer is a cancelled dialog.
class AnsweringPanel : public FileDialogPresenter {
public:
    explicit AnsweringPanel(QStringList answer) : answer_(std::move(answer)) {}
    QStringList present(const FileDialogRequest& r, QWidget* parent) override {
        requests.push_back(r);
        parents.push_back(parent);
        return answer_;
    }
    std::vector<FileDialogRequest> requests;
    std::vector<QWidget*> parents;

private:
    QStringList answer_;
};
}  // namespace

TEST_F(ToolbarFixture, OpenStoresTheChosenImageAndTellsThePane) {
    QWidget window;
    auto* button = new BarButton(&window);
    window.show();
    auto panel = std::make_shared<AnsweringPanel>(QStringList{"/tmp/pictures/desk.png"});
    setFileDialogPresenter(panel);
    PostRecorder posts({"event_OpenImage2", "event_Set_ButtonMenu2_statusNormal"});
    LogCapture log;
    // The button is passed as the pane's anchor, and its window is the one the file dialog must
    // get as parent. A QPointer is used because the toolbar closes during this test.
    QPointer<CameraToolbar> t = showToolbar(MenuTarget::pane(2, button));
    t->Button_OpenImage_click();
    // The dialog is not opened within the click, so the test runs the event loop until the pane
    // has been told.
    EXPECT_TRUE(pumpUntil([&] { return posts.count("event_OpenImage2") == 1; }));
    ASSERT_EQ(panel->requests.size(), 1u);
    const FileDialogRequest& r = panel->requests[0];
    EXPECT_EQ(r.kind, FileDialogRequest::Kind::OpenFiles);
    EXPECT_FALSE(r.allowsMultipleSelection);
    EXPECT_FALSE(r.canCreateDirectories);
    EXPECT_TRUE(r.allowedTypes.contains("png"));
    EXPECT_TRUE(r.allowedTypes.contains("jpg"));
    EXPECT_EQ(panel->parents[0], &window);
    EXPECT_EQ(gv().stringOfOpenImage2(), "/tmp/pictures/desk.png");
    EXPECT_EQ(gv().urlOfOpenImage2(), QUrl::fromLocalFile("/tmp/pictures/desk.png"));
    EXPECT_TRUE(log.contains("< /tmp/pictures/desk.png >"));
    // The toolbar went away before the panel: its menu button is back to normal.
    EXPECT_EQ(posts.names().front(), "event_Set_ButtonMenu2_statusNormal");

    // Cancelled: nothing stored, nothing posted.
    setFileDialogPresenter(std::make_shared<AnsweringPanel>(QStringList{}));
    posts.clear();
    // A value that cannot come from the dialog, so an overwrite by an empty path would be seen.
    gv().setStringOfOpenImage3("kept");
    openImageForPane(MenuTarget::pane(3));
    EXPECT_EQ(gv().stringOfOpenImage3(), "kept");
    EXPECT_EQ(posts.count("event_OpenImage2"), 0u);
    // Pane 1 never opens an image.
    setFileDialogPresenter(panel);
    // The first panel is installed again and already holds one request. If pane 1 asked for a
    // file, the count would rise to 2.
    auto* one = showToolbar(MenuTarget::pane(1));
    one->Button_OpenImage_click();
    pumpFor(20);
    EXPECT_EQ(panel->requests.size(), 1u);
    // Takes the test's panel out again, so that later tests do not get its fixed answer.
    setFileDialogPresenter(nullptr);
}
