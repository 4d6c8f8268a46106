// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's own controls: the output-file panel over the panes'
// right edge, the top bar with the mode buttons, the bottom bar with the
// layout ring, Snapshot, Record and Stop, and the tooltips of the window.

#include <QCheckBox>
#include <QLabel>

#include <chrono>

#include "app/DurationBadge.h"
#include "app/BarButton.h"
#include "app/SettingValues.h"
#include "devices/DeviceType.h"
#include "media/RenderChain.h"
#include "app/GlobalVar.h"
#include "app/ModeButtons.h"
#include "app/ModeWindows.h"
#include "app/OutputFileName.h"
#include "app/OutputFilePanel.h"
#include "app/PushTransition.h"
#include "app/SplitScreenModes.h"
#include "app/Tooltips.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/Storyboard.h"
#include "platform/SysLog.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

namespace {
using VC = SplitScreenViewController;
// Shared by the slide in and the slide out, so the top bar takes the same time both ways.
constexpr int kTopBarSlideMs = 200;
constexpr int kDurationBadgeCornerRadius = 6;
// The duration badge stays this long after a stop.
constexpr auto kHideDurationDelay = std::chrono::seconds(2);

// Pairs each control's object name with the string key of its tooltip. The table is a
// function-local static: it is built on the first call and lives until the program ends, so
// callers may hold the reference. Several controls may share one key, as the four Menu buttons do.
const TooltipTable& splitTooltips() {
    static const TooltipTable table = {
        {"Button_LiveViewMode", "Tooltip_LiveView"},
        {"Button_SplitScreenMode", "Tooltip_SplitScreen"},
        {"Button_WhiteboardMode", "Tooltip_Whiteboard"},
        {"Button_Settings", "Tooltip_Settings"},
        {"Button_Mask", "Tooltip_Mark"},
        {"Button_Highlight", "Tooltip_Spotlight"},
        {"Button_LBE_Highlight_Circle", "Tooltip_Spotlight_Circle"},
        {"Button_LBE_Highlight_Rect", "Tooltip_Spotlight_Rectangle"},
        {"Button_MH_AdjBlack", "Tooltip_AdujstBlackMask"},
        {"Button_MH_AdjTransparent", "Tooltip_AdjustTransparentMask"},
        {"ImageView_MH_AdjScale", "Tooltip_AdjustScaling"},
        {"Button_MH_AdjCancel", "Tooltip_AdjustCancel"},
        {"Button_GridLines", "Tooltip_GridLines"},
        {"Button_Select", "Tooltip_Select"},
        {"Button_Move", "Tooltip_Move"},
        {"Button_Shape", "Tooltip_Shape"},
        {"Button_LBE_Shape_SquareLine", "Tooltip_Shape_SquareLine"},
        {"Button_LBE_Shape_Square", "Tooltip_Shape_Square"},
        {"Button_LBE_Shape_RoundLine", "Tooltip_Shape_RoundLine"},
        {"Button_LBE_Shape_Round", "Tooltip_Shape_Round"},
        {"Button_LBE_Shape_TriangleLine", "Tooltip_Shape_TriangleLine"},
        {"Button_LBE_Shape_Triangle", "Tooltip_Shape_Triangle"},
        {"Button_LBE_Shape_Line", "Tooltip_Shape_Line"},
        {"Button_LBE_Shape_DottedLine", "Tooltip_Shape_DottedLine"},
        {"Button_LBE_Shape_SingleArrow", "Tooltip_Shape_SingleArrow"},
        {"Button_LBE_Shape_DoubleArrow", "Tooltip_Shape_DoubleArrow"},
        {"Button_Pen", "Tooltip_Pen"},
        {"Button_LBE_Pen_SmoothPen", "Tooltip_Pen_SmoothPen"},
        {"Button_LBE_Pen_HighlighterPen", "Tooltip_Pen_HighlighterPen"},
        {"Button_LBE_Pen_DisappearInk", "Tooltip_Pen_DisappearingInk"},
        {"Button_Eraser", "Tooltip_Eraser"},
        {"Button_LineOption", "Tooltip_LineOption"},
        {"Button_ColorOption", "Tooltip_ColorOption"},
        {"Button_Text", "Tooltip_Text"},
        {"Button_ClearAll", "Tooltip_ClearAll"},
        {"Button_Output", "Tooltip_Output"},
        {"Button_Open", "Tooltip_Open"},
        {"Button_Snapshot", "Tooltip_Snapshot"},
        {"Button_Record", "Record"},
        {"Button_StopRecord", "Stop Record"},
        {"Button_Menu1", "Tooltip_Menu_LiveView"},
        {"Button_Menu2", "Tooltip_Menu_LiveView"},
        {"Button_Menu3", "Tooltip_Menu_LiveView"},
        {"Button_Menu4", "Tooltip_Menu_LiveView"},
        {"Button_Cancel1", "Cancel"},
        {"Button_Cancel2", "Cancel"},
        {"Button_Cancel3", "Cancel"},
        {"Button_Cancel4", "Cancel"},
    };
    return table;
}

// One step round the layout ring: 2Side, 2Stack, 3Side, 3LeftBig, 4Grid, 4TopBig, then 2Side
// again. 4TopBig has no case of its own; it wraps through the default, which also brings an
// unknown stored value back to a valid layout. A new layout needs its own case here, or the ring
// never reaches it.
int64_t nextSplitMode(int64_t mode) {
    switch (mode) {
    case SplitMode_2Side: return SplitMode_2Stack;
    case SplitMode_2Stack: return SplitMode_3Side;
    case SplitMode_3Side: return SplitMode_3LeftBig;
    case SplitMode_3LeftBig: return SplitMode_4Grid;
    case SplitMode_4Grid: return SplitMode_4TopBig;
    default: return SplitMode_2Side;
    }
}
}  // namespace

