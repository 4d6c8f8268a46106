// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/AssetWriter.h"

// The writer is a queue in front of three stages: the video encoder (whose
// conversion runs on the appender's thread), the sound encoder and the movie
// file. The queue, the inputs and the status live here; the writer's thread
// hands each queued picture or sound block to its stage.

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "platform/Dispatch.h"
#include "av/MovieFile.h"
#include "av/SoundEncoder.h"
#include "platform/SysLog.h"
#include "av/SwsPicture.h"
#include "av/VideoEncoder.h"

namespace {

constexpr AVRational kVideoTimeBase{1, VideoEncoder::kTimeScale};
// Frames and sound blocks that may wait for the encoder. A real-time input
// holds 48 MB of converted pictures, at least 16 and at most 30 of them: in
// its first second, while it first touches its own buffers, the encoder falls
// a dozen 4K pictures behind before it catches up. A fast camera is kept up
// with by the encoder's faster steps, which begin at a quarter of the queue,
// not by a longer one: each 1080p picture waiting is 3 MB more for the
// recording, and sixteen of them are a quarter second of 1080p60. An input
// that waits for room gains nothing from more than a few, which are still in
// the cache when the encoder reads them.
constexpr size_t kRealTimeVideoQueueCapacity = 30;
constexpr size_t kRealTimeVideoQueueMinimum = 16;
constexpr size_t kRealTimeVideoQueueBytes = size_t(48) << 20;
constexpr size_t kVideoQueueCapacity = 8;
// Never more than this (sixteen 4K pictures), however few that makes it.
constexpr size_t kRealTimeVideoQueueMostBytes = size_t(200) << 20;
constexpr size_t kAudioQueueCapacity = 64;
// Sound is never dropped for pictures: a block costs next to nothing to keep
// and to encode, and the pictures' queue bounds how far the writer falls
// behind. Only a writer that stopped altogether (a hung disk) meets this
// bound, which is more than half a minute of sound in blocks of any size.
constexpr size_t kRealTimeAudioQueueCapacity = 4096;

struct WriterHold {
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    void waitWhileHeld() {
        std::unique_lock l(mutex);
        cv.wait(l, [&] { return !held; });
    }
};
WriterHold& writerHold() {
    static WriterHold h;
    return h;
}

}  // namespace

struct AssetWriterInput::Shared {
    QString path;
    AssetFileType type = AssetFileType::MPEG4;

    mutable std::mutex mutex;
    std::condition_variable cv;  // queue changes and status changes
    AssetWriter::Status status = AssetWriter::Status::Unknown;
    QString error;
    bool finishing = false;
    bool cancelled = false;

    struct Item {
        enum Kind { Video, Audio, Finish } kind = Video;
        AVFramePtr frame;       // video: converted, with pts in kVideoTimeBase
        int64_t duration = -1;  // video: in kVideoTimeBase, -1 unknown
        SampleBufferPtr audio;  // audio: as handed in
        AssetWriter::Completion completion;
    };
    std::deque<Item> queue;
    size_t queuedVideo = 0, queuedAudio = 0;

    // Inputs
    bool videoRealTime = true, audioRealTime = true;
    size_t realTimeVideoCapacity = kRealTimeVideoQueueCapacity;
    int64_t droppedVideo = 0, droppedAudio = 0;

    // Session
    bool sessionStarted = false;
    MediaTime sessionStart;
    int64_t lastVideoPts = -1;

    // The stages: made with their inputs, opened by startWriting, then the
    // writer thread's (the video encoder's conversion excepted).
    std::unique_ptr<VideoEncoder> video;
    std::unique_ptr<SoundEncoder> sound;
    std::unique_ptr<MovieFile> file;
    std::thread thread;

    ~Shared() { releaseStages(); }

    void fail(const QString& why) {
        std::lock_guard l(mutex);
        if (status == AssetWriter::Status::Writing || status == AssetWriter::Status::Unknown) {
            status = AssetWriter::Status::Failed;
            error = why;
            SysLogf("<* AssetWriter: %s *>", why.toUtf8().constData());
        }
        cv.notify_all();
    }
    bool failed() const {
        std::lock_guard l(mutex);
        return status == AssetWriter::Status::Failed;
    }
    void releaseStages() {
        if (video) video->release();
        if (sound) sound->release();
        if (file) file->release();
    }

