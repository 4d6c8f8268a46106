// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Snapshot tab (group "Snapshot"): format, quality, annotations, prefix
// and naming of snapshot files. The whiteboard's form has no annotations
// choice, hides BMP and turns the quality off for PNG and TIFF.

#include "settings/SettingsTab.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The rows every movie and picture naming tab shares: format, quality,
// prefix and naming, laid out the same way.
class FileSettingsTab : public SettingsTab {
    Q_OBJECT
public:
    FileSettingsTab(const QString& group, const char* qualityCaption, SettingsForm form, QWidget* parent);

    QLabel* Label_OutputFormat = nullptr;
    QComboBox* PopUpButton_OutputFormat = nullptr;
    QLabel* Label_Quality = nullptr;  // Label_VideoQuality in the movie tabs
    QComboBox* PopUpButton_Quality = nullptr;  // PopUpButton_VideoQuality in the movie tabs
    QLabel* Label_FileNameSettings = nullptr;
    QLabel* Label_Prefix = nullptr;
    QLineEdit* TextField_Prefix = nullptr;
    QLabel* Label_NamedBy = nullptr;
    QComboBox* PopUpButton_NamedBy = nullptr;

protected:
    // Adds the rows of format and quality, then whatever comes between (the
    // tab's own), then prefix and naming.
    void addFileRows(const QString& qualityKey, const std::function<void()>& between);
    QWidget* middle() const { return middle_; }

private:
    QWidget* middle_ = nullptr;
};

class SnapshotSettingViewController : public FileSettingsTab {
    Q_OBJECT
public:
    explicit SnapshotSettingViewController(QWidget* parent = nullptr)
        : SnapshotSettingViewController(SettingsForm::Camera, parent) {}
    SnapshotSettingViewController(SettingsForm form, QWidget* parent);

    void notify_SetSnapshotSettingsToDefault() { resetToDefaults(); }
    void updateUI_SetSanapshotSettingsToDefault();

    QRadioButton* RadioButton_CaptureWithAnnotations = nullptr;
    QRadioButton* RadioButton_CaptureWithoutAnnotations = nullptr;

protected:
    void refreshAfterReset() override { updateUI_SetSanapshotSettingsToDefault(); }
    void rowStored(const Row& row) override;

private:
    void applyQualityRule();
};

class WBSnapshotSettingViewController : public SnapshotSettingViewController {
    Q_OBJECT
public:
    explicit WBSnapshotSettingViewController(QWidget* parent = nullptr)
        : SnapshotSettingViewController(SettingsForm::Whiteboard, parent) {}
};
