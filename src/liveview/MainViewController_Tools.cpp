// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's left tool bar: set-up, the column's layout, the enabled
// sets, the connection look, the picture-in-picture button, hiding and
// showing the bar, and the drawing tool buttons with the switch-off sweep.

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "annotation/ColorPanel.h"
#include "app/GlobalVar.h"
#include "annotation/AnnotationCodes.h"
#include "annotation/ToolColumnLayout.h"
#include "annotation/AnnotationViews.h"
#include "annotation/AnnotationObject.h"
#include "app/ImageProvider.h"
#include "app/PushTransition.h"
#include "liveview/MainViewController.h"
#include "platform/Alerts.h"
#include "platform/Storyboard.h"
#include "platform/Dispatch.h"
#include "devices/MyVideo2.h"
#include <QColorDialog>
#include <QApplication>
#include "app/BarButton.h"
#include "app/ToolPanel.h"
#include "app/ConnectionIndicator.h"
#include "menus/CameraToolbar.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {
// The left tool bar: 12 buttons of 40 points.
constexpr int kLSideButtonHeight = 40;
// This also sizes the button array in func_RearrangeLBtnsPos: a longer list there won't compile,
// and a shorter one leaves null pointers that its loop would call. At 40 points each, twelve slots
// need 480 points.
constexpr int kLSideButtonCount = 12;
// Eraser size and line thickness.
constexpr int kLSideSliderMin = 6, kLSideSliderMax = 33;

// Panels open beside their button, lowered by these drops.
constexpr int kDropGridLines = 157, kDropPen = 107, kDropLineOption = 35;
constexpr int kBarSlideMs = 100;
}  // namespace

