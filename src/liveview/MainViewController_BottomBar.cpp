// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's bottom bar: the button of the current function, the small
// expanded bar above it that chooses snapshot, stop motion or record, and
// what each choice shows, hides, clears and locks.

#include <QLabel>

#include "app/DurationBadge.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/OutputFilePanel.h"
#include "app/PushTransition.h"
#include "liveview/MainViewController.h"
#include "platform/Localized.h"
#include "ui_MainViewController.h"

namespace {
// Keeps the bottom bar, its pop-up choice bar and the left tool panel in step with one stored
// number, gv().nFuncExpandSelected(). Entering the snapshot or record panel stores that number
// first, then calls update_BSide_Component, which reads it back, shows the matching buttons and
// has placeBSideComponents lay them out. After that the left tools are locked or given back and
// the stop motion views are hidden. While a recording runs, the snapshot choice is refused and the
// stored number stays as it was.
constexpr int kBSideCornerRadius = 15;
constexpr int kRecordingDurationCornerRadius = 10;
constexpr int kBSideExpandSlideMs = 100;
// The expand button keeps this gap to the function buttons; the background
// reaches this far around both.
constexpr int kBSideGap = 8;
// Used in full to the left and right, but halved above and below, which gives 10 and 5 pixels.
constexpr int kBSideBackgroundMargin = 10;
}  // namespace

// One list serves both the saving and the restoring of the enabled states, so a tool added here is
// locked and given back together with the rest.
std::vector<QWidget*> MainViewController::lSideRecordingButtons() const {
    return {ui->Button_Mask,   ui->Button_Highlight,  ui->Button_GridLines,   ui->Button_Select,
            ui->Button_Move,   ui->Button_Shape,      ui->Button_Pen,         ui->Button_Eraser,
            ui->Button_LineOption, ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll};
}

// Either sign is enough: the global flag or the writer's own state. The bar therefore still counts
// as recording when just one of them says so.
bool MainViewController::isRecordingRunning() const {
    return gv().isVideoRecording() || writeState() == WriteState_Recording;
}

void MainViewController::initializeUI_View_BSide() {
    const QString rounded = QString("background: rgba(40, 40, 40, 200); border-radius: %1px;").arg(kBSideCornerRadius);
    ui->Label_BSide_BG->setStyleSheet(rounded);
    ui->Label_BSideExpand_BG->setStyleSheet(rounded);
    // These buttons act on a click and hold no selection, unlike the three choices below, which
    // show the selected state.
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_BSideExpand,
                         ui->Button_StopMotion_Capture, ui->Button_StopMotion_Export}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    ui->Button_FuncExpand_Snapshot->setTitle(Localized("Snapshot"));
    ui->Button_FuncExpand_Record->setTitle(Localized("Record"));
    ui->Button_FuncExpand_StopMotion->setTitle(Localized("Stop Motion"));
    const int selected = gv().nFuncExpandSelected();
    const std::pair<BarButton*, int> choices[] = {{ui->Button_FuncExpand_Snapshot, FuncExpand_Snapshot},
                                                  {ui->Button_FuncExpand_StopMotion, FuncExpand_StopMotion},
                                                  {ui->Button_FuncExpand_Record, FuncExpand_Record}};
    for (const auto& [b, code] : choices) {
        b->setCanSelected(true);
        b->setHasBorder(false);
        // State 3 marks the selected choice and 0 the others, so the expanded bar agrees with the
        // stored number from the start.
        b->setButtonState(code == selected ? 3 : 0);
    }
    ui->View_BSide_Expand->hide();
    update_BSide_Component();
    // Both rectangles are taken again on each call, so they hold the geometry as it stood at the
    // latest initialisation.
    rectBSide_Original = ui->View_BSide->geometry();
    rectBSideExpand_Original = ui->View_BSide_Expand->geometry();
    // Initialising again must not connect again: with two connections one click would run the
    // handler twice, and the expand button would open the bar and at once close it.
    if (!bottomBarConnected_) {
        bottomBarConnected_ = true;
        connect(ui->Button_BSideExpand, &BarButton::action, this, [this] { Button_BSide_Expand_click(); });
        connect(ui->Button_FuncExpand_Snapshot, &BarButton::action, this, [this] { Button_BSideExpand_Snapshot_click(); });
        connect(ui->Button_FuncExpand_Record, &BarButton::action, this, [this] { Button_BSideExpand_Record_click(); });
        connect(ui->Button_FuncExpand_StopMotion, &BarButton::action, this,
                [this] { Button_BSideExpand_StopMotion_click(); });
    }
    initializeUI_StopMotionExport();
}

