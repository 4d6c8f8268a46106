// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's pointer handlers: the hover flags of the bars, the top
// bar, cursors, and the press, drag and release of each tool.

#include <QCursor>
#include <QLineEdit>

#include <cmath>

#include "annotation/StrokeGesture.h"
#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationTools.h"
#include "annotation/WBSelection.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "app/MyWBPageObjs.h"
#include "app/OutputFilePanel.h"
#include "app/BarButton.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// The eraser cursor's picture and its hot spot.
constexpr const char* kEraserCursorImage = "EraserIcon24";
// Measured from the top left corner of the cursor picture: 14 to the right and 3 down.
constexpr int kEraserHotX = 14, kEraserHotY = 3;
// The point box of a stroke starts from these bounds.
constexpr double kPointBoxStartMin = 4294967296.0, kPointBoxStartMax = 0;

// Cuts toward zero rather than rounding: 12.9 becomes 12, and -0.5 becomes 0.
AnnotationPenPos truncated(Point p) { return {int32_t(std::trunc(p.x)), int32_t(std::trunc(p.y))}; }
}  // namespace

int64_t WhiteBoardViewController::findObjType_fromShapes(int64_t shape) { return wbObjTypeFromShapeTool(shape); }
int64_t WhiteBoardViewController::findObjType_fromPen(int64_t pen) { return wbObjTypeFromPenTool(pen); }

// Qt measures y down from the top, while the handlers here work with y up from the bottom. In a
// view 800 high, a local y of 100 gives 700.
Point WhiteBoardViewController::viewPosition(const QPointF& global) const {
    const QPointF local = mapFromGlobal(global);
    return {local.x(), height() - local.y()};
}

Rect WhiteBoardViewController::frameInView(const QWidget* w) const {
    // pos() is relative to the direct parent only, so a more deeply nested widget is mapped up to
    // this view. The widget must be a descendant of it.
    const QPoint at = w->parentWidget() == this ? w->pos() : w->mapTo(this, QPoint(0, 0));
    return fromTopLeft(QRectF(QRect(at, w->size())), height());
}

// Stores which bars lie under the pointer. Presses, cursors and eraser marking read these flags
// instead of testing positions again, so they are only as fresh as the last call.
void WhiteBoardViewController::updateHoverFlags(Point p) {
    auto in = [&](const QWidget* w, bool evenHidden = false) {
        // A hidden panel does not count, so the canvas beneath it stays usable. A null widget
        // counts as not hit.
        if (!w || (!evenHidden && !w->isVisibleTo(this))) return false;
        return rectContainsPoint(frameInView(w), p);
    };
    OutputFilePanel* out = ui->OutputPanel_RSide;
    // The top bar is tested even while hidden, because moving into its area is what makes
    // mouseMoved show it.
    isPosIn_USide = in(ui->View_USide, true);
    isPosIn_BSide = in(ui->View_BSide);
    isPosIn_BSideExpand_BGColor = in(ui->View_BSideExpand_BGColor);
    isPosIn_BSideExpand_WBPaintMode = in(ui->View_BSideExpand_WhiteboardPaint);
    isPosIn_BSideExpand_Shapes = in(ui->View_BSideExpand_Shapes);
    isPosIn_BSideExpand_Pen = in(ui->View_BSideExpand_Pen);
    isPosIn_BSideExpand_Thickness = in(ui->View_BSideExpand_LineOption);
    isPosIn_BSideExpand_Eraser = in(ui->View_BSideExpand_Eraser);
    isPosIn_RSide = in(out->View_RSide);
    isPosIn_RSide_ArrowLeft = in(out->Button_RSide_ArrowLeft);
    isPosIn_LSide = in(ui->View_LSide);
}

// Presses are blocked over every bar but the page list.
bool WhiteBoardViewController::isPosInPressBlockingSet() const {
    // The page list's flag, isPosIn_LSide, is the one left out here; isPosInCursorSet includes it.
    return isPosIn_USide || isPosIn_BSide || isPosIn_BSideExpand_BGColor || isPosIn_BSideExpand_WBPaintMode ||
           isPosIn_BSideExpand_Shapes || isPosIn_BSideExpand_Pen || isPosIn_BSideExpand_Thickness ||
           isPosIn_BSideExpand_Eraser || isPosIn_RSide || isPosIn_RSide_ArrowLeft;
}

