// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/GeneralSettingTab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/FindMyOutput.h"
#include "app/GlobalVar.h"
#include "devices/MyVideo2.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/FileDialogs.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"
#include "platform/UserDefaults.h"

namespace {
// Shows the output folder, some stored check boxes and, on the camera form, a read-only table of
// cameras. viewDidLoad registers the check boxes as rows, fills the table and then loads the rows.
// fillDeviceManager first copies the connection type, main mode, selection and camera list into
// members; numberOfRowsInTableView and cellText then work from those copies. Browsing for a folder
// updates the global state and the stored setting, scans the new folder and posts a notification.
const QStringList kColumns = {"DeviceName", "SSID", "IP", "Status"};
// Title i belongs to column i of kColumns. These strings are translation keys, while cellText
// compares the names in kColumns, so the two spellings of the device name are not interchangeable.
const char* const kColumnTitles[] = {"Device Name", "SSID", "IP", "Status"};
// The main modes the table knows. With another mode neither camera list is copied, so the table
// has no rows.
constexpr int32_t kLiveView = 0, kSplitScreen = 1;
}  // namespace

GeneralSettingViewController::GeneralSettingViewController(SettingsForm form, QWidget* parent)
    : SettingsTab(QStringLiteral("General"), form, parent) {
    setObjectName(isWhiteboardForm() ? "WBGeneralSettingViewController" : "GeneralSettingViewController");
    auto* layout = new QVBoxLayout(this);
    auto* folder = new QGridLayout;
    Label_FileSavingLocation = caption("File Saving Location", this);
    Label_FileSavingLocation->setObjectName("Label_FileSavingLocation");
    TextField_Output = new QLineEdit(this);
    TextField_Output->setObjectName("TextField_Output");
    TextField_Output->setReadOnly(true);
    Button_Browse = new QPushButton(text("Browse"), this);
    Button_Browse->setObjectName("Button_Browse");
    Button_Browse->setAutoDefault(false);
    folder->addWidget(Label_FileSavingLocation, 0, 0, 1, 2);
    folder->addWidget(TextField_Output, 1, 0);
    folder->addWidget(Button_Browse, 1, 1);
    layout->addLayout(folder);
    CheckBox_ShowTooltip = new QCheckBox(text("Show Tooltip"), this);
    CheckBox_ShowTooltip->setObjectName("CheckBox_ShowTooltip");
    layout->addWidget(CheckBox_ShowTooltip);
    // The whiteboard form leaves these widget pointers null, so code that uses them has to check
    // the form first, as viewDidLoad does.
    if (!isWhiteboardForm()) {
        CheckBox_EnablePTZView = new QCheckBox(text("Enable PTZ View"), this);
        CheckBox_EnablePTZView->setObjectName("CheckBox_EnablePTZView");
        layout->addWidget(CheckBox_EnablePTZView);
        View_DeviceManager = new QWidget(this);
        View_DeviceManager->setObjectName("View_DeviceManager");
        auto* dm = new QVBoxLayout(View_DeviceManager);
        dm->setContentsMargins(0, 0, 0, 0);
        Label_DeviceManager = caption("Device Manager", View_DeviceManager);
        Label_DeviceManager->setObjectName("Label_DeviceManager");
        TableView_DeviceManager = new QTableWidget(View_DeviceManager);
        TableView_DeviceManager->setObjectName("TableView_DeviceManager");
        TableView_DeviceManager->setEditTriggers(QAbstractItemView::NoEditTriggers);
        TableView_DeviceManager->setSelectionBehavior(QAbstractItemView::SelectRows);
        TableView_DeviceManager->setSelectionMode(QAbstractItemView::SingleSelection);
        TableView_DeviceManager->verticalHeader()->hide();
        TableView_DeviceManager->horizontalHeader()->setStretchLastSection(true);
        CheckBox_WifiAutoConnection = new QCheckBox(text("Wi-Fi Auto Connection"), View_DeviceManager);
        CheckBox_WifiAutoConnection->setObjectName("CheckBox_WifiAutoConnection");
        dm->addWidget(Label_DeviceManager);
        dm->addWidget(TableView_DeviceManager, 1);
        dm->addWidget(CheckBox_WifiAutoConnection);
        // Stays hidden until fillDeviceManager finds a connection type from 0 to 2.
        View_DeviceManager->hide();
        layout->addWidget(View_DeviceManager, 1);
    } else {
        // Takes up the spare height that the device table fills on the camera form.
        layout->addStretch(1);
    }
    connect(Button_Browse, &QPushButton::clicked, this, [this] { Button_Browse_click(); });
    // Comes last because viewDidLoad uses the widgets made above.
    viewDidLoad();
}

