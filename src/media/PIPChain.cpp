// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/PIPChain.h"

#include <algorithm>

namespace PIPChain {

// Sizes the inset from a quarter of a given height, the width following its aspect; the quarter is
// an integer division.
float mergeScale(int mainFormatH, int pipW, int pipH) {
    if (pipW <= 0 || pipH <= 0) return 0.0f;
    const int q = mainFormatH / 4;
    // Truncated, so the width's ratio can be the smaller: 1080 with a 1000x700 inset gives 270,
    // 385 and scale 0.385.
    const int widthAtQ = (q * pipW) / pipH;
    return std::min(float(widthAtQ) / float(pipW), float(q) / float(pipH));
}

cv::Size mergeSize(int mainFormatH, int pipW, int pipH) {
    const float s = mergeScale(mainFormatH, pipW, pipH);
    if (s <= 0.0f) return {};
    return {cvRound(pipW * s), cvRound(pipH * s)};
}

Rect displayFrame(Point origin, int clipHBackup, int clipW, int clipH, int pipW, int pipH) {
    const int h = clipHBackup / 4;
    const int w = pipH > 0 ? int(double(pipW) * h / pipH) : 0;
    double x = origin.x, y = origin.y;
    // The negative origin first, then the far edges.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // After the clamp at zero, so an inset wider than the area gets a negative x.
    if (x + w > clipW) x = clipW - w;
    if (y + h > clipH) y = clipH - h;
    return makeRect(x, y, w, h);
}

}  // namespace PIPChain
