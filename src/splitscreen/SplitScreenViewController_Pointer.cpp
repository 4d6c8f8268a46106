// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's pointer input: one y-up space over the whole window
// (the controller's root view), the hover pass, and the press, drag and
// release of every tool's gesture. The classification is SplitHover's, the
// object maths the annotation core's.

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationTools.h"
#include "annotation/OverlayBox.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "app/OutputFilePanel.h"
#include "app/PointerRelay.h"
#include "platform/SysLog.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

namespace {
// The eraser cursor's hot spot in its 24-point image.
constexpr int kEraserHotX = 14, kEraserHotY = 3;

// listItems hands out a working list, so adding or removing an entry shows in the global state
// only after it is published here. The entries are shared pointers, so a change to an object
// itself needs no publishing.
void publishObjs(const AnnotationList& l) { gv().setArrayMySSObjs(makeList<MySSObj>(l)); }
void publishInk(const AnnotationList& l) { gv().setArrayMySSDisappearInkPenObjs(makeList<MySSObj>(l)); }

// Rounds toward zero, not down: 12.7 becomes 12 and -3.7 becomes -3, which matters for points left
// of or below the window.
Point whole(Point p) { return {std::trunc(p.x), std::trunc(p.y)}; }

// Before the mask or spotlight box exists this yields an empty rectangle, so the hover and press
// code needs no null test of its own.
Rect overlayBoxRect(const std::shared_ptr<MySSPaintObj>& b) { return b ? b->rectOc() : Rect{}; }
}  // namespace

void SplitScreenViewController::installPointerInput() {
    // A second call does nothing, which keeps one relay per controller; two would run the handlers
    // twice for one event.
    if (pointerRelay_) return;
    // The callbacks are matched by position: move, press, drag, release, then one that puts the
    // arrow cursor back, and a last one left empty.
    pointerRelay_ = new PointerRelay(this, {[this](const QPointF& g) { mouseMoved(g); },
                                            [this](const QPointF& g) { mouseDown(g); },
                                            [this](const QPointF& g) { mouseDragged(g); },
                                            [this](const QPointF& g) { mouseUp(g); }, [this] { setToolCursor(AnnotationCursor::Arrow); }, {}});
}

Point SplitScreenViewController::rootPoint(const QPointF& global) const {
    const QPointF local = mapFromGlobal(global);
    // Qt counts y downward from the top edge, the hit tests count it upward from the bottom. In a
    // window 800 high, a local y of 100 becomes 700.
    return {local.x(), height() - local.y()};
}

Rect SplitScreenViewController::rootFrame(const QWidget* w) const {
    // isHidden reports the widget's own state, not that of a hidden parent. Callers whose widget
    // sits in a container that can be hidden must test the container too, or they get a frame for
    // something nobody sees.
    if (!w || w->isHidden()) return {};
    // pos() is relative to the parent, so it is mapped from the parent up to this view, which must
    // be the parent itself or one of its ancestors.
    const QRect r(w->parentWidget() ? w->parentWidget()->mapTo(this, w->pos()) : w->pos(), w->size());
    return fromTopLeft(QRectF(r), height());
}

