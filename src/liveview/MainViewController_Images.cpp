// SPDX-License-Identifier: GPL-3.0-or-later
// The images of the live view's buttons and image views, all by name from
// the image provider.

#include "annotation/OverlayBox.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "liveview/MainViewController.h"
#include "ui_MainViewController.h"

void MainViewController::setupButtonImages() {
    // The mask and spotlight buttons show the chosen kind.
    const auto& g = gv();
    const char* mask = maskImageName(g.nLSideSelected_Mask());
    const char* spotlight = spotlightImageName(g.nLSideSelected_Highlight());
    const std::pair<BarButton*, const char*> buttons[] = {
        // top bar
        {ui->Button_LiveViewMode, "Mode_LiveView"},
        {ui->Button_SplitScreenMode, "Mode_SplitScreen"},
        {ui->Button_WhiteboardMode, "Mode_Whiteboard"},
        {ui->Button_Settings, "Settings"},
        // left tool bar
        {ui->Button_DeviceConnect, "DeviceConnect"},
        {ui->Button_DeviceDisconnect, "DeviceDisconnect"},
        {ui->Button_LSide_ArrowLeft, "ArrowUp"},
        {ui->Button_LSide_ArrowRight, "ArrowDown"},
        {ui->Button_PIP, "PIP"},
        {ui->Button_Mask, mask},
        {ui->Button_Highlight, spotlight},
        {ui->Button_GridLines, "GridLines"},
        {ui->Button_Select, "Select"},
        {ui->Button_Move, "Move"},
        {ui->Button_Shape, "Shape"},
        {ui->Button_Pen, "Pen"},
        {ui->Button_Text, "Text"},
        {ui->Button_Eraser, "Eraser"},
        {ui->Button_LineOption, "LineOption"},
        {ui->Button_ColorOption, "ColorOption"},
        {ui->Button_ClearAll, "ClearAll"},
        // their option panels
        {ui->Button_LSide_Mask, "Mask"},
        {ui->Button_LSide_MaskTransparent, "MaskTransparent"},
        {ui->Button_LSide_HighlightCircle, "HighlightCircle"},
        {ui->Button_LSide_Highlight, "Highlight"},
        {ui->Button_LSide_Shape_Line, "Shape_Line"},
        {ui->Button_LSide_Shape_DottedLine, "Shape_DottedLine"},
        {ui->Button_LSide_Shape_SingleArrow, "Shape_SingleArrow"},
        {ui->Button_LSide_Shape_DoubleArrow, "Shape_DoubleArrow"},
        {ui->Button_LSide_Shape_Square, "Shape_Square"},
        {ui->Button_LSide_Shape_SquareLine, "Shape_SquareLine"},
        {ui->Button_LSide_Shape_Round, "Shape_Round"},
        {ui->Button_LSide_Shape_RoundLine, "Shape_RoundLine"},
        {ui->Button_LSide_Shape_Triangle, "Shape_Triangle"},
        {ui->Button_LSide_Shape_TriangleLine, "Shape_TriangleLine"},
        {ui->Button_LSide_Pen_SmoothPen, "Pen_SmoothPen"},
        {ui->Button_LSide_Pen_HighlighterPen, "Pen_HighlighterPen"},
        {ui->Button_LSide_Pen_DisappearInk, "Pen_DisappearInk"},
        // the mask box's controls over the picture
        {ui->Button_Menu_LiveView, "Menu"},
        {ui->Button_AdjBlack_LiveView, "AdjBlack"},
        {ui->Button_AdjTransparent_LiveView, "AdjTransparent"},
        {ui->Button_AdjCancel_LiveView, "AdjCancel"},
        // bottom bar and its panels
        {ui->Button_FuncExpand_Snapshot, "Snapshot"},
        {ui->Button_FuncExpand_Record, "Record"},
        {ui->Button_FuncExpand_StopMotion, "StopMotion"},
        {ui->Button_BSideExpand, "Expand"},
        {ui->Button_Snapshot, "Snapshot"},
        {ui->Button_Record, "Record"},
        {ui->Button_StopRecord, "StopRecord"},
        {ui->Button_StopMotion_Capture, "StopMotionCapture"},
        {ui->Button_StopMotion_Export, "Export"},
        {ui->Button_StopMotion_Exit, "Exit"},
        {ui->Button_StopMotionExport_Cancel, "Cancel"},
        {ui->Button_StopMotionExport_Export, "Export"},
    };
    // The buttons not on the screen yet (option panels, the stop-motion and
    // recording controls) make their images after the window's first paint,
    // or before it if they are shown or measured first.
    for (const auto& [button, name] : buttons) {
        if (button->isVisible())
            setBarButtonImages(button, QString::fromLatin1(name));
        else
            setBarButtonImagesWhenNeeded(button, QString::fromLatin1(name));
    }
    setNamedImage(ui->ImageView_AdjScale_LiveView, QStringLiteral("AdjMaskScale_Normal"));
}
