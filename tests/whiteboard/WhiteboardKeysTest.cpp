// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's keys: the report rules, key presses of our windows, the
// Tab search and the removal of the selected objects.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteBoardKeys.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {
// Tests the whiteboard's keys at three depths: raw report bytes through parse() and decide(), key
// events sent to the window, and presses typed on an X display. An accepted key is posted as a
// notification, which Posted counts, and the page's objects then change. A selection is held in
// two places that have to agree: isObjSelected on the object, and the records in gv() that carry
// its index. The helpers below set up and read the flags, so a test that replaces the objects also
// has to renew the records.
struct Posted {
    int tab = 0, del = 0;
    Posted() {
        auto& nc = NotificationCenter::defaultCenter();
        nc.addObserver(this, "event_SearchNextObj_withKeyTab", [this](const Notification&) { ++tab; });
        nc.addObserver(this, "event_DelSelectObjs_withKeyDel", [this](const Notification&) { ++del; });
    }
    // The observers capture this, so they have to be gone before the counters are; a later
    // notification would otherwise write to a dead object.
    ~Posted() { NotificationCenter::defaultCenter().removeObserver(this); }
};

// Sets the flag of each named object and replaces the record list, keeping the order given. Flags
// set earlier stay set, so callers clear them first when they want exactly this selection. An
// empty list empties the records and touches no flag.
void selectIndexes(WhiteboardTestWindow& wb, std::initializer_list<int> indexes) {
    std::vector<std::shared_ptr<MyWBSelectObj>> records;
    for (int i : indexes) {
        wb.page()->arrayWBObjs[size_t(i)]->isObjSelected = true;
        records.push_back(makeWBSelectRecord(*wb.page()->arrayWBObjs[size_t(i)], i));
    }
    gv().setArrayWBSelectObjs(makeList(std::move(records)));
}

// Reads the flags only, in page order, whatever order the records have.
std::vector<size_t> selectedIndexes(WhiteboardTestWindow& wb) {
    std::vector<size_t> out;
    for (size_t i = 0; i < wb.page()->arrayWBObjs.size(); ++i)
        if (wb.page()->arrayWBObjs[i]->isObjSelected) out.push_back(i);
    return out;
}
}  // namespace

TEST(WhiteboardKeys, ReportTable) {
    using WhiteBoardKeys::Action;
    struct Case {
        const char* what;
        // Byte 0 holds the modifier bits, byte 1 is reserved and the key codes follow. So {0x01,
        // 0, 0x2A, 0} is left Control with Backspace. With a report ID in use, that ID comes first
        // and the rest moves up by one byte.
        std::vector<uint8_t> report;
        uint32_t reportID;
        bool select;
        size_t selected;
        Action expected;
        // nullptr with Action::None means that nothing at all may be logged; with another action
        // it means the log is not checked.
        const char* logLine;
    } cases[] = {
        {"Tab, select on", {0, 0, 0x2B, 0}, 0, true, 0, Action::SelectNextObject, "< HID tab+select >"},
        {"Tab, select off", {0, 0, 0x2B, 0}, 0, false, 0, Action::None, "< HID keyDown: tab >"},
        {"Shift+Tab", {0x02, 0, 0x2B, 0}, 0, true, 0, Action::None, nullptr},
        {"Ctrl+Backspace, two selected", {0x01, 0, 0x2A, 0}, 0, true, 2, Action::DeleteSelectedObjects,
         "< HID delete(backspace)+select >"},
        {"Ctrl+Delete, two selected", {0x01, 0, 0x4C, 0}, 0, true, 2, Action::DeleteSelectedObjects, "< HID delete+select >"},
        {"Ctrl+Backspace, none selected", {0x01, 0, 0x2A, 0}, 0, true, 0, Action::None, "< HID keyDown: delete(backspace) >"},
        {"Ctrl+Backspace, select off", {0x01, 0, 0x2A, 0}, 0, false, 2, Action::None, "< HID keyDown: delete(backspace) >"},
        {"Backspace alone", {0, 0, 0x2A, 0}, 0, true, 2, Action::None, nullptr},
        {"Delete alone", {0, 0, 0x4C, 0}, 0, true, 2, Action::None, nullptr},
        {"right Ctrl+Backspace, two selected", {0x10, 0, 0x2A, 0}, 0, true, 2, Action::DeleteSelectedObjects,
         "< HID delete(backspace)+select >"},
        {"both Ctrl keys+Backspace", {0x11, 0, 0x2A, 0}, 0, true, 2, Action::None, nullptr},
        {"Ctrl+Shift+Backspace", {0x03, 0, 0x2A, 0}, 0, true, 2, Action::None, nullptr},
        {"Meta+Backspace", {0x08, 0, 0x2A, 0}, 0, true, 2, Action::None, nullptr},
        {"Ctrl+A", {0x01, 0, 0x04, 0}, 0, true, 2, Action::None, "< HID keyDown: command+A >"},
        {"Ctrl+I", {0x01, 0, 0x0C, 0}, 0, true, 0, Action::None, "< HID keyDown: command+I >"},
        {"Ctrl+O", {0x01, 0, 0x12, 0}, 0, false, 0, Action::None, "< HID keyDown: command+O >"},
        {"Tab with another key", {0, 0, 0x2B, 0x04}, 0, true, 0, Action::None, nullptr},
        {"report ID, Ctrl+Backspace", {7, 0x01, 0, 0x2A, 0}, 7, true, 1, Action::DeleteSelectedObjects, nullptr},
        {"report ID differs", {8, 0, 0, 0x2B, 0}, 7, true, 0, Action::None, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, opened before parsing, so that lines of an earlier case
        // cannot satisfy or spoil this one.
        LogCapture log;
        const KeyboardReport::Parsed p = KeyboardReport::parse(c.report.data(), c.report.size(), c.reportID);
        // The decision rests on three inputs: the parsed report, whether the select tool is on,
        // and how many objects are selected. The same Ctrl+Backspace deletes with two selected and
        // does nothing with none.
        EXPECT_EQ(WhiteBoardKeys::decide(p, c.select, c.selected), c.expected) << c.what;
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine)) << c.what;
        }
        if (!c.logLine && c.expected == Action::None) {
            EXPECT_TRUE(log.lines().empty()) << c.what;
        }
    }
}

