// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DialogRun.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

struct Waiting {
    QDialog* dialog = nullptr;
    // The windows it was shown in front of, newest first; the first one still
    // shown is the one it stands over.
    std::vector<QPointer<QWidget>> anchors;
};

// Dialogs waiting for an answer, oldest first (main thread only). Each entry
// lives on the stack of its runDialogOver call.
std::vector<Waiting*>& waiting() {
    static std::vector<Waiting*> list;
    return list;
}

// A window of a waiting dialog: the dialog itself, or one it opened (the save
// panel's "replace?" question).
bool belongsToWaitingDialog(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        for (const Waiting* d : waiting())
            if (d->dialog == p) return true;
    return false;
}

QWidget* shownAnchor(Waiting& d, const QWidget* leaving = nullptr) {
    std::erase_if(d.anchors, [](const QPointer<QWidget>& w) { return w.isNull(); });
    for (const auto& w : d.anchors)
        if (w != leaving && w->isVisible()) return w;
    // Every window it was shown over went away: the main window the user still sees.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != leaving && w->windowType() == Qt::Window && w->isVisible() && !belongsToWaitingDialog(w)) return w;
    return nullptr;
}

void placeOver(QDialog* dialog, QWidget* anchor) {
    dialog->adjustSize();
    QScreen* screen = anchor ? anchor->screen() : dialog->screen();
    QRect area = anchor ? anchor->frameGeometry() : (screen ? screen->availableGeometry() : QRect());
    if (area.isEmpty()) return;
    QRect frame(QPoint(0, 0), dialog->size());
    frame.moveCenter(area.center());
    if (screen) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
        frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
    }
    dialog->move(frame.topLeft());
}

void standOver(QDialog* dialog, QWidget* anchor) {
    dialog->winId();  // makes the window handle the transient parent is set on
    if (QWindow* handle = dialog->windowHandle())
        handle->setTransientParent(anchor ? anchor->windowHandle() : nullptr);
}

// The window under the dialog hid or went away: it stands over the next one.
void keepInFront(Waiting& d, const QWidget* leaving) {
    standOver(d.dialog, shownAnchor(d, leaving));
    d.dialog->raise();
    d.dialog->activateWindow();
}

// A window opened while the dialog waits: the dialog stands in front of it,
// as its transient child, which a window-modal sheet does not block.
void comeInFrontOf(Waiting& d, QWidget* opened) {
    d.anchors.insert(d.anchors.begin(), QPointer<QWidget>(opened));
    standOver(d.dialog, opened);
    d.dialog->raise();
    d.dialog->activateWindow();
}

bool opensInFront(const QWidget* w) {
    if (!w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet) && !belongsToWaitingDialog(w);
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* event) override {
        const QEvent::Type t = event->type();
        if ((t != QEvent::Show && t != QEvent::Hide && t != QEvent::WindowActivate) || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (!w->isWindow()) return false;
        if (t == QEvent::WindowActivate) {
            // Another window took the keyboard (a sheet that opened is activated
            // once the X server has mapped it): the newest dialog takes it back.
            if (belongsToWaitingDialog(w) || waiting().empty()) return false;
            QPointer<QDialog> newest(waiting().back()->dialog);
            QMetaObject::invokeMethod(
                this,
                [newest] {
                    if (!newest || !newest->isVisible()) return;
                    newest->raise();
                    newest->activateWindow();
                },
                Qt::QueuedConnection);
            return false;
        }
        if (t == QEvent::Hide) {
            for (Waiting* d : waiting()) {
                const bool wasAnchor = std::any_of(d->anchors.begin(), d->anchors.end(),
                                                   [w](const QPointer<QWidget>& a) { return a == w; });
                if (wasAnchor) keepInFront(*d, w);
            }
            return false;
        }
        if (!opensInFront(w)) return false;
        // Once the show is done, so the dialog is raised above the shown window.
        QPointer<QWidget> opened(w);
        QMetaObject::invokeMethod(
            this,
            [opened] {
                if (!opened || !opened->isVisible()) return;
                for (Waiting* d : std::vector<Waiting*>(waiting()))  // oldest first: the newest ends in front
                    if (std::find(waiting().begin(), waiting().end(), d) != waiting().end()) comeInFrontOf(*d, opened);
            },
            Qt::QueuedConnection);
        return false;
    }
};

Watcher* watcher() {
    static QPointer<Watcher> w;
    if (!w) w = new Watcher(qApp);
    return w;
}

}  // namespace

int runDialogOver(QDialog& dialog, QWidget* over) {
    Waiting d;
    d.dialog = &dialog;
    QWidget* start = over ? over->window() : QApplication::activeWindow();
    for (QWidget* w = start; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        d.anchors.emplace_back(w);
    if (waiting().empty()) qApp->installEventFilter(watcher());
    waiting().push_back(&d);

    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setResult(0);
    QWidget* anchor = shownAnchor(d);
    standOver(&dialog, anchor);
    placeOver(&dialog, anchor);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);

    std::erase(waiting(), &d);
    if (waiting().empty()) qApp->removeEventFilter(watcher());
    dialog.hide();
    return dialog.result();
}
