// SPDX-License-Identifier: GPL-3.0-or-later
// The preview render chain on small marked pictures.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "media/RenderChain.h"

using namespace RenderChain;

namespace {

const cv::Vec4b kBlack(0, 0, 0, 255), kRed(0, 0, 255, 255), kGreen(0, 255, 0, 255), kBlue(255, 0, 0, 255),
    kWhite(255, 255, 255, 255);

cv::Mat filled(int w, int h, cv::Vec4b c) { return cv::Mat(h, w, CV_8UC4, cv::Scalar(c[0], c[1], c[2], c[3])); }

// Where a marked pixel ended up, by corner as a user sees the picture.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
cv::Point cornerPixel(const cv::Mat& m, Corner c) {
    switch (c) {
    case TopLeft: return {0, 0};
    case TopRight: return {m.cols - 1, 0};
    case BottomLeft: return {0, m.rows - 1};
    case BottomRight: return {m.cols - 1, m.rows - 1};
    }
    return {};
}

}  // namespace

TEST(RenderChainZoom, CropRectangleTable) {
    struct Case { int w, h; float z; Rect expected; } cases[] = {
        {1920, 1080, 1.0f, makeRect(0, 0, 1920, 1080)},
        {1920, 1080, 2.0f, makeRect(960, 540, 1920, 1080)},
        // 1.1f widened is slightly above 1.1: 192.00004 -> 192 -> 96.
        {1920, 1080, 1.1f, makeRect(96, 54, 1920, 1080)},
        {1920, 1080, 3.0f, makeRect(1920, 1080, 1920, 1080)},
        // Odd differences halve toward zero.
        {5, 3, 1.5f, makeRect(1, 0, 5, 3)},
        // 1.3f is slightly below 1.3: 383.99994 -> 383 -> 191.
        {1280, 720, 1.3f, makeRect(191, 107, 1280, 720)},
    };
    for (const Case& c : cases) EXPECT_EQ(zoomCropRect(c.w, c.h, c.z), c.expected) << c.w << "x" << c.h << " @" << c.z;
}

TEST(RenderChainZoom, KeepsTheCentreAndItsSize) {
    // Red border, green centre half: zoom 2 shows only green.
    cv::Mat src = filled(40, 20, kRed);
    src(cv::Rect(10, 5, 20, 10)).setTo(cv::Scalar(0, 255, 0, 255));
    const cv::Mat out = zoomAndCrop(src, 2.0f);
    ASSERT_EQ(out.size(), src.size());
    for (int y = 2; y < out.rows - 2; ++y)
        for (int x = 2; x < out.cols - 2; ++x) ASSERT_EQ(out.at<cv::Vec4b>(y, x), kGreen) << x << "," << y;
    // Zoom 1 is the picture unchanged.
    EXPECT_EQ(cv::norm(zoomAndCrop(src, 1.0f), src, cv::NORM_INF), 0);
}

TEST(RenderChainZoom, OddMarginLiesAtTheTopAsInYUpSpace) {
    // 4x3 picture: top row red, middle green, bottom blue. At 1.5 the crop's
    // y is 0 in y-up space: the bottom row stays exactly blue and the extra
    // half row is cut at the top.
    cv::Mat src = filled(4, 3, kGreen);
    src.row(0).setTo(cv::Scalar(0, 0, 255, 255));
    src.row(2).setTo(cv::Scalar(255, 0, 0, 255));
    const cv::Mat out = zoomAndCrop(src, 1.5f);
    ASSERT_EQ(out.size(), src.size());
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.at<cv::Vec4b>(2, x), kBlue) << x;
    EXPECT_NE(out.at<cv::Vec4b>(0, 1), kRed);
}

