// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings store in memory: the whole "Settings.plist" as one nested
// dictionary. Every change is made and saved under one lock, and the save
// writes the whole file atomically, so each saved file is a complete copy.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <utility>
#include <vector>

class SettingsStore {
public:
    SettingsStore(QString filePath, QVariantMap root);

    QVariant value(const QStringList& keyPath) const;
    QString string(const QStringList& keyPath) const;          // null unless a string is there
    QStringList stringList(const QStringList& keyPath) const;  // the strings of an array
    // Sets the last key of keyPath inside the dictionary that the keys before
    // it name, then saves the whole store. A missing dictionary is not
    // created: nothing changes and false is returned.
    bool setValue(const QStringList& keyPath, const QVariant& value);
    bool setString(const QStringList& keyPath, const QString& value) { return setValue(keyPath, value); }
    // Several changes under the one lock, saved in one write. All or nothing:
    // when any key path's dictionary is missing, nothing changes and false is
    // returned. Also false when the write failed (the changes stay in memory).
    bool setValues(const std::vector<std::pair<QStringList, QVariant>>& changes);
    bool save();
    QVariantMap snapshot() const;
    QString filePath() const { return path_; }
    // How many times the file was written.
    int saveCount() const { return saves_.load(); }

private:
    bool saveLocked();
    mutable QMutex mutex_;
    QString path_;
    QVariantMap root_;
    std::atomic<int> saves_{0};
};