void MainViewController::display_View_BSide_Expand() {
    // Raised before the slide starts, so that the bar moves in above its sibling widgets and not
    // beneath them.
    ui->View_BSide_Expand->raise();
    pushIn(ui->View_BSide_Expand, PushEdge::Bottom, kBSideExpandSlideMs);
}

void MainViewController::hidden_View_BSide_Expand() {
    pushOut(ui->View_BSide_Expand, PushEdge::Bottom, kBSideExpandSlideMs);
}

void MainViewController::Button_BSide_Expand_click() {
    if (!gv().isBrandSupportStopMotion()) {
        BarButton* snapshot = ui->Button_FuncExpand_Snapshot;
        BarButton* record = ui->Button_FuncExpand_Record;
        ui->Button_FuncExpand_StopMotion->hide();
        // With stop motion hidden, the two remaining choices are centred as a pair without a gap.
        // In a bar 300 wide with buttons of 100 each, x is 50, so snapshot starts at 50 and record
        // at 150.
        const int x = (ui->View_BSide_Expand->width() - snapshot->width() - record->width()) / 2;
        snapshot->move(x, snapshot->y());
        record->move(x + snapshot->width(), record->y());
    } else {
        ui->Button_FuncExpand_StopMotion->show();
    }
    if (!ui->View_StopMotion_ExportDialog->isHidden()) ui->View_StopMotion_ExportDialog->hide();
    // isHidden() reports the widget's own hidden flag, not whether it can be seen on screen, so
    // the toggle does not depend on the parent being visible.
    if (ui->View_BSide_Expand->isHidden())
        display_View_BSide_Expand();
    else
        hidden_View_BSide_Expand();
}

// The function buttons of a panel, in their order in the bar.
std::vector<BarButton*> MainViewController::bSideButtonsOf(int choice) const {
    switch (choice) {
    case FuncExpand_Snapshot: return {ui->Button_Snapshot};
    case FuncExpand_StopMotion: return {ui->Button_StopMotion_Capture, ui->Button_StopMotion_Export};
    case FuncExpand_Record: return {ui->Button_Record};
    default: return {};
    }
}

// Brings the visible buttons into line with the stored choice. It changes no selection itself, so
// a caller that switches panels has to store the new number first.
void MainViewController::update_BSide_Component() {
    const int choice = gv().nFuncExpandSelected();
    const std::vector<BarButton*> shown = bSideButtonsOf(choice);
    // An unknown choice has no buttons. Leaving here keeps the bar as it was instead of hiding
    // everything in it.
    if (shown.empty()) return;
    // The Stop button is in no choice's list, so this loop hides it each time; only the running
    // check below brings it back in place of Record.
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_StopMotion_Capture,
                         ui->Button_StopMotion_Export})
        b->setHidden(std::find(shown.begin(), shown.end(), b) == shown.end());
    // A running recording keeps its Stop button whatever happens to the bar.
    if (choice == FuncExpand_Record && isRecordingRunning()) {
        ui->Button_Record->hide();
        ui->Button_StopRecord->show();
    }
    placeBSideComponents();
}

// The function buttons centred in the bar, the expand button beside them
// and the rounded background behind both; also when the bar changes width.
void MainViewController::placeBSideComponents() {
    const int choice = gv().nFuncExpandSelected();
    const std::vector<BarButton*> shown = bSideButtonsOf(choice);
    // The code below needs at least one button: size() - 1 is unsigned and would wrap on an empty
    // list, and front() would have nothing to return.
    if (shown.empty()) return;
    const QSize bar = ui->View_BSide->size();
    int groupW = 0;
    for (BarButton* b : shown) groupW += b->width();
    groupW += kBSideGap * int(shown.size() - 1);
    // Only the function buttons are centred; the expand button is added to their right and does
    // not shift them. In a bar 400 wide, two buttons of 50 make a group of 50 + 50 + 8 = 108, so
    // they start at 146 and 204.
    int x = (bar.width() - groupW) / 2;
    // Starting values at the opposite ends, so that the first button replaces both and the loop
    // finds the extent of the tallest one.
    int top = bar.height(), bottom = 0;
    for (BarButton* b : shown) {
        b->move(x, (bar.height() - b->height()) / 2);
        x += b->width() + kBSideGap;
        top = std::min(top, b->y());
        bottom = std::max(bottom, b->y() + b->height());
    }
    // Stop is not among the placed buttons, so it copies Record's geometry. This has to follow the
    // loop, or it would take Record's old position.
    if (choice == FuncExpand_Record) ui->Button_StopRecord->setGeometry(ui->Button_Record->geometry());
    BarButton* expand = ui->Button_BSideExpand;
    // The loop has already added the gap after the last button, so x is the expand button's place:
    // 262 in the example of two buttons of 50.
    expand->move(x, (bar.height() - expand->height()) / 2);
    const int left = shown.front()->x() - kBSideBackgroundMargin;
    const int right = expand->x() + expand->width() + kBSideBackgroundMargin;
    // The expand button may be taller than the function buttons, so it takes part in both extremes
    // before the margin is added.
    top = std::min(top, expand->y()) - (kBSideBackgroundMargin / 2);
    bottom = std::max(bottom, expand->y() + expand->height()) + (kBSideBackgroundMargin / 2);
    ui->Label_BSide_BG->setGeometry(left, top, right - left, bottom - top);
    ui->Label_BSide_BG->lower();
}

