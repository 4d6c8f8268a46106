// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy of the application per user (platform/SingleCopy.h): a
// later start brings the running copy's windows to the front and ends.

#include <optional>

class SingleCopy;

// Takes the part of the first copy, or hands this start over to it. The
// exit status when this start is to end; nothing when it goes on (as the
// first copy, answering later starts while `copy` lives).
std::optional<int> becomeRunningCopy(SingleCopy& copy);

// Shows the application's visible windows above others, a minimised one
// restored, and activates the one the user had last (a dialog that blocks
// the others before all). Main thread only.
void bringApplicationToFront();
