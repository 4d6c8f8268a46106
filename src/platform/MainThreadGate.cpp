// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MainThreadGate.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>

#include "platform/Dispatch.h"

// Shared between the gate and the calls it has queued, so a call that runs after the gate is
// destroyed can still lock the mutex and see `closed`.
struct MainThreadGate::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool closed = false;
};

MainThreadGate::MainThreadGate() : state_(std::make_shared<State>()) {}
MainThreadGate::~MainThreadGate() { close(); }

void MainThreadGate::close() {
    std::lock_guard l(state_->mutex);
    state_->closed = true;
    state_->cv.notify_all();
}

bool MainThreadGate::isClosed() const {
    std::lock_guard l(state_->mutex);
    return state_->closed;
}

// With no application object, or on the main thread already, fn runs inline, since waiting there
// for a queued call would block forever.
bool MainThreadGate::runAndWait(const std::function<void()>& fn) {
    if (isClosed()) return false;
    auto* app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        fn();
        return true;
    }
    struct Call {
        bool done = false;
        bool ran = false;
    };
    auto call = std::make_shared<Call>();
    auto state = state_;
    QMetaObject::invokeMethod(
        app,
        [state, call, fn] {
            {
                std::lock_guard l(state->mutex);
                // The gate closed after the call was queued: fn is skipped and `ran` stays false.
                if (state->closed) {
                    call->done = true;
                    state->cv.notify_all();
                    return;
                }
            }
            // Runs without the lock, so fn may itself call close() or isClosed().
            fn();
            std::lock_guard l(state->mutex);
            call->done = call->ran = true;
            state->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock l(state->mutex);
    state->cv.wait(l, [&] { return call->done || state->closed; });
    return call->ran;
}
