// SPDX-License-Identifier: GPL-3.0-or-later
// Overlay boxes and the mask, spotlight and grid layers, judged by pixels.

#include <gtest/gtest.h>

#include "annotation/AnnotationCodes.h"
#include "annotation/OverlayBox.h"

using namespace AnnotationToolCode;

namespace {
// OpenCV addresses pixels as row and then column, the reverse of the x, y order used by the
// callers here. Channel 3 is alpha, and the matrix must hold four 8-bit channels.
int alphaAt(const cv::Mat& m, int col, int row) { return m.at<cv::Vec4b>(row, col)[3]; }
}  // namespace

TEST(OverlayBoxRules, CreationAndFitting) {
    OverlayBox b = makeCentredOverlayBox(MaskBlack, 1280, 720);
    EXPECT_EQ(b.rectOc(), makeRect(490, 210, 300, 300));
    // Names ending in _cv count rows from the top, those ending in _oc count up from the bottom.
    // For a centred box both give 210 to 510, so the later case with an off-centre box is the one
    // that tells them apart.
    EXPECT_FLOAT_EQ(b.fMH_minY_cv, 210);
    EXPECT_FLOAT_EQ(b.fMH_maxY_cv, 510);
    // Half width 150 in a clip 200 wide: test 1 gives 150, test 3 gives 50.
    OverlayBox wide;
    wide.fMH_AL = wide.fMH_AS = 150;
    wide.fMH_CX_oc = 10, wide.fMH_CY_oc = 300;
    // The box is 300 wide and cannot fit into 200. The left edge is corrected first, moving the
    // centre from 10 to 150; the right edge, now at 300, then pulls it back to 50. The later test
    // wins and the left side hangs out.
    overlayFit(wide, 200, 600);
    EXPECT_FLOAT_EQ(wide.fMH_CX_oc, 50);
    // The tests are strict: a box flush with the left edge stays.
    OverlayBox flush;
    flush.fMH_AL = flush.fMH_AS = 25;
    flush.fMH_CX_oc = 25, flush.fMH_CY_oc = 100;
    overlayFit(flush, 400, 400);
    EXPECT_FLOAT_EQ(flush.fMH_CX_oc, 25);
    // H 600, CY 450, AS 150: matrix rows 0 to 300.
    OverlayBox top;
    top.fMH_AL = top.fMH_AS = 150;
    top.fMH_CX_oc = 300, top.fMH_CY_oc = 450;
    // The clip height is needed for the flip: 600 - 450 = 150 is the centre row, and 150 either
    // side gives rows 0 to 300.
    overlayDeriveFields(top, 600);
    EXPECT_FLOAT_EQ(top.fMH_CY_cv, 150);
    EXPECT_FLOAT_EQ(top.fMH_minY_cv, 0);
    EXPECT_FLOAT_EQ(top.fMH_maxY_cv, 300);
    // After the clip shrinks the box moves inside and keeps its size.
    overlayPrepareForClip(b, 640, 360);
    EXPECT_EQ(b.nClipViewW, 640);
    // The old centre (640, 360) would put the right edge at 790 and the top at 510. Both are
    // pulled in to 640 and 360, so the centre becomes (490, 210).
    EXPECT_EQ(b.rectOc(), makeRect(340, 60, 300, 300));
    // Sizing stops at 25.
    overlayResizeBy(b, -1000, 1000);
    EXPECT_FLOAT_EQ(b.fMH_AL, 25);
    EXPECT_FLOAT_EQ(b.fMH_AS, 25);
}

