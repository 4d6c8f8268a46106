// SPDX-License-Identifier: GPL-3.0-or-later
// The discovery hand-off: at load, decide whether the device search sheet
// opens; a waiting thread takes over once discovery is finished, picks the
// camera (and for USB the picture-in-picture camera and the microphone), sets
// the look of the controls and starts the picture.

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/GlobalVar.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/ConnectionErrorAlert.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyWiFiDevice2.h"
#include "liveview/MainViewController.h"
#include "platform/Dispatch.h"
#include "platform/HandOffClock.h"
#include "platform/Storyboard.h"
#include "platform/SysLog.h"
#include "platform/ViewLink.h"

// What the worker threads hold: the view while it lives and the number of
// the one waiting thread allowed to act.
struct MainViewController::HandOffLink : ViewLink<MainViewController> {
    using ViewLink::ViewLink;
    void handOff(uint64_t generation);
    void disconnectedLook();
    void networkLook();
};

// The link type is complete only in this source file; code that holds just a pointer to it can
// reach the main thread through here.
bool MainViewController::HandOffLink_onMain(const std::shared_ptr<HandOffLink>& link,
                                              const std::function<void(MainViewController&)>& fn) {
    return link->onMain(fn);
}

namespace {
// Every wait in this file goes through the hand-off clock, whose scale setHandOffTimeScale sets,
// so the milliseconds written below are nominal.
void sleepMs(int ms) { handOffSleepMs(ms); }
}  // namespace

// The leading :: is needed: without it the name would find this member again and call itself
// without end.
void MainViewController::setHandOffTimeScale(double scale) { ::setHandOffTimeScale(scale); }

// ---- the link the worker threads reach the view through

std::shared_ptr<MainViewController::HandOffLink> MainViewController::handOffLink() {
    // Made at first use and then kept. Worker threads hold their own shared copies, so the link
    // may outlive the view.
    if (!handOff_) handOff_ = std::make_shared<HandOffLink>(this);
    return handOff_;
}

void MainViewController::detachHandOffLink() {
    // The link is cut, not just released: threads still holding a copy have to learn that the view
    // is gone.
    if (handOff_) handOff_->cut();
}

// ---- the decision at load

bool MainViewController::recheck_DetectedVideoDevices_hasSupportBuiltInDevice() {
    // Being listed is not enough: a supported camera counts only if its controller can be opened
    // now. The first one that can settles the answer.
    for (const auto& v : listItems(FindMyDevice2::sharedInstance()->arrayDetectVideoDevices())) {
        if (!v || v->nDeviceType != DeviceType_Supported) continue;
        if (UVCController::canOpenDeviceIDString(v->strUniqueID)) return true;
    }
    return false;
}

void MainViewController::decideDiscoveryAtLoad() {
    auto& g = gv();
    auto registry = FindMyDevice2::sharedInstance();
    bool finished = false;
    if (g.nConnectionType() != ConnectionType_USB) {
        const size_t found = listCount(registry->arrayDetectWiFiDevices());
        // The choice made in the search is taken over only where the live view has none: with -1
        // here and 2 there it becomes 2, while an existing 0 stays 0.
        if (g.indexOfSelectedWiFiDev_LiveView() < 0 && g.indexOfSelectedSSWiFiDetect() >= 0)
            g.setIndexOfSelectedWiFiDev_LiveView(g.indexOfSelectedSSWiFiDetect());
        finished = found > 0;
    } else {
        // The count comes first, so with an empty list no camera is opened just to be tested.
        finished = listCount(registry->arrayDetectVideoDevices()) > 0 &&
                   recheck_DetectedVideoDevices_hasSupportBuiltInDevice();
    }
    if (!finished) {
        // Cleared before the waiting thread starts; a true left from an earlier search would let
        // that thread pass without waiting for the sheet.
        g.setIsFindDevicesFinish(false);
        startSheetThread();
    }
    // The waiting thread is started in both cases, so the picture begins by the same road whether
    // or not the sheet was needed.
    startWaitingThread();
    if (finished) g.setIsFindDevicesFinish(true);
}

// A restart sends the user back to the search sheet and waits again.
void MainViewController::startDiscoveryThreads() {
    // The finished flag is not cleared here. A caller has to do it first, as
    // func_CheckAPConnect_UnknowDevice does, or the new waiting thread goes straight on.
    startSheetThread();
    startWaitingThread();
}

