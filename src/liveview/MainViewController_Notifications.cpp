// SPDX-License-Identifier: GPL-3.0-or-later
// What the live view does for each notification of the menus, dialogs, the
// connection chooser, the keyboard and the capture framework.

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "app/GlobalVar.h"
#include "app/UiRegistry.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "control/CameraQueue.h"
#include "control/R5NCOM.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "liveview/MainViewController.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {
// Lets the handlers below hand a parameterless member function to the main thread in one line,
// whichever thread the notification came on. The view is captured as a raw pointer, so it has to
// outlive the call.
void onMainWaiting(MainViewController* vc, void (MainViewController::*fn)()) {
    runOnMainThread([vc, fn] { (vc->*fn)(); }, true);
}
}  // namespace

void MainViewController::notify_SetButtonMenuLiveViewStatus_Normal() {
    onMainWaiting(this, &MainViewController::setButtonMenuLiveViewStatus_Normal);
}
void MainViewController::setButtonMenuLiveViewStatus_Normal() { ui->Button_Menu_LiveView->setButtonState(0); }

void MainViewController::notify_ChangeDevice_LiveView() {
    // Set on the notifying thread, before the change itself runs. With a network camera
    // resetVariables clears it again on the way, and cameraChainDone raises it once the camera has
    // answered.
    is1stRenderPreview = true;
    onMainWaiting(this, &MainViewController::func_ChangeDevice_LiveView);
}
void MainViewController::notify_ChangeDeviceFormat_LiveView() {
    is1stRenderPreview = true;
    onMainWaiting(this, &MainViewController::func_ChangeDeviceFormat_LiveView_Picked);
}
// onMainWaiting takes functions without parameters, so this wrapper supplies the true that marks
// the resolution as picked by the user. func_ResolutionNotDelivered later words its message by
// that mark.
void MainViewController::func_ChangeDeviceFormat_LiveView_Picked() { func_ChangeDeviceFormat_LiveView(true); }
void MainViewController::notify_MenuV_1by1() { onMainWaiting(this, &MainViewController::func_MenuV_1by1); }
void MainViewController::notify_MenuV_Fit() { onMainWaiting(this, &MainViewController::func_MenuV_Fit); }

// One step is 0.1 and the result is held at 3.0 at most: 2.95 would become 3.05 and is stored as
// 3.0. The value is stored directly, without the hop to the main thread.
void MainViewController::notify_MenuV_ZoomIn() {
    auto& g = gv();
    float z = g.fZoomValue_LiveView() + 0.1f;
    if (z > 3.0f) z = 3.0f;
    g.setFZoomValue_LiveView(z);
}
// The counterpart of zooming in, held at 1.0 at least: 1.05 would become 0.95 and is stored as
// 1.0.
void MainViewController::notify_MenuV_ZoomOut() {
    auto& g = gv();
    float z = g.fZoomValue_LiveView() + -0.1f;
    if (z < 1.0f) z = 1.0f;
    g.setFZoomValue_LiveView(z);
}
// The notification carries its value as text. The number 1 turns the freeze on, and another number
// turns it off.
void MainViewController::notify_MenuV_Freeze(const Notification& n) {
    gv().setIsEnable_FreezeLiveVideo_LiveView(integerValue(QString::fromStdString(n.object)) == 1);
}
void MainViewController::notify_deselectingObj() { onMainWaiting(this, &MainViewController::deselecting_ShapeObj); }
void MainViewController::notify_Update_GeneralSetting_Output() {
    onMainWaiting(this, &MainViewController::func_Update_GeneralSetting_Output);
}
void MainViewController::func_Update_GeneralSetting_Output() { reloadTableView_Output(); }
void MainViewController::notify_Update_GeneralSetting_Tooltip() { onMainWaiting(this, &MainViewController::setupTooltips); }
void MainViewController::notify_Update_PIPSetting_Device() {
    onMainWaiting(this, &MainViewController::func_ChangeDevice_LiveViewPIP);
}
void MainViewController::notify_Update_PIPSetting_Resolution() {
    onMainWaiting(this, &MainViewController::func_ChangeDeviceFormat_LiveViewPIP);
}
void MainViewController::notify_Update_MicrophoneDevice() {
    onMainWaiting(this, &MainViewController::func_Update_MicrophoneDevice);
}
void MainViewController::notify_SelectConnection_USB() { onMainWaiting(this, &MainViewController::func_SelectConnection_USB); }
void MainViewController::notify_SelectConnection_WiFiAP() {
    onMainWaiting(this, &MainViewController::func_SelectConnection_WiFiAP);
}
void MainViewController::notify_SelectConnection_WiFiSTA() {
    onMainWaiting(this, &MainViewController::func_SelectConnection_WiFiSTA);
}
void MainViewController::notify_MyVM_LSideSelect_withKeyboardTab() {
    onMainWaiting(this, &MainViewController::func_SelectNextObj_withKeyboard_Tab);
}
// A repeated notification returns at once, so the flag is set and logged once until something
// clears it.
void MainViewController::notify_MyVM_WindowWillMiniaturize() {
    if (isScreen_Miniaturize) return;
    SysLog("< set screen minaturize flag >");
    isScreen_Miniaturize = true;
}

