// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard input of the live view: the application-wide listener sees the
// key presses of all our windows, whichever is in front, and feeds them to
// the live view's key rules as boot reports.

#include <QApplication>

#include "liveview/LiveViewKeys.h"
#include "liveview/MainViewController.h"
#include "platform/SysLog.h"

void MainViewController::startKeyboardListener() {
    if (keyboardFilter_ && keyboardFilter_->isListening()) return;
    if (!qApp) {
        SysLog("< IOHIDManagerOpen failed. >");
        WriteLogFile("< IOHIDManagerOpen failed. >\n");
        return;
    }
    if (!keyboardFilter_)
        keyboardFilter_ = new KeyboardListener(
            [](const uint8_t* report, size_t length, const QKeyEvent&) { KeyboardReport::handleReport(report, length, 0); },
            this);
    keyboardFilter_->start();
    WriteLogFile("< IOHIDManagerOpen success. >\n");
}

void MainViewController::stopKeyboardListener() {
    if (!keyboardFilter_) return;
    delete keyboardFilter_;
    keyboardFilter_ = nullptr;
}

bool MainViewController::isKeyboardListening() const { return keyboardFilter_ && keyboardFilter_->isListening(); }
