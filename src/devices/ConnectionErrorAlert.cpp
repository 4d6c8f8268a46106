// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/ConnectionErrorAlert.h"

#include "platform/Alerts.h"
#include "platform/Localized.h"

void showConnectionErrorAlert(const QString& deviceName, QWidget* parent) {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.messageText = QString("%1: %2").arg(Localized("Device"), deviceName);
    alert.informativeText = Localized("Connection Error!");
    showAlert(alert, parent);
}
