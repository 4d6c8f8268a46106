// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's screen recording: Screen Record and Stop, the writer's
// set-up on its own thread, the display picture and microphone samples the
// capture hands in, the elapsed-time badge and the finish. The writing is the
// shared MovieRecorder's.

#include <QLabel>

#include <opencv2/imgproc.hpp>

#include "app/DurationBadge.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "media/RecordingSettings.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "av/ScreenCapture.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteBoardCaptureState.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {

// The badge stays this long after Stop.
constexpr std::chrono::milliseconds kHideDurationDelay{2000};
// How long a window that goes away waits for its last movie to be placed.
constexpr std::chrono::seconds kFinishWaitAtShutDown{20};
constexpr int kDurationBadgeCornerRadius = 5;
// Sound of a quality outside 0..2.
constexpr AudioOutputSettings kOtherQualitySound{44100, 2, 128000};

MovieRecorder::Texts whiteboardTexts() {
    MovieRecorder::Texts t;
    t.notReady = "< Recording not ready yet! >";
    t.inputNotReady = "< %s input not ready for more media data, dropping buffer >";
    t.inputFail = "< Input fail with error: %s >";
    t.finishError = "< AssetWriterFinishError: %s >";
    return t;
}

// The movie's side for a view side in points: its whole points, cut to even,
// since H.264 at 4:2:0 holds no odd size and a padded row would not be the page.
int recordedLength(double points) {
    const int whole = int(points);
    return whole - (whole & 1);
}

}  // namespace

// What the recorder's and the set-up's threads reach the controller through;
// cut when the controller goes. Never waits for the main thread.
struct WhiteBoardRecorderLink {
    std::mutex mutex;
    WhiteBoardViewController* vc = nullptr;
    std::mutex startMutex;  // held by a writer set-up until it has handed over
    bool closing = false;   // under startMutex
    bool post(std::function<void(WhiteBoardViewController&)> fn) {
        std::lock_guard l(mutex);
        if (!vc) return false;
        WhiteBoardViewController* view = vc;
        QMetaObject::invokeMethod(
            view, [view, fn = std::move(fn)] { fn(*view); }, Qt::QueuedConnection);
        return true;
    }
};

MovieRecorder* WhiteBoardViewController::recorder() const { return capture_ ? capture_->recorder.get() : nullptr; }

int64_t WhiteBoardViewController::writtenFrames() const { return capture_ ? capture_->writtenFrames.load() : 0; }

void WhiteBoardViewController::initializeRecorder() {
    CaptureState* c = capture_.get();
    c->recorder = std::make_unique<MovieRecorder>("AssetWriterWBQueue", whiteboardTexts());
    c->tap = std::make_unique<RecordingTap>(*c->recorder, RecordingTap::Source::Capture);
    auto link = std::make_shared<WhiteBoardRecorderLink>();
    link->vc = this;
    recorderLink_ = link;
    std::weak_ptr<WhiteBoardRecorderLink> weak = link;
    MovieRecorder::Events events;
    events.durationChanged = [weak, c](uint64_t seconds) {
        ++c->writtenFrames;
        if (auto l = weak.lock()) l->post([seconds](WhiteBoardViewController& v) { v.display_RecordingDuration(seconds); });
    };
    events.finishing = movieFinishingNotice(this);
    events.fallingBehindChanged = [weak](bool behind) {
        if (auto l = weak.lock())
            l->post([behind](WhiteBoardViewController& v) {
                showFallingBehind(v.outlets()->View_RecordingDuration, behind && v.recorder() && v.recorder()->isRecording());
            });
    };
    events.finished = [weak](const MovieRecorder::Outcome& o) {
        if (auto l = weak.lock()) l->post([o](WhiteBoardViewController& v) { v.recordingDidFinish(o); });
    };
    // A failed append ends the recording at once: the controls come back, and
    // the finish says where the partial movie is.
    events.stoppedByFailure = [weak] {
        if (auto l = weak.lock())
            l->post([](WhiteBoardViewController& v) {
                v.finishRecording();
                v.restoreRecordingControls();
                v.outlets()->View_RecordingDuration->hide();
            });
    };
    c->recorder->setEvents(std::move(events));
}

