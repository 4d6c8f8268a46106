// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's outputs with two simulated network cameras in station
// mode, as a user makes them: a snapshot whose cells both show a picture,
// and a Record ... Stop movie with pane 1's camera sound, read back with
// ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

#include <functional>
#include <future>

#include <opencv2/imgproc.hpp>

#include "SplitScreenTestWindow.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "fixtures/ScriptedRtsp.h"
#include "fixtures/SimCameraHttp.h"
#include "fixtures/SimCameraRtsp.h"
#include "media/CameraRoad.h"
#include "media/MovieRecorder.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "stream/NetAVParseHandler.h"
#include "support/BarButtonClick.h"
#include "support/MediaProbe.h"
#include "support/PictureFiles.h"
#include "support/RecordedIndexes.h"
#include "ui_SplitScreenViewController.h"

namespace {

struct SimCam {
    SimCameraHttp http;
    SimCameraRtsp rtsp;
    // With `indexCode` each picture carries its index.
    SimCam(const std::string& address, const char* pattern, bool audio, bool indexCode = false)
        : http(address), rtsp(options(address, pattern, audio, indexCode)) {}
    static SimCameraRtspOptions options(const std::string& address, const char* pattern, bool audio, bool indexCode) {
        SimCameraRtspOptions o;
        o.address = address;
        o.pattern = pattern;
        o.width = 1024;
        o.height = 768;
        o.audio = audio;
        o.indexCode = indexCode;
        return o;
    }
    bool start() { return http.start() && rtsp.start(); }
};

// The recording settings: MP4 at `quality`, with or without the microphone (pane 1's sound).
void mp4Recording(const char* quality, bool microphone) {
    auto& g = gv();
    g.setStrSettings_Recording_OutputFormat_Current("1");
    g.setStrSettings_Recording_VideoQuality_Current(quality);
    g.setStrSettings_Recording_EnableMicrophone_Current(microphone ? "1" : "0");
}

QStringList filesIn(const QString& folder, const QStringList& patterns) {
    return QDir(folder).entryList(patterns, QDir::Files);
}

// The one MP4 movie in the output folder; empty unless there is exactly one.
QString onlyMovie() {
    const QString folder = gv().stringOfPath_Output();
    const QStringList movies = filesIn(folder, {"*.mp4"});
    return movies.size() == 1 ? folder + "/" + movies[0] : QString();
}

// The colour at the middle of pane n's cell in a picture of the canvas.
cv::Vec3b cellMiddle(SplitScreenViewController* vc, int n, const cv::Mat& bgr) {
    const QRectF cell = toTopLeft(vc->pane(n).rect_FuncView_Preview, bgr.rows);
    return bgr.at<cv::Vec3b>(int(cell.top() + cell.height() * 0.4), int(cell.left() + cell.width() * 0.5));
}

// Pane 1's camera shows red, pane 2's blue (BGR).
bool showsItsCamera(int n, const cv::Vec3b& c) {
    const int own = n == 1 ? c[2] : c[0], other = n == 1 ? c[0] : c[2];
    return own > 180 && other < 70 && c[1] < 70;
}

// Two station-mode cameras that report and stream 1024 x 768; pane 1 takes
// the first at the hand-off.
SplitWindowSetup twoStationCameras(const char* first, const char* second) {
    SplitWindowSetup s;
    s.connectionType = ConnectionType_WiFiSTA;
    s.chosenNetworkCamera = 0;
    s.liveViewResolution = "1024 x 768";
    for (const char* ip : {first, second}) {
        auto camera = networkCamera(ip, QString("Cam ") + ip);
        camera->str_vidresw = "1024";  // the size the camera reports and streams
        camera->str_vidresh = "768";
        s.networkCameras.push_back(camera);
    }
    return s;
}

// The last alert with this message, -1 when none.
int lastAlertSaying(const SplitWindow& w, const QString& message) {
    for (int i = int(w.alerts->count()) - 1; i >= 0; --i)
        if (w.alerts->at(size_t(i)).messageText == message) return i;
    return -1;
}

// The window shown with two panes side by side.
void showSideBySide(SplitWindow& w) {
    w.window->resize(1100, 700);
    w.window->show();
    SplitScreenViewController::generateSSWiFiDevicesList_fromFindMyDevice2();
    gv().setNSplitMode(SplitMode_2Side);
    w.vc->update_UI_components_position();
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
}

// Side by side, pane 1 with the camera chosen in the search sheet and pane 2
// with the other from its menu, both showing their pictures.
bool showBothCameras(SplitWindow& w) {
    showSideBySide(w);
    if (!pumpUntil([&] { return !w.vc->pane(1).nsImageSS_Preview.isNull(); }, 20000)) return false;
    gv().paneVars(2).setIndexOfSelectedSSWiFiDevice(2);
    w.vc->func_ChangeSSDevice(2);
    return pumpUntil(
        [&] { return !w.vc->pane(1).nsImageSS_Preview.isNull() && !w.vc->pane(2).nsImageSS_Preview.isNull(); }, 20000);
}

}  // namespace

