// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every packet an FFmpeg encoder has ready, handed on in order: the movie
// writer's video and sound encoders drain alike.

#include <QString>

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av/AVErrorText.h"

// False when the encoder fails (`why` names it after `encoder`) or `write` does.
inline bool drainEncoder(AVCodecContext* enc, const char* encoder, const std::function<bool(AVPacket*)>& write,
                         QString* why) {
    AVPacket* pkt = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            *why = QStringLiteral("the %1 encoder failed: ").arg(QLatin1String(encoder)) + avErrorText(r);
            ok = false;
            break;
        }
        ok = write(pkt);
        av_packet_unref(pkt);
        if (!ok) break;
    }
    av_packet_free(&pkt);
    return ok;
}
