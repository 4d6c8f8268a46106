// SPDX-License-Identifier: GPL-3.0-or-later
// The movie writer's picture stage: the x264 preset by the pixels to encode
// each second, the faster steps of a writer that is behind (one stream every
// player reads, whatever steps it took), and decoded pictures recorded without
// a conversion, in the colours the live view shows them with.

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>

#include <future>

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av/AssetWriter.h"
#include "av/MovieFile.h"
#include "av/SwsPicture.h"
#include "av/VideoEncoder.h"
#include "support/BarsPicture.h"
#include "support/MediaProbe.h"
#include "support/TestUtil.h"

namespace {

MediaTime frameTime(int index, int fps) { return MediaTime::make(index, fps); }

// A new file with its lock taken, as a writer makes its movie.
int lockedNewFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// The live view's picture of a decoded one.
cv::Mat shownPicture(const DecodedPicture& p) {
    BGRAConverter converter;
    return converter.convert(p, nullptr).clone();
}

VideoOutputSettings settingsOf(int w, int h, double fps = 30, YCbCrMatrix matrix = YCbCrMatrix::BT709) {
    VideoOutputSettings v;
    v.width = w;
    v.height = h;
    v.averageBitRate = int64_t(8) * w * h;
    v.expectedFrameRate = fps;
    v.matrix = matrix;
    return v;
}

AssetWriter::Status finish(AssetWriter& writer) {
    std::promise<AssetWriter::Status> done;
    writer.finishWriting([&](AssetWriter::Status s, const QString&) { done.set_value(s); });
    return done.get_future().get();
}

// What GStreamer's and FFmpeg's readers say of a movie: empty when both
// read every picture without an error.
std::string readersComplaints(const QString& path) {
    std::string complaints;
    QByteArray out;
    if (!runProgramWithErrors({"ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"}, out) ||
        !out.trimmed().isEmpty())
        complaints += "ffmpeg: " + out.toStdString();
    if (!QStandardPaths::findExecutable("gst-launch-1.0").isEmpty()) {
        QByteArray gst;
        const bool ok = runProgramWithErrors({"gst-launch-1.0", "-q", "filesrc", "location=" + path, "!", "qtdemux", "!",
                                    "h264parse", "!", "avdec_h264", "!", "fakesink"},
                                   gst);
        if (!ok || gst.contains("ERROR") || gst.contains("WARNING")) complaints += "gstreamer: " + gst.toStdString();
    }
    return complaints;
}

// The x264 settings the movie's encoder wrote into its stream.
QByteArray encoderSettings(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf("options: ");
    return at < 0 ? QByteArray() : bytes.mid(at, bytes.indexOf('\0', at) - at);
}

// A flag of the stream's picture parameter set, as FFmpeg's header trace
// reads it from the movie; -1 when it is not there.
int pictureParameterFlag(const QString& path, const QByteArray& name) {
    QByteArray out;
    // The trace goes to the log, on standard error.
    if (!runProgramWithErrors({"ffmpeg", "-hide_banner", "-i", path, "-frames:v", "1", "-c", "copy", "-bsf:v",
                               "trace_headers", "-f", "null", "-"},
                              out))
        return -1;
    for (const QByteArray& line : out.split('\n'))
        if (line.simplified().split(' ').contains(name)) return line.trimmed().endsWith("= 1") ? 1 : 0;
    return -1;
}

}  // namespace

