// SPDX-License-Identifier: GPL-3.0-or-later
// The top bar of the live view: the three mode buttons and settings, its
// short slide in and out, the controls that hang below it, and the tooltips
// of the window's controls.

#include <QGridLayout>
#include <QLabel>
#include <QPropertyAnimation>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/ModeButtons.h"
#include "app/Tooltips.h"
#include "liveview/MainViewController.h"
#include "platform/Localized.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "ui_MainViewController.h"

namespace {
// Used for both directions. The slide in moves the bar itself, while the slide out moves a picture
// of it.
constexpr int kSlideMs = 200;
// The controls below the bar keep this gap to it.
constexpr double kGapBelowBar = 30;

}  // namespace

// Pairs widget names with text keys. It is built once, on the first call, and used for switching
// the tips both on and off, so a control listed here gets and loses its tip together with the
// others.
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

// The one list of controls that move with the bar. Showing, hiding and re-placing all loop over
// it, so a control added here follows in all three cases.
std::vector<QWidget*> MainViewController::controlsBelowTopBar() const {
    return {ui->Button_Menu_LiveView, ui->View_RecordingDuration, ui->View_StopMotion_Counting,
            ui->Button_StopMotion_Exit};
}

// Gives a frame in this view with y upwards and the origin at the widget's bottom left. In a view
// 800 high, a widget at y 50 and 40 high gets origin y 800 - 50 - 40 = 710.
Rect MainViewController::frameInContentView(const QWidget* w) const {
    const QPoint at = w->parentWidget() ? w->parentWidget()->mapTo(this, w->pos()) : w->pos();
    return fromTopLeft(QRectF(QRect(at, w->size())), height());
}

// The way back: origin 710 and height 40 in a view of 800 give a top of 50. Only the position is
// applied, but the frame's height has to be the widget's own, because the top edge is worked out
// from it.
void MainViewController::setFrameOriginInContentView(QWidget* w, const Rect& frame) {
    const QPoint at = toTopLeft(frame, height()).topLeft().toPoint();
    w->move(w->parentWidget() ? w->parentWidget()->mapFrom(this, at) : at);
}