TEST(RenderChainRotate, TransformTableMovesTheExtentToTheOrigin) {
    const int W = 1920, H = 1080;
    struct Case { int64_t idx; double tx, ty; Size size; } cases[] = {
        {0, 0, 0, {1920, 1080}}, {1, 0, W, {1080, 1920}}, {2, W, H, {1920, 1080}},
        {3, H, 0, {1080, 1920}}, {4, 0, H, {1920, 1080}}, {5, W, 0, {1920, 1080}},
        {7, 0, 0, {1920, 1080}}, {-1, 0, 0, {1920, 1080}},
    };
    for (const Case& c : cases) {
        const AffineYUp f = rotateMoveTransform(c.idx, W, H);
        EXPECT_EQ(f.tx, c.tx) << c.idx;
        EXPECT_EQ(f.ty, c.ty) << c.idx;
        EXPECT_EQ(rotatedSize(c.idx, W, H), c.size) << c.idx;
        double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
        for (Point p : {Point{0, 0}, Point{double(W), 0}, Point{0, double(H)}, Point{double(W), double(H)}}) {
            const Point q = f.apply(p);
            minX = std::min(minX, q.x), minY = std::min(minY, q.y);
            maxX = std::max(maxX, q.x), maxY = std::max(maxY, q.y);
        }
        EXPECT_NEAR(minX, 0, 1e-9) << c.idx;
        EXPECT_NEAR(minY, 0, 1e-9) << c.idx;
        EXPECT_NEAR(maxX, c.size.width, 1e-9) << c.idx;
        EXPECT_NEAR(maxY, c.size.height, 1e-9) << c.idx;
    }
}

TEST(RenderChainRotate, MarkedCornersGoWhereTheUserExpects) {
    // Red marks the picture's upper-left corner, green its upper-right one.
    cv::Mat src = filled(6, 4, kBlack);
    src.at<cv::Vec4b>(0, 0) = kRed;
    src.at<cv::Vec4b>(0, 5) = kGreen;
    struct Case { int64_t idx; cv::Size size; Corner red, green; } cases[] = {
        {RotateIndex_0, {6, 4}, TopLeft, TopRight},
        {RotateIndex_90, {4, 6}, TopRight, BottomRight},  // clockwise
        {RotateIndex_180, {6, 4}, BottomRight, BottomLeft},
        {RotateIndex_270, {4, 6}, BottomLeft, TopLeft},
        {RotateIndex_Flip, {6, 4}, BottomLeft, BottomRight},
        {RotateIndex_Mirror, {6, 4}, TopRight, TopLeft},
        {9, {6, 4}, TopLeft, TopRight},
    };
    for (const Case& c : cases) {
        const cv::Mat out = rotateAndMove(src, c.idx);
        ASSERT_EQ(out.size(), c.size) << c.idx;
        EXPECT_EQ(out.at<cv::Vec4b>(cornerPixel(out, c.red)), kRed) << c.idx;
        EXPECT_EQ(out.at<cv::Vec4b>(cornerPixel(out, c.green)), kGreen) << c.idx;
        EXPECT_EQ(cv::countNonZero(out.reshape(1) != 0), 6 * 4 + 2) << "nothing else moved in, " << c.idx;
    }
}

