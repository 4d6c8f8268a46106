// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the split screen: the movie of the combined picture with pane
// 1's sound, read back with ffprobe; what Stop, a taken name and an
// unplugged camera leave in the output and "Temp" folders.

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/GlobalVar.h"
#include "media/CameraRoad.h"
#include "media/MovieRecorder.h"
#include "platform/Localized.h"
#include "PaneFeed.h"
#include "SplitScreenTestWindow.h"
#include "support/BarButtonClick.h"
#include "support/MediaProbe.h"
#include "support/MovieBoxes.h"
#include "ui_SplitScreenViewController.h"

namespace {

QStringList moviesIn(const QString& folder) {
    return QDir(folder).entryList({"*.mov", "*.mp4"}, QDir::Files);
}

void recordingSettings(const QString& mic, const QString& container = "0") {
    auto& g = gv();
    g.setStrSettings_Recording_OutputFormat_Current(container);
    g.setStrSettings_Recording_VideoQuality_Current("1");
    g.setStrSettings_Recording_EnableMicrophone_Current(mic);
    g.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
    g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
}

// Panes 1 and 2 (or pane 1 alone) show network cameras (frames handed in as
// their decoders hand them).
struct NetworkPanes {
    SplitWindow& w;
    int streaming;
    explicit NetworkPanes(SplitWindow& window, int panes = 2) : w(window), streaming(panes) {
        w.window->resize(1101, 701);  // an odd canvas
        w.window->show();
        w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
        for (int n = 1; n <= streaming; ++n) {
            GlobalVar::PaneVars v = w.vc->pane(n).vars();
            v.setMySelectedSSWiFiDevice(networkCamera(QString("127.0.0.%1").arg(n)));
            v.setMySelectedSSWiFiFormat(paneFormat(640, 360));
            w.vc->pane(n).setStatus(PreviewStatus_Streaming);
        }
    }
    // `frames` pictures of pane 1 at 30 per second with their sound, pane 2 beside them.
    // Each picture is rendered before the next comes, as on a machine that
    // keeps up: a slower one would drop pictures replaced in the slot.
    void play(int frames, double videoStart = 10, double soundStart = 500) {
        std::vector<int16_t> tone(1600 * 2);
        for (size_t k = 0; k < 1600; ++k) tone[2 * k] = tone[2 * k + 1] = int16_t(4000 * std::sin(k * 0.06));
        CameraRoad& paneOne = *w.vc->pane(1).road;
        for (int i = 0; i < frames; ++i) {
            const int64_t rendered = paneOne.renderCount();
            std::thread t([&] {
                auto* d = w.vc->videoDecoderDelegate().get();
                NetVideoFrame f{makeTestPatternFrame(640, 360, i), MediaTime::make(int64_t((videoStart + i / 30.0) * 1e6), 1000000), {}, {}};
                f.decodeTimeStamp = f.presentationTimeStamp;
                d->getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(1, "127.0.0.1", 1, f);
                if (streaming > 1 && i % 3 == 0) d->getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(2, "127.0.0.2", 2, f);
                w.vc->audioDecoderDelegate()->getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
                    1, "127.0.0.1", 1, reinterpret_cast<const uint8_t*>(tone.data()), int32_t(tone.size() * 2), 0, i == 0,
                    soundStart + i / 30.0);
            });
            t.join();
            pumpFor(30);  // a camera's pace: the panes show their pictures, the encoder keeps up
            pumpUntil([&] { return paneOne.renderCount() > rendered; }, 2000);
        }
    }
    bool stop() {
        w.vc->finishRecording();
        const bool finished = w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20));
        pumpFor(50);
        return finished;
    }
};

}  // namespace

TEST(SplitRecording, SettingsFollowTheCanvasAndQuality) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    struct Row {
        double width, height;
        const char* quality;
        int w, h;
        int64_t bitRate;
        int sampleRate, bitRatePerChannel;
    } rows[] = {
        {1024, 768, "1", 1024, 768, 4718592, 44100, 64000},
        {1023.6, 767.9, "0", 1023, 767, 3138564, 22050, 64000},
        {800, 600, "2", 800, 600, 3840000, 48000, 128000},
        {800, 600, "3", 800, 600, 2880000, 44100, 128000},
    };
    for (const Row& r : rows) {
        gv().setFViewWidth(r.width);
        gv().setFViewHeight(r.height);
        gv().setStrSettings_Recording_VideoQuality_Current(r.quality);
        const MovieRecorder::Settings s = w.vc->recordingSettings();
        EXPECT_EQ(s.width, r.w);
        EXPECT_EQ(s.height, r.h);
        const VideoOutputSettings v = MovieRecorder::videoSettings(s.width, s.height, s.quality);
        EXPECT_EQ(v.averageBitRate, r.bitRate) << r.width << " " << r.quality;
        EXPECT_EQ(v.maxKeyFrameInterval, 30);
        const AudioOutputSettings a = MovieRecorder::audioSettings(s.quality, s.audioForOtherQuality);
        EXPECT_EQ(a.sampleRate, r.sampleRate) << r.quality;
        EXPECT_EQ(a.bitRatePerChannel, r.bitRatePerChannel) << r.quality;
    }
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
}

