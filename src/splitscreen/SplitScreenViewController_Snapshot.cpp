// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's snapshot: one picture file of the whole split area,
// each visible pane captured again and re-rendered as it shows, on the
// background colour, with the annotations blended over it. It runs on the
// thread "threadName_Snapshot"; one snapshot at a time.

#include <QFile>
#include <QImage>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "app/GlobalVar.h"
#include "app/KeptSnapshots.h"
#include "app/LogFile.h"
#include "app/OutputFileName.h"
#include "app/SettingValues.h"
#include "devices/DeviceType.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "media/SplitSnapshot.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "av/PictureWriter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitScreenViewController.h"

namespace {
// Stills are written at the codec's best quality; the snapshot's own quality applies to its file.
constexpr int kStillJpegQuality = 100;
}  // namespace

// Claims the running flag, then leaves the work to a named thread and returns at once. True means
// only that a snapshot was started; whether a file was written shows up later in the log or in a
// message.
bool SplitScreenViewController::startSnapshot() {
    bool idle = false;
    // Test and set happen in one atomic step, so two quick clicks can't both find the flag clear.
    // When the exchange fails, the flag still belongs to the running snapshot and must not be
    // cleared here.
    if (!isSnapshotRunning_.compare_exchange_strong(idle, true)) {
        SysLog("< Snapshot is running, the click is refused >");
        return false;
    }
    // Taken before the thread starts, so the time is that of the click, and the temporary stills
    // of all panes share it.
    const QString dateTime = OutputFileName::dateTimeText();
    // shutDown waits for a running snapshot, so the view outlives the thread.
    startNamedThread("threadName_Snapshot", [this, dateTime] {
        snapshotBody(dateTime);
        // Cleared as the last step, because waitForSnapshot returns as soon as it reads false and
        // the view may go away after that.
        isSnapshotRunning_ = false;
    });
    return true;
}

// Runs the same snapshot on the calling thread, for a caller that holds only the link. The view is
// reached through onMain, and its flag is claimed there before the pointer is used outside.
void SplitScreenViewController::threadFunc_Snapshot(const std::shared_ptr<Link>& link, const QString& dateTime) {
    SplitScreenViewController* vc = nullptr;
    link->onMain([&](SplitScreenViewController& v) {
        bool idle = false;
        if (v.isSnapshotRunning_.compare_exchange_strong(idle, true)) vc = &v;
    });
    // Still null when a snapshot was already running or the link ran nothing; in both cases the
    // flag isn't ours, so it is left alone.
    if (!vc) return;
    vc->snapshotBody(dateTime);
    vc->isSnapshotRunning_ = false;
}

