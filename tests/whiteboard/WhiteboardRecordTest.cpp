// SPDX-License-Identifier: GPL-3.0-or-later
// Screen recordings of the whiteboard on a fake desktop with a fake
// microphone, read back by ffprobe: size, bit rate, sound by quality and
// container, frames and duration as written, the output name and an empty
// "Temp"; a stop before the first picture; a taken name and a missing
// folder; sound switched off mid-way; an unplugged microphone; a writer that
// cannot be made; the temporary movie readable while it is written.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>

#include <opencv2/imgproc.hpp>

#include "app/OutputFilePanel.h"
#include "app/Startup.h"
#include "media/MovieRecorder.h"
#include "av/CaptureSession.h"
#include "platform/Localized.h"
#include "av/RegularMovie.h"
#include "av/ScreenCapture.h"
#include "support/BarButtonClick.h"
#include "support/FullDisk.h"
#include "support/MediaProbe.h"
#include "support/MovieBoxes.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// The colours at the view's right and bottom edges.
const cv::Scalar kRightBand(0, 0, 255, 255), kBottomBand(0, 255, 0, 255);
constexpr int kBand = 8;

// A desktop whose picture under the view moves and is noisy (the encoder
// has work at every rate, so the bit rate shows) with a red band along the view's right edge and a green one
// along its bottom edge.
struct RecordingDesktop {
    ScreenInfo display{1, QGuiApplication::primaryScreen()->geometry(), 1.0};
    std::shared_ptr<FakeScreenSource> source = std::make_shared<FakeScreenSource>(std::vector<ScreenInfo>{display});
    RecordingDesktop() { ScreenCaptureSource::set(source); }
    ~RecordingDesktop() { ScreenCaptureSource::set(nullptr); }
    void paintUnder(const QRect& view) {
        const ScreenInfo d = display;
        source->setGrabOverride([d, view](uint32_t, int64_t index) {
            cv::Mat m(d.pixelSize(), CV_8UC4, cv::Scalar(60, 60, 60, 255));
            const cv::Rect r = cv::Rect(view.x() - d.geometry.x(), view.y() - d.geometry.y(), view.width(),
                                        view.height()) &
                               cv::Rect(0, 0, m.cols, m.rows);
            cv::Mat under = m(r);
            // The camera test picture with a light noise that changes each frame.
            makeTestPatternFrame(r.width, r.height, index).copyTo(under);
            cv::Mat noise(r.height, r.width, CV_8UC4);
            cv::RNG rng(uint64_t(index + 1));
            rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar(24, 24, 24, 0));
            cv::add(under, noise, under);
            under(cv::Rect(r.width - kBand, 0, kBand, r.height)).setTo(kRightBand);
            under(cv::Rect(0, r.height - kBand, r.width, kBand)).setTo(kBottomBand);
            return m;
        });
    }
};

void setRecordingSettings(const char* container, const char* quality, const char* mic = "1") {
    auto& g = gv();
    g.setStrSettings_Recording_OutputFormat_Current(container);
    g.setStrSettings_Recording_VideoQuality_Current(quality);
    g.setStrSettings_Recording_EnableMicrophone_Current(mic);
    g.setStrSettings_Recording_FileNameSettings_Prefix_Current("WBRec");
    g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
}

// A whiteboard of this view size with a fake microphone, capturing.
struct Recording {
    RecordingDesktop desktop;
    std::unique_ptr<WhiteboardTestWindow> wb;
    Recording(int w, int h, bool microphone = true) {
        wb = std::make_unique<WhiteboardTestWindow>([microphone] {
            if (microphone) addFakeMicrophone("mic", "USBAudio:mic", "USB Mic");
        });
        wb->window->move(10, 10);
        resizeView(w, h);
        pumpFor(20);
        wb->vc->myWhiteboardWindow_WindowDidEndLiveResize();
        pumpUntil([&] { return vc()->croppedFrames() > 2; });
    }
    // The window resized so that the view is w x h, the desktop painted under it.
    void resizeView(int w, int h) {
        wb->window->resize(w, h);
        const QSize off = wb->vc->size() - QSize(w, h);
        if (!off.isNull()) wb->window->resize(w - off.width(), h - off.height());
        desktop.paintUnder(QRect(wb->vc->mapToGlobal(QPoint(0, 0)), wb->vc->size()));
    }
    ~Recording() {
        wb.reset();
        // The next window opens at the usual size.
        gv().setFWindowWidth(0);
        gv().setFWindowHeight(0);
    }
    WhiteBoardViewController* vc() const { return wb->vc; }
    MovieRecorder* recorder() const { return wb->vc->recorder(); }
    QString out(const QString& name) const { return QDir(gv().stringOfPath_Output()).filePath(name); }
    QStringList temp() const { return QDir(gv().stringOfPath_SharedPublicTemp()).entryList(QDir::Files); }

