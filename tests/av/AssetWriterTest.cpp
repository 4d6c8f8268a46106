// SPDX-License-Identifier: GPL-3.0-or-later
// Movie files as players read them (ffprobe, ffmpeg): tracks, sizes,
// durations and frame counts as fed, sound only from the first picture on,
// odd sizes padded with every pixel kept, and a file on disk that plays
// while it is being written and after its writer was killed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <future>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "av/AssetWriter.h"
#include "platform/Dispatch.h"
#include "av/RegularMovie.h"
#include "support/FullDisk.h"
#include "support/MediaProbe.h"
#include "support/MovieBoxes.h"
#include "support/TestUtil.h"

namespace {

constexpr int64_t kBase = 5000000000;  // a host time of 5 s, in ns

SampleBufferPtr videoFrame(int w, int h, int index, int fps = 30) {
    auto s = std::make_shared<SampleBuffer>();
    s->mediaType = MediaType::Video;
    s->image = cv::Mat(h, w, CV_8UC4, cv::Scalar(40, 90, 160, 255));
    const int x = (index * 7) % std::max(1, w - 16);
    cv::rectangle(s->image, cv::Rect(x, h / 3, 16, 16), cv::Scalar(255, 255, 255, 255), cv::FILLED);
    s->presentationTimeStamp = MediaTime::make(kBase + int64_t(index) * 1000000000 / fps, 1000000000);
    s->decodeTimeStamp = s->presentationTimeStamp;
    s->duration = MediaTime::make(1, fps);
    return s;
}

// A 440 Hz tone block of 1024 frames starting at `seconds` after kBase.
SampleBufferPtr audioBlock(double seconds, int rate = 48000, int channels = 2) {
    auto s = std::make_shared<SampleBuffer>();
    s->mediaType = MediaType::Audio;
    s->sampleRate = rate;
    s->channels = channels;
    s->samples.resize(size_t(1024 * channels));
    const int64_t first = std::llround(seconds * rate);
    for (int i = 0; i < 1024; ++i)
        for (int c = 0; c < channels; ++c)
            s->samples[size_t(i * channels + c)] = int16_t(6000 * std::sin(2 * M_PI * 440 * double(first + i) / rate));
    s->presentationTimeStamp = MediaTime::make(kBase + int64_t(seconds * 1e9), 1000000000);
    s->decodeTimeStamp = s->presentationTimeStamp;
    s->duration = MediaTime::make(1024, rate);
    return s;
}

struct Writer {
    std::shared_ptr<AssetWriter> writer;
    std::shared_ptr<AssetWriterInput> video, audio;

    Writer(const QString& path, AssetFileType type, int w, int h, bool withAudio = true, bool realTime = false,
           int audioRate = 44100, int keyFrameInterval = 30) {
        writer = AssetWriter::make(path, type);
        EXPECT_TRUE(writer);
        if (!writer) return;
        VideoOutputSettings vs;
        vs.width = w;
        vs.height = h;
        vs.averageBitRate = int64_t(6) * w * h;
        vs.maxKeyFrameInterval = keyFrameInterval;
        video = writer->addVideoInput(vs);
        EXPECT_TRUE(video);
        video->setExpectsMediaDataInRealTime(realTime);
        if (withAudio) {
            AudioOutputSettings as;
            as.sampleRate = audioRate;
            as.bitRatePerChannel = 64000;
            audio = writer->addAudioInput(as);
            EXPECT_TRUE(audio);
            audio->setExpectsMediaDataInRealTime(realTime);
        }
        EXPECT_TRUE(writer->startWriting()) << writer->error().toStdString();
    }
    // Finishes and waits for the completion.
    AssetWriter::Status finish(QString* error = nullptr) {
        std::promise<std::pair<AssetWriter::Status, QString>> done;
        writer->finishWriting([&](AssetWriter::Status s, const QString& e) { done.set_value({s, e}); });
        auto [status, why] = done.get_future().get();
        if (error) *error = why;
        return status;
    }
};

// The pictures a player reads from the movie being written, once there are
// `wanted` of them or a generous deadline has passed.
long long waitForFramesOnDisk(const QString& path, long long wanted) {
    long long frames = 0;
    pollUntil(
        [&] {
            const ProbedFile f = probeMedia(path);
            frames = f.stream("video") ? f.stream("video")->frames : 0;
            return frames >= wanted;
        },
        std::chrono::milliseconds(100), scaledDeadline(std::chrono::milliseconds(60000)));
    return frames;
}

}  // namespace

