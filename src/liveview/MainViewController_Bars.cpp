// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's bars. The top bar: the three mode buttons and settings, its
// short slide in and out, the controls that hang below it, and the tooltips
// of the window's controls. The bottom bar: the button of the current
// function, the small expanded bar above it that chooses snapshot, stop
// motion or record, and what each choice shows, hides, clears and locks.

#include <QGridLayout>
#include <QLabel>
#include <QPropertyAnimation>

#include "app/BarButton.h"
#include "app/DurationBadge.h"
#include "app/GlobalVar.h"
#include "app/ModeButtons.h"
#include "app/OutputFilePanel.h"
#include "app/PushTransition.h"
#include "app/SettingValues.h"
#include "app/Tooltips.h"
#include "liveview/MainViewController.h"
#include "platform/Localized.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "ui_MainViewController.h"

namespace {
constexpr int kSlideMs = 200;
// The controls below the bar keep this gap to it.
constexpr double kGapBelowBar = 30;

}  // namespace

// Built once, on the first call, and shared afterwards. Each entry pairs a control's name with the
// key of its text. Switching tooltips on and off both walk this table, so a control added here is
// covered in both directions.
const TooltipTable& MainViewController::tooltipTable() {
    static const TooltipTable table = {
        {"Button_LiveViewMode", "Tooltip_LiveView"},
        {"Button_SplitScreenMode", "Tooltip_SplitScreen"},
        {"Button_WhiteboardMode", "Tooltip_Whiteboard"},
        {"Button_Settings", "Tooltip_Settings"},
        {"Button_PIP", "Tooltip_PIP"},
        {"Button_Mask", "Tooltip_Mark"},
        {"Button_Highlight", "Tooltip_Spotlight"},
        {"Button_LSide_HighlightCircle", "Tooltip_Spotlight_Circle"},
        {"Button_LSide_Highlight", "Tooltip_Spotlight_Rectangle"},
        {"Button_AdjBlack_LiveView", "Tooltip_AdujstBlackMask"},
        {"Button_AdjTransparent_LiveView", "Tooltip_AdjustTransparentMask"},
        {"ImageView_AdjScale_LiveView", "Tooltip_AdjustScaling"},
        {"Button_AdjCancel_LiveView", "Tooltip_AdjustCancel"},
        {"Button_GridLines", "Tooltip_GridLines"},
        {"Button_Select", "Tooltip_Select"},
        {"Button_Move", "Tooltip_Move"},
        {"Button_Shape", "Tooltip_Shape"},
        {"Button_LSide_Shape_SquareLine", "Tooltip_Shape_SquareLine"},
        {"Button_LSide_Shape_Square", "Tooltip_Shape_Square"},
        {"Button_LSide_Shape_RoundLine", "Tooltip_Shape_RoundLine"},
        {"Button_LSide_Shape_Round", "Tooltip_Shape_Round"},
        {"Button_LSide_Shape_TriangleLine", "Tooltip_Shape_TriangleLine"},
        {"Button_LSide_Shape_Triangle", "Tooltip_Shape_Triangle"},
        {"Button_LSide_Shape_Line", "Tooltip_Shape_Line"},
        {"Button_LSide_Shape_DottedLine", "Tooltip_Shape_DottedLine"},
        {"Button_LSide_Shape_SingleArrow", "Tooltip_Shape_SingleArrow"},
        {"Button_LSide_Shape_DoubleArrow", "Tooltip_Shape_DoubleArrow"},
        {"Button_Pen", "Tooltip_Pen"},
        {"Button_LSide_Pen_SmoothPen", "Tooltip_Pen_SmoothPen"},
        {"Button_LSide_Pen_HighlighterPen", "Tooltip_Pen_HighlighterPen"},
        {"Button_LSide_Pen_DisappearInk", "Tooltip_Pen_DisappearingInk"},
        {"Button_Eraser", "Tooltip_Eraser"},
        {"Button_LineOption", "Tooltip_LineOption"},
        {"Button_ColorOption", "Tooltip_ColorOption"},
        {"Button_Text", "Tooltip_Text"},
        {"Button_ClearAll", "Tooltip_ClearAll"},
        {"Button_Output", "Tooltip_Output"},
        {"Button_Open", "Tooltip_Open"},
        {"Button_Snapshot", "Tooltip_Snapshot"},
        {"Button_Record", "Record"},
        {"Button_Menu_LiveView", "Tooltip_Menu_LiveView"},
        {"Button_StopMotion_Capture", "Capture"},
        {"Button_StopMotion_Export", "Export"},
    };
    return table;
}

