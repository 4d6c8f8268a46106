// SPDX-License-Identifier: GPL-3.0-or-later
// The frame every pointer event of the live view passes through: position
// conversion, region flags, the top bar, the order in which the tools are
// asked, cursors, and the two gestures of no drawing tool (dragging the
// picture-in-picture inset and panning a zoomed picture).

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <cmath>

#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationTools.h"
#include "app/BarButton.h"
#include "app/PointerRelay.h"
#include "app/OutputFilePanel.h"
#include "app/GlobalVar.h"
#include "liveview/MainViewController.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {

// Translates the annotation code's own cursor names into Qt's. Any value without a case of its own
// becomes the plain arrow.
Qt::CursorShape shapeOf(AnnotationCursor c) {
    switch (c) {
    case AnnotationCursor::Crosshair: return Qt::CrossCursor;
    case AnnotationCursor::OpenHand: return Qt::OpenHandCursor;
    case AnnotationCursor::ClosedHand: return Qt::ClosedHandCursor;
    default: return Qt::ArrowCursor;
    }
}

// A null or hidden widget counts as not hit, so callers can pass optional controls without testing
// them first. The point must be in root coordinates, as rootPosition returns them, because the
// frame is taken in the content view.
bool shownAndContains(const MainViewController& vc, const QWidget* w, Point p) {
    return w && w->isVisible() && rectContainsPoint(vc.frameInContentView(w), p);
}

}  // namespace

// The first call wires the relay to the handlers below, and later calls do nothing. Without the
// guard a second relay would replace the first in pointerRelay_.
void MainViewController::installPointerInput() {
    if (pointerRelay_) return;
    pointerRelay_ = new PointerRelay(this, {[this](const QPointF& g) { mouseMoved(g); },
                                            [this](const QPointF& g) { mouseDown(g); },
                                            [this](const QPointF& g) { mouseDragged(g); },
                                            [this](const QPointF& g) { mouseUp(g); }, [this] { mouseExited(); }, {}});
}

// Root coordinates count y upwards from the bottom edge of this widget, while Qt counts it down
// from the top. In a view 800 high, a pointer 50 below the top edge gets y = 750. The bars, the
// mask and highlight tools and the panning gesture work in this space.
Point MainViewController::rootPosition(const QPointF& global) const {
    const QPointF local = mapFromGlobal(global);
    return {local.x(), height() - local.y()};
}

// The same upward y, but measured from the visible part of the preview. The inset is dragged in
// this space, so scrolling the picture does not shift its limits.
Point MainViewController::clipPosition(const QPointF& global) const {
    const QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
    const QPointF local = clip->mapFromGlobal(global);
    return {local.x(), clip->height() - local.y()};
}

// Select, shape, pen and eraser take their points from here. Both coordinates lose their fraction
// after the flip: in a view 600 high, a local y of 100.4 becomes 499.6 and then 499.
Point MainViewController::documentPosition(const QPointF& global) const {
    // View space is the annotation views' own y-up space: it follows the
    // preview's scroll position.
    const QWidget* view = ui->View_MyVMPaintObjs;
    const QPointF local = view->mapFromGlobal(global);
    return {std::trunc(local.x()), std::trunc(view->height() - local.y())};
}

// Cursor changes go through here so that annotationCursor_ stays equal to the shape the widget
// shows.
void MainViewController::setAnnotationCursor(Qt::CursorShape shape) {
    annotationCursor_ = shape;
    setCursor(shape);
}

// Reads flags only and locates nothing itself, so the caller has to refresh them first. The menu
// button is not among them; mouseDown tests isPosIn_MenuLiveView separately.
bool MainViewController::isClearOfBars() const {
    return !(isPosIn_USide || isPosIn_LSide || isPosIn_LSide_ArrowR || isPosIn_LSide_MaskExpand ||
             isPosIn_LSide_HighlightExpand || isPosIn_LSide_GridLinesExpand || isPosIn_LSide_ShapeExpand ||
             isPosIn_LSide_PenExpand || isPosIn_LSide_EraserExpand || isPosIn_LSide_LineOptionExpand ||
             isPosIn_RSide || isPosIn_RSide_ArrowL || isPosIn_RSide_ArrowR || isPosIn_BSide);
}