// Sets up the bar in an order that matters: widgets are moved and given their stored values first,
// and the handlers are connected near the end. The connections have no guard, so a second run on
// the same window would make each click act twice.
void MainViewController::initializeUI_View_LSide() {
    auto& g = gv();
    connectionIndicator().setUp();
    // findChildren searches the whole tree under the bar, so this runs before the panels and the
    // right arrow are moved out of it. Buttons inside them would no longer be found afterwards.
    for (BarButton* b : ui->View_LSide->findChildren<BarButton*>()) {
        b->setHasBorder(false);
        b->setCanSelected(true);
    }
    // Has to follow the loop above, which made every button in the bar selectable. The colour,
    // clear and arrow handlers do one action per press and read no on/off state.
    for (BarButton* b : {ui->Button_DeviceDisconnect, ui->Button_DeviceConnect, ui->Button_ColorOption,
                         ui->Button_ClearAll, ui->Button_LSide_ArrowLeft, ui->Button_LSide_ArrowRight})
        b->setCanSelected(false);
    for (QWidget* panel : {ui->View_LSide_MaskExpand, ui->View_LSide_HighlightExpand, ui->View_LSide_GridLinesExpand,
                           ui->View_LSide_ShapeExpand, ui->View_LSide_PenExpand, ui->View_LSide_EraserExpand,
                           ui->View_LSide_LineOptionExpand}) {
        // The bar's own background, so that a panel reads over any picture.
        panel->setAutoFillBackground(true);
        panel->hide();
        // A panel stays where it was placed when it opened: it lies in the
        // view itself, not in the picture's area, which widens to the left
        // edge when the bar hides.
        if (panel->parentWidget() != this) {
            // The position is read before setParent because pos() is relative to the old parent.
            // Read afterwards, it would be taken in the wrong space and the panel would jump.
            const QPoint at = panel->parentWidget()->mapTo(this, panel->pos());
            panel->setParent(this);
            panel->move(at);
        }
    }
    // Only titles are set here. The code behind each of these buttons comes from
    // gridChoiceButtons, so a new pattern needs an entry in both lists.
    const std::pair<BarButton*, const char*> grid[] = {
        {ui->Button_LSide_GridLines_None, "None"},       {ui->Button_LSide_GridLines_Horizontal, "Horizontal"},
        {ui->Button_LSide_GridLines_Vertical, "Vertical"}, {ui->Button_LSide_GridLines_3x3, "3x3"},
        {ui->Button_LSide_GridLines_4x4, "4x4"},         {ui->Button_LSide_GridLines_8x8, "8x8"},
        {ui->Button_LSide_GridLines_16x16, "16x16"},     {ui->Button_LSide_GridLines_32x32, "32x32"}};
    for (const auto& [b, key] : grid) b->setTitle(Localized(key));
    const std::pair<BarButton*, const char*> pens[] = {{ui->Button_LSide_Pen_SmoothPen, "Smooth Pen"},
                                                       {ui->Button_LSide_Pen_HighlighterPen, "Highlighter Pen"},
                                                       {ui->Button_LSide_Pen_DisappearInk, "Disappearing Ink"}};
    for (const auto& [b, key] : pens) b->setTitle(QString(" %1").arg(Localized(key)));
    QComboBox* ink = ui->PopUpButton_LSide_Pen_DisappearInk;
    ink->clear();
    for (const char* key : {"3 Seconds", "5 Seconds", "10 Seconds", "20 Seconds"}) ink->addItem(Localized(key));
    // A stored row outside the list, such as -1 or 4 with four entries, is ignored and the box
    // keeps its own default. Setting the index here doesn't run the click handler, which listens
    // to activated, a signal sent only for the user's own picks.
    const int64_t row = g.nLSideSelected_Pen_DisappearInk();
    if (row >= 0 && row < ink->count()) ink->setCurrentIndex(int(row));
    ui->Label_LSide_Eraser->setText(Localized("Eraser Size"));
    ui->Label_LSide_LineOption->setText(Localized("Thickness"));
    // setRange clamps and may emit valueChanged: a slider at 0 jumps to 6 at once. The handler
    // isn't connected yet, so that 6 can't overwrite the stored eraser size before setValue reads
    // it.
    ui->Slider_LSide_Eraser->setRange(kLSideSliderMin, kLSideSliderMax);
    ui->Slider_LSide_Eraser->setValue(int(g.nLSideSelected_Eraser()));
    ui->TextField_LSide_Eraser->setText(QString::number(g.nLSideSelected_Eraser()));
    ui->Slider_LSide_LineOption->setRange(kLSideSliderMin, kLSideSliderMax);
    ui->Slider_LSide_LineOption->setValue(int(g.nLSideSelected_LineOption()));
    ui->TextField_LSide_LineOption->setText(QString::number(g.nLSideSelected_LineOption()));
    // The arrow that shows the bar again lies outside it: a hidden bar hides what it holds.
    if (ui->Button_LSide_ArrowRight->parentWidget() != this) {
        // Taken out of the layout so that the bar no longer places it. From here on
        // hidden_View_LSide sets its geometry by hand.
        ui->View_LSide->layout()->removeWidget(ui->Button_LSide_ArrowRight);
        ui->Button_LSide_ArrowRight->setParent(this);
    }
    // The bar's layout gives the column its height at other moments than the
    // window's resizes (its first pass, an arrow shown or hidden): the buttons
    // follow the height the column has, whatever came before. A hidden column
    // keeps being sized, so it comes back once it has room again.
    QScrollArea* column = ui->ScrollView_LSideFuncBtn;
    QSizePolicy keep = column->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    column->setSizePolicy(keep);
    // Runs the rearrangement only when the height has changed. Starting at -1, which no widget's
    // height equals, lets the first call through. The last height sits behind a shared pointer
    // because a lambda's own captures are const, while the int it points to can still be written.
    watchResize(column, [this, column, last = std::make_shared<int>(-1)] {
        if (column->height() == *last) return;
        *last = column->height();
        func_RearrangeLBtnsPos();
    });
    // The bar and the left arrow are shown together and the right arrow is hidden. The two arrow
    // handlers keep this pairing, so one arrow is on offer at a time.
    ui->View_LSide->show();
    ui->Button_LSide_ArrowLeft->show();
    ui->Button_LSide_ArrowRight->hide();
    setDrawingColor(colorWell_);
    // Connected after the sliders, the pop-up and the arrows have their starting values, so that
    // filling them in doesn't count as user input.
    wireLSideButtons();
    installPointerInput();
}

// The mask adjustment controls start hidden here. Their three buttons are connected in
// wireLSideButtons, while the menu button is connected on the spot.
void MainViewController::initializeUI_LiveView() {
    ui->Button_Menu_LiveView->setCanSelected(true);
    ui->Button_Menu_LiveView->setHasBorder(false);
    connect(ui->Button_Menu_LiveView, &BarButton::action, this, [this] { openLiveViewToolbar(ui->Button_Menu_LiveView); });
    for (BarButton* b : {ui->Button_AdjBlack_LiveView, ui->Button_AdjTransparent_LiveView, ui->Button_AdjCancel_LiveView})
        b->setCanSelected(false);
    setNamedImage(ui->ImageView_AdjScale_LiveView, QStringLiteral("AdjMaskScale_Normal"));
    // The casts give the braced list a single element type. The buttons and the scale image are of
    // different classes, so the loop's list couldn't be deduced without them.
    for (QWidget* w : {static_cast<QWidget*>(ui->Button_AdjBlack_LiveView),
                       static_cast<QWidget*>(ui->Button_AdjTransparent_LiveView),
                       static_cast<QWidget*>(ui->ImageView_AdjScale_LiveView),
                       static_cast<QWidget*>(ui->Button_AdjCancel_LiveView)})
        w->hide();
}