// Polls every 5 ms and returns at once when idle. It doesn't claim the flag, so it waits for a
// snapshot but doesn't block a later one.
void SplitScreenViewController::waitForSnapshot() {
    while (isSnapshotRunning_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Takes a still from a USB pane and blocks until it is written or has failed, so the caller can
// read the path straight afterwards.
void SplitScreenViewController::func_CapturePhotoOutput_SS(int n, const QString& path) {
    SplitScreenPane& p = pane(n);
    const std::clock_t start = std::clock();
    std::shared_ptr<CapturePhotoOutput> output;
    {
        // The finishing method reads the path back from the pane under this same lock, so it has
        // to be stored before the photo is requested.
        std::lock_guard l(lock_);
        p.stringOfCapturePhotoOutputFile = path;
    }
    // The shared pointer is copied on the main thread and keeps the output alive during the
    // capture, even if the pane drops it meanwhile.
    link_->onMain([&](SplitScreenViewController& vc) { output = vc.pane(n).capture.photoOutput; });
    p.isCapturePhotoOutput_Saved = false;
    // The still request waits at most its time-out; a failed photo writes no file.
    const CapturePhotoOutput::Photo photo =
        output ? output->capturePhoto(kCapturePhotoTimeout) : CapturePhotoOutput::Photo{nullptr, "no photo output"};
    captureOutputDidFinishProcessingPhoto(n, photo);
    SysLogf("< CapturePhotoOutput%d: %f sec. >", n, double(std::clock() - start) / CLOCKS_PER_SEC);
}

void SplitScreenViewController::captureOutputDidFinishProcessingPhoto(int n, const CapturePhotoOutput::Photo& photo) {
    SplitScreenPane& p = pane(n);
    SysLogf("< CapturePhotoOutput%d >", n);
    QString path;
    {
        std::lock_guard l(lock_);
        path = p.stringOfCapturePhotoOutputFile;
    }
    // A usable frame is written and a reported error is logged; an empty frame without an error
    // does neither.
    if (photo.frame && !photo.frame->image.empty()) {
        QString error;
        if (!writePicture(photo.frame->image, path, PictureEncoding::jpeg(kStillJpegQuality), &error))
            SysLogf("<* CapturePhotoOutput%d not written: %s *>", n, error.toUtf8().constData());
    } else if (!photo.error.isEmpty()) {
        SysLogf("<* CapturePhotoOutput%d failed: %s *>", n, photo.error.toUtf8().constData());
    }
    // Set on every path, so it says that the request has finished, not that a file exists.
    p.isCapturePhotoOutput_Saved = true;
}

// Network panes have no photo request; the still is the latest frame the stream delivered, and
// without one no file is written.
void SplitScreenViewController::func_WifiCapturePhotoOutput_SS(int n, const QString& path) {
    cv::Mat frame;
    {
        std::lock_guard l(lock_);
        // Assigning a cv::Mat shares its pixels instead of copying them, so the lock is held only
        // briefly and the slow JPEG encoding runs outside it.
        frame = pane(n).ciImageSS_OriStream;  // the newest unfrozen frame, replaced whole
    }
    if (frame.empty()) return;
    QString error;
    if (!writePicture(frame, path, PictureEncoding::jpeg(kStillJpegQuality), &error))
        SysLogf("<* Network still %d not written: %s *>", n, error.toUtf8().constData());
}

cv::Mat SplitScreenViewController::func_Generate_MySSObjsOutput_toMat() {
    // Straight alpha, as the blend wants it; the rest of the picture stays transparent.
    const QImage picture = func_Generate_MySSObjsOutput_toImage().convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) return {};
    // The Mat first borrows the QImage's memory, which is freed on return, hence the clone. The
    // row length is passed explicitly because it is the image's own stride.
    return cv::Mat(picture.height(), picture.width(), CV_8UC4, const_cast<uchar*>(picture.constBits()),
                   size_t(picture.bytesPerLine()))
        .clone();
}

// Does the whole snapshot in order: background, panes, annotations, file, output list. It expects
// the running flag to be claimed by its caller, and goes through onMain for what belongs to the
// window.
void SplitScreenViewController::snapshotBody(const QString& dateTime) {
    auto& g = gv();
    auto log = [](const QString& text) { ::WriteLogFile(text); };
    const SplitSnapshot::Log sinks{log, [](const QString& text) { SysLog(text); }};
    log("\n< Snapshot...");
    log("\n    prepare empty background");
    // Fractions are cut off, not rounded: a view 1279.8 wide gives a canvas 1279 wide.
    cv::Mat canvas = SplitSnapshot::background(int(std::trunc(g.fViewWidth())), int(std::trunc(g.fViewHeight())));
    log("\n    /prepare empty background");

    // Read once, so the number of panes and their offsets agree even if the split mode changes
    // during the snapshot.
    const int64_t mode = g.nSplitMode();
    const int shown = panesShownBy(mode);
    std::array<Size, 4> cells;
    link_->onMain([&](SplitScreenViewController& vc) {
        for (int n = 1; n <= 4; ++n) cells[size_t(n - 1)] = vc.pane(n).rect_FuncView_Preview.size;
    });
    const auto offsets = SplitSnapshot::cellOffsets(mode, cells);
    for (int n = 1; n <= shown; ++n) {
        const GlobalVar::PaneVars v = pane(n).vars();
        // The status read once governs the pane's whole step.
        const int64_t status = v.nStatus_Preview();
        // An empty pane is skipped, which leaves the background colour in its cell.
        if (status == PreviewStatus_Empty) {
            log(QString::asprintf("\n    P%d:SplitMode=%d, Preview%d=Empty", n, shown, n));
            continue;
        }
        const bool streaming = status == PreviewStatus_Streaming;
        QString path;
        if (streaming) {
            // The pane number keeps the stills of one snapshot apart: pane 2's file ends in
            // "_Prev2.jpg".
            path = QString("%1/%2_Prev%3.jpg").arg(g.stringOfPath_SharedPublicTemp(), dateTime).arg(n);
            log(QString::asprintf("\n    P%d:SplitMode=%d, Preview%d=Streaming, Capture=", n, shown, n) + path);
            const auto camera = v.mySelectedSSVideo();
            const auto format = v.mySelectedSSVideoFormat();
            log(QString::asprintf("\n        P%d:", n) + (camera ? camera->strLocalizedName_Video : QString()) + ", " +
                (format ? format->strDisplayDescription : QString()));
            if (g.nConnectionType() == ConnectionType_USB)
                func_CapturePhotoOutput_SS(n, path);
            else
                func_WifiCapturePhotoOutput_SS(n, path);
            log(QString::asprintf("\n    P%d:Capture done. And generate preview...", n));
        } else {
            // A pane that is neither empty nor streaming shows a dropped image, so its original
            // file is rendered and no still is taken.
            link_->onMain([&](SplitScreenViewController& vc) { path = vc.pane(n).ImageView_Preview->getDropImageFilePath(); });
            if (n == 2 && shown == 2) SysLog("< stringOfFile: " + path + " >");
            log(QString::asprintf("\n    P%d:SplitMode=%d, Preview%d=Image, Image=", n, shown, n) + path);
            log(QString::asprintf("\n    P%d:Generate preview...", n));
        }
        SplitSnapshot::PaneView view;
        view.pane = n;
        view.isStreaming = streaming;
        view.zoom = v.lSSZoom();
        view.rotate = v.nSSRotate();
        view.previewStatus = v.nPreviewStatus();
        view.sharedClip = v.rectSSClipView().size;
        link_->onMain([&](SplitScreenViewController& vc) {
            view.clip = vc.pane(n).rect_ClipView_Preview.size;
            // Only at this scale does the scroll position matter; it is refreshed first and then
            // copied, in one visit to the main thread.
            if (view.previewStatus == PreviewScale_1x1) {
                vc.func_GetPoint_ScrollView_Preview(n);
                view.scroll = vc.pane(n).pointScrollView_Preview;
            }
        });
        const cv::Mat picture = SplitSnapshot::generatePreview(path, view, sinks);
        log(QString::asprintf("\n    P%d:Generate preview done.", n));
        // A pane without a picture, or without a place in this split mode, adds nothing to the
        // canvas.
        if (picture.empty() || !offsets[size_t(n - 1)]) continue;
        log(QString::asprintf("\n    P%d not empty. Copy preview to background...", n));
        SplitSnapshot::copyInto(canvas, picture,
                                SplitSnapshot::placement(*offsets[size_t(n - 1)], view.clip, picture.size()));
        log(n == 1 ? QString("\n    Release Preview1 resource.") : QString::asprintf("\n    Release Preview%d resource...", n));
        // Only the temporary still is deleted; for an image pane, path names the dropped file
        // itself, which must stay.
        if (streaming) {
            QFile::remove(path);
            log(QString::asprintf("\n    Release Preview%d capture temp file", n));
        }
    }

    // Blended after the last pane is copied, since a later copy would cover the annotations.
    if (setting::annotatesSnapshots()) {
        log("\n    Combine Annotations...");
        cv::Mat annotations;
        // Both lists are read on the main thread, where neither the drawing nor the fade can interleave.
        link_->onMain([&](SplitScreenViewController& vc) { annotations = vc.func_Generate_MySSObjsOutput_toMat(); });
        SplitSnapshot::blendAnnotations(canvas, annotations);
        log("\n    Combine Annotations done.");
    }

    const QString format = g.strSettings_Snapshot_OutputFormat_Current();
    const QString quality = g.strSettings_Snapshot_Quality_Current();
    const QString ext = OutputFileName::snapshotExtension(format);
    log("\n    Output format:" + ext);
    const long long namedBy = setting::snapshotNamedBy();
    const OutputFileName name(g.stringOfPath_Output(), g.strSettings_Snapshot_FileNameSettings_Prefix_Current(),
                              namedBy, ext);
    const auto output = SplitSnapshot::outputFor(format, quality);
    // This name is provisional: the writer returns the one it really used, which then replaces it
    // for the log. An empty return means failure, with the reason in error.
    QString path = name.path(), error;
    bool written = false;
    if (output) {
        // A finished file is never replaced, and only a complete one gets a name.
        const QString placed = name.writeNewPicture(canvas, output->encoding, &error);
        written = !placed.isEmpty();
        if (written) path = placed;
    }
    log((namedBy == 0 ? "\n    NamedBy Serial#, output:" : "\n    NamedBy DateTime, output:") + path);
    if (output) {
        if (!written) {
            SysLogf("<* Snapshot not written: %s *>", error.toUtf8().constData());
            // The finished canvas is saved under the temporary folder so that a failed write
            // doesn't lose it. The message appears only if that copy succeeded; otherwise the log
            // alone tells of the failure.
            const QString kept = keepSnapshotInTemp(g.stringOfPath_SharedPublicTemp(), name, canvas, output->encoding);
            if (!kept.isEmpty()) {
                SysLogf("<* Snapshot kept in Temp: %s *>", kept.toUtf8().constData());
                const QString text = keptSnapshotText(kept, error);
                link_->onMain([&](SplitScreenViewController& vc) { showMessage(Localized("Snapshot_NotWritten"), text, &vc); });
            }
        }
        log(output->message);
    }
    log("\n    Release Snapshot resource...");
    canvas.release();
    log("\n    Release Snapshot resource done.");
    log("\n    Update output preview...");
    // Comes after the write, so the refreshed list can include the new file.
    link_->onMain([](SplitScreenViewController& vc) { vc.update_TableView_Output(); });
    log("\n  End Snapshot >");
}
