// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Capture sessions: device inputs feed video data, audio data and still-photo
// outputs; each data output hands its samples to a delegate on the delegate's
// serial queue. Video comes from the device's shared VideoStream; microphone
// samples from PortAudio (or a fake tone) on the session's own thread.
//
// A device that goes away while a session runs stops the session and posts
// kCaptureSessionRuntimeErrorNotification with the error code as the object
// text ("-11808").

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "av/CaptureDevice.h"
#include "av/ScreenCapture.h"
#include "av/VideoStream.h"

class SerialQueue;
class CaptureSession;

inline constexpr const char* kCaptureSessionRuntimeErrorNotification = "CaptureSessionRuntimeErrorNotification";
inline constexpr const char* kCaptureSessionPresetHigh = "High";

class CaptureOutput;

// The link between an input port and an output, by media type.
class CaptureConnection {
public:
    explicit CaptureConnection(MediaType type) : mediaType_(type) {}
    MediaType mediaType() const { return mediaType_; }

private:
    MediaType mediaType_;
};

class CaptureOutputSampleBufferDelegate {
public:
    virtual ~CaptureOutputSampleBufferDelegate() = default;
    virtual void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput* output,
                                                                  const SampleBufferPtr& sampleBuffer,
                                                                  CaptureConnection* connection) = 0;
};

class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput() = default;
    virtual MediaType mediaType() const = 0;
    CaptureConnection* connectionWithMediaType(MediaType type) {
        return type == connection_.mediaType() ? &connection_ : nullptr;
    }

protected:
    explicit CaptureOutput(MediaType type) : connection_(type) {}
    CaptureConnection connection_;
};

// Common to the video and audio data outputs: a delegate on a serial queue.
class CaptureDataOutput : public CaptureOutput {
public:
    // The delegate is called on `queue`; pass nullptrs to detach. Neither is owned.
    void setSampleBufferDelegate(CaptureOutputSampleBufferDelegate* delegate, SerialQueue* queue);
    // Internal: a sample from the session's input.
    void deliver(const SampleBufferPtr& sample);
    // Samples replaced by a newer one before the delegate took them (late frames discarded).
    int64_t discardedSampleCount() const { return discarded_.load(); }

protected:
    explicit CaptureDataOutput(MediaType type) : CaptureOutput(type) {}
    virtual bool coalesces() const { return false; }

private:
    void drain();
    void scheduleDrain();
    std::mutex mutex_;
    CaptureOutputSampleBufferDelegate* delegate_ = nullptr;
    SerialQueue* queue_ = nullptr;
    std::deque<SampleBufferPtr> waiting_;  // undelivered frames when coalescing, oldest first
    bool scheduled_ = false;
    std::atomic<int64_t> discarded_{0};
};

// How many frames may wait for the delegate before the oldest is discarded: about
// a tenth of a second of a 30 fps camera.
inline constexpr size_t kLateVideoFrames = 3;

class CaptureVideoDataOutput : public CaptureDataOutput {
public:
    static std::shared_ptr<CaptureVideoDataOutput> make();
    MediaType mediaType() const override { return MediaType::Video; }
    // With late frames discarded a few frames wait for a delegate that is busy or whose
    // queue has not run yet (kLateVideoFrames); a frame later than that makes the oldest
    // waiting one go. A short hold-up of the delegate's queue on a busy machine loses none.
    void setAlwaysDiscardsLateVideoFrames(bool discard) { discardLate_ = discard; }
    bool alwaysDiscardsLateVideoFrames() const { return discardLate_; }
    // Frames are always 32-bit BGRA; the setting is kept for callers that ask.
    void setVideoPixelFormat(uint32_t fourCharCode) { pixelFormat_ = fourCharCode; }
    uint32_t videoPixelFormat() const { return pixelFormat_; }

protected:
    CaptureVideoDataOutput() : CaptureDataOutput(MediaType::Video) {}
    bool coalesces() const override { return discardLate_; }

private:
    std::atomic<bool> discardLate_{true};
    std::atomic<uint32_t> pixelFormat_{fourCC("BGRA")};
};

class CaptureAudioDataOutput : public CaptureDataOutput {
public:
    static std::shared_ptr<CaptureAudioDataOutput> make();
    MediaType mediaType() const override { return MediaType::Audio; }

protected:
    CaptureAudioDataOutput() : CaptureDataOutput(MediaType::Audio) {}
};

// How long a still request waits for its frame by default.
inline constexpr std::chrono::milliseconds kCapturePhotoTimeout{3000};

// Stills of a session: a request is answered with the next frame the
// session's camera delivers, or with an error when none comes in time or the
// session stops.
class CapturePhotoOutput : public CaptureOutput {
public:
    struct Photo {
        SampleBufferPtr frame;  // BGRA; null when the still failed
        QString error;          // why it failed
    };
    using PhotoCompletion = std::function<void(const Photo&)>;

    static std::shared_ptr<CapturePhotoOutput> make();
    MediaType mediaType() const override { return MediaType::Video; }

    // Blocks the calling worker thread until the still arrives or fails.
    Photo capturePhoto(std::chrono::milliseconds timeout = kCapturePhotoTimeout);
    // Returns at once; `completion` runs exactly once, on a thread of its own.
    void capturePhotoAsync(PhotoCompletion completion, std::chrono::milliseconds timeout = kCapturePhotoTimeout);