// ---- display scale

namespace {
// Shared by the 1:1 and Fit commands. It stores the scale and raises is1stRenderPreview, as a
// change of camera or format does.
void setScale(MainViewController* vc, int64_t scale) {
    auto& g = gv();
    g.setNPreviewStatus_LiveView(scale);
    vc->is1stRenderPreview = true;
    // The transparent layer lies over the preview and has to follow its scale, but it matters only
    // in stop motion with at least one picture taken.
    if (g.nFuncExpandSelected() == FuncExpand_StopMotion && !vc->arrayStopMotionThumbList.empty())
        vc->func_1by1DisplayTransparentLayer();
}

// Starts the main session on its queue unless it runs, then applies the chosen format.
void startMainSession(MainViewController* vc) {
    // Needs a session, a chosen camera and a queue; when one is missing nothing is started.
    auto session = vc->m_CaptureSession_LiveView;
    const auto video = gv().mySelectedVideo_LiveView();
    if (!session || !video || !vc->m_CaptureSessionQueue_LiveView) return;
    auto device = video->device;
    // Session and device are taken now, but the format is read when the task runs, so a format
    // chosen in between is the one applied.
    vc->m_CaptureSessionQueue_LiveView->async([vc, session, device] {
        // A running session is left as it is, its format included. That is why the callers stop
        // the session before they come here.
        if (session->isRunning()) return;
        // The format goes to the device before the session starts, so that the first pictures
        // already come in the chosen size.
        vc->changeDeviceFormatWith_LiveViewWithMyCameraFormat(device, gv().mySelectedVideoFormat_LiveView());
        session->startRunning();
        vc->is1stRenderPreview = true;
    });
}

// Stops the session on its own queue and waits for it, so a start queued earlier is finished first
// and the caller may then change inputs and outputs. It must not be called from a task on that
// same queue, which would wait for itself. Without a queue the session is stopped directly.
void stopSession(SerialQueue* queue, const std::shared_ptr<CaptureSession>& session) {
    if (!session) return;
    if (queue)
        queue->sync([session] {
            if (session->isRunning()) session->stopRunning();
        });
    else if (session->isRunning())
        session->stopRunning();
}
}  // namespace

void MainViewController::func_MenuV_1by1() { setScale(this, PreviewScale_1x1); }
void MainViewController::func_MenuV_Fit() { setScale(this, PreviewScale_Fit); }

// ---- USB session rebuild shared by the camera, format and microphone changes

namespace {
// Fits the main session to the chosen camera and microphone: input first, then the data and photo
// outputs, then the preview layer. It neither stops nor starts the session; callers do stopSession
// before it and startMainSession after it. Without a chosen camera nothing changes.
void rebuildMainSession(MainViewController* vc) {
    auto& g = gv();
    const auto video = g.mySelectedVideo_LiveView();
    if (!video) return;
    if (!vc->m_CaptureSession_LiveView) vc->setCaptureSession_LiveView();
    const bool withVideo = vc->hasVideo, withAudio = vc->hasAudio;
    const auto mic = g.mySelectedAudio();
    // When sound is wanted but no microphone is chosen, the audio device is passed as nullptr. The
    // second branch leaves sound out altogether.
    if (withVideo && withAudio)
        vc->setCaptureSession_DeviceInput_LiveViewHasVideoWithVideoHasAudioWithAudio(true, video->device, true,
                                                                                      mic ? mic->device : nullptr);
    else if (withVideo)
        vc->setCaptureSession_DeviceInput_LiveViewHasVideoWithVideoHasAudioWithAudio(true, video->device, false, nullptr);
    vc->setCaptureSession_DataOutput_LiveView_hasVideoHasAudio(withVideo, withAudio);
    vc->setCaptureSession_CapturePhotoOutput_LiveView();
    vc->setVideoPreviewLayer_LiveView();
}
}  // namespace

