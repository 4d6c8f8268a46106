// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/AudioOutput.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/Dispatch.h"
#include "av/SoundLibraries.h"

namespace {

// Plays queued PCM buffers on a worker thread of each output and gives them back through a
// callback. The owner allocates buffers, fills and enqueues them, then calls start(); workLoop()
// takes them in order, scales a copy by the volume, writes it to PortAudio or waits out its
// duration, and shows it to the process-wide tap before the callback. One mutex per output guards
// the queue, listeners and the started and quitting flags. Callbacks and listeners run without it,
// so they may call back into the output.
std::atomic<AudioOutput::Backend> g_backend{AudioOutput::Backend::Default};

// Outputs play until the process ends, so what their threads touch is never destroyed.
std::mutex& tapMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::function<void(const uint8_t*, size_t)>& tap() {
    static auto* t = new std::function<void(const uint8_t*, size_t)>;
    return *t;
}

// PortAudio is initialised once and stays up for the process: terminating it
// while another output still plays would pull the device away.
PaError portAudioInit() {
    routeSoundLibraryMessages();
    static PaError status = Pa_Initialize();
    return status;
}

// Accepts packed, native little-endian PCM in the two sample types newOutput() can map: 32-bit
// float and signed 16-bit. The sizes must agree with each other; stereo 16-bit needs 2 * (16 / 8)
// = 4 bytes per frame, and the same per packet.
bool isPlayable(const AudioStreamFormat& f) {
    if (f.formatID != AudioFormat_LinearPCM) return false;
    if (f.sampleRate <= 0 || f.channelsPerFrame == 0 || f.framesPerPacket != 1) return false;
    if (f.bytesPerFrame != f.channelsPerFrame * (f.bitsPerChannel / 8) || f.bytesPerPacket != f.bytesPerFrame)
        return false;
    if ((f.formatFlags & AudioFormatFlag_IsBigEndian) != 0) return false;
    if ((f.formatFlags & AudioFormatFlag_IsFloat) != 0) return f.bitsPerChannel == 32;
    return (f.formatFlags & AudioFormatFlag_IsSignedInteger) != 0 && f.bitsPerChannel == 16;
}

}  // namespace

// Read only in newOutput(), so a change affects outputs made later and leaves existing ones as
// they are.
void AudioOutput::setBackend(Backend backend) { g_backend = backend; }

void AudioOutput::setPlayedDataTap(std::function<void(const uint8_t*, size_t)> t) {
    // The worker holds this mutex while it runs the tap, so this call waits for a running tap to
    // finish. For the same reason a tap must not call this function itself: the mutex is not
    // recursive.
    std::lock_guard lock(tapMutex());
    tap() = std::move(t);
}

AudioOutput::AudioOutput(const AudioStreamFormat& format, OutputCallback callback)
    : format_(format), callback_(std::move(callback)) {}

std::unique_ptr<AudioOutput> AudioOutput::newOutput(const AudioStreamFormat& format, OutputCallback callback,
                                                    int* status) {
    // Status stays 0 when the device cannot be opened, because the null output counts as success;
    // deviceStatus_ carries that error instead.
    if (status) *status = 0;
    if (!isPlayable(format)) {
        if (status) *status = paSampleFormatNotSupported;
        return nullptr;
    }
    std::unique_ptr<AudioOutput> out(new AudioOutput(format, std::move(callback)));

    // Tested first so that the Null backend never initialises PortAudio.
    if (g_backend.load() == Backend::Null) {
        out->deviceStatus_ = paDeviceUnavailable;
    } else if (PaError init = portAudioInit(); init != paNoError) {
        out->deviceStatus_ = init;
    } else if (Pa_GetDefaultOutputDevice() == paNoDevice) {
        out->deviceStatus_ = paDeviceUnavailable;
    } else {
        PaStream* stream = nullptr;
        PaSampleFormat sampleFormat =
            (format.formatFlags & AudioFormatFlag_IsFloat) ? paFloat32 : paInt16;
        // Passing no stream callback selects PortAudio's blocking mode, which the worker's
        // Pa_WriteStream calls depend on.
        PaError err = Pa_OpenDefaultStream(&stream, 0, static_cast<int>(format.channelsPerFrame), sampleFormat,
                                           format.sampleRate, paFramesPerBufferUnspecified, nullptr, nullptr);
        if (err == paNoError)
            out->stream_ = stream;
        else
            out->deviceStatus_ = err;
    }

    // Started last: the worker reads stream_ without a lock, so it must be settled before the
    // thread exists.
    out->worker_ = std::thread([o = out.get()] {
        setCurrentThreadName("AudioOutput");
        o->workLoop();
    });
    return out;
}

// The order matters: stop() aborts a blocking write, quitting_ ends the loop, and the stream is
// closed only after the join, when the worker can no longer use it. Must not run on the worker
// thread, which cannot join itself.
AudioOutput::~AudioOutput() {
    stop();
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (stream_) Pa_CloseStream(static_cast<PaStream*>(stream_));
}

