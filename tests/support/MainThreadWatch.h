// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long the main thread went without serving its events, read by a timer
// that ticks on it every 10 ms, and the pause a test allows it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "support/TestUtil.h"

struct MainThreadWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1, longest = 0;
    MainThreadWatch() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            if (last >= 0) longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

// Every camera wait in these tests is a second or more: a main thread that
// waited for one shows a pause far past this, a busy machine's scheduling
// does not.
inline std::chrono::milliseconds mainThreadPauseBound() { return scaledDeadline(std::chrono::milliseconds(400)); }
