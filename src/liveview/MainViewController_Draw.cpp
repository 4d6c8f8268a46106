// SPDX-License-Identifier: GPL-3.0-or-later
// The pen and shape branches, the select tool and the eraser of the live
// view's pointer input, and the ink fade; the maths are the annotation
// core's.

#include <QPixmap>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationTools.h"
#include "annotation/AnnotationViews.h"
#include "annotation/StrokeGesture.h"
#include "app/GlobalVar.h"
#include "liveview/AnnotationImages.h"
#include "liveview/MainViewController.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {
// The eraser cursor's hot spot in its 24-point image.
constexpr int kEraserHotX = 14, kEraserHotY = 3;

// The argument becomes the whole global list, so callers that add or remove items work on their
// own AnnotationList and hand it back here. Changes inside an object need no publishing, because
// the lists hold shared pointers to the same objects.
void publishObjs(const AnnotationList& l) { gv().setArrayMyVMObjs(makeList<MyVMObj>(l)); }
void publishInk(const AnnotationList& l) { gv().setArrayMyVMDisappearInkPenObjs(makeList<MyVMObj>(l)); }
}  // namespace

// Made anew on each call and holding only callbacks, so the state of a gesture has to live
// elsewhere: in gv().myVMObj() and the isMouseDown flags. The first group reads, publishes and
// redraws the lasting objects, the second the disappearing ink, and the last callback tells which
// of the two an object belongs to.
StrokeGesture::Recogniser MainViewController::drawingGestures() {
    return {{[] { return listItems(gv().arrayMyVMObjs()); }, publishObjs, [this] { ui->View_MyVMPaintObjs->update(); }},
            {[] { return listItems(gv().arrayMyVMDisappearInkPenObjs()); }, publishInk,
             [this] { ui->View_MyVMDisappearInkObjs->update(); }},
            [](const AnnotationObject& o) { return o.nObjType == AnnotationObjTypeCode::DisappearInk; }};
}

// Also rebuilt for each call. Press, drag and release still work on one band because the band
// object itself is kept in the global state.
StrokeGesture::SelectionBand MainViewController::selectionBand() {
    return {[] { return gv().myVMObj_SelectRect(); }, [](std::shared_ptr<MyVMObj> b) { gv().setMyVMObj_SelectRect(std::move(b)); },
            [this] { ui->View_MyVMSharedView->update(); }};
}

void MainViewController::setDrawingColor(const QColor& c) {
    colorWell_ = c.toRgb();
    // The channels are written as whole numbers from 0 to 255, alpha included: a half-transparent
    // red of 255, 0, 0, 128 gives "background-color: rgba(255,0,0,128);".
    const QString css = QString("background-color: rgba(%1,%2,%3,%4);")
                            .arg(colorWell_.red())
                            .arg(colorWell_.green())
                            .arg(colorWell_.blue())
                            .arg(colorWell_.alpha());
    ui->TextField_ColorOptionL1->setStyleSheet(css);
    ui->TextField_ColorOptionL2->setStyleSheet(css);
}

// ---- pens and shapes

void MainViewController::shapeOrPenPress(Point doc, bool pen, bool byDrag) {
    auto& g = gv();
    // The flag tells later drags and the release that a gesture is under way. A drag that finds it
    // unset comes here too, with byDrag true.
    if (pen) isMouseDown_Pen_LiveView = true;
    else isMouseDown_Shape_LiveView = true;
    if (!byDrag) SysLog(pen ? "< mouseDown_NewPen >" : "< mouseDown_NewShape >");
    else if (pen) SysLog("< mouseDragged_NewPen >");
    auto o = std::make_shared<MyVMObj>();
    // Type, colour and thickness are copied at the press, so choosing another tool or colour later
    // leaves this object as it is.
    o->nObjType = pen ? objTypeFromPenToolCode(g.nLSideSelected_Pen()) : objTypeFromShapeToolCode(g.nLSideSelected_Shape());
    o->objColor = colorWell_;
    o->nObjThickness = g.nLSideSelected_LineOption();
    o->pt_mouseDown = doc;
    // The object keeps the view it was drawn on: clip view size, picture size, rotation and
    // preview status. Without a picture yet, the picture size is recorded as 0 by 0.
    o->nWidth_ClipView = nCurrent_ClipViewW_LiveView;
    o->nHeight_ClipView = nCurrent_ClipViewH_LiveView;
    o->nWidth_PreviewDisp = nsImage_RenderPreview_LiveView.isNull() ? 0 : nsImage_RenderPreview_LiveView.width();
    o->nHeight_PreviewDisp = nsImage_RenderPreview_LiveView.isNull() ? 0 : nsImage_RenderPreview_LiveView.height();
    o->nRotateIndex = int32_t(g.indexOfSelectedRotate_LiveView());
    o->nPreviewStatus = int32_t(g.nPreviewStatus_LiveView());
    const bool ink = o->nObjType == AnnotationObjTypeCode::DisappearInk;
    // Pen points are whole numbers cut toward zero, so a press at 10.9, 20.2 is stored as 10, 20.
    // pt_mouseDown keeps the fraction.
    if (pen) o->arrayPenObjs.push_back({int32_t(doc.x), int32_t(doc.y)});
    if (ink) {
        // The fade stands still while ink is being drawn; penRelease resumes it once endStroke
        // reports that the stroke calls for it.
        isDisappearInkObjsUpdateDone.pause();
        startDisappearInk(*o, colorWell_.alphaF(), g.nLSideSelected_Pen_DisappearInk());
    }
    // The current object and the list entry added below are the same shared object, so what a drag
    // changes through myVMObj shows in the list without publishing again.
    g.setMyVMObj(o);
    AnnotationList list = listItems(ink ? g.arrayMyVMDisappearInkPenObjs() : g.arrayMyVMObjs());
    list.push_back(o);
    ink ? publishInk(list) : publishObjs(list);
    // The index counts within the list the object went to: with three strokes already there, the
    // new one has index 3. It says nothing about which of the two lists that is.
    g.setIndexOfCurrentPaintingObj(list.size() - 1);
    const long idx = long(list.size() - 1);
    if (!byDrag) SysLogf(pen ? "< mouseDown_NewPen obj %ld >" : "< mouseDown_NewShape object %ld >", idx);
    else if (pen) SysLogf("< mouseDragged_NewPen obj %ld >", idx);
}