// The arrow shows over every bar; the top bar is dealt with before.
bool WhiteBoardViewController::isPosInCursorSet() const {
    // isPosIn_USide is left out because mouseMoved returns for the top bar before it asks this.
    return isPosIn_BSide || isPosIn_BSideExpand_BGColor || isPosIn_BSideExpand_WBPaintMode ||
           isPosIn_BSideExpand_Shapes || isPosIn_BSideExpand_Pen || isPosIn_BSideExpand_Thickness ||
           isPosIn_BSideExpand_Eraser || isPosIn_RSide || isPosIn_RSide_ArrowLeft || isPosIn_LSide;
}

// Change the canvas cursor through this method or the eraser one below, so that the remembered
// shape and the eraser flag match the cursor in force.
void WhiteBoardViewController::setCanvasCursor(Qt::CursorShape shape) {
    cursorShape_ = shape;
    eraserCursor_ = false;
    setCursor(shape);
}

void WhiteBoardViewController::setEraserCanvasCursor() {
    cursorShape_ = Qt::BitmapCursor;
    eraserCursor_ = true;
    setCursor(QCursor(namedImage(QString::fromLatin1(kEraserCursorImage)), kEraserHotX, kEraserHotY));
}

// ---- movement -------------------------------------------------------------------------

void WhiteBoardViewController::mouseMoved(Point p) {
    auto& g = gv();
    updateHoverFlags(p);
    // The top bar comes first and ends the handling, so no tool reacts to the pointer there.
    if (isPosIn_USide) {
        display_View_USide();
        setCanvasCursor(Qt::ArrowCursor);
        return;
    }
    hidden_View_USide();
    const bool overBars = isPosInCursorSet();
    if (g.isWB_BSideSelected_Select()) {
        if (overBars) {
            setCanvasCursor(Qt::ArrowCursor);
        } else if (listCount(g.arrayWBSelectObjs()) > 0) {
            // The status found while hovering is stored, and mouseDown, mouseDragged and mouseUp
            // all branch on it. The press itself does no hit test of its own.
            nPosStatusSelectObjs = posStatus_SelectObjs_withMouseLocation(p);
            switch (nPosStatusSelectObjs) {
            case SelectPosStatus_Object:
            case SelectPosStatus_Rotate: setCanvasCursor(Qt::OpenHandCursor); break;
            case SelectPosStatus_Apex: setCanvasCursor(Qt::CrossCursor); break;
            case SelectPosStatus_TextField: setCanvasCursor(Qt::IBeamCursor); break;
            default: setCanvasCursor(Qt::ArrowCursor); break;
            }
        } else {
            // With nothing selected there is nothing to grab, so the status is reset and the next
            // press starts a selection band.
            nPosStatusSelectObjs = SelectPosStatus_None;
            setCanvasCursor(Qt::CrossCursor);
        }
    } else if (g.isWB_BSideSelected_Shapes() || g.isWB_BSideSelected_Pen()) {
        setCanvasCursor(overBars ? Qt::ArrowCursor : Qt::CrossCursor);
    } else if (g.isWB_BSideSelected_Text()) {
        setCanvasCursor(overBars ? Qt::ArrowCursor : Qt::IBeamCursor);
    } else if (g.isWB_BSideSelected_Eraser()) {
        // With the eraser on, hovering also decides what a press will remove.
        eraserMarking(p);
    } else {
        setCanvasCursor(Qt::ArrowCursor);
        ui->View_EraserCursor->setDrawEraserCursorLocationPoint(false, p);
        ui->View_EraserCursor->update();
    }
}

// Flags the objects under the pointer and picks the cursor. eraserRemoval later acts on these
// flags alone.
void WhiteBoardViewController::eraserMarking(Point p) {
    MyWBEraserCursorView* overlay = ui->View_EraserCursor;
    if (isPosInCursorSet()) {
        setCanvasCursor(Qt::ArrowCursor);
        overlay->setDrawEraserBoundingBox(false);
        overlay->update();
        return;
    }
    const auto page = shownWBPage();
    if (!page) {
        setCanvasCursor(Qt::ArrowCursor);
        return;
    }
    bool any = false;
    // Lasting drawing and disappearing ink live in separate lists, and the eraser works on both.
    for (const WBObjList* list : {&page->arrayWBObjs, &page->arrayDisappearInkObjs}) {
        for (const auto& o : *list) {
            if (!o) continue;
            // Set for each object, hit or not, so marks from an earlier position are cleared. The
            // loop does not stop at the first hit, so overlapping objects are all marked and leave
            // together on one press.
            o->isDrawBoundingBox_Eraser = pathContainsPoint(o->mutablePathRef_mouseMoveDetect4Eraser, p);
            any = any || o->isDrawBoundingBox_Eraser;
        }
        if (!list->empty()) {
            // The overlay is repainted even when nothing was hit, so boxes drawn for an earlier
            // position can go.
            overlay->setDrawEraserBoundingBox(true);
            overlay->update();
        }
    }
    if (any)
        setEraserCanvasCursor();
    else
        setCanvasCursor(Qt::ArrowCursor);
}