// A real-time stream at the superfast pixel rate opens without what a running
// stream cannot leave (CABAC, adaptive quantizers, weighted prediction, scene
// cuts), so its fastest step keeps up with "ultrafast"; slower streams and
// movies of stored pictures keep them.
TEST(VideoEncoder, ARealTimeStreamAtTheSuperfastRateOpensAsTheFastestPresetCodes) {
    struct Case {
        int w, h, fps;
        bool realTime;
        int cabac;  // the picture parameter set's entropy coding and weighted prediction
        const char* settings[4];
    } cases[] = {
        {1920, 1080, 60, true, 0, {"subme=1", "aq=0", "weightp=0", "scenecut=0"}},
        {2560, 1440, 30, true, 0, {"subme=1", "aq=0", "weightp=0", "scenecut=0"}},
        {1920, 1080, 30, true, 1, {"subme=2", "aq=1", "weightp=1", "scenecut=40"}},
        {1920, 1080, 60, false, 1, {"subme=1", "aq=1", "weightp=1", "scenecut=40"}},
        {3840, 2160, 30, true, 0, {"subme=0", "aq=0", "weightp=0", "scenecut=0"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.fps << (c.realTime ? " real time" : " stored"));
        const QString path = dir.filePath(QString("o%1x%2_%3_%4.mp4").arg(c.w).arg(c.h).arg(c.fps).arg(c.realTime));
        auto writer = AssetWriter::make(path, AssetFileType::MPEG4);
        ASSERT_TRUE(writer);
        auto input = writer->addVideoInput(settingsOf(c.w, c.h, c.fps));
        ASSERT_TRUE(input);
        input->setExpectsMediaDataInRealTime(c.realTime);
        ASSERT_TRUE(writer->startWriting());
        constexpr int kPictures = 4;
        for (int i = 0; i < kPictures; ++i)
            ASSERT_TRUE(input->appendSampleBuffer(makeDecodedVideoSample(
                barsPicture(c.w, c.h, i), frameTime(i, c.fps), frameTime(i, c.fps), MediaTime::make(1, c.fps))));
        ASSERT_EQ(finish(*writer), AssetWriter::Status::Completed);
        EXPECT_EQ(pictureParameterFlag(path, "entropy_coding_mode_flag"), c.cabac);
        EXPECT_EQ(pictureParameterFlag(path, "weighted_pred_flag"), c.cabac);
        const QByteArray settings = encoderSettings(path);
        EXPECT_TRUE(settings.contains(c.cabac ? "cabac=1" : "cabac=0")) << settings.toStdString();
        for (const char* s : c.settings) EXPECT_TRUE(settings.contains(s)) << s << " in " << settings.toStdString();
        EXPECT_EQ(readersComplaints(path), "");
        EXPECT_EQ(probeMedia(path).stream("video")->frames, kPictures);
    }
}

// Such a stream's first pictures come in a burst (those that waited for the
// writer's set-up): it starts at its fastest step and steps back to its
// preset once nothing has waited for two seconds. A slower one starts at its
// preset.
TEST(VideoEncoder, ARealTimeStreamAtTheSuperfastRateStartsAtItsFastestStep) {
    // Calm is no more waiting than the picture that came while the last was
    // encoded, as a busy machine that runs the writer late often leaves.
    struct Case {
        int w, h, fps;
        bool fastStart;
        int waitingEvery;  // one picture waits at every this many (0: none)
    } cases[] = {{1600, 900, 60, true, 0}, {1600, 900, 60, true, 2}, {1600, 900, 30, false, 0}};
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.fps << ", one waiting every " << c.waitingEvery);
        const QString path = dir.filePath(QString("start%1.mp4").arg(++n));
        MovieFile file(path, AssetFileType::MPEG4, lockedNewFile(path));
        VideoEncoder encoder(settingsOf(c.w, c.h, c.fps));
        QString why;
        LogCapture log;
        ASSERT_TRUE(file.prepare(&why) && encoder.open(file, true, &why) && file.open(&why)) << why.toStdString();
        EXPECT_EQ(encoder.speedStep(), c.fastStart ? encoder.fastestStep() : 0);
        EXPECT_EQ(log.contains("<* AssetWriter: the H.264 encoder works at superfast without partitions *>"), c.fastStart);
        auto picture = barsPicture(c.w, c.h, 0);
        const int pictures = c.fps * 3;
        for (int i = 0; i < pictures; ++i) {
            encoder.noteBacklog(c.waitingEvery && i % c.waitingEvery == 0 ? 1 : 0, 16);
            AVFramePtr frame = encoder.convert(*picture);
            ASSERT_TRUE(frame);
            frame->pts = int64_t(i) * VideoEncoder::kTimeScale / c.fps;
            ASSERT_TRUE(encoder.encode(std::move(frame), VideoEncoder::kTimeScale / c.fps, &why)) << why.toStdString();
            if (i == c.fps * 2 - 10) {
                EXPECT_EQ(encoder.speedStep(), c.fastStart ? encoder.fastestStep() : 0) << "before two calm seconds";
            }
        }
        EXPECT_EQ(encoder.speedStep(), 0) << "at its preset after two calm seconds";
        EXPECT_EQ(log.contains("<* AssetWriter: the H.264 encoder works at superfast *>"), c.fastStart);
        ASSERT_TRUE(encoder.flush(&why) && file.end(&why)) << why.toStdString();
        file.releaseLock();
        EXPECT_EQ(readersComplaints(path), "");
        EXPECT_EQ(probeMedia(path).stream("video")->frames, pictures);
    }
}