void WhiteBoardViewController::shutDownCapture() {
    if (!capture_) return;
    auto link = recorderLink_;
    if (link) {
        // A set-up still running finishes what it started once it sees this.
        std::lock_guard l(link->startMutex);
        link->closing = true;
    }
    finishRecording();
    if (capture_->recorder && !capture_->recorder->waitUntilFinished(kFinishWaitAtShutDown))
        SysLog("<* Recording: the movie was not finished before the window closed *>");
    if (link) {
        std::lock_guard l(link->mutex);
        link->vc = nullptr;
    }
    recorderLink_.reset();
    if (capture_->road) capture_->road->close();
    std::lock_guard l(capture_->mutex);
    for (auto* out : {static_cast<CaptureDataOutput*>(capture_->videoOutput.get()),
                      static_cast<CaptureDataOutput*>(capture_->audioOutput.get())})
        if (out) out->setSampleBufferDelegate(nullptr, nullptr);
}

void WhiteBoardViewController::wireCaptureButtons() {
    // The desktop picture lies in front of the page background, behind the drawing.
    ui->ImageView_Wallpaper->stackUnder(ui->View_DispDragImage);
    connect(ui->Button_ScreenRecord, &BarButton::action, this, [this] { Button_ScreenRecord_click(); });
    connect(ui->Button_StopScreenRecord, &BarButton::action, this, [this] { Button_StopScreenRecord_click(); });
    connect(ui->Button_WhiteboardPaint, &BarButton::action, this,
            [this](BarButton* b) { Button_WhiteboardPaint_click(b); });
    connect(ui->Button_BSideExpand_WhiteboardPaint, &BarButton::action, this,
            [this] { Button_BSideExpand_WhiteboardPaint_click(); });
    connect(ui->Button_BSideExpand_DesktopPaint, &BarButton::action, this,
            [this] { Button_BSideExpand_DesktopPaint_click(); });
}

// ---- Screen Record and Stop ---------------------------------------------------------------

void WhiteBoardViewController::Button_ScreenRecord_click() {
    MovieRecorder* rec = recorder();
    if (!rec || recordingStarting_ || windowLock_.isLocked() || rec->isRecording()) return;
    if (!canRecordScreen()) {
        showMessage(Localized("Need Screen Recording Privacy"), QString(), this);
        return;
    }
    // Where the desktop shares the screen only on the user's word, it is asked now.
    recordingStarting_ = true;
    QPointer<WhiteBoardViewController> self(this);
    ScreenCapture::holdFrames([self](ScreenAccess access) {
        if (self)
            self->screenFramesAnswered(access);
        else if (access == ScreenAccess::Granted)
            ScreenCapture::releaseFrames();
    });
}

void WhiteBoardViewController::screenFramesAnswered(ScreenAccess access) {
    recordingStarting_ = false;
    SysLogf("< Recording: screen frames %s >", access == ScreenAccess::Granted    ? "granted"
                                                : access == ScreenAccess::Declined ? "declined"
                                                                                   : "unavailable");
    if (access != ScreenAccess::Granted) {
        if (shutDown_) return;
        // A declined dialog is the user's choice, not the display's: the next Record asks again.
        showMessage(Localized(access == ScreenAccess::Declined ? "ScreenSharing_Declined" : "Need Screen Recording Privacy"),
                    QString(), this);
        return;
    }
    screenFramesHeld_ = true;
    MovieRecorder* rec = recorder();
    if (shutDown_ || !rec || windowLock_.isLocked() || rec->isRecording()) return releaseScreenFrames();
    beginScreenRecording();
}

void WhiteBoardViewController::releaseScreenFrames() {
    if (!screenFramesHeld_) return;
    screenFramesHeld_ = false;
    ScreenCapture::releaseFrames();
}