const TooltipTable& SplitScreenViewController::tooltipTable() { return splitTooltips(); }

// ---- wiring (constructor)

void SplitScreenViewController::connectBars() {
    OutputFilePanel::Config names;
    names.panelName = QStringLiteral("ViewRSide");
    names.browseName = QStringLiteral("Button_Output");
    names.openFolderName = QStringLiteral("Button_Open");
    ui->OutputPanel_RSide->configure(names);
    // Showing or hiding the list changes the width the panel asks for, so its geometry is worked
    // out again each time.
    connect(ui->OutputPanel_RSide, &OutputFilePanel::panelShownChanged, this, [this] { layoutOutputPanel(); });

    // The click handler runs before the segue, and the segue is performed only if the storyboard
    // has it, so a missing one leaves this window as it is.
    connect(ui->Button_LiveViewMode, &BarButton::action, this, [this] {
        Button_LiveViewMode_click();
        if (Storyboard::hasSegue("Main_Segue")) Storyboard::performSegue("Main_Segue", this);
    });
    // No segue here: this mode's window is already the open one, so only the mode and the button
    // states change.
    connect(ui->Button_SplitScreenMode, &BarButton::action, this, [this] { Button_SplitScreenMode_click(); });
    connect(ui->Button_WhiteboardMode, &BarButton::action, this, [this] {
        Button_Whiteboard_click();
        if (Storyboard::hasSegue("WhiteBoard_Segue")) Storyboard::performSegue("WhiteBoard_Segue", this);
    });
    connect(ui->Button_Settings, &BarButton::action, this, [this] {
        if (Storyboard::hasSegue("Settings_Segue")) Storyboard::performSegue("Settings_Segue", this);
    });
    // QCheckBox::clicked fires for the user's clicks but not for setChecked, so code that sets the
    // box must also set the layer's visibility itself.
    connect(ui->CheckBox_EnableDrawObjsLayer, &QCheckBox::clicked, this, [this] { CheckBox_EnableDrawObjsLayer_click(); });
    connect(ui->Button_Shuffle, &BarButton::action, this, [this] { Button_Shuffle_click(); });
    connect(ui->Button_Snapshot, &BarButton::action, this, [this] { Button_Snapshot_click(); });
    connect(ui->Button_Record, &BarButton::action, this, [this] { Button_Record_click(); });
    connect(ui->Button_StopRecord, &BarButton::action, this, [this] { Button_StopRecord_click(); });
}

// ---- right panel

OutputFilePanel* SplitScreenViewController::outputPanel() const { return ui->OutputPanel_RSide; }

// The panel is initialized before it is laid out, because the layout reads the panel's size hint.
void SplitScreenViewController::initialize_ViewRSide() {
    outputPanel()->initialize();
    layoutOutputPanel();  // the list starts hidden: only the arrow takes room
}

