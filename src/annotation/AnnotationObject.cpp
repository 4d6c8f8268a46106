// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationObject.h"

#include <algorithm>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"

// Maps the numbers 1 to 4 to the separate corner fields, so that loops can read and write them
// through references. Any number other than 1, 2 or 3 lands on the fourth field without an error.
// The whiteboard record also looks after its widgets, and makeWBSelectRecord uses the accessors to
// copy such a record into a selection record. That is a snapshot: once the object moves, it has to
// be made again.
Point& AnnotationObject::apex(int k) {
    switch (k) {
    case 1: return pt_Apex1;
    case 2: return pt_Apex2;
    case 3: return pt_Apex3;
    default: return pt_Apex4;
    }
}

// Shares the switch of the other overload; the cast is harmless to a const object because that
// overload only picks a reference and writes nothing.
const Point& AnnotationObject::apex(int k) const { return const_cast<AnnotationObject*>(this)->apex(k); }

Point& AnnotationObject::apexPrevDisp(int k) {
    switch (k) {
    case 1: return pt_Apex1_PrevDisp;
    case 2: return pt_Apex2_PrevDisp;
    case 3: return pt_Apex3_PrevDisp;
    default: return pt_Apex4_PrevDisp;
    }
}

bool& AnnotationObject::isPosInApex(int k) {
    switch (k) {
    case 1: return isPosIn_Apex1;
    case 2: return isPosIn_Apex2;
    case 3: return isPosIn_Apex3;
    default: return isPosIn_Apex4;
    }
}

Point& WBAnnotationObject::outer(int k) {
    switch (k) {
    case 1: return pt_Outer1;
    case 2: return pt_Outer2;
    case 3: return pt_Outer3;
    default: return pt_Outer4;
    }
}

const Point& WBAnnotationObject::outer(int k) const { return const_cast<WBAnnotationObject*>(this)->outer(k); }

// A widget with a parent is left to that parent. deleteLater waits for the event loop, so a record
// released during one of the widget's own events does not destroy it in the middle of that event.
WBAnnotationObject::~WBAnnotationObject() {
    for (QWidget* v : views())
        if (!v->parentWidget()) v->deleteLater();
}

void WBAnnotationObject::setOuterBox(const Rect& b) {
    pt_Outer1 = {b.minX(), b.minY()};
    pt_Outer2 = {b.minX(), b.maxY()};
    pt_Outer3 = {b.maxX(), b.maxY()};
    pt_Outer4 = {b.maxX(), b.minY()};
}

std::vector<QWidget*> WBAnnotationObject::views() const {
    std::vector<QWidget*> v;
    // A QPointer turns null when its widget is destroyed, so the list leaves out widgets that went
    // before the record.
    for (const QPointer<QWidget>& p : {textFieldObj, imageViewObj, imageView_RotateIcon})
        if (p) v.push_back(p.data());
    return v;
}

Point& MyWBSelectObj::outer(int k) {
    switch (k) {
    case 1: return pt_Outer1;
    case 2: return pt_Outer2;
    case 3: return pt_Outer3;
    default: return pt_Outer4;
    }
}

Point& MyWBSelectObj::apex(int k) {
    switch (k) {
    case 1: return pt_Apex1;
    case 2: return pt_Apex2;
    case 3: return pt_Apex3;
    default: return pt_Apex4;
    }
}

Rect& MyWBSelectObj::rectApex(int k) {
    switch (k) {
    case 1: return rect_Apex1;
    case 2: return rect_Apex2;
    case 3: return rect_Apex3;
    default: return rect_Apex4;
    }
}

bool& MyWBSelectObj::isPosInApex(int k) {
    switch (k) {
    case 1: return isPosIn_Apex1;
    case 2: return isPosIn_Apex2;
    case 3: return isPosIn_Apex3;
    default: return isPosIn_Apex4;
    }
}

namespace {
// The rotate handle's hit square hangs above its point.
constexpr double kRotateHandleBack = 10, kRotateHandleSize = 20;
}  // namespace

std::shared_ptr<MyWBSelectObj> makeWBSelectRecord(const WBAnnotationObject& o, int64_t index) {
    auto r = std::make_shared<MyWBSelectObj>();
    r->indexOfWBObjs = index;
    r->nObjType = o.nObjType;
    // Starting from the first outer point, not from 0, keeps the origin out of the box: points
    // from 10 to 30 give a width of 20, not 30. The loop assumes no corner order.
    float minX = float(o.pt_Outer1.x), maxX = minX, minY = float(o.pt_Outer1.y), maxY = minY;
    for (int k = 1; k <= 4; ++k) {
        const Point p = o.outer(k);
        r->outer(k) = p;
        minX = std::min(minX, float(p.x));
        maxX = std::max(maxX, float(p.x));
        minY = std::min(minY, float(p.y));
        maxY = std::max(maxY, float(p.y));
    }
    r->rectObjOuter = makeRect(minX, minY, maxX - minX, maxY - minY);
    const AnnotationKind kind = kindOfObjType(o.nObjType, AnnotationCodeSet::Whiteboard);
    if (kind == AnnotationKind::Text) r->rectTextField = o.rect_textFieldObj;
    // handleCount knows shapes only and gives 0 for a picture, which has four corner handles. Text
    // and pens also get 0, so their apexes and handle rectangles stay zero.
    const int handles = kind == AnnotationKind::Image ? 4 : handleCount(kind);
    for (int k = 1; k <= handles; ++k) {
        r->apex(k) = o.apex(k);
        r->rectApex(k) = handleRect(o.apex(k));
    }
    if (kind == AnnotationKind::Image) {
        r->pt_ApexRotate = o.pt_ApexRotate;
        // Centred in x and starting at the point in y: a rotate point at (100, 200) gives x 90 to
        // 110 and y 200 to 220.
        r->rect_ApexRotate = makeRect(o.pt_ApexRotate.x - kRotateHandleBack, o.pt_ApexRotate.y, kRotateHandleSize,
                                      kRotateHandleSize);
    }
    return r;
}
