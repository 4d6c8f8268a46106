// SPDX-License-Identifier: GPL-3.0-or-later
// USB capture of the live view: queues, the main and picture-in-picture
// sessions, camera family settings, format choice, start and format change.

#include "liveview/MainViewController.h"

#include "app/GlobalVar.h"
#include "control/CameraQueue.h"
#include "control/UVCController.h"
#include "control/UsbControllerStart.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "media/CaptureSetup.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

void MainViewController::initializeDispatchQueue() {
    if (m_CaptureSessionQueue_LiveView) return;  // once per controller
    m_CaptureSessionQueue_LiveView = std::make_unique<SerialQueue>("CaptureSessionQueue_LiveView");
    m_VideoDataOutputQueue_LiveView = std::make_unique<SerialQueue>("VideoDataOutputQueue_LiveView");
    m_AudioDataOutputQueue_LiveView = std::make_unique<SerialQueue>("AudioDataOutputQueue_LiveView");
    // Each picture road makes its own render queue.
    mainRoad_ = std::make_unique<CameraRoad>(1, "PreviewRaw2NSImageQueue_LiveView");
    m_CaptureSessionQueue_LiveViewPIP = std::make_unique<SerialQueue>("CaptureSessionQueue_LiveViewPIP");
    m_VideoDataOutputQueue_LiveViewPIP = std::make_unique<SerialQueue>("VideoDataOutputQueue_LiveViewPIP");
    pipRoad_ = std::make_unique<CameraRoad>(1, "PreviewRaw2NSImageQueue_LiveViewPIP");
    initializeRecorder();
    wirePictureRoads();
}

using namespace CaptureSetup;

void MainViewController::setCaptureSession_LiveView() { m_CaptureSession_LiveView = newSession(); }

void MainViewController::setCaptureSession_LiveViewPIP() { m_CaptureSession_LiveViewPIP = newSession(); }

void MainViewController::setCaptureSession_DeviceInput_LiveViewHasVideoWithVideoHasAudioWithAudio(
    bool withVideo, const CaptureDevicePtr& video, bool withAudio, const CaptureDevicePtr& audio) {
    mainCapture_.setInputs(m_CaptureSession_LiveView.get(), withVideo, video, withAudio, audio);
}

void MainViewController::setCaptureSession_DataOutput_LiveView_hasVideoHasAudio(bool withVideo, bool withAudio) {
    mainCapture_.setDataOutputs(m_CaptureSession_LiveView.get(), withVideo, withAudio,
                                {this, m_VideoDataOutputQueue_LiveView.get(), m_AudioDataOutputQueue_LiveView.get(),
                                 &mainVideoOutput_, &mainAudioOutput_});
}

void MainViewController::setCaptureSession_CapturePhotoOutput_LiveView() {
    mainCapture_.setPhotoOutput(m_CaptureSession_LiveView.get());
}

void MainViewController::setVideoPreviewLayer_LiveView() { mainCapture_.setHiddenPreview(m_CaptureSession_LiveView); }

void MainViewController::setCaptureSession_DeviceInput_LiveViewPIPWithVideo(const CaptureDevicePtr& video) {
    pipCapture_.setInputs(m_CaptureSession_LiveViewPIP.get(), true, video, false, nullptr);
}

void MainViewController::setCaptureSession_DataOutput_LiveViewPIP() {
    pipCapture_.setDataOutputs(m_CaptureSession_LiveViewPIP.get(), true, false,
                               {this, m_VideoDataOutputQueue_LiveViewPIP.get(), nullptr, &pipVideoOutput_, nullptr});
}

void MainViewController::setCaptureSession_CapturePhotoOutput_LiveViewPIP() {
    pipCapture_.setPhotoOutput(m_CaptureSession_LiveViewPIP.get());
}

void MainViewController::setVideoPreviewLayer_LiveViewPIP() {
    pipCapture_.setHiddenPreview(m_CaptureSession_LiveViewPIP);
}

