// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationCodes.h"

// Translates between stored object types, tool codes and AnnotationKind. Reading a stored type
// needs the right code set, since the same number differs by mode: 4 is TriangleLine for LiveSplit
// but SquareLine for Whiteboard. The remaining mappings go from a chosen tool to the type to
// store, and input outside their tables gets a fallback value instead of an error.
AnnotationKind kindOfObjType(int64_t t, AnnotationCodeSet codes) {
    if (codes == AnnotationCodeSet::LiveSplit) {
        // The plain cast relies on AnnotationKind listing its first 13 values in the order of the
        // stored codes.
        if (t >= 0 && t <= AnnotationObjTypeCode::DisappearInk) return static_cast<AnnotationKind>(t);
        return AnnotationKind::None;
    }
    switch (t) {
    case WBObjTypeCode::SmoothPen: return AnnotationKind::SmoothPen;
    case WBObjTypeCode::HighlighterPen: return AnnotationKind::HighlighterPen;
    case WBObjTypeCode::DisappearInk: return AnnotationKind::DisappearInk;
    case WBObjTypeCode::Text: return AnnotationKind::Text;
    case WBObjTypeCode::Image: return AnnotationKind::Image;
    default:
        // Whiteboard shapes sit 4 above their kind: 10 gives 10 - 4 = 6, Line. The reserved 3
        // falls through to None.
        if (t >= WBObjTypeCode::SquareLine && t <= WBObjTypeCode::DoubleArrow)
            return static_cast<AnnotationKind>(t - WBObjTypeCode::SquareLine);
        return AnnotationKind::None;
    }
}

int64_t objTypeFromShapeToolCode(int64_t code) {
    // Both tables must keep the same shape order: 0x67 - 0x61 = 6, the stored Line.
    if (code >= AnnotationToolCode::SquareLine && code <= AnnotationToolCode::DoubleArrow)
        return code - AnnotationToolCode::SquareLine;
    return AnnotationObjTypeCode::SquareLine;
}

int64_t objTypeFromPenToolCode(int64_t code) {
    switch (code) {
    case AnnotationToolCode::HighlighterPen: return AnnotationObjTypeCode::HighlighterPen;
    case AnnotationToolCode::DisappearInk: return AnnotationObjTypeCode::DisappearInk;
    default: return AnnotationObjTypeCode::SmoothPen;
    }
}

int64_t wbObjTypeFromShapeTool(int64_t n) { return n >= 0 && n <= 9 ? WBObjTypeCode::SquareLine + n : -1; }
int64_t wbObjTypeFromPenTool(int64_t n) { return n >= 0 && n <= 2 ? n : -1; }

int DisappearInkTicks(int64_t row) {
    switch (row) {
    case 1: return 25;
    case 2: return 50;
    case 3: return 100;
    default: return 15;
    }
}

int handleCount(AnnotationKind k) {
    if (isBoxKind(k)) return 4;
    if (isTriangleKind(k)) return 3;
    if (isLineKind(k)) return 2;
    return 0;
}
