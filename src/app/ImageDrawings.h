// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our own small drawings of the named images: the pictures no standard icon
// fits, and a stand-in for each standard picture where the desktop's icon
// theme lacks it. Each fills the rectangle it is given in the ink of the
// look asked for.

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace imagedraw {

using Draw = void (*)(QPainter&, const QRectF&, const QColor& ink);

// Every function below has the signature of Draw, so the table in ImageProvider.cpp can hold its
// address in a row. The painter arrives with antialiasing on and with a device pixel ratio set on
// its canvas, so r is in points, not pixels: a 28-point image at scale 2 is still drawn in a 28 by
// 28 rectangle, though 56 by 56 pixels lie behind it.
void drawLine(QPainter& p, const QRectF& r, const QColor& ink);
void drawDottedLine(QPainter& p, const QRectF& r, const QColor& ink);
void drawSingleArrow(QPainter& p, const QRectF& r, const QColor& ink);
void drawDoubleArrow(QPainter& p, const QRectF& r, const QColor& ink);
void drawSquare(QPainter& p, const QRectF& r, const QColor& ink);
void drawSquareLine(QPainter& p, const QRectF& r, const QColor& ink);
void drawRound(QPainter& p, const QRectF& r, const QColor& ink);
void drawRoundLine(QPainter& p, const QRectF& r, const QColor& ink);
void drawTriangle(QPainter& p, const QRectF& r, const QColor& ink);
void drawTriangleLine(QPainter& p, const QRectF& r, const QColor& ink);
void drawShapes(QPainter& p, const QRectF& r, const QColor& ink);
// The rows of the grid drawings name no theme icon, so these are what the user sees on every
// desktop and not just where a theme falls short.
void drawGridNone(QPainter& p, const QRectF& r, const QColor& ink);
void drawGridHorizontal(QPainter& p, const QRectF& r, const QColor& ink);
void drawGridVertical(QPainter& p, const QRectF& r, const QColor& ink);
// Two rows use this one, GridLines and GridLines_3x3, so a change here shows in both.
void drawGrid3(QPainter& p, const QRectF& r, const QColor& ink);
void drawGrid4(QPainter& p, const QRectF& r, const QColor& ink);
void drawGrid8(QPainter& p, const QRectF& r, const QColor& ink);
void drawGrid16(QPainter& p, const QRectF& r, const QColor& ink);
void drawGrid32(QPainter& p, const QRectF& r, const QColor& ink);
// The three looks of the mask share this drawing and differ only in the ink passed in, so a colour
// fixed inside it would look the same in hover and pressed.
void drawMask(QPainter& p, const QRectF& r, const QColor& ink);
void drawMaskTransparent(QPainter& p, const QRectF& r, const QColor& ink);
void drawSpotlightCircle(QPainter& p, const QRectF& r, const QColor& ink);
void drawSpotlightRect(QPainter& p, const QRectF& r, const QColor& ink);
void drawAdjScale(QPainter& p, const QRectF& r, const QColor& ink);
void drawAdjBlack(QPainter& p, const QRectF& r, const QColor& ink);
void drawAdjTransparent(QPainter& p, const QRectF& r, const QColor& ink);
// Drawn at 28 points for the tool bar, while the four corner versions below are asked for at 22.
void drawPIP(QPainter& p, const QRectF& r, const QColor& ink);
void drawPIPBottomLeft(QPainter& p, const QRectF& r, const QColor& ink);
void drawPIPUpperLeft(QPainter& p, const QRectF& r, const QColor& ink);
void drawPIPUpperRight(QPainter& p, const QRectF& r, const QColor& ink);
void drawPIPBottomRight(QPainter& p, const QRectF& r, const QColor& ink);
void drawFilmStrip(QPainter& p, const QRectF& r, const QColor& ink);
void drawDisappearInk(QPainter& p, const QRectF& r, const QColor& ink);
void drawFocus(QPainter& p, const QRectF& r, const QColor& ink);
void drawBacklight(QPainter& p, const QRectF& r, const QColor& ink);
void drawResolution(QPainter& p, const QRectF& r, const QColor& ink);
// Serves SplitMode_2Side at 28 points on every desktop, and Mode_SplitScreen at 22 where the theme
// has no icon for it.
void drawSplit2Side(QPainter& p, const QRectF& r, const QColor& ink);
void drawSplit2Stack(QPainter& p, const QRectF& r, const QColor& ink);
void drawSplit3Side(QPainter& p, const QRectF& r, const QColor& ink);
void drawSplit3LeftBig(QPainter& p, const QRectF& r, const QColor& ink);
void drawSplit4Grid(QPainter& p, const QRectF& r, const QColor& ink);
void drawSplit4TopBig(QPainter& p, const QRectF& r, const QColor& ink);
void drawPattern(QPainter& p, const QRectF& r, const QColor& ink);
void drawFilePicture(QPainter& p, const QRectF& r, const QColor& ink);
void drawFileVideo(QPainter& p, const QRectF& r, const QColor& ink);
// Asked for at one point by one point. It must leave some alpha behind, since namedImage takes a
// wholly transparent result for a missing image.
void drawBlack(QPainter& p, const QRectF& r, const QColor& ink);
void drawCamera(QPainter& p, const QRectF& r, const QColor& ink);
void drawVideoCamera(QPainter& p, const QRectF& r, const QColor& ink);
void drawRecordDot(QPainter& p, const QRectF& r, const QColor& ink);
void drawStopSquare(QPainter& p, const QRectF& r, const QColor& ink);
// The same arrow is used at 16 points for ArrowUp, 22 for MoveUp and 32 for Expand, so its
// proportions have to hold at double the smallest size.
void drawArrowUp(QPainter& p, const QRectF& r, const QColor& ink);
void drawArrowDown(QPainter& p, const QRectF& r, const QColor& ink);
void drawArrowLeft(QPainter& p, const QRectF& r, const QColor& ink);
void drawArrowRight(QPainter& p, const QRectF& r, const QColor& ink);
// Stands in for four images: AdjCancel and Exit at 22 points, Cancel and Close at 16.
void drawCross(QPainter& p, const QRectF& r, const QColor& ink);
void drawFolder(QPainter& p, const QRectF& r, const QColor& ink);
void drawOpenImage(QPainter& p, const QRectF& r, const QColor& ink);
void drawWiFi(QPainter& p, const QRectF& r, const QColor& ink);
void drawWiFiAccessPoint(QPainter& p, const QRectF& r, const QColor& ink);
// The four signal drawings are the ones given a rectangle that is not square, 36 by 32 points. A
// theme icon in their place would get only the middle 32 points of the width.
void drawSignal1(QPainter& p, const QRectF& r, const QColor& ink);
void drawSignal2(QPainter& p, const QRectF& r, const QColor& ink);
void drawSignal3(QPainter& p, const QRectF& r, const QColor& ink);
void drawSignal4(QPainter& p, const QRectF& r, const QColor& ink);
void drawUsb(QPainter& p, const QRectF& r, const QColor& ink);
void drawCheck(QPainter& p, const QRectF& r, const QColor& ink);
void drawLock(QPainter& p, const QRectF& r, const QColor& ink);
void drawEyeOpen(QPainter& p, const QRectF& r, const QColor& ink);
void drawEyeCrossed(QPainter& p, const QRectF& r, const QColor& ink);
void drawGear(QPainter& p, const QRectF& r, const QColor& ink);
// Used for Mode_Whiteboard in the normal ink and for the three WhiteboardPaint looks, so it too
// has to follow the ink.
void drawBoard(QPainter& p, const QRectF& r, const QColor& ink);
void drawMonitor(QPainter& p, const QRectF& r, const QColor& ink);
void drawPlugJoined(QPainter& p, const QRectF& r, const QColor& ink);
void drawPlugApart(QPainter& p, const QRectF& r, const QColor& ink);
void drawSelect(QPainter& p, const QRectF& r, const QColor& ink);
void drawMove(QPainter& p, const QRectF& r, const QColor& ink);
void drawPencil(QPainter& p, const QRectF& r, const QColor& ink);
void drawHighlighter(QPainter& p, const QRectF& r, const QColor& ink);
void drawLetterT(QPainter& p, const QRectF& r, const QColor& ink);
void drawEraser(QPainter& p, const QRectF& r, const QColor& ink);
void drawLineWidths(QPainter& p, const QRectF& r, const QColor& ink);
void drawColours(QPainter& p, const QRectF& r, const QColor& ink);
// Shared by ClearAll at 28 points and DeletePage at 22.
void drawTrash(QPainter& p, const QRectF& r, const QColor& ink);
void drawMenuLines(QPainter& p, const QRectF& r, const QColor& ink);
void drawSun(QPainter& p, const QRectF& r, const QColor& ink);
void drawBulb(QPainter& p, const QRectF& r, const QColor& ink);
// Used at 22 points for Rotate and at 20 for WBDragImageRotate.
void drawRotateArrow(QPainter& p, const QRectF& r, const QColor& ink);
void drawMagnifier(QPainter& p, const QRectF& r, const QColor& ink);
void drawZoomIn(QPainter& p, const QRectF& r, const QColor& ink);
void drawZoomOut(QPainter& p, const QRectF& r, const QColor& ink);
void drawFit(QPainter& p, const QRectF& r, const QColor& ink);
void drawOneToOne(QPainter& p, const QRectF& r, const QColor& ink);
void drawPause(QPainter& p, const QRectF& r, const QColor& ink);
void drawExportBox(QPainter& p, const QRectF& r, const QColor& ink);
void drawRefresh(QPainter& p, const QRectF& r, const QColor& ink);
void drawShuffle(QPainter& p, const QRectF& r, const QColor& ink);
void drawAddPage(QPainter& p, const QRectF& r, const QColor& ink);
void drawFloppy(QPainter& p, const QRectF& r, const QColor& ink);

}  // namespace imagedraw
