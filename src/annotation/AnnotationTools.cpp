// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationTools.h"

#include <algorithm>
#include <cmath>

#include "annotation/AnnotationGeometry.h"

// Holds the logic behind the annotation tools: fading ink, hovering, selecting, moving, scaling
// and erasing. Nothing is kept here between calls; the functions read and set flags and points on
// the shared objects, so one call prepares the next. Hovering sets the handle flags that scaling
// reads, and the eraser marks objects before removing them. Hit tests use the stored bounding box,
// while moving and scaling change only the points, so the box must be stored anew before the next
// test. For ink, the starting alpha divided by the fade row's tick count is the loss per tick.
void startDisappearInk(AnnotationObject& s, double colourAlpha, int64_t fadeRow) {
    s.fDisappearInk_AlphaValue = static_cast<float>(colourAlpha);
    s.fDisappearInk_AlphaInterval =
        static_cast<float>(static_cast<double>(s.fDisappearInk_AlphaValue) / DisappearInkTicks(fadeRow));
}

namespace {
template <class List>
List fadeList(const List& strokes, const AnnotationObject* beingDrawn) {
    List kept;
    kept.reserve(strokes.size());
    for (const auto& s : strokes) {
        if (!s) continue;
        // The stroke still being drawn keeps its alpha and stays in the list, so fading starts
        // only once it is finished.
        if (s.get() != beingDrawn) {
            float a = s->fDisappearInk_AlphaValue - s->fDisappearInk_AlphaInterval;
            if (a <= 0.0f) a = 0.0f;
            s->fDisappearInk_AlphaValue = a;
            // A stroke that reaches 0 is left out of the returned list. The input list keeps its
            // entries, but their shared objects have the new alpha. From 1.0 with an interval of
            // 0.25, a stroke goes on the fourth call.
            if (a <= 0.0f) continue;
        }
        kept.push_back(s);
    }
    return kept;
}
}  // namespace

AnnotationList fadeDisappearInk(const AnnotationList& strokes, const AnnotationObject* beingDrawn) {
    return fadeList(strokes, beingDrawn);
}

std::vector<std::shared_ptr<WBAnnotationObject>> fadeDisappearInk(
    const std::vector<std::shared_ptr<WBAnnotationObject>>& strokes, const AnnotationObject* beingDrawn) {
    return fadeList(strokes, beingDrawn);
}

SelectionHover hoverSelectedObjects(const AnnotationList& objects, const AnnotationList& inkStrokes, Point p,
                                    AnnotationCodeSet codes) {
    SelectionHover h;
    for (const auto& o : objects) {
        // Objects that are not selected are skipped with their flags unchanged, so old hover flags
        // can remain on them.
        if (!o || !o->isObjSelected) continue;
        const AnnotationKind kind = kindOfObjType(o->nObjType, codes);
        if (isShapeKind(kind)) {
            o->isPosIn_Obj = rectContainsPoint(o->rectBoundingBox, p);
            // Handles are tested apart from the box, so both flags can be set for one point;
            // selectToolCursor settles which wins.
            for (int k = 1; k <= handleCount(kind); ++k) o->isPosInApex(k) = pointOnHandle(o->apex(k), p);
        } else if (isPenKind(kind)) {
            o->isPosIn_Obj = rectContainsPoint(o->rectBoundingBox, p);
            // Pens have no handles to drag. Clearing all four flags leaves no stale hit behind.
            for (int k = 1; k <= 4; ++k) o->isPosInApex(k) = false;
        } else {
            continue;
        }
        if (o->isPosIn_Obj) h.inObj = true;
        for (int k = 1; k <= handleCount(kind); ++k)
            if (o->isPosInApex(k)) h.apex[k - 1] = true;
    }
    for (const auto& s : inkStrokes) {
        if (!s || !s->isObjSelected || kindOfObjType(s->nObjType, codes) != AnnotationKind::DisappearInk) continue;
        s->isPosIn_Obj = rectContainsPoint(s->rectBoundingBox, p);
        for (int k = 1; k <= 4; ++k) s->isPosInApex(k) = false;
        if (s->isPosIn_Obj) h.inObj = true;
    }
    return h;
}

