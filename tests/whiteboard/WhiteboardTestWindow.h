// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whiteboard window opened the way its mode button opens it, with fake
// microphones and the desktop seams answered by the test.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "StoryboardRegistry.h"
#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "app/Settings.h"
#include "app/WBPageKeeper.h"
#include "av/CaptureDevice.h"
#include "platform/Storyboard.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

inline void prepareWhiteboardFolders(const TempHome& home) {
    auto& g = gv();
    g.setStringOfPath_SharedPublic(home.sharedPublic());
    for (const char* sub : {"Temp", "StopMotion", "Log"}) QDir().mkpath(home.sharedPublic() + "/" + sub);
    g.setStringOfPath_SharedPublicTemp(home.sharedPublic() + "/Temp");
    g.setStringOfPath_SharedPublicStopMotion(home.sharedPublic() + "/StopMotion");
    g.setStringOfPath_Output(home.documents());
}

// Fake microphones as the device registry tells them apart.
inline CaptureDevicePtr addFakeMicrophone(const QString& id, const QString& uniqueID, const QString& name) {
    FakeCaptureDeviceSetup s;
    s.fakeID = id;
    s.uniqueID = uniqueID;
    s.localizedName = name;
    s.mediaType = MediaType::Audio;
    s.audioSampleRate = 48000;
    s.audioChannels = 2;
    return FakeCaptureBackend::addDevice(s);
}

struct WhiteboardTestWindow {
    TempHome home;
    SeamScope seams;
    QPointer<QWidget> window;
    QPointer<WhiteBoardViewController> vc;

    // `beforeOpen` runs after the folders and settings exist (fakes, settings).
    explicit WhiteboardTestWindow(const std::function<void()>& beforeOpen = {}) {
        FakeCaptureBackend::setFakesOnly(true);
        WhiteBoardViewController::setSessionWaitScale(0.01);
        prepareWhiteboardFolders(home);
        auto& g = gv();
        g.setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        g.setIndexOfSelectedWBPage(-1);
        g.setArrayWBSelectObjs(makeList<MyWBSelectObj>({}));
        g.setNMainMode(0);
        resetWBPageKeeperForTesting();  // a new lesson, even after a quit without saving
        setupSettingsPlist();
        if (beforeOpen) beforeOpen();
        registerApplicationStoryboard();
        window = Storyboard::performSegue("WhiteBoard_Segue", nullptr);
        if (window) vc = window->findChild<WhiteBoardViewController*>();
        pumpFor(20);
    }
    ~WhiteboardTestWindow() {
        if (window) window->close();
        pumpUntil([&] { return window.isNull(); }, 2000);
        FakeCaptureBackend::removeAll();
        auto& g = gv();
        g.setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        g.setIndexOfSelectedWBPage(-1);
        g.setArrayWBSelectObjs(makeList<MyWBSelectObj>({}));
        // The pages' copy is written before the home goes.
        waitForKeptWBPages();
    }
    Ui::WhiteBoardViewController* ui() const { return vc->outlets(); }
    std::shared_ptr<MyWBPageObjs> page() const { return shownWBPage(); }
    // The page indexes of the selected objects, in selection order.
    std::vector<size_t> selectedIndexes() const {
        std::vector<size_t> out;
        for (const auto& r : listItems(gv().arrayWBSelectObjs())) out.push_back(size_t(r->indexOfWBObjs));
        return out;
    }
};

// A rectangle outline object with its box as outer points and apexes.
inline std::shared_ptr<MyWBObj> makeBoxObject(double x, double y, double w, double h,
                                              int64_t type = WBObjTypeCode::SquareLine) {
    auto o = std::make_shared<MyWBObj>();
    o->nObjType = type;
    o->objColor = QColor(0, 0, 255);
    o->nObjThickness = 6;
    const Rect box = makeRect(x, y, w, h);
    o->setOuterBox(box);
    for (int k = 1; k <= 4; ++k) o->apex(k) = o->outer(k);
    return o;
}

// An asymmetric picture for turns: 200 x 100, left half red, right half blue.
inline QImage halvesPicture() {
    QImage src(200, 100, QImage::Format_RGB32);
    src.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) src.setPixel(x, y, qRgb(255, 0, 0));
    return src;
}