// Hides the two colour fields along with the disabling. A later func_RearrangeLBtnsPos sets their
// visibility again from whether Button_ColorOption is enabled, so the two places have to agree.
void MainViewController::disable_Most_Button_LSide() {
    for (QAbstractButton* b : waitingIndicatorControls()) b->setEnabled(false);
    ui->TextField_ColorOptionL1->hide();
    ui->TextField_ColorOptionL2->hide();
}

// Enables the whole list whatever state each control had before. A control that should stay off
// for another reason has to be disabled again after this call.
void MainViewController::enable_Most_Button_LSide() {
    for (QAbstractButton* b : waitingIndicatorControls()) b->setEnabled(true);
    ui->TextField_ColorOptionL1->show();
    ui->TextField_ColorOptionL2->show();
}

void MainViewController::enable_Button_LSide_PIP() { ui->Button_PIP->setEnabled(true); }
void MainViewController::disable_Button_LSide_PIP() { ui->Button_PIP->setEnabled(false); }

// Built anew on each call from the three widgets, so callers needn't keep an indicator of their
// own.
ConnectionIndicator MainViewController::connectionIndicator() const {
    return {ui->Button_DeviceDisconnect, ui->Button_DeviceConnect, ui->ImageView_DeviceConnect};
}

// The connection type is read at the moment of the call, so it has to be stored before this runs.
void MainViewController::display_LSide_DeviceConnect() { connectionIndicator().showConnected(int(gv().nConnectionType())); }
void MainViewController::display_LSide_DeviceDisconnect() { connectionIndicator().showDisconnected(); }

void MainViewController::disable_MenuLiveView() { ui->Button_Menu_LiveView->setEnabled(false); }
void MainViewController::enable_MenuLiveView() { ui->Button_Menu_LiveView->setEnabled(true); }




// The column in slots of 40 points: packed below 492 points, else spread.
void MainViewController::func_RearrangeLBtnsPos() {
    // Both members are set before the height check, so they hold 12 and 480 even when there is no
    // room for the column.
    nAvailableLBtns = kLSideButtonCount;
    nLBtn_MinH = nAvailableLBtns * kLSideButtonHeight;
    QScrollArea* column = ui->ScrollView_LSideFuncBtn;
    const int h = column->height();
    // With no height there is nothing to lay out: the column is hidden and the buttons keep their
    // old places. The retained size set at start-up still gives it resizes, and the first one with
    // room shows it again.
    if (h < 1) {
        column->hide();
        return;
    }
    column->show();
    // The order is the slot order: entry i takes slotY[i]. Moving an entry moves the button in the
    // column without touching its handler or its switch-off step.
    BarButton* const buttons[kLSideButtonCount] = {
        ui->Button_PIP,    ui->Button_Mask,   ui->Button_Highlight,  ui->Button_GridLines,
        ui->Button_Select, ui->Button_Move,   ui->Button_Shape,      ui->Button_Pen,
        ui->Button_Eraser, ui->Button_LineOption, ui->Button_ColorOption, ui->Button_ClearAll};
    QWidget* doc = ui->View_LSideFuncBtn;
    const ToolColumnLayout layout = layoutToolColumn(h, kLSideButtonCount, kLSideButtonHeight);
    const int docH = layout.documentHeight;
    // The document takes the viewport's width and the layout's height. When that height is more
    // than the column's, the scroll area scrolls.
    doc->resize(column->viewport()->width(), docH);
    for (int i = 0; i < kLSideButtonCount; ++i) {
        BarButton* b = buttons[i];
        b->show();
        // Slots are measured upwards from the bottom of the document, while Qt counts down from
        // the top. With a document of 480, a slot at 440 and a button 40 high, y is 480 - 440 - 40
        // = 0, the top edge.
        b->move(b->x(), docH - layout.slotY[size_t(i)] - b->height());
    }
    ui->ColorWell_ColorOption->hide();
    // The two colour fields follow the middle of the colour button. For a button at y 400 and 40
    // high the middle is 420, so the first field goes to 413 and the second to 420, overlapping it
    // from 7 points down.
    const int colourY = ui->Button_ColorOption->y() + ui->Button_ColorOption->height() / 2;
    ui->TextField_ColorOptionL1->move(ui->TextField_ColorOptionL1->x(), colourY - 7);
    ui->TextField_ColorOptionL2->move(ui->TextField_ColorOptionL2->x(), colourY);
    ui->TextField_ColorOptionL1->setVisible(ui->Button_ColorOption->isEnabled());
    ui->TextField_ColorOptionL2->setVisible(ui->Button_ColorOption->isEnabled());
    ui->Button_Text->hide();
}