// Takes one snapshot of the frames in root space, built anew on each call, so it follows the
// panels as they open, close and resize. A hidden part is mostly given as an empty rectangle; the
// top bar and the cells are the exceptions.
SplitHoverFrames SplitScreenViewController::hoverFrames() const {
    SplitHoverFrames f;
    // rootFrame would give an empty rectangle for the hidden bar, and the pointer could then never
    // bring it back. The geometry is used as it is, which holds while the bar is a direct child of
    // this view.
    f.uSide = ui->ViewUSide ? fromTopLeft(QRectF(ui->ViewUSide->geometry()), height()) : Rect{};  // also while hidden
    f.settings = ui->ViewUSide->isHidden() ? Rect{} : rootFrame(ui->Button_Settings);
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = const_cast<SplitScreenViewController*>(this)->pane(n);
        // The buttons do not count as hidden themselves when their cell is, so the cell decides
        // for both.
        const bool cellHidden = p.FuncView_Preview->isHidden();
        f.menu[size_t(n - 1)] = cellHidden ? Rect{} : rootFrame(p.Button_Menu);
        f.cancel[size_t(n - 1)] = cellHidden ? Rect{} : rootFrame(p.Button_Cancel);
        // The cell comes from the pane's stored rectangle, not from the widget, and is passed on
        // whether or not the cell shows.
        f.cells[size_t(n - 1)] = p.rect_FuncView_Preview;
        f.clipSizes[size_t(n - 1)] = Size{double(p.ClipView_Preview->width()), double(p.ClipView_Preview->height())};
    }
    // While the left bar is hidden its frames keep their empty defaults, which stops its child
    // buttons from catching the pointer.
    if (!ui->ViewLSide->isHidden())
        f.lSide = {rootFrame(ui->ViewLSide), rootFrame(ui->ScrollView_LSideFuncBtn), rootFrame(ui->Button_DeviceConnect),
                   rootFrame(ui->Button_DeviceDisconnect), rootFrame(ui->ImageView_DeviceConnect)};
    // The order is a contract: the press and drag passes pair the first five entries with their
    // flags by index, and the line option is read through Expand_LineOption. A new entry in
    // between would shift them all.
    f.expand = {rootFrame(ui->View_LBtnExpand_Mask),  rootFrame(ui->View_LBtnExpand_Highlight),
                rootFrame(ui->View_LBtnExpand_GridLines), rootFrame(ui->View_LBtnExpand_Shape),
                rootFrame(ui->View_LBtnExpand_Pen),   rootFrame(ui->View_LBtnExpand_Eraser),
                rootFrame(ui->View_LBtnExpand_LineOption)};
    f.lSideArrowR = rootFrame(ui->Button_LSide_ArrowRight);
    f.rSide = rootFrame(outputPanel()->View_RSide);
    f.rSideArrowL = rootFrame(outputPanel()->Button_RSide_ArrowLeft);
    f.bSide = rootFrame(ui->ViewBSide);
    f.splitMode = gv().nSplitMode();
    return f;
}

// The first flag found set wins, so this order settles the case of two being set at once. With
// none set the result is None, the state in which a click selects a pane.
SplitTool SplitScreenViewController::currentTool() const {
    auto& g = gv();
    if (g.isSSLBtnSelected_Mask()) return SplitTool::Mask;
    if (g.isSSLBtnSelected_Highlight()) return SplitTool::Spotlight;
    if (g.isSSLBtnSelected_Select()) return SplitTool::Select;
    if (g.isSSLBtnSelected_Move()) return SplitTool::Move;
    if (g.isSSLBtnSelected_Shape()) return SplitTool::Shape;
    if (g.isSSLBtnSelected_Pen()) return SplitTool::Pen;
    if (g.isSSLBtnSelected_Eraser()) return SplitTool::Eraser;
    return SplitTool::None;
}

void SplitScreenViewController::setToolCursor(AnnotationCursor c) {
    switch (c) {
    case AnnotationCursor::Crosshair: setCursor(Qt::CrossCursor); break;
    case AnnotationCursor::OpenHand: setCursor(Qt::OpenHandCursor); break;
    case AnnotationCursor::ClosedHand: setCursor(Qt::ClosedHandCursor); break;
    case AnnotationCursor::Eraser: {
        const QPixmap icon = namedImage("EraserIcon24");
        // Without the eraser image a pointing hand stands in, so the tool still has a cursor of
        // its own.
        if (icon.isNull()) setCursor(Qt::PointingHandCursor);
        else setCursor(QCursor(icon, kEraserHotX, kEraserHotY));
        break;
    }
    default: setCursor(Qt::ArrowCursor); break;
    }
}

// ---- hover

