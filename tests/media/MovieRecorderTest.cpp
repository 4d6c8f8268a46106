// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder every mode uses: what reaches the output folder and the
// "Temp" folder, read back as a player reads it.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <future>

#include <opencv2/imgproc.hpp>

#include "app/OutputFileName.h"
#include "media/MovieRecorder.h"
#include "platform/Dispatch.h"
#include "support/FullDisk.h"
#include "support/MediaProbe.h"
#include "support/TestUtil.h"

namespace {

struct Folders {
    QTemporaryDir out, temp;
    QStringList outFiles() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden); }
    QStringList tempFiles() const { return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden); }
};

MovieRecorder::Settings settingsFor(const Folders& f, int w, int h, long long quality = 1, long long container = 0) {
    MovieRecorder::Settings s;
    s.outputFolder = f.out.path();
    s.tempFolder = f.temp.path();
    s.prefix = "Rec";
    s.namedBy = 0;
    s.container = container;
    s.quality = quality;
    s.width = w;
    s.height = h;
    return s;
}

// Block `n` of a 440 Hz tone, 1024 stereo samples at 48 kHz, stamped at `ptsNs`.
std::shared_ptr<SampleBuffer> toneBlock(int n, int64_t ptsNs) {
    auto a = std::make_shared<SampleBuffer>();
    a->mediaType = MediaType::Audio;
    a->sampleRate = 48000;
    a->channels = 2;
    a->samples.assign(2048, 0);
    for (int k = 0; k < 1024; ++k)
        a->samples[size_t(2 * k)] = a->samples[size_t(2 * k + 1)] =
            int16_t(5000 * std::sin(2 * M_PI * 440 * (n * 1024 + k) / 48000.0));
    a->presentationTimeStamp = MediaTime::make(ptsNs, 1000000000);
    return a;
}

// Feeds `frames` pictures at 30 per second (a moving pattern with a camera's
// noise, so the encoder has work a bit rate can be measured on) and the
// sound of the same time.
void feed(MovieRecorder& r, int frames, int w, int h, int64_t baseNs = 1000000000, bool sound = true) {
    cv::RNG rng(3);
    int block = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        cv::Mat buffer = r.frameBuffer();
        // The buffers are few: wait for one that no queued picture holds.
        while (buffer.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            buffer = r.frameBuffer();
        }
        ASSERT_EQ(buffer.size(), cv::Size(w, h));
        makeTestPatternFrame(w, h, i).copyTo(buffer);
        cv::Mat noise(h, w, CV_8UC4);
        rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar(24, 24, 24, 0));
        cv::add(buffer, noise, buffer);
        auto s = std::make_shared<SampleBuffer>();
        s->mediaType = MediaType::Video;
        s->image = buffer;
        s->presentationTimeStamp = MediaTime::make(baseNs + int64_t(i) * 1000000000 / 30, 1000000000);
        s->duration = MediaTime::make(1, 30);
        r.appendVideoSampleBuffer(s);
        while (sound && block * 1024.0 / 48000 < (i + 1) / 30.0) {
            r.appendAudioSampleBuffer(toneBlock(block, baseNs + int64_t(block * 1024.0 / 48000 * 1e9)));
            ++block;
        }
        // Real time: the picture after this one comes a frame later.
        std::this_thread::sleep_until(start + std::chrono::microseconds((i + 1) * 1000000 / 30));
    }
    r.queue()->sync([] {});
}

// The frame buffers of a small picture's recording: pictures that may wait for the writer at once.
constexpr int kFrameBuffers = 8;

// Pictures the real-time input had no room for (a busy machine) are logged and dropped.
long long droppedPictures(const LogCapture& log) {
    return (long long)log.count("<* vide input not ready for more media data, dropping buffer *>");
}

struct Finished {
    std::promise<MovieRecorder::Outcome> promise;
    std::future<MovieRecorder::Outcome> future = promise.get_future();
    std::atomic<int> count{0};
    void attach(MovieRecorder& r) {
        MovieRecorder::Events e;
        e.finished = [this](const MovieRecorder::Outcome& o) {
            if (count++ == 0) promise.set_value(o);
        };
        r.setEvents(e);
    }
};

}  // namespace

