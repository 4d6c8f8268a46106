// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of one V4L2 buffer as a camera fills it, decoded the way the
// capture thread's decoder does: the first bytes pick the pixel format and a
// frame size, the rest is the picture.
#include <cstddef>
#include <cstdint>

#include <linux/videodev2.h>

#include <opencv2/core.hpp>

#include "av/VideoStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const uint32_t kFormats[] = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY,
                                        V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_H264};
    const uint32_t format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const int width = 1 + (data[1] | ((data[2] & 0x0F) << 8));     // up to 4096
    const int height = 1 + (data[3] | ((data[2] & 0xF0) << 4));    // up to 4096
    const int bytesPerLine = (data[0] & 0x80) ? width * 2 + (data[1] & 7) : 0;
    cv::Mat out;
    if (decodeFrameToBGRA(format, data + 4, size - 4, width, height, bytesPerLine, out)) {
        // A decoded picture is whole: every row can be read.
        volatile uint8_t sink = 0;
        for (int r = 0; r < out.rows; ++r) sink = sink ^ out.ptr<uint8_t>(r)[out.cols * 4 - 1];
        (void)sink;
    }
    return 0;
}