void SplitScreenViewController::hoverSelectedObjects(Point p) {
    // The flags are cleared before the early return, because the next press reads them: handles
    // left over from an earlier selection would otherwise start a scale.
    isPosIn_SelectObj = false;
    isPosIn_SelectObj_A = {false, false, false, false};
    if (!isSelectedPaintObj) return;
    // The leading colons pick the free function; without them the name would resolve to this
    // method, which takes only a point.
    const SelectionHover h =
        ::hoverSelectedObjects(listItems(gv().arrayMySSObjs()), listItems(gv().arrayMySSDisappearInkPenObjs()), p);
    isPosIn_SelectObj = h.inObj;
    for (size_t k = 0; k < 4; ++k) isPosIn_SelectObj_A[k] = h.apex[k];
}

// Besides answering whether something is hit, this leaves marks on the objects under the pointer,
// and eraserPress later removes by those marks.
bool SplitScreenViewController::eraserHover(Point p) {
    auto& g = gv();
    const Point q = whole(p);
    const AnnotationList objs = listItems(g.arrayMySSObjs());
    const AnnotationList ink = listItems(g.arrayMySSDisappearInkPenObjs());
    bool hit = markObjectsUnderPointer(objs, q);
    // Repainted even without a hit, since an object the pointer has just left may need to lose its
    // highlight.
    if (!objs.empty()) ui->View_MySSPaintObjs->update();
    // The call stands before the test of hit on purpose. Turned round, a hit among the paint
    // objects would skip the ink list and leave its marks stale.
    hit = markObjectsUnderPointer(ink, q) || hit;
    if (!ink.empty()) ui->View_MySSDisappearInkObjs->update();
    return hit;
}

void SplitScreenViewController::mouseMoved(const QPointF& global) {
    auto& g = gv();
    const Point p = rootPoint(global);
    // The regions come first: the top bar test and the tool cursor below both take the controller
    // with the flags of this pass, and a later press reads several of them again.
    classifyRegions(hoverFrames(), p, *this);
    hoverSelectedObjects(p);
    // Over the top bar the arrow replaces the tool's cursor, and the return skips the tool's own
    // hover work, so no eraser marks or handle images change there.
    if (topBarShows(*this, g.nSplitMode())) {
        display_ViewUSide();
        setToolCursor(AnnotationCursor::Arrow);
        return;
    }
    hidden_ViewUSide();
    SplitCursorInput in;
    in.tool = currentTool();
    in.selectionMade = isSelectedPaintObj;
    in.splitMode = g.nSplitMode();
    if (in.tool == SplitTool::Mask || in.tool == SplitTool::Spotlight) {
        const Rect box = overlayBoxRect(in.tool == SplitTool::Mask ? mySSMaskObj : mySSHighlightObj);
        in.inOverlayBox = rectContainsPoint(box, p);
        // Inside the box the handle's image is left alone. Where box and handle overlap the box
        // wins, as it does on a press.
        if (!in.inOverlayBox)
            setNamedImage(ui->ImageView_MH_AdjScale, rectContainsPoint(rootFrame(ui->ImageView_MH_AdjScale), p)
                                                         ? QStringLiteral("AdjMaskScale_Hover")
                                                         : QStringLiteral("AdjMaskScale_Normal"));
    } else if (in.tool == SplitTool::Eraser) {
        in.eraserHit = eraserHover(p);
    }
    // The cursor is chosen last, once the box or eraser result is in the input; for the other
    // tools those two fields keep their defaults.
    setToolCursor(splitToolCursor(*this, in));
}

// ---- press

void SplitScreenViewController::refreshPanelFlagsForPress(Point p) {
    const SplitHoverFrames f = hoverFrames();
    isPosIn_LSide = false;
    for (const Rect& r : f.lSide) isPosIn_LSide = isPosIn_LSide || rectContainsPoint(r, p);
    isPosIn_LSide_ArrowR = rectContainsPoint(f.lSideArrowR, p);
    // These five pointers follow the order of the first five frames in hoverFrames. The eraser's
    // frame comes next there and is deliberately not paired here.
    bool* expand[] = {&isPosIn_LBE_Mask, &isPosIn_LBE_Highlight, &isPosIn_LBE_GridLines, &isPosIn_LBE_Shape,
                      &isPosIn_LBE_Pen};
    for (size_t i = 0; i < 5; ++i) *expand[i] = rectContainsPoint(f.expand[i], p);
    isPosIn_LBE_LineOption = rectContainsPoint(f.expand[Expand_LineOption], p);
}

