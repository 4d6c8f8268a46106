// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's recorder: the movie of the combined picture with pane
// 1's sound, through the one recorder every mode uses, and the badge with
// the elapsed time.

#include <QLabel>

#include <cmath>

#include "app/DurationBadge.h"
#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "media/RecordingSettings.h"
#include "media/CameraRoad.h"
#include "media/MovieRecorder.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "stream/NetPaneStream.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

namespace {
// Sound settings for a quality outside 0..2.
const AudioOutputSettings kOtherQuality{44100, 2, 128000};
constexpr std::chrono::milliseconds kPictureWatchTick{250};
}  // namespace

void SplitScreenViewController::initializeRecorder() {
    recorder_ = std::make_unique<MovieRecorder>("AssetWriterQueueSS");
    recordingTap_ = std::make_unique<RecordingTap>(*recorder_, RecordingTap::Source::Composition);
    if (pane(1).road) pane(1).road->setRecordingTap(recordingTap_.get());
    MovieRecorder::Events events;
    // The recorder's queue never waits for the main thread, so a window that
    // waits for its recorder cannot lock up.
    events.durationChanged = [link = link_](uint64_t seconds) {
        Link::onMainLater(link, [seconds](SplitScreenViewController& vc) { vc.display_RecordingDuration(seconds); });
    };
    events.finishing = movieFinishingNotice(this);
    events.finished = [link = link_](const MovieRecorder::Outcome& o) {
        Link::onMainLater(link, [o](SplitScreenViewController& vc) { vc.recordingDidFinish(o); });
    };
    events.fallingBehindChanged = [link = link_](bool behind) {
        Link::onMainLater(link, [behind](SplitScreenViewController& vc) {
            showFallingBehind(vc.outlets()->View_RecordingDuration, behind && vc.recorder_ && vc.recorder_->isRecording());
        });
    };
    events.stoppedByFailure = [link = link_] {
        // The finish then says where the partial movie is.
        Link::onMainLater(link, [](SplitScreenViewController& vc) { vc.endRecordingAsStop(); });
    };
    recorder_->setEvents(std::move(events));
    pictureWatch_.setInterval(kPictureWatchTick);
    connect(&pictureWatch_, &QTimer::timeout, this, [this] { watchRecordingPictures(); });
}

void SplitScreenViewController::endRecordingAsStop(MovieRecorder::EndCause cause) {
    finishRecording(cause);
    // The bar too, when the recording came from Record.
    if (!ui->Button_StopRecord->isHidden()) Button_StopRecord_click();
}

MovieRecorder::Settings SplitScreenViewController::recordingSettings() const {
    auto& g = gv();
    // The canvas in whole points; the window keeps its size while recording.
    MovieRecorder::Settings s = userRecordingSettings(int(std::trunc(g.fViewWidth())), int(std::trunc(g.fViewHeight())));
    // No sound track where none is recorded: an empty one shows as sound in players.
    const SplitScreenPane& first = pane(1);
    const bool silentCamera = first.roadIsNetwork && first.stream && !first.stream->hasSound();
    s.withAudio = setting::recordsMicrophone() && !silentCamera;
    s.audioForOtherQuality = kOtherQuality;
    return s;
}

bool SplitScreenViewController::initAssetWriterInputAndOutput() {
    if (!recorder_ || recorder_->isRecording()) return false;
    auto& g = gv();
    const MovieRecorder::Settings settings = recordingSettings();
    // Only the file is made here: the encoders are set up on the recorder's
    // queue ahead of the pictures, so the movie starts with the first picture
    // after Record and its sound, however long the set-up takes.
    QString reason;
    if (!recorder_->start(settings, &reason)) {
        // Nothing records: the state is that of a stopped recording and the user hears why.
        writeState = WriteState_Finishing;
        g.setIsSSVideoRecording(false);
        showMessage(Localized("Recording_CannotStart"), reason, this);
        return false;
    }
    SysLogf("< Recording output:%s >", recorder_->outputPath().toUtf8().constData());
    picturesArrivedAtLastTick_ = pane(1).road ? pane(1).road->arrivedCount() : 0;
    lastPictureArrival_ = std::chrono::steady_clock::now();
    pictureWatch_.start();
    netSoundClock_.restart();
    isCanWrite = false;
    writeState = WriteState_Recording;
    g.setIsSSVideoRecording(true);
    return true;
}

bool SplitScreenViewController::initWifiAssetWriterInputAndOutput() { return initAssetWriterInputAndOutput(); }

void SplitScreenViewController::finishRecording(MovieRecorder::EndCause cause) {
    pictureWatch_.stop();
    writeState = WriteState_Finishing;
    gv().setIsSSVideoRecording(false);
    if (!recorder_) return;
    recorder_->finishRecording(cause);
}

void SplitScreenViewController::watchRecordingPictures() {
    const SplitScreenPane& one = pane(1);
    if (writeState != WriteState_Recording || !one.road) {
        pictureWatch_.stop();
        return;
    }
    // Pictures of any size count: one the pane waits to follow still comes from the camera.
    const int64_t arrived = one.road->arrivedCount();
    const auto now = std::chrono::steady_clock::now();
    if (arrived != picturesArrivedAtLastTick_ || !one.roadIsNetwork) {
        picturesArrivedAtLastTick_ = arrived;
        lastPictureArrival_ = now;
        return;
    }
    if (now - lastPictureArrival_ < kNoPictureLimit) return;
    SysLogf("< Recording: no picture from the camera of pane 1 for %d s, the recording ends >", int(kNoPictureLimit.count()));
    endRecordingAsStop(MovieRecorder::EndCause::SourceLost);
}

void SplitScreenViewController::recordingDidFinish(const MovieRecorder::Outcome& outcome) {
    showFallingBehind(ui->View_RecordingDuration, false);
    reportRecordingOutcome(outcome, this, [this] { update_TableView_Output(); });
}

void SplitScreenViewController::display_RecordingDuration(uint64_t seconds) {
    ui->Label_RecordingDuration->setText(MovieRecorder::durationText(seconds));
}
