// SPDX-License-Identifier: GPL-3.0-or-later
// The render chains' own pixel kernels against the OpenCV calls they stand
// for: the shown and recorded pictures must not change.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "media/RenderChain.h"
#include "media/Resample.h"

namespace {

cv::Mat noise(int w, int h, uint64_t seed) {
    cv::Mat m(h, w, CV_8UC4);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

const Resample::Turn kTurns[] = {Resample::Turn::None, Resample::Turn::Cw90,  Resample::Turn::Half,
                                 Resample::Turn::Ccw90, Resample::Turn::Flip, Resample::Turn::Mirror};

cv::Mat turnedByOpenCV(const cv::Mat& m, Resample::Turn t) {
    cv::Mat out;
    switch (t) {
    case Resample::Turn::None: out = m.clone(); break;
    case Resample::Turn::Cw90: cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE); break;
    case Resample::Turn::Half: cv::rotate(m, out, cv::ROTATE_180); break;
    case Resample::Turn::Ccw90: cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case Resample::Turn::Flip: cv::flip(m, out, 0); break;
    case Resample::Turn::Mirror: cv::flip(m, out, 1); break;
    }
    return out;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return 1e9;
    return cv::norm(a, b, cv::NORM_INF);
}

}  // namespace

TEST(Resample, TurnsMovePixelsAsOpenCVDoes) {
    // Sizes off the 4-pixel blocks, a view into a larger picture, and
    // pictures large enough to be written around the cache, off the tiles of
    // 16 rows (with rows that allow that, and rows that do not).
    const cv::Mat whole = noise(75, 41, 1);
    const cv::Mat pictures[] = {noise(37, 23, 2),    noise(64, 32, 3), noise(1, 5, 4), whole(cv::Rect(3, 2, 61, 35)),
                                noise(1283, 820, 5), noise(1283, 819, 6)};
    for (const cv::Mat& m : pictures)
        for (Resample::Turn t : kTurns) {
            cv::Mat out;
            Resample::turn(m, t, out);
            EXPECT_EQ(largestDifference(out, turnedByOpenCV(m, t)), 0) << m.cols << "x" << m.rows << " turn " << int(t);
        }
}

TEST(Resample, BlockAverageIsOpenCVsAreaResize) {
    struct Case {
        int w, h, n;
    } cases[] = {{64, 48, 2}, {63, 45, 3}, {3840, 2160, 3}, {64, 48, 4}, {65, 50, 5}, {70, 49, 7}, {48, 32, 16}};
    for (const Case& c : cases) {
        const cv::Mat frame = noise(c.w + 5, c.h + 3, uint64_t(c.w * c.n));
        const cv::Mat region = frame(cv::Rect(2, 1, c.w, c.h));  // rows that are not continuous
        cv::Mat expected, out;
        cv::resize(region, expected, cv::Size(c.w / c.n, c.h / c.n), 0, 0, cv::INTER_AREA);
        Resample::boxAverage(region, c.n, out);
        EXPECT_EQ(largestDifference(out, expected), 0) << c.w << "x" << c.h << " by " << c.n;
    }
}