// Starts a shape or a pen stroke, from a press or, through the callback given to the drag
// gestures, from a drag whose press began nothing, such as one that started on a panel.
void SplitScreenViewController::shapeOrPenBegin(Point q, bool pen, bool byDrag) {
    auto& g = gv();
    if (pen) isMouseDown_Pen = true;
    else isMouseDown_Shape = true;
    if (pen) SysLog(byDrag ? "< mouseDragged_NewPen >" : "< mouseDown_NewPen >");
    else if (!byDrag) SysLog("< mouseDown_NewShape >");
    auto o = std::make_shared<MySSObj>();
    o->nObjType = pen ? objTypeFromPenToolCode(g.nSSLBtnSelected_Pen()) : objTypeFromShapeToolCode(g.nSSLBtnSelected_Shape());
    o->objColor = colorWell_;
    o->nObjThickness = g.nSSLBtnSelected_LineOption();
    o->pt_mouseDown = q;
    // Disappearing ink has its own view, its own list and a fade, so this one test selects the
    // size, the list and the fade handling below.
    const bool ink = o->nObjType == AnnotationObjTypeCode::DisappearInk;
    // The size of the view at drawing time is stored with the object, next to points that are
    // measured in that view.
    o->nWidth_CurrentView = ink ? nWidth_MySSDisappearInkObjsView : nWidth_MySSPaintObjsView;
    o->nHeight_CurrentView = ink ? nHeight_MySSDisappearInkObjsView : nHeight_MySSPaintObjsView;
    // The starting point is stored at once, so a click without a drag still leaves a stroke of one
    // point.
    if (pen) o->arrayPenObjs.push_back({int32_t(q.x), int32_t(q.y)});
    if (ink) {
        // The fade waits while the stroke is drawn: its slot must not shift.
        pauseInkFade();
        startDisappearInk(*o, colorWell_.alphaF(), g.nSSLBtnSelected_Pen_DisappearInk());
    }
    // The drag handlers reach the new object through this pointer. It is the same object that goes
    // into the list, so extending it needs no further publishing.
    g.setMySSObj(o);
    AnnotationList list = listItems(ink ? g.arrayMySSDisappearInkPenObjs() : g.arrayMySSObjs());
    list.push_back(o);
    ink ? publishInk(list) : publishObjs(list);
    // The new object is the last one: with three in the list before, its index is 3. The index
    // refers to the ink list for ink and to the paint list otherwise. The list cannot be empty
    // here, so the subtraction does not wrap.
    g.setIndexOfCurrentSSPaintingObj(list.size() - 1);
    const long idx = long(list.size() - 1);
    if (pen) SysLogf(byDrag ? "< mouseDragged_NewPen obj %ld >" : "< mouseDown_NewPen obj %ld >", idx);
    else if (!byDrag) SysLogf("< mouseDown_NewShape object %ld >", idx);
}

// Makes no hit test of its own: it removes what the last eraserHover marked, and publishes and
// repaints a list only if something went.
void SplitScreenViewController::eraserPress() {
    auto& g = gv();
    AnnotationList objs = listItems(g.arrayMySSObjs());
    if (removeMarkedObjects(objs)) {
        publishObjs(objs);
        ui->View_MySSPaintObjs->update();
    }
    AnnotationList ink = listItems(g.arrayMySSDisappearInkPenObjs());
    if (!ink.empty()) {
        // The fade is held while entries are taken out and the shorter list is published, so that
        // both do not work on the list at once.
        pauseInkFade();
        if (removeMarkedObjects(ink)) {
            publishInk(ink);
            ui->View_MySSDisappearInkObjs->update();
        }
        // Stands outside the removal test: a press that hits no ink must let the fade go on as
        // well.
        resumeInkFade();
    }
}