// The preset follows the pixels to encode each second: the stream's own
// settings say which one the encoder used.
TEST(VideoEncoder, ThePresetFollowsThePixelsToEncodeEachSecond) {
    struct Case {
        int w, h;
        double fps;
        const char* preset;
        const char* setting;  // what the preset writes into the stream
    } cases[] = {
        {640, 360, 30, "veryfast", "subme=2"},   {1920, 1080, 30, "veryfast", "subme=2"},
        {1280, 720, 60, "veryfast", "subme=2"},  {1920, 1080, 60, "superfast", "subme=1"},
        {2560, 1440, 30, "superfast", "subme=1"}, {3840, 2160, 15, "superfast", "subme=1"},
        {3840, 2160, 30, "ultrafast", "cabac=0"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.fps);
        EXPECT_STREQ(VideoEncoder::presetFor(c.w, c.h, c.fps), c.preset);
        const QString path = dir.filePath(QString("p%1x%2_%3.mp4").arg(c.w).arg(c.h).arg(c.fps));
        auto writer = AssetWriter::make(path, AssetFileType::MPEG4);
        ASSERT_TRUE(writer);
        auto input = writer->addVideoInput(settingsOf(c.w, c.h, c.fps));
        ASSERT_TRUE(input);
        input->setExpectsMediaDataInRealTime(false);
        ASSERT_TRUE(writer->startWriting());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(input->appendSampleBuffer(
                makeDecodedVideoSample(barsPicture(c.w, c.h, i), frameTime(i, int(c.fps)), frameTime(i, int(c.fps)),
                                       MediaTime::make(1, int(c.fps)))));
        ASSERT_EQ(finish(*writer), AssetWriter::Status::Completed);
        const QByteArray settings = encoderSettings(path);
        EXPECT_TRUE(settings.contains(c.setting)) << settings.toStdString();
        EXPECT_EQ(probeMedia(path).stream("video")->frames, 3);
    }
}

// A real-time stream's encoder holds no pictures for a lookahead at any
// preset: its rate is known only after a second, and a stream that then has
// to go faster could not let go of them. A movie of stored pictures keeps the
// preset's own lookahead.
TEST(VideoEncoder, ARealTimeStreamHoldsNoPicturesForALookahead) {
    struct Case {
        bool realTime;
        const char* mbTree;
    } cases[] = {{true, "mbtree=0"}, {false, "mbtree=1"}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realTime ? "real time" : "stored pictures");
        const QString path = dir.filePath(c.realTime ? "real.mp4" : "stored.mp4");
        auto writer = AssetWriter::make(path, AssetFileType::MPEG4);
        ASSERT_TRUE(writer);
        auto input = writer->addVideoInput(settingsOf(640, 360, 30));
        ASSERT_TRUE(input);
        input->setExpectsMediaDataInRealTime(c.realTime);
        ASSERT_TRUE(writer->startWriting());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(input->appendSampleBuffer(
                makeDecodedVideoSample(barsPicture(640, 360, i), frameTime(i, 30), frameTime(i, 30), MediaTime::make(1, 30))));
        ASSERT_EQ(finish(*writer), AssetWriter::Status::Completed);
        const QByteArray settings = encoderSettings(path);
        EXPECT_TRUE(settings.contains("subme=2")) << "veryfast: " << settings.toStdString();
        // x264 names the lookahead only where it has one.
        EXPECT_EQ(settings.contains("rc_lookahead=10"), !c.realTime) << settings.toStdString();
        EXPECT_TRUE(settings.contains(c.mbTree)) << settings.toStdString();
        EXPECT_EQ(probeMedia(path).stream("video")->frames, 3);
    }
}

