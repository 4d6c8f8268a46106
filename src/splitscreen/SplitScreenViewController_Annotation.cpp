// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's left tool panel and its annotation services: set-up,
// column layout, connection indicator, the mask, spotlight and grid tools
// with their option panels and layers, the tool hand-over, the rescale of
// the records at a resize, the ink fade and the selection operations. The
// maths are the annotation core's.

#include <QComboBox>
#include <QPainter>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <cmath>
#include <map>

#include "annotation/StrokeGesture.h"
#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationPainter.h"
#include "annotation/AnnotationRemap.h"
#include "annotation/AnnotationTools.h"
#include "annotation/AnnotationViews.h"
#include "annotation/OverlayBox.h"
#include "annotation/ToolColumnLayout.h"
#include "app/BarButton.h"
#include "app/ConnectionIndicator.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

using namespace AnnotationToolCode;

namespace {
// Eleven slots of 40 points give 11 * 40 = 440, the value stored in nLBtn_MinH. The count also
// sizes inSlots in func_RearrangeLBtnsPos, so a change here has to go with a change to that list:
// with a larger count and the same list, the last entries would be null and the placing loop would
// call through them.
constexpr int kLBtnCount = 11, kLBtnHeight = 40;
// The column starts this far above the right arrow's bottom edge, and ends
// this far below the connection image.
constexpr int kColumnAboveArrow = 80, kColumnBelowImage = 40;
// Range of the thickness slider. The minimum is also the thickness that set-up stores, so the
// slider starts at its left end.
constexpr int kLineThicknessMin = 6, kLineThicknessMax = 33;
// Extra distance, in points, by which the grid panel sits lower than its button; placeOptionPanel
// subtracts it because it works with y up. The mask and spotlight panels pass 0.
constexpr double kGridPanelDrop = 157;
constexpr int64_t kEraserSize = 20;

// Builds a new global list from the given records and replaces the old one whole.
// drawingGestures() hands this to the recogniser as the way to write the drawing list back;
// publishInk does the same for the ink list and also serves the fade.
void publishObjs(const AnnotationList& l) { gv().setArrayMySSObjs(makeList<MySSObj>(l)); }
void publishInk(const AnnotationList& l) { gv().setArrayMySSDisappearInkPenObjs(makeList<MySSObj>(l)); }

// The eleven buttons of the column plus Button_Text, which the layout keeps hidden but which is
// still enabled, disabled and reset together with the others.
std::vector<BarButton*> mostButtons(Ui::SplitScreenViewController* ui) {
    return {ui->Button_Mask,   ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select,
            ui->Button_Move,   ui->Button_Shape,     ui->Button_Pen,       ui->Button_Text,
            ui->Button_Eraser, ui->Button_LineOption, ui->Button_ColorOption, ui->Button_ClearAll};
}

// One grid pattern: its button, the code stored when it is chosen and its untranslated title. The
// button is a pointer to member because the table is built before a ui object exists; each use
// resolves it with ui.get()->*o.button.
struct GridOption {
    BarButton* Ui::SplitScreenViewController::*button;
    int64_t code;
    const char* title;
};
// Set-up, the signal connections, the click handler and the panel refresh loop over this table, so
// a new row gets its title, its connection and its place in the one-of-many choice without further
// code.
const GridOption kGridOptions[] = {
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_None, GridNone, "None"},
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_Horizontal, GridHorizontal, "Horizontal"},
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_Vertical, GridVertical, "Vertical"},
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_3x3, Grid3x3, "3x3"},
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_4x4, Grid4x4, "4x4"},
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_8x8, Grid8x8, "8x8"},
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_16x16, Grid16x16, "16x16"},
    {&Ui::SplitScreenViewController::Button_LBE_GridLines_32x32, Grid32x32, "32x32"},
};

// The areas the overlays are drawn over, in whole points.
int areaW() { return int(std::trunc(gv().fViewWidth())); }
// Cut toward zero, not rounded: a view height of 767.8 gives 767, so the layer does not reach past
// the view.
int areaH() { return int(std::trunc(gv().fViewHeight())); }
}  // namespace

// ---- set-up

