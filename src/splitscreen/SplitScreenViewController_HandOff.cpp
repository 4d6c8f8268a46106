// SPDX-License-Identifier: GPL-3.0-or-later
// The discovery hand-off of the split screen: the thread that opens the
// search sheet, the waiting thread that fills pane 1 once discovery is
// marked finished, the access-point check, and the device lists the pane
// menus and starters index.

#include "app/GlobalVar.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/ConnectionErrorAlert.h"
#include "devices/DeviceType.h"
#include "devices/FindMyDevice2.h"
#include "platform/Dispatch.h"
#include "platform/HandOffClock.h"
#include "platform/Storyboard.h"
#include "platform/SysLog.h"
#include "splitscreen/SplitScreenViewController.h"

namespace {
using VC = SplitScreenViewController;
using Link = VC::Link;

// Waits, before the hand-off scale of tests.
constexpr int kDisplaySheetDelayMs = 500;
// A waiting thread that has been replaced notices it within about this time, since it looks at its
// number once per poll.
constexpr int kFinishPollMs = 500;
constexpr int kAfterFinishMs = 1000;
constexpr int kBeforeAPPollsMs = 2000;
constexpr int kAPPollMs = 1000;
// With these values the access-point check gives up after about 2000 + 10 * 1000 = 12000 ms, plus
// the time the status calls themselves take.
constexpr int kAPPolls = 10;

// Called from the waiting thread, so the widgets are touched only inside the block handed to
// onMain.
void disconnectedLook(const std::shared_ptr<Link>& link) {
    link->onMain([](VC& vc) {
        vc.display_LSide_DeviceDisconnect();
        vc.disable_Most_Buttons_LSide();
        vc.disable_MenuButton();
        vc.disable_ViewBSide();
    });
}

void connectedLook(const std::shared_ptr<Link>& link) {
    link->onMain([](VC& vc) {
        vc.display_LSide_DeviceConnect();
        vc.enable_Most_Buttons_LSide();
        vc.enable_MenuButton();
        vc.enable_ViewBSide();
    });
}

// Pane 1 takes the network camera at the chosen position; the other panes
// lose theirs and every format choice is cleared, in one step.
void assignNetworkPaneOne(int64_t chosen) {
    auto& g = gv();
    QString address;
    g.updateSSSources([&](SSSources& s) {
        for (int i = 0; i < 4; ++i) {
            WiFiChoice& c = s.pane[i].wifi;
            // deviceIndex counts from one and 0 means no camera: a chosen position of 2 is stored
            // as 3, and the lookup below subtracts 1 again to reach list entry 2.
            c.deviceIndex = i == 0 ? chosen + 1 : 0;
            c.formatIndex = -1;
        }
        WiFiChoice& one = s.pane[0].wifi;
        one.device = listAt(s.wifiDevices, one.deviceIndex - 1);
        if (one.device) address = one.device->str_ip_address;
    });
    // The address stays empty when the position names no device, so pane 1 then loses its old
    // address as the other three do.
    g.setStringOfSSConnectDeviceIP1(address);
    g.setStringOfSSConnectDeviceIP2(QString(""));
    g.setStringOfSSConnectDeviceIP3(QString(""));
    g.setStringOfSSConnectDeviceIP4(QString(""));
}

// Puts the window into a waiting look, starts the query on a thread of its own and polls the
// shared R5NCOM for its status. Pane 1 is started on status 1 only. The number is the one this
// waiting thread took, and it decides whether the thread may still act.
void handOffAccessPoint(const std::shared_ptr<Link>& link, uint64_t number) {
    auto& g = gv();
    const int64_t chosen = g.indexOfSelectedSSWiFiDetect();
    // A negative position means that nothing was chosen in the sheet.
    if (chosen < 0) return disconnectedLook(link);
    SysLogf("< AP select device:%d >", int(chosen));
    link->onMain([](VC& vc) {
        vc.display_LSide_DeviceDisconnect();
        vc.disable_Most_Buttons_LSide();
        vc.disable_MenuButton();
        vc.disable_ViewBSide();
        vc.func_Display_ProgressIndicatorWaiting(1);
    });
    // The list has to be rebuilt before it is indexed, because the chosen position refers to the
    // cameras the search has just found.
    VC::generateSSWiFiDevicesList_fromFindMyDevice2();
    const auto dev = listAt(g.arraySSWiFiDevices(), chosen);
    if (!dev) {
        // A choice beyond the list names no camera.
        link->onMain([](VC& vc) { vc.func_Hidden_ProgressIndicatorWaiting(1); });
        return disconnectedLook(link);
    }
    // Must be set before the thread below starts: threadFunc_CheckCorrectAPConnect reads the
    // camera's address from here, and the failure alert later takes its name from it.
    g.setMySelectedSSWiFiDevice1(dev);
    SysLogf("< SS1:%s, IP:%s >", qPrintable(dev->str_devname), qPrintable(dev->str_ip_address));
    // The request has its own time-out; nobody waits for this thread.
    startNamedThread("threadName_CheckCorrectAPConnect", [] { VC::threadFunc_CheckCorrectAPConnect(); });
    handOffSleepMs(kBeforeAPPollsMs);
    // All bits set is neither 0 nor 1, so without an answer the loop uses up its polls and ends in
    // the failure branch. The log casts the value back and prints it as -1.
    uint64_t status = uint64_t(-1);
    for (int i = 0; i < kAPPolls; ++i) {
        handOffSleepMs(kAPPollMs);
        // A replaced waiter leaves without touching the window or the sources, which now belong to
        // the newer thread.
        if (!link->isCurrentWaiter(number)) return;
        status = uint64_t(R5NCOM::sharedInstance()->GetAPQueryAllStatus());
        SysLogf("< Check AP connection #%d: %ld >", i, long(int64_t(status)));
        // Both values end the polling, but 0 is handled below like no answer at all.
        if (status == 0 || status == 1) break;
    }
    // Asked again because a restart may have come during the last status call, after the check
    // inside the loop.
    if (!link->isCurrentWaiter(number)) return;
    link->onMain([](VC& vc) { vc.func_Hidden_ProgressIndicatorWaiting(1); });
    if (status == 1) {
        connectedLook(link);
        // The choice has to be stored before the start, since startRunning_WiFi_RTSP_SS takes its
        // device from it and returns when there is none.
        assignNetworkPaneOne(chosen);
        link->onMain([](VC& vc) { vc.startRunning_WiFi_RTSP1_SS(); });
        return;
    }
    disconnectedLook(link);
    link->onMain([](VC& vc) { vc.func_CheckAPConnect_UnknowDevice(); });
}

// Unlike the access-point case, nothing is queried or polled here, so the hand-off follows at once
// and needs no waiter number.
void handOffStation(const std::shared_ptr<Link>& link) {
    auto& g = gv();
    const int64_t chosen = g.indexOfSelectedSSWiFiDetect();
    if (chosen < 0) {
        SysLog("< no select device, or close >");
        return disconnectedLook(link);
    }
    SysLogf("< STA select device:%d >", int(chosen));
    VC::generateSSWiFiDevicesList_fromFindMyDevice2();
    // A choice beyond the list names no camera.
    if (!listAt(g.arraySSWiFiDevices(), chosen)) return disconnectedLook(link);
    connectedLook(link);
    assignNetworkPaneOne(chosen);
    link->onMain([](VC& vc) { vc.startRunning_WiFi_RTSP1_SS(); });
}

void handOffUSB(const std::shared_ptr<Link>& link) {
    auto& g = gv();
    auto registry = FindMyDevice2::sharedInstance();
    if (listCount(registry->arrayDetectVideoDevices()) == 0 || !registry->hasSupportBuiltInDevice())
        return disconnectedLook(link);
    // The remaining left-side buttons are left out here: whether they are enabled depends on the
    // camera choice made below.
    link->onMain([](VC& vc) {
        vc.display_LSide_DeviceConnect();
        vc.enable_MenuButton();
        vc.enable_ViewBSide();
    });
    // Fills the shared device lists as well as returning the choice, so it has to run before the
    // indexes are stored.
    const VC::PaneOneChoice choice = VC::generateSSDevicesList_fromFindMyDevice2();
    // The choice is captured by value, so the block holds its own copy when it runs on the main
    // thread.
    link->onMain([choice](VC& vc) {
        vc.isSupportBuiltInUVC = choice.isSupportBuiltInUVC;
        vc.indexOf1stBuiltInUVC = choice.indexOf1stBuiltInUVC;
        vc.isIncludeBuiltInMic = choice.isIncludeBuiltInMic;
        vc.indexOfMic = choice.indexOfMic;
    });
    g.updateSSSources([&](SSSources& s) {
        // The camera index becomes one-based, so list entry 0 is stored as 1 and 0 means no
        // camera. The microphone index below stays zero-based and is left alone when the list is
        // empty.
        s.pane[0].video.deviceIndex = choice.isSupportBuiltInUVC ? choice.indexOf1stBuiltInUVC + 1 : 0;
        if (listCount(s.audio.devices) > 0) s.audio.deviceIndex = choice.indexOfMic;
    });
    if (choice.isSupportBuiltInUVC) {
        link->onMain([](VC& vc) { vc.enable_Most_Buttons_LSide(); });
        link->onMain([](VC& vc) { vc.startRunning_AVFoundation1_SS(); });
    } else {
        link->onMain([](VC& vc) { vc.disable_Most_Buttons_LSide(); });
    }
}

// The connection type is read only now, after discovery has finished, so a type picked while the
// sheet was open counts.
void handOff(const std::shared_ptr<Link>& link, uint64_t number) {
    switch (gv().nConnectionType()) {
        case ConnectionType_WiFiAP: return handOffAccessPoint(link, number);
        case ConnectionType_WiFiSTA: return handOffStation(link);
        case ConnectionType_USB: return handOffUSB(link);
        default: return;  // no type chosen yet
    }
}
}  // namespace

