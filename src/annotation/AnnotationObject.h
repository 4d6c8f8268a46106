// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The annotation records of every mode: one object record (a shape, a pen
// stroke or the rubber band), its pen point, and the entry of a move step.
// Plain data held by shared_ptr; every field starts at zero, empty or false.
// Points are in the mode's view space: origin bottom-left, y up.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/AnnotationForward.h"
#include "platform/Geometry.h"

struct AnnotationPenPos {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const AnnotationPenPos&) const = default;
};

// The painter's memo of the outline it built last: rebuilt only when the
// defining points (or the kind) change, so a repaint neither rebuilds nor
// re-measures an unchanged object.
struct AnnotationDrawMemo {
    uint64_t key = 0;  // 0: nothing built yet
    QPainterPath outline;
    Rect box;
    QPainterPath boxPath;
};

struct AnnotationObject {
    virtual ~AnnotationObject() = default;

    int64_t nObjType = 0;  // AnnotationObjTypeCode (live view, split screen) or WBObjTypeCode
    QColor objColor;       // invalid until set
    int64_t nObjThickness = 0;
    bool isObjSelected = false;
    // Hover results of the select tool.
    bool isPosIn_Obj = false;
    bool isPosIn_Apex1 = false, isPosIn_Apex2 = false, isPosIn_Apex3 = false, isPosIn_Apex4 = false;
    Point pt_mouseDown, pt_mouseUp;
    Point pt_Apex1, pt_Apex2, pt_Apex3, pt_Apex4;  // AnnotationApex by kind
    int32_t nOffset_Apex1_x = 0, nOffset_Apex1_y = 0, nOffset_Apex2_x = 0, nOffset_Apex2_y = 0;
    int32_t nOffset_Apex3_x = 0, nOffset_Apex3_y = 0, nOffset_Apex4_x = 0, nOffset_Apex4_y = 0;
    std::vector<AnnotationPenPos> arrayPenObjs;
    float fDisappearInk_AlphaValue = 0;
    float fDisappearInk_AlphaInterval = 0;
    // Geometry stored back by the painter for hit tests; empty until drawn.
    QPainterPath mutablePathRef_Draw;
    Rect rectBoundingBox;
    QPainterPath mutablePathRef_BoundingBox;
    bool isDrawBoundingBox = false;  // eraser mark (or: show the rubber band)
    QPainterPath mutablePathRef_mouseMoveDetect4Eraser;
    Point pt_BB1, pt_BB2, pt_BB3, pt_BB4;
    AnnotationDrawMemo drawMemo;

    // Live view: the preview geometry for which the points hold (others leave 0).
    int32_t nWidth_ClipView = 0, nHeight_ClipView = 0;
    int32_t nWidth_PreviewDisp = 0, nHeight_PreviewDisp = 0;
    int32_t nRotateIndex = 0;
    int32_t nPreviewStatus = 0;
    Point pt_Apex1_PrevDisp, pt_Apex2_PrevDisp, pt_Apex3_PrevDisp, pt_Apex4_PrevDisp;
    std::vector<AnnotationPenPos> arrayPenObjs_PrevDisp;

    // Split screen: the size of the drawing view the points refer to.
    int32_t nWidth_CurrentView = 0, nHeight_CurrentView = 0;

    // Defining point, hover flag and offsets by number 1..4.
    Point& apex(int k);
    const Point& apex(int k) const;
    Point& apexPrevDisp(int k);
    bool& isPosInApex(int k);
    bool hasDrawGeometry() const { return !mutablePathRef_BoundingBox.isEmpty(); }
};

// The whiteboard's object: the common record plus outer box, text, picture
// and rotation.
struct WBAnnotationObject : AnnotationObject {
    // A view that was taken out of its layer (a page not shown) goes with
    // the record; one still in a layer belongs to the layer.
    ~WBAnnotationObject() override;

    Point pt_Outer1, pt_Outer2, pt_Outer3, pt_Outer4;  // corner order: 1 lower left, 2 upper left, 3 upper right, 4 lower right
    // Text objects.
    QPointer<QWidget> textFieldObj;
    Point pt_LeftTop;
    Rect rect_textFieldObj;
    // Pictures.
    QPointer<QWidget> imageViewObj;
    Rect rect_imageViewObj;
    QString stringOfFile;
    QImage nsImage_File;
    double fDegrees = 0;
    Point pt_ApexRotate;
    QPointer<QWidget> imageView_RotateIcon;
    bool isDrawBoundingBox_Eraser = false;

    Point& outer(int k);
    const Point& outer(int k) const;
    // Outer points 1..4 at the corners of a box (corner order).
    void setOuterBox(const Rect& box);
    // The text field, picture and rotate icon, whichever the record has.
    std::vector<QWidget*> views() const;
};

// The selection record of one selected whiteboard object: copies of its
// points and the hit rectangles of its handles.
class MyWBSelectObj {
public:
    int64_t indexOfWBObjs = 0;  // in the page's object list
    int64_t nObjType = 0;
    Point pt_Outer1, pt_Outer2, pt_Outer3, pt_Outer4;
    Rect rectObjOuter;
    Rect rectTextField;
    Point pt_Apex1, pt_Apex2, pt_Apex3, pt_Apex4;
    Rect rect_Apex1, rect_Apex2, rect_Apex3, rect_Apex4;
    Point pt_ApexRotate;
    Rect rect_ApexRotate;
    bool isPosIn_Obj = false;
    bool isPosIn_Apex1 = false, isPosIn_Apex2 = false, isPosIn_Apex3 = false, isPosIn_Apex4 = false;
    bool isPosIn_TextField = false;
    bool isPosIn_Rotate = false;

    Point& outer(int k);
    Point& apex(int k);
    Rect& rectApex(int k);
    bool& isPosInApex(int k);
};

// The record of a whiteboard object made selected: its outer points, the
// body rectangle (their bounding box, in single precision), the text frame
// and the handles its kind has.
std::shared_ptr<MyWBSelectObj> makeWBSelectRecord(const WBAnnotationObject& obj, int64_t index);

// One selected object during a move step: its place in the object list or
// in the ink list (the other index is -1); obj_new is the same object.
struct AnnotationSelectMove {
    int64_t indexOfObjIdx = -1;
    int64_t indexOfDisappearInkObjIdx = -1;
    std::shared_ptr<AnnotationObject> obj_ori;
    std::shared_ptr<AnnotationObject> obj_new;
};

using AnnotationList = std::vector<std::shared_ptr<AnnotationObject>>;
