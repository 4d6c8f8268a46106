// SPDX-License-Identifier: GPL-3.0-or-later
// The mask, spotlight and grid-line overlays of the live view: their tool
// buttons, the layer updates on the core's painters, the adjust controls and
// the move and size gestures.

#include <QLabel>
#include <cmath>

#include "annotation/AnnotationCodes.h"
#include "annotation/OverlayBox.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "liveview/AnnotationImages.h"
#include "liveview/MainViewController.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

using namespace AnnotationToolCode;

namespace {
// The layer shown as straight-alpha RGBA (its colours have equal channels).
QPixmap pixmapOfLayer(const cv::Mat& m) {
    return QPixmap::fromImage(pictureOfLayer(m));
}

// Highlight and selected share the "_Pressed" picture, so a base name needs three pictures: with
// "X" these are X_Normal, X_Hover and X_Pressed.
void setImages(BarButton* b, const QString& base) {
    b->setNormalImage(annotationImage(base + "_Normal"));
    b->setHoverImage(annotationImage(base + "_Hover"));
    b->setHighlightImage(annotationImage(base + "_Pressed"));
    b->setSelectedImage(annotationImage(base + "_Pressed"));
}
}  // namespace

// Locks or frees the tool bar around a mask or spotlight. The keep button is skipped entirely,
// neither enabled nor disabled, so the tool that is on can still be clicked off; with nullptr
// every listed button is set.
void MainViewController::setOverlayToolButtonsEnabled(bool enabled, BarButton* keep) {
    for (BarButton* b : {ui->Button_Mask, ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select, ui->Button_Move,
                         ui->Button_Shape, ui->Button_Pen, ui->Button_Eraser, ui->Button_LineOption,
                         ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll})
        if (b != keep) b->setEnabled(enabled);
    // The two colour option labels are hidden rather than greyed while the tools are locked.
    ui->TextField_ColorOptionL1->setVisible(enabled);
    ui->TextField_ColorOptionL2->setVisible(enabled);
}

namespace {
// Puts the adjust buttons and the scale handle where the painted layer wants them. The box may be
// null, in which case the controls are hidden or left alone but never placed.
void applyControls(Ui::MainViewController* ui, const OverlayLayer& l, const OverlayBox* box) {
    QWidget* controls[] = {ui->Button_AdjBlack_LiveView, ui->Button_AdjTransparent_LiveView,
                           ui->ImageView_AdjScale_LiveView, ui->Button_AdjCancel_LiveView};
    // Must come first: Unchanged keeps both the places and the visibility from the last call, even
    // when there is no box.
    if (l.controls == AdjustControls::Unchanged) return;
    // The null test also guards the dereference of box just below.
    if (l.controls == AdjustControls::HideAll || !box) {
        for (QWidget* w : controls) w->hide();
        return;
    }
    const AdjustControlsPlacement at = placeAdjustControls(*box, l.layout);
    QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
    auto place = [&](QWidget* w, const Rect& r) {
        // The placement is relative to the clip view, and toTopLeft needs the clip height to turn
        // it into Qt's top-left coordinates. mapTo then moves it into the control's own parent,
        // which Qt requires to be an ancestor of the viewport.
        const QRect tl = toTopLeft(r, clip->height()).toRect();
        w->setGeometry(QRect(clip->mapTo(w->parentWidget(), tl.topLeft()), tl.size()));
        w->raise();
    };
    place(ui->Button_AdjCancel_LiveView, at.cancel);
    place(ui->ImageView_AdjScale_LiveView, at.scaleHandle);
    // The black and transparent buttons share one rectangle; showBlack decides further down which
    // of the two is visible, so they never cover each other.
    place(ui->Button_AdjBlack_LiveView, at.blackTransparent);
    place(ui->Button_AdjTransparent_LiveView, at.blackTransparent);
    ui->Button_AdjCancel_LiveView->show();
    ui->ImageView_AdjScale_LiveView->show();
    ui->Button_AdjBlack_LiveView->setVisible(l.showBlack);
    ui->Button_AdjTransparent_LiveView->setVisible(!l.showBlack);
}
}  // namespace

