// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

#include "platform/Paths.h"
#include "platform/Plist.h"

// Keeps the settings as one map in memory, filled from the property list at the first access and
// guarded by a mutex. The setters change only the map; synchronize writes all of it to the file,
// so a change not followed by it is lost at exit. storeOutputFolder shows the full sequence. The
// single instance is never deleted, so it can still be used while other statics are destroyed.
UserDefaults& UserDefaults::standard() {
    static UserDefaults* d = new UserDefaults;
    return *d;
}

UserDefaults::UserDefaults() = default;

QString UserDefaults::filePath() const { return userConfigFolder() + "/UserDefaults.plist"; }

// The caller holds mutex_. The flag is set before reading, so a missing or unreadable file is
// tried once and counts as empty until reload.
void UserDefaults::loadLocked() {
    if (loaded_) return;
    loaded_ = true;
    QVariant v;
    if (readPlistFile(filePath(), &v) && v.typeId() == QMetaType::QVariantMap) values_ = v.toMap();
}

void UserDefaults::reload() {
    QMutexLocker l(&mutex_);
    loaded_ = false;
    // Needed because a failed read leaves values_ untouched; unsaved changes are dropped here.
    values_.clear();
    loadLocked();
}

QString UserDefaults::stringForKey(const QString& key) const {
    QMutexLocker l(&mutex_);
    const_cast<UserDefaults*>(this)->loadLocked();
    auto it = values_.find(key);
    // Tests the stored type instead of converting, so a number under this key gives a null string.
    if (it == values_.end() || it->typeId() != QMetaType::QString) return {};
    return it->toString();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    QMutexLocker l(&mutex_);
    const_cast<UserDefaults*>(this)->loadLocked();
    auto it = values_.find(key);
    if (it == values_.end() || it->typeId() != QMetaType::QByteArray) return {};
    return it->toByteArray();
}

void UserDefaults::setString(const QString& key, const QString& value) {
    QMutexLocker l(&mutex_);
    loadLocked();
    values_.insert(key, value);
}

void UserDefaults::setData(const QString& key, const QByteArray& value) {
    QMutexLocker l(&mutex_);
    loadLocked();
    values_.insert(key, value);
}

void UserDefaults::removeObject(const QString& key) {
    QMutexLocker l(&mutex_);
    loadLocked();
    values_.remove(key);
}

bool UserDefaults::synchronize() {
    QMutexLocker l(&mutex_);
    // Without this, a call before any other access would overwrite the file with an empty map.
    loadLocked();
    QDir().mkpath(userConfigFolder());
    return writePlistFileAtomic(filePath(), values_, 0600);
}

QString fileURLAbsoluteString(const QString& path) {
    QString p = path;
    if (QFileInfo(p).isDir() && !p.endsWith('/')) p += '/';
    return QUrl::fromLocalFile(p).toString(QUrl::FullyEncoded);
}

QByteArray bookmarkDataForFolder(const QString& path) { return QFileInfo(path).absoluteFilePath().toUtf8(); }

bool resolveFolderBookmark(const QByteArray& bookmark, QString* resolvedPath) {
    if (bookmark.isEmpty()) return false;
    QString path = QString::fromUtf8(bookmark);
    QFileInfo fi(path);
    if (!fi.isDir() || !fi.isWritable()) return false;
    if (resolvedPath) *resolvedPath = path;
    return true;
}

void storeOutputFolder(const QString& path) {
    auto& d = UserDefaults::standard();
    d.setString("OutputPath", path);
    d.setData(fileURLAbsoluteString(path), bookmarkDataForFolder(path));
    d.synchronize();
}
