// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class QWidget;

// The alert of a network camera that did not answer: "Device: <name>" over
// "Connection Error!", one OK button. Main thread (or waits for it).
void showConnectionErrorAlert(const QString& deviceName, QWidget* parent);