// The panel hugs the right edge between the bars; hidden, only its arrow takes room.
void SplitScreenViewController::layoutOutputPanel() {
    // Worked example: in a 1000 by 700 window with bars 50 and 60 high and a hint 200 wide, the
    // panel goes to x 800, y 50 and is 590 high. The max keeps the height at zero when the window
    // is shorter than both bars together. Raising it keeps it above the panes it overlaps.
    OutputFilePanel* panel = outputPanel();
    const int top = ui->ViewUSide->height(), bottom = ui->ViewBSide->height();
    const int w = panel->sizeHint().width();
    panel->setGeometry(width() - w, top, w, std::max(0, height() - top - bottom));
    panel->raise();
}

// May be called from any thread. Off the main thread the update is handed over through link_,
// because widgets may be touched on the main thread only.
void SplitScreenViewController::update_TableView_Output() {
    if (isMainThread())
        outputPanel()->update_TableView_Output();
    else
        link_->onMain([](VC& vc) { vc.outputPanel()->update_TableView_Output(); });
}

void SplitScreenViewController::func_Update_GeneralSetting_Output() { outputPanel()->reloadData(); }

// ---- top bar

void SplitScreenViewController::initialize_ViewUSide() {
    setUpModeButtons(ui->Button_LiveViewMode, ui->Button_SplitScreenMode, ui->Button_WhiteboardMode, ui->Button_Settings,
                     gv().nMainMode());
    // The box shows or hides the drawing over the panes: it says so.
    ui->CheckBox_EnableDrawObjsLayer->setText(Localized("Show Drawing"));
}

void SplitScreenViewController::display_ViewUSide() {
    // A bar that is already shown is left alone, so repeated calls don't start the slide again.
    // isHidden looks at the bar's own hide state, not at whether the window is on screen.
    if (!ui->ViewUSide->isHidden()) return;
    pushIn(ui->ViewUSide, PushEdge::Top, kTopBarSlideMs);
    ui->ViewUSide->raise();
}

void SplitScreenViewController::hidden_ViewUSide() { pushOut(ui->ViewUSide, PushEdge::Top, kTopBarSlideMs); }

// The other modes' windows open through their segues; their controllers set the mode.
void SplitScreenViewController::Button_LiveViewMode_click() {}
void SplitScreenViewController::Button_Whiteboard_click() {}

void SplitScreenViewController::Button_SplitScreenMode_click() {
    auto& g = gv();
    // The mode is written only when it differs, but the three buttons are set every time: 3 draws
    // a button as selected, 0 as normal. That way a click on the mode already active still leaves
    // exactly this button lit.
    if (g.nMainMode() != MainMode_SplitScreen) g.setNMainMode(MainMode_SplitScreen);
    ui->Button_LiveViewMode->setButtonState(0);
    ui->Button_WhiteboardMode->setButtonState(0);
    ui->Button_SplitScreenMode->setButtonState(3);
}

void SplitScreenViewController::CheckBox_EnableDrawObjsLayer_click() {
    // Only the layer's visibility changes; the drawn objects stay in it and come back when the box
    // is checked again.
    ui->View_DrawObjsLayer->setVisible(ui->CheckBox_EnableDrawObjsLayer->checkState() == Qt::Checked);
}

// ---- bottom bar

