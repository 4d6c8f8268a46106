// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationRemap.h"

#include <cmath>

#include "annotation/AnnotationCodes.h"
#include "platform/SysLog.h"

namespace {
// Carries annotation points from the picture geometry they were recorded in to another one, and
// separately rescales them to a new view size. remapToRotate0 removes the centring offset and the
// rotation and leaves the result in the PrevDisp fields; remapRotate0ToTarget starts from those
// fields, applies the new rotation, scale and offset, and writes the view points. The two must run
// in that order, because the second also reads the stored picture size as the rotate-0 size that
// the first leaves behind. Shape points are doubles, while pen points are integers and lose their
// fraction when scaled.
constexpr int kScaleFit = 0;

int apexCount(AnnotationKind kind) { return handleCount(kind); }

// Point of a picture of w x h under rotation r, into rotate-0 space (C), or
// the inverse (D).
template <class T>
void toRotate0(T& x, T& y, int r, T w, T h) {
    // Copies are needed because some cases overwrite x before y is computed from it.
    const T ox = x, oy = y;
    switch (r) {
    // Here w and h are the size before the turn. In a 200 x 100 picture, (30, 20) becomes (80,
    // 30), which lies in a 100 x 200 picture.
    case 1: x = h - oy; y = ox; break;
    case 2: x = w - ox; y = h - oy; break;
    case 3: x = oy; y = w - ox; break;
    // Cases 4 and 5 mirror one axis and are their own inverse, as is the half turn in case 2. Any
    // other value leaves the point as it is.
    case 4: y = h - oy; break;
    case 5: x = w - ox; break;
    default: break;
    }
}
template <class T>
void fromRotate0(T& x, T& y, int r, T w, T h) {
    const T ox = x, oy = y;
    switch (r) {
    // Here w and h are the rotate-0 size. With 100 x 200, (80, 30) goes back to (30, 20), undoing
    // the example in toRotate0.
    case 1: x = oy; y = w - ox; break;
    case 2: x = w - ox; y = h - oy; break;
    case 3: x = h - oy; y = ox; break;
    case 4: y = h - oy; break;
    case 5: x = w - ox; break;
    default: break;
    }
}
}  // namespace

// For a clip view 100 wide and a picture 103 wide, fit gives x = -1, while the other scales give
// 0.
CentringOffset centringOffset(int clipW, int clipH, int W, int H, int S) {
    if (S == kScaleFit) return {(clipW - W) / 2, (clipH - H) / 2};
    return {clipW > W ? (clipW - W) / 2 : 0, clipH > H ? (clipH - H) / 2 : 0};
}

namespace {
// An object recorded while no picture was shown has no picture to be
// relative to: its picture-space points are its view points, kept as they are.
bool recordedWithoutPicture(const AnnotationObject& o) { return o.nWidth_PreviewDisp == 0 || o.nHeight_PreviewDisp == 0; }

void keepViewPoints(AnnotationObject& o, AnnotationKind kind, bool toPrevDisp) {
    if (isShapeKind(kind)) {
        for (int k = 1; k <= handleCount(kind); ++k) {
            if (toPrevDisp)
                o.apexPrevDisp(k) = o.apex(k);
            else
                o.apex(k) = o.apexPrevDisp(k);
        }
    } else if (isPenKind(kind)) {
        if (toPrevDisp)
            o.arrayPenObjs_PrevDisp = o.arrayPenObjs;
        else
            o.arrayPenObjs = o.arrayPenObjs_PrevDisp;
    }
}
}  // namespace

void remapToRotate0(AnnotationObject& o) {
    const AnnotationKind kind = kindOfObjType(o.nObjType);
    // Returns before the size swap, so the zero size survives and remapRotate0ToTarget takes its
    // matching branch.
    if (recordedWithoutPicture(o)) {
        keepViewPoints(o, kind, true);
        SysLogf("< 1-2:Trans. PrevDisp 2 Rotate_0 fromRotate:%d, %dx%d >", o.nRotateIndex, o.nWidth_PreviewDisp,
                o.nHeight_PreviewDisp);
        return;
    }
    const CentringOffset off = centringOffset(o.nWidth_ClipView, o.nHeight_ClipView, o.nWidth_PreviewDisp,
                                              o.nHeight_PreviewDisp, o.nPreviewStatus);
    if (isShapeKind(kind)) {
        for (int k = 1; k <= apexCount(kind); ++k)
            o.apexPrevDisp(k) = {o.apex(k).x - off.x, o.apex(k).y - off.y};
    } else if (isPenKind(kind)) {
        o.arrayPenObjs_PrevDisp.clear();
        for (const auto& p : o.arrayPenObjs) o.arrayPenObjs_PrevDisp.push_back({p.x - off.x, p.y - off.y});
    }
    SysLogf("< 1-2:Trans. PrevDisp 2 Rotate_0 fromRotate:%d, %dx%d >", o.nRotateIndex, o.nWidth_PreviewDisp,
           o.nHeight_PreviewDisp);
    const int r = o.nRotateIndex;
    const int w = o.nWidth_PreviewDisp, h = o.nHeight_PreviewDisp;
    if (isShapeKind(kind)) {
        for (int k = 1; k <= apexCount(kind); ++k) {
            Point& p = o.apexPrevDisp(k);
            toRotate0<double>(p.x, p.y, r, w, h);
        }
    } else if (isPenKind(kind)) {
        for (auto& p : o.arrayPenObjs_PrevDisp) toRotate0<int32_t>(p.x, p.y, r, w, h);
    }
    // A quarter turn exchanges the sides, so the stored size now describes the rotate-0 picture.
    // This must come after the points are turned, which need the old size.
    if (r == 1 || r == 3) std::swap(o.nWidth_PreviewDisp, o.nHeight_PreviewDisp);
}

