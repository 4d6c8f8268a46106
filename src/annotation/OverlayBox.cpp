// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/OverlayBox.h"

#include <opencv2/imgproc.hpp>

#include "annotation/AnnotationCodes.h"

namespace {
// Keeps an overlay box's geometry and paints the mask, spotlight and grid layers. The centre (_oc)
// and half extents are the source values; all edges and the _cv fields are derived from them and
// go stale when a source value changes. So an edit comes first, then overlayPrepareForClip fits
// and derives, and only then may a painter or a placement function read the box. The painters
// build a fresh matrix each time and report beside it how the adjust controls should appear.
constexpr int kSeeThroughAlpha = 179;
constexpr int kGridAlpha = 128;
constexpr double kControlSize = 40;

const cv::Scalar kClear(0, 0, 0, 0);
cv::Scalar black(int alpha) { return cv::Scalar(0, 0, 0, alpha); }

void fillBox(cv::Mat& m, const OverlayBox& b, const cv::Scalar& colour) {
    // The casts drop fractions and cv::rectangle includes both corners, so edges at 250 and 550
    // fill 301 columns.
    cv::rectangle(m, cv::Point(int(b.fMH_minX_cv), int(b.fMH_minY_cv)), cv::Point(int(b.fMH_maxX_cv), int(b.fMH_maxY_cv)),
                  colour, cv::FILLED, cv::LINE_8, 0);
}
}  // namespace

// Flips y about the clip height: with clipH 600, CY_oc 200 and AS 150 the centre row is 400 and
// the edges are rows 250 and 550. The upper edge in _oc (350) becomes the smaller row. The _oc
// edges are not touched here.
void overlayDeriveMatrixFields(OverlayBox& b, int clipH) {
    b.fMH_CX_cv = b.fMH_CX_oc;
    b.fMH_CY_cv = static_cast<float>(clipH) - b.fMH_CY_oc;
    b.fMH_minX_cv = b.fMH_CX_cv - b.fMH_AL;
    b.fMH_minY_cv = b.fMH_CY_cv - b.fMH_AS;
    b.fMH_maxX_cv = b.fMH_CX_cv + b.fMH_AL;
    b.fMH_maxY_cv = b.fMH_CY_cv + b.fMH_AS;
}

void overlayDeriveFields(OverlayBox& b, int clipH) {
    b.fMH_minX_oc = b.fMH_CX_oc - b.fMH_AL;
    b.fMH_minY_oc = b.fMH_CY_oc - b.fMH_AS;
    b.fMH_maxX_oc = b.fMH_CX_oc + b.fMH_AL;
    b.fMH_maxY_oc = b.fMH_CY_oc + b.fMH_AS;
    overlayDeriveMatrixFields(b, clipH);
}

// Moves only the centre, so the edges must be derived afterwards. A box larger than the area
// cannot fit: with w 200 and AL 150 the left test sets CX to 150, then the right test sets it to
// 50, leaving the left edge at -100. overlayLimitExtents prevents this when run first.
void overlayFit(OverlayBox& b, int clipW, int clipH) {
    const float w = static_cast<float>(clipW), h = static_cast<float>(clipH);
    if (b.fMH_CX_oc - b.fMH_AL < 0) b.fMH_CX_oc = b.fMH_AL;
    if (b.fMH_CY_oc - b.fMH_AS < 0) b.fMH_CY_oc = b.fMH_AS;
    if (b.fMH_CX_oc + b.fMH_AL > w) b.fMH_CX_oc = w - b.fMH_AL;
    if (b.fMH_CY_oc + b.fMH_AS > h) b.fMH_CY_oc = h - b.fMH_AS;
}

OverlayBox makeCentredOverlayBox(int64_t code, int clipW, int clipH) {
    OverlayBox b;
    b.nObjType = code;
    b.nClipViewW = clipW;
    b.nClipViewH = clipH;
    b.fMH_CX_oc = static_cast<float>(clipW) * 0.5f;
    b.fMH_CY_oc = static_cast<float>(clipH) * 0.5f;
    b.fMH_AL = kOverlayStartHalfExtent;
    b.fMH_AS = kOverlayStartHalfExtent;
    overlayDeriveFields(b, clipH);
    return b;
}

// The integer division drops the half point: W 801 gives a centre of 400, where
// makeCentredOverlayBox gives 400.5.
OverlayBox makeOverlayBoxAtWholeCentre(int64_t code, int W, int H) {
    OverlayBox b;
    b.nObjType = code;
    b.nClipViewW = W;
    b.nClipViewH = H;
    b.fMH_CX_oc = static_cast<float>(W / 2);
    b.fMH_CY_oc = static_cast<float>(H / 2);
    b.fMH_AL = kOverlayStartHalfExtent;
    b.fMH_AS = kOverlayStartHalfExtent;
    overlayDeriveFields(b, H);
    return b;
}