namespace {
struct Frames {
    // The press form of the left-bar and right-panel tests.
    static bool lSidePress(const MainViewController& vc, const Ui::MainViewController* ui, Point p) {
        // With the left bar hidden nothing here counts as hit, not even the arrow or the
        // connection controls that are tested below.
        if (!ui->View_LSide->isVisible()) return false;
        return rectContainsPoint(vc.frameInContentView(ui->View_LSide), p) ||
               rectContainsPoint(vc.frameInContentView(ui->ScrollView_LSideFuncBtn), p) ||
               shownAndContains(vc, ui->Button_LSide_ArrowLeft, p) || shownAndContains(vc, ui->Button_DeviceConnect, p) ||
               shownAndContains(vc, ui->Button_DeviceDisconnect, p) || shownAndContains(vc, ui->ImageView_DeviceConnect, p);
    }
    // A missing panel gives no hit. The side view and its two arrows count when they are visible
    // themselves, so an arrow can still be hit while the side view is hidden.
    static bool rSidePress(const MainViewController& vc, const OutputFilePanel* panel, Point p) {
        if (!panel) return false;
        if (shownAndContains(vc, panel->View_RSide, p) || shownAndContains(vc, panel->Button_RSide_ArrowLeft, p) ||
            shownAndContains(vc, panel->Button_RSide_ArrowRight, p))
            return true;
        // The output list and the two buttons are tested for null but not for their own
        // visibility; the visible side view stands for them.
        return panel->View_RSide && panel->View_RSide->isVisible() &&
               ((panel->ScrollView_Output && rectContainsPoint(vc.frameInContentView(panel->ScrollView_Output), p)) ||
                (panel->Button_Browse && rectContainsPoint(vc.frameInContentView(panel->Button_Browse), p)) ||
                (panel->Button_OpenFolder && rectContainsPoint(vc.frameInContentView(panel->Button_OpenFolder), p)));
    }
};
}  // namespace

// Shared by hover and press. mouseDragged does not call it, so during a drag these flags keep the
// values found at the press.
void MainViewController::locateToolPanels(Point p) {
    isPosIn_LSide_MaskExpand = shownAndContains(*this, ui->View_LSide_MaskExpand, p);
    isPosIn_LSide_HighlightExpand = shownAndContains(*this, ui->View_LSide_HighlightExpand, p);
    isPosIn_LSide_GridLinesExpand = shownAndContains(*this, ui->View_LSide_GridLinesExpand, p);
    isPosIn_LSide_ShapeExpand = shownAndContains(*this, ui->View_LSide_ShapeExpand, p);
    isPosIn_LSide_PenExpand = shownAndContains(*this, ui->View_LSide_PenExpand, p);
    isPosIn_LSide_EraserExpand = shownAndContains(*this, ui->View_LSide_EraserExpand, p);
    isPosIn_LSide_LineOptionExpand = shownAndContains(*this, ui->View_LSide_LineOptionExpand, p);
}

// These controls are tested by their frames alone, with no visibility check here. The stop-motion
// exit counts only while the stop-motion function is the expanded one.
void MainViewController::locateFootControls(Point p) {
    isPosIn_BSide = rectContainsPoint(frameInContentView(ui->View_BSide), p);
    isPosIn_MenuLiveView = rectContainsPoint(frameInContentView(ui->Button_Menu_LiveView), p);
    isPosIn_StopMotion_Exit = gv().nFuncExpandSelected() == FuncExpand_StopMotion &&
                              rectContainsPoint(frameInContentView(ui->Button_StopMotion_Exit), p);
}

void MainViewController::mouseExited() { setAnnotationCursor(Qt::ArrowCursor); }

