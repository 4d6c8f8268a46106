// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's screen capture on a fake desktop: a second after load the
// session captures the display the window is on, and every frame is cropped
// to the view at its size in points; moving the window moves the crop.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "av/CaptureSession.h"
#include "av/ScreenCapture.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

ScreenInfo fakeDisplayLikeQts() {
    QScreen* s = QGuiApplication::primaryScreen();
    return {1, s->geometry(), 1.0};
}

// Whether the view's picture shows the fake display under the view now.
bool showsDisplayAt(WhiteBoardViewController* vc, const ScreenInfo& display) {
    const cv::Mat picture = vc->ciImage_Disp();
    if (picture.size() != cv::Size(vc->width(), vc->height())) return false;
    const QPoint at = vc->mapToGlobal(QPoint(0, 0)) - display.geometry.topLeft();
    // Right of the moving bar's widest reach is the plain pattern.
    for (const QPoint p : {QPoint(picture.cols - 1, 0), QPoint(picture.cols - 1, picture.rows - 1)}) {
        const QPoint d = at + p;
        if (d.x() < 0 || d.y() < 0 || d.x() >= display.geometry.width() || d.y() >= display.geometry.height()) continue;
        if (picture.at<cv::Vec4b>(p.y(), p.x()) != FakeScreenSource::patternPixel(display, d.x(), d.y())) return false;
    }
    return true;
}

}  // namespace

TEST(WhiteboardScreenCapture, EachFrameIsCroppedToTheViewAndFollowsTheWindow) {
    const ScreenInfo display = fakeDisplayLikeQts();
    auto source = std::make_shared<FakeScreenSource>(std::vector<ScreenInfo>{display});
    ScreenCaptureSource::set(source);
    {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        wb.window->move(20, 30);
        wb.window->resize(500, 400);
        ASSERT_TRUE(pumpUntil([&] { return wb.vc->captureSession() && wb.vc->captureSession()->isRunning(); }));
        const auto input = wb.vc->captureSession()->screenInput();
        ASSERT_TRUE(input);
        EXPECT_EQ(input->displayID(), 1u);
        EXPECT_EQ(input->minFrameDuration(), MediaTime::make(1, 30));
        ASSERT_TRUE(pumpUntil([&] { return wb.vc->croppedFrames() > 2 && showsDisplayAt(wb.vc, display); }));
        wb.window->move(60, 10);
        const QPoint moved = wb.vc->mapToGlobal(QPoint(0, 0));
        EXPECT_TRUE(pumpUntil([&] {
            return wb.vc->mapToGlobal(QPoint(0, 0)) == moved && wb.vc->croppedFrames() > 5 &&
                   showsDisplayAt(wb.vc, display);
        }));
        const CropAppChain::Crop crop = wb.vc->func_CalcAppRect_onScreen();
        EXPECT_EQ(crop.rectAppOnScreen.x, moved.x() - display.geometry.x());
        EXPECT_EQ(crop.rectAppOnScreen.y, moved.y() - display.geometry.y());
        // Each grab asks the display for the view's part alone, with a margin,
        // and follows the window.
        const QRect view(moved - display.geometry.topLeft(), wb.vc->size());
        const QRect asked = view.adjusted(-ScreenRegion::kMargin, -ScreenRegion::kMargin, ScreenRegion::kMargin,
                                          ScreenRegion::kMargin);
        EXPECT_TRUE(pumpUntil([&] { return source->lastRegion() == asked; }))
            << source->lastRegion().x() << "," << source->lastRegion().y() << " " << source->lastRegion().width()
            << "x" << source->lastRegion().height();
    }
    ScreenCaptureSource::set(nullptr);
    gv().setFWindowWidth(0);
    gv().setFWindowHeight(0);
}
