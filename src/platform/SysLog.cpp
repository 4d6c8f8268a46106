// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SysLog.h"

#include <QtGlobal>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {
// Deliveries run under the lock, so a listener being removed is never still
// running; recursive, so a listener may log or remove itself.
struct LogState {
    std::recursive_mutex mutex;
    std::map<int, LogListener> listeners;
    // Ids count up from 1 and are not handed out again after a removal, so a stale id cannot
    // remove a later listener.
    int nextListenerId = 1;
};
// The static is built on first use, so a log line from another file's static initialiser already
// finds it constructed.
LogState& logState() {
    static LogState state;
    return state;
}

// Writes the high half of the byte, then the low half: 0x1B comes out as \x1b.
void appendEscapedByte(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 0xF];
}
}  // namespace

std::string escapeControlCharacters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for c <
        // 0x20, which would break every UTF-8 letter.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += '\t';  // spaces a line out; cannot start a new one
        } else if (c < 0x20 || c == 0x7F) {
            appendEscapedByte(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control in UTF-8: terminals read some of them as commands.
            appendEscapedByte(out, c);
            // Takes the second byte along with the first, so U+009B (bytes C2 9B) becomes \xc2\x9b
            // and the loop goes on behind it.
            appendEscapedByte(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Cuts the text in three and escapes only the middle: in "\nab\ncd\n" the feed between b and c is
// escaped, the outer two stay. For a text of nothing but line feeds, end stops at begin and the
// middle is empty.
QString escapeControlCharactersInside(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && text[begin] == QLatin1Char('\n')) ++begin;
    qsizetype end = text.size();
    while (end > begin && text[end - 1] == QLatin1Char('\n')) --end;
    const std::string inner = escapeControlCharacters(text.mid(begin, end - begin).toStdString());
    return text.left(begin) + QString::fromStdString(inner) + text.mid(end);
}

void SysLog(const std::string& line) {
    // A line feed at the end only repeats the line end.
    size_t end = line.size();
    while (end > 0 && line[end - 1] == '\n') --end;
    const std::string text = escapeControlCharacters(line.substr(0, end));
    LogState& s = logState();
    std::lock_guard lock(s.mutex);
    std::fprintf(stderr, "%s\n", text.c_str());
    // A listener may add or remove listeners while it runs, which would upset a loop over the map
    // itself, so the loop runs over a copy.
    std::vector<LogListener> copy;
    copy.reserve(s.listeners.size());
    for (auto& [id, l] : s.listeners) copy.push_back(l);
    for (auto& l : copy) l(text);
}

namespace {
std::atomic<bool>& debugLog() {
    // The environment is read once, at the first query; later changes go through
    // setDebugLogEnabled.
    static std::atomic<bool> on{!qEnvironmentVariableIsEmpty("OVERHEAD_DEBUG_LOG")};
    return on;
}
}  // namespace

bool isDebugLogEnabled() { return debugLog().load(); }
void setDebugLogEnabled(bool enabled) { debugLog().store(enabled); }

void SysLogDebug(const std::string& line) {
    if (isDebugLogEnabled()) SysLog("<debug> " + line);
}

void SysLog(const char* line) { SysLog(std::string(line ? line : "")); }

void SysLog(const QString& line) { SysLog(line.toStdString()); }

// Formats twice: the first pass only measures, the second writes. The first uses up ap, hence the
// copy ap2. For "ab%d" with 7, n is 3, the buffer gets 4 bytes for the closing NUL, and the string
// is cut back to 3. An empty or failed format gives an empty string.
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
    LogState& s = logState();
    std::lock_guard lock(s.mutex);
    int id = s.nextListenerId++;
    s.listeners[id] = std::move(listener);
    return id;
}

void removeLogListener(int id) {
    LogState& s = logState();
    std::lock_guard lock(s.mutex);
    s.listeners.erase(id);
}
