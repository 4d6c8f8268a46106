// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard around the whiteboard's text fields, through real key and
// mouse events of a shown window: when the editing of a text ends and where
// the keys go afterwards, Tab over every object, and a font or colour chosen
// in the panels while a text is written.

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <functional>
#include <memory>

#include "app/BarButton.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// Another program of the display taking the keyboard, as switching to it does:
// an X11 client of its own with a window that gets the input focus. Switching
// back hands the keyboard to the window it came from, as a window manager does.
class OtherApplication {
public:
    explicit OtherApplication(QWindow* from) : from_(from ? from->winId() : 0) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        w_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, screen->root, 1200, 800, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c_, w_);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w_, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // done once answered
    }
    ~OtherApplication() {
        if (!xcb_connection_has_error(c_)) {
            if (from_) xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(from_), XCB_CURRENT_TIME);
            xcb_destroy_window(c_, w_);
            free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        }
        xcb_disconnect(c_);
    }
    bool ok() const { return !xcb_connection_has_error(c_); }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t w_ = 0;
    WId from_ = 0;
};

// The user's hands on one whiteboard window: clicks and keys as the window
// system delivers them, at points of the window.
struct User {
    WhiteboardTestWindow& wb;
    std::unique_ptr<OtherApplication> otherProgram;  // while the user works in another program
    QWindow* win() const { return wb.window->windowHandle(); }
    QPoint at(const QWidget* w, QPoint local) const { return w->mapTo(wb.window.data(), local); }
    QPoint middleOf(const QWidget* w) const { return at(w, w->rect().center()); }
    // A point of the page, y-up from the controller's lower-left corner.
    QPoint page(double x, double y) const { return at(wb.vc, QPoint(int(x), int(wb.vc->height() - y))); }
    void clickAt(QPoint p) {
        QTest::mouseMove(win(), p);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, p);
        pumpFor(5);
    }
    void click(const QWidget* w) { clickAt(middleOf(w)); }
    void type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(win(), char(c.toLatin1()));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(win(), k, m); }
};

// Gives a window the keyboard as a window manager does when it is clicked.
bool activate(QWidget* w) {
    w->activateWindow();
    return pumpUntil([w] { return QApplication::activeWindow() == w; });
}

// What a text field shows of its frame: the grey line of a field being written.
bool bordered(QLineEdit* field) {
    const QImage img = field->grab().toImage();
    return img.pixelColor(0, img.height() / 2) == QColor(128, 128, 128);
}

QLineEdit* fieldOf(const std::shared_ptr<MyWBObj>& o) { return qobject_cast<QLineEdit*>(o->textFieldObj.data()); }

// A text written with the Text tool at a page point; the tool stays on.
QLineEdit* writeText(User& u, QPoint at, const QString& text) {
    if (!gv().isWB_BSideSelected_Text()) {
        u.click(u.wb.ui()->Button_Text);
        activate(u.wb.window);  // back from the font panel
    }
    u.clickAt(at);
    u.type(text);
    return fieldOf(u.wb.page()->arrayWBObjs.back());
}

// A whiteboard window shown at a fixed size with the keyboard, and the user at it.
struct ShownWhiteboard {
    WhiteboardTestWindow wb;
    User u{wb, nullptr};
    ShownWhiteboard() { show(); }

private:
    void show() {
        ASSERT_TRUE(wb.vc);
        wb.window->resize(1024, 768);
        wb.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wb.window));
        ASSERT_TRUE(activate(wb.window));
    }
};
}  // namespace

