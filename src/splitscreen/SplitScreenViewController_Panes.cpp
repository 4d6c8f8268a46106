// SPDX-License-Identifier: GPL-3.0-or-later
// The panes: where each layout puts them, the selected pane's mark, the
// pane buttons that follow each pane's status, and the waiting spinners.

#include <QLabel>
#include <QScrollArea>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "devices/FindDevicesViews.h"
#include "menus/CameraToolbar.h"
#include "platform/Dispatch.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitLayout.h"
#include "app/ImageProvider.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

namespace {
// The menu buttons keep this distance to the cell's left edge (and to the
// left tool panel when it lies over the cell).
constexpr double kMenuButtonLeft = 20;
// The spinners' tint: every pixel in this blue with its own alpha.
const QColor kSpinnerTint = QColor::fromRgbF(0.1764f, 0.5411f, 0.9098f, 1.0f);
}  // namespace

// Sets the fixed state of the pane controls and the mask-adjusting controls. The Cancel buttons,
// the spinners and the adjusting controls start hidden.
void SplitScreenViewController::initialize_FuncView_Preview() {
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = pane(n);
        p.Button_Menu->setCanSelected(true);
        p.Button_Menu->setHasBorder(false);
        p.Button_Cancel->setCanSelected(false);
        p.Button_Cancel->setHasBorder(false);
        p.Button_Cancel->hide();
        p.ProgressIndicator_Waiting->setTint(kSpinnerTint);
        // The animation is started once here, because func_Display_ProgressIndicatorWaiting later
        // only shows and raises the spinner.
        p.ProgressIndicator_Waiting->startAnimation();
        p.ProgressIndicator_Waiting->hide();
    }
    for (BarButton* b : {ui->Button_MH_AdjBlack, ui->Button_MH_AdjTransparent, ui->Button_MH_AdjCancel}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    ui->ImageView_MH_AdjScale->setPixmap(namedImage("AdjMaskScale_Normal"));
    // The casts give the buttons and the image view one common pointer type, which the braced list
    // needs.
    for (QWidget* w : {static_cast<QWidget*>(ui->Button_MH_AdjBlack), static_cast<QWidget*>(ui->Button_MH_AdjTransparent),
                       static_cast<QWidget*>(ui->Button_MH_AdjCancel), static_cast<QWidget*>(ui->ImageView_MH_AdjScale)})
        w->hide();
}

// Frames come first, then the clip rectangles and the menu buttons that depend on them or on the
// left tool panel. It can be called again whenever the mode, the area or the panel changes.
void SplitScreenViewController::update_FuncViewPosition_for_SplitMode(int64_t mode) {
    const QSizeF area = splitAreaSize();
    const double w = area.width(), h = area.height();
    // When there are no cells for the mode, frames and visibility stay as they are, but the clip
    // rectangles and menu buttons are still brought up to date.
    const auto cells = SplitLayout::cellFrames(mode, w, h);
    if (cells) {
        for (int n = 1; n <= 4; ++n) {
            const auto& cell = (*cells)[size_t(n - 1)];
            if (!cell) continue;
            SplitScreenPane& p = pane(n);
            p.setCellFrame(*cell, h);
            p.FuncView_Preview->show();
            // The spinner is centred after the cell has its new frame.
            p.centreSpinner();
        }
        // Hidden cells keep their frames.
        for (int n = 1; n <= 4; ++n)
            if (!(*cells)[size_t(n - 1)]) pane(n).FuncView_Preview->hide();
    }
    // Has to follow the frames above. The stored size is what the fit scale of an opened image is
    // worked out from, so all four panes are refreshed, hidden ones too.
    for (int n = 1; n <= 4; ++n) pane(n).vars().setRectSSClipView(pane(n).clipFrame());
    const int shown = panesShownBy(mode);
    const bool panelShown = !ui->ViewLSide->isHidden();
    const double panelWidth = ui->ViewLSide->width();
    for (int n = 1; n <= 4; ++n) {
        if (panelShown && n > shown) continue;  // a hidden pane's button waits for its next layout
        // Only a pane at the left edge has to clear a visible panel: with a panel 200 wide its
        // button goes to 220, while the others stay at 20 with no cover. With the panel hidden,
        // all four get 20 and 0.
        const bool clear = panelShown && SplitLayout::touchesLeftEdge(mode, n);
        pane(n).placeMenuButton(clear ? panelWidth + kMenuButtonLeft : kMenuButtonLeft);
        pane(n).setPanelCover(clear ? int(panelWidth) : 0);
    }
}

