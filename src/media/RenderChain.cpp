// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/RenderChain.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "media/Resample.h"
#include "av/FramePool.h"

namespace RenderChain {
namespace {

// The one edge between the design's y-up geometry and OpenCV's pixel rows: a
// y-up forward map from a picture of height srcH to one of height dstH, as
// an OpenCV forward matrix on pixel indexes (pixel centres at +0.5).
cv::Matx23d toPixelIndexMatrix(const AffineYUp& f, double srcH, double dstH) {
    const double ma = f.a * 0.5 + f.b * (srcH - 0.5) + f.tx - 0.5;
    const double mb = dstH - f.c * 0.5 - f.d * (srcH - 0.5) - f.ty - 0.5;
    return {f.a, -f.b, ma, -f.c, f.d, mb};
}

bool near(double v, double target) { return std::abs(v - target) < 1e-9; }

// Applies a map whose matrix only exchanges or mirrors axes with the
// move that keeps the picture in place: exact pixels, no resampling.
bool applyAxisMap(const cv::Mat& src, const cv::Matx23d& m, cv::Size dstSize, cv::Mat& dst) {
    const double w = src.cols, h = src.rows;
    auto is = [&](double a, double b, double c, double d, double tx, double ty) {
        return near(m(0, 0), a) && near(m(0, 1), b) && near(m(1, 0), c) && near(m(1, 1), d) &&
               near(m(0, 2), tx) && near(m(1, 2), ty);
    };
    if (is(1, 0, 0, 1, 0, 0)) {
        dst = src;
    } else if (is(0, -1, 1, 0, h - 1, 0)) {
        cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
    } else if (is(-1, 0, 0, -1, w - 1, h - 1)) {
        cv::rotate(src, dst, cv::ROTATE_180);
    } else if (is(0, 1, -1, 0, 0, w - 1)) {
        cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
    } else if (is(1, 0, 0, -1, 0, h - 1)) {
        cv::flip(src, dst, 0);
    } else if (is(-1, 0, 0, 1, w - 1, 0)) {
        cv::flip(src, dst, 1);
    } else {
        return false;
    }
    return dst.size() == dstSize;
}

cv::Mat warp(const cv::Mat& src, const AffineYUp& f, cv::Size dstSize) {
    const cv::Matx23d m = toPixelIndexMatrix(f, src.rows, dstSize.height);
    cv::Mat dst;
    if (applyAxisMap(src, m, dstSize, dst)) return dst;
    cv::warpAffine(src, dst, m, dstSize, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return dst;
}

double snap(double v) { return std::abs(v) < 1e-9 ? 0.0 : v; }

// The exact moves of the rotation table, on pixels.
Resample::Turn turnOf(int64_t rotateIndex) {
    switch (rotateIndex) {
    case RotateIndex_90: return Resample::Turn::Cw90;
    case RotateIndex_180: return Resample::Turn::Half;
    case RotateIndex_270: return Resample::Turn::Ccw90;
    case RotateIndex_Flip: return Resample::Turn::Flip;
    case RotateIndex_Mirror: return Resample::Turn::Mirror;
    default: return Resample::Turn::None;
    }
}

// The zoom's map: scale about the origin, then shift the crop's corner to the origin.
AffineYUp zoomTransform(int W, int H, float zoom) {
    const Rect crop = zoomCropRect(W, H, zoom);
    AffineYUp f;
    f.a = f.d = static_cast<double>(zoom);
    f.tx = -crop.origin.x;
    f.ty = -crop.origin.y;
    return f;
}

// A buffer from the pool when there is one and it can give one.
cv::Mat taken(FramePool* pool, cv::Size size, int type) {
    cv::Mat m = pool ? pool->take(size, type) : cv::Mat();
    return m.empty() ? cv::Mat(size, type) : m;
}

}  // namespace

Rect zoomCropRect(int W, int H, float zoom) {
    const double z = static_cast<double>(zoom);
    const double wz = W * z, hz = H * z;
    const int32_t dx = static_cast<int32_t>(wz - W);
    const int32_t dy = static_cast<int32_t>(hz - H);
    return makeRect(dx / 2, dy / 2, W, H);
}

cv::Mat zoomAndCrop(const cv::Mat& frame, float zoom) {
    if (!(zoom > 1.0f) || frame.empty()) return frame;
    return warp(frame, zoomTransform(frame.cols, frame.rows, zoom), cv::Size(frame.cols, frame.rows));
}

AffineYUp rotateMoveTransform(int64_t rotateIndex, int W, int H) {
    AffineYUp f;
    auto rotation = [&](double radians) {
        const double c = snap(std::cos(radians)), s = snap(std::sin(radians));
        f.a = c;
        f.b = -s;
        f.c = s;
        f.d = c;
    };
    switch (rotateIndex) {
    case RotateIndex_90: rotation(4.71238898038469); f.tx = 0; f.ty = W; break;
    case RotateIndex_180: rotation(3.141592653589793); f.tx = W; f.ty = H; break;
    case RotateIndex_270: rotation(1.5707963267948966); f.tx = H; f.ty = 0; break;
    case RotateIndex_Flip: f.a = 1; f.d = -1; f.tx = 0; f.ty = H; break;
    case RotateIndex_Mirror: f.a = -1; f.d = 1; f.tx = W; f.ty = 0; break;
    default: break;
    }
    return f;
}

Size rotatedSize(int64_t rotateIndex, int W, int H) {
    if (rotateIndex == RotateIndex_90 || rotateIndex == RotateIndex_270) return {double(H), double(W)};
    return {double(W), double(H)};
}

cv::Mat rotateAndMove(const cv::Mat& picture, int64_t rotateIndex) {
    if (picture.empty()) return picture;
    const Size out = rotatedSize(rotateIndex, picture.cols, picture.rows);
    return warp(picture, rotateMoveTransform(rotateIndex, picture.cols, picture.rows),
                cv::Size(int(out.width), int(out.height)));
}

cv::Mat fullSizePicture(const cv::Mat& frame, float zoom, int64_t rotateIndex, FramePool* pool) {
    const Resample::Turn t = turnOf(rotateIndex);
    const bool zoomed = zoom > 1.0f;
    if (frame.empty() || (!zoomed && t == Resample::Turn::None)) return frame;
    const cv::Size size = Resample::exchangesAxes(t) ? cv::Size(frame.rows, frame.cols) : frame.size();
    cv::Mat out = taken(pool, size, frame.type());
    if (!zoomed) {
        Resample::turn(frame, t, out);
        return out;
    }
    // zoomAndCrop's warp takes the forward map and inverts it itself.
    const cv::Matx23d forward = toPixelIndexMatrix(zoomTransform(frame.cols, frame.rows, zoom), frame.rows, frame.rows);
    Resample::scaleAndTurn(frame, Resample::inverseAsWarpAffine(forward), frame.size(), t, out);
    return out;
}

Point pipInsetOrigin(int64_t pipPos, Size m, Size i) {
    switch (pipPos) {
    case PIPPos_UpperLeft: return {0, m.height - i.height};
    case PIPPos_UpperRight: return {m.width - i.width, m.height - i.height};
    case PIPPos_BottomRight: return {m.width - i.width, 0};
    case PIPPos_BottomLeft:
    default: return {0, 0};
    }
}

cv::Mat combinePIP(const cv::Mat& main, const cv::Mat& inset, int64_t pipPos, FramePool* pool) {
    if (main.empty()) return main.clone();
    cv::Mat out = taken(pool, main.size(), main.type());
    main.copyTo(out);
    if (inset.empty()) return out;
    const Point o = pipInsetOrigin(pipPos, {double(main.cols), double(main.rows)},
                                   {double(inset.cols), double(inset.rows)});
    const QRectF r = toTopLeft(makeRect(o.x, o.y, inset.cols, inset.rows), main.rows);
    const cv::Rect target(int(std::lround(r.x())), int(std::lround(r.y())), inset.cols, inset.rows);
    const cv::Rect visible = target & cv::Rect(0, 0, main.cols, main.rows);
    if (visible.empty()) return out;
    inset(cv::Rect(visible.x - target.x, visible.y - target.y, visible.width, visible.height))
        .copyTo(out(visible));
    return out;
}

namespace {
void placeDisplay(DisplayGeometry& g, double clipW, double clipH, int Wi, int Hi) {
    g.dispW = Wi * static_cast<double>(g.scale);
    g.dispH = Hi * static_cast<double>(g.scale);
    // The bitmap covers the extent, rounded out; a float's last bit of
    // excess does not add a column.
    g.bitmapW = std::max(1, static_cast<int>(std::ceil(g.dispW - 1e-3)));
    g.bitmapH = std::max(1, static_cast<int>(std::ceil(g.dispH - 1e-3)));
    const double x = clipW >= g.dispW ? (clipW - g.dispW) * 0.5 : 0.0;
    const double y = clipH >= g.dispH ? (clipH - g.dispH) * 0.5 : 0.0;
    g.rectRenderStream = makeRect(static_cast<float>(x), static_cast<float>(y), g.dispW, g.dispH);
}
}  // namespace

DisplayGeometry displayGeometry(int64_t previewScale, int clipW, int clipH, int Wi, int Hi) {
    DisplayGeometry g;
    if (previewScale == PreviewScale_Fit && Wi > 0 && Hi > 0) {
        g.scale = std::min(static_cast<float>(clipW) / static_cast<float>(Wi),
                           static_cast<float>(clipH) / static_cast<float>(Hi));
    } else {
        g.scale = 1.0f;
    }
    placeDisplay(g, clipW, clipH, Wi, Hi);
    return g;
}

DisplayGeometry paneDisplayGeometry(int64_t previewScale, double clipW, double clipH, int Wr, int Hr) {
    DisplayGeometry g;
    if (previewScale == PreviewScale_Fit && Wr > 0 && Hr > 0)
        g.scale = std::min(static_cast<float>(clipW / Wr), static_cast<float>(clipH / Hr));
    else
        g.scale = 1.0f;
    placeDisplay(g, clipW, clipH, Wr, Hr);
    return g;
}

DisplayGeometry fixedDisplayGeometry(cv::Size shown) {
    DisplayGeometry g;
    g.dispW = shown.width;
    g.dispH = shown.height;
    g.bitmapW = std::max(1, shown.width);
    g.bitmapH = std::max(1, shown.height);
    g.rectRenderStream = makeRect(0, 0, shown.width, shown.height);
    return g;
}

namespace {

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

namespace {

// How displayPicture makes the shown picture of a frame.
struct DisplayPlan {
    enum Kind { Nothing, Exact, BoxResize, Warp } kind = Nothing;
    Resample::Turn t = Resample::Turn::None;
    cv::Size u;      // the shown size before its turn
    cv::Rect roi;    // Exact: the frame's region; BoxResize: the region in the averaged picture
    int n = 1;       // the blocks averaged first
    cv::Rect blocks; // the frame's part made of whole blocks (all of it for n = 1)
    cv::Matx23d m;   // Warp: shown -> source (the averaged picture for n >= 2)
};

DisplayPlan planDisplay(cv::Size frame, float zoom, int64_t rotateIndex, cv::Size shown) {
    DisplayPlan plan;
    if (frame.empty() || shown.width <= 0 || shown.height <= 0) return plan;
    const int W = frame.width, H = frame.height;
    // What zoomAndCrop keeps, in the frame's pixels (top-left origin, pixel edges).
    const double z = zoom > 1.0f ? double(zoom) : 1.0;
    const Rect crop = zoom > 1.0f ? zoomCropRect(W, H, zoom) : makeRect(0, 0, W, H);
    const double rx = crop.origin.x / z;
    const double ry = (H * z - crop.origin.y - H) / z;  // the crop's top row, down from the top
    const double rw = W / z, rh = H / z;
    // The picture before its turn: the shown size with the axes the turn exchanges.
    plan.t = turnOf(rotateIndex);
    const cv::Size u = Resample::exchangesAxes(plan.t) ? cv::Size(shown.height, shown.width) : shown;
    plan.u = u;
    // Frame pixels per shown pixel, on each axis.
    const double kx = rw / u.width, ky = rh / u.height;

    // Exact pixels: a whole-pixel region shown at its own size.
    if (whole(rx) && whole(ry) && whole(kx) && whole(ky) && int(std::lround(kx)) == 1 && int(std::lround(ky)) == 1) {
        const cv::Rect roi(int(std::lround(rx)), int(std::lround(ry)), u.width, u.height);
        if ((roi & cv::Rect(0, 0, W, H)) == roi) {
            plan.kind = DisplayPlan::Exact;
            plan.roi = roi;
            return plan;
        }
    }

    // A region far larger than shown: whole blocks of n x n pixels averaged first.
    const int n = std::max(1, int(std::floor(std::min(kx, ky) + 1e-9)));
    plan.n = n;
    plan.blocks = cv::Rect(0, 0, W, H);
    double ox = rx, oy = ry, sx = kx, sy = ky;  // the region in the averaged picture, its pixels per shown pixel
    if (n >= 2) {
        int x0 = int(std::floor(rx + 1e-9)), y0 = int(std::floor(ry + 1e-9));
        int bw = (int(std::ceil(rx + rw - 1e-9)) - x0 + n - 1) / n, bh = (int(std::ceil(ry + rh - 1e-9)) - y0 + n - 1) / n;
        bw = std::min(bw, W / n);
        bh = std::min(bh, H / n);
        x0 = std::min(x0, W - bw * n);
        y0 = std::min(y0, H - bh * n);
        plan.blocks = cv::Rect(x0, y0, bw * n, bh * n);
        ox = (rx - x0) / n;
        oy = (ry - y0) / n;
        sx = kx / n;
        sy = ky / n;
    }
    const cv::Size averaged(plan.blocks.width / n, plan.blocks.height / n);
    const double ow = sx * u.width, oh = sy * u.height;
    if (whole(ox) && whole(oy) && whole(ow) && whole(oh)) {
        // Whole-pixel region: one resize of it (centres on centres, as the zoom's warp has them),
        // averaged, resized and turned in one pass over the frame.
        const cv::Rect roi(int(std::lround(ox)), int(std::lround(oy)), int(std::lround(ow)), int(std::lround(oh)));
        if ((roi & cv::Rect(0, 0, averaged.width, averaged.height)) == roi) {
            plan.kind = DisplayPlan::BoxResize;
            plan.roi = roi;
            return plan;
        }
    }
    // A region that starts between pixels: the same map as an affine warp (shown -> source), turned as it is made.
    plan.kind = DisplayPlan::Warp;
    plan.m = cv::Matx23d(sx, 0, ox + 0.5 * sx - 0.5, 0, sy, oy + 0.5 * sy - 0.5);
    return plan;
}

}  // namespace

cv::Mat displayPicture(const cv::Mat& frame, float zoom, int64_t rotateIndex, cv::Size shown, DisplayBuffers& b) {
    const DisplayPlan plan = planDisplay(frame.size(), zoom, rotateIndex, shown);
    if (plan.kind == DisplayPlan::Nothing) return {};
    cv::Mat out = b.shown.take(shown, CV_8UC4);
    if (out.empty()) return {};
    switch (plan.kind) {
    case DisplayPlan::Exact: Resample::turn(frame(plan.roi), plan.t, out); break;
    case DisplayPlan::BoxResize:
        Resample::boxResizeAndTurn(frame(plan.blocks), plan.n, plan.roi, plan.u, plan.t, out);
        break;
    case DisplayPlan::Warp:
        if (plan.n >= 2) {
            Resample::boxAverage(frame(plan.blocks), plan.n, b.boxed);
            Resample::scaleAndTurn(b.boxed, plan.m, plan.u, plan.t, out);
        } else {
            Resample::scaleAndTurn(frame, plan.m, plan.u, plan.t, out);
        }
        break;
    case DisplayPlan::Nothing: break;
    }
    return out;
}

namespace {
// The plans the row readers take: those displayPicture's own calls take at
// their fast paths (blocks of up to 16 pixels, a region of 2 x 2 at least).
bool readsRows(const DisplayPlan& plan) {
    if (plan.n > 16) return false;
    if (plan.kind == DisplayPlan::BoxResize) return plan.roi.width >= 2 && plan.roi.height >= 2;
    return plan.kind == DisplayPlan::Warp && plan.n >= 2;
}
}  // namespace

bool displayReadsRows(cv::Size frame, float zoom, int64_t rotateIndex, cv::Size shown) {
    return readsRows(planDisplay(frame, zoom, rotateIndex, shown));
}

cv::Mat displayPicture(Resample::Rows& frame, float zoom, int64_t rotateIndex, cv::Size shown, DisplayBuffers& b) {
    const DisplayPlan plan = planDisplay(frame.size(), zoom, rotateIndex, shown);
    if (!readsRows(plan)) return {};
    cv::Mat out = b.shown.take(shown, CV_8UC4);
    if (out.empty()) return {};
    const cv::Point origin = plan.blocks.tl();
    if (plan.kind == DisplayPlan::BoxResize) {
        if (!Resample::boxResizeAndTurn(frame, origin, plan.n, plan.roi, plan.u, plan.t, out)) return {};
        return out;
    }
    if (!Resample::boxAverage(frame, origin, cv::Size(plan.blocks.width / plan.n, plan.blocks.height / plan.n), plan.n,
                              b.boxed))
        return {};
    Resample::scaleAndTurn(b.boxed, plan.m, plan.u, plan.t, out);
    return out;
}

cv::Mat scaleForDisplay(const cv::Mat& picture, const DisplayGeometry& g) {
    if (picture.empty()) return picture;
    if (g.bitmapW == picture.cols && g.bitmapH == picture.rows) return picture;
    cv::Mat out;
    const bool shrinking = g.bitmapW < picture.cols;
    cv::resize(picture, out, cv::Size(g.bitmapW, g.bitmapH), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

Point firstRenderScrollTarget(int64_t previewScale, Size image, int clipW, int clipH) {
    if (previewScale == PreviewScale_Fit) return {0, 0};
    const double x = image.width >= clipW ? (image.width - clipW) * 0.5 : 0.0;
    const double y = image.height >= clipH ? (image.height - clipH) * 0.5 : 0.0;
    return {x, y};
}

Rect clipViewFrameForDocument(Size doc, Size clip) {
    const double x = doc.width < clip.width ? (clip.width - doc.width) * 0.5 : 0.0;
    const double y = doc.height < clip.height ? (doc.height - clip.height) * 0.5 : 0.0;
    return makeRect(x, y, clip.width, clip.height);
}

QPointF documentOriginInViewport(Size doc, Size clip) {
    // A shorter document sits at the top of the clip view; shifting the clip
    // view down by -y puts it in the middle.
    const Rect frame = clipViewFrameForDocument(doc, clip);
    return {frame.origin.x, -frame.origin.y};
}

QPointF scrollValuesForTarget(Point target, Size doc, Size clip) {
    // The visible rectangle (target, clip) of a y-up document, seen from the top.
    const QRectF visible = toTopLeft(makeRect(target.x, target.y, clip.width, clip.height), doc.height);
    return {std::max(0.0, visible.x()), std::max(0.0, visible.y())};
}

cv::Size recordingOutputSize(int formatW, int formatH, bool softwareRotate, int64_t rotateIndex) {
    if (softwareRotate && (rotateIndex == RotateIndex_90 || rotateIndex == RotateIndex_270))
        return {formatH, formatW};
    return {formatW, formatH};
}

void renderIntoBuffer(const cv::Mat& picture, cv::Mat& buffer) {
    buffer.setTo(cv::Scalar(0, 0, 0, 255));
    if (picture.empty() || buffer.empty()) return;
    // Bottom-left corners together: in rows, the picture's last row on the buffer's.
    const int w = std::min(picture.cols, buffer.cols);
    const int h = std::min(picture.rows, buffer.rows);
    picture(cv::Rect(0, picture.rows - h, w, h)).copyTo(buffer(cv::Rect(0, buffer.rows - h, w, h)));
}

void renderFittedIntoBuffer(const cv::Mat& picture, cv::Mat& buffer) {
    const int padW = buffer.cols - picture.cols, padH = buffer.rows - picture.rows;
    if (picture.empty() || buffer.empty() || ((padW == 0 || padW == 1) && (padH == 0 || padH == 1))) {
        renderIntoBuffer(picture, buffer);
        return;
    }
    buffer.setTo(cv::Scalar(0, 0, 0, 255));
    const double scale = std::min(double(buffer.cols) / picture.cols, double(buffer.rows) / picture.rows);
    const int w = std::clamp(int(std::lround(picture.cols * scale)), 1, buffer.cols);
    const int h = std::clamp(int(std::lround(picture.rows * scale)), 1, buffer.rows);
    cv::Mat into = buffer(cv::Rect((buffer.cols - w) / 2, (buffer.rows - h) / 2, w, h));
    cv::resize(picture, into, into.size(), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
}

DisplayGeometry displayGeometryFor(const Params& p, int Wr, int Hr) {
    if (!p.displaySize.empty()) return fixedDisplayGeometry(p.displaySize);
    if (p.paneFit) return paneDisplayGeometry(p.previewStatus, p.clipW, p.clipH, Wr, Hr);
    return displayGeometry(p.previewStatus, int(p.clipW), int(p.clipH), Wr, Hr);
}

bool acceptsFrame(const cv::Mat& frame, const Params& p) { return acceptsSize(frame.size(), p); }

bool acceptsSize(cv::Size size, const Params& p) {
    // Frames still arriving in the old size after a format change, and every
    // frame while no format is chosen.
    return p.anySize || (size.width == p.formatW && size.height == p.formatH && size.width > 0 && size.height > 0);
}

cv::Mat recordingPicture(const cv::Mat& frame, const Params& p, FramePool* pool) {
    if (frame.empty()) return {};
    const cv::Mat turned = fullSizePicture(frame, p.zoom, p.rotateIndex, pool);
    if (p.pipOn && p.merge && !p.pipResized.empty()) return combinePIP(turned, p.pipResized, p.pipPos, pool);
    return turned;
}

bool recordsFrameAsItIs(const Params& p) {
    return !(p.zoom > 1.0f) && turnOf(p.rotateIndex) == Resample::Turn::None &&
           !(p.pipOn && p.merge && !p.pipResized.empty());
}

void noteFirstRenderChecks(const Params& p, State& s) {
    if (p.rotateIndex != s.rotateBackup) {
        s.rotateBackup = p.rotateIndex;
        s.firstRender = true;
    }
    const int clipW = int(p.clipW), clipH = int(p.clipH);
    if (clipW != s.clipWBackup || clipH != s.clipHBackup) {
        s.clipWBackup = clipW;
        s.clipHBackup = clipH;
        s.firstRender = true;
    }
    if (p.previewStatus != s.previewBackup) {
        s.previewBackup = p.previewStatus;
        s.firstRender = true;
    }
}

Outcome renderFrame(const cv::Mat& frame, const Params& p, State& s, Result& r) {
    if (!acceptsFrame(frame, p)) return Outcome::DroppedWrongSize;
    noteFirstRenderChecks(p, s);

    if (!p.freeze) s.stream = frame;
    if (s.stream.empty()) return Outcome::NothingToShow;

    // The full-size turned picture only while a recording or snapshot wants it.
    r.rotateMove.release();
    r.combinePIP.release();
    if (p.fullSize) {
        r.rotateMove = fullSizePicture(s.stream, p.zoom, s.rotateBackup, &s.fullSize);
        if (p.pipOn && p.merge && !p.pipResized.empty())
            r.combinePIP = combinePIP(r.rotateMove, p.pipResized, p.pipPos, &s.fullSize);
        else
            r.combinePIP = r.rotateMove;  // every stage is a picture of its own, never written again
    }
    const Size turned = rotatedSize(s.rotateBackup, s.stream.cols, s.stream.rows);
    r.geometry = displayGeometryFor(p, int(turned.width), int(turned.height));
    r.disp = displayPicture(s.stream, p.zoom, s.rotateBackup, cv::Size(r.geometry.bitmapW, r.geometry.bitmapH),
                            s.buffers);
    return Outcome::Rendered;
}

}  // namespace RenderChain
