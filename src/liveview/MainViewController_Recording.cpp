// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of the live view: the Record and Stop buttons, the writer's
// set-up for a USB or a network camera, the frames and sound the frame roads
// hand in, the elapsed time and the finish. The writing itself is the
// shared MovieRecorder's.

#include <QLabel>

#include <cmath>

#include "app/DurationBadge.h"
#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "media/RecordingSettings.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {

// How often a recording looks whether the camera still hands in pictures.
constexpr std::chrono::milliseconds kPictureWatchTick{250};

// How long a view that goes away waits for its last movie to be placed.
constexpr std::chrono::seconds kFinishWaitAtShutDown{20};

// Sound of a quality outside 0..2: 64000 bit/s per channel for a USB
// microphone, 128000 for a network camera's sound, both at 44100 Hz.
constexpr AudioOutputSettings kOtherQualityUSB{44100, 2, 64000};
constexpr AudioOutputSettings kOtherQualityNetwork{44100, 2, 128000};

bool microphoneOn() { return setting::recordsMicrophone(); }

}  // namespace

// What the recorder's threads reach the view through; cut when the view goes.
struct MainViewController::RecorderLink {
    std::mutex mutex;
    MainViewController* vc = nullptr;
    // Queues fn on the main thread while the view lives; never waits for it.
    void post(std::function<void(MainViewController&)> fn) {
        std::lock_guard l(mutex);
        if (!vc) return;
        MainViewController* view = vc;
        QMetaObject::invokeMethod(
            view, [view, fn = std::move(fn)] { fn(*view); }, Qt::QueuedConnection);
    }
};

void MainViewController::initializeRecorder() {
    recorder_ = std::make_unique<MovieRecorder>("AssetWriterQueue");
    recordingTap_ = std::make_unique<RecordingTap>(*recorder_, RecordingTap::Source::FullSize);
    m_WritingQueue = recorder_->queue();
    recorderLink_ = std::make_shared<RecorderLink>();
    recorderLink_->vc = this;
    MovieRecorder::Events events;
    std::weak_ptr<RecorderLink> link = recorderLink_;
    // The label follows each written picture. The recorder's queue never
    // waits for the main thread, so a view that waits for its recorder cannot lock up.
    events.durationChanged = [link](uint64_t seconds) {
        // A time queued before Stop arrives after Stop's "00:00:00": a stopped take shows no more times.
        if (auto l = link.lock())
            l->post([seconds](MainViewController& v) {
                if (v.recorder_ && v.recorder_->isRecording()) v.display_RecordingDuration(seconds);
            });
    };
    events.finishing = movieFinishingNotice(this);
    events.finished = [link](const MovieRecorder::Outcome& o) {
        if (auto l = link.lock()) l->post([o](MainViewController& v) { v.recordingDidFinish(o); });
    };
    events.fallingBehindChanged = [link](bool behind) {
        if (auto l = link.lock())
            l->post([behind](MainViewController& v) {
                showFallingBehind(v.ui->View_RecordingDuration, behind && v.recorder_ && v.recorder_->isRecording());
            });
    };
    // A failed append ends the recording: the controls come back as after Stop;
    // the finish then says where the partial movie is.
    events.stoppedByFailure = [link] {
        if (auto l = link.lock()) l->post([](MainViewController& v) { v.Button_StopRecord_click(); });
    };
    recorder_->setEvents(std::move(events));
    pictureWatch_.setInterval(kPictureWatchTick);
    connect(&pictureWatch_, &QTimer::timeout, this, [this] { watchRecordingPictures(); });
}

void MainViewController::shutDownRecorder() {
    if (!recorder_) return;
    finishRecording();
    if (!recorder_->waitUntilFinished(kFinishWaitAtShutDown))
        SysLog("<* Recording: the movie was not finished before the window closed *>");
    {
        std::lock_guard l(recorderLink_->mutex);
        recorderLink_->vc = nullptr;
    }
}

void MainViewController::initializeOutputActions() {
    // Record or Stop shows only in the record panel, as the bar's layout decides.
    update_BSide_Component();
    if (outputActionsConnected_) return;
    outputActionsConnected_ = true;
    connect(ui->Button_Snapshot, &BarButton::action, this, [this] { Button_Snapshot_click(); });
    connect(ui->Button_Record, &BarButton::action, this, [this] { Button_Record_click(); });
    connect(ui->Button_StopRecord, &BarButton::action, this, [this] { Button_StopRecord_click(); });
}

// ---- Record and Stop -------------------------------------------------------------

void MainViewController::Button_Record_click() {
    if (!recorder_ || recorder_->isRecording()) return;
    if (!ui->View_BSide_Expand->isHidden()) ui->View_BSide_Expand->hide();
    ui->Button_Record->hide();
    ui->Button_StopRecord->show();
    const bool started = gv().nConnectionType() == ConnectionType_USB ? initAssetWriterInputAndOutput()
                                                                       : initWifiAssetWriterInputAndOutput();
    if (started) {
        ui->View_RecordingDuration->show();
        ui->View_RecordingDuration->raise();
        return;
    }
    // Nothing records: the buttons come back and the user hears why.
    ui->Button_StopRecord->hide();
    ui->Button_Record->show();
    showMessage(Localized("Recording_CannotStart"), lastRecordingError_, this);
}

void MainViewController::Button_StopRecord_click() {
    finishRecording();
    ui->Label_RecordingDuration->setText("00:00:00");
    ui->Button_StopRecord->hide();
    ui->Button_Record->show();
}