// Repaints the mask from its object, the selected flag and the kind code, so callers must store
// those first. The result goes into the layer fields and the label that update_HighlightDisplay
// also writes: whichever runs last is what the user sees.
void MainViewController::update_MaskDisplay() {
    auto& g = gv();
    const int W = nCurrent_ClipViewW_LiveView, H = nCurrent_ClipViewH_LiveView;
    if (myMaskObj) overlayPrepareForClip(*myMaskObj, W, H);
    // Without a mask object the painter still runs, with a default box, the flag off and code 0,
    // so the fields and the label are replaced rather than left stale.
    const OverlayLayer l = myMaskObj ? paintMaskLayer(*myMaskObj, g.isLSideSelected_Mask(), g.nLSideSelected_Mask(), W, H)
                                     : paintMaskLayer(OverlayBox{}, false, 0, W, H);
    matMaskHighlightLayer_LiveView = l.mat;
    applyControls(ui.get(), l, myMaskObj.get());
    // An empty layer becomes a null image without going through the conversion, and the null
    // pixmap made from it clears the label.
    nsImage_MaskHighlightLayer_LiveView = l.mat.empty() ? QImage() : pixmapOfLayer(l.mat).toImage();
    ui->ImageView_MaskHighlightLayer_LiveView->setPixmap(QPixmap::fromImage(nsImage_MaskHighlightLayer_LiveView));
}

void MainViewController::update_HighlightDisplay() {
    auto& g = gv();
    const int W = nCurrent_ClipViewW_LiveView, H = nCurrent_ClipViewH_LiveView;
    if (myHighlightObj) overlayPrepareForClip(*myHighlightObj, W, H);
    const OverlayLayer l =
        myHighlightObj ? paintSpotlightLayer(*myHighlightObj, g.isLSideSelected_Highlight(), g.nLSideSelected_Highlight(), W, H)
                       : paintSpotlightLayer(OverlayBox{}, false, 0, W, H);
    matMaskHighlightLayer_LiveView = l.mat;
    applyControls(ui.get(), l, myHighlightObj.get());
    nsImage_MaskHighlightLayer_LiveView = l.mat.empty() ? QImage() : pixmapOfLayer(l.mat).toImage();
    ui->ImageView_MaskHighlightLayer_LiveView->setPixmap(QPixmap::fromImage(nsImage_MaskHighlightLayer_LiveView));
}

// The grid has its own layer fields and label, so repainting it leaves the mask or spotlight
// picture alone. It has no box, hence no preparation for the clip and no adjust controls.
void MainViewController::update_GridLinesDisplay() {
    auto& g = gv();
    matGridLinesLayer_LiveView = paintGridLayer(g.isLSideSelected_GridLines(), g.nLSideSelected_GridLines(),
                                                nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView);
    nsImage_GridLinesLayer_LiveView = pixmapOfLayer(matGridLinesLayer_LiveView).toImage();
    ui->ImageView_GridLinesLayer_LiveView->setPixmap(QPixmap::fromImage(nsImage_GridLinesLayer_LiveView));
}

// Expects the button to hold its new state already: 3 means the mask has just been switched on,
// anything else that it is off. The off branch keeps myMaskObj, so a later press can reuse the box
// instead of centring a new one.
void MainViewController::Button_Mask_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        // Done before the mask's own flag is set and its layer painted, so that the mask's paint
        // comes last on the layer it shares with the spotlight.
        switchOffSweep({2, 3, 4, 5, 6, 7, 8, 9});
        if (!myMaskObj) {
            SysLog("<* Initialize myMaskObj... *>");
            myMaskObj = std::make_shared<MyPaintObj>(
                makeCentredOverlayBox(g.nLSideSelected_Mask(), nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView));
        } else {
            SysLog("<* Already exist myMaskObj... *>");
        }
        ui->View_LSide_MaskExpand->show();
        g.setIsLSideSelected_Mask(true);
        placePanel(ui->View_LSide_MaskExpand, b, 0);
        const int64_t code = g.nLSideSelected_Mask();
        // With a stored code that is no mask kind, the panel still opens and the other tools are
        // still locked, but the choice buttons and the layer stay as they were.
        if (isMaskCode(code)) {
            ui->Button_LSide_Mask->setButtonState(code == MaskBlack ? 3 : 0);
            ui->Button_LSide_MaskTransparent->setButtonState(code == MaskTransparent ? 3 : 0);
            update_MaskDisplay();
        }
        setOverlayToolButtonsEnabled(false, ui->Button_Mask);
    } else {
        ui->View_LSide_MaskExpand->hide();
        // The flag has to be cleared before the repaint at the end, because update_MaskDisplay
        // reads it to decide what to paint.
        g.setIsLSideSelected_Mask(false);
        setOverlayToolButtonsEnabled(true, nullptr);
        update_MaskDisplay();
    }
}