TEST(NetworkOutputs, SnapshotAndRecordingOfTwoStationModeCameras) {
    SimCam a("127.0.0.235", "red", true), b("127.0.0.236", "blue", false);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    SplitWindow w(twoStationCameras("127.0.0.235", "127.0.0.236"));
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    ASSERT_TRUE(showBothCameras(w));

    // Snapshot: one JPG of the canvas, both cells showing their camera.
    g.setStrSettings_Snapshot_OutputFormat_Current("0");
    g.setStrSettings_Snapshot_Quality_Current("2");
    g.setStrSettings_Snapshot_Annotations_Current("0");
    clickBarButton(w.vc->outlets()->Button_Snapshot);
    ASSERT_TRUE(pumpUntil([&] { return !w.vc->isSnapshotRunning(); }, 20000));
    const QStringList stills = filesIn(g.stringOfPath_Output(), {"*.jpg"});
    ASSERT_EQ(stills.size(), 1);
    const cv::Mat still = readPictureFile(g.stringOfPath_Output() + "/" + stills[0]);
    ASSERT_EQ(still.size(), w.vc->ciImageSS_ResizeBlack.size());
    for (int n : {1, 2}) {
        const cv::Vec3b c = cellMiddle(w.vc, n, still);
        EXPECT_TRUE(showsItsCamera(n, c)) << "pane " << n << ": " << c;
    }

    // Record, three seconds, Stop: H.264 at the canvas with pane 1's sound in AAC.
    mp4Recording("1", true);
    clickBarButton(w.vc->outlets()->Button_Record);
    ASSERT_TRUE(g.isSSVideoRecording());
    EXPECT_TRUE(pumpUntil([&] { return w.vc->outlets()->Label_RecordingDuration->text() >= "00:00:01"; }));
    // Stop once the recorder has written two and a half seconds of pictures, however fast they came.
    const auto written = [&] { return w.vc->recorder()->currentTime().seconds() - w.vc->recorder()->startTime().seconds(); };
    ASSERT_TRUE(pumpUntil([&] { return written() >= 2.5; }));
    // What pane 1's camera had sent since the movie's first picture when Stop was pressed,
    // however far the writer (or, on a busy machine, the whole road) was behind then.
    const double sentAtStop = w.vc->newestNetPictureTime() - w.vc->recorder()->startTime().seconds();
    clickBarButton(w.vc->outlets()->Button_StopRecord);
    ASSERT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
    pumpFor(50);
    const QStringList movies = filesIn(g.stringOfPath_Output(), {"*.mp4", "*.mov"});
    ASSERT_EQ(movies.size(), 1);
    EXPECT_TRUE(movies[0].endsWith(".mp4"));
    EXPECT_TRUE(filesIn(g.stringOfPath_SharedPublicTemp(), {"*"}).isEmpty());
    const QString movie = g.stringOfPath_Output() + "/" + movies[0];
    const ProbedFile f = probeMedia(movie);
    ASSERT_TRUE(f.ok);
    const ProbedStream* video = f.stream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, "h264");
    const cv::Size canvas = w.vc->ciImageSS_ResizeBlack.size();
    EXPECT_EQ(video->width, canvas.width + canvas.width % 2);
    EXPECT_EQ(video->height, canvas.height + canvas.height % 2);
    EXPECT_GT(f.duration, 2.4);
    const ProbedStream* audio = f.stream("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codecName, "aac");
    // Nothing sent after Stop: the last picture's time, and the sound's end.
    const std::vector<double> times = videoFrameTimes(movie);
    ASSERT_FALSE(times.empty());
    EXPECT_LT(times.back() - times.front(), sentAtStop + 0.1) << "a picture sent after Stop";
    EXPECT_LT(audio->startTime + audio->duration, sentAtStop + 0.5) << "sound sent after Stop";
    const cv::Mat frame = decodeMovieFrame(movie, int(video->frames / 2), video->width, video->height);
    ASSERT_FALSE(frame.empty());
    cv::Mat bgr;
    cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
    for (int n : {1, 2}) {
        const cv::Vec3b c = cellMiddle(w.vc, n, bgr);
        EXPECT_TRUE(showsItsCamera(n, c)) << "pane " << n << " in the movie: " << c;
    }
}

