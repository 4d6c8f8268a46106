// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The codes by which annotation tools and objects are told apart, and the
// mapping from each mode's stored object type to the one AnnotationKind the
// geometry and painter work with.

#include <cstdint>

enum class AnnotationKind {
    SquareLine,
    Square,
    RoundLine,
    Round,
    TriangleLine,
    Triangle,
    Line,
    DottedLine,
    SingleArrow,
    DoubleArrow,
    SmoothPen,
    HighlighterPen,
    DisappearInk,
    Text,
    Image,
    None,
};

// Stored type of a live-view or split-screen object: the ten shapes 0..9 in
// the order of AnnotationKind, the pens 10..12.
namespace AnnotationObjTypeCode {
constexpr int64_t SquareLine = 0, Square = 1, RoundLine = 2, Round = 3, TriangleLine = 4, Triangle = 5, Line = 6,
                  DottedLine = 7, SingleArrow = 8, DoubleArrow = 9, SmoothPen = 10, HighlighterPen = 11,
                  DisappearInk = 12;
}

// Stored type of a whiteboard object: pens 0..2, 3 reserved, shapes 4..13,
// text 14, picture 15.
namespace WBObjTypeCode {
constexpr int64_t SmoothPen = 0, HighlighterPen = 1, DisappearInk = 2, Reserved = 3, SquareLine = 4, Square = 5,
                  RoundLine = 6, Round = 7, TriangleLine = 8, Triangle = 9, Line = 10, DottedLine = 11,
                  SingleArrow = 12, DoubleArrow = 13, Text = 14, Image = 15;
}

// The selected tool kept in the shared state; the high digit names the tool.
namespace AnnotationToolCode {
constexpr int64_t MaskBlack = 0x11, MaskTransparent = 0x12;
constexpr int64_t SpotlightCircleBlack = 0x21, SpotlightCircleTransparent = 0x22, SpotlightRectBlack = 0x23,
                  SpotlightRectTransparent = 0x24;
constexpr int64_t GridNone = 0x30, GridHorizontal = 0x31, GridVertical = 0x32, Grid3x3 = 0x33, Grid4x4 = 0x34,
                  Grid8x8 = 0x35, Grid16x16 = 0x36, Grid32x32 = 0x37;
constexpr int64_t SquareLine = 0x61, Square = 0x62, RoundLine = 0x63, Round = 0x64, TriangleLine = 0x65,
                  Triangle = 0x66, Line = 0x67, DottedLine = 0x68, SingleArrow = 0x69, DoubleArrow = 0x6A;
constexpr int64_t SmoothPen = 0x71, HighlighterPen = 0x72, DisappearInk = 0x73;
}  // namespace AnnotationToolCode

// Which stored-type table an object's nObjType follows.
enum class AnnotationCodeSet { LiveSplit, Whiteboard };

AnnotationKind kindOfObjType(int64_t objType, AnnotationCodeSet codes = AnnotationCodeSet::LiveSplit);

// Live view and split screen: the stored type of a new shape or stroke from
// the chosen tool code; an unknown shape code gives SquareLine, an unknown pen
// code SmoothPen.
int64_t objTypeFromShapeToolCode(int64_t shapeCode);
int64_t objTypeFromPenToolCode(int64_t penCode);

// Whiteboard: shape tool n (0..9) gives 4 + n, pen tool n (0..2) gives n,
// anything else -1.
int64_t wbObjTypeFromShapeTool(int64_t shapeTool);
int64_t wbObjTypeFromPenTool(int64_t penTool);

// Fading time row to 0.2 s ticks: 15, 25, 50, 100; any other row 15.
int DisappearInkTicks(int64_t row);

// Kinds by role.
inline bool isBoxKind(AnnotationKind k) { return k >= AnnotationKind::SquareLine && k <= AnnotationKind::Round; }
inline bool isTriangleKind(AnnotationKind k) { return k == AnnotationKind::TriangleLine || k == AnnotationKind::Triangle; }
inline bool isLineKind(AnnotationKind k) { return k >= AnnotationKind::Line && k <= AnnotationKind::DoubleArrow; }
inline bool isShapeKind(AnnotationKind k) { return k >= AnnotationKind::SquareLine && k <= AnnotationKind::DoubleArrow; }
inline bool isPenKind(AnnotationKind k) { return k >= AnnotationKind::SmoothPen && k <= AnnotationKind::DisappearInk; }
inline bool isFilledKind(AnnotationKind k) {
    return k == AnnotationKind::Square || k == AnnotationKind::Round || k == AnnotationKind::Triangle;
}
// Number of handles (defining points) of a selected shape: 4, 3, 2, else 0.
int handleCount(AnnotationKind k);