// Each case writes a text with the Text tool (a page holding a box and a text
// "Other" already), then does one thing; what becomes of the text being
// written and where Ctrl+Backspace and "!" go afterwards. A press anywhere in
// the window but the field or the colour button, a tool change, Return and
// Tab end the editing once; a panel or another program taking the keyboard
// ends nothing, not even an empty new field. Focus follows the window server
// here, so the test runs on a private X11 display.
TEST(WhiteboardTextFocus, WhatEndsTheEditingOfATextAndWhereTheKeysGoAfterwards) {
    if (!onPrivateXDisplay("WhiteboardTextFocus.WhatEndsTheEditingOfATextAndWhereTheKeysGoAfterwards")) return;
    enum class Keys { Text, Other, NewText, Whiteboard };
    struct Case {
        const char* what;
        const char* typed;
        std::function<void(User&)> act;
        bool stillEdited;
        Keys keysTo;
        // The text is written, the Select tool chosen and the text clicked
        // into to be edited again, without its frame.
        bool again = false;
    };
    const QColor red(200, 0, 0);
    QFont chosenFont(QStringLiteral("DejaVu Serif"));
    chosenFont.setPointSize(30);
    const auto switchAway = [](User& u) {
        u.otherProgram = std::make_unique<OtherApplication>(u.win());
        ASSERT_TRUE(u.otherProgram->ok());
        ASSERT_TRUE(pumpUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    };
    const Case cases[] = {
        {"press on the page", "Hello world", [](User& u) { u.clickAt(u.page(600, 200)); }, false, Keys::NewText},
        {"press on another text", "Hello world",
         [](User& u) {
             QLineEdit* other = fieldOf(u.wb.page()->arrayWBObjs[1]);
             u.clickAt(u.at(other, QPoint(other->width() - 3, other->height() / 2)));  // after its last letter
         },
         false, Keys::Other},
        {"press on a bar button", "Hello world", [](User& u) { u.click(u.wb.ui()->Button_LineOption); }, false,
         Keys::Whiteboard},
        // The page list takes no press from the tools: a new text begins under it.
        {"press on the page list", "Hello world",
         [](User& u) {
             QWidget* list = u.wb.ui()->TableView_TempPage->viewport();
             u.clickAt(u.at(list, QPoint(list->width() / 2, list->height() - 5)));
         },
         false, Keys::NewText},
        {"tool change", "Hello world", [](User& u) { u.click(u.wb.ui()->Button_Select); }, false, Keys::Whiteboard},
        {"edited again: press on the page", "Hello world", [](User& u) { u.clickAt(u.page(600, 200)); }, false,
         Keys::Whiteboard, true},
        {"edited again: press on a box", "Hello world", [](User& u) { u.clickAt(u.page(330, 520)); }, false,
         Keys::Whiteboard, true},
        {"Return", "Hello world", [](User& u) { u.key(Qt::Key_Return); }, false, Keys::Whiteboard},
        {"Tab", "Hello world", [](User& u) { u.key(Qt::Key_Tab); }, false, Keys::Whiteboard},
        {"the colour panel opens and a colour is picked in it", "Hello world",
         [red](User& u) {
             u.click(u.wb.ui()->Button_ColorOption);
             QColorDialog* panel = u.wb.vc->colorPanel();
             ASSERT_TRUE(panel && activate(panel));
             panel->setCurrentColor(red);
         },
         true, Keys::Text},
        {"the colour panel opens, empty field", "",
         [](User& u) {
             u.click(u.wb.ui()->Button_ColorOption);
             ASSERT_TRUE(u.wb.vc->colorPanel() && activate(u.wb.vc->colorPanel()));
         },
         true, Keys::Text},
        {"a font is picked in the font panel", "Hello world",
         [chosenFont](User& u) {
             QFontDialog* panel = u.wb.vc->fontPanel();
             ASSERT_TRUE(panel && activate(panel));
             panel->setCurrentFont(chosenFont);
         },
         true, Keys::Text},
        {"another program takes the keyboard", "Hello world", switchAway, true, Keys::Text},
        {"another program takes the keyboard, empty field", "", switchAway, true, Keys::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownWhiteboard shown;
        ASSERT_FALSE(HasFatalFailure());
        auto& [wb, u] = shown;
        auto& objs = wb.page()->arrayWBObjs;
        objs.push_back(makeBoxObject(300, 500, 60, 40));  // clear of the page list
        wb.vc->Button_WBTempPage_Right_click();  // the page list is out
        ASSERT_TRUE(pumpUntil([&] { return wb.ui()->View_LSide->isVisible(); }));
        QLineEdit* other = writeText(u, u.page(400, 450), "Other");
        QLineEdit* text = writeText(u, u.page(400, 300), c.typed);
        ASSERT_EQ(objs.size(), 3u);
        ASSERT_TRUE(other && text);
        ASSERT_EQ(other->text(), "Other");
        ASSERT_EQ(text->text(), c.typed);
        ASSERT_EQ(wb.vc->editingTextField(), text);
        ASSERT_TRUE(bordered(text));
        ASSERT_FALSE(bordered(other));
        if (c.again) {
            u.click(wb.ui()->Button_Select);
            ASSERT_FALSE(bordered(text));
            u.clickAt(u.at(text, QPoint(text->width() - 3, text->height() / 2)));
            ASSERT_EQ(wb.vc->editingTextField(), text);
        }

        LogCapture log;
        c.act(u);
        ASSERT_FALSE(HasFatalFailure());
        pumpFor(20);
        const bool edited = wb.vc->editingTextField() == text;
        EXPECT_EQ(edited, c.stillEdited);
        if (objs.size() != (c.keysTo == Keys::NewText ? 4u : 3u) || fieldOf(objs[2]) != text) {
            ADD_FAILURE() << objs.size() << " objects: an empty new field stays while it is edited";
            continue;
        }
        EXPECT_EQ(bordered(text), c.stillEdited && !c.again) << "the frame goes when the first editing ends";
        EXPECT_EQ(log.count("< * controlTextDidEndEditing * >"), c.stillEdited ? 0u : 1u) << "the end runs once";

        // Back in the whiteboard without a press, as a window switch comes back.
        u.otherProgram.reset();
        ASSERT_TRUE(activate(wb.window));
        log.clear();
        u.key(Qt::Key_Backspace, Qt::ControlModifier);
        u.type("!");
        const QString typed = c.typed;
        const QString written = typed.isEmpty() ? QString("!") : QString("Hello !");
        EXPECT_EQ(text->text(), c.keysTo == Keys::Text ? written : typed);
        EXPECT_EQ(other->text(), c.keysTo == Keys::Other ? QString("!") : QString("Other"));
        if (c.keysTo == Keys::NewText) {
            EXPECT_EQ(fieldOf(objs[3])->text(), "!");
        }
        EXPECT_EQ(log.contains("< HID keyDown: delete(backspace) >"), c.keysTo == Keys::Whiteboard)
            << "Ctrl+Backspace reaches the whiteboard's own keys once no text is being edited";
        EXPECT_EQ(wb.vc->editingTextField() == text, c.stillEdited);
        if (QString(c.what).contains("colour is picked")) {
            EXPECT_EQ(text->palette().color(QPalette::Text), red);
            EXPECT_EQ(objs[2]->objColor, red);
        }
        if (QString(c.what).contains("font")) {
            EXPECT_EQ(text->font().family(), chosenFont.family());
            EXPECT_EQ(text->font().pointSize(), 30);
            EXPECT_GT(objs[2]->rect_textFieldObj.size.height, 26) << "the field fits the bigger letters";
        }
    }
}


// With a written text between two boxes, Tab keeps to the object search:
// four Tabs select the box, the text, the box and the first box again, and
// neither Tab nor Shift+Tab moves the keyboard into the text or the bar.
TEST(WhiteboardTextFocus, TabSelectsEveryObjectInTurnWithATextOnThePage) {
    ShownWhiteboard shown;
    ASSERT_FALSE(HasFatalFailure());
    auto& [wb, u] = shown;
    auto& objs = wb.page()->arrayWBObjs;
    objs.push_back(makeBoxObject(100, 450, 60, 40));
    QLineEdit* text = writeText(u, u.page(400, 300), "Hello");
    objs.push_back(makeBoxObject(600, 450, 60, 40));
    u.click(wb.ui()->Button_Select);
    ASSERT_TRUE(gv().isWB_BSideSelected_Select());
    ASSERT_EQ(objs.size(), 3u);
    const QWidget* keyboard = QApplication::focusWidget();
    for (const size_t expected : {0u, 1u, 2u, 0u}) {
        u.key(Qt::Key_Tab);
        EXPECT_EQ(wb.selectedIndexes(), std::vector<size_t>{expected});
        EXPECT_FALSE(text->hasFocus());
        EXPECT_EQ(QApplication::focusWidget(), keyboard) << "Tab moves no keyboard focus";
    }
    u.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(wb.selectedIndexes(), std::vector<size_t>{0});
    EXPECT_EQ(QApplication::focusWidget(), keyboard);
    EXPECT_EQ(text->text(), "Hello");
}

// The keys of a selection once a text was written: Ctrl+Backspace removes
// the band's objects and leaves the text's words alone.
TEST(WhiteboardTextFocus, CtrlBackspaceAfterWritingRemovesTheBandSelectionNotAWord) {
    ShownWhiteboard shown;
    ASSERT_FALSE(HasFatalFailure());
    auto& [wb, u] = shown;
    auto& objs = wb.page()->arrayWBObjs;
    objs.push_back(makeBoxObject(100, 150, 60, 40));
    objs.push_back(makeBoxObject(250, 150, 60, 40));
    QLineEdit* text = writeText(u, u.page(400, 450), "Hello world");
    u.clickAt(u.page(600, 450));  // a new, empty text: it goes with the tool change
    u.click(wb.ui()->Button_Select);
    ASSERT_EQ(objs.size(), 3u);
    EXPECT_FALSE(bordered(text));
    // A band around the two boxes.
    const QPoint from = u.page(80, 250), to = u.page(330, 120);
    QTest::mouseMove(u.win(), from);
    QTest::mousePress(u.win(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(u.win(), u.page(200, 180));
    QTest::mouseMove(u.win(), to);
    QTest::mouseRelease(u.win(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_EQ(wb.selectedIndexes(), (std::vector<size_t>{0, 1}));
    u.key(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(fieldOf(objs[0]), text);
    EXPECT_EQ(text->text(), "Hello world");
    EXPECT_EQ(listCount(gv().arrayWBSelectObjs()), 0u);
}

// A text left without a letter goes with its object when its editing ends;
// the page it was on is no different from before and keeps its saved mark.
TEST(WhiteboardTextFocus, AnEmptyTextThatEndsLeavesASavedPageSaved) {
    ShownWhiteboard shown;
    ASSERT_FALSE(HasFatalFailure());
    auto& [wb, u] = shown;
    wb.page()->isSaved = true;
    QLineEdit* empty = writeText(u, u.page(400, 300), "");
    ASSERT_TRUE(empty);
    ASSERT_EQ(wb.page()->arrayWBObjs.size(), 1u);
    u.click(wb.ui()->Button_Select);
    EXPECT_TRUE(wb.page()->arrayWBObjs.empty());
    EXPECT_TRUE(wb.page()->isSaved);
    // Letters typed and taken back are a change: the page is offered again.
    u.click(wb.ui()->Button_Text);
    activate(wb.window);
    QLineEdit* field = writeText(u, u.page(400, 300), "ab");
    u.key(Qt::Key_Backspace);
    u.key(Qt::Key_Backspace);
    ASSERT_EQ(field->text(), "");
    u.click(wb.ui()->Button_Select);
    EXPECT_TRUE(wb.page()->arrayWBObjs.empty());
    EXPECT_FALSE(wb.page()->isSaved);
}