TEST(RenderChainPIP, InsetCornersAndMerge) {
    const Size m{1920, 1080}, i{480, 270};
    struct Case { int64_t pos; Point origin; } cases[] = {
        {PIPPos_BottomLeft, {0, 0}}, {PIPPos_UpperLeft, {0, 810}}, {PIPPos_UpperRight, {1440, 810}},
        {PIPPos_BottomRight, {1440, 0}}, {0, {0, 0}}, {5, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(pipInsetOrigin(c.pos, m, i), c.origin) << c.pos;

    const cv::Mat main = filled(1920, 1080, kBlack), inset = filled(480, 270, kWhite);
    const cv::Mat upperRight = combinePIP(main, inset, PIPPos_UpperRight);
    EXPECT_EQ(upperRight.at<cv::Vec4b>(0, 1440), kWhite);
    EXPECT_EQ(upperRight.at<cv::Vec4b>(269, 1919), kWhite);
    EXPECT_EQ(upperRight.at<cv::Vec4b>(270, 1919), kBlack);
    EXPECT_EQ(upperRight.at<cv::Vec4b>(0, 1439), kBlack);
    const cv::Mat bottomLeft = combinePIP(main, inset, 0);
    EXPECT_EQ(bottomLeft.at<cv::Vec4b>(1079, 0), kWhite);
    EXPECT_EQ(bottomLeft.at<cv::Vec4b>(809, 0), kBlack);
    EXPECT_EQ(main.at<cv::Vec4b>(1079, 0), kBlack) << "the main picture is not drawn into";
}

TEST(RenderChainDisplay, FitAndOneToOnePlacement) {
    // Fit 1920x1080 into 800x600.
    DisplayGeometry fit = displayGeometry(PreviewScale_Fit, 800, 600, 1920, 1080);
    EXPECT_EQ(fit.scale, std::min(800.0f / 1920.0f, 600.0f / 1080.0f));
    EXPECT_NEAR(fit.scale, 0.41667, 1e-5);
    EXPECT_EQ(fit.bitmapW, 800);
    EXPECT_EQ(fit.bitmapH, 450);
    EXPECT_NEAR(fit.rectRenderStream.origin.x, 0, 1e-3);
    EXPECT_NEAR(fit.rectRenderStream.origin.y, 75, 1e-3);
    EXPECT_NEAR(fit.rectRenderStream.size.width, 800, 1e-3);
    EXPECT_NEAR(fit.rectRenderStream.size.height, 450, 1e-3);
    EXPECT_EQ(firstRenderScrollTarget(PreviewScale_Fit, {800, 450}, 800, 600), (Point{0, 0}));

    // 1:1 with a larger picture: origin 0, opens at its centre.
    DisplayGeometry one = displayGeometry(PreviewScale_1x1, 800, 600, 1920, 1080);
    EXPECT_EQ(one.scale, 1.0f);
    EXPECT_EQ(one.rectRenderStream, makeRect(0, 0, 1920, 1080));
    const Point target = firstRenderScrollTarget(PreviewScale_1x1, {1920, 1080}, 800, 600);
    EXPECT_EQ(target, (Point{560, 240}));
    EXPECT_EQ(scrollValuesForTarget(target, {1920, 1080}, {800, 600}), QPointF(560, 240));
    // A y-up scroll origin of 0 is the bottom of the picture: the top-left scroll bar is at its end.
    EXPECT_EQ(scrollValuesForTarget({0, 0}, {1920, 1080}, {800, 600}), QPointF(0, 480));
    // Any other scale value is 1:1.
    EXPECT_EQ(displayGeometry(7, 800, 600, 1920, 1080).scale, 1.0f);

    // A smaller picture in 1:1: centred.
    DisplayGeometry small = displayGeometry(PreviewScale_1x1, 800, 600, 640, 360);
    EXPECT_EQ(small.rectRenderStream.origin, (Point{80, 120}));
    EXPECT_EQ(clipViewFrameForDocument({640, 360}, {800, 600}), makeRect(80, -120, 800, 600));
    EXPECT_EQ(documentOriginInViewport({640, 360}, {800, 600}), QPointF(80, 120));
    EXPECT_EQ(clipViewFrameForDocument({1920, 1080}, {800, 600}), makeRect(0, 0, 800, 600));
}

TEST(RenderChainDisplay, ScaledPictureHasTheBitmapSize) {
    const cv::Mat src = filled(1920, 1080, kGreen);
    const DisplayGeometry g = displayGeometry(PreviewScale_Fit, 800, 600, 1920, 1080);
    const cv::Mat out = scaleForDisplay(src, g);
    EXPECT_EQ(out.size(), cv::Size(800, 450));
    EXPECT_EQ(out.at<cv::Vec4b>(225, 400), kGreen);
}

TEST(RenderChainRecording, OutputSizeAndBottomLeftRender) {
    EXPECT_EQ(recordingOutputSize(1920, 1080, true, RotateIndex_90), cv::Size(1080, 1920));
    EXPECT_EQ(recordingOutputSize(1920, 1080, true, RotateIndex_270), cv::Size(1080, 1920));
    EXPECT_EQ(recordingOutputSize(1920, 1080, true, RotateIndex_180), cv::Size(1920, 1080));
    EXPECT_EQ(recordingOutputSize(1920, 1080, false, RotateIndex_90), cv::Size(1920, 1080));
    EXPECT_EQ(recordingOutputSize(800, 600, false, 0), cv::Size(800, 600));

    cv::Mat buffer = filled(4, 4, kWhite);
    renderIntoBuffer(filled(2, 2, kRed), buffer);
    EXPECT_EQ(buffer.at<cv::Vec4b>(3, 0), kRed);  // bottom left
    EXPECT_EQ(buffer.at<cv::Vec4b>(2, 1), kRed);
    EXPECT_EQ(buffer.at<cv::Vec4b>(1, 0), kBlack);
    EXPECT_EQ(buffer.at<cv::Vec4b>(3, 2), kBlack);
}

// A camera that changed its resolution during a recording: its pictures
// fill the recording's frames whole, neither cut nor in a corner.
TEST(RenderChainRecording, APictureOfAnotherSizeIsFittedIntoTheRecordingFrame) {
    // Four quarters of four colours.
    const auto quarters = [](int w, int h) {
        cv::Mat m = filled(w, h, kRed);
        filled(w - w / 2, h / 2, kGreen).copyTo(m(cv::Rect(w / 2, 0, w - w / 2, h / 2)));
        filled(w / 2, h - h / 2, kBlue).copyTo(m(cv::Rect(0, h / 2, w / 2, h - h / 2)));
        filled(w - w / 2, h - h / 2, kWhite).copyTo(m(cv::Rect(w / 2, h / 2, w - w / 2, h - h / 2)));
        return m;
    };
    struct Case {
        cv::Size picture, buffer;
        cv::Rect covered;  // where the picture lands, the rest black
    } cases[] = {
        {{384, 216}, {192, 108}, {0, 0, 192, 108}},  // twice the size
        {{96, 54}, {192, 108}, {0, 0, 192, 108}},    // half the size
        {{200, 200}, {192, 108}, {42, 0, 108, 108}},  // another shape: centred
        {{191, 107}, {192, 108}, {0, 1, 191, 107}},  // the padding of an odd size: as drawn, bottom left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " into " << c.buffer);
        cv::Mat buffer = filled(c.buffer.width, c.buffer.height, kRed);
        renderFittedIntoBuffer(quarters(c.picture.width, c.picture.height), buffer);
        const cv::Rect& r = c.covered;
        const auto at = [&](double fx, double fy) {
            return buffer.at<cv::Vec4b>(r.y + int(r.height * fy), r.x + int(r.width * fx));
        };
        EXPECT_EQ(at(0.25, 0.25), kRed);
        EXPECT_EQ(at(0.75, 0.25), kGreen);
        EXPECT_EQ(at(0.25, 0.75), kBlue);
        EXPECT_EQ(at(0.75, 0.75), kWhite);
        if (r.x > 0) { EXPECT_EQ(buffer.at<cv::Vec4b>(r.height / 2, r.x / 2), kBlack); }
        if (r.y > 0) { EXPECT_EQ(buffer.at<cv::Vec4b>(0, r.width / 2), kBlack); }
    }
}

class RenderBlockTest : public ::testing::Test {
protected:
    Params params() const {
        Params p;
        p.formatW = 64;
        p.formatH = 48;
        p.clipW = 128;
        p.clipH = 96;
        p.fullSize = true;  // the recorded and full-size pictures too
        return p;
    }
    State state;  // as at load: backups -1 / 0
    Result result;
};

TEST_F(RenderBlockTest, FirstAcceptedFrameIsAFirstRenderAndLaterOnesAreNot) {
    Params p = params();
    ASSERT_EQ(renderFrame(filled(64, 48, kRed), p, state, result), Outcome::Rendered);
    EXPECT_TRUE(state.firstRender);
    EXPECT_EQ(result.disp.size(), cv::Size(128, 96));
    state.firstRender = false;  // the first-render work clears it
    ASSERT_EQ(renderFrame(filled(64, 48, kRed), p, state, result), Outcome::Rendered);
    EXPECT_FALSE(state.firstRender);
    p.clipW = 100;  // a resized preview
    renderFrame(filled(64, 48, kRed), p, state, result);
    EXPECT_TRUE(state.firstRender);
}

TEST_F(RenderBlockTest, FrameOfAnotherSizeIsDroppedAlsoWhileFrozen) {
    Params p = params();
    renderFrame(filled(64, 48, kRed), p, state, result);
    EXPECT_EQ(renderFrame(filled(32, 24, kGreen), p, state, result), Outcome::DroppedWrongSize);
    p.freeze = true;
    result = {};
    EXPECT_EQ(renderFrame(filled(32, 24, kGreen), p, state, result), Outcome::DroppedWrongSize);
    EXPECT_TRUE(result.disp.empty());
    EXPECT_EQ(state.stream.at<cv::Vec4b>(0, 0), kRed);
}

TEST_F(RenderBlockTest, FreezeKeepsThePictureButRotationStillApplies) {
    Params p = params();
    cv::Mat marked = filled(64, 48, kBlack);
    marked.at<cv::Vec4b>(0, 0) = kRed;
    renderFrame(marked, p, state, result);
    state.firstRender = false;

    p.freeze = true;
    ASSERT_EQ(renderFrame(filled(64, 48, kGreen), p, state, result), Outcome::Rendered);
    EXPECT_EQ(result.rotateMove.at<cv::Vec4b>(0, 0), kRed) << "still the frozen picture";
    EXPECT_FALSE(state.firstRender);

    p.rotateIndex = RotateIndex_90;
    ASSERT_EQ(renderFrame(filled(64, 48, kGreen), p, state, result), Outcome::Rendered);
    EXPECT_TRUE(state.firstRender) << "the turn counts as a first render";
    ASSERT_EQ(result.rotateMove.size(), cv::Size(48, 64));
    EXPECT_EQ(result.rotateMove.at<cv::Vec4b>(0, 47), kRed);

    p.freeze = false;
    renderFrame(filled(64, 48, kGreen), p, state, result);
    EXPECT_EQ(result.rotateMove.at<cv::Vec4b>(0, 47), kGreen) << "live again";
}

TEST_F(RenderBlockTest, MergeOnlyChangesTheRecordedPicture) {
    Params p = params();
    p.pipOn = true;
    p.merge = true;
    p.pipPos = PIPPos_UpperRight;
    p.pipResized = filled(16, 12, kWhite);
    renderFrame(filled(64, 48, kBlack), p, state, result);
    EXPECT_EQ(result.combinePIP.at<cv::Vec4b>(0, 63), kWhite);
    EXPECT_EQ(result.rotateMove.at<cv::Vec4b>(0, 63), kBlack);
    EXPECT_EQ(result.disp.at<cv::Vec4b>(0, 127), kBlack) << "the preview never shows the merge";
    p.merge = false;
    renderFrame(filled(64, 48, kBlack), p, state, result);
    EXPECT_EQ(result.combinePIP.at<cv::Vec4b>(0, 63), kBlack);
}

namespace {
// A picture whose channels rise evenly across and down it, about two grey
// levels a pixel: any faithful resampling of it gives the same values, and a
// picture shifted by a pixel differs by more than one level.
cv::Mat ramps(int w, int h) {
    cv::Mat m(h, w, CV_8UC4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(20 + 200.0 * x / w), uchar(20 + 200.0 * y / h),
                                              uchar(20 + 100.0 * (x + y) / (w + h)), 255);
    return m;
}

// The preview the way the full-size pictures make it: zoom and crop, turn, then scale.
cv::Mat previewByStages(const cv::Mat& frame, const Params& p) {
    const cv::Mat turned = rotateAndMove(zoomAndCrop(frame, p.zoom), p.rotateIndex);
    return scaleForDisplay(turned, displayGeometryFor(p, turned.cols, turned.rows));
}

// The largest difference of any channel away from the outermost pixels.
double innerDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.cols < 3 || a.rows < 3) return cv::norm(a, b, cv::NORM_INF);
    const cv::Rect inner(1, 1, a.cols - 2, a.rows - 2);
    return cv::norm(a(inner), b(inner), cv::NORM_INF);
}
}  // namespace

