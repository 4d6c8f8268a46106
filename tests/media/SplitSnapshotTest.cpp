// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's snapshot pictures: a pane's still re-rendered as the
// pane shows it, the placement in its cell, and the annotation blend.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/SplitScreenModes.h"
#include "media/SplitSnapshot.h"
#include "support/TestUtil.h"

using namespace SplitSnapshot;

namespace {

// Each pixel tells where it came from: blue the column / 8, green the row / 8, red 0.
cv::Mat coded(int w, int h) {
    cv::Mat m(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x / 8), uchar(y / 8), 0, 255);
    return m;
}

PaneView view(int64_t zoom, int64_t rotate, int64_t scale, Size clip, bool streaming = true, Point scroll = {}) {
    PaneView v;
    v.pane = 1;
    v.isStreaming = streaming;
    v.zoom = zoom;
    v.rotate = rotate;
    v.previewStatus = scale;
    v.clip = clip;
    v.sharedClip = clip;
    v.scroll = scroll;
    return v;
}

}  // namespace

TEST(SplitSnapshotPicture, ReRenderingTable) {
    const cv::Mat still = coded(1920, 1080);
    const Size big{4000, 4000};
    struct Row {
        const char* name;
        cv::Mat read;
        PaneView view;
        cv::Size size;
        cv::Point probe;       // in the result
        cv::Point sourceOf;    // where that pixel comes from in the still (approximately)
    } rows[] = {
        {"zoom 10", still, view(10, 0, 1, big), {1920, 1080}, {0, 0}, {0, 0}},
        // 2880 x 1620 cut at (480, 270): the top-left is the still's (320, 180).
        {"zoom 15", still, view(15, 0, 1, big), {1920, 1080}, {0, 0}, {320, 180}},
        // 4031 x 2268 cut at (1055, 594): about the still's (502, 283).
        {"zoom 21", still, view(21, 0, 1, big), {1920, 1080}, {0, 0}, {502, 283}},
        {"rotation 1", still, view(10, 1, 1, big), {1080, 1920}, {0, 0}, {0, 1079}},
        {"rotation 4", still, view(10, 4, 1, big), {1920, 1080}, {0, 0}, {0, 1079}},
        {"rotation 5", still, view(10, 5, 1, big), {1920, 1080}, {0, 0}, {1919, 0}},
        {"fit", still, view(10, 0, 0, {800, 600}), {800, 450}, {400, 225}, {960, 540}},
        {"fit turned", still, view(10, 1, 0, {800, 600}), {337, 600}, {0, 0}, {0, 1079}},
        // 1:1 case I at scroll (100, 200): rows 280..879, columns 100..899.
        {"1:1 case I", still, view(10, 0, 1, {800, 600}, true, {100, 200}), {800, 600}, {0, 0}, {100, 280}},
        {"1:1 case II", coded(1920, 400), view(10, 0, 1, {800, 600}, true, {100, 0}), {800, 400}, {0, 0}, {100, 0}},
        {"1:1 case III", coded(600, 1080), view(10, 0, 1, {800, 600}, true, {0, 200}), {600, 600}, {0, 0}, {0, 280}},
        {"1:1 case IV", coded(600, 400), view(10, 0, 1, {800, 600}, true, {0, 0}), {600, 400}, {0, 0}, {0, 0}},
        // An image pane ignores zoom and rotation.
        {"image pane", still, view(20, 1, 1, big, false), {1920, 1080}, {0, 0}, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const cv::Mat before = r.read.clone();
        const cv::Mat out = renderPane(r.read, r.view, {});
        ASSERT_EQ(out.size(), r.size);
        // The still itself is left as it was.
        EXPECT_EQ(cv::norm(before, r.read, cv::NORM_INF), 0);
        const cv::Vec4b px = out.at<cv::Vec4b>(r.probe);
        EXPECT_NEAR(px[0], r.sourceOf.x / 8, 1);
        EXPECT_NEAR(px[1], r.sourceOf.y / 8, 1);
        EXPECT_EQ(px[3], 255);
        // A picture of its own.
        EXPECT_FALSE(out.data >= r.read.datastart && out.data < r.read.dataend);
    }
    // A clip of no size gives no picture; a missing file none, without an exception.
    EXPECT_TRUE(renderPane(still, view(10, 0, 0, {0, 600}), {}).empty());
    EXPECT_TRUE(generatePreview("/nonexistent/still.jpg", view(10, 0, 0, {800, 600}), {}).empty());
    EXPECT_TRUE(renderPane(still, view(10, 0, 2, {800, 600}), {}).empty());
}

TEST(SplitSnapshotPicture, LinesTellTheStepsOfPanesOneAndTwo) {
    std::vector<QString> day, sys;
    const Log log{[&](const QString& s) { day.push_back(s); }, [&](const QString& s) { sys.push_back(s); }};
    PaneView v = view(15, 1, 0, {800, 600});
    renderPane(coded(1920, 1080), v, log);
    auto has = [](const std::vector<QString>& lines, const QString& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has(day, "\n        Prev1, nOriginal WxH: 1920x1080, Zoom: 15 >"));
    EXPECT_TRUE(has(day, "\n        Prev1, nScale WxH: 2880x1620"));
    EXPECT_TRUE(has(day, "\n        Prev1, nDiff W,H: 960, 540"));
    EXPECT_TRUE(has(day, "\n        Prev1, after Rotate WxH: 1080x1920"));
    EXPECT_TRUE(has(day, "\n        Prev1 Fit, nScale WxH: 337x600, ClipView WxH: 800x600"));
    EXPECT_TRUE(has(sys, "< Prev1 Fit, nScale WxH: 337x600, ClipView WxH: 800x600 >"));
    // Pane 3 writes its system-log lines only, and case IV of 1:1 to the day log.
    day.clear();
    sys.clear();
    v = view(10, 0, 1, {800, 600});
    v.pane = 3;
    renderPane(coded(600, 400), v, log);
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0], "\n        Prev3 1:1, ScrollPosIV: (0,0)");
    EXPECT_TRUE(has(sys, "< Prev3, ScrollPosIV: (0,0) >"));
}

