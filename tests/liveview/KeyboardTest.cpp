// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's keys: the keyboard-report rules and the key presses of
// our own windows that feed them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include "liveview/LiveViewKeys.h"
#include "liveview/LiveViewTestWindow.h"
#include "platform/NotificationCenter.h"

namespace {

// Observers are matched by name, so both strings must equal the posted ones exactly; a mismatch
// would leave the counters at 0.
const char* const kTabNote = "event_MyVM_LSideSelect_withKeyboardTab";
const char* const kDelNote = "event_StopMotion_ThumbListDelSelectObj_withKeyDel";

// Counts the two notifications while it lives.
struct Posted {
    int tab = 0, del = 0;
    Posted() {
        auto& nc = NotificationCenter::defaultCenter();
        // Both callbacks hold this object's address, so a Posted must stay where it was built and
        // not be copied.
        nc.addObserver(this, kTabNote, [this](const Notification&) { ++tab; });
        nc.addObserver(this, kDelNote, [this](const Notification&) { ++del; });
    }
    // Dropping the observer ends both registrations; otherwise a later post would write through a
    // pointer to a dead stack object.
    ~Posted() { NotificationCenter::defaultCenter().removeObserver(this); }
};

}  // namespace

TEST(LiveViewKeyboard, ReportTable) {
    using KeyboardReport::Action;
    // A report is a modifier byte, a reserved byte, then key codes. A nonzero reportID expects
    // that ID as an extra first byte, which shifts the rest by one: Tab (0x2B) sits at index 2
    // without an ID and at index 3 behind ID 5.
    struct Case {
        const char* what;
        std::vector<uint8_t> report;
        uint32_t reportID;
        bool select;
        int panel;
        Action expected;
    } cases[] = {
        {"Tab, select on", {0, 0, 0x2B, 0, 0, 0, 0, 0}, 0, true, 1, Action::SelectNextObject},
        {"Tab, select off", {0, 0, 0x2B, 0, 0, 0, 0, 0}, 0, false, 1, Action::None},
        {"Shift+Tab", {0x02, 0, 0x2B, 0, 0, 0, 0, 0}, 0, true, 1, Action::None},
        {"Ctrl+Tab", {0x01, 0, 0x2B, 0, 0, 0, 0, 0}, 0, true, 1, Action::None},
        {"Tab with another key", {0, 0, 0x2B, 0x04, 0, 0, 0, 0}, 0, true, 1, Action::None},
        {"reserved byte set", {0, 1, 0x2B, 0, 0, 0, 0, 0}, 0, true, 1, Action::None},
        {"Tab on the stop-motion panel, select off", {0, 0, 0x2B, 0, 0, 0, 0, 0}, 0, false, 2, Action::None},
        {"Backspace, stop motion", {0, 0, 0x2A, 0, 0, 0, 0, 0}, 0, false, 2, Action::DeleteStopMotionFrame},
        {"Delete, stop motion", {0, 0, 0x4C, 0, 0, 0, 0, 0}, 0, true, 2, Action::DeleteStopMotionFrame},
        {"Backspace, snapshot panel", {0, 0, 0x2A, 0, 0, 0, 0, 0}, 0, false, 1, Action::None},
        {"Delete, record panel", {0, 0, 0x4C, 0, 0, 0, 0, 0}, 0, false, 3, Action::None},
        {"Shift+Delete, stop motion", {0x02, 0, 0x4C, 0, 0, 0, 0, 0}, 0, false, 2, Action::None},
        {"keys released", {0, 0, 0, 0, 0, 0, 0, 0}, 0, true, 2, Action::None},
        {"report ID matches", {5, 0, 0, 0x2B, 0, 0, 0, 0, 0}, 5, true, 1, Action::SelectNextObject},
        {"report ID differs", {6, 0, 0, 0x2B, 0, 0, 0, 0, 0}, 5, true, 1, Action::None},
        {"report ID, Delete", {5, 0, 0, 0x4C, 0, 0, 0, 0, 0}, 5, false, 2, Action::DeleteStopMotionFrame},
    };
    for (const Case& c : cases) {
        // Zero filling makes the unused tail read as no key. std::copy checks no bounds, so a row
        // must not be longer than kReportSize.
        uint8_t buffer[KeyboardReport::kReportSize] = {};
        std::copy(c.report.begin(), c.report.end(), buffer);
        // The rules read the tool and panel from global state, so each row sets both before its
        // report is handled.
        gv().setIsLSideSelected_Select(c.select);
        gv().setNFuncExpandSelected(c.panel);
        // A fresh counter for each row keeps the expected counts at 0 or 1 instead of a running
        // total.
        Posted posted;
        LogCapture log;
        EXPECT_EQ(KeyboardReport::handleReport(buffer, sizeof buffer, c.reportID), c.expected) << c.what;
        EXPECT_EQ(posted.tab, c.expected == Action::SelectNextObject ? 1 : 0) << c.what;
        EXPECT_EQ(posted.del, c.expected == Action::DeleteStopMotionFrame ? 1 : 0) << c.what;
        if (c.expected == Action::SelectNextObject) { EXPECT_TRUE(log.contains("< LSide_Select + Keyboard_Tab >")); }
    }
    gv().setIsLSideSelected_Select(false);
    gv().setNFuncExpandSelected(1);
}

