// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting for the camera queues of the live view and the panes.

#include "control/CameraQueue.h"
#include "support/TestUtil.h"

// Every queue has sent what it was given, and the answers reached the main thread.
inline bool cameraQueuesIdle() {
    for (int n = 0; n <= 4; ++n)
        if (!CameraQueue::of(n).isIdle()) return false;
    return true;
}

// Waits until the commands given so far were answered and shown.
inline bool camerasAnswered(int timeoutMs = 20000) { return pumpUntil(cameraQueuesIdle, timeoutMs); }
