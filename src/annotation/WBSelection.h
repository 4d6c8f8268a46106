// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard's selection maths, free of any view: the rubber-band
// search, the hit test over the selection records, and the move, scale and
// rotate of the selected objects. Objects are the page's object list; a
// record names its object by its index there. Points are y-up view points.

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "annotation/AnnotationObject.h"
#include "platform/Geometry.h"

using WBObjects = std::vector<std::shared_ptr<WBAnnotationObject>>;
using WBSelection = std::vector<std::shared_ptr<MyWBSelectObj>>;

// What lies under the pointer over the selection.
enum SelectPosStatus : int64_t {
    SelectPosStatus_None = 0,
    SelectPosStatus_Object = 1,
    SelectPosStatus_Apex = 2,
    SelectPosStatus_TextField = 3,
    SelectPosStatus_Rotate = 4,
};

// A picture keeps at least this many points each way when scaled.
inline constexpr double kWBPictureMinimum = 100;

// The objects whose four outer points lie in the band (half-open), ink and
// the reserved type excepted: each gets isObjSelected and a record.
WBSelection wbSelectInBand(const WBObjects& objects, const Rect& band);

// Refreshes every record's hit flags at P and says what lies under it:
// rotate handle over handle over text field over body. A body rectangle
// turned inside out by a scale is ordered first, so it can still be grabbed.
int64_t wbPosStatus(const WBSelection& selection, Point p);

// The pointer's whole-point offsets from each defining point (outer points
// for text) at the press that starts a move.
void wbCalcOffsets(WBAnnotationObject& obj, Point p);
// One move step: the object follows P by its offsets, and its record with it.
void wbMoveByOffsets(WBAnnotationObject& obj, MyWBSelectObj& record, Point p);
// One scale step of the first record with a handle flag; false when none has one.
bool wbScaleSelected(const WBObjects& objects, const WBSelection& selection, Point p);
// The rotate point of a picture: the middle of its top edge, 5 points above it.
void wbPlaceRotatePoint(WBAnnotationObject& picture);
// One rotate step of the first picture record whose rotate handle was hit:
// fDegrees = trunc(r.x - P.x). The picture to show, or null when no record
// applies or the file cannot be read (the picture then keeps its image).
struct WBRotateResult {
    std::shared_ptr<WBAnnotationObject> picture;
    QImage image;
};
WBRotateResult wbRotateSelected(const WBObjects& objects, const WBSelection& selection, Point p);
// The picture file turned by `degrees` counter-clockwise about its truncated
// centre, same size, the corners outside transparent; null if unreadable.
QImage rotatedPictureFile(const QString& path, double degrees);
