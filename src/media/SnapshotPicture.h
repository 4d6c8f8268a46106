// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture of a snapshot: a still put through the preview's zoom, centre
// crop and rotation, the picture-in-picture still merged in at a corner, and
// an annotation layer laid over it. Geometry in the design's terms (y up);
// the pictures are BGRA.

#include <cstdint>

#include <opencv2/core.hpp>

namespace SnapshotPicture {

// The inset of a w x h live frame: w * (h / 4) / h by h / 4, each division
// truncated (h / 4 first), so it has the live frame's aspect ratio.
cv::Size insetSize(int w, int h);

// The still zoomed by `zoom` about its centre, cut back to its own size,
// then turned or flipped by `rotateIndex` and moved back to the origin.
cv::Mat picture(const cv::Mat& still, float zoom, int64_t rotateIndex);

// `picture` with the picture-in-picture still scaled to the inset of the
// w x h live frame and laid flush into the corner `pipPos`.
cv::Mat withInset(const cv::Mat& picture, const cv::Mat& pipStill, int w, int h, int64_t pipPos);

// `layer` (straight-alpha BGRA, the picture's size) laid over `picture`,
// source over, lower-left corners together. A layer of another size is
// placed by its lower-left corner and cut off.
cv::Mat withLayer(const cv::Mat& picture, const cv::Mat& layer);

}  // namespace SnapshotPicture
