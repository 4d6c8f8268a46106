// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/MenuTarget.h"

#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/DeviceType.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/SysLog.h"

namespace {

// Translates a picture, live view or pane, into its notification names, its rules and its slots in
// the shared state. A target keeps only the pane number and a guarded pointer to its button;
// settings are read from and written to gv() at the time of each call, so copies of a target agree
// and the setters can be const. vars() serves both kinds of picture, while fields that only panes
// have go through paneVars() behind a live-view check. Setters change shared state alone: sending
// to the camera and posting the names is left to the menus.
const char* wordText(MenuWord w) {
    switch (w) {
    case MenuWord::Device: return "Device";
    case MenuWord::Resolution: return "Resolution";
    case MenuWord::Brightness: return "Brightness";
    case MenuWord::Backlight: return "Backlight";
    case MenuWord::Lamp: return "Lamp";
    case MenuWord::Focus: return "Focus";
    case MenuWord::Zoom: return "Zoom";
    case MenuWord::Rotate: return "Rotate";
    }
    return "";
}

}  // namespace

MenuTarget MenuTarget::liveView(QWidget* anchor) { return MenuTarget(0, anchor); }

// Pane 0 becomes 1 and 7 becomes 4, so pane() can never yield the live view, whose number is 0.
MenuTarget MenuTarget::pane(int n, QWidget* anchor) { return MenuTarget(n < 1 ? 1 : (n > 4 ? 4 : n), anchor); }

// The guarded pointer turns null when the button is destroyed, and the answer is then null as
// well.
QWidget* MenuTarget::ownerWindow() const { return anchor_ ? anchor_->window() : nullptr; }

// ---- notifications ------------------------------------------------------------

std::string MenuTarget::closeName(MenuWord word) const {
    // Live view and pane names differ in underscores and capitals, not just the number: Focus
    // gives event_SetButtonFocusStatus_Normal or, for pane 3, event_Set_ButtonFocus3_statusNormal.
    // Observers have to use the exact spelling.
    if (isLiveView()) return formatString("event_SetButton%sStatus_Normal", wordText(word));
    return formatString("event_Set_Button%s%d_statusNormal", wordText(word), pane_);
}

// paneFormat must take exactly one int: event_ChangeSS%d_Fit becomes event_ChangeSS2_Fit for pane
// 2. The live view's name is returned as it stands and is not formatted.
std::string MenuTarget::named(const char* liveView, const char* paneFormat) const {
    return isLiveView() ? std::string(liveView) : formatString(paneFormat, pane_);
}

std::string MenuTarget::toolbarClosedName() const {
    return named("event_SetButtonMenuLiveViewStatus_Normal", "event_Set_ButtonMenu%d_statusNormal");
}
std::string MenuTarget::deviceChangeName() const { return named("event_ChangeDevice_LiveView", "event_ChangeSSDevice%d"); }
std::string MenuTarget::resolutionChangeName() const {
    return named("event_ChangeDeviceFormat_LiveView", "event_ChangeSSResolution%d");
}
std::string MenuTarget::fitName() const { return named("event_MenuV_Fit", "event_ChangeSS%d_Fit"); }
std::string MenuTarget::oneByOneName() const { return named("event_MenuV_1by1", "event_ChangeSS%d_1x1"); }
std::string MenuTarget::deviceWindowClosedName() const { return named("", "event_ClosedMenuDevice%d_Window"); }
std::string MenuTarget::openImageName() const { return named("", "event_OpenImage%d"); }
std::string MenuTarget::loginThreadName() const { return named("threadName_STALogin", "threadName_Menu%dSS_STALogin"); }
QString MenuTarget::loginSegue() const {
    return QString::fromStdString(named("MenuV_STA_Login_Segue", "Menu%dSS_STA_Login_Segue"));
}

std::chrono::milliseconds MenuTarget::loginPollInterval() const {
    return isLiveView() ? std::chrono::milliseconds(500) : std::chrono::milliseconds(200);
}

// ---- member rules ------------------------------------------------------------------

bool MenuTarget::offersSelectDevice() const { return pane_ >= 2; }
bool MenuTarget::offersOpen() const { return pane_ >= 2; }
bool MenuTarget::isNetworkConnection() const { return gv().nConnectionType() != ConnectionType_USB; }

bool MenuTarget::recordingLocks() const {
    auto& g = gv();
    // Pane 1 is locked by any split-screen recording, whatever it shows; panes 2 to 4 only while
    // they stream, so a pane showing an opened image stays unlocked.
    if (isLiveView()) return g.isVideoRecording();
    if (pane_ == 1) return g.isSSVideoRecording();
    return g.isSSVideoRecording() && paneStatus() == kPaneStatusStreaming;
}

// ---- camera objects ---------------------------------------------------------------------

GlobalVar::ViewVars MenuTarget::vars() const { return gv().viewVars(pane_); }

