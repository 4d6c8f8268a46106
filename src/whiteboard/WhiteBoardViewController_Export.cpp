// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's outputs from its bars: Save All Pages As, leaving the
// whiteboard for the live view or the split screen (with the offer to save
// unsaved pages first), the snapshot of the shown page and File Open.

#include <QImageReader>
#include <QPointer>

#include <chrono>
#include <thread>

#include "app/GlobalVar.h"
#include "app/KeptSnapshots.h"
#include "app/MyWBPageObjs.h"
#include "app/OutputFileName.h"
#include "app/OutputFilePanel.h"
#include "app/SettingValues.h"
#include "app/WBPageExport.h"
#include "app/WBPageKeeper.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogs.h"
#include "platform/Localized.h"
#include "platform/MainThreadGate.h"
#include "platform/NotificationCenter.h"
#include "av/PictureWriter.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

struct WhiteBoardViewController::LeaveState {
    std::atomic<bool> isSaveAsDone{false};
    std::atomic<bool> isWMToVMSegue{false};
    std::atomic<bool> isWMToSMSegue{false};
    // A failed export keeps the whiteboard open.
    std::atomic<bool> stays{false};
    std::atomic<bool> finished{false};
};

namespace {
// The whiteboard's snapshot encodings by the format setting; the quality
// applies to JPEG only.
PictureEncoding whiteboardSnapshotEncoding(long long format, const QString& quality) {
    PictureEncoding e;
    switch (format) {
    case 1:
        e.format = PictureFormat::Bmp;
        break;
    case 2:
        e.format = PictureFormat::Png;
        e.keepAlpha = true;
        break;
    case 3:
        e.format = PictureFormat::Tiff;
        e.keepAlpha = true;
        break;
    default:
        // A page is a drawing: its colours stay at every pixel, as in the page export.
        e = PictureEncoding::jpegFullColour(wbJpegQuality(quality));
        break;
    }
    return e;
}
}  // namespace

// ---- Save All Pages As -------------------------------------------------------------------

void WhiteBoardViewController::Button_Save_click() {
    const size_t count = wbPageCount();
    SysLogf("Page count:%ld", long(count));
    if (count == 0) return;
    QPointer<WhiteBoardViewController> self(this);
    beginSaveAllPagesPanel(window(), false, [self](bool ok, const QString& path, int format) {
        if (!ok) return;
        const WBPageExportResult r = exportWBPages(path, format, WBPageNaming::ThreeDigits);
        if (!r.ok) showPageExportFailure(r, self ? self->window() : nullptr);
    });
}

// ---- leaving the whiteboard ----------------------------------------------------------------

void WhiteBoardViewController::Button_LiveView_click() { leaveWhiteboard(true); }

void WhiteBoardViewController::Button_SplitScreen_click() {
    if (!Storyboard::hasSegue("WM_To_SM_Segue")) {
        deselectObjs_withUpdateDisplay();
        // No split screen to go to: the whiteboard stays the mode.
        Button_Whiteboard_click();
        return;
    }
    leaveWhiteboard(false);
}

bool WhiteBoardViewController::isSaveAsDone() const { return !leave_ || leave_->isSaveAsDone; }

void WhiteBoardViewController::leaveWhiteboard(bool toLiveView) {
    deselectObjs_withUpdateDisplay();
    // One leave at a time: the panel of the first may still be open.
    if (leave_ && !leave_->finished) return;
    auto state = std::make_shared<LeaveState>();
    leave_ = state;
    state->isWMToVMSegue = toLiveView;
    state->isWMToSMSegue = !toLiveView;
    if (!isNeedSaveAllPages()) {
        state->isSaveAsDone = true;
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        keepWBPages();
        threadFunc_WaitSaveAsDonw_Segue();
        return;
    }
    state->isSaveAsDone = false;
    QPointer<WhiteBoardViewController> self(this);
    beginSaveAllPagesPanel(window(), false, [self, state](bool ok, const QString& path, int format) {
        if (ok) {
            const WBPageExportResult r = exportWBPages(path, format, WBPageNaming::ByPageCount);
            if (!r.ok) {
                // The pages stay with the whiteboard, which stays open.
                state->stays = true;
                state->isSaveAsDone = true;
                showPageExportFailure(r, self ? self->window() : nullptr);
                if (self) self->reloadTableView_TempPage();
                return;
            }
        }
        // Exported or left without saving: the pages are let go on purpose, and so is their copy.
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        keepWBPages();
        state->isSaveAsDone = true;
    });
    threadFunc_WaitSaveAsDonw_Segue();
}

