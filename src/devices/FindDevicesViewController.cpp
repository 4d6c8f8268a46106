// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/FindDevicesViewController.h"

#include "ui_FindDevicesViewController.h"

// Builds the generated form first, because bindOutlets looks its widgets up by name and the table
// pointers copied afterwards are null until it has run.
FindDevicesViewController::FindDevicesViewController(QWidget* parent)
    : FindDevicesSheet(FindDevicesVariant::liveView(), parent), ui_(std::make_unique<Ui::FindDevicesViewController>()) {
    ui_->setupUi(this);
    bindOutlets();
    TableView_WiFiAP = apTable;
    ScrollView_WiFiAP = apTable;  // the table scrolls itself
    TableView_WiFiSTA = staTable;
    ScrollView_WiFiSTA = staTable;
}

FindDevicesViewController::~FindDevicesViewController() = default;