    bool start() {
        clickBarButton(wb->ui()->Button_ScreenRecord);
        return pumpUntil([&] { return recorder()->isRecording() && gv().isWBVideoRecording(); });
    }
    // Stops and waits until the movie has been placed.
    bool stop() {
        clickBarButton(wb->ui()->Button_StopScreenRecord);
        const bool done = recorder()->waitUntilFinished(std::chrono::seconds(20));
        pumpFor(50);
        return done;
    }
};

cv::Scalar meanOf(const cv::Mat& frame, const cv::Rect& r) { return cv::mean(frame(r)); }
bool near(const cv::Scalar& a, const cv::Scalar& b, double tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > tolerance) return false;
    return true;
}

}  // namespace

TEST(WhiteboardRecord, EachQualityAndContainerWritesTheViewWithItsSound) {
    struct Case {
        const char* container;
        const char* quality;
        int w, h;
        const char* name;
        int factor, sampleRate;
        // Record comes at once after a resize, before the window has seen the resize end.
        bool justResized = false;
    } cases[] = {
        {"0", "0", 321, 241, "WBRec0000.mov", 4, 22050},
        {"1", "1", 320, 240, "WBRec0000.mp4", 6, 44100},
        {"0", "2", 320, 240, "WBRec0000.mov", 8, 48000},
        {"1", "7", 320, 240, "WBRec0000.mp4", 6, 44100},
        {"1", "1", 320, 240, "WBRec0000.mp4", 6, 44100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " quality " + c.quality + (c.justResized ? ", just resized" : ""));
        setRecordingSettings(c.container, c.quality);
        Recording r(c.justResized ? c.w + 120 : c.w, c.justResized ? c.h + 90 : c.h);
        if (c.justResized) r.resizeView(c.w, c.h);
        ASSERT_EQ(r.vc()->size(), QSize(c.w, c.h));
        ASSERT_TRUE(r.start());
        EXPECT_FALSE(r.wb->ui()->Button_LiveViewMode->isEnabled());
        EXPECT_FALSE(r.wb->ui()->Button_SplitScreenMode->isEnabled());
        EXPECT_FALSE(r.wb->ui()->Button_Screenshot->isEnabled());
        EXPECT_EQ(r.wb->window->minimumSize(), r.wb->window->maximumSize()) << "the window keeps its size";
        ASSERT_TRUE(pumpUntil([&] { return r.vc()->writtenFrames() > 0; }));
        pumpUntil([&] { return r.recorder()->durationSeconds() >= 2; }, 8000);
        ASSERT_TRUE(r.stop());
        // The time between the first and the last picture written, the last one's included.
        const double span = (r.recorder()->currentTime().seconds() - r.recorder()->startTime().seconds());
        const int64_t written = r.vc()->writtenFrames();
        EXPECT_TRUE(r.wb->ui()->Button_ScreenRecord->isVisibleTo(r.wb->window));
        EXPECT_TRUE(r.wb->ui()->Button_LiveViewMode->isEnabled());
        EXPECT_NE(r.wb->window->minimumSize(), r.wb->window->maximumSize());
        // The output list shows the new movie, selected.
        EXPECT_TRUE(pumpUntil([&] { return r.vc()->outputPanel()->numberOfRows() == 1; }));
        EXPECT_EQ(r.vc()->outputPanel()->selectedRows(), (std::vector<int>{0}));

        const QString path = r.out(c.name);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_TRUE(isRegularMovie(path, written));
        EXPECT_TRUE(r.temp().isEmpty()) << r.temp().join(",").toStdString();
        const ProbedFile p = probeMedia(path);
        const ProbedStream* v = p.stream("video");
        const ProbedStream* a = p.stream("audio");
        ASSERT_TRUE(v && a);
        EXPECT_EQ(v->codecName, "h264");
        // An odd view is recorded without its last column or row, never with a padded one.
        EXPECT_EQ(v->width, c.w / 2 * 2);
        EXPECT_EQ(v->height, c.h / 2 * 2);
        EXPECT_EQ(v->frames, written);
        EXPECT_NEAR(v->duration, span + 1.0 / 30, 0.15);
        // The encoder was asked for the quality's rate (what two seconds of a display
        // grabbed at the machine's pace come to depends on that pace).
        const long long asked = static_cast<long long>(c.factor) * v->width * v->height;
        EXPECT_EQ(h264TargetKbps(path), asked / 1000);
        EXPECT_EQ(a->codecName, "aac");
        EXPECT_EQ(a->channels, 2);
        EXPECT_EQ(a->sampleRate, c.sampleRate);
        EXPECT_GT(a->duration, 1.0);

        // The movie is the view up to its edges: the bands at its last column and row,
        // and at the movie's own.
        // Just after a resize a slow machine may still record a few pictures rendered before it, scaled;
        // the last one is the resized view's.
        const cv::Mat frame = decodeMovieFrame(path, c.justResized ? int(written) - 1 : int(written / 2), v->width, v->height);
        ASSERT_FALSE(frame.empty());
        EXPECT_TRUE(near(meanOf(frame, cv::Rect(v->width - 1, 20, 1, v->height - 60)), kRightBand, 60))
            << meanOf(frame, cv::Rect(v->width - 1, 20, 1, v->height - 60));
        EXPECT_TRUE(near(meanOf(frame, cv::Rect(20, v->height - 1, v->width - 60, 1)), kBottomBand, 60))
            << meanOf(frame, cv::Rect(20, v->height - 1, v->width - 60, 1));
        EXPECT_TRUE(near(meanOf(frame, cv::Rect(c.w - 3, 20, 2, c.h - 60)), kRightBand, 60))
            << meanOf(frame, cv::Rect(c.w - 3, 20, 2, c.h - 60));
        EXPECT_TRUE(near(meanOf(frame, cv::Rect(20, c.h - 3, c.w - 60, 2)), kBottomBand, 60))
            << meanOf(frame, cv::Rect(20, c.h - 3, c.w - 60, 2));
    }
}