// Same course as Button_Mask_click, with its own object, flag and code. The choice buttons here
// stand for the shape, circle or rectangle, not for the shade.
void MainViewController::Button_Highlight_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        switchOffSweep({1, 3, 4, 5, 6, 7, 8, 9});
        if (!myHighlightObj) {
            SysLog("<* Initialize myHighlightObj... *>");
            myHighlightObj = std::make_shared<MyPaintObj>(makeCentredOverlayBox(
                g.nLSideSelected_Highlight(), nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView));
        } else {
            SysLog("<* Already exist myHighlightObj... *>");
        }
        ui->View_LSide_HighlightExpand->show();
        g.setIsLSideSelected_Highlight(true);
        placePanel(ui->View_LSide_HighlightExpand, b, 0);
        const int64_t code = g.nLSideSelected_Highlight();
        const bool circle = isCircleSpotlight(code), rect = isRectSpotlight(code);
        if (circle || rect) {
            ui->Button_LSide_HighlightCircle->setButtonState(circle ? 3 : 0);
            ui->Button_LSide_Highlight->setButtonState(rect ? 3 : 0);
            update_HighlightDisplay();
        }
        setOverlayToolButtonsEnabled(false, ui->Button_Highlight);
    } else {
        ui->View_LSide_HighlightExpand->hide();
        g.setIsLSideSelected_Highlight(false);
        setOverlayToolButtonsEnabled(true, nullptr);
        update_HighlightDisplay();
    }
}

void MainViewController::Button_GridLines_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        // Just the two panels are closed here; the mask and spotlight flags are not touched by
        // these lines.
        ui->View_LSide_MaskExpand->hide();
        ui->View_LSide_HighlightExpand->hide();
        switchOffSweep({4, 5, 6, 7, 8, 9});
        ui->View_LSide_GridLinesExpand->show();
        g.setIsLSideSelected_GridLines(true);
        placePanel(ui->View_LSide_GridLinesExpand, b, 157);
        // The button whose code matches the stored one goes to 3 and the rest to 0, so a stored
        // code without a button leaves none lit.
        for (const auto& [gb, code] : gridChoiceButtons()) gb->setButtonState(code == g.nLSideSelected_GridLines() ? 3 : 0);
    } else {
        ui->View_LSide_GridLinesExpand->hide();
        g.setIsLSideSelected_GridLines(false);
    }
    // Runs for both branches, after the flag is stored, so the same call paints the grid or takes
    // it away.
    update_GridLinesDisplay();
}

void MainViewController::Button_LSide_MaskChoice_click(BarButton* b, int64_t code) {
    // A click that takes the chosen button out of state 3 is undone, so one kind stays chosen, as
    // in a radio group. The kind is unchanged then, and nothing needs repainting.
    if (b->buttonState() != 3) {
        b->setButtonState(3);
        return;
    }
    chooseMaskKind(code);
}

// Sets both choice buttons itself because setOverlayShade also comes here, without a click on
// either. Any code other than MaskBlack lights the transparent button.
void MainViewController::chooseMaskKind(int64_t code) {
    const bool black = code == MaskBlack;
    (black ? ui->Button_LSide_Mask : ui->Button_LSide_MaskTransparent)->setButtonState(3);
    (black ? ui->Button_LSide_MaskTransparent : ui->Button_LSide_Mask)->setButtonState(0);
    gv().setNLSideSelected_Mask(code);
    setImages(ui->Button_Mask, maskImageName(code));
    // The button should end in state 3, as the mask is on. Going through 0 makes the second call a
    // real change of state after the new images are set, not a repeat of the old one.
    ui->Button_Mask->setButtonState(0);
    ui->Button_Mask->setButtonState(3);
    update_MaskDisplay();
}

void MainViewController::Button_LSide_HighlightChoice_click(BarButton* b, int64_t code) {
    if (b->buttonState() != 3) {
        b->setButtonState(3);
        return;
    }
    // The clicked button is already in state 3 here, so only its counterpart needs clearing.
    const bool circle = code == SpotlightCircleTransparent;
    (circle ? ui->Button_LSide_Highlight : ui->Button_LSide_HighlightCircle)->setButtonState(0);
    gv().setNLSideSelected_Highlight(code);
    setImages(ui->Button_Highlight, spotlightImageName(code));
    ui->Button_Highlight->setButtonState(0);
    ui->Button_Highlight->setButtonState(3);
    update_HighlightDisplay();
}

