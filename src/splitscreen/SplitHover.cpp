// SPDX-License-Identifier: GPL-3.0-or-later
#include "splitscreen/SplitHover.h"

#include "app/SplitScreenModes.h"

// Turns a pointer position into region flags and derives the top bar's visibility and the tool
// cursor from them. classifyRegions fills the flags from the frames, using paneHitRects for the
// panes of the current layout; topBarShows and splitToolCursor then only read them. The flags for
// selected objects are not written here, so the caller has to set them before asking for the
// Select tool's cursor.
bool SplitHoverFlags::anyPaneButton() const {
    for (int i = 0; i < 4; ++i)
        if (isPosIn_Menu[size_t(i)] || isPosIn_Cancel[size_t(i)]) return true;
    return false;
}

// The top strip and the fly-out panels are not included; callers that care about those test them
// separately.
bool SplitHoverFlags::overPanels() const {
    return isPosIn_LSide || isPosIn_LSide_ArrowR || isPosIn_RSide || isPosIn_RSide_ArrowL || isPosIn_BSide;
}

namespace {
bool in(const Rect& r, Point p) { return rectContainsPoint(r, p); }
}  // namespace

// W and H take pane numbers from 1, while the arrays count from 0. The y axis points up, so an
// upper pane starts above the height of the one below: in the 4Grid layout with pane 3 300 high,
// pane 1 is placed at (2, 302).
bool paneHitRects(const SplitHoverFrames& f, std::array<Rect, 4>& rects, std::array<bool, 4>& shown) {
    const auto W = [&](int n) { return f.cells[size_t(n - 1)].size.width; };
    const auto H = [&](int n) { return f.cells[size_t(n - 1)].size.height; };
    std::array<Point, 4> at{};
    // Cleared before the layout is examined, so an unknown layout leaves no pane shown, though
    // rects keeps its old contents.
    shown = {false, false, false, false};
    switch (f.splitMode) {
    case SplitMode_2Side: at = {Point{2, 2}, {W(1) + 2, 2}}; break;
    case SplitMode_2Stack: at = {Point{2, H(2) + 2}, {2, 2}}; break;
    case SplitMode_3Side: at = {Point{2, 2}, {W(1) + 2, 2}, {W(1) + W(2) + 2, 2}}; break;
    case SplitMode_3LeftBig: at = {Point{2, 2}, {W(1) + 2, H(3) + 2}, {W(1) + 2, 2}}; break;
    case SplitMode_4Grid: at = {Point{2, H(3) + 2}, {W(1) + 2, H(4) + 2}, {2, 2}, {W(3) + 2, 2}}; break;
    case SplitMode_4TopBig: at = {Point{2, H(2) + 2}, {2, 2}, {W(2) + 2, 2}, {W(2) + W(3) + 2, 2}}; break;
    default: return false;
    }
    const int count = panesShownBy(f.splitMode);
    for (int i = 0; i < 4; ++i) {
        shown[size_t(i)] = i < count;
        // A pane that is not shown gets an empty rectangle, so no stale area remains from another
        // layout.
        rects[size_t(i)] = shown[size_t(i)] ? Rect{at[size_t(i)], f.clipSizes[size_t(i)]} : Rect{};
    }
    return true;
}

void classifyRegions(const SplitHoverFrames& f, Point p, SplitHoverFlags& s) {
    s.isPosIn_USide = in(f.uSide, p);
    s.isPosIn_Settings = in(f.settings, p);
    for (size_t i = 0; i < 4; ++i) {
        s.isPosIn_Menu[i] = in(f.menu[i], p);
        s.isPosIn_Cancel[i] = in(f.cancel[i], p);
    }
    s.isPosIn_LSide = false;
    // The areas may overlap or lie apart; one hit is enough to count as being over the left side.
    for (const Rect& r : f.lSide)
        if (in(r, p)) {
            s.isPosIn_LSide = true;
            break;
        }
    // The order must match SplitExpand, because the same index selects both the flag and its
    // frame.
    bool* expand[Expand_Count] = {&s.isPosIn_LBE_Mask,  &s.isPosIn_LBE_Highlight, &s.isPosIn_LBE_GridLines,
                                  &s.isPosIn_LBE_Shape, &s.isPosIn_LBE_Pen,       &s.isPosIn_LBE_Eraser,
                                  &s.isPosIn_LBE_LineOption};
    for (size_t i = 0; i < Expand_Count; ++i) *expand[i] = in(f.expand[i], p);
    s.isPosIn_LSide_ArrowR = in(f.lSideArrowR, p);
    s.isPosIn_RSide = in(f.rSide, p);
    s.isPosIn_RSide_ArrowL = in(f.rSideArrowL, p);
    s.isPosIn_BSide = in(f.bSide, p);
    std::array<Rect, 4> rects{};
    std::array<bool, 4> shown{};
    if (paneHitRects(f, rects, shown))
        for (size_t i = 0; i < 4; ++i) s.isPosIn_Preview[i] = shown[i] && in(rects[i], p);
}

