// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HandOffClock.h"

#include "platform/Dispatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

std::atomic<double> g_scale{1.0};

// How often a held wait looks whether the application shuts down.
constexpr std::chrono::milliseconds kHeldWaitCheck{20};

struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    uint64_t releases = 0;
};

Hold& hold() {
    static Hold* h = new Hold;  // never destroyed: waiting threads may outlive statics
    return *h;
}

}  // namespace

void setHandOffTimeScale(double scale) { g_scale = scale > 0 ? scale : 1.0; }
double handOffTimeScale() { return g_scale.load(); }

void handOffSleepMs(int ms) {
    Hold& h = hold();
    {
        std::unique_lock l(h.mutex);
        if (h.held) {
            const uint64_t began = h.releases;
            while (h.held && h.releases == began && !isShuttingDown())
                h.changed.wait_for(l, kHeldWaitCheck);
            return;
        }
    }
    // Shut-down cuts the wait short; the waiting threads then find it set.
    sleepUnlessShuttingDown(std::chrono::milliseconds(int64_t(ms * g_scale.load())));
}

void holdHandOffWaits(bool held) {
    Hold& h = hold();
    std::lock_guard l(h.mutex);
    h.held = held;
    h.changed.notify_all();
}

void releaseHandOffWaits() {
    Hold& h = hold();
    std::lock_guard l(h.mutex);
    ++h.releases;
    h.changed.notify_all();
}