void WhiteBoardViewController::beginScreenRecording() {
    MovieRecorder* rec = recorder();
    // The view's own size: the one kept at the end of a resize may not have come yet,
    // and the pictures are the view's.
    MovieRecorder::Settings s = userRecordingSettings(recordedLength(width()), recordedLength(height()));
    s.withAudio = true;  // sound reaches it only with the microphone setting on
    s.audioForOtherQuality = kOtherQualitySound;

    ui->Button_ScreenRecord->hide();
    ui->Button_StopScreenRecord->show();
    ui->View_RecordingDuration->show();
    ui->View_RecordingDuration->raise();
    // The badge keeps the last recording's time until this one writes its first picture.
    styleDurationBadge(ui->Label_RecordingDuration, kDurationBadgeCornerRadius);
    windowLock_.lock(window());
    isCanWrite = false;
    capture_->writtenFrames = 0;
    capture_->blackPictures = 0;
    capture_->placeFinder.forget();
    {
        // The movie begins with a picture of now: one kept from an earlier stream is not.
        std::lock_guard l(capture_->lock);
        capture_->ciImage_Disp.release();
    }
    recordingStarting_ = true;
    const uint64_t generation = ++recordingGeneration_;
    auto link = recorderLink_;
    MovieRecorder* r = rec;
    startNamedThread("threadName_StartRecording", [link, r, s, generation] {
        std::lock_guard l(link->startMutex);
        // A window that closed first took its recorder with it.
        if (link->closing) return;
        QString why;
        const bool started = r->start(s, &why);
        if (!link->post([=](WhiteBoardViewController& v) { v.recordingDidStart(generation, started, why); }))
            r->finishRecording();
    });
    func_Recording_SetComponentsDisable();
}

void WhiteBoardViewController::recordingDidStart(uint64_t generation, bool started, const QString& reason) {
    recordingStarting_ = false;
    MovieRecorder* rec = recorder();
    if (generation != recordingGeneration_ || !windowLock_.isLocked()) {
        // Stopped while the writer was being set up: the stop wins, nothing is written.
        if (started && rec) rec->finishRecording();
        return;
    }
    if (!started) {
        releaseScreenFrames();
        restoreRecordingControls();
        ui->View_RecordingDuration->hide();
        showMessage(Localized("Recording_CannotStart"), reason, this);
        return;
    }
    SysLogf("< Recording output:%s >", rec->outputPath().toUtf8().constData());
    writeState = MovieRecorder::Recording;
    gv().setIsWBVideoRecording(true);
}

void WhiteBoardViewController::Button_StopScreenRecord_click() {
    finishRecording();
    restoreRecordingControls();
    const uint64_t generation = recordingGeneration_;
    QPointer<WhiteBoardViewController> self(this);
    auto gate = mainGate_;
    startNamedThread("threadName_HiddenRecordingDuration", [gate, self, generation] {
        if (!sleepUnlessShuttingDown(kHideDurationDelay)) return;
        gate->runAndWait([self, generation] {
            if (self && self->recordingGeneration_ == generation) self->outlets()->View_RecordingDuration->hide();
        });
    });
}

void WhiteBoardViewController::restoreRecordingControls() {
    ui->Button_ScreenRecord->show();
    ui->Button_StopScreenRecord->hide();
    windowLock_.unlock();
    func_StopRecord_SetComponentsEnable();
}

void WhiteBoardViewController::func_StopRecord_SetComponentsEnable() {
    ui->Button_LiveViewMode->setEnabled(true);
    ui->Button_SplitScreenMode->setEnabled(true);
    ui->Button_Screenshot->setEnabled(true);
}

void WhiteBoardViewController::finishRecording() {
    writeState = MovieRecorder::Finishing;
    gv().setIsWBVideoRecording(false);
    if (MovieRecorder* rec = recorder()) rec->finishRecording();
    if (capture_) capture_->blackPictures = -1;
    releaseScreenFrames();
}

void WhiteBoardViewController::recordingDidFinish(const MovieRecorder::Outcome& outcome) {
    showFallingBehind(ui->View_RecordingDuration, false);
    reportRecordingOutcome(outcome, this, [this] { update_TableView_Output(); });
}

void WhiteBoardViewController::display_RecordingDuration(uint64_t seconds) {
    strDisplayDuration = MovieRecorder::durationText(seconds);
    ui->Label_RecordingDuration->setText(strDisplayDuration);
}

// ---- the recording's pictures ------------------------------------------------------------

// Under the controller lock, on the video queue.
bool WhiteBoardViewController::CaptureState::convert_VideoDataOutput_CIImage2CMSampleBufferRef(
    const SampleBufferPtr& source) {
    return tap && tap->take(ciImage_Disp, {source->presentationTimeStamp, source->decodeTimeStamp, source->duration});
}
