// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class QWidget;
enum class R5NFailure;

// The alert of a network camera that did not answer: "Device: <name>" over
// "Connection Error!", one OK button. Main thread (or waits for it).
void showConnectionErrorAlert(const QString& deviceName, QWidget* parent);
// The same with what happened below "Connection Error!", offering the search
// again beside OK; true when the user chose the search.
bool showConnectionErrorAlertOfferingSearch(const QString& deviceName, const QString& reason, QWidget* parent);
// What happened, in the user's words.
QString cameraFailureText(R5NFailure failure);
