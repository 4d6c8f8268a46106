// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's pointer classification and the left column's layout,
// on plain frames.

#include <gtest/gtest.h>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationTools.h"
#include "annotation/ToolColumnLayout.h"
#include "app/SplitScreenModes.h"
#include "splitscreen/SplitHover.h"

// Calls the hover and layout functions with hand-made rectangles, flags and shapes, so no window
// is opened. Pointer positions become region and pane flags through classifyRegions, and those
// flags in turn decide whether the top bar shows and which cursor a tool gets; the later tests set
// the flags by hand to check each step alone. Selected shapes are tested for the handle under the
// pointer, and the tool column for its slot positions. The tables sit on the boundaries, so a
// changed comparison or rounding shows up as a failed row.
TEST(SplitHover, RegionEdgesAreHalfOpen) {
    SplitHoverFrames f;
    // Spans x from 100 up to but not including 300, and y from 0 up to 40: 299.9 is inside, 300 is
    // outside.
    f.bSide = makeRect(100, 0, 200, 40);
    f.splitMode = SplitMode_2Side;
    struct Case {
        Point p;
        bool in;
    } cases[] = {{{100, 20}, true}, {{150, 0}, true}, {{300, 20}, false}, {{150, 40}, false}, {{99.9, 20}, false},
                 {{299.9, 39.9}, true}};
    for (const Case& c : cases) {
        SplitHoverFlags s;
        classifyRegions(f, c.p, s);
        EXPECT_EQ(s.isPosIn_BSide, c.in) << c.p.x << "," << c.p.y;
    }
    // A hidden view is an empty frame: nothing lies in it.
    SplitHoverFlags s;
    // The point tested next is the empty frame's own corner, so a check that counted the far edge
    // as inside would report a hit here.
    f.bSide = Rect{};
    classifyRegions(f, {0, 0}, s);
    EXPECT_FALSE(s.isPosIn_BSide);
}

TEST(SplitHover, PaneHitRectanglesByLayout) {
    SplitHoverFrames f;
    // Expected places come from the cells' sizes, not their origins. In the 4-grid, pane 2 starts
    // at x 500 (pane 1's width) and y 150 (pane 4's height); the 2-point inset gives {502, 152}.
    f.cells = {makeRect(0, 0, 500, 300), makeRect(500, 0, 400, 200), makeRect(0, 0, 300, 100), makeRect(0, 0, 250, 150)};
    // Unlike the cells, these are all 10 by 10, which shows that a hit rectangle takes its size
    // from the clip view.
    f.clipSizes = {Size{10, 10}, Size{10, 10}, Size{10, 10}, Size{10, 10}};
    struct Case {
        int64_t mode;
        // Entries past the shown count are zero-filled and never compared.
        std::array<Point, 4> at;
        int shown;
    } cases[] = {
        {SplitMode_2Side, {Point{2, 2}, {502, 2}}, 2},
        {SplitMode_2Stack, {Point{2, 202}, {2, 2}}, 2},
        {SplitMode_3Side, {Point{2, 2}, {502, 2}, {902, 2}}, 3},
        {SplitMode_3LeftBig, {Point{2, 2}, {502, 102}, {502, 2}}, 3},
        {SplitMode_4Grid, {Point{2, 102}, {502, 152}, {2, 2}, {302, 2}}, 4},
        {SplitMode_4TopBig, {Point{2, 202}, {2, 2}, {402, 2}, {702, 2}}, 4},
    };
    for (const Case& c : cases) {
        f.splitMode = c.mode;
        std::array<Rect, 4> rects{};
        std::array<bool, 4> shown{};
        ASSERT_TRUE(paneHitRects(f, rects, shown));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.mode << " pane " << i + 1);
            EXPECT_EQ(shown[size_t(i)], i < c.shown);
            if (i < c.shown) { EXPECT_EQ(rects[size_t(i)], (Rect{c.at[size_t(i)], {10, 10}})); }
        }
    }
    // Outside the six layouts the pane flags keep their values.
    f.splitMode = 0x22;
    SplitHoverFlags s;
    // A mixed pattern, with the pointer far from every pane, reveals both a reset to false and a
    // fresh classification.
    s.isPosIn_Preview = {true, false, true, false};
    classifyRegions(f, {5000, 5000}, s);
    EXPECT_EQ(s.isPosIn_Preview, (std::array<bool, 4>{true, false, true, false}));
}

TEST(SplitHover, TopBarByLayout) {
    // (layout, pane whose menu button the pointer is on, bar shows)
    struct Case {
        int64_t mode;
        // Counts from 1; 0 means the pointer is on no menu button.
        int pane;
        bool shows;
    } cases[] = {
        {SplitMode_2Side, 1, false}, {SplitMode_2Side, 2, false}, {SplitMode_2Stack, 1, false},
        {SplitMode_2Stack, 2, true}, {SplitMode_3Side, 3, false}, {SplitMode_3LeftBig, 2, false},
        {SplitMode_3LeftBig, 3, true}, {SplitMode_4Grid, 2, false}, {SplitMode_4Grid, 3, true},
        {SplitMode_4TopBig, 1, false}, {SplitMode_4TopBig, 2, true}, {SplitMode_2Side, 0, true},
        {0x22, 0, false},  // no layout: only the settings rule
    };
    for (const Case& c : cases) {
        SplitHoverFlags s;
        s.isPosIn_USide = true;
        // A menu button hides the bar only for panes that reach the top row: pane 1 of the 2-stack
        // does, pane 2 below it does not.
        if (c.pane) s.isPosIn_Menu[size_t(c.pane - 1)] = true;
        EXPECT_EQ(topBarShows(s, c.mode), c.shows) << std::hex << c.mode << " pane " << c.pane;
        // The settings button keeps the bar whatever lies under it.
        s.isPosIn_Settings = true;
        EXPECT_TRUE(topBarShows(s, c.mode));
        // The settings flag is still set from the step above, so this shows that the upper region
        // is required even then.
        s.isPosIn_USide = false;
        EXPECT_FALSE(topBarShows(s, c.mode));
    }
}

