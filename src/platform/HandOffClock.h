// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The waits of the discovery hand-offs and of their access-point checks.
// Tests shorten them all by one factor, or hold them and end them one step
// at a time, so that what a poll finds does not depend on the machine's speed.

void setHandOffTimeScale(double scale);  // 1 by default; a value <= 0 restores 1
double handOffTimeScale();
void handOffSleepMs(int ms);  // ends at once when the application shuts down

// While held, a wait lasts until the next release (or until the hold is
// lifted or the application shuts down), however long it was meant to be.
void holdHandOffWaits(bool hold);
// Ends every held wait that has begun; a wait that begins later waits for
// the next release.
void releaseHandOffWaits();
