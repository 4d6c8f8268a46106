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

MenuTarget MenuTarget::pane(int n, QWidget* anchor) { return MenuTarget(n < 1 ? 1 : (n > 4 ? 4 : n), anchor); }

QWidget* MenuTarget::ownerWindow() const { return anchor_ ? anchor_->window() : nullptr; }

// ---- notifications ------------------------------------------------------------

std::string MenuTarget::closeName(MenuWord word) const {
    if (isLiveView()) return formatString("event_SetButton%sStatus_Normal", wordText(word));
    return formatString("event_Set_Button%s%d_statusNormal", wordText(word), pane_);
}

std::string MenuTarget::toolbarClosedName() const {
    if (isLiveView()) return "event_SetButtonMenuLiveViewStatus_Normal";
    return formatString("event_Set_ButtonMenu%d_statusNormal", pane_);
}

std::string MenuTarget::deviceChangeName() const {
    return isLiveView() ? std::string("event_ChangeDevice_LiveView") : formatString("event_ChangeSSDevice%d", pane_);
}

std::string MenuTarget::resolutionChangeName() const {
    return isLiveView() ? std::string("event_ChangeDeviceFormat_LiveView")
                        : formatString("event_ChangeSSResolution%d", pane_);
}

std::string MenuTarget::fitName() const {
    return isLiveView() ? std::string("event_MenuV_Fit") : formatString("event_ChangeSS%d_Fit", pane_);
}

std::string MenuTarget::oneByOneName() const {
    return isLiveView() ? std::string("event_MenuV_1by1") : formatString("event_ChangeSS%d_1x1", pane_);
}

std::string MenuTarget::deviceWindowClosedName() const {
    return isLiveView() ? std::string() : formatString("event_ClosedMenuDevice%d_Window", pane_);
}

std::string MenuTarget::openImageName() const {
    return isLiveView() ? std::string() : formatString("event_OpenImage%d", pane_);
}

std::string MenuTarget::loginThreadName() const {
    return isLiveView() ? std::string("threadName_STALogin") : formatString("threadName_Menu%dSS_STALogin", pane_);
}

QString MenuTarget::loginSegue() const {
    return isLiveView() ? QStringLiteral("MenuV_STA_Login_Segue") : QStringLiteral("Menu%1SS_STA_Login_Segue").arg(pane_);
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
    if (isLiveView()) return g.isVideoRecording();
    if (pane_ == 1) return g.isSSVideoRecording();
    return g.isSSVideoRecording() && paneStatus() == kPaneStatusStreaming;
}

// ---- camera objects ---------------------------------------------------------------------

std::shared_ptr<MyVideo2> MenuTarget::video() const {
    if (isLiveView()) return gv().mySelectedVideo_LiveView();
    return gv().paneVars(pane_).mySelectedSSVideo();
}

std::shared_ptr<UVCController> MenuTarget::uvc() const {
    if (isLiveView()) return gv().uvcSelectedVideo_LiveView();
    return gv().paneVars(pane_).uvcSS();
}

void MenuTarget::setUvc(std::shared_ptr<UVCController> controller) const {
    if (isLiveView())
        gv().setUvcSelectedVideo_LiveView(std::move(controller));
    else
        gv().paneVars(pane_).setUvcSS(std::move(controller));
}

std::shared_ptr<R5NCOM> MenuTarget::com() const {
    if (isLiveView()) return R5NCOM::sharedInstance();
    return gv().paneVars(pane_).objR5N();
}

std::shared_ptr<UVCController> MenuTarget::paneUvc(int k) { return gv().paneVars(k).uvcSS(); }
int64_t MenuTarget::paneUsbChoice(int k) { return gv().paneVars(k).indexOfSelectedSSDevice(); }

// ---- device lists and choices --------------------------------------------------------------

ListOf<MyVideo2> MenuTarget::usbDevices() const {
    return isLiveView() ? gv().arrayVideo_LiveView() : gv().arraySSVideoDevices();
}

int64_t MenuTarget::usbChoice() const {
    if (isLiveView()) return gv().indexOfSelectedVideo_LiveView();
    return gv().paneVars(pane_).indexOfSelectedSSDevice();
}

void MenuTarget::setUsbChoice(int64_t choice) const {
    if (isLiveView())
        gv().setIndexOfSelectedVideo_LiveView(choice);
    else
        gv().paneVars(pane_).setIndexOfSelectedSSDevice(choice);
}

ListOf<MyWiFiDevice2> MenuTarget::networkDevices() const {
    return isLiveView() ? gv().arrayWiFiDev_LiveView() : gv().arraySSWiFiDevices();
}

int64_t MenuTarget::networkChoice() const {
    if (isLiveView()) return gv().indexOfSelectedWiFiDev_LiveView();
    return gv().paneVars(pane_).indexOfSelectedSSWiFiDevice();
}