void GeneralSettingViewController::viewDidLoad() {
    auto& g = gv();
    // Brings the setting in line with the output path in use, so the field below shows the folder
    // files really go to.
    g.setStrGeneralSetting_Output(g.stringOfPath_Output());
    TextField_Output->setText(g.strGeneralSetting_Output());
    // The same notification that updateUI_SetGeneralSettingsToDefault posts after a reset.
    addCheckBox({"Settings", "General", "ShowTooltip"}, CheckBox_ShowTooltip).postAfterChange =
        "event_Update_GeneralSetting_Tooltip";
    if (!isWhiteboardForm()) {
        // Enable PTZ View has no action: a click changes only the box's look.
        addCheckBox({"Settings", "General", "EnablePTZView"}, CheckBox_EnablePTZView).stores = false;
        // "1" (ticked) means the station-mode login is taken automatically, for every reader.
        addCheckBox({"Settings", "General", "WifiAutoConnection"}, CheckBox_WifiAutoConnection);
        fillDeviceManager();
    }
    // Runs after the form's rows have all been added, those of the camera form included.
    loadRows();
}

// Copies the state, then builds the table from the copies. The order matters: the row count and
// the cell texts depend on connectionType_, mainMode_, selectedWiFi_ and the lists.
void GeneralSettingViewController::fillDeviceManager() {
    auto& g = gv();
    connectionType_ = g.nConnectionType();
    mainMode_ = g.nMainMode();
    // Split screen keeps a selection index of its own, apart from the live view's.
    selectedWiFi_ = mainMode_ == kSplitScreen ? g.indexOfSelectedSSWiFiDetect() : g.indexOfSelectedWiFiDev_LiveView();
    // One snapshot of the lists: a list that changes while the window is open is never read past its end.
    if (connectionType_ == 0) {
        // Type 0 uses the video list and types 1 and 2 the Wi-Fi list; the list not in use stays
        // empty.
        if (mainMode_ == kLiveView) videos_ = listItems(g.arrayVideo_LiveView());
        if (mainMode_ == kSplitScreen) videos_ = listItems(g.arraySSVideoDevices());
    } else if (connectionType_ == 1 || connectionType_ == 2) {
        if (mainMode_ == kLiveView) wifi_ = listItems(g.arrayWiFiDev_LiveView());
        if (mainMode_ == kSplitScreen) wifi_ = listItems(g.arraySSWiFiDevices());
    }
    auto* t = TableView_DeviceManager;
    t->setColumnCount(int(kColumns.size()));
    QStringList titles;
    for (const char* key : kColumnTitles) titles << Localized(key);
    t->setHorizontalHeaderLabels(titles);
    if (connectionType_ >= 0 && connectionType_ <= 2) View_DeviceManager->show();
    const int rows = numberOfRowsInTableView();
    t->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns.size(); ++c) t->setItem(r, c, new QTableWidgetItem(cellText(kColumns[c], r)));
    int select = -1;
    // The index must point into the list that was copied, so it follows the connection type. One
    // outside the rows selects nothing: with 3 rows, both -1 and 3 leave select at -1.
    const int64_t chosen = connectionType_ == 0 ? g.indexOfSelectedVideo_LiveView() : g.indexOfSelectedWiFiDev_LiveView();
    if (mainMode_ == kLiveView && connectionType_ >= 0 && connectionType_ <= 2 && chosen >= 0 && chosen < rows)
        select = int(chosen);
    // Split screen starts on the first row, whatever the stored index says.
    if (mainMode_ == kSplitScreen && connectionType_ >= 0 && connectionType_ <= 2 && rows > 0) select = 0;
    t->clearSelection();
    if (select >= 0) t->selectRow(select);
}

