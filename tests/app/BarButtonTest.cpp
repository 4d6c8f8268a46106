// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "app/BarButton.h"
#include "support/TestUtil.h"

namespace {
// Drives BarButton with hand-made enter, leave and mouse events, sent straight to it so that they
// take effect before the helper returns, and checks its state number, its look and its action
// signal. The state is 0 at rest, 1 under the pointer, 2 while pressed and 3 when selected. The
// action arrives on a later turn of the event loop, so the tests pump the loop before they count
// actions. The keyboard test shows a real window, because focus needs an active one.
void enter(BarButton& b) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&b, &e);
}
void leave(BarButton& b) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&b, &e);
}
void press(BarButton& b) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&b, &e);
}
void release(BarButton& b) {
    // The left button is the one that changed, and the set of buttons still held is empty, which
    // is how Qt reports the release of the last button.
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&b, &e);
}
}  // namespace

TEST(BarButton, SelectableButtonTogglesAndSendsItsActionOnTheNextTurn) {
    BarButton b("Pen");
    b.resize(40, 40);
    std::vector<uint64_t> statesSeen;
    // The state is read when the signal arrives, not when the button is released, so the list
    // shows what a receiver of the action would find.
    QObject::connect(&b, &BarButton::action, [&](BarButton* s) { statesSeen.push_back(s->buttonState()); });
    enter(b);
    EXPECT_EQ(b.buttonState(), 1u);
    press(b);
    EXPECT_EQ(b.buttonState(), 2u);
    release(b);
    EXPECT_EQ(b.buttonState(), 3u);
    EXPECT_TRUE(b.selected());
    EXPECT_TRUE(statesSeen.empty());  // deferred
    // Delivers the first action before the second click. Without this turn both deliveries would
    // come after the second release and read 0, not 3 and then 0.
    pumpFor(20);
    press(b);
    EXPECT_EQ(b.buttonState(), 3u);  // a selected button shows no pressed state
    release(b);
    EXPECT_EQ(b.buttonState(), 0u);
    pumpFor(20);
    EXPECT_EQ(statesSeen, (std::vector<uint64_t>{3, 0}));
}

TEST(BarButton, ReleaseAfterExitNeitherTogglesNorActs) {
    BarButton b("Snapshot");
    int actions = 0;
    QObject::connect(&b, &BarButton::action, [&](BarButton*) { ++actions; });
    enter(b);
    press(b);
    leave(b);
    // The release still carries the point (5, 5), so it is the leave event before it that has to
    // cancel the click.
    release(b);
    pumpFor(20);
    EXPECT_EQ(b.buttonState(), 0u);
    EXPECT_FALSE(b.selected());
    EXPECT_EQ(actions, 0);
}

TEST(BarButton, PlainButtonReturnsToNormalAndDisabledButtonNeverActs) {
    BarButton b("Record");
    b.setCanSelected(false);
    int actions = 0;
    QObject::connect(&b, &BarButton::action, [&](BarButton*) { ++actions; });
    enter(b);
    press(b);
    release(b);
    pumpFor(20);
    // The pointer never left, yet a button that cannot be selected goes back to 0 after the click,
    // not to the hover state 1.
    EXPECT_EQ(b.buttonState(), 0u);
    EXPECT_EQ(actions, 1);

    b.setEnabled(false);
    // A known start at 0, so that the check after the enter event shows that a disabled button
    // ignores the pointer.
    b.setButtonState(0);
    enter(b);
    EXPECT_EQ(b.buttonState(), 0u);
    press(b);
    release(b);
    pumpFor(20);
    // The count is still the 1 from the click made while the button was enabled.
    EXPECT_EQ(actions, 1);
}

TEST(BarButton, SameStateTwiceRedrawsOnceAndImagesCarryOver) {
    BarButton b;
    QPixmap normal(8, 8), selected(8, 8);
    normal.fill(Qt::red);
    selected.fill(Qt::blue);
    b.setNormalImage(normal);
    b.setSelectedImage(selected);
    b.setButtonState(3);
    // Taken after the change to 3 and compared as a difference, because the setup above may have
    // redrawn the button too.
    const int redraws = b.redrawCount();
    b.setButtonState(3);
    EXPECT_EQ(b.redrawCount(), redraws);
    EXPECT_TRUE(b.selected());
    EXPECT_EQ(b.defaultImage().toImage().pixelColor(0, 0), QColor(Qt::blue));
    b.setButtonState(1);  // hover has no image of its own: keeps the selected one
    EXPECT_EQ(b.defaultImage().toImage().pixelColor(0, 0), QColor(Qt::blue));
    b.setButtonState(0);
    EXPECT_EQ(b.defaultImage().toImage().pixelColor(0, 0), QColor(Qt::red));
}

