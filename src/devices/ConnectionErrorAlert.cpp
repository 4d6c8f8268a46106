// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/ConnectionErrorAlert.h"

#include "control/R5NCOM.h"
#include "platform/Alerts.h"
#include "platform/Localized.h"

namespace {
// Builds and shows the alerts for a camera that could not be reached. This helper fills the
// warning both public functions start from; the one offering a search only adds a reason and a
// second button.
Alert connectionErrorAlert(const QString& deviceName) {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.messageText = QString("%1: %2").arg(Localized("Device"), deviceName);
    alert.informativeText = Localized("Connection Error!");
    return alert;
}
}  // namespace

void showConnectionErrorAlert(const QString& deviceName, QWidget* parent) {
    showAlert(connectionErrorAlert(deviceName), parent);
}

bool showConnectionErrorAlertOfferingSearch(const QString& deviceName, const QString& reason, QWidget* parent) {
    Alert alert = connectionErrorAlert(deviceName);
    if (!reason.isEmpty()) alert.informativeText += "\n\n" + reason;
    // The order matters: the result of showAlert is compared with 0, the position of Search Again.
    alert.buttons = {Localized("Search Again"), Localized("OK")};
    return showAlert(alert, parent) == 0;
}

// Any failure other than Refused reads as no answer.
QString cameraFailureText(R5NFailure failure) {
    return Localized(failure == R5NFailure::Refused ? "Camera_Refused" : "Camera_NoAnswer");
}