    // Under the mutex.
    size_t videoCapacity() const { return videoRealTime ? realTimeVideoCapacity : kVideoQueueCapacity; }
    size_t audioCapacity() const { return audioRealTime ? kRealTimeAudioQueueCapacity : kAudioQueueCapacity; }
    bool open();
    void run();
    void encode(Item& item);
    void finish(AssetWriter::Completion completion);
};

// ---- inputs -------------------------------------------------------------------

void AssetWriterInput::setExpectsMediaDataInRealTime(bool realTime) {
    std::lock_guard l(shared_->mutex);
    (type_ == MediaType::Video ? shared_->videoRealTime : shared_->audioRealTime) = realTime;
}

bool AssetWriterInput::expectsMediaDataInRealTime() const {
    std::lock_guard l(shared_->mutex);
    return type_ == MediaType::Video ? shared_->videoRealTime : shared_->audioRealTime;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
    const Shared& s = *shared_;
    std::lock_guard l(s.mutex);
    if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
    return type_ == MediaType::Video ? s.queuedVideo < s.videoCapacity() : s.queuedAudio < s.audioCapacity();
}

bool AssetWriterInput::takesDecodedAsItIs(const DecodedPicture& picture) const {
    // The encoder is made with the input and its settings never change.
    return type_ == MediaType::Video && shared_->video && shared_->video->takesAsItIs(picture);
}

int64_t AssetWriterInput::droppedSampleCount() const {
    std::lock_guard l(shared_->mutex);
    return type_ == MediaType::Video ? shared_->droppedVideo : shared_->droppedAudio;
}

bool AssetWriterInput::appendSampleBuffer(const SampleBufferPtr& sample) {
    Shared& s = *shared_;
    const bool video = type_ == MediaType::Video;
    if (!sample || (video ? sample->image.empty() && !sample->decoded : sample->samples.empty())) return true;
    {
        std::unique_lock l(s.mutex);
        const size_t capacity = video ? s.videoCapacity() : s.audioCapacity();
        auto& queued = video ? s.queuedVideo : s.queuedAudio;
        const bool realTime = video ? s.videoRealTime : s.audioRealTime;
        if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
        if (queued >= capacity) {
            if (realTime) {
                ++(video ? s.droppedVideo : s.droppedAudio);
                return true;
            }
            s.cv.wait(l, [&] {
                return queued < capacity || s.status != AssetWriter::Status::Writing || s.finishing;
            });
            if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
        }
        if (!s.sessionStarted) {
            // Without a session start the first picture with a time starts the
            // time line; sound and untimed pictures before it are left out.
            if (!video || !sample->presentationTimeStamp.isValid()) return true;
            s.sessionStarted = true;
            s.sessionStart = sample->presentationTimeStamp;
        }
    }

    Shared::Item item;
    if (video) {
        int64_t pts, duration = -1;
        {
            std::lock_guard l(s.mutex);
            const MediaTime& t = sample->presentationTimeStamp;
            if (!t.isValid() || !s.sessionStart.isValid()) return true;
            pts = av_rescale_q(t.value, {1, t.timescale}, kVideoTimeBase) -
                  av_rescale_q(s.sessionStart.value, {1, s.sessionStart.timescale}, kVideoTimeBase);
            // Before the session, or not after the frame before it: left out.
            if (pts < 0 || pts <= s.lastVideoPts) return true;
            s.lastVideoPts = pts;
            if (sample->duration.isValid() && sample->duration.value > 0)
                duration = av_rescale_q(sample->duration.value, {1, sample->duration.timescale}, kVideoTimeBase);
        }
        AVFramePtr frame = sample->decoded ? s.video->convert(*sample->decoded) : s.video->convert(sample->image);
        if (!frame) {
            s.fail("a frame could not be converted");
            return false;
        }
        frame->pts = pts;
        item.kind = Shared::Item::Video;
        item.frame = std::move(frame);
        item.duration = duration;
    } else {
        item.kind = Shared::Item::Audio;
        item.audio = sample;
    }
    std::lock_guard l(s.mutex);
    if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
    ++(video ? s.queuedVideo : s.queuedAudio);
    s.queue.push_back(std::move(item));
    s.cv.notify_all();
    return true;
}

// ---- writer thread ------------------------------------------------------------------

bool AssetWriterInput::Shared::open() {
    QString why;
    bool realTime;
    {
        std::lock_guard l(mutex);
        realTime = videoRealTime;
    }
    const bool ok = file->prepare(&why) && (!video || video->open(*file, realTime, &why)) &&
                    (!sound || sound->open(*file, &why)) && file->open(&why);
    if (!ok) fail(why);
    return ok;
}