TEST(MovieRecorder, ARecordingEndsUpInTheOutputFolderAsFed) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished done;
    done.attach(r);
    LogCapture log;
    QString reason;
    ASSERT_TRUE(r.start(settingsFor(f, 640, 360, 1), &reason)) << reason.toStdString();
    EXPECT_EQ(r.state(), MovieRecorder::Recording);
    EXPECT_EQ(r.outputPath(), f.out.filePath("Rec0000.mov"));
    feed(r, 90, 640, 360);
    EXPECT_EQ(r.durationSeconds(), 2u);  // 89 frames after the first
    r.finishRecording();
    EXPECT_EQ(r.state(), MovieRecorder::Finishing);
    const MovieRecorder::Outcome o = done.future.get();
    EXPECT_TRUE(o.wroteMovie);
    EXPECT_EQ(o.savedPath, f.out.filePath("Rec0000.mov"));
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_TRUE(f.tempFiles().isEmpty()) << f.tempFiles().join(",").toStdString();

    const ProbedFile p = probeMedia(o.savedPath);
    const ProbedStream* v = p.stream("video");
    const ProbedStream* a = p.stream("audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecName, "h264");
    EXPECT_EQ(v->frames, 90 - droppedPictures(log));
    EXPECT_NEAR(v->duration, 3.0, 0.1);
    EXPECT_EQ(a->codecName, "aac");
    EXPECT_EQ(a->sampleRate, 44100);
    EXPECT_EQ(a->channels, 2);
    // The average bit rate asked: 6 x 640 x 360.
    const double asked = 6.0 * 640 * 360;
    EXPECT_NEAR(double(v->bitRate), asked, asked * 0.35) << v->bitRate;
    EXPECT_EQ(done.count.load(), 1);
}

TEST(MovieRecorder, QualityChoosesTheBitRateFactorAndTheSound) {
    struct Case {
        long long quality;
        int factor, rate, perChannel;
    };
    const AudioOutputSettings other{44100, 2, 128000};
    for (const Case& c : {Case{0, 4, 22050, 64000}, Case{1, 6, 44100, 64000}, Case{2, 8, 48000, 128000},
                          Case{5, 6, 44100, 128000}}) {
        EXPECT_EQ(MovieRecorder::videoQualityFactor(c.quality), c.factor) << c.quality;
        const AudioOutputSettings a = MovieRecorder::audioSettings(c.quality, other);
        EXPECT_EQ(a.sampleRate, c.rate) << c.quality;
        EXPECT_EQ(a.bitRatePerChannel, c.perChannel) << c.quality;
        EXPECT_EQ(a.channels, 2);
    }
    EXPECT_EQ(MovieRecorder::averageBitRate(1024, 768, 6), 4718592);
    EXPECT_EQ(MovieRecorder::averageBitRate(1023, 767, 4), 3138564);
    EXPECT_EQ(MovieRecorder::durationText(125), "00:02:05");
    EXPECT_EQ(MovieRecorder::durationText(3725), "01:02:05");
    EXPECT_EQ(MovieRecorder::durationText(360000), "100:00:00");

    // The sound of quality 0 as written.
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished done;
    done.attach(r);
    ASSERT_TRUE(r.start(settingsFor(f, 320, 240, 0, 1)));
    feed(r, 20, 320, 240);
    r.finishRecording();
    const MovieRecorder::Outcome o = done.future.get();
    ASSERT_EQ(o.savedPath, f.out.filePath("Rec0000.mp4"));
    const ProbedFile p = probeMedia(o.savedPath);
    ASSERT_TRUE(p.stream("audio"));
    EXPECT_EQ(p.stream("audio")->sampleRate, 22050);
    EXPECT_TRUE(p.formatName.contains("mp4"));
}

TEST(MovieRecorder, StopBeforeAnyPictureLeavesNoFileAndTheNextRecordingWorks) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished first;
    first.attach(r);
    ASSERT_TRUE(r.start(settingsFor(f, 320, 240)));
    EXPECT_EQ(f.tempFiles().size(), 1);  // made at the start
    r.finishRecording();
    const MovieRecorder::Outcome o = first.future.get();
    EXPECT_FALSE(o.wroteMovie);
    EXPECT_TRUE(o.savedPath.isEmpty());
    EXPECT_TRUE(f.outFiles().isEmpty());
    EXPECT_TRUE(f.tempFiles().isEmpty());

    Finished second;
    second.attach(r);
    ASSERT_TRUE(r.start(settingsFor(f, 320, 240)));
    feed(r, 10, 320, 240);
    r.finishRecording();
    EXPECT_EQ(second.future.get().savedPath, f.out.filePath("Rec0000.mov"));
}