// Steps 1..9: mask, spotlight, grid lines (when GridNone), select, move,
// shape, pen, eraser, line option.
void MainViewController::switchOffSweep(std::initializer_list<int> steps) {
    auto& g = gv();
    // One row per step, with row 0 standing for step 1. The callers pass bare numbers, so
    // inserting or reordering rows would change what every sweep switches off.
    struct Step {
        QWidget* panel;  // hidden in any case; none for the tools without one
        bool (GlobalVar::*isOn)() const;  // none for grid lines (below)
        void (GlobalVar::*setOn)(bool);
        BarButton* button;
        // Clears what a tool leaves behind: the selection for select, the bounding box for the
        // eraser. It runs after the flag and the button are off, and only if the tool was on.
        void (MainViewController::*afterOff)();
    };
    const Step table[] = {
        {ui->View_LSide_MaskExpand, &GlobalVar::isLSideSelected_Mask, &GlobalVar::setIsLSideSelected_Mask,
         ui->Button_Mask, nullptr},
        {ui->View_LSide_HighlightExpand, &GlobalVar::isLSideSelected_Highlight,
         &GlobalVar::setIsLSideSelected_Highlight, ui->Button_Highlight, nullptr},
        {ui->View_LSide_GridLinesExpand, nullptr, &GlobalVar::setIsLSideSelected_GridLines, ui->Button_GridLines,
         nullptr},
        {nullptr, &GlobalVar::isLSideSelected_Select, &GlobalVar::setIsLSideSelected_Select, ui->Button_Select,
         &MainViewController::deselecting_ShapeObj},
        {nullptr, &GlobalVar::isLSideSelected_Move, &GlobalVar::setIsLSideSelected_Move, ui->Button_Move, nullptr},
        {ui->View_LSide_ShapeExpand, &GlobalVar::isLSideSelected_Shape, &GlobalVar::setIsLSideSelected_Shape,
         ui->Button_Shape, nullptr},
        {ui->View_LSide_PenExpand, &GlobalVar::isLSideSelected_Pen, &GlobalVar::setIsLSideSelected_Pen, ui->Button_Pen,
         nullptr},
        {nullptr, &GlobalVar::isLSideSelected_Eraser, &GlobalVar::setIsLSideSelected_Eraser, ui->Button_Eraser,
         &MainViewController::func_ClearEraser_MyVMObj_BoundingBox},
        {ui->View_LSide_LineOptionExpand, &GlobalVar::isLSideSelected_LineOption,
         &GlobalVar::setIsLSideSelected_LineOption, ui->Button_LineOption, nullptr},
    };
    for (int step : steps) {
        // Step numbers outside the table, such as 0 or 10, are skipped rather than read past its
        // ends.
        if (step < 1 || step > int(std::size(table))) continue;
        const Step& s = table[step - 1];
        if (s.panel) s.panel->hide();
        // Grid lines go off only while no pattern is chosen.
        const bool on = s.isOn ? (g.*s.isOn)() : g.nLSideSelected_GridLines() == AnnotationToolCode::GridNone;
        // The panel is already closed by now, even if the tool isn't on. With a 3x3 grid chosen,
        // step 3 closes the grid panel and stops here, so the flag, the button and the pattern
        // stay as they are.
        if (!on) continue;
        (g.*s.setOn)(false);
        s.button->setButtonState(0);
        if (s.afterOff) (this->*s.afterOff)();
    }
}

void MainViewController::placePanel(QWidget* panel, BarButton* button, int drop) {
    // y-up: column y + button y - 5 - scroll offset - drop, in the bar's space.
    QScrollArea* column = ui->ScrollView_LSideFuncBtn;
    // Both frames are in this view's space with y upwards. The button's frame is mapped through
    // its parents, so the scroll offset is already in it and mustn't be subtracted again.
    const Rect col = frameInContentView(column);
    const Rect btn = frameInContentView(button);
    const double x = col.size.width + 2 + col.origin.x;
    // This is the panel's bottom edge. For the pen panel beside a button whose bottom is at 300,
    // it is 300 - 5 - 107 = 188. A larger drop puts the panel lower.
    const double y = btn.origin.y - 5 - drop;
    setFrameOriginInContentView(panel, makeRect(x, y, panel->width(), panel->height()));
    // The panels are siblings of other widgets in this view, so an opened one has to be brought to
    // the front or it could lie under them.
    panel->raise();
}