TEST(WhiteboardKeys, TabCyclesThroughTheObjectsPassingOverInk) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& objs = wb.page()->arrayWBObjs;
    auto ink = makeBoxObject(0, 0, 5, 5, WBObjTypeCode::DisappearInk);
    // The ink sits at index 1, between two boxes, so a search that did not pass over it would stop
    // there on the second Tab.
    objs = {makeBoxObject(10, 10, 20, 20), ink, makeBoxObject(100, 10, 20, 20), makeBoxObject(200, 10, 20, 20)};
    gv().setIsWB_BSideSelected_Select(true);
    // With nothing selected the search starts at index 0; from the last object, 3, it wraps round
    // to 0 again.
    const std::vector<size_t> expected[] = {{0}, {2}, {3}, {0}};
    for (const auto& e : expected) {
        wb.vc->searchObj_withKeyTab();
        EXPECT_EQ(selectedIndexes(wb), e);
        const auto records = listItems(gv().arrayWBSelectObjs());
        // Tab replaces the selection rather than adding to it, so one record is left after each
        // press.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(size_t(records[0]->indexOfWBObjs), e[0]);
        EXPECT_EQ(records[0]->rectObjOuter, makeRect(objs[e[0]]->pt_Outer1.x, 10, 20, 20));
        // The apex rectangle is 7 by 7 and centred on its point: the box spans y 10 to 30, and 30
        // - 3 = 27.
        EXPECT_EQ(records[0]->rect_Apex3, makeRect(objs[e[0]]->pt_Apex3.x - 3, 27, 7, 7));
    }
    // After a band selection of B and C, Tab takes the object after C.
    for (auto& o : objs) o->isObjSelected = false;
    // The records hold 2 first and 0 last. Going on from the last record would give 2 again, so
    // the expected 3 shows that the search continues from the furthest selected object.
    selectIndexes(wb, {2, 0});
    wb.vc->searchObj_withKeyTab();
    EXPECT_EQ(selectedIndexes(wb), std::vector<size_t>{3});
    // A page of ink only: the selection clears and nothing is selected.
    objs = {ink};
    // The record left by the last search points to index 3, which a list of one object no longer
    // has.
    selectIndexes(wb, {});
    wb.vc->searchObj_withKeyTab();
    EXPECT_TRUE(selectedIndexes(wb).empty());
    // An empty page logs and leaves the selection.
    objs.clear();
    LogCapture log;
    wb.vc->searchObj_withKeyTab();
    EXPECT_TRUE(log.contains("< No object. >"));
}