TEST(WhiteboardRecord, AStopBeforeTheFirstPictureLeavesNoFile) {
    setRecordingSettings("0", "1");
    Recording r(320, 240);
    r.desktop.source->setFailing(true);  // no more display frames
    // Until the pictures already on their way have come through, however slowly.
    for (int64_t seen = -1; seen != r.vc()->croppedFrames();) {
        seen = r.vc()->croppedFrames();
        pumpFor(200);
    }
    ASSERT_TRUE(r.start());
    pumpFor(300);
    ASSERT_TRUE(r.stop());
    EXPECT_FALSE(QFile::exists(r.out("WBRec0000.mov")));
    EXPECT_TRUE(r.temp().isEmpty()) << r.temp().join(",").toStdString();
    EXPECT_TRUE(r.wb->seams.alerts->shown().empty());
}

TEST(WhiteboardRecord, ATakenNameTakesTheNextSerialAndAMissingFolderKeepsTheTemporaryMovie) {
    for (const bool missingFolder : {false, true}) {
        SCOPED_TRACE(missingFolder ? "missing folder" : "taken name");
        setRecordingSettings("0", "1");
        Recording r(320, 240);
        ASSERT_TRUE(r.start());
        ASSERT_TRUE(pumpUntil([&] { return r.vc()->writtenFrames() > 5; }));
        const QString taken = r.out("WBRec0000.mov");
        if (missingFolder) {
            ASSERT_TRUE(QDir(gv().stringOfPath_Output()).removeRecursively());
        } else {
            QFile f(taken);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("someone else's");
        }
        ASSERT_TRUE(r.stop());
        if (missingFolder) {
            ASSERT_TRUE(pumpUntil([&] { return !r.wb->seams.alerts->shown().empty(); }));
            EXPECT_EQ(r.wb->seams.alerts->shown().back().messageText, Localized("Recording_KeptInTemp"));
            ASSERT_EQ(r.temp().size(), 1) << "the temporary movie is kept";
            EXPECT_TRUE(probeMedia(QDir(gv().stringOfPath_SharedPublicTemp()).filePath(r.temp()[0])).stream("video"));
        } else {
            EXPECT_TRUE(probeMedia(r.out("WBRec0001.mov")).stream("video"));
            EXPECT_TRUE(r.temp().isEmpty()) << r.temp().join(",").toStdString();
            QFile f(taken);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "someone else's") << "no finished file is replaced";
        }
    }
}