TEST(SplitRecording, ThreeSecondsOfTwoPanesWithPaneOnesSound) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    NetworkPanes panes(w);
    recordingSettings("1");
    ASSERT_TRUE(w.vc->initWifiAssetWriterInputAndOutput());
    EXPECT_TRUE(gv().isSSVideoRecording());
    panes.play(90);
    // The badge counts the seconds written.
    EXPECT_TRUE(pumpUntil([&] { return w.vc->outlets()->Label_RecordingDuration->text() == "00:00:02"; }));
    ASSERT_TRUE(panes.stop());
    EXPECT_FALSE(gv().isSSVideoRecording());

    const QStringList movies = moviesIn(gv().stringOfPath_Output());
    ASSERT_EQ(movies.size(), 1);
    EXPECT_TRUE(moviesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());
    EXPECT_TRUE(isRegularMovie(gv().stringOfPath_Output() + "/" + movies[0]));
    const ProbedFile f = probeMedia(gv().stringOfPath_Output() + "/" + movies[0]);
    ASSERT_TRUE(f.ok);
    const ProbedStream* video = f.stream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, "h264");
    const cv::Size canvas = w.vc->ciImageSS_ResizeBlack.size();
    EXPECT_EQ(video->width, canvas.width + canvas.width % 2);
    EXPECT_EQ(video->height, canvas.height + canvas.height % 2);
    EXPECT_NEAR(f.duration, 3.0, 0.4);
    EXPECT_GE(video->frames, 60);
    EXPECT_LE(video->frames, 91);
    const ProbedStream* audio = f.stream("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codecName, "aac");

    // The movie shows both panes where their cells are.
    const cv::Mat frame = decodeMovieFrame(gv().stringOfPath_Output() + "/" + movies[0], 60, video->width, video->height);
    ASSERT_FALSE(frame.empty());
    for (int n : {1, 2}) {
        const QRectF cell = toTopLeft(w.vc->pane(n).rect_FuncView_Preview, canvas.height);
        const cv::Vec4b c = frame.at<cv::Vec4b>(int(cell.top() + cell.height() * 0.4), int(cell.left() + cell.width() * 0.5));
        EXPECT_GT(int(c[0]) + c[1] + c[2], 100) << "pane " << n << " is not black";
    }
}