TEST(RenderChainPreview, OneStepShowsWhatTheStagesShow) {
    struct Case {
        int w, h;
        float zoom;
        int64_t scale;
        int clipW, clipH;
    } cases[] = {
        {120, 90, 1.0f, PreviewScale_Fit, 80, 60},     // shrink
        {120, 90, 1.0f, PreviewScale_Fit, 40, 40},     // shrink by more than twice: blocks first
        {120, 90, 2.0f, PreviewScale_Fit, 80, 60},     // whole-pixel crop
        {120, 90, 1.3f, PreviewScale_Fit, 80, 60},     // crop between pixels
        {120, 90, 2.9f, PreviewScale_Fit, 36, 36},
        {100, 60, 1.5f, PreviewScale_1x1, 50, 50},     // enlarged at 1:1
        {64, 48, 1.0f, PreviewScale_Fit, 200, 170},    // enlarged to fit
        {128, 72, 2.0f, PreviewScale_Fit, 48, 27},
    };
    for (const Case& c : cases) {
        const cv::Mat frame = ramps(c.w, c.h);
        for (int64_t turn = 0; turn <= 5; ++turn) {
            Params p;
            p.formatW = c.w;
            p.formatH = c.h;
            p.zoom = c.zoom;
            p.rotateIndex = turn;
            p.previewStatus = c.scale;
            p.clipW = c.clipW;
            p.clipH = c.clipH;
            State s;
            Result r;
            ASSERT_EQ(renderFrame(frame, p, s, r), Outcome::Rendered);
            const cv::Mat expected = previewByStages(frame, p);
            ASSERT_EQ(r.disp.size(), expected.size()) << c.w << "x" << c.h << " @" << c.zoom << " turn " << turn;
            EXPECT_LE(innerDifference(r.disp, expected), 1.0)
                << c.w << "x" << c.h << " @" << c.zoom << " turn " << turn << " into " << c.clipW << "x" << c.clipH;
            EXPECT_TRUE(r.rotateMove.empty()) << "no full-size picture unless asked";
        }
    }
}

