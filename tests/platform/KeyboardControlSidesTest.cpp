// SPDX-License-Identifier: GPL-3.0-or-later
// Which Control key is held, where no X server tells it (Wayland, or here the
// offscreen platform): the Control keys' own press and release events say
// it, by their key symbol or, without one, by their key code.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <vector>

#include "platform/KeyboardReport.h"

namespace {

// The modifier byte of the report of 'A' pressed after the given Control events.
uint8_t modifiersOfAAfter(const std::vector<QKeyEvent*>& controlEvents) {
    QWindow window;
    std::vector<uint8_t> modifiers;
    KeyboardListener listener([&](const uint8_t* report, size_t, const QKeyEvent&) { modifiers.push_back(report[0]); });
    listener.start();
    for (QKeyEvent* e : controlEvents) {
        QCoreApplication::sendEvent(&window, e);
        delete e;
    }
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&window, &a);
    return modifiers.empty() ? 0xFF : modifiers.back();
}

QKeyEvent* control(QEvent::Type type, quint32 code, quint32 sym) {
    return new QKeyEvent(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier, code,
                         sym, 0);
}

}  // namespace

TEST(KeyboardControlSides, TheControlKeysOwnEventsTellWhichIsHeld) {
    using namespace KeyboardReport;
    const auto press = QEvent::KeyPress, release = QEvent::KeyRelease;
    struct Case {
        const char* what;
        std::vector<QKeyEvent*> events;
        uint8_t modifiers;
    };
    std::vector<Case> cases;
    cases.push_back({"right Control by its symbol", {control(press, 105, 0xffe4)}, kModifierRightCtrl});
    cases.push_back({"left Control by its symbol", {control(press, 37, 0xffe3)}, kModifierCtrl});
    cases.push_back({"right Control by its key code alone", {control(press, 105, 0)}, kModifierRightCtrl});
    cases.push_back({"both held", {control(press, 37, 0xffe3), control(press, 105, 0xffe4)},
                     uint8_t(kModifierCtrl | kModifierRightCtrl)});
    cases.push_back({"right let go, left still held",
                     {control(press, 37, 0xffe3), control(press, 105, 0xffe4), control(release, 105, 0xffe4)},
                     kModifierCtrl});
    cases.push_back({"no Control event seen: the left one", {}, kModifierCtrl});
    for (Case& c : cases) EXPECT_EQ(int(modifiersOfAAfter(c.events)), int(c.modifiers)) << c.what;
}
