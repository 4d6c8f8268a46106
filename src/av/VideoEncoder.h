// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movie writer's picture stage: BGRA pictures converted to BT.709
// limited-range 4:2:0 of the output size (on the appender's thread, into
// pooled buffers), then H.264 through libx264 on the writer's thread, each
// packet handed to the movie file once the next one's time gives its
// duration.

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "av/AssetWriter.h"  // VideoOutputSettings
#include "av/FramePool.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class MovieFile;

struct AVFrameDeleter {
    void operator()(AVFrame* f) const;
};
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;

class VideoEncoder {
public:
    // The picture's time line: 90 kHz, as movie files usually carry.
    static constexpr int kTimeScale = 90000;

    explicit VideoEncoder(const VideoOutputSettings& settings);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Bytes of one converted picture: what a queued picture holds.
    size_t convertedBytes() const;
    // Any appender's thread, one at a time: the picture as the encoder takes
    // it; null when it is not BGRA or cannot be converted.
    AVFramePtr convert(const cv::Mat& bgra);

    // The writer's thread from here on.
    bool open(MovieFile& file, QString* why);
    // A converted picture at `pts` (kTimeScale), lasting `duration` (-1: unknown).
    bool encode(AVFramePtr frame, int64_t duration, QString* why);
    // Ends the stream: the encoder's delayed pictures and the last packet.
    bool flush(QString* why);
    // Of the newest picture handed to the encoder (-1: none yet).
    int64_t newestPts() const { return newestPts_; }
    // Where the last written picture ends (-1: none written).
    int64_t end() const { return end_; }
    void release();

private:
    AVFramePtr takeFrame();
    bool drain(QString* why);
    bool writePacket(AVPacket* pkt, QString* why);

    const VideoOutputSettings settings_;

    // Conversion (under convertMutex_).
    std::mutex convertMutex_;
    SwsContext* sws_ = nullptr;
    int swsW_ = 0, swsH_ = 0;
    // The converted pictures' buffers, used again once the encoder took them.
    FramePool yuvPool_;

    // Writer's thread.
    MovieFile* file_ = nullptr;
    int stream_ = -1;
    AVCodecContext* enc_ = nullptr;
    AVPacket* pending_ = nullptr;  // held until the next frame's time gives its duration
    int64_t lastInterval_ = 0;
    int64_t lastFrameDuration_ = 0;  // of the newest frame handed to the encoder, if it had one
    int64_t newestPts_ = -1;
    int64_t end_ = -1;
};
