// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing half of the bottom bar: Select, Shape, Pen, thickness, Text,
// colour, Eraser and Clear All, their pop-up panels, the font and colour
// panels, and applying a new thickness or colour to the selected objects.

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/ToolPanel.h"
#include "app/MyWBPageObjs.h"
#include "platform/Alerts.h"
#include "platform/Geometry.h"
#include "platform/Localized.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// The highlighter draws at this opacity (single precision), the smooth pen opaque.
constexpr float kHighlighterAlpha = 0.6f;

// The font and colour panels float beside the whiteboard window, where they
// take no click meant for the page: right of it where the screen has room,
// else left of it, else at the screen's right edge. The font panel lines up
// with the window's top, the colour panel with its bottom, so both fit.
enum class PanelEdge { Top, Bottom };

// Works on frame geometry, so title bars and borders count. On a screen spanning x 0 to 1919 with
// the window from 400 to 1399, a panel 500 wide would end at 1399 + 8 + 500 = 1907, so it fits and
// goes to x = 1408. One 600 wide would end at 2007 on the right and start at -208 on the left, so
// it goes to 1320, over the window but wholly on the screen.
void placeBesideWindow(QWidget* panel, const QWidget* window, PanelEdge edge) {
    constexpr int kGap = 8;
    const QRect w = window->frameGeometry();
    const QScreen* screen = window->screen();
    // Without a screen the window's own frame stands in for the room; neither side fits then, and
    // the panel ends flush with the window's right edge.
    const QRect room = screen ? screen->availableGeometry() : w;
    const QSize size = panel->frameGeometry().size();
    // QRect::right() is the last pixel inside, one less than left + width, hence the + 1 here.
    // This x is the fallback, kept when neither test below replaces it.
    int x = room.right() + 1 - size.width();
    if (w.right() + kGap + size.width() <= room.right())
        x = w.right() + 1 + kGap;
    else if (w.left() - kGap - size.width() >= room.left())
        x = w.left() - kGap - size.width();
    const int y = edge == PanelEdge::Top ? w.top() : w.bottom() + 1 - size.height();
    // std::clamp needs an upper bound that is not below the lower one. A panel taller than the
    // room would break that, so the bound is raised to room.top() and the panel's top stays on the
    // screen.
    const int lowest = std::max(room.top(), room.bottom() + 1 - size.height());
    panel->move(x, std::clamp(y, room.top(), lowest));
}

// The table's order defines the shape code: 0 is RectLine, 9 is DoubleArrow. A code outside 0 to 9
// gives nullptr, so a caller that uses the result directly has to stay within the range.
BarButton* shapeButton(Ui::WhiteBoardViewController* ui, int64_t code) {
    BarButton* b[] = {ui->Button_BSideExpand_RectLine,    ui->Button_BSideExpand_Rect,
                      ui->Button_BSideExpand_RoundLine,   ui->Button_BSideExpand_Round,
                      ui->Button_BSideExpand_TriangleLine, ui->Button_BSideExpand_Triangle,
                      ui->Button_BSideExpand_Line,        ui->Button_BSideExpand_DottedLine,
                      ui->Button_BSideExpand_SingleArrow, ui->Button_BSideExpand_DoubleArrow};
    return code >= 0 && code < 10 ? b[code] : nullptr;
}

// The order here has to agree with the WBPenToolCode values, since Button_PenChoice_click compares
// the same codes with them.
BarButton* penButton(Ui::WhiteBoardViewController* ui, int64_t code) {
    BarButton* b[] = {ui->Button_BSideExpand_SmoothPen, ui->Button_BSideExpand_HighlighterPen,
                      ui->Button_BSideExpand_DisappearInk};
    return code >= 0 && code < 3 ? b[code] : nullptr;
}

// All four channels are written as integers from 0 to 255, alpha too, so the highlighter's opacity
// of 0.6 appears as 153.
void setSwatch(QLabel* swatch, const QColor& c) {
    swatch->setStyleSheet(QString("QLabel { background-color: rgba(%1, %2, %3, %4); border: 1px solid white; }")
                              .arg(c.red())
                              .arg(c.green())
                              .arg(c.blue())
                              .arg(c.alpha()));
}
}  // namespace

// Keeps colorWell_ and the two swatches alike. The page's objects are left alone: changedColor
// recolours them after calling this, while a pen choice calls this by itself.
void WhiteBoardViewController::setDrawingColor(const QColor& c) {
    colorWell_ = c;
    setSwatch(ui->TextField_ColorOption1, c);
    setSwatch(ui->TextField_ColorOption2, c);
}

