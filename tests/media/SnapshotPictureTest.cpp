// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot's picture: zoom, crop, turn, inset and annotation layer, with
// the cases of the design checked at the pixels.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "media/RenderChain.h"
#include "media/SnapshotPicture.h"

namespace {

const cv::Vec4b kMain(30, 60, 90, 255), kInset(0, 0, 255, 255);

cv::Mat flat(int w, int h, cv::Vec4b c) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(c[0], c[1], c[2], c[3])); }

// The rectangle (top-left rows) that holds the inset colour.
cv::Rect insetArea(const cv::Mat& m) {
    cv::Mat mask;
    cv::inRange(m, cv::Scalar(0, 0, 250, 0), cv::Scalar(5, 5, 255, 255), mask);
    return cv::boundingRect(mask);
}

}  // namespace

TEST(SnapshotPicture, TheInsetHasTheLiveFramesAspectAndLiesFlushInItsCorner) {
    struct Case {
        int w, h;
        int64_t rotate, pos;
        cv::Size picture;
        cv::Rect insetYUp;  // origin bottom-left, as the design gives it
    };
    const Case cases[] = {
        {640, 480, RotateIndex_0, PIPPos_BottomRight, {640, 480}, {480, 0, 160, 120}},
        {640, 480, RotateIndex_90, PIPPos_UpperRight, {480, 640}, {320, 520, 160, 120}},
        {640, 480, RotateIndex_0, PIPPos_BottomLeft, {640, 480}, {0, 0, 160, 120}},
        {640, 480, RotateIndex_180, PIPPos_UpperLeft, {640, 480}, {0, 360, 160, 120}},
        {1920, 1080, RotateIndex_0, 9, {1920, 1080}, {0, 0, 480, 270}},  // any other corner: bottom left
    };
    for (const Case& c : cases) {
        const cv::Mat pic = SnapshotPicture::picture(flat(c.w, c.h, kMain), 1.0f, c.rotate);
        ASSERT_EQ(pic.size(), c.picture);
        // A 4:3 inset camera on a 16:9 frame is stretched to the frame's shape.
        const cv::Mat out = SnapshotPicture::withInset(pic, flat(800, 600, kInset), c.w, c.h, c.pos);
        const cv::Rect got = insetArea(out);
        const cv::Rect want(c.insetYUp.x, c.picture.height - c.insetYUp.y - c.insetYUp.height, c.insetYUp.width,
                            c.insetYUp.height);
        EXPECT_EQ(got, want) << c.w << "x" << c.h << " rotation " << c.rotate << " position " << c.pos;
    }
    EXPECT_EQ(SnapshotPicture::insetSize(640, 480), cv::Size(160, 120));
    EXPECT_EQ(SnapshotPicture::insetSize(1280, 721), cv::Size(319, 180));  // 1280 * 180 / 721, truncated
}

TEST(SnapshotPicture, ZoomShowsTheMiddleAtTheFramesSize) {
    // Quarters of different colours; the middle half holds a white square.
    cv::Mat still = flat(640, 480, kMain);
    still(cv::Rect(160, 120, 320, 240)).setTo(cv::Scalar(255, 255, 255, 255));
    const cv::Mat z2 = SnapshotPicture::picture(still, 2.0f, RotateIndex_0);
    ASSERT_EQ(z2.size(), cv::Size(640, 480));
    for (cv::Point p : {cv::Point(2, 2), cv::Point(637, 477), cv::Point(320, 240)})
        EXPECT_EQ(z2.at<cv::Vec4b>(p), cv::Vec4b(255, 255, 255, 255)) << p;
    // Turned a quarter clockwise, the top-left corner of the still goes to the top right.
    cv::Mat marked = flat(64, 48, kMain);
    marked(cv::Rect(0, 0, 4, 4)).setTo(cv::Scalar(0, 0, 255, 255));
    const cv::Mat turned = SnapshotPicture::picture(marked, 1.0f, RotateIndex_90);
    ASSERT_EQ(turned.size(), cv::Size(48, 64));
    EXPECT_EQ(turned.at<cv::Vec4b>(1, 46), kInset);
}

TEST(SnapshotPicture, TheLayerLiesOverThePictureSourceOver) {
    const cv::Mat pic = flat(40, 30, cv::Vec4b(100, 100, 100, 255));
    cv::Mat layer(30, 40, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    layer.at<cv::Vec4b>(5, 6) = cv::Vec4b(0, 0, 255, 255);
    layer.at<cv::Vec4b>(7, 8) = cv::Vec4b(0, 0, 255, 128);
    const cv::Mat out = SnapshotPicture::withLayer(pic, layer);
    EXPECT_EQ(out.at<cv::Vec4b>(5, 6), cv::Vec4b(0, 0, 255, 255));
    const cv::Vec4b half = out.at<cv::Vec4b>(7, 8);
    EXPECT_NEAR(half[2], (255 * 128 + 100 * 127) / 255, 1);
    EXPECT_NEAR(half[0], 100 * 127 / 255, 1);
    EXPECT_EQ(half[3], 255);
    EXPECT_EQ(out.at<cv::Vec4b>(20, 20), cv::Vec4b(100, 100, 100, 255));
    EXPECT_EQ(cv::norm(SnapshotPicture::withLayer(pic, cv::Mat()), pic, cv::NORM_INF), 0);
}
