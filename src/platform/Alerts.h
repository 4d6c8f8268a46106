// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modal alerts go through one presenter, which tests replace to read and
// answer them. The default presenter waits through runDialogOver (DialogRun.h).

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

struct Alert {
    enum class Style { Warning, Informational, Critical };
    Style style = Style::Warning;
    QString messageText;
    QString informativeText;
    QStringList buttons;  // first is the default; none means a single "OK"
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally; returns the 0-based index of the button chosen.
    virtual int present(const Alert& alert, QWidget* parent) = 0;
};

// Runs on the main thread (waiting for it from a worker).
int showAlert(const Alert& alert, QWidget* parent = nullptr);
// The common "message + OK" alert.
int showMessage(const QString& message, const QString& informative = {}, QWidget* parent = nullptr);
void setAlertPresenter(std::shared_ptr<AlertPresenter> presenter);  // nullptr restores the default
