#pragma once
// The BGRA pictures libswscale converts decoded video into. Its vector code
// stores whole blocks of pixels: at a width that is no multiple of its block
// it writes past the end of each row, and past the end of the picture after
// the last one. A buffer of exactly width x height x 4 bytes is overrun, and
// the heap breaks later, far from the cause. Every sws_scale destination of
// the application comes from here.

#include <opencv2/core.hpp>

struct AVFrame;
struct SwsContext;
class FramePool;

// A width x height BGRA picture (CV_8UC4) whose rows lie a multiple of 64
// bytes apart, inside a buffer that runs on one row past the last; from
// `pool` when one is given. Empty when the size is not positive or memory
// runs out.
cv::Mat swsPictureBGRA(int width, int height, FramePool* pool = nullptr);

// The decoded picture converted to BGRA at its own size through `*context`
// (made, or reused when it fits, as sws_getCachedContext does; the caller
// frees it). Empty when the frame has no size or cannot be converted.
cv::Mat scaleToBGRA(SwsContext** context, const AVFrame* frame, FramePool* pool = nullptr);
