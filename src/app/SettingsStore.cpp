// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsStore.h"

#include <QMutexLocker>

#include "platform/Plist.h"

namespace {

// Finds and changes values in a nested dictionary by key path, with mutex_ guarding the tree.
// Reads go through value(), which copies the result out under the lock, since the pointer from
// lookup() reaches into the tree itself. Writes go through assign() and then saveLocked() under
// the same lock.
const QVariant* lookup(const QVariantMap& root, const QStringList& keyPath) {
    const QVariantMap* dict = &root;
    for (qsizetype i = 0; i < keyPath.size(); ++i) {
        auto it = dict->constFind(keyPath[i]);
        if (it == dict->constEnd()) return nullptr;
        if (i == keyPath.size() - 1) return &*it;
        if (it->typeId() != QMetaType::QVariantMap) return nullptr;
        dict = reinterpret_cast<const QVariantMap*>(it->constData());
    }
    return nullptr;
}

// Works on a copy of each child dictionary and puts it back only when the deeper call succeeded,
// so a missing key leaves dict as it was. keyPath must not be empty; both callers check that
// first.
bool assign(QVariantMap& dict, const QStringList& keyPath, qsizetype i, const QVariant& value) {
    if (i == keyPath.size() - 1) {
        dict.insert(keyPath[i], value);
        return true;
    }
    auto it = dict.find(keyPath[i]);
    if (it == dict.end() || it->typeId() != QMetaType::QVariantMap) return false;
    QVariantMap child = it->toMap();
    if (!assign(child, keyPath, i + 1, value)) return false;
    *it = child;
    return true;
}

}  // namespace

SettingsStore::SettingsStore(QString filePath, QVariantMap root) : path_(std::move(filePath)), root_(std::move(root)) {}

QVariant SettingsStore::value(const QStringList& keyPath) const {
    QMutexLocker l(&mutex_);
    const QVariant* v = lookup(root_, keyPath);
    return v ? *v : QVariant();
}

QString SettingsStore::string(const QStringList& keyPath) const {
    QVariant v = value(keyPath);
    // No conversion is made: a number stored at the path gives a null string, not its digits.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QStringList SettingsStore::stringList(const QStringList& keyPath) const {
    QVariant v = value(keyPath);
    QStringList out;
    if (v.typeId() == QMetaType::QVariantList)
        for (const QVariant& item : v.toList()) out.append(item.toString());
    return out;
}

bool SettingsStore::setValue(const QStringList& keyPath, const QVariant& value) {
    if (keyPath.isEmpty()) return false;
    QMutexLocker l(&mutex_);
    if (!assign(root_, keyPath, 0, value)) return false;
    return saveLocked();
}

bool SettingsStore::setValues(const std::vector<std::pair<QStringList, QVariant>>& changes) {
    QMutexLocker l(&mutex_);
    // The changes go into a copy, so a bad path in the third of three changes leaves root_ without
    // the first two.
    QVariantMap changed = root_;
    for (const auto& [keyPath, value] : changes)
        if (keyPath.isEmpty() || !assign(changed, keyPath, 0, value)) return false;
    root_.swap(changed);
    return saveLocked();
}

bool SettingsStore::save() {
    QMutexLocker l(&mutex_);
    return saveLocked();
}

// The caller must hold mutex_. Locking it again here would deadlock, as QMutex is not recursive.
bool SettingsStore::saveLocked() {
    ++saves_;
    return writePlistFileAtomic(path_, root_, 0600);
}

QVariantMap SettingsStore::snapshot() const {
    QMutexLocker l(&mutex_);
    return root_;
}
