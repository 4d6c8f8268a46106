// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/MovieRecorder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "app/OutputFileName.h"
#include "platform/Dispatch.h"
#include "av/FramePool.h"
#include "av/RegularMovie.h"
#include "platform/SysLog.h"

namespace {

// Pictures that may wait on the queue at once; a further one is dropped. The
// queue converts each for the encoder; on a busy machine it is now and then
// not run for a few pictures' time, which these must cover: a quarter of a
// second of 1080p, at least three pictures of any size.
constexpr size_t kMaxFrameBuffers = 8;
constexpr size_t kMinFrameBuffers = 3;
constexpr size_t kFrameBufferBytes = size_t(kMaxFrameBuffers) * 1920 * 1080 * 4;
// Sound that came before the first picture is held this long: a picture
// takes longer than sound to reach the queue, and the sound of its moment
// must not be lost for that.
constexpr double kEarlySoundSeconds = 2.0;
// How long a recorder that goes away waits for its movie to be placed.
constexpr std::chrono::seconds kShutDownWait{20};
// Whether the machine keeps up is judged over stretches of this many
// pictures; more than a few percent of them left out is falling behind.
constexpr int64_t kKeepUpStretch = 30;
constexpr int64_t kFewPercent = 5;

// The media type as the system's log lines name it.
const char* mediaTypeText(MediaType t) { return t == MediaType::Video ? "vide" : "soun"; }

}  // namespace

struct MovieRecorder::Take {
    Settings settings;
    std::optional<OutputFileName> name;
    QString tempPath;
    std::shared_ptr<AssetWriter> writer;
    std::shared_ptr<AssetWriterInput> video, audio;
    cv::Size size;
    FramePool pool{kMaxFrameBuffers};  // under the core's mutex
    size_t maxFrameBuffers = kMinFrameBuffers;
    bool finishRequested = false;  // under the core's mutex
    bool stoppedByFailure = false;  // under the core's mutex: a failed append ended it
    bool sourceLost = false;        // under the core's mutex: it ended with its camera
    bool setUpFailed = false;       // under the core's mutex: the writer could not be set up
    // Under the core's mutex: pictures handed in, and those left out because a
    // newer one replaced them before they were rendered, because no frame
    // buffer was free, or because the writer was behind.
    int64_t picturesOffered = 0, replaced = 0, noBuffer = 0, writerBehind = 0;
    // Under the core's mutex: the pictures of the current stretch, those of
    // them left out, and whether the last whole stretch left out many.
    int64_t stretchPictures = 0, stretchLeftOut = 0;
    bool fallingBehind = false;

    // The recorder's queue only (and the writer's completion, after it).
    bool isCanWrite = false;
    double dbStartTime = 0, dbCurrentTime = 0;
    std::vector<SampleBufferPtr> earlySound;  // before the first picture, newest last
    // Read by others: under the core's mutex.
    MediaTime cmTime_Start, cmTime_Current;
    uint64_t nDurationTime = 0;
};

struct MovieRecorder::Core {
    Texts texts;
    mutable std::mutex mutex;
    std::condition_variable finishedCv;
    std::atomic<int64_t> state{Idle};
    std::shared_ptr<Take> current;
    Events events;
    int unfinished = 0;
    int64_t finishingSteps = 0;  // steps of the final writes, for the waits at shut-down

    void setUp(const std::shared_ptr<Core>& self, SerialQueue* queue, const std::shared_ptr<Take>& rec);
    void appendOnQueue(const std::shared_ptr<Core>& self, SerialQueue* queue, const std::shared_ptr<Take>& rec,
                       const SampleBufferPtr& sample, MediaType type);
    void noteWritten(const std::shared_ptr<Take>& rec, const SampleBufferPtr& sample);
    // A picture written or left out: after each stretch of them, whether many were left out.
    void noteFate(const std::shared_ptr<Take>& rec, bool leftOut);
    void finish(const std::shared_ptr<Core>& self, SerialQueue* queue);
    void placeMovie(const std::shared_ptr<Take>& rec, AssetWriter::Status status, const QString& error);
    void noteFinishing(double done);
};

MovieRecorder::MovieRecorder(std::string queueLabel) : MovieRecorder(std::move(queueLabel), Texts{}) {}

MovieRecorder::MovieRecorder(std::string queueLabel, Texts texts)
    : queue_(std::make_unique<SerialQueue>(std::move(queueLabel))), core_(std::make_shared<Core>()) {
    core_->texts = std::move(texts);
}

MovieRecorder::~MovieRecorder() {
    finishRecording();
    if (!waitUntilFinished(kShutDownWait)) SysLog("<* Recording: the movie was not finished in time *>");
    queue_.reset();  // runs what is queued; the tasks hold the core
}

