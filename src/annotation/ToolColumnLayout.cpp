// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/ToolColumnLayout.h"

// Places equal buttons top down in y-up coordinates, packed at their natural height or spread over
// H.
ToolColumnLayout layoutToolColumn(int H, int count, int buttonHeight) {
    ToolColumnLayout l;
    if (H <= 0 || count <= 0) {
        l.hidden = true;
        return l;
    }
    const int natural = count * buttonHeight;
    // One point of slack per button before the column spreads.
    l.compact = H < natural + count;
    int top = natural, spare = 0;
    if (!l.compact) {
        top = H;
        // H 200 with three 40-point buttons leaves 80 for two gaps: pitch 80, slots 160, 80, 0.
        spare = count > 1 ? (H - natural) / (count - 1) : 0;
    }
    l.documentHeight = top;
    l.pitch = buttonHeight + spare;
    for (int k = 0; k < count; ++k) l.slotY.push_back(top - buttonHeight - k * l.pitch);
    return l;
}