TEST(AssetWriter, MovAndMp4HoldH264AndAacAsFed) {
    QTemporaryDir dir;
    for (auto [type, name, format] : {std::tuple{AssetFileType::QuickTimeMovie, "a.mov", "mov"},
                                      std::tuple{AssetFileType::MPEG4, "a.mp4", "mp4"}}) {
        const QString path = dir.filePath(name);
        Writer w(path, type, 320, 240);
        w.writer->startSessionAtSourceTime(videoFrame(320, 240, 0)->presentationTimeStamp);
        int block = 0;
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(320, 240, i)));
            // Sound blocks up to this frame's time.
            while (block * 1024.0 / 48000 < (i + 1) / 30.0) ASSERT_TRUE(w.audio->appendSampleBuffer(audioBlock(block++ * 1024.0 / 48000)));
        }
        QString error;
        ASSERT_EQ(w.finish(&error), AssetWriter::Status::Completed) << error.toStdString();
        const ProbedFile f = probeMedia(path);
        ASSERT_TRUE(f.ok) << name;
        EXPECT_TRUE(f.formatName.contains(format)) << f.formatName.toStdString();
        const ProbedStream* v = f.stream("video");
        const ProbedStream* a = f.stream("audio");
        ASSERT_TRUE(v && a) << name;
        EXPECT_EQ(v->codecName, "h264");
        EXPECT_EQ(v->width, 320);
        EXPECT_EQ(v->height, 240);
        EXPECT_EQ(v->frames, 60);
        EXPECT_NEAR(v->duration, 2.0, 0.05) << name;
        EXPECT_NEAR(v->startTime, 0.0, 0.001) << name;
        EXPECT_TRUE(v->sampleAspectRatio == "1:1" || v->sampleAspectRatio.isEmpty()) << v->sampleAspectRatio.toStdString();
        EXPECT_EQ(a->codecName, "aac");
        EXPECT_EQ(a->sampleRate, 44100);
        EXPECT_EQ(a->channels, 2);
        EXPECT_NEAR(a->duration, 2.0, 0.1) << name;
    }
}

TEST(AssetWriter, SoundBeforeTheFirstPictureIsLeftOutAndGapsKeepTheTimeLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("late.mp4");
    Writer w(path, AssetFileType::MPEG4, 160, 120, true, false, 48000);
    // Sound from 1 s before the first picture.
    const SampleBufferPtr first = videoFrame(160, 120, 30);  // at 1 s
    w.writer->startSessionAtSourceTime(first->presentationTimeStamp);
    for (int b = 0; b < 47; ++b) ASSERT_TRUE(w.audio->appendSampleBuffer(audioBlock(b * 1024.0 / 48000)));
    for (int i = 30; i < 90; ++i) ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(160, 120, i)));
    // Sound again only from 2.5 s (1.5 s on the movie's time line) to 3 s.
    for (double t = 2.5; t < 3.0; t += 1024.0 / 48000) ASSERT_TRUE(w.audio->appendSampleBuffer(audioBlock(t)));
    ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
    const ProbedFile f = probeMedia(path);
    const ProbedStream* a = f.stream("audio");
    const ProbedStream* v = f.stream("video");
    ASSERT_TRUE(a && v);
    EXPECT_NEAR(v->startTime, 0.0, 0.001);
    EXPECT_NEAR(v->duration, 2.0, 0.05);
    EXPECT_LT(a->startTime, 0.05);
    // About 1 s of sound before the gap was left out, the gap is silence:
    // the sound ends where it was fed, at 2 s of the movie.
    EXPECT_NEAR(a->startTime + a->duration, 2.0, 0.1);
}

