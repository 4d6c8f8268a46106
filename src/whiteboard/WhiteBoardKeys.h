// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard's keys, read as boot keyboard reports: with the Select tool
// on, Tab alone selects the next object and Ctrl with Backspace or Delete
// removes the selected ones; Ctrl with A, I or O is only logged. Ctrl stands
// for the Command key of the design: its bit alone, nothing else held.

#include <cstddef>
#include <cstdint>

#include "platform/KeyboardReport.h"

namespace WhiteBoardKeys {

enum class Action { None, SelectNextObject, DeleteSelectedObjects };

// Logs what the report is and says what it asks for.
Action decide(const KeyboardReport::Parsed& report, bool selectToolOn, size_t selectedCount);
// Posts the notification of the action.
void perform(Action action);
// Parses, decides and performs, with the shared tool state.
Action handleReport(const uint8_t* report, size_t length, uint32_t reportID);

}  // namespace WhiteBoardKeys
