// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing tools of the split screen's left panel: select, move, shape
// and pen with their choices, the fading time, the eraser, the thickness,
// the colour and clear all; and the arrows that hide and bring back the panel.

#include <QColorDialog>
#include <QComboBox>
#include <QSlider>

#include "annotation/ColorPanel.h"
#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationViews.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/ToolPanel.h"
#include "app/PushTransition.h"
#include "app/ConnectionIndicator.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

using namespace AnnotationToolCode;

namespace {
// How far below its button each sub-panel opens.
constexpr double kShapePanelDrop = 0, kPenPanelDrop = 107, kLineOptionPanelDrop = 35;
constexpr double kHighlighterAlpha = 0.6;

using UiT = Ui::SplitScreenViewController;
// The button is a pointer to member, so the tables below can be constants shared by every window;
// each use resolves it against its own window with ui.get()->*c.button.
struct Choice {
    BarButton* UiT::*button;
    int64_t code;
};
// One row gives a shape its click connection, its lookup by code and its highlighting, so a new
// shape needs no other change in these methods. Codes must stay unique, as the lookup keeps the
// last match.
const Choice kShapes[] = {
    {&UiT::Button_LBE_Shape_SquareLine, SquareLine},   {&UiT::Button_LBE_Shape_Square, Square},
    {&UiT::Button_LBE_Shape_RoundLine, RoundLine},     {&UiT::Button_LBE_Shape_Round, Round},
    {&UiT::Button_LBE_Shape_TriangleLine, TriangleLine}, {&UiT::Button_LBE_Shape_Triangle, Triangle},
    {&UiT::Button_LBE_Shape_Line, Line},               {&UiT::Button_LBE_Shape_DottedLine, DottedLine},
    {&UiT::Button_LBE_Shape_SingleArrow, SingleArrow}, {&UiT::Button_LBE_Shape_DoubleArrow, DoubleArrow},
};
const Choice kPens[] = {{&UiT::Button_LBE_Pen_SmoothPen, SmoothPen},
                        {&UiT::Button_LBE_Pen_HighlighterPen, HighlighterPen},
                        {&UiT::Button_LBE_Pen_DisappearInk, DisappearInk}};
}  // namespace

// Wires every tool once per window. Connections to lambdas are not checked for duplicates, so a
// second call would make each press run its handler twice.
void SplitScreenViewController::connectDrawingToolActions() {
    auto on = [this](BarButton* b, void (SplitScreenViewController::*fn)()) {
        // The inner lambda copies fn because the connection outlives this local helper; passing
        // this as context ends the connection with the window.
        connect(b, &BarButton::action, this, [this, fn] { (this->*fn)(); });
    };
    on(ui->Button_Select, &SplitScreenViewController::Button_Select_click);
    on(ui->Button_Move, &SplitScreenViewController::Button_Move_click);
    on(ui->Button_Shape, &SplitScreenViewController::Button_Shape_click);
    on(ui->Button_Pen, &SplitScreenViewController::Button_Pen_click);
    on(ui->Button_Eraser, &SplitScreenViewController::Button_Eraser_click);
    on(ui->Button_LineOption, &SplitScreenViewController::Button_LineOption_click);
    on(ui->Button_ColorOption, &SplitScreenViewController::Button_ColorOption_click);
    on(ui->Button_ClearAll, &SplitScreenViewController::Button_ClearAll_click);
    on(ui->Button_LSide_ArrowLeft, &SplitScreenViewController::Button_LSide_ArrowLeft_click);
    on(ui->Button_LSide_ArrowRight, &SplitScreenViewController::Button_LSide_ArrowRight_click);
    // A choice in the connection chooser switches this window's connection.
    connectionIndicator().openChooserOnPress(this);
    for (const Choice& c : kShapes)
        connect(ui.get()->*c.button, &BarButton::action, this, [this, code = c.code] { Button_LBE_Shape_click(code); });
    for (const Choice& c : kPens)
        connect(ui.get()->*c.button, &BarButton::action, this, [this, code = c.code] { Button_LBE_Pen_click(code); });
    // activated reports a user's pick even when the row is unchanged, which is why the handler
    // compares before storing.
    connect(ui->PopUpButton_LBE_Pen_DisappearInk, qOverload<int>(&QComboBox::activated), this,
            [this](int row) { PopUpButton_LBE_Pen_DisappearInk_click(row); });
    connect(ui->Slider_LBE_Eraser, &QSlider::valueChanged, this, [this](int v) { valueChanged_LBE_Eraser(v); });
}

void SplitScreenViewController::Button_Select_click() {
    // The handlers read the state the press has left on the button: 3 means the tool has just been
    // turned on, anything else that it was turned off.
    if (ui->Button_Select->buttonState() == 3) {
        // The hand-over runs before the flag is set, so whatever it does to the tools' flags, this
        // tool ends up selected.
        handOverTools(HandOverBy::Select);
        gv().setIsSSLBtnSelected_Select(true);
    } else {
        gv().setIsSSLBtnSelected_Select(false);
        deselecting_ShapeObj();
    }
    abandonGesture();
}

