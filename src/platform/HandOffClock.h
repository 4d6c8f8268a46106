#pragma once
// The waits of the discovery hand-offs and of their access-point checks.
// Tests shorten them all by one factor.

void setHandOffTimeScale(double scale);  // 1 by default; a value <= 0 restores 1
double handOffTimeScale();
void handOffSleepMs(int ms);  // ends at once when the application shuts down
