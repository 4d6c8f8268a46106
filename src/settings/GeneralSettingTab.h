// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The General tab: output folder, tool tips, Wi-Fi Auto Connection, the
// (unused) PTZ switch and a read-only list of the cameras the mode can use.
// The whiteboard's form has the output folder and tool tips only.

#include <memory>
#include <vector>

#include "settings/SettingsTab.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class MyVideo2;
class MyWiFiDevice2;

class GeneralSettingViewController : public SettingsTab {
    Q_OBJECT
public:
    explicit GeneralSettingViewController(QWidget* parent = nullptr)
        : GeneralSettingViewController(SettingsForm::Camera, parent) {}
    GeneralSettingViewController(SettingsForm form, QWidget* parent);

    void viewDidLoad();
    void Button_Browse_click();
    void notify_SetGeneralSettingsToDefault() { resetToDefaults(); }
    void updateUI_SetGeneralSettingsToDefault();

    // Device manager: the rows of the mode's camera list read once at load.
    int numberOfRowsInTableView() const;
    // The text of a cell ("DeviceName", "SSID", "IP", "Status"); null for another column.
    QString cellText(const QString& column, int row) const;

    QLabel* Label_FileSavingLocation = nullptr;
    QLineEdit* TextField_Output = nullptr;
    QPushButton* Button_Browse = nullptr;
    QCheckBox* CheckBox_ShowTooltip = nullptr;
    QCheckBox* CheckBox_EnablePTZView = nullptr;
    QWidget* View_DeviceManager = nullptr;
    QLabel* Label_DeviceManager = nullptr;
    QTableWidget* TableView_DeviceManager = nullptr;
    QCheckBox* CheckBox_WifiAutoConnection = nullptr;

protected:
    void refreshAfterReset() override;

private:
    void fillDeviceManager();
    std::vector<std::shared_ptr<MyVideo2>> videos_;
    std::vector<std::shared_ptr<MyWiFiDevice2>> wifi_;
    int64_t connectionType_ = -1;
    int32_t mainMode_ = 0;
    int64_t selectedWiFi_ = -1;  // the chosen network camera when the tab loaded
};

class WBGeneralSettingViewController : public GeneralSettingViewController {
    Q_OBJECT
public:
    explicit WBGeneralSettingViewController(QWidget* parent = nullptr)
        : GeneralSettingViewController(SettingsForm::Whiteboard, parent) {}
};