TEST(LiveViewKeyboard, KeyPressesOfOurWindowsPostWhileTheLiveViewLives) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    ASSERT_TRUE(lv.vc->isKeyboardListening());
    QWindow* win = lv.window->windowHandle();
    ASSERT_TRUE(win);
    // sendEvent delivers before it returns, so the counters can be checked straight after a press
    // without pumping events.
    auto press = [&](int key, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, m, QString(), repeat);
        QApplication::sendEvent(win, &e);
    };
    auto release = [&](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyRelease, key, m);
        QApplication::sendEvent(win, &e);
    };
    auto& g = gv();
    g.setNFuncExpandSelected(1);

    {
        Posted posted;
        g.setIsLSideSelected_Select(false);
        press(Qt::Key_Tab), release(Qt::Key_Tab);
        EXPECT_EQ(posted.tab, 0) << "select tool off";
        g.setIsLSideSelected_Select(true);
        // The first press counts 1; the second is flagged as auto-repeat and adds nothing.
        press(Qt::Key_Tab), press(Qt::Key_Tab, Qt::NoModifier, true), release(Qt::Key_Tab);
        EXPECT_EQ(posted.tab, 1) << "once per press, not per repeat";
        // Qt reports Shift+Tab as Key_Backtab, so this press carries a different key code from
        // plain Tab.
        press(Qt::Key_Backtab, Qt::ShiftModifier), release(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Tab, Qt::ControlModifier), release(Qt::Key_Tab, Qt::ControlModifier);
        // Tab goes down while A is still held. Each key is released afterwards, because a held key
        // would also keep later presses from counting.
        press(Qt::Key_A), press(Qt::Key_Tab), release(Qt::Key_Tab), release(Qt::Key_A);
        EXPECT_EQ(posted.tab, 1) << "Shift+Tab, Ctrl+Tab and Tab with A held post nothing";
        press(Qt::Key_Backspace), release(Qt::Key_Backspace);
        EXPECT_EQ(posted.del, 0) << "the snapshot panel is open";
        // With panel 2 open, Backspace and Delete each post once, giving 2; the Backspace sent
        // under panel 1 added nothing.
        g.setNFuncExpandSelected(2);
        press(Qt::Key_Backspace), release(Qt::Key_Backspace);
        press(Qt::Key_Delete), release(Qt::Key_Delete);
        EXPECT_EQ(posted.del, 2);
        EXPECT_EQ(posted.tab, 1);
    }

    lv.window->close();
    ASSERT_TRUE(pumpUntil([&] { return lv.window.isNull(); }));
    Posted after;
    // The old window handle died with its window, so another window receives the key. Panel 2 is
    // still selected, so a surviving listener would count this Delete.
    QWindow other;
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&other, &e);
    EXPECT_EQ(after.del, 0) << "the listener went with its window";
    // The global state outlives this test, so the select tool and panel go back to the values
    // later tests may start from.
    g.setIsLSideSelected_Select(false);
    g.setNFuncExpandSelected(1);
}