// Hover with no button held: refreshes the region flags, then picks one cursor. The order of the
// tests is the priority: top bar, other bars and panels, inset, then the selected tool. Some flags
// set here are read again by mouseDown, which does not locate those regions itself.
void MainViewController::mouseMoved(const QPointF& global) {
    auto& g = gv();
    const Point p = rootPosition(global);
    pt_mouseMove_StopMotionCollectionView = p;
    const Point doc = documentPosition(global);
    isPosIn_RenderStream_LiveView = rectContainsPoint(rectRenderStream_LiveView, doc);
    isPosIn_RenderStream_LiveViewPIP = isLiveViewPIP_ON && shownAndContains(*this, ui->ImageView_LiveViewPIP, p);
    isPosIn_USide = isPosIn_USideIn = isPosIn_USideOut = rectContainsPoint(frameInContentView(ui->View_USide), p);
    isPosIn_LSide = shownAndContains(*this, ui->View_LSide, p);
    isPosIn_LSide_ArrowR = shownAndContains(*this, ui->Button_LSide_ArrowRight, p);
    locateToolPanels(p);
    OutputFilePanel* panel = outputPanel();
    isPosIn_RSide = panel && shownAndContains(*this, panel->View_RSide, p);
    isPosIn_RSide_ArrowL = panel && shownAndContains(*this, panel->Button_RSide_ArrowLeft, p);
    locateFootControls(p);
    // Runs before the early return for the top bar, so the hover state of the marks is brought up
    // to date even when the pointer is over that bar.
    selectHover(doc);

    if (isPosIn_USideIn && !(isPosIn_MenuLiveView && isPosIn_StopMotion_Exit)) {
        display_View_USide();
        return;
    }
    hidden_View_USide();

    // The arrow shows over controls whatever tool is selected, so this test has to stay ahead of
    // the tool branches.
    if (isPosIn_LSide || isPosIn_LSide_ArrowR || isPosIn_LSide_MaskExpand || isPosIn_LSide_HighlightExpand ||
        isPosIn_LSide_GridLinesExpand || isPosIn_LSide_ShapeExpand || isPosIn_LSide_PenExpand ||
        isPosIn_LSide_EraserExpand || isPosIn_LSide_LineOptionExpand || isPosIn_RSide || isPosIn_RSide_ArrowL ||
        isPosIn_BSide || isPosIn_MenuLiveView) {
        setAnnotationCursor(Qt::ArrowCursor);
    } else if (isPosIn_RenderStream_LiveViewPIP) {
        setAnnotationCursor(Qt::OpenHandCursor);
    } else if (g.isLSideSelected_Mask() || g.isLSideSelected_Highlight()) {
        // Mask and highlight get the root point, not the document point that the select and eraser
        // tools get. The two differ as soon as the preview is scrolled or offset, so they must not
        // be swapped.
        overlayHover(p);
    } else if (g.isLSideSelected_Select() && isPosIn_RenderStream_LiveView) {
        const bool onHandle = isPosIn_SelectedPaintObj_P1 || isPosIn_SelectedPaintObj_P2 ||
                              isPosIn_SelectedPaintObj_P3 || isPosIn_SelectedPaintObj_P4;
        setAnnotationCursor(shapeOf(selectToolCursor(isSelectedPaintObj_LiveView, isPosIn_SelectedPaintObj, onHandle)));
    } else if (g.isLSideSelected_Move()) {
        setAnnotationCursor(Qt::OpenHandCursor);
    } else if ((g.isLSideSelected_Shape() || g.isLSideSelected_Pen()) && isPosIn_RenderStream_LiveView) {
        setAnnotationCursor(Qt::CrossCursor);
    } else if (g.isLSideSelected_Eraser() && isPosIn_RenderStream_LiveView) {
        eraserHover(doc);
    } else if (g.isLSideSelected_Eraser()) {
        setAnnotationCursor(Qt::ArrowCursor);  // marks stay as they are
    } else {
        setAnnotationCursor(Qt::ArrowCursor);
    }
}

