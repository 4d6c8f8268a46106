// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/RecordingSettings.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "platform/Alerts.h"
#include "platform/Localized.h"
#include "platform/StringUtil.h"

namespace {

// Gathers a recording's settings from the user's choices, and turns what the recorder reports back
// into notices. The two public settings functions share one helper for folders, naming and size,
// and the stop-motion one then overrides the defaults that suit a camera. The outcome report picks
// at most one alert. The finishing notice is driven by progress values that are posted to the
// application's thread, where its dialog is created, updated and deleted.
MovieRecorder::Settings movieSettings(const QString& prefix, long long namedBy, long long container, long long quality,
                                      int width, int height) {
    auto& g = gv();
    MovieRecorder::Settings s;
    s.outputFolder = g.stringOfPath_Output();
    s.tempFolder = g.stringOfPath_SharedPublicTemp();
    s.prefix = prefix;
    s.namedBy = namedBy;
    s.container = container;
    s.quality = quality;
    s.width = width;
    s.height = height;
    return s;
}

}  // namespace

MovieRecorder::Settings userRecordingSettings(int width, int height) {
    return movieSettings(gv().strSettings_Recording_FileNameSettings_Prefix_Current(), setting::recordingNamedBy(),
                         setting::recordingContainer(), setting::recordingQuality(), width, height);
}

MovieRecorder::Settings userStopMotionSettings(int width, int height, double frameRate) {
    MovieRecorder::Settings s =
        movieSettings(gv().strSettings_StopMotion_FileNameSettings_Prefix_Current(), setting::stopMotionNamedBy(),
                      setting::stopMotionContainer(), setting::stopMotionQuality(), width, height);
    s.withAudio = false;
    // Makes the recorder wait for a free frame buffer instead of dropping the picture, so the
    // export must not ask for buffers on the recorder's own queue.
    s.realTime = false;
    s.frameRate = frameRate;
    return s;
}

void reportRecordingOutcome(const MovieRecorder::Outcome& outcome, QWidget* parent,
                            const std::function<void()>& refreshOutputs) {
    // Tested before wroteMovie, which is also false when nothing could be set up; the other order
    // would end silently and lose the reason.
    if (outcome.couldNotStart) {
        showMessage(Localized("Recording_CannotStart"), outcome.error, parent);
        return;
    }
    if (!outcome.wroteMovie) return;  // stopped before the first picture: nothing anywhere
    if (!outcome.savedPath.isEmpty() && refreshOutputs) refreshOutputs();
    // Where an alert is shown anyway it also says how many pictures the movie lacks.
    auto withLeftOut = [&](QString text) {
        if (outcome.picturesLeftOut > 0)
            text += "\n" + Localized("Recording_PicturesLeftOut")
                                .arg(outcome.picturesLeftOut)
                                .arg(outcome.picturesOffered);
        return text;
    };
    // Ahead of the keptPath test, so a failed recording whose movie also stayed in the temporary
    // folder gets one alert with both the cause and the place.
    if (outcome.stoppedByFailure || outcome.endedWithSource) {
        // The user did not press Stop: say why it ended, and where what was recorded went.
        const QString where = outcome.savedPath.isEmpty() ? outcome.keptPath : outcome.savedPath;
        // A writer failure wins over a lost camera when both flags are set.
        showMessage(Localized(outcome.stoppedByFailure ? "Recording_StoppedByFailure" : "Recording_EndedWithCamera"),
                    withLeftOut(outcome.error.isEmpty() ? where : QString("%1\n%2").arg(where, outcome.error)), parent);
    } else if (!outcome.keptPath.isEmpty()) {
        showMessage(Localized("Recording_KeptInTemp"), withLeftOut(QString("%1\n%2").arg(outcome.keptPath, outcome.error)),
                    parent);
    } else if (parent && parent->isVisible() &&
               MovieRecorder::leavesOutMany(outcome.picturesLeftOut, outcome.picturesOffered)) {
        // Saved as asked, but short of more than a few pictures: the user is told how many, over
        // the window still up (one closed meanwhile, by a quit or a change of mode, says no more).
        showMessage(Localized("Recording_LacksPictures"), withLeftOut(outcome.savedPath), parent);
    }
}

namespace {

constexpr int kFinishingNoticeDelayMs = 1000;
// The dialog is found again by this name among the view's direct children, so no pointer to it is
// kept between calls.
const char* const kFinishingNoticeName = "MovieFinishingNotice";

void showMovieFinishing(QWidget* view, double done) {
    auto* notice = view->findChild<QProgressDialog*>(kFinishingNoticeName, Qt::FindDirectChildrenOnly);
    if (done >= 1.0) {
        // Null when no notice was made, which delete accepts.
        delete notice;
        return;
    }
    if (!notice) {
        // The null button text leaves the dialog without a cancel button.
        notice = new QProgressDialog(Localized("Recording_Finishing"), QString(), 0, 100, view);
        notice->setObjectName(kFinishingNoticeName);
        notice->setWindowModality(Qt::NonModal);  // the window stays usable meanwhile
        notice->setAutoClose(false);
        notice->setAutoReset(false);
        notice->setMinimumDuration(kFinishingNoticeDelayMs);
    }
    // Held below the maximum of 100, so the end is shown by deleting the dialog: 0.456 gives 45,
    // 0.999 gives 99.
    notice->setValue(std::clamp(int(done * 100), 0, 99));
}

}  // namespace

std::function<void(double)> movieFinishingNotice(QWidget* view) {
    QPointer<QWidget> target(view);
    return [target](double done) {
        // Progress comes on the writer's thread, while widgets belong to the application's. The
        // guarded pointer is tested inside the posted call, because the view may go away between
        // posting and running.
        QMetaObject::invokeMethod(
            qApp,
            [target, done] {
                if (target) showMovieFinishing(target, done);
            },
            Qt::QueuedConnection);
    };
}