TEST(WhiteboardRecord, SoundSwitchedOffMidWayIsWrittenOnlyBefore) {
    setRecordingSettings("1", "1");
    Recording r(320, 240);
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(pumpUntil([&] { return r.vc()->writtenFrames() > 0; }));
    pumpFor(1000);
    gv().setStrSettings_Recording_EnableMicrophone_Current("0");
    pumpUntil([&] { return r.recorder()->durationSeconds() >= 3; }, 8000);
    ASSERT_TRUE(r.stop());
    const ProbedFile p = probeMedia(r.out("WBRec0000.mp4"));
    const ProbedStream* v = p.stream("video");
    const ProbedStream* a = p.stream("audio");
    ASSERT_TRUE(v && a);
    EXPECT_GT(v->duration, 2.5);
    EXPECT_GT(a->duration, 0.5);
    EXPECT_LT(a->duration, v->duration - 1.0) << "no sound after the switch";
}

TEST(WhiteboardRecord, AnUnpluggedMicrophoneFinishesThePlayableMovieAndTheSessionRestarts) {
    setRecordingSettings("0", "1");
    Recording r(320, 240);
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(pumpUntil([&] { return r.vc()->writtenFrames() > 10; }));
    LogCapture log;
    FakeCaptureBackend::removeDevice("mic");
    ASSERT_TRUE(pumpUntil([&] { return log.contains("< *** error code:-11808 *** >"); }));
    ASSERT_TRUE(pumpUntil([&] { return !r.recorder()->isRecording(); }));
    ASSERT_TRUE(r.recorder()->waitUntilFinished(std::chrono::seconds(20)));
    pumpFor(50);
    const ProbedFile p = probeMedia(r.out("WBRec0000.mov"));
    ASSERT_TRUE(p.stream("video"));
    EXPECT_GT(p.stream("video")->frames, 5);
    EXPECT_FALSE(gv().isWBVideoRecording());
    const int64_t before = r.vc()->croppedFrames();
    EXPECT_TRUE(pumpUntil([&] { return r.vc()->captureSession()->isRunning() && r.vc()->croppedFrames() > before + 3; }))
        << "the session runs again";
}

TEST(WhiteboardRecord, AWriterThatCannotBeMadeBringsTheControlsBackWithAnAlert) {
    setRecordingSettings("5", "1");  // no movie format
    Recording r(320, 240);
    clickBarButton(r.wb->ui()->Button_ScreenRecord);
    ASSERT_TRUE(pumpUntil([&] { return !r.wb->seams.alerts->shown().empty(); }));
    EXPECT_EQ(r.wb->seams.alerts->shown().back().messageText, Localized("Recording_CannotStart"));
    EXPECT_FALSE(r.recorder()->isRecording());
    EXPECT_FALSE(gv().isWBVideoRecording());
    EXPECT_TRUE(r.wb->ui()->Button_ScreenRecord->isVisibleTo(r.wb->window));
    EXPECT_FALSE(r.wb->ui()->Button_StopScreenRecord->isVisibleTo(r.wb->window));
    EXPECT_TRUE(r.wb->ui()->Button_LiveViewMode->isEnabled());
    EXPECT_NE(r.wb->window->minimumSize(), r.wb->window->maximumSize());
    EXPECT_TRUE(QDir(gv().stringOfPath_Output()).entryList(QDir::Files).isEmpty());
}

