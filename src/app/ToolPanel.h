// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tool button that opens its option panel, the same in every mode: switched
// on, the other tools hand over, the panel shows beside the button (over the
// rest: the mode's `place` raises it) with the tool's shared flag set, and its
// choice buttons show the chosen one; switched off, the panel hides and the
// flag is cleared.

#include <QWidget>
#include <functional>

struct ToolPanel {
    QWidget* panel = nullptr;
    std::function<void()> handOver;
    std::function<void(bool)> setOn;
    std::function<void()> place;
    std::function<void()> showChoice;  // may be empty
};

inline void switchToolPanel(bool on, const ToolPanel& tool) {
    if (!on) {
        tool.panel->hide();
        tool.setOn(false);
        return;
    }
    tool.handOver();
    tool.panel->show();
    tool.setOn(true);
    tool.place();
    if (tool.showChoice) tool.showChoice();
}
