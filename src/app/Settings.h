// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Installing, loading and changing the settings store.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

struct SettingLeaf;

// Installs or upgrades the user's "Settings.plist" from the factory copy,
// loads it into GlobalVar::plistSettingsData and copies the log switch.
void setupSettingsPlist();
// Where the last setupSettingsPlist() kept a settings file it could not read
// (the factory settings took its place); empty when it kept none.
QString settingsSetAsideAtSetup();
// Copies every setting into its GlobalVar mirror.
void getSettingsPlist_ToGlobalVar();
// Stores one value of the store and writes the whole file; false when the
// store or the key path's dictionary is missing, or the write failed.
bool storeSettingValue(const QStringList& keyPath, const QString& value);
// Remembers "%d x %d" as the resolution later camera starts prefer; the
// mirror is set even when the write fails.
void rememberLiveViewResolution(int width, int height);
// Stores new "Current" values of several leaves in one write and sets their
// mirrors; false when the store is missing, a leaf's dictionary is missing
// (the file is then unchanged) or the write failed.
bool storeSettingLeafCurrents(const std::vector<std::pair<const SettingLeaf*, QString>>& values);
// The string at a key path of the loaded store (null when absent).
QString settingValue(const QStringList& keyPath);
// The factory copy inside the application's resources.
QString factorySettingsPath();