namespace {
// The family's commands to the camera itself, on its queue with the new
// controller: lamp off, the camera's own rotation off. What the main thread
// shows of their answers comes back.
std::function<void()> sendFamilyCommands(UVCController* uvc, const QString& family, bool lampCap, bool rotateCap) {
    // Without a controller the reads count as 0: no command is sent.
    if (family != "R5N" || !uvc) return nullptr;
    const bool lampOff = lampCap && uvc->get_R5N_LampControl() != 0 && uvc->set_R5N_LampControl(0) != -1;
    if (rotateCap && uvc->get_R5N_Rotate() != 0) uvc->set_R5N_Rotate(0);
    if (!lampOff) return nullptr;
    return [] { gv().setIndexOfSelectedLamp_LiveView(0); };
}
}  // namespace

// What the family settings change in the view: at once, without the camera.
void MainViewController::applyCameraFamilySettings_LiveView() {
    auto& g = gv();
    const auto video = g.mySelectedVideo_LiveView();
    if (!video) return;
    const QString family = video->strEU_Class;
    if (family == "R5N") {
        if (video->isSupportEU_Rotate) g.setIndexOfSelectedRotate_LiveView(RotateIndex_0);
        isSupportSWRotate_LiveView = true;
    } else if (family == "R5B" || family == "R3B") {
        g.setIndexOfSelectedRotate_LiveView(RotateIndex_0);
        isSupportSWRotate_LiveView = true;
    }
}

// A new controller for the chosen camera, made and read on the camera's
// queue while the stream starts; the menus have none until it is made, so
// they never drive the camera shown before.
void MainViewController::renewUVCController_LiveView() {
    auto& g = gv();
    const auto video = g.mySelectedVideo_LiveView();
    if (!video) return;
    dropUVCController_LiveView();
    applyCameraFamilySettings_LiveView();
    const QString family = video->strEU_Class;
    const bool lampCap = video->isSupportEU_Lamp, rotateCap = video->isSupportEU_Rotate;
    UsbControllerStart start;
    start.picture = 0;
    start.uniqueID = video->strUniqueID;
    start.commands = [family, lampCap, rotateCap](UVCController* uvc) {
        return sendFamilyCommands(uvc, family, lampCap, rotateCap);
    };
    start.handOver = [](const std::shared_ptr<UVCController>& uvc) { gv().setUvcSelectedVideo_LiveView(uvc); };
    start.inUse = [](const UVCController* uvc) { return gv().uvcSelectedVideo_LiveView().get() == uvc; };
    startUsbController(this, std::move(start));
}

bool MainViewController::chooseCaptureFormat_LiveView() {
    auto& g = gv();
    const auto video = g.mySelectedVideo_LiveView();
    if (!video) return false;
    const auto formats = FindMyDevice2::sharedInstance()->findDeviceFormats(video->device);
    const auto list = listItems(formats);
    // The remembered resolution, else the camera's default; when neither
    // matches the last format is chosen and the index stays as it was.
    const int64_t index = chooseFormatIndex(formats, g.strApp_LiveView_Resolution(), true,
                                            video->nDefaultResolutionWidth, video->nDefaultResolutionHeight);
    g.updateLiveViewSources([&](LiveViewSources& s) {
        s.video.formats = formats;
        if (list.empty()) return;
        s.video.format = index >= 0 ? list[size_t(index)] : list.back();
        if (index >= 0) s.video.formatIndex = index;
    });
    return !list.empty();
}

// Nothing the camera sends could be shown: the user hears so, and no spinner waits for a picture.
void MainViewController::tellNoUsableFormat(const MyVideo2& video) {
    const QString name =
        video.strLocalizedName_Video.isEmpty() ? video.strDisplayLocalizedName : video.strLocalizedName_Video;
    SysLogf("<* %s offers no format the live view can show *>", name.toUtf8().constData());
    hidden_ProgressIndicator_Waiting();
    showMessage(Localized("Camera_NoUsableFormat"), Localized("Camera_NoUsableFormat_Info").arg(name), this);
}

