// The annotation services of the live view that its set-up and render
// chain call: the left tool bar's set-up and looks, the ink-fade beat and
// fitting the annotation views to a new picture.

#include <QComboBox>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include "app/GlobalVar.h"
#include "liveview/MainViewController.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {
// The left tool bar: 12 buttons of 40 points.
constexpr int kLSideButtonHeight = 40;
// With the button height this gives 12 * 40 = 480 points, the height at which
// func_RearrangeLBtnsPos hides both arrows.
constexpr int kLSideButtonCount = 12;
// Eraser size and line thickness.
constexpr int kLSideSliderMin = 6, kLSideSliderMax = 33;

// The .png is tried before the .jpg, so it wins where both exist. If neither is there the result
// is a null pixmap, and a label given it shows no picture.
QPixmap bundleImage(const QString& name) {
    for (const QString& ext : {QStringLiteral(".png"), QStringLiteral(".jpg")}) {
        const QString path = QStringLiteral(":/images/") + name + ext;
        if (QFile::exists(path)) return QPixmap(path);
    }
    return {};
}
}  // namespace

// Puts the bar into its disconnected look with the listed panels folded, then fills titles,
// sliders and number fields from the stored selections. It can run again, since everything it sets
// is written outright or cleared first.
void MainViewController::initializeUI_View_LSide() {
    auto& g = gv();
    ui->Button_DeviceDisconnect->show();
    ui->Button_DeviceConnect->hide();
    ui->ImageView_DeviceConnect->clear();
    for (BarButton* b : {ui->Button_PIP, ui->Button_Mask, ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select,
                         ui->Button_Move, ui->Button_Shape, ui->Button_Pen, ui->Button_Text, ui->Button_Eraser,
                         ui->Button_LineOption, ui->Button_ColorOption, ui->Button_ClearAll})
        b->setCanSelected(true);
    for (QWidget* panel : {ui->View_LSide_MaskExpand, ui->View_LSide_HighlightExpand, ui->View_LSide_GridLinesExpand,
                           ui->View_LSide_ShapeExpand, ui->View_LSide_PenExpand, ui->View_LSide_EraserExpand,
                           ui->View_LSide_LineOptionExpand})
        panel->hide();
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
    // Emptied first, or a second set-up would list the four times twice. Clearing also drops the
    // current row, which is why the stored one is chosen again below.
    ink->clear();
    for (const char* key : {"3 Seconds", "5 Seconds", "10 Seconds", "20 Seconds"}) ink->addItem(Localized(key));
    const int64_t row = g.nLSideSelected_Pen_DisappearInk();
    // The stored row counts from 0, so 2 picks "10 Seconds". A row outside 0 to 3 is ignored and
    // the box stays on its first entry, which Qt selects when an item goes into an empty box.
    if (row >= 0 && row < ink->count()) ink->setCurrentIndex(int(row));
    ui->Label_LSide_Eraser->setText(Localized("Eraser Size"));
    ui->Label_LSide_LineOption->setText(Localized("Thickness"));
    // A slider keeps its value inside its range, so a stored size of 40 would put the handle at
    // 33.
    ui->Slider_LSide_Eraser->setRange(kLSideSliderMin, kLSideSliderMax);
    ui->Slider_LSide_Eraser->setValue(int(g.nLSideSelected_Eraser()));
    ui->TextField_LSide_Eraser->setText(QString::number(g.nLSideSelected_Eraser()));
    ui->Slider_LSide_LineOption->setRange(kLSideSliderMin, kLSideSliderMax);
    ui->Slider_LSide_LineOption->setValue(int(g.nLSideSelected_LineOption()));
    ui->TextField_LSide_LineOption->setText(QString::number(g.nLSideSelected_LineOption()));
    ui->Button_LSide_ArrowLeft->setCanSelected(false);
    ui->Button_LSide_ArrowRight->setCanSelected(false);
}

// The adjustment controls get their looks here but start hidden.
void MainViewController::initializeUI_LiveView() {
    ui->Button_Menu_LiveView->setCanSelected(true);
    ui->Button_Menu_LiveView->setHasBorder(false);
    for (BarButton* b : {ui->Button_AdjBlack_LiveView, ui->Button_AdjTransparent_LiveView, ui->Button_AdjCancel_LiveView})
        b->setCanSelected(false);
    ui->ImageView_AdjScale_LiveView->setPixmap(bundleImage("AdjMaskScale_Normal"));
    // The casts give the braced list one element type; with mixed pointer types the compiler could
    // not deduce it.
    for (QWidget* w : {static_cast<QWidget*>(ui->Button_AdjBlack_LiveView),
                       static_cast<QWidget*>(ui->Button_AdjTransparent_LiveView),
                       static_cast<QWidget*>(ui->ImageView_AdjScale_LiveView),
                       static_cast<QWidget*>(ui->Button_AdjCancel_LiveView)})
        w->hide();
}

// Once no ink strokes are left, the ink view is redrawn a single time and the flag drops, so later
// beats return at once. func_Update_MyVMObjs_1stRenderPreview raises the flag again.
void MainViewController::timer_ProcessingDisappearInk() {
    if (!isDisappearInkObjsUpdateDone) return;
    if (listCount(gv().arrayMyVMDisappearInkPenObjs()) > 0) {
        // One fade step of the disappearing-ink strokes comes with the ink objects.
        return;
    }
    ui->View_MyVMDisappearInkObjs->update();
    isDisappearInkObjsUpdateDone = false;
}