AnnotationCursor selectToolCursor(bool selectionMade, bool inSelectedObj, bool onHandle) {
    if (!selectionMade) return AnnotationCursor::Crosshair;
    // Checked before the inside test, since a point on a handle may also lie in the box.
    if (onHandle) return AnnotationCursor::Crosshair;
    return inSelectedObj ? AnnotationCursor::OpenHand : AnnotationCursor::Arrow;
}

bool bandEncloses(const Rect& band, const Rect& box) {
    // An empty box is never enclosed, so an object without a stored box cannot be selected by a
    // band. Touching edges count as enclosed.
    if (!(box.size.width > 0 && box.size.height > 0)) return false;
    return band.minX() <= box.minX() && band.minY() <= box.minY() && band.maxX() >= box.maxX() &&
           band.maxY() >= box.maxY();
}

bool selectObjectsInBand(const AnnotationList& objects, const Rect& band) {
    bool any = false;
    for (const auto& o : objects) {
        if (!o) continue;
        // Set both ways: an object outside the band loses an earlier selection.
        o->isObjSelected = bandEncloses(band, o->rectBoundingBox);
        any = any || o->isObjSelected;
    }
    return any;
}

Rect bandRect(Point a, Point c) {
    // Works for a drag in any direction: from (50, 80) to (10, 20) the origin is (10, 20) and the
    // size 40 x 60.
    return makeRect(std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y));
}

long selectNextWithTab(const AnnotationList& objects) {
    const long n = static_cast<long>(objects.size());
    if (n == 0) return -1;
    long last = -1;
    for (long i = 0; i < n; ++i) {
        if (objects[size_t(i)] && objects[size_t(i)]->isObjSelected) {
            last = i;
            objects[size_t(i)]->isObjSelected = false;
        }
    }
    // Continues after the highest selected index, all selections having been cleared. With three
    // objects and 0 and 2 selected, 3 wraps to 0; with none selected, -1 + 1 starts at 0.
    long next = last + 1;
    if (next >= n) next = 0;
    if (objects[size_t(next)]) objects[size_t(next)]->isObjSelected = true;
    return next;
}

bool deselectObjects(const AnnotationList& objects) {
    bool changed = false;
    for (const auto& o : objects) {
        if (o && o->isObjSelected) {
            o->isObjSelected = false;
            changed = true;
        }
    }
    return changed;
}

std::vector<AnnotationSelectMove> selectedMoveEntries(const AnnotationList& objects, const AnnotationList& ink) {
    std::vector<AnnotationSelectMove> entries;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] && objects[i]->isObjSelected)
            entries.push_back({static_cast<int64_t>(i), -1, objects[i], objects[i]});
    for (size_t i = 0; i < ink.size(); ++i)
        if (ink[i] && ink[i]->isObjSelected) entries.push_back({-1, static_cast<int64_t>(i), ink[i], ink[i]});
    return entries;
}

namespace {
std::vector<Point> moveTestPoints(const AnnotationObject& o, AnnotationKind kind) {
    // Pens are tested by the stored box corners instead of every point, so those corners must be
    // current when a move starts.
    if (isPenKind(kind)) return {o.pt_BB1, o.pt_BB2, o.pt_BB3, o.pt_BB4};
    return handlePoints(o, kind);
}
}  // namespace

MoveResult moveSelectedObjects(const std::vector<AnnotationSelectMove>& entries, int dx, int dy, const Rect& bounds,
                               AnnotationCodeSet codes) {
    return moveSelectedObjects(entries, dx, dy, bounds, bounds, codes);
}

