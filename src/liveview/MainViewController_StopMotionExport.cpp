// SPDX-License-Identifier: GPL-3.0-or-later
// The stop-motion movie export: the frame-rate dialog, the export thread
// that writes every frame through the recorder every movie takes (not in
// real time, without sound, frame i shown from i / r seconds, the last one
// lasting 1 / r), the progress panel and the question whether the frames
// may now go.
//
// A writer that cannot be made or that fails ends the export at once: the
// controls come back, the user is told, and every frame stays. The frames are
// offered for deletion only once a movie holding every one of them exists.

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include <future>

#include <opencv2/imgproc.hpp>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "app/Settings.h"
#include "devices/MyVideoFormat2.h"
#include "media/MovieRecorder.h"
#include "media/RecordingSettings.h"
#include "liveview/MainViewController.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "av/ImageFile.h"
#include "platform/Localized.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {

constexpr int kDialogGap = 5;

}  // namespace

int MainViewController::stopMotionFPSOfRow(long long row) {
    static const int kRates[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 24, 30};
    return row >= 0 && row <= 10 ? kRates[row] : 30;
}

std::vector<QWidget*> MainViewController::stopMotionExportControls() const {
    return {ui->Button_LiveViewMode, ui->Button_SplitScreenMode,    ui->Button_WhiteboardMode,
            ui->Button_Settings,     ui->Button_Menu_LiveView,      ui->Button_StopMotion_Capture,
            ui->Button_StopMotion_Export, ui->Button_BSideExpand};
}

void MainViewController::initializeUI_StopMotionExport() {
    if (stopMotionExportConnected_) return;
    stopMotionExportConnected_ = true;
    connect(ui->Button_StopMotion_Export, &BarButton::action, this, [this] { Button_StopMotion_Export_click(); });
    connect(ui->Button_StopMotionExport_Cancel, &BarButton::action, this,
            [this] { Button_StopMotion_ExportDialog_Cancel_click(); });
    connect(ui->Button_StopMotionExport_Export, &BarButton::action, this,
            [this] { Button_StopMotion_ExportDialog_Export_click(); });
    connect(ui->PopUpButton_FPS, qOverload<int>(&QComboBox::activated), this,
            [this](int row) { PopUpButton_StopMotion_ExportDialog_FPS_click(row); });
}

void MainViewController::Button_StopMotion_Export_click() {
    if (!ui->View_BSide_Expand->isHidden()) hidden_View_BSide_Expand();
    QWidget* dialog = ui->View_StopMotion_ExportDialog;
    if (!dialog->isHidden()) return;
    // Above the bar (and the strip over it), its left edge by the Export button's.
    QWidget* area = ui->View_Preview;
    const QPoint button = ui->Button_StopMotion_Export->mapTo(this, QPoint(0, 0));
    const int x = area->mapFrom(this, button).x() - kDialogGap;
    const int barTop = area->mapFrom(this, ui->View_BSide->mapTo(this, QPoint(0, 0))).y();
    const int bottom = std::min(barTop, area->height() - stopMotionStripInset()) - kDialogGap;
    dialog->move(std::clamp(x, 0, std::max(0, area->width() - dialog->width())), std::max(0, bottom - dialog->height()));
    dialog->show();
    dialog->raise();
}

void MainViewController::PopUpButton_StopMotion_ExportDialog_FPS_click(int row) {
    if (row == indexOfSelected_FPS) return;
    indexOfSelected_FPS = row;
    storeSettingValue({"App", "StopMotion_FPS_Index"}, QString::asprintf("%ld", long(row)));
}

void MainViewController::Button_StopMotion_ExportDialog_Cancel_click() { hidden_StopMotion_ExportDialog(); }

void MainViewController::Button_StopMotion_ExportDialog_Export_click() {
    if (arrayStopMotionThumbList.empty() || stopMotionBusy_) return;
    stopMotionBusy_ = true;
    threadFunc_StopMotion_Export();
}

void MainViewController::hidden_StopMotion_ExportDialog() { ui->View_StopMotion_ExportDialog->hide(); }

void MainViewController::display_StopMotion_ExportProcessing() {
    QWidget* panel = ui->View_StopMotion_ExportProcessing;
    QWidget* area = panel->parentWidget();
    panel->move((area->width() - panel->width()) / 2, (area->height() - panel->height()) / 2);
    QProgressBar* bar = ui->ProgressIndicator_StopMotion_ExportProcessing;
    bar->setRange(0, int(arrayStopMotionThumbList.size()));
    bar->setValue(0);
    panel->show();
    panel->raise();
}

void MainViewController::hidden_StopMotion_ExportProcessing() { ui->View_StopMotion_ExportProcessing->hide(); }

void MainViewController::setCurrentValue_StopMotion_ExportProcessing(const QString& value) {
    SysLog(QString("<* progress:%1 *>").arg(value));
    ui->ProgressIndicator_StopMotion_ExportProcessing->setValue(int(integerValue(value)));
}

void MainViewController::disableComponent_StopMotion_ExportProcessing() {
    savedForStopMotionExport_.saveAndDisable(stopMotionExportControls());
}

void MainViewController::enableComponent_StopMotion_ExportProcessing() {
    savedForStopMotionExport_.restore(stopMotionExportControls());
}

// What one export needs, taken on the main thread before it starts.
struct MainViewController::StopMotionExportJob {
    std::vector<QString> frames;
    int fps = 30;
    MovieRecorder::Settings settings;  // the size is the camera format's, turned
};