// The controls that follow the top bar up and down. display_View_USide, hidden_View_USide and
// placeControlsBelowTopBar all take their list from here, so a control added here moves with the
// others in each case.
std::vector<QWidget*> MainViewController::controlsBelowTopBar() const {
    return {ui->Button_Menu_LiveView, ui->View_RecordingDuration, ui->View_StopMotion_Counting,
            ui->Button_StopMotion_Exit};
}

// Gives a widget's frame in window coordinates whose origin is at the bottom left, with y growing
// upwards. In a window 800 high, a widget 40 high whose top is 80 below the upper edge has
// origin.y = 800 - 80 - 40 = 680. The widget's parent must be this window or lie inside it, as
// mapTo requires.
Rect MainViewController::frameInContentView(const QWidget* w) const {
    const QPoint at = w->parentWidget() ? w->parentWidget()->mapTo(this, w->pos()) : w->pos();
    return fromTopLeft(QRectF(QRect(at, w->size())), height());
}

// The way back from frameInContentView: the frame is turned into a top-left point, rounded to
// whole pixels and mapped into the widget's parent. Only the position changes, never the size.
// Both directions use the current window height, so a frame should not be kept across a resize.
void MainViewController::setFrameOriginInContentView(QWidget* w, const Rect& frame) {
    const QPoint at = toTopLeft(frame, height()).topLeft().toPoint();
    w->move(w->parentWidget() ? w->parentWidget()->mapFrom(this, at) : at);
}

// The order matters: the preview is laid out anew and the recording time moved into it before the
// controls below the bar are placed, since their positions are worked out from the resulting
// geometry. A second call repeats the layout but not the connections.
void MainViewController::initializeUI_View_USide() {
    QWidget* bar = ui->View_USide;
    // The bar lies over the top of the picture, so its slide never resizes the preview.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // Taken out of the grid before it goes back in, so that the layout does not hold the
        // preview twice. It now starts in row 0, column 1 and spans two rows.
        grid->removeWidget(ui->View_Preview);
        grid->addWidget(ui->View_Preview, 0, 1, 2, 1);
    }
    QSizePolicy sp = bar->sizePolicy();
    // Without this the grid would give away the bar's space when it hides, and the other cells
    // would shift.
    sp.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(sp);
    // The bar now overlaps the preview, so it needs a filled background or the picture would show
    // through between its buttons.
    bar->setAutoFillBackground(true);
    bar->raise();
    // The recording time rides with the bar, like the other controls below it.
    if (ui->View_RecordingDuration->parentWidget() != ui->View_Preview) {
        // setParent hides a widget as a side effect, so the state is read before the move and put
        // back after it. isHidden tells the widget's own setting, even while a parent is not on
        // screen.
        const bool hidden = ui->View_RecordingDuration->isHidden();
        ui->View_RecordingDuration->setParent(ui->View_Preview);
        ui->View_RecordingDuration->setHidden(hidden);
    }
    // The preview now starts at the top: the controls below the bar take their place from there.
    if (layout()) layout()->activate();
    placeControlsBelowTopBar();

    setUpModeButtons(ui->Button_LiveViewMode, ui->Button_SplitScreenMode, ui->Button_WhiteboardMode, ui->Button_Settings,
                     gv().nMainMode());

    // Connects once only; a second connection would run each click twice and ask for the same
    // segue twice.
    if (!modeButtonsConnected_) {
        modeButtonsConnected_ = true;
        connect(ui->Button_LiveViewMode, &BarButton::action, this, [this] { Button_LiveViewMode_click(); });
        connect(ui->Button_SplitScreenMode, &BarButton::action, this, [this] {
            Button_SplitScreenMode_click();
            // The mode is stored and the buttons are set before the segue runs. The segue is
            // performed only if the storyboard has it; without it the click still changes the
            // mode.
            if (Storyboard::hasSegue("SplitScreen_Segue")) Storyboard::performSegue("SplitScreen_Segue", this);
        });
        connect(ui->Button_WhiteboardMode, &BarButton::action, this, [this] {
            Button_WhiteboardMode_click();
            if (Storyboard::hasSegue("WhiteBoard_Segue")) Storyboard::performSegue("WhiteBoard_Segue", this);
        });
        // The settings window is the storyboard's; the button only opens it.
        connect(ui->Button_Settings, &BarButton::action, this, [this] { Storyboard::performSegue("Settings_Segue", this); });
    }
}

