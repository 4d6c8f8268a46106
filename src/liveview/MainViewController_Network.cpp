// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's network source: camera preparation over HTTP, the RTSP
// stream, packet routing, decoded pictures into the frame slot and render
// chain, recording frames and sound for the recorder.

#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <mutex>

#include <cmath>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "control/CameraQueue.h"
#include "control/R5NCOM.h"
#include "devices/ConnectionErrorAlert.h"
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
        // A recording this ends tells the user itself.
        const bool recording = vc->writeState() == WriteState_Recording;
        vc->netStreamDidEnd();
        // Queued with the view as context: dropped if the view is gone by then.
        MainViewController* view = vc;
        QMetaObject::invokeMethod(
            view, [view, streamNumber, recording] { view->func_NetworkStreamEnded(streamNumber, recording); },
            Qt::QueuedConnection);
    }
};

// The view's stream is the pane-1 stream of the shared stream class; its
// end is told apart from a later stream's by its number (main thread).
struct MainViewController::NetworkRoad {
    std::shared_ptr<NetStreamReceiver> receiver = std::make_shared<NetStreamReceiver>();
    std::shared_ptr<NetPaneStream> stream;
    uint64_t streamNumber = 0;
    // The number of the command chain that may still act, and whether it runs (main thread).
    std::atomic<uint64_t> chain{0};
    bool chainRunning = false;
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
    display_ProgressIndicator_Waiting();
    const QString storedResolution = g.strApp_LiveView_Resolution();
    runCameraChain(dev->str_ip_address, [formats, storedResolution](R5NCOM& com, CameraChainOutcome& out) {
        auto& g = gv();
        // A camera that does not answer the first command is not prepared
        // further; one that answers without values starts with those held.
        if (!com.QueryAllPropertyState(&out.failure) || R5NWaitScope::stopped()) return false;
        if (com.GetRotate().value_or(com.nRotate()) != 0) {
            com.SetRotate(0);
            com.GetRotate();
        }
        g.setIndexOfSelectedRotate_LiveView(com.nRotate());
        if (com.GetLamp().value_or(com.nLamp()) != 0) {
            com.SetLamp(0);
            com.GetLamp();
            g.setIndexOfSelectedLamp_LiveView(0);
        }
        if (com.GetFreeze().value_or(com.nFreeze()) != 0) {
            com.SetFreeze(0);
            com.GetFreeze();
        }
        if (R5NWaitScope::stopped()) return false;
        const auto list = listItems(formats);
        size_t chosen = list.size();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] && list[i]->strDisplayDescription == storedResolution) {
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
            com.SetResolution(list[chosen]->nCGIValue);
        }
        sendFrameRateCommands(com);
        return true;
    });
}

void MainViewController::sendFrameRateCommands(R5NCOM& com) {
    com.GetFrameRate();
    com.GetPowerLineFrequency();
    com.GetFPS_withPLF_withFR(com.nPowerLineFrequency(), com.nFrameRate());
}

// The commands wait for the camera's replies one after another, so they run
// on the camera's own queue and the window stays live; the stream is opened
// there too. A newer chain, a stop or the view's end calls a running one
// off: it sends nothing more, its waits end, and its result is dropped.
void MainViewController::runCameraChain(const QString& address,
                                        std::function<bool(R5NCOM&, CameraChainOutcome&)> commands,
                                        std::function<void(MainViewController&)> afterStart) {
    auto& road = networkRoad();
    const uint64_t number = ++road.chain;
    road.chainRunning = true;
    // The stopped read loop closes its stream before the next one opens.
    std::shared_ptr<NetPaneStream> earlier = road.stream;
    // The camera's queue, shared with the camera menus' commands; its tasks hold the road.
    CameraQueue::of(0).send([road = network_, link = handOffLink(), number, address, commands = std::move(commands),
                             afterStart = std::move(afterStart), earlier]() mutable {
        auto current = [&] { return road->chain.load() == number && !isShuttingDown(); };
        R5NWaitScope scope([&] { return !current(); });
        if (earlier) earlier->stopAndWait(kStopWait);
        earlier.reset();
        if (!current()) return;
        auto com = R5NCOM::sharedInstance();
        com->setStr_ip_address(address);
        auto out = std::make_shared<CameraChainOutcome>();
        out->answered = commands(*com, *out);
        if (out->answered && current()) out->stream = NetPaneStream::open(1, address, road->receiver, road->receiver);
        if (!current()) return;
        HandOffLink_onMain(link, [number, out, afterStart](MainViewController& vc) {
            vc.cameraChainDone(number, *out);
            if (afterStart && out->answered) afterStart(vc);
        });
    });
}