// Sound that runs on past the last picture (a microphone that keeps going
// until Stop, a sound clock ahead of the picture's) ends with the picture;
// sound that stops earlier is not stretched.
TEST(AssetWriter, TheSoundTrackEndsWithTheLastPicture) {
    struct Case {
        const char* name;
        AssetFileType type;
        int rate;
        double soundAhead;  // how far the sound's blocks run ahead of the pictures fed
        double soundEnd;    // where the sound fed ends, on the movie's time line
        double expectedEnd;
    } cases[] = {
        {"mp4, sound 1.5 s past the last picture", AssetFileType::MPEG4, 44100, 0.0, 3.5, 2.0},
        {"mov, sound fed 0.8 s ahead of the pictures", AssetFileType::QuickTimeMovie, 22050, 0.8, 2.8, 2.0},
        {"mp4, sound that ends before the pictures", AssetFileType::MPEG4, 48000, 0.0, 1.5, 1.5},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("end-%1.%2").arg(c.rate).arg(c.type == AssetFileType::MPEG4 ? "mp4" : "mov"));
        Writer w(path, c.type, 160, 120, true, false, c.rate);
        w.writer->startSessionAtSourceTime(videoFrame(160, 120, 0)->presentationTimeStamp);
        const double block = 1024.0 / 48000;
        int b = 0;
        auto soundUpTo = [&](double t) {
            for (; b * block < std::min(t, c.soundEnd); ++b) {
                ASSERT_TRUE(w.audio->appendSampleBuffer(audioBlock(b * block)));
            }
        };
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(160, 120, i)));
            soundUpTo((i + 1) / 30.0 + c.soundAhead);
        }
        soundUpTo(c.soundEnd);
        ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
        const ProbedFile f = probeMedia(path);
        const ProbedStream* v = f.stream("video");
        const ProbedStream* a = f.stream("audio");
        ASSERT_TRUE(v && a);
        EXPECT_NEAR(v->startTime + v->duration, 2.0, 0.01);
        // Within one sound packet of its end.
        EXPECT_NEAR(a->startTime + a->duration, c.expectedEnd, 1024.0 / c.rate) << a->startTime << " + " << a->duration;
        EXPECT_LT(a->startTime, 0.05);
    }
}

TEST(AssetWriter, AnOddSizeIsPaddedByOneBlackRowAndColumnKeepingEveryPixel) {
    // An odd height is converted on one thread, an even one on several.
    for (const cv::Size size : {cv::Size(161, 121), cv::Size(161, 120), cv::Size(160, 121)}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const int w = size.width, h = size.height, paddedW = w + (w & 1), paddedH = h + (h & 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("odd.mov");
        Writer writer(path, AssetFileType::QuickTimeMovie, w, h, false);
        auto s = std::make_shared<SampleBuffer>();
        s->mediaType = MediaType::Video;
        s->image = cv::Mat(h, w, CV_8UC4, cv::Scalar(110, 110, 110, 255));
        s->image.col(w - 1).setTo(cv::Scalar(255, 255, 255, 255));  // the last column and row are white
        s->image.row(h - 1).setTo(cv::Scalar(255, 255, 255, 255));
        for (int i = 0; i < 5; ++i) {
            auto f = std::make_shared<SampleBuffer>(*s);
            f->presentationTimeStamp = MediaTime::make(i, 30);
            ASSERT_TRUE(writer.video->appendSampleBuffer(f));
        }
        ASSERT_EQ(writer.finish(), AssetWriter::Status::Completed);
        const ProbedFile probed = probeMedia(path);
        ASSERT_TRUE(probed.stream("video"));
        ASSERT_EQ(probed.stream("video")->width, paddedW);
        ASSERT_EQ(probed.stream("video")->height, paddedH);
        const cv::Mat frame = decodeMovieFrame(path, 2, paddedW, paddedH);
        ASSERT_FALSE(frame.empty());
        auto grey = [&](int y, int x) {
            const cv::Vec4b p = frame.at<cv::Vec4b>(y, x);
            return (p[0] + p[1] + p[2]) / 3;
        };
        EXPECT_NEAR(grey(h / 2, w / 2), 110, 25);
        EXPECT_GT(grey(h / 2, w - 1), 200) << "the last column is kept";
        EXPECT_GT(grey(h - 1, w / 2), 200) << "the last row is kept";
        if (w & 1) { EXPECT_LT(grey(h / 2, w), 50) << "the padding column is black"; }
        if (h & 1) { EXPECT_LT(grey(h, w / 2), 50) << "the padding row is black"; }
    }
}

TEST(AssetWriter, ARealTimeInputDropsWhatItCannotTakeAndOneThatIsNotWaits) {
    QTemporaryDir dir;
    // Not real time: every frame handed in is written.
    {
        Writer w(dir.filePath("all.mp4"), AssetFileType::MPEG4, 1280, 720, false, false);
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(1280, 720, i)));
        ASSERT_EQ(w.video->droppedSampleCount(), 0);
        ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
        EXPECT_EQ(probeMedia(dir.filePath("all.mp4")).stream("video")->frames, 40);
    }
    // Real time: the caller never waits; what the queue had no room for is dropped and counted.
    {
        Writer w(dir.filePath("rt.mp4"), AssetFileType::MPEG4, 1280, 720, false, true);
        int notReady = 0;
        for (int i = 0; i < 40; ++i) {
            if (!w.video->isReadyForMoreMediaData()) ++notReady;
            ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(1280, 720, i)));
        }
        const int64_t dropped = w.video->droppedSampleCount();
        EXPECT_LE(dropped, notReady);
        ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
        EXPECT_EQ(probeMedia(dir.filePath("rt.mp4")).stream("video")->frames, 40 - dropped);
    }
}

