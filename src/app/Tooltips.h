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

// The setting's value: on at "1" only.
inline bool isTooltipSettingOn(const QString& setting) { return integerValue(setting) == 1; }

// A button that shows only a picture is named by its tooltip's text, for a
// screen reader, whether tooltips are shown or not.
inline void nameIconButton(QWidget* w, const QString& key) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (button && button->text().trimmed().isEmpty()) button->setAccessibleName(Localized(key));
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