TEST(WhiteboardKeys, KeyPressesOfTheWindowDeleteTheSelectedObjectsWithTheirViews) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    QWindow* win = wb.window->windowHandle();
    ASSERT_TRUE(win);
    // The events go to the QWindow, where the platform's key presses arrive too. sendEvent()
    // returns after delivery, so the counters can be checked straight after a press.
    auto press = [&](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, m);
        QApplication::sendEvent(win, &down);
        QKeyEvent up(QEvent::KeyRelease, key, m);
        QApplication::sendEvent(win, &up);
    };
    auto& objs = wb.page()->arrayWBObjs;
    const QString png = wb.home.path() + "/k.png";
    QImage(40, 30, QImage::Format_ARGB32).save(png);
    objs = {makeBoxObject(10, 10, 20, 20)};
    auto text = makeBoxObject(300, 300, 50, 20, WBObjTypeCode::Text);
    // The page view is the field's parent, which is what lets the check after the deletion look
    // for it among that view's children.
    text->textFieldObj = new QLineEdit("note", wb.ui()->View_PaintPageObjs);
    objs.push_back(text);
    objs.push_back(makeBoxObject(100, 10, 20, 20));
    ASSERT_TRUE(wb.vc->insertPicture(png));  // index 3
    auto& g = gv();

    Posted posted;
    // Without the select tool Tab must not even be posted; a check of the page alone could not
    // tell that from a search that found nothing.
    g.setIsWB_BSideSelected_Select(false);
    press(Qt::Key_Tab);
    EXPECT_EQ(posted.tab, 0);
    g.setIsWB_BSideSelected_Select(true);
    press(Qt::Key_Tab);
    EXPECT_EQ(posted.tab, 1);
    EXPECT_EQ(selectedIndexes(wb), std::vector<size_t>{0});
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(posted.tab, 1) << "Shift+Tab does nothing";

    // Undoes what Tab selected, both records and flags, so that Ctrl+Backspace meets an empty
    // selection.
    selectIndexes(wb, {});
    for (auto& o : objs) o->isObjSelected = false;
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(posted.del, 0) << "nothing selected";
    // The picture and the text, two kinds that own a view besides their entry in the list. Neither
    // Backspace alone nor Ctrl+Shift+Backspace may remove them.
    selectIndexes(wb, {3, 1});
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(posted.del, 0);
    EXPECT_EQ(objs.size(), 4u);
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(posted.del, 1);
    // Erasing index 1 shifts the picture from 3 to 2, so a removal that went on using the old
    // index would miss it.
    ASSERT_EQ(objs.size(), 2u) << "both selected objects, whatever order they were selected in";
    // The x positions tell which objects survived: 10 and 100 are the plain boxes first at indexes
    // 0 and 2.
    EXPECT_EQ(objs[0]->pt_Outer1.x, 10);
    EXPECT_EQ(objs[1]->pt_Outer1.x, 100);
    // A field that was only hidden would still be found here, so this asks for its removal from
    // the view.
    EXPECT_TRUE(wb.ui()->View_PaintPageObjs->findChildren<QLineEdit*>().isEmpty());
    EXPECT_TRUE(wb.ui()->View_DispDragImage->imageSubviews().empty());
    EXPECT_EQ(listCount(g.arrayWBSelectObjs()), 0u);

    // Keys typed into a text field stay the field's.
    auto note = makeBoxObject(300, 300, 50, 20, WBObjTypeCode::Text);
    auto* field = new QLineEdit("two words", wb.ui()->View_PaintPageObjs);
    // A hidden widget cannot hold the keyboard focus, so the field is shown before setFocus().
    field->show();
    note->textFieldObj = field;
    objs.push_back(note);
    // A selected object has to exist, or the key would delete nothing for that reason and the
    // check would prove nothing about the field.
    selectIndexes(wb, {0});
    wb.window->activateWindow();
    field->setFocus();
    // Window activation arrives through the event loop, so the focus is waited for before the key
    // is sent.
    ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(posted.del, 1);
    // Two boxes were left and the note was added, so three objects mean that the key removed none
    // of them.
    EXPECT_EQ(objs.size(), 3u);
    g.setIsWB_BSideSelected_Select(false);
}