// Counts the copied list of the current connection type; an unknown type gives 0, so no cell is
// built.
int GeneralSettingViewController::numberOfRowsInTableView() const {
    if (connectionType_ == 0) return int(videos_.size());
    if (connectionType_ == 1 || connectionType_ == 2) {
        SysLogf(connectionType_ == 1 ? "AP count:%d" : "STA count:%d", int(wifi_.size()));
        return int(wifi_.size());
    }
    return 0;
}

// Checks column, connection type and row before touching a list, so a bad argument gives a null
// string. Type 0 fills just the DeviceName column.
QString GeneralSettingViewController::cellText(const QString& column, int row) const {
    if (!kColumns.contains(column)) return {};
    if (connectionType_ == 0) {
        if (row < 0 || row >= int(videos_.size())) return {};
        return column == "DeviceName" ? videos_[size_t(row)]->strDisplayLocalizedName : QString();
    }
    if (connectionType_ != 1 && connectionType_ != 2) return {};
    if (row < 0 || row >= int(wifi_.size())) return {};
    const MyWiFiDevice2& cam = *wifi_[size_t(row)];
    const bool liveView = mainMode_ == kLiveView;
    // Both columns show the same text, str_devname. In live view a negative selectedWiFi_ means no
    // camera is chosen, and the cell stays blank.
    if (column == "DeviceName" || column == "SSID")
        return liveView && selectedWiFi_ < 0 ? QString() : cam.str_devname;
    if (column == "IP") return liveView && selectedWiFi_ < 0 ? QString() : cam.str_ip_address;
    // Status
    if (connectionType_ == 1) {
        // In live view a chosen camera makes the status of every row read as connected; in split
        // screen each row shows its own camera's state.
        if (liveView) return selectedWiFi_ < 0 ? QString() : Localized("Connected");
        return Localized(cam.str_camconn);
    }
    // For type 2 just the chosen row has a status: with selectedWiFi_ at 1, row 0 is blank and row
    // 1 shows its state.
    return row == selectedWiFi_ ? Localized(cam.str_camconn) : QString();
}

// An empty path from the chooser leaves everything as it was. Otherwise the folder goes into both
// global values, the field and the stored setting.
void GeneralSettingViewController::Button_Browse_click() {
    auto& g = gv();
    const QString path = chooseFolder(text("File Saving Location"), g.stringOfPath_Output(), this);
    if (path.isEmpty()) return;
    g.setStrGeneralSetting_Output(path);
    g.setStringOfPath_Output(path);
    TextField_Output->setText(path);
    storeOutputFolder(path);
    auto output = g.myOutput();
    // Created on first need and put into the global state, so later users share this object.
    if (!output) {
        output = std::make_shared<FindMyOutput>();
        g.setMyOutput(output);
    }
    // Scanned before the notification is posted, so observers find the new folder's files already
    // listed.
    output->findFilesIn(path);
    NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Output");
}

// Shows the stored value of each row again. The output folder is not touched here, so its field
// keeps the current path.
void GeneralSettingViewController::updateUI_SetGeneralSettingsToDefault() {
    for (const Row& row : rows()) {
        showRow(row);
        // The tool tips follow the restored value whether or not it changed.
        if (row.checkBox == CheckBox_ShowTooltip)
            NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Tooltip");
    }
}

// The SettingsTab hook, kept as a thin forward so the refresh can also be called by its public
// name.
void GeneralSettingViewController::refreshAfterReset() { updateUI_SetGeneralSettingsToDefault(); }
