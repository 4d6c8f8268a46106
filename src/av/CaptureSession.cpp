// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/CaptureSession.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "av/SoundLibraries.h"
#include "platform/SysLog.h"

namespace {

// Carries video frames and microphone blocks from their sources to the outputs of a session, and
// applies camera settings in batches. Starting a session builds a source for its inputs; sources
// call back through weak pointers, so a late callback finds no session instead of a destroyed one.
// Each sample goes to a copy of the output list taken under the session's mutex, and is delivered
// with that mutex released. Data outputs pass samples on to the delegate's queue, while photo
// outputs answer the requests waiting for a frame. Teardown moves the sources out under the lock
// and ends them afterwards.
bool portAudioReady() {
    // Initialised once for the process, as the sound output does.
    routeSoundLibraryMessages();
    // The result of the first call is kept for the whole process, so a failed initialisation is
    // not tried again.
    static const PaError status = Pa_Initialize();
    return status == paNoError;
}

constexpr double kFakeToneHz = 440.0;
// How far a microphone's counted block times may drift from the host clock.
constexpr std::chrono::milliseconds kMicrophoneClockTolerance{100};

}  // namespace

// --- data outputs -----------------------------------------------------------

void CaptureDataOutput::setSampleBufferDelegate(CaptureOutputSampleBufferDelegate* delegate, SerialQueue* queue) {
    std::lock_guard l(mutex_);
    delegate_ = delegate;
    // The queue goes when the delegate goes, so deliver and drain can take either one missing to
    // mean that nobody listens.
    queue_ = delegate ? queue : nullptr;
    if (delegate_) return;
    // A drain still queued finds nothing; the next delegate's first frame schedules its own.
    waiting_.clear();
    scheduled_ = false;
}

// Under mutex_, with a queue: the next run of drain.
void CaptureDataOutput::scheduleDrain() {
    // While this flag is set, deliver only adds to waiting_ and posts nothing more; drain clears
    // it when it takes the last frame.
    scheduled_ = true;
    std::weak_ptr<CaptureOutput> weak = weak_from_this();
    queue_->async([weak] {
        if (auto self = std::static_pointer_cast<CaptureDataOutput>(weak.lock())) self->drain();
    });
}

// Outputs that coalesce share one drain over a bounded list, so a slow delegate loses old frames.
// The others post one block per sample and drop none for being late.
void CaptureDataOutput::deliver(const SampleBufferPtr& sample) {
    std::weak_ptr<CaptureOutput> weak = weak_from_this();
    std::lock_guard l(mutex_);
    if (!delegate_ || !queue_) return;
    if (coalesces()) {
        // Frames wait in order; one later than that makes the oldest waiting frame go.
        waiting_.push_back(sample);
        // If the limit were 2, with A and B waiting, the arrival of C would drop A and leave B and
        // C.
        while (waiting_.size() > kLateVideoFrames) {
            waiting_.pop_front();
            ++discarded_;
        }
        if (!scheduled_) scheduleDrain();
        return;
    }
    // The block owns the sample but holds the output weakly, so samples still queued do not keep
    // an abandoned output alive.
    queue_->async([weak, sample] {
        auto self = std::static_pointer_cast<CaptureDataOutput>(weak.lock());
        if (!self) return;
        CaptureOutputSampleBufferDelegate* delegate;
        {
            // The delegate is read when the block runs, not when it was posted, so a sample queued
            // before the delegate was cleared is dropped. The lock ends before the callback, which
            // may therefore call setSampleBufferDelegate itself.
            std::lock_guard l(self->mutex_);
            delegate = self->delegate_;
        }
        if (delegate)
            delegate->captureOutputDidOutputSampleBufferFromConnection(
                self.get(), sample, self->connectionWithMediaType(self->mediaType()));
    });
}

