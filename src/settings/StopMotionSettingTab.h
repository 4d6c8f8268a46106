// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Stop Motion tab (group "StopMotion"): container, quality, prefix and
// naming of the stop-motion movie.

#include "settings/SnapshotSettingTab.h"

class StopMotionSettingViewController : public FileSettingsTab {
    Q_OBJECT
public:
    explicit StopMotionSettingViewController(QWidget* parent = nullptr);
    void notify_SetStopMotionSettingsToDefault() { resetToDefaults(); }
    void updateUI_SetStopMotionSettingsToDefault() { SettingsTab::refreshAfterReset(); }
};
