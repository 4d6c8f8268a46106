// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/WhiteBoardKeys.h"

#include "app/GlobalVar.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"

namespace WhiteBoardKeys {

namespace {
// USB HID usage codes number the letters from A = 0x04, so I, eight letters on, is 0x0C and O,
// fourteen on, is 0x12.
constexpr uint16_t kUsageA = 0x04, kUsageI = 0x0C, kUsageO = 0x12;
}

Action decide(const KeyboardReport::Parsed& r, bool selectToolOn, size_t selectedCount) {
    using namespace KeyboardReport;
    // An invalid report is dropped before its key or modifiers are looked at.
    if (!r.valid) return Action::None;
    // Tab is tested before the Ctrl check because it must come without modifiers, and that check
    // would turn it away.
    if (r.plain && r.key == kUsageTab) {
        SysLog("< HID keyDown: tab >");
        if (!selectToolOn) return Action::None;
        SysLog("< HID tab+select >");
        return Action::SelectNextObject;
    }
    // One Control key alone, left or right; both held is no command.
    const bool command = (r.modifiers == kModifierCtrl || r.modifiers == kModifierRightCtrl) && r.reserved == 0;
    if (!command) return Action::None;
    // Deleting needs the Select tool and at least one selected object. With the tool on and 0
    // selected, the key is still logged but the result is None.
    const bool canDelete = selectToolOn && selectedCount > 0;
    switch (r.key) {
    case kUsageBackspace:
        SysLog("< HID keyDown: delete(backspace) >");
        if (!canDelete) return Action::None;
        SysLog("< HID delete(backspace)+select >");
        return Action::DeleteSelectedObjects;
    case kUsageDeleteForward:
        SysLog("< HID keyDown: delete >");
        if (!canDelete) return Action::None;
        SysLog("< HID delete+select >");
        return Action::DeleteSelectedObjects;
    case kUsageA: SysLog("< HID keyDown: command+A >"); return Action::None;
    case kUsageI: SysLog("< HID keyDown: command+I >"); return Action::None;
    case kUsageO: SysLog("< HID keyDown: command+O >"); return Action::None;
    default: return Action::None;
    }
}

// The names carry no data: the whiteboard controller observes both and works out the objects
// itself. None posts nothing.
void perform(Action action) {
    auto& nc = NotificationCenter::defaultCenter();
    switch (action) {
    case Action::SelectNextObject: nc.post("event_SearchNextObj_withKeyTab"); break;
    case Action::DeleteSelectedObjects: nc.post("event_DelSelectObjs_withKeyDel"); break;
    case Action::None: break;
    }
}

// Tool state and selection count are read when the report arrives and passed in, which keeps
// decide free of shared state.
Action handleReport(const uint8_t* report, size_t length, uint32_t reportID) {
    auto& g = gv();
    const Action a = decide(KeyboardReport::parse(report, length, reportID), g.isWB_BSideSelected_Select(),
                            listCount(g.arrayWBSelectObjs()));
    perform(a);
    return a;
}

}  // namespace WhiteBoardKeys
