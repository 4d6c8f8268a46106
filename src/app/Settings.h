#pragma once
// Installing, loading and changing the settings store.

#include <QString>
#include <QStringList>

// Installs or upgrades the user's "Settings.plist" from the factory copy,
// loads it into GlobalVar::plistSettingsData and copies the log switch.
void setupSettingsPlist();
// Copies every setting into its GlobalVar mirror.
void getSettingsPlist_ToGlobalVar();
// Stores one value of the store and writes the whole file; false when the
// store or the key path's dictionary is missing, or the write failed.
bool storeSettingValue(const QStringList& keyPath, const QString& value);
// The string at a key path of the loaded store (null when absent).
QString settingValue(const QStringList& keyPath);
// The factory copy inside the application's resources.
QString factorySettingsPath();