void WhiteBoardViewController::threadFunc_WaitSaveAsDonw_Segue() {
    auto state = leave_;
    auto gate = mainGate_;
    QPointer<WhiteBoardViewController> self(this);
    startNamedThread("threadName_WaitSaveAsDown_Segue", [state, gate, self] {
        while (!state->isSaveAsDone && !gate->isClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!state->stays) {
            if (state->isWMToVMSegue) gate->runAndWait([self] {
                if (self) self->func_WM_To_VM_Segue();
            });
            if (state->isWMToSMSegue) gate->runAndWait([self] {
                if (self) self->func_WM_To_SM_Segue();
            });
        }
        state->finished = true;
    });
}

void WhiteBoardViewController::leaveFullScreenForSegue() {
    if (!isFullScreenMode) return;
    window()->showNormal();
    isFullScreenMode = false;
}

void WhiteBoardViewController::func_WM_To_VM_Segue() {
    leaveFullScreenForSegue();
    Storyboard::performSegue("WM_To_VM_Segue", this);
}

void WhiteBoardViewController::func_WM_To_SM_Segue() {
    leaveFullScreenForSegue();
    Storyboard::performSegue("WM_To_SM_Segue", this);
}

// ---- snapshot and File Open ------------------------------------------------------------------

QString WhiteBoardViewController::Button_Snapshot_click() {
    if (wbPageCount() == 0) return {};
    generate_CurrentWBTempPage();
    auto& g = gv();
    const QString format = g.strSettings_Snapshot_OutputFormat_Current();
    const OutputFileName name(g.stringOfPath_Output(), g.strSettings_Snapshot_FileNameSettings_Prefix_Current(),
                              setting::snapshotNamedBy(),
                              OutputFileName::snapshotExtension(format), OutputFileName::EmptyPrefix::MatchesNoName);
    QString written;
    const auto page = shownWBPage();
    if (page && !page->nsImage_Thumb.isNull()) {
        const QImage image = page->nsImage_Thumb.convertToFormat(QImage::Format_ARGB32);
        const cv::Mat bgra(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                           size_t(image.bytesPerLine()));
        QString error;
        // A taken name moves on to the next free one: no file is replaced.
        written = name.writeNewPicture(
            bgra, whiteboardSnapshotEncoding(rowOf(format), g.strSettings_Snapshot_Quality_Current()), &error);
        SysLogf("< Output:%s >", (written.isEmpty() ? name.path() : written).toUtf8().constData());
        if (written.isEmpty()) {
            SysLogf("<* Snapshot not written: %s *>", error.toUtf8().constData());
            const QString kept = keepSnapshotInTemp(
                g.stringOfPath_SharedPublicTemp(), name, bgra,
                whiteboardSnapshotEncoding(rowOf(format), g.strSettings_Snapshot_Quality_Current()));
            if (!kept.isEmpty()) {
                SysLogf("<* Snapshot kept in Temp: %s *>", kept.toUtf8().constData());
                showMessage(Localized("Snapshot_NotWritten"), keptSnapshotText(kept, error), window());
            }
        }
    }
    ui->OutputPanel_RSide->update_TableView_Output();
    return written;
}

void WhiteBoardViewController::Button_FileOpen_click() {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::OpenFiles;
    r.allowsMultipleSelection = false;
    r.canCreateDirectories = false;
    for (const QByteArray& type : QImageReader::supportedImageFormats()) r.allowedTypes << QString::fromLatin1(type);
    // The panel stands on its own, not over the whiteboard.
    beginFileDialog(r, nullptr, [](const FileDialogAnswer& a) {
        if (a.paths.isEmpty() || a.paths.first().isEmpty()) return;
        const QString path = a.paths.first();
        SysLog(QStringLiteral("< %1 >").arg(path));
        NotificationCenter::defaultCenter().post("eventMyWBDragImage", path.toStdString());
    });
}