// The fixed hand-over when a tool is switched on; `steps` names the steps
// of its row ("abcefghij" for Select).
void WhiteBoardViewController::toolHandOver(const char* steps) {
    // Steps run in the order of the string, and a letter left out spares that tool: Shape's row
    // "abcdfghij" lacks e, its own step. Letters outside a to j do nothing.
    auto& g = gv();
    for (const char* s = steps; *s; ++s) {
        switch (*s) {
        case 'a':
            // Here and in steps b, e, f, g and j the panel is hidden whatever the flag says,
            // because the two are independent: choosing a shape closes the panel while the Shape
            // tool stays on. Button state and flag are reset together, so that they agree.
            ui->View_BSideExpand_BGColor->hide();
            if (g.isWB_BSideSelected_AddPage()) {
                ui->Button_AddPage->setButtonState(0);
                g.setIsWB_BSideSelected_AddPage(false);
            }
            break;
        case 'b':
            ui->View_BSideExpand_WhiteboardPaint->hide();
            if (g.isWB_BSideSelected_WhiteboardPaint()) {
                ui->Button_WhiteboardPaint->setButtonState(0);
                g.setIsWB_BSideSelected_WhiteboardPaint(false);
            }
            break;
        // Switches no tool off; it only sets anew whether the button can be used, which it cannot
        // in full-screen mode.
        case 'c': ui->Button_WhiteboardPaint->setEnabled(!isFullScreenMode); break;
        case 'd':
            // Leaving Select also drops the selection, so that a later thickness or colour change
            // does not reach objects picked earlier. Rows that should keep the selection leave out
            // d.
            if (g.isWB_BSideSelected_Select()) {
                ui->Button_Select->setButtonState(0);
                g.setIsWB_BSideSelected_Select(false);
                deselectObjs_withUpdateDisplay();
            }
            break;
        case 'e':
            ui->View_BSideExpand_Shapes->hide();
            if (g.isWB_BSideSelected_Shapes()) {
                ui->Button_Shape->setButtonState(0);
                g.setIsWB_BSideSelected_Shapes(false);
            }
            break;
        case 'f':
            ui->View_BSideExpand_Pen->hide();
            if (g.isWB_BSideSelected_Pen()) {
                ui->Button_Pen->setButtonState(0);
                g.setIsWB_BSideSelected_Pen(false);
            }
            break;
        case 'g':
            ui->View_BSideExpand_LineOption->hide();
            if (g.isWB_BSideSelected_Thickness()) {
                ui->Button_LineOption->setButtonState(0);
                g.setIsWB_BSideSelected_Thickness(false);
            }
            break;
        case 'h':
            if (g.isWB_BSideSelected_Text()) {
                // The panel is made at the first use of Text, so the pointer can be null. It is
                // hidden rather than deleted, which keeps its position and its connection.
                if (fontPanel_) fontPanel_->hide();
                ui->Button_Text->setButtonState(0);
                g.setIsWB_BSideSelected_Text(false);
            }
            break;
        case 'i':
            if (g.isWB_BSideSelected_Color()) {
                if (colorPanel_) colorPanel_->hide();
                ui->Button_ColorOption->setButtonState(0);
                g.setIsWB_BSideSelected_Color(false);
            }
            break;
        case 'j':
            ui->View_BSideExpand_Eraser->hide();
            if (g.isWB_BSideSelected_Eraser()) {
                ui->Button_Eraser->setButtonState(0);
                g.setIsWB_BSideSelected_Eraser(false);
            }
            break;
        default: break;
        }
    }
}

// As in the other tool handlers, the button's state is taken as the new one: 3 means switched on,
// anything else switched off. The hand-over runs before the flag is set.
void WhiteBoardViewController::Button_Select_click(BarButton* b) {
    auto& g = gv();
    endTextEditing();  // a tool change ends the editing of a text
    if (b->buttonState() == 3) {
        toolHandOver("abcefghij");
        g.setIsWB_BSideSelected_Select(true);
    } else {
        deselectObjs_withUpdateDisplay();
        g.setIsWB_BSideSelected_Select(false);
    }
    isMouseDown_Select = false;
}

