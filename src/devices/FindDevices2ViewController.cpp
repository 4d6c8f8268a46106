// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/FindDevices2ViewController.h"

#include "ui_FindDevices2ViewController.h"

// Builds the split screen's search sheet on the shared base. setupUi has to create the widgets
// before bindOutlets can look them up by name, and the aliases below copy the table pointers found
// there.
FindDevices2ViewController::FindDevices2ViewController(QWidget* parent)
    : FindDevicesSheet(FindDevicesVariant::splitScreen(), parent), ui_(std::make_unique<Ui::FindDevices2ViewController>()) {
    ui_->setupUi(this);
    bindOutlets();
    TableView_AP = apTable;
    ScrollView_AP = apTable;  // the table scrolls itself
    TableView_STA = staTable;
    ScrollView_STA = staTable;
}

FindDevices2ViewController::~FindDevices2ViewController() = default;