TEST(OverlayLayers, MaskAndSpotlightPixels) {
    OverlayBox b = makeCentredOverlayBox(MaskBlack, 1280, 720);
    // The box was made with one mask code, yet every row paints it with its own code: the argument
    // decides the look and the box supplies only the position and size.
    const struct { bool spotlight; int64_t code; int inside; int outside; bool showBlack; AdjustLayout layout; } cases[] = {
        {false, MaskBlack, 255, 0, false, AdjustLayout::Rectangle},
        {false, MaskTransparent, 179, 0, true, AdjustLayout::Rectangle},
        {true, SpotlightCircleBlack, 0, 255, false, AdjustLayout::Circle},
        {true, SpotlightCircleTransparent, 0, 179, true, AdjustLayout::Circle},
        {true, SpotlightRectBlack, 0, 255, false, AdjustLayout::Rectangle},
        {true, SpotlightRectTransparent, 0, 179, true, AdjustLayout::Rectangle},
    };
    for (const auto& c : cases) {
        const OverlayLayer l = c.spotlight ? paintSpotlightLayer(b, true, c.code, 1280, 720)
                                           : paintMaskLayer(b, true, c.code, 1280, 720);
        ASSERT_EQ(l.mat.type(), CV_8UC4);
        EXPECT_EQ(l.mat.size(), cv::Size(1280, 720));
        EXPECT_EQ(alphaAt(l.mat, 640, 360), c.inside) << std::hex << c.code;
        EXPECT_EQ(alphaAt(l.mat, 100, 100), c.outside) << std::hex << c.code;
        // Both corner pixels of the box belong to it (except the ellipse's).
        if (c.layout == AdjustLayout::Rectangle) {
            EXPECT_EQ(alphaAt(l.mat, 490, 210), c.inside);
            // Both ends are included, so the box covers columns 490 to 790, which is 301 pixels
            // for a width of 300. Column 791 is the first one outside.
            EXPECT_EQ(alphaAt(l.mat, 790, 510), c.inside);
            EXPECT_EQ(alphaAt(l.mat, 791, 510), c.outside);
        } else {
            // (495, 215) is 145 from the centre on both axes. With a radius of 150 it lies inside
            // the box but well outside the ellipse.
            EXPECT_EQ(alphaAt(l.mat, 495, 215), c.outside);  // the ellipse's corner stays covered
        }
        EXPECT_EQ(l.controls, AdjustControls::Show);
        EXPECT_EQ(l.showBlack, c.showBlack);
        EXPECT_EQ(l.layout, c.layout);
    }
    // Off: transparent, controls hidden; an unknown code leaves them as they are.
    OverlayLayer off = paintMaskLayer(b, false, MaskBlack, 1280, 720);
    // countNonZero accepts a single channel only, so the matrix is viewed as one; every colour and
    // alpha byte must then be 0.
    EXPECT_EQ(cv::countNonZero(off.mat.reshape(1)), 0);
    EXPECT_EQ(off.controls, AdjustControls::HideAll);
    EXPECT_EQ(paintMaskLayer(b, true, 0x13, 1280, 720).controls, AdjustControls::Unchanged);
    const OverlayLayer noHole = paintSpotlightLayer(b, true, 0x25, 1280, 720);
    // An unknown spotlight code still paints the cover but cuts no opening, so even the centre is
    // opaque.
    EXPECT_EQ(alphaAt(noHole.mat, 640, 360), 255);
    // A clip of no size paints no layer and hides the controls.
    const OverlayLayer empty = paintMaskLayer(b, true, MaskBlack, 0, 720);
    // One dimension of 0 is enough for an empty matrix, so callers must not read pixels without
    // checking.
    EXPECT_TRUE(empty.mat.empty());
    EXPECT_EQ(empty.controls, AdjustControls::HideAll);
}

