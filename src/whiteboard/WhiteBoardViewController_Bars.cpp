// SPDX-License-Identifier: GPL-3.0-or-later
// The bars of the whiteboard window: the top bar with the mode buttons, the
// bottom bar with the page, output and drawing buttons and their pop-up
// panels, the page list at the left and the output list at the right.

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "app/MyWBPageObjs.h"
#include "app/OutputFilePanel.h"
#include "app/PushTransition.h"
#include "platform/Localized.h"
#include "platform/Storyboard.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// Shared by display_View_USide and hidden_View_USide, so the bar takes the same time to come in as
// to go out.
constexpr int kTopBarSlideMs = 200;
// The bottom bar: its buttons take 724 points; a wider canvas centres it.
constexpr double kBSideWidth = 724;
// The two width rules meet here without a jump: at exactly 844 the narrow rule still applies and
// gives 844 - 120 = 724, the same as kBSideWidth.
constexpr double kBSideWideFrom = 844;  // wider than this: the bar keeps its width
// Taken off the canvas width as a whole, so 60 points stay free on either side once the bar is
// centred.
constexpr double kBSideNarrowMargin = 120;
constexpr double kBSideBottom = 4;       // the bar's distance from the canvas's lower edge
constexpr double kPanelGapAboveBar = 2;
// placeBSidePanel centres panels with this figure and does not ask the button for its width, so a
// change of the button size in the layout has to be made here too.
constexpr double kBarButtonWidth = 40;
// Together with kSidePanelBottom this takes 126 points off the canvas height; what is left is the
// height of the page list and the output list.
constexpr int kSidePanelTop = 50;
constexpr int kSidePanelBottom = 76;
constexpr int kPanelCornerRadius = 10;
constexpr int kBarCornerRadius = 15;

// Turns a label into the rounded backdrop of a bar or panel. It lets the mouse through, so presses
// reach what lies around it, and the style sheet takes the alpha as 0 to 255, just as QColor gives
// it.
void roundBackground(QLabel* label, int radius, const QColor& fill) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QString("QLabel { background-color: rgba(%1, %2, %3, %4); border-radius: %5px; }")
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alpha())
                             .arg(radius));
}

// Slightly see-through, 230 of 255, so the drawing shimmers through the bar and its panels.
const QColor kPanelFill(40, 40, 40, 230);
}  // namespace