void MovieRecorder::setEvents(Events events) {
    std::lock_guard l(core_->mutex);
    core_->events = std::move(events);
}

MovieRecorder::State MovieRecorder::state() const { return State(core_->state.load()); }

bool MovieRecorder::start(const Settings& s, QString* reason) {
    auto fail = [&](const QString& why) {
        if (reason) *reason = why;
        SysLogf("<* Recording cannot start: %s *>", why.toUtf8().constData());
        return false;
    };
    std::unique_lock l(core_->mutex);
    if (core_->state == Recording) return fail("a recording is running");
    const QString ext = OutputFileName::movieExtension(s.container);
    if (ext.isEmpty()) return fail("the recording format setting names no movie format");
    if (s.withVideo && (s.width <= 0 || s.height <= 0)) return fail("there is no picture to record");

    auto rec = std::make_shared<Take>();
    rec->settings = s;
    rec->name.emplace(s.outputFolder, s.prefix, s.namedBy, ext);
    rec->size = cv::Size(s.width, s.height);
    if (!rec->size.empty())
        rec->maxFrameBuffers = std::clamp(kFrameBufferBytes / (size_t(s.width) * size_t(s.height) * 4),
                                          kMinFrameBuffers, kMaxFrameBuffers);
    // The temporary movie is named by the local time, made anew at each start.
    const OutputFileName temp(s.tempFolder, QString(), 1, ext);
    const AssetFileType type = s.container == 0 ? AssetFileType::QuickTimeMovie : AssetFileType::MPEG4;
    QString why;
    rec->tempPath = temp.createAtFirstFreeChoice(
        [&](const QString& path, QString* error) {
            return (rec->writer = AssetWriter::make(path, type, error)) != nullptr;
        },
        &why);
    if (!rec->writer) return fail("the temporary movie cannot be made (" + why + ")");

    if (s.withVideo) {
        VideoOutputSettings v = videoSettings(s.width, s.height, s.quality);
        v.expectedFrameRate = s.frameRate;
        v.matrix = s.matrix;
        if (rec->writer->canApplyVideoSettings(v)) rec->video = rec->writer->addVideoInput(v);
        if (!rec->video) {
            QFile::remove(rec->tempPath);
            return fail(QString("a %1 x %2 picture cannot be recorded").arg(s.width).arg(s.height));
        }
        rec->video->setExpectsMediaDataInRealTime(s.realTime);
    }
    if (s.withAudio) {
        const AudioOutputSettings a = audioSettings(s.quality, s.audioForOtherQuality);
        // Sound the writer cannot take is left out; the picture is still recorded.
        if (rec->writer->canApplyAudioSettings(a)) rec->audio = rec->writer->addAudioInput(a);
        if (rec->audio) rec->audio->setExpectsMediaDataInRealTime(s.realTime);
    }
    core_->current = rec;
    core_->state = Recording;
    // The encoders' set-up (a first use loads their libraries) runs on the
    // queue: Record does not wait for it, and the pictures and sound handed in
    // meanwhile wait behind it, so the movie starts at the moment of Record.
    queue_->async([core = core_, q = queue_.get(), rec] { core->setUp(core, q, rec); });
    return true;
}

void MovieRecorder::Core::setUp(const std::shared_ptr<Core>& self, SerialQueue* queue,
                                const std::shared_ptr<Take>& rec) {
    {
        std::lock_guard l(mutex);
        if (rec->finishRequested) return;  // stopped first: the finish ends the writer that never started
    }
    if (rec->writer->startWriting()) return;
    const QString why = rec->writer->error();
    SysLogf("<* Recording cannot start: %s *>", why.toUtf8().constData());
    std::function<void()> stopped;
    {
        std::lock_guard l(mutex);
        rec->setUpFailed = true;
        if (state == Recording && current == rec) {
            finish(self, queue);
            stopped = events.stoppedByFailure;
        }
    }
    if (stopped) stopped();
}

void MovieRecorder::setPrepared() {
    std::lock_guard l(core_->mutex);
    if (core_->state != Recording) core_->state = Prepared;
}

cv::Mat MovieRecorder::frameBuffer() {
    for (;;) {
        {
            std::lock_guard l(core_->mutex);
            const auto& rec = core_->current;
            if (core_->state != Recording || !rec || rec->size.empty()) return {};
            // A buffer comes back once the picture in it was handed to the writer.
            if (rec->pool.inUse() < rec->maxFrameBuffers) return rec->pool.take(rec->size, CV_8UC4);
            if (rec->settings.realTime) return {};
        }
        // Not in real time: the queued pictures go to the writer first.
        queue_->sync([] {});
    }
}