void SplitScreenViewController::mouseDown(const QPointF& global) {
    const Point p = rootPoint(global);
    const Point q = whole(p);
    // Both are recorded before the panel test, so mouseUp can compare its point with the press
    // even when no tool gesture began.
    pointMouseDown = q;
    isMouseDown = true;
    refreshPanelFlagsForPress(p);
    const bool overPanel = isPosIn_USide || isPosIn_LSide || isPosIn_LSide_ArrowR || isPosIn_LBE_Mask ||
                           isPosIn_LBE_Highlight || isPosIn_LBE_GridLines || isPosIn_LBE_Shape || isPosIn_LBE_Pen ||
                           isPosIn_LBE_Eraser || isPosIn_LBE_LineOption || isPosIn_RSide || isPosIn_RSide_ArrowL ||
                           isPosIn_BSide;
    const SplitTool tool = currentTool();
    bool overMenu = false;
    for (bool m : isPosIn_Menu) overMenu = overMenu || m;
    // A pane's menu button blocks the press only for the Select tool; with another tool the
    // gesture starts even on top of the button. Panels block every tool.
    if (overPanel || (tool == SplitTool::Select && overMenu)) return;
    switch (tool) {
    case SplitTool::Mask:
    case SplitTool::Spotlight: {
        const bool mask = tool == SplitTool::Mask;
        if (rectContainsPoint(overlayBoxRect(mask ? mySSMaskObj : mySSHighlightObj), p)) {
            setCursor(Qt::ClosedHandCursor);
            (mask ? isMouseDown_MaskMove : isMouseDown_HighlightMove) = true;
        } else if (rectContainsPoint(rootFrame(ui->ImageView_MH_AdjScale), p)) {
            setNamedImage(ui->ImageView_MH_AdjScale, QStringLiteral("AdjMaskScale_Pressed"));
            (mask ? isMouseDown_MaskScale : isMouseDown_HighlightScale) = true;
            // Scaling works in steps from this point. Moving the box needs no such base, since the
            // drag puts the pointer's position straight into it.
            location_backup = q;
        } else {
            setNamedImage(ui->ImageView_MH_AdjScale, QStringLiteral("AdjMaskScale_Normal"));
        }
        break;
    }
    case SplitTool::Select: {
        if (isMouseDown_Select) break;
        // The handles go first: a point that lies on a handle and inside the object as well starts
        // a scale, not a move.
        const bool onHandle = isPosIn_SelectObj_A[0] || isPosIn_SelectObj_A[1] || isPosIn_SelectObj_A[2] ||
                              isPosIn_SelectObj_A[3];
        if (isPosIn_SelectObj && !onHandle) {
            isSelectedPaintObj_Move = true;
            // Taken at the press, from the unrounded point, before the first drag step moves the
            // selection.
            func_CalcOffset_SelectedObj_Move(p);
            setCursor(Qt::ClosedHandCursor);
            location_backup = q;
        } else if (onHandle) {
            isSelectedPaintObj_Scale = true;
            setCursor(Qt::CrossCursor);
            location_backup = q;
        } else {
            isMouseDown_Select = true;
            selectionBand().begin(q);
        }
        break;
    }
    case SplitTool::Move:
        // A second press during a running move is ignored, so the base point of that move is not
        // replaced halfway.
        if (isMouseDown_Move) break;
        isMouseDown_Move = true;
        setCursor(Qt::ClosedHandCursor);
        location_backup = q;
        break;
    case SplitTool::Shape:
        // The flag guards against a second press adding another object while the first is still
        // being drawn.
        if (!isMouseDown_Shape) shapeOrPenBegin(q, false, false);
        break;
    case SplitTool::Pen:
        if (!isMouseDown_Pen) shapeOrPenBegin(q, true, false);
        break;
    case SplitTool::Eraser: eraserPress(); break;
    default: break;
    }
}