// An encoder told that many pictures wait steps to faster settings, one at a
// time once the pictures it held are out, and back once nothing has waited
// for two seconds (twice as long after a step back it soon took again); the movie stays one stream both readers play to the end,
// each picture in its place.
TEST(VideoEncoder, AWriterBehindStepsFasterAndBackInOneStreamEveryReaderPlays) {
    constexpr int kW = 640, kH = 360, kFps = 30;
    QTemporaryDir dir;
    const QString path = dir.filePath("steps.mp4");
    MovieFile file(path, AssetFileType::MPEG4, lockedNewFile(path));
    VideoEncoder encoder(settingsOf(kW, kH, kFps));
    QString why;
    ASSERT_TRUE(file.prepare(&why)) << why.toStdString();
    ASSERT_TRUE(encoder.open(file, true, &why)) << why.toStdString();
    ASSERT_TRUE(file.open(&why)) << why.toStdString();
    EXPECT_EQ(encoder.fastestStep(), 2) << "veryfast, superfast, superfast without partitions";

    LogCapture log;
    std::vector<int> steps;
    std::vector<cv::Mat> shown;
    auto feed = [&](int count, size_t waiting) {
        for (int i = 0; i < count; ++i) {
            const int index = int(shown.size());
            auto picture = barsPicture(kW, kH, index);
            shown.push_back(shownPicture(*picture));
            encoder.noteBacklog(waiting, 30);
            AVFramePtr frame = encoder.convert(*picture);
            ASSERT_TRUE(frame);
            frame->pts = int64_t(index) * VideoEncoder::kTimeScale / kFps;
            ASSERT_TRUE(encoder.encode(std::move(frame), VideoEncoder::kTimeScale / kFps, &why)) << why.toStdString();
            steps.push_back(encoder.speedStep());
        }
    };
    feed(20, 0);
    EXPECT_EQ(encoder.speedStep(), 0) << "a writer that keeps up keeps its preset";
    feed(3, 2);
    EXPECT_EQ(encoder.speedStep(), 0) << "two waiting is not behind";
    feed(40, 12);
    EXPECT_EQ(encoder.speedStep(), 2);
    // One step at a time, each after the pictures the encoder held.
    const auto firstUp = std::find(steps.begin(), steps.end(), 1), secondUp = std::find(steps.begin(), steps.end(), 2);
    ASSERT_NE(firstUp, steps.end());
    EXPECT_GT(secondUp - firstUp, 1);
    feed(kFps * 2 - 1, 0);
    EXPECT_EQ(encoder.speedStep(), 2) << "less than two seconds of calm";
    feed(kFps * 5, 0);
    EXPECT_EQ(encoder.speedStep(), 0) << "back at its preset once it has caught up";
    // Behind again soon after: the step back waits twice as long the next time.
    feed(30, 12);
    EXPECT_EQ(encoder.speedStep(), 2);
    feed(kFps * 3, 0);
    EXPECT_EQ(encoder.speedStep(), 2) << "three seconds are not the four it now waits";
    feed(kFps * 6, 0);
    EXPECT_EQ(encoder.speedStep(), 0);
    ASSERT_TRUE(encoder.flush(&why)) << why.toStdString();
    ASSERT_TRUE(file.end(&why)) << why.toStdString();
    file.releaseLock();
    encoder.release();
    EXPECT_TRUE(log.contains("<* AssetWriter: the H.264 encoder works at superfast *>"));
    EXPECT_TRUE(log.contains("<* AssetWriter: the H.264 encoder works at superfast without partitions *>"));
    EXPECT_TRUE(log.contains("<* AssetWriter: the H.264 encoder works at veryfast *>"));

    EXPECT_EQ(readersComplaints(path), "");
    const ProbedFile probed = probeMedia(path);
    const ProbedStream* v = probed.stream("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->frames, int64_t(shown.size()));
    size_t i = 0;
    double worst = 0;
    ASSERT_TRUE(forEachMovieFrame(path, cv::Size(kW, kH), [&](const cv::Mat& f) {
        if (i < shown.size()) worst = std::max(worst, meanDifference(f, shown[i]));
        ++i;
    }));
    EXPECT_EQ(i, shown.size());
    EXPECT_LT(worst, 6) << "each picture in its place, at every step";
}

// A camera faster than the nominal rate said: its first half second of pictures
// takes the encoder to the preset of the rate they come at, which stays the
// slowest it steps back to.
TEST(VideoEncoder, PicturesComingFasterThanTheNominalRateTakeTheirRatesPreset) {
    // Pictures a little early (a busy sender) make the rate no more than its own.
    struct Case {
        int w, h, fps;
        int early;  // the first of two pictures that come 8 ms early (-1: none)
    } cases[] = {{1280, 720, 90, -1}, {1920, 1080, 60, 30}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.fps);
        ASSERT_STREQ(VideoEncoder::presetFor(c.w, c.h, 30), "veryfast");
        ASSERT_STREQ(VideoEncoder::presetFor(c.w, c.h, c.fps), "superfast");
        const QString path = dir.filePath(QString("fast%1.mp4").arg(c.fps));
        MovieFile file(path, AssetFileType::MPEG4, lockedNewFile(path));
        VideoEncoder encoder(settingsOf(c.w, c.h, 30));
        QString why;
        ASSERT_TRUE(file.prepare(&why) && encoder.open(file, true, &why) && file.open(&why)) << why.toStdString();
        LogCapture log;
        auto picture = barsPicture(c.w, c.h, 0);
        const int pictures = c.fps * 4;
        for (int i = 0; i < pictures; ++i) {
            encoder.noteBacklog(0, 30);
            AVFramePtr frame = encoder.convert(*picture);
            ASSERT_TRUE(frame);
            frame->pts = int64_t(i) * VideoEncoder::kTimeScale / c.fps - (c.early >= 0 && (i == c.early || i == c.early + 1) ? VideoEncoder::kTimeScale / 125 : 0);
            ASSERT_TRUE(encoder.encode(std::move(frame), VideoEncoder::kTimeScale / c.fps, &why)) << why.toStdString();
            if (i == c.fps / 2 - 1) {
                EXPECT_EQ(encoder.speedStep(), 0) << "not before half a second of pictures";
            }
            if (i == c.fps / 2 + 1) {
                EXPECT_EQ(encoder.speedStep(), 1) << "at its rate's preset once half a second has come";
            }
        }
        EXPECT_EQ(encoder.speedStep(), 1) << "three calm seconds later it is still at its rate's preset";
        EXPECT_TRUE(log.contains("<* AssetWriter: the H.264 encoder works at superfast *>"));
        ASSERT_TRUE(encoder.flush(&why) && file.end(&why)) << why.toStdString();
        file.releaseLock();
        EXPECT_EQ(readersComplaints(path), "");
        EXPECT_EQ(probeMedia(path).stream("video")->frames, pictures);
    }
}