void MenuTarget::setNetworkChoice(int64_t choice) const {
    if (isLiveView())
        gv().setIndexOfSelectedWiFiDev_LiveView(choice);
    else
        gv().paneVars(pane_).setIndexOfSelectedSSWiFiDevice(choice);
}

std::shared_ptr<MyWiFiDevice2> MenuTarget::networkDevice() const {
    // Pane choices count from 1; 0 is "Select device".
    return listAt(networkDevices(), isLiveView() ? networkChoice() : networkChoice() - 1);
}

// ---- formats --------------------------------------------------------------------------------

ListOf<MyVideoFormat2> MenuTarget::usbFormats() const {
    if (isLiveView()) return gv().arrayMySelectedVideoFormats_LiveView();
    return gv().paneVars(pane_).arraySSVideoFormats();
}

int64_t MenuTarget::usbFormatIndex() const {
    if (isLiveView()) return gv().indexOfSelectedVideoFormat_LiveView();
    return gv().paneVars(pane_).indexOfSelectedSSDeviceFormat();
}

void MenuTarget::setUsbFormat(int64_t index, std::shared_ptr<MyVideoFormat2> format) const {
    // The position and the record change in one step.
    if (isLiveView()) {
        gv().updateLiveViewSources([&](LiveViewSources& s) {
            s.video.formatIndex = index;
            s.video.format = std::move(format);
        });
        return;
    }
    gv().updateSSSources([&](SSSources& s) {
        s.pane[pane_ - 1].video.formatIndex = index;
        s.pane[pane_ - 1].video.format = std::move(format);
    });
}

ListOf<MyVideoFormat2> MenuTarget::networkFormats() const {
    if (isLiveView()) return gv().arrayMySelectedWiFiDevFormats_LiveView();
    return gv().paneVars(pane_).arraySSWiFiFormats();
}

int64_t MenuTarget::networkFormatIndex() const {
    if (isLiveView()) return gv().indexOfSelectedWiFiDevFormat_LiveView();
    return gv().paneVars(pane_).indexOfSelectedSSWiFiFormat();
}

void MenuTarget::setNetworkFormat(int64_t index, std::shared_ptr<MyVideoFormat2> format) const {
    if (isLiveView()) {
        gv().updateLiveViewSources([&](LiveViewSources& s) {
            s.wifi.formatIndex = index;
            s.wifi.format = std::move(format);
        });
        return;
    }
    gv().updateSSSources([&](SSSources& s) {
        s.pane[pane_ - 1].wifi.formatIndex = index;
        s.pane[pane_ - 1].wifi.format = std::move(format);
    });
}

// ---- picture settings ----------------------------------------------------------------------------

int64_t MenuTarget::storedLamp() const {
    if (isLiveView()) return gv().indexOfSelectedLamp_LiveView();
    return gv().paneVars(pane_).nSSLamp();
}

void MenuTarget::setStoredLamp(int64_t level) const {
    if (isLiveView())
        gv().setIndexOfSelectedLamp_LiveView(level);
    else
        gv().paneVars(pane_).setNSSLamp(level);
}

int64_t MenuTarget::storedRotate() const {
    if (isLiveView()) return gv().indexOfSelectedRotate_LiveView();
    return gv().paneVars(pane_).nSSRotate();
}

void MenuTarget::setStoredRotate(int64_t rotate) const {
    if (isLiveView())
        gv().setIndexOfSelectedRotate_LiveView(rotate);
    else
        gv().paneVars(pane_).setNSSRotate(rotate);
}

int64_t MenuTarget::scale() const {
    if (isLiveView()) return gv().nPreviewStatus_LiveView();
    return gv().paneVars(pane_).nPreviewStatus();
}

bool MenuTarget::freeze() const {
    if (isLiveView()) return gv().isEnable_FreezeLiveVideo_LiveView();
    return gv().paneVars(pane_).isSSFreeze();
}

void MenuTarget::setFreeze(bool on) const {
    if (!isLiveView()) gv().paneVars(pane_).setIsSSFreeze(on);
}

int64_t MenuTarget::paneZoom() const {
    if (isLiveView()) return 0;
    return gv().paneVars(pane_).lSSZoom();
}

void MenuTarget::setPaneZoom(int64_t tenths) const {
    if (!isLiveView()) gv().paneVars(pane_).setLSSZoom(tenths);
}

int64_t MenuTarget::paneStatus() const {
    if (isLiveView()) return kPaneStatusStreaming;
    return gv().paneVars(pane_).nStatus_Preview();
}

void MenuTarget::setOpenImage(const QString& path, const QUrl& url) const {
    if (isLiveView()) return;
    auto p = gv().paneVars(pane_);
    p.setUrlOfOpenImage(url);
    p.setStringOfOpenImage(path);
}