// ---- press ------------------------------------------------------------------------------

void WhiteBoardViewController::mouseDown(Point p) {
    auto& g = gv();
    // Uses the stored hover flags, not the press point p.
    if (isPosInPressBlockingSet()) return;
    const auto page = shownWBPage();
    if (!page) return;
    if (g.isWB_BSideSelected_Select()) {
        // A second press during a running band is ignored, which keeps the band's starting corner.
        if (isMouseDown_Select) return;
        switch (nPosStatusSelectObjs) {
        case SelectPosStatus_Object:
            if (!isSelectObj_Move) {
                isSelectObj_Move = true;
                // Offsets are taken from the press point, and mouseDragged moves the objects by
                // them, so they must be computed before the first drag.
                calcOffsetApex_withSelectObjs_BasedOnPos(p);
                setCanvasCursor(Qt::ClosedHandCursor);
            }
            return;
        case SelectPosStatus_Apex:
            SysLog("< mouseDown: at apex, scale >");
            isSelectObj_Scale = true;
            return;
        case SelectPosStatus_Rotate:
            isSelectObj_Rotate = true;
            setCanvasCursor(Qt::ClosedHandCursor);
            return;
        default:
            // A press that grabs nothing, a selected text field included, drops the selection and
            // starts a band.
            deselectObjs_withUpdateDisplay();
            isMouseDown_Select = true;
            // Both corners start at the press point, so the band has no size until the pointer is
            // dragged.
            g.setPtWBSelect_mouseDown(p);
            g.setPtWBSelect_mouseUp(p);
            ui->View_PaintSelectRect->setDrawSelectRect(true);
            ui->View_PaintSelectRect->update();
            return;
        }
    }
    if (g.isWB_BSideSelected_Shapes()) {
        if (isMouseDown_Shape) return;
        isMouseDown_Shape = true;
        // mouseUp reads this to tell a plain click from a drawn shape.
        shapeDragged_ = false;
        auto o = std::make_shared<MyWBObj>();
        o->nObjType = findObjType_fromShapes(g.nWB_BSideSelected_Shape());
        o->objColor = drawingColor();
        o->nObjThickness = g.nWB_BSideSelected_Thickness();
        o->isObjSelected = false;
        o->pt_mouseDown = p;
        // The global state and the page share this one object, so what mouseDragged changes
        // through the global pointer shows on the page at once.
        g.setMyWBObj(o);
        page->arrayWBObjs.push_back(o);
        g.setIndexOfWBObjProcess_beforeMouseUp(int64_t(page->arrayWBObjs.size()) - 1);
        return;
    }
    if (g.isWB_BSideSelected_Pen()) {
        if (isMouseDown_Pen) return;
        isMouseDown_Pen = true;
        auto o = std::make_shared<MyWBObj>();
        o->nObjType = findObjType_fromPen(g.nWB_BSideSelected_Pen());
        o->objColor = drawingColor();
        o->nObjThickness = g.nWB_BSideSelected_Thickness();
        o->isObjSelected = false;
        // The press point is the first point of the stroke.
        o->arrayPenObjs = {truncated(p)};
        g.setMyWBObj(o);
        WBObjList* list = &page->arrayWBObjs;
        // Every pen type other than smooth pen and highlighter goes into the disappearing ink
        // list, so a new lasting pen type has to be added to this test.
        if (o->nObjType != WBObjTypeCode::SmoothPen && o->nObjType != WBObjTypeCode::HighlighterPen) {
            // The fade rests while an ink stroke is drawn.
            isDisappearInkObjs_UpdateDataDone = false;
            startDisappearInk(*o, drawingColor().alphaF(), g.nWB_BSideSelected_DisappearInk());
            list = &page->arrayDisappearInkObjs;
        }
        list->push_back(o);
        // This index counts within the list the stroke went into, so it means nothing without
        // knowing which of the two that was.
        g.setIndexOfWBObjProcess_beforeMouseUp(int64_t(list->size()) - 1);
        return;
    }
    if (g.isWB_BSideSelected_Text()) {
        createTextObject(p);
        return;
    }
    // Removes what the last hover marked; the press point is not used.
    if (g.isWB_BSideSelected_Eraser()) eraserRemoval();
}

