/*
 * Decides what a key press means in the live view by passing it through a small byte report.
 * reportOfKeyPress builds a report from a Qt event, parse reduces it to a Parsed value, decide
 * picks an action from that value and two state flags, and perform posts it. handleReport chains
 * the last three and takes the flags from the shared state. Reports built here carry no report ID,
 * so they must be read with reportID 0.
 */
#include "liveview/KeyboardReport.h"

#include <cstring>

#include "app/GlobalVar.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"

namespace KeyboardReport {

namespace {
// Must equal the number the shared state holds while the stop-motion panel is open, since
// handleReport passes that state on as a plain int.
constexpr int kFuncExpandStopMotion = 2;
}

// Example without an ID: 00 00 2B 00 gives plain = true and key = 0x2B. A null, short or wrongly
// tagged report comes back with valid = false, which decide turns into None.
Parsed parse(const uint8_t* report, size_t length, uint32_t reportID) {
    Parsed p;
    if (!report) return p;
    size_t at = 0;
    if (reportID != 0) {
        if (length < 1 || report[0] != reportID) return p;
        at = 1;
    }
    // Modifier, reserved, two key slots.
    if (length < at + 4) return p;
    p.valid = true;
    p.plain = report[at] == 0 && report[at + 1] == 0;
    // Both slots are joined, so a second held key changes the value: 2B 04 becomes 0x042B, which
    // matches none of the usages decide compares with.
    p.key = uint16_t(report[at + 2] | (report[at + 3] << 8));
    return p;
}

Action decide(const Parsed& report, bool selectToolOn, int funcExpandSelected) {
    if (!report.valid || !report.plain) return Action::None;
    // Tab is settled before the panel is looked at, so it works whichever panel is open.
    if (report.key == kUsageTab) return selectToolOn ? Action::SelectNextObject : Action::None;
    if (funcExpandSelected == kFuncExpandStopMotion &&
        (report.key == kUsageBackspace || report.key == kUsageDeleteForward))
        return Action::DeleteStopMotionFrame;
    return Action::None;
}

void perform(Action action, uint16_t key) {
    auto& nc = NotificationCenter::defaultCenter();
    switch (action) {
    case Action::SelectNextObject:
        SysLog("< LSide_Select + Keyboard_Tab >");
        nc.post("event_MyVM_LSideSelect_withKeyboardTab");
        break;
    case Action::DeleteStopMotionFrame:
        // The key chooses the log text and nothing else; both keys post the same event.
        SysLog(key == kUsageBackspace ? "< keyDown: backspace >" : "< keyDown: delete");
        nc.post("event_StopMotion_ThumbListDelSelectObj_withKeyDel");
        break;
    case Action::None:
        break;
    }
}

Action handleReport(const uint8_t* report, size_t length, uint32_t reportID) {
    const Parsed p = parse(report, length, reportID);
    auto& g = gv();
    const Action a = decide(p, g.isLSideSelected_Select(), int(g.nFuncExpandSelected()));
    perform(a, p.key);
    return a;
}

// Letters and digits 1 to 9 run in step in both tables: Key_C is 0x04 + 2 = 0x06. Zero needs its
// own case, because its usage follows 9 while Qt places it before 1.
uint16_t usageOfQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return uint16_t(0x04 + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) return uint16_t(0x1E + (qtKey - Qt::Key_1));
    switch (qtKey) {
    case Qt::Key_0: return 0x27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x28;
    case Qt::Key_Escape: return 0x29;
    case Qt::Key_Backspace: return kUsageBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kUsageTab;
    case Qt::Key_Space: return 0x2C;
    case Qt::Key_Delete: return kUsageDeleteForward;
    case Qt::Key_Right: return 0x4F;
    case Qt::Key_Left: return 0x50;
    case Qt::Key_Down: return 0x51;
    case Qt::Key_Up: return 0x52;
    default: return 0x03;
    }
}

void reportOfKeyPress(const QKeyEvent& press, const std::set<uint16_t>& othersHeld, uint8_t out[kReportSize]) {
    // Unused slots and the reserved byte must be zero, or parse would see a second key or a report
    // that is not plain.
    std::memset(out, 0, kReportSize);
    const Qt::KeyboardModifiers m = press.modifiers();
    // Any bit set here makes parse clear plain, so a key with a modifier leads to no action.
    uint8_t mod = 0;
    if (m & Qt::ControlModifier) mod |= 0x01;
    if (m & Qt::ShiftModifier) mod |= 0x02;
    if (m & Qt::AltModifier) mod |= 0x04;
    if (m & Qt::MetaModifier) mod |= 0x08;
    // Shift+Tab arrives as Backtab, sometimes without the Shift flag.
    if (press.key() == Qt::Key_Backtab) mod |= 0x02;
    out[0] = mod;
    const uint16_t usage = usageOfQtKey(press.key());
    int slot = 2;
    for (uint16_t held : othersHeld) {
        if (slot >= kReportSize) break;
        // The pressed key may be in the held set too. Listed twice, Tab would read as 0x2B2B and
        // no longer match.
        if (held != usage) out[slot++] = uint8_t(held);
    }
    // The pressed key goes last of the held ones, as a keyboard reports it.
    if (slot < kReportSize) out[slot] = uint8_t(usage);
    if (slot > 2) {
        // Keep the order the rule reads: the first slot then the second.
        std::swap(out[2], out[slot]);
    }
}

}  // namespace KeyboardReport
