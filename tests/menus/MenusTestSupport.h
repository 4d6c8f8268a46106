// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared set-up of the menu suites: the shared state of the live view and
// the four panes put back to a known start, fake UVC cameras with the
// controls a test asks for, camera records, and a recorder of posts.

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimCameraHttp.h"
#include "app/GlobalVar.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/DeviceType.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "av/CaptureDevice.h"
#include "platform/NotificationCenter.h"
#include "av/UvcTransport.h"
#include "support/CameraQueues.h"
#include "support/TestUtil.h"

namespace menutest {

// Unit ids of the fake cameras' descriptors.
constexpr int kTerminal = 1, kUnit = 2, kXU = 4;
constexpr uint8_t kIf = 0;

// Selectors of the controls the menus use.
namespace sel {
constexpr int AutoFocus = 0x08, Focus = 0x06, Zoom = 0x0B;                 // camera terminal
constexpr int Backlight = 0x01, Bright = 0x02, PowerLine = 0x05;           // processing unit
}  // namespace sel

// Every post of the names given, in order, with its object.
class PostRecorder {
public:
    // Registers one handler per name, all under this object as the observer, so the destructor can
    // drop them with a single call. Each handler captures this, so the recorder has to stay where
    // it was built; the mutex member already rules out copying. Posts made before construction are
    // not seen, so tests create the recorder ahead of the step they watch.
    explicit PostRecorder(std::vector<std::string> names) {
        for (const auto& n : names)
            NotificationCenter::defaultCenter().addObserver(this, n, [this](const Notification& note) {
                std::lock_guard l(mutex_);
                posts_.push_back(note);
            });
    }
    // Runs before the members are destroyed, so the handlers are unregistered while the mutex and
    // the vector they use still exist.
    ~PostRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }
    // Returns a copy made under the lock, so a test can compare it while further posts come in.
    std::vector<std::string> names() const {
        std::lock_guard l(mutex_);
        std::vector<std::string> out;
        for (const auto& p : posts_) out.push_back(p.name);
        return out;
    }
    std::vector<Notification> posts() const {
        std::lock_guard l(mutex_);
        return posts_;
    }
    // Takes no lock itself: names() locks, and std::mutex may not be locked twice by one thread. A
    // name that was not given to the constructor counts as 0.
    size_t count(const std::string& name) const {
        const auto n = names();
        return size_t(std::count(n.begin(), n.end(), name));
    }
    // Forgets what was recorded but leaves the handlers registered, so recording goes on from
    // here.
    void clear() {
        std::lock_guard l(mutex_);
        posts_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Notification> posts_;
};

// What a fake UVC camera offers.
struct CameraControls {
    // A flag set to false makes FakeUvcScope::add leave that control out, so the camera lacks it,
    // whatever the numbers below say.
    bool bright = true, backlight = true, powerLine = true, autoFocus = true, focus = true, zoom = true;
    // The current value (10) differs from the default (0), so a menu that mixed up the two would
    // show. Focus, 300 against 68, works the same way.
    int64_t brightMin = -64, brightMax = 64, brightCur = 10, brightDef = 0;
    int64_t backlightMin = 0, backlightMax = 2, backlightCur = 1, backlightDef = 1;
    // Just the current value can be chosen for power line and auto focus; add() fixes their ranges
    // (0 to 2 and 0 to 1) and gives both the default 1.
    int64_t powerLineCur = 1;
    int64_t autoFocusCur = 1;
    int64_t focusMin = 0, focusMax = 1023, focusCur = 300, focusDef = 68;
    int64_t zoomMin = 100, zoomMax = 500, zoomCur = 150;
};

// A fake camera with an extension unit that keeps its lamp level and
// records the commands it was sent.
struct FakeMenuCamera {
    // The members a test looks into are held by shared_ptr, so copies of this struct and the
    // extension handler all work on the same lamp level and the same list of writes.
    std::shared_ptr<FakeUvcCamera> uvc;
    uint32_t location = 0;
    std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
    std::shared_ptr<int> lamp = std::make_shared<int>(0);
    std::shared_ptr<std::vector<std::vector<uint8_t>>> xuWrites = std::make_shared<std::vector<std::vector<uint8_t>>>();