void WhiteBoardViewController::Button_Shape_click(BarButton* b) {
    auto& g = gv();
    endTextEditing();
    // switchToolPanel gets the panel and four callbacks: hand-over, flag, placing, and refreshing
    // the choice buttons. The placing and refreshing are passed as callbacks so that it can run
    // them when the panel opens.
    switchToolPanel(b->buttonState() == 3,
                    {ui->View_BSideExpand_Shapes, [this] { toolHandOver("abcdfghij"); },
                     [](bool on) { gv().setIsWB_BSideSelected_Shapes(on); },
                     [this] { placeBSidePanel(ui->View_BSideExpand_Shapes, ui->Button_Shape); },
                     [this] { update_BSideExpand_Shapes_UI(); }});
    // The press flag and the shared current object are cleared on switching on and off alike, so
    // nothing begun before the click carries over.
    isMouseDown_Shape = false;
    g.setMyWBObj(nullptr);
}

// Makes the buttons act as a radio group. With 4 chosen, a click on 2 stores 2, and the refresh
// sets button 2 to state 3 and button 4 to 0. A click on 4 itself has just turned it off, so it is
// put back to 3 and the stored code stays. The panel closes either way.
void WhiteBoardViewController::Button_ShapeChoice_click(BarButton* b, int64_t code) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        g.setNWB_BSideSelected_Shape(code);
        update_BSideExpand_Shapes_UI();
    } else {
        b->setButtonState(3);  // the chosen shape stays chosen
    }
    ui->View_BSideExpand_Shapes->hide();
    isMouseDown_Shape = false;
    g.setMyWBObj(nullptr);
}

void WhiteBoardViewController::update_BSideExpand_Shapes_UI() {
    const int64_t chosen = gv().nWB_BSideSelected_Shape();
    // The bound must match shapeButton's table, as the returned pointer is used unchecked. A
    // stored code outside the range would leave all ten buttons off.
    for (int64_t code = 0; code < 10; ++code) shapeButton(ui.get(), code)->setButtonState(code == chosen ? 3 : 0);
}

void WhiteBoardViewController::Button_Pen_click(BarButton* b) {
    auto& g = gv();
    endTextEditing();
    switchToolPanel(b->buttonState() == 3,
                    {ui->View_BSideExpand_Pen, [this] { toolHandOver("abcdeghij"); },
                     [](bool on) { gv().setIsWB_BSideSelected_Pen(on); },
                     [this] { placeBSidePanel(ui->View_BSideExpand_Pen, ui->Button_Pen); },
                     [this] { update_BSideExpand_Pen_UI(); }});
    isMouseDown_Pen = false;
    g.setMyWBObj(nullptr);
}

// Works as the shape choice does, with two differences: newly choosing the disappearing ink leaves
// the panel open, and the other two pens also set the drawing colour's opacity.
void WhiteBoardViewController::Button_PenChoice_click(BarButton* b, int64_t code) {
    auto& g = gv();
    const bool chosenNow = b->buttonState() == 3;
    if (code == WBPenToolCode_DisappearInk) {
        if (chosenNow) {
            g.setNWB_BSideSelected_Pen(code);
            update_BSideExpand_Pen_UI();  // the panel stays open for the fading time
        } else {
            b->setButtonState(3);
            ui->View_BSideExpand_Pen->hide();
        }
    } else {
        if (chosenNow) {
            g.setNWB_BSideSelected_Pen(code);
            update_BSideExpand_Pen_UI();
        } else {
            b->setButtonState(3);
        }
        ui->View_BSideExpand_Pen->hide();
        // Only the opacity is replaced; hue and brightness stay. This runs on a repeated click
        // too, so an opacity picked in the colour panel gives way to 0.6 or 1. The ink branch does
        // not touch it: ink chosen after the highlighter keeps 0.6.
        QColor c = colorWell_;
        c.setAlphaF(code == WBPenToolCode_HighlighterPen ? kHighlighterAlpha : 1.0f);
        setDrawingColor(c);
    }
    isMouseDown_Pen = false;
    g.setMyWBObj(nullptr);
}

void WhiteBoardViewController::update_BSideExpand_Pen_UI() {
    const int64_t chosen = gv().nWB_BSideSelected_Pen();
    for (int64_t code = 0; code < 3; ++code) penButton(ui.get(), code)->setButtonState(code == chosen ? 3 : 0);
    // The fading-time list has a meaning for the ink alone, so it can be used only while that pen
    // is chosen.
    ui->PopUpButton_BSideExpand_DisappearInk->setEnabled(chosen == WBPenToolCode_DisappearInk);
}

void WhiteBoardViewController::PopUpButton_BSideExpand_DisappearInk_click(int row) {
    auto& g = gv();
    // Picking the current row again writes nothing, but the panel still closes.
    if (row != g.nWB_BSideSelected_DisappearInk()) g.setNWB_BSideSelected_DisappearInk(row);
    ui->View_BSideExpand_Pen->hide();
}

