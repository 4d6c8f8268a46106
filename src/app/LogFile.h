// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// Appends the text to the day's log file when the export-log switch is 1.
// Line feeds that begin or end the text stay; control characters inside it
// are escaped, so one call writes at most one line of its own. Never
// creates the file. Safe from any thread: each call's text lands whole.
void WriteLogFile(const QString& text);
