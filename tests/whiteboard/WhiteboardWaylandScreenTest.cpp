// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard on a Wayland display of the test's own, whose screen the
// desktop portal's stand-in casts through PipeWire: a recording asks for the
// program's window and its movie shows the view as the window shows it; a
// portal that casts displays only gives the whole display fitted into the
// page (the window's place on it is the compositor's); the screen is shared
// only while a recording runs; a declined dialog is told as such and the next
// Record asks again; desktop paint shows the screenshot; the X11 plug-in in
// the Wayland session records through the portal too.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QWindow>

#include <opencv2/imgproc.hpp>

#include "media/MovieRecorder.h"
#include "av/CaptureSession.h"
#include "platform/Localized.h"
#include "av/PortalScreenCast.h"
#include "av/ScreenCapture.h"
#include "platform/UserDefaults.h"
#include "support/BarButtonClick.h"
#include "support/MediaProbe.h"
#include "support/WaylandPortalSession.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

const char* const kSuite = "WhiteboardWaylandScreen.";

void setRecordingSettings() {
    auto& g = gv();
    g.setStrSettings_Recording_OutputFormat_Current("1");
    g.setStrSettings_Recording_VideoQuality_Current("1");
    g.setStrSettings_Recording_EnableMicrophone_Current("0");
    g.setStrSettings_Recording_FileNameSettings_Prefix_Current("WBRec");
    g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
}

QString calls() { return portalCalls().join(" | "); }

PortalScreenSource* portalSource() { return dynamic_cast<PortalScreenSource*>(ScreenCaptureSource::current().get()); }

cv::Mat bgra(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()))
        .clone();
}

// Records until the movie holds `pictures` pictures; its path, empty when none was written.
QString recordPictures(WhiteboardTestWindow& wb, int pictures) {
    clickBarButton(wb.ui()->Button_ScreenRecord);
    if (!pumpUntil([&] { return wb.vc->recorder()->isRecording(); }, 30000)) return {};
    if (!pumpUntil([&] { return wb.vc->writtenFrames() >= pictures; }, 30000)) return {};
    clickBarButton(wb.ui()->Button_StopScreenRecord);
    if (!wb.vc->recorder()->waitUntilFinished(std::chrono::seconds(20))) return {};
    pumpFor(50);
    const QStringList movies = QDir(gv().stringOfPath_Output()).entryList({"WBRec*.mp4"}, QDir::Files, QDir::Name);
    return movies.isEmpty() ? QString() : QDir(gv().stringOfPath_Output()).filePath(movies.last());
}

// The whiteboard open on the session's display, the window the size of a laptop's half screen.
struct PortalWhiteboard {
    LogCapture log;
    WhiteboardTestWindow wb;
    // What the program said of the screen and its recording, for a failure's message.
    // The alerts shown, for a failure's message.
    std::string alertsShown() const {
        std::string out;
        for (const auto& alert : wb.seams.alerts->shown()) out += alert.messageText.toStdString() + " | ";
        return out;
    }
    std::string said() const {
        std::string out;
        for (const std::string& line : log.lines())
            if (line.find("screen") != std::string::npos || line.find("Record") != std::string::npos) out += line + "\n";
        if (PortalScreenSource* portal = portalSource())
            out += "stream frames " + std::to_string(portal->streamFrames()) + ", ";
        out += "cropped " + std::to_string(wb.vc->croppedFrames()) + ", written " + std::to_string(wb.vc->writtenFrames()) + "\n";
        return out + calls().toStdString();
    }
    PortalWhiteboard() {
        setRecordingSettings();
        UserDefaults::standard().reload();
        wb.window->resize(640, 480);
        pumpUntil([&] { return wb.window->windowHandle() && wb.window->windowHandle()->isExposed(); }, 10000);
        // The capture session starts a moment after the load.
        pumpUntil([&] { return wb.vc->captureSession() && wb.vc->captureSession()->isRunning(); }, 10000);
        pumpFor(300);
    }
    ~PortalWhiteboard() {
        gv().setFWindowWidth(0);
        gv().setFWindowHeight(0);
    }
};

// The window the user picks in the stand-in's dialog: the stream's size, and
// where the view lies in its picture (after the decorations the window draws).
struct OfferedWindow {
    QSize stream;
    QRect view;
};
OfferedWindow offerTheWindow(WhiteboardTestWindow& wb) {
    OfferedWindow w;
    w.stream = offerWindowToPortal(wb.window);
    EXPECT_FALSE(w.stream.isEmpty());
    const QMargins frame = wb.window->windowHandle()->frameMargins();
    w.view = QRect(wb.vc->mapTo(wb.window, QPoint(0, 0)) + QPoint(frame.left(), frame.top()), wb.vc->size());
    return w;
}

