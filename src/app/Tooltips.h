// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tooltips of a window's controls, switched as a whole by the general
// tooltip setting: each row names a control (found by object name under the
// window) and the key of its localised text.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

#include "platform/Localized.h"
#include "platform/StringUtil.h"

using TooltipTable = std::vector<std::pair<QString, QString>>;

// A button that shows only a picture is named by its tooltip's text, for a
// screen reader, whether tooltips are shown or not.
inline void nameIconButton(QWidget* w, const QString& key) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (button && button->text().trimmed().isEmpty()) button->setAccessibleName(Localized(key));
}

// The picture buttons of the three modes that have no tooltip, and the keys of
// the names a screen reader says for them.
inline const TooltipTable& iconButtonNames() {
    static const TooltipTable names = {
        {"Button_DeviceConnect", "Name_DeviceConnect"},
        {"Button_DeviceDisconnect", "Name_DeviceDisconnect"},
        {"Button_LSide_ArrowLeft", "Name_SidePanel_Hide"},
        {"Button_LSide_ArrowRight", "Name_SidePanel_Show"},
        {"Button_LSide_Mask", "Name_Mask_Black"},
        {"Button_LBE_Mask", "Name_Mask_Black"},
        {"Button_LSide_MaskTransparent", "Name_Mask_Transparent"},
        {"Button_LBE_MaskTransparent", "Name_Mask_Transparent"},
        {"Button_LSide_GridLines_None", "Name_GridLines_None"},
        {"Button_LBE_GridLines_None", "Name_GridLines_None"},
        {"Button_LSide_GridLines_Horizontal", "Name_GridLines_Horizontal"},
        {"Button_LBE_GridLines_Horizontal", "Name_GridLines_Horizontal"},
        {"Button_LSide_GridLines_Vertical", "Name_GridLines_Vertical"},
        {"Button_LBE_GridLines_Vertical", "Name_GridLines_Vertical"},
        {"Button_LSide_GridLines_3x3", "Name_GridLines_3x3"},
        {"Button_LBE_GridLines_3x3", "Name_GridLines_3x3"},
        {"Button_LSide_GridLines_4x4", "Name_GridLines_4x4"},
        {"Button_LBE_GridLines_4x4", "Name_GridLines_4x4"},
        {"Button_LSide_GridLines_8x8", "Name_GridLines_8x8"},
        {"Button_LBE_GridLines_8x8", "Name_GridLines_8x8"},
        {"Button_LSide_GridLines_16x16", "Name_GridLines_16x16"},
        {"Button_LBE_GridLines_16x16", "Name_GridLines_16x16"},
        {"Button_LSide_GridLines_32x32", "Name_GridLines_32x32"},
        {"Button_LBE_GridLines_32x32", "Name_GridLines_32x32"},
        {"Button_FuncExpand_Snapshot", "Name_Functions_Snapshot"},
        {"Button_FuncExpand_Record", "Name_Functions_Record"},
        {"Button_FuncExpand_StopMotion", "Name_Functions_StopMotion"},
        {"Button_StopMotionExport_Cancel", "Cancel"},
        {"Button_StopMotionExport_Export", "Export"},
        {"Button_StopMotion_Exit", "Name_StopMotion_Exit"},
        {"Button_StopRecord", "Name_StopRecord"},
        {"Button_StopScreenRecord", "Name_StopRecord"},
        {"Button_ScreenRecord", "Name_ScreenRecord"},
        {"Button_BSideExpand", "Name_Functions_Expand"},
        {"Button_Shuffle", "Name_Shuffle"},
        {"Button_WBTempPage_Left", "Name_PageList_Left"},
        {"Button_WBTempPage_Right", "Name_PageList_Right"},
        {"Button_AddPage", "Name_AddPage"},
        {"Button_Func_AddPage", "Name_AddPage"},
        {"Button_Func_Delete", "Name_Page_Delete"},
        {"Button_Func_MoveUp", "Name_Page_MoveUp"},
        {"Button_Func_MoveDown", "Name_Page_MoveDown"},
        {"Button_RSide_ArrowLeft", "Name_OutputFiles_Show"},
        {"Button_RSide_ArrowRight", "Name_OutputFiles_Hide"},
        {"Button_WhiteboardPaint", "Name_Paint"},
        {"Button_BSideExpand_WhiteboardPaint", "Name_Paint_Whiteboard"},
        {"Button_BSideExpand_DesktopPaint", "Name_Paint_Desktop"},
        {"Button_BSideExpand_Yellow", "Name_PageColor_Yellow"},
        {"Button_BSideExpand_Green", "Name_PageColor_Green"},
        {"Button_BSideExpand_Red", "Name_PageColor_Red"},
        {"Button_BSideExpand_LightBrown", "Name_PageColor_LightBrown"},
        {"Button_BSideExpand_Black", "Name_PageColor_Black"},
        {"Button_BSideExpand_White", "Name_PageColor_White"},
        {"Button_BSideExpand_Blue", "Name_PageColor_Blue"},
        {"Button_BSideExpand_Pattern", "Name_PageColor_Pattern"},
        {"Button_BSideExpand_Orange", "Name_PageColor_Orange"},
        {"Button_BSideExpand_Gray", "Name_PageColor_Gray"},
    };
    return names;
}

// The corner button of a table (it selects every row) under `root`.
inline void nameTableCornerButtons(QWidget* root) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->inherits("QTableCornerButton")) nameIconButton(b, QStringLiteral("Name_SelectAll"));
}

// Names the picture buttons without a tooltip under `root`.
inline void nameIconButtons(QWidget* root) {
    for (const auto& [control, key] : iconButtonNames())
        for (QWidget* w : root->findChildren<QWidget*>(control)) nameIconButton(w, key);
    nameTableCornerButtons(root);
}

// Gives every control of the table its text (on) or none (off); hidden controls too.
inline void applyTooltips(QWidget* root, const TooltipTable& table, bool on) {
    for (const auto& [control, key] : table) {
        const auto found = root->findChildren<QWidget*>(control);
        for (QWidget* w : found) {
            w->setToolTip(on ? Localized(key) : QString());
            nameIconButton(w, key);
        }
    }
}
