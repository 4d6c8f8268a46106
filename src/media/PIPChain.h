// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sizes of the picture-in-picture inset: the picture merged into recordings
// and the small view over the preview.

#include <opencv2/core.hpp>

#include "platform/Geometry.h"

namespace PIPChain {

// Scale of the merged picture: a quarter of the main format's height, with
// the inset camera's aspect (single precision, integer steps as noted).
float mergeScale(int mainFormatH, int pipW, int pipH);
// The merged picture's pixel size for that scale (empty for an empty frame).
cv::Size mergeSize(int mainFormatH, int pipW, int pipH);

// The view's frame, y-up in the visible area: a quarter of the visible
// height at the last first render, the camera's aspect, the current origin
// clamped into the visible area.
Rect displayFrame(Point currentOrigin, int clipHBackup, int clipW, int clipH, int pipW, int pipH);

}  // namespace PIPChain
