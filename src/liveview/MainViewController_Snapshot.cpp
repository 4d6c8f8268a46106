// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots of the live view: a still of the USB camera (or the network
// camera's newest decoded frame) through the preview's zoom, crop and turn,
// the picture-in-picture inset, the annotation layer, written in the snapshot
// format and quality under the snapshot name; the controls stay locked while
// it runs.

#include <QLabel>

#include <ctime>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/KeptSnapshots.h"
#include "app/OutputFileName.h"
#include "app/SettingValues.h"
#include "liveview/MainViewController.h"
#include "media/SnapshotPicture.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {

// JPEG quality by the quality setting (the JPG file, and the BMP's JPEG pass).
int snapshotJpegQuality(long long quality) {
    switch (quality) {
    case 1: return 75;
    case 2: return 95;
    default: return 50;
    }
}
// How long a view that goes away waits for a running snapshot thread.
constexpr std::chrono::seconds kSnapshotShutDownWait{10};
// PNG and TIFF files pass through a JPEG of this quality whatever the setting.
constexpr int kSnapshotIntermediateQuality = 95;

// The snapshot thread's flag, lowered however the thread ends.
struct SnapshotRunning {
    std::atomic<bool>& flag;
    ~SnapshotRunning() { flag = false; }
};

double processorSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

bool MainViewController::snapshotEncoding(long long format, long long quality, PictureEncoding& e) {
    e = PictureEncoding{};
    switch (format) {
    case 0:
        e.format = PictureFormat::Jpeg;
        e.jpegQuality = snapshotJpegQuality(quality);
        return true;
    case 1:
        e.format = PictureFormat::Bmp;
        e.viaJpegQuality = snapshotJpegQuality(quality);
        return true;
    case 2:
        e.format = PictureFormat::Png;
        e.viaJpegQuality = kSnapshotIntermediateQuality;
        if (quality == 0) e.pngCompression = 9;
        if (quality == 1) e.pngCompression = 5;
        if (quality == 2) e.pngCompression = 1;
        return true;
    case 3:
        e.format = PictureFormat::Tiff;
        e.viaJpegQuality = kSnapshotIntermediateQuality;
        if (quality == 0 || quality == 1) e.tiffCompression = 5;  // LZW
        if (quality == 2) e.tiffCompression = 1;                  // none
        return true;
    default:
        return false;  // writes nothing
    }
}

// ---- the button and the two threads --------------------------------------------------

void MainViewController::Button_Snapshot_click() {
    if (isSnapshotRunning.exchange(true)) return;
    deselecting_ShapeObj();
    const QString stem = OutputFileName::dateTimeText();
    if (gv().nConnectionType() == ConnectionType_USB)
        startNamedThread("threadName_Snapshot", [this, stem] { threadFunc_Snapshot(stem); });
    else
        startNamedThread("threadName_WifiSnapshot", [this, stem] { threadFunc_WifiSnapshot(stem); });
}

void MainViewController::threadFunc_Snapshot(const QString&) {
    SnapshotRunning running{isSnapshotRunning};
    std::shared_ptr<CapturePhotoOutput> mainStill, pipStill;
    bool pipOn = false;
    if (!snapshotGate_.runAndWait([&] {
            disableComponentWhenSnapshotStart();
            // The session's outputs as they are now: the main thread may replace them meanwhile.
            mainStill = mainCapture_.photoOutput;
            pipStill = pipCapture_.photoOutput;
            pipOn = isLiveViewPIP_ON;
        }))
        return;
    const bool withAnnotations = setting::annotatesSnapshots();
    cv::Mat pip;
    QString failure;
    if (pipOn && setting::mergesPipIntoSnapshots()) {
        pip = funcCapturePhotoOutput_LiveViewPIP(pipStill);
        if (pip.empty()) failure = Localized("Snapshot_NoPictureInPicture");
    }
    cv::Mat still;
    if (failure.isEmpty()) {
        still = funcCapturePhotoOutput_LiveView(mainStill);
        if (still.empty()) failure = Localized("Snapshot_NoPicture");
    }
    finishSnapshot(still, pip, withAnnotations, failure);
}

