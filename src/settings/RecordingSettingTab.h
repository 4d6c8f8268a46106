// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Recording tab (group "Recording"): container, quality, the microphone
// switch, prefix and naming of recordings, and the microphone the active
// mode records from (not stored; announced with "event_Update_MicrophoneDevice").

#include "settings/SnapshotSettingTab.h"

class QCheckBox;
class QLabel;

class RecordingSettingViewController : public FileSettingsTab {
    Q_OBJECT
public:
    explicit RecordingSettingViewController(QWidget* parent = nullptr)
        : RecordingSettingViewController(SettingsForm::Camera, parent) {}
    RecordingSettingViewController(SettingsForm form, QWidget* parent);

    void myPopUpButton_Microphone();
    void notify_SetRecordingSettingsToDefault() { resetToDefaults(); }
    void updateUI_SetRecordingSettingsToDefault();

    QCheckBox* CheckBox_EnableMicrophone = nullptr;
    QComboBox* PopUpButton_Microphone = nullptr;
    // Shown under the switch when the camera whose sound would be recorded has none.
    QLabel* Label_CameraWithoutSound = nullptr;

protected:
    void refreshAfterReset() override { updateUI_SetRecordingSettingsToDefault(); }
    void rowStored(const Row& row) override;

private:
    // The microphone rows of the current mode and connection; the row to select (-1 none).
    int fillMicrophones();
    bool switchOn() const;
    bool popUpEnabledWhenTicked() const;
    // Whether the network camera of the live view (or of split-screen pane 1) sends no sound.
    bool cameraWithoutSound() const;
    int32_t mainMode_ = 0;
    int64_t connectionType_ = -1;
    int wbMicrophones_ = 0;
};

class WBRecordSettingViewController : public RecordingSettingViewController {
    Q_OBJECT
public:
    explicit WBRecordSettingViewController(QWidget* parent = nullptr)
        : RecordingSettingViewController(SettingsForm::Whiteboard, parent) {}
};
