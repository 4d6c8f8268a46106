#pragma once
// The live view's three keys, read as USB HID boot keyboard reports: Tab
// selects the next annotation object while the select tool is on; Backspace
// and Delete remove the selected stop-motion frame while that panel is open.
// Qt key events of our own windows are turned into such reports so that one
// set of rules decides, whatever the key source.

#include <QKeyEvent>

#include <cstddef>
#include <cstdint>
#include <set>

namespace KeyboardReport {

constexpr int kReportSize = 16;
// Usages of the Keyboard page.
constexpr uint16_t kUsageTab = 0x2B;
constexpr uint16_t kUsageBackspace = 0x2A;
constexpr uint16_t kUsageDeleteForward = 0x4C;

enum class Action { None, SelectNextObject, DeleteStopMotionFrame };

struct Parsed {
    bool valid = false;   // the report ID matched
    bool plain = false;   // no modifier and the reserved byte clear
    uint16_t key = 0;     // first key slot, second slot as its high byte
};

// Reads a boot keyboard report; with a non-zero report ID the first byte
// must carry that ID and the fields follow it.
Parsed parse(const uint8_t* report, size_t length, uint32_t reportID);

// What a report asks for, given the select tool and the open bottom panel.
Action decide(const Parsed& report, bool selectToolOn, int funcExpandSelected);

// Logs and posts the notification of the action (main thread).
void perform(Action action, uint16_t key);

// Parses, decides and performs; what a keyboard callback calls.
Action handleReport(const uint8_t* report, size_t length, uint32_t reportID);

// The Keyboard-page usage of a Qt key (0x03 for keys outside the small table).
uint16_t usageOfQtKey(int qtKey);

// A boot report (no report ID) for a key press while other non-modifier keys
// (given by usage) are held.
void reportOfKeyPress(const QKeyEvent& press, const std::set<uint16_t>& othersHeld, uint8_t out[kReportSize]);

}  // namespace KeyboardReport