TEST(Resample, AveragedResizedAndTurnedIsOpenCVsAreaThenLinearThenTurn) {
    // The preview's whole-pixel regions: shrinking by less than two straight
    // from the frame, blocks averaged first, enlarging (edges clamped), widths
    // off the groups of four and the last rows of a turn, a region inside the
    // averaged picture.
    struct Case {
        int w, h, n;
        cv::Rect roi;
        int outW, outH;
    } cases[] = {
        {1920, 1080, 2, {0, 0, 960, 540}, 720, 405},
        {1920, 1080, 1, {320, 180, 1280, 720}, 720, 405},
        {1920, 1080, 1, {480, 270, 960, 540}, 720, 405},
        {3840, 2160, 5, {0, 0, 768, 432}, 720, 405},
        {96, 60, 2, {3, 2, 41, 27}, 30, 19},
        {96, 60, 3, {1, 1, 30, 19}, 23, 17},
        {64, 48, 1, {5, 4, 20, 15}, 53, 37},
        {64, 48, 1, {0, 0, 64, 48}, 64, 48},
        {40, 30, 2, {0, 0, 20, 15}, 10, 15},
        {40, 30, 1, {0, 0, 2, 2}, 7, 5},
    };
    for (const Case& c : cases) {
        const cv::Mat frame = noise(c.w + 3, c.h + 2, uint64_t(c.w * 31 + c.outW));
        const cv::Mat region = frame(cv::Rect(1, 2, c.w, c.h));  // rows that are not continuous
        cv::Mat boxed = region, resized;
        if (c.n > 1) cv::resize(region, boxed, cv::Size(c.w / c.n, c.h / c.n), 0, 0, cv::INTER_AREA);
        cv::resize(boxed(c.roi), resized, cv::Size(c.outW, c.outH), 0, 0, cv::INTER_LINEAR);
        for (Resample::Turn t : kTurns) {
            cv::Mat out;
            Resample::boxResizeAndTurn(region, c.n, c.roi, cv::Size(c.outW, c.outH), t, out);
            EXPECT_EQ(largestDifference(out, turnedByOpenCV(resized, t)), 0)
                << c.w << "x" << c.h << " by " << c.n << " into " << c.outW << "x" << c.outH << " turn " << int(t);
        }
    }
}

TEST(Resample, ScaledAndTurnedIsOpenCVsWarpThenTurn) {
    // Inverse maps as the preview asks for them: enlarging, shrinking by less
    // than two, starting between pixels, and reaching past the edges.
    struct Case {
        int w, h;
        double sx, sy, ox, oy;
        int outW, outH;
    } cases[] = {
        {97, 61, 0.5, 0.5, 10.25, 7.75, 80, 50},
        {97, 61, 1.7, 1.3, 0.3, -0.2, 50, 40},
        {64, 48, 0.77, 0.77, -1.5, -2.0, 90, 70},
        {40, 30, 1.0, 1.0, 0.5, 0.5, 40, 30},
        {1920, 1080, 0.4, 0.4, 700.4, 300.6, 968, 545},
    };
    for (const Case& c : cases) {
        const cv::Mat frame = noise(c.w, c.h, uint64_t(c.w + c.outW));
        const cv::Matx23d m(c.sx, 0, c.ox, 0, c.sy, c.oy);
        cv::Mat warped;
        cv::warpAffine(frame, warped, m, cv::Size(c.outW, c.outH), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        for (Resample::Turn t : kTurns) {
            cv::Mat out;
            Resample::scaleAndTurn(frame, m, cv::Size(c.outW, c.outH), t, out);
            EXPECT_EQ(largestDifference(out, turnedByOpenCV(warped, t)), 0)
                << c.w << "x" << c.h << " into " << c.outW << "x" << c.outH << " turn " << int(t);
        }
    }
}

TEST(Resample, FullSizePictureIsZoomThenTurnPixelForPixel) {
    // What recordings and snapshots write, against the two stages it replaces.
    struct Case {
        int w, h;
        float zoom;
    } cases[] = {{97, 61, 1.0f}, {97, 61, 1.1f}, {97, 61, 1.5f}, {96, 54, 2.0f}, {97, 61, 2.9f},
                 {64, 36, 4.0f}, {1920, 1080, 1.5f}, {3840, 2160, 2.0f}};
    for (const Case& c : cases) {
        const cv::Mat frame = noise(c.w, c.h, uint64_t(c.w) * 7 + uint64_t(c.zoom * 10));
        for (int64_t turn = 0; turn <= 6; ++turn) {
            const cv::Mat expected = RenderChain::rotateAndMove(RenderChain::zoomAndCrop(frame, c.zoom), turn);
            FramePool pool(1);
            const cv::Mat out = RenderChain::fullSizePicture(frame, c.zoom, turn, &pool);
            EXPECT_EQ(largestDifference(out, expected), 0) << c.w << "x" << c.h << " @" << c.zoom << " turn " << turn;
        }
    }
}