TEST(RenderChainPreview, OneToOneAtZoomOneMovesPixelsExactly) {
    cv::Mat frame(48, 64, CV_8UC4);
    cv::randu(frame, 0, 256);
    for (int64_t turn = 0; turn <= 6; ++turn) {
        DisplayBuffers buffers;
        const cv::Mat expected = rotateAndMove(frame, turn);
        const cv::Mat shown = displayPicture(frame, 1.0f, turn, expected.size(), buffers);
        ASSERT_EQ(shown.size(), expected.size()) << turn;
        EXPECT_EQ(cv::norm(shown, expected, cv::NORM_INF), 0) << turn;
    }
}

TEST(RenderChainPreview, AShownPictureIsNeverWrittenAgain) {
    const cv::Mat a = ramps(64, 48), b = filled(64, 48, kRed);
    DisplayBuffers buffers;
    const cv::Mat first = displayPicture(a, 1.0f, RotateIndex_0, {32, 24}, buffers).clone();
    const cv::Mat held = displayPicture(a, 1.0f, RotateIndex_0, {32, 24}, buffers);  // on screen
    const cv::Mat next = displayPicture(b, 1.0f, RotateIndex_0, {32, 24}, buffers);
    EXPECT_NE(held.data, next.data);
    EXPECT_EQ(cv::norm(held, first, cv::NORM_INF), 0) << "the picture on screen stays as it was";
    EXPECT_EQ(next.at<cv::Vec4b>(10, 10), kRed);
}