void AssetWriterInput::Shared::encode(Item& item) {
    QString why;
    bool ok = true;
    if (item.kind == Item::Video && video) {
        ok = video->encode(std::move(item.frame), item.duration, &why);
    } else if (item.kind == Item::Audio && sound) {
        MediaTime start;
        {
            std::lock_guard l(mutex);
            start = sessionStart;
        }
        // While writing, the sound goes as far as the newest picture.
        const std::optional<int64_t> upTo =
            video ? std::optional<int64_t>(std::max<int64_t>(video->newestPts(), 0)) : std::nullopt;
        ok = sound->encode(*item.audio, start, upTo, &why);
    }
    if (!ok) fail(why);
}

void AssetWriterInput::Shared::finish(AssetWriter::Completion completion) {
    bool ok = !failed();
    QString why;
    if (ok && video && !video->flush(&why)) {
        fail(why);
        ok = false;
    }
    // At the end, the sound goes as far as the last picture lasts.
    if (ok && sound &&
        !sound->flush(video && video->end() >= 0 ? std::optional<int64_t>(video->end()) : std::nullopt, &why)) {
        fail(why);
        ok = false;
    }
    // Even a failed writer ends its file: its complete fragments stay playable.
    if (!file->end(&why) && ok) fail(why);
    file->releaseLock();
    AssetWriter::Status st;
    QString err;
    {
        std::lock_guard l(mutex);
        if (status == AssetWriter::Status::Writing) status = AssetWriter::Status::Completed;
        st = status;
        err = error;
        cv.notify_all();
    }
    releaseStages();
    if (completion) completion(st, err);
}

void AssetWriterInput::Shared::run() {
    setCurrentThreadName("AssetWriter");
    for (;;) {
        writerHold().waitWhileHeld();
        Item item;
        // A real-time input's pictures waiting behind this one, of how many may.
        std::optional<std::pair<size_t, size_t>> backlog;
        {
            std::unique_lock l(mutex);
            cv.wait(l, [&] { return !queue.empty() || cancelled; });
            if (cancelled) break;
            item = std::move(queue.front());
            queue.pop_front();
            if (item.kind == Item::Video) --queuedVideo;
            if (item.kind == Item::Audio) --queuedAudio;
            if (item.kind == Item::Video && videoRealTime) backlog = {{queuedVideo, videoCapacity()}};
            cv.notify_all();
        }
        if (backlog && video && !failed()) video->noteBacklog(backlog->first, backlog->second);
        if (item.kind == Item::Finish) {
            finish(std::move(item.completion));
            return;
        }
        if (!failed()) encode(item);
    }
    // Cancelled: keep what is on disk, without the queued rest.
    AssetWriter::Completion pendingCompletion;
    {
        std::lock_guard l(mutex);
        for (auto& i : queue)
            if (i.kind == Item::Finish) pendingCompletion = std::move(i.completion);
        queue.clear();
        queuedVideo = queuedAudio = 0;
    }
    file->abandon();
    releaseStages();
    file->releaseLock();
    if (pendingCompletion) pendingCompletion(AssetWriter::Status::Cancelled, QString());
}

// ---- writer -------------------------------------------------------------------------

std::shared_ptr<AssetWriter> AssetWriter::make(const QString& path, AssetFileType type, QString* error) {
    // The file is made here, exclusively: a writer never replaces a file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = QString("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);  // new and ours alone: cannot be taken
    auto w = std::shared_ptr<AssetWriter>(new AssetWriter);
    w->shared_ = std::make_shared<AssetWriterInput::Shared>();
    w->shared_->path = path;
    w->shared_->type = type;
    w->shared_->file = std::make_unique<MovieFile>(path, type, fd);
    return w;
}

AssetWriter::~AssetWriter() {
    auto& s = *shared_;
    {
        std::lock_guard l(s.mutex);
        if (s.thread.joinable() && s.status == Status::Writing && !s.finishing) {
            s.cancelled = true;
            s.status = Status::Cancelled;
        }
        s.cv.notify_all();
    }
    if (s.thread.joinable()) {
        if (s.thread.get_id() == std::this_thread::get_id())
            s.thread.detach();
        else
            s.thread.join();
    }
}

