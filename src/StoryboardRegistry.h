// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The composition root's registry: every window of the application, by
// segue and controller identifier. The only place that knows every mode.

// Registers every window of the application (called once at start-up).
void registerApplicationStoryboard();
