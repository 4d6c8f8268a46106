// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio decoder of a network camera's stream: AAC packets in, blocks of
// 48 kHz stereo signed 16-bit PCM out to the pane's delegate, synchronously
// on the read queue. One resampler serves the whole stream (a fresh one per
// frame would restart its filter and click) and is flushed at stop. One
// class, parameterised by the pane number; NetFFmpegAudioDecoder1 .. 4 are
// the per-pane names. Every block goes to the one delegate interface with
// the decoder's pane number.

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "stream/NetDecoderShell.h"
#include "stream/NetFFmpegAudioDecoderDelegate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwrContext;

class NetFFmpegAudioDecoder : public NetDecoderShell<NetFFmpegAudioDecoderDelegate> {
public:
    // initWithFormatContext:audioStreamIndex: — always makes a decoder; it is
    // inert when the stream at the index is not a sound stream it can decode.
    NetFFmpegAudioDecoder(int pane, AVFormatContext* formatContext, int audioStreamIndex);
    virtual ~NetFFmpegAudioDecoder();
    NetFFmpegAudioDecoder(const NetFFmpegAudioDecoder&) = delete;
    NetFFmpegAudioDecoder& operator=(const NetFFmpegAudioDecoder&) = delete;

    // Decodes one packet and delivers every block it completes before returning.
    void startDecodeAudioDataWithAVPacket(const AVPacket* packet);
    // At the end of the stream: delivers what the decoder and the resampler
    // still hold, then frees them. Later packets are ignored.
    void stopDecoder();

    bool hasCodecContext() const { return m_audioCodecContext != nullptr; }

private:
    // Returns whether a receiver took the block.
    bool deliverBlock(const QString& deviceIP, int32_t previewArea, const uint8_t* data, int32_t size, int64_t pts,
                      bool isFirstFrame, double currentTime);
    void initDecoder();
    void receiveFrames(double packetTime);
    void convertAndDeliver(const AVFrame* frame, double packetTime);
    bool ensureResampler(const AVFrame* frame);
    void deliver(int samples, int64_t pts, double currentTime);
    void freeAllResources(bool drain);

    AVFormatContext* m_formatContext;  // borrowed, read only while opening
    AVCodecContext* m_audioCodecContext = nullptr;
    AVFrame* m_audioFrame = nullptr;
    int m_audioStreamIndex;
    AVRational m_timeBase{0, 1};
    bool m_isFirstFrame = true;

    SwrContext* m_swr = nullptr;
    AVChannelLayout m_inLayout{};
    int m_inFormat = -1;
    int m_inRate = 0;
    std::vector<uint8_t> m_outBuffer;
    double m_lastTime = 0;      // time of the last delivered block's end, for the flushed tail
    int64_t m_lastPts = 0;
};

// The decoder of one pane, by its number.
template <int Pane>
class NetFFmpegAudioDecoderN final : public NetFFmpegAudioDecoder {
    static_assert(Pane >= 1 && Pane <= 4);

public:
    NetFFmpegAudioDecoderN(AVFormatContext* formatContext, int audioStreamIndex)
        : NetFFmpegAudioDecoder(Pane, formatContext, audioStreamIndex) {}
};

using NetFFmpegAudioDecoder1 = NetFFmpegAudioDecoderN<1>;
using NetFFmpegAudioDecoder2 = NetFFmpegAudioDecoderN<2>;
using NetFFmpegAudioDecoder3 = NetFFmpegAudioDecoderN<3>;
using NetFFmpegAudioDecoder4 = NetFFmpegAudioDecoderN<4>;
