// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard's picture of itself: the part of a display frame that its
// view covers, brought from the display's pixels to the view's points.
//
// Geometry is Qt's: the desktop in device-independent pixels with the origin
// at the top left of the primary display, y down; a display frame has the
// display's geometry times its pixel ratio. The one conversion from the
// desktop to a frame's pixels is cropOnScreen.

#include <QMargins>
#include <QRect>

#include <opencv2/core.hpp>

#include <atomic>

#include "av/ScreenCapture.h"

class FramePool;

namespace CropAppChain {

struct Crop {
    // The view in the display frame's pixels (rectAppOnScreen), top-left origin.
    cv::Rect2d rectAppOnScreen;
    // Points per pixel (fRetinaImageScaleW, fRetinaImageScaleH): 0.5 on a double-density display.
    float scaleW = 1.0f, scaleH = 1.0f;
    // The view's size in points: the size of the cropped picture.
    cv::Size pointSize;
    bool isValid() const { return pointSize.width > 0 && pointSize.height > 0; }
};

// Where the view lies in the frame of `screen`: its distance from the
// display's top-left corner and its size, times the display's pixel ratio.
Crop cropOnScreen(const QRect& viewOnDesktop, const ScreenInfo& screen);

// Where the view lies in a frame of the window's own picture (`frameSize`
// pixels): at `viewInWindow` of a window of `windowSize` points, the
// decorations' `frame` around it where the picture holds them.
Crop cropInWindow(const QRect& viewInWindow, const QSize& windowSize, const QMargins& frame, const cv::Size& frameSize);

// The whole frame fitted into a view of `viewSize` points, its sides kept
// (the rest of the picture black).
Crop cropWhole(const QSize& viewSize, const cv::Size& frameSize);

// Where the view lies in a display frame on which the program cannot tell
// its window's place: the program's own picture of the view (BGRA, the
// frame's pixel scale) looked for among the frame's pixels. Empty where it is
// not there (covered, off the display, scaled by the compositor).
cv::Rect findView(const cv::Mat& displayFrame, const cv::Mat& viewPicture);

// The view's place in frames that show a display on which its window's place
// is not known: found again in the frame, with a fresh picture of the view,
// every so many frames (a window can move while it records); the whole
// frame fitted while it is not found. One road's thread.
class ViewPlaceFinder {
public:
    // Whether the next frame wants a fresh picture of the view.
    bool wantsPicture() const;
    // The crop for a frame of this view size; `viewPicture` when wantsPicture() said so.
    Crop crop(const cv::Mat& displayFrame, const cv::Mat& viewPicture, const QSize& viewSize);
    // A new stream: the place is looked for at its first frame. Any thread.
    void forget() { forget_ = true; }

    static constexpr int kLookEvery = 30;

private:
    std::atomic<bool> forget_{false};
    cv::Rect place_;
    int sinceLook_ = kLookEvery;  // frames since the last look, its own counted
};

// The view's part of a display frame at its size in points (a buffer of
// `pool` when one is given); what lies outside the display stays black.
// Empty for an invalid crop or frame.
cv::Mat render(const cv::Mat& displayFrame, const Crop& crop, FramePool* pool = nullptr);

}  // namespace CropAppChain
