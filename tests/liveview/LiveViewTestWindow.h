// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A live-view window opened the way the start-up opens it, for the suites
// of this folder that drive the whole window with fake cameras.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "StoryboardRegistry.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "devices/MyVideo2.h"
#include "devices/DeviceType.h"
#include "liveview/MainViewController.h"
#include "menus/CameraToolbar.h"
#include "av/CaptureDevice.h"
#include "av/CaptureSession.h"
#include "platform/Storyboard.h"
#include "support/BarButtonClick.h"
#include "support/TestUtil.h"


// The folders the start-up would have made, inside the test's home.
inline void prepareLiveViewFolders(const TempHome& home) {
    auto& g = gv();
    g.setStringOfPath_SharedPublic(home.sharedPublic());
    for (const char* sub : {"Temp", "StopMotion", "Log"}) QDir().mkpath(home.sharedPublic() + "/" + sub);
    g.setStringOfPath_SharedPublicTemp(home.sharedPublic() + "/Temp");
    g.setStringOfPath_SharedPublicStopMotion(home.sharedPublic() + "/StopMotion");
    g.setStringOfPath_Output(home.documents());
}

// The device registry's record of a fake USB camera, as discovery makes it.
inline std::shared_ptr<MyVideo2> cameraRecord(const CaptureDevicePtr& dev, const QString& family = "Invalid",
                                              int defW = 0, int defH = 0) {
    auto v = std::make_shared<MyVideo2>();
    v->strLocalizedName_Video = dev->localizedName;
    v->strUniqueID = dev->uniqueID;
    v->device = dev;
    v->strEU_Class = family;
    v->nDeviceType = DeviceType_Other;
    v->nDefaultResolutionWidth = defW;
    v->nDefaultResolutionHeight = defH;
    v->indexOfDetectAudioDevices = -1;
    return v;
}

// That camera as the live view's only one, chosen.
inline void selectCamera(const std::shared_ptr<MyVideo2>& v) {
    auto& g = gv();
    g.setArrayVideo_LiveView(makeList<MyVideo2>({v}));
    g.setIndexOfSelectedVideo_LiveView(0);
    g.setMySelectedVideo_LiveView(v);
}

// The camera's size of the picture the live view showed last.
inline cv::Size shownFrameSize(MainViewController* vc) {
    std::lock_guard l(vc->lock());
    return vc->lastShownFrameSize_;
}

// The device search an unplug opens, as a plain window over the live view's.
inline void standInSearchSheet() {
    Storyboard::registerSegue(
        "FindDevices_Segue",
        [](QWidget* sender) -> QWidget* {
            auto* w = new QWidget(sender ? sender->window() : nullptr, Qt::Window);
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        },
        Storyboard::Presentation::Sheet);
}

struct LiveViewTestWindow {
    TempHome home;
    QPointer<QWidget> window;
    QPointer<MainViewController> vc;
    // `beforeLoad` runs once the folders exist, before the window loads.
    explicit LiveViewTestWindow(const std::function<void(const TempHome&)>& beforeLoad = {}) {
        FakeCaptureBackend::setFakesOnly(true);
        prepareLiveViewFolders(home);
        if (beforeLoad) beforeLoad(home);
        auto& g = gv();
        g.setNConnectionType(-1);
        g.setIndexOfSelectedVideo_LiveView(-1);
        g.setIndexOfSelectedVideo_LiveViewPIP(-1);
        g.setIndexOfSelectedRotate_LiveView(0);
        setupSettingsPlist();
        registerApplicationStoryboard();
        window = Storyboard::performSegue("Main_Segue", nullptr);
        if (window) vc = window->findChild<MainViewController*>();
        pumpFor(20);
    }
    ~LiveViewTestWindow() {
        if (window) window->close();
        pumpUntil([&] { return window.isNull(); }, 2000);
        FakeCaptureBackend::removeAll();
    }
    template <class T>
    T* outlet(const char* name) const {
        return vc->findChild<T*>(name);
    }
};

// The window of the camera menu's pop-up, while one is shown.
inline QWidget* shownCameraMenu() {
    for (QWidget* t : QApplication::topLevelWidgets())
        for (CameraToolbar* toolbar : t->findChildren<CameraToolbar*>())
            if (toolbar->isVisible()) return toolbar->window();
    return nullptr;
}
