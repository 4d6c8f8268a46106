// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's camera-menu button opens the camera toolbar beside it.
#include <gtest/gtest.h>

#include <QApplication>

#include "LiveViewTestWindow.h"
#include "menus/CameraToolbar.h"
#include "ui_MainViewController.h"

TEST(CameraMenu, ButtonOpensTheToolbarAndReturnsToNormalWhenItCloses) {
    LiveViewTestWindow w;
    ASSERT_TRUE(w.vc);
    pumpFor(100);
    BarButton* button = w.vc->outlets()->Button_Menu_LiveView;
    ASSERT_TRUE(button->isVisible());
    // Nothing lies over the button: a click at its centre reaches it.
    QWidget* at = w.vc->childAt(button->mapTo(w.vc, button->rect().center()));
    EXPECT_EQ(at, button) << (at ? at->objectName().toStdString() : "none") << " mask " << (at ? at->mask().boundingRect().height() : 0);
    button->setButtonState(3);
    emit button->action(button);
    CameraToolbar* toolbar = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && (toolbar = t->findChild<CameraToolbar*>())) return true;
        return false;
    }));
    EXPECT_TRUE(toolbar->target().isLiveView());
    EXPECT_TRUE(toolbar->window()->windowFlags() & Qt::Popup);
    EXPECT_EQ(toolbar->window()->parent(), button->window());
    toolbar->window()->close();
    EXPECT_TRUE(pumpUntil([&] { return button->buttonState() == 0; }));
}