// ---- drag

void SplitScreenViewController::refreshPanelFlagsForDrag(Point p) {
    const SplitHoverFrames f = hoverFrames();
    isPosIn_LSide = false;
    // Needed although rootFrame tests each widget: the children are not hidden in their own right
    // when the bar is.
    if (!ui->ViewLSide->isHidden()) {
        for (const QWidget* w : {static_cast<const QWidget*>(ui->ViewLSide), static_cast<const QWidget*>(ui->ScrollView_LSideFuncBtn),
                                 static_cast<const QWidget*>(ui->Button_LSide_ArrowLeft),
                                 static_cast<const QWidget*>(ui->Button_DeviceConnect),
                                 static_cast<const QWidget*>(ui->Button_DeviceDisconnect),
                                 static_cast<const QWidget*>(ui->ImageView_DeviceConnect)})
            isPosIn_LSide = isPosIn_LSide || rectContainsPoint(rootFrame(w), p);
    }
    bool* expand[] = {&isPosIn_LBE_Mask, &isPosIn_LBE_Highlight, &isPosIn_LBE_GridLines, &isPosIn_LBE_Shape,
                      &isPosIn_LBE_Pen};
    for (size_t i = 0; i < 5; ++i) *expand[i] = rectContainsPoint(f.expand[i], p);
    isPosIn_LBE_LineOption = rectContainsPoint(f.expand[Expand_LineOption], p);
    isPosIn_RSide = false;
    if (!outputPanel()->View_RSide->isHidden())
        for (const QWidget* w : {static_cast<const QWidget*>(outputPanel()->View_RSide), static_cast<const QWidget*>(outputPanel()->ScrollView_Output),
                                 static_cast<const QWidget*>(outputPanel()->Button_OpenFolder), static_cast<const QWidget*>(outputPanel()->Button_Browse)})
            isPosIn_RSide = isPosIn_RSide || rectContainsPoint(rootFrame(w), p);
    // The arrows are tested outside the block above, because they count as part of the right side
    // even while its view is hidden.
    for (const QWidget* w : {static_cast<const QWidget*>(outputPanel()->Button_RSide_ArrowLeft),
                             static_cast<const QWidget*>(outputPanel()->Button_RSide_ArrowRight)})
        isPosIn_RSide = isPosIn_RSide || rectContainsPoint(rootFrame(w), p);
    isPosIn_BSide = rectContainsPoint(f.bSide, p);
    for (int n = 1; n <= 4; ++n) {
        isPosIn_Menu[size_t(n - 1)] = rectContainsPoint(rootFrame(pane(n).Button_Menu), p);
        isPosIn_Cancel[size_t(n - 1)] = rectContainsPoint(rootFrame(pane(n).Button_Cancel), p);
    }
}

