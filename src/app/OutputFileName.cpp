// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OutputFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "av/PictureWriter.h"
#include "av/RegularMovie.h"
#include "platform/StringUtil.h"

namespace {

// Builds candidate names from a prefix plus a serial or a time, and puts files at the first
// candidate that is free. The serial or time is fixed when the object is built and candidate(n)
// derives every later choice from it, so each placement loop walks the same sequence from n = 0. A
// name counts as taken when the exclusive create, link or rename fails on it, not because of an
// earlier look. Written bytes and copies across file systems go through HiddenFile, which gives
// the file its name as the last step.
constexpr int kMaxNameChoices = OutputFileName::kMaxNameChoices;

QByteArray local(const QString& path) { return QFile::encodeName(path); }

QString errnoText(int err) { return QString::fromLocal8Bit(strerror(err)); }

// Copies every byte of `in` to `out`; false with errno set on failure.
bool copyAll(int in, int out) {
    // The descriptor is rewound first, so the copy is whole wherever its offset stood.
    if (lseek(in, 0, SEEK_SET) < 0) return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than it was offered. If 40000 of 65536 are taken, done
        // becomes 40000 and the next call offers the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// umask() tells the mask only by replacing it, so it is set to 0 and put back at once. A mask of
// 022 gives 0644.
mode_t fileModeForNewFiles() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A file of a folder that nobody sees under a name yet: an unnamed one
// (O_TMPFILE) or, where the file system has none, one under a hidden name.
struct HiddenFile {
    int fd = -1;
    QByteArray hiddenPath;  // empty for an unnamed file

    explicit HiddenFile(const QString& dir) {
        const mode_t mode = fileModeForNewFiles();
        // O_EXCL must stay out of these flags: with O_TMPFILE it would forbid the linkat() in
        // nameAs.
        fd = ::open(local(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) return;
        // mkstemp writes the name it chose into this buffer, so hiddenPath then holds the real
        // path. The file lies in the target folder itself, which keeps the later rename or link
        // within one file system.
        hiddenPath = local(dir + "/.overhead-new-XXXXXX");
        fd = ::mkstemp(hiddenPath.data());
        if (fd < 0) {
            // Cleared because nothing was created, so the destructor has nothing to unlink.
            hiddenPath.clear();
            return;
        }
        ::fchmod(fd, mode);
    }
    // Closing is enough to discard an unnamed file that never got a name. With a hidden name, the
    // unlink removes a failed file or the spare name left after link(); after a successful rename
    // that name is gone and the unlink finds nothing.
    ~HiddenFile() {
        if (fd >= 0) ::close(fd);
        if (!hiddenPath.isEmpty()) ::unlink(hiddenPath.constData());
    }
    HiddenFile(const HiddenFile&) = delete;
    HiddenFile& operator=(const HiddenFile&) = delete;

    // Gives the complete file the name `to` unless that is taken (errno EEXIST).
    bool nameAs(const QByteArray& to) const {
        if (hiddenPath.isEmpty()) {
            // The entry under /proc/self/fd is a symbolic link to the open file. AT_SYMLINK_FOLLOW
            // makes linkat name the file itself and not that entry.
            const QByteArray procPath = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
            return ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
        }
        if (::renameat2(AT_FDCWD, hiddenPath.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) return false;
        // No exclusive rename here: a hard link is one.
        return ::link(hiddenPath.constData(), to.constData()) == 0;
    }
};

// Repeats short and interrupted writes until all bytes are out; a size of 0 succeeds without a
// write.
bool writeAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

}  // namespace

OutputFileName::OutputFileName(QString folder, QString prefix, long long namedBy, QString extension,
                               EmptyPrefix emptyPrefix, const QDateTime& now)
    : folder_(std::move(folder)), prefix_(safePrefix(prefix)), extension_(std::move(extension)),
      bySerial_(namedBy == 0) {
    if (bySerial_)
        serial_ = findSerialNumberWithPrefix(folder_, prefix_, emptyPrefix);
    else
        time_ = dateTimeText(now);
}

QString OutputFileName::candidateStem(int n) const {
    // Four digits are a minimum width: from serial 9998 the choices run 9998, 9999, 10000.
    if (bySerial_) return prefix_ + QString::asprintf("%04d", serial_ + n);
    return prefix_ + dateTimeChoice(time_, n);
}

QString OutputFileName::dateTimeChoice(const QString& dateTime, int n) {
    return n == 0 ? dateTime : QString("%1_%2").arg(dateTime).arg(n + 1);
}

QString OutputFileName::path() const { return candidate(0); }

QString OutputFileName::candidate(int n) const {
    // One arg() call with all three texts fills the places in a single pass, so a "%1" inside the
    // folder or prefix is kept as it is.
    return QString("%1/%2%3").arg(folder_, candidateStem(n), extension_);
}

QString OutputFileName::createExclusively(QString* error) const {
    return createAtFirstFreeChoice(
        [](const QString& p, QString* why) {
            const int fd = ::open(local(p).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (why) *why = errnoText(errno);
                return false;
            }
            ::close(fd);
            return true;
        },
        error);
}

QString OutputFileName::createAtFirstFreeChoice(const Create& create, QString* error) const {
    for (int n = 0; n < kMaxNameChoices; ++n) {
        const QString p = candidate(n);
        QString why;
        if (create(p, &why)) return p;
        // exists() follows links and answers no for one that leads nowhere, yet an exclusive
        // create refuses that name too. Without the isSymLink test such a link would end the
        // search as a real error.
        if (QFileInfo::exists(p) || QFileInfo(p).isSymLink()) continue;  // taken: the next choice
        if (error) *error = QString("%1: %2").arg(p, why);
        return {};
    }
    if (error) *error = QString("no free name for %1 in %2").arg(fileName(), folder_);
    return {};
}

namespace {
// Writes the bytes into a new hidden file of `dir` and gives it the first of
// `names` (n = 0, 1, ...) that is free. The name given; empty on failure.
QString writeHiddenThenName(const QString& dir, const void* data, size_t size,
                            const std::function<QString(int n)>& names, int choices, QString* error) {
    auto fail = [&](const QString& where, int err) {
        if (error) *error = QString("%1: %2").arg(where, errnoText(err));
        return QString();
    };
    // A failure before naming is told with the name the file was to have.
    HiddenFile file(dir);
    if (file.fd < 0) return fail(names(0), errno);
    // The data is synced before the file is named, so a write error that shows only at that point
    // still leaves no file under the final name.
    if (!writeAll(file.fd, static_cast<const char*>(data), size) || ::fsync(file.fd) != 0) return fail(names(0), errno);
    // A refused name leaves the hidden file untouched, so the next choice is tried without writing
    // the bytes again.
    for (int n = 0; n < choices; ++n) {
        const QString p = names(n);
        if (file.nameAs(local(p))) return p;
        if (errno != EEXIST) return fail(p, errno);
    }
    if (error)
        *error = choices == 1 ? QString("%1: %2").arg(names(0), errnoText(EEXIST)) : QString("no free name in %1").arg(dir);
    return {};
}
}  // namespace

QString OutputFileName::writeNewFile(const void* data, size_t size, QString* error) const {
    return writeHiddenThenName(folder_, data, size, [this](int n) { return candidate(n); }, kMaxNameChoices, error);
}

bool OutputFileName::writeWithoutReplacing(const QString& to, const void* data, size_t size, QString* error) {
    const QString dir = QFileInfo(to).absolutePath();
    return !writeHiddenThenName(dir, data, size, [&to](int) { return to; }, 1, error).isEmpty();
}

QString OutputFileName::writeNewPicture(const cv::Mat& bgra, const PictureEncoding& encoding, QString* error) const {
    const std::vector<unsigned char> bytes = encodePicture(bgra, encoding, error);
    // No bytes means the encoding failed; stopping here keeps an empty file from being created.
    if (bytes.empty()) return {};
    return writeNewFile(bytes.data(), bytes.size(), error);
}

// Tries the cheapest way first: an exclusive rename, then a hard link, then a full copy through
// HiddenFile. The source is unlinked only after the target name exists.
bool OutputFileName::moveWithoutReplacing(const QString& from, const QString& to, QString* error) {
    const QByteArray src = local(from), dst = local(to);
    auto fail = [&](int err) {
        if (error) *error = errnoText(err);
        return false;
    };
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return true;
    const int renameErr = errno;
    if (renameErr == EEXIST) return fail(EEXIST);
    // These three errors mean the rename cannot be done this way: another file system, or no
    // support for the flag or the call. Any other error would meet the slower ways as well, so it
    // is reported at once.
    if (renameErr != EXDEV && renameErr != EINVAL && renameErr != ENOSYS) return fail(renameErr);
    if (renameErr != EXDEV) {
        // Same file system without an exclusive rename: a hard link is one.
        if (::link(src.constData(), dst.constData()) == 0) {
            ::unlink(src.constData());
            return true;
        }
        // Other link errors, such as a file system without hard links, fall through to the copy.
        if (errno == EEXIST) return fail(EEXIST);
    }

    // Another file system: the copy is made where nobody sees it, and only
    // a complete copy gets the name.
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(errno);
    int err = 0;
    bool placed = false;
    {
        const HiddenFile out(QFileInfo(to).absolutePath());
        // errno is saved here because the destructor of `out` and the close that follows may
        // change it.
        if (out.fd < 0 || !copyAll(in, out.fd) || ::fsync(out.fd) != 0)
            err = errno;
        else if (out.nameAs(dst))
            placed = true;
        else
            err = errno;
    }
    ::close(in);
    if (!placed) return fail(err ? err : EIO);
    ::unlink(src.constData());
    return true;
}

QString OutputFileName::moveInto(const QString& finishedFile, QString* error) const {
    for (int n = 0; n < kMaxNameChoices; ++n) {
        const QString p = candidate(n);
        QString why;
        if (moveWithoutReplacing(finishedFile, p, &why)) return p;
        if (QFileInfo::exists(p) || QFileInfo(p).isSymLink()) continue;  // taken: the next choice
        if (error) *error = QString("%1: %2").arg(p, why);
        return {};
    }
    if (error) *error = QString("no free name for %1 in %2").arg(fileName(), folder_);
    return {};
}

QString OutputFileName::unfinishedMovieName(const QString& fragmentedMovie) { return fragmentedMovie + ".part"; }

QString OutputFileName::finishMovieInto(const QString& fragmentedMovie, const RegularMovieOptions& options,
                                        QString* error) const {
    const QString regular = unfinishedMovieName(fragmentedMovie);
    QString why;
    // The file type is taken from the fragmented movie's name, since the new one ends in ".part".
    if (!writeRegularMovie(fragmentedMovie, regular, movieFileTypeOfName(fragmentedMovie), options, &why)) {
        if (error) *error = QString("%1: %2").arg(fragmentedMovie, why);
        return {};
    }
    const QString placed = moveInto(regular, error);
    if (placed.isEmpty()) {
        QFile::remove(regular);
        return {};
    }
    QFile::remove(fragmentedMovie);
    return placed;
}

int OutputFileName::findSerialNumberWithPrefix(const QString& folder, const QString& prefix,
                                               EmptyPrefix emptyPrefix) {
    if (prefix.isEmpty() && emptyPrefix == EmptyPrefix::MatchesNoName) return 0;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return 0;
    // Hidden and system entries are listed too, so their serials are not handed out again.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const auto isFile = [&](const QString& name) {
        const QFileInfo info(dir.filePath(name));  // a link counts as what it leads to
        return info.exists() && !info.isDir();
    };
    const qsizetype p = prefix.size();
    int highest = -1;
    for (const QString& name : names) {
        if (!isFile(name) || !name.contains(prefix)) continue;
        // The shortest name that can count has four digits and a full stop after the prefix
        // length.
        if (name.size() < p + 5) continue;
        bool digits = true;
        for (qsizetype i = p; i < p + 4 && digits; ++i) digits = compareWithDiginumber(name.mid(i, 1));
        if (!digits || name.at(p + 4) != QLatin1Char('.')) continue;
        // With the prefix "IMG", "IMG0007.jpg" has "0007" at position 3 and a full stop at 7, so
        // the result is at least 8. "IMG10000.jpg" has a digit at 7 and is not counted; past 9999
        // the placement loops step over such names instead.
        highest = std::max(highest, name.mid(p, 4).toInt());
    }
    return highest + 1;
}

bool OutputFileName::compareWithDiginumber(const QString& text) {
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (const char* d : kDigits)
        if (text == QLatin1String(d)) return true;
    return false;
}

QString OutputFileName::dateTimeText(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString OutputFileName::snapshotExtension(const QString& formatSetting) {
    switch (integerValue(formatSetting)) {
    case 1: return ".bmp";
    case 2: return ".png";
    case 3: return ".tiff";
    default: return ".jpg";
    }
}

QString OutputFileName::movieExtension(long long container) {
    if (container == 0) return ".mov";
    if (container == 1) return ".mp4";
    return {};
}

QString OutputFileName::safePrefix(const QString& prefix) {
    QString s = prefix;
    // Pairs of dots go first, then slashes: "../a" becomes "_/a" and then "__a".
    s.replace(QLatin1String(".."), QLatin1String("_"));
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    return s;
}
