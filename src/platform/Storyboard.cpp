#include "platform/Storyboard.h"

#include <QDialog>
#include <QMap>
#include <QWidget>

#include "platform/SysLog.h"

namespace {
struct SegueEntry {
    Storyboard::Factory factory;
    Storyboard::Presentation presentation;
};
QMap<QString, SegueEntry>& segues() {
    static QMap<QString, SegueEntry> m;
    return m;
}
QMap<QString, Storyboard::Factory>& controllers() {
    static QMap<QString, Storyboard::Factory> m;
    return m;
}
}  // namespace

void Storyboard::registerSegue(const QString& id, Factory f, Presentation p) { segues()[id] = {std::move(f), p}; }

void Storyboard::registerController(const QString& id, Factory f) { controllers()[id] = std::move(f); }

bool Storyboard::hasSegue(const QString& id) { return segues().contains(id); }

QWidget* Storyboard::performSegue(const QString& id, QWidget* sender) {
    auto it = segues().find(id);
    if (it == segues().end()) {
        SysLog(QString("<* unknown segue %1 *>").arg(id));
        return nullptr;
    }
    QWidget* w = it->factory(sender);
    if (!w) return nullptr;
    if (it->presentation == Presentation::Sheet) {
        if (auto* dlg = qobject_cast<QDialog*>(w)) {
            dlg->setWindowModality(sender ? Qt::WindowModal : Qt::ApplicationModal);
            dlg->open();
            return w;
        }
        w->setWindowModality(Qt::WindowModal);
    }
    w->show();
    return w;
}

QWidget* Storyboard::instantiateController(const QString& id, QWidget* parent) {
    auto it = controllers().find(id);
    if (it == controllers().end()) return nullptr;
    return (*it)(parent);
}