void MainViewController::Button_LSide_GridLinesChoice_click(BarButton* b, int64_t code) {
    if (b->buttonState() != 3) {
        b->setButtonState(3);
        return;
    }
    // findChildren searches the whole panel, so a choice button added to it joins the group by
    // itself; any other BarButton placed there would be reset too.
    for (BarButton* o : ui->View_LSide_GridLinesExpand->findChildren<BarButton*>())
        if (o != b) o->setButtonState(0);
    gv().setNLSideSelected_GridLines(code);
    update_GridLinesDisplay();
}

void MainViewController::Button_AdjBlack_LiveView_click() { setOverlayShade(true); }

void MainViewController::Button_AdjTransparent_LiveView_click() { setOverlayShade(false); }

// Acts on whichever overlay is on, the mask being asked first, and does nothing if neither is. The
// mask goes through chooseMaskKind because its choice buttons show the shade.
void MainViewController::setOverlayShade(bool black) {
    auto& g = gv();
    if (g.isLSideSelected_Mask()) {
        ui->View_LSide_MaskExpand->hide();
        chooseMaskKind(black ? MaskBlack : MaskTransparent);
    } else if (g.isLSideSelected_Highlight()) {
        ui->View_LSide_HighlightExpand->hide();
        // The new code is derived from the current one rather than set to a constant, since a
        // spotlight code also carries the shape.
        g.setNLSideSelected_Highlight(spotlightInShade(g.nLSideSelected_Highlight(), black));
        update_HighlightDisplay();
    }
}

// Switches the active overlay off as its tool button would. The click came from another button, so
// the tool button's state has to be reset here by hand.
void MainViewController::Button_AdjCancel_LiveView_click() {
    auto& g = gv();
    if (g.isLSideSelected_Mask()) {
        ui->View_LSide_MaskExpand->hide();
        g.setIsLSideSelected_Mask(false);
        ui->Button_Mask->setButtonState(0);
        setOverlayToolButtonsEnabled(true, nullptr);
        update_MaskDisplay();
    } else if (g.isLSideSelected_Highlight()) {
        ui->View_LSide_HighlightExpand->hide();
        g.setIsLSideSelected_Highlight(false);
        ui->Button_Highlight->setButtonState(0);
        setOverlayToolButtonsEnabled(true, nullptr);
        update_HighlightDisplay();
    }
}

// ---- gestures: positions are root-view points, taken in the clip view.

namespace {
// Subtracts the clip view's origin: with the clip at (120, 80), root point (500, 300) becomes
// (380, 220). The y direction is not flipped.
Point inClip(const MainViewController& vc, Point root) {
    const Rect clip = vc.frameInContentView(vc.outlets()->ScrollView_RenderPreview_LiveView->viewport());
    return {root.x - clip.origin.x, root.y - clip.origin.y};
}
}  // namespace

void MainViewController::overlayHover(Point root) {
    const bool mask = gv().isLSideSelected_Mask();
    // When the mask is off the spotlight box is taken without asking for its flag, so the caller
    // must know that one of the two is on.
    const auto box = mask ? myMaskObj : myHighlightObj;
    if (!box) return;
    const Point p = inClip(*this, root);
    // The box is tested in clip coordinates, the scale handle below in root coordinates. The box
    // wins where they overlap.
    if (rectContainsPoint(box->rectOc(), p)) {
        setAnnotationCursor(Qt::OpenHandCursor);
        return;
    }
    const bool onHandle = rectContainsPoint(frameInContentView(ui->ImageView_AdjScale_LiveView), root);
    ui->ImageView_AdjScale_LiveView->setPixmap(annotationImage(onHandle ? "AdjMaskScale_Hover" : "AdjMaskScale_Normal"));
    setAnnotationCursor(Qt::ArrowCursor);
}