// A network camera is started afresh through its command chain. A USB camera goes through a fixed
// order: finish the recording, stop the session, replace the camera's controller, make sure of a
// format, rebuild, start.
void MainViewController::func_ChangeDevice_LiveView() {
    auto& g = gv();
    if (g.nConnectionType() != ConnectionType_USB) {
        // Returns before the camera has answered, since its commands run on the camera's queue.
        // The buttons are therefore enabled while the stream may still be on its way.
        startRunning_WiFi_AfterFindDevices_LiveView();
        enable_ButtonInViewBSide();
        enable_Most_Button_LSide();
        return;
    }
    const auto video = g.mySelectedVideo_LiveView();
    if (!video) return;
    // A recording of the old camera is finished before the camera changes.
    if (writeState() == WriteState_Recording) finishRecording();
    // Has to come before the rebuild: startMainSession skips a running session, so the new
    // camera's format would otherwise not be applied.
    stopSession(m_CaptureSessionQueue_LiveView.get(), m_CaptureSession_LiveView);
    // The old camera's controller goes, also where the new one gets none.
    dropUVCController_LiveView();
    initialize_UVC_Device_LiveView();
    // The menu chose the format with the camera; a camera chosen without one takes the usual choice.
    if (!g.mySelectedVideoFormat_LiveView() && !chooseCaptureFormat_LiveView()) {
        // The old session is already stopped here and stays stopped, as nothing is rebuilt or
        // started without a usable format.
        tellNoUsableFormat(*video);
        return;
    }
    rebuildMainSession(this);
    // Done between rebuild and start, so the recorder is prepared before the new session delivers
    // anything.
    if (recorder_) recorder_->setPrepared();
    startMainSession(this);
    // The picture is started for the other device types as well; the type decides only whether the
    // tool buttons can be used.
    if (video->nDeviceType == DeviceType_Supported || video->nDeviceType == DeviceType_AppleCamera) {
        enable_ButtonInViewBSide();
        enable_Most_Button_LSide();
    } else {
        disable_ButtonInViewBSide();
        disable_Most_Button_LSide();
    }
}

namespace {
void storeResolution(const std::shared_ptr<MyVideoFormat2>& f) {
    if (!f) return;
    // Kept as a size and not as a list index, because the same index can mean another format on
    // another camera.
    rememberLiveViewResolution(f->width, f->height);
}
}  // namespace

// Applies the format already stored as the chosen one; callers set it first. A network camera gets
// the new resolution by command and a new stream, a USB camera a rebuilt session. byUser is kept
// for the message shown if the camera then sends another size.
void MainViewController::func_ChangeDeviceFormat_LiveView(bool byUser) {
    auto& g = gv();
    resolutionPickedByUser_ = byUser;
    // A format chosen again, the same one too, is measured afresh.
    shownSize_.forget();
    if (g.nConnectionType() != ConnectionType_USB) {
        const auto format = g.mySelectedWiFiDevFormat_LiveView();
        if (!format) return;
        // A command chain that is still running needs no check here: runCameraChain takes a new
        // number, which makes the older chain stop acting.
        if (isParseHandlerRunning || isNetworkStreamOpen()) {
            SysLog("< stop parseHandler running first... >");
            stopWifiParseHandlerRunning();
        }
        display_ProgressIndicator_Waiting();
        // Besides clearing the backups this ends a freeze and puts the scale back to Fit, so a new
        // network resolution starts with the whole picture live.
        resetVariables();
        const auto dev = g.mySelectedWiFiDev_LiveView();
        if (!dev) return;
        const int code = format->nCGIValue;
        // The first function runs on the camera's queue, after which the stream is opened there.
        // The second runs on the main thread after cameraChainDone, so the resolution is not
        // stored before the commands have been sent.
        runCameraChain(
            dev->str_ip_address,
            [code](R5NCOM& com, CameraChainOutcome&) {
                com.SetResolution(code);
                sendFrameRateCommands(com);
                // Counts as answered without looking at the replies, so opening the stream is
                // tried in any case. If that fails, networkStreamDidNotOpen tells the user.
                return true;
            },
            [format](MainViewController&) { storeResolution(format); });
        return;
    }
    const auto format = g.mySelectedVideoFormat_LiveView();
    if (!format || !g.mySelectedVideo_LiveView()) return;
    stopSession(m_CaptureSessionQueue_LiveView.get(), m_CaptureSession_LiveView);
    rebuildMainSession(this);
    startMainSession(this);
    // Stored at once, before the camera has shown that it delivers this size. If it sends another
    // size that it also offers, func_ResolutionNotDelivered comes back through here and that size
    // replaces this one.
    storeResolution(format);
}