// Animates the bar's entry itself, but its exit with a picture of it, so that the caller can hide
// the real bar at once. One slide runs at a time: a new one first removes the animation and
// picture of the one before.
void MainViewController::slideTopBar(bool in) {
    QWidget* bar = ui->View_USide;
    if (topBarSlide_) {
        topBarSlide_->stop();
        delete topBarSlide_.data();
    }
    // An animation stopped partway does not emit finished, so the deleteLater tied to that signal
    // would not come and the picture would stay on screen.
    if (topBarGhost_) delete topBarGhost_.data();
    const QPoint home = bar->pos();
    // Widget coordinates grow downwards, so subtracting the height goes up: a bar 50 high at y = 0
    // starts from, or leaves to, y = -50, just out of sight.
    const QPoint above(home.x(), home.y() - bar->height());
    if (in) {
        // Pushed in from the top.
        auto* a = new QPropertyAnimation(bar, "pos", this);
        a->setDuration(kSlideMs);
        a->setStartValue(above);
        a->setEndValue(home);
        // Kept so that placeControlsBelowTopBar can tell that the bar is still moving and where it
        // will end.
        topBarSlide_ = a;
        a->start();
        return;
    }
    // Pushed out through the top: a picture of the bar slides away in its place.
    auto* ghost = new QLabel(this);
    ghost->setPixmap(bar->grab());
    ghost->setGeometry(bar->geometry());
    // Clicks pass through the sliding picture to whatever lies under it.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->show();
    ghost->raise();
    topBarGhost_ = ghost;
    auto* a = new QPropertyAnimation(ghost, "pos", this);
    a->setDuration(kSlideMs);
    a->setStartValue(home);
    a->setEndValue(above);
    connect(a, &QPropertyAnimation::finished, ghost, &QObject::deleteLater);
    topBarSlide_ = a;
    a->start();
}

// A bar that is already shown is left alone, so its slide does not start over.
void MainViewController::display_View_USide() {
    QWidget* bar = ui->View_USide;
    if (!bar->isHidden()) return;
    bar->show();
    bar->raise();
    // The bar's frame where it comes to rest, not where its slide starts.
    const Rect barFrame = frameInContentView(bar);
    // Starting the slide moves the bar up at once, which is why its frame is read before this
    // call.
    slideTopBar(true);
    for (QWidget* w : controlsBelowTopBar()) {
        Rect f = frameInContentView(w);
        // In a window 800 high a bar 50 high at the top has origin.y = 750. A control 40 high then
        // goes to 750 - 30 - 40 = 680, which is 80 from the top: the bar's 50 and the gap of 30.
        f.origin.y = barFrame.origin.y - kGapBelowBar - f.size.height;
        setFrameOriginInContentView(w, f);
    }
}

