// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one table of the setting leaves under "Settings" of the settings store:
// where each leaf is in the file and which GlobalVar properties mirror it.
// The loader, the settings dialogs and their reset-to-default buttons all
// work from this table; scripts/gen-globalvar.py writes its rows.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class GlobalVar;

struct SettingLeaf {
    QString group;       // "General", "PIP", "Snapshot", "Recording", "StopMotion" or "ExportLog"
    QStringList keyPath; // from the root, e.g. {"Settings", "Recording", "EnableMic"}
    QString mirrorName;  // the mirrors' middle part, e.g. "Recording_EnableMicrophone"
    QString (GlobalVar::*current)() const;
    void (GlobalVar::*setCurrent)(QString);
    QString (GlobalVar::*defaultValue)() const;
    void (GlobalVar::*setDefault)(QString);
    // Null for a leaf without "Contents".
    QStringList (GlobalVar::*contents)() const;
    void (GlobalVar::*setContents)(QStringList);
    // The settings dialog's working copy of the value.
    QString (GlobalVar::*workingCopy)() const;
    void (GlobalVar::*setWorkingCopy)(QString);

    bool hasContents() const { return contents != nullptr; }
    QStringList currentPath() const { return keyPath + QStringList{QStringLiteral("Current")}; }
    QStringList defaultPath() const { return keyPath + QStringList{QStringLiteral("Default")}; }
    QStringList contentsPath() const { return keyPath + QStringList{QStringLiteral("Contents")}; }
};

// Every leaf, in loading order.
const std::vector<SettingLeaf>& settingLeaves();
// The leaves of one group, in table order.
std::vector<const SettingLeaf*> settingLeavesOfGroup(const QString& group);
// The leaf at a key path (without "Current"/"Default"), or null.
const SettingLeaf* findSettingLeaf(const QStringList& keyPath);
