// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ModeWindows.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/GlobalVar.h"
#include "app/UiRegistry.h"

// Walks a table of member pointers, one row per window that can be left, so a further mode needs
// only a row with its controller getter, flag getter and flag setter.
void closeWindowsOfPreviousMode(MainMode self) {
    auto& g = gv();
    struct Previous {
        int mode;  // -1 the start-up window
        QPointer<QWidget> (UiRegistry::*controller)() const;
        bool (GlobalVar::*flag)() const;
        void (GlobalVar::*clear)(bool);
    };
    const Previous previous[] = {
        {-1, &UiRegistry::myViewController_Startup, &GlobalVar::isSegueFrom_Startup, &GlobalVar::setIsSegueFrom_Startup},
        {MainMode_LiveView, &UiRegistry::myViewController_Main, &GlobalVar::isSegueFrom_Main, &GlobalVar::setIsSegueFrom_Main},
        {MainMode_SplitScreen, &UiRegistry::myViewController_SplitScreen, &GlobalVar::isSegueFrom_SplitScreen,
         &GlobalVar::setIsSegueFrom_SplitScreen},
        {MainMode_WhiteBoard, &UiRegistry::myViewController_WhiteBoard, &GlobalVar::isSegueFrom_WhiteBoard,
         &GlobalVar::setIsSegueFrom_WhiteBoard},
    };
    for (const Previous& p : previous) {
        // The row of `self` is skipped before its flag is read, so a flag set there stays set. The
        // start-up row's -1 equals no MainMode, so its flag alone decides.
        if (p.mode == self || !(g.*p.flag)()) continue;
        QPointer<QWidget> vc = (uiRegistry().*p.controller)();
        (g.*p.clear)(false);
        // The window goes once the new one is on screen.
        if (vc) QTimer::singleShot(0, vc->window(), [w = QPointer<QWidget>(vc->window())] {
            // Runs on a later turn of the event loop; the QPointer reads null if the window has
            // been destroyed by then.
            if (w) w->close();
        });
    }
}