// Stricter than a look at the device type: a supported camera counts only if UVCController can
// also open it. The search stops at the first one that passes.
bool SplitScreenViewController::recheck_DetectedVideoDevices_hasSupportBuiltInDevice() {
    for (const auto& v : listItems(FindMyDevice2::sharedInstance()->arrayDetectVideoDevices())) {
        if (!v || v->nDeviceType != DeviceType_Supported) continue;
        if (UVCController::canOpenDeviceIDString(v->strUniqueID)) return true;
    }
    return false;
}

// Works on the two lists alone. Example: with an unsupported camera at 0, a supported one at 1
// whose audio index is 2, and three microphones, the result is camera 1 and microphone 2. With
// only two microphones, index 2 is out of range and the computer's own microphone is looked for
// instead.
SplitScreenViewController::PaneOneChoice SplitScreenViewController::choosePaneOneDevices(
    const std::vector<std::shared_ptr<MyVideo2>>& cameras, const std::vector<std::shared_ptr<MyAudio2>>& mics) {
    PaneOneChoice choice;
    bool ownMicFound = false;
    for (size_t i = 0; i < cameras.size(); ++i) {
        const auto& c = cameras[i];
        // The first supported camera wins; once the flag is set, later entries are skipped.
        if (choice.isSupportBuiltInUVC || !c || c->nDeviceType != DeviceType_Supported) continue;
        choice.isSupportBuiltInUVC = true;
        choice.indexOf1stBuiltInUVC = int64_t(i);
        choice.isIncludeBuiltInMic = c->isInclude_Audio;
        // The camera's own microphone, when the search found it.
        ownMicFound = c->isInclude_Audio && c->indexOfDetectAudioDevices >= 0 &&
                      size_t(c->indexOfDetectAudioDevices) < mics.size();
        if (ownMicFound) choice.indexOfMic = c->indexOfDetectAudioDevices;
    }
    // Else the last of the computer's own microphones, else the first.
    for (size_t i = 0; i < mics.size(); ++i)
        if (!ownMicFound && mics[i] && mics[i]->isSystemBuiltInMic) choice.indexOfMic = int64_t(i);
    return choice;
}