// One frame a run, so that whatever else the delegate's queue has to do comes between frames.
void CaptureDataOutput::drain() {
    SampleBufferPtr sample;
    CaptureOutputSampleBufferDelegate* delegate;
    bool more = false;
    {
        std::lock_guard l(mutex_);
        delegate = delegate_;
        if (!waiting_.empty() && delegate) {
            sample = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // With A and B waiting, this run takes A and leaves scheduled_ set, so frames arriving
        // during the callback post no second drain. The next run takes B and clears the flag
        // before delivering it, so a frame that arrives during that callback schedules its own
        // run.
        more = sample && !waiting_.empty();
        if (!more) scheduled_ = false;
    }
    if (sample)
        delegate->captureOutputDidOutputSampleBufferFromConnection(this, sample, connectionWithMediaType(mediaType()));
    if (!more) return;
    std::lock_guard l(mutex_);
    // The callback ran without the lock and may have removed the delegate. The remaining frames
    // are then dropped and the flag cleared, so that a later delegate can start afresh.
    if (!queue_ || !delegate_) {
        waiting_.clear();
        scheduled_ = false;
        return;
    }
    // Posts to the queue_ of this moment, so a queue exchanged during the callback already gets
    // the next frame.
    scheduleDrain();
}

std::shared_ptr<CaptureVideoDataOutput> CaptureVideoDataOutput::make() {
    // Outputs have to be owned by a shared_ptr: deliver takes weak_from_this, which would be empty
    // otherwise, and the queued blocks would do nothing.
    return std::shared_ptr<CaptureVideoDataOutput>(new CaptureVideoDataOutput);
}
std::shared_ptr<CaptureAudioDataOutput> CaptureAudioDataOutput::make() {
    return std::shared_ptr<CaptureAudioDataOutput>(new CaptureAudioDataOutput);
}
std::shared_ptr<CapturePhotoOutput> CapturePhotoOutput::make() {
    return std::shared_ptr<CapturePhotoOutput>(new CapturePhotoOutput);
}

// Null until the first frame has been delivered.
SampleBufferPtr CapturePhotoOutput::latestFrame() const {
    std::lock_guard l(mutex_);
    return latest_;
}

void CapturePhotoOutput::deliver(const SampleBufferPtr& sample) {
    std::vector<std::shared_ptr<Request>> answered;
    {
        // Swapping the list out lets one frame answer all requests made so far, while later ones
        // wait for the next frame. mutex_ is released before a request's own mutex is taken; wait
        // keeps the two apart as well, so they cannot deadlock.
        std::lock_guard l(mutex_);
        latest_ = sample;
        answered.swap(pending_);
    }
    for (const auto& r : answered) {
        std::lock_guard l(r->mutex);
        // The request may have timed out after the swap but before this point; whoever sets
        // answered first decides the result.
        if (r->answered) continue;
        r->answered = true;
        r->photo.frame = sample;
        r->cv.notify_all();
    }
}

// Works like deliver, but wakes the waiting callers with an error text, so they need not sit out
// their timeout.
void CapturePhotoOutput::failPendingRequests(const QString& reason) {
    std::vector<std::shared_ptr<Request>> failed;
    {
        std::lock_guard l(mutex_);
        failed.swap(pending_);
    }
    for (const auto& r : failed) {
        std::lock_guard l(r->mutex);
        if (r->answered) continue;
        r->answered = true;
        r->photo.error = reason;
        r->cv.notify_all();
    }
}

// Registering is separate from waiting, so a frame that arrives between the two is stored in the
// request and wait returns it at once.
std::shared_ptr<CapturePhotoOutput::Request> CapturePhotoOutput::enqueue() {
    auto r = std::make_shared<Request>();
    std::lock_guard l(mutex_);
    pending_.push_back(r);
    return r;
}

CapturePhotoOutput::Photo CapturePhotoOutput::wait(const std::shared_ptr<Request>& r,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock l(r->mutex);
    // wait_for returns the last value of the predicate, so spurious wake-ups are ignored and an
    // answer that comes right at the deadline still counts.
    if (!r->cv.wait_for(l, timeout, [&] { return r->answered; })) {
        // Claims the request, so that a deliver which has already swapped it out of pending_
        // leaves it alone. After that nobody else writes to photo, which is why it can be read
        // below without the request's mutex.
        r->answered = true;
        r->photo.error = QStringLiteral("no frame arrived within %1 ms").arg(timeout.count());
        l.unlock();
        std::lock_guard ol(mutex_);
        std::erase(pending_, r);
        return r->photo;
    }
    return r->photo;
}

// Blocks the caller for up to the timeout, so it must not run on the thread that brings the
// frames.
CapturePhotoOutput::Photo CapturePhotoOutput::capturePhoto(std::chrono::milliseconds timeout) {
    return wait(enqueue(), timeout);
}

void CapturePhotoOutput::capturePhotoAsync(PhotoCompletion completion, std::chrono::milliseconds timeout) {
    // Registered on the caller's thread, so a frame that arrives before the new thread is running
    // still answers the request. The strong self keeps the output alive until the completion,
    // which runs on that new thread, has returned.
    auto r = enqueue();
    auto self = std::static_pointer_cast<CapturePhotoOutput>(shared_from_this());
    startNamedThread("CapturePhotoOutput", [self, r, timeout, completion = std::move(completion)] {
        const Photo photo = self->wait(r, timeout);
        if (completion) completion(photo);
    });
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(const CaptureDevicePtr& device) {
    if (!device || !device->isConnected()) return nullptr;
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(device));
}

// --- the session's links to its sources --------------------------------------

class CaptureSession::VideoSink : public VideoStreamSink {
public:
    // The session owns its sink, so a strong pointer back would keep both alive for ever. The
    // callbacks hold the session only while they run.
    explicit VideoSink(std::weak_ptr<CaptureSession> s) : session_(std::move(s)) {}
    void videoStreamDidOutput(const SampleBufferPtr& sample) override {
        if (auto s = session_.lock()) s->videoFrame(sample);
    }
    void videoStreamDidFail(int code) override {
        if (auto s = session_.lock()) s->runtimeError(code);
    }

private:
    std::weak_ptr<CaptureSession> session_;
};

// One microphone stream, read on the session's own thread.
class CaptureSession::Microphone {
public:
    // Nothing is opened here. start returns false when the stream cannot be opened or started, and
    // the destructor stops whatever is running.
    Microphone(CaptureDevicePtr device, std::weak_ptr<CaptureSession> session)
        : device_(std::move(device)), session_(std::move(session)) {}
    ~Microphone() { stop(); }

    bool start() {
        // A missing rate becomes 48000, and the channel count is forced to 1 or 2: 0 gives 1, 8
        // gives 2.
        rate_ = device_->audioSampleRate > 0 ? int(device_->audioSampleRate) : 48000;
        channels_ = std::clamp(device_->audioChannels, 1, 2);
        if (!device_->isFake) {
            // The order matters: the library must be initialised before devices are counted. The
            // index dates from enumeration, so it is checked against the present count; a negative
            // count, which reports an error, fails the check too.
            if (!portAudioReady() || device_->portAudioIndex < 0 ||
                device_->portAudioIndex >= Pa_GetDeviceCount())
                return false;
            PaStreamParameters in{};
            in.device = device_->portAudioIndex;
            in.channelCount = channels_;
            in.sampleFormat = paInt16;
            const PaDeviceInfo* info = Pa_GetDeviceInfo(in.device);
            in.suggestedLatency = info ? info->defaultLowInputLatency : 0.05;
            // No callback is passed, which opens the stream for blocking reads; run fetches the
            // blocks with Pa_ReadStream.
            if (Pa_OpenStream(&stream_, &in, nullptr, rate_, kFakeMicrophoneBlockFrames, paClipOff, nullptr,
                              nullptr) != paNoError) {
                SysLogf("<* capture: cannot open microphone %s *>", device_->localizedName.toUtf8().constData());
                stream_ = nullptr;
                return false;
            }
            // The stream is already open at this point, so a failed start has to close it.
            if (Pa_StartStream(stream_) != paNoError) {
                Pa_CloseStream(stream_);
                stream_ = nullptr;
                return false;
            }
        }
        // Must be set before the thread exists, because run leaves its loop as soon as it reads
        // false.
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() {
        // The flag comes first so that run ends after its current block. The stream is closed only
        // after the join, because run reads from it until then. A second call finds nothing left
        // to do, so the destructor can call this after an explicit stop.
        running_ = false;
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id())
                thread_.detach();
            else
                thread_.join();
        }
        if (stream_) {
            Pa_StopStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
    }

private:
    void run() {
        setCurrentThreadName("CaptureMicrophone");
        int64_t framesDone = 0;
        const auto started = std::chrono::steady_clock::now();
        // Calculated in 64 bits because the product exceeds 32: a block of 480 frames at 48000 Hz
        // would give 480 * 1000000000 / 48000 = 10000000 ns, or 10 ms.
        const auto blockLength = std::chrono::nanoseconds(int64_t(kFakeMicrophoneBlockFrames) * 1000000000 / rate_);
        // Blocks are stamped on the host's monotonic clock, counted on from
        // the first block's capture so that their times stay evenly spaced;
        // a card whose clock wanders from the host's is caught up.
        std::chrono::steady_clock::time_point anchor = started;
        int64_t anchorFrames = 0;
        // A fake counts from the thread's start. A real stream takes its anchor from the first
        // block that is read.
        bool anchored = !stream_;
        while (running_) {
            auto sample = std::make_shared<SampleBuffer>();
            sample->mediaType = MediaType::Audio;
            sample->sampleRate = rate_;
            sample->channels = channels_;
            sample->samples.resize(size_t(kFakeMicrophoneBlockFrames) * channels_);
            if (stream_) {
                const PaError err = Pa_ReadStream(stream_, sample->samples.data(), kFakeMicrophoneBlockFrames);
                // An overflow means that input was lost before this read, but the buffer is still
                // filled, so recording goes on.
                if (err != paNoError && err != paInputOverflowed) {
                    if (!running_) break;
                    SysLogf("<* capture: microphone read failed (%s) *>", Pa_GetErrorText(err));
                    // Reported from another thread: the session's stop waits for this one.
                    std::thread([w = session_] {
                        // Holds a copy of the weak pointer and not this, since the Microphone may
                        // be gone by the time the thread runs.
                        if (auto s = w.lock()) s->runtimeError(kCaptureErrorDeviceWasDisconnected);
                    }).detach();
                    break;
                }
            } else {
                // A fake that a test unplugged goes away like a card that is pulled.
                if (!device_->isConnected()) {
                    std::thread([w = session_] {
                        if (auto s = w.lock()) s->runtimeError(kCaptureErrorDeviceWasDisconnected);
                    }).detach();
                    break;
                }
                // Fake microphone: a tone, paced like a real one.
                for (int i = 0; i < kFakeMicrophoneBlockFrames; ++i) {
                    // Time comes from the running frame count, so the sine continues without a
                    // jump from block to block.
                    const double t = double(framesDone + i) / rate_;
                    const auto v = int16_t(std::lround(8000.0 * std::sin(2 * M_PI * kFakeToneHz * t)));
                    // Samples are interleaved: with two channels, frame 3 fills elements 6 and 7
                    // with the same value.
                    for (int c = 0; c < channels_; ++c) sample->samples[size_t(i * channels_ + c)] = v;
                }
                // The deadline is worked out from the start and the total frame count, so a late
                // wake-up is made up in the next block and does not add up.
                const auto due = started + std::chrono::microseconds(
                                               (framesDone + kFakeMicrophoneBlockFrames) * 1000000 / rate_);
                std::this_thread::sleep_until(due);
                if (!running_) break;
            }
            // The read returns when the block is complete, so its first frame lies about one block
            // length back.
            const auto captured = std::chrono::steady_clock::now() - blockLength;
            auto counted = anchor + std::chrono::nanoseconds((framesDone - anchorFrames) * 1000000000 / rate_);
            // At 48000 Hz, 48000 frames after the anchor, counted is the anchor plus 1 s. A block
            // captured at 1.05 s keeps the counted time; one at 1.15 s is 150 ms off, beyond the
            // tolerance of 100 ms, and becomes the new anchor. Fakes have no stream and keep their
            // first anchor.
            if (!anchored || (stream_ && std::chrono::abs(captured - counted) > kMicrophoneClockTolerance)) {
                anchor = counted = captured;
                anchorFrames = framesDone;
                anchored = true;
            }
            sample->presentationTimeStamp = hostTimeOf(counted);
            sample->decodeTimeStamp = sample->presentationTimeStamp;
            sample->duration = MediaTime::make(kFakeMicrophoneBlockFrames, rate_);
            framesDone += kFakeMicrophoneBlockFrames;
            if (auto s = session_.lock()) s->audioSamples(sample);
        }
    }

    CaptureDevicePtr device_;
    std::weak_ptr<CaptureSession> session_;
    // Null for a fake; run chooses between reading and generating by this.
    PaStream* stream_ = nullptr;
    int rate_ = 48000, channels_ = 1;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// --- session ------------------------------------------------------------------

std::shared_ptr<CaptureSession> CaptureSession::make() { return std::shared_ptr<CaptureSession>(new CaptureSession); }

CaptureSession::~CaptureSession() {
    Detached gone;
    {
        std::lock_guard l(mutex_);
        // The weak pointers to this session have expired by now, so callbacks that still arrive do
        // nothing.
        gone = detachLocked();
    }
    gone.release();
}

bool CaptureSession::canSetSessionPreset(const QString& preset) const { return preset == kCaptureSessionPresetHigh; }

// A session takes one input per media type, and a screen input counts as video.
bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
    if (!input) return false;
    std::lock_guard l(mutex_);
    if (screenInput_ && input->mediaType() == MediaType::Video) return false;
    for (const auto& i : inputs_)
        if (i == input || i->mediaType() == input->mediaType()) return false;
    return true;
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    // canAddInput locks mutex_ itself, so it has to be called before the lock is taken here.
    if (!canAddInput(input)) return;
    std::lock_guard l(mutex_);
    inputs_.push_back(input);
    // A running session starts the source at once; otherwise startRunning does it later.
    if (running_) wireInputLocked(input);
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    Detached gone;
    {
        std::lock_guard l(mutex_);
        // Without this check, removing an input that was never added would stop the source of
        // another input of the same type.
        if (!input || std::find(inputs_.begin(), inputs_.end(), input) == inputs_.end()) return;
        std::erase(inputs_, input);
        if (input->mediaType() == MediaType::Video) {
            gone.stream = std::move(videoStream_);
            gone.sink = std::move(videoSink_);
        } else {
            gone.microphone = std::move(microphone_);
        }
    }
    gone.release();
}

std::shared_ptr<CaptureScreenInput> CaptureScreenInput::make(uint32_t displayID) {
    // An unknown display gives nullptr, which canAddInput rejects.
    if (!ScreenCapture::screenInfo(displayID, nullptr)) return nullptr;
    return std::shared_ptr<CaptureScreenInput>(new CaptureScreenInput(displayID));
}

MediaTime CaptureScreenInput::minFrameDuration() const {
    std::lock_guard l(mutex_);
    return minFrameDuration_;
}

// wireScreenLocked reads this when the capture is built, so a change made while the session runs
// takes effect at the next start. The same holds for replacing the crop region.
void CaptureScreenInput::setMinFrameDuration(MediaTime duration) {
    std::lock_guard l(mutex_);
    minFrameDuration_ = duration;
}

void CaptureScreenInput::setCropRegion(std::shared_ptr<ScreenRegion> region) {
    std::lock_guard l(mutex_);
    cropRegion_ = std::move(region);
}

std::shared_ptr<ScreenRegion> CaptureScreenInput::cropRegion() const {
    std::lock_guard l(mutex_);
    return cropRegion_;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureScreenInput>& input) const {
    if (!input) return false;
    std::lock_guard l(mutex_);
    if (screenInput_) return false;
    for (const auto& i : inputs_)
        if (i->mediaType() == MediaType::Video) return false;
    return true;
}

void CaptureSession::addInput(const std::shared_ptr<CaptureScreenInput>& input) {
    if (!canAddInput(input)) return;
    std::lock_guard l(mutex_);
    screenInput_ = input;
    if (running_) wireScreenLocked();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureScreenInput>& input) {
    Detached gone;
    {
        std::lock_guard l(mutex_);
        if (!input || input != screenInput_) return;
        screenInput_.reset();
        gone.screen = std::move(screenCapture_);
    }
    gone.release();
}

std::shared_ptr<CaptureScreenInput> CaptureSession::screenInput() const {
    std::lock_guard l(mutex_);
    return screenInput_;
}

// Called with mutex_ held and screenInput_ set. The settings go in before start, so the first
// frame already follows them.
void CaptureSession::wireScreenLocked() {
    screenCapture_ = std::make_unique<ScreenCapture>(screenInput_->displayID());
    screenCapture_->setMinFrameDuration(screenInput_->minFrameDuration());
    screenCapture_->setRegion(screenInput_->cropRegion());
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    // The session owns the capture, so a strong pointer in the callback would form a cycle.
    screenCapture_->start([weak](const SampleBufferPtr& sample) {
        if (auto s = weak.lock()) s->videoFrame(sample);
    });
}

void CaptureSession::wireInputLocked(const std::shared_ptr<CaptureDeviceInput>& input) {
    if (input->mediaType() == MediaType::Video) {
        videoStream_ = VideoStream::forDevice(input->device());
        // The sink is kept in the session because release needs its address to unregister it from
        // the stream.
        videoSink_ = std::make_shared<VideoSink>(weak_from_this());
        if (videoStream_) videoStream_->addSink(videoSink_);
    } else {
        microphone_ = std::make_unique<Microphone>(input->device(), weak_from_this());
        // A microphone that fails to start is discarded, and the session carries on without sound.
        if (!microphone_->start()) microphone_.reset();
    }
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const {
    if (!output) return false;
    std::lock_guard l(mutex_);
    for (const auto& o : outputs_)
        if (o == output) return false;
    return true;
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output) {
    if (!canAddOutput(output)) return;
    std::lock_guard l(mutex_);
    // Outputs need no wiring: the next frame reads the list again.
    outputs_.push_back(output);
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output) {
    std::lock_guard l(mutex_);
    // A frame already being handed out uses its own copy of the list, so it may still reach the
    // output after this returns.
    std::erase(outputs_, output);
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
    std::lock_guard l(mutex_);
    return inputs_;
}
std::vector<std::shared_ptr<CaptureOutput>> CaptureSession::outputs() const {
    std::lock_guard l(mutex_);
    return outputs_;
}

void CaptureSession::startRunning() {
    std::lock_guard l(mutex_);
    // A second start would otherwise replace the sources that are running.
    if (running_) return;
    lastError_ = 0;
    // Set before the sources start, because videoFrame and audioSamples drop whatever arrives
    // while it is false.
    running_ = true;
    for (const auto& input : inputs_) wireInputLocked(input);
    if (screenInput_) wireScreenLocked();
}

void CaptureSession::stopRunning() {
    Detached gone;
    {
        std::lock_guard l(mutex_);
        running_ = false;
        gone = detachLocked();
    }
    gone.release();
    // Comes after the sources have been released, and with mutex_ free, since failPendingStills
    // locks it to copy the outputs.
    failPendingStills(QStringLiteral("the capture session stopped"));
}

void CaptureSession::failPendingStills(const QString& reason) {
    for (const auto& o : outputs())
        if (auto p = std::dynamic_pointer_cast<CapturePhotoOutput>(o)) p->failPendingRequests(reason);
}

// Called with mutex_ held. Moving leaves the members null, so when stopRunning and runtimeError
// meet, one gets the sources and the other gets nothing to release.
CaptureSession::Detached CaptureSession::detachLocked() {
    Detached d;
    d.stream = std::move(videoStream_);
    d.sink = std::move(videoSink_);
    d.microphone = std::move(microphone_);
    d.screen = std::move(screenCapture_);
    return d;
}

// Streams are stopped outside the session's lock: their threads may be
// waiting for it to hand over a frame.
void CaptureSession::Detached::release() {
    // The sink is unregistered while both objects still exist; only then are the references
    // dropped.
    if (stream && sink) stream->removeSink(sink.get());
    stream.reset();
    sink.reset();
    microphone.reset();
    screen.reset();
}

void CaptureSession::videoFrame(const SampleBufferPtr& sample) {
    if (!running_) return;
    std::vector<std::shared_ptr<CaptureOutput>> outs;
    {
        std::lock_guard l(mutex_);
        // Delivery works on a copy, so an output can take its own locks, and the list can change,
        // while frames are handed out.
        outs = outputs_;
    }
    for (const auto& o : outs) {
        if (auto v = std::dynamic_pointer_cast<CaptureVideoDataOutput>(o))
            v->deliver(sample);
        else if (auto p = std::dynamic_pointer_cast<CapturePhotoOutput>(o))
            p->deliver(sample);
    }
}

void CaptureSession::audioSamples(const SampleBufferPtr& sample) {
    if (!running_) return;
    std::vector<std::shared_ptr<CaptureOutput>> outs;
    {
        std::lock_guard l(mutex_);
        outs = outputs_;
    }
    for (const auto& o : outs)
        if (auto a = std::dynamic_pointer_cast<CaptureAudioDataOutput>(o)) a->deliver(sample);
}

void CaptureSession::runtimeError(int code) {
    Detached gone;
    {
        std::lock_guard l(mutex_);
        // Several sources may fail together; the first turns running_ off and the rest return
        // here, so one run posts one notification.
        if (!running_) return;
        running_ = false;
        lastError_ = code;
        gone = detachLocked();
    }
    gone.release();
    failPendingStills(QStringLiteral("the camera stopped (error %1)").arg(code));
    // Posted last, so an observer finds the session stopped, the error code stored and mutex_
    // free. The notification carries the code as decimal text.
    NotificationCenter::defaultCenter().post(kCaptureSessionRuntimeErrorNotification, std::to_string(code));
}

// --- device configuration -------------------------------------------------------

namespace CaptureDeviceConfiguration {
namespace {
// Settings collected for one device between lock and unlock; dirty means that at least one setter
// was called.
struct Pending {
    CaptureDeviceFormatPtr format;
    MediaTime minFD, maxFD;
    bool dirty = false;
};
std::mutex& pendingMutex() {
    static std::mutex m;
    return m;
}
std::map<const CaptureDevice*, Pending>& pendings() {
    static std::map<const CaptureDevice*, Pending> p;
    return p;
}
// Needs pendingMutex held and a device that is not null. Until the first change it copies the
// stream's current values, so a caller that sets only the minimum duration leaves format and
// maximum as they are. Once dirty, the collected values are kept, so a duration set after a format
// does not bring the old format back.
Pending& pendingFor(const CaptureDevicePtr& d) {
    auto& p = pendings()[d.get()];
    if (!p.dirty) {
        auto s = VideoStream::forDevice(d);
        p.format = s->activeFormat();
        p.minFD = s->activeMinFrameDuration();
        p.maxFD = s->activeMaxFrameDuration();
    }
    return p;
}
}  // namespace

bool lockForConfiguration(const CaptureDevicePtr& device) {
    if (!device) return false;
    return VideoStream::forDevice(device)->lockForConfiguration();
}

void unlockForConfiguration(const CaptureDevicePtr& device) {
    if (!device) return;
    auto stream = VideoStream::forDevice(device);
    Pending p;
    {
        std::lock_guard l(pendingMutex());
        auto it = pendings().find(device.get());
        if (it != pendings().end()) {
            // Copied out and erased, so that configure runs without pendingMutex and the next
            // configuration begins with fresh values.
            p = it->second;
            pendings().erase(it);
        }
    }
    // All changes of one configuration take effect together.
    if (p.dirty) stream->configure(p.format, p.minFD, p.maxFD);
    // Released after configure, so the collected changes are applied while the device is still
    // locked.
    stream->unlockForConfiguration();
}

void setActiveFormat(const CaptureDevicePtr& device, const CaptureDeviceFormatPtr& format) {
    if (!device) return;
    std::lock_guard l(pendingMutex());
    Pending& p = pendingFor(device);
    p.format = format;
    // A new format starts at its own frame rate until one is set.
    p.minFD = format ? format->minFrameDuration() : MediaTime{};
    p.maxFD = format ? format->maxFrameDuration() : MediaTime{};
    p.dirty = true;
}

void setActiveVideoMinFrameDuration(const CaptureDevicePtr& device, MediaTime duration) {
    if (!device) return;
    std::lock_guard l(pendingMutex());
    Pending& p = pendingFor(device);
    // The shortest frame duration is the upper limit of the rate: 1/30 s allows at most 30 fps.
    p.minFD = duration;
    p.dirty = true;
}

void setActiveVideoMaxFrameDuration(const CaptureDevicePtr& device, MediaTime duration) {
    if (!device) return;
    std::lock_guard l(pendingMutex());
    Pending& p = pendingFor(device);
    p.maxFD = duration;
    p.dirty = true;
}

// Reports what the stream uses now; a format set during a configuration shows up here only after
// unlockForConfiguration.
CaptureDeviceFormatPtr activeFormat(const CaptureDevicePtr& device) {
    return device ? VideoStream::forDevice(device)->activeFormat() : nullptr;
}

MediaTime activeVideoMinFrameDuration(const CaptureDevicePtr& device) {
    return device ? VideoStream::forDevice(device)->activeMinFrameDuration() : MediaTime{};
}

}  // namespace CaptureDeviceConfiguration
