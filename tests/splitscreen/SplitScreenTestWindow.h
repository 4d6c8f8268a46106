// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A split-screen window opened the way the live view's mode button opens
// it. The search sheet is a stand-in that counts its openings and does what
// the test tells it (by default nothing).

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "StoryboardRegistry.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/Alerts.h"
#include "av/CaptureDevice.h"
#include "platform/HandOffClock.h"
#include "platform/Storyboard.h"
#include "splitscreen/SplitScreenViewController.h"
#include "support/CameraQueues.h"
#include "support/TestUtil.h"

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
    Alert at(size_t i) {
        std::lock_guard l(m);
        return alerts.at(i);
    }
};

// Sends a real drop event carrying these URLs; true when the view accepted it.
inline bool dropOn(QWidget* view, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // As a drag delivers it: entering first, then the drop.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDropEvent e(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    e.setAccepted(false);
    QApplication::sendEvent(view, &e);
    return e.isAccepted();
}

inline std::shared_ptr<MyWiFiDevice2> networkCamera(const QString& ip, const QString& name = "SimCam") {
    auto d = std::make_shared<MyWiFiDevice2>();
    d->str_ip_address = ip;
    d->str_devname = name;
    return d;
}

struct SplitWindowSetup {
    int32_t connectionType = -1;
    std::vector<std::shared_ptr<MyWiFiDevice2>> networkCameras;
    int64_t chosenNetworkCamera = -1;  // indexOfSelectedSSWiFiDetect
    int64_t liveViewNetworkCamera = -1;  // indexOfSelectedWiFiDev_LiveView
    double handOffTimeScale = 0.1;
    QString liveViewResolution;  // the remembered resolution pane 1 asks its network camera for
    // The stand-in search sheet opens as a window-modal window; without, it is
    // only counted, and the window takes the pointer as once the sheet is done.
    bool sheetWindow = true;
};

// A window that takes the pointer at once: its search sheet only counted.
inline SplitWindowSetup withoutSheetWindow() {
    SplitWindowSetup s;
    s.sheetWindow = false;
    return s;
}

struct SplitWindow {
    TempHome home;
    QPointer<QWidget> window;
    QPointer<SplitScreenViewController> vc;
    std::shared_ptr<RecordingPresenter> alerts = std::make_shared<RecordingPresenter>();
    static inline std::atomic<int> sheets{0};
    static inline std::function<void()> onSheet;  // what the stand-in sheet does when it opens

    explicit SplitWindow(const SplitWindowSetup& s = {}) {
        FakeCaptureBackend::setFakesOnly(true);
        setHandOffTimeScale(s.handOffTimeScale);
        setAlertPresenter(alerts);
        auto& g = gv();
        g.setStringOfPath_SharedPublic(home.sharedPublic());
        for (const char* sub : {"Temp", "StopMotion", "Log"}) QDir().mkpath(home.sharedPublic() + "/" + sub);
        g.setStringOfPath_SharedPublicTemp(home.sharedPublic() + "/Temp");
        g.setStringOfPath_Output(home.documents());
        setupSettingsPlist();
        g.setNConnectionType(s.connectionType);
        if (!s.liveViewResolution.isEmpty()) g.setStrApp_LiveView_Resolution(s.liveViewResolution);
        g.setIsFindDevicesFinish(false);
        g.setIndexOfSelectedSSWiFiDetect(s.chosenNetworkCamera);
        g.setIndexOfSelectedWiFiDev_LiveView(s.liveViewNetworkCamera);
        g.setMySelectedSSWiFiDevice1(nullptr);
        auto registry = FindMyDevice2::sharedInstance();
        registry->clearDetectUSBDevices();
        registry->setArrayDetectWiFiDevices(makeList<MyWiFiDevice2>(s.networkCameras));
        registerApplicationStoryboard();
        sheets = 0;
        Storyboard::registerSegue(
            "FindDevices2_Segue",
            [window = s.sheetWindow](QWidget* sender) -> QWidget* {
                ++sheets;
                if (!window) {
                    if (onSheet) onSheet();
                    return nullptr;
                }
                auto* w = new QWidget(sender ? sender->window() : nullptr, Qt::Window);
                w->setAttribute(Qt::WA_DeleteOnClose);
                if (onSheet) onSheet();
                return w;
            },
            Storyboard::Presentation::Sheet);
        window = Storyboard::performSegue("SplitScreen_Segue", nullptr);
        if (window) vc = window->findChild<SplitScreenViewController*>();
    }
    ~SplitWindow() {
        if (window) window->close();
        pumpUntil([&] { return window.isNull(); }, 3000);
        onSheet = nullptr;
        FindMyDevice2::sharedInstance()->clearDetectWiFiDevices();
        FakeCaptureBackend::removeAll();
        setAlertPresenter(nullptr);
        setHandOffTimeScale(1.0);
    }
    template <class T>
    T* outlet(const char* name) const {
        return vc->findChild<T*>(name);
    }
};
