// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WBPageExport.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <mutex>

#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "app/OutputFileName.h"
#include "app/WBPageKeeper.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/Localized.h"
#include "av/PictureWriter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

namespace {

// Writes the whiteboard pages as numbered JPEG files or as one PDF, with the save panel before it
// and the failure alert after it. An export takes the page list from GlobalVar, settles one
// date-time text for all its file names, writes the pages in order and sets isSaved on those
// written. It then calls the page keeper, whose own copy depends on those flags. A JPEG export can
// stop partway with its earlier pages saved, while a PDF export marks all pages or none.
std::mutex g_clockMutex;
std::function<QDateTime()> g_clock;

// The page picture as the picture writer takes it (BGRA, 8 bits).
cv::Mat bgraOf(const QImage& image, QImage& keep) {
    // The Mat borrows the pixels of `keep` without copying them, so `keep` has to outlive it; that
    // is why the caller owns it. Format_ARGB32 lies in memory as B, G, R, A on a little-endian
    // machine, and the row length is passed because rows may be padded.
    keep = image.convertToFormat(QImage::Format_ARGB32);
    return cv::Mat(keep.height(), keep.width(), CV_8UC4, keep.bits(), size_t(keep.bytesPerLine()));
}

// A new, complete file at `path` holding the page as JPEG; fails on a taken name.
bool writePageJpeg(const QImage& page, const QString& path, int quality, QString* reason) {
    if (page.isNull()) {
        *reason = QStringLiteral("the page has no picture");
        return false;
    }
    QImage keep;
    const std::vector<unsigned char> bytes =
        encodePicture(bgraOf(page, keep), PictureEncoding::jpegFullColour(quality), reason);
    if (bytes.empty()) return false;
    return OutputFileName::writeWithoutReplacing(path, bytes.data(), bytes.size(), reason);
}

// The date-time text of an export's files: the first choice under which no
// page's name is taken, so that the files of one export keep together.
QString freeDateTimeChoice(const QString& base, const QString& when, long long count, WBPageNaming naming) {
    // One taken name drops the whole choice: if only page 2 of 5 exists under the plain date-time,
    // all five move on to the next choice. With no pages the first choice is returned at once.
    for (int n = 0; n < OutputFileName::kMaxNameChoices; ++n) {
        const QString choice = OutputFileName::dateTimeChoice(when, n);
        bool taken = false;
        for (long long i = 0; i < count && !taken; ++i) {
            const QFileInfo file(wbPageFileName(base, choice, i, count, naming));
            // exists() follows a link and reports false when its target is gone, so the link
            // itself is checked as well.
            taken = file.exists() || file.isSymLink();
        }
        if (!taken) return choice;
    }
    return when;  // every choice taken: the writes say so
}

// One document, each page the size of its picture in points (72 dpi). The
// file appears only once it is complete.
bool writePagesPdf(const std::vector<std::shared_ptr<MyWBPageObjs>>& pages, const QString& path, QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    {
        // The writer and the painter live in this inner block so that both are finished with the
        // file before commit(). The painter is declared second and therefore destroyed first, also
        // on the early returns.
        QPdfWriter pdf(&file);
        // At 72 dots per inch one drawing unit is one point, so a picture of 1920 x 1080 pixels
        // exactly fills a page of 1920 x 1080 points.
        pdf.setResolution(72);
        pdf.setCreator(Localized("App_Title"));
        QPainter painter;
        for (size_t i = 0; i < pages.size(); ++i) {
            const QImage& image = pages[i]->nsImage_Thumb;
            // A page without a picture still gets a blank page of one point, so PDF page numbers
            // keep matching the whiteboard's.
            const QSize size = image.isNull() ? QSize(1, 1) : image.size();
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            // The size applies to the next page started, so it is set before begin() or newPage().
            // ExactMatch keeps Qt from swapping a size close to a standard one for that standard
            // size.
            if (!pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch))) {
                *reason = QStringLiteral("page %1 has no size a PDF can hold").arg(i + 1);
                file.cancelWriting();
                return false;
            }
            // begin() opens the first page by itself; only the later ones need newPage().
            if (i == 0) {
                if (!painter.begin(&pdf)) {
                    *reason = QStringLiteral("the PDF could not be started");
                    file.cancelWriting();
                    return false;
                }
                // Pages are drawings: their pictures are stored without loss (Flate), not as JPEG.
                painter.setRenderHint(QPainter::LosslessImageRendering);
            } else if (!pdf.newPage()) {
                *reason = QStringLiteral("the PDF could not take page %1").arg(i + 1);
                file.cancelWriting();
                return false;
            }
            if (!image.isNull()) painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
        }
        if (painter.isActive()) painter.end();
    }
    // commit() moves the finished temporary file to its real name and also reports write errors
    // from earlier on, so success is known only here.
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool isNeedSaveAllPages() { return unsavedWBPageCount() > 0; }

int unsavedWBPageCount() {
    int count = 0;
    for (const auto& p : listItems(gv().arrayWBPageObjs()))
        if (p && !p->isSaved) ++count;
    return count;
}

