// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/WBSelection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationTools.h"
#include "av/ImageFile.h"
#include "platform/SysLog.h"

namespace {
// The rotate handle's point sits this far above the picture's top edge.
constexpr double kRotateHandleGap = 5;
// The rotate handle's hit square hangs above its point.
constexpr double kRotateHandleBack = 10, kRotateHandleSize = 20;
// A text object's outer box lies this far around its field.
constexpr double kTextFrameMargin = 5;

AnnotationKind kindOf(const WBAnnotationObject& o) { return kindOfObjType(o.nObjType, AnnotationCodeSet::Whiteboard); }
AnnotationKind kindOf(const MyWBSelectObj& r) { return kindOfObjType(r.nObjType, AnnotationCodeSet::Whiteboard); }

// The defining points a move follows: four for pens, boxes and pictures,
// three for triangles, two for lines; none otherwise (text uses its outer points).
int movedApexes(AnnotationKind k) {
    if (isPenKind(k) && k != AnnotationKind::DisappearInk) return 4;
    if (isBoxKind(k) || k == AnnotationKind::Image) return 4;
    if (isTriangleKind(k)) return 3;
    if (isLineKind(k)) return 2;
    return 0;
}

// A rectangle with its corners ordered, for a containment test.
Rect ordered(const Rect& r) {
    // Dragging a box corner past its opposite leaves a negative width or height; the smaller edge
    // as origin and the absolute size cover the same area. Edges at 50 and 30 become origin 30,
    // width 20.
    return makeRect(std::min(r.minX(), r.maxX()), std::min(r.minY(), r.maxY()), std::abs(r.size.width),
                    std::abs(r.size.height));
}

// Outer points from the bounding box of the first n apexes (single precision).
void outerFromApexes(WBAnnotationObject& o, int n) {
    // Apex 1 seeds both extremes, which is why the loop starts at 2. Points (10,10), (50,10) and
    // (30,40) give a box at (10,10), 40 wide and 30 high.
    float minX = float(o.pt_Apex1.x), maxX = minX, minY = float(o.pt_Apex1.y), maxY = minY;
    for (int k = 2; k <= n; ++k) {
        minX = std::min(minX, float(o.apex(k).x));
        maxX = std::max(maxX, float(o.apex(k).x));
        minY = std::min(minY, float(o.apex(k).y));
        maxY = std::max(maxY, float(o.apex(k).y));
    }
    o.setOuterBox(makeRect(minX, minY, maxX - minX, maxY - minY));
}

void outerFromApexes4(WBAnnotationObject& o) {
    // Copied one to one, not sorted, so outer point k matches apex k even when a box is turned
    // inside out.
    for (int k = 1; k <= 4; ++k) o.outer(k) = o.apex(k);
}

// The record's geometry made again from its object; its hit flags stay.
void refreshRecord(MyWBSelectObj& r, const WBAnnotationObject& o) {
    // Built into a copy, because the old record's flags must be read before it is overwritten.
    // wbScaleSelected finds the dragged handle by these flags.
    const auto fresh = makeWBSelectRecord(o, r.indexOfWBObjs);
    MyWBSelectObj copy = *fresh;
    copy.isPosIn_Obj = r.isPosIn_Obj;
    for (int k = 1; k <= 4; ++k) copy.isPosInApex(k) = r.isPosInApex(k);
    copy.isPosIn_TextField = r.isPosIn_TextField;
    copy.isPosIn_Rotate = r.isPosIn_Rotate;
    if (isPenKind(kindOf(o)))
        for (int k = 1; k <= 4; ++k) {
            copy.apex(k) = o.apex(k);
            copy.rectApex(k) = handleRect(o.apex(k));
        }
    r = copy;
}

std::shared_ptr<WBAnnotationObject> objectOf(const WBObjects& objects, const MyWBSelectObj& r) {
    // An index outside the list gives null, and the list entry itself may be null; callers test
    // the result before use.
    if (r.indexOfWBObjs < 0 || size_t(r.indexOfWBObjs) >= objects.size()) return nullptr;
    return objects[size_t(r.indexOfWBObjs)];
}
}  // namespace

