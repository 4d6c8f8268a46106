// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The split screen's pointer classification, free of widgets: the frames of
// the window's regions taken once into the y-up root space (a hidden view
// is an empty rectangle, which contains nothing), the hit flags they give a
// pointer position, the top bar's rule and the cursor of each tool.

#include <array>
#include <cstdint>

#include "annotation/AnnotationTools.h"
#include "platform/Geometry.h"

// The hit flags; the controller carries them under these names.
struct SplitHoverFlags {
    bool isPosIn_USide = false, isPosIn_Settings = false;
    std::array<bool, 4> isPosIn_Menu{}, isPosIn_Cancel{};
    bool isPosIn_LSide = false;
    bool isPosIn_LBE_Mask = false, isPosIn_LBE_Highlight = false, isPosIn_LBE_GridLines = false,
         isPosIn_LBE_Shape = false, isPosIn_LBE_Pen = false, isPosIn_LBE_Eraser = false,
         isPosIn_LBE_LineOption = false;
    bool isPosIn_LSide_ArrowR = false, isPosIn_RSide = false, isPosIn_RSide_ArrowL = false, isPosIn_BSide = false;
    std::array<bool, 4> isPosIn_Preview{};
    bool isPosIn_SelectObj = false;
    std::array<bool, 4> isPosIn_SelectObj_A{};

    bool anyPaneButton() const;
    // Over the left, right or bottom panel or their arrows.
    bool overPanels() const;
};

// The fly-out panels in the order Mask, Highlight, GridLines, Shape, Pen, Eraser, LineOption.
enum SplitExpand { Expand_Mask, Expand_Highlight, Expand_GridLines, Expand_Shape, Expand_Pen, Expand_Eraser,
                   Expand_LineOption, Expand_Count };

struct SplitHoverFrames {
    Rect uSide, settings;  // settings: empty while the top bar is hidden
    std::array<Rect, 4> menu{}, cancel{};  // in root space: moved by their cell's origin
    // ViewLSide, its tool column, the connection buttons and image, tried in
    // that order; all empty while the panel is hidden.
    std::array<Rect, 5> lSide{};
    std::array<Rect, Expand_Count> expand{};
    Rect lSideArrowR, rSide, rSideArrowL, bSide;
    std::array<Rect, 4> cells{};      // rect_FuncView_Preview1..4
    std::array<Size, 4> clipSizes{};  // the clip views' current sizes
    int64_t splitMode = 0;
};

// The pane hit rectangles of a layout: clip-sized, 2 points inside the
// cell's lower-left corner as the layout table places it; false for a pane
// the layout does not show. Returns false for a value that is no layout.
bool paneHitRects(const SplitHoverFrames& f, std::array<Rect, 4>& rects, std::array<bool, 4>& shown);

// Steps 2 to 6 of the hover pass: every region flag at p. The pane flags
// keep their values when the layout is none of the six.
void classifyRegions(const SplitHoverFrames& f, Point p, SplitHoverFlags& flags);

// The top bar shows while the pointer is in its strip and on no menu or
// close button of a pane that touches the top edge, or on the settings button.
bool topBarShows(const SplitHoverFlags& flags, int64_t splitMode);

// The selected tool, as the cursor rules read it.
enum class SplitTool { None, Mask, Spotlight, Select, Move, Shape, Pen, Eraser, GridLines };

struct SplitCursorInput {
    SplitTool tool = SplitTool::None;
    bool inOverlayBox = false;    // mask or spotlight: p in the box
    bool selectionMade = false;   // isSelectedPaintObj
    bool eraserHit = false;       // the eraser hover marked an object
    int64_t splitMode = 0;
};
// The tool rules' cursor (the overlay rule's handle image is the caller's).
AnnotationCursor splitToolCursor(const SplitHoverFlags& flags, const SplitCursorInput& in);