void SplitScreenViewController::Button_Move_click() {
    if (ui->Button_Move->buttonState() == 3) {
        handOverTools(HandOverBy::Move);
        gv().setIsSSLBtnSelected_Move(true);
        setCursor(Qt::OpenHandCursor);
    } else {
        gv().setIsSSLBtnSelected_Move(false);
        setCursor(Qt::ArrowCursor);
    }
}

// Shape, pen and thickness share switchToolPanel; each supplies its new state, its view, and the
// steps for handing over, storing the flag, placing the view and refreshing the choices.
void SplitScreenViewController::Button_Shape_click() {
    switchToolPanel(ui->Button_Shape->buttonState() == 3,
                    {ui->View_LBtnExpand_Shape, [this] { handOverTools(HandOverBy::Shape); },
                     [](bool on) { gv().setIsSSLBtnSelected_Shape(on); },
                     [this] { placeOptionPanel(ui->View_LBtnExpand_Shape, ui->Button_Shape, kShapePanelDrop); },
                     [this] { update_SSLBtnExpand_Shape_State(); }});
    abandonGesture();
}

// Acts like a radio button. Going from Square to Round stores Round, and the refresh then sets
// Square to 0 and Round to 3. Pressing Round again turns its button off, so the else branch puts 3
// back. Either way the sub-panel closes; an unknown code returns before anything changes.
void SplitScreenViewController::Button_LBE_Shape_click(int64_t code) {
    BarButton* self = nullptr;
    for (const Choice& c : kShapes)
        if (c.code == code) self = ui.get()->*c.button;
    if (!self) return;
    if (self->buttonState() == 3) {
        gv().setNSSLBtnSelected_Shape(code);
        update_SSLBtnExpand_Shape_State();
    } else {
        self->setButtonState(3);  // the chosen shape stays chosen
    }
    ui->View_LBtnExpand_Shape->hide();
    abandonGesture();
}

void SplitScreenViewController::update_SSLBtnExpand_Shape_State() {
    // Derives every button from the stored code, so at most one is lit; a stored code outside the
    // table leaves them all at 0.
    for (const Choice& c : kShapes) (ui.get()->*c.button)->setButtonState(c.code == gv().nSSLBtnSelected_Shape() ? 3 : 0);
}

void SplitScreenViewController::Button_Pen_click() {
    switchToolPanel(ui->Button_Pen->buttonState() == 3,
                    {ui->View_LBtnExpand_Pen, [this] { handOverTools(HandOverBy::Pen); },
                     [](bool on) { gv().setIsSSLBtnSelected_Pen(on); },
                     [this] { placeOptionPanel(ui->View_LBtnExpand_Pen, ui->Button_Pen, kPenPanelDrop); },
                     [this] { update_SSLBtnExpand_Pen_State(); }});
    abandonGesture();
}

void SplitScreenViewController::Button_LBE_Pen_click(int64_t code) {
    BarButton* self = nullptr;
    for (const Choice& c : kPens)
        if (c.code == code) self = ui.get()->*c.button;
    if (!self) return;
    if (self->buttonState() == 3) {
        gv().setNSSLBtnSelected_Pen(code);
        update_SSLBtnExpand_Pen_State();
    } else {
        self->setButtonState(3);
    }
    ui->View_LBtnExpand_Pen->hide();
    // The lasting pens draw opaque or see-through; the ink keeps the last opacity.
    if (code == SmoothPen || code == HighlighterPen) {
        // Copying the current colour keeps its hue and replaces only the opacity: the highlighter
        // sets 0.6, disappearing ink chosen next still has 0.6, and the smooth pen returns to 1.0.
        // This also runs when the chosen pen is pressed again.
        QColor c = colorWell_;
        c.setAlphaF(code == SmoothPen ? 1.0 : kHighlighterAlpha);
        setColorWell(c);
    }
    abandonGesture();
}

void SplitScreenViewController::update_SSLBtnExpand_Pen_State() {
    for (const Choice& c : kPens) (ui.get()->*c.button)->setButtonState(c.code == gv().nSSLBtnSelected_Pen() ? 3 : 0);
    // The fading time can be changed only while the disappearing ink is the chosen pen.
    ui->PopUpButton_LBE_Pen_DisappearInk->setEnabled(gv().nSSLBtnSelected_Pen() == DisappearInk);
}

void SplitScreenViewController::PopUpButton_LBE_Pen_DisappearInk_click(int row) {
    if (row != gv().nSSLBtnSelected_Pen_DisappearInk()) gv().setNSSLBtnSelected_Pen_DisappearInk(row);
    abandonGesture();
}

void SplitScreenViewController::Button_Eraser_click() {
    if (ui->Button_Eraser->buttonState() == 3) {
        handOverTools(HandOverBy::Eraser);
        gv().setIsSSLBtnSelected_Eraser(true);
    } else {
        gv().setIsSSLBtnSelected_Eraser(false);
        clearEraserMarksShown();
    }
}