void MainViewController::shapeDrag(Point doc) {
    auto& g = gv();
    if (!isMouseDown_Shape_LiveView) {
        // A drag without a press before it begins the shape at the pointer, provided that is
        // inside the picture; the next drag then sizes it.
        if (isPosIn_RenderStream_LiveView) shapeOrPenPress(doc, false, true);
        return;
    }
    // Outside the picture the shape keeps its last size and the gesture stays open, so coming back
    // with the button held goes on with the same shape.
    if (!isPosIn_RenderStream_LiveView) {
        setAnnotationCursor(Qt::ArrowCursor);
        return;
    }
    if (drawingGestures().dragShape(true, g.myVMObj(), g.nLSideSelected_Shape(), doc, {}))
        setAnnotationCursor(Qt::CrossCursor);
}

void MainViewController::penDrag(Point doc) {
    auto& g = gv();
    if (!isPosIn_RenderStream_LiveView) {
        setAnnotationCursor(Qt::ArrowCursor);
        return;
    }
    // The callback begins a stroke at this point, for a drag that had no press. It goes along with
    // the flag because the recogniser is told, rather than remembers, whether a stroke is under
    // way.
    drawingGestures().dragPen(isMouseDown_Pen_LiveView, g.myVMObj(), {int32_t(doc.x), int32_t(doc.y)},
                              [&] { shapeOrPenPress(doc, true, true); });
}

void MainViewController::shapeRelease() {
    auto& g = gv();
    if (isMouseDown_Shape_LiveView) {
        isMouseDown_Shape_LiveView = false;
        drawingGestures().endShape(g.myVMObj());
    }
    // Only the reference to the current object is dropped; the finished shape stays in its list.
    g.setMyVMObj(nullptr);
}

void MainViewController::penRelease() {
    auto& g = gv();
    if (isMouseDown_Pen_LiveView) {
        // Decided by the stroke itself: the chosen pen may no longer name its list.
        if (drawingGestures().endStroke(g.myVMObj())) isDisappearInkObjsUpdateDone.resume();
    }
    setAnnotationCursor(isPosIn_RenderStream_LiveView ? Qt::CrossCursor : Qt::ArrowCursor);
    // Cleared together with the current object, since the fade step reads both to find the stroke
    // it must spare.
    isMouseDown_Pen_LiveView = false;
    g.setMyVMObj(nullptr);
}

// ---- select tool

void MainViewController::selectHover(Point doc) {
    // Reset before the early return, so that with nothing selected no hit from an earlier hover is
    // left for selectPress to act on.
    isPosIn_SelectedPaintObj = isPosIn_SelectedPaintObj_P1 = isPosIn_SelectedPaintObj_P2 =
        isPosIn_SelectedPaintObj_P3 = isPosIn_SelectedPaintObj_P4 = false;
    if (!isSelectedPaintObj_LiveView) return;
    auto& g = gv();
    const SelectionHover h = hoverSelectedObjects(listItems(g.arrayMyVMObjs()), listItems(g.arrayMyVMDisappearInkPenObjs()), doc);
    isPosIn_SelectedPaintObj = h.inObj;
    isPosIn_SelectedPaintObj_P1 = h.apex[0];
    isPosIn_SelectedPaintObj_P2 = h.apex[1];
    isPosIn_SelectedPaintObj_P3 = h.apex[2];
    isPosIn_SelectedPaintObj_P4 = h.apex[3];
}

