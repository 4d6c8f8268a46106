// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard's picture of itself: the part of a display frame that its
// view covers, brought from the display's pixels to the view's points.
//
// Geometry is Qt's: the desktop in device-independent pixels with the origin
// at the top left of the primary display, y down; a display frame has the
// display's geometry times its pixel ratio. The one conversion from the
// desktop to a frame's pixels is cropOnScreen.

#include <QRect>

#include <opencv2/core.hpp>

#include "platform/ScreenCapture.h"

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

// The view's part of a display frame at its size in points (a buffer of
// `pool` when one is given); what lies outside the display stays black.
// Empty for an invalid crop or frame.
cv::Mat render(const cv::Mat& displayFrame, const Crop& crop, FramePool* pool = nullptr);

}  // namespace CropAppChain