TEST(SplitHover, CursorsOfTheTools) {
    // overPane is left at its defaults: no panel or button lies under the pointer.
    SplitHoverFlags overPane, overPanel, overClose;
    overPanel.isPosIn_LSide = true;
    // Index 1 is pane 2.
    overClose.isPosIn_Cancel[1] = true;
    struct Case {
        const char* name;
        SplitTool tool;
        const SplitHoverFlags* flags;
        bool selection;
        AnnotationCursor want;
    } cases[] = {
        {"select, nothing selected, pane", SplitTool::Select, &overPane, false, AnnotationCursor::Crosshair},
        {"select over the left panel", SplitTool::Select, &overPanel, false, AnnotationCursor::Arrow},
        {"move over a picture", SplitTool::Move, &overPane, false, AnnotationCursor::OpenHand},
        {"move over pane 2's close", SplitTool::Move, &overClose, false, AnnotationCursor::Arrow},
        {"pen over a pane", SplitTool::Pen, &overPane, false, AnnotationCursor::Crosshair},
        {"shape over a close button", SplitTool::Shape, &overClose, false, AnnotationCursor::Arrow},
        {"grid lines only", SplitTool::GridLines, &overPane, false, AnnotationCursor::Arrow},
    };
    for (const Case& c : cases) {
        SplitCursorInput in;
        in.tool = c.tool;
        in.selectionMade = c.selection;
        in.splitMode = SplitMode_2Side;
        EXPECT_EQ(splitToolCursor(*c.flags, in), c.want) << c.name;
    }
    // The eraser marks whatever lies under it, panels or not.
    SplitCursorInput eraser{SplitTool::Eraser, false, false, true, SplitMode_2Side};
    // The same flags turn the select tool's cursor into an arrow in the table above.
    EXPECT_EQ(splitToolCursor(overPanel, eraser), AnnotationCursor::Eraser);
}

TEST(SplitHover, HandlesOfSelectedShapes) {
    auto shape = [](int64_t type) {
        auto o = std::make_shared<AnnotationObject>();
        o->nObjType = type;
        o->isObjSelected = true;
        o->pt_Apex1 = {100, 100};
        o->pt_Apex2 = {100, 200};
        o->pt_Apex3 = {200, 200};
        o->pt_Apex4 = {200, 100};
        // The box matches the four corners set above.
        storeBoundingBox(*o, makeRect(100, 100, 100, 100));
        return o;
    };
    struct Case {
        // Handle 1 sits at {100, 100} and reaches from 97 up to but not including 104 on both
        // axes.
        Point p;
        bool onHandle1;
    } cases[] = {{{97, 97}, true}, {{103.9, 103.9}, true}, {{104, 100}, false}, {{96.9, 100}, false}};
    for (const Case& c : cases) {
        const SelectionHover h = hoverSelectedObjects({shape(AnnotationObjTypeCode::Square)}, {}, c.p);
        EXPECT_EQ(h.apex[0], c.onHandle1) << c.p.x << "," << c.p.y;
    }
    // A triangle never raises handle 4, a line never 3 or 4.
    const SelectionHover tri = hoverSelectedObjects({shape(AnnotationObjTypeCode::Triangle)}, {}, {200, 100});
    // The pointer is exactly on pt_Apex4, so only the shape's type keeps the handle down.
    EXPECT_FALSE(tri.apex[3]);
    const SelectionHover line = hoverSelectedObjects({shape(AnnotationObjTypeCode::Line)}, {}, {200, 200});
    // Here the pointer is on pt_Apex3.
    EXPECT_FALSE(line.apex[2]);
    EXPECT_FALSE(line.apex[3]);
}

TEST(ToolColumn, LayoutByHeight) {
    struct Case {
        int H;
        bool hidden, compact;
        // With 11 slots of 40, height 450 still packs them without gaps into 440. From 451 the
        // column fills the height: at 505 the top slot is at 505 - 40 = 465, the step is 465 / 10
        // rounded down to 46, and the remainder of 5 is left at the bottom.
        int docH, top, bottom;
    } cases[] = {
        {0, true, false, 0, 0, 0},       {-5, true, false, 0, 0, 0},     {450, false, true, 440, 400, 0},
        {451, false, false, 451, 411, 1}, {500, false, false, 500, 460, 0}, {505, false, false, 505, 465, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.H);
        const ToolColumnLayout l = layoutToolColumn(c.H, 11, 40);
        EXPECT_EQ(l.hidden, c.hidden);
        // The remaining columns are placeholders for a hidden column, and front() and back() below
        // need at least one slot.
        if (c.hidden) continue;
        EXPECT_EQ(l.compact, c.compact);
        EXPECT_EQ(l.documentHeight, c.docH);
        EXPECT_EQ(l.slotY.front(), c.top);
        EXPECT_EQ(l.slotY.back(), c.bottom);
    }
    // Slots run from the highest y down, a step of 46 apart: 40 for the slot and 6 for the gap.
    EXPECT_EQ(layoutToolColumn(500, 11, 40).slotY,
              (std::vector<int>{460, 414, 368, 322, 276, 230, 184, 138, 92, 46, 0}));
}