// The bar slides in from the left and out towards it; its state changes at
// once. The camera-menu button keeps its place at the picture's right edge,
// which the preview's layout decides as the picture widens or narrows.
void MainViewController::display_View_LSide() {
    // isHidden tells whether the bar itself was hidden, not whether it is on screen, so the check
    // also holds while the window isn't shown. A bar that is already out isn't slid in twice.
    if (!ui->View_LSide->isHidden()) return;
    pushIn(ui->View_LSide, PushEdge::Left, kBarSlideMs);
}

void MainViewController::hidden_View_LSide() {
    if (ui->View_LSide->isHidden()) return;
    // The arrow that brings the bar back waits where the one that hid it was.
    BarButton* back = ui->Button_LSide_ArrowRight;
    const QWidget* from = ui->Button_LSide_ArrowLeft;
    // Measured while the left arrow still stands in its place, and mapped to this view because the
    // right arrow is this view's child. It copies the size too, so one arrow covers exactly the
    // spot of the other.
    back->setGeometry(QRect(from->mapTo(this, QPoint(0, 0)), from->size()));
    back->raise();
    pushOut(ui->View_LSide, PushEdge::Left, kBarSlideMs);
}

// The bar goes first, because hidden_View_LSide reads the left arrow's place and size. Hiding the
// arrow before that could let the bar's layout change around it.
void MainViewController::Button_LSide_ArrowLeft_click() {
    hidden_View_LSide();
    ui->Button_LSide_ArrowLeft->hide();
    ui->Button_LSide_ArrowRight->show();
}

void MainViewController::Button_LSide_ArrowRight_click() {
    // The arrows first: the picture that slides in is the bar as it will stand.
    ui->Button_LSide_ArrowLeft->show();
    ui->Button_LSide_ArrowRight->hide();
    display_View_LSide();
}

void MainViewController::Button_LSide_PIP_click(BarButton* b) {
    auto& g = gv();
    // The handlers here see the button's state after the press: 3 means it has just been switched
    // on, anything else that it has been switched off.
    if (b->buttonState() == 3) {
        ui->ImageView_LiveViewPIP->show();
        QPointer<MainViewController> self(this);
        m_CaptureSessionQueue_LiveViewPIP->async([this, self, &g] {
            if (!self || !m_CaptureSession_LiveViewPIP) return;
            const auto video = g.mySelectedVideo_LiveViewPIP();
            const auto format = g.mySelectedVideoFormat_LiveViewPIP();
            // A session that is already running is left alone: its format isn't changed and it
            // isn't started again. Otherwise both a camera and a format have to be chosen before a
            // start is tried.
            bool running = m_CaptureSession_LiveViewPIP->isRunning();
            if (!running && video && format) {
                changeDeviceFormatWith_LiveViewPIPWithMyCameraFormat(video->device, format);
                m_CaptureSession_LiveViewPIP->startRunning();
                // Asked again after the start, because startRunning may not have brought the
                // session up. Only this second answer decides whether the picture counts as on.
                running = m_CaptureSession_LiveViewPIP->isRunning();
            }
            // On only once its camera, its format and its session are there.
            if (running && video && format) {
                isLiveViewPIP_ON = true;
                return;
            }
            // Reached when the camera, the format or the running session is missing. It takes back
            // the shown view and the pressed button, and does so through the application's event
            // loop, because widgets may be touched only on the GUI thread.
            QMetaObject::invokeMethod(qApp, [self] {
                if (!self) return;
                self->outlets()->ImageView_LiveViewPIP->hide();
                self->outlets()->Button_PIP->setButtonState(0);
            }, Qt::QueuedConnection);
        });
    } else {
        // The view disappears at once, while the session is stopped on the same queue that starts
        // it. The flag is cleared there, after the stop, and only if a session was running.
        ui->ImageView_LiveViewPIP->hide();
        m_CaptureSessionQueue_LiveViewPIP->async([this] {
            if (m_CaptureSession_LiveViewPIP && m_CaptureSession_LiveViewPIP->isRunning()) {
                m_CaptureSession_LiveViewPIP->stopRunning();
                isLiveViewPIP_ON = false;
            }
        });
    }
}

// The sweep leaves out step 4, its own: that row would set the button just pressed back to 0.
// Switching off by hand does the same deselecting that the sweep does when another tool takes
// over.
void MainViewController::Button_Select_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        switchOffSweep({1, 2, 3, 5, 6, 7, 8, 9});
        g.setIsLSideSelected_Select(true);
    } else {
        g.setIsLSideSelected_Select(false);
        deselecting_ShapeObj();
    }
    // Runs for on and off alike, so a half-finished drag or its selection rectangle can't carry
    // over into the next use.
    isMouseDown_Select_LiveView = false;
    g.setMyVMObj_SelectRect(nullptr);
}

