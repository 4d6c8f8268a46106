// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Storyboard.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QWidget>

#include "platform/SysLog.h"

namespace {
struct SegueEntry {
    Storyboard::Factory factory;
    Storyboard::Presentation presentation;
};
constexpr const char* kPopoverProperty = "storyboardPopover";

// The application's accessible children: its windows, then the open pop-ups.
class AccessibleApplicationWithPopovers : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popovers().size()); }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) return QAccessibleApplication::child(index);
        const auto open = popovers();
        return index - windows < open.size() ? QAccessible::queryAccessibleInterface(open[index - windows]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0 || !child) return found;
        const int at = int(popovers().indexOf(qobject_cast<QWidget*>(child->object())));
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

private:
    static QList<QWidget*> popovers() {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->property(kPopoverProperty).toBool()) out.append(w);
        return out;
    }
};

QAccessibleInterface* applicationInterface(const QString& className, QObject* object) {
    if (object != qApp || (className != QLatin1String("QApplication") && className != QLatin1String("QGuiApplication")))
        return nullptr;
    return new AccessibleApplicationWithPopovers;
}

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
    if (it->presentation == Presentation::Popover) return presentPopover(w, sender);
    if (it->presentation == Presentation::Sheet) {
        if (auto* dlg = qobject_cast<QDialog*>(w)) {
            dlg->setWindowModality(sender ? Qt::WindowModal : Qt::ApplicationModal);
            dlg->open();
            // A sheet takes the keyboard as it opens, so its default button
            // answers Return (X11 hands a new window the focus only where a
            // window manager does), but only from a window of ours that has
            // it: a sheet never takes it from another program.
            if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
                dlg->raise();
                dlg->activateWindow();
            }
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

namespace {
// Room between the anchor and its pop-up.
constexpr int kPopoverGap = 4;

}  // namespace

QRect Storyboard::popoverFrame(const QRect& anchor, const QSize& size, const QRect& screen, PopoverSide side) {
    const int left = anchor.left() - kPopoverGap - size.width();
    const int right = anchor.right() + 1 + kPopoverGap;
    int x = side == PopoverSide::Left ? left : right;
    if (screen.isValid()) {
        if (side == PopoverSide::Left && x < screen.left()) x = right;
        if (side == PopoverSide::Right && x + size.width() > screen.right() + 1 && left >= screen.left()) x = left;
    }
    int y = anchor.top();
    if (screen.isValid()) {
        if (x + size.width() > screen.right() + 1) x = screen.right() + 1 - size.width();
        if (x < screen.left()) x = screen.left();
        if (y + size.height() > screen.bottom() + 1) y = screen.bottom() + 1 - size.height();
        if (y < screen.top()) y = screen.top();
    }
    return QRect(QPoint(x, y), size);
}

void Storyboard::makePopoversAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(applicationInterface);
        return true;
    }();
    (void)installed;
}

QWidget* Storyboard::presentPopover(QWidget* content, QWidget* anchor, PopoverSide side) {
    if (!content) return nullptr;
    // Parented to the anchor's window, so a pop-up opened from a pop-up goes with it.
    auto* popup = new QFrame(anchor ? anchor->window() : nullptr, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes a pop-up does nothing else: a click on the button
    // that opened it closes it, and does not open it again.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    popup->setFrameShape(QFrame::NoFrame);
    popup->setObjectName(content->objectName() + QStringLiteral("_Popover"));
    popup->setProperty(kPopoverProperty, true);
    // Named for a screen reader as the control that opened it.
    if (anchor) popup->setAccessibleName(!anchor->accessibleName().isEmpty() ? anchor->accessibleName() : anchor->toolTip());
    content->setParent(popup);
    content->move(0, 0);
    QSize size = content->sizeHint();
    if (!size.isValid() || size.isEmpty()) size = content->size();
    size = size.boundedTo(content->size().isEmpty() ? size : content->size());
    popup->resize(size);
    // A laid-out menu spreads its rows over its own size, so it takes the pop-up's size;
    // else rows below the pop-up's edge are cut off. Hand-placed content keeps its places.
    if (content->layout()) content->resize(size);
    QRect anchorRect;
    QRect screenRect;
    if (anchor) {
        anchorRect = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        if (QScreen* s = anchor->screen()) screenRect = s->availableGeometry();
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        screenRect = s->availableGeometry();
        anchorRect = QRect(screenRect.center(), QSize(0, 0));
    }
    popup->move(popoverFrame(anchorRect, size, screenRect, side).topLeft());
    content->show();
    popup->show();
    return popup;
}