void MainViewController::selectPress(Point doc) {
    // The press does not test its own point against the objects: it relies on the flags the last
    // selectHover left.
    const bool onHandle = isPosIn_SelectedPaintObj_P1 || isPosIn_SelectedPaintObj_P2 || isPosIn_SelectedPaintObj_P3 ||
                          isPosIn_SelectedPaintObj_P4;
    if (isMouseDown_Select_LiveView) return;
    // A handle wins over the body. Where both are hit, onHandle is true and the press scales
    // instead of moving.
    if (isPosIn_SelectedPaintObj && !onHandle) {
        isSelectedPaintObj_Move_LiveView = true;
        setAnnotationCursor(Qt::ClosedHandCursor);
        locationPos_LiveView_backup = doc;
    } else if (onHandle) {
        isSelectedPaintObj_Scale_LiveView = true;
        setAnnotationCursor(Qt::CrossCursor);
        locationPos_LiveView_backup = doc;
    } else if (isPosIn_RenderStream_LiveView) {
        isMouseDown_Select_LiveView = true;
        selectionBand().begin(doc);
    }
}

void MainViewController::selectDrag(Point doc) {
    if (isSelectedPaintObj_Move_LiveView) {
        func_Draw_SelectedObj_Move(doc);
        // Moved on after each step, so the next one measures from here and not from the press.
        locationPos_LiveView_backup = doc;
    } else if (isSelectedPaintObj_Scale_LiveView) {
        func_Draw_SelectedObj_Scale(doc);
        locationPos_LiveView_backup = doc;
    } else if (isMouseDown_Select_LiveView) {
        selectionBand().drag(doc);
    } else {
        // Nothing was opened by a press, for instance because it fell outside the picture and off
        // the selection: the band begins at this drag's point.
        isMouseDown_Select_LiveView = true;
        selectionBand().begin(doc);
    }
}

void MainViewController::selectRelease() {
    // Ending a move or a scale returns before the search below, so the objects just handled stay
    // selected.
    if (isSelectedPaintObj_Move_LiveView) {
        isSelectedPaintObj_Move_LiveView = false;
        setAnnotationCursor(Qt::OpenHandCursor);
        return;
    }
    if (isSelectedPaintObj_Scale_LiveView) {
        isSelectedPaintObj_Scale_LiveView = false;
        setAnnotationCursor(Qt::CrossCursor);
        return;
    }
    const bool drawn = isMouseDown_Select_LiveView;
    if (drawn) {
        isMouseDown_Select_LiveView = false;
        // The search reads the band's box, so it has to run before end() closes the band.
        func_SearchSelectRect_MyVMObjs();
    }
    selectionBand().end(drawn);
}

void MainViewController::func_SearchSelectRect_MyVMObjs() {
    isSelectedPaintObj_LiveView = drawingGestures().selectEnclosed(selectionBand().box(), isDisappearInkObjsUpdateDone);
}

void MainViewController::func_SelectNextObj_withKeyboard_Tab() {
    const AnnotationList objs = listItems(gv().arrayMyVMObjs());
    // Tab walks the lasting objects alone; ink strokes are not offered. A negative answer means
    // there is nothing to go to, and the selection flag stays as it was.
    const long next = selectNextWithTab(objs);
    if (next < 0) return;
    SysLogf("< SelectObjIdx %d/%d >", int(next), int(objs.size()) - 1);
    isSelectedPaintObj_LiveView = true;
    ui->View_MyVMPaintObjs->update();
}

void MainViewController::deselecting_ShapeObj() {
    if (!isSelectedPaintObj_LiveView) return;
    auto& g = gv();
    if (deselectObjects(listItems(g.arrayMyVMObjs()))) ui->View_MyVMPaintObjs->update();
    const AnnotationList ink = listItems(g.arrayMyVMDisappearInkPenObjs());
    if (!ink.empty()) {
        isDisappearInkObjsUpdateDone.pause();
        if (deselectObjects(ink)) ui->View_MyVMDisappearInkObjs->update();
        isDisappearInkObjsUpdateDone.resume();
    }
}

