// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Plist.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Converts a node and, by recursion, everything below it. The tree stays the caller's; a null node
// or a type not handled here gives an invalid QVariant.
QVariant toVariant(plist_t node) {
    if (!node) return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // The cast keeps the bits, so the unsigned value 2^64 - 1 reads as -1. fromVariant casts
        // the other way for negative numbers.
        return QVariant(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        // This pointer belongs to the node and must not be freed, unlike the copy that
        // plist_get_data_val hands out below.
        const char* s = plist_get_string_ptr(node, &len);
        return QVariant(QString::fromUtf8(s ? s : "", s ? static_cast<qsizetype>(len) : 0));
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray r(d, static_cast<qsizetype>(len));
        free(d);
        return QVariant(r);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // plist dates count from 2001-01-01.
        return QVariant(QDateTime::fromSecsSinceEpoch(978307200LL + sec, Qt::UTC).addMSecs(usec / 1000));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) list.append(toVariant(plist_array_get_item(node, i)));
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            // A null key marks the end of the dictionary. Each key is a copy to be freed here,
            // while `val` still belongs to the tree.
            if (!key) break;
            map.insert(QString::fromUtf8(key), toVariant(val));
            free(key);
        }
        free(it);
        return QVariant(map);
    }
    default:
        return {};
    }
}

// Builds a new tree that the caller must free. Children pass to the array or dictionary they are
// added to, so freeing the root frees them all.
plist_t fromVariant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(static_cast<uint64_t>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), static_cast<uint64_t>(b.size()));
    }
    case QMetaType::QDateTime: {
        // Milliseconds since 2001 are split into seconds and microseconds: 1500 gives 1 and
        // 500000.
        qint64 ms = v.toDateTime().toMSecsSinceEpoch() - 978307200000LL;
        return plist_new_date(static_cast<int32_t>(ms / 1000), static_cast<int32_t>((ms % 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t a = plist_new_array();
        for (const QVariant& item : v.toList()) plist_array_append_item(a, fromVariant(item));
        return a;
    }
    case QMetaType::QVariantMap: {
        plist_t d = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            plist_dict_set_item(d, it.key().toUtf8().constData(), fromVariant(it.value()));
        return d;
    }
    // Types without a case of their own are written as their string form, so they read back as
    // strings.
    default:
        return plist_new_string(v.toString().toUtf8().constData());
    }
}

}  // namespace

// The plist library aborts the process when asked for a string or key that
// holds a NUL character (its copy-out functions assert the length). Its XML
// writer copies every string and key with its full length, so a NUL byte in
// the written text is a NUL in some string or key of the tree.
bool holdsNulCharacter(plist_t root) {
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    // If no XML could be made, the tree can't be checked and counts as unreadable.
    const bool found = !xml || std::memchr(xml, 0, len) != nullptr;
    free(xml);
    return found;
}

// Tells binary from XML by the leading "bplist". *out is written only on success, so a caller's
// preset value survives a failure.
bool parsePlist(const QByteArray& bytes, QVariant* out) {
    if (bytes.isEmpty()) return false;
    plist_t root = nullptr;
    if (bytes.startsWith("bplist")) {
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        // XML has no NUL character at all: such a file is not well-formed.
        if (bytes.contains('\0')) return false;
        plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    }
    if (!root) return false;
    // Must come before toVariant, whose string and key reads could otherwise abort the process.
    // The tree is freed whether or not it is readable.
    const bool readable = !holdsNulCharacter(root);
    if (readable) *out = toVariant(root);
    plist_free(root);
    return readable;
}

bool readPlistFile(const QString& path, QVariant* out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return parsePlist(f.readAll(), out);
}

QByteArray plistToXml(const QVariant& value) {
    plist_t root = fromVariant(value);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    QByteArray r(xml, static_cast<qsizetype>(len));
    free(xml);
    plist_free(root);
    return r;
}

namespace {

// Writes bytes to a new file beside `path`, then (with a name for it) moves
// what stands at `path` aside, then renames the new file over `path`. Any
// failure before the last step leaves `path` as it was.
bool writeBesideAndRename(const QString& path, const QByteArray& bytes, int mode, const QString& oldCopyPath) {
    QByteArray target = QFile::encodeName(path);
    // The temporary file lies in the same folder, because rename can't cross file systems. The
    // process id keeps two programs writing the same path from sharing it.
    QByteArray tmp = target + ".tmp." + QByteArray::number(static_cast<qint64>(getpid()));
    int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // open() applies the umask (0666 becomes 0644 under 022) and leaves the mode of an existing
    // file alone, so the wanted mode is set explicitly.
    fchmod(fd, static_cast<mode_t>(mode));
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on a
    // file with missing contents. close() is checked too, as it can report a late write error.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    bool movedAside = false;
    if (ok && !oldCopyPath.isEmpty()) {
        const QByteArray aside = QFile::encodeName(oldCopyPath);
        struct stat st {};
        // With nothing at the target there is nothing to keep, and the write goes on. lstat looks
        // at a symbolic link itself, which is also what rename moves.
        if (::lstat(target.constData(), &st) == 0) {
            ok = movedAside = ::rename(target.constData(), aside.constData()) == 0;
            // The old copy may hold logins: owner only.
            if (ok) ::chmod(aside.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600);
        }
    }
    if (!ok || ::rename(tmp.constData(), target.constData()) != 0) {
        // The new file couldn't take its place, so the old one is moved back to its own name.
        if (ok && movedAside) ::rename(QFile::encodeName(oldCopyPath).constData(), target.constData());
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

}  // namespace

// The empty name for the old copy skips the step that moves the existing file aside.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, int mode) {
    return writeBesideAndRename(path, bytes, mode, QString());
}

// Any earlier file at oldCopyPath is replaced, so one old copy is kept, not a series.
bool replaceFileKeepingOld(const QString& path, const QByteArray& bytes, const QString& oldCopyPath, int mode) {
    return writeBesideAndRename(path, bytes, mode, oldCopyPath);
}

// Writes XML whatever format the file had before; readPlistFile accepts both.
bool writePlistFileAtomic(const QString& path, const QVariant& value, int mode) {
    return writeFileAtomic(path, plistToXml(value), mode);
}