SampleBufferPtr MovieRecorder::videoFrame(const std::function<void(cv::Mat&)>& draw, MediaTime pts, MediaTime dts,
                                          MediaTime duration, bool logDrop) {
    cv::Mat buffer = frameBuffer();
    if (buffer.empty()) {
        std::shared_ptr<Take> rec;
        {
            std::lock_guard l(core_->mutex);
            if (core_->state != Recording || !core_->current || !core_->current->video) return nullptr;
            ++core_->current->picturesOffered;
            ++core_->current->noBuffer;
            rec = core_->current;
        }
        core_->noteFate(rec, true);
        if (logDrop) SysLogf(core_->texts.inputNotReady.c_str(), mediaTypeText(MediaType::Video));
        return nullptr;
    }
    draw(buffer);
    return makeVideoSample(buffer, pts, dts, duration);
}

bool MovieRecorder::takesDecoded(const DecodedPicture& picture) const {
    std::lock_guard l(core_->mutex);
    const auto& rec = core_->current;
    return core_->state == Recording && rec && rec->video && rec->settings.matrix == YCbCrMatrix::BT601 &&
           rec->video->takesDecodedAsItIs(picture);
}

cv::Size MovieRecorder::frameSize() const {
    std::lock_guard l(core_->mutex);
    return core_->current && core_->state == Recording ? core_->current->size : cv::Size();
}

void MovieRecorder::notePicturesLeftOut(int64_t count) {
    std::lock_guard l(core_->mutex);
    if (core_->state != Recording || !core_->current || count <= 0) return;
    core_->current->picturesOffered += count;
    core_->current->replaced += count;
}

void MovieRecorder::appendVideoSampleBuffer(const SampleBufferPtr& sample) {
    appendSampleBufferOfMediaType(sample, MediaType::Video);
}

void MovieRecorder::appendAudioSampleBuffer(const SampleBufferPtr& sample) {
    appendSampleBufferOfMediaType(sample, MediaType::Audio);
}

void MovieRecorder::appendSampleBufferOfMediaType(const SampleBufferPtr& sample, MediaType type) {
    std::shared_ptr<Take> rec;
    {
        std::lock_guard l(core_->mutex);
        if (core_->state != Recording || !core_->current) {
            SysLog(core_->texts.notReady);
            return;
        }
        rec = core_->current;
        if (sample && type == MediaType::Video && rec->video) ++rec->picturesOffered;
    }
    if (!sample) return;
    SerialQueue* q = queue_.get();
    queue_->async([core = core_, q, rec, sample, type] { core->appendOnQueue(core, q, rec, sample, type); });
}

void MovieRecorder::Core::appendOnQueue(const std::shared_ptr<Core>& self, SerialQueue* queue,
                                        const std::shared_ptr<Take>& rec, const SampleBufferPtr& sample,
                                        MediaType type) {
    {
        std::lock_guard l(mutex);
        if (rec->finishRequested) {
            // Stopped meanwhile: dropped, and not counted as a picture of the recording.
            if (type == MediaType::Video && rec->video) --rec->picturesOffered;
            return;
        }
    }
    auto leftOut = [&] {
        if (type != MediaType::Video) return;
        {
            std::lock_guard l(mutex);
            ++rec->writerBehind;
        }
        noteFate(rec, true);
    };
    if (!rec->isCanWrite && type == MediaType::Video) {
        // A picture without a time cannot start the time line: every later
        // one would be measured against nothing and left out.
        if (!sample->presentationTimeStamp.isValid()) {
            std::lock_guard l(mutex);
            if (rec->video) --rec->picturesOffered;
            return;
        }
        // The first picture starts the movie's time line.
        rec->writer->startSessionAtSourceTime(sample->presentationTimeStamp);
        rec->isCanWrite = true;
        rec->dbStartTime = sample->presentationTimeStamp.seconds();
        {
            std::lock_guard l(mutex);
            rec->cmTime_Start = sample->presentationTimeStamp;
        }
        // Sound that came first but belongs to this picture's moment or later
        // is kept (the writer leaves out what lies before).
        if (rec->audio)
            for (const auto& early : rec->earlySound) rec->audio->appendSampleBuffer(early);
        rec->earlySound.clear();
    }
    if (!rec->isCanWrite) {
        // Sound before the first picture: held a while for the picture that is on its way.
        if (type == MediaType::Audio && rec->audio && sample->presentationTimeStamp.isValid()) {
            auto& held = rec->earlySound;
            held.push_back(sample);
            const double newest = sample->presentationTimeStamp.seconds();
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [&](const SampleBufferPtr& b) {
                                          return newest - b->presentationTimeStamp.seconds() > kEarlySoundSeconds;
                                      }),
                       held.end());
        }
        return;
    }
    const auto& input = type == MediaType::Video ? rec->video : rec->audio;
    if (!input) return;
    // A writer that failed (a full disk) takes no more: never ready, so the
    // failure is seen here as well as by an append that is refused.
    const bool writerFailed = rec->writer->status() == AssetWriter::Status::Failed;
    // An input that is not in real time waits for room in the append instead.
    if (!writerFailed && rec->settings.realTime && !input->isReadyForMoreMediaData()) {
        SysLogf(texts.inputNotReady.c_str(), mediaTypeText(type));
        leftOut();
        return;
    }
    if (writerFailed || !input->appendSampleBuffer(sample)) {
        leftOut();
        SysLogf(texts.inputFail.c_str(), rec->writer->error().toUtf8().constData());
        // What was written is kept: the recording ends as if stopped.
        std::function<void()> stopped;
        {
            std::unique_lock l(mutex);
            if (state == Recording && current == rec) {
                rec->stoppedByFailure = true;
                finish(self, queue);
                stopped = events.stoppedByFailure;
            }
        }
        if (stopped) stopped();
        return;
    }
    if (type == MediaType::Video) {
        noteWritten(rec, sample);
        noteFate(rec, false);
    }
}