MoveResult moveSelectedObjects(const std::vector<AnnotationSelectMove>& entries, int dx, int dy, const Rect& bounds,
                               const Rect& inkBounds, AnnotationCodeSet codes) {
    MoveResult r;
    if (entries.empty()) return r;
    // Checks every entry before any is changed: if one point would leave its bounds, nothing moves
    // and the relative positions are kept.
    for (const auto& e : entries) {
        const AnnotationKind kind = kindOfObjType(e.obj_new->nObjType, codes);
        const Rect& limit = e.indexOfDisappearInkObjIdx >= 0 ? inkBounds : bounds;
        for (Point p : moveTestPoints(*e.obj_new, kind))
            if (!rectContainsPoint(limit, {p.x + dx, p.y + dy})) return r;
    }
    for (const auto& e : entries) {
        AnnotationObject& o = *e.obj_new;
        const AnnotationKind kind = kindOfObjType(o.nObjType, codes);
        if (isShapeKind(kind)) {
            for (int k = 1; k <= handleCount(kind); ++k) {
                o.apex(k).x += dx;
                o.apex(k).y += dy;
            }
        } else if (isPenKind(kind)) {
            for (auto& pt : o.arrayPenObjs) {
                pt.x += dx;
                pt.y += dy;
            }
        }
        if (e.indexOfObjIdx >= 0) r.movedObjects = true;
        if (e.indexOfDisappearInkObjIdx >= 0) r.movedInk = true;
    }
    r.moved = true;
    return r;
}

void scaleBoxCorner(AnnotationObject& o, int k, Point p) {
    switch (k) {
    // Corners 1 and 2 share x, 2 and 3 share y, 3 and 4 share x, 4 and 1 share y. Dragging corner
    // 3 of (0, 0), (0, 10), (20, 10), (20, 0) to (30, 15) moves corner 2 to (0, 15) and corner 4
    // to (30, 0), while corner 1 stays.
    case 1: o.pt_Apex1 = p; o.pt_Apex2.x = p.x; o.pt_Apex4.y = p.y; break;
    case 2: o.pt_Apex2 = p; o.pt_Apex1.x = p.x; o.pt_Apex3.y = p.y; break;
    case 3: o.pt_Apex3 = p; o.pt_Apex2.y = p.y; o.pt_Apex4.x = p.x; break;
    default: o.pt_Apex4 = p; o.pt_Apex1.y = p.y; o.pt_Apex3.x = p.x; break;
    }
}

bool scaleSelectedObject(const AnnotationList& objects, Point p, AnnotationCodeSet codes) {
    for (const auto& op : objects) {
        if (!op || !op->isObjSelected) continue;
        AnnotationObject& o = *op;
        const AnnotationKind kind = kindOfObjType(o.nObjType, codes);
        if (!isShapeKind(kind)) continue;
        // Depends on the flags from the last hover call; without a handle hit the object is passed
        // over.
        if (!(o.isPosIn_Apex1 || o.isPosIn_Apex2 || o.isPosIn_Apex3 || o.isPosIn_Apex4)) continue;
        if (isBoxKind(kind)) {
            for (int k = 1; k <= 4; ++k)
                if (o.isPosInApex(k)) scaleBoxCorner(o, k, p);
        } else {
            for (int k = 1; k <= handleCount(kind); ++k)
                if (o.isPosInApex(k)) o.apex(k) = p;
        }
        // Only the first selected shape with a handle hit is scaled, even if others have one too.
        return true;
    }
    return false;
}

bool markObjectsUnderPointer(const AnnotationList& objects, Point p) {
    bool hit = false;
    for (const auto& o : objects) {
        if (!o) continue;
        // The bounding path is the box rectangle: tested by the half-open rule.
        o->isDrawBoundingBox = o->hasDrawGeometry() && rectContainsPoint(o->rectBoundingBox, p);
        // The flag is assigned before this line, so every object is updated even after the first
        // hit.
        hit = hit || o->isDrawBoundingBox;
    }
    return hit;
}

bool removeMarkedObjects(AnnotationList& objects) {
    const size_t before = objects.size();
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const auto& o) { return o && o->isDrawBoundingBox; }),
                  objects.end());
    return objects.size() != before;
}

bool clearEraserMarks(const AnnotationList& objects) {
    bool cleared = false;
    for (const auto& o : objects) {
        if (!o || !o->isDrawBoundingBox) continue;
        o->isDrawBoundingBox = false;
        cleared = true;
    }
    return cleared;
}