// A stream's first decoded picture can come without a time (a camera that
// restarted its stream): the movie starts at the first picture that has one.
TEST(MovieRecorder, APictureWithoutATimeDoesNotStartTheMovie) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    ASSERT_TRUE(r.start(settingsFor(f, 64, 48)));
    const auto picture = [&](MediaTime pts) {
        return r.videoFrame([](cv::Mat& b) { b.setTo(cv::Scalar(0, 200, 0, 255)); }, pts, pts, MediaTime::make(1, 30));
    };
    r.appendVideoSampleBuffer(picture(MediaTime::invalid()));
    r.queue()->sync([] {});
    for (int i = 0; i < 10; ++i) {
        r.appendVideoSampleBuffer(picture(MediaTime::make(90 + i, 30)));
        r.queue()->sync([] {});
    }
    r.finishRecording();
    ASSERT_TRUE(r.waitUntilFinished(std::chrono::seconds(20)));
    const QStringList out = f.outFiles();
    ASSERT_EQ(out.size(), 1);
    const ProbedFile probed = probeMedia(f.out.filePath(out[0]));
    const ProbedStream* video = probed.stream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames, 10);
    EXPECT_EQ(r.startTime(), MediaTime::make(90, 30));
}

TEST(MovieRecorder, ATakenNameKeepsTheOldFile) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished done;
    done.attach(r);
    LogCapture log;
    MovieRecorder::Settings s = settingsFor(f, 320, 240);
    s.namedBy = 1;
    ASSERT_TRUE(r.start(s));
    const QString chosen = r.outputPath();
    feed(r, 10, 320, 240);
    {
        // Another recording of the same second got there first.
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the older movie");
    }
    r.finishRecording();
    const MovieRecorder::Outcome o = done.future.get();
    EXPECT_EQ(o.savedPath, QString(chosen).replace(".mov", "_2.mov"));
    QFile old(chosen);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the older movie");
    EXPECT_EQ(probeMedia(o.savedPath).stream("video")->frames, 10 - droppedPictures(log));
}

TEST(MovieRecorder, AMovieThatCannotBeMovedStaysAndSaysWhere) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished done;
    done.attach(r);
    LogCapture log;
    MovieRecorder::Settings s = settingsFor(f, 320, 240);
    s.outputFolder = f.out.filePath("gone");
    QDir().mkdir(s.outputFolder);
    ASSERT_TRUE(r.start(s));
    feed(r, 10, 320, 240);
    QDir(s.outputFolder).removeRecursively();  // the output folder went away meanwhile
    r.finishRecording();
    const MovieRecorder::Outcome o = done.future.get();
    EXPECT_TRUE(o.wroteMovie);
    EXPECT_TRUE(o.savedPath.isEmpty());
    EXPECT_FALSE(o.error.isEmpty());
    ASSERT_FALSE(o.keptPath.isEmpty());
    EXPECT_EQ(probeMedia(o.keptPath).stream("video")->frames, 10 - droppedPictures(log));
}

