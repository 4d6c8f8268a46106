// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The split screen's device search sheet (segue "FindDevices2_Segue"): the
// live view's sheet with its own names, logs and target index, and no Refresh.

#include <memory>

#include "devices/FindDevicesSheet.h"

namespace Ui { class FindDevices2ViewController; }

class FindDevices2ViewController : public FindDevicesSheet {
    Q_OBJECT
public:
    explicit FindDevices2ViewController(QWidget* parent = nullptr);
    ~FindDevices2ViewController() override;

    QTableWidget* TableView_AP = nullptr;
    QAbstractScrollArea* ScrollView_AP = nullptr;
    QTableWidget* TableView_STA = nullptr;
    QAbstractScrollArea* ScrollView_STA = nullptr;

    void update_TableView_AP_reloadData() { update_TableView_WiFiAP_reloadData(); }
    void update_TableView_AP_currentAPPos() { update_TableView_WiFiAP_currentAPPos(); }
    void update_TableView_STA_reloadData() { update_TableView_WiFiSTA_reloadData(); }
    void func_Start_SSSTA_Login_Process() { func_Start_STA_Login_Process(); }

private:
    std::unique_ptr<Ui::FindDevices2ViewController> ui_;
};
