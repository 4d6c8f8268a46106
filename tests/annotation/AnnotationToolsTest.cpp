// SPDX-License-Identifier: GPL-3.0-or-later
// Selection, eraser, ink fade and re-mapping maths of the annotation core.

#include <gtest/gtest.h>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationRemap.h"
#include "annotation/AnnotationTools.h"
#include "annotation/StrokeGesture.h"

namespace {

// Builds an object as if the pointer had been dragged from the box's origin to its far corner. The
// corners are derived from that drag and the box is stored as well, so tests on handles and tests
// on boxes see the same shape. A flat box gives a drag along one axis.
std::shared_ptr<AnnotationObject> boxed(int64_t type, Rect box) {
    auto o = std::make_shared<AnnotationObject>();
    o->nObjType = type;
    o->pt_mouseDown = box.origin;
    o->pt_mouseUp = {box.maxX(), box.maxY()};
    setApexesFromDrag(*o, kindOfObjType(type));
    storeBoundingBox(*o, box);
    return o;
}

// Builds a pen-like object from raw points. The stored box comes from the curve drawn through the
// points, not from the points themselves, so the box and the point list are separate data and code
// that moves one has to move the other. The points are moved in first because the curve is read
// back from the object.
std::shared_ptr<AnnotationObject> stroke(int64_t type, std::vector<AnnotationPenPos> pts) {
    auto o = std::make_shared<AnnotationObject>();
    o->nObjType = type;
    o->arrayPenObjs = std::move(pts);
    storeBoundingBox(*o, pathBoundingBox(penCurve(o->arrayPenObjs)));
    return o;
}

}  // namespace

TEST(AnnotationSelection, BandEnclosesOnlyWholeBoxesWithArea) {
    const Rect band = makeRect(10, 10, 100, 100);
    // The band covers 10 to 110 on both axes. The third box runs from x 90 to 120 and so leaves on
    // the right; the last one starts at x 5, left of the band. The two flat boxes lie wholly
    // within the band's limits and are still refused, because a box without area is never
    // enclosed.
    const struct { Rect box; bool enclosed; } cases[] = {
        {makeRect(20, 20, 30, 30), true},
        {makeRect(10, 10, 100, 100), true},   // edges touching
        {makeRect(90, 20, 30, 30), false},    // partly outside
        {makeRect(20, 50, 60, 0), false},     // flat: a horizontal line
        {makeRect(50, 20, 0, 40), false},     // flat: a vertical line
        {makeRect(5, 20, 30, 30), false},
    };
    for (const auto& c : cases) EXPECT_EQ(bandEncloses(band, c.box), c.enclosed) << c.box.origin.x;
    // A band dragged either way is the same rectangle.
    EXPECT_EQ(bandRect({110, 110}, {10, 10}), band);
    // The other diagonal: neither point is the minimum corner, so the smaller x and the smaller y
    // have to be picked separately, giving origin (10, 10) and size 100 by 100.
    EXPECT_EQ(bandRect({10, 110}, {110, 10}), band);
}

// The next index is the highest selected one plus one, wrapping to 0 past the end. In a list of
// five, {1, 3} gives 4, {4} wraps to 0, and no selection at all starts at 0.
TEST(AnnotationSelection, TabStepsAfterTheHighestSelected) {
    auto five = [] {
        AnnotationList l;
        for (int i = 0; i < 5; ++i) l.push_back(boxed(0, makeRect(i * 10, 0, 5, 5)));
        return l;
    };
    auto selected = [](const AnnotationList& l) {
        std::vector<int> s;
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i]->isObjSelected) s.push_back(int(i));
        return s;
    };
    const struct { std::vector<int> before; long next; } cases[] = {
        {{}, 0}, {{1, 3}, 4}, {{4}, 0}, {{0}, 1}};
    for (const auto& c : cases) {
        // A new list for each case, since the call writes the selection flags into the shared
        // objects and leftovers would change the next result.
        AnnotationList l = five();
        for (int i : c.before) l[size_t(i)]->isObjSelected = true;
        EXPECT_EQ(selectNextWithTab(l), c.next);
        // Comparing the whole list of selected indices also proves that the earlier selection was
        // dropped: after {1, 3} only 4 remains.
        EXPECT_EQ(selected(l), std::vector<int>{int(c.next)});
    }
    // With nothing to select there is no valid index, so callers have to check for -1 before using
    // the result.
    EXPECT_EQ(selectNextWithTab({}), -1);
    AnnotationList one{boxed(0, makeRect(0, 0, 5, 5))};
    EXPECT_EQ(selectNextWithTab(one), 0);
    // The second press finds index 0 selected, steps to 1, which is past the end of a one-object
    // list, and wraps back to the same object.
    EXPECT_EQ(selectNextWithTab(one), 0);
}

