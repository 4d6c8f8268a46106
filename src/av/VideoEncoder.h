// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movie writer's picture stage: each picture made into 4:2:0 of the
// output size once (on the appender's thread, into pooled buffers), then
// H.264 through libx264 on the writer's thread, each packet handed to the
// movie file once the next one's time gives its duration.
//
// A BGRA picture is converted to limited-range 4:2:0 in the stream's
// matrix. A decoder's limited-range 4:2:0 picture of the output size goes to
// the encoder as it is, in the decoder's own buffers; a decoded picture of
// another size or format is converted once.
//
// The x264 preset follows the pixels to encode each second: the larger and
// faster the picture, the faster the preset; a real-time stream at the
// superfast rate opens with the coding ultrafast has, which a running stream
// cannot change, so its fastest step comes near it. While a real-time writer falls
// behind, the encoder steps to faster settings rather than leave pictures
// out, and back once it has caught up; the stream's parameter sets never
// change, so the movie stays one stream every player reads.

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "av/PictureRate.h"
#include "av/AssetWriter.h"  // VideoOutputSettings
#include "av/FramePool.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
class DecodedPicture;
class MovieFile;
typedef struct x264_t x264_t;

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

    // The x264 preset a recording of that size and rate starts with.
    static const char* presetFor(int width, int height, double framesPerSecond);

    // Bytes of one converted picture: what a queued picture holds.
    size_t convertedBytes() const;
    // Any appender's thread, one at a time: the picture as the encoder takes
    // it; null when it is not BGRA or cannot be converted.
    AVFramePtr convert(const cv::Mat& bgra);
    // Any appender's thread, one at a time: a decoded picture as the encoder
    // takes it, a new reference to the decoder's buffers when takesAsItIs();
    // null when it cannot be converted.
    AVFramePtr convert(const DecodedPicture& picture);
    // Whether a decoded picture goes to the encoder without a conversion:
    // limited-range 4:2:0 of the output size (an even one).
    bool takesAsItIs(const DecodedPicture& picture) const;

    // The writer's thread from here on. A real-time stream holds no pictures
    // for a lookahead, whatever its preset.
    bool open(MovieFile& file, bool realTime, QString* why);
    // How many pictures wait behind the next one, of how many may: the encoder
    // steps faster while many wait and back once none has for a while.
    void noteBacklog(size_t waiting, size_t capacity);
    // A converted picture at `pts` (kTimeScale), lasting `duration` (-1: unknown).
    bool encode(AVFramePtr frame, int64_t duration, QString* why);
    // Ends the stream: the encoder's delayed pictures and the last packet.
    bool flush(QString* why);
    // Of the newest picture handed to the encoder (-1: none yet).
    int64_t newestPts() const { return newestPts_; }
    // Where the last written picture ends (-1: none written).
    int64_t end() const { return end_; }
    // 0 at the preset chosen by presetFor at the nominal rate; each step above
    // it is faster. The rate the first half second of pictures comes at may
    // ask for a faster preset, which is then the slowest step.
    int speedStep() const { return step_; }
    int fastestStep() const { return int(steps_.size()) - 1; }
    void release();

private:
    AVFramePtr takeFrame();
    // The picture in a pooled frame of the output size; takes convertMutex_.
    AVFramePtr scale(const AVFrame* picture);
    bool applyStep(int step);
    void measureRate(int64_t pts);
    bool encodePicture(const AVFrame* frame, QString* why);
    bool writePacket(AVPacket* pkt, QString* why);

    const VideoOutputSettings settings_;

    // Conversion (under convertMutex_).
    std::mutex convertMutex_;
    SwsContext* sws_ = nullptr;
    int swsW_ = 0, swsH_ = 0, swsFormat_ = -1;
    // The converted pictures' buffers, used again once the encoder took them.
    FramePool yuvPool_;

    // Writer's thread.
    MovieFile* file_ = nullptr;
    int stream_ = -1;
    AVCodecContext* streamInfo_ = nullptr;  // tells the muxer what the stream is; never opened
    x264_t* x264_ = nullptr;
    std::vector<uint8_t> sei_;  // the encoder's own SEI, in front of the first picture
    struct Step {
        const char* preset;
        bool bare;  // no partitions, 8x8 transform or deblocking
    };
    std::vector<Step> steps_;
    int step_ = 0, floorStep_ = 0;
    bool rateMeasured_ = false;
    int64_t firstPts_ = -1;
    PictureRate rate_;
    int64_t picturesSinceStep_ = 0, calmPictures_ = 0, calmNeeded_ = 0;
    bool steppedBack_ = false;  // the last step was back to a slower one
    AVPacket* pending_ = nullptr;  // held until the next frame's time gives its duration
    int64_t lastInterval_ = 0;
    int64_t lastFrameDuration_ = 0;  // of the newest frame handed to the encoder, if it had one
    int64_t newestPts_ = -1;
    int64_t end_ = -1;
};