void SplitScreenViewController::initialize_ViewLSide() {
    // The state is written first because the later steps read it back: the fade menu takes its
    // index from it, and the thickness text and slider take their value.
    auto& g = gv();
    // 1. Tool state.
    g.setIsSSLBtnSelected_Mask(false);
    // On or off and the chosen kind are kept apart. Switching the mask off clears the flag above
    // and leaves this code, so the next click on the tool brings back the kind last chosen.
    g.setNSSLBtnSelected_Mask(MaskBlack);
    g.setIsSSLBtnSelected_Highlight(false);
    g.setNSSLBtnSelected_Highlight(SpotlightCircleTransparent);
    g.setIsSSLBtnSelected_GridLines(false);
    g.setNSSLBtnSelected_GridLines(GridNone);
    g.setIsSSLBtnSelected_Select(false);
    g.setIsSSLBtnSelected_Move(false);
    g.setIsSSLBtnSelected_Shape(false);
    g.setNSSLBtnSelected_Shape(SquareLine);
    g.setIsSSLBtnSelected_Pen(false);
    g.setNSSLBtnSelected_Pen(SmoothPen);
    // This is an index into the fade-time menu filled below, not a time: 0 is its first entry, "3
    // Seconds".
    g.setNSSLBtnSelected_Pen_DisappearInk(0);
    g.setIsSSLBtnSelected_Eraser(false);
    g.setNSSLBtnSelected_Eraser(kEraserSize);
    g.setIsSSLBtnSelected_LineOption(false);
    g.setNSSLBtnSelected_LineOption(kLineThicknessMin);
    // 2. Connection indicator.
    connectionIndicator().setUp();
    // 3, 4. Tool and option buttons; the fly-outs hidden (the eraser's keeps its state).
    std::vector<BarButton*> selectable = {ui->Button_Mask, ui->Button_LBE_Mask, ui->Button_LBE_MaskTransparent,
                                          ui->Button_Highlight, ui->Button_LBE_Highlight_Circle,
                                          ui->Button_LBE_Highlight_Rect, ui->Button_GridLines, ui->Button_Select,
                                          ui->Button_Move, ui->Button_Shape, ui->Button_LBE_Shape_SquareLine,
                                          ui->Button_LBE_Shape_Square, ui->Button_LBE_Shape_RoundLine,
                                          ui->Button_LBE_Shape_Round, ui->Button_LBE_Shape_TriangleLine,
                                          ui->Button_LBE_Shape_Triangle, ui->Button_LBE_Shape_Line,
                                          ui->Button_LBE_Shape_DottedLine, ui->Button_LBE_Shape_SingleArrow,
                                          ui->Button_LBE_Shape_DoubleArrow, ui->Button_Pen,
                                          ui->Button_LBE_Pen_SmoothPen, ui->Button_LBE_Pen_HighlighterPen,
                                          ui->Button_LBE_Pen_DisappearInk, ui->Button_Eraser, ui->Button_LineOption,
                                          ui->Button_Text};
    for (const GridOption& o : kGridOptions) {
        BarButton* b = ui.get()->*o.button;
        selectable.push_back(b);
        b->setTitle(Localized(o.title));
    }
    // These buttons hold a selected state between clicks; the click handlers here compare
    // buttonState() with 3 to tell on from off.
    for (BarButton* b : selectable) {
        b->setCanSelected(true);
        b->setHasBorder(false);
    }
    for (BarButton* b : {ui->Button_ColorOption, ui->Button_ClearAll}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    ui->Button_LBE_Pen_SmoothPen->setTitle(QString(" %1").arg(Localized("Smooth Pen")));
    ui->Button_LBE_Pen_HighlighterPen->setTitle(QString(" %1").arg(Localized("Highlighter Pen")));
    ui->Button_LBE_Pen_DisappearInk->setTitle(QString(" %1").arg(Localized("Disappearing Ink")));
    for (QWidget* flyOut : {ui->View_LBtnExpand_Mask, ui->View_LBtnExpand_Highlight, ui->View_LBtnExpand_GridLines,
                            ui->View_LBtnExpand_Shape, ui->View_LBtnExpand_Pen, ui->View_LBtnExpand_LineOption})
        flyOut->hide();
    // 5. Fade-time menu.
    QComboBox* fade = ui->PopUpButton_LBE_Pen_DisappearInk;
    // Cleared first so that running the set-up again does not add the four times a second time.
    // The order of the entries matters, since the stored choice is their index.
    fade->clear();
    for (const char* t : {"3 Seconds", "5 Seconds", "10 Seconds", "20 Seconds"}) fade->addItem(Localized(t));
    fade->setCurrentIndex(int(g.nSSLBtnSelected_Pen_DisappearInk()));
    // 6, 7. Labels and the thickness slider.
    ui->Label_LBE_Eraser->setText(Localized("Eraser Size"));
    ui->Label_LBE_LineOption->setText(Localized("Thickness"));
    ui->TextField_LBE_LineOption->setText(QString::asprintf("%d", int(g.nSSLBtnSelected_LineOption())));
    {
        // setRange and setValue can emit valueChanged. With the signals blocked until the closing
        // brace, set-up does not run valueChanged_LBE_LineOption and write the thickness back
        // while it is being read. The range comes before the value because a QSlider clips the
        // value to its range.
        QSignalBlocker quiet(ui->Slider_LBE_LineOption);
        ui->Slider_LBE_LineOption->setRange(kLineThicknessMin, kLineThicknessMax);
        ui->Slider_LBE_LineOption->setValue(int(g.nSSLBtnSelected_LineOption()));
    }
    // 8. Every tool button normal.
    for (BarButton* b : mostButtons(ui.get())) b->setButtonState(0);
    // 9. Arrows; the panel shown.
    for (BarButton* b : {ui->Button_LSide_ArrowLeft, ui->Button_LSide_ArrowRight}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    ui->ViewLSide->show();
    // The left arrow shows while the panel is out and the right one while it is away, so one of
    // the two is visible. isHidden() is asked, not isVisible(), because a child widget does not
    // count as visible until its window is on screen, while isHidden() already reflects the show()
    // above.
    ui->Button_LSide_ArrowLeft->setVisible(!ui->ViewLSide->isHidden());
    ui->Button_LSide_ArrowRight->setVisible(ui->ViewLSide->isHidden());
    // The colour companions lie in the column's document, so that they scroll
    // with the colour button they cover and are cut off with it.
    QWidget* doc = ui->View_LSideFuncBtn;
    // The casts give the braced list a single element type; the three widgets are of different
    // classes.
    for (QWidget* w : {static_cast<QWidget*>(ui->ColorWell_ColorOption),
                       static_cast<QWidget*>(ui->TextField_ColorOption1),
                       static_cast<QWidget*>(ui->TextField_ColorOption2)}) {
        // A widget already moved by an earlier run stays where the layout put it.
        if (w->parentWidget() == doc) continue;
        // The position has to be translated before setParent, as pos() is relative to the parent
        // of the moment. mapFrom needs that old parent to be an ancestor of the document.
        const QPoint at = doc->mapFrom(w->parentWidget(), w->pos());
        // Qt hides a widget when its parent changes, so the shown state is read beforehand and put
        // back after the move.
        const bool shown = !w->isHidden();
        w->setParent(doc);
        w->move(at);
        w->setVisible(shown);
    }
    // Applies the current colour again so that the two colour fields get their style sheets at
    // set-up as well.
    setColorWell(colorWell_);
}

void SplitScreenViewController::connectAnnotationActions() {
    // Ties a button's action signal to a member function without arguments. Passing this as the
    // context object ends the connection when the controller is destroyed.
    auto on = [this](BarButton* b, void (SplitScreenViewController::*fn)()) {
        connect(b, &BarButton::action, this, [this, fn] { (this->*fn)(); });
    };
    on(ui->Button_Mask, &SplitScreenViewController::Button_Mask_click);
    on(ui->Button_Highlight, &SplitScreenViewController::Button_Highlight_click);
    on(ui->Button_GridLines, &SplitScreenViewController::Button_GridLines_click);
    on(ui->Button_LBE_Mask, &SplitScreenViewController::Button_LBE_Mask_click);
    on(ui->Button_LBE_MaskTransparent, &SplitScreenViewController::Button_LBE_MaskTransparent_click);
    on(ui->Button_LBE_Highlight_Circle, &SplitScreenViewController::Button_LBE_HighlightCircle_click);
    on(ui->Button_LBE_Highlight_Rect, &SplitScreenViewController::Button_LBE_HighlightRect_click);
    // The eight pattern buttons share one handler; the code captured by value tells it which
    // button was clicked.
    for (const GridOption& o : kGridOptions)
        connect(ui.get()->*o.button, &BarButton::action, this, [this, code = o.code] { Button_LBE_GridLines_click(code); });
    connect(ui->Slider_LBE_LineOption, &QSlider::valueChanged, this, [this](int v) { valueChanged_LBE_LineOption(v); });
    connectDrawingToolActions();
}

// Keeps the number beside the slider and the stored thickness in step. Set-up blocks the slider's
// signals and therefore fills in the text itself.
void SplitScreenViewController::valueChanged_LBE_LineOption(int value) {
    ui->TextField_LBE_LineOption->setText(QString::asprintf("%d", value));
    gv().setNSSLBtnSelected_LineOption(value);
}

// Keeps the colour and paints it as the background of both colour fields. toRgb() comes first so
// that the components below are read from an RGB colour whatever model the caller used; opaque red
// gives rgba(255,0,0,255).
void SplitScreenViewController::setColorWell(const QColor& c) {
    colorWell_ = c.toRgb();
    const QString css = QString("background-color: rgba(%1,%2,%3,%4);")
                            .arg(colorWell_.red())
                            .arg(colorWell_.green())
                            .arg(colorWell_.blue())
                            .arg(colorWell_.alpha());
    ui->TextField_ColorOption1->setStyleSheet(css);
    ui->TextField_ColorOption2->setStyleSheet(css);
}

// ---- column layout

void SplitScreenViewController::func_RearrangeLBtnsPos() {
    nAvailableLBtns = kLBtnCount;
    nLBtn_MinH = nAvailableLBtns * kLBtnHeight;
    QScrollArea* column = ui->ScrollView_LSideFuncBtn;
    // The panel's frames in its own y-up space.
    QWidget* panel = ui->ViewLSide;
    // Height used to turn Qt's top-left frames into y-up ones and back. In the y-up frames
    // origin.y is the lower edge of a rectangle.
    const double panelH = panel->height();
    // The column reaches from 80 points above the panel's own arrow at its
    // foot to 40 points below the connection image: the height the window
    // leaves it, whatever it had before, decides compact or spread. (The
    // arrow that brings the panel back waits at the window's edge, outside.)
    const Rect arrow = fromTopLeft(QRectF(ui->Button_LSide_ArrowLeft->geometry()), panelH);
    const Rect image = fromTopLeft(QRectF(ui->ImageView_DeviceConnect->geometry()), panelH);
    Rect frame = fromTopLeft(QRectF(column->geometry()), panelH);
    // Worked example: in a panel 700 high, an arrow at top 650 and 30 high has its lower edge at
    // 700 - 650 - 30 = 20, so the column starts at 100. If the lower edge of the image is at 660,
    // the height becomes 660 - 40 - 100 = 520.
    frame.origin.y = arrow.origin.y + kColumnAboveArrow;
    frame.size.height = std::trunc(image.origin.y - kColumnBelowImage - frame.origin.y);
    const ToolColumnLayout layout = layoutToolColumn(int(frame.size.height), kLBtnCount, kLBtnHeight);
    // In a low window the height can come out too small, or below zero, so the layout's verdict is
    // taken before the frame is applied. On this path the buttons and colour companions keep their
    // earlier positions.
    if (layout.hidden) {
        column->hide();
        return;
    }
    column->show();
    column->setGeometry(toTopLeft(frame, panelH).toRect());
    QWidget* doc = ui->View_LSideFuncBtn;
    const int docH = layout.documentHeight;
    // Resized before the buttons are placed, because their positions are counted up from the
    // document's lower edge.
    doc->resize(doc->width(), docH);
    // Entry k goes into slot k of the layout, so the order of this list is the order of the tools
    // in the column.
    BarButton* const inSlots[kLBtnCount] = {ui->Button_Mask,   ui->Button_Highlight, ui->Button_GridLines,
                                          ui->Button_Select, ui->Button_Move,      ui->Button_Shape,
                                          ui->Button_Pen,    ui->Button_Eraser,    ui->Button_LineOption,
                                          ui->Button_ColorOption, ui->Button_ClearAll};
    for (int k = 0; k < kLBtnCount; ++k) {
        BarButton* b = inSlots[k];
        b->show();
        // slotY is the lower edge of a slot with y up, while move() wants the top edge with y
        // down. In a document 440 high, a slot at 400 and a button 40 high give 440 - 400 - 40 =
        // 0, the very top.
        b->move(b->x(), docH - layout.slotY[size_t(k)] - b->height());
    }
    // The text button has no slot in the column and would otherwise lie wherever the form put it.
    ui->Button_Text->hide();
    // The colour companions follow the colour button (y up, in the document).
    const Rect colour = fromTopLeft(QRectF(ui->Button_ColorOption->geometry()), docH);
    // The companions rest their lower edge on the middle of the colour button. For a button at 40
    // with height 40 in a document of 440, wellY is 60; a field 16 high moves to 440 - 60 - 16 =
    // 364 and ends at 380, halfway down the button, which spans 360 to 400. The first field sits 7
    // points higher.
    const double wellY = colour.origin.y + colour.size.height / 2;
    auto placeAt = [&](QWidget* w, double yUp) { w->move(w->x(), int(docH - yUp - w->height())); };
    // The well is placed but kept hidden; the two text fields show the colour.
    ui->ColorWell_ColorOption->hide();
    placeAt(ui->ColorWell_ColorOption, wellY);
    placeAt(ui->TextField_ColorOption2, wellY);
    placeAt(ui->TextField_ColorOption1, wellY + 7);
    // The fields follow the button's enabled state. If they were simply shown, a new layout during
    // a mask or spotlight would bring them back over a disabled button.
    ui->TextField_ColorOption1->setVisible(ui->Button_ColorOption->isEnabled());
    ui->TextField_ColorOption2->setVisible(ui->Button_ColorOption->isEnabled());
}

// ---- connection indicator, enabling

ConnectionIndicator SplitScreenViewController::connectionIndicator() const {
    // Built anew from the three widgets at each call, so the controller keeps no indicator object
    // of its own.
    return {ui->Button_DeviceDisconnect, ui->Button_DeviceConnect, ui->ImageView_DeviceConnect};
}

// The connection type is read from the global state at the moment of the call, so it has to be
// stored there beforehand.
void SplitScreenViewController::display_LSide_DeviceConnect() { connectionIndicator().showConnected(int(gv().nConnectionType())); }
void SplitScreenViewController::display_LSide_DeviceDisconnect() { connectionIndicator().showDisconnected(); }

// The colour fields are separate widgets that cover the colour button, so they are shown and
// hidden along with its enabled state here and in disable_Most_Buttons_LSide.
void SplitScreenViewController::enable_Most_Buttons_LSide() {
    for (BarButton* b : mostButtons(ui.get())) b->setEnabled(true);
    ui->TextField_ColorOption1->show();
    ui->TextField_ColorOption2->show();
}

// Blocks the buttons without switching a tool off: the tool flags, the layers and any open option
// panel stay as they are. handOverTools is what turns tools off.
void SplitScreenViewController::disable_Most_Buttons_LSide() {
    for (BarButton* b : mostButtons(ui.get())) b->setEnabled(false);
    ui->TextField_ColorOption1->hide();
    ui->TextField_ColorOption2->hide();
}

// ---- the tool hand-over

namespace {
// What a tool turning on switches off, in this order.
enum class Sweep { Mask, Spotlight, Grid, Select, Move, Shape, Pen, Eraser, LineOption };
using By = SplitScreenViewController::HandOverBy;
// Gives the tools to switch off for a given cause. Both statics are built on the first call and
// reused. The list of all tools must stay declared ahead of the table, whose initialiser reads it.
const std::vector<Sweep>& sweepOf(By by) {
    static const std::vector<Sweep> all = {Sweep::Mask,  Sweep::Spotlight, Sweep::Grid,   Sweep::Select,    Sweep::Move,
                                           Sweep::Shape, Sweep::Pen,       Sweep::Eraser, Sweep::LineOption};
    static const std::map<By, std::vector<Sweep>> table = [] {
        std::map<By, std::vector<Sweep>> t;
        // Everything but the tool that is turning on, with the order of the full list kept.
        auto except = [](Sweep s) {
            std::vector<Sweep> v;
            for (Sweep x : all)
                if (x != s) v.push_back(x);
            return v;
        };
        t[By::Mask] = except(Sweep::Mask);
        t[By::Spotlight] = {Sweep::Mask, Sweep::Grid,  Sweep::Select, Sweep::Move,
                            Sweep::Shape, Sweep::Pen,  Sweep::Eraser, Sweep::LineOption};
        t[By::GridLines] = except(Sweep::Grid);
        t[By::Select] = except(Sweep::Select);
        t[By::Move] = except(Sweep::Move);
        t[By::Shape] = except(Sweep::Shape);
        t[By::Pen] = except(Sweep::Pen);
        t[By::Eraser] = except(Sweep::Eraser);
        // The thickness panel leaves the shape or pen on beside it.
        t[By::LineOption] = {Sweep::Mask, Sweep::Spotlight, Sweep::Grid, Sweep::Select, Sweep::Move, Sweep::Eraser};
        // Colour and clear-all have no entry in Sweep, so there is nothing to leave on and the
        // whole list is swept.
        t[By::Colour] = all;
        t[By::ClearAll] = all;
        return t;
    }();
    // at() throws for a cause without a row, so a new HandOverBy value needs its row in the table.
    return table.at(by);
}
}  // namespace

void SplitScreenViewController::handOverTools(HandOverBy by) {
    auto& g = gv();
    // Comes first so that a stroke, shape or selection band in progress is closed while the tool
    // flags still stand as they were when it began.
    abandonGesture();
    // Switches one tool off and reports whether it was on. The callers redraw or clean up on true,
    // so a tool that was already off costs no repaint. The flag is cleared by a callable because
    // each tool has its own setter, and it is cleared before the redraw, which reads it.
    auto off = [](bool on, auto clear, BarButton* b) {
        if (!on) return false;
        clear();
        b->setButtonState(0);
        return true;
    };
    for (Sweep s : sweepOf(by)) {
        switch (s) {
        case Sweep::Mask:
            ui->View_LBtnExpand_Mask->hide();
            // A mask switched off leaves no layer up.
            if (off(g.isSSLBtnSelected_Mask(), [&] { g.setIsSSLBtnSelected_Mask(false); }, ui->Button_Mask))
                update_SS_Mask_Display();
            break;
        case Sweep::Spotlight:
            // Option panels are hidden whether or not their tool is on. The spotlight and the mask
            // draw into the same layer, so switching one off here, before the click handler paints
            // the other, keeps the old picture from replacing the new one.
            ui->View_LBtnExpand_Highlight->hide();
            if (off(g.isSSLBtnSelected_Highlight(), [&] { g.setIsSSLBtnSelected_Highlight(false); }, ui->Button_Highlight))
                update_SS_Highlight_Display();
            break;
        case Sweep::Grid:
            ui->View_LBtnExpand_GridLines->hide();
            // A chosen pattern stays on under the other tools.
            if (g.nSSLBtnSelected_GridLines() == GridNone) {
                // Reached when no pattern is chosen. With Grid3x3 stored, for example, the flag
                // and the selected button stay as they are and just the panel closes.
                g.setIsSSLBtnSelected_GridLines(false);
                ui->Button_GridLines->setButtonState(0);
            }
            break;
        case Sweep::Select:
            if (off(g.isSSLBtnSelected_Select(), [&] { g.setIsSSLBtnSelected_Select(false); }, ui->Button_Select))
                deselecting_ShapeObj();
            break;
        case Sweep::Move: off(g.isSSLBtnSelected_Move(), [&] { g.setIsSSLBtnSelected_Move(false); }, ui->Button_Move); break;
        case Sweep::Shape:
            ui->View_LBtnExpand_Shape->hide();
            off(g.isSSLBtnSelected_Shape(), [&] { g.setIsSSLBtnSelected_Shape(false); }, ui->Button_Shape);
            break;
        case Sweep::Pen:
            ui->View_LBtnExpand_Pen->hide();
            off(g.isSSLBtnSelected_Pen(), [&] { g.setIsSSLBtnSelected_Pen(false); }, ui->Button_Pen);
            break;
        case Sweep::Eraser:
            if (off(g.isSSLBtnSelected_Eraser(), [&] { g.setIsSSLBtnSelected_Eraser(false); }, ui->Button_Eraser))
                clearEraserMarksShown();
            break;
        case Sweep::LineOption:
            ui->View_LBtnExpand_LineOption->hide();
            off(g.isSSLBtnSelected_LineOption(), [&] { g.setIsSSLBtnSelected_LineOption(false); }, ui->Button_LineOption);
            break;
        }
    }
}

// Clears the marks on the records the two lists point to, so neither list has to be published
// again. Each view is repainted if clearEraserMarks reports true for its list.
void SplitScreenViewController::clearEraserMarksShown() {
    auto& g = gv();
    // The marks leave the screen, and the combined picture, with the eraser.
    if (clearEraserMarks(listItems(g.arrayMySSObjs()))) ui->View_MySSPaintObjs->update();
    if (clearEraserMarks(listItems(g.arrayMySSDisappearInkPenObjs()))) ui->View_MySSDisappearInkObjs->update();
}

// Decided by the stroke itself and removed by identity: the chosen pen or the
// stored slot may no longer name it.
StrokeGesture::Recogniser SplitScreenViewController::drawingGestures() {
    // Describes two stores to the recogniser, drawings and disappearing ink, each as a way to read
    // the list, write it back and repaint its view. The last function picks the ink store by the
    // record's own type. The lists are read when the lambdas run, so a recogniser sees their
    // contents at that time; the lambdas hold this and must not outlive the controller.
    return {{[] { return listItems(gv().arrayMySSObjs()); }, publishObjs, [this] { ui->View_MySSPaintObjs->update(); }},
            {[] { return listItems(gv().arrayMySSDisappearInkPenObjs()); }, publishInk,
             [this] { ui->View_MySSDisappearInkObjs->update(); }},
            [](const AnnotationObject& o) { return o.nObjType == AnnotationObjTypeCode::DisappearInk; }};
}

// Gives the gesture code access to the selection rectangle: read it, replace it, and repaint the
// shared view on which it is drawn.
StrokeGesture::SelectionBand SplitScreenViewController::selectionBand() {
    return {[] { return gv().mySSObj_SelectRect(); }, [](std::shared_ptr<MySSObj> b) { gv().setMySSObj_SelectRect(std::move(b)); },
            [this] { ui->View_MySSSharedView->update(); }};
}

// Ends the stroke held in mySSObj and lets the ink fade go on if endStroke answers true. It has to
// run while mySSObj still holds the stroke.
void SplitScreenViewController::endPenStroke() {
    if (drawingGestures().endStroke(gv().mySSObj())) resumeInkFade();
}

// Closes whatever the mouse was doing when a tool change cuts in. Each mouse-down flag is cleared
// first, so later mouse events do not continue the gesture.
void SplitScreenViewController::abandonGesture() {
    auto& g = gv();
    if (isMouseDown_Pen) {
        isMouseDown_Pen = false;
        endPenStroke();
    }
    if (isMouseDown_Shape) {
        isMouseDown_Shape = false;
        ui->View_MySSPaintObjs->update();
    }
    if (isMouseDown_Select) {
        isMouseDown_Select = false;
        // Dropped before the repaint is asked for, so the view finds no band to draw.
        g.setMySSObj_SelectRect(nullptr);
        ui->View_MySSSharedView->update();
    }
    // Last on purpose: endPenStroke above reads this slot, and clearing it earlier would leave the
    // stroke unfinished.
    g.setMySSObj(nullptr);
}

// ---- mask and spotlight

namespace {
// Loads a button's pictures from one base name by adding a suffix. Highlight and selected share
// the _Pressed picture, so three images serve four states.
void setToolImages(BarButton* b, const QString& base) {
    b->setNormalImage(namedImage(base + "_Normal"));
    b->setHoverImage(namedImage(base + "_Hover"));
    b->setHighlightImage(namedImage(base + "_Pressed"));
    b->setSelectedImage(namedImage(base + "_Pressed"));
}
}  // namespace

void SplitScreenViewController::Button_Mask_click() {
    auto& g = gv();
    // The tools locked while the mask is on. The mask button is left out because a second click on
    // it is what unlocks them.
    std::vector<BarButton*> others = {ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select, ui->Button_Move,
                                      ui->Button_Shape,     ui->Button_Pen,       ui->Button_Eraser, ui->Button_LineOption};
    // The button has already changed state when its action arrives, so any state but 3 (selected)
    // means that this click switched the mask off.
    if (ui->Button_Mask->buttonState() != 3) {
        ui->View_LBtnExpand_Mask->hide();
        g.setIsSSLBtnSelected_Mask(false);
        for (BarButton* b : others) b->setEnabled(true);
        ui->TextField_ColorOption1->show();
        ui->TextField_ColorOption2->show();
        for (BarButton* b : {ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll}) b->setEnabled(true);
        // Runs after the flag is cleared, since the method reads the flag to decide between
        // painting the mask and emptying the layer.
        update_SS_Mask_Display();
        return;
    }
    handOverTools(HandOverBy::Mask);
    // The box is made once and then kept, so a mask that is switched off and on again returns to
    // the place and size it had.
    if (!mySSMaskObj) {
        SysLog("< Initialize mySSMaskObj... >");
        mySSMaskObj = std::make_shared<MySSPaintObj>(makeOverlayBoxAtWholeCentre(g.nSSLBtnSelected_Mask(), areaW(), areaH()));
    } else {
        SysLog("< Already exist mySSMaskObj... >");
    }
    ui->View_LBtnExpand_Mask->show();
    ui->View_LBtnExpand_Mask->raise();
    g.setIsSSLBtnSelected_Mask(true);
    placeOptionPanel(ui->View_LBtnExpand_Mask, ui->Button_Mask, 0);
    const int64_t code = g.nSSLBtnSelected_Mask();
    // With a stored code that is not a mask kind, the two kind buttons and the layer are left
    // alone.
    if (isMaskCode(code)) {
        ui->Button_LBE_Mask->setButtonState(code == MaskBlack ? 3 : 0);
        ui->Button_LBE_MaskTransparent->setButtonState(code == MaskTransparent ? 3 : 0);
        update_SS_Mask_Display();
    }
    for (BarButton* b : others) b->setEnabled(false);
    ui->TextField_ColorOption1->hide();
    ui->TextField_ColorOption2->hide();
    for (BarButton* b : {ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll}) b->setEnabled(false);
}

void SplitScreenViewController::Button_Highlight_click() {
    auto& g = gv();
    std::vector<BarButton*> others = {ui->Button_Mask,  ui->Button_GridLines, ui->Button_Select, ui->Button_Move,
                                      ui->Button_Shape, ui->Button_Pen,       ui->Button_Eraser, ui->Button_LineOption};
    // As with the mask, the state is already the new one here: anything but 3 takes the spotlight
    // down and unlocks the other tools.
    if (ui->Button_Highlight->buttonState() != 3) {
        ui->View_LBtnExpand_Highlight->hide();
        g.setIsSSLBtnSelected_Highlight(false);
        for (BarButton* b : others) b->setEnabled(true);
        ui->TextField_ColorOption1->show();
        ui->TextField_ColorOption2->show();
        for (BarButton* b : {ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll}) b->setEnabled(true);
        update_SS_Highlight_Display();
        return;
    }
    // Switches the mask off and, with it, empties the layer that both overlays share before the
    // spotlight is painted below.
    handOverTools(HandOverBy::Spotlight);
    if (!mySSHighlightObj)
        mySSHighlightObj =
            std::make_shared<MySSPaintObj>(makeOverlayBoxAtWholeCentre(g.nSSLBtnSelected_Highlight(), areaW(), areaH()));
    ui->View_LBtnExpand_Highlight->show();
    ui->View_LBtnExpand_Highlight->raise();
    g.setIsSSLBtnSelected_Highlight(true);
    placeOptionPanel(ui->View_LBtnExpand_Highlight, ui->Button_Highlight, 0);
    const int64_t code = g.nSSLBtnSelected_Highlight();
    // The stored code is tested by shape and not compared with a single value, so any code that
    // counts as a circle or a rectangle marks the matching button.
    const bool circle = isCircleSpotlight(code), rect = isRectSpotlight(code);
    if (circle || rect) {
        ui->Button_LBE_Highlight_Circle->setButtonState(circle ? 3 : 0);
        ui->Button_LBE_Highlight_Rect->setButtonState(rect ? 3 : 0);
        update_SS_Highlight_Display();
    }
    for (BarButton* b : others) b->setEnabled(false);
    ui->TextField_ColorOption1->hide();
    ui->TextField_ColorOption2->hide();
    for (BarButton* b : {ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll}) b->setEnabled(false);
}

// Puts an option panel 2 points past the column's width, with its lower edge 5 points below that
// of the tool button, then lower by extraDrop. The button has to be a child of the column's
// document, as its geometry is read in that document's coordinates.
void SplitScreenViewController::placeOptionPanel(QWidget* panel, BarButton* toolButton, double extraDrop) {
    // y up in the root view: beside the column, level with the button.
    QScrollArea* column = ui->ScrollView_LSideFuncBtn;
    const double rootH = height();
    const Rect S = rootFrame(column);
    const Rect B = fromTopLeft(QRectF(toolButton->geometry()), ui->View_LSideFuncBtn->height());
    // How far the column is scrolled, y up: the visible rectangle's bottom in the document.
    const double scrolledY = ui->View_LSideFuncBtn->height() - column->verticalScrollBar()->value() - column->viewport()->height();
    // Example: in a document 440 high, scrolled to 0 with a viewport of 300, the visible part
    // begins at 440 - 0 - 300 = 140. With the column's lower edge at 100 and the button at 400,
    // the button appears at 100 + 400 - 140 = 360 and the panel starts at 355. The grid's extra
    // drop of 157 would make it 198.
    const Rect at = makeRect(S.size.width + 2, S.origin.y + B.origin.y - 5 - scrolledY - extraDrop, panel->width(),
                             panel->height());
    panel->setGeometry(toTopLeft(at, rootH).toRect());
    panel->raise();
}

void SplitScreenViewController::Button_LBE_Mask_click() {
    chooseOverlayKind(ui->Button_LBE_Mask, ui->Button_LBE_MaskTransparent, true, MaskBlack);
}

void SplitScreenViewController::Button_LBE_MaskTransparent_click() {
    chooseOverlayKind(ui->Button_LBE_MaskTransparent, ui->Button_LBE_Mask, true, MaskTransparent);
}

void SplitScreenViewController::Button_LBE_HighlightCircle_click() {
    chooseOverlayKind(ui->Button_LBE_Highlight_Circle, ui->Button_LBE_Highlight_Rect, false, SpotlightCircleTransparent);
}

void SplitScreenViewController::Button_LBE_HighlightRect_click() {
    chooseOverlayKind(ui->Button_LBE_Highlight_Rect, ui->Button_LBE_Highlight_Circle, false, SpotlightRectTransparent);
}

// Shared by the two mask kinds and the two spotlight kinds. The caller passes the clicked button,
// its counterpart, which overlay it belongs to and the code to store; the tool button's pictures
// and the layer then follow the new kind.
void SplitScreenViewController::chooseOverlayKind(BarButton* chosen, BarButton* other, bool mask, int64_t code) {
    // A click on the kind already chosen toggles its button off. It is set back to selected and
    // nothing is repainted, so one of the two kinds stays marked.
    if (chosen->buttonState() != 3) {
        chosen->setButtonState(3);  // the chosen kind stays chosen
        return;
    }
    other->setButtonState(0);
    BarButton* tool = mask ? ui->Button_Mask : ui->Button_Highlight;
    if (mask) gv().setNSSLBtnSelected_Mask(code);
    else gv().setNSSLBtnSelected_Highlight(code);
    // The pictures are set before the state passes through 0 and back to 3, so the button ends up
    // selected with those of the new kind.
    setToolImages(tool, mask ? maskImageName(code) : spotlightImageName(code));
    tool->setButtonState(0);
    tool->setButtonState(3);
    if (mask) update_SS_Mask_Display();
    else update_SS_Highlight_Display();
}

void SplitScreenViewController::setLayerPicture(const cv::Mat& layer, QImage& picture, QWidget* view) {
    // Straight alpha, read in memory order as red, green, blue, alpha; a new
    // picture replaces the old one whole (pane 1's render queue reads it).
    picture = pictureOfLayer(layer);
    // If the view is null or not a label, the cast gives null and the picture is still renewed for
    // its other readers.
    if (auto* label = qobject_cast<QLabel*>(view)) label->setPixmap(QPixmap::fromImage(picture));
}

// Moves the overlay's buttons and scale handle to the box and brings them to the front; it does
// not show or hide them. Both update methods call it after overlayDeriveFields, so the box is up
// to date.
void SplitScreenViewController::placeAdjustControls(const MySSPaintObj& box) {
    const AdjustControlsPlacement at = placeAdjustControlsAtBottomRight(box);
    const double rootH = height();
    auto place = [&](QWidget* w, const Rect& r) {
        w->setGeometry(toTopLeft(r, rootH).toRect());
        w->raise();
    };
    place(ui->Button_MH_AdjCancel, at.cancel);
    place(ui->ImageView_MH_AdjScale, at.scaleHandle);
    // The black and transparent buttons get the same rectangle, because the update methods show
    // one of them at a time.
    place(ui->Button_MH_AdjBlack, at.blackTransparent);
    place(ui->Button_MH_AdjTransparent, at.blackTransparent);
}

// Brings the mask's box, layer and adjust controls in line with the stored flag and code. It is
// called for switching off as well as on, so callers set the state first and then call it.
void SplitScreenViewController::update_SS_Mask_Display() {
    auto& g = gv();
    const int W = areaW(), H = areaH();
    const bool on = g.isSSLBtnSelected_Mask();
    const int64_t code = g.nSSLBtnSelected_Mask();
    // A mask turned on by another way than its button gets the first box.
    if (on && !mySSMaskObj) mySSMaskObj = std::make_shared<MySSPaintObj>(makeOverlayBoxAtWholeCentre(code, W, H));
    if (mySSMaskObj) {
        MySSPaintObj& box = *mySSMaskObj;
        // The mask follows a resize of the area since the last one.
        const double w = g.fViewWidth(), h = g.fViewHeight(), wb = g.fViewWidth_bak(), hb = g.fViewHeight_bak();
        // Example: a view going from 1000 x 800 to 1500 x 800 scales the box by 1.5 across and 1
        // down. Backup sizes of zero are skipped, as they would divide by zero. The backup sizes
        // are not changed here, so they must be brought up to the new size before the next call,
        // or the box is scaled once more.
        if ((w != wb || h != hb) && wb > 0 && hb > 0) overlayScaleBy(box, float(w) / float(wb), float(h) / float(hb));
        // The size is limited first, then the box is fitted into the area, and the dependent
        // fields are derived last, so that they describe the box as it is finally drawn.
        overlayLimitExtents(box, W, H);
        overlayFit(box, W, H);
        box.nClipViewW = W;
        box.nClipViewH = H;
        overlayDeriveFields(box, H);
    }
    // Painted in the off state too, so that the new layer replaces the old mask. Without a box an
    // empty one stands in, and the flag passed beside it is then false.
    const OverlayLayer l = paintMaskLayer(mySSMaskObj ? *mySSMaskObj : MySSPaintObj{}, on && mySSMaskObj, code, W, H);
    matSSMaskHighlightLayer = l.mat;
    // Three cases: on with controls wanted places and shows them; off hides all four; on without
    // controls wanted leaves them as they were.
    if (on && mySSMaskObj && l.controls == AdjustControls::Show) {
        placeAdjustControls(*mySSMaskObj);
        ui->Button_MH_AdjCancel->show();
        ui->ImageView_MH_AdjScale->show();
        ui->Button_MH_AdjTransparent->setVisible(!l.showBlack);
        ui->Button_MH_AdjBlack->setVisible(l.showBlack);
    } else if (!on) {
        for (QWidget* w : {static_cast<QWidget*>(ui->Button_MH_AdjBlack), static_cast<QWidget*>(ui->Button_MH_AdjTransparent),
                           static_cast<QWidget*>(ui->Button_MH_AdjCancel), static_cast<QWidget*>(ui->ImageView_MH_AdjScale)})
            w->hide();
    }
    setLayerPicture(matSSMaskHighlightLayer, nsImage_SS_MaskHighlight, ui->ImageView_SS_MaskHighlight);
}

// The spotlight's counterpart of update_SS_Mask_Display. It writes the same layer, picture and
// view, so whichever of the two ran last decides what is on screen.
void SplitScreenViewController::update_SS_Highlight_Display() {
    auto& g = gv();
    const int W = areaW(), H = areaH();
    const bool on = g.isSSLBtnSelected_Highlight();
    const int64_t code = g.nSSLBtnSelected_Highlight();
    if (on && !mySSHighlightObj) mySSHighlightObj = std::make_shared<MySSPaintObj>(makeOverlayBoxAtWholeCentre(code, W, H));
    if (mySSHighlightObj) {
        // The spotlight keeps its box at a resize; it is only held inside.
        MySSPaintObj& box = *mySSHighlightObj;
        overlayLimitExtents(box, W, H);
        overlayFit(box, W, H);
        box.nClipViewW = W;
        box.nClipViewH = H;
        overlayDeriveFields(box, H);
    }
    const OverlayLayer l =
        paintSpotlightLayer(mySSHighlightObj ? *mySSHighlightObj : MySSPaintObj{}, on && mySSHighlightObj, code, W, H);
    // Replaces whatever the mask had painted here, which is why the hand-over switches one overlay
    // off before the other is drawn.
    matSSMaskHighlightLayer = l.mat;
    if (on && mySSHighlightObj && l.controls == AdjustControls::Show) {
        placeAdjustControls(*mySSHighlightObj);
        ui->Button_MH_AdjCancel->show();
        ui->ImageView_MH_AdjScale->show();
        ui->Button_MH_AdjBlack->setVisible(l.showBlack);
        ui->Button_MH_AdjTransparent->setVisible(!l.showBlack);
    } else if (!on && !g.isSSLBtnSelected_Mask()) {
        // The four controls also serve the mask, so a spotlight going off hides them provided the
        // mask is off too.
        for (QWidget* w : {static_cast<QWidget*>(ui->Button_MH_AdjBlack), static_cast<QWidget*>(ui->Button_MH_AdjTransparent),
                           static_cast<QWidget*>(ui->Button_MH_AdjCancel), static_cast<QWidget*>(ui->ImageView_MH_AdjScale)})
            w->hide();
    }
    setLayerPicture(matSSMaskHighlightLayer, nsImage_SS_MaskHighlight, ui->ImageView_SS_MaskHighlight);
}

// ---- grid lines

void SplitScreenViewController::Button_GridLines_click() {
    auto& g = gv();
    // Unlike the mask and the spotlight, the grid locks no other tool, in keeping with a pattern
    // that stays visible under them. Switching it off leaves the chosen pattern stored for the
    // next time.
    if (ui->Button_GridLines->buttonState() != 3) {
        ui->View_LBtnExpand_GridLines->hide();
        g.setIsSSLBtnSelected_GridLines(false);
        update_SS_GridLines_Display();
        return;
    }
    handOverTools(HandOverBy::GridLines);
    ui->View_LBtnExpand_GridLines->show();
    ui->View_LBtnExpand_GridLines->raise();
    g.setIsSSLBtnSelected_GridLines(true);
    placeOptionPanel(ui->View_LBtnExpand_GridLines, ui->Button_GridLines, kGridPanelDrop);
    // The marks are rebuilt from the stored code each time the panel opens, so the row with that
    // code is selected and the rest are normal.
    for (const GridOption& o : kGridOptions)
        (ui.get()->*o.button)->setButtonState(o.code == g.nSSLBtnSelected_GridLines() ? 3 : 0);
    update_SS_GridLines_Display();
}

void SplitScreenViewController::Button_LBE_GridLines_click(int64_t code) {
    // Looks up the button for the code. A code without a row in the table leaves this null, and
    // the click changes nothing.
    BarButton* self = nullptr;
    for (const GridOption& o : kGridOptions)
        if (o.code == code) self = ui.get()->*o.button;
    if (!self) return;
    // A second click on the current pattern would unmark it, so the mark is restored and the grid
    // is left as painted.
    if (self->buttonState() != 3) {
        self->setButtonState(3);
        return;
    }
    for (const GridOption& o : kGridOptions)
        if (o.code != code) (ui.get()->*o.button)->setButtonState(0);
    // Changes the pattern but not the tool's flag. Once GridNone is stored, the next hand-over to
    // another tool also switches the grid tool off.
    gv().setNSSLBtnSelected_GridLines(code);
    update_SS_GridLines_Display();
}

void SplitScreenViewController::update_SS_GridLines_Display() {
    auto& g = gv();
    // The grid is sized by splitAreaSize(), cut to whole points, and not by the view size in the
    // global state that the mask and spotlight use.
    const QSizeF area = splitAreaSize();
    matSSGridLinesLayer = paintGridLayer(g.isSSLBtnSelected_GridLines(), g.nSSLBtnSelected_GridLines(),
                                         int(std::trunc(area.width())), int(std::trunc(area.height())));
    setLayerPicture(matSSGridLinesLayer, nsImage_SS_GridLines, ui->ImageView_SS_GridLines);
}

// ---- records at a resize

void SplitScreenViewController::func_UpdateContent_MySSObjs_withViewWidthHeight(int32_t width, int32_t height) {
    // Rescales the records in place, so the lists need no publishing; repainting is not asked for
    // here.
    auto& g = gv();
    // A record made before its view had a size takes the new size as it stands.
    for (const auto& o : listItems(g.arrayMySSObjs()))
        if (o) rescaleToViewSize(*o, width, height);
    const AnnotationList ink = listItems(g.arrayMySSDisappearInkPenObjs());
    // Leaves before the pause, so with no ink the state of the fade is not touched.
    if (ink.empty()) return;
    pauseInkFade();
    for (const auto& o : ink)
        if (o) rescaleToViewSize(*o, width, height);
    resumeInkFade();
}

// ---- ink fade

void SplitScreenViewController::pauseInkFade() { isDisappearInkObjs_UpdateDataDone.pause(); }

// Counterpart of pauseInkFade. The timer step works while fading() holds, so records edited
// between the two calls are not changed by a fade step at the same time. A method that pauses must
// therefore resume on each way out.
void SplitScreenViewController::resumeInkFade() { isDisappearInkObjs_UpdateDataDone.resume(); }

// One tick of the fade. While an alert holds the fade it does nothing, so strokes neither lose
// strength nor disappear.
void SplitScreenViewController::timer_SSProcessing_DisappearInkDisplay() {
    if (inkFadeHeldByAlert()) return;
    // A function and not a stored value, because the state is asked for again after the fade step
    // below.
    auto fading = [this] { return isDisappearInkObjs_UpdateDataDone.fading(); };
    if (fading() && listCount(gv().arrayMySSDisappearInkPenObjs()) > 0) func_SSUpdateDraw_DisappearInkObjs();
    // The count is read afresh, since the step above may have removed the last stroke. In that
    // case the same tick goes from one stroke to none, asks for a final repaint and puts the fade
    // to rest.
    if (fading() && listCount(gv().arrayMySSDisappearInkPenObjs()) == 0) {
        ui->View_MySSDisappearInkObjs->update();
        isDisappearInkObjs_UpdateDataDone.rest();
    }
}

void SplitScreenViewController::func_SSUpdateDraw_DisappearInkObjs() {
    const AnnotationList ink = listItems(gv().arrayMySSDisappearInkPenObjs());
    if (ink.empty()) return;
    // While the pen is down, the stroke being drawn is passed along by itself, so fadeDisappearInk
    // can tell it from finished ones; otherwise it gets null. The shared pointer keeps the record
    // alive during the call.
    const auto drawing = isMouseDown_Pen ? gv().mySSObj() : nullptr;
    const AnnotationList kept = fadeDisappearInk(ink, drawing.get());
    // update() just schedules a paint, so the view draws after this method has published the
    // remaining strokes.
    ui->View_MySSDisappearInkObjs->update();
    publishInk(kept);
}

// ---- selection

void SplitScreenViewController::func_SearchSelectRect_MySSObjs() {
    // Selects what the current band encloses and remembers whether anything was found;
    // deselecting_ShapeObj uses that answer to skip its work. The fade state is handed over
    // because ink strokes are searched as well.
    isSelectedPaintObj = drawingGestures().selectEnclosed(selectionBand().box(), isDisappearInkObjs_UpdateDataDone);
}

void SplitScreenViewController::deselecting_ShapeObj() {
    if (!isSelectedPaintObj) return;
    auto& g = gv();
    if (deselectObjects(listItems(g.arrayMySSObjs()))) ui->View_MySSPaintObjs->update();
    const AnnotationList ink = listItems(g.arrayMySSDisappearInkPenObjs());
    if (!ink.empty()) {
        // Deselecting writes to the ink records, so the fade is held for as long as that takes.
        pauseInkFade();
        if (deselectObjects(ink)) ui->View_MySSDisappearInkObjs->update();
        resumeInkFade();
    }
}

// Records, for each selected drawing, how far the point p lies from each of its corners. Ink
// strokes are not covered, as just the drawing list is read.
void SplitScreenViewController::func_CalcOffset_SelectedObj_Move(Point p) {
    for (const auto& o : listItems(gv().arrayMySSObjs())) {
        if (!o || !o->isObjSelected) continue;
        const AnnotationKind kind = kindOfObjType(o->nObjType);
        // Pen strokes are measured from the four corners of their bounding box, other kinds from
        // their own apex points.
        const Point pts[4] = {isPenKind(kind) ? o->pt_BB1 : o->pt_Apex1, isPenKind(kind) ? o->pt_BB2 : o->pt_Apex2,
                              isPenKind(kind) ? o->pt_BB3 : o->pt_Apex3, isPenKind(kind) ? o->pt_BB4 : o->pt_Apex4};
        // Kinds with fewer than four handles have just those offsets written; the rest keep their
        // old values. Four is the limit of the arrays here. For p = (120.5, 80) and a corner at
        // (100, 50) the stored offsets are 20 and 30.
        const int count = isPenKind(kind) ? 4 : handleCount(kind);
        int32_t* offs[4][2] = {{&o->nOffset_Apex1_x, &o->nOffset_Apex1_y}, {&o->nOffset_Apex2_x, &o->nOffset_Apex2_y},
                               {&o->nOffset_Apex3_x, &o->nOffset_Apex3_y}, {&o->nOffset_Apex4_x, &o->nOffset_Apex4_y}};
        for (int k = 0; k < count; ++k) {
            *offs[k][0] = int32_t(std::trunc(p.x - pts[k].x));
            *offs[k][1] = int32_t(std::trunc(p.y - pts[k].y));
        }
    }
}

void SplitScreenViewController::func_Draw_SelectedObj_Move(Point p) {
    auto& g = gv();
    // Held before the entries are collected, because they include ink strokes that a fade step
    // could otherwise change during the move.
    pauseInkFade();
    const auto entries = selectedMoveEntries(listItems(g.arrayMySSObjs()), listItems(g.arrayMySSDisappearInkPenObjs()));
    // Each position is cut to whole points before subtracting, so the steps of a long drag add up
    // without drift: from 10.6 to 12.4 gives 12 - 10 = 2, where cutting the difference of 1.8
    // would give 1. location_backup is not advanced here; the caller has to do that between moves.
    const int dx = int(std::trunc(p.x) - std::trunc(location_backup.x));
    const int dy = int(std::trunc(p.y) - std::trunc(location_backup.y));
    const MoveResult r = moveSelectedObjects(entries, dx, dy, rect_MySSPaintObjsView, rect_MySSDisappearInkObjsView);
    if (r.movedObjects) ui->View_MySSPaintObjs->update();
    if (r.movedInk) ui->View_MySSDisappearInkObjs->update();
    resumeInkFade();
}

// Scales within the drawing list; ink strokes are not passed in, so the fade needs no pause.
void SplitScreenViewController::func_Draw_SelectedObj_Scale(Point p) {
    const AnnotationList objs = listItems(gv().arrayMySSObjs());
    if (objs.empty()) return;
    scaleSelectedObject(objs, p);
    ui->View_MySSPaintObjs->update();
}

// ---- the snapshot's annotation picture

QImage SplitScreenViewController::func_Generate_MySSObjsOutput_toImage() {
    auto& g = gv();
    // Both lists copied here on the main thread, with the fade held, so no
    // fade step edits them while the snapshot reads.
    pauseInkFade();
    // The copy holds pointers to the same records, not duplicates, so the fade has to stay held
    // until the painting below is done. Ink strokes are appended after the drawings.
    AnnotationList out = listItems(g.arrayMySSObjs());
    for (const auto& o : listItems(g.arrayMySSDisappearInkPenObjs())) out.push_back(o);
    g.setArrayMySSObjsOutput(makeList<MySSObj>(out));
    // Negative sizes become 0, and a QImage with a zero side is a null image. It is returned
    // unpainted, as a QPainter cannot draw on it, and the resume below is still reached.
    QImage pic(std::max(0, int(nWidth_MySSPaintObjsView)), std::max(0, int(nHeight_MySSPaintObjsView)),
               QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::transparent);
    if (!pic.isNull()) {
        QPainter p(&pic);
        paintAnnotationObjects(p, pic.height(), out, snapshotOptions());
    }
    resumeInkFade();
    return pic;
}