// Pane 1's camera numbers its pictures: the movie of the combined picture
// holds each of them once, in order, also when pane 1's render queue is held
// for a moment, as a busy machine holds it.
TEST(NetworkOutputs, TheMovieHoldsEachOfPaneOnesPicturesOnce) {
    SimCam a("127.0.0.195", "red", false, true), b("127.0.0.196", "blue", false);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    SplitWindow w(twoStationCameras("127.0.0.195", "127.0.0.196"));
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    ASSERT_TRUE(showBothCameras(w));
    mp4Recording("2", false);
    clickBarButton(w.vc->outlets()->Button_Record);
    ASSERT_TRUE(g.isSSVideoRecording());
    const auto written = [&] { return w.vc->recorder()->currentTime().seconds() - w.vc->recorder()->startTime().seconds(); };
    // A second and six pictures each side of the hold, however slowly the machine renders them.
    CameraRoad& paneOne = *w.vc->pane(1).road;
    const auto wrote = [&](double seconds, int64_t since) {
        return pumpUntil([&] { return written() >= seconds && paneOne.renderCount() >= since + 6; });
    };
    ASSERT_TRUE(wrote(1, paneOne.renderCount()));
    std::promise<void> release;
    paneOne.renderQueue()->async([held = release.get_future().share()] { held.wait(); });
    pumpFor(400);
    const int64_t afterHold = paneOne.renderCount();
    release.set_value();
    ASSERT_TRUE(wrote(2, afterHold));
    clickBarButton(w.vc->outlets()->Button_StopRecord);
    ASSERT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
    const QString movie = onlyMovie();
    ASSERT_FALSE(movie.isEmpty()) << filesIn(g.stringOfPath_Output(), {"*"}).join(" ").toStdString();
    const ProbedFile probed = probeMedia(movie);
    const ProbedStream* video = probed.stream("video");
    ASSERT_TRUE(video);
    const RecordedIndexes r = recordedIndexes(movie, cv::Size(video->width, video->height));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.unreadable, 0);
    ASSERT_GT(r.indexes.size(), 10u);
    EXPECT_EQ(r.repeated(), 0) << "a picture of pane 1 was written twice";
    EXPECT_EQ(r.backwards(), 0) << r.whereBackwards();
    EXPECT_GE(r.skipped(), 3) << "the pictures that came while the render queue was held";
}

