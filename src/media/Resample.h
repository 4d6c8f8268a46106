// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The render chains' pixel work on BGRA pictures (CV_8UC4), each giving the
// pixels of the OpenCV call it stands for, on one thread and without
// allocating per call once the caller's pictures are made. OpenCV's own
// calls do the same work several times slower on one thread: a general
// block average, a per-pixel affine map and an unblocked transpose.

#include <cstdint>

#include <opencv2/core.hpp>

namespace Resample {

// The rows of a BGRA picture that is not kept whole: a reader asks for a
// few rows at a time, going down the picture.
class Rows {
public:
    virtual ~Rows() = default;
    virtual cv::Size size() const = 0;
    // Rows y .. y + count - 1 (count at most 16), step() bytes apart; valid
    // until the next call. Null when they cannot be made.
    virtual const uint8_t* rows(int y, int count) = 0;
    virtual size_t step() const = 0;
};

// The exact pixel moves of a turn (the rotation table's order).
enum class Turn { None, Cw90, Half, Ccw90, Flip, Mirror };
bool exchangesAxes(Turn t);

// cv::rotate / cv::flip / copy as the turn asks, into `dst` (made when its
// size or type differs; src and dst never share pixels).
void turn(const cv::Mat& src, Turn t, cv::Mat& dst);

// cv::resize(src, dst, src.size() / n, 0, 0, cv::INTER_AREA), exactly, for
// a src made of whole n x n blocks (2 <= n <= 16).
void boxAverage(const cv::Mat& src, int n, cv::Mat& dst);
// The same of the part of `src` at `origin` made of whole blocks, `blocks` of
// them across and down (2 <= n <= 16); false when a row cannot be had.
bool boxAverage(Rows& src, cv::Point origin, cv::Size blocks, int n, cv::Mat& dst);

// turn(cv::resize(boxed(roi), size, 0, 0, cv::INTER_LINEAR)), exactly, where
// boxed is boxAverage(src, n) of a src made of whole n x n blocks (src itself
// for n = 1). Each pixel of src is read once and nothing the size of src is
// made in between.
void boxResizeAndTurn(const cv::Mat& src, int n, cv::Rect roi, cv::Size size, Turn t, cv::Mat& dst);
// The same, reading src's rows going down it, for the part of src at
// `origin` (whole blocks of n x n pixels from there); false when the block
// or the region is outside what the fast path takes, or a row cannot be had.
bool boxResizeAndTurn(Rows& src, cv::Point origin, int n, cv::Rect roi, cv::Size size, Turn t, cv::Mat& dst);

// turn(cv::warpAffine(src, inverse, size, INTER_LINEAR | WARP_INVERSE_MAP,
// BORDER_REPLICATE)), exactly, for a map that only scales and moves each
// axis (inverse(0, 1) == inverse(1, 0) == 0). dst gets the turned size.
void scaleAndTurn(const cv::Mat& src, const cv::Matx23d& inverse, cv::Size size, Turn t, cv::Mat& dst);

// The inverse map cv::warpAffine works with for a forward map, computed as
// it computes it.
cv::Matx23d inverseAsWarpAffine(const cv::Matx23d& forward);

}  // namespace Resample