TEST(OverlayLayers, GridLines) {
    // Collects the columns whose alpha is that of a line. The row has to lie between horizontal
    // lines, or every column would match.
    auto columnsWithLines = [](const cv::Mat& m, int row) {
        std::vector<int> cols;
        for (int c = 0; c < m.cols; ++c)
            if (m.at<cv::Vec4b>(row, c)[3] == 128) cols.push_back(c);
        return cols;
    };
    const cv::Mat g1000 = paintGridLayer(true, Grid4x4, 1000, 400);
    EXPECT_EQ(columnsWithLines(g1000, 50), (std::vector<int>{250, 500, 750}));
    const cv::Mat g1001 = paintGridLayer(true, Grid4x4, 1001, 400);
    // The spacing is a whole number, 1001 / 4 = 250, and lines repeat while they still fit. Column
    // 1000 exists at this width, so a fourth line appears; at width 1000 it would fall just
    // outside.
    EXPECT_EQ(columnsWithLines(g1001, 50), (std::vector<int>{250, 500, 750, 1000}));
    EXPECT_EQ(g1001.at<cv::Vec4b>(50, 250), cv::Vec4b(255, 255, 255, 128));
    const cv::Mat h = paintGridLayer(true, GridHorizontal, 200, 601);
    // 601 / 2 is cut to 300, and the row just above stays clear.
    EXPECT_EQ(alphaAt(h, 10, 300), 128);
    EXPECT_EQ(alphaAt(h, 10, 299), 0);
    EXPECT_EQ(cv::countNonZero(paintGridLayer(true, GridNone, 200, 200).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(paintGridLayer(false, Grid3x3, 200, 200).reshape(1)), 0);
}

TEST(OverlayLayers, AdjustControlPlacementInBothLayouts) {
    OverlayBox b = makeCentredOverlayBox(MaskBlack, 1280, 720);  // right 790, bottom 210
    const AdjustControlsPlacement rect = placeAdjustControls(b, AdjustLayout::Rectangle);
    EXPECT_EQ(rect.cancel, makeRect(795, 210, 40, 40));
    // Positions count up from the bottom. The handle ends flush with the right edge, 750 + 40 =
    // 790, and its top at 205 leaves a gap of 5 below the box. The next button leaves the same gap
    // to its left: 705 + 40 = 745.
    EXPECT_EQ(rect.scaleHandle, makeRect(750, 165, 40, 40));
    EXPECT_EQ(rect.blackTransparent, makeRect(705, 165, 40, 40));
    const AdjustControlsPlacement circle = placeAdjustControls(b, AdjustLayout::Circle);
    EXPECT_EQ(circle.cancel, makeRect(795, 215, 40, 40));
    // In the circle layout the handle sits across the box's corner at (790, 210), which the
    // ellipse leaves free, instead of below the edge.
    EXPECT_EQ(circle.scaleHandle, makeRect(780, 180, 40, 40));
    EXPECT_EQ(circle.blackTransparent, makeRect(745, 165, 40, 40));
}

TEST(OverlayLayers, PictureKeepsTheLayersPixelsAfterTheLayerGoes) {
    const OverlayBox box = makeOverlayBoxAtWholeCentre(AnnotationToolCode::MaskTransparent, 400, 300);
    QImage picture;
    {
        OverlayLayer l = paintMaskLayer(box, true, AnnotationToolCode::MaskTransparent, 400, 300);
        picture = pictureOfLayer(l.mat);
        // The matrix gives up its pixels before the picture is read. The picture must therefore
        // own a copy, as an image that only pointed into the matrix would now refer to freed
        // memory.
        l.mat.release();
    }
    ASSERT_EQ(picture.size(), QSize(400, 300));
    EXPECT_EQ(picture.pixelColor(200, 150), QColor(0, 0, 0, 179));
    EXPECT_EQ(picture.pixelColor(10, 10).alpha(), 0);
    // An empty matrix becomes a null image, so callers can test for it with isNull.
    EXPECT_TRUE(pictureOfLayer(cv::Mat()).isNull());
}

TEST(OverlayBoxRules, TheShadeSwitchKeepsTheSpotlightsShape) {
    const struct { int64_t code; bool black; int64_t shaded; } cases[] = {
        {SpotlightCircleTransparent, true, SpotlightCircleBlack}, {SpotlightCircleBlack, true, SpotlightCircleBlack},
        {SpotlightCircleBlack, false, SpotlightCircleTransparent}, {SpotlightRectTransparent, true, SpotlightRectBlack},
        {SpotlightRectBlack, false, SpotlightRectTransparent}, {SpotlightRectTransparent, false, SpotlightRectTransparent},
        {0, true, 0},  // no spotlight chosen yet: nothing to shade
        {MaskBlack, false, MaskBlack},
    };
    // Only the shade changes, never circle to rectangle or back. Asking for the shade already in
    // use returns the same code, and codes that are not spotlights pass through untouched.
    for (const auto& c : cases) EXPECT_EQ(spotlightInShade(c.code, c.black), c.shaded) << c.code << " " << c.black;
    EXPECT_STREQ(maskImageName(MaskTransparent), "MaskTransparent");
    EXPECT_STREQ(maskImageName(MaskBlack), "Mask");
    // A code of 0 falls back to the plain mask name, and for spotlights to the circle's name, so
    // there is a usable name even before anything is chosen.
    EXPECT_STREQ(maskImageName(0), "Mask");
    EXPECT_STREQ(spotlightImageName(SpotlightRectBlack), "Highlight");
    EXPECT_STREQ(spotlightImageName(SpotlightCircleBlack), "HighlightCircle");
    EXPECT_STREQ(spotlightImageName(0), "HighlightCircle");
    EXPECT_TRUE(isMaskCode(MaskTransparent));
    EXPECT_FALSE(isMaskCode(SpotlightRectBlack));
    EXPECT_FALSE(isCircleSpotlight(SpotlightRectTransparent) || isRectSpotlight(SpotlightCircleTransparent));
}