void MainViewController::initializeUI_View_USide() {
    QWidget* bar = ui->View_USide;
    // The bar lies over the top of the picture, so its slide never resizes the preview.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // The preview is added again from row 0 in column 1, across two rows, so it also fills the
        // strip under the bar.
        grid->removeWidget(ui->View_Preview);
        grid->addWidget(ui->View_Preview, 0, 1, 2, 1);
    }
    QSizePolicy sp = bar->sizePolicy();
    // A hidden bar keeps its space in the layout, so its frame stays valid for placing the
    // controls and nothing shifts when it comes or goes.
    sp.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(sp);
    bar->setAutoFillBackground(true);
    bar->raise();
    // The recording time rides with the bar, like the other controls below it.
    if (ui->View_RecordingDuration->parentWidget() != ui->View_Preview) {
        // setParent hides a widget, so its earlier state is noted first and put back afterwards.
        // Otherwise a visible recording time would vanish here.
        const bool hidden = ui->View_RecordingDuration->isHidden();
        ui->View_RecordingDuration->setParent(ui->View_Preview);
        ui->View_RecordingDuration->setHidden(hidden);
    }
    // The preview now starts at the top: the controls below the bar take their place from there.
    if (layout()) layout()->activate();
    placeControlsBelowTopBar();

    setUpModeButtons(ui->Button_LiveViewMode, ui->Button_SplitScreenMode, ui->Button_WhiteboardMode, ui->Button_Settings,
                     gv().nMainMode());

    // The connections are made once, so running this set-up again refreshes the layout and the
    // marks without making each click act twice.
    if (!modeButtonsConnected_) {
        modeButtonsConnected_ = true;
        connect(ui->Button_LiveViewMode, &BarButton::action, this, [this] { Button_LiveViewMode_click(); });
        // The mode is stored and the buttons marked before the segue runs, so what it opens
        // already finds the new mode.
        connect(ui->Button_SplitScreenMode, &BarButton::action, this, [this] {
            Button_SplitScreenMode_click();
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

// Going in, the bar has to be shown already. Going out, it has to be still visible, because its
// picture is taken here.
void MainViewController::slideTopBar(bool in) {
    QWidget* bar = ui->View_USide;
    // A finished animation isn't deleted by itself, so this may be an old one or one still
    // running. Stopping it early doesn't send finished, so the picture it was moving is deleted by
    // hand below.
    if (topBarSlide_) {
        topBarSlide_->stop();
        delete topBarSlide_.data();
    }
    if (topBarGhost_) delete topBarGhost_.data();
    const QPoint home = bar->pos();
    const QPoint above(home.x(), home.y() - bar->height());
    if (in) {
        // Pushed in from the top.
        auto* a = new QPropertyAnimation(bar, "pos", this);
        a->setDuration(kSlideMs);
        a->setStartValue(above);
        a->setEndValue(home);
        topBarSlide_ = a;
        a->start();
        return;
    }
    // Pushed out through the top: a picture of the bar slides away in its place.
    auto* ghost = new QLabel(this);
    ghost->setPixmap(bar->grab());
    ghost->setGeometry(bar->geometry());
    // Clicks go through the sliding picture to whatever lies under it.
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

void MainViewController::display_View_USide() {
    QWidget* bar = ui->View_USide;
    if (!bar->isHidden()) return;
    bar->show();
    bar->raise();
    // The bar's frame where it comes to rest, not where its slide starts.
    const Rect barFrame = frameInContentView(bar);
    slideTopBar(true);
    for (QWidget* w : controlsBelowTopBar()) {
        Rect f = frameInContentView(w);
        // With y upwards, the control's top ends 30 below the bar's bottom. In a view 800 high
        // with a bar of 60, the bar's origin is 740, and a control 40 high gets 740 - 30 - 40 =
        // 670.
        f.origin.y = barFrame.origin.y - kGapBelowBar - f.size.height;
        setFrameOriginInContentView(w, f);
    }
}

void MainViewController::hidden_View_USide() {
    QWidget* bar = ui->View_USide;
    if (bar->isHidden()) return;
    // The slide comes before hide(), since it takes its picture and its place from the bar as it
    // stands.
    slideTopBar(false);
    bar->hide();
    const double barH = frameInContentView(bar).size.height;
    for (QWidget* w : controlsBelowTopBar()) {
        Rect f = frameInContentView(w);
        // Moves each control up by the bar's height: 670 becomes 730 for a bar of 60. That is the
        // place placeControlsBelowTopBar works out for a hidden bar, so the two agree.
        f.origin.y += barH;
        setFrameOriginInContentView(w, f);
    }
}

// Where the controls below the bar sit after the preview was laid out anew.
void MainViewController::placeControlsBelowTopBar() {
    Rect barFrame = frameInContentView(ui->View_USide);
    // During a slide in, the bar's frame is still on its way, so the distance left is taken off.
    // With the bar at y -40 heading for 0, its origin reads 780 instead of 740, and 40 is
    // subtracted. The target check leaves out the slide of the picture.
    if (topBarSlide_ && topBarSlide_->targetObject() == ui->View_USide &&
        topBarSlide_->state() == QAbstractAnimation::Running)
        barFrame.origin.y -= topBarSlide_->endValue().toPoint().y() - ui->View_USide->y();
    // For a hidden bar the controls hang from where its top edge would be, not its bottom edge.
    const double top = !ui->View_USide->isHidden() ? barFrame.origin.y : barFrame.maxY();
    for (QWidget* w : controlsBelowTopBar()) {
        Rect f = frameInContentView(w);
        f.origin.y = top - kGapBelowBar - f.size.height;
        setFrameOriginInContentView(w, f);
    }
}

void MainViewController::selectModeButton(int mode) {
    auto& g = gv();
    // The mode is written only when it differs, but the buttons are always set. Pressing the
    // current mode's button again therefore leaves it marked.
    if (g.nMainMode() != mode) g.setNMainMode(mode);
    ui->Button_LiveViewMode->setButtonState(mode == MainMode_LiveView ? 3 : 0);
    ui->Button_SplitScreenMode->setButtonState(mode == MainMode_SplitScreen ? 3 : 0);
    ui->Button_WhiteboardMode->setButtonState(mode == MainMode_WhiteBoard ? 3 : 0);
}

void MainViewController::Button_LiveViewMode_click() { selectModeButton(MainMode_LiveView); }
void MainViewController::Button_SplitScreenMode_click() { selectModeButton(MainMode_SplitScreen); }
void MainViewController::Button_WhiteboardMode_click() { selectModeButton(MainMode_WhiteBoard); }

void MainViewController::setupTooltips() {
    if (isTooltipSettingOn(gv().strSettings_General_ShowTooltip_Current()))
        setupTooltips_Enable();
    else
        setupTooltips_Disable();
}

void MainViewController::setupTooltips_Enable() { applyTooltips(this, tooltipTable(), true); }

// Goes through the same table as enabling, with the flag turned round, so no listed control is
// left out when the tips are switched off.
void MainViewController::setupTooltips_Disable() { applyTooltips(this, tooltipTable(), false); }
