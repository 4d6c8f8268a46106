// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PIP tab: the live view's picture-in-picture camera and its resolution
// (kept in GlobalVar only, each change announced to the live view), and the
// merge switch and corner of the "PIP" group.

#include <array>
#include <cstdint>

#include "settings/SettingsTab.h"

class BarButton;
class QComboBox;
class QLabel;
class QRadioButton;

class PIPSettingViewController : public SettingsTab {
    Q_OBJECT
public:
    explicit PIPSettingViewController(QWidget* parent = nullptr);

    void viewDidLoad();
    void myPopUpButton_PIP();
    void myPopUpButton_Resolution();
    void Button_PIPPos_click(int position);  // PIPPos 1..4
    void updateButton_PIPPos_Status();
    void update_PIPResolutionContent();
    void notify_SetPIPSettingsToDefault() { resetToDefaults(); }
    void updateUI_SetPIPSettingsToDefault();

    QLabel* Label_Device = nullptr;
    QComboBox* PopUpButton_PIP = nullptr;
    QLabel* Label_Resolution = nullptr;
    QComboBox* PopUpButton_Resolution = nullptr;
    QRadioButton* RadioButton_CaptureWithoutMerge = nullptr;
    QRadioButton* RadioButton_CaptureWithMerge = nullptr;
    QLabel* Label_MainCamera = nullptr;
    BarButton* Button_PIPPos_UpperLeft = nullptr;
    BarButton* Button_PIPPos_BottomLeft = nullptr;
    BarButton* Button_PIPPos_UpperRight = nullptr;
    BarButton* Button_PIPPos_BottomRight = nullptr;
    int64_t nCurrentSelected_PIP = -1;
    int64_t nCurrentSelected_Resolution = -1;

    // The corner buttons by PIPPos (1 bottom left, 2 upper left, 3 upper right, 4 bottom right).
    BarButton* cornerButton(int position) const;

protected:
    void refreshAfterReset() override { updateUI_SetPIPSettingsToDefault(); }
    void rowStored(const Row& row) override;

private:
    void showStoredCorner();
    void setCornersEnabled(bool on);
    void setCornersNormal();
    void fillResolutions();
    bool isMergeOn() const;
};