// Both cameras number their pictures. The combined picture is made on pane
// 1's pictures, so pane 2's region shows its newest picture of that moment:
// it may repeat or skip where the two cameras' clocks run close, but never
// goes back, and what pane 2's road left out is counted apart from that.
// bench/split_recording.sh runs it longer, beside busy loops.
TEST(NetworkOutputs, PaneTwosPicturesInTheMovieKeepTheirOrder) {
    SimCam a("127.0.0.197", "red", false, true), b("127.0.0.198", "blue", false, true);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    SplitWindow w(twoStationCameras("127.0.0.197", "127.0.0.198"));
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    ASSERT_TRUE(showBothCameras(w));
    mp4Recording("2", false);
    const QByteArray asked = qgetenv("OVERHEAD_SPLIT_RECORD_SECONDS");
    const double seconds = asked.toDouble() > 0 ? asked.toDouble() : 2;
    CameraRoad& paneTwo = *w.vc->pane(2).road;
    // Both streams past their start, as when a user has looked at them a moment.
    const int64_t shown = paneTwo.renderCount();
    ASSERT_TRUE(pumpUntil([&] { return paneTwo.renderCount() >= shown + 60; }, 60000));
    const int64_t replacedBefore = paneTwo.replacedCount(), renderedBefore = paneTwo.renderCount();
    clickBarButton(w.vc->outlets()->Button_Record);
    ASSERT_TRUE(g.isSSVideoRecording());
    const auto written = [&] { return w.vc->recorder()->currentTime().seconds() - w.vc->recorder()->startTime().seconds(); };
    ASSERT_TRUE(pumpUntil([&] { return written() >= seconds; }, 60000 + int(seconds) * 2000));
    clickBarButton(w.vc->outlets()->Button_StopRecord);
    const int64_t replaced = paneTwo.replacedCount() - replacedBefore, rendered = paneTwo.renderCount() - renderedBefore;
    ASSERT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(60)));
    const QString movie = onlyMovie();
    ASSERT_FALSE(movie.isEmpty()) << filesIn(g.stringOfPath_Output(), {"*"}).join(" ").toStdString();
    const ProbedFile probed = probeMedia(movie);
    const ProbedStream* video = probed.stream("video");
    ASSERT_TRUE(video);
    const cv::Size size(video->width, video->height);
    RecordedIndexes panes[2];
    for (int n : {1, 2}) {
        const QRectF cell = toTopLeft(w.vc->pane(n).rect_FuncView_Preview, size.height);
        const cv::Rect part(int(cell.left()), int(cell.top()), int(cell.width()), int(cell.height()));
        RecordedIndexes& r = panes[n - 1];
        r = recordedIndexes(movie, size, part);
        ASSERT_TRUE(r.read);
        EXPECT_EQ(r.unreadable, 0) << "pane " << n;
        ASSERT_GT(r.indexes.size(), 10u) << "pane " << n;
        EXPECT_EQ(r.backwards(), 0) << "pane " << n << ": " << r.whereBackwards();
    }
    EXPECT_EQ(panes[0].repeated(), 0) << "a picture of pane 1 was written twice";
    // Where pane 2 repeats (+0) or skips (+2 and more), by the movie's picture.
    std::string steps;
    const std::vector<uint32_t>& two = panes[1].indexes;
    for (size_t i = 1; i < two.size(); ++i)
        if (two[i] != two[i - 1] + 1) steps += " " + std::to_string(i) + ":+" + std::to_string(int64_t(two[i]) - two[i - 1]);
    std::fprintf(stderr, "split recording: pane 2's steps other than +1:%s\n", steps.c_str());
    std::fprintf(stderr,
                 "split recording: %zu pictures; pane 1: %d repeated, %d skipped; pane 2: %d repeated, %d skipped, "
                 "its road rendered %lld and left out %lld (replaced before they were rendered)\n",
                 panes[0].indexes.size(), panes[0].repeated(), panes[0].skipped(), panes[1].repeated(),
                 panes[1].skipped(), (long long)rendered, (long long)replaced);
}

