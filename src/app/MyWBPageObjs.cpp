// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MyWBPageObjs.h"

// Channels are fractions of 1, so 0.902 is about 230 of 255; each colour is opaque. White is
// therefore a light grey, not pure white.
QColor whiteboardBGColor(int64_t index) {
    switch (index) {
    case WBBGColorIndex_Yellow: return QColor::fromRgbF(0.9882f, 0.9137f, 0.1529f, 1.0f);
    case WBBGColorIndex_Green: return QColor::fromRgbF(0.2510f, 0.8275f, 0.5765f, 1.0f);
    case WBBGColorIndex_Red: return QColor::fromRgbF(1.0f, 0.1333f, 0.0f, 1.0f);
    case WBBGColorIndex_LightBrown: return QColor::fromRgbF(0.7804f, 0.6980f, 0.6000f, 1.0f);
    case WBBGColorIndex_Black: return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f);
    case WBBGColorIndex_White: return QColor::fromRgbF(0.902f, 0.902f, 0.902f, 1.0f);
    case WBBGColorIndex_Blue: return QColor::fromRgbF(0.0f, 0.7176f, 1.0f, 1.0f);
    case WBBGColorIndex_Orange: return QColor::fromRgbF(1.0f, 0.6902f, 0.0f, 1.0f);
    case WBBGColorIndex_Gray: return QColor::fromRgbF(0.3765f, 0.3765f, 0.3765f, 1.0f);
    // WBBGColorIndex_Pattern (7) has no case and lands here with unknown indexes. The value
    // repeats White's, so changing one alone makes them differ.
    default: return QColor::fromRgbF(0.902f, 0.902f, 0.902f, 1.0f);
    }
}