void AudioOutput::addRunningListener(RunningListener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

int AudioOutput::getStreamFormat(AudioStreamFormat* out) const {
    if (!out) return paBadBufferPtr;
    *out = format_;
    return 0;
}

int AudioOutput::setVolume(float volume) {
    if (volume < 0.0f || volume > 1.0f) return paInvalidFlag;
    volume_ = volume;
    return 0;
}

// The output owns the buffer until its own destruction; the caller gets a plain pointer, which
// stays valid when buffers_ grows because only the unique_ptrs move. dataSize starts at 0, so the
// caller must set it before enqueueing.
int AudioOutput::allocateBuffer(uint32_t bytes, AudioOutputBuffer** out) {
    if (!out || bytes == 0) return paBadBufferPtr;
    auto buffer = std::make_unique<AudioOutputBuffer>();
    buffer->data.assign(bytes, 0);
    *out = buffer.get();
    std::lock_guard lock(mutex_);
    buffers_.push_back(std::move(buffer));
    return 0;
}

int AudioOutput::enqueueBuffer(AudioOutputBuffer* buffer) {
    if (!buffer || buffer->dataSize > buffer->data.size()) return paBadBufferPtr;
    {
        std::lock_guard lock(mutex_);
        bool ours = std::any_of(buffers_.begin(), buffers_.end(), [&](auto& b) { return b.get() == buffer; });
        if (!ours) return paBadBufferPtr;
        // From here until the callback returns the buffer, the worker reads its contents without a
        // lock, so the caller must leave it alone.
        queued_.push_back(buffer);
    }
    cv_.notify_all();
    return 0;
}

int AudioOutput::start() {
    {
        std::lock_guard lock(mutex_);
        if (started_) return 0;
        if (stream_) {
            PaError err = Pa_StartStream(static_cast<PaStream*>(stream_));
            if (err != paNoError) return err;
        }
        // Set only once the stream runs, so after a failed start the worker stays asleep and
        // start() can be called again.
        started_ = true;
    }
    cv_.notify_all();
    // Called after the lock is released, because setRunning() takes the same mutex.
    setRunning(true);
    return 0;
}

int AudioOutput::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!started_) return 0;
        // Cleared before the abort, so that the worker finds the output stopped when its write
        // returns and keeps the buffer.
        started_ = false;
    }
    cv_.notify_all();
    // The worker may be inside a blocking write; abort makes it return.
    if (stream_) Pa_AbortStream(static_cast<PaStream*>(stream_));
    setRunning(false);
    return 0;
}

int AudioOutput::getIsRunning(uint32_t* running) const {
    if (!running) return paBadBufferPtr;
    *running = running_.load() ? 1 : 0;
    return 0;
}

void AudioOutput::setRunning(bool running) {
    // The exchange yields the previous state, so listeners hear of real changes only.
    if (running_.exchange(running) == running) return;
    std::vector<RunningListener> copy;
    {
        std::lock_guard lock(mutex_);
        // Calling a copy without the lock lets a listener add listeners or call start() and stop()
        // without deadlock.
        copy = listeners_;
    }
    for (auto& l : copy) l(this);
}

void AudioOutput::workLoop() {
    using clock = std::chrono::steady_clock;
    auto nextDue = clock::now();
    std::vector<uint8_t> scaled;
    for (;;) {
        AudioOutputBuffer* buffer = nullptr;
        {
            std::unique_lock lock(mutex_);
            // Buffers may be queued before start(); they wait here until started_ is set.
            cv_.wait(lock, [&] { return quitting_ || (started_ && !queued_.empty()); });
            if (quitting_) return;
            buffer = queued_.front();
            queued_.pop_front();
        }
        const uint8_t* data = buffer->data.data();
        const size_t size = buffer->dataSize;
        const float vol = volume_.load();
        if (vol != 1.0f && size > 0) {
            // Scaling works on a copy, because a buffer requeued after a stop would otherwise be
            // scaled twice.
            scaled.assign(data, data + size);
            if (format_.formatFlags & AudioFormatFlag_IsFloat) {
                auto* s = reinterpret_cast<float*>(scaled.data());
                for (size_t i = 0; i < size / 4; ++i) s[i] *= vol;
            } else {
                auto* s = reinterpret_cast<int16_t*>(scaled.data());
                for (size_t i = 0; i < size / 2; ++i) s[i] = static_cast<int16_t>(s[i] * vol);
            }
            data = scaled.data();
        }
        // Rounds down to whole frames: 10 bytes at 4 bytes per frame give 2 frames.
        const unsigned long frames = format_.bytesPerFrame ? size / format_.bytesPerFrame : 0;
        if (stream_) {
            if (frames > 0) Pa_WriteStream(static_cast<PaStream*>(stream_), data, frames);
        } else {
            // Null output: keep the pace a device would.
            auto duration = std::chrono::duration_cast<clock::duration>(
                std::chrono::duration<double>(frames / format_.sampleRate));
            auto now = clock::now();
            // After an idle spell the due time lies in the past; without this, the next buffer
            // would be consumed at once. 4410 frames at 44100 Hz then take 100 ms from now.
            if (nextDue < now) nextDue = now;
            nextDue += duration;
            std::unique_lock lock(mutex_);
            // Only quitting_ ends this wait early. A stop() takes effect at the started_ check
            // below, once the time has passed.
            cv_.wait_until(lock, nextDue, [&] { return quitting_; });
            if (quitting_) return;
        }
        {
            std::lock_guard lock(tapMutex());
            if (tap()) tap()(data, size);
        }
        {
            std::lock_guard lock(mutex_);
            if (!started_) {
                // Stopped while playing: the buffer waits for the next start.
                queued_.push_front(buffer);
                continue;
            }
        }
        if (callback_) callback_(this, buffer);
    }
}