void MainViewController::threadFunc_StopMotion_Export() {
    auto& g = gv();
    auto job = std::make_shared<StopMotionExportJob>();
    for (const auto& f : arrayStopMotionThumbList) job->frames.push_back(f->stringOfFile);
    job->fps = stopMotionFPSOfRow(indexOfSelected_FPS);
    const auto format =
        g.nConnectionType() == ConnectionType_USB ? g.mySelectedVideoFormat_LiveView() : g.mySelectedWiFiDevFormat_LiveView();
    int width = format ? format->width : 0, height = format ? format->height : 0;
    const int64_t rotate = g.indexOfSelectedRotate_LiveView();
    if (rotate == RotateIndex_90 || rotate == RotateIndex_270) std::swap(width, height);
    job->settings = userStopMotionSettings(width, height, job->fps);

    auto gate = stopMotionGate_;
    startNamedThread("threadName_StopMotion_Export", [job, gate, this] {
        gate->runAndWait([this] {
            hidden_StopMotion_ExportDialog();
            display_StopMotion_ExportProcessing();
            disableComponent_StopMotion_ExportProcessing();
        });
        const auto result = exportStopMotionMovie(*job, [gate, this](long long written) {
            gate->runAndWait([&] { setCurrentValue_StopMotion_ExportProcessing(QString::asprintf("%ld", long(written))); });
        });
        gate->runAndWait([&, this] {
            hidden_StopMotion_ExportProcessing();
            if (result.complete)
                exportComplete_StopMotion_RemindingDlalog();
            else
                showMessage(result.saved ? Localized("The stop motion video has been saved without some images.")
                                         : Localized("The stop motion video could not be saved."),
                            result.error + "\n" + Localized("All images have been kept."), window());
            update_TableView_Output();
            enableComponent_StopMotion_ExportProcessing();
            stopMotionBusy_ = false;
        });
    });
}

// Writes the movie through the recorder every movie takes; runs on the export
// thread and touches no view.
MainViewController::StopMotionExportResult MainViewController::exportStopMotionMovie(
    const StopMotionExportJob& job, const std::function<void(long long)>& progress) {
    StopMotionExportResult result;
    const auto fail = [&](const QString& why) {
        SysLog(QString("<* StopMotion export failed: %1 *>").arg(why));
        result.error = why;
        return result;
    };
    const MovieRecorder::Settings& settings = job.settings;
    SysLogf("< Export %dx%d >", settings.width, settings.height);
    if (settings.width <= 0 || settings.height <= 0) return fail("no camera format to give the movie its size");
    MovieRecorder recorder("AssetWriterQueueSM");
    std::promise<MovieRecorder::Outcome> finished;
    MovieRecorder::Events events;
    events.finished = [&finished](const MovieRecorder::Outcome& o) { finished.set_value(o); };
    recorder.setEvents(std::move(events));
    QString error;
    if (!recorder.start(settings, &error)) return fail(error);

    const long long n = (long long)job.frames.size();
    long long skipped = 0;
    for (long long i = 0; i < n && recorder.isRecording(); ++i) {
        const cv::Mat bgra = readImageFile(job.frames[size_t(i)]);
        if (bgra.empty()) {
            // An unreadable frame leaves a gap: the frame before it lasts longer.
            SysLog(QString("<* StopMotion export: frame %1 cannot be read, skipped *>").arg(job.frames[size_t(i)]));
            ++skipped;
            continue;
        }
        const MediaTime pts = MediaTime::make(i, job.fps);
        const SampleBufferPtr frame = recorder.videoFrame(
            [&](cv::Mat& buffer) { RenderChain::renderIntoBuffer(bgra, buffer); }, pts, pts, MediaTime::make(1, job.fps),
            false);
        if (frame) recorder.appendVideoSampleBuffer(frame);
        progress(i);
    }
    // Every picture handed to the writer first: a finish drops what still waits on the queue.
    recorder.queue()->sync([] {});
    // A writer that failed ended the recording by itself; the outcome says why.
    const bool wroteAll = recorder.isRecording();
    if (wroteAll) progress(n);
    recorder.finishRecording();
    const MovieRecorder::Outcome o = finished.get_future().get();
    result.path = o.savedPath;
    if (o.savedPath.isEmpty() || !wroteAll || o.picturesLeftOut > 0) {
        const QString why = !o.error.isEmpty() ? o.error
                            : o.wroteMovie    ? QString("the movie writer stopped")
                                              : QString("the movie was not finished");
        // A movie that could not be moved into the output folder stays in Temp.
        if (o.savedPath.isEmpty()) return fail(o.keptPath.isEmpty() ? why : QString("%1\n%2").arg(o.keptPath, why));
        SysLog(QString("<* StopMotion export failed: %1 *>").arg(why));
        result.saved = true;
        result.error = why;
        return result;
    }
    result.saved = true;
    if (skipped > 0) {
        result.error = Localized("%1 of %2 images could not be read; the video at %3 lacks them.")
                           .arg(skipped)
                           .arg(n)
                           .arg(result.path);
        return result;
    }
    result.complete = true;
    return result;
}

void MainViewController::exportComplete_StopMotion_RemindingDlalog() {
    Alert alert;
    alert.style = Alert::Style::Informational;
    alert.messageText = Localized("Reminding!");
    alert.informativeText = QString("%1\n%2\n%3")
                                .arg(Localized("Your stop motion video has been saved and all images will be deleted."),
                                     Localized("Press OK to continue."), Localized("Press Cancel to keep all images."));
    alert.buttons = {Localized("OK"), Localized("Cancel")};
    if (showAlert(alert, window()) == 0) clearAllStopMotionFrames();
}