// A pane whose camera goes away (its stream ends, or falls silent past the
// network time-out) is emptied and marked; the other pane and the recording
// go on, and the pane takes its camera again from its device menu. Pane 1's
// loss ends the recording, which is made of its pictures.
TEST(NetworkOutputs, APaneWhoseCameraGoesAwayIsEmptiedAndMarkedWhileTheRecordingGoesOn) {
    const auto oldTimeout = NetAVParseHandler::networkTimeout();
    NetAVParseHandler::setNetworkTimeout(scaledDeadline(std::chrono::milliseconds(1500)));
    SimCam a("127.0.0.76", "red", false), b("127.0.0.77", "blue", false);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    SplitWindow w(twoStationCameras("127.0.0.76", "127.0.0.77"));
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    showSideBySide(w);
    ASSERT_TRUE(pumpUntil([&] { return !w.vc->pane(1).nsImageSS_Preview.isNull(); }, 20000));
    // Pane 2 takes its camera as its device menu gives it one.
    auto chooseCameraForPaneTwo = [&] {
        g.paneVars(2).setIndexOfSelectedSSWiFiDevice(2);
        NotificationCenter::defaultCenter().post("event_ChangeSSDevice2");
        return pumpUntil(
            [&] { return g.nStatus_Preview2() == PreviewStatus_Streaming && !w.vc->pane(2).ImageView_Preview->image().isNull(); },
            20000);
    };
    ASSERT_TRUE(chooseCameraForPaneTwo());

    mp4Recording("1", false);
    clickBarButton(w.vc->outlets()->Button_Record);
    ASSERT_TRUE(g.isSSVideoRecording());
    ASSERT_TRUE(pumpUntil([&] { return w.vc->outlets()->Label_RecordingDuration->text() >= "00:00:01"; }));
    const auto written = [&] { return w.vc->recorder()->currentTime().seconds(); };
    struct Ending {
        const char* what;
        std::function<void()> make;
        bool comesBack;
    } endings[] = {{"the stream ends", [&] { b.rtsp.endStream(); }, true},
                   {"the stream falls silent", [&] { b.rtsp.silenceStream(); }, false}};
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        LogCapture log;
        e.make();
        SplitScreenPane& two = w.vc->pane(2);
        ASSERT_TRUE(pumpUntil([&] { return two.isMarkedCameraLost(); }, 20000));
        EXPECT_EQ(two.cameraLostMark()->text(), Localized("Pane_CameraLost"));
        EXPECT_TRUE(two.cameraLostMark()->isVisible());
        EXPECT_EQ(g.nStatus_Preview2(), PreviewStatus_Empty);
        EXPECT_EQ(g.indexOfSelectedSSWiFiDevice2(), 0);
        EXPECT_FALSE(two.isParseHandlerRunning);
        EXPECT_TRUE(two.Button_Cancel->isHidden());
        EXPECT_FALSE(two.Button_Menu->isHidden()) << "its device menu gives it a camera again";
        EXPECT_TRUE(log.contains("< Network stream 2 ended, the pane's camera is lost >"));
        EXPECT_TRUE(pumpUntil([&] { return two.ImageView_Preview->image().isNull(); }));
        // Pane 1 and the recording go on.
        EXPECT_TRUE(g.isSSVideoRecording());
        EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming);
        // A second more of pictures reaches the movie: far more than wait on the recorder's
        // queues, so its last pictures were made after the clear.
        const double cleared = written();
        EXPECT_TRUE(pumpUntil([&] { return written() >= cleared + 1.0; }));
        if (e.comesBack) {
            ASSERT_TRUE(chooseCameraForPaneTwo());
            EXPECT_FALSE(two.isMarkedCameraLost());
        }
    }
    clickBarButton(w.vc->outlets()->Button_StopRecord);
    ASSERT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
    pumpFor(50);
    const QString movie = onlyMovie();
    ASSERT_FALSE(movie.isEmpty()) << filesIn(g.stringOfPath_Output(), {"*"}).join(" ").toStdString();
    const ProbedFile f = probeMedia(movie);
    const ProbedStream* video = f.stream("video");
    ASSERT_TRUE(video);
    // Its last picture: pane 1's camera, and nothing of the lost one.
    const cv::Mat last = decodeMovieFrame(movie, int(video->frames) - 1, video->width, video->height);
    ASSERT_FALSE(last.empty());
    cv::Mat bgr;
    cv::cvtColor(last, bgr, cv::COLOR_BGRA2BGR);
    EXPECT_TRUE(showsItsCamera(1, cellMiddle(w.vc, 1, bgr))) << cellMiddle(w.vc, 1, bgr);
    EXPECT_FALSE(showsItsCamera(2, cellMiddle(w.vc, 2, bgr))) << cellMiddle(w.vc, 2, bgr);

    // Pane 1's camera goes while recording: the recording ends as Stop ends it.
    clickBarButton(w.vc->outlets()->Button_Record);
    ASSERT_TRUE(g.isSSVideoRecording());
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 1; }));
    a.rtsp.endStream();
    ASSERT_TRUE(pumpUntil([&] { return w.vc->pane(1).isMarkedCameraLost(); }, 20000));
    EXPECT_FALSE(g.isSSVideoRecording());
    EXPECT_TRUE(w.vc->outlets()->Button_StopRecord->isHidden());
    EXPECT_FALSE(w.vc->outlets()->Button_Record->isHidden());
    EXPECT_FALSE(w.vc->outlets()->Button_Record->isEnabled()) << "no pane 1 picture to record";
    ASSERT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
    // The user hears that the recording ended with the camera, and where the movie is.
    // (The first movie may say before it how many pictures it lacks, on a busy machine.)
    auto endedAlert = [&] { return lastAlertSaying(w, Localized("Recording_EndedWithCamera")); };
    ASSERT_TRUE(pumpUntil([&] { return endedAlert() >= 0; }));
    const Alert ended = w.alerts->at(size_t(endedAlert()));
    const QStringList both = filesIn(g.stringOfPath_Output(), {"*.mp4"});
    ASSERT_EQ(both.size(), 2);
    // Where the movie is, on the first line (pictures the recording left out may follow).
    const QString where = ended.informativeText.section('\n', 0, 0);
    EXPECT_EQ(where, g.stringOfPath_Output() + "/" + both.last());
    EXPECT_TRUE(probeMedia(where).stream("video"));
    // Pane 1's mark lies clear of the left tool panel over the pane.
    QWidget* panel = w.vc->findChild<QWidget*>("ViewLSide");
    ASSERT_TRUE(panel);
    if (panel->isVisible()) {
        QLabel* mark = w.vc->pane(1).cameraLostMark();
        const QRect markInWindow(mark->mapTo(w.window, QPoint(0, 0)), mark->size());
        const QRect panelInWindow(panel->mapTo(w.window, QPoint(0, 0)), panel->size());
        EXPECT_FALSE(markInWindow.intersects(panelInWindow));
        EXPECT_GT(markInWindow.width(), mark->fontMetrics().horizontalAdvance(mark->text()) / 3);
    }
    NetAVParseHandler::setNetworkTimeout(oldTimeout);
}