// Connects the controls to their handlers once. A second round of connects would add to the first
// and run each handler twice per click, which barsWired_ prevents.
void WhiteBoardViewController::wireBars() {
    if (barsWired_) return;
    barsWired_ = true;
    // Qt lets a functor take fewer arguments than the signal sends, so handlers with and without
    // the button go through the same helper. With this as the context object the connections end
    // together with the controller.
    auto on = [this](BarButton* b, auto fn) { connect(b, &BarButton::action, this, fn); };
    on(ui->Button_LiveViewMode, [this] { Button_LiveView_click(); });
    on(ui->Button_SplitScreenMode, [this] { Button_SplitScreen_click(); });
    on(ui->Button_WhiteboardMode, [this] { Button_Whiteboard_click(); });
    on(ui->Button_Settings, [this] { Button_Settings_click(); });
    on(ui->Button_Select, [this](BarButton* b) { Button_Select_click(b); });
    on(ui->Button_Shape, [this](BarButton* b) { Button_Shape_click(b); });
    on(ui->Button_Pen, [this](BarButton* b) { Button_Pen_click(b); });
    on(ui->Button_LineOption, [this](BarButton* b) { Button_LineOption_click(b); });
    on(ui->Button_Text, [this](BarButton* b) { Button_Text_click(b); });
    on(ui->Button_ColorOption, [this](BarButton* b) { Button_ColorOption_click(b); });
    on(ui->Button_Eraser, [this](BarButton* b) { Button_Eraser_click(b); });
    on(ui->Button_ClearAll, [this] { Button_ClearAll_click(); });
    on(ui->Button_AddPage, [this](BarButton* b) { Button_AddPage_click(b); });
    on(ui->Button_Back, [this] { Button_BackPage_click(); });
    on(ui->Button_Save, [this] { Button_Save_click(); });
    on(ui->Button_Screenshot, [this] { Button_Snapshot_click(); });
    on(ui->Button_FileOpen, [this] { Button_FileOpen_click(); });
    on(ui->Button_Next, [this] { Button_NextPage_click(); });
    wireCaptureButtons();
    // The position in this array is the colour index the click sends, and initialize_View_BSide
    // paints the buttons by position from its own list. Both must keep the same order: Black
    // stands at 4 in each, so it is painted with whiteboardBGColor(4) and its click sends 4.
    const BarButton* colours[] = {ui->Button_BSideExpand_Yellow,     ui->Button_BSideExpand_Green,
                                  ui->Button_BSideExpand_Red,        ui->Button_BSideExpand_LightBrown,
                                  ui->Button_BSideExpand_Black,      ui->Button_BSideExpand_White,
                                  ui->Button_BSideExpand_Blue,       ui->Button_BSideExpand_Pattern,
                                  ui->Button_BSideExpand_Orange,     ui->Button_BSideExpand_Gray};
    // The index is captured by value, because the loop variable is gone by the time a button is
    // clicked.
    for (int64_t index = 0; index < 10; ++index)
        connect(colours[index], &BarButton::action, this,
                [this, index](BarButton* b) { Button_BSideExpand_AddPageColour_click(b, index); });
    // The order follows WBShapeToolCode, since the array position is passed on as the shape code:
    // RectLine sends 0, Line sends 6 and DoubleArrow sends 9. A new shape needs its place in both,
    // and a higher loop limit.
    const BarButton* shapes[] = {ui->Button_BSideExpand_RectLine,    ui->Button_BSideExpand_Rect,
                                 ui->Button_BSideExpand_RoundLine,   ui->Button_BSideExpand_Round,
                                 ui->Button_BSideExpand_TriangleLine, ui->Button_BSideExpand_Triangle,
                                 ui->Button_BSideExpand_Line,        ui->Button_BSideExpand_DottedLine,
                                 ui->Button_BSideExpand_SingleArrow, ui->Button_BSideExpand_DoubleArrow};
    for (int64_t code = 0; code < 10; ++code)
        connect(shapes[code], &BarButton::action, this,
                [this, code](BarButton* b) { Button_ShapeChoice_click(b, code); });
    // Ordered as WBPenToolCode, so the position again serves as the code: 0 smooth pen, 1
    // highlighter, 2 disappearing ink.
    const BarButton* pens[] = {ui->Button_BSideExpand_SmoothPen, ui->Button_BSideExpand_HighlighterPen,
                               ui->Button_BSideExpand_DisappearInk};
    for (int64_t code = 0; code < 3; ++code)
        connect(pens[code], &BarButton::action, this, [this, code](BarButton* b) { Button_PenChoice_click(b, code); });
    // activated comes only from a choice by the user, so the setCurrentIndex in
    // initialize_View_BSide does not run this handler. QOverload names the int form, as some Qt
    // versions also have one with a QString.
    connect(ui->PopUpButton_BSideExpand_DisappearInk, QOverload<int>::of(&QComboBox::activated), this,
            [this](int row) { PopUpButton_BSideExpand_DisappearInk_click(row); });
    // Unlike activated, valueChanged also fires when code moves the slider, which is why
    // initialize_View_BSide blocks the signals while it sets one up.
    connect(ui->Slider_BSideExpand_LineOption, &QSlider::valueChanged, this,
            [this](int v) { valueChanged_BSideExpand_LineOption(v); });
    connect(ui->Slider_BSideExpand_Eraser, &QSlider::valueChanged, this,
            [this](int v) { valueChanged_BSideExpand_Eraser(v); });
    // The output list's width comes from its size hint, which layoutSubviews reads afresh, so
    // opening or closing the list needs a new layout to keep it against the right edge.
    connect(ui->OutputPanel_RSide, &OutputFilePanel::panelShownChanged, this, [this] { layoutSubviews(); });
    on(ui->Button_WBTempPage_Right, [this] { Button_WBTempPage_Right_click(); });
    on(ui->Button_WBTempPage_Left, [this] { Button_WBTempPage_Left_click(); });
}

