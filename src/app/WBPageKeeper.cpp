// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WBPageKeeper.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "app/AppDelegate.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "app/WBPageExport.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/Paths.h"
#include "platform/Plist.h"
#include "platform/SysLog.h"

namespace {

// Keeps a copy of the whiteboard pages on disk while any of them is unsaved, and offers it back
// through offerKeptWBPages(). keepWBPages() takes a Snapshot of the list and hand() puts it in a
// single pending slot, which one background thread empties and writes out. Removing the copy takes
// the same route, as a Snapshot whose `keep` is false. Pictures are written before the list that
// names them. The mutex guards `pending`, `busy` and `discarded`; the other fields of Keeper
// belong to the writer.
const QString kListName = QStringLiteral("Pages.plist");

struct KeptPage {
    QImage picture;
    int64_t background = 0;
    int64_t mode = 0;
    double width = 0, height = 0;
    bool saved = false;
};

// One state of the page list; without `keep` the copy is removed.
struct Snapshot {
    QString folder;
    bool keep = false;
    std::vector<KeptPage> pages;
    int64_t selected = 0;
};

struct Keeper {
    std::mutex mutex;
    std::condition_variable idle;
    std::optional<Snapshot> pending;
    bool busy = false;       // the writer thread runs
    bool discarded = false;  // left on purpose: nothing more this run
    // The writer's own (one writer at a time): the file of each picture on disk.
    QString folder;
    // Maps the cacheKey() of a picture to its file name, which is relative to `folder`.
    std::map<qint64, QString> written;
    int serial = 0;
    bool failed = false;
    // The serial starts again at 0 in each run, so this start time in base 36 keeps new file names
    // apart from those an earlier run left behind.
    const QString runTag = QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
};

Keeper& keeper() {
    static Keeper k;
    return k;
}

void removeCopy(const QString& folder) {
    if (!QFileInfo::exists(folder)) return;
    // The list first: a kill meanwhile leaves pictures no list names, never a list without its pictures.
    QFile::remove(folder + "/" + kListName);
    QDir dir(folder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(f);
    // rmdir() takes only an empty folder, so one that still holds something, such as a subfolder,
    // stays.
    QDir().rmdir(folder);
}

QByteArray pngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return {};
    return bytes;
}

// Logs only the first failure in a row; a complete write or a removal clears the flag, so the next
// failure is logged again.
void noteFailure(Keeper& k, const QString& what) {
    if (!k.failed) SysLogf("<* Whiteboard pages not kept: %s *>", what.toUtf8().constData());
    k.failed = true;
}

void write(Keeper& k, const Snapshot& s) {
    // The known file names mean nothing in another folder, so after a change every picture is
    // written anew.
    if (s.folder != k.folder) {
        k.folder = s.folder;
        k.written.clear();
    }
    if (!s.keep) {
        removeCopy(s.folder);
        k.written.clear();
        k.failed = false;
        return;
    }
    // Inside the data folder only: one that is gone (a removed home) is not made again.
    if (!QFileInfo(s.folder).isDir() && !QDir().mkdir(s.folder)) {
        noteFailure(k, s.folder);
        return;
    }
    QFile::setPermissions(s.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::map<qint64, QString> named;
    QVariantList list;
    for (const KeptPage& p : s.pages) {
        QString file;
        if (!p.picture.isNull()) {
            // cacheKey() stays the same while an image is unchanged, so its file from the last
            // complete write is used again. If one page of ten was redrawn, one PNG is written.
            const qint64 key = p.picture.cacheKey();
            const auto it = k.written.find(key);
            if (it != k.written.end()) {
                file = it->second;
            } else {
                // A new name each time: the list on disk keeps naming the picture it was written with.
                file = QStringLiteral("page-%1-%2.png").arg(k.runTag).arg(++k.serial);
                const QByteArray bytes = pngBytes(p.picture);
                if (bytes.isEmpty() || !writeFileAtomic(s.folder + "/" + file, bytes)) {
                    noteFailure(k, s.folder + "/" + file);
                    // The old list and its pictures are still in place here, and `written` still
                    // describes them. Pictures already written in this round are cleared away by
                    // the next complete write.
                    return;
                }
            }
            named[key] = file;
        }
        list << QVariantMap{{"Picture", file},
                            {"Background", qint64(p.background)},
                            {"Mode", qint64(p.mode)},
                            {"Width", p.width},
                            {"Height", p.height},
                            {"Saved", p.saved}};
    }
    const QVariantMap root{{"Pages", list}, {"Selected", qint64(s.selected)}};
    if (!writePlistFileAtomic(s.folder + "/" + kListName, root)) {
        noteFailure(k, s.folder + "/" + kListName);
        return;
    }
    k.failed = false;
    // Old pictures may go only now that the new list is on disk; until then the old list still
    // needed them.
    k.written = std::move(named);
    QStringList inUse;
    for (const auto& [key, file] : k.written) inUse << file;
    QDir dir(s.folder);
    for (const QString& f : dir.entryList({"*.png"}, QDir::Files))
        if (!inUse.contains(f)) dir.remove(f);
}

void hand(Snapshot s) {
    Keeper& k = keeper();
    std::lock_guard l(k.mutex);
    // A newer state replaces one that is still waiting: of three states handed over during one
    // slow write, only the last is written.
    k.pending = std::move(s);
    if (k.busy) return;
    // Set under the mutex before the thread starts, so a second call cannot start a second writer.
    k.busy = true;
    startNamedThread("threadName_KeepWBPages", [] {
        Keeper& k = keeper();
        for (;;) {
            Snapshot next;
            {
                std::lock_guard l(k.mutex);
                // Finding the slot empty and clearing `busy` happen under one lock. A state handed
                // over at that moment is either seen here or finds `busy` false and starts a new
                // thread.
                if (!k.pending) {
                    k.busy = false;
                    k.idle.notify_all();
                    return;
                }
                next = std::move(*k.pending);
                k.pending.reset();
            }
            // Written without the lock, so hand() does not make its caller wait for the disk.
            write(k, next);
        }
    });
}

}  // namespace

QString keptWBPagesFolder() {
    const QString data = gv().stringOfPath_SharedPublic();
    return data.isEmpty() ? QString() : data + "/Whiteboard";
}

void keepWBPages() {
    {
        std::lock_guard l(keeper().mutex);
        if (keeper().discarded) return;
    }
    Snapshot s;
    s.folder = keptWBPagesFolder();
    if (s.folder.isEmpty()) return;  // no data folder yet
    // When nothing is unsaved the Snapshot goes out with `keep` false, which removes the copy.
    // Otherwise all pages go in, saved ones too, so that a restore brings back the whole lesson.
    s.keep = unsavedWBPageCount() > 0;
    if (s.keep) {
        for (const auto& p : listItems(gv().arrayWBPageObjs())) {
            if (!p) continue;
            // QImage shares its pixels until one side changes them, so this is cheap, and later
            // drawing does not alter what the writer sees.
            s.pages.push_back({p->nsImage_Thumb, p->nWhiteboardBGColorIndex, p->nWhiteboardMode, p->fWhiteboard_W,
                               p->fWhiteboard_H, p->isSaved});
        }
        s.selected = gv().indexOfSelectedWBPage();
    }
    hand(std::move(s));
}

void discardKeptWBPages() {
    {
        std::lock_guard l(keeper().mutex);
        // Set before the removal is handed over, so a keepWBPages() call that starts later cannot
        // put a new copy in its place.
        keeper().discarded = true;
    }
    Snapshot s;
    s.folder = keptWBPagesFolder();
    if (!s.folder.isEmpty()) hand(std::move(s));
}

void waitForKeptWBPages() {
    Keeper& k = keeper();
    std::unique_lock l(k.mutex);
    // Blocks until the writer has also emptied the pending slot, and returns at once when no
    // writer runs.
    k.idle.wait(l, [&] { return !k.busy; });
}

// All or nothing: one bad picture name or unreadable picture gives an empty list, and `selected`
// is then left as it was.
std::vector<std::shared_ptr<MyWBPageObjs>> readKeptWBPages(int64_t* selected) {
    const QString folder = keptWBPagesFolder();
    if (folder.isEmpty()) return {};
    QVariant root;
    if (!readPlistFile(folder + "/" + kListName, &root) || root.typeId() != QMetaType::QVariantMap) return {};
    const QVariantMap map = root.toMap();
    std::vector<std::shared_ptr<MyWBPageObjs>> pages;
    for (const QVariant& entry : map.value("Pages").toList()) {
        const QVariantMap e = entry.toMap();
        auto page = std::make_shared<MyWBPageObjs>();
        const QString file = e.value("Picture").toString();
        if (!file.isEmpty()) {
            // Only a name of the folder's own: the list never reaches outside it.
            if (file.contains('/') || file.startsWith('.')) return {};
            QImage picture(folder + "/" + file);
            if (picture.isNull()) return {};
            page->nsImage_Thumb = picture.convertToFormat(QImage::Format_ARGB32);
            page->nsImage_Thumb.setDevicePixelRatio(1.0);
            page->nsImage_Kept = page->nsImage_Thumb;
        }
        page->nWhiteboardBGColorIndex = e.value("Background").toLongLong();
        page->color_WhiteboardBGColor = whiteboardBGColor(page->nWhiteboardBGColorIndex);
        // A mode other than desktop paint, or a missing one, is read as whiteboard.
        page->nWhiteboardMode = e.value("Mode").toLongLong() == WBPageMode_DesktopPaint ? WBPageMode_DesktopPaint
                                                                                        : WBPageMode_Whiteboard;
        page->fWhiteboard_W = e.value("Width").toDouble();
        page->fWhiteboard_H = e.value("Height").toDouble();
        page->isSaved = e.value("Saved").toBool();
        pages.push_back(std::move(page));
    }
    if (selected) {
        // Brought into the list's range: with 3 pages, 7 becomes 2 and -4 becomes 0; an empty list
        // gives -1.
        const int64_t shown = map.value("Selected").toLongLong();
        *selected = pages.empty() ? -1 : std::clamp<int64_t>(shown, 0, int64_t(pages.size()) - 1);
    }
    return pages;
}

bool offerKeptWBPages(QWidget* parent) {
    const QString folder = keptWBPagesFolder();
    if (folder.isEmpty() || !QFileInfo::exists(folder)) return false;
    int64_t selected = 0;
    auto pages = readKeptWBPages(&selected);
    if (pages.empty()) {
        SysLogf("<* Whiteboard pages: the copy at %s could not be read; it is left there *>", folder.toUtf8().constData());
        return false;
    }
    Alert alert;
    alert.style = Alert::Style::Informational;
    alert.messageText = Localized("The whiteboard pages of the last lesson were kept: restore them?");
    alert.informativeText = Localized("WBPages_KeptCount").arg(pages.size());
    alert.buttons = {Localized("Restore"), Localized("Don't Restore")};
    const int answer = showAlert(alert, parent);
    // An alert closed by a quit (a logout while it is up) is no answer: the copy stays for the next start.
    const AppDelegate* delegate = AppDelegate::shared();
    // Only 0 goes on to restore and only 1, outside a quit, to removal; other answers leave the
    // folder untouched.
    if (answer != 0 && (answer != 1 || (delegate && delegate->isQuitting()))) return false;
    if (answer == 1) {
        SysLogf("<* Whiteboard pages: %d kept page(s) not restored, removed *>", int(pages.size()));
        Snapshot s;
        s.folder = folder;
        // The removal goes through the writer thread, so it takes its turn with any write to the
        // same folder.
        hand(std::move(s));
        return false;
    }
    SysLogf("<* Whiteboard pages: %d kept page(s) restored *>", int(pages.size()));
    auto& g = gv();
    // The copy stays on disk after a restore. The pages bring their saved flags back, and by these
    // the next keepWBPages() call renews or removes it.
    g.setArrayWBPageObjs(makeList(std::move(pages)));
    g.setIndexOfSelectedWBPage(selected);
    return true;
}

void resetWBPageKeeperForTesting() {
    // Has to come before the lock below: it takes the same mutex, which one thread cannot lock
    // twice.
    waitForKeptWBPages();
    std::lock_guard l(keeper().mutex);
    keeper().discarded = false;
}
