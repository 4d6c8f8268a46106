// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two settings windows: the live view's and split screen's (up to seven
// tabs) and the whiteboard's (five). One class; the whiteboard's window is
// the same with its own tab table.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/SettingsTab.h"

class QPushButton;
class QTabWidget;

class SettingsViewController : public QDialog {
    Q_OBJECT
public:
    explicit SettingsViewController(QWidget* parent = nullptr) : SettingsViewController(SettingsForm::Camera, parent) {}
    SettingsViewController(SettingsForm form, QWidget* parent);

    // Builds the tabs (each tab loads here, opened or not) and selects General.
    void viewDidLoad();
    void update_Button_Close_Position();
    void Button_Default_click();
    void Button_Close_click();

    // The reset names the Default button posts, in order.
    static std::vector<std::string> defaultNotificationNames(SettingsForm form);
    // The content size of the window.
    static QSize contentSize(SettingsForm form);
    int aboutPosition() const;
    SettingsForm form() const { return form_; }

    QTabWidget* TabView_Settings = nullptr;
    QPushButton* Button_Default = nullptr;
    QPushButton* Button_Close = nullptr;
    int64_t indexOfSelectedTabView = 0;
    SettingsTab* tabGeneralItem = nullptr;
    SettingsTab* tabPIPItem = nullptr;
    SettingsTab* tabSnapshotItem = nullptr;
    SettingsTab* tabRecordingItem = nullptr;
    SettingsTab* tabStopMotionItem = nullptr;
    SettingsTab* tabExportLogItem = nullptr;
    SettingsTab* tabAboutItem = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void tabView_didSelectTabViewItem(int index);
    SettingsForm form_;
    QWidget* buttonBar_ = nullptr;
};

class WBSettingsViewController : public SettingsViewController {
    Q_OBJECT
public:
    explicit WBSettingsViewController(QWidget* parent = nullptr) : SettingsViewController(SettingsForm::Whiteboard, parent) {}
};

// Registers the tab controllers and the two windows' segues
// ("Settings_Segue", "WBSettings_Segue").
void registerSettingsStoryboard();
