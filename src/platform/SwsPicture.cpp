#include "platform/SwsPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/FramePool.h"

namespace {
// Wider than any block libswscale stores (a 512-bit register of BGRA pixels).
constexpr size_t kRowAlign = 64;
}  // namespace

cv::Mat swsPictureBGRA(int width, int height, FramePool* pool) {
    if (width <= 0 || height <= 0) return {};
    const size_t stride = (size_t(width) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
    const cv::Size whole(int(stride / 4), height + 1);
    cv::Mat buffer;
    try {
        buffer = pool ? pool->take(whole, CV_8UC4) : cv::Mat(whole, CV_8UC4);
    } catch (const cv::Exception&) {
        return {};
    }
    if (buffer.empty()) return {};
    // The picture is a view into the buffer; the buffer lives as long as the view.
    return buffer(cv::Rect(0, 0, width, height));
}

cv::Mat scaleToBGRA(SwsContext** context, const AVFrame* frame, FramePool* pool) {
    if (!context || !frame || frame->width <= 0 || frame->height <= 0) return {};
    const int w = frame->width, h = frame->height;
    *context = sws_getCachedContext(*context, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!*context) return {};
    cv::Mat out = swsPictureBGRA(w, h, pool);
    if (out.empty()) return {};
    uint8_t* dst[4] = {out.data, nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(out.step[0]), 0, 0, 0};
    if (sws_scale(*context, frame->data, frame->linesize, 0, h, dst, dstStride) <= 0) return {};
    return out;
}
