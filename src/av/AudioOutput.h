// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound output in the shape the stream players expect: an output queue that
// plays buffers handed to it and hands each played buffer back through a
// callback to be refilled. Built on a PortAudio output stream; when no
// output device exists it is a null output that consumes the buffers at the
// same pace and plays nothing, so its owner keeps working.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Linear PCM stream format.
struct AudioStreamFormat {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
    bool operator==(const AudioStreamFormat&) const = default;
};

constexpr uint32_t AudioFormat_LinearPCM = 0x6C70636D;  // 'lpcm'
constexpr uint32_t AudioFormatFlag_IsFloat = 1u << 0;
constexpr uint32_t AudioFormatFlag_IsBigEndian = 1u << 1;
constexpr uint32_t AudioFormatFlag_IsSignedInteger = 1u << 2;
constexpr uint32_t AudioFormatFlag_IsPacked = 1u << 3;

struct AudioOutputBuffer {
    std::vector<uint8_t> data;  // capacity = data.size()
    uint32_t dataSize = 0;      // bytes to play
};

class AudioOutput {
public:
    // Called on the output's own thread with a buffer that has been played.
    using OutputCallback = std::function<void(AudioOutput* output, AudioOutputBuffer* buffer)>;
    // Called on the output's own thread (or in start/stop) when the running state changes.
    using RunningListener = std::function<void(AudioOutput* output)>;

    enum class Backend { Default, Null };

    // Opens the default output device for `format`. A format that cannot be
    // played fails (null result, status set). With no usable device the
    // result is a null output and `deviceStatus()` keeps the device's error.
    static std::unique_ptr<AudioOutput> newOutput(const AudioStreamFormat& format, OutputCallback callback,
                                                  int* status);

    // Tests stand in for a sound card with the null output.
    static void setBackend(Backend backend);
    // Every buffer played by any output, as it is played (tests listen to the "speaker").
    static void setPlayedDataTap(std::function<void(const uint8_t* data, size_t size)> tap);

    ~AudioOutput();  // stops and disposes
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void addRunningListener(RunningListener listener);
    int getStreamFormat(AudioStreamFormat* out) const;
    int setVolume(float volume);
    float volume() const { return volume_.load(); }
    int allocateBuffer(uint32_t bytes, AudioOutputBuffer** out);
    int enqueueBuffer(AudioOutputBuffer* buffer);
    int start();
    int stop();
    int getIsRunning(uint32_t* running) const;

    bool isNullOutput() const { return stream_ == nullptr; }
    int deviceStatus() const { return deviceStatus_; }

private:
    AudioOutput(const AudioStreamFormat& format, OutputCallback callback);
    void workLoop();
    void setRunning(bool running);

    AudioStreamFormat format_;
    OutputCallback callback_;
    void* stream_ = nullptr;  // PaStream*, null for the null output
    int deviceStatus_ = 0;
    std::atomic<float> volume_{1.0f};
    std::vector<std::unique_ptr<AudioOutputBuffer>> buffers_;
    std::vector<RunningListener> listeners_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<AudioOutputBuffer*> queued_;
    bool started_ = false;
    bool quitting_ = false;
    std::atomic<bool> running_{false};
    std::thread worker_;
};