// Record starts the movie with the picture of its moment and the sound from
// the same moment: the writer's set-up is waited for as long as it takes and
// no longer, so no picture from before it is held over the first ones.
TEST(SplitRecording, TheMovieStartsWithThePictureAndSoundOfTheMomentRecordIsPressed) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    NetworkPanes panes(w, 1);
    recordingSettings("1");
    auto now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    // Pane 1's camera sends 30 pictures a second and their sound, stamped by the clock.
    std::atomic<bool> stop{false};
    std::thread camera([&] {
        std::vector<int16_t> tone(1600 * 2);
        for (size_t k = 0; k < 1600; ++k) tone[2 * k] = tone[2 * k + 1] = int16_t(4000 * std::sin(k * 0.06));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; !stop; ++i) {
            const double t = now();
            NetVideoFrame f{makeTestPatternFrame(640, 360, i), MediaTime::make(int64_t(t * 1e6), 1000000), {}, {}};
            f.decodeTimeStamp = f.presentationTimeStamp;
            w.vc->videoDecoderDelegate()->getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(1, "127.0.0.1", 1, f);
            w.vc->audioDecoderDelegate()->getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
                1, "127.0.0.1", 1, reinterpret_cast<const uint8_t*>(tone.data()), int32_t(tone.size() * 2), 0, i == 0, t);
            std::this_thread::sleep_until(start + std::chrono::microseconds((i + 1) * 1000000 / 30));
        }
    });
    CameraRoad& paneOne = *w.vc->pane(1).road;
    const bool showing = pumpUntil([&] { return paneOne.renderCount() > 10; });
    // How long pane 1 takes for a picture on this machine: the one on its way to the screen when Record is
    // pressed may be the movie's first.
    const int64_t rendersBefore = paneOne.renderCount();
    const double measureFrom = now();
    pumpUntil([&] { return paneOne.renderCount() >= rendersBefore + 10; });
    const double renderInterval = (now() - measureFrom) / 10;
    LogCapture log;
    const double pressed = now();
    const bool started = showing && w.vc->initWifiAssetWriterInputAndOutput();
    const double ready = now();
    const bool twoSeconds = started && pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 2; }, 60000);
    stop = true;
    camera.join();
    ASSERT_TRUE(showing);
    ASSERT_TRUE(started);
    ASSERT_TRUE(twoSeconds);
    ASSERT_TRUE(panes.stop());
    const double firstPicture = w.vc->recorder()->startTime().seconds();
    // The first picture is one that came after Record.
    std::printf("set-up %.0f ms, first picture %.0f ms after Record\n", (ready - pressed) * 1000,
                (firstPicture - pressed) * 1000);
    // How soon after the set-up it comes is the machine's speed, printed above, not checked. It is no older
    // than the picture on its way to the screen at Record: a camera interval and up to two renders.
    EXPECT_GE(firstPicture, pressed - 1 / 30.0 - 2 * renderInterval);
    const QStringList movies = moviesIn(gv().stringOfPath_Output());
    ASSERT_EQ(movies.size(), 1);
    const QString movie = gv().stringOfPath_Output() + "/" + movies[0];
    const std::vector<double> times = videoFrameTimes(movie);
    ASSERT_GE(times.size(), 3u);  // however few a slow build renders
    // Not held over the set-up (which the picture of the press was, half a second): the first gap
    // is no longer than the machine makes its pictures come, a fifth of a second or three of the
    // movie's usual gaps on a machine slower than that, unless the camera's pictures that the
    // gap lacks are ones the recording says it left out (a machine too busy to render them).
    std::vector<double> gaps;
    for (size_t i = 2; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const double usualGap = gaps[gaps.size() / 2], firstGap = times[1] - times[0];
    const long long lackedAtStart = std::llround(firstGap * 30) - 1;
    EXPECT_TRUE(firstGap < std::max(0.2, 3 * usualGap) || lackedAtStart <= picturesLeftOut(log))
        << "the first picture is held: first gap " << firstGap << " s, usual gap " << usualGap << " s, "
        << picturesLeftOut(log) << " pictures left out";
    const SoundSilence sound = soundSilence(movie);
    ASSERT_TRUE(sound.read);
    // The sound starts at Record's moment, which the first picture may precede (above).
    EXPECT_LT(sound.leadingSilence, std::max(0.0, pressed - firstPicture) + 0.1) << "the sound starts with the picture";
}

TEST(SplitRecording, APaneRecordsTheImageDroppedOnItNotTheOneClosedBefore) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    NetworkPanes panes(w, 1);
    auto& g = gv();
    auto picture = [&](const char* name, QColor colour) {
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = w.home.path() + "/" + name;
        img.save(path);
        return path;
    };
    // Pane 2: a red picture opened and closed, then a blue one dropped on it.
    g.setStringOfOpenImage2(picture("red.png", Qt::red));
    w.vc->notify_OpenImage(2);
    clickBarButton(w.vc->pane(2).Button_Cancel);
    ASSERT_EQ(g.nStatus_Preview2(), PreviewStatus_Empty);
    ASSERT_TRUE(dropOn(w.vc->pane(2).ImageView_Preview, {QUrl::fromLocalFile(picture("blue.png", Qt::blue))}));
    ASSERT_TRUE(pumpUntil([&] { return g.nStatus_Preview2() == PreviewStatus_Image; }));
    // A resize places the pictures anew.
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    pumpFor(20);
    const QImage pane = w.vc->pane(2).ClipView_Preview->grab().toImage();
    EXPECT_EQ(pane.pixelColor(pane.width() / 2, pane.height() / 2), QColor(Qt::blue)) << "the pane shows the drop";

    recordingSettings("0");
    ASSERT_TRUE(w.vc->initWifiAssetWriterInputAndOutput());
    panes.play(30);
    ASSERT_TRUE(panes.stop());
    const QStringList movies = moviesIn(g.stringOfPath_Output());
    ASSERT_EQ(movies.size(), 1);
    const QString movie = g.stringOfPath_Output() + "/" + movies[0];
    const ProbedFile f = probeMedia(movie);
    ASSERT_TRUE(f.ok);
    const ProbedStream* video = f.stream("video");
    ASSERT_TRUE(video);
    const cv::Mat frame = decodeMovieFrame(movie, 20, video->width, video->height);
    ASSERT_FALSE(frame.empty());
    const cv::Size canvas = w.vc->ciImageSS_ResizeBlack.size();
    const QRectF cell = toTopLeft(w.vc->pane(2).rect_FuncView_Preview, canvas.height);
    const cv::Vec4b c = frame.at<cv::Vec4b>(int(cell.center().y()), int(cell.center().x()));
    EXPECT_GT(int(c[0]), 200) << "blue: " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
    EXPECT_LT(int(c[1]), 60);
    EXPECT_LT(int(c[2]), 60);
}