void SplitScreenViewController::mouseDragged(const QPointF& global) {
    auto& g = gv();
    const Point P = rootPoint(global);
    const Point XY = whole(P);
    refreshPanelFlagsForDrag(P);
    // Only Shape and Pen look at this. Moving, scaling and selecting go on when the pointer
    // crosses a panel, while drawing pauses there.
    const bool overPanel = isPosIn_LSide || isPosIn_LBE_Mask || isPosIn_LBE_Highlight || isPosIn_LBE_GridLines ||
                           isPosIn_LBE_Shape || isPosIn_LBE_Pen || isPosIn_LBE_LineOption || isPosIn_RSide ||
                           isPosIn_BSide || anyPaneButton();
    switch (currentTool()) {
    case SplitTool::Mask:
    case SplitTool::Spotlight: {
        const bool mask = currentTool() == SplitTool::Mask;
        const auto& box = mask ? mySSMaskObj : mySSHighlightObj;
        if (!box) break;
        if (mask ? isMouseDown_MaskMove : isMouseDown_HighlightMove) {
            // The raw pointer position goes into the box without the offset of the press, so where
            // inside the box it was grabbed makes no difference.
            box->fMH_CX_oc = float(P.x);
            box->fMH_CY_oc = float(P.y);
            mask ? update_SS_Mask_Display() : update_SS_Highlight_Display();
            setCursor(Qt::ClosedHandCursor);
        }
        if (mask ? isMouseDown_MaskScale : isMouseDown_HighlightScale) {
            // Each event adds only the step since the last one: from 100 to 107 gives 7, then on
            // to 110 gives 3, together 10. If the base were not moved forward below, the second
            // event would add 10 again.
            overlayResizeBy(*box, int(XY.x - std::trunc(location_backup.x)), int(XY.y - std::trunc(location_backup.y)));
            mask ? update_SS_Mask_Display() : update_SS_Highlight_Display();
            location_backup = XY;
        }
        break;
    }
    case SplitTool::Select:
        if (isSelectedPaintObj_Move) {
            func_Draw_SelectedObj_Move(P);
            location_backup = XY;
        } else if (isSelectedPaintObj_Scale) {
            func_Draw_SelectedObj_Scale(P);
            location_backup = XY;
        } else if (isMouseDown_Select) {
            selectionBand().drag(XY);
        } else {
            // The press began no band, as when it landed on a panel, so the band starts where the
            // drag now is.
            isMouseDown_Select = true;
            selectionBand().begin(XY);
        }
        break;
    case SplitTool::Move: {
        if (!isMouseDown_Move) break;
        const int dX = int(std::trunc(P.x - location_backup.x)), dY = int(std::trunc(P.y - location_backup.y));
        const int count = panesShownBy(g.nSplitMode());
        for (int n = 1; n <= count; ++n) {
            // Going by the hover flags, not the current position, lets a pane keep scrolling after
            // the pointer has left it.
            if (!isPosIn_Preview[size_t(n - 1)]) continue;
            SplitScreenPane& pn = pane(n);
            QScrollArea* area = pn.ScrollView_Preview;
            const QWidget* doc = area->widget();
            const int docH = doc ? doc->height() : 0;
            const int viewH = area->viewport()->height();
            // The visible rectangle's origin, y up in the picture.
            const double vx = area->horizontalScrollBar()->value();
            // The scroll bar counts from the top, this origin from the bottom. A picture 1000 high
            // in a view of 600 with the bar at 200 gives 1000 - 200 - 600 = 200.
            const double vy = docH - area->verticalScrollBar()->value() - viewH;
            // The step is subtracted so that the picture follows the hand. Going on from 200, an
            // upward step of 50 gives 150, and the bar is then set to 1000 - 150 - 600 = 250.
            double nx = std::max(0.0, vx - dX), ny = std::max(0.0, vy - dY);
            // Pane 1 is treated as streaming whatever its stored status; the other panes are
            // asked.
            const int64_t status = n == 1 ? PreviewStatus_Streaming : pn.vars().nStatus_Preview();
            if (status == PreviewStatus_Streaming || status == PreviewStatus_Image) {
                // This cap is wider than the real scroll range, which also depends on the view's
                // size. The scroll bar limits the value to its own range in setValue.
                nx = std::min(nx, doc ? double(doc->width()) : 0.0);
                ny = std::min(ny, double(docH));
            } else {
                nx = ny = 0;
            }
            area->horizontalScrollBar()->setValue(int(nx));
            area->verticalScrollBar()->setValue(int(docH - ny - viewH));
        }
        // Moved forward after the loop, so all panes scrolled by this event get the same step.
        location_backup = XY;
        setCursor(Qt::ClosedHandCursor);
        break;
    }
    case SplitTool::Shape: {
        // Over a panel the object is left as it is and the gesture stays open; it goes on once the
        // pointer is off the panel.
        if (overPanel) break;
        // A shape begun from this callback starts at the current point, not at the place of the
        // press.
        if (drawingGestures().dragShape(isMouseDown_Shape, g.mySSObj(), g.nSSLBtnSelected_Shape(), XY,
                                        [&] { shapeOrPenBegin(XY, false, true); }))
            setCursor(Qt::CrossCursor);
        break;
    }
    case SplitTool::Pen: {
        if (overPanel) break;
        drawingGestures().dragPen(isMouseDown_Pen, g.mySSObj(), {int32_t(XY.x), int32_t(XY.y)},
                                  [&] { shapeOrPenBegin(XY, true, true); });
        break;
    }
    default: break;
    }
}