void MovieRecorder::Core::noteFate(const std::shared_ptr<Take>& rec, bool leftOut) {
    std::function<void(bool)> changed;
    bool behind = false;
    {
        std::lock_guard l(mutex);
        ++rec->stretchPictures;
        if (leftOut) ++rec->stretchLeftOut;
        if (rec->stretchPictures < kKeepUpStretch) return;
        behind = leavesOutMany(rec->stretchLeftOut, rec->stretchPictures);
        rec->stretchPictures = rec->stretchLeftOut = 0;
        if (behind == rec->fallingBehind || current != rec) return;
        rec->fallingBehind = behind;
        changed = events.fallingBehindChanged;
    }
    if (changed) changed(behind);
}

void MovieRecorder::Core::noteWritten(const std::shared_ptr<Take>& rec, const SampleBufferPtr& sample) {
    rec->dbCurrentTime = sample->presentationTimeStamp.seconds();
    const double elapsed = rec->dbCurrentTime - rec->dbStartTime;
    const uint64_t seconds = elapsed > 0 ? uint64_t(elapsed) : 0;
    std::function<void(uint64_t)> changed;
    {
        std::lock_guard l(mutex);
        rec->cmTime_Current = sample->presentationTimeStamp;
        rec->nDurationTime = seconds;
        changed = events.durationChanged;
    }
    if (changed) changed(seconds);
}

void MovieRecorder::finishRecording(EndCause cause) {
    std::lock_guard l(core_->mutex);
    if (core_->state != Recording) return;
    if (core_->current) core_->current->sourceLost = cause == EndCause::SourceLost;
    core_->finish(core_, queue_.get());
}

// Under the mutex.
void MovieRecorder::Core::finish(const std::shared_ptr<Core>& self, SerialQueue* queue) {
    state = Finishing;
    const std::shared_ptr<Take> rec = current;
    if (!rec) return;
    rec->finishRequested = true;
    ++unfinished;
    // After the appends queued before it, which now drop their samples.
    queue->async([self, rec] {
        rec->writer->finishWriting(
            [self, rec](AssetWriter::Status status, const QString& error) { self->placeMovie(rec, status, error); });
    });
}

