// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live view's three keys: Tab selects the next annotation object while
// the select tool is on; Backspace and Delete remove the selected
// stop-motion frame while that panel is open.

#include <cstddef>
#include <cstdint>

#include "platform/KeyboardReport.h"

namespace KeyboardReport {

enum class Action { None, SelectNextObject, DeleteStopMotionFrame };

// What a report asks for, given the select tool and the open bottom panel.
Action decide(const Parsed& report, bool selectToolOn, int funcExpandSelected);

// Logs and posts the notification of the action (main thread).
void perform(Action action, uint16_t key);

// Parses, decides and performs; what the keyboard listener calls.
Action handleReport(const uint8_t* report, size_t length, uint32_t reportID);

}  // namespace KeyboardReport