// The hover pass takes both lists and combines the hits of the selected objects into one result.
// It also writes the handle flags into the objects themselves, and scaling reads those flags
// later.
TEST(AnnotationSelection, HoverFlagsAreOredOverSelectedObjects) {
    auto a = boxed(AnnotationObjTypeCode::SquareLine, makeRect(10, 10, 50, 50));
    auto b = boxed(AnnotationObjTypeCode::Line, makeRect(100, 100, 40, 40));
    auto inkStroke = stroke(AnnotationObjTypeCode::DisappearInk, {{200, 200}, {210, 230}, {220, 200}, {240, 240}});
    a->isObjSelected = b->isObjSelected = inkStroke->isObjSelected = true;
    // (30, 30) lies inside a's box, which runs from 10 to 60, but far from its corners, so only
    // the inside flag is set.
    SelectionHover h = hoverSelectedObjects({a, b}, {inkStroke}, {30, 30});
    EXPECT_TRUE(h.inObj);
    EXPECT_FALSE(h.anyApex());
    // On b's end point (a line's handle 2), outside a.
    h = hoverSelectedObjects({a, b}, {inkStroke}, {142, 142});
    // The array counts from 0, so index 1 is handle 2. The line ends at (140, 140) and its handle
    // square covers 137 up to, but not including, 144, which takes in 142.
    EXPECT_TRUE(h.apex[1]);
    EXPECT_FALSE(h.inObj);  // the far edge is outside the box
    // The flag is kept on the object and not only in the returned summary; without it a later drag
    // would not know which handle was grabbed.
    EXPECT_TRUE(b->isPosIn_Apex2);
    // Handle squares are half-open: origin p - 3 in, p + 4 out.
    EXPECT_TRUE(pointOnHandle({100, 100}, {97, 97}));
    // Fractions count: 103.9 is still below the open limit of 104, while the next check sits
    // exactly on that limit and misses.
    EXPECT_TRUE(pointOnHandle({100, 100}, {103.9, 103.9}));
    EXPECT_FALSE(pointOnHandle({100, 100}, {104, 100}));
    // Over the ink stroke's box.
    h = hoverSelectedObjects({a, b}, {inkStroke}, {220, 220});
    EXPECT_TRUE(h.inObj);
    // Unselected objects are not tested.
    a->isObjSelected = b->isObjSelected = inkStroke->isObjSelected = false;
    EXPECT_FALSE(hoverSelectedObjects({a, b}, {inkStroke}, {30, 30}).inObj);
}

// When the first flag is false the result is the crosshair even with both others set. Once it is
// true, the third flag outranks the second: true for both gives the crosshair, and the open hand
// needs the second without the third.
TEST(AnnotationSelection, CursorTable) {
    EXPECT_EQ(selectToolCursor(false, true, true), AnnotationCursor::Crosshair);
    EXPECT_EQ(selectToolCursor(true, true, true), AnnotationCursor::Crosshair);
    EXPECT_EQ(selectToolCursor(true, true, false), AnnotationCursor::OpenHand);
    EXPECT_EQ(selectToolCursor(true, false, true), AnnotationCursor::Crosshair);
    EXPECT_EQ(selectToolCursor(true, false, false), AnnotationCursor::Arrow);
}

