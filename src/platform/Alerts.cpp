#include "platform/Alerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/Replaceable.h"

namespace {

// The default presenter's boxes that wait for an answer (main thread).
std::vector<QPointer<QMessageBox>>& openBoxes() {
    static std::vector<QPointer<QMessageBox>> boxes;
    return boxes;
}

class MessageBoxPresenter : public AlertPresenter {
public:
    int present(const Alert& alert, QWidget* parent) override {
        QMessageBox box(parent);
        box.setTextFormat(Qt::PlainText);  // names from cameras and files are never rich text
        box.setText(alert.messageText);
        box.setInformativeText(alert.informativeText);
        switch (alert.style) {
        case Alert::Style::Warning: box.setIcon(QMessageBox::Warning); break;
        case Alert::Style::Informational: box.setIcon(QMessageBox::Information); break;
        case Alert::Style::Critical: box.setIcon(QMessageBox::Critical); break;
        }
        QStringList titles = alert.buttons.isEmpty() ? QStringList{Localized("OK")} : alert.buttons;
        QList<QAbstractButton*> buttons;
        for (int i = 0; i < titles.size(); ++i)
            buttons.append(box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        openBoxes().emplace_back(&box);
        box.exec();
        std::erase_if(openBoxes(), [&](const QPointer<QMessageBox>& b) { return !b || b == &box; });
        int idx = static_cast<int>(buttons.indexOf(box.clickedButton()));
        return idx < 0 ? static_cast<int>(titles.size()) - 1 : idx;
    }
};

Replaceable<AlertPresenter, MessageBoxPresenter> g_presenter;

}  // namespace

int showAlert(const Alert& alert, QWidget* parent) {
    int result = 0;
    auto p = g_presenter.get();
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

void raiseOpenAlerts() {
    for (const auto& box : openBoxes())
        if (box && box->isVisible()) box->raise();
}
