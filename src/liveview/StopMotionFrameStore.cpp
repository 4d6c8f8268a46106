// SPDX-License-Identifier: GPL-3.0-or-later
#include "liveview/StopMotionFrameStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

#include "app/OutputFileName.h"
#include "media/RenderChain.h"
#include "av/ImageFile.h"

namespace StopMotionFrameStore {

namespace {

// Keeps a film's frames as numbered JPEG files, with a list of records that follows them. A new
// picture waits under a pending name, joins the list at its place and gets its number once the
// frames behind it have moved up; a deletion closes the gap the other way. A record changes only
// after its file has moved, so a failed rename leaves it on the old path. The functions take no
// lock, and the pending-name counter is the only state kept between calls.
std::shared_ptr<StopMotionThumbObj> record(const QString& folder, const QString& name, bool selected) {
    auto obj = std::make_shared<StopMotionThumbObj>();
    obj->stringOfFile = QStringLiteral("%1/%2").arg(folder, name);
    obj->strFilename = name;
    obj->isSelected = selected;
    return obj;
}

// Gives the frame its place's name; the record follows only a move that happened.
void rename(const QString& folder, StopMotionThumbObj& frame, long long place) {
    const QString expected = frameFileName(place);
    if (frame.strFilename == expected) return;
    const QString target = QStringLiteral("%1/%2").arg(folder, expected);
    if (!moveWithoutReplacing(frame.stringOfFile, target)) return;
    frame.stringOfFile = target;
    frame.strFilename = expected;
}

}  // namespace

QString frameFileName(long long index) { return QString::asprintf("%08lld.jpg", index); }

bool moveWithoutReplacing(const QString& from, const QString& to) { return OutputFileName::moveWithoutReplacing(from, to); }

QString pendingFramePath(const QString& folder) {
    // After the digits in name order, so a left-over picture loads as the last frame.
    static std::atomic<unsigned> counter{0};
    // The time stamp alone would repeat within a second; the counter, shared by the whole process,
    // tells such names apart, and the existence check skips names already on disk.
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    for (;;) {
        const QString path =
            QStringLiteral("%1/~pending_%2_%3.jpg").arg(folder, stamp).arg(counter.fetch_add(1) % 100000, 5, 10, QChar('0'));
        if (!QFileInfo::exists(path)) return path;
    }
}

FrameList load(const QString& folder, QSize* lastSize) {
    QStringList names;
    // The match is case-sensitive and not tied to the end of the name: "a.jpg.bak" is taken as a
    // frame, "A.JPG" is not.
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (info.fileName().contains(QLatin1String(".jpg"))) names << info.fileName();
    std::sort(names.begin(), names.end());  // plain text order: numeric for eight-digit names
    FrameList frames;
    for (const QString& name : names) frames.push_back(record(folder, name, false));
    if (!frames.empty()) frames.back()->isSelected = true;

    // Renumbering in two steps: a name that sorts before the digits ("0.jpg")
    // may want a number another frame still holds.
    bool gaps = false;
    for (size_t k = 0; k < frames.size(); ++k) gaps |= frames[k]->strFilename != frameFileName((long long)k);
    if (gaps) {
        for (size_t k = 0; k < frames.size(); ++k) {
            StopMotionThumbObj& f = *frames[k];
            // Frames already in place stay put. With 00000000, 00000002 and 00000003 on disk, only
            // the last two are parked, and the second pass names them 00000001 and 00000002.
            if (f.strFilename == frameFileName((long long)k)) continue;
            const QString parked = pendingFramePath(folder);
            // A frame that cannot be parked keeps its name, and the second pass still tries to
            // rename it from there.
            if (!moveWithoutReplacing(f.stringOfFile, parked)) continue;
            f.stringOfFile = parked;
            f.strFilename = QFileInfo(parked).fileName();
        }
        for (size_t k = 0; k < frames.size(); ++k) rename(folder, *frames[k], (long long)k);
    }

    QSize size;
    for (const auto& f : frames) {
        const QSize s = imageFileSize(f->stringOfFile);  // the header only
        // An unreadable picture leaves the size found so far, so a damaged last frame does not
        // reset it.
        if (s.isValid()) size = s;
    }
    if (lastSize) *lastSize = size.isValid() ? size : QSize(0, 0);
    return frames;
}

long long firstSelected(const FrameList& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i]->isSelected) return (long long)i;
    return -1;
}

void selectOnly(FrameList& frames, long long index) {
    // An index outside the list, such as -1, clears the whole selection.
    for (size_t i = 0; i < frames.size(); ++i) frames[i]->isSelected = (long long)i == index;
}