// A camera that does not take the chosen format keeps sending another size,
// and the picture would stay frozen behind the spinner: the user is told, and
// the live view goes back to the camera's format of the size it does send, or,
// when it offers none of that size, shows the pictures as they come.
void MainViewController::func_ResolutionNotDelivered(cv::Size delivered, cv::Size chosen) {
    auto& g = gv();
    const bool usb = g.nConnectionType() == ConnectionType_USB;
    const auto current = usb ? g.mySelectedVideoFormat_LiveView() : g.mySelectedWiFiDevFormat_LiveView();
    // Chosen anew meanwhile: the report is of an earlier choice.
    if (!current || acceptedFrameSize(current) != chosen) return;
    // What was asked of the camera is the format's size, also while another size was shown as it came.
    const cv::Size asked(current->width, current->height);
    SysLogf("<* The camera sends %dx%d, not the chosen %dx%d *>", delivered.width, delivered.height, asked.width,
            asked.height);
    WriteLogFile(QString("The camera sends %1x%2, not the chosen %3x%4\n")
                     .arg(delivered.width)
                     .arg(delivered.height)
                     .arg(asked.width)
                     .arg(asked.height));
    const auto formats = usb ? g.arrayMySelectedVideoFormats_LiveView() : g.arrayMySelectedWiFiDevFormats_LiveView();
    const auto list = listItems(formats);
    // Stays -1 when no format has the delivered size; otherwise the first one wins. With 1920x1080
    // delivered and a list of 3840x2160, 1920x1080, 1920x1080 the result is 1.
    int64_t match = -1;
    for (size_t i = 0; i < list.size() && match < 0; ++i)
        if (list[i] && list[i]->width == delivered.width && list[i]->height == delivered.height) match = int64_t(i);
    // Say what happened: who asked for the size, and whether the one the
    // camera sends is back or new.
    const bool picked = resolutionPickedByUser_;
    bool shownBefore = false;
    {
        // The size is shared under lock_, so it is compared in a short scope of its own and the
        // lock is free again before the sources are updated and the message is shown.
        std::lock_guard l(lock_);
        shownBefore = lastShownFrameSize_ == delivered;
    }
    // For a delivered 1920x1080: not in the list gives ShownAsSent, in the list and also the last
    // size shown gives UsesAgain, in the list but not shown last gives Uses.
    const char* outcome = match < 0     ? "Resolution_ShownAsSent"
                          : shownBefore ? "Resolution_UsesAgain"
                                        : "Resolution_Uses";
    // The outer arg takes both sentences in one call, so Qt fills %1 and %2 in a single pass and
    // does not search the inserted text for further markers.
    const QString informative = QString("%1 %2").arg(
        Localized(picked ? "Resolution_Chosen" : "Resolution_AskedAtStart").arg(asked.width).arg(asked.height),
        Localized(outcome).arg(delivered.width).arg(delivered.height));
    if (match >= 0) {
        // Index and format are replaced in the same update, so that they go on naming the same
        // list entry.
        g.updateLiveViewSources([&](LiveViewSources& s) {
            auto choose = [&](auto& choice) {
                choice.formatIndex = match;
                choice.format = list[size_t(match)];
            };
            usb ? choose(s.video) : choose(s.wifi);
        });
        if (usb) {
            // The USB camera has to be set to the matching format, so its session is stopped,
            // rebuilt and started again. This also stores the size.
            func_ChangeDeviceFormat_LiveView();
        } else {
            // The network camera streams that size already: its stream, and a
            // recording of it, go on (a new stream's times would start again).
            resolutionPickedByUser_ = false;
            shownSize_.forget();
            is1stRenderPreview = true;
            storeResolution(list[size_t(match)]);
        }
    } else {
        // The chosen format stays selected; only the size expected of it changes to the delivered
        // one, so the pictures are no longer held back.
        shownSize_.showAsDelivered(current, delivered);
    }
    // Uses the copy of resolutionPickedByUser_ taken further up, because both ways of switching to
    // a matching format overwrite the member.
    showMessage(Localized(picked ? "Resolution_NotDelivered" : "Resolution_NotDeliveredAtStart"), informative, this);
}