    // The newest frame seen (null before the first).
    SampleBufferPtr latestFrame() const;
    // Internal: from the session.
    void deliver(const SampleBufferPtr& sample);
    void failPendingRequests(const QString& reason);

protected:
    CapturePhotoOutput() : CaptureOutput(MediaType::Video) {}

private:
    struct Request {
        std::mutex mutex;
        std::condition_variable cv;
        bool answered = false;
        Photo photo;
    };
    std::shared_ptr<Request> enqueue();
    Photo wait(const std::shared_ptr<Request>& request, std::chrono::milliseconds timeout);

    mutable std::mutex mutex_;
    SampleBufferPtr latest_;
    std::vector<std::shared_ptr<Request>> pending_;
};

class CaptureDeviceInput {
public:
    // nullptr for no device or one that is no longer connected.
    static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(const CaptureDevicePtr& device);
    const CaptureDevicePtr& device() const { return device_; }
    MediaType mediaType() const { return device_->mediaType; }

private:
    explicit CaptureDeviceInput(CaptureDevicePtr device) : device_(std::move(device)) {}
    CaptureDevicePtr device_;
};

// A display's frames per second unless its input is told otherwise.
inline constexpr int32_t kScreenCaptureFramesPerSecond = 30;

// The screen input of a session: the whole of one display, at its pixel
// size, at most one frame per minimum frame duration (see ScreenCapture).
class CaptureScreenInput {
public:
    // nullptr for a display that does not exist.
    static std::shared_ptr<CaptureScreenInput> make(uint32_t displayID);
    uint32_t displayID() const { return displayID_; }
    MediaTime minFrameDuration() const;
    // Takes effect when the session (re)starts the display's capture.
    void setMinFrameDuration(MediaTime duration);
    // The part of the display each frame need fetch, which its owner keeps
    // up to date from any thread (none: the whole display). Taken when the
    // session (re)starts the display's capture.
    void setCropRegion(std::shared_ptr<ScreenRegion> region);
    std::shared_ptr<ScreenRegion> cropRegion() const;

private:
    explicit CaptureScreenInput(uint32_t displayID) : displayID_(displayID) {}
    const uint32_t displayID_;
    mutable std::mutex mutex_;
    MediaTime minFrameDuration_ = MediaTime::make(1, kScreenCaptureFramesPerSecond);
    std::shared_ptr<ScreenRegion> cropRegion_;
};

// The hidden system preview of a session; kept only so callers can hold one.
struct CaptureVideoPreviewLayer {
    std::weak_ptr<CaptureSession> session;
    bool hidden = true;
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static std::shared_ptr<CaptureSession> make();
    ~CaptureSession();

    bool canSetSessionPreset(const QString& preset) const;
    void setSessionPreset(const QString& preset) { preset_ = preset; }
    QString sessionPreset() const { return preset_; }

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    // A screen takes the place of a camera: a session has one video input.
    bool canAddInput(const std::shared_ptr<CaptureScreenInput>& input) const;
    void addInput(const std::shared_ptr<CaptureScreenInput>& input);
    void removeInput(const std::shared_ptr<CaptureScreenInput>& input);
    std::shared_ptr<CaptureScreenInput> screenInput() const;
    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<CaptureOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureOutput>& output);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    std::vector<std::shared_ptr<CaptureOutput>> outputs() const;

    void beginConfiguration() {}
    void commitConfiguration() {}

    // Synchronous; callers run them on the session's own serial queue.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_.load(); }
    // The run-time error that stopped the session, 0 if none.
    int lastErrorCode() const { return lastError_.load(); }

private:
    CaptureSession() = default;
    class VideoSink;
    class Microphone;
    void videoFrame(const SampleBufferPtr& sample);
    void audioSamples(const SampleBufferPtr& sample);
    void runtimeError(int code);
    void failPendingStills(const QString& reason);
    struct Detached {
        std::shared_ptr<VideoStream> stream;
        std::shared_ptr<VideoSink> sink;
        std::unique_ptr<Microphone> microphone;
        std::unique_ptr<ScreenCapture> screen;
        void release();
    };
    Detached detachLocked();
    void wireInputLocked(const std::shared_ptr<CaptureDeviceInput>& input);
    void wireScreenLocked();

    // Guards the inputs, outputs and sources below. Not recursive: nothing
    // under it calls back into the session (sources start their own threads,
    // and a Detached is released after it).
    mutable std::mutex mutex_;
    QString preset_;
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<CaptureOutput>> outputs_;
    std::shared_ptr<VideoSink> videoSink_;
    std::shared_ptr<VideoStream> videoStream_;
    std::unique_ptr<Microphone> microphone_;
    std::shared_ptr<CaptureScreenInput> screenInput_;
    std::unique_ptr<ScreenCapture> screenCapture_;
    std::atomic<bool> running_{false};
    std::atomic<int> lastError_{0};
};

// Active format and frame durations of a camera (applied to its shared
// stream: a change while streaming restarts it with the new format).
namespace CaptureDeviceConfiguration {
bool lockForConfiguration(const CaptureDevicePtr& device);
void unlockForConfiguration(const CaptureDevicePtr& device);
void setActiveFormat(const CaptureDevicePtr& device, const CaptureDeviceFormatPtr& format);
void setActiveVideoMinFrameDuration(const CaptureDevicePtr& device, MediaTime duration);
void setActiveVideoMaxFrameDuration(const CaptureDevicePtr& device, MediaTime duration);
CaptureDeviceFormatPtr activeFormat(const CaptureDevicePtr& device);
MediaTime activeVideoMinFrameDuration(const CaptureDevicePtr& device);
}  // namespace CaptureDeviceConfiguration

// Fake microphones produce a 440 Hz tone in blocks of this many frames.
inline constexpr int kFakeMicrophoneBlockFrames = 1024;