SplitScreenViewController::PaneOneChoice SplitScreenViewController::generateSSDevicesList_fromFindMyDevice2() {
    auto& g = gv();
    std::vector<std::shared_ptr<MyVideo2>> cameras;
    std::vector<std::shared_ptr<MyAudio2>> mics;
    if (g.nConnectionType() == ConnectionType_USB) {
        auto registry = FindMyDevice2::sharedInstance();
        cameras = listItems(registry->arrayDetectVideoDevices());
        mics = listItems(registry->arrayDetectAudioDevices());
    }
    // The choice must be made before the vectors are moved into the shared lists below.
    const PaneOneChoice choice = choosePaneOneDevices(cameras, mics);
    g.updateSSSources([&](SSSources& s) {
        s.videoDevices = makeList<MyVideo2>(std::move(cameras));
        s.audio.devices = makeList<MyAudio2>(std::move(mics));
    });
    return choice;
}

// For any connection type other than the two WiFi ones an empty list is stored, so no old camera
// can be found at a chosen position.
void SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2() {
    auto& g = gv();
    std::vector<std::shared_ptr<MyWiFiDevice2>> cameras;
    const int32_t type = g.nConnectionType();
    if (type == ConnectionType_WiFiAP || type == ConnectionType_WiFiSTA)
        cameras = listItems(FindMyDevice2::sharedInstance()->arrayDetectWiFiDevices());
    g.setArraySSWiFiDevices(makeList<MyWiFiDevice2>(std::move(cameras)));
}

