#pragma once
#include <QString>

// Appends the text, unchanged, to the day's log file when the export-log
// switch is 1. Never creates the file. Safe from any thread: each call's
// text lands whole.
void WriteLogFile(const QString& text);