void resort(const QString& folder, FrameList& frames, size_t start, StopMotionResortOrder order) {
    if (frames.empty()) return;
    if (order == StopMotionResortOrder_Ascending) {
        // With frame 2 of 0 to 4 deleted, 3 moves to 2 and then 4 to 3, each into the number just
        // freed. From the end, 4 would find 3 still taken and stay.
        for (size_t k = start; k < frames.size(); ++k) rename(folder, *frames[k], (long long)k);
    } else if (order == StopMotionResortOrder_Descending) {
        // The test comes before the decrement, so four frames with start 1 run as 3, 2, 1, and a
        // start of 0 ends without wrapping the unsigned index.
        for (size_t k = frames.size(); k-- > start;) rename(folder, *frames[k], (long long)k);
    }
}

bool insertFrame(const QString& folder, FrameList& frames, size_t at, const QString& pendingPath) {
    // A place past the end appends.
    at = std::min(at, frames.size());
    for (auto& f : frames) f->isSelected = false;
    frames.insert(frames.begin() + long(at), record(folder, QFileInfo(pendingPath).fileName(), true));
    resort(folder, frames, at, StopMotionResortOrder_Descending);
    // Checking the new frame alone is enough for consecutively numbered frames: if one behind it
    // cannot move, it blocks the number the frame before it needs, and so on down to this place.
    return frames[at]->strFilename == frameFileName((long long)at);
}

bool replaceFrame(const QString& folder, FrameList& frames, size_t at, const QString& pendingPath) {
    if (at >= frames.size()) {
        // The pending picture is used up even when there is no frame to replace.
        QFile::remove(pendingPath);
        return false;
    }
    StopMotionThumbObj& f = *frames[at];
    // The old picture steps aside first, so the new one never lands on a file.
    const QString old = pendingFramePath(folder);
    bool ok = moveWithoutReplacing(f.stringOfFile, old);
    if (ok && !moveWithoutReplacing(pendingPath, f.stringOfFile)) {
        // The old picture returns to the path its record still names, so the record needs no
        // change.
        moveWithoutReplacing(old, f.stringOfFile);
        ok = false;
    }
    if (ok) QFile::remove(old);
    else QFile::remove(pendingPath);
    selectOnly(frames, (long long)at);
    return ok;
}

long long deleteFrame(const QString& folder, FrameList& frames, size_t at) {
    if (at >= frames.size()) return firstSelected(frames);
    QFile::remove(frames[at]->stringOfFile);
    frames.erase(frames.begin() + long(at));
    if (frames.empty()) return -1;
    // Deleting 2 of five frames selects the new 2; deleting 4 selects 3, the new last one.
    const long long selected = std::min<long long>((long long)at, (long long)frames.size() - 1);
    selectOnly(frames, selected);
    resort(folder, frames, at, StopMotionResortOrder_Ascending);
    return selected;
}

bool duplicateFrame(const QString& folder, FrameList& frames, size_t at) {
    if (at >= frames.size()) return false;
    // The copy is finished under a pending name before any frame is renumbered, so a failed copy
    // leaves the list untouched.
    const QString copy = pendingFramePath(folder);
    if (!QFile::copy(frames[at]->stringOfFile, copy)) return false;  // never onto an existing file
    return insertFrame(folder, frames, at + 1, copy);
}

void clearAll(FrameList& frames) {
    for (const auto& f : frames) QFile::remove(f->stringOfFile);
    frames.clear();
}

FormatChoice chooseFormat(const std::vector<QSize>& formats, QSize frameSize, bool framesExist) {
    constexpr int kWidestDefault = 1920;
    FormatChoice choice;
    int candidateWidth = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        // An exact match wins at once, even when wider than the default limit.
        if (framesExist && formats[i] == frameSize) return {(long long)i, true};
        // Strictly wider, so the first of equal widths stays: 1280, 1920, 1920, 3840 gives index
        // 1.
        if (formats[i].width() > candidateWidth && formats[i].width() <= kWidestDefault) {
            candidateWidth = formats[i].width();
            choice.index = (long long)i;
        }
    }
    return choice;
}

cv::Mat prepareCapturedFrame(const cv::Mat& picture, float zoom, long long rotateIndex) {
    return RenderChain::fullSizePicture(picture, zoom, rotateIndex);
}

QString archiveFolder(const QString& folder, const QString& sharedPublic) {
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    QString archive = QStringLiteral("%1/StopMotion_%2").arg(sharedPublic, stamp);
    bool moved = false;
    // The plain name is tried first, then _2, _3 and so on while the name is taken.
    for (int n = 2; n < 1000 && !(moved = moveWithoutReplacing(folder, archive)); ++n) {
        if (!QFileInfo::exists(archive)) break;  // not a name clash: give up
        archive = QStringLiteral("%1/StopMotion_%2_%3").arg(sharedPublic, stamp).arg(n);
    }
    // After a move this makes the folder anew; after a failed one the folder is still there and
    // keeps its frames.
    QDir().mkpath(folder);
    return moved ? archive : QString();
}

}  // namespace StopMotionFrameStore