// Refreshes the regions with the wider press tests for the side bars, then hands the press to
// exactly one taker. The flags for the top bar and the inset are not located again here; they
// carry over from the last mouseMoved.
void MainViewController::mouseDown(const QPointF& global) {
    auto& g = gv();
    const Point p = rootPosition(global);
    const Point doc = documentPosition(global);
    isPosIn_RenderStream_LiveView = rectContainsPoint(rectRenderStream_LiveView, doc);
    isPosIn_LSide = Frames::lSidePress(*this, ui.get(), p);
    locateToolPanels(p);
    isPosIn_LSide_ArrowR = shownAndContains(*this, ui->Button_LSide_ArrowRight, p);
    isPosIn_RSide = Frames::rSidePress(*this, outputPanel(), p);
    isPosIn_RSide_ArrowL = outputPanel() && shownAndContains(*this, outputPanel()->Button_RSide_ArrowLeft, p);
    isPosIn_RSide_ArrowR = outputPanel() && shownAndContains(*this, outputPanel()->Button_RSide_ArrowRight, p);
    locateFootControls(p);
    SysLogf("< mouseDown: LSide_%d, LSide_PenExp_%d >", int(isPosIn_LSide), int(isPosIn_LSide_PenExpand));

    // Must follow the locate calls above, since isClearOfBars only combines the flags they set.
    const bool clear = isClearOfBars();
    // The inset is asked first and so wins over any selected tool. The flag raised here keeps the
    // gesture with the inset through mouseDragged and mouseUp, even when the pointer leaves it.
    if (isPosIn_RenderStream_LiveViewPIP) {
        isMouseDown_Move_LiveViewPIP = true;
        const Point c = clipPosition(global);
        locationPos_LiveView_backup = {std::trunc(c.x), std::trunc(c.y)};
        setAnnotationCursor(Qt::ClosedHandCursor);
    } else if ((g.isLSideSelected_Mask() || g.isLSideSelected_Highlight()) && clear) {
        overlayPress(p);
    } else if (!clear || isPosIn_MenuLiveView) {
        // A press on a bar, a panel or the menu button starts no gesture, so the tools further
        // down can assume a clear spot.
        return;
    } else if (g.isLSideSelected_Select()) {
        selectPress(doc);
    } else if (g.isLSideSelected_Move()) {
        // The anchor is set once per gesture. Here it is in root coordinates, while the inset
        // branch stores clip coordinates in the same field.
        if (!isMouseDown_Move_LiveView) {
            isMouseDown_Move_LiveView = true;
            setAnnotationCursor(Qt::ClosedHandCursor);
            locationPos_LiveView_backup = {std::trunc(p.x), std::trunc(p.y)};
        }
    } else if (g.isLSideSelected_Shape()) {
        // A shape or pen stroke can begin only inside the picture, and not while one is already
        // under way.
        if (isPosIn_RenderStream_LiveView && !isMouseDown_Shape_LiveView) shapeOrPenPress(doc, false, false);
    } else if (g.isLSideSelected_Pen()) {
        if (isPosIn_RenderStream_LiveView && !isMouseDown_Pen_LiveView) shapeOrPenPress(doc, true, false);
    } else if (g.isLSideSelected_Eraser()) {
        eraserPress();
    }
}

