// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three mode windows hand over to each other: the controller of the
// window that opens records itself and closes the window it came from.

#include <cstdint>

enum MainMode : int32_t { MainMode_LiveView = 0, MainMode_SplitScreen = 1, MainMode_WhiteBoard = 2 };

// Closes (on the next turn of the event loop) the window of every other mode,
// and the start-up window, whose "segue from" flag is set, clearing each
// flag; the mode `self` is left alone. Main thread only.
void closeWindowsOfPreviousMode(MainMode self);
