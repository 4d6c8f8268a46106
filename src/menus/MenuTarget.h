// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture a camera menu serves: the live view (pane 0) or split-screen
// pane 1..4. One menu set drives every picture; everything that differs
// between the live view and the panes is answered here: which shared-state
// fields hold the picture's camera and settings, which notifications the
// menus post, and the per-member rules (pane 1 never offers "Select device"
// or Open, the live view's log texts, ...).
//
// A target also carries the button its toolbar was opened from (the live
// view's Button_Menu_LiveView, a pane's Button_MenuN): sheets and panels the
// menus open belong to that button's window, not to the pop-ups.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/GlobalVar.h"

class UVCController;
class R5NCOM;
class MyVideo2;
class MyVideoFormat2;
class MyWiFiDevice2;

// The word of a toolbar button that opens a menu, as it appears in the
// close notifications.
enum class MenuWord { Device, Resolution, Brightness, Backlight, Lamp, Focus, Zoom, Rotate };

// What a split-screen pane shows (nStatus_PreviewN).
inline constexpr int64_t kPaneStatusEmpty = 0;
inline constexpr int64_t kPaneStatusStreaming = 1;
inline constexpr int64_t kPaneStatusImage = 2;

class MenuTarget {
public:
    static MenuTarget liveView(QWidget* anchor = nullptr);
    // n outside 1..4 is taken as the nearest pane.
    static MenuTarget pane(int n, QWidget* anchor = nullptr);

    int paneNumber() const { return pane_; }  // 0 for the live view
    bool isLiveView() const { return pane_ == 0; }
    QWidget* anchor() const { return anchor_.data(); }
    // The window sheets and panels open over: the anchor's window.
    QWidget* ownerWindow() const;

    // ---- notifications
    std::string closeName(MenuWord word) const;  // "event_SetButtonLampStatus_Normal", "event_Set_ButtonLamp2_statusNormal"
    std::string toolbarClosedName() const;       // the menu button of the view or pane back to normal
    std::string deviceChangeName() const;
    std::string resolutionChangeName() const;
    std::string fitName() const;
    std::string oneByOneName() const;
    std::string deviceWindowClosedName() const;  // panes: the split screen has switched the pane
    std::string openImageName() const;           // panes

    // ---- station-mode login
    std::string loginThreadName() const;
    QString loginSegue() const;
    std::chrono::milliseconds loginPollInterval() const;

    // ---- member rules
    bool offersSelectDevice() const;   // panes 2..4: item 0 "Select device"
    bool offersOpen() const;           // panes 2..4: Open on an empty pane
    bool isNetworkConnection() const;  // any connection type but USB
    // Device, Resolution, Freeze Video and Rotate locked while recording.
    bool recordingLocks() const;
    bool repeatsUsbChanges() const { return !isLiveView(); }

    // ---- the picture's camera
    std::shared_ptr<MyVideo2> video() const;
    std::shared_ptr<UVCController> uvc() const;
    void setUvc(std::shared_ptr<UVCController> controller) const;
    std::shared_ptr<R5NCOM> com() const;
    // Pane k's controller (k 1..4), for the repetition of USB changes.
    static std::shared_ptr<UVCController> paneUvc(int k);
    static int64_t paneUsbChoice(int k);

    // ---- device lists and choices (the live view 0-based with -1 for
    // none, panes 1-based with 0 for none)
    ListOf<MyVideo2> usbDevices() const;
    int64_t usbChoice() const;
    void setUsbChoice(int64_t choice) const;
    ListOf<MyWiFiDevice2> networkDevices() const;
    int64_t networkChoice() const;
    void setNetworkChoice(int64_t choice) const;
    std::shared_ptr<MyWiFiDevice2> networkDevice() const;  // the record of the network choice

    // ---- formats
    ListOf<MyVideoFormat2> usbFormats() const;
    int64_t usbFormatIndex() const;
    void setUsbFormat(int64_t index, std::shared_ptr<MyVideoFormat2> format) const;
    ListOf<MyVideoFormat2> networkFormats() const;
    int64_t networkFormatIndex() const;
    void setNetworkFormat(int64_t index, std::shared_ptr<MyVideoFormat2> format) const;

    // ---- picture settings
    int64_t storedLamp() const;
    void setStoredLamp(int64_t level) const;
    int64_t storedRotate() const;
    void setStoredRotate(int64_t rotate) const;
    int64_t scale() const;  // PreviewScale
    bool freeze() const;
    void setFreeze(bool on) const;  // panes; the live view's flag belongs to the live view
    int64_t paneZoom() const;       // panes, in tenths
    void setPaneZoom(int64_t tenths) const;
    int64_t paneStatus() const;     // panes; the live view counts as streaming
    void setOpenImage(const QString& path, const QUrl& url) const;

private:
    MenuTarget(int pane, QWidget* anchor) : pane_(pane), anchor_(anchor) {}
    // The live view's name, or the pane's from a format with one %d.
    std::string named(const char* liveView, const char* paneFormat) const;
    // The picture's values, the live view's under the panes' names.
    GlobalVar::ViewVars vars() const;
    int pane_ = 0;
    QPointer<QWidget> anchor_;
};