// The last entry is empty because this sub-panel has no row of choice buttons to refresh.
void SplitScreenViewController::Button_LineOption_click() {
    switchToolPanel(ui->Button_LineOption->buttonState() == 3,
                    {ui->View_LBtnExpand_LineOption, [this] { handOverTools(HandOverBy::LineOption); },
                     [](bool on) { gv().setIsSSLBtnSelected_LineOption(on); },
                     [this] { placeOptionPanel(ui->View_LBtnExpand_LineOption, ui->Button_LineOption, kLineOptionPanelDrop); },
                     {}});
}

// QSlider signals only real changes, so setting the slider to the value it already has does not
// refresh the text.
void SplitScreenViewController::valueChanged_LBE_Eraser(int value) {
    ui->TextField_LBE_Eraser->setText(QString::asprintf("%d", value));
    gv().setNSSLBtnSelected_Eraser(value);
}

// Not a toggle: each press opens the colour panel on the current colour, and picks come back
// through setColorWell, the same route the pens use for opacity.
void SplitScreenViewController::Button_ColorOption_click() {
    handOverTools(HandOverBy::Colour);
    showColorPanel(this, QStringLiteral("ColorPanel_SplitScreen"), colorWell_,
                   [this](const QColor& c) { setColorWell(c); });
}

void SplitScreenViewController::Button_ClearAll_click() {
    // Comes before the question, so the tools are handed over even if the user declines.
    handOverTools(HandOverBy::ClearAll);
    if (!confirmClearAllAnnotations(this)) return;
    auto& g = gv();
    if (listCount(g.arrayMySSObjs()) > 0) {
        g.setArrayMySSObjs(makeList<MySSObj>({}));
        ui->View_MySSPaintObjs->update();
    }
    if (listCount(g.arrayMySSDisappearInkPenObjs()) > 0) {
        // The fade is held while its list is replaced and must be resumed on the same path, or
        // later ink would stay paused.
        pauseInkFade();
        g.setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({}));
        ui->View_MySSDisappearInkObjs->update();
        resumeInkFade();
    }
}

// ---- the panel's arrows

void SplitScreenViewController::Button_LSide_ArrowLeft_click() {
    hidden_View_LSide();
    ui->Button_LSide_ArrowLeft->hide();
    ui->Button_LSide_ArrowRight->show();
}

void SplitScreenViewController::Button_LSide_ArrowRight_click() {
    // The arrows first: the picture that slides in is the panel as it will stand.
    ui->Button_LSide_ArrowLeft->show();
    ui->Button_LSide_ArrowRight->hide();
    display_View_LSide();
}

namespace {
// The panes whose menu buttons sit beside the panel (x = W + 20) in each layout.
int panesBesidePanel(int64_t mode) {
    // Bit n-1 stands for pane n: 0b0101 means panes 1 and 3, the left column of the grid. Other
    // modes give -1.
    switch (mode) {
    case SplitMode_2Side: return 0b0001;
    case SplitMode_2Stack: return 0b0011;
    case SplitMode_3Side:
    case SplitMode_3LeftBig: return 0b0001;
    case SplitMode_4Grid: return 0b0101;
    case SplitMode_4TopBig: return 0b0011;
    default: return -1;
    }
}
constexpr double kMenuInset = 20;
constexpr int kLSideSlideMs = 100;
}  // namespace

void SplitScreenViewController::display_View_LSide() {
    if (!ui->ViewLSide->isHidden()) return;
    pushIn(ui->ViewLSide, PushEdge::Left, kLSideSlideMs);
    const int beside = panesBesidePanel(gv().nSplitMode());
    // Must precede the shifts below: -1 has all its bits set and would mark every pane as covered.
    // The panel itself is already in by then.
    if (beside < 0) return;
    const double W = ui->ViewLSide->width();
    for (int n = 1; n <= panesShownBy(gv().nSplitMode()); ++n) {
        // With W = 200 in the grid, pane 3 tests 0b0101 >> 2, which is odd, so its menu goes to
        // 220 with a cover of 200; pane 2 gets 20 and 0.
        const bool covered = (beside >> (n - 1)) & 1;
        pane(n).placeMenuButton(covered ? W + kMenuInset : kMenuInset);
        pane(n).setPanelCover(covered ? int(W) : 0);
    }
}

// Needs no layout table, since every shown pane returns to the same inset and no cover, whatever
// the mode.
void SplitScreenViewController::hidden_View_LSide() {
    if (ui->ViewLSide->isHidden()) return;
    pushOut(ui->ViewLSide, PushEdge::Left, kLSideSlideMs);
    for (int n = 1; n <= panesShownBy(gv().nSplitMode()); ++n) {
        pane(n).placeMenuButton(kMenuInset);
        pane(n).setPanelCover(0);
    }
}
