// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An FFmpeg error code as the text the writer's messages quote.

#include <QString>

extern "C" {
#include <libavutil/error.h>
}

inline QString avErrorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}
