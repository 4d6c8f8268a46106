// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PointerRelay.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

PointerRelay::PointerRelay(QWidget* controller, Handlers handlers)
    : QObject(controller), controller_(controller), handlers_(std::move(handlers)) {
    if (qApp) qApp->installEventFilter(this);
    // Moves without a pressed button reach only widgets that track the mouse.
    controller->setMouseTracking(true);
    for (QWidget* w : controller->findChildren<QWidget*>()) w->setMouseTracking(true);
}

PointerRelay::~PointerRelay() {
    if (qApp) qApp->removeEventFilter(this);
}

bool PointerRelay::isControl(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(p) || qobject_cast<QAbstractSlider*>(p) || qobject_cast<QComboBox*>(p) ||
            qobject_cast<QLineEdit*>(p))
            return p->isEnabled() || qobject_cast<QAbstractButton*>(p);
        if (p->isWindow()) break;
    }
    return false;
}

bool PointerRelay::eventFilter(QObject* obj, QEvent* e) {
    const auto type = e->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::Leave)
        return false;
    auto* w = qobject_cast<QWidget*>(obj);
    QWidget* vc = controller_;
    if (!w || !vc || w->window() != vc->window() || !vc->isVisible()) return false;
    if (type == QEvent::Leave) {
        if (w == vc->window() && handlers_.exited) handlers_.exited();
        return false;
    }
    auto* me = static_cast<QMouseEvent*>(e);
    const QPointF global = me->globalPosition();
    // An event no widget accepts travels up to its parents as copies with the
    // same time and place: the controller sees it once.
    if (type == lastType_ && me->timestamp() == lastTimestamp_ && global == lastGlobal_ && me->buttons() == lastButtons_)
        return false;
    lastType_ = type;
    lastTimestamp_ = me->timestamp();
    lastGlobal_ = global;
    lastButtons_ = me->buttons();
    if (type == QEvent::MouseButtonPress && handlers_.pressedOn) handlers_.pressedOn(w);
    if (type == QEvent::MouseMove) {
        if (me->buttons() & Qt::LeftButton) {
            if (pressTaken_ && handlers_.dragged) handlers_.dragged(global);
        } else if (handlers_.moved) {
            handlers_.moved(global);
        }
    } else if (me->button() == Qt::LeftButton) {
        if (type == QEvent::MouseButtonPress) {
            // Only the controller's own view is drawn on: a press on the
            // window's menu bar (whose menu takes the release) starts nothing.
            const bool onSurface = w == vc || vc->isAncestorOf(w);
            const bool taken = onSurface && !isControl(w);
            pressTaken_ = taken;
            if (taken && handlers_.down) handlers_.down(global);
        } else if (pressTaken_) {
            pressTaken_ = false;
            if (handlers_.up) handlers_.up(global);
        }
    }
    return false;
}