void SplitScreenViewController::initialize_ViewBSide() {
    // These four act once per click, so unlike the mode buttons they don't stay selected.
    for (BarButton* b : {ui->Button_Shuffle, ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    // Record and Stop take turns: one is hidden while the other shows, and at the start nothing is
    // recording.
    ui->Button_StopRecord->hide();
}

void SplitScreenViewController::disable_ViewBSide() {
    // Covers whichever of Record and Stop is hidden too, so a later swap of the two doesn't bring
    // up an enabled button.
    for (BarButton* b : {ui->Button_Shuffle, ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord})
        b->setEnabled(false);
}

void SplitScreenViewController::enable_ViewBSide() {
    for (BarButton* b : {ui->Button_Shuffle, ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord})
        b->setEnabled(true);
}

void SplitScreenViewController::Button_Shuffle_click() {
    auto& g = gv();
    // The old mode is kept in a local because the next lines overwrite the stored one, and the
    // check for 4TopBig needs the layout being left.
    const int64_t mode = g.nSplitMode();
    const int64_t next = nextSplitMode(mode);
    g.setNSplitMode(next);
    // The new mode must be stored before this call, which lays the window out again as after a
    // resize.
    mySplitScreenWindow_WindowDidEndLiveResize();
    // From 4TopBig the ring wraps to 2Side, which has no place for panes 3 and 4. They are
    // emptied, and with keepChoice false a stream that is stopped also loses its device choice.
    if (mode == SplitMode_4TopBig) {
        emptyPane(3, false);
        emptyPane(4, false);
    }
    // Every pane of the new layout takes pane 1's scale.
    const bool fit = g.paneVars(1).nPreviewStatus() == PreviewScale_Fit;
    // Panes count from 1. Any status of pane 1 other than Fit is taken as 1x1, and pane 1 itself
    // is set again along with the others.
    for (int n = 1; n <= panesShownBy(next); ++n) {
        if (fit)
            notify_ChangeSS_Fit(n);
        else
            notify_ChangeSS_1x1(n);
    }
}

void SplitScreenViewController::Button_Snapshot_click() {
    // Deselecting comes first, so no shape is still selected when the snapshot starts.
    deselecting_ShapeObj();
    startSnapshot();
}

void SplitScreenViewController::Button_Record_click() {
    // The bar switches to its recording look before the writer is set up; if the setup fails, the
    // Stop handler takes all of it back.
    ++recordingBadgeGeneration_;  // a stop's pending hide leaves this recording's badge alone
    ui->Button_Record->hide();
    ui->Button_StopRecord->show();
    ui->View_RecordingDuration->show();
    ui->View_RecordingDuration->raise();
    styleDurationBadge(ui->Label_RecordingDuration, kDurationBadgeCornerRadius);
    recordingWindowLock_.lock(window());
    // Cleared before the writer's inputs are set up, so a value left by an earlier recording
    // doesn't carry over.
    isCanWrite = false;
    const bool started = gv().nConnectionType() != ConnectionType_USB ? initWifiAssetWriterInputAndOutput()
                                                                       : initAssetWriterInputAndOutput();
    // Nothing records (the alert said why): the bar goes back as after Stop.
    if (!started) {
        // Swaps the buttons back, unlocks the window and schedules the badge's hide. The return
        // matters: going on would disable Shuffle and Snapshot with no recording to end.
        Button_StopRecord_click();
        return;
    }
    func_Recording_SetComponentsDisable();
}

void SplitScreenViewController::Button_StopRecord_click() {
    finishRecording();
    ui->Button_StopRecord->hide();
    ui->Button_Record->show();
    recordingWindowLock_.unlock();
    // Example: a recording makes the counter 5 and its stop copies 5. If Record is clicked again
    // within two seconds the counter is 6, so the late hide finds a mismatch and leaves the new
    // badge showing.
    const uint64_t generation = recordingBadgeGeneration_;
    // The wait runs on its own thread so the window stays responsive. The thread holds the link,
    // not this controller, and when the wait is cut short by shutdown it returns without touching
    // the badge.
    startNamedThread("threadName_HiddenRecordingDuration", [link = link_, generation] {
        if (!sleepUnlessShuttingDown(kHideDurationDelay)) return;
        link->onMain([generation](VC& vc) {
            if (vc.recordingBadgeGeneration_ == generation) vc.outlets()->View_RecordingDuration->hide();
        });
    });
    // Runs at once, without waiting for the badge to go.
    func_StopRecrod_SetComponentsEnable();
}

void SplitScreenViewController::func_Recording_SetComponentsDisable() {
    // A shuffle would change the layout, and might empty panes, in the middle of the recording.
    // Record and Stop are left alone, as Stop must stay usable.
    ui->Button_Shuffle->setEnabled(false);
    ui->Button_Snapshot->setEnabled(false);
}

void SplitScreenViewController::func_StopRecrod_SetComponentsEnable() {
    ui->Button_Shuffle->setEnabled(true);
    ui->Button_Snapshot->setEnabled(true);
}

// ---- tooltips

void SplitScreenViewController::setup_SS_Tooltips() {
    // Both branches walk the same table, so whatever was switched on can be switched off again.
    if (setting::showsTooltips())
        setup_SS_Tooltips_Enable();
    else
        setup_SS_Tooltips_Disable();
}

void SplitScreenViewController::setup_SS_Tooltips_Enable() { applyTooltips(this, tooltipTable(), true); }

void SplitScreenViewController::setup_SS_Tooltips_Disable() { applyTooltips(this, tooltipTable(), false); }