// Where the bars sit in a canvas of this size; the bottom bar keeps its
// height and its distance from the lower edge.
void WhiteBoardViewController::layoutSubviews() {
    const int W = width(), H = height();
    const QRect all(0, 0, W, H);
    ui->myWBDragImageView->setGeometry(all);
    // The drawing layers all take the full canvas rectangle, so a point keeps the same coordinates
    // from one layer to the next.
    for (QWidget* layer : {static_cast<QWidget*>(ui->ImageView_Wallpaper), static_cast<QWidget*>(ui->View_PaintBGColor),
                           static_cast<QWidget*>(ui->View_DispDragImage), static_cast<QWidget*>(ui->View_PaintPageObjs),
                           static_cast<QWidget*>(ui->View_DisappearInk), static_cast<QWidget*>(ui->View_PaintSelectRect),
                           static_cast<QWidget*>(ui->View_EraserCursor)})
        layer->setGeometry(all);
    // Only the width follows the canvas; the bar's own x and height are kept.
    ui->View_USide->setGeometry(ui->View_USide->x(), 0, W, ui->View_USide->height());
    // A canvas 600 high leaves 474 for the side lists. Below 126 the difference would turn
    // negative, so it stops at 0.
    const int sideH = std::max(0, H - kSidePanelTop - kSidePanelBottom);
    ui->View_LSide->setGeometry(0, kSidePanelTop, ui->View_LSide->width(), sideH);
    // The table leaves 26 points free at the list's right edge. The button that closes the list
    // starts 24 from that edge, which keeps a gap of 2 between them.
    ui->TableView_TempPage->setGeometry(0, 0, ui->View_LSide->width() - 26, sideH);
    ui->Button_WBTempPage_Left->move(ui->View_LSide->width() - 24, (sideH - ui->Button_WBTempPage_Left->height()) / 2);
    // This button is placed in canvas coordinates and so adds kSidePanelTop, while the left one is
    // placed from the top of the list. With equal heights both appear at the same level.
    ui->Button_WBTempPage_Right->move(0, kSidePanelTop + (sideH - ui->Button_WBTempPage_Right->height()) / 2);
    OutputFilePanel* out = ui->OutputPanel_RSide;
    const int outW = out->sizeHint().width();
    out->setGeometry(W - outW, kSidePanelTop, outW, sideH);
    QWidget* bar = ui->View_BSide;
    // Only the height on the canvas is settled here; the bar's x and width belong to
    // re_arrange_View_BSidePos. A bar 60 high on a canvas of 600 lands at 536.
    bar->move(bar->x(), int(H - kBSideBottom - bar->height()));
    ui->View_RecordingDuration->move((W - ui->View_RecordingDuration->width()) / 2, kSidePanelTop);
    // Each raise puts its widget above those raised before, so the order of this list is the
    // stacking order: the pop-up panels cover the bottom bar, and the top bar ends above them all.
    for (QWidget* w : {static_cast<QWidget*>(ui->View_LSide), static_cast<QWidget*>(ui->Button_WBTempPage_Right),
                       static_cast<QWidget*>(out), static_cast<QWidget*>(bar), ui->View_BSideExpand_BGColor,
                       ui->View_BSideExpand_WhiteboardPaint, ui->View_BSideExpand_Shapes, ui->View_BSideExpand_Pen,
                       ui->View_BSideExpand_LineOption, ui->View_BSideExpand_Eraser, ui->View_RecordingDuration,
                       ui->View_USide})
        w->raise();
}

// ---- top bar -----------------------------------------------------------------------

void WhiteBoardViewController::initialize_View_USide() {
    ui->View_USide->setAutoFillBackground(true);
    struct Mode {
        BarButton* button;
        const char* title;
        const char* image;
    };
    for (const Mode& m : {Mode{ui->Button_LiveViewMode, "LiveView", "Mode_LiveView"},
                          Mode{ui->Button_SplitScreenMode, "Split Screen", "Mode_SplitScreen"},
                          Mode{ui->Button_WhiteboardMode, "Whiteboard", "Mode_Whiteboard"}}) {
        m.button->setCanSelected(true);
        m.button->setHasBorder(false);
        m.button->setTitle(Localized(m.title));
        setBarButtonImages(m.button, QString::fromLatin1(m.image));
    }
    ui->Button_Settings->setCanSelected(false);
    ui->Button_Settings->setHasBorder(false);
    setBarButtonImages(ui->Button_Settings, QStringLiteral("Settings"));
    // The button of the current main mode gets state 3 and the others 0, the same pair of values
    // Button_Whiteboard_click uses.
    const int mode = gv().nMainMode();
    ui->Button_LiveViewMode->setButtonState(mode == MainMode_LiveView ? 3 : 0);
    ui->Button_SplitScreenMode->setButtonState(mode == MainMode_SplitScreen ? 3 : 0);
    ui->Button_WhiteboardMode->setButtonState(mode == MainMode_WhiteBoard ? 3 : 0);
}