void MainViewController::forgetResolutionHistory() {
    resolutionPickedByUser_ = false;
    // Guards the size alone, which func_ResolutionNotDelivered reads under the same lock. Reset to
    // 0x0 it equals no real picture, so the next message cannot say that an earlier size is used
    // again.
    std::lock_guard l(lock_);
    lastShownFrameSize_ = {};
}

// Takes over the inset camera chosen by index: stops the inset if it is on, stores the camera with
// its formats, and rebuilds the session, which starts again only while the inset is on.
void MainViewController::func_ChangeDevice_LiveViewPIP() {
    auto& g = gv();
    if (isLiveViewPIP_ON) stopSession(m_CaptureSessionQueue_LiveViewPIP.get(), m_CaptureSession_LiveViewPIP);
    const auto pip = listAt(g.arrayVideo_LiveViewPIP(), g.indexOfSelectedVideo_LiveViewPIP());
    if (!pip) return;
    const auto formats = FindMyDevice2::sharedInstance()->findDeviceFormats(pip->device);
    g.updateLiveViewSources([&](LiveViewSources& s) {
        s.pip.device = pip;
        s.pip.formats = formats;
        // The same camera as the main one takes the main camera's format.
        int64_t index = s.pip.deviceIndex == s.video.deviceIndex ? s.video.formatIndex : 0;
        // The main camera's index may not fit this list: index 4 with three formats falls back to
        // 0. The same happens when the main camera has no valid index.
        if (!listAt(formats, index)) index = 0;
        s.pip.formatIndex = index;
        s.pip.format = listAt(formats, index);
    });
    rebuildSession_LiveViewPIP(pip->device);
    // Posted after the sources are updated, so a listener that fills the resolution list finds the
    // new camera's formats.
    NotificationCenter::defaultCenter().post("event_Update_PIPResolutionContent");
}

// Builds the picture-in-picture session for the camera again and, while the
// inset is on, restarts it with the chosen format.
void MainViewController::rebuildSession_LiveViewPIP(const CaptureDevicePtr& device) {
    // The session is made at the first use and kept; later calls only replace its inputs, outputs
    // and preview layer.
    if (!m_CaptureSession_LiveViewPIP) setCaptureSession_LiveViewPIP();
    setCaptureSession_DeviceInput_LiveViewPIPWithVideo(device);
    setCaptureSession_DataOutput_LiveViewPIP();
    setCaptureSession_CapturePhotoOutput_LiveViewPIP();
    setVideoPreviewLayer_LiveViewPIP();
    if (isLiveViewPIP_ON && m_CaptureSessionQueue_LiveViewPIP) {
        auto session = m_CaptureSession_LiveViewPIP;
        m_CaptureSessionQueue_LiveViewPIP->async([this, session, device] {
            // As with the main session, a running one keeps its old format, so the callers stop it
            // first when the inset is on.
            if (session->isRunning()) return;
            changeDeviceFormatWith_LiveViewPIPWithMyCameraFormat(device, gv().mySelectedVideoFormat_LiveViewPIP());
            session->startRunning();
        });
    }
}

// Applies the inset format chosen by index. When inset and main view use the same camera, the main
// view has to take the format too, since one device is behind both pictures.
void MainViewController::func_ChangeDeviceFormat_LiveViewPIP() {
    auto& g = gv();
    const auto pip = g.mySelectedVideo_LiveViewPIP();
    const auto format = listAt(g.arrayMySelectedVideoFormats_LiveViewPIP(), g.indexOfSelectedVideoFormat_LiveViewPIP());
    if (!pip || !format) return;
    if (isLiveViewPIP_ON) stopSession(m_CaptureSessionQueue_LiveViewPIP.get(), m_CaptureSession_LiveViewPIP);
    g.setMySelectedVideoFormat_LiveViewPIP(format);
    rebuildSession_LiveViewPIP(pip->device);
    // The same camera as the main one: the main picture follows.
    bool mainFollows = false;
    g.updateLiveViewSources([&](LiveViewSources& s) {
        // This return leaves only the update, not the method: mainFollows stays false and the main
        // view keeps its format.
        if (s.pip.deviceIndex != s.video.deviceIndex) return;
        const auto main = listAt(s.video.formats, s.pip.formatIndex);
        if (!main) return;
        s.video.formatIndex = s.pip.formatIndex;
        s.video.format = main;
        mainFollows = true;
    });
    // Called after the update has ended, because it reads the main format just written there. It
    // counts as the user's choice, as the inset format was picked by hand.
    if (mainFollows) func_ChangeDeviceFormat_LiveView(true);
}