void WhiteBoardViewController::Button_LineOption_click(BarButton* b) {
    // The row "abchij" leaves out d, e, f and g: Select, Shape or Pen stays on while the thickness
    // is set, and the selection survives for valueChanged_BSideExpand_LineOption to work on. There
    // are no choice buttons, hence the empty last callback.
    switchToolPanel(b->buttonState() == 3,
                    {ui->View_BSideExpand_LineOption, [this] { toolHandOver("abchij"); },
                     [](bool on) { gv().setIsWB_BSideSelected_Thickness(on); },
                     [this] { placeBSidePanel(ui->View_BSideExpand_LineOption, ui->Button_LineOption); }, {}});
}

void WhiteBoardViewController::valueChanged_BSideExpand_LineOption(int v) {
    auto& g = gv();
    ui->TextField_BSideExpand_LineOption->setText(QString::number(v));
    // Stored before the early return below, so the value counts even when nothing is selected or
    // no page is shown.
    g.setNWB_BSideSelected_Thickness(v);
    const auto selection = listItems(g.arrayWBSelectObjs());
    const auto page = shownWBPage();
    if (selection.empty() || !page) return;
    // A selected item names its page object by index, and the new thickness goes to that page
    // object. Indices outside the page's list are skipped: with three objects, -1 and 3 change
    // nothing.
    for (const auto& s : selection)
        if (s->indexOfWBObjs >= 0 && size_t(s->indexOfWBObjs) < page->arrayWBObjs.size())
            page->arrayWBObjs[size_t(s->indexOfWBObjs)]->nObjThickness = v;
    ui->View_PaintPageObjs->update();
    refreshShownPage();
}

void WhiteBoardViewController::Button_Text_click(BarButton* b) {
    auto& g = gv();
    endTextEditing();
    if (b->buttonState() == 3) {
        toolHandOver("abcdefgij");
        // Noted before the panel is made, because fontPanel_ is already set by the time the
        // placing below depends on it.
        const bool fresh = !fontPanel_;
        if (!fontPanel_) {
            // One font panel, kept: it stays open beside the window while the user writes
            // (where the user moves it, it stays).
            fontPanel_ = new QFontDialog(defaultFont, this);
            fontPanel_->setObjectName("fontPanel");
            // Without OK and Cancel there is nothing to confirm: each font picked reaches
            // changeFont at once through the signal.
            fontPanel_->setOption(QFontDialog::NoButtons);
            fontPanel_->setModal(false);
            connect(fontPanel_, &QFontDialog::currentFontChanged, this, [this](const QFont& f) { changeFont(f); });
        }
        // changeFont prefers the colour panel's colour to colorWell_, and a pen choice changes
        // colorWell_ alone, so the two are brought together before writing starts.
        if (colorPanel_) colorPanel_->setCurrentColor(colorWell_);
        fontPanel_->show();
        if (fresh) placeBesideWindow(fontPanel_, window(), PanelEdge::Top);  // at its shown size
        fontPanel_->raise();
        fontPanel_->activateWindow();
        g.setIsWB_BSideSelected_Text(true);
    } else {
        if (fontPanel_) fontPanel_->hide();
        g.setIsWB_BSideSelected_Text(false);
    }
}

void WhiteBoardViewController::changeFont(const QFont& chosen) {
    const auto page = shownWBPage();
    std::shared_ptr<MyWBObj> target;
    if (page)
        for (const auto& o : page->arrayWBObjs)
            if (o && isTextFieldInFocus(qobject_cast<QLineEdit*>(o->textFieldObj.data()))) {
                target = o;
                break;
            }
    // Kept even when no text is being written, so the choice is not lost; only the steps after the
    // return need a field in focus.
    defaultFont = chosen;
    if (!target) return;
    auto* field = qobject_cast<QLineEdit*>(target->textFieldObj.data());
    setTextFieldColour(field, colorPanel_ ? colorPanel_->currentColor() : colorWell_);
    field->setFont(chosen);
    // Comes after setFont, since the room a text needs depends on its font.
    fitTextField(*target);
    refreshShownPage();
}