void MainViewController::cameraChainDone(uint64_t number, const CameraChainOutcome& out) {
    if (!network_ || network_->chain.load() != number) return;  // called off meanwhile
    network_->chainRunning = false;
    if (!out.answered) {
        hidden_ProgressIndicator_Waiting();
        func_CheckAPConnect_UnknowDevice(cameraFailureText(out.failure));
        return;
    }
    is1stRenderPreview = true;
    if (!startWifiParseHandlerRunning(out.stream)) networkStreamDidNotOpen();
}

void MainViewController::callOffCameraChain() {
    if (!network_) return;
    ++network_->chain;
    network_->chainRunning = false;
}

bool MainViewController::isCameraChainRunning() const { return network_ && network_->chainRunning; }

void MainViewController::networkStreamDidNotOpen() {
    hidden_ProgressIndicator_Waiting();
    // A stream of sound alone has no picture to wait for: the user hears so and
    // connects again from the search sheet.
    if (network_ && network_->stream && network_->stream->hasNoVideo()) {
        showMessage(Localized("Stream_NoVideo"), QString(), this);
        returnToDiscoveryAfterLoss("Network stream without video");
        return;
    }
    // The camera answered its commands but sends no picture.
    func_CheckAPConnect_UnknowDevice(Localized("Camera_NoPicture"));
}

bool MainViewController::startWifiParseHandlerRunning(std::shared_ptr<NetPaneStream> stream) {
    auto& road = networkRoad();
    const auto dev = gv().mySelectedWiFiDev_LiveView();
    if (!dev || !stream) return false;
    road.receiver->setTakesPictures(true);
    const uint64_t number = ++road.streamNumber;
    road.stream = std::move(stream);
    gv().setIsCameraWithoutSound_LiveView(road.stream->isOpen() && !road.stream->hasSound());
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
    callOffCameraChain();
    if (network_) network_->receiver->setTakesPictures(false);
    if (mainRoad_) mainRoad_->dropPicturesTakenSoFar();
    if (network_ && network_->stream) network_->stream->stop();
    isParseHandlerRunning = false;
}

// A stream that ended or broke (the camera switched off, out of reach, or
// silent past the network time-out) is a camera that went away, as an
// unplugged USB camera: the user is sent back to discovery to connect again.
void MainViewController::func_NetworkStreamEnded(uint64_t streamNumber, bool recordingTellsIt) {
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
    // A recording's own alert tells that the camera stopped; otherwise the user
    // hears it here, before the search opens again.
    if (!recordingTellsIt && writeState() != WriteState_Recording) {
        QPointer<MainViewController> self(this);
        Alert alert;
        alert.style = Alert::Style::Warning;
        alert.messageText = Localized("Camera_StreamStopped");
        alert.informativeText = Localized("Camera_StreamStopped_Info");
        alert.buttons = {Localized("Search Again")};
        showAlert(alert, window());
        if (!self) return;
    }
    returnToDiscoveryAfterLoss("Network stream ended");
}

// Stops the read loop for good and lets no more pictures reach the view.
void MainViewController::shutDownNetworkRoad() {
    CameraQueue::of(0).callOff();
    if (!network_) return;
    callOffCameraChain();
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
    if (mainRoad_) mainRoad_->setBackups({});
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
    if (!setting::recordsMicrophone()) return;
    const auto placed = netSoundClock_.placeSound(currentTime);
    if (!placed) return;
    if (auto sample = convert_AudioSamples_withCurrentTime(data, size, *placed)) appendAudioSampleBuffer(sample);
}

SampleBufferPtr MainViewController::convert_AudioSamples_withCurrentTime(const uint8_t* data, int32_t size,
                                                                         double currentTime) {
    return netAudioSample(data, size, currentTime);
}