bool AssetWriter::canApplyVideoSettings(const VideoOutputSettings& v) const {
    return v.width > 0 && v.height > 0 && v.width <= 8192 && v.height <= 8192 && v.averageBitRate > 0 &&
           v.maxKeyFrameInterval > 0 && v.pixelAspectHorizontalSpacing > 0 && v.pixelAspectVerticalSpacing > 0;
}

bool AssetWriter::canApplyAudioSettings(const AudioOutputSettings& a) const {
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
    return std::find(std::begin(kRates), std::end(kRates), a.sampleRate) != std::end(kRates) && a.channels >= 1 &&
           a.channels <= 2 && a.bitRatePerChannel > 0;
}

std::shared_ptr<AssetWriterInput> AssetWriter::addVideoInput(const VideoOutputSettings& settings) {
    if (!canApplyVideoSettings(settings)) return nullptr;
    std::lock_guard l(shared_->mutex);
    if (shared_->status != Status::Unknown || shared_->video) return nullptr;
    shared_->video = std::make_unique<VideoEncoder>(settings);
    const size_t picture = shared_->video->convertedBytes();
    shared_->realTimeVideoCapacity =
        std::clamp(std::min(std::max(kRealTimeVideoQueueBytes / picture, kRealTimeVideoQueueMinimum),
                            kRealTimeVideoQueueMostBytes / picture),
                   kVideoQueueCapacity, kRealTimeVideoQueueCapacity);
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(shared_, MediaType::Video));
}

std::shared_ptr<AssetWriterInput> AssetWriter::addAudioInput(const AudioOutputSettings& settings) {
    if (!canApplyAudioSettings(settings)) return nullptr;
    std::lock_guard l(shared_->mutex);
    if (shared_->status != Status::Unknown || shared_->sound) return nullptr;
    shared_->sound = std::make_unique<SoundEncoder>(settings);
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(shared_, MediaType::Audio));
}

bool AssetWriter::startWriting() {
    auto& s = *shared_;
    writerHold().waitWhileHeld();
    {
        std::lock_guard l(s.mutex);
        if (s.status != Status::Unknown) return s.status == Status::Writing;
        if (!s.video && !s.sound) {
            s.status = Status::Failed;
            s.error = "the writer has no input";
            return false;
        }
    }
    if (!s.open()) {
        s.releaseStages();
        QFile::remove(s.path);  // made by make(): nothing of it is worth keeping
        s.file->releaseLock();
        return false;
    }
    std::lock_guard l(s.mutex);
    s.status = Status::Writing;
    s.thread = std::thread([shared = shared_] { shared->run(); });
    return true;
}

void AssetWriter::startSessionAtSourceTime(MediaTime time) {
    std::lock_guard l(shared_->mutex);
    if (shared_->sessionStarted) return;
    shared_->sessionStarted = true;
    shared_->sessionStart = time;
}

AssetWriter::Status AssetWriter::status() const {
    std::lock_guard l(shared_->mutex);
    return shared_->status;
}

QString AssetWriter::error() const {
    std::lock_guard l(shared_->mutex);
    return shared_->error;
}

QString AssetWriter::path() const { return shared_->path; }

void AssetWriter::finishWriting(Completion completion) {
    auto& s = *shared_;
    std::unique_lock l(s.mutex);
    if (s.finishing) return;
    if (!s.thread.joinable()) {
        // Never started (or failed to): nothing to end.
        if (s.status == Status::Unknown) s.status = Status::Cancelled;
        const Status st = s.status;
        const QString err = s.error;
        s.finishing = true;
        l.unlock();
        if (completion) completion(st, err);
        return;
    }
    s.finishing = true;
    AssetWriterInput::Shared::Item item;
    item.kind = AssetWriterInput::Shared::Item::Finish;
    item.completion = std::move(completion);
    s.queue.push_back(std::move(item));
    s.cv.notify_all();
}

void AssetWriter::cancelWriting() {
    auto& s = *shared_;
    std::lock_guard l(s.mutex);
    if (s.status == Status::Writing || s.status == Status::Unknown) s.status = Status::Cancelled;
    s.cancelled = true;
    s.cv.notify_all();
}

bool AssetWriter::isBeingWritten(const QString& path) { return MovieFile::isBeingWritten(path); }

void AssetWriter::holdWritersForTesting(bool held) {
    WriterHold& h = writerHold();
    std::lock_guard l(h.mutex);
    h.held = held;
    h.cv.notify_all();
}

bool AssetWriter::holdsMediaData(const QString& path) { return MovieFile::holdsMediaData(path); }