// The early return matters: a second call would push the controls up by another bar height.
void MainViewController::hidden_View_USide() {
    QWidget* bar = ui->View_USide;
    if (bar->isHidden()) return;
    slideTopBar(false);
    bar->hide();
    // A hidden widget keeps its geometry, so the height can still be read after hide().
    const double barH = frameInContentView(bar).size.height;
    for (QWidget* w : controlsBelowTopBar()) {
        Rect f = frameInContentView(w);
        // y grows upwards here, so adding moves the control up. With a bar 50 high, a control at
        // 680 goes to 730 and keeps the gap of 30 to the window's top edge.
        f.origin.y += barH;
        setFrameOriginInContentView(w, f);
    }
}

// Where the controls below the bar sit after the preview was laid out anew.
void MainViewController::placeControlsBelowTopBar() {
    Rect barFrame = frameInContentView(ui->View_USide);
    // While the bar slides in, its frame is not yet the final one and must be corrected. With an
    // end at y = 0 and the bar now at -20, the frame lies 20 too high, and 0 - (-20) = 20 is taken
    // off. The slide out animates the picture, not the bar, so the target check leaves it out.
    if (topBarSlide_ && topBarSlide_->targetObject() == ui->View_USide &&
        topBarSlide_->state() == QAbstractAnimation::Running)
        barFrame.origin.y -= topBarSlide_->endValue().toPoint().y() - ui->View_USide->y();
    // With the bar hidden the controls hang from where its upper edge would be, which agrees with
    // the shift made in hidden_View_USide.
    const double top = !ui->View_USide->isHidden() ? barFrame.origin.y : barFrame.maxY();
    for (QWidget* w : controlsBelowTopBar()) {
        Rect f = frameInContentView(w);
        f.origin.y = top - kGapBelowBar - f.size.height;
        setFrameOriginInContentView(w, f);
    }
}

// State 3 marks the chosen button and 0 the others. The mode is stored only when it changes, but
// the buttons are written on every call, so a click on the current mode's button still leaves it
// at 3.
void MainViewController::selectModeButton(int mode) {
    auto& g = gv();
    if (g.nMainMode() != mode) g.setNMainMode(mode);
    ui->Button_LiveViewMode->setButtonState(mode == MainMode_LiveView ? 3 : 0);
    ui->Button_SplitScreenMode->setButtonState(mode == MainMode_SplitScreen ? 3 : 0);
    ui->Button_WhiteboardMode->setButtonState(mode == MainMode_WhiteBoard ? 3 : 0);
}

void MainViewController::Button_LiveViewMode_click() { selectModeButton(MainMode_LiveView); }
void MainViewController::Button_SplitScreenMode_click() { selectModeButton(MainMode_SplitScreen); }
void MainViewController::Button_WhiteboardMode_click() { selectModeButton(MainMode_WhiteBoard); }

// Reads the setting at the time of the call, so it has to run again for a changed setting to take
// effect.
void MainViewController::setupTooltips() {
    if (setting::showsTooltips())
        setupTooltips_Enable();
    else
        setupTooltips_Disable();
}

void MainViewController::setupTooltips_Enable() { applyTooltips(this, tooltipTable(), true); }

void MainViewController::setupTooltips_Disable() { applyTooltips(this, tooltipTable(), false); }

// ---- the bottom bar

namespace {
constexpr int kBSideCornerRadius = 15;
constexpr int kRecordingDurationCornerRadius = 10;
constexpr int kBSideExpandSlideMs = 100;
// The expand button keeps this gap to the function buttons; the background
// reaches this far around both.
constexpr int kBSideGap = 8;
// Used in full at the left and right, and halved to 5 above and below.
constexpr int kBSideBackgroundMargin = 10;
}  // namespace

// The buttons that the record panel locks and later releases. Saving and restoring both use this
// list, so they cover the same buttons. Button_PIP is not in it, and the lock leaves it as it is.
std::vector<QWidget*> MainViewController::lSideRecordingButtons() const {
    return {ui->Button_Mask,   ui->Button_Highlight,  ui->Button_GridLines,   ui->Button_Select,
            ui->Button_Move,   ui->Button_Shape,      ui->Button_Pen,         ui->Button_Eraser,
            ui->Button_LineOption, ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll};
}