WBSelection wbSelectInBand(const WBObjects& objects, const Rect& band) {
    WBSelection out;
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto& o = objects[i];
        if (!o || o->nObjType == WBObjTypeCode::DisappearInk || o->nObjType == WBObjTypeCode::Reserved) continue;
        bool inside = true;
        // One outer point outside is enough to leave the object out; merely touching or crossing
        // the band does not select it.
        for (int k = 1; k <= 4; ++k) inside = inside && rectContainsPoint(band, o->outer(k));
        if (!inside) continue;
        o->isObjSelected = true;
        // The record holds the list position, so removing or reordering objects makes existing
        // records name the wrong entry.
        out.push_back(makeWBSelectRecord(*o, int64_t(i)));
    }
    return out;
}

int64_t wbPosStatus(const WBSelection& selection, Point p) {
    // The four results gather over all records before one is chosen, so a handle of one object
    // wins over the body of another, whatever their order in the selection.
    bool onBody = false, inText = false, onHandle = false, onRotate = false;
    for (const auto& rp : selection) {
        if (!rp) continue;
        MyWBSelectObj& r = *rp;
        const AnnotationKind kind = kindOf(r);
        r.isPosIn_Obj = rectContainsPoint(ordered(r.rectObjOuter), p);
        if (isBoxKind(kind) || kind == AnnotationKind::Image) {
            for (int k = 1; k <= 4; ++k) r.isPosInApex(k) = rectContainsPoint(r.rectApex(k), p);
            r.isPosIn_Rotate = kind == AnnotationKind::Image && rectContainsPoint(r.rect_ApexRotate, p);
            r.isPosIn_TextField = false;
        } else if (isTriangleKind(kind)) {
            for (int k = 1; k <= 3; ++k) r.isPosInApex(k) = rectContainsPoint(r.rectApex(k), p);
            r.isPosIn_Apex4 = false;
            r.isPosIn_Rotate = false;
            r.isPosIn_TextField = false;
        } else if (isLineKind(kind)) {
            for (int k = 1; k <= 2; ++k) r.isPosInApex(k) = rectContainsPoint(r.rectApex(k), p);
            r.isPosIn_Apex3 = r.isPosIn_Apex4 = false;
            r.isPosIn_TextField = false;
        } else if (kind == AnnotationKind::Text) {
            for (int k = 1; k <= 4; ++k) r.isPosInApex(k) = false;
            r.isPosIn_Rotate = false;
            r.isPosIn_TextField = rectContainsPoint(r.rectTextField, p);
        }
        // For text, the 5-point margin between outer box and field counts as body, the field
        // itself as text.
        if (r.isPosIn_Obj && !r.isPosIn_TextField) onBody = true;
        if (r.isPosIn_Obj && r.isPosIn_TextField) inText = true;
        if (r.isPosIn_Apex1 || r.isPosIn_Apex2 || r.isPosIn_Apex3 || r.isPosIn_Apex4) onHandle = true;
        if (r.isPosIn_Rotate) onRotate = true;
    }
    if (onRotate) return SelectPosStatus_Rotate;
    if (onHandle) return SelectPosStatus_Apex;
    if (inText) return SelectPosStatus_TextField;
    if (onBody) return SelectPosStatus_Object;
    return SelectPosStatus_None;
}

void wbCalcOffsets(WBAnnotationObject& o, Point p) {
    const AnnotationKind kind = kindOf(o);
    auto store = [&](int k, Point d) {
        // Offsets are whole numbers cut toward zero: a press at 60 on points 10.2 and 50.6 stores
        // 49 and 9. A move to 60 then gives 11 and 51, so the points end up a whole distance
        // apart.
        const int32_t x = int32_t(std::trunc(p.x - d.x)), y = int32_t(std::trunc(p.y - d.y));
        switch (k) {
        case 1: o.nOffset_Apex1_x = x, o.nOffset_Apex1_y = y; break;
        case 2: o.nOffset_Apex2_x = x, o.nOffset_Apex2_y = y; break;
        case 3: o.nOffset_Apex3_x = x, o.nOffset_Apex3_y = y; break;
        default: o.nOffset_Apex4_x = x, o.nOffset_Apex4_y = y; break;
        }
    };
    if (kind == AnnotationKind::Text) {
        for (int k = 1; k <= 4; ++k) store(k, o.outer(k));
        return;
    }
    for (int k = 1; k <= movedApexes(kind); ++k) store(k, o.apex(k));
}