void WhiteBoardViewController::eraserRemoval() {
    const auto page = shownWBPage();
    if (!page) return;
    auto removeMarked = [](WBObjList& list) {
        bool removed = false;
        // Runs from the end because an erase shifts only the entries after it, and those have been
        // visited. With entries 1 and 3 marked, 3 goes first and 1 keeps its place. Testing before
        // the decrement also ends the loop correctly for an empty list, as size_t has no negative
        // values.
        for (size_t i = list.size(); i-- > 0;) {
            if (!list[i] || !list[i]->isDrawBoundingBox_Eraser) continue;
            // The views are reached through the object, so they are taken out before its entry is
            // erased.
            removeObjectViews(*list[i]);
            list.erase(list.begin() + long(i));
            removed = true;
        }
        return removed;
    };
    // Each list is drawn by different layers, so only the layers whose list lost something are
    // repainted. The page picture waits for mouseUp.
    if (removeMarked(page->arrayWBObjs)) {
        ui->View_DispDragImage->setNeedsDisplay();
        ui->View_PaintPageObjs->update();
        ui->View_EraserCursor->setDrawEraserBoundingBox(false);
        ui->View_EraserCursor->update();
    }
    if (removeMarked(page->arrayDisappearInkObjs)) {
        ui->View_DisappearInk->update();
        ui->View_EraserCursor->setDrawEraserBoundingBox(false);
        ui->View_EraserCursor->update();
    }
}

// ---- drag -------------------------------------------------------------------------------

void WhiteBoardViewController::mouseDragged(Point p) {
    auto& g = gv();
    // The hover flags are not checked here, so a drag that began on the canvas continues while it
    // passes over a bar.
    if (!shownWBPage()) return;
    if (g.isWB_BSideSelected_Select()) {
        bool transformed = true;
        // Both the hover status and the flag set by the press must agree, so a drag without a
        // matching press transforms nothing.
        if (nPosStatusSelectObjs == SelectPosStatus_Object && isSelectObj_Move)
            calcApex_fromOffset_withSelectObjs_BasedOnPos(p);
        else if (nPosStatusSelectObjs == SelectPosStatus_Apex && isSelectObj_Scale)
            updateApex_withSelectObj_BasedOnPos(p);
        else if (nPosStatusSelectObjs == SelectPosStatus_Rotate && isSelectObj_Rotate)
            updateRotateDegrees_withSelectImageObj(p);
        else
            transformed = false;
        if (transformed) {
            ui->View_PaintPageObjs->update();
            ui->View_DispDragImage->setNeedsDisplay();
        } else if (isMouseDown_Select) {
            // Only the moving corner follows the pointer; the corner from the press stays fixed.
            g.setPtWBSelect_mouseUp(p);
            ui->View_PaintSelectRect->setDrawSelectRect(true);
            ui->View_PaintSelectRect->update();
        }
        return;
    }
    if (g.isWB_BSideSelected_Shapes()) {
        const auto o = g.myWBObj();
        if (!isMouseDown_Shape || !o) return;
        shapeDragged_ = true;
        o->pt_mouseUp = p;
        const Point d = o->pt_mouseDown;
        // The smaller coordinates give the origin, so dragging in any direction yields a box with
        // positive size. A press at (100, 80) dragged to (40, 120) gives origin (40, 80) and size
        // 60 by 40.
        o->setOuterBox(makeRect(std::min(d.x, p.x), std::min(d.y, p.y), std::abs(p.x - d.x), std::abs(p.y - d.y)));
        setApexesFromDrag(*o, kindOfObjType(o->nObjType, AnnotationCodeSet::Whiteboard), TriangleApexes::PressLatest);
        ui->View_PaintPageObjs->update();
        return;
    }
    if (g.isWB_BSideSelected_Pen()) {
        const auto o = g.myWBObj();
        if (!isMouseDown_Pen || !o) return;
        // The repaint is passed along as a callback, which chooses the layer that draws this type
        // of stroke.
        StrokeGesture::addPoint(*o, truncated(p), [&] {
            if (o->nObjType == WBObjTypeCode::DisappearInk)
                ui->View_DisappearInk->update();
            else
                ui->View_PaintPageObjs->update();
        });
    }
}

// ---- release ------------------------------------------------------------------------------

