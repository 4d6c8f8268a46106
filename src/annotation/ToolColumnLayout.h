// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The left tool column of the camera modes: a column of equal buttons in a
// scroll view that packs them at their height when it is low and spreads
// the spare height over the gaps when it is tall enough.

#include <vector>

struct ToolColumnLayout {
    bool hidden = false;   // the scroll view has no height: nothing is laid out
    bool compact = false;  // the column scrolls at its natural height
    int documentHeight = 0;
    int pitch = 0;
    std::vector<int> slotY;  // y-up origin of each slot's button in the document, top slot first
};

// H: the scroll view's height (whole points); count buttons of buttonHeight.
ToolColumnLayout layoutToolColumn(int H, int count, int buttonHeight = 40);
