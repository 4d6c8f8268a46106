// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The box of a mask or spotlight overlay, kept in root-view coordinates
// (_oc, y up) and in overlay-matrix coordinates (_cv, rows down), with its
// derived-field and fitting rules in single precision; and the painters of
// the mask, spotlight and grid-line layers into a fresh CV_8UC4 matrix.

#include <QImage>
#include <cstdint>
#include <opencv2/core.hpp>

#include "app/AnnotationForward.h"
#include "platform/Geometry.h"

struct OverlayBox {
    int64_t nObjType = 0;  // the overlay's AnnotationToolCode
    int32_t nClipViewW = 0, nClipViewH = 0;
    float fMH_CX_oc = 0, fMH_CY_oc = 0;
    float fMH_AL = 0, fMH_AS = 0;  // half width and half height
    float fMH_minX_oc = 0, fMH_minY_oc = 0, fMH_maxX_oc = 0, fMH_maxY_oc = 0;
    float fMH_CX_cv = 0, fMH_CY_cv = 0;
    float fMH_minX_cv = 0, fMH_minY_cv = 0, fMH_maxX_cv = 0, fMH_maxY_cv = 0;

    // The box for hit tests, in root-view coordinates.
    Rect rectOc() const { return makeRect(fMH_minX_oc, fMH_minY_oc, fMH_maxX_oc - fMH_minX_oc, fMH_maxY_oc - fMH_minY_oc); }
};

// The mask and spotlight codes (AnnotationToolCode) by kind.
bool isMaskCode(int64_t code);
bool isCircleSpotlight(int64_t code);
bool isRectSpotlight(int64_t code);
// The spotlight of the same shape in the black or the see-through shade; any
// other code as it is.
int64_t spotlightInShade(int64_t code, bool black);
// The tool button's image for the chosen kind.
const char* maskImageName(int64_t code);       // "MaskTransparent", else "Mask"
const char* spotlightImageName(int64_t code);  // "Highlight" for a rectangle, else "HighlightCircle"

constexpr float kOverlayStartHalfExtent = 150.0f;
constexpr float kOverlayMinHalfExtent = 25.0f;

// Edges from centre and half extents: the _oc edges, then the _cv centre
// (row = H - y) and edges.
void overlayDeriveFields(OverlayBox& box, int clipH);
void overlayDeriveMatrixFields(OverlayBox& box, int clipH);
// Holds the box inside W x H by moving its centre (left, bottom, right, top).
void overlayFit(OverlayBox& box, int clipW, int clipH);
// A new box centred in the clip view (W * 0.5, H * 0.5), 300 x 300.
OverlayBox makeCentredOverlayBox(int64_t code, int clipW, int clipH);
// The same centred on whole points (W div 2, H div 2), as the split screen
// places its first box.
OverlayBox makeOverlayBoxAtWholeCentre(int64_t code, int W, int H);
// A box larger than the area is first narrowed to half the area (whole
// points); overlayFit then moves it inside.
void overlayLimitExtents(OverlayBox& box, int W, int H);
// The box follows an area resize: centre and half extents scaled by the ratios.
void overlayScaleBy(OverlayBox& box, float sx, float sy);
// Before a layer update: take the clip size, fit, derive.
void overlayPrepareForClip(OverlayBox& box, int clipW, int clipH);
// Size step of the handle: AL += dx, AS -= dy, each at least 25.
void overlayResizeBy(OverlayBox& box, int dx, int dy);

// What a layer update does with the four adjust controls.
enum class AdjustControls { Unchanged, HideAll, Show };
enum class AdjustLayout { Rectangle, Circle };
struct OverlayLayer {
    cv::Mat mat;  // H x W CV_8UC4, channel 3 alpha (straight); empty for a clip of no size
    AdjustControls controls = AdjustControls::HideAll;
    AdjustLayout layout = AdjustLayout::Rectangle;
    bool showBlack = false;        // else Transparent is the one shown
};

// Layer painters (LINE_8, no blending). The box must already be prepared
// for the clip size (overlayPrepareForClip).
OverlayLayer paintMaskLayer(const OverlayBox& box, bool toolOn, int64_t code, int clipW, int clipH);
OverlayLayer paintSpotlightLayer(const OverlayBox& box, bool toolOn, int64_t code, int clipW, int clipH);
cv::Mat paintGridLayer(bool toolOn, int64_t code, int clipW, int clipH);

// A layer as a straight-alpha RGBA picture over the layer's own pixels, no
// copy: the picture keeps them until its last copy goes. Layers are replaced
// whole, never edited, so the picture stays what it showed.
QImage pictureOfLayer(const cv::Mat& layer);

// Places of the 40 x 40 adjust controls in root-view coordinates (y up).
struct AdjustControlsPlacement {
    Rect cancel;
    Rect scaleHandle;
    Rect blackTransparent;
};
AdjustControlsPlacement placeAdjustControls(const OverlayBox& box, AdjustLayout layout);
// The split screen's placement from the box's y-up edges: Cancel right of the
// bottom-right corner, the handle below it, the switch under the box's right end.
AdjustControlsPlacement placeAdjustControlsAtBottomRight(const OverlayBox& box);