TEST(WhiteboardRecord, ADisplayThatGivesOnlyBlackPicturesIsToldAndOneThatShowsTheViewIsNot) {
    for (const bool black : {true, false}) {
        SCOPED_TRACE(black ? "only black" : "the view");
        setRecordingSettings("0", "1", "0");
        Recording r(320, 240, false);
        if (black) {
            // As rootless Xwayland answers an X11 client's grab of the screen.
            const cv::Size size = r.desktop.display.pixelSize();
            r.desktop.source->setGrabOverride(
                [size](uint32_t, int64_t) { return cv::Mat(size, CV_8UC4, cv::Scalar(0, 0, 0, 255)); });
        }
        ASSERT_TRUE(r.start());
        const int64_t from = r.vc()->croppedFrames();
        const auto shown = [&] { return r.wb->seams.alerts->shown(); };
        if (black) {
            ASSERT_TRUE(pumpUntil([&] { return !shown().empty(); }));
            EXPECT_EQ(shown()[0].messageText, Localized("ScreenCapture_OnlyBlack"));
            // Told once a recording.
            ASSERT_TRUE(pumpUntil([&] { return r.vc()->croppedFrames() >= from + 90; }));
            pumpFor(100);
            EXPECT_EQ(shown().size(), 1u);
        } else {
            ASSERT_TRUE(pumpUntil([&] { return r.vc()->croppedFrames() >= from + 45; }));
            pumpFor(100);
            EXPECT_TRUE(shown().empty()) << shown()[0].messageText.toStdString();
        }
        ASSERT_TRUE(r.stop());
    }
}

TEST(WhiteboardRecord, TheTemporaryMovieIsReadableWhileItIsWritten) {
    setRecordingSettings("1", "1");
    Recording r(320, 240);
    ASSERT_TRUE(r.start());
    // What a crash would leave behind: the movie as it stands, never finished.
    // A fragment of it is on disk within about two seconds of pictures.
    const QString temp = r.recorder()->tempPath();
    ASSERT_TRUE(temp.startsWith(gv().stringOfPath_SharedPublicTemp()));
    ProbedFile p;
    ASSERT_TRUE(pumpUntil(
        [&] {
            p = probeMedia(temp);
            return p.stream("video") && p.stream("video")->frames > 0;
        },
        60000));
    EXPECT_EQ(p.stream("video")->codecName, "h264");
    EXPECT_FALSE(decodeMovieFrame(temp, 0, 320, 240).empty()) << "its pictures decode";
    ASSERT_TRUE(r.stop());
}

// Without a microphone the whiteboard records the picture alone; the switch
// the other modes record their sound by stays on.
TEST(WhiteboardRecord, WithoutAMicrophoneThePictureIsRecordedAndTheSoundSwitchStaysOn) {
    setRecordingSettings("1", "1", "1");
    Recording r(320, 240, false);
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(pumpUntil([&] { return r.vc()->writtenFrames() > 10; }));
    ASSERT_TRUE(r.stop());
    const ProbedFile p = probeMedia(r.out("WBRec0000.mp4"));
    ASSERT_TRUE(p.stream("video"));
    EXPECT_EQ(p.stream("video")->frames, r.vc()->writtenFrames());
    if (const ProbedStream* a = p.stream("audio")) {
        EXPECT_LE(a->frames, 0) << "the sound track, always made, holds nothing";
    }
    EXPECT_EQ(gv().strSettings_Recording_EnableMicrophone_Current(), "1");
    const QStringList leaf = {"Settings", "Recording", "EnableMic", "Current"};
    EXPECT_EQ(plistValueOnDisk(gv().plistSettingsPath_SharedPublic(), leaf), "1");
}