// Takes every other step but its own, 5. The cursor goes with the tool: an open hand while it is
// on and an arrow once its button is switched off.
void MainViewController::Button_Move_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        switchOffSweep({1, 2, 3, 4, 6, 7, 8, 9});
        setAnnotationCursor(Qt::OpenHandCursor);
        g.setIsLSideSelected_Move(true);
    } else {
        setAnnotationCursor(Qt::ArrowCursor);
        g.setIsLSideSelected_Move(false);
    }
}

void MainViewController::Button_Shape_click(BarButton* b) {
    // The button's state and five parts are handed over: the panel, the sweep of the other tools,
    // the flag's setter, the placing, and the refresh of the choices. With a drop of 0 the panel's
    // bottom lies 5 points below the button's.
    switchToolPanel(b->buttonState() == 3,
                    {ui->View_LSide_ShapeExpand, [this] { switchOffSweep({1, 2, 3, 4, 5, 7, 8, 9}); },
                     [](bool on) { gv().setIsLSideSelected_Shape(on); },
                     [this, b] { placePanel(ui->View_LSide_ShapeExpand, b, 0); },
                     [this] { update_LSideShapeButtonState(); }});
    // Any shape being drawn is let go on both switching on and switching off.
    isMouseDown_Shape_LiveView = false;
    gv().setMyVMObj(nullptr);
}

void MainViewController::Button_Pen_click(BarButton* b) {
    switchToolPanel(b->buttonState() == 3,
                    {ui->View_LSide_PenExpand,
                     [this] {
                         // Only the mask and spotlight panels are closed. Steps 1 and 2 are
                         // missing from the sweep below, so a mask or spotlight that is on stays
                         // on while the pen is used.
                         ui->View_LSide_MaskExpand->hide();
                         ui->View_LSide_HighlightExpand->hide();
                         switchOffSweep({3, 4, 5, 6, 8, 9});
                     },
                     [](bool on) { gv().setIsLSideSelected_Pen(on); },
                     [this, b] { placePanel(ui->View_LSide_PenExpand, b, kDropPen); },
                     [this] { update_LSidePenButtonState(); }});
    penRelease();
}

// Its own step 8 is left out of the sweep, so switching off here has to clear the bounding box
// itself, as row 8 does when another tool switches the eraser off.
void MainViewController::Button_Eraser_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        switchOffSweep({1, 2, 3, 4, 5, 6, 7, 9});
        g.setIsLSideSelected_Eraser(true);
    } else {
        g.setIsLSideSelected_Eraser(false);
        func_ClearEraser_MyVMObj_BoundingBox();
    }
}

void MainViewController::Button_LineOption_click(BarButton* b) {
    // Steps 6 and 7 are left out besides its own 9, so the shape or pen in use stays on while the
    // thickness is changed. The empty last part means there are no choice buttons to refresh.
    switchToolPanel(b->buttonState() == 3,
                    {ui->View_LSide_LineOptionExpand, [this] { switchOffSweep({1, 2, 3, 4, 5, 8}); },
                     [](bool on) { gv().setIsLSideSelected_LineOption(on); },
                     [this, b] { placePanel(ui->View_LSide_LineOptionExpand, b, kDropLineOption); }, {}});
}

// The single source for the shape codes: wireLSideButtons connects from it and
// update_LSideShapeButtonState marks from it. A button added here gets both its click handler and
// its mark.
MainViewController::CodedButtons MainViewController::shapeChoiceButtons() const {
    return {{ui->Button_LSide_Shape_SquareLine, 0x61},   {ui->Button_LSide_Shape_Square, 0x62},
            {ui->Button_LSide_Shape_RoundLine, 0x63},    {ui->Button_LSide_Shape_Round, 0x64},
            {ui->Button_LSide_Shape_TriangleLine, 0x65}, {ui->Button_LSide_Shape_Triangle, 0x66},
            {ui->Button_LSide_Shape_Line, 0x67},         {ui->Button_LSide_Shape_DottedLine, 0x68},
            {ui->Button_LSide_Shape_SingleArrow, 0x69},  {ui->Button_LSide_Shape_DoubleArrow, 0x6A}};
}

MainViewController::CodedButtons MainViewController::penChoiceButtons() const {
    return {{ui->Button_LSide_Pen_SmoothPen, AnnotationToolCode::SmoothPen},
            {ui->Button_LSide_Pen_HighlighterPen, AnnotationToolCode::HighlighterPen},
            {ui->Button_LSide_Pen_DisappearInk, AnnotationToolCode::DisappearInk}};
}

