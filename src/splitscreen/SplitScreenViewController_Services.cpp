// The services the window's set-up, hand-off and layout call of the parts
// that come with their own issues: the left tool panel and the annotation
// layers and the recorder. Each does the least the window needs until its part is built.

#include <QCheckBox>
#include <QLabel>

#include "annotation/AnnotationCodes.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "platform/Localized.h"
#include "app/ImageProvider.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

namespace {
// The left panel's starting choices: no grid, the first shape, the smooth
// pen, and these sizes.
constexpr int64_t kGridNoneCode = 0x30, kShapeFirstCode = 0x61, kPenSmoothCode = 0x71;
constexpr int64_t kEraserSize = 20, kLineThickness = 6;

std::vector<BarButton*> mostButtons(Ui::SplitScreenViewController* ui) {
    return {ui->Button_Mask,   ui->Button_Highlight, ui->Button_GridLines, ui->Button_Select,
            ui->Button_Move,   ui->Button_Shape,     ui->Button_Pen,       ui->Button_Text,
            ui->Button_Eraser, ui->Button_LineOption, ui->Button_ColorOption, ui->Button_ClearAll};
}
}  // namespace

// ---- left tool panel

void SplitScreenViewController::initialize_ViewLSide() {
    auto& g = gv();
    g.setIsSSLBtnSelected_Mask(false);
    g.setIsSSLBtnSelected_Highlight(false);
    g.setIsSSLBtnSelected_GridLines(false);
    g.setIsSSLBtnSelected_Select(false);
    g.setIsSSLBtnSelected_Move(false);
    g.setIsSSLBtnSelected_Shape(false);
    g.setIsSSLBtnSelected_Pen(false);
    g.setIsSSLBtnSelected_Eraser(false);
    g.setIsSSLBtnSelected_LineOption(false);
    g.setNSSLBtnSelected_Mask(AnnotationToolCode::MaskBlack);
    g.setNSSLBtnSelected_Highlight(AnnotationToolCode::SpotlightCircleTransparent);
    g.setNSSLBtnSelected_GridLines(kGridNoneCode);
    g.setNSSLBtnSelected_Shape(kShapeFirstCode);
    g.setNSSLBtnSelected_Pen(kPenSmoothCode);
    g.setNSSLBtnSelected_Pen_DisappearInk(0);
    g.setNSSLBtnSelected_Eraser(kEraserSize);
    g.setNSSLBtnSelected_LineOption(kLineThickness);
    for (BarButton* b : mostButtons(ui.get())) b->setCanSelected(true);
    for (QWidget* flyOut : {ui->View_LBtnExpand_Mask, ui->View_LBtnExpand_Highlight, ui->View_LBtnExpand_GridLines,
                            ui->View_LBtnExpand_Shape, ui->View_LBtnExpand_Pen, ui->View_LBtnExpand_Eraser,
                            ui->View_LBtnExpand_LineOption})
        flyOut->hide();
    ui->Button_LSide_ArrowLeft->setCanSelected(false);
    ui->Button_LSide_ArrowRight->setCanSelected(false);
    // No camera is connected yet: an empty connected-camera picture.
    ui->ImageView_DeviceConnect->clear();
}

void SplitScreenViewController::display_LSide_DeviceConnect() {
    ui->Button_DeviceDisconnect->hide();
    ui->Button_DeviceConnect->show();
    ui->ImageView_DeviceConnect->show();
    static const char* const images[] = {"Link_USB", "Link_WiFi_AP", "Link_WiFi_STA"};
    const int type = gv().nConnectionType();
    if (type >= 0 && type <= 2) ui->ImageView_DeviceConnect->setPixmap(namedImage(images[type]));
}

void SplitScreenViewController::display_LSide_DeviceDisconnect() {
    ui->Button_DeviceDisconnect->show();
    ui->Button_DeviceConnect->hide();
    ui->ImageView_DeviceConnect->hide();
    ui->ImageView_DeviceConnect->clear();
}

void SplitScreenViewController::enable_Most_Buttons_LSide() {
    for (BarButton* b : mostButtons(ui.get())) b->setEnabled(true);
    ui->TextField_ColorOption1->show();
    ui->TextField_ColorOption2->show();
}

void SplitScreenViewController::disable_Most_Buttons_LSide() {
    for (BarButton* b : mostButtons(ui.get())) b->setEnabled(false);
    ui->TextField_ColorOption1->hide();
    ui->TextField_ColorOption2->hide();
}

void SplitScreenViewController::func_RearrangeLBtnsPos() {
    // The tool buttons keep the layout's column until the annotation panel
    // lays them out by its height.
}

void SplitScreenViewController::func_UpdateContent_MySSObjs_withViewWidthHeight(int32_t, int32_t) {
    // The annotation records rescale themselves here; the fade waits meanwhile.
    isDisappearInkObjs_UpdateDataDone = false;
    isDisappearInkObjs_UpdateDataDone = true;
}

// The adjust controls shown beside an overlay that is on: cancel, the scale
// handle and the button of the other variant.
void SplitScreenViewController::update_SS_Mask_Display() {
    auto& g = gv();
    const bool on = g.isSSLBtnSelected_Mask();
    const bool black = g.nSSLBtnSelected_Mask() != AnnotationToolCode::MaskTransparent;
    ui->Button_MH_AdjCancel->setVisible(on);
    ui->ImageView_MH_AdjScale->setVisible(on);
    ui->Button_MH_AdjTransparent->setVisible(on && black);
    ui->Button_MH_AdjBlack->setVisible(on && !black);
}

