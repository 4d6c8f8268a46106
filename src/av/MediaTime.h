// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Media time as the capture, stream and recording code pass it around:
// value / timescale seconds.

#include <chrono>
#include <cstdint>

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;  // bit 0: valid
    int64_t epoch = 0;

    static constexpr uint32_t kValid = 1;
    static MediaTime make(int64_t value, int32_t timescale) { return {value, timescale, kValid, 0}; }
    static MediaTime invalid() { return {}; }
    bool isValid() const { return (flags & kValid) != 0 && timescale > 0; }
    double seconds() const { return isValid() ? static_cast<double>(value) / timescale : 0.0; }
    bool operator==(const MediaTime&) const = default;
};

// The host's monotonic clock (CLOCK_MONOTONIC, the clock of V4L2 frame
// times) in nanoseconds: every capture source stamps its samples with it, so
// pictures and sound of one recording share one time line.
inline MediaTime hostTimeNow() {
    using namespace std::chrono;
    return MediaTime::make(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count(), 1000000000);
}
inline MediaTime hostTimeOf(std::chrono::steady_clock::time_point t) {
    using namespace std::chrono;
    return MediaTime::make(duration_cast<nanoseconds>(t.time_since_epoch()).count(), 1000000000);
}