// A pane's camera whose stream carries sound alone: the pane says so at once
// instead of waiting behind its spinner, and stays free for another camera;
// pane 1 goes on.
TEST(NetworkOutputs, APaneWhoseCameraSendsNoPictureSaysSo) {
    const auto oldTimeout = NetAVParseHandler::networkTimeout();
    NetAVParseHandler::setNetworkTimeout(scaledDeadline(std::chrono::milliseconds(1500)));
    SimCam a("127.0.0.84", "red", false);
    ASSERT_TRUE(a.start());
    SimCameraHttp soundOnlyHttp("127.0.0.85");
    ASSERT_TRUE(soundOnlyHttp.start());
    ScriptedRtsp soundOnly("127.0.0.85", ScriptedRtsp::description("127.0.0.85", {ScriptedRtsp::aacSection()}));
    ASSERT_TRUE(soundOnly.start());
    SplitWindow w(twoStationCameras("127.0.0.84", "127.0.0.85"));
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    showSideBySide(w);
    ASSERT_TRUE(pumpUntil([&] { return !w.vc->pane(1).nsImageSS_Preview.isNull(); }, 20000));
    LogCapture log;
    g.paneVars(2).setIndexOfSelectedSSWiFiDevice(2);
    NotificationCenter::defaultCenter().post("event_ChangeSSDevice2");
    ASSERT_TRUE(pumpUntil([&] { return w.alerts->count() > 0; }, 30000));
    ASSERT_EQ(w.alerts->count(), 1u);
    EXPECT_EQ(w.alerts->at(0).messageText, Localized("Stream_NoVideo"));
    EXPECT_EQ(w.alerts->at(0).informativeText, "Cam 127.0.0.85");
    EXPECT_TRUE(log.contains("< The stream has no video >"));
    EXPECT_GE(soundOnly.requests("DESCRIBE"), 1);
    SplitScreenPane& two = w.vc->pane(2);
    EXPECT_NE(g.nStatus_Preview2(), PreviewStatus_Streaming);
    EXPECT_FALSE(two.isParseHandlerRunning);
    EXPECT_TRUE(two.ProgressIndicator_Waiting->isHidden());
    EXPECT_FALSE(two.Button_Menu->isHidden()) << "its device menu gives it a camera again";
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming);
    NetAVParseHandler::setNetworkTimeout(oldTimeout);
}

