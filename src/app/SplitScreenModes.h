// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the split screen's panes show and how they are arranged; the menus
// and the compositors read these through the shared state too.

#include <cstdint>

// The high hexadecimal digit is the number of panes shown.
enum SplitMode : int64_t {
    SplitMode_2Side = 0x20,      // 1 left, 2 right
    SplitMode_2Stack = 0x21,     // 1 top, 2 bottom
    SplitMode_3Side = 0x30,      // three columns
    SplitMode_3LeftBig = 0x31,   // 1 the left half; 2 top right, 3 bottom right
    SplitMode_4Grid = 0x40,      // two by two
    SplitMode_4TopBig = 0x41,    // 1 the top half; 2, 3, 4 across the bottom
};

// The number of panes a layout shows; 0 for a value that is no layout.
constexpr int panesShownBy(int64_t mode) {
    switch (mode) {
        case SplitMode_2Side:
        case SplitMode_2Stack: return 2;
        case SplitMode_3Side:
        case SplitMode_3LeftBig: return 3;
        case SplitMode_4Grid:
        case SplitMode_4TopBig: return 4;
        default: return 0;
    }
}

enum PreviewStatus : int64_t {
    PreviewStatus_Empty = 0,
    PreviewStatus_Streaming = 1,
    PreviewStatus_Image = 2,
};
