// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One whiteboard page: its background, its objects in drawing order, its
// fading-ink strokes and its composite picture. Plain data of the main
// thread; the page list in GlobalVar holds these by shared_ptr.

#include <QColor>
#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/AnnotationForward.h"

using WBObjList = std::vector<std::shared_ptr<MyWBObj>>;

// What a page's background index means (WBBGColorIndex).
enum WBBGColorIndex : int64_t {
    WBBGColorIndex_Yellow = 0,
    WBBGColorIndex_Green = 1,
    WBBGColorIndex_Red = 2,
    WBBGColorIndex_LightBrown = 3,
    WBBGColorIndex_Black = 4,
    WBBGColorIndex_White = 5,
    WBBGColorIndex_Blue = 6,
    WBBGColorIndex_Pattern = 7,  // grey with graph paper
    WBBGColorIndex_Orange = 8,
    WBBGColorIndex_Gray = 9,
};

enum WBPageMode : int64_t { WBPageMode_Whiteboard = 0, WBPageMode_DesktopPaint = 1 };

class MyWBPageObjs {
public:
    bool isSaved = false;
    int64_t nWhiteboardBGColorIndex = 0;
    QColor color_WhiteboardBGColor;
    int64_t nWhiteboardMode = WBPageMode_Whiteboard;
    double fWhiteboard_W = 0, fWhiteboard_H = 0;
    WBObjList arrayWBObjs;             // every object but fading ink, in drawing order
    WBObjList arrayDisappearInkObjs;   // the fading-ink strokes still visible
    QImage nsImage_Thumb;              // the composite of the four page layers
    QImage nsImage_Kept;               // a page restored from the kept copy: its picture, under its new objects
};

// The sRGB colour of a background index; index 7 and any index outside the
// table give the 0.902 grey.
QColor whiteboardBGColor(int64_t index);