TEST(WhiteboardKeys, WithNoPageTabAndDeleteDoNothing) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto page = wb.page();
    page->arrayWBObjs = {makeBoxObject(10, 10, 20, 20)};
    // Selected while the page is still in the list, because the helper reaches the objects through
    // wb.page().
    selectIndexes(wb, {0});
    gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    // Called directly, past the key rules, so the handlers themselves have to cope with an empty
    // page list while a selection record remains.
    wb.vc->delete_SelectObjs_withKeyDel();
    wb.vc->searchObj_withKeyTab();
    EXPECT_EQ(page->arrayWBObjs.size(), 1u);
    EXPECT_TRUE(page->arrayWBObjs[0]->isObjSelected);
}

// Ctrl+Backspace with the left, the right and both Control keys held, typed
// on a display's keyboard (the X server's): one Control key removes the
// selected objects, both held does nothing, as a keyboard's report of both
// (0x11) reads.
TEST(WhiteboardKeys, BothControlKeysHeldWithBackspaceRemoveNothing) {
    // The rest needs an X server that takes typed keys, so it runs only where this call returns
    // true.
    if (!onPrivateXDisplay("WhiteboardKeys.BothControlKeysHeldWithBackspaceRemoveNothing")) return;
    // By key code, Control_L 37 and Control_R 105 of the display's keymap:
    // xdotool holds the left Control with a right one it is given by name.
    struct Case {
        const char* what;
        QStringList control;
        bool removes;
    } cases[] = {
        {"left Control", {"37"}, true},
        {"right Control", {"105"}, true},
        {"both Control keys", {"37", "105"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        wb.window->resize(1024, 768);
        wb.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wb.window));
        wb.window->activateWindow();
        // The server sends keys to the active window, so typing before activation could lose the
        // Backspace.
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == wb.window; }));
        auto& objs = wb.page()->arrayWBObjs;
        objs = {makeBoxObject(10, 10, 20, 20), makeBoxObject(100, 10, 20, 20)};
        gv().setIsWB_BSideSelected_Pen(false);
        gv().setIsWB_BSideSelected_Select(true);
        selectIndexes(wb, {0, 1});
        // The Backspace presses that reach the application.
        struct Backspaces : QObject {
            int seen = 0;
            bool eventFilter(QObject* o, QEvent* e) override {
                // Qt delivers a key press to the QWindow and then again to a widget inside it.
                // Counting only window objects makes one typed Backspace count as one.
                if (e->type() == QEvent::KeyPress && o->isWindowType() &&
                    static_cast<QKeyEvent*>(e)->key() == Qt::Key_Backspace) {
                    ++seen;
                }
                // false lets the event continue to the application, so the filter watches without
                // changing what is tested.
                return false;
            }
        } backspaces;
        qApp->installEventFilter(&backspaces);
        LogCapture log;
        // The Control keys stay down until the Backspace has been read.
        XdotoolHands hands;
        ASSERT_TRUE(hands.ok());
        // The codes are joined into one command, for instance "keydown 37 105", so both Control
        // keys are down before Backspace is typed.
        ASSERT_TRUE(hands.send("keydown " + c.control.join(' ')));
        ASSERT_TRUE(hands.send("key BackSpace"));
        // Input from the server arrives asynchronously; releasing Control before this press was
        // seen could turn it into a plain Backspace, which removes nothing.
        ASSERT_TRUE(pumpUntil([&] { return backspaces.seen == 1; }));
        ASSERT_TRUE(hands.send("keyup " + c.control.join(' ')));
        qApp->removeEventFilter(&backspaces);
        // Both objects are selected, so a single Control key leaves 0 of them and both keys
        // together leave 2.
        EXPECT_EQ(objs.size(), c.removes ? 0u : 2u);
        // With both keys held this line must be missing too: the press is not taken as
        // Ctrl+Backspace at all, like the 0x11 row of the report table, which logs nothing.
        EXPECT_EQ(log.contains("< HID keyDown: delete(backspace) >"), c.removes);
        gv().setIsWB_BSideSelected_Select(false);
    }
}