void SplitScreenViewController::startDiscoveryThreads() {
    startDisplayThread();
    startWaitingThread();
}

void SplitScreenViewController::startDisplayThread() {
    // The thread keeps the link rather than the view, and the block receives the view from the
    // link.
    startNamedThread("threadName_DisplayFindDevices2UI", [link = link_] {
        handOffSleepMs(kDisplaySheetDelayMs);
        link->onMain([](VC& vc) { vc.displayFindDevices2UI(); });
    });
}

void SplitScreenViewController::startWaitingThread() {
    // Taken before the thread starts, so an earlier waiter loses its turn as soon as this method
    // is called.
    const uint64_t number = link_->takeWaitingNumber();
    startNamedThread("threadName_WaitingFinish_FindDevices2", [link = link_, number] {
        while (!gv().isFindDevicesFinish()) {
            if (!link->isCurrentWaiter(number)) return;
            handOffSleepMs(kFinishPollMs);
        }
        // Needed even after the loop, whose own check is never reached when the finish flag is
        // already set at the first look.
        if (!link->isCurrentWaiter(number)) return;
        handOffSleepMs(kAfterFinishMs);
        // A restart while this one waited leaves the hand-off to the newer thread.
        if (!link->isCurrentWaiter(number)) return;
        handOff(link, number);
    });
}

void SplitScreenViewController::displayFindDevices2UI() { Storyboard::performSegue("FindDevices2_Segue", this); }

// Runs on its own thread. The address goes into the shared R5NCOM before the query, and
// handOffAccessPoint reads the status from that same object. With no selected device the address
// is left as it was.
void SplitScreenViewController::threadFunc_CheckCorrectAPConnect() {
    auto com = R5NCOM::sharedInstance();
    if (const auto dev = gv().mySelectedSSWiFiDevice1()) com->setStr_ip_address(dev->str_ip_address);
    com->AP_QueryAll();
}

void SplitScreenViewController::func_CheckAPConnect_UnknowDevice() {
    const auto dev = gv().mySelectedSSWiFiDevice1();
    showConnectionErrorAlert(dev ? dev->str_devname : QString(), window());
}