// Neither ends text editing nor hands over from another tool, so the selection and the text in
// focus are still there for changedColor to recolour.
void WhiteBoardViewController::Button_ColorOption_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() == 3) {
        const bool fresh = !colorPanel_;
        if (!colorPanel_) {
            colorPanel_ = new QColorDialog(colorWell_, this);
            colorPanel_->setObjectName("colorPanel");
            colorPanel_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons);
            colorPanel_->setModal(false);
            connect(colorPanel_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) { changedColor(c); });
        }
        {
            // setCurrentColor emits currentColorChanged when the colour differs, and that would
            // run changedColor and recolour the selected objects merely because the panel opened.
            // The inner block ends the silence before the user can pick.
            const QSignalBlocker quiet(colorPanel_);
            colorPanel_->setCurrentColor(colorWell_);
        }
        colorPanel_->show();
        if (fresh) placeBesideWindow(colorPanel_, window(), PanelEdge::Bottom);
        colorPanel_->raise();
        g.setIsWB_BSideSelected_Color(true);
    } else {
        if (colorPanel_) colorPanel_->hide();
        g.setIsWB_BSideSelected_Color(false);
    }
}

void WhiteBoardViewController::changedColor(const QColor& c) {
    auto& g = gv();
    setDrawingColor(c);
    const auto selection = listItems(g.arrayWBSelectObjs());
    const auto page = shownWBPage();
    if (!page) return;
    // Gathers the objects first so that each is handled once: a text both selected and in focus
    // would otherwise be listed twice. The plain pointers serve only within this call, while the
    // page's list holds the objects.
    std::vector<MyWBObj*> coloured;
    for (const auto& s : selection)
        if (s->indexOfWBObjs >= 0 && size_t(s->indexOfWBObjs) < page->arrayWBObjs.size())
            coloured.push_back(page->arrayWBObjs[size_t(s->indexOfWBObjs)].get());
    // The text being written takes the colour too.
    for (const auto& o : page->arrayWBObjs)
        if (o && isTextFieldInFocus(qobject_cast<QLineEdit*>(o->textFieldObj.data())) &&
            std::find(coloured.begin(), coloured.end(), o.get()) == coloured.end())
            coloured.push_back(o.get());
    if (coloured.empty()) return;
    for (MyWBObj* o : coloured) {
        // Rebuilt from its channels so that the stored colour is in RGB form. A QColor may also be
        // held as HSV, and QColor counts two colours in different forms as unequal even when they
        // look the same.
        o->objColor = QColor::fromRgbF(c.redF(), c.greenF(), c.blueF(), c.alphaF());
        // A text's letters are shown by its line edit, which a repaint of the page would not
        // recolour.
        if (o->nObjType == WBObjTypeCode::Text)
            if (auto* field = qobject_cast<QLineEdit*>(o->textFieldObj.data())) setTextFieldColour(field, o->objColor);
    }
    ui->View_PaintPageObjs->update();
    refreshShownPage();
}

// Unlike Shape and Pen, this opens no panel; it swaps the active tool and sets the flag.
void WhiteBoardViewController::Button_Eraser_click(BarButton* b) {
    auto& g = gv();
    endTextEditing();
    if (b->buttonState() == 3) {
        toolHandOver("abcdefghi");
        g.setIsWB_BSideSelected_Eraser(true);
    } else {
        g.setIsWB_BSideSelected_Eraser(false);
    }
}

void WhiteBoardViewController::valueChanged_BSideExpand_Eraser(int v) {
    ui->TextField_BSideExpand_Eraser->setText(QString::number(v));
    gv().setNWB_BSideSelected_Eraser(v);
}

void WhiteBoardViewController::Button_ClearAll_click() {
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.messageText = Localized("Do you want to clear the whiteboard screen?");
    alert.buttons = {Localized("OK"), Localized("Cancel")};
    // The answer is the index into the buttons list, so OK has to stay first: any result other
    // than 0 leaves the page as it is.
    if (showAlert(alert, window()) != 0) return;
    const auto page = shownWBPage();
    if (!page) return;
    // The selection refers to page objects by index, so it is dropped while those indices still
    // hold.
    deselectObjs_withUpdateDisplay();
    // The views go before the list is emptied, because they are reached through the objects in it.
    // Null entries are passed over.
    for (auto it = page->arrayWBObjs.rbegin(); it != page->arrayWBObjs.rend(); ++it)
        if (*it) removeObjectViews(**it);
    page->arrayWBObjs.clear();
    // Disappearing ink has a list and a view of its own, so both are dealt with apart from the
    // other objects.
    page->arrayDisappearInkObjs.clear();
    ui->View_DispDragImage->setNeedsDisplay();
    ui->View_PaintPageObjs->update();
    ui->View_DisappearInk->update();
    refreshShownPage();
}
