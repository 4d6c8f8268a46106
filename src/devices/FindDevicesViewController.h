// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live view's device search sheet (segue "FindDevices_Segue").

#include <memory>

#include "devices/FindDevicesSheet.h"

namespace Ui { class FindDevicesViewController; }

// Joins the shared search sheet to the live view's generated form and repeats its two tables under
// this layout's names; the scroll view members point to the same table widgets.
class FindDevicesViewController : public FindDevicesSheet {
    Q_OBJECT
public:
    explicit FindDevicesViewController(QWidget* parent = nullptr);
    // Defined in the source file, where the Ui type is complete, as unique_ptr needs in order to
    // delete it.
    ~FindDevicesViewController() override;

    QTableWidget* TableView_WiFiAP = nullptr;
    QAbstractScrollArea* ScrollView_WiFiAP = nullptr;
    QTableWidget* TableView_WiFiSTA = nullptr;
    QAbstractScrollArea* ScrollView_WiFiSTA = nullptr;

private:
    std::unique_ptr<Ui::FindDevicesViewController> ui_;
};
