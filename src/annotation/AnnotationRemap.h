// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Re-mapping objects between picture geometries (live view): view space ->
// picture space (less the centring offset) -> rotate-0 space -> a target
// rotation, scale and clip view. And the split screen's rescale to a new
// view size.

#include "annotation/AnnotationObject.h"

struct CentringOffset {
    int x = 0;
    int y = 0;
    bool operator==(const CentringOffset&) const = default;
};
// Whole-point offset from picture space to view space. Fit (0): half the
// difference, truncated toward zero; 1:1: only where the clip view is larger.
CentringOffset centringOffset(int clipW, int clipH, int picW, int picH, int previewScale);

// C: from the object's stored geometry to rotate-0 space (picture-space
// fields); writes its log line.
void remapToRotate0(AnnotationObject& obj);
// D: from rotate-0 space to the target picture W x H, rotation R, scale S in
// a clip view clipW x clipH; rewrites the points and the stored geometry. An
// object recorded with no picture (size 0) keeps its points instead of being
// scaled by a division by zero.
void remapRotate0ToTarget(AnnotationObject& obj, int W, int H, int R, int S, int clipW, int clipH);

// Split screen: scale the points to a view of W x H from the stored view size.
void rescaleToViewSize(AnnotationObject& obj, int W, int H);
