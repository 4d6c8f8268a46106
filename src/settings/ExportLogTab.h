// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Export Log tab: the per-day log switch, the log files of the "Log"
// folder with the size of the selected one, Export (a copy to a place the
// user chooses) and Delete.

#include <memory>
#include <vector>

#include "settings/SettingsTab.h"

class OutputPathFile;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

class ExportLogViewController : public SettingsTab {
    Q_OBJECT
public:
    explicit ExportLogViewController(QWidget* parent = nullptr) : ExportLogViewController(SettingsForm::Camera, parent) {}
    ExportLogViewController(SettingsForm form, QWidget* parent);

    void viewDidLoad();
    void funcFindFilesIn(const QString& folder);
    void Button_Export_click();
    void Button_Delete_click();
    void tableViewSelectionDidChange();
    void notify_SetExportLogSettingsToDefault() { resetToDefaults(); }
    static QString funcGetCurrentDateStringForLog();
    // "Size: 999 Bytes", "Size: 1 KB", "Size: 1.0 MB".
    static QString sizeText(quint64 bytes);
    static bool copyFileFromTo(const QString& from, const QString& to);

    // The switch: CheckBox_EnableExportLogRecording, or CheckBox_EnableExpLogRecord in the whiteboard's window.
    QCheckBox* switchBox = nullptr;
    QListWidget* TableView_Log = nullptr;
    QLabel* TextField_LogSize = nullptr;
    QPushButton* Button_Export = nullptr;
    QPushButton* Button_Delete = nullptr;
    std::vector<std::shared_ptr<OutputPathFile>> arrayLogs;

private:
    void reloadTable();
    int selectedRow() const;
};

class WBExpLogSettingViewController : public ExportLogViewController {
    Q_OBJECT
public:
    explicit WBExpLogSettingViewController(QWidget* parent = nullptr)
        : ExportLogViewController(SettingsForm::Whiteboard, parent) {}
};
