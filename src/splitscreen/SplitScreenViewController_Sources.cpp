// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' USB cameras: the session set-up steps, the pane starter with
// its format choice and lamp rule, pane 1's own start from its device menu,
// the microphone restart, the device change of every pane and the
// resolution change with its synchronisation across panes.

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "app/Settings.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "control/UsbControllerStart.h"
#include "devices/DeviceType.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "media/CaptureSetup.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitScreenViewController.h"
#include "stream/NetPaneStream.h"
#include "ui_SplitScreenViewController.h"

using namespace CaptureSetup;
using VC = SplitScreenViewController;

namespace {
bool validPane(int n) { return n >= 1 && n <= 4; }

void postClosedMenuDevice(int n) {
    NotificationCenter::defaultCenter().post(QString::asprintf("event_ClosedMenuDevice%d_Window", n).toStdString());
}

// A pane's choice of camera and format, stored in one step.
void storeVideoChoice(int n, const std::shared_ptr<MyVideo2>& video, const ListOf<MyVideoFormat2>& formats,
                      int64_t index) {
    gv().updateSSSources([&](SSSources& s) {
        VideoChoice& c = s.pane[n - 1].video;
        c.device = video;
        c.formats = formats;
        c.formatIndex = index;
        c.format = listAt(formats, index);
    });
}

// The remembered resolution, else (when asked) the default size, else the first format; -1 for none.
int64_t chosenFormat(const ListOf<MyVideoFormat2>& formats, const MyVideo2& video, bool tryDefault) {
    const int64_t index = chooseFormatIndex(formats, gv().strApp_LiveView_Resolution(), tryDefault,
                                            video.nDefaultResolutionWidth, video.nDefaultResolutionHeight);
    if (index >= 0) return index;
    return listCount(formats) > 0 ? 0 : -1;
}
}  // namespace

// ---- the set-up steps

void SplitScreenViewController::setCaptureSession(int n) {
    SplitScreenPane& p = pane(n);
    if (!p.m_CaptureSession) p.m_CaptureSession = newSession();
}

void SplitScreenViewController::setCaptureSession_DeviceInput(int n, bool hasVideo, const CaptureDevicePtr& video,
                                                              bool hasAudio, const CaptureDevicePtr& audio) {
    SplitScreenPane& p = pane(n);
    p.capture.setInputs(p.m_CaptureSession.get(), hasVideo, video, hasAudio, audio);
}

void SplitScreenViewController::setCaptureSession_DataOutput(int n, bool hasVideo, bool hasAudio) {
    SplitScreenPane& p = pane(n);
    if (p.capture.setDataOutputs(p.m_CaptureSession.get(), hasVideo, hasAudio,
                                 {this, p.m_VideoDataOutputQueue.get(), p.m_AudioDataOutputQueue.get(),
                                  &p.m_VideoDataOutput, &p.m_AudioDataOutput}))
        p.roadIsNetwork = false;
}

void SplitScreenViewController::setCaptureSession_CapturePhotoOutput(int n) {
    SplitScreenPane& p = pane(n);
    p.capture.setPhotoOutput(p.m_CaptureSession.get());
}

void SplitScreenViewController::setVideoPreviewLayer(int n) {
    SplitScreenPane& p = pane(n);
    p.capture.setHiddenPreview(p.m_CaptureSession);
}

void SplitScreenViewController::changeDeviceFormat_SS(int n, const CaptureDevicePtr& device,
                                                      const std::shared_ptr<MyVideoFormat2>& format) {
    changeDeviceFormat(pane(n).m_CaptureSession.get(), device, format);
}

namespace {
// The start task: a stopped session takes the pane's format, then starts,
// and the pane streams. A running session is left as it is.
void queueStartTask(const std::shared_ptr<VC::Link>& link, SplitScreenPane& p, const CaptureDevicePtr& device) {
    const int n = p.n;
    p.m_CaptureSessionQueue->async([link, session = p.m_CaptureSession, device, n] {
        if (!session || session->isRunning()) return;
        changeDeviceFormat(session.get(), device, gv().paneVars(n).mySelectedSSVideoFormat());
        session->startRunning();
        link->onMain([n](VC& vc) { vc.pane(n).setStatus(PreviewStatus_Streaming); });
    });
}

void queueStopTask(const std::shared_ptr<VC::Link>& link, SplitScreenPane& p, bool clearAlways) {
    const int n = p.n;
    p.m_CaptureSessionQueue->async([link, session = p.m_CaptureSession, n, clearAlways] {
        if (session && session->isRunning()) session->stopRunning();
        if (clearAlways || gv().paneVars(n).indexOfSelectedSSDevice() <= 0)
            link->onMain([n](VC& vc) { vc.func_Set_ImageView_Preview_nil(n); });
    });
}
}  // namespace

