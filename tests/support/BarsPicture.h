// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A decoder's picture that survives H.264 steadily, for comparing a recorded
// movie with what the live view showed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av/SwsPicture.h"

// A 4:2:0 picture as a decoder gives it: eight bars of colour over the top
// half, a grey ramp below, and a block that moves with the index.
inline std::shared_ptr<const DecodedPicture> barsPicture(int w, int h, int index) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    static const uint8_t bars[8][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                       {63, 193, 204}, {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool top = y < h / 2;
            const int bar = x * 8 / w;
            const bool block = x >= (index * 8) % (w - 32) && x < (index * 8) % (w - 32) + 32 && y >= h * 3 / 4 &&
                               y < h * 3 / 4 + 32;
            f->data[0][y * f->linesize[0] + x] =
                uint8_t(block ? 235 : top ? bars[bar][0] : 16 + (219 * x) / std::max(1, w - 1));
            if (x % 2 == 0 && y % 2 == 0) {
                f->data[1][(y / 2) * f->linesize[1] + x / 2] = top ? bars[bar][1] : 128;
                f->data[2][(y / 2) * f->linesize[2] + x / 2] = top ? bars[bar][2] : 128;
            }
        }
    auto picture = DecodedPicture::of(f);
    av_frame_free(&f);
    return picture;
}

// The mean difference of two BGRA pictures over their colour channels.
inline double meanDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / 3;
}

// Whether the recorded picture shows the shown one: near it on the whole,
// and each bar within a few levels of it. Empty when it does, else what differs.
inline std::string barsDiffer(const cv::Mat& recorded, const cv::Mat& shown) {
    if (recorded.size() != shown.size()) return "another size";
    if (meanDifference(recorded, shown) >= 5) return "mean difference " + std::to_string(meanDifference(recorded, shown));
    const int w = shown.cols, h = shown.rows;
    for (int bar = 0; bar < 8; ++bar) {
        const cv::Rect r(bar * w / 8 + 8, 20, w / 8 - 16, h / 4);
        const cv::Scalar a = cv::mean(recorded(r)), b = cv::mean(shown(r));
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(a[ch] - b[ch]) > 6)
                return "bar " + std::to_string(bar) + " channel " + std::to_string(ch) + ": " + std::to_string(a[ch]) +
                       " against " + std::to_string(b[ch]);
    }
    return {};
}