void MainViewController::startSheetThread() {
    // The thread captures the link and not the view, which may be closed during the pause.
    startNamedThread("threadName_DisplayFindDevicesUI", [link = handOffLink()] {
        sleepMs(500);
        link->onMain([](MainViewController& vc) { vc.func_EnterFindDevicesUI(); });
    });
}

void MainViewController::startWaitingThread() {
    auto link = handOffLink();
    // A newer waiting thread replaces an older one: only one acts.
    const uint64_t generation = link->takeWaitingNumber();
    startNamedThread("threadName_WaitingFinish_FindDevices", [link, generation] {
        auto current = [&] { return link->isCurrentWaiter(generation); };
        // The flag is polled, so a finished search is noticed up to 500 ms late; with the pause
        // below, the hand-off follows after about 1000 to 1500 ms. A replaced thread leaves at its
        // next check.
        while (!gv().isFindDevicesFinish()) {
            if (!current()) return;
            sleepMs(500);
        }
        if (!current()) return;
        SysLog("< Main:isFindDevicesFinish done. >");
        sleepMs(1000);
        // Asked again because a newer thread may have been started during the pause.
        if (!current()) return;
        link->handOff(generation);
    });
}

void MainViewController::threadFunc_DisplayFindDevicesUI() {
    // Unlike startSheetThread, this sleeps on the calling thread.
    sleepMs(500);
    handOffLink()->onMain([](MainViewController& vc) { vc.func_EnterFindDevicesUI(); });
}

void MainViewController::func_EnterFindDevicesUI() { Storyboard::performSegue("FindDevices_Segue", this); }

void MainViewController::threadFunc_WaitingFinish_FindDevices() { startWaitingThread(); }

// ---- the looks of the controls

void MainViewController::HandOffLink::disconnectedLook() {
    onMain([](MainViewController& vc) {
        vc.display_LSide_DeviceDisconnect();
        vc.disable_Most_Button_LSide();
        vc.disable_MenuLiveView();
        vc.disable_ButtonInViewBSide();
    });
}

void MainViewController::HandOffLink::networkLook() {
    onMain([](MainViewController& vc) {
        vc.display_LSide_DeviceConnect();
        vc.enable_Most_Button_LSide();
        // Picture-in-picture is set up only on the USB road, so its button stays off for a network
        // camera.
        vc.disable_Button_LSide_PIP();
        vc.enable_MenuLiveView();
        vc.enable_ButtonInViewBSide();
    });
}

// ---- the hand-off, on the waiting thread

namespace {
// The network camera the index points at, copied into the live view's list.
std::shared_ptr<MyWiFiDevice2> takeNetworkCamera(bool stationLog) {
    auto& g = gv();
    const auto found = FindMyDevice2::sharedInstance()->arrayDetectWiFiDevices();
    SysLogf("< FindMyDevice2 find WiFi device(s): %d >", int(listCount(found)));
    std::vector<std::shared_ptr<MyWiFiDevice2>> copy = listItems(found);
    std::shared_ptr<MyWiFiDevice2> dev;
    // List and choice change in one update, so the index is looked up in the very list being
    // stored. When it chooses nothing, the device stored before is left in place.
    g.updateLiveViewSources([&](LiveViewSources& s) {
        s.wifi.devices = makeList<MyWiFiDevice2>(copy);
        // An index outside the list (a list rebuilt after the choice) chooses nothing.
        dev = listAt(s.wifi.devices, s.wifi.deviceIndex);
        if (dev) s.wifi.device = dev;
    });
    if (!dev) return nullptr;
    if (stationLog)
        SysLogf("<*\ndevname:%s\nip address:%s *>", qPrintable(dev->str_devname), qPrintable(dev->str_ip_address));
    else
        SysLogf("<* devname:%s, ip address:%s *>", qPrintable(dev->str_devname), qPrintable(dev->str_ip_address));
    return dev;
}
}  // namespace