// Decides what the following drags will do by raising a move or a size flag; overlayDrag acts on
// those flags and overlayRelease clears them.
void MainViewController::overlayPress(Point root) {
    const bool mask = gv().isLSideSelected_Mask();
    const auto box = mask ? myMaskObj : myHighlightObj;
    if (!box) return;
    const Point p = inClip(*this, root);
    if (rectContainsPoint(box->rectOc(), p)) {
        setAnnotationCursor(Qt::ClosedHandCursor);
        (mask ? isMouseDown_MaskMove_LiveView : isMouseDown_HighlightMove_LiveView) = true;
    } else if (ui->ImageView_AdjScale_LiveView->isVisible() &&
               rectContainsPoint(frameInContentView(ui->ImageView_AdjScale_LiveView), root)) {
        ui->ImageView_AdjScale_LiveView->setPixmap(annotationImage("AdjMaskScale_Pressed"));
        (mask ? isMouseDown_MaskScale_LiveView : isMouseDown_HighlightScale_LiveView) = true;
        // Sizing works with distances, so it needs a starting point. Moving uses the pointer's
        // position itself and stores none.
        locationPos_LiveView_backup = root;
    } else {
        ui->ImageView_AdjScale_LiveView->setPixmap(annotationImage("AdjMaskScale_Normal"));
    }
}

void MainViewController::overlayDrag(Point root) {
    auto& g = gv();
    const bool mask = g.isLSideSelected_Mask();
    const auto box = mask ? myMaskObj : myHighlightObj;
    if (!box) return;
    const bool moving = mask ? isMouseDown_MaskMove_LiveView : isMouseDown_HighlightMove_LiveView;
    const bool sizing = mask ? isMouseDown_MaskScale_LiveView : isMouseDown_HighlightScale_LiveView;
    const int W = nCurrent_ClipViewW_LiveView, H = nCurrent_ClipViewH_LiveView;
    if (moving) {
        setAnnotationCursor(Qt::ClosedHandCursor);
        // Kind and clip size are refreshed on each drag, before the derived fields are computed.
        box->nObjType = mask ? g.nLSideSelected_Mask() : g.nLSideSelected_Highlight();
        box->nClipViewW = W;
        box->nClipViewH = H;
        const Point p = inClip(*this, root);
        // The pointer's clip position is written in directly, with no offset from where the box
        // was grabbed.
        box->fMH_CX_oc = float(p.x);
        box->fMH_CY_oc = float(p.y);
        // The order matters: the fields are derived from the new position, the box is fitted to
        // the clip, and the matrix fields come last so that they follow whatever the fit changed.
        overlayDeriveFields(*box, H);
        overlayFit(*box, box->nClipViewW, box->nClipViewH);
        overlayDeriveMatrixFields(*box, H);
    } else if (sizing) {
        const Point prev = locationPos_LiveView_backup;
        box->nObjType = mask ? g.nLSideSelected_Mask() : g.nLSideSelected_Highlight();
        box->nClipViewW = W;
        box->nClipViewH = H;
        // Each position is truncated before subtracting, so fractions are not lost over a slow
        // drag. From 100.6 to 101.4 to 102.2 the steps are 1 and 1, while truncating the
        // differences of 0.8 would give 0 twice.
        overlayResizeBy(*box, int(std::trunc(root.x) - std::trunc(prev.x)), int(std::trunc(root.y) - std::trunc(prev.y)));
        overlayDeriveFields(*box, H);
    } else {
        return;
    }
    mask ? update_MaskDisplay() : update_HighlightDisplay();
    // The next drag measures from here; without this the whole distance since the press would be
    // added again on every event.
    if (sizing) locationPos_LiveView_backup = root;
}

void MainViewController::overlayRelease(Point root) {
    const bool mask = gv().isLSideSelected_Mask();
    // References, so that the reset at the end clears the members themselves and not copies.
    bool& moving = mask ? isMouseDown_MaskMove_LiveView : isMouseDown_HighlightMove_LiveView;
    bool& sizing = mask ? isMouseDown_MaskScale_LiveView : isMouseDown_HighlightScale_LiveView;
    if (moving) {
        setAnnotationCursor(Qt::OpenHandCursor);
    } else if (sizing) {
        // The pointer may have left the handle during the drag, so the picture is chosen by where
        // the release happened.
        const bool onHandle = rectContainsPoint(frameInContentView(ui->ImageView_AdjScale_LiveView), root);
        ui->ImageView_AdjScale_LiveView->setPixmap(annotationImage(onHandle ? "AdjMaskScale_Hover" : "AdjMaskScale_Normal"));
    }
    moving = sizing = false;
}
