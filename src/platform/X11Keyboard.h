// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the X server tells of the keyboard that Qt's key events do not: which
// of the two Control keys are held (Qt has one Control flag for both).

#include <optional>

#include "platform/KeyboardReport.h"

// The Control keys held now, as the X server's keyboard state has them;
// none where the application does not show on an X11 display.
std::optional<KeyboardReport::ControlSides> x11ControlKeysHeld();