void MainViewController::func_Draw_SelectedObj_Move(Point doc) {
    auto& g = gv();
    isDisappearInkObjsUpdateDone.pause();
    const auto entries = selectedMoveEntries(listItems(g.arrayMyVMObjs()), listItems(g.arrayMyVMDisappearInkPenObjs()));
    // Both ends are cut to whole numbers before subtracting, so no fraction is lost over many
    // steps. From 10.2 to 12.7 gives 12 - 10 = 2, then on to 15.1 gives 15 - 12 = 3: together 5,
    // the same as 15 - 10.
    const int dx = int(std::trunc(doc.x) - std::trunc(locationPos_LiveView_backup.x));
    const int dy = int(std::trunc(doc.y) - std::trunc(locationPos_LiveView_backup.y));
    const MoveResult r = moveSelectedObjects(entries, dx, dy, rectRenderStream_LiveView);
    if (r.movedObjects) ui->View_MyVMPaintObjs->update();
    if (r.movedInk) ui->View_MyVMDisappearInkObjs->update();
    isDisappearInkObjsUpdateDone.resume();
}

void MainViewController::func_Draw_SelectedObj_Scale(Point doc) {
    // Scaling takes the pointer's position itself, not a distance, and is given the lasting
    // objects only.
    scaleSelectedObject(listItems(gv().arrayMyVMObjs()), doc);
    ui->View_MyVMPaintObjs->update();
}

// ---- eraser

void MainViewController::setEraserCursor() {
    QPixmap icon = annotationImage("EraserIcon24");
    // Noted by hand because this method calls setCursor directly instead of going through
    // setAnnotationCursor. It is set for the pointing-hand fallback too.
    annotationCursor_ = Qt::BitmapCursor;
    if (icon.isNull()) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    setCursor(QCursor(icon, kEraserHotX, kEraserHotY));
}

void MainViewController::eraserHover(Point doc) {
    auto& g = gv();
    const AnnotationList objs = listItems(g.arrayMyVMObjs());
    const AnnotationList ink = listItems(g.arrayMyVMDisappearInkPenObjs());
    bool hit = markObjectsUnderPointer(objs, doc);
    // Redrawn even without a hit, since the pointer may just have left an object whose mark must
    // disappear.
    if (!objs.empty()) ui->View_MyVMPaintObjs->update();
    // The call stands before "|| hit" on purpose: the other way round, a hit among the objects
    // would skip it and leave old marks on the ink.
    hit = markObjectsUnderPointer(ink, doc) || hit;
    if (!ink.empty()) ui->View_MyVMDisappearInkObjs->update();
    if (hit) setEraserCursor();
    else setAnnotationCursor(Qt::ArrowCursor);
}

void MainViewController::eraserPress() {
    auto& g = gv();
    // Erasing takes no position: what goes is whatever the last eraserHover marked.
    AnnotationList objs = listItems(g.arrayMyVMObjs());
    if (removeMarkedObjects(objs)) {
        publishObjs(objs);
        ui->View_MyVMPaintObjs->update();
    }
    AnnotationList ink = listItems(g.arrayMyVMDisappearInkPenObjs());
    if (!ink.empty()) {
        // The fade step publishes an ink list of its own, so it is held while the shortened list
        // takes its place.
        isDisappearInkObjsUpdateDone.pause();
        if (removeMarkedObjects(ink)) {
            publishInk(ink);
            ui->View_MyVMDisappearInkObjs->update();
        }
        isDisappearInkObjsUpdateDone.resume();
    }
}

void MainViewController::func_ClearEraser_MyVMObj_BoundingBox() {
    // The marks leave the screen with the eraser.
    if (clearEraserMarks(listItems(gv().arrayMyVMObjs()))) ui->View_MyVMPaintObjs->update();
    if (clearEraserMarks(listItems(gv().arrayMyVMDisappearInkPenObjs()))) ui->View_MyVMDisappearInkObjs->update();
}

// ---- disappearing ink

void MainViewController::timer_ProcessingDisappearInk() {
    if (inkFadeHeldByAlert()) return;
    if (isDisappearInkObjsUpdateDone.fading() && listCount(gv().arrayMyVMDisappearInkPenObjs()) > 0)
        func_UpdateDraw_DisappearInkObjs();
    // The list is counted again because the step above may just have emptied it. When the last
    // stroke fades out, this same tick clears the view and puts the fade to rest.
    if (isDisappearInkObjsUpdateDone.fading() && listCount(gv().arrayMyVMDisappearInkPenObjs()) == 0) {
        ui->View_MyVMDisappearInkObjs->update();
        isDisappearInkObjsUpdateDone.rest();
    }
}

void MainViewController::func_UpdateDraw_DisappearInkObjs() {
    auto& g = gv();
    const AnnotationList ink = listItems(g.arrayMyVMDisappearInkPenObjs());
    if (ink.empty()) return;
    // The stroke under the pen is never faded or removed.
    const auto drawing = isMouseDown_Pen_LiveView ? g.myVMObj() : nullptr;
    const AnnotationList kept = fadeDisappearInk(ink, drawing.get());
    // update() only schedules the painting, so the view draws the list published on the next line.
    ui->View_MyVMDisappearInkObjs->update();
    publishInk(kept);
}