// Either sign is enough: the global recording flag or the writer's own state.
bool MainViewController::isRecordingRunning() const {
    return gv().isVideoRecording() || writeState() == WriteState_Recording;
}

// Sets the looks, marks the stored choice and starts with the expanded bar folded. It can be
// called again, as only the first call makes the connections.
void MainViewController::initializeUI_View_BSide() {
    const QString rounded = QString("background: rgba(40, 40, 40, 200); border-radius: %1px;").arg(kBSideCornerRadius);
    ui->Label_BSide_BG->setStyleSheet(rounded);
    ui->Label_BSideExpand_BG->setStyleSheet(rounded);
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
        // The stored choice alone gets state 3, so the expanded bar opens with the function that
        // the bottom bar shows.
        b->setButtonState(code == selected ? 3 : 0);
    }
    ui->View_BSide_Expand->hide();
    update_BSide_Component();
    rectBSide_Original = ui->View_BSide->geometry();
    rectBSideExpand_Original = ui->View_BSide_Expand->geometry();
    // The expand button's click is a toggle, so a second connection would run the toggle twice for
    // one click.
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
    ui->View_BSide_Expand->raise();
    pushIn(ui->View_BSide_Expand, PushEdge::Bottom, kBSideExpandSlideMs);
}

void MainViewController::hidden_View_BSide_Expand() {
    pushOut(ui->View_BSide_Expand, PushEdge::Bottom, kBSideExpandSlideMs);
}

// Toggles the expanded bar, and first fits its choices to whether the connected brand supports
// stop motion.
void MainViewController::Button_BSide_Expand_click() {
    if (!gv().isBrandSupportStopMotion()) {
        BarButton* snapshot = ui->Button_FuncExpand_Snapshot;
        BarButton* record = ui->Button_FuncExpand_Record;
        ui->Button_FuncExpand_StopMotion->hide();
        // Centres the two remaining choices as a pair. In a bar 240 wide with buttons of 80, x =
        // (240 - 160) / 2 = 40 and Record follows at 120.
        const int x = (ui->View_BSide_Expand->width() - snapshot->width() - record->width()) / 2;
        snapshot->move(x, snapshot->y());
        record->move(x + snapshot->width(), record->y());
    } else {
        ui->Button_FuncExpand_StopMotion->show();
    }
    // The export dialog is closed by each click here, whether the expanded bar then opens or
    // folds.
    if (!ui->View_StopMotion_ExportDialog->isHidden()) ui->View_StopMotion_ExportDialog->hide();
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
    // An unknown choice gives an empty list, on which update_BSide_Component and
    // placeBSideComponents return and leave the bar as it is.
    default: return {};
    }
}