// ---- release

void SplitScreenViewController::mouseUp(const QPointF& global) {
    auto& g = gv();
    const Point r = rootPoint(global);
    // Goes by the tool selected at the release, so each case clears the flags of its own tool.
    switch (currentTool()) {
    case SplitTool::Mask:
    case SplitTool::Spotlight: {
        const bool mask = currentTool() == SplitTool::Mask;
        // References, so that the single reset below clears the flags of the box in use and not
        // those of the other one.
        bool& moving = mask ? isMouseDown_MaskMove : isMouseDown_HighlightMove;
        bool& scaling = mask ? isMouseDown_MaskScale : isMouseDown_HighlightScale;
        if (moving) setCursor(Qt::OpenHandCursor);
        if (scaling)
            setNamedImage(ui->ImageView_MH_AdjScale, rectContainsPoint(rootFrame(ui->ImageView_MH_AdjScale), r)
                                                         ? QStringLiteral("AdjMaskScale_Hover")
                                                         : QStringLiteral("AdjMaskScale_Normal"));
        moving = scaling = false;
        location_backup = {};
        break;
    }
    case SplitTool::Select:
        if (isSelectedPaintObj_Move) {
            isSelectedPaintObj_Move = false;
            setCursor(Qt::OpenHandCursor);
        } else if (isSelectedPaintObj_Scale) {
            isSelectedPaintObj_Scale = false;
            setCursor(Qt::CrossCursor);
        } else {
            const bool drawn = isMouseDown_Select;
            if (drawn) {
                isMouseDown_Select = false;
                func_SearchSelectRect_MySSObjs();
            }
            // Runs also when no band was drawn, and is told which of the two it was.
            selectionBand().end(drawn);
        }
        break;
    case SplitTool::Move:
        setCursor(Qt::OpenHandCursor);
        isMouseDown_Move = false;
        location_backup = {};
        break;
    case SplitTool::Shape:
        if (isMouseDown_Shape) {
            isMouseDown_Shape = false;
            ui->View_MySSPaintObjs->update();
        }
        // Lets go of the current object only; the list still holds it. Done even if nothing was
        // drawn, so a later drag cannot extend a finished shape.
        g.setMySSObj(nullptr);
        break;
    case SplitTool::Pen:
        if (isMouseDown_Pen) {
            // The stroke is ended while the current object is still set; the pointer is cleared
            // after it.
            endPenStroke();
            isMouseDown_Pen = false;
        }
        g.setMySSObj(nullptr);
        break;
    // The removal happened on the press. The empty case keeps an eraser click from falling into
    // the pane selection below.
    case SplitTool::Eraser: break;
    default: {
        // A click on a pane (pressed and released on one whole point) selects it.
        const Point rr = whole(r);
        // Compares whole points, so a slight tremble is allowed: pressed at (120.2, 80.9) and
        // released at (120.8, 80.1), both are (120, 80) and it is a click. A release at x 121 is
        // not.
        if (isMouseDown && rr == pointMouseDown) {
            isMouseDown = false;
            for (int n = 1; n <= 4; ++n) {
                if (!rectContainsPoint(rootFrame(pane(n).FuncView_Preview), pointMouseDown)) continue;
                // Sets all four flags in one go, so exactly one pane is selected: for n = 3 they
                // become false, false, true, false. A click outside the panes does not get here
                // and keeps the old selection.
                for (int k = 1; k <= 4; ++k) pane(k).isSelected_Preview = k == n;
                draw_FuncView_SelectedStatus();
                break;
            }
        }
        break;
    }
    }
    // Cleared for every tool, also after a press that a panel had caught.
    isMouseDown = false;
}
