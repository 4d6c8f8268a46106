#include "app/OutputFileName.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/StringUtil.h"

namespace {

// How many choices a placement tries before it gives up.
constexpr int kMaxNameChoices = 100000;

QByteArray local(const QString& path) { return QFile::encodeName(path); }

QString errnoText(int err) { return QString::fromLocal8Bit(strerror(err)); }

// Copies every byte of `in` to `out`; false with errno set on failure.
bool copyAll(int in, int out) {
    if (lseek(in, 0, SEEK_SET) < 0) return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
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

mode_t fileModeForNewFiles() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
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
    if (bySerial_) return prefix_ + QString::asprintf("%04d", serial_ + n);
    return n == 0 ? prefix_ + time_ : QString("%1%2_%3").arg(prefix_, time_).arg(n + 1);
}

QString OutputFileName::path() const { return candidate(0); }

QString OutputFileName::candidate(int n) const {
    return QString("%1/%2%3").arg(folder_, candidateStem(n), extension_);
}

QString OutputFileName::createExclusively(QString* error) const {
    for (int n = 0; n < kMaxNameChoices; ++n) {
        const QString p = candidate(n);
        const int fd = ::open(local(p).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return p;
        }
        if (errno == EEXIST) continue;
        if (error) *error = QString("%1: %2").arg(p, errnoText(errno));
        return {};
    }
    if (error) *error = QString("no free name for %1 in %2").arg(fileName(), folder_);
    return {};
}

bool OutputFileName::moveWithoutReplacing(const QString& from, const QString& to, QString* error) {
    const QByteArray src = local(from), dst = local(to);
    auto fail = [&](int err) {
        if (error) *error = errnoText(err);
        return false;
    };
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return true;
    const int renameErr = errno;
    if (renameErr == EEXIST) return fail(EEXIST);
    if (renameErr != EXDEV && renameErr != EINVAL && renameErr != ENOSYS) return fail(renameErr);
    if (renameErr != EXDEV) {
        // Same file system without an exclusive rename: a hard link is one.
        if (::link(src.constData(), dst.constData()) == 0) {
            ::unlink(src.constData());
            return true;
        }
        if (errno == EEXIST) return fail(EEXIST);
    }

    // Another file system: the copy is made where nobody sees it, and only
    // a complete copy gets the name.
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(errno);
    const QString dir = QFileInfo(to).absolutePath();
    const mode_t mode = fileModeForNewFiles();
    bool placed = false;
    int err = 0;
    int out = ::open(local(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (out >= 0) {
        if (copyAll(in, out) && ::fsync(out) == 0) {
            const QByteArray procPath = QByteArray("/proc/self/fd/") + QByteArray::number(out);
            if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, dst.constData(), AT_SYMLINK_FOLLOW) == 0)
                placed = true;
            else
                err = errno;
        } else {
            err = errno;
        }
        ::close(out);
    } else {
        QByteArray hidden = local(dir + "/.overhead-move-XXXXXX");
        out = ::mkstemp(hidden.data());
        if (out < 0) {
            err = errno;
        } else {
            ::fchmod(out, mode);
            const bool copied = copyAll(in, out) && ::fsync(out) == 0;
            if (!copied) err = errno;
            if (::close(out) != 0 && copied) err = errno;
            if (copied && err == 0) {
                if (::renameat2(AT_FDCWD, hidden.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0 ||
                    (errno != EEXIST && ::link(hidden.constData(), dst.constData()) == 0))
                    placed = true;
                else
                    err = errno;
            }
            ::unlink(hidden.constData());
        }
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

int OutputFileName::findSerialNumberWithPrefix(const QString& folder, const QString& prefix,
                                               EmptyPrefix emptyPrefix) {
    if (prefix.isEmpty() && emptyPrefix == EmptyPrefix::MatchesNoName) return 0;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return 0;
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
        if (name.size() < p + 5) continue;
        bool digits = true;
        for (qsizetype i = p; i < p + 4 && digits; ++i) digits = compareWithDiginumber(name.mid(i, 1));
        if (!digits || name.at(p + 4) != QLatin1Char('.')) continue;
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
    s.replace(QLatin1String(".."), QLatin1String("_"));
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    return s;
}
