// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys read as USB HID boot keyboard reports. Qt key events of our own
// windows are turned into such reports, so that each mode's rules decide on
// one form whatever the key source.

#include <QKeyEvent>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace KeyboardReport {

constexpr int kReportSize = 16;
// Usages of the Keyboard page.
constexpr uint16_t kUsageTab = 0x2B;
constexpr uint16_t kUsageBackspace = 0x2A;
constexpr uint16_t kUsageDeleteForward = 0x4C;
// Modifier bits of the report's first byte.
constexpr uint8_t kModifierCtrl = 0x01;
constexpr uint8_t kModifierShift = 0x02;
constexpr uint8_t kModifierAlt = 0x04;
constexpr uint8_t kModifierMeta = 0x08;
constexpr uint8_t kModifierRightCtrl = 0x10;

struct Parsed {
    bool valid = false;    // the report ID matched
    bool plain = false;    // no modifier and the reserved byte clear
    uint8_t modifiers = 0; // the modifier byte
    uint8_t reserved = 0;  // the byte after it
    uint16_t key = 0;      // first key slot, second slot as its high byte
};

// Reads a boot keyboard report; with a non-zero report ID the first byte
// must carry that ID and the fields follow it.
Parsed parse(const uint8_t* report, size_t length, uint32_t reportID);

// The Keyboard-page usage of a Qt key (0x03 for keys outside the small table).
uint16_t usageOfQtKey(int qtKey);

// Which Control keys are down, where the platform tells (Qt's events do not).
struct ControlSides {
    bool left = false;
    bool right = false;
};

// A boot report (no report ID) for a key press while other non-modifier keys
// (given by usage) are held. Control is the left one unless `control` tells
// which are down.
void reportOfKeyPress(const QKeyEvent& press, const std::set<uint16_t>& othersHeld, uint8_t out[kReportSize],
                      std::optional<ControlSides> control = std::nullopt);

}  // namespace KeyboardReport

// The keyboard of our own windows: one application-wide Qt event filter that
// hands every key press to its handler as a boot report; which Control key is
// held comes from the X server where there is one, else from the Control
// keys' own events. One listener per
// process: a newer one takes over from an older one. Auto-repeat reaches no
// handler.
class KeyboardListener : public QObject {
public:
    using Handler = std::function<void(const uint8_t* report, size_t length, const QKeyEvent& press)>;
    // What becomes of a press: the handler sees it and the widgets get it too
    // (Report), only the widgets get it (Ignore: a text field's own keys, say),
    // or the handler sees it and no widget gets it (Keep: Tab where it is not
    // a focus move). A kept key's repeats are kept too.
    enum class Route { Report, Ignore, Keep };
    // Decided before the handler runs, from the window the key came to and
    // the widget with the keyboard focus.
    using Router = std::function<Route(QObject* window, QObject* focus, const QKeyEvent& press)>;

    explicit KeyboardListener(Handler handler, QObject* parent = nullptr);
    ~KeyboardListener() override;

    // False when there is no application to listen in.
    bool start();
    void stop();
    bool isListening() const { return listening_; }
    void setRouter(Router router) { router_ = std::move(router); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The Control keys as their own press and release events tell them.
    void noteControlKey(const QKeyEvent& key, bool down);
    Handler handler_;
    Router router_;
    std::set<uint16_t> held_;
    KeyboardReport::ControlSides controlHeld_;
    bool controlSeen_ = false;
    bool listening_ = false;
};
