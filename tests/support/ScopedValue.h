// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A process-wide setting (a time-out, a wait) changed for one test and put
// back however the test ends.

#include <utility>

template <class T>
class ScopedValue {
public:
    ScopedValue(T (*get)(), void (*set)(T), T value) : set_(set), old_(get()) { set_(std::move(value)); }
    ~ScopedValue() { set_(old_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    void (*set_)(T);
    T old_;
};
