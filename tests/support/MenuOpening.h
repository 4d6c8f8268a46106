// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A camera menu opened as the toolbar opens it, without waiting for the camera.

#include <Qt>

template <class Menu>
Menu* openMenu(Menu* menu) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->viewDidLoad();
    menu->show();
    return menu;
}
