// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// System log: one line per call to stderr, plus in-process listeners (tests
// read the log through them). Control characters in a line are written as
// escapes, so outside text (a camera name, a reply) can never start a line
// of its own.

#include <QString>
#include <functional>
#include <string>

void SysLog(const std::string& line);
void SysLog(const char* line);
void SysLog(const QString& line);

// printf-style formatting into a std::string.
std::string formatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#define SysLogf(...) SysLog(formatString(__VA_ARGS__))

// Debug lines (the chatter of system libraries) are written, prefixed
// "<debug> ", only while debug logging is on: OVERHEAD_DEBUG_LOG set to a
// non-empty value at start, or setDebugLogEnabled.
void SysLogDebug(const std::string& line);
bool isDebugLogEnabled();
void setDebugLogEnabled(bool enabled);

// Line feed and carriage return as \n and \r; every other C0 control but
// the tab, DEL and the C1 controls (U+0080..U+009F) as \xNN per byte.
// Everything else, backslashes included, stays as it is.
std::string escapeControlCharacters(const std::string& text);
// The same for a text of the day's log file, whose callers begin or end it
// with line feeds of their own: those outer line feeds stay.
QString escapeControlCharactersInside(const QString& text);

using LogListener = std::function<void(const std::string&)>;
int addLogListener(LogListener listener);
// Once it returns, the listener is not running and is never called again.
void removeLogListener(int id);
