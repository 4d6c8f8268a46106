// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live view's preview render chain as plain functions on BGRA pictures:
// zoom, centre crop, rotation or flip moved back to the origin, the
// picture-in-picture merge of the recorded picture, and fit or 1:1 scaling.
//
// All geometry is in the design's terms (origin bottom-left, y up); the
// pictures are cv::Mat (row 0 at the top), and the one conversion between
// the two happens inside the functions that touch pixels.

#include <cstdint>
#include <vector>
#include <opencv2/core.hpp>

#include "av/FramePool.h"
#include "media/Resample.h"
#include "platform/Geometry.h"

enum RotateIndex : int64_t {
    RotateIndex_0 = 0,
    RotateIndex_90 = 1,      // turned 90 degrees clockwise
    RotateIndex_180 = 2,
    RotateIndex_270 = 3,     // turned 270 degrees clockwise
    RotateIndex_Flip = 4,    // upside down
    RotateIndex_Mirror = 5,  // left and right exchanged
};

enum PIPPos : int64_t {
    PIPPos_BottomLeft = 1,
    PIPPos_UpperLeft = 2,
    PIPPos_UpperRight = 3,
    PIPPos_BottomRight = 4,
};

enum PreviewScale : int64_t {
    PreviewScale_Fit = 0,
    PreviewScale_1x1 = 1,
};