// The bottom bar's panel choices show and hide the same two arrows, so whichever call comes last
// decides how they look.
void MainViewController::func_RearrangeLBtnsPos() {
    const int height = ui->ScrollView_LSideFuncBtn->height();
    nAvailableLBtns = std::max(0, height / kLSideButtonHeight);
    nLBtn_MinH = kLSideButtonHeight * kLSideButtonCount;
    // The limit is inclusive: at 480 points all buttons fit and the arrows go, while 470 points
    // gives 11 available buttons and shows both arrows.
    const bool allFit = height >= nLBtn_MinH;
    ui->Button_LSide_ArrowLeft->setVisible(!allFit);
    ui->Button_LSide_ArrowRight->setVisible(!allFit);
}

void MainViewController::deselecting_ShapeObj() {
    // The objects' own selection flags are cleared by the annotation objects; the views redraw.
    if (isSelectedPaintObj_LiveView) ui->View_MyVMPaintObjs->update();
}

void MainViewController::func_SelectNextObj_withKeyboard_Tab() {
    if (listCount(gv().arrayMyVMObjs()) == 0) return;
    ui->View_MyVMPaintObjs->update();
}

// Sets the enabled state outright without noting what it was, unlike the record panel's lock,
// which saves its buttons' states and restores them.
void MainViewController::disable_Most_Button_LSide() {
    for (QAbstractButton* b : waitingIndicatorControls()) b->setEnabled(false);
    ui->TextField_ColorOptionL1->hide();
    ui->TextField_ColorOptionL2->hide();
}

void MainViewController::enable_Most_Button_LSide() {
    for (QAbstractButton* b : waitingIndicatorControls()) b->setEnabled(true);
    ui->TextField_ColorOptionL1->show();
    ui->TextField_ColorOptionL2->show();
}

void MainViewController::enable_Button_LSide_PIP() { ui->Button_PIP->setEnabled(true); }
void MainViewController::disable_Button_LSide_PIP() { ui->Button_PIP->setEnabled(false); }

void MainViewController::display_LSide_DeviceConnect() {
    ui->Button_DeviceDisconnect->hide();
    ui->Button_DeviceConnect->show();
    ui->ImageView_DeviceConnect->show();
    static const char* const images[] = {"Link_USB", "Link_WiFi_AP", "Link_WiFi_STA"};
    const int type = gv().nConnectionType();
    // The type is the index into the names above: 1 loads Link_WiFi_AP. Any other type must not
    // reach the array, so it leaves the picture as it was.
    if (type >= 0 && type <= 2) ui->ImageView_DeviceConnect->setPixmap(bundleImage(images[type]));
}

void MainViewController::display_LSide_DeviceDisconnect() {
    ui->Button_DeviceDisconnect->show();
    ui->Button_DeviceConnect->hide();
    ui->ImageView_DeviceConnect->hide();
    // Dropping the picture keeps an old link icon from coming back when the next connection has a
    // type without an image.
    ui->ImageView_DeviceConnect->clear();
}

void MainViewController::disable_MenuLiveView() { ui->Button_Menu_LiveView->setEnabled(false); }
void MainViewController::enable_MenuLiveView() { ui->Button_Menu_LiveView->setEnabled(true); }

// Gives the three annotation views the size, alignment and scroll position of the preview, so that
// drawings stay over the same part of the picture.
void MainViewController::func_Update_MyVMObjs_1stRenderPreview() {
    // While the flag is down timer_ProcessingDisappearInk returns without touching the ink view.
    // It goes up again at the end, when sizes and scroll positions match the new picture.
    isDisappearInkObjsUpdateDone = false;
    const bool fit = gv().nPreviewStatus_LiveView() == PreviewScale_Fit;
    // Fitted, the views take the clip view's size. Otherwise they take the picture's own: a matrix
    // of 1080 rows and 1920 columns gives 1920 x 1080, so columns must come first.
    const QSize size = fit ? QSize(nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView)
                           : QSize(ciImageV_Stream_Disp.cols, ciImageV_Stream_Disp.rows);
    const QScrollArea* preview = ui->ScrollView_RenderPreview_LiveView;
    const std::pair<QScrollArea*, QWidget*> views[] = {
        {ui->ScrollView_MyVMPaintObjs, ui->View_MyVMPaintObjs},
        {ui->ScrollView_MyVMDisappearInkObjs, ui->View_MyVMDisappearInkObjs},
        {ui->ScrollView_MyVMSharedView, ui->View_MyVMSharedView}};
    for (const auto& [scroll, view] : views) {
        view->resize(size);  // the origin stays
        // setWidget makes the scroll area the owner of the view and deletes the widget it held
        // before, so it is called only when the view is not yet in place.
        if (scroll->widget() != view) scroll->setWidget(view);
        scroll->setAlignment(preview->alignment());
        // The scroll values are copied after the resize because a scroll bar clamps its value to a
        // range that follows the size of the view.
        scroll->horizontalScrollBar()->setValue(preview->horizontalScrollBar()->value());
        scroll->verticalScrollBar()->setValue(preview->verticalScrollBar()->value());
    }
    if (listCount(gv().arrayMyVMObjs()) > 0 || listCount(gv().arrayMyVMDisappearInkPenObjs()) > 0)
        ui->View_MyVMPaintObjs->update();
    isDisappearInkObjsUpdateDone = true;
}

// Mask and highlight are drawn on one shared layer, so this and update_HighlightDisplay redraw the
// same view.
void MainViewController::update_MaskDisplay() { ui->ImageView_MaskHighlightLayer_LiveView->update(); }

void MainViewController::update_HighlightDisplay() { ui->ImageView_MaskHighlightLayer_LiveView->update(); }