void remapRotate0ToTarget(AnnotationObject& o, int W, int H, int R, int S, int clipW, int clipH) {
    const AnnotationKind kind = kindOfObjType(o.nObjType);
    o.nRotateIndex = R;
    if (recordedWithoutPicture(o)) {
        // Must run before the new size is stored. Once that size is nonzero, later remaps treat
        // the object as having a picture.
        keepViewPoints(o, kind, false);
        o.nWidth_PreviewDisp = W;
        o.nHeight_PreviewDisp = H;
        o.nWidth_ClipView = clipW;
        o.nHeight_ClipView = clipH;
        o.nPreviewStatus = S;
        return;
    }
    const int wp = o.nWidth_PreviewDisp, hp = o.nHeight_PreviewDisp;
    if (isShapeKind(kind)) {
        for (int k = 1; k <= apexCount(kind); ++k) {
            Point& p = o.apexPrevDisp(k);
            fromRotate0<double>(p.x, p.y, R, wp, hp);
        }
    } else if (isPenKind(kind)) {
        for (auto& p : o.arrayPenObjs_PrevDisp) fromRotate0<int32_t>(p.x, p.y, R, wp, hp);
    }
    // Brings the stored size in line with the turned points, so that the scale factors below
    // divide width by width and height by height.
    if (R == 1 || R == 3) std::swap(o.nWidth_PreviewDisp, o.nHeight_PreviewDisp);

    // Scale to the target size.
    const int tw = o.nWidth_PreviewDisp, th = o.nHeight_PreviewDisp;
    {
        // Neither divisor is 0, because a zero side took the early return above. A target of 300
        // over a stored 200 gives 1.5.
        const float sx = static_cast<float>(W) / static_cast<float>(tw);
        const float sy = static_cast<float>(H) / static_cast<float>(th);
        if (isShapeKind(kind)) {
            for (int k = 1; k <= apexCount(kind); ++k) {
                Point& p = o.apexPrevDisp(k);
                p.x *= static_cast<double>(sx);
                p.y *= static_cast<double>(sy);
            }
        } else if (isPenKind(kind)) {
            for (auto& p : o.arrayPenObjs_PrevDisp) {
                // The cast truncates toward zero: 7 scaled by 1.5 is 10.5 and becomes 10.
                p.x = static_cast<int32_t>(static_cast<float>(p.x) * sx);
                p.y = static_cast<int32_t>(static_cast<float>(p.y) * sy);
            }
        }
    }
    o.nWidth_PreviewDisp = W;
    o.nHeight_PreviewDisp = H;

    // Computed from the target geometry, not from the one the object was recorded in.
    const CentringOffset off = centringOffset(clipW, clipH, W, H, S);
    if (isShapeKind(kind)) {
        for (int k = 1; k <= apexCount(kind); ++k)
            o.apex(k) = {o.apexPrevDisp(k).x + off.x, o.apexPrevDisp(k).y + off.y};
    } else if (isPenKind(kind)) {
        o.arrayPenObjs.clear();
        for (const auto& p : o.arrayPenObjs_PrevDisp) o.arrayPenObjs.push_back({p.x + off.x, p.y + off.y});
    }
    o.nWidth_ClipView = clipW;
    o.nHeight_ClipView = clipH;
    o.nPreviewStatus = S;
}

void rescaleToViewSize(AnnotationObject& o, int W, int H) {
    const AnnotationKind kind = kindOfObjType(o.nObjType);
    // With no stored view size there is nothing to scale from; the points stay and the size is
    // just recorded for the next call.
    if (o.nWidth_CurrentView != 0 && o.nHeight_CurrentView != 0) {
        const float sx = static_cast<float>(W) / static_cast<float>(o.nWidth_CurrentView);
        const float sy = static_cast<float>(H) / static_cast<float>(o.nHeight_CurrentView);
        if (isShapeKind(kind)) {
            for (int k = 1; k <= handleCount(kind); ++k) {
                o.apex(k).x *= static_cast<double>(sx);
                o.apex(k).y *= static_cast<double>(sy);
            }
        } else if (isPenKind(kind)) {
            for (auto& p : o.arrayPenObjs) {
                p.x = static_cast<int32_t>(static_cast<float>(p.x) * sx);
                p.y = static_cast<int32_t>(static_cast<float>(p.y) * sy);
            }
        }
    }
    o.nWidth_CurrentView = W;
    o.nHeight_CurrentView = H;
}
