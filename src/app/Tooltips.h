#pragma once
// The tooltips of a window's controls, switched as a whole by the general
// tooltip setting: each row names a control (found by object name under the
// window) and the key of its localised text.

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

#include "platform/Localized.h"
#include "platform/StringUtil.h"

using TooltipTable = std::vector<std::pair<QString, QString>>;

// The setting's value: on at "1" only.
inline bool isTooltipSettingOn(const QString& setting) { return integerValue(setting) == 1; }

// Gives every control of the table its text (on) or none (off); hidden controls too.
inline void applyTooltips(QWidget* root, const TooltipTable& table, bool on) {
    for (const auto& [control, key] : table) {
        const auto found = root->findChildren<QWidget*>(control);
        for (QWidget* w : found) w->setToolTip(on ? Localized(key) : QString());
    }
}