// The session set up for the camera (and the microphone, when given), the
// spinner shown and the start task queued.
void SplitScreenViewController::buildAndQueueStart(int n, const std::shared_ptr<MyVideo2>& video,
                                                   const std::shared_ptr<MyAudio2>& mic) {
    setCaptureSession(n);
    const bool withMic = mic && mic->device;
    setCaptureSession_DeviceInput(n, true, video->device, withMic, withMic ? mic->device : nullptr);
    setCaptureSession_DataOutput(n, true, withMic);
    setCaptureSession_CapturePhotoOutput(n);
    setVideoPreviewLayer(n);
    func_Display_ProgressIndicatorWaiting(n);
    queueStartTask(link_, pane(n), video->device);
}

// ---- the USB pane starter

// A pane's new controller, made and read on the pane's camera queue while the
// pane's stream starts. Until it is made the pane has none, so its menus drive
// no other camera; a camera without a controller of its own (an Apple camera
// too) leaves none. `lampOff`: an R5N camera's lit lamp is turned off first.
void SplitScreenViewController::renewPaneController(int n, const MyVideo2& video, bool lampOff, bool logReady) {
    pane(n).vars().setUvcSS(nullptr);
    if (video.nDeviceType == DeviceType_AppleCamera) return;
    lampOff = lampOff && video.strEU_Class == "R5N";
    UsbControllerStart start;
    start.picture = n;
    start.uniqueID = video.strUniqueID;
    start.commands = [n, lampOff](UVCController* uvc) -> std::function<void()> {
        if (!lampOff || !uvc || uvc->get_R5N_LampControl() == 0) return nullptr;
        uvc->set_R5N_LampControl(0);
        return [n] { gv().paneVars(n).setNSSLamp(0); };
    };
    start.handOver = [n, logReady](const std::shared_ptr<UVCController>& uvc) {
        gv().paneVars(n).setUvcSS(uvc);
        if (uvc && logReady) SysLog("< Built-in UVC device ready. >");
    };
    start.inUse = [n](const UVCController* uvc) { return gv().paneVars(n).uvcSS().get() == uvc; };
    startUsbController(this, std::move(start));
}

bool SplitScreenViewController::startRunning_AVFoundation_SS(int n) {
    if (!validPane(n)) return false;
    auto& g = gv();
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    if (n == 1 && !isSupportBuiltInUVC) return false;
    const VideoChoice choice = v.videoChoice();
    const auto video = listAt(choice.devices, choice.deviceIndex - 1);
    if (!video || !video->device) return false;
    v.setMySelectedSSVideo(video);
    // No microphone listed: the pane starts without sound.
    const auto mic = listAt(g.arraySSAudioDevices(), g.indexOfSelectedSSAudio());
    if (mic) g.setMySelectedSSAudio(mic);
    SysLogf("< LiveView resolution: %s >", qPrintable(g.strApp_LiveView_Resolution()));
    const auto formats = FindMyDevice2::sharedInstance()->findDeviceFormats(video->device);
    const int64_t index = chosenFormat(formats, *video, true);
    storeVideoChoice(n, video, formats, index);
    // A camera with no usable format is not started, nor its lamp touched.
    renewPaneController(n, *video, index >= 0, true);
    if (index < 0) return false;
    if (n == 1) g.setIsAVCaptureSessionErrorKey(false);
    buildAndQueueStart(n, video, n == 1 ? mic : nullptr);
    p.Button_Cancel->setVisible(p.traits.userClosable);
    return true;
}

// Pane 1's start from its device menu: the registry's lists, the default
// size only for supported models, the microphone only with the setting.
void SplitScreenViewController::startUSBPaneOne() {
    auto& g = gv();
    SplitScreenPane& p = pane(1);
    GlobalVar::PaneVars v = p.vars();
    auto registry = FindMyDevice2::sharedInstance();
    const auto video = listAt(registry->arrayDetectVideoDevices(), v.indexOfSelectedSSDevice() - 1);
    if (!video || !video->device) return emptyForNoCamera(1);
    setCaptureSession(1);
    renewPaneController(1, *video, false, false);
    const auto formats = registry->findDeviceFormats(video->device);
    const int64_t index = chosenFormat(formats, *video, video->nDeviceType == DeviceType_Supported);
    storeVideoChoice(1, video, formats, index);
    if (index < 0) return emptyForNoCamera(1);
    std::shared_ptr<MyAudio2> mic;
    if (setting::recordsMicrophone())
        mic = listAt(registry->arrayDetectAudioDevices(), g.indexOfSelectedSSAudio());
    if (mic) g.setMySelectedSSAudio(mic);
    buildAndQueueStart(1, video, mic);
    p.Button_Cancel->hide();
    ui->Button_Record->setEnabled(true);
}