TEST(SplitSnapshotPicture, PlacementInTheCells) {
    struct Row {
        Point cell;
        Size clip;
        cv::Size picture;
        cv::Point expected;
    } rows[] = {
        {{0, 0}, {496, 596}, {400, 300}, {50, 150}},
        {{700, 20}, {496, 596}, {400, 300}, {750, 170}},
        {{0, 0}, {497, 596}, {400, 300}, {50, 150}},
        {{0, 0}, {400, 300}, {403, 300}, {1, 2}},
    };
    for (const Row& r : rows) EXPECT_EQ(placement(r.cell, r.clip, r.picture), r.expected);
    // 4TopBig with W2 = W3 = 320 and H1 = 360: pane 4's cell starts at (640, 360).
    const auto offsets = cellOffsets(SplitMode_4TopBig, {Size{960, 360}, Size{320, 360}, Size{320, 360}, Size{320, 360}});
    ASSERT_TRUE(offsets[3]);
    EXPECT_EQ(placement(*offsets[3], {316, 356}, {316, 356}), cv::Point(642, 362));
    EXPECT_FALSE(cellOffsets(SplitMode_2Side, {})[2]);
    EXPECT_FALSE(cellOffsets(0x55, {})[0]);

    // Copies are kept to the canvas.
    cv::Mat canvas = background(100, 80);
    copyInto(canvas, cv::Mat(50, 50, CV_8UC4, cv::Scalar(0, 0, 255, 255)), {80, -10});
    EXPECT_EQ(canvas.at<cv::Vec4b>(0, 99), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(canvas.at<cv::Vec4b>(40, 99), cv::Vec4b(52, 44, 51, 255));
    EXPECT_EQ(canvas.at<cv::Vec4b>(0, 79), cv::Vec4b(52, 44, 51, 255));
}

TEST(SplitSnapshotPicture, AnnotationBlendTable) {
    struct Row {
        cv::Vec4b annotation;
        cv::Vec4b expected;
    } rows[] = {
        {{0, 0, 255, 128}, {25, 21, 153, 128}},
        {{0, 0, 255, 255}, {0, 0, 255, 255}},
        {{0, 0, 255, 1}, {51, 43, 51, 1}},
        {{0, 0, 255, 0}, {52, 44, 51, 255}},
    };
    for (const Row& r : rows) {
        cv::Mat canvas = background(4, 4);
        cv::Mat anno(2, 2, CV_8UC4, cv::Scalar(r.annotation[0], r.annotation[1], r.annotation[2], r.annotation[3]));
        blendAnnotations(canvas, anno);
        EXPECT_EQ(canvas.at<cv::Vec4b>(1, 1), r.expected);
        EXPECT_EQ(canvas.at<cv::Vec4b>(3, 3), cv::Vec4b(52, 44, 51, 255));
    }
}