// Slides the top bar in, unless it is out already; without the check a repeated call would play
// the slide again. isHidden asks whether the bar itself was hidden, so the answer does not depend
// on the window being on screen.
void WhiteBoardViewController::display_View_USide() {
    if (!ui->View_USide->isHidden()) return;
    pushIn(ui->View_USide, PushEdge::Top, kTopBarSlideMs);
    // Panels raised since the last layout could otherwise lie over the bar.
    ui->View_USide->raise();
}

// The counterpart of display_View_USide: a bar that is already hidden is left alone, so the slide
// out is not started twice.
void WhiteBoardViewController::hidden_View_USide() {
    if (ui->View_USide->isHidden()) return;
    pushOut(ui->View_USide, PushEdge::Top, kTopBarSlideMs);
}

// Sets the main mode only if it differs, but always writes the three button states, so a click
// while already in this mode still leaves just this button marked.
void WhiteBoardViewController::Button_Whiteboard_click() {
    auto& g = gv();
    if (g.nMainMode() != MainMode_WhiteBoard) g.setNMainMode(MainMode_WhiteBoard);
    ui->Button_LiveViewMode->setButtonState(0);
    ui->Button_SplitScreenMode->setButtonState(0);
    ui->Button_WhiteboardMode->setButtonState(3);
}

// Does nothing when no segue of that name is registered.
void WhiteBoardViewController::Button_Settings_click() {
    if (Storyboard::hasSegue("WBSettings_Segue")) Storyboard::performSegue("WBSettings_Segue", this);
}

// Shuts off the two buttons that lead to another mode, and the snapshot button. The earlier state
// is not remembered here, so they stay off until other code enables them.
void WhiteBoardViewController::func_Recording_SetComponentsDisable() {
    ui->Button_LiveViewMode->setEnabled(false);
    ui->Button_SplitScreenMode->setEnabled(false);
    ui->Button_Screenshot->setEnabled(false);
}

// ---- bottom bar ----------------------------------------------------------------------

