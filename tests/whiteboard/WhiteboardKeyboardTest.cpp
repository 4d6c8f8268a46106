// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard from the keyboard alone: Tab takes the keyboard from control
// to control (without the select tool), Space presses the one it is on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWindow>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

struct Keys {
    QWindow* window;
    void press(int key) { QTest::keyClick(window, Qt::Key(key)); }
    // Tab until `target` has the keyboard, at most twice around the window's controls.
    bool tabTo(QWidget* target) {
        for (int i = 0; i < 300 && !target->hasFocus(); ++i) {
            press(Qt::Key_Tab);
            pumpFor(1);
        }
        return target->hasFocus();
    }
};

}  // namespace

TEST(WhiteboardKeyboard, ANewPageThePenAndASnapshotFromTheKeyboardAlone) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    g.setIsWB_BSideSelected_Select(false);
    const QString out = wb.home.path() + "/keys";
    ASSERT_TRUE(QDir().mkpath(out));
    g.setStringOfPath_Output(out);
    g.setStrSettings_Snapshot_OutputFormat_Current("0");
    wb.window->show();
    wb.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wb.window));
    Keys keys{wb.window->windowHandle()};
    Ui::WhiteBoardViewController* ui = wb.ui();
    const size_t pages = listCount(g.arrayWBPageObjs());

    // A new page: Add Page, then a background colour.
    ASSERT_TRUE(keys.tabTo(ui->Button_AddPage));
    keys.press(Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return ui->View_BSideExpand_BGColor->isVisible(); })) << "the colours are offered";
    ASSERT_TRUE(keys.tabTo(ui->Button_BSideExpand_Yellow));
    keys.press(Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return listCount(g.arrayWBPageObjs()) == pages + 1; })) << "a new page";

    // The pen: on with its choices, and off, in the order from how it stands.
    ASSERT_TRUE(keys.tabTo(ui->Button_Pen));
    for (bool on : {ui->Button_Pen->buttonState() != 3, ui->Button_Pen->buttonState() == 3}) {
        keys.press(Qt::Key_Space);
        ASSERT_TRUE(pumpUntil([&] { return g.isWB_BSideSelected_Pen() == on; })) << on;
        EXPECT_EQ(ui->Button_Pen->buttonState(), on ? 3u : 0u);
        EXPECT_EQ(ui->View_BSideExpand_Pen->isVisible(), on);
    }

    // A snapshot of the page.
    ASSERT_TRUE(keys.tabTo(ui->Button_Screenshot));
    keys.press(Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return !QDir(out).entryList({"*.jpg"}, QDir::Files).isEmpty(); })) << "a snapshot";
}

// With the select tool on, Tab is the search through the page's objects and
// the keyboard stays where it is.
TEST(WhiteboardKeyboard, WithTheSelectToolTabStaysTheObjectSearch) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    wb.window->show();
    wb.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wb.window));
    Keys keys{wb.window->windowHandle()};
    g.setIsWB_BSideSelected_Select(false);
    keys.press(Qt::Key_Tab);
    QWidget* first = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<BarButton*>(first)) << "Tab reaches a button";
    g.setIsWB_BSideSelected_Select(true);
    keys.press(Qt::Key_Tab);
    keys.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    g.setIsWB_BSideSelected_Select(false);
}