// A move is checked for the whole selection before anything is written, so the objects keep their
// distances from each other. One object at the edge stops all of them.
TEST(AnnotationSelection, MoveIsAllOrNothing) {
    const Rect picture = makeRect(0, 0, 300, 200);
    auto nearEdge = boxed(AnnotationObjTypeCode::Square, makeRect(240, 50, 50, 50));
    auto other = boxed(AnnotationObjTypeCode::Square, makeRect(20, 50, 50, 50));
    auto penStroke = stroke(AnnotationObjTypeCode::SmoothPen, {{100, 100}, {110, 120}, {120, 100}, {130, 110}});
    nearEdge->isObjSelected = other->isObjSelected = penStroke->isObjSelected = true;
    // The entries follow the argument order, the first list and then the second. Each entry holds
    // an index for either list, with -1 in the one that does not apply. The pen stroke counts as
    // ink here because of the list it was passed in, not because of its type.
    const auto entries = selectedMoveEntries({nearEdge, other}, {penStroke});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].indexOfObjIdx, -1);
    EXPECT_EQ(entries[2].indexOfDisappearInkObjIdx, 0);
    // 9 to the right: nearEdge reaches x 299, still inside.
    MoveResult r = moveSelectedObjects(entries, 9, 0, picture);
    // The two further flags report which of the lists changed, so that each can be handled on its
    // own. Both are set because the selection spans both lists.
    EXPECT_TRUE(r.moved && r.movedObjects && r.movedInk);
    // Corner 3 is the far corner: 240 + 50 + 9 = 299, the last position inside a picture 300 wide.
    EXPECT_EQ(nearEdge->pt_Apex3.x, 299);
    EXPECT_EQ(other->pt_Apex1.x, 29);
    EXPECT_EQ(penStroke->arrayPenObjs[0].x, 109);
    // One more: 300 is outside (half-open); nobody moves.
    r = moveSelectedObjects(entries, 1, 0, picture);
    EXPECT_FALSE(r.moved);
    EXPECT_EQ(nearEdge->pt_Apex3.x, 299);
    EXPECT_EQ(other->pt_Apex1.x, 29);
    // The stroke and the other square had plenty of room, so their unchanged positions show that
    // no partial move was made before the refusal.
    EXPECT_EQ(penStroke->arrayPenObjs[0].x, 109);
    // Pens are held in by their stored box corners, not their points.
    penStroke->isObjSelected = true;
    nearEdge->isObjSelected = other->isObjSelected = false;
    // The stroke's box starts at y 100, so a shift of -101 would put it at -1, below the picture's
    // lower limit of 0.
    EXPECT_FALSE(moveSelectedObjects(selectedMoveEntries({}, {penStroke}), 0, -101, picture).moved);
}