// The disk fills up mid-way: the writer fails, and the recording ends by
// itself (a failed writer is never ready for more, so waiting for it would
// look like recording forever), keeping what was written and saying where:
// in Temp, as the disk has no room for the movie's regular form.
TEST(MovieRecorder, AWriterThatFailsMidwayEndsTheRecordingAndSaysWhereTheMovieIs) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished done;
    std::atomic<int> stopped{0};
    MovieRecorder::Events e;
    e.finished = [&done](const MovieRecorder::Outcome& o) {
        if (done.count++ == 0) done.promise.set_value(o);
    };
    e.stoppedByFailure = [&stopped] { ++stopped; };
    r.setEvents(e);
    LogCapture log;
    ASSERT_TRUE(r.start(settingsFor(f, 320, 240)));
    feed(r, 15, 320, 240, 1000000000, false);
    {
        FullDisk full(16 * 1024);
        // Pictures go on arriving as from a camera, as long as the recorder takes them.
        for (int i = 15; i < 900 && r.isRecording(); ++i) {
            cv::Mat buffer = r.frameBuffer();
            if (!buffer.empty()) {
                makeTestPatternFrame(320, 240, i).copyTo(buffer);
                auto s = std::make_shared<SampleBuffer>();
                s->mediaType = MediaType::Video;
                s->image = buffer;
                s->presentationTimeStamp = MediaTime::make(1000000000 + int64_t(i) * 1000000000 / 30, 1000000000);
                r.appendVideoSampleBuffer(s);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        EXPECT_FALSE(r.isRecording());
        ASSERT_TRUE(r.waitUntilFinished(std::chrono::seconds(30)));
    }
    EXPECT_EQ(stopped.load(), 1);
    ASSERT_EQ(done.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const MovieRecorder::Outcome o = done.future.get();
    EXPECT_TRUE(o.wroteMovie);
    EXPECT_TRUE(o.stoppedByFailure);
    // No room for its regular form either: the movie as written stays in Temp, for the next start.
    EXPECT_TRUE(o.savedPath.isEmpty());
    EXPECT_TRUE(f.outFiles().isEmpty()) << f.outFiles().join(",").toStdString();
    ASSERT_EQ(f.tempFiles().size(), 1) << f.tempFiles().join(",").toStdString();
    EXPECT_EQ(o.keptPath, f.temp.filePath(f.tempFiles()[0]));
    EXPECT_TRUE(probeMedia(o.keptPath).stream("video")) << "what was written plays";
    EXPECT_TRUE(log.containsText("<* Input fail with error: "));
}

// A recording on a busy machine: its picture comes to the queue after the
// sound of its moment, and the writer falls behind for over two seconds
// (held back here). Every sound block from the first picture on is in the
// movie; the pictures left out are counted, logged and reported.
TEST(MovieRecorder, AWriterThatIsBehindKeepsEverySoundBlockAndCountsThePicturesLeftOut) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished done;
    done.attach(r);
    LogCapture log;
    ASSERT_TRUE(r.start(settingsFor(f, 320, 240)));
    constexpr int64_t kBaseNs = 1000000000;
    const double block = 1024.0 / 48000;
    int b = 0;
    auto soundUpTo = [&](double seconds) {  // from 0.2 s before the first picture
        for (; b * block - 0.2 < seconds; ++b) {
            r.appendAudioSampleBuffer(toneBlock(b, kBaseNs + int64_t((b * block - 0.2) * 1e9)));
        }
    };
    // The first picture is late: the sound of its first 0.15 s came before it.
    soundUpTo(0.15);
    constexpr int kPictures = 150;
    for (int i = 0; i < kPictures; ++i) {
        if (i == 20) AssetWriter::holdWritersForTesting(true);
        if (i == 100) AssetWriter::holdWritersForTesting(false);
        const SampleBufferPtr s = r.videoFrame([i](cv::Mat& buffer) { makeTestPatternFrame(320, 240, i).copyTo(buffer); },
                                               MediaTime::make(kBaseNs + int64_t(i) * 1000000000 / 30, 1000000000),
                                               MediaTime(), MediaTime::make(1, 30));
        if (s) r.appendVideoSampleBuffer(s);
        soundUpTo((i + 1) / 30.0);
        // Outside the hold the writer keeps up, as on a quiet machine.
        if (i < 20 || i >= 100) r.queue()->sync([] {});
    }
    r.queue()->sync([] {});
    r.finishRecording();
    const MovieRecorder::Outcome o = done.future.get();
    ASSERT_TRUE(o.wroteMovie);
    const ProbedFile p = probeMedia(o.savedPath);
    const ProbedStream* v = p.stream("video");
    ASSERT_TRUE(v && p.stream("audio"));
    EXPECT_EQ(o.picturesOffered, kPictures);
    EXPECT_GT(o.picturesLeftOut, 30) << "the held writer took about a second of pictures";
    EXPECT_EQ(o.picturesLeftOut, kPictures - v->frames);
    EXPECT_TRUE(log.containsText(QString("<* Recording: %1 of %2 pictures left out (")
                                     .arg(o.picturesLeftOut)
                                     .arg(kPictures)
                                     .toStdString()));
    const SoundSilence sound = soundSilence(o.savedPath);
    ASSERT_TRUE(sound.read);
    EXPECT_NEAR(sound.length, v->startTime + v->duration, 2 * 1024.0 / 44100);
    EXPECT_LT(sound.longestSilence, 0.05) << "sound was left out";
    EXPECT_LT(sound.leadingSilence, 0.03) << "the sound that came before the first picture is its sound";
}

TEST(MovieRecorder, ARecordingThatCannotBeSetUpDoesNotClaimToRecord) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    LogCapture log;
    QString reason;
    EXPECT_FALSE(r.start(settingsFor(f, 320, 240, 1, 2), &reason));  // container 2 names no format
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_NE(r.state(), MovieRecorder::Recording);
    MovieRecorder::Settings noTemp = settingsFor(f, 320, 240);
    noTemp.tempFolder = f.temp.filePath("missing");
    EXPECT_FALSE(r.start(noTemp, &reason));
    EXPECT_FALSE(r.start(settingsFor(f, 0, 240), &reason));
    EXPECT_TRUE(f.tempFiles().isEmpty());
    EXPECT_TRUE(r.frameBuffer().empty());
    auto s = std::make_shared<SampleBuffer>();
    r.appendVideoSampleBuffer(s);
    EXPECT_TRUE(log.contains("<* Recording not ready yer! *>"));
}