void SplitScreenViewController::restartRunning_AVFoundation1_SS_For_MicUpdate() {
    auto& g = gv();
    SplitScreenPane& p = pane(1);
    const auto mic = listAt(g.arraySSAudioDevices(), g.indexOfSelectedSSAudio());
    if (mic) g.setMySelectedSSAudio(mic);
    const auto video = p.vars().mySelectedSSVideo();
    if (!video || !video->device || !p.m_CaptureSessionQueue) return;
    p.m_CaptureSessionQueue->async([session = p.m_CaptureSession] {
        if (session && session->isRunning()) session->stopRunning();
    });
    buildAndQueueStart(1, video, mic);
}

// ---- device change

void SplitScreenViewController::notify_ChangeSSDevice(int n) {
    if (!validPane(n)) return;
    runOnMainThread([this, n] { func_ChangeSSDevice(n); }, true);
}

// The pane shows nothing: status, close button, and the picture once its session has stopped.
void SplitScreenViewController::emptyForNoCamera(int n) {
    SplitScreenPane& p = pane(n);
    p.setStatus(PreviewStatus_Empty);
    p.Button_Cancel->hide();
    func_Hidden_ProgressIndicatorWaiting(n);
    if (n == 1) {
        ui->Button_Record->setEnabled(false);
        return;  // pane 1's stop task clears its picture
    }
    p.m_CaptureSessionQueue->async([link = link_, n] { link->onMain([n](VC& vc) { vc.func_Set_ImageView_Preview_nil(n); }); });
}

void SplitScreenViewController::func_ChangeSSDevice(int n) {
    if (!validPane(n)) return;
    auto& g = gv();
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    // Whatever the pane showed, camera or image, goes first.
    if (n != 1 && !p.Button_Cancel->isHidden()) func_Button_Cancel_click(n);
    if (g.nConnectionType() != ConnectionType_USB) {
        if (n == 4) SysLogf("< index of selected device preview4:%d >", int(v.indexOfSelectedSSWiFiDevice()));
        if (v.indexOfSelectedSSWiFiDevice() > 0) {
            // Pane 1's menu stays open on a network camera.
            if (n != 1) postClosedMenuDevice(n);
            startRunning_WiFi_RTSP_SS(n);
            if (n != 1 && v.nStatus_Preview() == PreviewStatus_Streaming) func_Set_Button_Cancel_Display(n);
            return;
        }
        if (n != 1) postClosedMenuDevice(n);
        if (p.isParseHandlerRunning) stopWiFiParseHandlerRunning(n);
        p.setStatus(PreviewStatus_Empty);
        p.Button_Cancel->hide();
        startClearPreviewThread(n);
        return;
    }
    postClosedMenuDevice(n);
    if (!p.m_CaptureSessionQueue) return;
    queueStopTask(link_, p, n == 1);
    if (v.indexOfSelectedSSDevice() <= 0) return emptyForNoCamera(n);
    if (n == 1) return startUSBPaneOne();
    if (!startRunning_AVFoundation_SS(n)) return emptyForNoCamera(n);
    p.m_CaptureSessionQueue->async([link = link_, n] { link->onMain([n](VC& vc) { vc.func_Set_Button_Cancel_Display(n); }); });
}

// ---- resolution change

namespace {
// The other shown panes that stream the same camera as pane n, in pane order.
std::vector<int> panesOnSameCamera(VC& vc, int n) {
    auto& g = gv();
    const bool network = g.nConnectionType() != ConnectionType_USB;
    const int shown = panesShownBy(g.nSplitMode());
    GlobalVar::PaneVars mine = vc.pane(n).vars();
    std::vector<int> out;
    for (int k = 1; k <= shown; ++k) {
        if (k == n) continue;
        GlobalVar::PaneVars other = vc.pane(k).vars();
        if (other.nStatus_Preview() != PreviewStatus_Streaming) continue;
        const bool same = network ? other.indexOfSelectedSSWiFiDevice() == mine.indexOfSelectedSSWiFiDevice()
                                  : other.indexOfSelectedSSDevice() == mine.indexOfSelectedSSDevice();
        if (same) out.push_back(k);
    }
    return out;
}
}  // namespace