// Each of the movie's pictures shows the window's stream where the view lies in it.
void expectMovieShowsTheViewsPartOf(const QString& path, const OfferedWindow& window) {
    const ProbedFile p = probeMedia(path);
    const ProbedStream* v = p.stream("video");
    ASSERT_TRUE(v);
    const cv::Rect view(0, 0, std::min(v->width, window.view.width()), std::min(v->height, window.view.height()));
    int pictures = 0;
    std::string why, wrong;
    ASSERT_TRUE(forEachMovieFrame(path, cv::Size(v->width, v->height), [&](const cv::Mat& frame) {
        if (!showsColourBars(frame(view), window.view, &why, 40, window.stream))
            wrong += "picture " + std::to_string(pictures) + ": " + why + "; ";
        ++pictures;
    }));
    EXPECT_GE(pictures, 10);
    EXPECT_TRUE(wrong.empty()) << pictures << " pictures; " << wrong;
    // A cut half a bar aside would not pass.
    const cv::Mat first = decodeMovieFrame(path, 0, v->width, v->height);
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(showsColourBars(first(view), window.view.translated(window.stream.width() / 14, 0), &why, 40,
                                 window.stream))
        << "a wrong cut would pass: the check tells nothing";
}

}  // namespace

TEST(WhiteboardWaylandScreen, TheRecordingCastsTheWindowAndShowsTheViewWhereItLiesInIt) {
    if (!inWaylandPortalSession(QString(kSuite) + "TheRecordingCastsTheWindowAndShowsTheViewWhereItLiesInIt")) return;
    PortalWhiteboard board;
    WhiteboardTestWindow& wb = board.wb;
    ASSERT_TRUE(portalSource());
    // While the teacher only draws, nothing is shared.
    EXPECT_FALSE(portalSource()->streaming());
    EXPECT_TRUE(portalCalls().filter("Start").isEmpty()) << calls().toStdString();
    EXPECT_TRUE(portalCalls().filter("stream started").isEmpty()) << calls().toStdString();
    EXPECT_TRUE(wb.seams.alerts->shown().empty());

    const OfferedWindow window = offerTheWindow(wb);
    const QString path = recordPictures(wb, 12);
    ASSERT_FALSE(path.isEmpty()) << board.said();
    EXPECT_TRUE(wb.seams.alerts->shown().empty());
    // The program's window was asked for, and the stream ended with the recording.
    EXPECT_EQ(portalCalls().filter("SelectSources").filter("types=2").size(), 1) << calls().toStdString();
    EXPECT_EQ(portalCalls().filter("stream started: window").size(), 1) << calls().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return portalCalls().contains("stream ended"); })) << calls().toStdString();
    EXPECT_FALSE(portalSource()->streaming());
    expectMovieShowsTheViewsPartOf(path, window);
    // The user was asked once; the token for the next time is kept.
    EXPECT_EQ(UserDefaults::standard().stringForKey(kScreenCastRestoreTokenKey), "overhead-test-restore-token");

    // A second recording asks the portal with the token, and shares again only while it runs.
    const QString second = recordPictures(wb, 5);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(portalCalls().filter("restore_token=overhead-test-restore-token").size(), 1) << calls().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return portalCalls().filter("stream ended").size() == 2; })) << calls().toStdString();
}

TEST(WhiteboardWaylandScreen, APortalThatCastsDisplaysOnlyGivesTheWholeDisplayFittedIntoThePage) {
    if (!inWaylandPortalSession(QString(kSuite) + "APortalThatCastsDisplaysOnlyGivesTheWholeDisplayFittedIntoThePage",
                                {.monitorsOnly = true}))
        return;
    PortalWhiteboard board;
    WhiteboardTestWindow& wb = board.wb;
    const QString path = recordPictures(wb, 12);
    ASSERT_FALSE(path.isEmpty()) << board.said();
    EXPECT_EQ(portalCalls().filter("SelectSources").filter("types=1").size(), 1) << calls().toStdString();
    EXPECT_TRUE(wb.seams.alerts->shown().empty());
    // The part of the stream the page shows: the whole display, its sides kept, centred.
    const CropAppChain::Crop crop = wb.vc->func_CalcAppRect_onScreen(cv::Size(kPortalDisplayWidth, kPortalDisplayHeight));
    const QRect shown(int(std::lround(crop.rectAppOnScreen.x)), int(std::lround(crop.rectAppOnScreen.y)),
                      int(std::lround(crop.rectAppOnScreen.width)), int(std::lround(crop.rectAppOnScreen.height)));
    EXPECT_TRUE(shown.contains(QRect(0, 0, kPortalDisplayWidth, kPortalDisplayHeight))) << shown.x() << "," << shown.y();
    EXPECT_TRUE(shown.width() == kPortalDisplayWidth || shown.height() == kPortalDisplayHeight);
    const ProbedFile p = probeMedia(path);
    const ProbedStream* v = p.stream("video");
    ASSERT_TRUE(v);
    const cv::Rect view(0, 0, std::min(v->width, wb.vc->width()), std::min(v->height, wb.vc->height()));
    int pictures = 0;
    std::string why, wrong;
    ASSERT_TRUE(forEachMovieFrame(path, cv::Size(v->width, v->height), [&](const cv::Mat& frame) {
        if (!showsColourBars(frame(view), shown, &why, 40)) wrong += "picture " + std::to_string(pictures) + ": " + why + "; ";
        ++pictures;
    }));
    EXPECT_GE(pictures, 10);
    EXPECT_TRUE(wrong.empty()) << pictures << " pictures; " << wrong;
}

