// SPDX-License-Identifier: GPL-3.0-or-later
// The movie writer's BT.709 conversion against reference files
// (tests/golden/): any change of a converted sample fails here.

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <string>

#include "av/VideoEncoder.h"
#include "support/GoldenPicture.h"

namespace {

// The three planes of a 4:2:0 picture as one grey picture: Y on top, U and V
// side by side below it.
cv::Mat planesOf(const AVFrame& f) {
    const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
    cv::Mat out(h + ch, w, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < h; ++y) std::memcpy(out.ptr(y), f.data[0] + y * f.linesize[0], size_t(w));
    for (int y = 0; y < ch; ++y) {
        std::memcpy(out.ptr(h + y), f.data[1] + y * f.linesize[1], size_t(cw));
        std::memcpy(out.ptr(h + y) + cw, f.data[2] + y * f.linesize[2], size_t(cw));
    }
    return out;
}

TEST(GoldenConversion, Bt709LimitedRangeSamplesAreTheReferenceOnes) {
    const cv::Mat picture = goldenTestPicture(40, 30);
    const struct {
        const char* name;
        int width, height;
    } cases[] = {
        {"bt709-same-size", 40, 30},
        {"bt709-smaller", 26, 20},
        {"bt709-odd-size", 21, 15},  // padded by one black row and column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoOutputSettings s;
        s.width = c.width;
        s.height = c.height;
        VideoEncoder encoder(s);
        const AVFramePtr frame = encoder.convert(picture);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(matchesGolden(planesOf(*frame), c.name));
    }
}

}  // namespace