// A real-time writer that is behind holds about 48 MB of pictures (a second
// of 720p30, a quarter of 1080p60), at least sixteen, and never more than
// about 200 MB of them: a recording's queue must not take a gigabyte's share
// of memory. Every picture it held is in the movie.
TEST(AssetWriter, ARealTimePictureQueueIsBoundedByItsBytes) {
    QTemporaryDir dir;
    struct Case {
        int w, h;
        int64_t held;  // pictures the held writer's queue takes
    } cases[] = {{1280, 720, 30}, {1920, 1080, 16}, {3840, 2160, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const QString path = dir.filePath(QString("q%1.mp4").arg(c.w));
        Writer w(path, AssetFileType::MPEG4, c.w, c.h, false, true);
        ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(c.w, c.h, 0)));
        // The writer may have taken the first picture, and be waiting for the
        // next, when the hold comes: up to two more than its queue holds.
        AssetWriter::holdWritersForTesting(true);
        constexpr int kOffered = 40;
        for (int i = 1; i < kOffered; ++i) ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(c.w, c.h, i)));
        const int64_t dropped = w.video->droppedSampleCount();
        AssetWriter::holdWritersForTesting(false);
        EXPECT_GE(kOffered - dropped, c.held);
        EXPECT_LE(kOffered - dropped, c.held + 2);
        ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
        EXPECT_EQ(probeMedia(path).stream("video")->frames, kOffered - dropped);
    }
}

// A writer that falls behind (held back here for over two seconds, as a busy
// machine holds it) drops pictures it has no room for, counted, but never
// sound: the movie's sound is as long as the pictures, without a gap.
TEST(AssetWriter, AWriterThatIsBehindDropsPicturesButKeepsEverySoundBlock) {
    QTemporaryDir dir;
    const QString path = dir.filePath("behind.mp4");
    Writer w(path, AssetFileType::MPEG4, 320, 240, true, true, 48000);
    const double block = 1024.0 / 48000;
    int b = 0, notReady = 0;
    for (int i = 0; i < 150; ++i) {
        if (i == 20) AssetWriter::holdWritersForTesting(true);
        if (i == 100) AssetWriter::holdWritersForTesting(false);
        // Before and after the hold the writer keeps up, as it does on a quiet machine.
        if (i < 20 || i >= 100)
            pollUntil([&] { return w.video->isReadyForMoreMediaData(); }, std::chrono::milliseconds(2),
                      scaledDeadline(std::chrono::milliseconds(20000)));
        if (!w.video->isReadyForMoreMediaData()) ++notReady;
        ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(320, 240, i)));
        for (; b * block < (i + 1) / 30.0; ++b) {
            EXPECT_TRUE(w.audio->isReadyForMoreMediaData()) << "block " << b;
            ASSERT_TRUE(w.audio->appendSampleBuffer(audioBlock(b * block)));
        }
    }
    const int64_t dropped = w.video->droppedSampleCount();
    EXPECT_GT(dropped, 30) << "the held writer took about a second of pictures";
    EXPECT_LE(dropped, notReady);
    EXPECT_EQ(w.audio->droppedSampleCount(), 0);
    ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
    const ProbedFile f = probeMedia(path);
    const ProbedStream* v = f.stream("video");
    ASSERT_TRUE(v && f.stream("audio"));
    EXPECT_EQ(v->frames, 150 - dropped);
    EXPECT_NEAR(v->startTime + v->duration, 5.0, 0.01);
    const SoundSilence sound = soundSilence(path);
    ASSERT_TRUE(sound.read);
    EXPECT_NEAR(sound.length, 5.0, 2 * block);
    EXPECT_LT(sound.longestSilence, 0.05) << "sound was left out";
}