namespace {

// A picture's rows handed out a few at a time, each time copied into a
// buffer whose other rows are marked: a reader that went past the rows it
// asked for, or kept a row from an earlier call, reads the marks.
class HandedRows : public Resample::Rows {
public:
    explicit HandedRows(const cv::Mat& picture) : picture_(picture), buffer_(20, picture.cols, CV_8UC4) {}
    cv::Size size() const override { return picture_.size(); }
    const uint8_t* rows(int y, int count) override {
        if (count < 1 || count > 16 || y < 0 || y + count > picture_.rows) return nullptr;
        buffer_.setTo(cv::Scalar(7, 77, 177, 7));
        picture_(cv::Rect(0, y, picture_.cols, count)).copyTo(buffer_(cv::Rect(0, 2, picture_.cols, count)));
        return buffer_.ptr<uint8_t>(2);
    }
    size_t step() const override { return buffer_.step[0]; }

private:
    const cv::Mat& picture_;
    cv::Mat buffer_;
};

// A frame with detail everywhere, unlike a flat or repeating one.
cv::Mat detailed(cv::Size size) {
    cv::Mat m(size, CV_8UC4);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t((x * 7 + y * 3) % 251), uint8_t((x * x + y) % 253),
                                              uint8_t((x + y * y * 5) % 255), 255);
    return m;
}

}  // namespace