// The layout runs first because the selection mark and the rectangles kept for each pane follow
// from the new frames.
void SplitScreenViewController::update_UI_components_position() {
    update_FuncViewPosition_for_SplitMode(gv().nSplitMode());
    draw_FuncView_SelectedStatus();
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = pane(n);
        p.rect_FuncView_Preview = p.cellFrame();
        p.rect_ClipView_Preview = p.clipFrame();
    }
    QWidget* bar = ui->ViewUSide;
    bar->setGeometry(0, bar->y(), int(splitAreaSize().width()), bar->height());
    bar->show();
    // Raised after the layout has shown the cells, so that the bar lies above its sibling widgets.
    bar->raise();
}

void SplitScreenViewController::draw_FuncView_SelectedStatus() {
    for (int n = 1; n <= 4; ++n) pane(n).drawSelectedStatus();
}

// The entry for callers on other threads; func_PaneStreamEnded calls funcUpdate_StatusPreview
// directly.
void SplitScreenViewController::update_StatusPreview() {
    runOnMainThread([this] { funcUpdate_StatusPreview(); }, true);
}

// Works in two passes: the first settles the shared status of panes showing an image, the second
// sets the buttons from it. Panes beyond the layout's count are not touched.
void SplitScreenViewController::funcUpdate_StatusPreview() {
    const int shown = panesShownBy(gv().nSplitMode());
    // A dropped image sets only the view's status; the shared one follows
    // here, and the pane takes its scale as an opened image does.
    for (int n = 1; n <= shown; ++n) {
        GlobalVar::PaneVars v = pane(n).vars();
        if (pane(n).ImageView_Preview->getStatus() != PreviewStatus_Image) continue;
        // Must be read before the next line overwrites the status. It is true only the first time
        // a dropped image is seen, so later updates do not scale the image and reset its scroll
        // position again.
        const bool dropped = v.nStatus_Preview() != PreviewStatus_Image;
        v.setNStatus_Preview(PreviewStatus_Image);
        // The shared status must already say image here, since the scale methods do nothing for an
        // empty pane.
        if (dropped) applyImageScale(n);
    }
    for (int n = 1; n <= shown; ++n) {
        SplitScreenPane& p = pane(n);
        p.Button_Menu->show();
        const int64_t status = p.vars().nStatus_Preview();
        // Cancel shows only on a pane the user may close and that holds a stream or an image; in
        // other states it is hidden again.
        const bool closable =
            p.traits.userClosable && (status == PreviewStatus_Streaming || status == PreviewStatus_Image);
        p.Button_Cancel->setVisible(closable);
    }
}

void SplitScreenViewController::disable_MenuButton() {
    for (int n = 1; n <= 4; ++n) pane(n).Button_Menu->setEnabled(false);
}

void SplitScreenViewController::enable_MenuButton() {
    for (int n = 1; n <= 4; ++n) pane(n).Button_Menu->setEnabled(true);
}

void SplitScreenViewController::func_Display_ProgressIndicatorWaiting(int n) {
    ProgressIndicatorView* spinner = pane(n).ProgressIndicator_Waiting;
    // In Qt, isHidden tells whether the widget itself was hidden, so the test also holds while the
    // pane's cell is not on screen.
    if (!spinner->isHidden()) return;
    spinner->show();
    spinner->raise();
}

void SplitScreenViewController::func_Hidden_ProgressIndicatorWaiting(int n) {
    ProgressIndicatorView* spinner = pane(n).ProgressIndicator_Waiting;
    if (!spinner->isHidden()) spinner->hide();
}

void SplitScreenViewController::set_ButtonMenu_statusNormal(int n) { pane(n).Button_Menu->setButtonState(0); }

void SplitScreenViewController::Button_Menu_click(int n) { openPaneToolbar(n, pane(n).Button_Menu); }
