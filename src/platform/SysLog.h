#pragma once
// System log: one line per call to stderr, plus in-process listeners (tests
// read the log through them).

#include <QString>
#include <functional>
#include <string>

void SysLog(const std::string& line);
void SysLog(const char* line);
void SysLog(const QString& line);

// printf-style formatting into a std::string.
std::string formatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

#define SysLogf(...) SysLog(formatString(__VA_ARGS__))

using LogListener = std::function<void(const std::string&)>;
int addLogListener(LogListener listener);
void removeLogListener(int id);