MainViewController::CodedButtons MainViewController::gridChoiceButtons() const {
    return {{ui->Button_LSide_GridLines_None, 0x30},  {ui->Button_LSide_GridLines_Horizontal, 0x31},
            {ui->Button_LSide_GridLines_Vertical, 0x32}, {ui->Button_LSide_GridLines_3x3, 0x33},
            {ui->Button_LSide_GridLines_4x4, 0x34},   {ui->Button_LSide_GridLines_8x8, 0x35},
            {ui->Button_LSide_GridLines_16x16, 0x36}, {ui->Button_LSide_GridLines_32x32, 0x37}};
}

// Works like a radio group: the button whose code equals the stored one gets 3, the others 0. A
// stored code outside the list leaves none marked.
void MainViewController::update_LSideShapeButtonState() {
    const int64_t chosen = gv().nLSideSelected_Shape();
    const CodedButtons shapes = shapeChoiceButtons();
    for (const auto& [b, code] : shapes) b->setButtonState(code == chosen ? 3 : 0);
}

void MainViewController::update_LSidePenButtonState() {
    const int64_t chosen = gv().nLSideSelected_Pen();
    const CodedButtons pens = penChoiceButtons();
    for (const auto& [b, code] : pens) b->setButtonState(code == chosen ? 3 : 0);
    // The choice of seconds can be changed only while disappearing ink is the chosen pen.
    ui->PopUpButton_LSide_Pen_DisappearInk->setEnabled(chosen == AnnotationToolCode::DisappearInk);
}

void MainViewController::Button_LSide_Shape_click(BarButton* b, int64_t code) {
    auto& g = gv();
    // The press has already flipped the button. If it now reads 3, a new shape was picked. If not,
    // the chosen one was pressed again, and it is set back to 3 so that one stays marked. With
    // 0x62 stored and its button pressed again, the code stays 0x62 and only the panel closes.
    if (b->buttonState() == 3) {
        g.setNLSideSelected_Shape(code);
        update_LSideShapeButtonState();
    } else {
        b->setButtonState(3);
    }
    ui->View_LSide_ShapeExpand->hide();
    isMouseDown_Shape_LiveView = false;
    g.setMyVMObj(nullptr);
}

void MainViewController::Button_LSide_Pen_click(BarButton* b, int64_t code) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        g.setNLSideSelected_Pen(code);
        // Besides moving the mark, this switches the seconds pop-up on or off to suit the new pen.
        update_LSidePenButtonState();
    } else {
        b->setButtonState(3);
    }
    ui->View_LSide_PenExpand->hide();
    penRelease();
}

void MainViewController::PopUpButton_LSide_Pen_DisappearInk_click(int row) {
    auto& g = gv();
    // activated is sent even when the user picks the row that is already current, so the setting
    // is written only on a real change. penRelease runs either way.
    if (row != g.nLSideSelected_Pen_DisappearInk()) g.setNLSideSelected_Pen_DisappearInk(row);
    penRelease();
}

// Called for each step of the slider, so the number beside it and the stored size change together
// while it is dragged.
void MainViewController::valueChanged_LSide_Eraser(int value) {
    ui->TextField_LSide_Eraser->setText(QString::number(value));
    gv().setNLSideSelected_Eraser(value);
}

void MainViewController::valueChanged_LSide_LineOption(int value) {
    ui->TextField_LSide_LineOption->setText(QString::number(value));
    gv().setNLSideSelected_LineOption(value);
}

void MainViewController::Button_ColorOption_click() {
    // Switches off all nine, including the shape and pen tools that the thickness button leaves
    // on. A chosen grid pattern still survives step 3.
    switchOffSweep({1, 2, 3, 4, 5, 6, 7, 8, 9});
    showColorPanel(this, QStringLiteral("ColorPanel_LiveView"), colorWell_,
                   [this](const QColor& c) { setDrawingColor(c); });
}

void MainViewController::Button_ClearAll_click() {
    // The sweep comes before the question, so the tools are off even if the user then declines,
    // and nothing is left half drawn behind the dialog.
    switchOffSweep({1, 2, 3, 4, 5, 6, 7, 8, 9});
    if (!confirmClearAllAnnotations(this)) return;
    auto& g = gv();
    // The list is replaced by a new empty one. Disappearing ink has its own list and its own view,
    // so each is checked and repainted by itself, and one with nothing in it is left untouched.
    if (listCount(g.arrayMyVMObjs()) > 0) {
        g.setArrayMyVMObjs(makeList<MyVMObj>({}));
        ui->View_MyVMPaintObjs->update();
    }
    if (listCount(g.arrayMyVMDisappearInkPenObjs()) > 0) {
        g.setArrayMyVMDisappearInkPenObjs(makeList<MyVMObj>({}));
        ui->View_MyVMDisappearInkObjs->update();
    }
}