// A decoder's 4:2:0 picture of the output size goes to the encoder in the
// decoder's own buffers; one of another size is scaled, once, into a frame
// of the output size.
TEST(VideoEncoder, ADecodedPictureOfTheOutputSizeIsTakenAsItIs) {
    VideoEncoder encoder(settingsOf(640, 360));
    auto same = barsPicture(640, 360, 0);
    AVFramePtr taken = encoder.convert(*same);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->data[0], same->frame()->data[0]) << "no copy";
    EXPECT_EQ(taken->buf[0]->buffer, same->frame()->buf[0]->buffer);
    auto larger = barsPicture(1280, 720, 0);
    AVFramePtr scaled = encoder.convert(*larger);
    ASSERT_TRUE(scaled);
    EXPECT_NE(scaled->data[0], larger->frame()->data[0]);
    EXPECT_EQ(scaled->width, 640);
    EXPECT_EQ(scaled->height, 360);
    EXPECT_EQ(scaled->format, AV_PIX_FMT_YUV420P);
}

// Whichever way a picture reaches the movie (decoded as it is, decoded and
// scaled, or as the BGRA the live view showed, with annotations drawn over
// it), a player shows it in the live view's colours, and a stream that mixes
// them is one stream.
TEST(VideoEncoder, DecodedPicturesAreRecordedInTheColoursTheLiveViewShows) {
    constexpr int kW = 640, kH = 360;
    enum Kind { Decoded, DecodedLarger, Shown };
    struct Case {
        const char* name;
        YCbCrMatrix matrix;
        std::vector<Kind> kinds;
    } cases[] = {
        {"decoded", YCbCrMatrix::BT601, {Decoded, Decoded, Decoded, Decoded}},
        {"scaled", YCbCrMatrix::BT601, {DecodedLarger, DecodedLarger, DecodedLarger}},
        {"mixed", YCbCrMatrix::BT601, {Decoded, Shown, Shown, Decoded, DecodedLarger, Shown}},
        {"shown", YCbCrMatrix::BT709, {Shown, Shown, Shown}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString(c.name) + ".mov");
        auto writer = AssetWriter::make(path, AssetFileType::QuickTimeMovie);
        ASSERT_TRUE(writer);
        auto input = writer->addVideoInput(settingsOf(kW, kH, 30, c.matrix));
        ASSERT_TRUE(input);
        input->setExpectsMediaDataInRealTime(false);
        ASSERT_TRUE(writer->startWriting());
        std::vector<cv::Mat> shown;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            const int index = int(i);
            const MediaTime t = frameTime(index, 30), d = MediaTime::make(1, 30);
            auto picture = barsPicture(kW, kH, index);
            shown.push_back(shownPicture(*picture));
            SampleBufferPtr sample;
            if (c.kinds[i] == Decoded) sample = makeDecodedVideoSample(picture, t, t, d);
            if (c.kinds[i] == DecodedLarger) sample = makeDecodedVideoSample(barsPicture(2 * kW, 2 * kH, index / 2 * 2), t, t, d);
            if (c.kinds[i] == Shown) sample = makeVideoSample(shown.back().clone(), t, t, d);
            if (c.kinds[i] == DecodedLarger) {
                // Its block moves in steps of the larger picture: compare with the larger one, scaled.
                cv::resize(shownPicture(*barsPicture(2 * kW, 2 * kH, index / 2 * 2)), shown.back(), cv::Size(kW, kH),
                           0, 0, cv::INTER_AREA);
            }
            ASSERT_TRUE(input->appendSampleBuffer(sample));
        }
        ASSERT_EQ(finish(*writer), AssetWriter::Status::Completed);
        EXPECT_EQ(readersComplaints(path), "");
        size_t i = 0;
        ASSERT_TRUE(forEachMovieFrame(path, cv::Size(kW, kH), [&](const cv::Mat& f) {
            // Near the live view's picture, and the bars themselves within a few levels of its.
            if (i < shown.size()) {
                EXPECT_EQ(barsDiffer(f, shown[i]), "") << "picture " << i;
            }
            ++i;
        }));
        EXPECT_EQ(i, shown.size());
    }
}