TEST(AssetWriter, NeverReplacesAFileAndRefusesWhatItCannotWrite) {
    QTemporaryDir dir;
    const QString taken = dir.filePath("taken.mov");
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old movie");
    }
    QString error;
    EXPECT_FALSE(AssetWriter::make(taken, AssetFileType::QuickTimeMovie, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old movie");
    EXPECT_FALSE(AssetWriter::make(dir.filePath("no/such/folder.mp4"), AssetFileType::MPEG4));

    auto w = AssetWriter::make(dir.filePath("refused.mp4"), AssetFileType::MPEG4);
    ASSERT_TRUE(w);
    VideoOutputSettings none;
    EXPECT_FALSE(w->addVideoInput(none));
    AudioOutputSettings strange;
    strange.sampleRate = 12345;
    EXPECT_FALSE(w->addAudioInput(strange));
    EXPECT_FALSE(w->startWriting());
    EXPECT_EQ(w->status(), AssetWriter::Status::Failed);
}

TEST(AssetWriter, TheFileOnDiskPlaysWhileItIsBeingWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.mp4");
    Writer w(path, AssetFileType::MPEG4, 320, 240, true);
    w.writer->startSessionAtSourceTime(videoFrame(320, 240, 0)->presentationTimeStamp);
    for (int i = 0; i < 95; ++i) {
        ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(320, 240, i)));
        if (i % 2 == 0) { ASSERT_TRUE(w.audio->appendSampleBuffer(audioBlock(i / 30.0))); }
    }
    // Three key frames have passed: at least two fragments are complete on disk.
    EXPECT_GE(waitForFramesOnDisk(path, 60), 60);
    ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
    EXPECT_EQ(probeMedia(path).stream("video")->frames, 95);
}

// A camera that sends few key frames (or few pictures) still has its movie on
// disk up to about a second behind: fragments are cut by time as well.
TEST(AssetWriter, FragmentsAreCutEverySecondBetweenDistantKeyFrames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sparse-keys.mov");
    Writer w(path, AssetFileType::QuickTimeMovie, 320, 240, true, false, 44100, 300);
    w.writer->startSessionAtSourceTime(videoFrame(320, 240, 0)->presentationTimeStamp);
    for (int i = 0; i < 90; ++i) {  // 3 s, all inside the first key frame's group
        ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(320, 240, i)));
        ASSERT_TRUE(w.audio->appendSampleBuffer(audioBlock(i / 30.0)));
    }
    // The encoder holds back about half a second and the fragment being
    // gathered at most a second: 40 of the 90 pictures are complete on disk.
    EXPECT_GE(waitForFramesOnDisk(path, 40), 40);
    EXPECT_TRUE(probeMedia(path).stream("audio"));
    ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
    EXPECT_EQ(probeMedia(path).stream("video")->frames, 90);
}

// Another process can tell a movie being written from one a crash left, and
// one with pictures from one with only its header.
TEST(AssetWriter, AMovieBeingWrittenIsLockedAndOneWithoutMediaIsToldApart) {
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.mp4");
    Writer w(path, AssetFileType::MPEG4, 160, 120, false);
    EXPECT_TRUE(AssetWriter::isBeingWritten(path));
    EXPECT_FALSE(AssetWriter::holdsMediaData(path)) << "only its header so far";
    w.writer->startSessionAtSourceTime(videoFrame(160, 120, 0)->presentationTimeStamp);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.video->appendSampleBuffer(videoFrame(160, 120, i)));
    ASSERT_EQ(w.finish(), AssetWriter::Status::Completed);
    EXPECT_FALSE(AssetWriter::isBeingWritten(path));
    EXPECT_TRUE(AssetWriter::holdsMediaData(path));

    const QString empty = dir.filePath("no-pictures.mov");
    Writer none(empty, AssetFileType::QuickTimeMovie, 160, 120, false);
    ASSERT_EQ(none.finish(), AssetWriter::Status::Completed);
    EXPECT_FALSE(AssetWriter::holdsMediaData(empty));
    QFile text(dir.filePath("notes.mov"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie");
    text.close();
    EXPECT_FALSE(AssetWriter::holdsMediaData(text.fileName()));
    EXPECT_FALSE(AssetWriter::isBeingWritten(text.fileName()));
    EXPECT_FALSE(AssetWriter::isBeingWritten(dir.filePath("missing.mov")));
}

namespace {

// A child that writes a movie at `path` until it is killed: a plain fork and
// exec of this test program (see support/MediaProbe.cpp on why not QProcess).
pid_t startWriterUntilKilled(const QString& path) {
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QByteArray pathArg = path.toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        setenv("OVERHEAD_ASSETWRITER_CHILD_PATH", pathArg.constData(), 1);
        execl(self.constData(), self.constData(), "--gtest_filter=AssetWriterChild.WritesUntilKilled", nullptr);
        _exit(127);
    }
    return child;
}

}  // namespace

