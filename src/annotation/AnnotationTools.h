// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The maths of the annotation tools, free of any view: disappearing-ink
// fade, selection (hover, rubber band, Tab, move, scale, deselect) and the
// eraser. Lists are the mode's two object lists: shapes and lasting pens,
// and the disappearing-ink strokes.

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "platform/Geometry.h"

#include <atomic>

// ---- Disappearing ink ----
// Start values of a new stroke: opacity = alpha (single precision), loss per
// tick = opacity / DisappearInkTicks(row) divided in double, stored as float.
void startDisappearInk(AnnotationObject& stroke, double colourAlpha, int64_t fadeRow);
// One fade step: each stroke loses its interval in float (0 or less becomes
// exactly 0); returns the strokes still above 0, in order. The stroke being
// drawn (if any) is neither faded nor removed.
AnnotationList fadeDisappearInk(const AnnotationList& strokes, const AnnotationObject* beingDrawn = nullptr);
std::vector<std::shared_ptr<WBAnnotationObject>> fadeDisappearInk(
    const std::vector<std::shared_ptr<WBAnnotationObject>>& strokes, const AnnotationObject* beingDrawn = nullptr);

// The gate of a mode's ink fade. Whatever works on the strokes (the stroke
// under the pen, an edit of the list, a snapshot taking them) pauses the fade
// and resumes it when done; pauses nest, so one that ends never lets the fade
// run under another that still holds. The tick rests the gate once no stroke
// is left, until the next pause ends. Main thread.
class InkFadeGate {
public:
    void pause() {
        ++pauses_;
        open_ = false;
    }
    void resume() {
        if (pauses_ > 0) --pauses_;
        if (pauses_ == 0) open_ = true;
    }
    bool fading() const { return open_ && pauses_ == 0; }
    void rest() { open_ = false; }
    void reset() {
        pauses_ = 0;
        open_ = false;
    }
    int pauses() const { return pauses_; }
    // The design's flag: YES lets the fade run once no pause holds it.
    InkFadeGate& operator=(bool open) {
        open_ = open;
        return *this;
    }
    explicit operator bool() const { return fading(); }

private:
    std::atomic<bool> open_{false};
    std::atomic<int> pauses_{0};
};

// ---- Selection ----
struct SelectionHover {
    bool inObj = false;
    bool apex[4] = {false, false, false, false};
    bool anyApex() const { return apex[0] || apex[1] || apex[2] || apex[3]; }
};
// Hover test of the selected objects at p: refreshes their flags and ORs
// them. Objects keep the flags of handles their kind lacks; pens get none.
SelectionHover hoverSelectedObjects(const AnnotationList& objects, const AnnotationList& inkStrokes, Point p,
                                    AnnotationCodeSet codes = AnnotationCodeSet::LiveSplit);

enum class AnnotationCursor { Arrow, Crosshair, OpenHand, ClosedHand, Eraser };
// The select tool's cursor over the picture.
AnnotationCursor selectToolCursor(bool selectionMade, bool inSelectedObj, bool onHandle);

// A box is enclosed by the band when it has positive width and height and
// lies inside the band, edges touching allowed.
bool bandEncloses(const Rect& band, const Rect& box);
// Sets isObjSelected of each object to "enclosed"; true when any is.
bool selectObjectsInBand(const AnnotationList& objects, const Rect& band);
// The band rectangle from its anchor and moving corner, normalised.
Rect bandRect(Point anchor, Point corner);

// Tab: deselects all, selects the one after the highest selected index
// (wrapping); returns its index, -1 for an empty list.
long selectNextWithTab(const AnnotationList& objects);
// Clears isObjSelected; true when any object changed.
bool deselectObjects(const AnnotationList& objects);

// The selected objects of both lists as move entries, objects first.
std::vector<AnnotationSelectMove> selectedMoveEntries(const AnnotationList& objects, const AnnotationList& inkStrokes);
struct MoveResult {
    bool moved = false;
    bool movedObjects = false;
    bool movedInk = false;
};
// Moves every entry by the whole-point offset, or none when any test point
// (apexes of shapes, box corners of pens) would leave bounds (half-open).
MoveResult moveSelectedObjects(const std::vector<AnnotationSelectMove>& entries, int dx, int dy, const Rect& bounds,
                               AnnotationCodeSet codes = AnnotationCodeSet::LiveSplit);
// The same where the ink strokes are held inside their own view's frame.
MoveResult moveSelectedObjects(const std::vector<AnnotationSelectMove>& entries, int dx, int dy, const Rect& bounds,
                               const Rect& inkBounds, AnnotationCodeSet codes = AnnotationCodeSet::LiveSplit);
// Scale step: the first selected shape with a hovered handle takes p at each
// flagged handle, box kinds re-aligning their neighbours; true when one did.
bool scaleSelectedObject(const AnnotationList& objects, Point p, AnnotationCodeSet codes = AnnotationCodeSet::LiveSplit);
// A box's corner k (1..4) to p, the opposite corner fixed: each corner shares
// x with one neighbour and y with the other.
void scaleBoxCorner(AnnotationObject& box, int k, Point p);

// ---- Eraser ----
// Marks (isDrawBoundingBox) every object whose bounding path contains p
// (half-open box rule); true when any is marked.
bool markObjectsUnderPointer(const AnnotationList& objects, Point p);
// Removes the marked objects from the list; true when any went.
bool removeMarkedObjects(AnnotationList& objects);
// Clears the eraser's marks; true when any was set (the view must be drawn again).
bool clearEraserMarks(const AnnotationList& objects);
