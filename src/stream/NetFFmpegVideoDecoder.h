#pragma once
// Video decoder of a network camera's stream: H.264 or HEVC packets in,
// BGRA frames out to the pane's delegate, synchronously on the read queue.
// Decodes through a VAAPI device when one opens, else in software; the same
// frames come out either way. One class, parameterised by the pane number;
// NetFFmpegVideoDecoder1 .. 4 are the per-pane names, each with its own
// delegate interface.

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

#include "stream/NetFFmpegVideoDecoderDelegate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwsContext;

class NetFFmpegVideoDecoder {
public:
    // initWithFormatContext:videoStreamIndex: — always makes a decoder; it is
    // inert (ignores packets) when the stream cannot be decoded.
    NetFFmpegVideoDecoder(int pane, AVFormatContext* formatContext, int videoStreamIndex);
    virtual ~NetFFmpegVideoDecoder();  // frees what stopDecoder frees
    NetFFmpegVideoDecoder(const NetFFmpegVideoDecoder&) = delete;
    NetFFmpegVideoDecoder& operator=(const NetFFmpegVideoDecoder&) = delete;

    void setDeviceIPPreviewArea(const QString& deviceIP, int32_t previewArea);
    // Decodes one packet and delivers every frame it completes before returning.
    void startDecodeVideoDataWithAVPacket(const AVPacket* packet);
    // At the end of the stream: delivers the frames still inside the decoder,
    // then frees it. Later packets are ignored.
    void stopDecoder();

    QString stringOfDeviceIP() const;
    int32_t nPreviewArea() const;
    int pane() const { return m_pane; }
    bool hasCodecContext() const { return m_videoCodecContext != nullptr; }
    bool isHardwareDecoding() const { return m_isHardware; }

protected:
    virtual void deliverFrame(const QString& deviceIP, int32_t previewArea, const NetVideoFrame& frame) = 0;

private:
    void initDecoder();
    AVCodecContext* openCodecContext(bool tryHardware);
    void receiveFrames();
    void convertAndDeliver(AVFrame* frame);
    void fallBackToSoftware();
    void freeAllResources(bool drain);

    const int m_pane;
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
    cv::Mat m_image;

    mutable std::mutex m_propertyMutex;
    QString m_stringOfDeviceIP;
    int32_t m_nPreviewArea = 0;
};

template <int Pane>
class NetFFmpegVideoDecoderN final : public NetFFmpegVideoDecoder {
    static_assert(Pane >= 1 && Pane <= 4);

public:
    using Delegate = typename NetVideoDelegateOf<Pane>::type;

    NetFFmpegVideoDecoderN(AVFormatContext* formatContext, int videoStreamIndex)
        : NetFFmpegVideoDecoder(Pane, formatContext, videoStreamIndex) {}
    ~NetFFmpegVideoDecoderN() override = default;

    // Held weakly: a receiver that goes away stops receiving frames.
    void setDelegate(std::weak_ptr<Delegate> delegate) {
        std::lock_guard lock(m_delegateMutex);
        m_delegate = std::move(delegate);
    }

protected:
    void deliverFrame(const QString& deviceIP, int32_t previewArea, const NetVideoFrame& frame) override {
        std::shared_ptr<Delegate> receiver;
        {
            std::lock_guard lock(m_delegateMutex);
            receiver = m_delegate.lock();
        }
        if (receiver) NetVideoDelegateOf<Pane>::call(*receiver, deviceIP, previewArea, frame);
    }

private:
    std::mutex m_delegateMutex;
    std::weak_ptr<Delegate> m_delegate;
};

using NetFFmpegVideoDecoder1 = NetFFmpegVideoDecoderN<1>;
using NetFFmpegVideoDecoder2 = NetFFmpegVideoDecoderN<2>;
using NetFFmpegVideoDecoder3 = NetFFmpegVideoDecoderN<3>;
using NetFFmpegVideoDecoder4 = NetFFmpegVideoDecoderN<4>;