void SplitScreenViewController::update_SS_Highlight_Display() {
    auto& g = gv();
    const bool on = g.isSSLBtnSelected_Highlight();
    if (on) {
        const int64_t code = g.nSSLBtnSelected_Highlight();
        const bool seeThrough =
            code == AnnotationToolCode::SpotlightCircleTransparent || code == AnnotationToolCode::SpotlightRectTransparent;
        ui->Button_MH_AdjCancel->show();
        ui->ImageView_MH_AdjScale->show();
        ui->Button_MH_AdjBlack->setVisible(seeThrough);
        ui->Button_MH_AdjTransparent->setVisible(!seeThrough);
    } else if (!g.isSSLBtnSelected_Mask()) {
        for (QWidget* w : {static_cast<QWidget*>(ui->Button_MH_AdjBlack), static_cast<QWidget*>(ui->Button_MH_AdjTransparent),
                           static_cast<QWidget*>(ui->Button_MH_AdjCancel), static_cast<QWidget*>(ui->ImageView_MH_AdjScale)})
            w->hide();
    }
}

void SplitScreenViewController::update_SS_GridLines_Display() {
    // The grid-line picture is drawn by the overlay layer for the current view size.
}

void SplitScreenViewController::timer_SSProcessing_DisappearInkDisplay() {
    if (!isDisappearInkObjs_UpdateDataDone) return;
    if (listCount(gv().arrayMySSDisappearInkPenObjs()) > 0) return;  // the fade steps come with the ink strokes
    ui->View_MySSDisappearInkObjs->update();
    isDisappearInkObjs_UpdateDataDone = false;
}

void SplitScreenViewController::deselecting_ShapeObj() {
    ui->View_MySSPaintObjs->update();
    ui->View_MySSDisappearInkObjs->update();
}

// ---- the window's named images

void SplitScreenViewController::setupButtonImages() {
    auto& g = gv();
    const char* mask = g.nSSLBtnSelected_Mask() == AnnotationToolCode::MaskTransparent ? "MaskTransparent" : "Mask";
    const int64_t spot = g.nSSLBtnSelected_Highlight();
    const char* spotlight =
        spot == AnnotationToolCode::SpotlightRectBlack || spot == AnnotationToolCode::SpotlightRectTransparent
            ? "Highlight"
            : "HighlightCircle";
    std::vector<std::pair<BarButton*, QString>> buttons = {
        {ui->Button_LiveViewMode, "Mode_LiveView"},   {ui->Button_SplitScreenMode, "Mode_SplitScreen"},
        {ui->Button_WhiteboardMode, "Mode_Whiteboard"}, {ui->Button_Settings, "Settings"},
        {ui->Button_DeviceConnect, "DeviceConnect"},  {ui->Button_DeviceDisconnect, "DeviceDisconnect"},
        {ui->Button_LSide_ArrowLeft, "ArrowLeft"},    {ui->Button_LSide_ArrowRight, "ArrowRight"},
        {ui->Button_Mask, mask},                      {ui->Button_Highlight, spotlight},
        {ui->Button_GridLines, "GridLines"},          {ui->Button_Select, "Select"},
        {ui->Button_Move, "Move"},                    {ui->Button_Shape, "Shape"},
        {ui->Button_Pen, "Pen"},                      {ui->Button_Text, "Text"},
        {ui->Button_Eraser, "Eraser"},                {ui->Button_LineOption, "LineOption"},
        {ui->Button_ColorOption, "ColorOption"},      {ui->Button_ClearAll, "ClearAll"},
        {ui->Button_LBE_Mask, "Mask"},                {ui->Button_LBE_MaskTransparent, "MaskTransparent"},
        {ui->Button_LBE_Highlight_Circle, "HighlightCircle"}, {ui->Button_LBE_Highlight_Rect, "Highlight"},
        {ui->Button_LBE_GridLines_None, "GridLines_None"}, {ui->Button_LBE_GridLines_Horizontal, "GridLines_Horizontal"},
        {ui->Button_LBE_GridLines_Vertical, "GridLines_Vertical"},
        {ui->Button_LBE_Shape_Line, "Shape_Line"},    {ui->Button_LBE_Shape_DottedLine, "Shape_DottedLine"},
        {ui->Button_LBE_Shape_SingleArrow, "Shape_SingleArrow"}, {ui->Button_LBE_Shape_DoubleArrow, "Shape_DoubleArrow"},
        {ui->Button_LBE_Shape_Square, "Shape_Square"}, {ui->Button_LBE_Shape_SquareLine, "Shape_SquareLine"},
        {ui->Button_LBE_Shape_Round, "Shape_Round"},  {ui->Button_LBE_Shape_RoundLine, "Shape_RoundLine"},
        {ui->Button_LBE_Shape_Triangle, "Shape_Triangle"}, {ui->Button_LBE_Shape_TriangleLine, "Shape_TriangleLine"},
        {ui->Button_LBE_Pen_SmoothPen, "Pen_SmoothPen"}, {ui->Button_LBE_Pen_HighlighterPen, "Pen_HighlighterPen"},
        {ui->Button_LBE_Pen_DisappearInk, "Pen_DisappearInk"},
        {ui->Button_MH_AdjBlack, "AdjBlack"},         {ui->Button_MH_AdjTransparent, "AdjTransparent"},
        {ui->Button_MH_AdjCancel, "AdjCancel"},
        {ui->Button_Shuffle, "Shuffle"},              {ui->Button_Snapshot, "Snapshot"},
        {ui->Button_Record, "Record"},                {ui->Button_StopRecord, "StopRecord"},
    };
    for (int n = 1; n <= 4; ++n) {
        buttons.push_back({pane(n).Button_Menu, "Menu"});
        buttons.push_back({pane(n).Button_Cancel, "Close"});
    }
    for (const auto& [button, name] : buttons) setBarButtonImages(button, name);
    setNamedImage(ui->ImageView_MH_AdjScale, QStringLiteral("AdjMaskScale_Normal"));
}
