// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard on a Wayland display of the test's own, whose screen the
// desktop portal's stand-in casts as a colour-bar stream through PipeWire:
// a recording's movie shows the bars under the view, desktop paint's page
// shows the screenshot's bars, and a closed screen-cast dialog is told as a
// missing permission is.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>

#include "media/MovieRecorder.h"
#include "platform/Localized.h"
#include "platform/PortalScreenCast.h"
#include "platform/ScreenCapture.h"
#include "platform/UserDefaults.h"
#include "support/BarButtonClick.h"
#include "support/MediaProbe.h"
#include "support/WaylandPortalSession.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// The part of the stream's picture that the view's crop shows (stream pixels).
QRect cropOfView(WhiteBoardViewController* vc) {
    const CropAppChain::Crop crop = vc->func_CalcAppRect_onScreen();
    return QRect(int(crop.rectAppOnScreen.x), int(crop.rectAppOnScreen.y), int(crop.rectAppOnScreen.width),
                 int(crop.rectAppOnScreen.height)) &
           QRect(0, 0, kPortalDisplayWidth, kPortalDisplayHeight);
}

}  // namespace

TEST(WhiteboardWaylandScreen, TheRecordingShowsTheCastScreenUnderTheView) {
    if (!inWaylandPortalSession("WhiteboardWaylandScreen.TheRecordingShowsTheCastScreenUnderTheView")) return;
    auto& g = gv();
    g.setStrSettings_Recording_OutputFormat_Current("1");
    g.setStrSettings_Recording_VideoQuality_Current("1");
    g.setStrSettings_Recording_EnableMicrophone_Current("0");
    g.setStrSettings_Recording_FileNameSettings_Prefix_Current("WBRec");
    g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        UserDefaults::standard().reload();
        wb.window->resize(640, 480);
        ASSERT_TRUE(pumpUntil([&] { return wb.vc->croppedFrames() > 2; }, 30000))
            << portalCalls().join(" | ").toStdString();
        EXPECT_TRUE(wb.seams.alerts->shown().empty());
        const QRect shown = cropOfView(wb.vc);
        std::string why;
        ASSERT_TRUE(pumpUntil([&] { return showsColourBars(wb.vc->ciImage_Disp(), shown, &why); })) << why;

        clickBarButton(wb.ui()->Button_ScreenRecord);
        ASSERT_TRUE(pumpUntil([&] { return wb.vc->recorder()->isRecording(); }));
        ASSERT_TRUE(pumpUntil([&] { return wb.vc->writtenFrames() >= 10; }));
        clickBarButton(wb.ui()->Button_StopScreenRecord);
        ASSERT_TRUE(wb.vc->recorder()->waitUntilFinished(std::chrono::seconds(20)));
        pumpFor(50);
        const QString path = QDir(g.stringOfPath_Output()).filePath("WBRec0000.mp4");
        ASSERT_TRUE(QFile::exists(path));
        const ProbedFile p = probeMedia(path);
        const ProbedStream* v = p.stream("video");
        ASSERT_TRUE(v);
        // The view stood still while it recorded, so the movie's crop is the one checked above.
        ASSERT_EQ(cropOfView(wb.vc), shown);
        // Each of the movie's pictures is the view at its size in points: the crop scaled to it.
        const cv::Rect view(0, 0, wb.vc->width(), wb.vc->height());
        int pictures = 0;
        std::string wrong;
        ASSERT_TRUE(forEachMovieFrame(path, cv::Size(v->width, v->height), [&](const cv::Mat& frame) {
            if (!showsColourBars(frame(view), shown, &why, 40))
                wrong += "picture " + std::to_string(pictures) + ": " + why + "; ";
            ++pictures;
        }));
        EXPECT_GE(pictures, 10);
        EXPECT_TRUE(wrong.empty()) << pictures << " pictures; " << wrong;
        // The user was asked once; the token for the next time is kept.
        EXPECT_EQ(UserDefaults::standard().stringForKey(kScreenCastRestoreTokenKey), "overhead-test-restore-token");
        EXPECT_EQ(portalCalls().filter("Start").size(), 1) << portalCalls().join(" | ").toStdString();
    }
    g.setFWindowWidth(0);
    g.setFWindowHeight(0);
}

TEST(WhiteboardWaylandScreen, DesktopPaintShowsTheScreenshot) {
    if (!inWaylandPortalSession("WhiteboardWaylandScreen.DesktopPaintShowsTheScreenshot")) return;
    WhiteBoardViewController::setDesktopPaintWaitScale(0.05);
    {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        clickBarButton(wb.ui()->Button_WhiteboardPaint);
        clickBarButton(wb.ui()->Button_BSideExpand_DesktopPaint);
        ASSERT_TRUE(pumpUntil([&] { return wb.page() && wb.page()->nWhiteboardMode == WBPageMode_DesktopPaint; }))
            << portalCalls().join(" | ").toStdString();
        EXPECT_TRUE(wb.seams.alerts->shown().empty());
        ASSERT_TRUE(gv().nsImage_FullScreenCapture());
        const cv::Mat still = *gv().nsImage_FullScreenCapture();
        ASSERT_EQ(still.size(), cv::Size(kPortalDisplayWidth, kPortalDisplayHeight));
        const QRect whole(0, 0, kPortalDisplayWidth, kPortalDisplayHeight);
        std::string why;
        EXPECT_TRUE(showsColourBars(still, whole, &why)) << why;
        // The page shows it behind the drawing.
        EXPECT_TRUE(wb.ui()->ImageView_Wallpaper->isVisibleTo(wb.window));
        const QImage wallpaper = wb.ui()->ImageView_Wallpaper->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const cv::Mat shownPicture(wallpaper.height(), wallpaper.width(), CV_8UC4, const_cast<uchar*>(wallpaper.constBits()),
                                   size_t(wallpaper.bytesPerLine()));
        EXPECT_TRUE(showsColourBars(shownPicture, whole, &why)) << why;
        EXPECT_EQ(portalCalls().filter("Screenshot").size(), 1);
    }
    WhiteBoardViewController::setDesktopPaintWaitScale(1.0);
}

TEST(WhiteboardWaylandScreen, AClosedScreenCastDialogIsToldAsAMissingPermission) {
    if (!inWaylandPortalSession("WhiteboardWaylandScreen.AClosedScreenCastDialogIsToldAsAMissingPermission",
                                {.refuseCast = true}))
        return;
    LogCapture log;
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    ASSERT_TRUE(pumpUntil([&] { return !wb.seams.alerts->shown().empty(); }));
    EXPECT_EQ(wb.seams.alerts->shown()[0].messageText, Localized("Need Screen Recording Privacy"));
    EXPECT_TRUE(log.contains("< canRecordScreen:1 >"));
    EXPECT_TRUE(pumpUntil([&] { return log.contains("< RequestScreenCaptureAccess:0 >"); }));
    EXPECT_FALSE(portalCalls().contains("OpenPipeWireRemote"));
}