void WhiteBoardViewController::initialize_View_BSide() {
    auto& g = gv();
    roundBackground(ui->Label_BSide, kBarCornerRadius, kPanelFill);
    ui->ScrollView_BSide->setStyleSheet("QScrollArea { background: transparent; }");
    // The style sheet reaches only the scroll area itself. Its viewport, and the content widget
    // below, would still fill their own background and hide the rounded label behind the buttons.
    ui->ScrollView_BSide->viewport()->setAutoFillBackground(false);
    // A click on a button of the bar leaves the keyboard where it was (a text being written).
    ui->ScrollView_BSide->setFocusPolicy(Qt::NoFocus);
    ui->View_BSideContent->setAutoFillBackground(false);
    struct Row {
        BarButton* button;
        bool selectable;
        const char* image;
    };
    // Buttons marked true can stay selected, such as the drawing tools; those marked false act
    // once per click. The paint-mode button has no picture here because its picture depends on the
    // page mode and is set after the loop.
    const Row rows[] = {
        {ui->Button_Back, false, "ArrowLeft"},       {ui->Button_Next, false, "ArrowRight"},
        {ui->Button_AddPage, true, "AddPage"},       {ui->Button_Save, false, "Save"},
        {ui->Button_WhiteboardPaint, true, nullptr}, {ui->Button_FileOpen, false, "OpenImage"},
        {ui->Button_Screenshot, false, "Screenshot"}, {ui->Button_ScreenRecord, false, "ScreenRecord"},
        {ui->Button_StopScreenRecord, false, "StopScreenRecord"},
        {ui->Button_Select, true, "Select"},         {ui->Button_Shape, true, "Shape"},
        {ui->Button_Pen, true, "Pen"},               {ui->Button_LineOption, true, "Thickness"},
        {ui->Button_Text, true, "Text"},             {ui->Button_ColorOption, true, "ColorOption"},
        {ui->Button_Eraser, true, "Eraser"},         {ui->Button_ClearAll, false, "ClearAll"},
    };
    for (const Row& r : rows) {
        r.button->setCanSelected(r.selectable);
        r.button->setHasBorder(false);
        if (r.image) setBarButtonImages(r.button, QString::fromLatin1(r.image));
    }
    setWhiteboardPaintButtonImages(g.nWB_BSideSelected_WhiteboardMode());
    ui->TextField_Page->setAlignment(Qt::AlignCenter);
    ui->TextField_Page->setStyleSheet("QLabel { color: white; }");
    // The stop button starts out hidden, leaving only the record button to begin with.
    ui->Button_StopScreenRecord->hide();
    // The swatches lie over the colour button and leave its clicks to it.
    for (QLabel* swatch : {ui->TextField_ColorOption1, ui->TextField_ColorOption2})
        swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->ColorWell_ColorOption->hide();
    // A default QColor is invalid, so drawingColor() has no usable colour until this call gives it
    // red.
    setDrawingColor(QColor(255, 0, 0));

    // Background-colour panel.
    roundBackground(ui->Label_BSideExpand_BGColor, kPanelCornerRadius, kPanelFill);
    BarButton* colours[] = {ui->Button_BSideExpand_Yellow, ui->Button_BSideExpand_Green, ui->Button_BSideExpand_Red,
                            ui->Button_BSideExpand_LightBrown, ui->Button_BSideExpand_Black, ui->Button_BSideExpand_White,
                            ui->Button_BSideExpand_Blue, ui->Button_BSideExpand_Pattern, ui->Button_BSideExpand_Orange,
                            ui->Button_BSideExpand_Gray};
    for (int i = 0; i < 10; ++i) {
        colours[i]->setCanSelected(true);
        colours[i]->setHasBorder(true);
        // All four states get the same fill, so selecting a colour button does not change the
        // colour it shows.
        for (int s = 0; s < 4; ++s) colours[i]->setBackgroundColor(s, whiteboardBGColor(i));
        // The looks apply from the next state change; show the colour now.
        colours[i]->updateButtonApperaceWithState(colours[i]->buttonState());
    }
    setBarButtonImages(ui->Button_BSideExpand_Pattern, QStringLiteral("Pattern"));
    ui->View_BSideExpand_BGColor->hide();
    // Paint-mode panel.
    roundBackground(ui->Label_BSideExpand_WhiteboardPaint, kPanelCornerRadius, kPanelFill);
    for (BarButton* b : {ui->Button_BSideExpand_WhiteboardPaint, ui->Button_BSideExpand_DesktopPaint}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    setBarButtonImages(ui->Button_BSideExpand_WhiteboardPaint, QStringLiteral("WhiteboardPaint"));
    setBarButtonImages(ui->Button_BSideExpand_DesktopPaint, QStringLiteral("DesktopPaint"));
    ui->View_BSideExpand_WhiteboardPaint->hide();
    // Shapes panel.
    roundBackground(ui->Label_BSideExpand_Shapes, kPanelCornerRadius, kPanelFill);
    // Each button stands beside its picture name, so the order is free here, unlike in wireBars.
    // The names differ in places: the Rect buttons use the Square pictures.
    const std::pair<BarButton*, const char*> shapes[] = {
        {ui->Button_BSideExpand_RectLine, "Shape_SquareLine"}, {ui->Button_BSideExpand_Rect, "Shape_Square"},
        {ui->Button_BSideExpand_RoundLine, "Shape_RoundLine"}, {ui->Button_BSideExpand_Round, "Shape_Round"},
        {ui->Button_BSideExpand_TriangleLine, "Shape_TriangleLine"}, {ui->Button_BSideExpand_Triangle, "Shape_Triangle"},
        {ui->Button_BSideExpand_Line, "Shape_Line"}, {ui->Button_BSideExpand_DottedLine, "Shape_DottedLine"},
        {ui->Button_BSideExpand_SingleArrow, "Shape_SingleArrow"}, {ui->Button_BSideExpand_DoubleArrow, "Shape_DoubleArrow"}};
    for (const auto& [b, image] : shapes) {
        b->setCanSelected(true);
        b->setHasBorder(false);
        setBarButtonImages(b, QString::fromLatin1(image));
    }
    ui->View_BSideExpand_Shapes->hide();
    // Pen panel.
    roundBackground(ui->Label_BSideExpand_Pen, kPanelCornerRadius, kPanelFill);
    const std::tuple<BarButton*, const char*, const char*> pens[] = {
        {ui->Button_BSideExpand_SmoothPen, "Smooth Pen", "Pen_SmoothPen"},
        {ui->Button_BSideExpand_HighlighterPen, "Highlighter Pen", "Pen_HighlighterPen"},
        {ui->Button_BSideExpand_DisappearInk, "Disappearing Ink", "Pen_DisappearInk"}};
    for (const auto& [b, title, image] : pens) {
        b->setCanSelected(true);
        b->setHasBorder(false);
        b->setTitle(QString(" %1").arg(Localized(title)));
        setBarButtonImages(b, QString::fromLatin1(image));
    }
    QComboBox* fade = ui->PopUpButton_BSideExpand_DisappearInk;
    // Emptied first, so running the set-up again does not list the times twice.
    fade->clear();
    for (const char* row : {"3 Seconds", "5 Seconds", "10 Seconds", "20 Seconds"}) fade->addItem(Localized(row));
    // The stored setting is a row number and not a count of seconds: a value of 2 shows "10
    // Seconds". Rows added or moved above would change what a stored value means.
    fade->setCurrentIndex(int(g.nWB_BSideSelected_DisappearInk()));
    ui->View_BSideExpand_Pen->hide();
    // Thickness and eraser-size panels.
    struct SliderPanel {
        QWidget* panel;
        QLabel* background;
        QLabel* caption;
        const char* title;
        QLabel* value;
        QSlider* slider;
        int64_t current;
    };
    // Both slider panels go through the same steps; only the widgets, the caption and the stored
    // value differ.
    for (const SliderPanel& s :
         {SliderPanel{ui->View_BSideExpand_LineOption, ui->Label_BSideExpand_LineOptionBG, ui->Label_BSideExpand_LineOption,
                      "Thickness", ui->TextField_BSideExpand_LineOption, ui->Slider_BSideExpand_LineOption,
                      g.nWB_BSideSelected_Thickness()},
          SliderPanel{ui->View_BSideExpand_Eraser, ui->Label_BSideExpand_EraserBG, ui->Label_BSideExpand_Eraser,
                      "Eraser Size", ui->TextField_BSideExpand_Eraser, ui->Slider_BSideExpand_Eraser,
                      g.nWB_BSideSelected_Eraser()}}) {
        roundBackground(s.background, kPanelCornerRadius, kPanelFill);
        // The backdrop goes beneath its siblings, or it would cover the caption, the number and
        // the slider.
        s.background->lower();
        s.caption->setText(Localized(s.title));
        s.caption->setStyleSheet("QLabel { color: white; }");
        s.value->setStyleSheet("QLabel { color: white; }");
        s.value->setText(QString::number(qlonglong(s.current)));
        // setRange alone moves a fresh slider from 0 to 6 and would report that as a change, so a
        // handler already connected would take 6 for the user's choice. The block lasts until the
        // end of this loop pass.
        const QSignalBlocker quiet(s.slider);
        s.slider->setRange(6, 33);
        s.slider->setValue(int(s.current));
        s.panel->hide();
    }
}

// Any mode other than WBPageMode_DesktopPaint gets the whiteboard picture, so an unknown value
// still leaves the button with one.
void WhiteBoardViewController::setWhiteboardPaintButtonImages(int64_t pageMode) {
    const QString base = pageMode == WBPageMode_DesktopPaint ? QStringLiteral("DesktopPaint") : QStringLiteral("WhiteboardPaint");
    setBarButtonImages(ui->Button_WhiteboardPaint, base);
}

// Gives the bottom bar its width and centres it, then brings the contents into line. The width
// comes from the global fViewWidth and the height from this widget, so fViewWidth has to be up to
// date before the call.
void WhiteBoardViewController::re_arrange_View_BSidePos() {
    QWidget* bar = ui->View_BSide;
    SysLogf("< Current BSide W: %d >", bar->width());
    const double W = gv().fViewWidth();
    double barW = kBSideWidth;
    const bool wide = W > kBSideWideFrom;
    if (!wide) barW = W - kBSideNarrowMargin;
    // A canvas 1000 wide gives x = (1000 - 724) / 2 = 138. One 800 wide gives a bar of 680 at x =
    // 60.
    const double x = (W - barW) * 0.5;
    // Kept y-up, so its y is simply the distance from the lower edge, while the widget below needs
    // the same place counted from the top. toRect rounds to whole points; this copy keeps
    // fractions such as x = 60.5 on a canvas 845 wide.
    bsideFrame_ = makeRect(x, kBSideBottom, barW, bar->height());
    bar->setGeometry(QRectF(x, height() - kBSideBottom - bar->height(), barW, bar->height()).toRect());
    // Sized from the bar after its geometry is set, so the backdrop and the scroll area share its
    // rounded width.
    ui->Label_BSide->setGeometry(0, 0, bar->width(), bar->height());
    ui->ScrollView_BSide->setGeometry(0, 0, bar->width(), bar->height());
    // A narrow bar is shorter than the 724 points its buttons take, and the scroll bar gives
    // access to the rest.
    ui->ScrollView_BSide->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    ui->ScrollView_BSide->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int64_t mode = gv().nWB_BSideSelected_WhiteboardMode();
    // Other mode values leave both the picture and the state of the button as they were.
    if (mode == WBPageMode_Whiteboard || mode == WBPageMode_DesktopPaint) {
        setWhiteboardPaintButtonImages(mode);
        ui->Button_WhiteboardPaint->setButtonState(0);
    }
    // isFullScreenMode must already hold the new value when the window enters or leaves full
    // screen, because the button is only brought up to date when this runs.
    ui->Button_WhiteboardPaint->setEnabled(!isFullScreenMode);
    // The swatches are placed by fixed offsets from the colour button: with the button at 500 they
    // go to 511 and 506. Only x is set anew, and y stays as the layout has it.
    const int cx = ui->Button_ColorOption->x();
    ui->ColorWell_ColorOption->hide();
    ui->ColorWell_ColorOption->move(cx + 3, ui->ColorWell_ColorOption->y());
    ui->TextField_ColorOption1->move(cx + 11, ui->TextField_ColorOption1->y());
    ui->TextField_ColorOption2->move(cx + 6, ui->TextField_ColorOption2->y());
    // The swatches are separate labels and do not fade with the button, so they are hidden while
    // it is disabled.
    const bool colourOn = ui->Button_ColorOption->isEnabled();
    ui->TextField_ColorOption1->setVisible(colourOn);
    ui->TextField_ColorOption2->setVisible(colourOn);
}

// The panels sit centred over their 40-point button, 2 points above the bar.
void WhiteBoardViewController::placeBSidePanel(QWidget* panel, BarButton* button) {
    const double H = height();
    const Rect bar = fromTopLeft(QRectF(ui->View_BSide->geometry()), H);
    // The button's x counts from the start of the scrolled content, so what has been scrolled out
    // at the left is taken off. The value is read once: the panel stands right for the scroll
    // position at the time of the call.
    const double scrollX = ui->ScrollView_BSide->horizontalScrollBar()->value();
    // With the button at 300, no scrolling, the bar at 138 and a panel 200 wide, x = 438 - 80 =
    // 358. The panel's middle is then 458, the same as the button's, 438 + 20.
    const double x = button->x() - scrollX + ui->ScrollView_BSide->x() + bar.origin.x -
                     (panel->width() - kBarButtonWidth) / 2;
    // Worked out y-up and turned over afterwards: a bar 60 high at 4 gives y = 66. For a panel 100
    // high on a canvas of 600 that becomes a top of 434, so its lower edge is at 534, 2 above the
    // bar's top at 536.
    const double y = bar.origin.y + bar.size.height + kPanelGapAboveBar;
    const QRectF f = toTopLeft(makeRect(x, y, panel->width(), panel->height()), H);
    panel->move(f.topLeft().toPoint());
    panel->raise();
}

// ---- right panel ---------------------------------------------------------------

void WhiteBoardViewController::initialize_View_RSide() {
    OutputFilePanel* panel = ui->OutputPanel_RSide;
    OutputFilePanel::Config config;
    config.browseName = QStringLiteral("Button_Browse");
    config.openFolderName = QStringLiteral("Button_OpenFolder");
    // The names are handed over before initialize runs, so the panel has them during its own
    // set-up.
    panel->configure(config);
    panel->initialize();
    // The panel's size hint may differ after its set-up, and layoutSubviews reads it again to
    // place the panel against the right edge.
    layoutSubviews();
}
