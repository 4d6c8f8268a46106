// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's network source: camera preparation over HTTP, the RTSP
// stream, packet routing, decoded pictures into the frame slot and render
// chain, recording frames and sound for the recorder.

#include <QDateTime>

#include <chrono>
#include <mutex>

#include <cmath>

#include "app/GlobalVar.h"
#include "control/R5NCOM.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "liveview/MainViewController.h"
#include "media/FrameEntry.h"
#include "media/NetAudioSample.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "stream/NetAudioQueuePlayer.h"
#include "stream/NetFFmpegAudioDecoderDelegate.h"
#include "stream/NetFFmpegVideoDecoderDelegate.h"
#include "stream/NetPaneStream.h"

// Receives both decoders' output and hands it to the view while it lives.
// The live view shows one stream, that of the pane-1 stream classes.
struct NetStreamReceiver final : NetFFmpegVideoDecoderDelegate, NetFFmpegAudioDecoderDelegate {
    std::mutex mutex;
    MainViewController* vc = nullptr;
    // Off from a stop on request, or a stream that ended, until the next
    // stream starts: the stopped read loop's pictures no longer enter the
    // view's road, and that loop no longer counts as running. Turning it off
    // waits for a picture being handed over.
    bool takesPictures = true;
    void setTakesPictures(bool on) {
        std::lock_guard l(mutex);
        takesPictures = on;
    }
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int pane, const QString& ip, int32_t area,
                                                                       const NetVideoFrame& frame) override {
        std::lock_guard l(mutex);
        if (vc && takesPictures && pane == 1)
            vc->getDecodeVideoDataByFFmpeg1_fromDeviceIPPreviewAreaSampleBuffer(ip, area, frame);
    }
    bool takesDecodedPictures() const override { return true; }  // the road converts them
    void getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
        int pane, const QString& ip, int32_t area, const uint8_t* data, int32_t size, int64_t pts, bool first,
        double currentTime) override {
        std::lock_guard l(mutex);
        if (vc && pane == 1)
            vc->getDecodeAudioDataByFFmpeg1_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
                ip, area, data, size, pts, first, currentTime);
    }
    void markRunning() {
        std::lock_guard l(mutex);
        if (vc && takesPictures) vc->isParseHandlerRunning = true;  // not for a loop stopped on request
    }
    void streamEnded(uint64_t streamNumber) {
        std::lock_guard l(mutex);
        if (!vc) return;
        vc->netStreamDidEnd();
        // Queued with the view as context: dropped if the view is gone by then.
        MainViewController* view = vc;
        QMetaObject::invokeMethod(
            view, [view, streamNumber] { view->func_NetworkStreamEnded(streamNumber); }, Qt::QueuedConnection);
    }
};

// The view's stream is the pane-1 stream of the shared stream class; its
// end is told apart from a later stream's by its number (main thread).
struct MainViewController::NetworkRoad {
    std::shared_ptr<NetStreamReceiver> receiver = std::make_shared<NetStreamReceiver>();
    std::shared_ptr<NetPaneStream> stream;
    uint64_t streamNumber = 0;
};

namespace {
// Longest wait for a stopped read loop to close its stream.
constexpr auto kStopWait = std::chrono::milliseconds(3000);
}  // namespace

MainViewController::NetworkRoad& MainViewController::networkRoad() {
    if (!network_) {
        network_ = std::make_shared<NetworkRoad>();
        network_->receiver->vc = this;
    }
    return *network_;
}

bool MainViewController::isNetworkStreamOpen() const {
    return network_ && network_->stream && network_->stream->isOpen();
}