TEST(MovieRecorder, AQueuedPictureIsNeverOverwrittenBeforeItIsWritten) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    ASSERT_TRUE(r.start(settingsFor(f, 64, 48)));
    // Hold the queue: pictures wait on it with their buffers.
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    r.queue()->async([held] { held.wait(); });
    std::vector<cv::Mat> taken;
    for (int i = 0; i < kFrameBuffers; ++i) {
        cv::Mat b = r.frameBuffer();
        ASSERT_FALSE(b.empty());
        for (const cv::Mat& t : taken) EXPECT_NE(b.data, t.data) << "a buffer handed out twice";
        b.setTo(cv::Scalar(i, i, i, 255));
        auto s = std::make_shared<SampleBuffer>();
        s->mediaType = MediaType::Video;
        s->image = b;
        s->presentationTimeStamp = MediaTime::make(i, 30);
        r.appendVideoSampleBuffer(s);
        taken.push_back(b);
    }
    taken.clear();
    EXPECT_TRUE(r.frameBuffer().empty()) << "every buffer is held by a waiting picture";
    release.set_value();
    r.queue()->sync([] {});
    EXPECT_FALSE(r.frameBuffer().empty());
    r.finishRecording();
    ASSERT_TRUE(r.waitUntilFinished(std::chrono::seconds(20)));
    const QStringList out = f.outFiles();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(probeMedia(f.out.filePath(out[0])).stream("video")->frames, kFrameBuffers);
}

// The picture a mode hands the recorder: drawn into a free buffer and
// stamped with the times it is given; none while every buffer waits for the
// writer, logged with the mode's own text unless the mode drops it quietly.
TEST(MovieRecorder, AVideoFrameIsDrawnIntoAFreeBufferWithTheTimesGiven) {
    Folders f;
    MovieRecorder::Texts texts;
    texts.inputNotReady = "< %s input not ready for more media data, dropping buffer >";
    MovieRecorder r("AssetWriterWBQueue", texts);
    const std::string dropped = "< vide input not ready for more media data, dropping buffer >";
    bool drawnWhileIdle = false;
    EXPECT_EQ(r.videoFrame([&](cv::Mat&) { drawnWhileIdle = true; }, MediaTime::make(0, 30), MediaTime::make(0, 30),
                           MediaTime::make(1, 30), false),
              nullptr);
    EXPECT_FALSE(drawnWhileIdle);
    ASSERT_TRUE(r.start(settingsFor(f, 64, 48)));
    std::promise<void> release;
    std::shared_future<void> held = release.get_future().share();
    r.queue()->async([held] { held.wait(); });
    LogCapture log;
    for (int i = 0; i < kFrameBuffers; ++i) {
        const MediaTime pts = MediaTime::make(i, 30), dts = MediaTime::make(i + 100, 30);
        const SampleBufferPtr s = r.videoFrame([i](cv::Mat& b) { b.setTo(cv::Scalar(30 * i, 20, 30, 255)); }, pts,
                                               dts, MediaTime::make(1, 30));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->mediaType, MediaType::Video);
        ASSERT_EQ(s->image.size(), cv::Size(64, 48));
        EXPECT_EQ(s->image.at<cv::Vec4b>(47, 63), cv::Vec4b(uchar(30 * i), 20, 30, 255));
        EXPECT_EQ(s->presentationTimeStamp, pts);
        EXPECT_EQ(s->decodeTimeStamp, dts);
        EXPECT_EQ(s->duration, MediaTime::make(1, 30));
        r.appendVideoSampleBuffer(s);
    }
    const auto draw = [](cv::Mat& b) { b.setTo(cv::Scalar(0, 0, 255, 255)); };
    EXPECT_EQ(r.videoFrame(draw, MediaTime::make(kFrameBuffers, 30), MediaTime::make(kFrameBuffers, 30), MediaTime::make(1, 30), false), nullptr);
    EXPECT_EQ(log.count(dropped), 0u);
    EXPECT_EQ(r.videoFrame(draw, MediaTime::make(kFrameBuffers, 30), MediaTime::make(kFrameBuffers, 30), MediaTime::make(1, 30)), nullptr);
    EXPECT_EQ(log.count(dropped), 1u);
    release.set_value();
    r.queue()->sync([] {});
    r.finishRecording();
    ASSERT_TRUE(r.waitUntilFinished(std::chrono::seconds(20)));
    const QStringList out = f.outFiles();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(probeMedia(f.out.filePath(out[0])).stream("video")->frames, kFrameBuffers);
}

