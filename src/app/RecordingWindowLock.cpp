// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecordingWindowLock.h"

#include <QWindow>

// Freezes a window at its current size without a minimise button until unlock restores the saved
// limits and flags. A second lock is ignored, so the frozen limits never replace the saved ones.
void RecordingWindowLock::lock(QWidget* window) {
    if (!window || isLocked()) return;
    window_ = window;
    min_ = window->minimumSize();
    max_ = window->maximumSize();
    window->setFixedSize(window->size());
    if (QWindow* handle = window->windowHandle()) {
        flags_ = handle->flags();
        handle->setFlags((handle->flags() | Qt::CustomizeWindowHint) & ~Qt::WindowMinimizeButtonHint);
    }
}

void RecordingWindowLock::unlock() {
    if (!window_) return;
    window_->setMinimumSize(min_);
    window_->setMaximumSize(max_);
    // Flags exist only if the window had a native handle when locked.
    if (QWindow* handle = window_->windowHandle(); handle && flags_) handle->setFlags(*flags_);
    flags_.reset();
    window_.clear();
}