// The shown picture made from rows handed out going down the frame is the
// one made from the whole frame, byte for byte, in every way of showing
// that reads rows; the others say so and make nothing.
TEST(RenderChainDisplay, RowsHandedOutGoingDownShowTheWholeFramesPicture) {
    const cv::Mat frame = detailed({480, 270});
    struct Case {
        float zoom;
        int64_t rotate;
        cv::Size shown;
        bool readsRows;
    } cases[] = {
        {1.0f, RotateIndex_0, {250, 141}, true},       // fit, shrunk
        {1.0f, RotateIndex_0, {160, 90}, true},        // whole blocks of 3
        {1.0f, RotateIndex_90, {141, 250}, true},
        {1.0f, RotateIndex_270, {90, 160}, true},
        {1.0f, RotateIndex_180, {200, 113}, true},
        {1.0f, RotateIndex_Flip, {101, 57}, true},
        {1.0f, RotateIndex_Mirror, {333, 188}, true},
        {1.0f, RotateIndex_0, {700, 394}, true},       // enlarged
        {2.0f, RotateIndex_0, {60, 33}, true},         // zoomed, blocks averaged, between pixels
        {1.7f, RotateIndex_90, {40, 71}, true},
        {3.0f, RotateIndex_Mirror, {30, 17}, true},
        {1.0f, RotateIndex_0, {480, 270}, false},      // exact pixels
        {1.0f, RotateIndex_90, {270, 480}, false},
        {1.3f, RotateIndex_0, {400, 225}, false},      // a resample of the frame between its pixels
        {1.0f, RotateIndex_0, {20, 11}, false},        // blocks larger than the fast path's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " turn " << c.rotate << " shown " << c.shown);
        ASSERT_EQ(displayReadsRows(frame.size(), c.zoom, c.rotate, c.shown), c.readsRows);
        DisplayBuffers whole, handed;
        const cv::Mat expected = displayPicture(frame, c.zoom, c.rotate, c.shown, whole);
        ASSERT_EQ(expected.size(), c.shown);
        HandedRows rows(frame);
        const cv::Mat made = displayPicture(rows, c.zoom, c.rotate, c.shown, handed);
        if (!c.readsRows) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), c.shown);
        EXPECT_EQ(cv::norm(made, expected, cv::NORM_INF), 0.0);
    }
}