void MainViewController::HandOffLink::handOff(uint64_t generation) {
    auto& g = gv();
    // The user may have left the live view while this thread was waiting; then nothing is touched.
    if (g.nMainMode() != MainMode_LiveView) return;
    const int32_t type = g.nConnectionType();
    if (type == ConnectionType_WiFiAP) {
        SysLogf("<* indexOfSelectedWiFiDev_LiveView:%d *>", int(g.indexOfSelectedWiFiDev_LiveView()));
        if (g.indexOfSelectedWiFiDev_LiveView() < 0) return disconnectedLook();
        // The controls are off and the spinner turns until the camera has answered, since finding
        // it in the list does not prove that it responds.
        onMain([](MainViewController& vc) {
            vc.display_LSide_DeviceDisconnect();
            vc.disable_Most_Button_LSide();
            vc.disable_MenuLiveView();
            vc.disable_ButtonInViewBSide();
            vc.display_ProgressIndicator_Waiting();
        });
        const auto dev = takeNetworkCamera(false);
        if (!dev) {
            onMain([](MainViewController& vc) { vc.hidden_ProgressIndicator_Waiting(); });
            return disconnectedLook();
        }
        // Copied by value, so the query thread depends on neither the device object nor the view.
        // Its outcome comes back only through the shared R5NCOM instance, polled below.
        const QString address = dev->str_ip_address;
        // Its own request has a time-out; the thread is not waited for.
        startNamedThread("threadName_CheckCorrectAPConnect", [address] {
            auto com = R5NCOM::sharedInstance();
            com->setStr_ip_address(address);
            com->AP_QueryAll();
        });
        sleepMs(2000);
        // Starts as a value that is neither 0 nor 1, so "no answer yet" cannot pass for a result.
        // The log casts it back and shows -1.
        uint64_t status = uint64_t(-1);
        // The first look comes after 2000 + 1000 ms, the last after 2000 + 10 x 1000 = 12000 ms.
        // Both 0 and 1 end the wait, but only 1 starts the picture; 0 and ten looks without an
        // answer both lead to the error message.
        for (int i = 0; i < 10; ++i) {
            sleepMs(1000);
            status = uint64_t(R5NCOM::sharedInstance()->GetAPQueryAllStatus());
            SysLogf("< Check AP connection #%d: %ld >", i, long(int64_t(status)));
            if (status == 0 || status == 1) break;
        }
        // The polling can take long enough for a newer waiting thread to take over, and then the
        // view is that thread's to change.
        if (!isCurrentWaiter(generation)) return;
        onMain([](MainViewController& vc) { vc.hidden_ProgressIndicator_Waiting(); });
        if (status == 1) {
            networkLook();
            onMain([](MainViewController& vc) { vc.startRunning_WiFi_AfterFindDevices_LiveView(); });
        } else {
            disconnectedLook();
            onMain([](MainViewController& vc) { vc.func_CheckAPConnect_UnknowDevice(); });
        }
        return;
    }
    if (type == ConnectionType_WiFiSTA) {
        SysLogf("<* indexOfSelectedWiFiDev_LiveView:%d *>", int(g.indexOfSelectedWiFiDev_LiveView()));
        if (g.indexOfSelectedWiFiDev_LiveView() < 0) return disconnectedLook();
        // This road does not query the camera first: it shows as connected at once, and the
        // disconnected look replaces that if the index chooses nothing.
        onMain([](MainViewController& vc) { vc.display_LSide_DeviceConnect(); });
        if (!takeNetworkCamera(true)) return disconnectedLook();
        onMain([](MainViewController& vc) {
            vc.enable_Most_Button_LSide();
            vc.disable_Button_LSide_PIP();
            vc.enable_MenuLiveView();
            vc.enable_ButtonInViewBSide();
            vc.startRunning_WiFi_AfterFindDevices_LiveView();
        });
        return;
    }
    if (type != ConnectionType_USB) return;

    auto registry = FindMyDevice2::sharedInstance();
    const auto cameras = listItems(registry->arrayDetectVideoDevices());
    const auto mics = listItems(registry->arrayDetectAudioDevices());
    SysLogf("< FindMyDevices2 USB finish, V:%d, A:%d >", int(cameras.size()), int(mics.size()));
    // The main and the picture-in-picture camera choose from the same list,
    // both starting at its first supported camera.
    const bool withVideo = !cameras.empty() && registry->hasSupportBuiltInDevice();
    int64_t chosenCamera = -1;
    // Stops at the first supported camera: with supported ones at 1 and 3 it takes 1. Without any
    // it stays -1.
    for (size_t i = 0; withVideo && i < cameras.size() && chosenCamera < 0; ++i)
        if (cameras[i] && cameras[i]->nDeviceType == DeviceType_Supported) chosenCamera = int64_t(i);
    // Without a supported camera the list is stored empty, even if other cameras were found.
    const auto videoList = makeList<MyVideo2>(withVideo ? cameras : std::vector<std::shared_ptr<MyVideo2>>{});
    g.updateLiveViewSources([&](LiveViewSources& s) {
        for (VideoChoice* c : {&s.video, &s.pip}) {
            c->devices = videoList;
            c->deviceIndex = chosenCamera;
            // With -1 the list and index are replaced, but the device object from before stays.
            if (chosenCamera >= 0) c->device = cameras[size_t(chosenCamera)];
        }
    });
    // This flag and hasAudio must be set before the start at the end, which reads both to decide
    // on the session's inputs.
    onMain([withVideo](MainViewController& vc) { vc.hasVideo = withVideo; });

    const bool withAudio = !mics.empty();
    int64_t chosen = -1;
    if (withAudio) {
        const auto camera = listAt(videoList, chosenCamera);
        // A camera with its own microphone is paired by name. If no name matches, chosen stays -1:
        // there is no falling back to another microphone.
        if (camera && camera->isInclude_Audio) {
            for (size_t i = 0; i < mics.size(); ++i)
                if (mics[i] && mics[i]->strLocalizedName == camera->strLocalizedName_Audio) {
                    chosen = int64_t(i);
                    break;
                }
        } else {
            // Otherwise the first built-in microphone is taken, or failing that the first in the
            // list. With an external one at 0 and a built-in one at 1, the choice is 1.
            for (size_t i = 0; i < mics.size(); ++i)
                if (mics[i] && mics[i]->isSystemBuiltInMic) {
                    chosen = int64_t(i);
                    break;
                }
            if (chosen < 0) chosen = 0;
        }
    }
    g.updateLiveViewSources([&](LiveViewSources& s) {
        s.audio.devices = makeList<MyAudio2>(mics);
        s.audio.deviceIndex = chosen;
        if (chosen >= 0) s.audio.device = mics[size_t(chosen)];
    });
    onMain([withAudio](MainViewController& vc) { vc.hasAudio = withAudio; });

    // Left only after the audio choice is stored, so the microphone list is filled even without a
    // camera.
    if (!withVideo) return disconnectedLook();
    onMain([](MainViewController& vc) { vc.display_LSide_DeviceConnect(); });
    // Read again because the connection type may have changed since the branch was chosen; the
    // controls and the picture then belong to another road.
    if (g.nConnectionType() != ConnectionType_USB) return;
    onMain([](MainViewController& vc) {
        vc.enable_Most_Button_LSide();
        vc.enable_MenuLiveView();
        vc.enable_ButtonInViewBSide();
        if (listCount(gv().arrayVideo_LiveViewPIP()) > 0)
            vc.enable_Button_LSide_PIP();
        else
            vc.disable_Button_LSide_PIP();
        vc.startRunning_AVFoundation_AfterFindDevices_LiveView();
    });
}

void MainViewController::threadFunc_CheckCorrectAPConnect() {
    auto com = R5NCOM::sharedInstance();
    // Without a selected camera the query goes to whatever address was set before.
    if (const auto dev = gv().mySelectedWiFiDev_LiveView()) com->setStr_ip_address(dev->str_ip_address);
    com->AP_QueryAll();
}

void MainViewController::func_CheckAPConnect_UnknowDevice(const QString& reason) {
    const auto dev = gv().mySelectedWiFiDev_LiveView();
    // The view may be destroyed while the message is open. The guarded pointer then turns null,
    // and the check below returns before any member is used.
    QPointer<MainViewController> self(this);
    // The waiting thread's call gives no reason, so the text for a camera that did not answer is
    // shown. Without a selected camera the name is left empty.
    const bool search = showConnectionErrorAlertOfferingSearch(
        dev ? dev->str_devname : QString(), reason.isEmpty() ? cameraFailureText(R5NFailure::NoAnswer) : reason,
        window());
    if (!self || !search) return;
    SysLog("* Connection error, go back to FindDevices");
    // Must come before the threads start: the flag is still true from the search that led here,
    // and the new waiting thread would not wait.
    gv().setIsFindDevicesFinish(false);
    startDiscoveryThreads();
}