// The child half of the next test: writes until it is killed.
TEST(AssetWriterChild, WritesUntilKilled) {
    const QByteArray path = qgetenv("OVERHEAD_ASSETWRITER_CHILD_PATH");
    if (path.isEmpty()) {
        GTEST_SKIP() << "started by AssetWriter.AProcessKilledMidwayLeavesAFileWithFrames";
    }
    Writer w(QString::fromLocal8Bit(path), AssetFileType::QuickTimeMovie, 320, 240, true);
    w.writer->startSessionAtSourceTime(videoFrame(320, 240, 0)->presentationTimeStamp);
    for (int i = 0;; ++i) {
        w.video->appendSampleBuffer(videoFrame(320, 240, i));
        w.audio->appendSampleBuffer(audioBlock(i / 30.0));
        if (i == 100) QFile(QString::fromLocal8Bit(path) + ".ready").open(QIODevice::WriteOnly);
        if (i > 100) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(AssetWriter, AProcessKilledMidwayLeavesAFileWithFrames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("killed.mov");
    const pid_t child = startWriterUntilKilled(path);
    ASSERT_GE(child, 0);
    // Killed while it writes, once two fragments (two seconds of pictures) are on disk: the encoder may
    // still be working through what the child handed it.
    auto framesOnDisk = [&] {
        const ProbedFile f = probeMedia(path);
        return f.stream("video") ? f.stream("video")->frames : 0;
    };
    const bool written = pollUntil([&] { return QFile::exists(path + ".ready") && framesOnDisk() >= 60; },
                                   std::chrono::milliseconds(100), scaledDeadline(std::chrono::milliseconds(60000)));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(written);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child was still writing";
    const ProbedFile f = probeMedia(path);
    ASSERT_TRUE(f.stream("video"));
    EXPECT_GE(f.stream("video")->frames, 60);
    EXPECT_EQ(f.stream("video")->codecName, "h264");
}

// ---- the regular movie made of a finished or cut-off one ------------------------------------

namespace {

// The pictures' packets as a reader lists them: time and size each.
QByteArray videoPackets(const QString& path) {
    QByteArray out;
    runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts,dts,size,flags", "-of",
                "csv", path},
               out);
    return out;
}

// A finished movie of `frames` pictures at 30/s with sound throughout.
QString finishedMovie(const QTemporaryDir& dir, const QString& name, AssetFileType type, int frames) {
    const QString path = dir.filePath(name);
    Writer w(path, type, 320, 240, true);
    w.writer->startSessionAtSourceTime(videoFrame(320, 240, 0)->presentationTimeStamp);
    for (int i = 0; i < frames; ++i) {
        w.video->appendSampleBuffer(videoFrame(320, 240, i));
        w.audio->appendSampleBuffer(audioBlock(i / 30.0));
    }
    EXPECT_EQ(w.finish(), AssetWriter::Status::Completed);
    return path;
}

double lastPictureEnd(const QString& path) {
    const std::vector<double> times = videoFrameTimes(path);
    return times.empty() ? 0 : times.back() + 1.0 / 30;
}

}  // namespace