// The right panel's arrows as its visibility asks, after a panel choice.
void MainViewController::syncRSideArrows() { outputPanel()->syncArrowsWithPanel(); }

// Returns true when the click was refused; the caller must then return before it stores a choice
// or changes a panel.
bool MainViewController::refuseChoiceWhileRecording(BarButton* choice) {
    if (!isRecordingRunning()) return false;
    // The recording goes on in its panel; the click leaves the choices as they were.
    choice->setButtonState(0);
    ui->Button_FuncExpand_Record->setButtonState(3);
    hidden_View_BSide_Expand();
    return true;
}

void MainViewController::setAnnotationViewsHidden(bool hidden) {
    ui->View_MyVMPaintObjs->setHidden(hidden);
    ui->View_MyVMDisappearInkObjs->setHidden(hidden);
    ui->View_MyVMSharedView->setHidden(hidden);
}

void MainViewController::hideStopMotionViews() {
    ui->View_StopMotion_Counting->hide();
    ui->Button_StopMotion_Exit->hide();
    hidden_View_StopMotionThumb();
    ui->ScrollView_StopMotionTransparentLayer->hide();
}

// The snapshot panel, from its choice or from stop motion's Exit.
void MainViewController::func_EnterSnapshotPanel() {
    // Stored before update_BSide_Component, which reads it. The button states are set here as
    // well, because stop motion's Exit arrives without a click on the snapshot choice.
    gv().setNFuncExpandSelected(FuncExpand_Snapshot);
    ui->Button_FuncExpand_Snapshot->setButtonState(3);
    ui->Button_FuncExpand_StopMotion->setButtonState(0);
    ui->Button_FuncExpand_Record->setButtonState(0);
    update_BSide_Component();
    ui->View_RecordingDuration->hide();
    setAnnotationViewsHidden(false);
    // Gives the left tools back the states saved on entering the record panel, before the panel
    // slides into view.
    enable_LSideBtn_out_Recording();
    ui->Button_LSide_ArrowLeft->show();
    ui->Button_LSide_ArrowRight->hide();
    display_View_LSide();
    syncRSideArrows();
    hideStopMotionViews();
    hidden_View_BSide_Expand();
}

void MainViewController::Button_BSideExpand_Snapshot_click() {
    BarButton* choice = ui->Button_FuncExpand_Snapshot;
    if (refuseChoiceWhileRecording(choice)) return;
    // State 3 is taken as a new choice. In any other state the button is set back to 3, so a click
    // on the current choice cannot leave the bar with nothing selected; it just closes the bar.
    if (choice->buttonState() == 3) {
        func_EnterSnapshotPanel();
        return;
    }
    choice->setButtonState(3);
    hidden_View_BSide_Expand();
}

void MainViewController::Button_BSideExpand_Record_click() {
    BarButton* choice = ui->Button_FuncExpand_Record;
    // No refusal is needed here: during a running recording this choice leads to the record panel
    // itself, where update_BSide_Component shows Stop in place of Record.
    if (choice->buttonState() == 3) {
        gv().setNFuncExpandSelected(FuncExpand_Record);
        ui->Button_FuncExpand_Snapshot->setButtonState(0);
        ui->Button_FuncExpand_StopMotion->setButtonState(0);
        update_BSide_Component();
        ui->View_RecordingDuration->show();
        styleDurationBadge(ui->Label_RecordingDuration, kRecordingDurationCornerRadius);
        // The order of the tool calls matters. Active tools are switched off first, which also
        // lifts the locks that mask and highlight put on the others. Then earlier saved states are
        // restored, and only then are the current ones saved and disabled. Saving sooner could
        // keep a temporary "disabled" as a tool's normal state.
        restore_LSideBtn_Status();
        setAnnotationViewsHidden(true);
        enable_LSideBtn_out_Recording();
        disable_LSideBtn_in_Recording();
        hidden_View_LSide();
        ui->Button_LSide_ArrowLeft->hide();
        ui->Button_LSide_ArrowRight->show();
        syncRSideArrows();
        hideStopMotionViews();
    } else {
        choice->setButtonState(3);
    }
    hidden_View_BSide_Expand();
}