namespace RenderChain {

// A y-up affine map: x' = a*x + b*y + tx, y' = c*x + d*y + ty.
struct AffineYUp {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point apply(Point p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
};

// --- zoom and centre crop -------------------------------------------------
// The crop rectangle inside the zoomed picture (y-up): (dx/2, dy/2, W, H) with
// dx = int(W*z - W), dy = int(H*z - H), z the float zoom widened to double.
Rect zoomCropRect(int W, int H, float zoom);
// The W x H centre of the picture enlarged by `zoom` (zoom at or below 1
// returns the picture itself).
cv::Mat zoomAndCrop(const cv::Mat& frame, float zoom);

// --- rotation or flip, moved back to the origin ---------------------------
// The rotation (or flip) about the origin followed by the move of the table,
// for a W x H picture. Any index outside 0..5 is the identity.
AffineYUp rotateMoveTransform(int64_t rotateIndex, int W, int H);
// Width and height after the rotation: exchanged for 90 and 270 degrees.
Size rotatedSize(int64_t rotateIndex, int W, int H);
cv::Mat rotateAndMove(const cv::Mat& picture, int64_t rotateIndex);
// rotateAndMove(zoomAndCrop(frame, zoom), rotateIndex), the same pixels, in
// one pass: only the region the zoom keeps is resampled, straight into the
// turned size. The frame itself when neither changes it; else a buffer from
// `pool` when one is given.
cv::Mat fullSizePicture(const cv::Mat& frame, float zoom, int64_t rotateIndex, FramePool* pool = nullptr);

// --- picture-in-picture merge (recorded picture only) ----------------------
// Where the inset's bottom-left corner goes (y-up) for a corner code; any
// code outside 1..4 is the bottom left. No margin.
Point pipInsetOrigin(int64_t pipPos, Size mainSize, Size insetSize);
// A new picture (from `pool` when given): `main` with `inset` drawn over it
// at its corner (the part of the inset outside the main picture is cut off).
cv::Mat combinePIP(const cv::Mat& main, const cv::Mat& inset, int64_t pipPos, FramePool* pool = nullptr);

// --- display scale ----------------------------------------------------------
struct DisplayGeometry {
    float scale = 1;                // s, single precision
    double dispW = 0, dispH = 0;    // extent of the scaled picture
    int bitmapW = 0, bitmapH = 0;   // pixels of the displayed bitmap
    Rect rectRenderStream;          // where the picture lies in the preview (y-up)
};
// Fit: s = min(clipW / Wi, clipH / Hi) in float; any other scale: 1.
DisplayGeometry displayGeometry(int64_t previewScale, int clipW, int clipH, int Wi, int Hi);
// A split-screen pane's fit: each quotient of the (fractional) clip size by
// the turned picture's size in double, rounded to float; any other scale: 1.
DisplayGeometry paneDisplayGeometry(int64_t previewScale, double clipW, double clipH, int Wr, int Hr);
// A picture shown at a size its view decides (the inset): that size exactly.
DisplayGeometry fixedDisplayGeometry(cv::Size shown);
cv::Mat scaleForDisplay(const cv::Mat& picture, const DisplayGeometry& geometry);

// --- the preview in one step ---------------------------------------------------
// Buffers the one-step preview keeps from frame to frame (render thread only).
struct DisplayBuffers {
    cv::Mat boxed;  // the kept region averaged over whole blocks of pixels
    // Finished pictures: one on screen, one on its way there, one being made.
    // A picture still held by a viewer is not written again.
    FramePool shown{3};
};
// The picture zoomAndCrop, rotateAndMove and scaleForDisplay would show, made
// in one step: the region of the frame that zoom and crop keep is resampled
// once, straight to `shown` (the turned size), turned by exact pixel moves as
// it is made. A region many times the size shown is first averaged over whole
// blocks of pixels, so the resample never skips pixels. Where the map only
// swaps or mirrors axes, pixels are copied as they are.
cv::Mat displayPicture(const cv::Mat& frame, float zoom, int64_t rotateIndex, cv::Size shown, DisplayBuffers& buffers);
// Whether displayPicture of a frame of this size can read it a few rows at a
// time, going down it (the ways it takes other than an exact copy and a
// resample of the frame itself between its pixels).
bool displayReadsRows(cv::Size frame, float zoom, int64_t rotateIndex, cv::Size shown);
// The same picture from rows made on demand; empty when displayReadsRows
// is false or a row cannot be had.
cv::Mat displayPicture(Resample::Rows& frame, float zoom, int64_t rotateIndex, cv::Size shown, DisplayBuffers& buffers);

// --- placing the document in the preview -----------------------------------
// Scroll target after a first render (y-up clip-view origin): (0, 0) under
// fit; under 1:1 the offset that opens a larger picture at its centre.
Point firstRenderScrollTarget(int64_t previewScale, Size image, int clipW, int clipH);
// The clip view's frame for a document: a document smaller than the visible
// area is shifted to its middle (x >= 0, y <= 0 in the design's terms).
Rect clipViewFrameForDocument(Size doc, Size clip);
// The same placement seen from Qt: the document's top-left inside the viewport.
QPointF documentOriginInViewport(Size doc, Size clip);
// A y-up scroll point as Qt scroll-bar values (top-left).
QPointF scrollValuesForTarget(Point target, Size doc, Size clip);

// --- recording ---------------------------------------------------------------
// The recorded frame's size: the selected format, exchanged when the camera
// is turned in software and the rotation is 90 or 270 degrees.
cv::Size recordingOutputSize(int formatW, int formatH, bool softwareRotate, int64_t rotateIndex);
// Renders `picture` into `buffer` with both origins at the bottom left, as
// drawing into a pixel buffer does; what the picture does not cover is black.
void renderIntoBuffer(const cv::Mat& picture, cv::Mat& buffer);
// The same for a recording's pictures, except that a picture of another size
// than the buffer (its padding row and column aside: a camera that changed
// its resolution during the recording) is scaled to fit, centred, not cut.
void renderFittedIntoBuffer(const cv::Mat& picture, cv::Mat& buffer);

// --- the whole render block ---------------------------------------------------
struct Params {
    int formatW = 0, formatH = 0;  // the selected format (frames of another size, or all frames
                                   // while none is chosen, are dropped)
    bool anySize = false;          // a still or an inset: no format to match
    int64_t rotateIndex = 0;
    int64_t previewStatus = PreviewScale_Fit;
    float zoom = 1.0f;
    bool freeze = false;
    double clipW = 0, clipH = 0;   // the visible area; the first-render check compares whole numbers
    bool paneFit = false;          // the split-screen pane's fit rule
    cv::Size displaySize;          // when set, the picture is shown at exactly this size
    bool pipOn = false;
    bool merge = false;  // merge switch is 1
    int64_t pipPos = PIPPos_BottomLeft;
    cv::Mat pipResized;  // the inset scaled for merging; may be empty
    bool fullSize = false;  // a recording or snapshot wants the full-size turned picture too
};

// What persists from one frame to the next.
struct State {
    cv::Mat stream;  // the newest unfrozen frame
    DisplayBuffers buffers;
    // The full-size pictures: the newest kept by the view, one being written, one being made.
    FramePool fullSize{3};
    int64_t rotateBackup = -1;
    int clipWBackup = 0, clipHBackup = 0;
    int64_t previewBackup = -1;
    bool firstRender = false;  // the next render does the first-render work
};

struct Result {
    cv::Mat rotateMove;  // final orientation, full resolution (only with Params::fullSize)
    cv::Mat combinePIP;  // what recordings write (only with Params::fullSize)
    cv::Mat disp;        // what the preview shows
    DisplayGeometry geometry;
};

enum class Outcome { Rendered, DroppedWrongSize, NothingToShow };

// The picture a recording writes of `frame` (the kept frame while frozen) as
// renderFrame's combinePIP with fullSize, without the checks or the display:
// for a frame a recording takes that is never shown. From `pool` when given.
cv::Mat recordingPicture(const cv::Mat& frame, const Params& params, FramePool* pool = nullptr);
// Whether that picture is the frame itself: nothing zoomed, turned or merged.
bool recordsFrameAsItIs(const Params& params);

// The display scale the parameters ask for, for a turned picture of Wr x Hr.
DisplayGeometry displayGeometryFor(const Params& params, int Wr, int Hr);

// Whether the block takes this frame: one of the chosen format's size (any
// size for a still or an inset); any other is dropped.
bool acceptsFrame(const cv::Mat& frame, const Params& params);
// The same for a frame of this size.
bool acceptsSize(cv::Size size, const Params& params);

// The first-render checks of a frame the block takes: the backups follow the
// parameters, and a change of one asks for the first-render work.
void noteFirstRenderChecks(const Params& params, State& state);

// One pass of the render block over one frame taken from the slot.
Outcome renderFrame(const cv::Mat& frame, const Params& params, State& state, Result& result);

}  // namespace RenderChain
