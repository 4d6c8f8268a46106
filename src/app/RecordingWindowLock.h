// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While a mode records, its window keeps its size and cannot be minimised:
// the recording's picture size is fixed when it starts.

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

class RecordingWindowLock {
public:
    void lock(QWidget* window);
    // Gives the window back the limits and buttons it had.
    void unlock();
    bool isLocked() const { return !window_.isNull(); }

private:
    QPointer<QWidget> window_;
    QSize min_, max_;
    std::optional<Qt::WindowFlags> flags_;
};