// Shows the buttons of the stored choice, hides the other function buttons and places the result.
// The choice is read from the global state, so callers must store a new one before calling.
void MainViewController::update_BSide_Component() {
    const int choice = gv().nFuncExpandSelected();
    const std::vector<BarButton*> shown = bSideButtonsOf(choice);
    if (shown.empty()) return;
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_StopMotion_Capture,
                         ui->Button_StopMotion_Export})
        b->setHidden(std::find(shown.begin(), shown.end(), b) == shown.end());
    // A running recording keeps its Stop button whatever happens to the bar.
    if (choice == FuncExpand_Record && isRecordingRunning()) {
        // Stop is not in the record panel's list and was hidden by the loop above, so it takes
        // Record's place only after that loop.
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
    if (shown.empty()) return;
    const QSize bar = ui->View_BSide->size();
    int groupW = 0;
    for (BarButton* b : shown) groupW += b->width();
    // Only the gaps between the function buttons count: two buttons of 80 make 80 + 80 + 8 = 168.
    groupW += kBSideGap * int(shown.size() - 1);
    // The function buttons alone are centred and the expand button hangs on at the right. In a bar
    // 400 wide, a group of 168 starts at 116, its second button at 204, and the expand button at
    // 292.
    int x = (bar.width() - groupW) / 2;
    // Starting from the opposite edges lets the first button set both values, and the others only
    // widen the span.
    int top = bar.height(), bottom = 0;
    for (BarButton* b : shown) {
        b->move(x, (bar.height() - b->height()) / 2);
        x += b->width() + kBSideGap;
        top = std::min(top, b->y());
        bottom = std::max(bottom, b->y() + b->height());
    }
    // Stop gets Record's exact place whichever of the two is visible. Record can serve as the
    // measure even while hidden, since it keeps its size.
    if (choice == FuncExpand_Record) ui->Button_StopRecord->setGeometry(ui->Button_Record->geometry());
    BarButton* expand = ui->Button_BSideExpand;
    expand->move(x, (bar.height() - expand->height()) / 2);
    // Continuing the example with an expand button 24 wide, the background runs from 116 - 10 =
    // 106 to 292 + 24 + 10 = 326, a width of 220.
    const int left = shown.front()->x() - kBSideBackgroundMargin;
    const int right = expand->x() + expand->width() + kBSideBackgroundMargin;
    top = std::min(top, expand->y()) - (kBSideBackgroundMargin / 2);
    bottom = std::max(bottom, expand->y() + expand->height()) + (kBSideBackgroundMargin / 2);
    ui->Label_BSide_BG->setGeometry(left, top, right - left, bottom - top);
    // Sent to the back of the bar, or it would lie over the buttons it frames.
    ui->Label_BSide_BG->lower();
}

// The right panel's arrows as its visibility asks, after a panel choice.
void MainViewController::syncRSideArrows() { outputPanel()->syncArrowsWithPanel(); }

// Returns true when the click was refused, and the caller must then stop before changing anything.
// The refused choice goes back to 0 and Record to 3, and the stored choice is not touched.
bool MainViewController::refuseChoiceWhileRecording(BarButton* choice) {
    if (!isRecordingRunning()) return false;
    // The recording goes on in its panel; the click leaves the choices as they were.
    choice->setButtonState(0);
    ui->Button_FuncExpand_Record->setButtonState(3);
    hidden_View_BSide_Expand();
    return true;
}

// The three annotation layers are switched together: the record panel hides them and the snapshot
// panel brings them back.
void MainViewController::setAnnotationViewsHidden(bool hidden) {
    ui->View_MyVMPaintObjs->setHidden(hidden);
    ui->View_MyVMDisappearInkObjs->setHidden(hidden);
    ui->View_MyVMSharedView->setHidden(hidden);
}

// Shared by the snapshot and record panels, which both have to clear away what stop motion left on
// screen.
void MainViewController::hideStopMotionViews() {
    ui->View_StopMotion_Counting->hide();
    ui->Button_StopMotion_Exit->hide();
    hidden_View_StopMotionThumb();
    ui->ScrollView_StopMotionTransparentLayer->hide();
}

// The snapshot panel, from its choice or from stop motion's Exit.
void MainViewController::func_EnterSnapshotPanel() {
    // Stored first, because update_BSide_Component reads the choice from there.
    gv().setNFuncExpandSelected(FuncExpand_Snapshot);
    ui->Button_FuncExpand_Snapshot->setButtonState(3);
    ui->Button_FuncExpand_StopMotion->setButtonState(0);
    ui->Button_FuncExpand_Record->setButtonState(0);
    update_BSide_Component();
    ui->View_RecordingDuration->hide();
    setAnnotationViewsHidden(false);
    // Gives the left bar's buttons back the states saved when the record panel locked them.
    enable_LSideBtn_out_Recording();
    // The arrows go with the left bar: with the bar shown the left arrow is visible and the right
    // one is not. The record panel, which hides the bar, sets them the other way round.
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
    // State 3 here counts as a new choice. Any other state is set back to 3 and the bar just
    // folds, so a choice cannot be switched off by clicking it again.
    if (choice->buttonState() == 3) {
        func_EnterSnapshotPanel();
        return;
    }
    choice->setButtonState(3);
    hidden_View_BSide_Expand();
}