namespace {
// Undoes what wbCalcOffsets stored, so that call must come first for the same object; otherwise
// the offsets of an earlier press place the points.
Point offsetPoint(const WBAnnotationObject& o, int k, Point p) {
    switch (k) {
    case 1: return {p.x - o.nOffset_Apex1_x, p.y - o.nOffset_Apex1_y};
    case 2: return {p.x - o.nOffset_Apex2_x, p.y - o.nOffset_Apex2_y};
    case 3: return {p.x - o.nOffset_Apex3_x, p.y - o.nOffset_Apex3_y};
    default: return {p.x - o.nOffset_Apex4_x, p.y - o.nOffset_Apex4_y};
    }
}
}  // namespace

void wbMoveByOffsets(WBAnnotationObject& o, MyWBSelectObj& record, Point p) {
    const AnnotationKind kind = kindOf(o);
    if (kind == AnnotationKind::Text) {
        for (int k = 1; k <= 4; ++k) o.outer(k) = offsetPoint(o, k, p);
        // The field keeps its size; its origin lies 5 points inside outer point 1.
        o.rect_textFieldObj.origin = {o.pt_Outer1.x + kTextFrameMargin, o.pt_Outer1.y + kTextFrameMargin};
    } else if (isPenKind(kind) && kind != AnnotationKind::DisappearInk) {
        // Saved before the loop overwrites apex 1, since the pen step below is measured from the
        // old position.
        const Point old1 = o.pt_Apex1;
        for (int k = 1; k <= 4; ++k) o.apex(k) = offsetPoint(o, k, p);
        outerFromApexes4(o);
        // A whole-point step keeps the pen points integral.
        const int32_t dx = int32_t(std::trunc(p.x)) - (o.nOffset_Apex1_x + int32_t(std::trunc(old1.x)));
        const int32_t dy = int32_t(std::trunc(p.y)) - (o.nOffset_Apex1_y + int32_t(std::trunc(old1.y)));
        // With apex 1 at 100, offset 5 and p.x 112.4 the frame goes to 107.4 and the ink moves 7.
        // At p.x 113 the step is 113 - (5 + 107) = 1 and the frame is at 108: the ink has moved 8
        // in all, so fractions do not add up.
        for (auto& pt : o.arrayPenObjs) {
            pt.x += dx;
            pt.y += dy;
        }
    } else if (isBoxKind(kind) || kind == AnnotationKind::Image) {
        for (int k = 1; k <= 4; ++k) o.apex(k) = offsetPoint(o, k, p);
        outerFromApexes4(o);
        if (kind == AnnotationKind::Image) wbPlaceRotatePoint(o);
    } else if (isTriangleKind(kind) || isLineKind(kind)) {
        const int n = movedApexes(kind);
        for (int k = 1; k <= n; ++k) o.apex(k) = offsetPoint(o, k, p);
        // The outer points come from the extremes of the n moved apexes, so this must follow the
        // move.
        outerFromApexes(o, n);
    } else {
        return;
    }
    refreshRecord(record, o);
}

void wbPlaceRotatePoint(WBAnnotationObject& o) {
    // The y terms reduce to apex 2, the top left corner, plus the gap. Apexes 1 (100,100), 2
    // (100,250) and 4 (300,100) put the point at (200,255).
    o.pt_ApexRotate = {o.pt_Apex1.x + (o.pt_Apex4.x - o.pt_Apex1.x) * 0.5,
                       o.pt_Apex1.y + (o.pt_Apex2.y - o.pt_Apex1.y) + kRotateHandleGap};
}

namespace {
// Whether a picture's corner k may go to P: the picture keeps its minimum.
bool pictureCornerAllowed(const WBAnnotationObject& o, int k, Point p) {
    // Each corner is measured against the opposite one with a fixed sign, so a drag cannot flip
    // the picture. With corner 3 at (300,250), corner 1 may go to (190,120), leaving 110 by 130,
    // but not to (210,120), which leaves a width of 90.
    const Point a1 = o.pt_Apex1, a2 = o.pt_Apex2, a3 = o.pt_Apex3, a4 = o.pt_Apex4;
    switch (k) {
    case 1: return a3.x - p.x >= kWBPictureMinimum && a3.y - p.y >= kWBPictureMinimum;
    case 2: return a4.x - p.x >= kWBPictureMinimum && p.y - a4.y >= kWBPictureMinimum;
    case 3: return p.x - a1.x >= kWBPictureMinimum && p.y - a1.y >= kWBPictureMinimum;
    default: return p.x - a2.x >= kWBPictureMinimum && a2.y - p.y >= kWBPictureMinimum;
    }
}
}  // namespace