// The half extent is rounded down so that the box never exceeds the area: W 201 with AL 150 gives
// AL 100, a width of 200. Centre and edges are left for the fit and derive steps.
void overlayLimitExtents(OverlayBox& b, int W, int H) {
    if (2.0f * b.fMH_AL > static_cast<float>(W)) b.fMH_AL = static_cast<float>(W / 2);
    if (2.0f * b.fMH_AS > static_cast<float>(H)) b.fMH_AS = static_cast<float>(H / 2);
}

// Edges and the stored clip size keep their old values until overlayPrepareForClip runs.
void overlayScaleBy(OverlayBox& b, float sx, float sy) {
    b.fMH_CX_oc *= sx;
    b.fMH_AL *= sx;
    b.fMH_CY_oc *= sy;
    b.fMH_AS *= sy;
}

void overlayPrepareForClip(OverlayBox& b, int clipW, int clipH) {
    if (b.nClipViewW != clipW || b.nClipViewH != clipH) {
        b.nClipViewW = clipW;
        b.nClipViewH = clipH;
    }
    // Fitting may move the centre, so the edges are derived after it.
    overlayFit(b, clipW, clipH);
    overlayDeriveFields(b, clipH);
}

// The centre stays, so the box grows on both sides: dx 10 widens it by 20. A negative dy makes it
// taller. The lower limit also catches extents driven below zero, as AL 30 with dx -40 ends at 25.
void overlayResizeBy(OverlayBox& b, int dx, int dy) {
    b.fMH_AL += static_cast<float>(dx);
    b.fMH_AS -= static_cast<float>(dy);
    if (b.fMH_AL < kOverlayMinHalfExtent) b.fMH_AL = kOverlayMinHalfExtent;
    if (b.fMH_AS < kOverlayMinHalfExtent) b.fMH_AS = kOverlayMinHalfExtent;
}

bool isMaskCode(int64_t code) { return code == AnnotationToolCode::MaskBlack || code == AnnotationToolCode::MaskTransparent; }

bool isCircleSpotlight(int64_t code) {
    return code == AnnotationToolCode::SpotlightCircleBlack || code == AnnotationToolCode::SpotlightCircleTransparent;
}

bool isRectSpotlight(int64_t code) {
    return code == AnnotationToolCode::SpotlightRectBlack || code == AnnotationToolCode::SpotlightRectTransparent;
}

int64_t spotlightInShade(int64_t code, bool black) {
    using namespace AnnotationToolCode;
    if (isCircleSpotlight(code)) return black ? SpotlightCircleBlack : SpotlightCircleTransparent;
    if (isRectSpotlight(code)) return black ? SpotlightRectBlack : SpotlightRectTransparent;
    return code;
}

const char* maskImageName(int64_t code) { return code == AnnotationToolCode::MaskTransparent ? "MaskTransparent" : "Mask"; }

const char* spotlightImageName(int64_t code) { return isRectSpotlight(code) ? "Highlight" : "HighlightCircle"; }

OverlayLayer paintMaskLayer(const OverlayBox& b, bool on, int64_t code, int W, int H) {
    OverlayLayer layer;
    if (W <= 0 || H <= 0) return layer;  // no layer, controls hidden
    layer.mat = cv::Mat(H, W, CV_8UC4, kClear);
    // Switched off, the layer is a clear matrix of full size and the controls keep their HideAll
    // default.
    if (!on) return layer;
    layer.layout = AdjustLayout::Rectangle;
    if (code == AnnotationToolCode::MaskBlack) {
        fillBox(layer.mat, b, black(255));
        layer.controls = AdjustControls::Show;
        layer.showBlack = false;
    } else if (code == AnnotationToolCode::MaskTransparent) {
        fillBox(layer.mat, b, black(kSeeThroughAlpha));
        layer.controls = AdjustControls::Show;
        layer.showBlack = true;
    } else {
        // An unknown code paints nothing and leaves the controls as they were.
        layer.controls = AdjustControls::Unchanged;
    }
    return layer;
}

