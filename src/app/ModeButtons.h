// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mode buttons of every window's top bar: live view, split screen and
// whiteboard (selectable, titled, the current mode's selected) and settings.

#include "app/BarButton.h"
#include "app/ModeWindows.h"
#include "platform/Localized.h"

inline void setUpModeButtons(BarButton* liveView, BarButton* splitScreen, BarButton* whiteboard, BarButton* settings,
                             int currentMode) {
    struct Mode {
        BarButton* button;
        const char* title;
        int mode;
    };
    for (const Mode& m : {Mode{liveView, "LiveView", MainMode_LiveView}, Mode{splitScreen, "Split Screen", MainMode_SplitScreen},
                          Mode{whiteboard, "Whiteboard", MainMode_WhiteBoard}}) {
        m.button->setCanSelected(true);
        m.button->setHasBorder(false);
        m.button->setTitle(Localized(m.title));
        m.button->setButtonState(currentMode == m.mode ? 3 : 0);
    }
    settings->setCanSelected(false);
    settings->setHasBorder(false);
}
