// SPDX-License-Identifier: GPL-3.0-or-later
// The services the window's set-up, hand-off and layout call of the parts
// that come with their own issues: the left tool panel and the annotation
// layers and the recorder. Each does the least the window needs until its part is built.

#include <QCheckBox>
#include <QLabel>

#include "annotation/AnnotationCodes.h"
#include "annotation/OverlayBox.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "platform/Localized.h"
#include "app/ImageProvider.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

// The left tool panel and the annotation services are in
// SplitScreenViewController_Annotation.cpp and _Pointer.cpp.

// ---- the window's named images

void SplitScreenViewController::setupButtonImages() {
    auto& g = gv();
    // The mask and highlight tools each have several variants, so their bar buttons get the image
    // name looked up from the selected index instead of a fixed one. Both lookups have to come
    // before the table, which copies the names into its QString entries.
    const char* mask = maskImageName(g.nSSLBtnSelected_Mask());
    const char* spotlight = spotlightImageName(g.nSSLBtnSelected_Highlight());
    // Image names can't be derived from the widget names, so each pair is spelled out:
    // Button_LBE_Highlight_Rect takes "Highlight", while Button_LBE_Highlight_Circle takes
    // "HighlightCircle". Button_LBE_Mask always shows "Mask", whereas Button_Mask follows the
    // selection above. The pointers are read from ui here, so the form's widgets must exist before
    // this runs.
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
    // Panes count from 1 and keep their own menu and cancel buttons outside ui, so these are
    // appended by hand: two per pane, eight in all. Panes that the current split mode doesn't show
    // are included as well.
    for (int n = 1; n <= 4; ++n) {
        buttons.push_back({pane(n).Button_Menu, "Menu"});
        buttons.push_back({pane(n).Button_Cancel, "Close"});
    }
    // Each pair is handled on its own, so the order of the table has no effect and a new button
    // needs only a new entry.
    for (const auto& [button, name] : buttons) setBarButtonImages(button, name);
    // The scale picture is an image view and no BarButton, so it can't join the table; it starts
    // with its normal-state image.
    setNamedImage(ui->ImageView_MH_AdjScale, QStringLiteral("AdjMaskScale_Normal"));
}
