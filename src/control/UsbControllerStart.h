// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A camera's UVC controller made for a start without the window waiting for
// the camera. On the picture's camera queue the controller is opened; on the
// main thread it is handed over; then, on the queue, the start's commands are
// sent and the controls read, ahead of every command a menu sends with it.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class UVCController;

struct UsbControllerStart {
    int picture = 0;
    QString uniqueID;
    // On the queue, with the new controller: the start's commands; what it
    // returns runs on the main thread.
    std::function<std::function<void()>(UVCController*)> commands;
    // On the main thread: the controller, or nullptr.
    std::function<void(const std::shared_ptr<UVCController>&)> handOver;
    // Asked on the queue between two controls: whether the controller is
    // still the one in use (a newer start ends the reads of the old one).
    std::function<bool(const UVCController*)> inUse;
};

// Nothing reaches the main thread once `context` is gone or the queue was called off.
void startUsbController(QObject* context, UsbControllerStart start);
