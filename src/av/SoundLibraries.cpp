// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/SoundLibraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/SysLog.h"

namespace {

// Turns what ALSA and JACK report into debug lines of the log: the ALSA callback has to format
// printf-style arguments itself, the JACK one gets finished text, and a once flag keeps repeated
// or concurrent calls from installing them again.
void alsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    if (!isDebugLogEnabled()) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    // A message longer than 511 characters is cut, not written past the buffer.
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
    va_end(ap);
    std::string out = formatString("ALSA lib %s:%d:(%s) %s", file ? file : "?", line, function ? function : "?", text);
    if (err) out += formatString(": %s", snd_strerror(err));
    SysLogDebug(out);
}

void jackMessage(const char* text) { SysLogDebug(std::string("JACK: ") + (text ? text : "")); }

}  // namespace

void routeSoundLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(alsaMessage);
        jack_set_error_function(jackMessage);
        jack_set_info_function(jackMessage);
    });
}