void MainViewController::startRunning_WiFi_AfterFindDevices_LiveView() {
    auto& g = gv();
    SysLog("< Start Running... >");
    if (isParseHandlerRunning || isNetworkStreamOpen()) {
        SysLog("< stop parseHandler running first... >");
        stopWifiParseHandlerRunning();
    }
    resetVariables();
    forgetResolutionHistory();
    const auto formats = FindMyDevice2::sharedInstance()->findWiFiDeviceFormats("R5N");
    g.setArrayMySelectedWiFiDevFormats_LiveView(formats);
    const auto dev = g.mySelectedWiFiDev_LiveView();
    if (!dev) return;
    auto com = R5NCOM::sharedInstance();
    com->setStr_ip_address(dev->str_ip_address);
    // A camera that does not answer the first command is not prepared
    // further; one that answers without values starts with those held.
    if (!com->QueryAllPropertyState()) {
        hidden_ProgressIndicator_Waiting();
        func_CheckAPConnect_UnknowDevice();
        return;
    }
    if (com->GetRotate().value_or(com->nRotate()) != 0) {
        com->SetRotate(0);
        com->GetRotate();
    }
    g.setIndexOfSelectedRotate_LiveView(com->nRotate());
    if (com->GetLamp().value_or(com->nLamp()) != 0) {
        com->SetLamp(0);
        com->GetLamp();
        g.setIndexOfSelectedLamp_LiveView(0);
    }
    if (com->GetFreeze().value_or(com->nFreeze()) != 0) {
        com->SetFreeze(0);
        com->GetFreeze();
    }
    const auto list = listItems(formats);
    size_t chosen = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->strDisplayDescription == g.strApp_LiveView_Resolution()) {
            chosen = i;
            break;
        }
    // A stored resolution the camera lacks falls back to its first format.
    if (chosen == list.size() && !list.empty()) chosen = 0;
    if (chosen < list.size()) {
        g.updateLiveViewSources([&](LiveViewSources& s) {
            s.wifi.formats = formats;
            s.wifi.formatIndex = int64_t(chosen);
            s.wifi.format = list[chosen];
        });
        com->SetResolution(list[chosen]->nCGIValue);
    }
    com->GetFrameRate();
    com->GetPowerLineFrequency();
    com->GetFPS_withPLF_withFR(com->nPowerLineFrequency(), com->nFrameRate());
    display_ProgressIndicator_Waiting();
    is1stRenderPreview = true;
    if (!startWifiParseHandlerRunning()) networkStreamDidNotOpen();
}

void MainViewController::networkStreamDidNotOpen() {
    hidden_ProgressIndicator_Waiting();
    // A stream of sound alone has no picture to wait for: the user hears so and
    // connects again from the search sheet.
    if (network_ && network_->stream && network_->stream->hasNoVideo()) {
        showMessage(Localized("Stream_NoVideo"), QString(), this);
        returnToDiscoveryAfterLoss("Network stream without video");
        return;
    }
    func_CheckAPConnect_UnknowDevice();
}

bool MainViewController::startWifiParseHandlerRunning() {
    auto& road = networkRoad();
    // Only one read loop: an earlier one is stopped and has closed its stream first.
    if (road.stream) road.stream->stopAndWait(kStopWait);
    const auto dev = gv().mySelectedWiFiDev_LiveView();
    if (!dev) return false;
    road.receiver->setTakesPictures(true);
    const uint64_t number = ++road.streamNumber;
    road.stream = NetPaneStream::open(1, dev->str_ip_address, road.receiver, road.receiver);
    if (!road.stream->isOpen()) {
        SysLog("< open stream failed >");
        return false;
    }
    std::weak_ptr<NetStreamReceiver> receiver = road.receiver;
    road.stream->start(
        [receiver](int) {
            if (auto r = receiver.lock()) r->markRunning();
        },
        [receiver, number] {
            if (auto r = receiver.lock()) r->streamEnded(number);
        });
    SysLog("<* ***** *>");
    return true;
}

void MainViewController::stopWifiParseHandlerRunning() {
    if (network_) network_->receiver->setTakesPictures(false);
    if (mainRoad_) mainRoad_->dropPicturesTakenSoFar();
    if (network_ && network_->stream) network_->stream->stop();
    isParseHandlerRunning = false;
}