void MovieRecorder::Core::placeMovie(const std::shared_ptr<Take>& rec, AssetWriter::Status status,
                                     const QString& error) {
    Outcome o;
    o.wroteMovie = rec->isCanWrite;
    {
        std::lock_guard l(mutex);
        o.couldNotStart = rec->setUpFailed;
    }
    if (o.couldNotStart) o.error = error;
    if (!o.wroteMovie) {
        // Stopped before the first picture, or never started: no movie anywhere.
        QFile::remove(rec->tempPath);
    } else {
        if (status != AssetWriter::Status::Completed) {
            SysLogf(texts.finishError.c_str(), error.toUtf8().constData());
            o.error = error;
        }
        // Whatever reached the file plays (it is written in fragments), so it
        // is saved, as a regular movie; the fragmented one goes only once
        // that is complete at its place, and stays for the next start otherwise.
        QString why;
        RegularMovieOptions finish;
        finish.progress = [this](double done) { noteFinishing(std::min(done, 0.99)); };  // 1 once it is in place
        o.savedPath = rec->name->finishMovieInto(rec->tempPath, finish, &why);
        if (o.savedPath.isEmpty()) {
            o.keptPath = rec->tempPath;
            o.error = o.error.isEmpty() ? why : o.error + "; " + why;
            SysLogf("<* Recording: the movie stays at %s (%s) *>", rec->tempPath.toUtf8().constData(),
                    why.toUtf8().constData());
        }
        noteFinishing(1.0);
    }
    std::function<void(const Outcome&)> finished;
    {
        std::lock_guard l(mutex);
        o.stoppedByFailure = rec->stoppedByFailure;
        o.endedWithSource = rec->sourceLost;
        // The writer drops what its queue has no room for as well.
        rec->writerBehind += rec->video ? rec->video->droppedSampleCount() : 0;
        o.picturesOffered = rec->picturesOffered;
        o.picturesLeftOut = std::min(rec->picturesOffered, rec->replaced + rec->noBuffer + rec->writerBehind);
        rec->pool.clear();  // the frame buffers live as long as their recording
        finished = events.finished;
    }
    if (o.wroteMovie)
        SysLogf("<* Recording: %lld of %lld pictures left out (%lld replaced before they were rendered, %lld "
                "without a free frame buffer, %lld with the writer behind) *>",
                (long long)o.picturesLeftOut, (long long)o.picturesOffered, (long long)rec->replaced,
                (long long)rec->noBuffer, (long long)rec->writerBehind);
    if (finished) finished(o);
    std::lock_guard l(mutex);
    --unfinished;
    finishedCv.notify_all();
}

void MovieRecorder::Core::noteFinishing(double done) {
    std::function<void(double)> finishing;
    {
        std::lock_guard l(mutex);
        ++finishingSteps;
        finishing = events.finishing;
    }
    finishedCv.notify_all();
    if (finishing) finishing(done);
}

bool MovieRecorder::waitUntilFinished(std::chrono::milliseconds timeout) {
    std::unique_lock l(core_->mutex);
    // A final write that goes on is waited for: the time-out counts from its latest step.
    for (;;) {
        const int64_t seen = core_->finishingSteps;
        if (!core_->finishedCv.wait_for(l, timeout,
                                        [&] { return core_->unfinished == 0 || core_->finishingSteps != seen; }))
            return false;
        if (core_->unfinished == 0) return true;
    }
}

QString MovieRecorder::outputPath() const {
    std::lock_guard l(core_->mutex);
    return core_->current && core_->current->name ? core_->current->name->path() : QString();
}

QString MovieRecorder::tempPath() const {
    std::lock_guard l(core_->mutex);
    return core_->current ? core_->current->tempPath : QString();
}

MediaTime MovieRecorder::startTime() const {
    std::lock_guard l(core_->mutex);
    return core_->current ? core_->current->cmTime_Start : MediaTime{};
}

MediaTime MovieRecorder::currentTime() const {
    std::lock_guard l(core_->mutex);
    return core_->current ? core_->current->cmTime_Current : MediaTime{};
}

uint64_t MovieRecorder::durationSeconds() const {
    std::lock_guard l(core_->mutex);
    return core_->current ? core_->current->nDurationTime : 0;
}

bool MovieRecorder::leavesOutMany(int64_t leftOut, int64_t offered) {
    return offered > 0 && leftOut * 100 > offered * kFewPercent;
}

QString MovieRecorder::durationText(uint64_t s) {
    return QString::asprintf("%02d:%02d:%02d", int(s / 3600), int((s % 3600) / 60), int(s % 60));
}

int MovieRecorder::videoQualityFactor(long long quality) {
    switch (quality) {
    case 0: return 4;
    case 1: return 6;
    case 2: return 8;
    default: return 6;
    }
}

int64_t MovieRecorder::averageBitRate(double width, double height, int factor) {
    return int64_t(double(factor) * double(int64_t(width * height)));
}

VideoOutputSettings MovieRecorder::videoSettings(int width, int height, long long quality) {
    VideoOutputSettings v;
    v.width = width;
    v.height = height;
    v.averageBitRate = averageBitRate(width, height, videoQualityFactor(quality));
    v.maxKeyFrameInterval = 30;
    v.pixelAspectHorizontalSpacing = v.pixelAspectVerticalSpacing = 1;
    return v;
}

AudioOutputSettings MovieRecorder::audioSettings(long long quality, const AudioOutputSettings& other) {
    switch (quality) {
    case 0: return {22050, 2, 64000};
    case 1: return {44100, 2, 64000};
    case 2: return {48000, 2, 128000};
    default: return other;
    }
}
