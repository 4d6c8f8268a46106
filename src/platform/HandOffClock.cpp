#include "platform/HandOffClock.h"

#include "platform/Dispatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {
std::atomic<double> g_scale{1.0};
}

void setHandOffTimeScale(double scale) { g_scale = scale > 0 ? scale : 1.0; }
double handOffTimeScale() { return g_scale.load(); }

void handOffSleepMs(int ms) {
    // Shut-down cuts the wait short; the waiting threads then find it set.
    sleepUnlessShuttingDown(std::chrono::milliseconds(int64_t(ms * g_scale.load())));
}
