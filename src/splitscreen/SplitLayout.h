// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each pane's cell lies in each layout, in the design's terms: origin
// at the split area's lower-left corner, y up, points.

#include <array>
#include <cstdint>
#include <optional>

#include "app/SplitScreenModes.h"
#include "platform/Geometry.h"

namespace SplitLayout {

// Cells of panes 1 to 4 for a split area of w x h (a hidden pane has none);
// nullopt for a value that is no layout. The cells tile the area: odd
// points go to the left column and the top row.
std::optional<std::array<std::optional<Rect>, 4>> cellFrames(int64_t mode, double w, double h);

// Whether the pane's cell touches the split area's left edge (its menu
// button then keeps clear of the left tool panel).
bool touchesLeftEdge(int64_t mode, int pane);

}  // namespace SplitLayout