// Unlike the snapshot choice this one does not ask refuseChoiceWhileRecording, since a running
// recording belongs to this very panel.
void MainViewController::Button_BSideExpand_Record_click() {
    BarButton* choice = ui->Button_FuncExpand_Record;
    if (choice->buttonState() == 3) {
        gv().setNFuncExpandSelected(FuncExpand_Record);
        ui->Button_FuncExpand_Snapshot->setButtonState(0);
        ui->Button_FuncExpand_StopMotion->setButtonState(0);
        update_BSide_Component();
        ui->View_RecordingDuration->show();
        styleDurationBadge(ui->Label_RecordingDuration, kRecordingDurationCornerRadius);
        // Must come before the lock below: switching off Mask or Highlight enables the other
        // buttons again, which would undo the lock.
        restore_LSideBtn_Status();
        setAnnotationViewsHidden(true);
        // Any earlier lock is released before a new one is made. Otherwise entering the record
        // panel twice would save the already disabled states, and leaving it would bring those
        // back.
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

// Switches off whichever left bar tools are selected: the stored flag is cleared, the button goes
// to 0 and what the tool displayed is redrawn. Panels are hidden outside the flag checks, because
// one may be open without its tool being selected.
void MainViewController::restore_LSideBtn_Status() {
    auto& g = gv();
    const std::vector<BarButton*> others = {ui->Button_GridLines, ui->Button_Select,      ui->Button_Move,
                                            ui->Button_Shape,     ui->Button_Pen,         ui->Button_Eraser,
                                            ui->Button_LineOption, ui->Button_ColorOption, ui->Button_Text,
                                            ui->Button_ClearAll};
    ui->View_LSide_MaskExpand->hide();
    // Ending the mask also gives back what it shares the bar with: Highlight, the buttons in the
    // list above and the two colour fields. This happens only if the mask was on, so buttons
    // disabled for another reason are not enabled here.
    if (g.isLSideSelected_Mask()) {
        g.setIsLSideSelected_Mask(false);
        ui->Button_Mask->setButtonState(0);
        ui->Button_Highlight->setEnabled(true);
        for (BarButton* b : others) b->setEnabled(true);
        ui->TextField_ColorOptionL1->show();
        ui->TextField_ColorOptionL2->show();
        update_MaskDisplay();
    }
    ui->View_LSide_HighlightExpand->hide();
    // The mirror of the mask's case, with Mask as the button to release. The list above holds
    // neither of the two, so each branch names its counterpart itself.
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
        deselecting_ShapeObj();
    }
    if (g.isLSideSelected_Move()) {
        g.setIsLSideSelected_Move(false);
        ui->Button_Move->setButtonState(0);
        // Move is the one tool here whose end also resets the mouse cursor.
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
    // Saves before it disables, so a second call without a release in between would record the
    // locked states as the ones to return to.
    lSideSavedForRecording_.saveAndDisable(lSideRecordingButtons());
    ui->TextField_ColorOptionL1->hide();
    ui->TextField_ColorOptionL2->hide();
}

// The snapshot panel calls this even when the record panel was not open before, so restoring has
// to accept that nothing was saved. The colour fields are shown in either case.
void MainViewController::enable_LSideBtn_out_Recording() {
    lSideSavedForRecording_.restore(lSideRecordingButtons());
    ui->TextField_ColorOptionL1->show();
    ui->TextField_ColorOptionL2->show();
}

// Disables outright and saves no states. Its list must stay the same as in
// enable_ButtonInViewBSide, or a button would remain disabled.
void MainViewController::disable_ButtonInViewBSide() {
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_BSideExpand,
                         ui->Button_FuncExpand_Snapshot, ui->Button_FuncExpand_Record})
        b->setEnabled(false);
}

// Enables all six buttons whatever their state was before the matching disable call.
void MainViewController::enable_ButtonInViewBSide() {
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_BSideExpand,
                         ui->Button_FuncExpand_Snapshot, ui->Button_FuncExpand_Record})
        b->setEnabled(true);
}