// Refreshes only the regions the branches below use. The inset comes first again, so no tool sees
// the moves that belong to it.
void MainViewController::mouseDragged(const QPointF& global) {
    auto& g = gv();
    const Point p = rootPosition(global);
    const Point doc = documentPosition(global);
    isPosIn_RenderStream_LiveView = rectContainsPoint(rectRenderStream_LiveView, doc);
    isPosIn_LSide = Frames::lSidePress(*this, ui.get(), p);
    isPosIn_RSide = Frames::rSidePress(*this, outputPanel(), p);
    isPosIn_BSide = rectContainsPoint(frameInContentView(ui->View_BSide), p);
    isPosIn_MenuLiveView = rectContainsPoint(frameInContentView(ui->Button_Menu_LiveView), p);

    if (isMouseDown_Move_LiveViewPIP) {
        setAnnotationCursor(Qt::ClosedHandCursor);
        QLabel* view = ui->ImageView_LiveViewPIP;
        QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
        const Point c = clipPosition(global);
        const double xi = std::trunc(c.x), yi = std::trunc(c.y);
        const double w = view->width(), h = view->height();
        // Centres the inset under the pointer: 320 by 180 with the pointer at (400, 300) puts its
        // lower left corner at (240, 210). The limits below keep it in the visible area; in one
        // 1280 wide, x stops at 960.
        double x = xi - w / 2, y = yi - h / 2;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        if (x + w > nClipViewW_LiveView_backup) x = nClipViewW_LiveView_backup - w;
        if (y + h > nClipViewH_LiveView_backup) y = nClipViewH_LiveView_backup - h;
        const QPoint clipAt = clip->mapTo(view->parentWidget(), QPoint(0, 0));
        // Turns the y-up rectangle back into Qt's top-down one, then shifts it by the viewport's
        // place in the inset's parent, because setGeometry expects parent coordinates.
        view->setGeometry(toTopLeft(makeRect(x, y, w, h), clip->height()).toRect().translated(clipAt));
        locationPos_LiveView_backup = {xi, yi};
    } else if (g.isLSideSelected_Mask() || g.isLSideSelected_Highlight()) {
        overlayDrag(p);
    } else if (g.isLSideSelected_Select()) {
        // Selected marks move only while the pointer is inside the picture. Shape and pen drags
        // below may leave it, and pause only over the bars and the menu button.
        if (isPosIn_RenderStream_LiveView) selectDrag(doc);
    } else if (g.isLSideSelected_Move()) {
        setAnnotationCursor(Qt::ClosedHandCursor);
        const Point b = locationPos_LiveView_backup;
        const Point xy{std::trunc(p.x), std::trunc(p.y)};
        const bool inClip = rectContainsPoint(frameInContentView(ui->ScrollView_RenderPreview_LiveView->viewport()), p);
        // Outside the visible area the picture stands still and the anchor stays, so on return the
        // whole distance since the last step is applied at once.
        if (isMouseDown_Move_LiveView && !(xy == b) && inClip) {
            QScrollArea* preview = ui->ScrollView_RenderPreview_LiveView;
            const QWidget* docView = preview->widget();
            const int viewH = preview->viewport()->height();
            const double docH = docView ? docView->height() : viewH;
            const double vx = preview->horizontalScrollBar()->value();
            // Scroll bars count from the top, so the offset is converted to one from the bottom. A
            // document 1000 high in a 600 viewport at value 100 gives 300. The lower bound covers
            // a document shorter than the viewport.
            const double vy = std::max(0.0, docH - preview->verticalScrollBar()->value() - viewH);
            // The offset moves against the pointer, so the picture follows the hand. Continuing
            // the example, dragging up by 50 turns 300 into 250, and the bar goes to 1000 - 250 -
            // 600 = 150.
            double nx = vx - std::trunc(xy.x - b.x);
            nx = std::clamp(nx, 0.0, double(nsImage_RenderPreview_LiveView.width()));
            double ny = vy - std::trunc(xy.y - b.y);
            ny = std::clamp(ny, 0.0, double(nsImage_RenderPreview_LiveView.height()));
            // The preview and the three layers over it scroll together; leaving one out would
            // shift its content against the picture. Each height is read separately because the
            // bottom-based offset must be turned back with that area's own document. The scroll
            // bar itself limits a value beyond its range.
            for (QScrollArea* s : {preview, ui->ScrollView_MyVMPaintObjs, ui->ScrollView_MyVMDisappearInkObjs,
                                   ui->ScrollView_MyVMSharedView}) {
                const QWidget* d = s->widget();
                const double h = d ? d->height() : viewH;
                s->horizontalScrollBar()->setValue(int(nx));
                s->verticalScrollBar()->setValue(int(h - ny - s->viewport()->height()));
            }
            // The next step is measured from here, so each event adds only its own distance.
            locationPos_LiveView_backup = p;
        }
    } else if (g.isLSideSelected_Shape()) {
        if (!(isPosIn_LSide || isPosIn_RSide || isPosIn_BSide || isPosIn_MenuLiveView)) shapeDrag(doc);
    } else if (g.isLSideSelected_Pen()) {
        if (!(isPosIn_LSide || isPosIn_RSide || isPosIn_BSide || isPosIn_MenuLiveView)) penDrag(doc);
    }
}

// Ends the gesture that mouseDown began. The inset is tested first, so releasing it does not also
// run the selected tool's release. The eraser has no branch here, as its work starts from the
// press and hover handlers.
void MainViewController::mouseUp(const QPointF& global) {
    auto& g = gv();
    const Point p = rootPosition(global);
    isPosIn_RenderStream_LiveView = rectContainsPoint(rectRenderStream_LiveView, documentPosition(global));
    if (isMouseDown_Move_LiveViewPIP) {
        isMouseDown_Move_LiveViewPIP = false;
        setAnnotationCursor(Qt::OpenHandCursor);
    } else if (g.isLSideSelected_Mask() || g.isLSideSelected_Highlight()) {
        overlayRelease(p);
        // Clears the shared anchor so that the next gesture does not start from this one's last
        // position.
        locationPos_LiveView_backup = {};
    } else if (g.isLSideSelected_Select()) {
        selectRelease();
    } else if (g.isLSideSelected_Move()) {
        setAnnotationCursor(Qt::OpenHandCursor);
        isMouseDown_Move_LiveView = false;
        locationPos_LiveView_backup = {};
    } else if (g.isLSideSelected_Shape()) {
        shapeRelease();
    } else if (g.isLSideSelected_Pen()) {
        penRelease();
    }
}
