// SPDX-License-Identifier: GPL-3.0-or-later
// The render chain's and the resample kernels' pictures against reference
// files (tests/golden/): any change of a pixel they make fails here.

#include <gtest/gtest.h>

#include <string>

#include "media/RenderChain.h"
#include "media/Resample.h"
#include "support/GoldenPicture.h"

using namespace RenderChain;

namespace {

// One row is one renderFrame call. The name is also the stem of its two reference files, "-shown"
// and "-recorded", so renaming a row means renaming those files.
struct ChainCase {
    const char* name;
    float zoom;
    int64_t rotateIndex;
    int64_t previewStatus;
    double clip;  // the square visible area
    int64_t pipPos;  // 0: no inset merged
};

const ChainCase kChainCases[] = {
    {"chain-fit", 1.0f, RotateIndex_0, PreviewScale_Fit, 25, 0},
    {"chain-zoom-cw90", 1.6f, RotateIndex_90, PreviewScale_Fit, 32, 0},
    {"chain-1x1-flip-inset", 2.25f, RotateIndex_Flip, PreviewScale_1x1, 60, PIPPos_UpperRight},
    {"chain-small-mirror-inset", 1.0f, RotateIndex_Mirror, PreviewScale_Fit, 8, PIPPos_BottomLeft},
    {"chain-enlarged-ccw90", 1.3f, RotateIndex_270, PreviewScale_Fit, 56, 0},
    {"chain-half", 1.05f, RotateIndex_180, PreviewScale_Fit, 19, PIPPos_BottomRight},
};

TEST(GoldenPictures, RenderChainShowsAndRecordsTheReferencePictures) {
    const cv::Mat frame = goldenTestPicture(40, 30);
    for (const ChainCase& c : kChainCases) {
        SCOPED_TRACE(c.name);
        Params p;
        p.formatW = frame.cols;
        p.formatH = frame.rows;
        p.zoom = c.zoom;
        p.rotateIndex = c.rotateIndex;
        p.previewStatus = c.previewStatus;
        p.clipW = p.clipH = c.clip;
        p.fullSize = true;
        // Zero stands for no inset here, so a row whose position constant had the value 0 would be
        // rendered without one.
        if (c.pipPos) {
            p.pipOn = p.merge = true;
            p.pipPos = c.pipPos;
            cv::Mat inset = goldenTestPicture(12, 9);
            cv::bitwise_not(inset, inset);  // told apart from the main picture
            // Inverting turns the alpha byte over too, 255 to 0, so alpha is set back to opaque.
            inset.forEach<cv::Vec4b>([](cv::Vec4b& px, const int*) { px[3] = 255; });
            p.pipResized = inset;
        }
        // New for each row, so no row's picture depends on the rows before it.
        State state;
        Result result;
        ASSERT_EQ(renderFrame(frame, p, state, result), Outcome::Rendered);
        EXPECT_TRUE(matchesGolden(result.disp, std::string(c.name) + "-shown"));
        EXPECT_TRUE(matchesGolden(result.combinePIP, std::string(c.name) + "-recorded"));
    }
}

TEST(GoldenPictures, ResampleKernelsGiveTheReferencePictures) {
    const cv::Mat src = goldenTestPicture(40, 30);
    cv::Mat boxed;
    Resample::boxResizeAndTurn(src, 2, cv::Rect(2, 1, 15, 12), cv::Size(18, 13), Resample::Turn::Cw90, boxed);
    EXPECT_TRUE(matchesGolden(boxed, "resample-box-resize-cw90"));

    cv::Mat scaled;
    // The axes scale differently: x gives 0.7x + 3.2 and y gives 1.3y - 2.1. At y = 0 that is
    // -2.1, outside the picture, so the reference also pins what happens at the edge.
    const cv::Matx23d inverse(0.7, 0, 3.2, 0, 1.3, -2.1);
    Resample::scaleAndTurn(src, inverse, cv::Size(26, 20), Resample::Turn::Half, scaled);
    EXPECT_TRUE(matchesGolden(scaled, "resample-scale-half"));

    // Filled with an odd colour beforehand, so that a pixel left unwritten shows up in the
    // comparison.
    cv::Mat buffer(26, 36, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    renderFittedIntoBuffer(src, buffer);
    EXPECT_TRUE(matchesGolden(buffer, "render-fitted-into-buffer"));
}

// The comparison itself: a reference with one pixel changed fails, naming
// how many pixels differ and where.
TEST(GoldenPictures, AChangedPixelFailsWithItsCountAndPlace) {
    // Must stay the same picture as the "chain-fit" row, with zoom, turn and scale left at their
    // defaults.
    const cv::Mat shown = [] {
        Params p;
        p.formatW = 40;
        p.formatH = 30;
        p.clipW = p.clipH = 25;
        State state;
        Result result;
        renderFrame(goldenTestPicture(40, 30), p, state, result);
        return result.disp;
    }();
    // The unchanged picture has to match first; otherwise the failures below would prove nothing.
    ASSERT_TRUE(matchesReferenceFile(shown, goldenPath("chain-fit-shown")));

    cv::Mat changed = shown.clone();
    // Flipping the lowest bit changes one channel by exactly 1. Mat::at takes row then column, so
    // this is the place reported as (3, 4).
    changed.at<cv::Vec4b>(4, 3)[1] ^= 1;
    uchar& red = changed.at<cv::Vec4b>(12, 17)[2];
    // Steps towards the middle so the byte cannot wrap: 127 becomes 130 and 128 becomes 125, while
    // 254 + 3 would wrap to 1 and differ by 253.
    red = uchar(red < 128 ? red + 3 : red - 3);
    const ::testing::AssertionResult r = matchesReferenceFile(changed, goldenPath("chain-fit-shown"));
    ASSERT_FALSE(r);
    const std::string why = r.message();
    EXPECT_NE(why.find("2 of " + std::to_string(shown.total()) + " pixels differ (by up to 3)"), std::string::npos)
        << why;
    EXPECT_NE(why.find("first at (3, 4) (17, 12)"), std::string::npos) << why;

    // A picture of another size and a reference that does not exist must both fail, not pass
    // unnoticed.
    EXPECT_FALSE(matchesReferenceFile(shown(cv::Rect(0, 0, 10, 10)).clone(), goldenPath("chain-fit-shown")));
    EXPECT_FALSE(matchesReferenceFile(shown, goldenPath("no-such-reference")));
}

}  // namespace