std::shared_ptr<MyVideo2> MenuTarget::video() const { return vars().mySelectedSSVideo(); }
std::shared_ptr<UVCController> MenuTarget::uvc() const { return vars().uvcSS(); }
void MenuTarget::setUvc(std::shared_ptr<UVCController> controller) const { vars().setUvcSS(std::move(controller)); }

std::shared_ptr<R5NCOM> MenuTarget::com() const {
    // The live view's network camera is the program's one connection.
    if (isLiveView()) return R5NCOM::sharedInstance();
    return gv().paneVars(pane_).objR5N();
}

std::shared_ptr<UVCController> MenuTarget::paneUvc(int k) { return gv().paneVars(k).uvcSS(); }
int64_t MenuTarget::paneUsbChoice(int k) { return gv().paneVars(k).indexOfSelectedSSDevice(); }

// ---- device lists and choices --------------------------------------------------------------

ListOf<MyVideo2> MenuTarget::usbDevices() const { return vars().arraySSVideoDevices(); }
int64_t MenuTarget::usbChoice() const { return vars().indexOfSelectedSSDevice(); }
void MenuTarget::setUsbChoice(int64_t choice) const { vars().setIndexOfSelectedSSDevice(choice); }

ListOf<MyWiFiDevice2> MenuTarget::networkDevices() const { return vars().arraySSWiFiDevices(); }
int64_t MenuTarget::networkChoice() const { return vars().indexOfSelectedSSWiFiDevice(); }
void MenuTarget::setNetworkChoice(int64_t choice) const { vars().setIndexOfSelectedSSWiFiDevice(choice); }

// Both ways of saying none reach listAt() as -1: the live view's -1 unchanged, a pane's 0 less
// one. A pane choice of 3 is list index 2.
std::shared_ptr<MyWiFiDevice2> MenuTarget::networkDevice() const {
    // Pane choices count from 1; 0 is "Select device".
    return listAt(networkDevices(), isLiveView() ? networkChoice() : networkChoice() - 1);
}

// ---- formats --------------------------------------------------------------------------------

ListOf<MyVideoFormat2> MenuTarget::usbFormats() const { return vars().arraySSVideoFormats(); }
int64_t MenuTarget::usbFormatIndex() const { return vars().indexOfSelectedSSDeviceFormat(); }

// The index must be the format's own position in usbFormats(). The lambda refers to the parameters
// and moves format out, so it has to run once, before updateVideoChoice() returns.
void MenuTarget::setUsbFormat(int64_t index, std::shared_ptr<MyVideoFormat2> format) const {
    // The position and the record change in one step.
    vars().updateVideoChoice([&](VideoChoice& c) {
        c.formatIndex = index;
        c.format = std::move(format);
    });
}

ListOf<MyVideoFormat2> MenuTarget::networkFormats() const { return vars().arraySSWiFiFormats(); }
int64_t MenuTarget::networkFormatIndex() const { return vars().indexOfSelectedSSWiFiFormat(); }

// Serves the live view as well as the panes; for USB, ResolutionMenu changes the live view's
// format itself, together with the picture-in-picture source.
void MenuTarget::setNetworkFormat(int64_t index, std::shared_ptr<MyVideoFormat2> format) const {
    vars().updateWifiChoice([&](WiFiChoice& c) {
        c.formatIndex = index;
        c.format = std::move(format);
    });
}

// ---- picture settings ----------------------------------------------------------------------------

int64_t MenuTarget::storedLamp() const { return vars().nSSLamp(); }
void MenuTarget::setStoredLamp(int64_t level) const { vars().setNSSLamp(level); }
int64_t MenuTarget::storedRotate() const { return vars().nSSRotate(); }
void MenuTarget::setStoredRotate(int64_t rotate) const { vars().setNSSRotate(rotate); }
int64_t MenuTarget::scale() const { return vars().nPreviewStatus(); }
bool MenuTarget::freeze() const { return vars().isSSFreeze(); }

// What the live view has not: the menus' freeze flag and zoom, a pane status, an opened image.

void MenuTarget::setFreeze(bool on) const {
    // A call for the live view is dropped, although freeze() reads its flag through vars().
    if (!isLiveView()) gv().paneVars(pane_).setIsSSFreeze(on);
}

int64_t MenuTarget::paneZoom() const {
    // The live view has no such field and answers 0; a pane's 25 means 2.5.
    if (isLiveView()) return 0;
    return gv().paneVars(pane_).lSSZoom();
}

void MenuTarget::setPaneZoom(int64_t tenths) const {
    if (!isLiveView()) gv().paneVars(pane_).setLSSZoom(tenths);
}

int64_t MenuTarget::paneStatus() const {
    // Lets callers test for streaming without treating the live view apart.
    if (isLiveView()) return kPaneStatusStreaming;
    return gv().paneVars(pane_).nStatus_Preview();
}

void MenuTarget::setOpenImage(const QString& path, const QUrl& url) const {
    if (isLiveView()) return;
    // Both forms are written before openImageForPane() posts the name, so its observers find them
    // in place.
    auto p = gv().paneVars(pane_);
    p.setUrlOfOpenImage(url);
    p.setStringOfOpenImage(path);
}
