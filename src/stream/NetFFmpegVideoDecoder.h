// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Video decoder of a network camera's stream: H.264 or HEVC packets in,
// BGRA frames out to the pane's delegate, synchronously on the read queue.
// Decodes through a VAAPI device when one opens, else in software; the same
// frames come out either way. One class, parameterised by the pane number;
// NetFFmpegVideoDecoder1 .. 4 are the per-pane names. Every frame goes to the
// one delegate interface with the decoder's pane number.

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

#include "av/FramePool.h"
#include "stream/NetDecoderShell.h"
#include "stream/NetFFmpegVideoDecoderDelegate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwsContext;

class NetFFmpegVideoDecoder : public NetDecoderShell<NetFFmpegVideoDecoderDelegate> {
public:
    // initWithFormatContext:videoStreamIndex: — always makes a decoder; it is
    // inert (ignores packets) when the stream cannot be decoded.
    NetFFmpegVideoDecoder(int pane, AVFormatContext* formatContext, int videoStreamIndex);
    virtual ~NetFFmpegVideoDecoder();  // frees what stopDecoder frees
    NetFFmpegVideoDecoder(const NetFFmpegVideoDecoder&) = delete;
    NetFFmpegVideoDecoder& operator=(const NetFFmpegVideoDecoder&) = delete;

    // Decodes one packet and delivers every frame it completes before returning.
    void startDecodeVideoDataWithAVPacket(const AVPacket* packet);
    // At the end of the stream: delivers the frames still inside the decoder,
    // then frees it. Later packets are ignored.
    void stopDecoder();

    bool hasCodecContext() const { return m_videoCodecContext != nullptr; }
    bool isHardwareDecoding() const { return m_isHardware; }

private:
    void initDecoder();
    AVCodecContext* openCodecContext(bool tryHardware);
    void receiveFrames();
    void convertAndDeliver(AVFrame* frame);
    void fallBackToSoftware();
    void freeAllResources(bool drain);

    AVFormatContext* m_formatContext;  // borrowed, read only while setting up
    AVCodecContext* m_videoCodecContext = nullptr;
    AVFrame* m_videoFrame = nullptr;
    AVFrame* m_transferFrame = nullptr;  // hardware frames are copied into it
    AVCodecParameters* m_codecParameters = nullptr;
    AVRational m_timeBase{0, 1};
    AVRational m_frameRate{0, 1};
    MediaTime m_lastPresentationTime;
    int m_videoStreamIndex;
    bool m_isHardware = false;
    SwsContext* m_sws = nullptr;
    FramePool m_imagePool{2};
    bool m_isLive = false;
};

// The decoder of one pane, by its number.
template <int Pane>
class NetFFmpegVideoDecoderN final : public NetFFmpegVideoDecoder {
    static_assert(Pane >= 1 && Pane <= 4);

public:
    NetFFmpegVideoDecoderN(AVFormatContext* formatContext, int videoStreamIndex)
        : NetFFmpegVideoDecoder(Pane, formatContext, videoStreamIndex) {}
};

using NetFFmpegVideoDecoder1 = NetFFmpegVideoDecoderN<1>;
using NetFFmpegVideoDecoder2 = NetFFmpegVideoDecoderN<2>;
using NetFFmpegVideoDecoder3 = NetFFmpegVideoDecoderN<3>;
using NetFFmpegVideoDecoder4 = NetFFmpegVideoDecoderN<4>;