// A final write that takes long: a notice says the movie is being finished
// while the window stays in use, and the movie reaches the folder and the
// output list only once it is complete.
TEST(WhiteboardRecord, ALongFinalWriteShowsANoticeAndTheMovieOnlyWhenComplete) {
    setRecordingSettings("1", "1");
    Recording r(320, 240);
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(pumpUntil([&] { return r.vc()->writtenFrames() > 10; }));
    holdRegularMovieWritesForTesting(true);
    clickBarButton(r.wb->ui()->Button_StopScreenRecord);
    const auto notice = [&] { return r.vc()->findChild<QProgressDialog*>("MovieFinishingNotice"); };
    EXPECT_TRUE(pumpUntil([&] { return notice() && notice()->isVisible(); })) << "shown after about a second";
    EXPECT_TRUE(notice() && notice()->labelText() == Localized("Recording_Finishing"));
    EXPECT_FALSE(QFile::exists(r.out("WBRec0000.mp4")));
    EXPECT_EQ(r.vc()->outputPanel()->numberOfRows(), 0);
    EXPECT_TRUE(r.wb->ui()->Button_ScreenRecord->isVisibleTo(r.wb->window)) << "the controls are back meanwhile";
    holdRegularMovieWritesForTesting(false);
    ASSERT_TRUE(r.recorder()->waitUntilFinished(std::chrono::seconds(20)));
    EXPECT_TRUE(pumpUntil([&] { return notice() == nullptr; }));
    EXPECT_TRUE(pumpUntil([&] { return r.vc()->outputPanel()->numberOfRows() == 1; }));
    EXPECT_TRUE(isRegularMovie(r.out("WBRec0000.mp4")));
    EXPECT_TRUE(r.temp().isEmpty()) << r.temp().join(",").toStdString();
    for (const Alert& a : r.wb->seams.alerts->shown()) ADD_FAILURE() << "alert: " << a.messageText.toStdString();
}

// The disk fills while the movie's final form is written: the user is told,
// the recording stays in Temp as it was written, and the next start saves it.
TEST(WhiteboardRecord, AFullDiskInTheFinalWriteKeepsTheMovieForTheNextStart) {
    setRecordingSettings("0", "1");
    Recording r(320, 240);
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(pumpUntil([&] { return r.recorder()->durationSeconds() >= 2; }));
    const QString temp = QDir(gv().stringOfPath_SharedPublicTemp()).filePath(r.temp().value(0));
    // The disk is full once the final write has begun: what it writes further fails.
    holdRegularMovieWritesForTesting(true);
    clickBarButton(r.wb->ui()->Button_StopScreenRecord);
    const QString part = temp + ".part";
    const bool begun = pumpUntil([&] { return QFile::exists(part); });
    {
        FullDisk full(uint64_t(QFileInfo(part).size()) + 16);
        holdRegularMovieWritesForTesting(false);
        ASSERT_TRUE(begun);
        ASSERT_TRUE(r.recorder()->waitUntilFinished(std::chrono::seconds(20)));
    }
    ASSERT_TRUE(pumpUntil([&] { return !r.wb->seams.alerts->shown().empty(); }));
    EXPECT_EQ(r.wb->seams.alerts->shown().back().messageText, Localized("Recording_KeptInTemp"));
    EXPECT_TRUE(r.wb->seams.alerts->shown().back().informativeText.contains(temp));
    EXPECT_EQ(r.temp(), QStringList{QFileInfo(temp).fileName()}) << "nothing of the final write is left";
    EXPECT_TRUE(QDir(gv().stringOfPath_Output()).entryList(QDir::Files).isEmpty());

    const QStringList saved = ViewController::placeUnfinishedRecordingsIn(
        gv().stringOfPath_SharedPublicTemp(), gv().stringOfPath_Output(), "WBRec", 0, QDateTime::currentDateTime());
    ASSERT_EQ(saved, QStringList{r.out("WBRec0000.mov")});
    EXPECT_TRUE(isRegularMovie(saved[0]));
    EXPECT_GE(probeMedia(saved[0]).stream("video")->duration, 1.9);
}
