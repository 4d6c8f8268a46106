#include "platform/SysLog.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::map<int, LogListener>& listeners() {
    static std::map<int, LogListener> l;
    return l;
}
int nextListenerId = 1;
}  // namespace

void SysLog(const std::string& line) {
    std::vector<LogListener> copy;
    {
        std::lock_guard lock(logMutex());
        std::fprintf(stderr, "%s\n", line.c_str());
        for (auto& [id, l] : listeners()) copy.push_back(l);
    }
    for (auto& l : copy) l(line);
}

void SysLog(const char* line) { SysLog(std::string(line ? line : "")); }

void SysLog(const QString& line) { SysLog(line.toStdString()); }

std::string formatString(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

int addLogListener(LogListener listener) {
    std::lock_guard lock(logMutex());
    int id = nextListenerId++;
    listeners()[id] = std::move(listener);
    return id;
}

void removeLogListener(int id) {
    std::lock_guard lock(logMutex());
    listeners().erase(id);
}
