// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A network camera's rtsp:// stream read by our own RTSP client: the
// session's tracks as the streams of an AVFormatContext (codec parameters
// from the description and the first pictures), and its access units as
// AVPackets, each handed out as soon as its last RTP packet has come.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "stream/RtpDepacketizer.h"
#include "stream/RtspSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class RtspInput {
public:
    // How much of the stream the open looks at, and for how long in all.
    struct Probe {
        int64_t streamMicroseconds = 0;
        std::chrono::milliseconds timeout{0};
    };

    // Null when the session cannot be opened or played, or `session` was
    // interrupted meanwhile. The input owns the format context it returns.
    static std::unique_ptr<RtspInput> open(std::shared_ptr<RtspSession> session, size_t maxStreams,
                                           const Probe& probe);
    ~RtspInput();
    RtspInput(const RtspInput&) = delete;
    RtspInput& operator=(const RtspInput&) = delete;

    AVFormatContext* formatContext() const { return ctx_; }
    // The next packet, as av_read_frame gives it: 0, AVERROR_EOF when the
    // camera ended the stream, AVERROR(ETIMEDOUT) after `timeout` without
    // one, AVERROR_EXIT when interrupted, another error for a broken stream.
    int read(AVPacket* packet, std::chrono::milliseconds timeout);

    // Whether a video stream's size and frame rate are known.
    static bool videoKnown(const AVStream* stream);

private:
    // What the parser found in a video stream's last picture.
    struct Learnt {
        int width = 0, height = 0, format = -1;
        int profile = FF_PROFILE_UNKNOWN, level = FF_LEVEL_UNKNOWN;
        AVRational rate{0, 1};
    };
    struct Track {
        Learnt learnt;
        std::unique_ptr<RtpDepacketizer> depacketizer;
        std::unique_ptr<RtpTimeline> timeline;
        AVStream* stream = nullptr;
        AVCodecParserContext* parser = nullptr;
        AVCodecContext* parserContext = nullptr;
        std::vector<int64_t> probeTimes;  // of the first pictures, for a rate without one given
        bool ended = false;
        uint32_t lastReport = 0;  // middle bits of the last sender report's NTP time
        std::chrono::steady_clock::time_point reportAt{};
    };

    RtspInput() = default;
    bool build(size_t maxStreams);
    bool probe(const Probe& probe);
    int pump(std::chrono::steady_clock::time_point deadline);
    void rtp(Track& track, const std::vector<uint8_t>& packet);
    void rtcp(Track& track, const std::vector<uint8_t>& packet);
    void learn(Track& track, AVPacket* packet);
    void sendReport(Track& track);
    bool allEnded() const;

    std::shared_ptr<RtspSession> session_;
    AVFormatContext* ctx_ = nullptr;
    std::vector<Track> tracks_;
    RtpTimeline::Shared timelineStart_;
    std::deque<AVPacket*> pending_;
    size_t pendingBytes_ = 0;
    int64_t probeSpan_ = 0;  // the most stream time any stream has sent, in microseconds
    std::vector<RtpUnit> units_;
    std::vector<uint8_t> frame_;
    uint32_t ssrc_ = 0;
    std::string cname_;
};
