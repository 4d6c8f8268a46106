// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// RTSP demultiplexer of a network camera (rtsp:// through our own client,
// stream/RtspInput; any other input FFmpeg opens): opens the input on the
// caller's thread, chooses the video and audio streams, then
// reads packets on its own read queue ("parse_queue1" .. "parse_queue4") and
// hands each to the owner's block. One class, parameterised by the pane
// number; NetAVParseHandler1 .. 4 are the per-pane names.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class RtspInput;
class RtspSession;

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class NetAVParseHandler : public std::enable_shared_from_this<NetAVParseHandler> {
public:
    // isVideoFrame: the packet belongs to the video stream. isFinish: the one
    // call that reports the end of the stream (or a read error). The packet
    // is valid only during the call; its payload is released afterwards.
    using PacketHandler = std::function<void(bool isVideoFrame, bool isFinish, const AVPacket* packet)>;

    // Opens `path` synchronously and chooses the streams. Always returns a
    // handler; when opening failed its format context is null.
    static std::shared_ptr<NetAVParseHandler> initWithPath(int pane, const QString& path);

    explicit NetAVParseHandler(int pane);  // use initWithPath
    virtual ~NetAVParseHandler();
    NetAVParseHandler(const NetAVParseHandler&) = delete;
    NetAVParseHandler& operator=(const NetAVParseHandler&) = delete;

    AVFormatContext* getFormatContext() const { return m_formatContext.load(); }
    // Whether the opened input holds a video stream at all (the stream-index
    // rule takes the first stream for the video when none is).
    bool hasVideoStream() const { return m_hasVideoStream; }
    // Whether it holds a sound stream the audio decoder takes (AAC).
    bool hasAudioStream() const { return m_hasAudioStream; }
    // The most streams taken from one session description (a camera sends a
    // picture and its sound); each costs a request and buffers.
    static constexpr int kMaxStreams = 8;
    int getVideoStreamIndex() const { return m_videoStreamIndex; }
    int getAudioStreamIndex() const { return m_audioStreamIndex; }

    // Returns at once; the read loop runs on the pane's read queue and keeps
    // the handler alive until it ends. A handler is started at most once.
    void startParseGetAVPackeWithCompletionHandler(PacketHandler handler);
    // The loop ends before its next read; a read waiting for the network is
    // interrupted. A loop ended this way does not report isFinish.
    void stopParse();

    int pane() const { return m_pane; }
    std::string queueLabel() const;  // "parse_queue<pane>"
    int videoWidth() const { return m_video_width; }
    int videoHeight() const { return m_video_height; }
    int videoFps() const { return m_video_fps; }

    // Longest wait for the network while opening and for each read: an
    // unreachable or silent camera gives up after it (default 5 s).
    static void setNetworkTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds networkTimeout();

    // How much of the stream the open looks at first, in microseconds of the
    // stream; a video stream still without its size or frame rate after it
    // is opened again and probed in full.
    static constexpr int64_t kShortProbeMicroseconds = 200000;
    static constexpr int64_t kFullProbeMicroseconds = 5000000;
    // Whether the open needed the full probe.
    bool probedAgain() const { return m_probedAgain; }

    // Stream rules, public so they can be checked on their own.
    // The last stream of the wanted type; 0 when there is none.
    static int getAVStreamIndexWithFormatContextIsVideoStream(const AVFormatContext* formatContext,
                                                              bool isVideoStream);
    // Average frame rate, else base frame rate, else 1 / time base; truncated.
    static int frameRateOfStream(const AVStream* stream);
    static bool isSupportVideo(AVMediaType type, AVCodecID codec, int width, int height, int fps);
    static bool isSupportAudio(AVMediaType type, AVCodecID codec);

protected:
    void prepareParseWithPath(const QString& path);

private:
    AVFormatContext* createFormatContextbyFilePath(const QString& path);
    AVFormatContext* openInput(const QString& path, bool shortProbe);
    AVFormatContext* openRtsp(const QString& path, bool shortProbe);
    void closeInput(AVFormatContext* ctx);
    void readLoop(PacketHandler handler);
    void freeAllResources();
    static int interruptCallback(void* opaque);
    void armDeadline();

    const int m_pane;
    std::atomic<bool> m_isStopParse{false};
    std::atomic<AVFormatContext*> m_formatContext{nullptr};
    int m_videoStreamIndex = 0;
    int m_audioStreamIndex = 0;
    int m_video_width = 0;
    int m_video_height = 0;
    int m_video_fps = 0;
    bool m_hasVideoStream = false;
    bool m_hasAudioStream = false;
    bool m_probedAgain = false;
    std::atomic<bool> m_started{false};
    std::atomic<int64_t> m_deadlineNs{0};
    // An rtsp:// camera is read by our own client; the session is kept apart
    // so that stopParse can break off a wait on it.
    std::mutex m_sessionMutex;
    std::shared_ptr<RtspSession> m_session;
    std::unique_ptr<RtspInput> m_rtsp;
};

template <int Pane>
class NetAVParseHandlerN final : public NetAVParseHandler {
    static_assert(Pane >= 1 && Pane <= 4);

public:
    NetAVParseHandlerN() : NetAVParseHandler(Pane) {}
    static std::shared_ptr<NetAVParseHandlerN> initWithPath(const QString& path) {
        auto handler = std::make_shared<NetAVParseHandlerN>();
        handler->prepareParseWithPath(path);
        return handler;
    }
};

using NetAVParseHandler1 = NetAVParseHandlerN<1>;
using NetAVParseHandler2 = NetAVParseHandlerN<2>;
using NetAVParseHandler3 = NetAVParseHandlerN<3>;
using NetAVParseHandler4 = NetAVParseHandlerN<4>;