    // Built from the location and two fixed ids, so cameras at different locations are told apart
    // by the location. Tests put it into a record's strUniqueID to tie the record to this fake.
    QString uniqueID() const { return QString::fromStdString(usbCameraUniqueID(location, 0x1234, 0x5678)); }
    std::shared_ptr<UVCController> controller() const { return UVCController::initWithLocationID(location); }
    // SET_CUR requests to one unit and selector, with the values they carried (little-endian).
    std::vector<int64_t> setsTo(int unit, int selector) const {
        std::vector<int64_t> out;
        for (const auto& r : uvc->requests()) {
            // In a UVC request the high byte of wIndex is the unit and the high byte of wValue the
            // selector. Brightness (unit 2, selector 0x02, interface 0) thus has wIndex 0x0200 and
            // wValue 0x0200.
            if (r.bRequest != uvc::SET_CUR || (r.wIndex >> 8) != unit || (r.wValue >> 8) != selector) continue;
            int64_t v = 0;
            // The first byte is the lowest: the bytes 00 02 give 512.
            for (size_t i = 0; i < r.data.size(); ++i) v |= int64_t(r.data[i]) << (8 * i);
            // Two-byte values are read as signed, which negative brightness needs: -20 travels as
            // EC FF, which is 65516 unsigned and -20 here. One-byte values such as auto focus stay
            // unsigned.
            if (r.data.size() == 2) v = int16_t(v);
            out.push_back(v);
        }
        return out;
    }
    // Counts how often the camera was asked whether it has this control. The KT52RM test takes the
    // increase as the sign that the camera was read afresh.
    size_t getInfoCount(int unit, int selector) const {
        size_t n = 0;
        for (const auto& r : uvc->requests())
            if (r.bRequest == uvc::GET_INFO && (r.wIndex >> 8) == unit && (r.wValue >> 8) == selector) ++n;
        return n;
    }
    // Extension-unit commands written (command byte, value byte); reads are left out.
    std::vector<std::pair<int, int>> commands() const {
        // The handler set in add() appends to the same vector under this mutex.
        std::lock_guard l(*m);
        std::vector<std::pair<int, int>> out;
        // A first byte of 0 marks a read. So {0x09, 0, 3, 0} is listed as (0x09, 3), while {0, 0,
        // 0x09, 0} is dropped, as is a write of another length.
        for (const auto& b : *xuWrites)
            if (b.size() == 4 && b[0] != 0) out.push_back({b[0], b[2]});
        return out;
    }
};

// Makes the fake backend the current one for as long as it lives. The destructor sets the backend
// to null instead of restoring an earlier one, so scopes must not be nested.
class FakeUvcScope {
public:
    FakeUvcScope() : backend_(std::make_shared<FakeUvcBackend>()) { setUvcBackend(backend_); }
    ~FakeUvcScope() { setUvcBackend(nullptr); }