// Switches off the active left tools and closes their option pop-ups. The pop-ups are hidden in
// every case, while the buttons and displays are reset only for a tool whose flag is set.
void MainViewController::restore_LSideBtn_Status() {
    auto& g = gv();
    // The tools that both mask and highlight re-enable. Those two are left out because each one
    // enables the other by name.
    const std::vector<BarButton*> others = {ui->Button_GridLines, ui->Button_Select,      ui->Button_Move,
                                            ui->Button_Shape,     ui->Button_Pen,         ui->Button_Eraser,
                                            ui->Button_LineOption, ui->Button_ColorOption, ui->Button_Text,
                                            ui->Button_ClearAll};
    ui->View_LSide_MaskExpand->hide();
    if (g.isLSideSelected_Mask()) {
        // The flag is cleared first, so update_MaskDisplay is called with the mask already off.
        // Highlight and grid lines keep the same order.
        g.setIsLSideSelected_Mask(false);
        ui->Button_Mask->setButtonState(0);
        ui->Button_Highlight->setEnabled(true);
        for (BarButton* b : others) b->setEnabled(true);
        ui->TextField_ColorOptionL1->show();
        ui->TextField_ColorOptionL2->show();
        update_MaskDisplay();
    }
    ui->View_LSide_HighlightExpand->hide();
    if (g.isLSideSelected_Highlight()) {
        g.setIsLSideSelected_Highlight(false);
        ui->Button_Highlight->setButtonState(0);
        ui->Button_Mask->setEnabled(true);
        for (BarButton* b : others) b->setEnabled(true);
        ui->TextField_ColorOptionL1->show();
        ui->TextField_ColorOptionL2->show();
        update_HighlightDisplay();
    }
    ui->View_LSide_GridLinesExpand->hide();
    if (g.isLSideSelected_GridLines()) {
        g.setIsLSideSelected_GridLines(false);
        ui->Button_GridLines->setButtonState(0);
        update_GridLinesDisplay();
    }
    if (g.isLSideSelected_Select()) {
        g.setIsLSideSelected_Select(false);
        ui->Button_Select->setButtonState(0);
        // Clearing the flag does not by itself drop a selected shape, so the selection is released
        // here too.
        deselecting_ShapeObj();
    }
    if (g.isLSideSelected_Move()) {
        g.setIsLSideSelected_Move(false);
        ui->Button_Move->setButtonState(0);
        setCursor(Qt::ArrowCursor);
    }
    ui->View_LSide_ShapeExpand->hide();
    if (g.isLSideSelected_Shape()) {
        g.setIsLSideSelected_Shape(false);
        ui->Button_Shape->setButtonState(0);
    }
    ui->View_LSide_PenExpand->hide();
    if (g.isLSideSelected_Pen()) {
        g.setIsLSideSelected_Pen(false);
        ui->Button_Pen->setButtonState(0);
    }
    if (g.isLSideSelected_Eraser()) {
        g.setIsLSideSelected_Eraser(false);
        ui->Button_Eraser->setButtonState(0);
    }
    ui->View_LSide_LineOptionExpand->hide();
    if (g.isLSideSelected_LineOption()) {
        g.setIsLSideSelected_LineOption(false);
        ui->Button_LineOption->setButtonState(0);
    }
}

// The record panel's own saved states: the waiting indicator and the snapshot
// keep theirs apart, so no one's restore brings back another's "disabled".
void MainViewController::disable_LSideBtn_in_Recording() {
    // Saves and disables in one step; enable_LSideBtn_out_Recording is its counterpart and must be
    // given the same buttons.
    lSideSavedForRecording_.saveAndDisable(lSideRecordingButtons());
    ui->TextField_ColorOptionL1->hide();
    ui->TextField_ColorOptionL2->hide();
}

void MainViewController::enable_LSideBtn_out_Recording() {
    lSideSavedForRecording_.restore(lSideRecordingButtons());
    ui->TextField_ColorOptionL1->show();
    ui->TextField_ColorOptionL2->show();
}

// Locks the buttons without hiding them, so the layout of the bar stays as it is.
void MainViewController::disable_ButtonInViewBSide() {
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_BSideExpand,
                         ui->Button_FuncExpand_Snapshot, ui->Button_FuncExpand_Record})
        b->setEnabled(false);
}

// Enables the same six buttons outright. No earlier state is kept here, unlike for the left tools,
// so a button disabled for another reason is enabled as well.
void MainViewController::enable_ButtonInViewBSide() {
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_BSideExpand,
                         ui->Button_FuncExpand_Snapshot, ui->Button_FuncExpand_Record})
        b->setEnabled(true);
}
