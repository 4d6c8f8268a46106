// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Alerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "platform/DialogRun.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/Replaceable.h"

namespace {

// Shows modal alerts through a replaceable presenter, by default one that builds a message box.
// showMessage fills in an Alert and hands it to showAlert, which runs the presenter on the main
// thread and returns the index of the chosen button.
class MessageBoxPresenter : public AlertPresenter {
public:
    int present(const Alert& alert, QWidget* parent) override {
        // Not the parent's child: a window that closes while the alert waits
        // (a sheet that goes on with the connection) must not delete it.
        QMessageBox box;
        box.setTextFormat(Qt::PlainText);  // names from cameras and files are never rich text
        box.setText(alert.messageText);
        box.setInformativeText(alert.informativeText);
        switch (alert.style) {
        case Alert::Style::Warning: box.setIcon(QMessageBox::Warning); break;
        case Alert::Style::Informational: box.setIcon(QMessageBox::Information); break;
        case Alert::Style::Critical: box.setIcon(QMessageBox::Critical); break;
        }
        // Never empty from here on, which buttons.first() and the last-button fallback below rely
        // on.
        QStringList titles = alert.buttons.isEmpty() ? QStringList{Localized("OK")} : alert.buttons;
        QList<QAbstractButton*> buttons;
        for (int i = 0; i < titles.size(); ++i)
            buttons.append(box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        runDialogOver(box, parent);
        int idx = static_cast<int>(buttons.indexOf(box.clickedButton()));
        // If no listed button was clicked, indexOf gives -1 and the last one counts as chosen: 1
        // of two titles, 0 for a lone OK.
        return idx < 0 ? static_cast<int>(titles.size()) - 1 : idx;
    }
};

Replaceable<AlertPresenter, MessageBoxPresenter> g_presenter;

}  // namespace

int showAlert(const Alert& alert, QWidget* parent) {
    int result = 0;
    auto p = g_presenter.get();
    // The true makes the call wait, as the lambda writes to this function's locals by reference.
    runOnMainThread([&] { result = p->present(alert, parent); }, true);
    return result;
}

int showMessage(const QString& message, const QString& informative, QWidget* parent) {
    Alert a;
    a.messageText = message;
    a.informativeText = informative;
    return showAlert(a, parent);
}

void setAlertPresenter(std::shared_ptr<AlertPresenter> p) { g_presenter.set(std::move(p)); }