void MainViewController::wireLSideButtons() {
    // Passes the pressed button on to the handler, which needs its state to tell on from off. The
    // colour, clear and arrow buttons below are connected without it.
    auto on = [this](BarButton* b, auto fn) { connect(b, &BarButton::action, this, [this, fn](BarButton* s) { (this->*fn)(s); }); };
    on(ui->Button_PIP, &MainViewController::Button_LSide_PIP_click);
    on(ui->Button_Mask, &MainViewController::Button_Mask_click);
    on(ui->Button_Highlight, &MainViewController::Button_Highlight_click);
    on(ui->Button_GridLines, &MainViewController::Button_GridLines_click);
    on(ui->Button_Select, &MainViewController::Button_Select_click);
    on(ui->Button_Move, &MainViewController::Button_Move_click);
    on(ui->Button_Shape, &MainViewController::Button_Shape_click);
    on(ui->Button_Pen, &MainViewController::Button_Pen_click);
    on(ui->Button_Eraser, &MainViewController::Button_Eraser_click);
    on(ui->Button_LineOption, &MainViewController::Button_LineOption_click);
    connect(ui->Button_ColorOption, &BarButton::action, this, [this] { Button_ColorOption_click(); });
    connect(ui->Button_ClearAll, &BarButton::action, this, [this] { Button_ClearAll_click(); });
    connect(ui->Button_LSide_ArrowLeft, &BarButton::action, this, [this] { Button_LSide_ArrowLeft_click(); });
    connect(ui->Button_LSide_ArrowRight, &BarButton::action, this, [this] { Button_LSide_ArrowRight_click(); });
    connectionIndicator().openChooserOnPress(this);
    const CodedButtons shapes = shapeChoiceButtons();
    // The lambdas copy the code with "code = code" because C++17 doesn't allow a structured
    // binding to be captured by name alone. Each button then carries its own code into the shared
    // handler.
    for (const auto& [b, code] : shapes)
        connect(b, &BarButton::action, this, [this, code = code](BarButton* s) { Button_LSide_Shape_click(s, code); });
    const CodedButtons pens = penChoiceButtons();
    for (const auto& [b, code] : pens)
        connect(b, &BarButton::action, this, [this, code = code](BarButton* s) { Button_LSide_Pen_click(s, code); });
    connect(ui->PopUpButton_LSide_Pen_DisappearInk, qOverload<int>(&QComboBox::activated), this,
            [this](int row) { PopUpButton_LSide_Pen_DisappearInk_click(row); });
    // valueChanged is also sent when code moves the slider, not only the user. Any later setValue
    // will therefore store its value as well.
    connect(ui->Slider_LSide_Eraser, &QSlider::valueChanged, this, [this](int v) { valueChanged_LSide_Eraser(v); });
    connect(ui->Slider_LSide_LineOption, &QSlider::valueChanged, this, [this](int v) { valueChanged_LSide_LineOption(v); });
    const std::pair<BarButton*, int64_t> masks[] = {{ui->Button_LSide_Mask, AnnotationToolCode::MaskBlack},
                                                    {ui->Button_LSide_MaskTransparent, AnnotationToolCode::MaskTransparent}};
    for (const auto& [b, code] : masks)
        connect(b, &BarButton::action, this, [this, code = code](BarButton* s) { Button_LSide_MaskChoice_click(s, code); });
    const std::pair<BarButton*, int64_t> spots[] = {{ui->Button_LSide_HighlightCircle, AnnotationToolCode::SpotlightCircleTransparent},
                                                    {ui->Button_LSide_Highlight, AnnotationToolCode::SpotlightRectTransparent}};
    for (const auto& [b, code] : spots)
        connect(b, &BarButton::action, this, [this, code = code](BarButton* s) { Button_LSide_HighlightChoice_click(s, code); });
    const CodedButtons grids = gridChoiceButtons();
    for (const auto& [b, code] : grids)
        connect(b, &BarButton::action, this, [this, code = code](BarButton* s) { Button_LSide_GridLinesChoice_click(s, code); });
    connect(ui->Button_AdjBlack_LiveView, &BarButton::action, this, [this] { Button_AdjBlack_LiveView_click(); });
    connect(ui->Button_AdjTransparent_LiveView, &BarButton::action, this, [this] { Button_AdjTransparent_LiveView_click(); });
    connect(ui->Button_AdjCancel_LiveView, &BarButton::action, this, [this] { Button_AdjCancel_LiveView_click(); });
}
