// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Feeds a mode window's pointer events, over all its children, to its
// controller, as the design's view controller sees them: moves without a
// button, presses, drags with the left button, releases, and the pointer
// leaving the window. A press on a control (button, slider, list, text
// field), or outside the controller's own view (the window's menu bar),
// is not the controller's: its drag and release do not reach it either.
// Positions are global; the controller converts them.

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QWidget;

class PointerRelay : public QObject {
public:
    struct Handlers {
        std::function<void(const QPointF&)> moved, down, dragged, up;
        std::function<void()> exited;
        // Every press of any button in the window, on a control too, before
        // `down`; with the widget pressed.
        std::function<void(QWidget*)> pressedOn;
    };
    // Listens application-wide from now on, for the events of `controller`'s window.
    PointerRelay(QWidget* controller, Handlers handlers);
    ~PointerRelay() override;
    // Whether the press of the gesture in progress reached the controller.
    bool pressTaken() const { return pressTaken_; }
    void setPressTaken(bool taken) { pressTaken_ = taken; }
    // A widget that keeps its own presses.
    static bool isControl(QWidget* w);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    QPointer<QWidget> controller_;
    Handlers handlers_;
    bool pressTaken_ = false;
    QEvent::Type lastType_ = QEvent::None;
    quint64 lastTimestamp_ = 0;
    QPointF lastGlobal_;
    Qt::MouseButtons lastButtons_;
};