void MainViewController::threadFunc_WifiSnapshot(const QString&) {
    SnapshotRunning running{isSnapshotRunning};
    if (!snapshotGate_.runAndWait([this] { disableComponentWhenSnapshotStart(); })) return;
    const bool withAnnotations = setting::annotatesSnapshots();
    // The frame the preview shows (the frozen one while frozen), copied under the road's lock.
    const cv::Mat frame = mainRoad_ ? mainRoad_->lastFrame() : cv::Mat();
    finishSnapshot(frame, cv::Mat(), withAnnotations, frame.empty() ? Localized("Snapshot_NoPicture") : QString());
}

void MainViewController::finishSnapshot(const cv::Mat& still, const cv::Mat& pipStill, bool withAnnotations,
                                        const QString& failure) {
    QString notWritten;
    if (!still.empty()) {
        // The ink fade holds while the objects are drawn for the file, and on
        // after it while a stroke is still under the pen.
        const bool paused = snapshotGate_.runAndWait([this] { isDisappearInkObjsUpdateDone.pause(); });
        writeSnapshotPicture(still, pipStill, withAnnotations, &notWritten);
        if (paused) snapshotGate_.runAndWait([this] { isDisappearInkObjsUpdateDone.resume(); });
    }
    snapshotGate_.runAndWait([this] { update_TableView_Output(); });
    snapshotGate_.runAndWait([this] { enableComponentWhenSnapshotFinish(); });
    if (!failure.isEmpty()) {
        SysLogf("<* Snapshot: %s *>", failure.toUtf8().constData());
        snapshotGate_.runAndWait([this, failure] { showMessage(failure, QString(), this); });
    } else if (!notWritten.isEmpty()) {
        // A file that could not be written (the output folder gone, full or not writable) is not kept quiet.
        snapshotGate_.runAndWait(
            [this, notWritten] { showMessage(Localized("Snapshot_NotWritten"), notWritten, this); });
    }
}

QString MainViewController::writeSnapshotPicture(const cv::Mat& still, const cv::Mat& pipStill, bool withAnnotations,
                                                 QString* notWritten) {
    auto& g = gv();
    // The live frame's size places the inset; the still has the stream's own size.
    cv::Size live = still.size();
    if (mainRoad_) {
        const cv::Size shown = mainRoad_->lastFrameSize();
        if (!shown.empty()) live = shown;
    }
    const int64_t rotate = g.indexOfSelectedRotate_LiveView();
    cv::Mat picture = SnapshotPicture::picture(still, g.fZoomValue_LiveView(), rotate);
    if (!pipStill.empty())
        picture = SnapshotPicture::withInset(picture, pipStill, live.width, live.height,
                                             setting::pipMergePosition());
    // The layer is drawn from copies of the objects: the live ones keep their screen places.
    cv::Mat layer;
    snapshotGate_.runAndWait([&] { layer = func_Generate_MyVMObjsOutput_toCIImage(picture.cols, picture.rows); });
    if (withAnnotations) picture = SnapshotPicture::withLayer(picture, layer);

    const QString formatSetting = g.strSettings_Snapshot_OutputFormat_Current();
    const OutputFileName name(g.stringOfPath_Output(), g.strSettings_Snapshot_FileNameSettings_Prefix_Current(),
                              setting::snapshotNamedBy(),
                              OutputFileName::snapshotExtension(formatSetting));
    PictureEncoding encoding;
    if (!snapshotEncoding(rowOf(formatSetting), setting::snapshotQuality(),
                          encoding)) {
        SysLogf("< Output:%s >", name.path().toUtf8().constData());
        return {};  // a format outside the four writes nothing
    }
    QString error;
    const QString path = name.writeNewPicture(picture, encoding, &error);
    SysLogf("< Output:%s >", (path.isEmpty() ? name.path() : path).toUtf8().constData());
    if (path.isEmpty()) {
        SysLogf("<* Snapshot not written: %s *>", error.toUtf8().constData());
        const QString kept = keepSnapshotInTemp(g.stringOfPath_SharedPublicTemp(), name, picture, encoding);
        if (!kept.isEmpty()) SysLogf("<* Snapshot kept in Temp: %s *>", kept.toUtf8().constData());
        if (notWritten)
            *notWritten = !kept.isEmpty() ? keptSnapshotText(kept, error) : error.isEmpty() ? name.path() : error;
        return {};
    }
    return path;
}