bool wbScaleSelected(const WBObjects& objects, const WBSelection& selection, Point p) {
    for (const auto& rp : selection) {
        if (!rp) continue;
        MyWBSelectObj& r = *rp;
        // Relies on the flags from the last wbPosStatus call; only the first record with one is
        // scaled.
        if (!(r.isPosIn_Apex1 || r.isPosIn_Apex2 || r.isPosIn_Apex3 || r.isPosIn_Apex4)) continue;
        const auto op = objectOf(objects, r);
        if (!op) return false;
        WBAnnotationObject& o = *op;
        const AnnotationKind kind = kindOf(o);
        if (isBoxKind(kind) || kind == AnnotationKind::Image) {
            for (int k = 1; k <= 4; ++k) {
                if (!r.isPosInApex(k)) continue;
                // A refused corner stays where it was on both axes; the step is dropped, not
                // clamped to the minimum.
                if (kind == AnnotationKind::Image && !pictureCornerAllowed(o, k, p)) continue;
                scaleBoxCorner(o, k, p);
                if (kind == AnnotationKind::Image) wbPlaceRotatePoint(o);
            }
            outerFromApexes4(o);
            if (kind == AnnotationKind::Image)
                o.rect_imageViewObj = makeRect(o.pt_Outer1.x, o.pt_Outer1.y, o.pt_Outer3.x - o.pt_Outer1.x,
                                               o.pt_Outer3.y - o.pt_Outer1.y);
        } else if (isTriangleKind(kind) || isLineKind(kind)) {
            // The dragged vertex goes to p itself with no minimum size, so it may cross the
            // others; the box is then taken afresh from the extremes.
            const int n = handleCount(kind);
            for (int k = 1; k <= n; ++k)
                if (r.isPosInApex(k)) o.apex(k) = p;
            outerFromApexes(o, n);
        }
        if ((isShapeKind(kind)) || kind == AnnotationKind::Image) {
            // The record is patched in place and its hit flags are left alone, so the next step
            // finds the same handle.
            for (int k = 1; k <= 4; ++k) {
                r.outer(k) = o.outer(k);
                r.apex(k) = o.apex(k);
                r.rectApex(k) = handleRect(o.apex(k));
            }
            // As scaled: a shape turned inside out keeps its signed size here.
            r.rectObjOuter = makeRect(o.pt_Outer1.x, o.pt_Outer1.y, o.pt_Outer3.x - o.pt_Outer1.x,
                                      o.pt_Outer3.y - o.pt_Outer1.y);
            if (kind == AnnotationKind::Image) {
                r.pt_ApexRotate = o.pt_ApexRotate;
                r.rect_ApexRotate = makeRect(o.pt_ApexRotate.x - kRotateHandleBack, o.pt_ApexRotate.y,
                                             kRotateHandleSize, kRotateHandleSize);
            }
        }
        // Also true when the minimum refused the corner: it tells that a handle was held, not that
        // something changed.
        return true;
    }
    return false;
}

QImage rotatedPictureFile(const QString& path, double degrees) {
    // Read as the picture was inserted, so whatever inserts turns.
    const cv::Mat bgra = readImageFile(path);
    if (bgra.empty()) return {};
    const cv::Point2f centre(float(std::trunc(bgra.cols / 2.0)), float(std::trunc(bgra.rows / 2.0)));
    const cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
    cv::Mat turned;
    // The result keeps the source size, so parts turned beyond the edges are cut off.
    cv::warpAffine(bgra, turned, m, bgra.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
    return imageFromBGRA(turned);
}

WBRotateResult wbRotateSelected(const WBObjects& objects, const WBSelection& selection, Point p) {
    for (const auto& rp : selection) {
        if (!rp || rp->nObjType != WBObjTypeCode::Image || !rp->isPosIn_Rotate) continue;
        const auto o = objectOf(objects, *rp);
        if (!o) return {};
        // One degree per point of horizontal distance: a handle at 200 and a pointer at 170.6 give
        // 29, and a pointer to the right gives a negative, clockwise angle. The rotate point is
        // not moved here, so the angle is absolute and does not add to the previous one.
        o->fDegrees = std::trunc(o->pt_ApexRotate.x - p.x);
        // Each step turns the file's pixels, not the last result, so blur from resampling does not
        // build up.
        QImage turned = rotatedPictureFile(o->stringOfFile, o->fDegrees);
        if (turned.isNull()) SysLog(QString("<* Cannot read the picture again: %1 *>").arg(o->stringOfFile));
        // After a failed read the picture is set but the image is null; both are null when no
        // record applied.
        return {o, turned};
    }
    return {};
}