    FakeMenuCamera add(uint32_t location, const CameraControls& c = {}) {
        FakeMenuCamera cam;
        cam.location = location;
        // The descriptor is the same for each camera, with terminal, processing unit and extension
        // unit. A control switched off in c is therefore missing from a unit that does exist.
        cam.uvc = std::make_shared<FakeUvcCamera>(location,
                                                  makeUvcDescriptorBytes(true, kTerminal, true, kUnit, true, kXU, kIf));
        // The arguments after the selector are the size in bytes, then current, minimum, maximum
        // and default.
        if (c.bright) cam.uvc->setControl(kUnit, sel::Bright, 2, c.brightCur, c.brightMin, c.brightMax, c.brightDef);
        if (c.backlight)
            cam.uvc->setControl(kUnit, sel::Backlight, 2, c.backlightCur, c.backlightMin, c.backlightMax, c.backlightDef);
        if (c.powerLine) cam.uvc->setControl(kUnit, sel::PowerLine, 2, c.powerLineCur, 0, 2, 1);
        if (c.autoFocus) cam.uvc->setControl(kTerminal, sel::AutoFocus, 1, c.autoFocusCur, 0, 1, 1);
        if (c.focus) cam.uvc->setControl(kTerminal, sel::Focus, 2, c.focusCur, c.focusMin, c.focusMax, c.focusDef);
        if (c.zoom) cam.uvc->setControl(kTerminal, sel::Zoom, 2, c.zoomCur, c.zoomMin, c.zoomMax, c.zoomMin);
        // The handler gets its own shared pointers to the state. A reference to cam would dangle
        // once add() returns, and a copy of cam would form a cycle, with the camera owning a
        // handler that owns the camera.
        auto m = cam.m;
        auto lamp = cam.lamp;
        auto writes = cam.xuWrites;
        cam.uvc->setExtensionHandler([m, lamp, writes](const std::vector<uint8_t>& b) -> std::optional<std::vector<uint8_t>> {
            std::lock_guard l(*m);
            // Recorded before the length check, so xuWrites also holds reads and writes of other
            // lengths; commands() does the sorting out.
            writes->push_back(b);
            if (b.size() != 4) return std::nullopt;
            if (b[0] == 0 && b[2] == 0x09) return std::vector<uint8_t>{0, 0, uint8_t(*lamp), 0};  // lamp read
            // Keeps the level for later reads: after {0x09, 0, 3, 0}, the read {0, 0, 0x09, 0} is
            // answered with {0, 0, 3, 0}.
            if (b[0] == 0x09) *lamp = b[2];
            return std::nullopt;
        });
        // The camera joins the backend after its controls and handler are in place, so whoever
        // opens it finds it complete.
        backend_->addCamera(cam.uvc);
        return cam;
    }

private:
    std::shared_ptr<FakeUvcBackend> backend_;
};

// Leaves strUniqueID unset; tests that need the record tied to a fake camera fill it in
// themselves.
inline std::shared_ptr<MyVideo2> cameraRecord(const QString& name, int64_t type, const QString& family,
                                              bool lamp = false, bool oneButtonAF = false) {
    auto v = std::make_shared<MyVideo2>();
    v->strLocalizedName_Video = name;
    v->strDisplayLocalizedName = name;
    v->nDeviceType = type;
    v->strEU_Class = family;
    v->isSupportEU_Lamp = lamp;
    v->isSupportEU_OneButtonAF = oneButtonAF;
    v->nDefaultResolutionWidth = 1920;
    v->nDefaultResolutionHeight = 1080;
    return v;
}

inline std::shared_ptr<MyVideoFormat2> format(int w, int h, int cgi = 0) {
    auto f = std::make_shared<MyVideoFormat2>();
    f->width = w;
    f->height = h;
    // This text is what the resolution menu shows in its row, for example "1920 x 1080".
    f->strDisplayDescription = QString("%1 x %2").arg(w).arg(h);
    f->nCGIValue = cgi;
    return f;
}

// Keeps the order given, so a size's position is its row in the menu. Each call makes new objects,
// which lets tests tell equal sizes of two lists apart by pointer.
inline ListOf<MyVideoFormat2> formats(std::initializer_list<std::pair<int, int>> sizes) {
    std::vector<std::shared_ptr<MyVideoFormat2>> v;
    for (auto [w, h] : sizes) v.push_back(format(w, h));
    return makeList(v);
}

inline std::shared_ptr<MyWiFiDevice2> networkCamera(const QString& name, const QString& ip,
                                                    const QString& user = "admin", const QString& pwd = "0000") {
    auto d = std::make_shared<MyWiFiDevice2>();
    d->str_devname = name;
    d->str_ip_address = ip;
    d->str_acctnam = user;
    d->str_acctpwd = pwd;
    return d;
}

// The state the menus read, back to a known start before and after a test.
inline void resetMenuState() {
    // Of the selection indexes, -1 stands for nothing chosen and goes with a null object and an
    // empty list. A new field that a menu reads belongs here too, or its value leaks from one test
    // into the next.
    auto& g = gv();
    g.setNConnectionType(0);
    g.setMySelectedVideo_LiveView(nullptr);
    g.setUvcSelectedVideo_LiveView(nullptr);
    g.setArrayVideo_LiveView(makeList<MyVideo2>({}));
    g.setIndexOfSelectedVideo_LiveView(-1);
    g.setArrayWiFiDev_LiveView(makeList<MyWiFiDevice2>({}));
    g.setIndexOfSelectedWiFiDev_LiveView(-1);
    g.setMySelectedWiFiDev_LiveView(nullptr);
    g.setArrayMySelectedVideoFormats_LiveView(makeList<MyVideoFormat2>({}));
    g.setIndexOfSelectedVideoFormat_LiveView(-1);
    g.setMySelectedVideoFormat_LiveView(nullptr);
    g.setArrayMySelectedWiFiDevFormats_LiveView(makeList<MyVideoFormat2>({}));
    g.setIndexOfSelectedWiFiDevFormat_LiveView(-1);
    g.setMySelectedWiFiDevFormat_LiveView(nullptr);
    g.setMySelectedVideo_LiveViewPIP(nullptr);
    g.setIndexOfSelectedVideo_LiveViewPIP(-1);
    g.setArrayMySelectedVideoFormats_LiveViewPIP(makeList<MyVideoFormat2>({}));
    g.setIndexOfSelectedVideoFormat_LiveViewPIP(-1);
    g.setMySelectedVideoFormat_LiveViewPIP(nullptr);
    g.setIndexOfSelectedAudio(0);
    g.setNPreviewStatus_LiveView(0);
    g.setIsEnable_FreezeLiveVideo_LiveView(false);
    g.setIsVideoRecording(false);
    // With 1 the rotate menu of the live view has its full layout; 2 would give the stop motion
    // one.
    g.setNFuncExpandSelected(1);
    g.setCountOfStopMotionThumbList(0);
    g.setIsMENULiveView_DeviceChanged(false);
    g.setStrSettings_General_ShowTooltip_Current("1");
    g.setStrSettings_General_WifiAutoConnection_Current("0");
    g.setIndexOfSelectedLamp_LiveView(0);
    g.setIndexOfSelectedRotate_LiveView(0);
    g.setIsSSVideoRecording(false);
    g.setNSplitMode(0x40);
    g.setArraySSVideoDevices(makeList<MyVideo2>({}));
    g.setArraySSWiFiDevices(makeList<MyWiFiDevice2>({}));
    g.setIsSTALoginDone(false);
    g.setIsSTALoginOK(false);
// The panes have separately numbered fields instead of an array, so the macro pastes the pane
// number into each setter's name. A pane starts with device index 0 but with format index -1.
#define RESET_PANE(n)                                                   \
    g.setNStatus_Preview##n(0);                                         \
    g.setNPreviewStatus##n(0);                                          \
    g.setMySelectedSSVideo##n(nullptr);                                 \
    g.setUvcSS##n(nullptr);                                             \
    g.setObjR5N##n(nullptr);                                            \
    g.setIsSSFreeze##n(false);                                          \
    g.setLSSZoom##n(10);                                                \
    g.setNSSRotate##n(0);                                               \
    g.setNSSLamp##n(0);                                                 \
    g.setIndexOfSelectedSSDevice##n(0);                                 \
    g.setIndexOfSelectedSSWiFiDevice##n(0);                             \
    g.setArraySSVideoFormats##n(makeList<MyVideoFormat2>({}));          \
    g.setIndexOfSelectedSSDeviceFormat##n(-1);                          \
    g.setMySelectedSSVideoFormat##n(nullptr);                           \
    g.setArraySSWiFiFormats##n(makeList<MyVideoFormat2>({}));           \
    g.setIndexOfSelectedSSWiFiFormat##n(-1);                            \
    g.setMySelectedSSWiFiFormat##n(nullptr);                            \
    g.setStringOfOpenImage##n(QString());                               \
    g.setUrlOfOpenImage##n(QUrl());
    RESET_PANE(1)
    RESET_PANE(2)
    RESET_PANE(3)
    RESET_PANE(4)
#undef RESET_PANE
}

struct MenuStateScope {
    MenuStateScope() { resetMenuState(); }
    ~MenuStateScope() {
        // Menus left open by a test are closed first, since closing one still posts and can touch
        // the shared state. Pumping events then lets the deletion that WA_DeleteOnClose puts off
        // take place, and the reset comes last.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        pumpFor(10);
        resetMenuState();
    }
};

// Shows a menu as a window of its own (its show and hide stand for
// appearing and disappearing), after it loaded and the camera's answers of
// its opening came.
template <class Menu>
Menu* showMenu(Menu* menu) {
    // The menu deletes itself once it is closed and events are processed, so a test must not use
    // the pointer after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->viewDidLoad();
    menu->show();
    pumpFor(5);
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // On failure the menu is still returned and the test goes on.
    EXPECT_TRUE(camerasAnswered());
    return menu;
}

// A command object of a pane (or the live view's) pointed at a simulated camera.
inline std::shared_ptr<R5NCOM> commandObjectFor(const SimCameraHttp& sim, std::shared_ptr<R5NCOM> com = nullptr) {
    // Given R5NCOM::sharedInstance(), this changes the address and timeout of that shared object
    // itself, and they remain after the test. Without an object a pane gets one of its own.
    if (!com) com = std::make_shared<R5NCOM>();
    com->setStr_ip_address(QString::fromStdString(sim.address()));
    com->setRequestTimeout(std::chrono::milliseconds(2000));
    return com;
}

}  // namespace menutest