void SplitScreenViewController::notify_ChangeSSResolution(int n) {
    if (!validPane(n)) return;
    runOnMainThread([this, n] { func_ChangeSSResolution(n); }, true);
    // A network camera's panes follow once its own pane's commands were taken.
    if (gv().nConnectionType() == ConnectionType_USB) runOnMainThread([this, n] { func_SyncSSResolution(n); }, true);
}

void SplitScreenViewController::func_ChangeSSResolution(int n) {
    if (!validPane(n)) return;
    auto& g = gv();
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    if (g.nConnectionType() == ConnectionType_USB) {
        const auto video = v.mySelectedSSVideo();
        const auto format = v.mySelectedSSVideoFormat();
        if (video) changeDeviceFormat_SS(n, video->device, format);
        if (n == 1 && format) rememberLiveViewResolution(format->width, format->height);
        return;
    }
    if (p.isParseHandlerRunning) {
        stopWiFiParseHandlerRunning(n);
        SysLogf("< stop preview%d >", n);
        for (int k : panesOnSameCamera(*this, n))
            if (pane(k).isParseHandlerRunning) stopWiFiParseHandlerRunning(k);
    }
    func_Display_ProgressIndicatorWaiting(n);
    const auto format = v.mySelectedSSWiFiFormat();
    if (n == 1 && format) rememberLiveViewResolution(format->width, format->height);
    const auto dev = v.mySelectedSSWiFiDevice();
    if (!v.objR5N() || !dev) {
        func_Hidden_ProgressIndicatorWaiting(n);
        func_SyncSSResolution(n);
        return;
    }
    const std::optional<int> code = format ? std::optional<int>(format->nCGIValue) : std::nullopt;
    runPaneChain(
        n, dev,
        [code](R5NCOM& com) {
            if (code) com.SetResolution(*code);
            com.GetFrameRate();
            com.GetPowerLineFrequency();
            com.GetFPS_withPLF_withFR(com.nPowerLineFrequency(), com.nFrameRate());
            return true;
        },
        [n](VC& vc, const PaneChainOutcome& out) {
            vc.pane(n).is1stRenderPreview = true;
            if (!vc.startWiFiParseHandlerRunning(n, out)) vc.func_Hidden_ProgressIndicatorWaiting(n);
            vc.func_SyncSSResolution(n);
        });
}

void SplitScreenViewController::func_SyncSSResolution(int n) {
    if (!validPane(n)) return;
    const bool network = gv().nConnectionType() != ConnectionType_USB;
    const std::vector<int> others = panesOnSameCamera(*this, n);
    GlobalVar::PaneVars mine = pane(n).vars();
    for (int k : others) {
        GlobalVar::PaneVars other = pane(k).vars();
        if (network) {
            const int64_t index = mine.indexOfSelectedSSWiFiFormat();
            other.setIndexOfSelectedSSWiFiFormat(index);
            other.setMySelectedSSWiFiFormat(listAt(other.arraySSWiFiFormats(), index));
            startRunning_WiFi_RTSP_SS(k);
        } else {
            // The camera already delivers the new format; the pane's road takes frames of its size.
            const int64_t index = mine.indexOfSelectedSSDeviceFormat();
            other.setIndexOfSelectedSSDeviceFormat(index);
            other.setMySelectedSSVideoFormat(listAt(other.arraySSVideoFormats(), index));
        }
    }
}

// ---- closing

void SplitScreenViewController::stopPaneSources() {
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = pane(n);
        if (p.stream) p.stream->stopAndWait(std::chrono::milliseconds(3000));
        p.streamStopped();
        p.m_VideoDataOutput = nullptr;
        p.m_AudioDataOutput = nullptr;
        if (p.capture.videoOutput) p.capture.videoOutput->setSampleBufferDelegate(nullptr, nullptr);
        if (p.capture.audioOutput) p.capture.audioOutput->setSampleBufferDelegate(nullptr, nullptr);
        if (p.m_VideoDataOutputQueue) p.m_VideoDataOutputQueue->sync([] {});
        if (p.m_AudioDataOutputQueue) p.m_AudioDataOutputQueue->sync([] {});
    }
}