// Pane 1's camera has no sound (pane 2's has, but a recording carries pane
// 1's alone): the movie has no sound track, not an empty one.
TEST(NetworkOutputs, PaneOnesCameraWithoutSoundGivesAMovieWithoutASoundTrack) {
    SimCam a("127.0.0.41", "red", false), b("127.0.0.42", "blue", true);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    SplitWindow w(twoStationCameras("127.0.0.41", "127.0.0.42"));
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    ASSERT_TRUE(showBothCameras(w));
    EXPECT_TRUE(g.isSSCameraWithoutSound());
    mp4Recording("1", true);
    clickBarButton(w.vc->outlets()->Button_Record);
    ASSERT_TRUE(g.isSSVideoRecording());
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 2; }, 60000));
    clickBarButton(w.vc->outlets()->Button_StopRecord);
    ASSERT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
    const QString movie = onlyMovie();
    ASSERT_FALSE(movie.isEmpty()) << filesIn(g.stringOfPath_Output(), {"*"}).join(" ").toStdString();
    const ProbedFile f = probeMedia(movie);
    ASSERT_TRUE(f.stream("video"));
    EXPECT_FALSE(f.stream("audio")) << "a sound track pane 1's camera never sent";
}

// Pane 1's camera keeps its stream and its sound but sends no picture: its
// pictures pace the movie, so after 5 s without one the recording ends as
// when the camera goes, the user is told and the movie is kept.
TEST(NetworkOutputs, ARecordingWhosePaneOneCameraSendsNoPictureFor5SecondsEndsAndSaysSo) {
    SimCam a("127.0.0.59", "red", true);
    ASSERT_TRUE(a.start());
    SplitWindow w(twoStationCameras("127.0.0.59", "127.0.0.60"));
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    showSideBySide(w);
    ASSERT_TRUE(pumpUntil([&] { return !w.vc->pane(1).nsImageSS_Preview.isNull(); }, 20000));
    LogCapture log;
    mp4Recording("1", false);
    clickBarButton(w.vc->outlets()->Button_Record);
    ASSERT_TRUE(g.isSSVideoRecording());
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 1; }, 60000));
    a.rtsp.holdVideo();
    const auto held = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil([&] { return !g.isSSVideoRecording(); }, 30000));
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(4500)) << "ended before 5 s passed";
    EXPECT_TRUE(log.contains("< Recording: no picture from the camera of pane 1 for 5 s, the recording ends >"));
    EXPECT_TRUE(w.vc->outlets()->Button_StopRecord->isHidden());
    EXPECT_FALSE(w.vc->outlets()->Button_Record->isHidden());
    ASSERT_TRUE(w.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
    auto endedAlert = [&] { return lastAlertSaying(w, Localized("Recording_EndedWithCamera")); };
    ASSERT_TRUE(pumpUntil([&] { return endedAlert() >= 0; }));
    const QString movie = onlyMovie();
    ASSERT_FALSE(movie.isEmpty());
    EXPECT_EQ(w.alerts->at(size_t(endedAlert())).informativeText.section('\n', 0, 0), movie);
    const ProbedFile f = probeMedia(movie);
    ASSERT_TRUE(f.stream("video"));
    EXPECT_GT(f.stream("video")->duration, 0.9);
    // The stream itself goes on: the pane keeps its camera.
    EXPECT_EQ(a.rtsp.clientCount(), 1);
    EXPECT_EQ(g.nStatus_Preview1(), PreviewStatus_Streaming);
}