TEST(SplitRecording, StopBeforeAPictureLeavesNoFileAndATakenNameStays) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    NetworkPanes panes(w);
    recordingSettings("0");
    ASSERT_TRUE(w.vc->initWifiAssetWriterInputAndOutput());
    ASSERT_TRUE(panes.stop());
    EXPECT_TRUE(moviesIn(gv().stringOfPath_Output()).isEmpty());
    EXPECT_TRUE(moviesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());

    // Another program takes the movie's name while it records.
    ASSERT_TRUE(w.vc->initWifiAssetWriterInputAndOutput());
    const QString taken = w.vc->recorder()->outputPath();
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a movie");
    }
    panes.play(20);
    ASSERT_TRUE(panes.stop());
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a movie"));
    EXPECT_EQ(moviesIn(gv().stringOfPath_Output()).size(), 2);
    EXPECT_TRUE(moviesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());
}

TEST(SplitRecording, AContainerThatIsNoMovieFormatStartsNothingAndSaysSo) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    NetworkPanes panes(w);
    recordingSettings("0", "5");
    clickBarButton(w.vc->outlets()->Button_Record);
    EXPECT_FALSE(gv().isSSVideoRecording());
    EXPECT_EQ(w.alerts->count(), 1u);
    // The bar is back as after Stop.
    EXPECT_FALSE(w.vc->outlets()->Button_Record->isHidden());
    EXPECT_TRUE(w.vc->outlets()->Button_StopRecord->isHidden());
    EXPECT_TRUE(w.vc->outlets()->Button_Snapshot->isEnabled());
    panes.play(5);
    EXPECT_TRUE(moviesIn(gv().stringOfPath_Output()).isEmpty());
}

TEST(SplitRecording, PaneOnesCameraUnpluggedMidRecordingLeavesAPlayableMovie) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.window->show();
    gv().setNConnectionType(0);
    recordingSettings("0");
    auto cam = std::make_unique<FakePaneCamera>(w.vc, 1, cv::Size(640, 480));
    w.vc->pane(1).m_CaptureSession = cam->session;
    ASSERT_TRUE(cam->feedUntilShown(makeTestPatternFrame(640, 480, 0)));
    ASSERT_TRUE(w.vc->initAssetWriterInputAndOutput());
    for (int i = 1; i <= 20; ++i) {
        cam->feed(makeTestPatternFrame(640, 480, i));
        pumpFor(20);
    }
    FakeCaptureBackend::removeDevice(cam->id);
    EXPECT_TRUE(pumpUntil([] { return !gv().isSSVideoRecording(); }));
    EXPECT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
    pumpFor(50);
    const QStringList movies = moviesIn(gv().stringOfPath_Output());
    ASSERT_EQ(movies.size(), 1);
    const ProbedFile f = probeMedia(gv().stringOfPath_Output() + "/" + movies[0]);
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(f.stream("video"));
    EXPECT_GT(f.stream("video")->frames, 0);
    // The user hears that the recording ended with the camera, and where the movie is.
    ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() > 0; }));
    EXPECT_EQ(w.alerts->at(w.alerts->count() - 1).messageText, Localized("Recording_EndedWithCamera"));
    // Where the movie is, on the first line (pictures the recording left out may follow).
    EXPECT_EQ(w.alerts->at(w.alerts->count() - 1).informativeText.section('\n', 0, 0),
              gv().stringOfPath_Output() + "/" + movies[0]);
    cam.reset();
}
