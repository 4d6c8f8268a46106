// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client side of one RTSP session over TCP with RTP interleaved on the
// same connection: OPTIONS, DESCRIBE, SETUP of each track, PLAY, then the
// interleaved frames one by one (replies in between are read past), a
// keep-alive at half the session's time-out, TEARDOWN when closed. Every
// wait polls the socket and a wake descriptor, so interrupt() ends it at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

struct RtspTrack {
    std::string media;     // "video", "audio", ...
    int payloadType = -1;
    std::string encoding;  // upper case: "H264", "H265", "MPEG4-GENERIC", ...
    int clockRate = 0;
    int channels = 0;
    std::map<std::string, std::string> format;  // a=fmtp parameters, names in lower case
    double frameRate = 0;  // a=framerate, when given
    std::string control;   // the track's URL
    int channel = -1;      // its RTP channel on the connection (RTCP is the next)
};

class RtspSession {
public:
    // Most bytes of a reply's head, and of a body (a description).
    static constexpr size_t kMaxHeadBytes = 64 * 1024;
    static constexpr size_t kMaxBodyBytes = 1024 * 1024;

    explicit RtspSession(std::string url);
    ~RtspSession();  // tears the session down when it plays
    RtspSession(const RtspSession&) = delete;
    RtspSession& operator=(const RtspSession&) = delete;

    // Connects, describes, sets up at most `maxTracks` tracks and plays; every
    // step within `timeout` in all. False on any failure (a refusal, a 401,
    // a description without tracks, the time-out, an interrupt).
    bool open(std::chrono::milliseconds timeout, size_t maxTracks);
    const std::vector<RtspTrack>& tracks() const { return tracks_; }

    enum class Read { Frame, Closed, TimedOut, Stopped, Failed };
    // The next interleaved frame: its channel and payload. Waits at most
    // `timeout` for it; sends the keep-alive when due.
    Read read(int& channel, std::vector<uint8_t>& payload, std::chrono::milliseconds timeout);
    // Sends an interleaved frame (a receiver report).
    bool send(int channel, const std::vector<uint8_t>& payload);
    // Ends any wait at once, and every one after it.
    void interrupt();
    bool interrupted() const { return interrupted_.load(); }

    // The description's tracks, their URLs resolved against `base`.
    // `control` gets the session's own absolute a=control, if it has one.
    static std::vector<RtspTrack> parseDescription(const std::string& sdp, const std::string& base, size_t maxTracks,
                                                   std::string* control = nullptr);
    // A track's URL: absolute, or relative to the base, or "*" (the base).
    static std::string resolveControl(const std::string& base, const std::string& control);

private:
    struct Reply {
        int status = 0;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };
    bool connectTo(const std::string& host, int port);
    bool request(const std::string& method, const std::string& url, const std::string& extra, Reply& reply);
    bool sendRequest(const std::string& method, const std::string& url, const std::string& extra);
    bool writeAll(const uint8_t* p, size_t n);
    // Fills the buffer with at least `want` bytes; false on an end, error, stop or the deadline.
    bool fill(size_t want, std::chrono::steady_clock::time_point until);
    // A reply (or request) from the peer at the front of the buffer.
    bool readMessage(Reply& reply);
    bool skipFrame(int* channel, std::vector<uint8_t>* payload);
    void teardown();

    std::string url_;
    std::string playUrl_;
    int fd_ = -1;
    int wake_ = -1;
    std::atomic<bool> interrupted_{false};
    std::vector<RtspTrack> tracks_;
    std::string session_;
    int sessionTimeoutS_ = 60;
    bool getParameter_ = false;
    bool playing_ = false;
    int cseq_ = 0;
    std::string buffer_;
    size_t start_ = 0;  // read position in buffer_
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point nextKeepAlive_;
    // Frames that came before the reply to PLAY.
    std::vector<std::pair<int, std::vector<uint8_t>>> early_;
    size_t earlyAt_ = 0;
    enum class Stop { None, Closed, TimedOut, Stopped, Failed } stop_ = Stop::None;
};
