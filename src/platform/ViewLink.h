// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the worker threads of a view hold instead of the view: the view while
// it lives (cut when it goes away) and the number of the one waiting thread
// of a kind that may still act. A worker reaches the view only through
// onMain, which runs on the main thread and is skipped (and a waiting worker
// released) once the link is cut.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Dispatch.h"
#include "platform/MainThreadGate.h"

template <class View>
class ViewLink {
public:
    explicit ViewLink(View* view) : view_(view) {}
    ViewLink(const ViewLink&) = delete;
    ViewLink& operator=(const ViewLink&) = delete;

    // Runs fn with the view on the main thread and waits; false when the
    // view was gone (fn did not run).
    bool onMain(const std::function<void(View&)>& fn) {
        bool ran = false;
        gate_.runAndWait([&] {
            if (View* v = view_.load()) {
                fn(*v);
                ran = true;
            }
        });
        return ran;
    }
    // Runs fn with the view on the main thread later, without waiting;
    // skipped when the view is gone by then.
    template <class Self>
    static void onMainLater(const std::shared_ptr<Self>& link, std::function<void(View&)> fn) {
        runOnMainThread(
            [link, fn = std::move(fn)] {
                if (View* v = link->view_.load()) fn(*v);
            },
            false);
    }
    // Main thread only: the view from now on is out of reach.
    void cut() {
        view_ = nullptr;
        gate_.close();
    }
    bool isCut() const { return view_.load() == nullptr; }

    // A newer waiting thread supersedes the older ones: each takes a number
    // and acts only while its number is the newest.
    uint64_t takeWaitingNumber() { return ++waiting_; }
    bool isCurrentWaiter(uint64_t number) const {
        return !isCut() && waiting_.load() == number && !isShuttingDown();
    }

private:
    std::atomic<View*> view_;
    std::atomic<uint64_t> waiting_{0};
    MainThreadGate gate_;
};