OverlayLayer paintSpotlightLayer(const OverlayBox& b, bool on, int64_t code, int W, int H) {
    OverlayLayer layer;
    if (W <= 0 || H <= 0) return layer;
    using namespace AnnotationToolCode;
    const bool seeThrough = code == SpotlightCircleTransparent || code == SpotlightRectTransparent;
    // The whole layer is shaded first and the lit shape is then cut out. Drawing does not blend,
    // so writing kClear replaces the shade with alpha 0.
    layer.mat = cv::Mat(H, W, CV_8UC4, on ? black(seeThrough ? kSeeThroughAlpha : 255) : kClear);
    if (!on) return layer;
    if (code == SpotlightCircleTransparent || code == SpotlightCircleBlack) {
        cv::ellipse(layer.mat, cv::Point(int(b.fMH_CX_cv), int(b.fMH_CY_cv)), cv::Size(int(b.fMH_AL), int(b.fMH_AS)), 0, 0,
                    360, kClear, cv::FILLED, cv::LINE_8, 0);
        layer.layout = AdjustLayout::Circle;
    } else if (code == SpotlightRectTransparent || code == SpotlightRectBlack) {
        fillBox(layer.mat, b, kClear);
        layer.layout = AdjustLayout::Rectangle;
    } else {
        layer.controls = AdjustControls::Unchanged;
        return layer;
    }
    layer.controls = AdjustControls::Show;
    // The switch offers the other shade: Black while see-through is on, Transparent while black is
    // on.
    layer.showBlack = seeThrough;
    return layer;
}

QImage pictureOfLayer(const cv::Mat& layer) {
    if (layer.empty() || layer.type() != CV_8UC4) return {};
    // The heap-held header keeps a reference to the pixel buffer; QImage's cleanup function
    // deletes it when the last copy of the picture goes.
    auto* held = new cv::Mat(layer);  // shares the pixels, not a copy
    return QImage(held->data, held->cols, held->rows, int(held->step), QImage::Format_RGBA8888,
                  [](void* m) { delete static_cast<cv::Mat*>(m); }, held);
}

cv::Mat paintGridLayer(bool on, int64_t code, int W, int H) {
    if (W <= 0 || H <= 0) return {};
    cv::Mat m(H, W, CV_8UC4, kClear);
    if (!on) return m;
    const cv::Scalar colour(255, 255, 255, kGridAlpha);
    auto line = [&](int x0, int y0, int x1, int y1) {
        cv::line(m, cv::Point(x0, y0), cv::Point(x1, y1), colour, 1, cv::LINE_8, 0);
    };
    using namespace AnnotationToolCode;
    int n = 0;
    switch (code) {
    case GridHorizontal: line(0, H / 2, W, H / 2); return m;
    case GridVertical: line(W / 2, 0, W / 2, H); return m;
    case Grid3x3: n = 3; break;
    case Grid4x4: n = 4; break;
    case Grid8x8: n = 8; break;
    case Grid16x16: n = 16; break;
    case Grid32x32: n = 32; break;
    default: return m;
    }
    const int sx = W / n, sy = H / n;
    // The line at k = n lands on n * sx. For W 640 and n 3 the columns are 213, 426 and 639, so
    // the last is still visible; for W 600 it is column 600, outside the matrix, and OpenCV clips
    // it.
    for (int k = 1; k <= n; ++k) {
        line(k * sx, 0, k * sx, H);
        line(0, k * sy, W, k * sy);
    }
    return m;
}

AdjustControlsPlacement placeAdjustControls(const OverlayBox& b, AdjustLayout layout) {
    const double right = b.fMH_maxX_cv;
    // Turns the lowest row back into a y-up value, so nClipViewH must be the height the box was
    // derived with: 600 - 550 = 50.
    const double bottom = static_cast<double>(b.nClipViewH) - b.fMH_maxY_cv;
    auto at = [](double x, double y) { return makeRect(x, y, kControlSize, kControlSize); };
    if (layout == AdjustLayout::Circle)
        return {at(right + 5, bottom + 5), at(right - 10, bottom - 30), at(right - 45, bottom - 45)};
    // With right 550 and bottom 50, Cancel starts at (555, 50), the handle at (510, 5) and the
    // switch at (465, 5).
    return {at(right + 5, bottom), at(right - 40, bottom - 45), at(right - 85, bottom - 45)};
}

// Reads the _oc edges directly, so overlayDeriveFields must have run. With maxX 550 and minY 50,
// Cancel starts at (550, 50), the handle at (550, 10) and the switch at (510, 10).
AdjustControlsPlacement placeAdjustControlsAtBottomRight(const OverlayBox& b) {
    auto at = [](double x, double y) { return makeRect(x, y, kControlSize, kControlSize); };
    return {at(b.fMH_maxX_oc, b.fMH_minY_oc), at(b.fMH_maxX_oc, b.fMH_minY_oc - kControlSize),
            at(b.fMH_maxX_oc - kControlSize, b.fMH_minY_oc - kControlSize)};
}