// A stream that ended or broke (the camera switched off, out of reach, or
// silent past the network time-out) is a camera that went away, as an
// unplugged USB camera: the user is sent back to discovery to connect again.
void MainViewController::func_NetworkStreamEnded(uint64_t streamNumber) {
    if (!network_ || !network_->stream || network_->streamNumber != streamNumber) return;  // replaced since
    if (network_->stream->stopped()) return;
    network_->stream->stop();  // handled once
    // The decoder's last pictures are not taken from here on, and none taken
    // before is shown over the black, whichever thread still holds it.
    network_->receiver->setTakesPictures(false);
    if (mainRoad_) mainRoad_->dropPicturesTakenSoFar();
    isParseHandlerRunning = false;
    hidden_ProgressIndicator_Waiting();
    func_ClearPreview_LiveView();
    returnToDiscoveryAfterLoss("Network stream ended");
}

// Stops the read loop for good and lets no more pictures reach the view.
void MainViewController::shutDownNetworkRoad() {
    if (!network_) return;
    {
        std::lock_guard l(network_->receiver->mutex);
        network_->receiver->vc = nullptr;
    }
    if (network_->stream) network_->stream->stopAndWait(kStopWait);
    isParseHandlerRunning = false;
}

void MainViewController::resetVariables() {
    auto& g = gv();
    g.setIndexOfSelectedRotate_LiveView_backup(-1);
    g.setIsEnable_FreezeLiveVideo_LiveView(false);
    g.setNPreviewStatus_LiveView(PreviewScale_Fit);
    g.setNPreviewStatus_LiveView_backup(-1);
    is1stRenderPreview = false;
    nClipViewW_LiveView_backup = 0;
    nClipViewH_LiveView_backup = 0;
    configureAudioPlayer();
}

void MainViewController::configureAudioPlayer() {
    auto& player = NetAudioQueuePlayer1::getInstance();
    player.configureAudioPlayerWithAudioFormatBufferSize(NetAudioQueuePlayer::streamFormat48kStereo16(),
                                                        NetAudioQueuePlayer::kStreamBufferSize);
    player.startAudioPlayer();
}

void MainViewController::getDecodeVideoDataByFFmpeg1_fromDeviceIPPreviewAreaSampleBuffer(const QString& deviceIP,
                                                                                         int32_t previewArea,
                                                                                         const NetVideoFrame& frame) {
    if (frame.empty()) {
        SysLog("< empty sample buffer >");
        return;
    }
    const auto dev = gv().mySelectedWiFiDev_LiveView();
    // A recording takes the picture from the render queue, once it is made (wirePictureRoads).
    if (previewArea == 1 && dev && deviceIP == dev->str_ip_address) renderWifiVideoSampleBuffer(frame);
    netSoundClock_.pictureArrived(frame.presentationTimeStamp);
}

void MainViewController::renderWifiVideoSampleBuffer(const NetVideoFrame& frame) {
    enterNetFrame(mainRoad_.get(), frame);
}

void MainViewController::getDecodeAudioDataByFFmpeg1_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
    const QString&, int32_t, const uint8_t* data, int32_t size, int64_t, bool, double currentTime) {
    if (writeState() != WriteState_Recording) return;
    if (integerValue(gv().strSettings_Recording_EnableMicrophone_Current()) != 1) return;
    const auto placed = netSoundClock_.placeSound(currentTime);
    if (!placed) return;
    if (auto sample = convert_AudioSamples_withCurrentTime(data, size, *placed)) appendAudioSampleBuffer(sample);
}

SampleBufferPtr MainViewController::convert_AudioSamples_withCurrentTime(const uint8_t* data, int32_t size,
                                                                         double currentTime) {
    return netAudioSample(data, size, currentTime);
}