// ---- stills -----------------------------------------------------------------------------

namespace {

cv::Mat stillOf(const std::shared_ptr<CapturePhotoOutput>& output, const char* name, const char* shortName) {
    const double started = processorSeconds();
    cv::Mat still;
    if (output) {
        const CapturePhotoOutput::Photo photo = output->capturePhoto();
        if (photo.frame) {
            SysLogf("<* CapturePhotoOutput %s... *>", shortName);
            still = photo.frame->image;
        } else {
            SysLogf("<* CapturePhotoOutput %s failed: %s *>", name, photo.error.toUtf8().constData());
        }
    }
    SysLogf("<* CapturePhotoOutput %s: %f sec. *>", shortName, processorSeconds() - started);
    return still;
}

}  // namespace

cv::Mat MainViewController::funcCapturePhotoOutput_LiveView(const std::shared_ptr<CapturePhotoOutput>& output) {
    return stillOf(output, "LiveView", "LiveView");
}

cv::Mat MainViewController::funcCapturePhotoOutput_LiveViewPIP(const std::shared_ptr<CapturePhotoOutput>& output) {
    return stillOf(output, "LiveViewPIP", "PIP");
}

// ---- the control lock -----------------------------------------------------------------------

std::vector<std::pair<QWidget*, bool*>> MainViewController::snapshotLockedControls() {
    return {{ui->Button_LiveViewMode, &isU_LiveViewMode_enable},
            {ui->Button_SplitScreenMode, &isU_SplitScreenMode_enable},
            {ui->Button_WhiteboardMode, &isU_WhiteboardMode_enable},
            {ui->Button_Settings, &isU_Settings_enable},
            {ui->Button_DeviceConnect, &isL_DeviceConnect_enable},
            {ui->Button_DeviceDisconnect, &isL_DeviceDisconnect_enable},
            {ui->Button_PIP, &isL_PIP_enable},
            {ui->Button_Mask, &isL_Mask_enable},
            {ui->Button_Highlight, &isL_Highlight_enable},
            {ui->Button_GridLines, &isL_GridLines_enable},
            {ui->Button_Select, &isL_Select_enable},
            {ui->Button_Move, &isL_Move_enable},
            {ui->Button_Shape, &isL_Shape_enable},
            {ui->Button_Pen, &isL_Pen_enable},
            {ui->Button_Eraser, &isL_Eraser_enable},
            {ui->Button_LineOption, &isL_LineOption_enable},
            {ui->Button_ColorOption, &isL_ColorOption_enable},
            {ui->Button_Text, &isL_Text_enable},
            {ui->Button_ClearAll, &isL_ClearAll_enable},
            {ui->Button_Snapshot, &isB_Snapshot_enable},
            {ui->Button_Record, &isB_Record_enable},
            {ui->Button_StopRecord, &isB_StopRecording_enable},
            {ui->Button_Menu_LiveView, &isP_MenuLiveView_enable}};
}

void MainViewController::disableComponentWhenSnapshotStart() {
    for (const auto& [control, flag] : snapshotLockedControls()) {
        *flag = control->isEnabled();
        control->setEnabled(false);
    }
    ui->TextField_ColorOptionL1->hide();
    ui->TextField_ColorOptionL2->hide();
}

void MainViewController::enableComponentWhenSnapshotFinish() {
    for (const auto& [control, flag] : snapshotLockedControls()) control->setEnabled(*flag);
    ui->TextField_ColorOptionL1->show();
    ui->TextField_ColorOptionL2->show();
}

void MainViewController::waitForSnapshot() {
    // The gate is closed first: the thread's next hop to the main thread fails and it ends.
    snapshotGate_.close();
    pollUntil([this] { return !isSnapshotRunning.load(); }, std::chrono::milliseconds(10), kSnapshotShutDownWait);
}
