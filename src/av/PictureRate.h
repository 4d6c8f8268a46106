// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures a second, measured over the latest pictures' times: the
// rate a recording's encoder is set up for, which a camera's nominal rate
// (a 60 fps camera announced at 30) can understate.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

class PictureRate {
public:
    // A picture at `seconds` (its presentation time, or when it came); a time
    // that does not go forward starts the measure anew (a restarted stream).
    void note(double seconds) {
        if (count_ > 0 && !(seconds > times_[(next_ + kKept - 1) % kKept])) count_ = 0;
        times_[next_] = seconds;
        next_ = (next_ + 1) % kKept;
        if (count_ < kKept) ++count_;
    }
    void reset() { count_ = 0; }

    // 0 until enough pictures came. By the middle one of the steps between
    // pictures, so that lost and late pictures do not move it; a rate near
    // a usual one is that rate.
    double perSecond() const {
        if (count_ < kLeast) return 0;
        std::array<double, kKept - 1> steps{};
        const size_t n = count_ - 1;
        for (size_t i = 0; i < n; ++i) {
            const size_t at = (next_ + kKept - count_ + i) % kKept;
            steps[i] = times_[(at + 1) % kKept] - times_[at];
        }
        std::nth_element(steps.begin(), steps.begin() + long(n / 2), steps.begin() + long(n));
        const double rate = 1 / steps[n / 2];
        for (double usual : {10.0, 12.0, 15.0, 20.0, 24.0, 25.0, 30.0, 48.0, 50.0, 60.0, 120.0})
            if (std::abs(rate - usual) <= usual * kNear) return usual;
        return std::round(rate);
    }

private:
    static constexpr size_t kKept = 32;
    static constexpr size_t kLeast = 8;
    static constexpr double kNear = 0.04;
    std::array<double, kKept> times_{};
    size_t next_ = 0, count_ = 0;
};