// Bit i stands for pane i + 1. In the 4Grid layout 0b0011 means panes 1 and 2, so a hit on pane
// 3's menu button does not keep the bar hidden.
bool topBarShows(const SplitHoverFlags& s, int64_t mode) {
    // The panes whose cells touch the window's top edge, by layout.
    int touching = 0;  // a bit per pane
    switch (mode) {
    case SplitMode_2Side: touching = 0b0011; break;
    case SplitMode_2Stack: touching = 0b0001; break;
    case SplitMode_3Side: touching = 0b0111; break;
    case SplitMode_3LeftBig: touching = 0b0011; break;
    case SplitMode_4Grid: touching = 0b0011; break;
    case SplitMode_4TopBig: touching = 0b0001; break;
    // A negative value has its low bits set too, so the test for touching >= 0 below is what keeps
    // this case out of the pane rule.
    default: touching = -1; break;  // no layout: only the settings rule
    }
    if (s.isPosIn_USide && touching >= 0) {
        bool onButton = false;
        for (size_t i = 0; i < 4; ++i)
            if ((touching >> i) & 1) onButton = onButton || s.isPosIn_Menu[i] || s.isPosIn_Cancel[i];
        if (!onButton) return true;
    }
    // Reached when a pane button blocked the first rule or there is no layout; the settings button
    // still shows the bar, but only inside the strip.
    return s.isPosIn_USide && s.isPosIn_Settings;
}

// Each tool has its own set of regions that force the arrow, so a new panel or button has to be
// considered tool by tool.
AnnotationCursor splitToolCursor(const SplitHoverFlags& s, const SplitCursorInput& in) {
    using C = AnnotationCursor;
    const bool handle = s.isPosIn_SelectObj_A[0] || s.isPosIn_SelectObj_A[1] || s.isPosIn_SelectObj_A[2] ||
                        s.isPosIn_SelectObj_A[3];
    switch (in.tool) {
    case SplitTool::Mask:
    case SplitTool::Spotlight: return in.inOverlayBox ? C::OpenHand : C::Arrow;
    case SplitTool::Select: {
        const bool overExpand = s.isPosIn_LBE_Mask || s.isPosIn_LBE_Highlight || s.isPosIn_LBE_GridLines ||
                                s.isPosIn_LBE_Shape || s.isPosIn_LBE_Pen || s.isPosIn_LBE_LineOption;
        bool overMenu = false;
        for (bool m : s.isPosIn_Menu) overMenu = overMenu || m;
        // Window controls win over the drawing: only when the pointer is on none of these do the
        // selection and its handles decide the cursor.
        if (s.isPosIn_USide || s.overPanels() || overExpand || overMenu) return C::Arrow;
        return selectToolCursor(in.selectionMade, s.isPosIn_SelectObj, handle);
    }
    case SplitTool::Move: {
        bool overButton = false;
        // Limited to the panes the layout shows, so flags of the remaining panes cannot turn the
        // hand into an arrow.
        const int count = panesShownBy(in.splitMode);
        for (int i = 0; i < count; ++i) overButton = overButton || s.isPosIn_Menu[size_t(i)] || s.isPosIn_Cancel[size_t(i)];
        return s.overPanels() || overButton || s.isPosIn_LBE_Shape ? C::Arrow : C::OpenHand;
    }
    // Shape and Pen each test their own fly-out only, and draw with the crosshair everywhere
    // outside the listed regions.
    case SplitTool::Shape: return s.overPanels() || s.anyPaneButton() || s.isPosIn_LBE_Shape ? C::Arrow : C::Crosshair;
    case SplitTool::Pen: return s.overPanels() || s.anyPaneButton() || s.isPosIn_LBE_Pen ? C::Arrow : C::Crosshair;
    case SplitTool::Eraser: return in.eraserHit ? C::Eraser : C::Arrow;
    // Covers None and GridLines, which have no cursor of their own.
    default: return C::Arrow;
    }
}