void MainViewController::startRunning_AVFoundation_AfterFindDevices_LiveView() {
    auto& g = gv();
    if (g.indexOfSelectedVideo_LiveView() < 0) return;
    const auto video = g.mySelectedVideo_LiveView();
    if (!video) return;
    // Per-camera state starts afresh: a camera outside the families is not turned in software.
    isSupportSWRotate_LiveView = false;
    forgetResolutionHistory();
    renewUVCController_LiveView();
    if (!chooseCaptureFormat_LiveView()) {
        tellNoUsableFormat(*video);
        return;
    }
    setCaptureSession_LiveView();
    const bool withVideo = hasVideo, withAudio = hasAudio;
    if (withVideo && withAudio) {
        const auto mic = g.mySelectedAudio();
        setCaptureSession_DeviceInput_LiveViewHasVideoWithVideoHasAudioWithAudio(true, video->device, true,
                                                                                  mic ? mic->device : nullptr);
    } else if (withVideo) {
        setCaptureSession_DeviceInput_LiveViewHasVideoWithVideoHasAudioWithAudio(true, video->device, false, nullptr);
    }
    setCaptureSession_DataOutput_LiveView_hasVideoHasAudio(withVideo, withAudio);
    setCaptureSession_CapturePhotoOutput_LiveView();
    setVideoPreviewLayer_LiveView();
    g.setIsAVCaptureSessionErrorKey(false);
    runOnMainThread([this] { display_ProgressIndicator_Waiting(); }, true);
    is1stRenderPreview = true;
    auto session = m_CaptureSession_LiveView;
    auto device = video->device;
    m_CaptureSessionQueue_LiveView->async([this, session, device] {
        if (session->isRunning()) return;
        // The format first: a camera started in its old format would stream once for nothing.
        changeDeviceFormatWith_LiveViewWithMyCameraFormat(device, gv().mySelectedVideoFormat_LiveView());
        session->startRunning();
    });

    // Picture-in-picture: prepared here, started by its button.
    if (g.indexOfSelectedVideo_LiveViewPIP() < 0) return;
    const auto pip = g.mySelectedVideo_LiveViewPIP();
    if (!pip) return;
    const auto pipFormats = FindMyDevice2::sharedInstance()->findDeviceFormats(pip->device);
    std::shared_ptr<MyVideoFormat2> pipFormat;
    g.updateLiveViewSources([&](LiveViewSources& s) {
        // The same camera as the main one starts in the main camera's format.
        const int64_t pipIndex = s.pip.deviceIndex == s.video.deviceIndex ? s.video.formatIndex : 0;
        s.pip.formats = pipFormats;
        s.pip.formatIndex = pipIndex;
        pipFormat = listAt(pipFormats, pipIndex);
        if (pipFormat) s.pip.format = pipFormat;
    });
    if (!pipFormat) return;
    setCaptureSession_LiveViewPIP();
    setCaptureSession_DeviceInput_LiveViewPIPWithVideo(pip->device);
    setCaptureSession_DataOutput_LiveViewPIP();
    setCaptureSession_CapturePhotoOutput_LiveViewPIP();
    setVideoPreviewLayer_LiveViewPIP();
}

// A start still queued or running for the camera shown before hands nothing
// over, and what it or a menu still had to send or read is not sent.
void MainViewController::dropUVCController_LiveView() {
    CameraQueue::of(0).callOff();
    gv().setUvcSelectedVideo_LiveView(nullptr);
}

void MainViewController::initialize_UVC_Device_LiveView() {
    auto& g = gv();
    const auto video = g.mySelectedVideo_LiveView();
    if (!video) return;
    if (video->nDeviceType != DeviceType_Supported && video->nDeviceType != DeviceType_Other) return;
    isSupportSWRotate_LiveView = false;
    renewUVCController_LiveView();
}


void MainViewController::changeDeviceFormatWith_LiveViewWithMyCameraFormat(
    const CaptureDevicePtr& device, const std::shared_ptr<MyVideoFormat2>& format) {
    changeDeviceFormat(m_CaptureSession_LiveView.get(), device, format);
}

void MainViewController::changeDeviceFormatWith_LiveViewPIPWithMyCameraFormat(
    const CaptureDevicePtr& device, const std::shared_ptr<MyVideoFormat2>& format) {
    changeDeviceFormat(m_CaptureSession_LiveViewPIP.get(), device, format);
}