// The microphone is an input of the same session as the camera, so changing it means stopping and
// rebuilding the picture as well.
void MainViewController::func_Update_MicrophoneDevice() {
    auto& g = gv();
    // With a network camera, or without a USB choice, there is no session to rebuild.
    if (g.nConnectionType() != ConnectionType_USB) return;
    bool haveVideo = false;
    // Camera, format and microphone are looked up again from their lists by index. A format or
    // microphone that is not found leaves the one held so far; a missing camera ends the whole
    // change.
    g.updateLiveViewSources([&](LiveViewSources& s) {
        const auto video = listAt(s.video.devices, s.video.deviceIndex);
        if (!video) return;
        haveVideo = true;
        s.video.device = video;
        if (const auto f = listAt(s.video.formats, s.video.formatIndex)) s.video.format = f;
        if (const auto mic = listAt(s.audio.devices, s.audio.deviceIndex)) s.audio.device = mic;
    });
    if (!haveVideo) return;
    // Finished before the session stops, so the recording does not run on into a session with
    // another microphone.
    if (writeState() == WriteState_Recording) finishRecording();
    stopSession(m_CaptureSessionQueue_LiveView.get(), m_CaptureSession_LiveView);
    initialize_UVC_Device_LiveView();
    rebuildMainSession(this);
    if (recorder_) recorder_->setPrepared();
    startMainSession(this);
}

// ---- a camera that went away

void MainViewController::funcCaptureSessionRuntimeError(const Notification& n) {
    auto& g = gv();
    WriteLogFile(QString("\nCaptureSessionRuntimeError:%1\n").arg(QString::fromStdString(n.object)));
    // After a disconnect has been handled, further errors are only written to the log file until
    // the flag is cleared, so one lost camera does not start discovery several times.
    if (g.isAVCaptureSessionErrorKey()) return;
    SysLog("*** CaptureSessionRuntimeError ***");
    SysLogf("    ErrorKey:%s", n.object.c_str());
    // The notification carries the error code as text. Errors other than a disconnected device are
    // logged and otherwise left alone.
    if (integerValue(QString::fromStdString(n.object)) != kCaptureErrorDeviceWasDisconnected) return;
    g.setIsAVCaptureSessionErrorKey(true);
    returnToDiscoveryAfterLoss("AVErrorDeviceWasDisconnected");
}

// The common way back for a lost USB camera and an ended network stream. Commands and recording
// are ended first; the sessions then stop on their own queues while discovery already starts.
void MainViewController::returnToDiscoveryAfterLoss(const QString& what) {
    auto& g = gv();
    // Commands still waiting for the lost camera are called off.
    CameraQueue::of(0).callOff();
    // The recording so far stays a finished file.
    if (writeState() == WriteState_Recording) runOnMainThread([this] { endRecordingWithLostCamera(); }, true);
    auto link = handOffLink();
    // Unlike stopSession this does not wait for the stop. The link is carried along in place of
    // the view, which may be gone when the task runs.
    auto stopAndClear = [link](SerialQueue* queue, std::shared_ptr<CaptureSession> session, bool pip) {
        if (!queue) return;
        queue->async([link, session, pip] {
            if (session && session->isRunning()) session->stopRunning();
            // Queued after the stop, so the stopped session sends no further picture over the
            // black. The preview is cleared even when there was no running session.
            HandOffLink_onMain(link, [pip](MainViewController& vc) {
                if (pip)
                    vc.func_ClearPreview_LiveViewPIP();
                else
                    vc.func_ClearPreview_LiveView();
            });
        });
    };
    stopAndClear(m_CaptureSessionQueue_LiveView.get(), m_CaptureSession_LiveView, false);
    stopAndClear(m_CaptureSessionQueue_LiveViewPIP.get(), m_CaptureSession_LiveViewPIP, true);
    SysLog(QString("* %1, go back to FindDevices").arg(what));
    WriteLogFile(QString("%1, go back to FindDevices\n").arg(what));
    g.setIsFindDevicesFinish(false);
    startDiscoveryThreads();
}