TEST(WhiteboardWaylandScreen, ADeclinedDialogIsToldAsSuchAndTheNextRecordAsksAgain) {
    if (!inWaylandPortalSession(QString(kSuite) + "ADeclinedDialogIsToldAsSuchAndTheNextRecordAsksAgain",
                                {.refuseFirstCasts = 1}))
        return;
    LogCapture log;
    PortalWhiteboard board;
    WhiteboardTestWindow& wb = board.wb;
    // Nothing is asked when the whiteboard opens, so nothing is told.
    EXPECT_TRUE(log.contains("< canRecordScreen:1 >"));
    EXPECT_TRUE(wb.seams.alerts->shown().empty());
    const OfferedWindow window = offerTheWindow(wb);

    clickBarButton(wb.ui()->Button_ScreenRecord);
    ASSERT_TRUE(pumpUntil([&] { return !wb.seams.alerts->shown().empty(); })) << calls().toStdString();
    EXPECT_EQ(wb.seams.alerts->shown()[0].messageText, Localized("ScreenSharing_Declined"));
    EXPECT_FALSE(wb.vc->recorder()->isRecording());
    EXPECT_TRUE(wb.ui()->Button_ScreenRecord->isVisibleTo(wb.window));
    EXPECT_FALSE(wb.ui()->Button_StopScreenRecord->isVisibleTo(wb.window));
    EXPECT_FALSE(portalCalls().contains("OpenPipeWireRemote"));

    // The user agrees this time: the movie is made and nothing more is told.
    const QString path = recordPictures(wb, 12);
    ASSERT_FALSE(path.isEmpty()) << board.said();
    EXPECT_EQ(portalCalls().filter("Start").size(), 2) << calls().toStdString();
    EXPECT_EQ(wb.seams.alerts->shown().size(), 1u) << board.alertsShown();
    expectMovieShowsTheViewsPartOf(path, window);
}

TEST(WhiteboardWaylandScreen, DesktopPaintShowsTheScreenshotWithoutSharingTheScreen) {
    if (!inWaylandPortalSession(QString(kSuite) + "DesktopPaintShowsTheScreenshotWithoutSharingTheScreen")) return;
    WhiteBoardViewController::setDesktopPaintWaitScale(0.05);
    {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        clickBarButton(wb.ui()->Button_WhiteboardPaint);
        clickBarButton(wb.ui()->Button_BSideExpand_DesktopPaint);
        ASSERT_TRUE(pumpUntil([&] { return wb.page() && wb.page()->nWhiteboardMode == WBPageMode_DesktopPaint; }))
            << calls().toStdString();
        EXPECT_TRUE(wb.seams.alerts->shown().empty());
        ASSERT_TRUE(gv().nsImage_FullScreenCapture());
        const cv::Mat still = *gv().nsImage_FullScreenCapture();
        ASSERT_EQ(still.size(), cv::Size(kPortalDisplayWidth, kPortalDisplayHeight));
        const QRect whole(0, 0, kPortalDisplayWidth, kPortalDisplayHeight);
        std::string why;
        EXPECT_TRUE(showsColourBars(still, whole, &why)) << why;
        // The page shows the whole screen behind the drawing.
        EXPECT_TRUE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
        const cv::Mat shownPicture = bgra(wb.ui()->ImageView_Wallpaper->pixmap().toImage());
        EXPECT_TRUE(showsColourBars(shownPicture, whole, &why)) << why;
        EXPECT_EQ(portalCalls().filter("Screenshot").size(), 1);
        EXPECT_TRUE(portalCalls().filter("Start").isEmpty()) << calls().toStdString();
    }
    WhiteBoardViewController::setDesktopPaintWaitScale(1.0);
}

TEST(WhiteboardWaylandScreen, TheX11PlugInInTheWaylandSessionRecordsThroughThePortal) {
    if (!inWaylandPortalSession(QString(kSuite) + "TheX11PlugInInTheWaylandSessionRecordsThroughThePortal", {.x11 = true}))
        return;
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    PortalWhiteboard board;
    WhiteboardTestWindow& wb = board.wb;
    // Not the X server's grab, which rootless Xwayland answers with black.
    ASSERT_TRUE(portalSource());
    const OfferedWindow window = offerTheWindow(wb);
    const QString path = recordPictures(wb, 12);
    ASSERT_FALSE(path.isEmpty()) << board.said();
    EXPECT_EQ(portalCalls().filter("stream started: window").size(), 1) << calls().toStdString();
    EXPECT_TRUE(wb.seams.alerts->shown().empty()) << board.alertsShown();
    expectMovieShowsTheViewsPartOf(path, window);
}