// The writer's set-up is slow (held back here, as a loaded machine's first
// use of the encoders is): Record does not wait for it, and the movie holds
// every picture handed in meanwhile from the first on, each for its own
// time, with the sound of the same moments.
TEST(MovieRecorder, RecordDoesNotWaitForTheWritersSetUpAndTheMovieStartsAtItsFirstPicture) {
    Folders f;
    MovieRecorder r("AssetWriterQueue");
    Finished done;
    done.attach(r);
    AssetWriter::holdWritersForTesting(true);
    auto started = std::async(std::launch::async, [&] { return r.start(settingsFor(f, 320, 240)); });
    const bool returned = started.wait_for(scaledDeadline(std::chrono::seconds(20))) == std::future_status::ready;
    if (!returned) AssetWriter::holdWritersForTesting(false);
    ASSERT_TRUE(returned) << "Record waited for the writer's set-up";
    ASSERT_TRUE(started.get());
    EXPECT_TRUE(r.isRecording());
    constexpr int64_t kBaseNs = 1000000000;
    constexpr int kPictures = 6;
    const double block = 1024.0 / 48000;
    int b = 0;
    for (int i = 0; i < kPictures; ++i) {
        const SampleBufferPtr s = r.videoFrame([i](cv::Mat& buffer) { makeTestPatternFrame(320, 240, i).copyTo(buffer); },
                                               MediaTime::make(kBaseNs + int64_t(i) * 1000000000 / 30, 1000000000),
                                               MediaTime(), MediaTime::make(1, 30));
        ASSERT_TRUE(s) << "picture " << i << " found no frame buffer";
        r.appendVideoSampleBuffer(s);
        for (; b * block < (i + 1) / 30.0; ++b) r.appendAudioSampleBuffer(toneBlock(b, kBaseNs + int64_t(b * block * 1e9)));
    }
    AssetWriter::holdWritersForTesting(false);
    r.queue()->sync([] {});
    r.finishRecording();
    const MovieRecorder::Outcome o = done.future.get();
    ASSERT_TRUE(o.wroteMovie);
    EXPECT_EQ(o.picturesLeftOut, 0);
    const ProbedFile p = probeMedia(o.savedPath);
    const ProbedStream* v = p.stream("video");
    ASSERT_TRUE(v && p.stream("audio"));
    EXPECT_EQ(v->frames, kPictures);
    EXPECT_NEAR(v->startTime, 0, 1e-3);
    EXPECT_NEAR(v->duration, kPictures / 30.0, 1e-3) << "a picture held longer than its time";
    const SoundSilence sound = soundSilence(o.savedPath);
    ASSERT_TRUE(sound.read);
    EXPECT_LT(sound.leadingSilence, 0.03) << "the sound does not start with the first picture";
    EXPECT_LT(sound.longestSilence, 0.05);
}