// Black now, and again after the pictures already on the render queue, which
// would otherwise bring the stopped camera's picture back.
void MainViewController::setBlack_toRenderPreview_LiveView() {
    func_ClearPreview_LiveView();
    // Without a render queue there are no waiting pictures, and the first clearing is enough.
    if (SerialQueue* queue = renderQueue()) {
        auto link = handOffLink();
        queue->async([link] {
            HandOffLink_onMain(link, [](MainViewController& vc) { vc.func_ClearPreview_LiveView(); });
        });
    }
}

// ---- connection switches

namespace {
// Winds down the old connection while its type is still stored, then stores the new type and
// starts discovery. The chooser closes in every mode, but outside the live view nothing else
// happens.
void switchConnection(MainViewController* vc, int32_t type) {
    auto& g = gv();
    if (QWidget* chooser = uiRegistry().myViewController_SelectConnection()) chooser->window()->close();
    if (g.nMainMode() != MainMode_LiveView) return;
    if (type == ConnectionType_USB) SysLogf("< Before connect with USB, the connect is %d >", g.nConnectionType());
    if (type == ConnectionType_WiFiSTA) SysLogf("< Before connect with STA, the connect is %d >", g.nConnectionType());
    if (g.nConnectionType() == ConnectionType_USB) {
        stopSession(vc->m_CaptureSessionQueue_LiveView.get(), vc->m_CaptureSession_LiveView);
        auto pip = vc->m_CaptureSession_LiveViewPIP;
        // The inset depends on a USB session of its own, so it is stopped, marked as off and
        // hidden together with the main picture.
        if (pip && pip->isRunning()) {
            stopSession(vc->m_CaptureSessionQueue_LiveViewPIP.get(), pip);
            vc->isLiveViewPIP_ON = false;
            vc->outlets()->ImageView_LiveViewPIP->hide();
        }
        vc->setBlack_toRenderPreview_LiveView();
    } else {
        // A running command chain counts too: its stream is not open yet, but it would open after
        // the switch and bring the old camera back.
        if (vc->isParseHandlerRunning || vc->isNetworkStreamOpen() || vc->isCameraChainRunning()) {
            SysLog("< stop parseHandler running first... >");
            vc->stopWifiParseHandlerRunning();
        }
        vc->setBlack_toRenderPreview_LiveView();
    }
    // The old connection's camera commands are called off.
    CameraQueue::of(0).callOff();
    // Not earlier, because the type decides above which kind of connection is wound down.
    g.setNConnectionType(type);
    if (type == ConnectionType_USB) vc->is1stRenderPreview = true;
    g.setIsFindDevicesFinish(false);
    vc->startDiscoveryThreads();
}
}  // namespace

void MainViewController::func_SelectConnection_USB() { switchConnection(this, ConnectionType_USB); }
void MainViewController::func_SelectConnection_WiFiAP() { switchConnection(this, ConnectionType_WiFiAP); }
void MainViewController::func_SelectConnection_WiFiSTA() { switchConnection(this, ConnectionType_WiFiSTA); }

// ---- the onion-skin layer's scrolling moves the preview with it

void MainViewController::notifyScroller(const Notification& n) {
    // The notification names the view that scrolled. Only the transparent layer leads and the
    // preview follows, so scrolling of other views is ignored.
    if (n.object != "ScrollView_StopMotionTransparentLayer") return;
    runOnMainThread(
        [this] {
            QScrollArea* from = ui->ScrollView_StopMotionTransparentLayer;
            QScrollArea* to = ui->ScrollView_RenderPreview_LiveView;
            // Each direction is set only where the two differ. Qt keeps the value within the
            // target's range: 120 becomes 100 on a bar that ends at 100.
            if (from->horizontalScrollBar()->value() != to->horizontalScrollBar()->value())
                to->horizontalScrollBar()->setValue(from->horizontalScrollBar()->value());
            if (from->verticalScrollBar()->value() != to->verticalScrollBar()->value())
                to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
        },
        true);
}