void MainViewController::endRecordingWithLostCamera() {
    if (writeState() != WriteState_Recording) return;
    finishRecording(MovieRecorder::EndCause::SourceLost);
    Button_StopRecord_click();
}

void MainViewController::watchRecordingPictures() {
    if (writeState() != WriteState_Recording || !mainRoad_) {
        pictureWatch_.stop();
        return;
    }
    // Pictures of any size count: one the view waits to follow still comes from the camera.
    const int64_t arrived = mainRoad_->arrivedCount();
    const auto now = std::chrono::steady_clock::now();
    if (arrived != picturesArrivedAtLastTick_) {
        picturesArrivedAtLastTick_ = arrived;
        lastPictureArrival_ = now;
        return;
    }
    if (now - lastPictureArrival_ < kNoPictureLimit) return;
    SysLogf("<* Recording: no picture from the camera for %d s, the recording ends *>", int(kNoPictureLimit.count()));
    endRecordingWithLostCamera();
}

cv::Size MainViewController::recordingOutputSize() const {
    auto& g = gv();
    const bool usb = g.nConnectionType() == ConnectionType_USB;
    const auto format = usb ? g.mySelectedVideoFormat_LiveView() : g.mySelectedWiFiDevFormat_LiveView();
    if (!format) return {};
    const cv::Size frame = acceptedFrameSize(format);
    // A network camera's picture is always turned here; a USB camera's only when turned in software.
    return RenderChain::recordingOutputSize(frame.width, frame.height, !usb || isSupportSWRotate_LiveView,
                                            g.indexOfSelectedRotate_LiveView());
}

bool MainViewController::initAssetWriterInputAndOutput() {
    const cv::Size size = recordingOutputSize();
    MovieRecorder::Settings s = userRecordingSettings(size.width, size.height);
    s.withVideo = hasVideo;
    // No sound track where no sound is recorded: an empty one shows as sound in players.
    s.withAudio = hasAudio && microphoneOn();
    s.audioForOtherQuality = kOtherQualityUSB;
    return startRecorder(s);
}

bool MainViewController::initWifiAssetWriterInputAndOutput() {
    const cv::Size size = recordingOutputSize();
    MovieRecorder::Settings s = userRecordingSettings(size.width, size.height);
    s.withVideo = true;
    // The camera's sound reaches it only with the microphone setting on, and only from a camera that has sound.
    s.withAudio = microphoneOn() && !gv().isCameraWithoutSound_LiveView();
    s.audioForOtherQuality = kOtherQualityNetwork;
    // The matrix the decoder's pictures are shown with, so that they go into the movie as they are.
    s.matrix = YCbCrMatrix::BT601;
    return startRecorder(s);
}

bool MainViewController::startRecorder(MovieRecorder::Settings settings) {
    lastRecordingError_.clear();
    netSoundClock_.restart();  // measured anew at the recording's first sound block
    // The encoder is set up for the rate the camera sends, which its announced one can understate.
    if (const double rate = mainRoad_ ? mainRoad_->pictureRate() : 0; rate > 0) settings.frameRate = rate;
    if (!recorder_->start(settings, &lastRecordingError_)) return false;
    picturesArrivedAtLastTick_ = mainRoad_ ? mainRoad_->arrivedCount() : 0;
    lastPictureArrival_ = std::chrono::steady_clock::now();
    pictureWatch_.start();
    SysLogf("< Recording output:%s >", recorder_->outputPath().toUtf8().constData());
    gv().setIsVideoRecording(true);
    NotificationCenter::defaultCenter().post("event_disableMenuVBtn");
    return true;
}

void MainViewController::finishRecording(MovieRecorder::EndCause cause) {
    if (!recorder_) return;
    auto& g = gv();
    const bool wasRecording = recorder_->isRecording() || g.isVideoRecording();
    recorder_->finishRecording(cause);
    pictureWatch_.stop();
    if (!wasRecording) return;
    g.setIsVideoRecording(false);
    NotificationCenter::defaultCenter().post("event_enableMenuVBtn");
}

void MainViewController::recordingDidFinish(const MovieRecorder::Outcome& outcome) {
    showFallingBehind(ui->View_RecordingDuration, false);
    reportRecordingOutcome(outcome, this, [this] { update_TableView_Output(); });
}

void MainViewController::display_RecordingDuration(uint64_t seconds) {
    strDisplayDuration = MovieRecorder::durationText(seconds);
    ui->Label_RecordingDuration->setText(strDisplayDuration);
}

// ---- frames and sound ---------------------------------------------------------------

bool MainViewController::convert_CombineOutput_CIImage2CMSampleBufferRef(const CameraRoad::Rendered& r) {
    return recordingTap_ && recordingTap_->take(r.combined, r.times);
}

void MainViewController::appendVideoSampleBuffer(const SampleBufferPtr& sampleBuffer) {
    appendSampleBufferOfMediaType(sampleBuffer, MediaType::Video);
}

void MainViewController::appendAudioSampleBuffer(const SampleBufferPtr& sampleBuffer) {
    appendSampleBufferOfMediaType(sampleBuffer, MediaType::Audio);
}

void MainViewController::appendSampleBufferOfMediaType(const SampleBufferPtr& sampleBuffer, MediaType mediaType) {
    // Outside the controller's lock: the recorder only queues the sample.
    if (recorder_) recorder_->appendSampleBufferOfMediaType(sampleBuffer, mediaType);
}

void MainViewController::netStreamDidEnd() {
    // A lost stream closes its recording, which keeps what was written.
    if (writeState() != WriteState_Recording || !recorderLink_) return;
    recorderLink_->post([](MainViewController& v) { v.endRecordingWithLostCamera(); });
}
