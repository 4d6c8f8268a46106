// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/MovieFrame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>

#include "av/SwsPicture.h"

namespace {
// A damaged file must not keep a thumbnail worker reading forever.
constexpr int kMaxPacketsForFirstFrame = 600;

// FFmpeg's free functions take the address of a pointer and null it. The deleters here pass their
// own copy, which is enough because unique_ptr drops its pointer itself.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The scaler context serves this one picture, so it starts as null and is freed right after.
cv::Mat toBGRA(const AVFrame* frame) {
    SwsContext* sws = nullptr;
    cv::Mat out = scaleToBGRA(&sws, frame);
    sws_freeContext(sws);
    return out;
}

}  // namespace

// Feeds the decoder packet by packet until it gives a picture; each failure on the way returns an
// empty Mat.
cv::Mat readFirstVideoFrame(const QString& path) {
    const QByteArray file = path.toUtf8();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.constData(), nullptr, nullptr) < 0) return {};
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return {};
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return {};
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) return {};
    if (avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0) return {};
    // Frame threading would hold pictures back until several packets are in; one thread gives the
    // first picture sooner.
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return {};

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) return {};
    bool flushing = false;
    // Packets of other streams count towards the limit too, so a long run of sound also ends the
    // search.
    for (int n = 0; n < kMaxPacketsForFirstFrame; ++n) {
        if (!flushing) {
            const int r = av_read_frame(format.get(), packet.get());
            if (r < 0) {
                flushing = true;
                // A null packet tells the decoder that the input has ended, so it hands out the
                // pictures it still holds back.
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == stream;
                if (ours) avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (!ours) continue;
            }
        }
        const int got = avcodec_receive_frame(decoder.get(), frame.get());
        if (got == 0) return toBGRA(frame.get());
        // Before the end of the file an error other than end of stream only leads to the next
        // packet, so a damaged start can be passed over. While flushing nothing more can come, and
        // the search ends.
        if (got == AVERROR_EOF || (flushing && got != AVERROR(EAGAIN))) break;
        if (flushing && got == AVERROR(EAGAIN)) break;
    }
    return {};
}