void WhiteBoardViewController::mouseUp(Point p) {
    auto& g = gv();
    const auto page = shownWBPage();
    if (!page) return;
    if (g.isWB_BSideSelected_Select()) {
        // A band alone changes no drawing; a move, scale or turn does.
        const bool transformed = isSelectObj_Move || isSelectObj_Scale || isSelectObj_Rotate;
        // The flags were read just above because this switch clears them.
        switch (nPosStatusSelectObjs) {
        case SelectPosStatus_Object:
            if (isSelectObj_Move) {
                isSelectObj_Move = false;
                setCanvasCursor(Qt::OpenHandCursor);
            }
            break;
        case SelectPosStatus_Apex:
            SysLog("< mouseUp: at apex, scale >");
            isSelectObj_Scale = false;
            break;
        case SelectPosStatus_Rotate: isSelectObj_Rotate = false; break;
        default:
            // A release with no band running searches nothing and leaves the selection alone.
            if (!isMouseDown_Select) break;
            setCanvasCursor(Qt::CrossCursor);
            isMouseDown_Select = false;
            ui->View_PaintSelectRect->setDrawSelectRect(false);
            ui->View_PaintSelectRect->update();
            {
                // The band ends at the last dragged position, not at p. Both corners are copied
                // here because the global ones are reset to zero below.
                const Point d = g.ptWBSelect_mouseDown(), u = g.ptWBSelect_mouseUp();
                // A press at (200, 50) and an end at (120, 90) give origin (120, 50) and size 80
                // by 40.
                const Rect r = makeRect(std::min(d.x, u.x), std::min(d.y, u.y), std::max(d.x, u.x) - std::min(d.x, u.x),
                                        std::max(d.y, u.y) - std::min(d.y, u.y));
                g.setRectWBSelectRange(r);
                g.setPtWBSelect_mouseDown({0, 0});
                g.setPtWBSelect_mouseUp({0, 0});
                // Clearing first means that only what lies in the new band ends up selected.
                deselectObjs_withUpdateDisplay();
                SysLogf("< search in (%d, %d, %d, %d) >", int(r.origin.x), int(r.origin.y), int(r.size.width),
                        int(r.size.height));
                searchObjs_InSelectRange_withUpdateDisplay(r);
            }
            break;
        }
        // After a band alone this passes false, so the page keeps its saved mark although its
        // picture is drawn again.
        refreshShownPage(transformed);
        return;
    }
    if (g.isWB_BSideSelected_Shapes()) {
        if (!isMouseDown_Shape) return;
        isMouseDown_Shape = false;
        const auto o = g.myWBObj();
        // The release point is stored, but the box and corners stay as the last drag left them.
        if (o) o->pt_mouseUp = p;
        if (o && !shapeDragged_) {
            // A shape that was never dragged has no points: it leaves the page.
            StrokeGesture::removeFrom(page->arrayWBObjs, o);
            // The global pointer is let go as well, so no later step works on a shape that is no
            // longer on the page.
            g.setMyWBObj(nullptr);
        }
        ui->View_PaintPageObjs->update();
        refreshShownPage();
        return;
    }
    if (g.isWB_BSideSelected_Pen()) {
        const auto o = g.myWBObj();
        if (!isMouseDown_Pen || !o) return;
        isMouseDown_Pen = false;
        // The release point is added too, so even a click without a drag leaves two points.
        o->arrayPenObjs.push_back(truncated(p));
        // The minimum starts above any 32-bit coordinate, so the first point replaces it. Points
        // (10, 20) and (30, 5) give minimum (10, 5), maximum (30, 20) and a box of 20 by 15.
        double minX = kPointBoxStartMin, minY = kPointBoxStartMin, maxX = kPointBoxStartMax, maxY = kPointBoxStartMax;
        for (const auto& pt : o->arrayPenObjs) {
            minX = std::min(minX, double(pt.x));
            minY = std::min(minY, double(pt.y));
            maxX = std::max(maxX, double(pt.x));
            maxY = std::max(maxY, double(pt.y));
        }
        o->setOuterBox(makeRect(minX, minY, maxX - minX, maxY - minY));
        // A stroke is not turned when it is made, so its four corners start out equal to those of
        // its box.
        for (int k = 1; k <= 4; ++k) o->apex(k) = o->outer(k);
        const bool drawn = StrokeGesture::isDrawn(*o);
        if (o->nObjType == WBObjTypeCode::DisappearInk) {
            if (drawn) ui->View_DisappearInk->update();
            // Ends the pause set in mouseDown. It stands outside the drawn test, so the fade goes
            // on even after a stroke that does not count as drawn.
            isDisappearInkObjs_UpdateDataDone = true;
        } else if (drawn) {
            ui->View_PaintPageObjs->update();
        }
        refreshShownPage();
        return;
    }
    // Erasing happened on the press, so the page picture is brought up to date once, on release.
    if (g.isWB_BSideSelected_Eraser()) refreshShownPage();
}