QString wbJpgBase(const QString& chosenPath) {
    const int slash = int(chosenPath.lastIndexOf(QLatin1Char('/')));
    // The search starts after the last slash: "/a.jpg/x.jpg.jpg" gives "/a.jpg/x". Without a
    // slash, lastIndexOf returns -1 and the search starts at 0.
    const int at = int(chosenPath.indexOf(QLatin1String(".jpg"), slash + 1, Qt::CaseSensitive));
    return at < 0 ? chosenPath : chosenPath.left(at);
}

QString wbPageFileName(const QString& base, const QString& dateTime, long long index, long long count,
                       WBPageNaming naming) {
    int digits = 3;
    // The width follows the count, not the highest index: 12 pages give p00 to p11, and 10 pages
    // also get two digits. It is a minimum width, so a larger index is written in full.
    if (naming == WBPageNaming::ByPageCount) digits = count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : 4;
    // The three texts go in through one arg() call, so a "%1" inside the chosen path is not
    // mistaken for a place marker.
    return QStringLiteral("%1_%2_p%3.jpg").arg(base, dateTime, QStringLiteral("%1").arg(index, digits, 10, QLatin1Char('0')));
}

int wbJpegQuality(const QString& qualitySetting) {
    switch (integerValue(qualitySetting)) {
    case 2: return jpegQualityFromFraction(0.95);
    case 1: return jpegQualityFromFraction(0.75);
    default: return jpegQualityFromFraction(0.5);
    }
}

void setWBPageExportClock(std::function<QDateTime()> clock) {
    std::lock_guard l(g_clockMutex);
    g_clock = std::move(clock);
}

QDateTime wbPageExportNow() {
    std::lock_guard l(g_clockMutex);
    // The clock function runs with the mutex held, so it must not call setWBPageExportClock() or
    // this function itself.
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

WBPageExportResult exportWBPages(const QString& chosenPath, int formatIndex, WBPageNaming naming) {
    WBPageExportResult result;
    const auto pages = listItems(gv().arrayWBPageObjs());
    if (formatIndex == int(WBPageExportFormat::JPG)) {
        const QString base = wbJpgBase(chosenPath);
        const long long count = (long long)pages.size();
        // This is only a look ahead: a name taken between here and the write makes that write fail
        // instead of replacing the file.
        const QString when = freeDateTimeChoice(base, OutputFileName::dateTimeText(wbPageExportNow()), count, naming);
        const int quality = wbJpegQuality(gv().strSettings_Snapshot_Quality_Current());
        for (long long i = 0; i < count; ++i) {
            const QString path = wbPageFileName(base, when, i, count, naming);
            // If the third of five pages fails, `written` is 2, the first two files stay and count
            // as saved, and the last two are not tried.
            if (!writePageJpeg(pages[size_t(i)]->nsImage_Thumb, path, quality, &result.reason)) {
                result.ok = false;
                result.failedPath = path;
                break;
            }
            pages[size_t(i)]->isSaved = true;
            ++result.written;
        }
    } else if (writePagesPdf(pages, chosenPath, &result.reason)) {
        for (const auto& p : pages) p->isSaved = true;
        result.written = int(pages.size());
    } else {
        result.ok = false;
        result.failedPath = chosenPath;
    }
    // Exported pages need no copy; those an export failed on keep theirs.
    keepWBPages();
    if (!result.ok)
        SysLogf("<* Pages not saved: %s: %s *>", result.failedPath.toUtf8().constData(),
                result.reason.toUtf8().constData());
    return result;
}

void beginSaveAllPagesPanel(QWidget* parent, bool quitting,
                            std::function<void(bool ok, const QString& path, int formatIndex)> answered) {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::SaveFile;
    r.title = Localized(quitting ? "Save All Page(s) As" : "Save All Pages As");
    // Every offer (Save, leaving, quitting) opens where the other outputs go.
    r.directory = gv().stringOfPath_Output();
    r.allowedTypes = {QStringLiteral("pdf"), QStringLiteral("jpg")};
    r.canCreateDirectories = true;
    r.formatLabel = Localized("Output Format");
    // The order has to match WBPageExportFormat, because the chosen index is handed back and
    // compared with that enum.
    r.formatEntries = {QStringLiteral("PDF"), QStringLiteral("JPG")};
    if (quitting)
        r.hint = QStringLiteral("%1 : %2, & '%3 %4'.")
                     .arg(Localized("Cancel"), Localized("Without saving"), Localized("Menu_Quit"), Localized("App_Title"));
    // The panel is answered after this function has returned, so the callback is moved into the
    // handler rather than referred to.
    beginFileDialog(r, parent, [answered = std::move(answered)](const FileDialogAnswer& a) {
        // No path, or an empty one, counts as Cancel; formatIndex is passed on even then, so
        // callers must look at `ok` first.
        const bool ok = !a.paths.isEmpty() && !a.paths.first().isEmpty();
        answered(ok, ok ? a.paths.first() : QString(), a.formatIndex);
    });
}

void showPageExportFailure(const WBPageExportResult& result, QWidget* parent) {
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = Localized("The pages could not be saved");
    alert.informativeText = QStringLiteral("%1\n%2").arg(result.failedPath, result.reason);
    alert.buttons = {Localized("OK")};
    showAlert(alert, parent);
}
