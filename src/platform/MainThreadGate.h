// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hands work from a worker queue to the main thread and waits for it, like
// runOnMainThread(fn, true), but can be closed: once its owner goes away a
// waiting worker is released and work not yet run is skipped, so the owner
// can drain its queues from the main thread without a deadlock.

#include <functional>
#include <memory>

class MainThreadGate {
public:
    MainThreadGate();
    ~MainThreadGate();
    // Runs fn on the main thread (inline when already there) and waits.
    // False when the gate was closed before fn ran.
    bool runAndWait(const std::function<void()>& fn);
    void close();
    bool isClosed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