// A real-time writer held back (as a busy machine holds it) steps faster once
// it goes on, and writes every picture its queue took: none is left out for
// the speed.
TEST(VideoEncoder, AHeldBackWriterStepsFasterAndKeepsEveryPictureItTook) {
    constexpr int kW = 1280, kH = 720;
    QTemporaryDir dir;
    const QString path = dir.filePath("held.mp4");
    LogCapture log;
    auto writer = AssetWriter::make(path, AssetFileType::MPEG4);
    ASSERT_TRUE(writer);
    auto input = writer->addVideoInput(settingsOf(kW, kH));
    ASSERT_TRUE(input);
    input->setExpectsMediaDataInRealTime(true);
    ASSERT_TRUE(writer->startWriting());
    auto append = [&](int index) {
        const MediaTime t = frameTime(index, 30);
        return input->appendSampleBuffer(makeDecodedVideoSample(barsPicture(kW, kH, index), t, t, MediaTime::make(1, 30)));
    };
    ASSERT_TRUE(append(0));
    AssetWriter::holdWritersForTesting(true);
    constexpr int kOffered = 26;
    for (int i = 1; i < kOffered; ++i) ASSERT_TRUE(append(i));
    AssetWriter::holdWritersForTesting(false);
    EXPECT_EQ(input->droppedSampleCount(), 0);
    ASSERT_EQ(finish(*writer), AssetWriter::Status::Completed);
    EXPECT_TRUE(log.contains("<* AssetWriter: the H.264 encoder works at superfast *>"));
    EXPECT_EQ(readersComplaints(path), "");
    EXPECT_EQ(probeMedia(path).stream("video")->frames, kOffered);
}