TEST(BarButton, LooksFollowTheStateAndTheBorderSwitch) {
    BarButton b("Title");
    b.setButtonState(3);
    EXPECT_EQ(b.currentTitleColor(), colorWithRGB(0x5574F2));
    EXPECT_EQ(b.currentFillColor(), colorWithRGB(0xE0E7FF));
    EXPECT_EQ(b.currentBorderWidth(), 0.0);  // no border by default
    b.setHasBorder(true);
    EXPECT_EQ(b.currentBorderWidth(), 2.0);
    EXPECT_EQ(b.currentBorderColor(), colorWithRGB(0x6482FA));
    b.setTitle("New");  // a new title is painted in the normal colour until the next change
    EXPECT_EQ(b.currentTitleColor(), colorWithRGB(0x616266));
    b.setButtonState(2);
    EXPECT_EQ(b.currentFillColor(), colorWithRGB(0xE8E9EB));
    // With the border switched on its width still depends on the state: 1 when pressed, 2 when
    // selected.
    EXPECT_EQ(b.currentBorderWidth(), 1.0);
}

TEST(BarButton, ColorWithRGBSplitsTheChannels) {
    QColor c = colorWithRGB(0x6482FA);
    // 0x6482FA splits into 0x64, 0x82 and 0xFA, which are 100, 130 and 250 out of 255. The number
    // holds no alpha, and the colour comes out opaque.
    EXPECT_FLOAT_EQ(static_cast<float>(c.redF()), 100.0f / 255.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(c.greenF()), 130.0f / 255.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(c.blueF()), 250.0f / 255.0f);
    EXPECT_EQ(c.alphaF(), 1.0);
}

TEST(BarButton, DisabledButtonShowsItsImageFaded) {
    BarButton b;
    b.resize(24, 24);
    QPixmap image(16, 16);
    image.fill(Qt::black);
    b.setNormalImage(image);
    // The step through 1 makes the return to 0 a real change even if the button was at 0 already,
    // since a repeated state is not redrawn.
    b.setButtonState(1);
    b.setButtonState(0);
    // The middle of the 24 by 24 button. A centred 16 by 16 image covers 4 to 19 in both
    // directions, so this point lies well inside it.
    const auto centre = [&] { return b.grab().toImage().pixelColor(12, 12); };
    const QColor shown = centre();
    b.setEnabled(false);
    const QColor faded = centre();
    EXPECT_EQ(shown, QColor(Qt::black));
    EXPECT_GT(faded.lightness(), 120) << "the black image shows through at a fraction of its strength";
    b.setEnabled(true);
    EXPECT_EQ(centre(), shown);
}

// The keyboard reaches a button by Tab alone (a click leaves the focus where
// it was), shows where it is with a frame, and Space, Return or Enter there is
// a click: the toggle, then the action on the next turn. Other keys pass on.
TEST(BarButton, TabReachesItWithAFrameAndSpaceOrReturnClicksIt) {
    QWidget window;
    // Created before the button, so Tab goes from the field to the button.
    auto* field = new QLineEdit(&window);
    auto* pen = new BarButton(&window);
    pen->setGeometry(10, 40, 40, 40);
    pen->setHasBorder(false);
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));
    QTest::mouseClick(pen, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(field->hasFocus()) << "a click keeps the keyboard where it was";
    // Lets the click's deferred action go out before a receiver is connected further down, so it
    // is not counted there. The click also toggled the button, hence the reset to 0 that follows.
    pumpFor(20);
    pen->setButtonState(0);

    // Taken with the border off and the state at 0, so the focus frame is what can differ in the
    // second picture.
    const QImage unfocused = pen->grab().toImage();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(pumpUntil([&] { return pen->hasFocus(); })) << "Tab reaches the button";
    const QImage focused = pen->grab().toImage();
    // The frame: the edge ring changes, the middle does not.
    EXPECT_NE(focused.pixelColor(2, 20), unfocused.pixelColor(2, 20));
    EXPECT_NE(focused.pixelColor(20, 2), unfocused.pixelColor(20, 2));
    EXPECT_EQ(focused.pixelColor(20, 20), unfocused.pixelColor(20, 20));

    std::vector<uint64_t> seen;
    QObject::connect(pen, &BarButton::action, [&](BarButton* s) { seen.push_back(s->buttonState()); });
    QTest::keyClick(pen, Qt::Key_Space);
    EXPECT_TRUE(seen.empty()) << "sent on the next turn";
    // Each action is awaited before the next key, because the receiver reads the state on delivery
    // and a later key would already have toggled it.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    QTest::keyClick(pen, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    QTest::keyClick(pen, Qt::Key_Enter);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
    // Starting from 0, Space selects (3), Return deselects (0) and Enter selects again (3).
    EXPECT_EQ(seen, (std::vector<uint64_t>{3, 0, 3}));
    QTest::keyClick(pen, Qt::Key_A);
    pumpFor(20);
    EXPECT_EQ(seen.size(), 3u) << "another key is no click";
    pen->setEnabled(false);
    QTest::keyClick(pen, Qt::Key_Space);
    pumpFor(20);
    EXPECT_EQ(seen.size(), 3u) << "a disabled button does nothing";

    // The focus a window hands its first control, not brought by the keyboard:
    // no frame, and Space there presses nothing.
    pen->setEnabled(true);
    // Moves the focus off the button first. Qt ignores setFocus on a widget that already has the
    // focus, and the new reason would then never reach it.
    field->setFocus();
    pen->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(pen->hasFocus());
    pen->setButtonState(0);
    EXPECT_EQ(pen->grab().toImage().pixelColor(2, 20), unfocused.pixelColor(2, 20));
    QTest::keyClick(pen, Qt::Key_Space);
    pumpFor(20);
    EXPECT_EQ(seen.size(), 3u);
}