// Scaling acts on the handle flags that a hover pass leaves behind. For a rectangle the
// neighbouring corners have to follow the dragged one, or the shape would stop being a rectangle.
TEST(AnnotationSelection, ScaleKeepsCornerRelationsAndMovesEveryGrabbedHandle) {
    auto rect = boxed(AnnotationObjTypeCode::SquareLine, makeRect(10, 10, 50, 50));
    rect->isObjSelected = true;
    // Set by hand in place of a hover pass.
    rect->isPosIn_Apex1 = true;
    ASSERT_TRUE(scaleSelectedObject({rect}, {80, 90}));  // corner 1 past corner 3 (60, 60)
    EXPECT_EQ(rect->pt_Apex1, (Point{80, 90}));
    // Corner 2 shares its x with corner 1, and corner 4 shares its y. With corner 1 at (80, 90),
    // corner 2 must have x 80 and corner 4 must have y 90, even though the drag has crossed over
    // corner 3.
    EXPECT_EQ(rect->pt_Apex1.x, rect->pt_Apex2.x);
    EXPECT_EQ(rect->pt_Apex2.y, rect->pt_Apex3.y);
    EXPECT_EQ(rect->pt_Apex3.x, rect->pt_Apex4.x);
    EXPECT_EQ(rect->pt_Apex4.y, rect->pt_Apex1.y);
    // Two triangle handles within 7 points are both grabbed and both follow.
    auto tri = boxed(AnnotationObjTypeCode::TriangleLine, makeRect(100, 100, 5, 40));
    tri->isObjSelected = true;
    hoverSelectedObjects({tri}, {}, {102, 102});
    EXPECT_TRUE(tri->isPosIn_Apex1);
    EXPECT_FALSE(tri->isPosIn_Apex2);
    // Moves the second handle by hand so that the two squares overlap. Around (100, 104) the
    // square covers x 97 to 104 and y 101 to 108, which includes the next pointer position (101,
    // 102).
    tri->pt_Apex2 = {100, 104};
    hoverSelectedObjects({tri}, {}, {101, 102});
    ASSERT_TRUE(tri->isPosIn_Apex1 && tri->isPosIn_Apex2);
    // Both flags are still set from the hover above, so one drag puts both corners on the same
    // point.
    ASSERT_TRUE(scaleSelectedObject({tri}, {150, 160}));
    EXPECT_EQ(tri->pt_Apex1, (Point{150, 160}));
    EXPECT_EQ(tri->pt_Apex2, (Point{150, 160}));
    // Pens are passed over; only the first grabbed shape changes.
    auto p = stroke(AnnotationObjTypeCode::SmoothPen, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    p->isObjSelected = true;
    p->isPosIn_Apex1 = true;
    // The flag on the pen is set and the pen is selected, yet the call reports no change: pens
    // have no corners to drag.
    EXPECT_FALSE(scaleSelectedObject({p}, {9, 9}));
}

// Erasing takes two steps. Moving the pointer marks objects through isDrawBoundingBox, and the
// press then removes whatever is marked. The mark is the only link between the two steps, so it
// has to be cleared when erasing ends without a press.
TEST(AnnotationEraser, MarksUnderPointerAndRemovesWithOnePress) {
    auto rect = boxed(AnnotationObjTypeCode::SquareLine, makeRect(10, 10, 100, 100));
    auto penStroke = stroke(AnnotationObjTypeCode::SmoothPen, {{20, 20}, {60, 90}, {90, 30}, {100, 100}});
    auto far = boxed(AnnotationObjTypeCode::Square, makeRect(200, 200, 20, 20));
    // Has a pen type but no points and no stored box, so there is no area the pointer could hit.
    auto neverDrawn = std::make_shared<AnnotationObject>();
    neverDrawn->nObjType = AnnotationObjTypeCode::SmoothPen;
    auto inkStroke = stroke(AnnotationObjTypeCode::DisappearInk, {{30, 30}, {40, 70}, {70, 40}, {80, 80}});
    AnnotationList objs{rect, penStroke, far, neverDrawn};
    AnnotationList ink{inkStroke};
    // The result tells whether anything was hit. Both rect and penStroke cover (50, 50) and both
    // get marked, so one press can remove several objects.
    EXPECT_TRUE(markObjectsUnderPointer(objs, {50, 50}));  // the empty middle of an outline counts
    EXPECT_TRUE(markObjectsUnderPointer(ink, {50, 50}));
    EXPECT_FALSE(far->isDrawBoundingBox);
    EXPECT_FALSE(neverDrawn->isDrawBoundingBox);
    EXPECT_TRUE(removeMarkedObjects(objs));
    EXPECT_TRUE(removeMarkedObjects(ink));
    // The survivors keep their order. The comparison is by pointer, so these are the same objects
    // and not copies.
    EXPECT_EQ(objs, (AnnotationList{far, neverDrawn}));
    EXPECT_TRUE(ink.empty());
    // No marks are left after the removal, so a second press changes nothing and says so.
    EXPECT_FALSE(removeMarkedObjects(objs));
    far->isDrawBoundingBox = true;
    clearEraserMarks(objs);
    EXPECT_FALSE(far->isDrawBoundingBox);
}

TEST(AnnotationInk, StartValuesAndFadeToVanishing) {
    auto s = std::make_shared<AnnotationObject>();
    // The step per tick depends on the starting opacity: 0.5 at 0.02 per tick is used up in 25
    // ticks, the same time row 1 needs for full opacity in the table below.
    startDisappearInk(*s, 0.5, 1);
    EXPECT_FLOAT_EQ(s->fDisappearInk_AlphaValue, 0.5f);
    EXPECT_FLOAT_EQ(s->fDisappearInk_AlphaInterval, 0.02f);
    // Opacity 1.0: single precision leaves a rest after 15 ticks at row 0.
    const struct { double alpha; int64_t row; int vanishTick; } cases[] = {
        {1.0, 0, 16}, {1.0, 1, 25}, {1.0, 2, 51}, {1.0, 3, 101}, {0.0, 0, 1}};
    // The row picks the duration. A stroke that starts at opacity 0 still lives until the first
    // tick, because removal happens only during a fade pass.
    for (const auto& c : cases) {
        auto st = std::make_shared<AnnotationObject>();
        st->nObjType = AnnotationObjTypeCode::DisappearInk;
        startDisappearInk(*st, c.alpha, c.row);
        AnnotationList list{st};
        int tick = 0;
        // The limit of 1000 ticks turns a stroke that never vanishes into a failed check instead
        // of an endless loop.
        while (!list.empty() && tick < 1000) {
            // The pass lowers the opacity in the shared objects and returns the list of those that
            // remain, so the result has to replace the old list.
            list = fadeDisappearInk(list);
            ++tick;
        }
        EXPECT_EQ(tick, c.vanishTick) << c.alpha << " row " << c.row;
        // st still holds the object after the list has dropped it. The last step must end at
        // exactly 0, not at a small rest or a negative value.
        EXPECT_EQ(st->fDisappearInk_AlphaValue, 0.0f);
    }
}

TEST(AnnotationInk, TheStrokeBeingDrawnNeitherFadesNorGoes) {
    auto drawing = std::make_shared<AnnotationObject>();
    auto older = std::make_shared<AnnotationObject>();
    startDisappearInk(*drawing, 0.0, 0);  // would vanish at the first tick
    startDisappearInk(*older, 1.0, 0);
    // The second argument names one stroke by its address and exempts it from the pass; the others
    // in the same list are treated as usual.
    const AnnotationList out = fadeDisappearInk({older, drawing}, drawing.get());
    EXPECT_EQ(out, (AnnotationList{older, drawing}));
    // Shows that the pass really ran: the older stroke lost opacity while the exempt one stayed in
    // the list at 0.
    EXPECT_LT(older->fDisappearInk_AlphaValue, 1.0f);
}

// Pauses are counted, so independent holders can overlap without knowing of each other. Here the
// count goes 1, 2, 1, 0, and fading may run only at 0.
TEST(AnnotationInk, TheGateOpensOnlyWhenTheLastPauseEnds) {
    InkFadeGate gate;
    EXPECT_FALSE(gate.fading()) << "closed until something has been drawn";
    gate.pause();   // a stroke under the pen
    gate.pause();   // a snapshot taking the strokes
    gate.resume();  // the snapshot is done
    EXPECT_FALSE(gate.fading()) << "the stroke still holds it";
    gate = true;    // a plain opening waits for the pause as well
    EXPECT_FALSE(gate.fading());
    gate.resume();  // the stroke is let go
    // The opening requested during the pause was kept and takes effect as soon as the count
    // reaches 0.
    EXPECT_TRUE(gate.fading());
    EXPECT_EQ(gate.pauses(), 0);
    gate.resume();  // an unmatched resume neither counts below zero nor closes
    EXPECT_TRUE(gate.fading());
    gate.rest();    // nothing left to fade
    EXPECT_FALSE(gate.fading());
    gate.pause();
    // Drops the pause that is still held as well as the open state, so a holder that never resumes
    // cannot block the gate after a reset.
    gate.reset();
    EXPECT_EQ(gate.pauses(), 0);
    EXPECT_FALSE(gate.fading());
}

TEST(AnnotationRemap, CentringOffsets) {
    // Each offset is half the spare room, cut towards zero: 5 / 2 gives 2 and -3 / 2 gives -1, not
    // -2. At scale 0 a picture larger than the clip keeps its negative offset; at scale 1 it is
    // held at 0, as in the 800 x 600 case, where the spare room is -200 by -600.
    const struct { int clipW, clipH, w, h, scale; CentringOffset off; } cases[] = {
        {1001, 600, 1000, 600, 0, {0, 0}},  {1005, 600, 1000, 600, 0, {2, 0}},
        {997, 600, 1000, 600, 0, {-1, 0}},  {800, 600, 1000, 1200, 1, {0, 0}},
        {1200, 600, 1000, 1200, 1, {100, 0}}, {1000, 700, 1000, 600, 1, {0, 50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centringOffset(c.clipW, c.clipH, c.w, c.h, c.scale), c.off) << c.clipW << "x" << c.clipH;
}

TEST(AnnotationRemap, TurnAwayAndBackIsExactAtEqualSize) {
    // Only rotations 1 and 3 exchange width and height; the other four keep the picture at 900 x
    // 600.
    for (int r = 0; r <= 5; ++r) {
        auto box = boxed(AnnotationObjTypeCode::SquareLine, makeRect(110, 60, 33, 47));
        box->nWidth_ClipView = 1000, box->nHeight_ClipView = 700;
        box->nWidth_PreviewDisp = 900, box->nHeight_PreviewDisp = 600;
        auto p = stroke(AnnotationObjTypeCode::SmoothPen, {{101, 51}, {203, 307}, {150, 90}, {10, 599}});
        p->nWidth_ClipView = 1000, p->nHeight_ClipView = 700;
        p->nWidth_PreviewDisp = 900, p->nHeight_PreviewDisp = 600;
        // Copies taken beforehand, because remapping changes the object in place.
        const auto apexes = std::vector<Point>{box->pt_Apex1, box->pt_Apex2, box->pt_Apex3, box->pt_Apex4};
        const auto points = p->arrayPenObjs;
        for (auto& o : {box, p}) {
            // To rotation r at the turned size, then back to 0 at 900 x 600.
            const bool swap = r == 1 || r == 3;
            // Every change of view goes through rotation 0: first back from the state recorded in
            // the object, then on to the target. Skipping the first half would apply the new
            // rotation to points that are still turned.
            remapToRotate0(*o);
            remapRotate0ToTarget(*o, swap ? 600 : 900, swap ? 900 : 600, r, 0, 1000, 700);
            // Reads the size and rotation that the previous target call stored in the object,
            // which is why the calls have to come in pairs.
            remapToRotate0(*o);
            remapRotate0ToTarget(*o, 900, 600, 0, 0, 1000, 700);
        }
        EXPECT_EQ((std::vector<Point>{box->pt_Apex1, box->pt_Apex2, box->pt_Apex3, box->pt_Apex4}), apexes) << r;
        // Whole pen points can be compared exactly because the picture size never changes, so no
        // scaling cuts off fractions.
        EXPECT_EQ(p->arrayPenObjs, points) << r;
    }
}

TEST(AnnotationRemap, RotationScaleAndPenTruncation) {
    // Rotation 1 sends the upper-left corner (0, 600) of 1000 x 600 to (600, 1000).
    auto line = std::make_shared<AnnotationObject>();
    line->nObjType = AnnotationObjTypeCode::Line;
    line->pt_Apex1 = {0, 600};
    line->nWidth_ClipView = 1000, line->nHeight_ClipView = 600;
    line->nWidth_PreviewDisp = 1000, line->nHeight_PreviewDisp = 600;
    remapToRotate0(*line);
    remapRotate0ToTarget(*line, 600, 1000, 1, 1, 600, 1000);
    EXPECT_EQ(line->pt_Apex1, (Point{600, 1000}));
    // The target call records the new size and rotation along with the moved points; the next
    // return to rotation 0 depends on them.
    EXPECT_EQ(line->nWidth_PreviewDisp, 600);
    EXPECT_EQ(line->nRotateIndex, 1);
    // Pen point 3 goes to 7 at 800 -> 1920 and back to 2; an apex comes back to 3.
    auto p = stroke(AnnotationObjTypeCode::SmoothPen, {{3, 3}});
    auto a = std::make_shared<AnnotationObject>();
    a->nObjType = AnnotationObjTypeCode::Line;
    a->pt_Apex1 = {3, 3};
    for (auto& o : {p, a}) {
        o->nWidth_ClipView = 800, o->nHeight_ClipView = 600;
        o->nWidth_PreviewDisp = 800, o->nHeight_PreviewDisp = 600;
        // The enlarged picture is wider than the clip, 1920 against 800. The expected 7 is pure
        // scaling, so under status 1 the picture is not shifted by the negative margin.
        o->nPreviewStatus = 1;
        remapToRotate0(*o);
        remapRotate0ToTarget(*o, 1920, 1440, 0, 1, 800, 600);
    }
    // 3 * 1920 / 800 = 7.2, and pen points are whole numbers, so 7 is stored. On the way back 7 *
    // 800 / 1920 = 2.9 is cut to 2. Every change of size can therefore wear pen strokes down a
    // little.
    EXPECT_EQ(p->arrayPenObjs[0].x, 7);
    for (auto& o : {p, a}) {
        remapToRotate0(*o);
        remapRotate0ToTarget(*o, 800, 600, 0, 1, 800, 600);
    }
    EXPECT_EQ(p->arrayPenObjs[0].x, 2);
    // Corners keep their fractions, so 7.2 returns to 3 apart from rounding error.
    EXPECT_NEAR(a->pt_Apex1.x, 3, 1e-5);
    // Recorded with no picture: the points stay, no division by zero.
    auto none = boxed(AnnotationObjTypeCode::SquareLine, makeRect(10, 20, 30, 40));
    // Only the clip size is set. The picture size keeps its initial value, so there is nothing to
    // scale by.
    none->nWidth_ClipView = 800, none->nHeight_ClipView = 600;
    remapToRotate0(*none);
    remapRotate0ToTarget(*none, 0, 0, 0, 0, 800, 600);
    remapToRotate0(*none);
    remapRotate0ToTarget(*none, 800, 600, 0, 0, 800, 600);
    EXPECT_EQ(none->pt_Apex1, (Point{10, 20}));
    EXPECT_EQ(none->pt_Apex3, (Point{40, 60}));
}

TEST(AnnotationRemap, SplitScreenRescale) {
    auto box = boxed(AnnotationObjTypeCode::Square, makeRect(100, 50, 10, 10));
    auto p = stroke(AnnotationObjTypeCode::SmoothPen, {{3, 5}});
    // This path works from its own pair of fields, the current view size, and not from the clip
    // and picture sizes used by the rotation mapping.
    for (auto& o : {box, p}) o->nWidth_CurrentView = 800, o->nHeight_CurrentView = 600;
    for (auto& o : {box, p}) rescaleToViewSize(*o, 800, 600);
    EXPECT_EQ(box->pt_Apex1, (Point{100, 50}));
    EXPECT_EQ(p->arrayPenObjs[0], (AnnotationPenPos{3, 5}));
    for (auto& o : {box, p}) rescaleToViewSize(*o, 1920, 1440);
    // The factor is 1920 / 800 = 2.4: 3 becomes 7.2 and is cut to 7, while 5 becomes exactly 12.
    EXPECT_EQ(p->arrayPenObjs[0], (AnnotationPenPos{7, 12}));
    EXPECT_NEAR(box->pt_Apex1.x, 240, 1e-4);
    // The new size is stored so that the next rescale starts from it; otherwise the same factor
    // would be applied twice.
    EXPECT_EQ(box->nWidth_CurrentView, 1920);
}

TEST(AnnotationPen, ALetGoStrokeEndsItsCurveAtItsLastPoint) {
    // A curve of cubic pieces needs one starting point and three more for each piece, so usable
    // counts are 4, 7, 10 and so on. Five or six points are filled up to 7, and eight to 10. Three
    // points are too few for a single piece and stay as they are.
    const struct { size_t points, after; } cases[] = {{3, 3}, {4, 4}, {5, 7}, {6, 7}, {7, 7}, {8, 10}};
    for (const auto& c : cases) {
        std::vector<AnnotationPenPos> pts;
        for (size_t i = 0; i < c.points; ++i) pts.push_back({int32_t(10 * i), int32_t(i % 2 ? 5 : 0)});
        // Taken as a copy, because filling up changes the vector.
        const AnnotationPenPos last = pts.back();
        EXPECT_EQ(finishPenStroke(pts), c.after != c.points) << c.points;
        ASSERT_EQ(pts.size(), c.after) << c.points;
        if (c.points >= 4) {
            const QPointF end = penCurve(pts).currentPosition();
            EXPECT_EQ(end, QPointF(last.x, last.y)) << c.points;
        }
    }
}

TEST(AnnotationSelection, TheBandGrowsFromItsAnchorAndLeavesItsSlotAtItsEnd) {
    std::shared_ptr<AnnotationObject> slot;
    int repaints = 0;
    // The band reaches its shape through the getter and the setter, so the slot belongs to the
    // caller and shows at any moment what is being drawn. The third callback counts the repaints.
    const StrokeGesture::SelectionBand band([&] { return slot; }, [&](std::shared_ptr<AnnotationObject> b) { slot = b; },
                                            [&] { ++repaints; });
    // A drag with no band begun draws nothing.
    band.drag({50, 50});
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(band.box(), Rect{});
    // Dragged up and left of its anchor, the box is normalised.
    band.begin({100, 80});
    band.drag({40, 20});
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->isDrawBoundingBox);
    // The origin takes the smaller coordinate on each axis, 40 and 20, and the size is the
    // distance from the anchor, 60 by 60.
    EXPECT_EQ(band.box(), makeRect(40, 20, 60, 60));
    EXPECT_EQ(repaints, 1);
    // A second owner keeps the shape alive after the slot is emptied, so its flag can still be
    // checked.
    const auto drawn = slot;
    band.end(true);
    EXPECT_FALSE(drawn->isDrawBoundingBox);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(repaints, 2);
    // A band that was never drawn leaves without a repaint.
    band.begin({1, 1});
    band.end(false);
    EXPECT_EQ(slot, nullptr);
    // begin only sets the anchor. Nothing is shown until the first drag, so there is nothing to
    // wipe off the screen.
    EXPECT_EQ(repaints, 2);
}

TEST(AnnotationSelection, TheBandSelectsInBothListsWhileTheInkWaits) {
    using namespace AnnotationObjTypeCode;
    const auto inside = boxed(SquareLine, makeRect(10, 10, 20, 20));
    const auto outside = boxed(SquareLine, makeRect(200, 200, 20, 20));
    const auto ink = boxed(SquareLine, makeRect(12, 12, 5, 5));
    AnnotationList paint{inside, outside}, inks{ink};
    int paintRepaints = 0, inkRepaints = 0;
    InkFadeGate fade;
    // A new gate is closed, so it has to be opened first; otherwise the checks could not tell a
    // pause from the starting state.
    fade = true;
    // Starts as true so that the check fails if the ink repaint never runs.
    bool fadingWhileInkSelected = true;
    const StrokeGesture::Recogniser r({[&] { return paint; }, [](const AnnotationList&) {}, [&] { ++paintRepaints; }},
                                      {[&] { return inks; }, [](const AnnotationList&) {},
                                       [&] {
                                           // Sampled inside the repaint callback, the one moment
                                           // at which the pause during the selection can be seen
                                           // from outside.
                                           fadingWhileInkSelected = fade.fading();
                                           ++inkRepaints;
                                       }},
                                      [&](const AnnotationObject& o) { return &o == ink.get(); });
    EXPECT_TRUE(r.selectEnclosed(makeRect(0, 0, 50, 50), fade));
    EXPECT_TRUE(inside->isObjSelected);
    EXPECT_FALSE(outside->isObjSelected);
    EXPECT_TRUE(ink->isObjSelected);
    EXPECT_FALSE(fadingWhileInkSelected);
    // The pause lasts only as long as the call, and the gate returns to its open state.
    EXPECT_TRUE(fade.fading());
    EXPECT_EQ(paintRepaints, 1);
    EXPECT_EQ(inkRepaints, 1);
    // Only the ink enclosed still counts as a selection; an empty list is not repainted.
    paint.clear();
    EXPECT_TRUE(r.selectEnclosed(makeRect(11, 11, 10, 10), fade));
    EXPECT_EQ(paintRepaints, 1);
    inks.clear();
    EXPECT_FALSE(r.selectEnclosed(makeRect(0, 0, 50, 50), fade));
    // One repaint from each of the first two calls; the third found the ink list empty.
    EXPECT_EQ(inkRepaints, 2);
}