// Both containers: every packet copied as it was into one moov before the
// mdat; the fragmented movie's progress reaches 1 and nothing else changes.
TEST(RegularMovie, AFinishedMovieIsRewrittenWithItsPacketsAsTheyAre) {
    for (AssetFileType type : {AssetFileType::QuickTimeMovie, AssetFileType::MPEG4}) {
        const QString ext = type == AssetFileType::MPEG4 ? ".mp4" : ".mov";
        SCOPED_TRACE(ext.toStdString());
        QTemporaryDir dir;
        const QString in = finishedMovie(dir, "take" + ext, type, 75);
        const QString out = dir.filePath("movie" + ext);
        std::vector<double> progress;
        RegularMovieOptions options;
        options.progress = [&](double done) { progress.push_back(done); };
        QString why;
        ASSERT_TRUE(writeRegularMovie(in, out, type, options, &why)) << why.toStdString();
        EXPECT_TRUE(isRegularMovie(out, 75));
        EXPECT_EQ(videoPackets(out), videoPackets(in)) << "copied, not encoded again";
        const ProbedFile before = probeMedia(in), after = probeMedia(out);
        ASSERT_TRUE(after.stream("audio"));
        EXPECT_EQ(after.stream("audio")->frames, before.stream("audio")->frames);
        EXPECT_NEAR(after.stream("video")->duration, 2.5, 0.04);
        // Each stream lasts as it did, its last picture or sound block included.
        for (const char* kind : {"video", "audio"}) {
            EXPECT_NEAR(after.stream(kind)->startTime + after.stream(kind)->duration,
                        before.stream(kind)->startTime + before.stream(kind)->duration, 0.001)
                << kind;
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_FALSE(AssetWriter::isBeingWritten(out)) << "its lock goes with the finished file";
        // A new file only: the one there stays as it is.
        EXPECT_FALSE(writeRegularMovie(in, out, type, {}, &why));
        EXPECT_TRUE(isRegularMovie(out, 75));
    }
}

// A movie left by a kill: the sound the encoder had written ahead of the
// pictures it still held goes, and the movie is regular.
TEST(RegularMovie, AKilledWritersMovieEndsItsSoundWithItsLastPicture) {
    QTemporaryDir dir;
    const QString path = dir.filePath("killed.mov");
    const pid_t child = startWriterUntilKilled(path);
    ASSERT_GE(child, 0);
    const bool written = pollUntil([&] { return QFile::exists(path + ".ready") && probeMedia(path).stream("video"); },
                                   std::chrono::milliseconds(100), scaledDeadline(std::chrono::milliseconds(60000)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(written);

    const QString cut = dir.filePath("saved.mov");
    QString why;
    ASSERT_TRUE(writeRegularMovie(path, cut, AssetFileType::QuickTimeMovie, {}, &why)) << why.toStdString();
    EXPECT_TRUE(isRegularMovie(cut));
    const double pictures = lastPictureEnd(cut);
    EXPECT_GT(soundSilence(path).length, pictures + 0.05) << "the kill left sound past the pictures";
    EXPECT_LE(soundSilence(cut).length, pictures + 1024.0 / 44100 + 0.001);
    EXPECT_GT(soundSilence(cut).length, pictures - 0.1);
    EXPECT_EQ(lastPictureEnd(path), pictures) << "every picture stays";
}

// A movie whose end a full disk cut off in the middle of a fragment: the
// packets the file holds whole make the movie, and it lasts as long as its pictures.
TEST(RegularMovie, AMovieCutOffMidFragmentKeepsWhatIsWholeAndLastsAsItsPictures) {
    QTemporaryDir dir;
    const QString in = finishedMovie(dir, "cut.mp4", AssetFileType::MPEG4, 150);
    QFile f(in);
    ASSERT_TRUE(f.resize(f.size() * 7 / 10));
    const QString out = dir.filePath("movie.mp4");
    QString why;
    ASSERT_TRUE(writeRegularMovie(in, out, AssetFileType::MPEG4, {}, &why)) << why.toStdString();
    EXPECT_TRUE(isRegularMovie(out));
    const ProbedFile p = probeMedia(out);
    ASSERT_TRUE(p.stream("video") && p.stream("audio"));
    EXPECT_GT(p.stream("video")->frames, 30);
    EXPECT_LT(p.stream("video")->frames, 150);
    const double pictures = lastPictureEnd(out);
    EXPECT_LE(p.duration, pictures + 0.05) << "the header claims no more than is there";
    EXPECT_LE(soundSilence(out).length, pictures + 1024.0 / 44100 + 0.001);
}

// A full disk during the final write: it fails and says so, leaves nothing
// of the new file, and the movie it was made from is untouched.
TEST(RegularMovie, AFullDiskLeavesNoFileAndTheMovieAsItWas) {
    QTemporaryDir dir;
    const QString in = finishedMovie(dir, "take.mov", AssetFileType::QuickTimeMovie, 90);
    const QByteArray before = [&] {
        QFile f(in);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString out = dir.filePath("movie.mov");
    QString why;
    bool ok = true;
    {
        FullDisk full(uint64_t(before.size() / 2));
        ok = writeRegularMovie(in, out, AssetFileType::QuickTimeMovie, {}, &why);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}
