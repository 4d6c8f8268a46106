// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The streaming side of a camera: one stream per device, shared by every
// capture session that shows it (V4L2 allows one streaming owner). A V4L2
// camera streams through mmap buffers on the stream's own thread; a fake
// camera's stream generates a moving test pattern, or takes the frames a
// test hands it. Frames leave as BGRA sample buffers.
//
// The stream's thread is the one owner of the device: it alone opens,
// restarts and closes it. Callers only change what is wanted (sinks, format,
// interval) under `mutex_` and wake the thread; none of them waits for it,
// and it holds `mutex_` only to read what is wanted or copy the sinks.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "av/CaptureDevice.h"
#include "av/MediaTime.h"

class DecodedPicture;

// One captured video frame or block of microphone samples.
struct SampleBuffer {
    MediaType mediaType = MediaType::Video;
    cv::Mat image;                // video: CV_8UC4 BGRA, never written after delivery
    // video, in place of `image`: a decoder's picture, for a movie writer that
    // takes it without a conversion (av/SwsPicture.h)
    std::shared_ptr<const DecodedPicture> decoded;
    std::vector<int16_t> samples;  // audio: interleaved signed 16-bit
    int sampleRate = 0;
    int channels = 0;
    MediaTime presentationTimeStamp;
    MediaTime decodeTimeStamp;
    MediaTime duration;

    int64_t frameCount() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
};
using SampleBufferPtr = std::shared_ptr<const SampleBuffer>;

// A video sample of the BGRA picture with its times.
SampleBufferPtr makeVideoSample(cv::Mat image, MediaTime pts, MediaTime dts, MediaTime duration);
// A video sample of a decoded picture with its times (no BGRA image).
SampleBufferPtr makeDecodedVideoSample(std::shared_ptr<const DecodedPicture> picture, MediaTime pts, MediaTime dts,
                                       MediaTime duration);

// The capture run-time error of a device that went away.
inline constexpr int kCaptureErrorDeviceWasDisconnected = -11808;

// Receives the frames of a stream (on the stream's thread) and its failure.
class VideoStreamSink {
public:
    virtual ~VideoStreamSink() = default;
    virtual void videoStreamDidOutput(const SampleBufferPtr& sample) = 0;
    virtual void videoStreamDidFail(int errorCode) = 0;
};

// Pixel data of one V4L2 buffer to BGRA. False when it cannot be decoded.
// MJPEG through the JPEG decoder; YUYV, UYVY and NV12 by colour conversion.
bool decodeFrameToBGRA(uint32_t v4l2PixelFormat, const uint8_t* data, size_t bytes, int width, int height,
                       int bytesPerLine, cv::Mat& out);

// The picture a fake camera shows: eight colour bars, a white block moving
// along the bottom quarter and the frame number in the upper left corner.
cv::Mat makeTestPatternFrame(int width, int height, int64_t frameIndex);
// The bar colours from left to right (BGRA), for tests that check a grab.
const std::vector<cv::Vec4b>& testPatternBarColours();

class VideoStream {
public:
    // The stream of a device (made on first use, kept for the process).
    static std::shared_ptr<VideoStream> forDevice(const CaptureDevicePtr& device);
    ~VideoStream();

    // Streaming runs while at least one sink is attached. Neither call waits
    // for the stream's thread, so either may be made from a sink's callback.
    void addSink(const std::shared_ptr<VideoStreamSink>& sink);
    void removeSink(const VideoStreamSink* sink);
    bool isStreaming() const;

    // The format and frame duration the device captures with. A change made
    // while streaming has the stream's thread stop the device, set format and
    // interval and start it again.
    CaptureDeviceFormatPtr activeFormat() const;
    MediaTime activeMinFrameDuration() const;
    MediaTime activeMaxFrameDuration() const;
    void configure(const CaptureDeviceFormatPtr& format, MediaTime minFrameDuration, MediaTime maxFrameDuration);

    CaptureDevicePtr device() const;

    // Configuration lock of the device: one configurer at a time.
    bool lockForConfiguration();
    void unlockForConfiguration();

    // Fake cameras only: with automatic off the stream sends only what
    // deliverFrame hands it, stamped `at` (now when not given), as a camera
    // stamps its frames; false when the stream is not running. Turning
    // automatic off returns once a frame it was sending has gone out.
    void setAutomatic(bool automatic);
    bool deliverFrame(const cv::Mat& bgra, MediaTime at = MediaTime::invalid());
    int64_t framesDelivered() const { return delivered_.load(); }

    // Called when a device goes away (fake removal, or ENODEV seen).
    void reportDeviceLost();

    // Pictures of a V4L2 camera lost before any sink saw them, since the stream was made:
    // those the driver had no free buffer for (gaps in its sequence numbers), those
    // dropped while the decoder was a whole queue behind, and those it could not decode.
    struct Losses {
        int64_t withoutBuffer = 0, decoderBehind = 0, undecodable = 0;
    };
    Losses losses() const;

private:
    explicit VideoStream(CaptureDevicePtr device);
    void ownerLoop();
    // Ends the running session: the thread leaves it and looks at what is wanted again.
    void endSessionLocked();
    bool wantsStreamLocked() const;
    void drainWake();
    void runFake(uint64_t generation);
    void runV4L2(uint64_t generation);
    void deliver(const SampleBufferPtr& sample);
    void fail(int code);
    bool shouldRun(uint64_t generation) const;
    CaptureDeviceFormatPtr effectiveFormat() const;
    MediaTime effectiveFrameDuration() const;

    mutable std::mutex mutex_;
    std::condition_variable wanted_;  // what is wanted changed (under mutex_)
    CaptureDevicePtr device_;
    std::vector<std::weak_ptr<VideoStreamSink>> sinks_;
    CaptureDeviceFormatPtr format_;
    MediaTime minFrameDuration_, maxFrameDuration_;
    bool quit_ = false;    // under mutex_
    std::thread thread_;   // made with the first sink, joined only by the destructor
    // Counts the changes a running session must end for; a session runs for one value.
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> running_{false};  // at least one sink is attached
    std::atomic<bool> failed_{false};
    std::mutex automaticMutex_;  // held while an automatic frame goes out
    bool automatic_ = true;      // under automaticMutex_
    std::atomic<int64_t> delivered_{0};
    std::atomic<int64_t> withoutBuffer_{0}, decoderBehind_{0}, undecodable_{0};
    std::mutex configLock_;  // one configuration at a time; it is never nested
    int wakeFd_ = -1;  // wakes the thread's waits on the device or the frame clock
};

namespace FakeVideoFeed {
// The stream of a registered fake camera, or nullptr.
std::shared_ptr<VideoStream> streamOf(const QString& fakeID);
}
