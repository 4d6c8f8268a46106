// SPDX-License-Identifier: GPL-3.0-or-later
#include "liveview/LiveViewKeys.h"

#include "app/GlobalVar.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"

namespace KeyboardReport {

namespace {
constexpr int kFuncExpandStopMotion = 2;
}

// Works from its arguments alone. An invalid report or one with a modifier gives None before the
// key is looked at, and Tab is settled before the panel number counts.
Action decide(const Parsed& report, bool selectToolOn, int funcExpandSelected) {
    if (!report.valid || !report.plain) return Action::None;
    if (report.key == kUsageTab) return selectToolOn ? Action::SelectNextObject : Action::None;
    if (funcExpandSelected == kFuncExpandStopMotion &&
        (report.key == kUsageBackspace || report.key == kUsageDeleteForward))
        return Action::DeleteStopMotionFrame;
    return Action::None;
}

// Backspace and Delete post the same notification; key merely selects the log line. None posts and
// logs nothing.
void perform(Action action, uint16_t key) {
    auto& nc = NotificationCenter::defaultCenter();
    switch (action) {
    case Action::SelectNextObject:
        SysLog("< LSide_Select + Keyboard_Tab >");
        nc.post("event_MyVM_LSideSelect_withKeyboardTab");
        break;
    case Action::DeleteStopMotionFrame:
        SysLog(key == kUsageBackspace ? "< keyDown: backspace >" : "< keyDown: delete");
        nc.post("event_StopMotion_ThumbListDelSelectObj_withKeyDel");
        break;
    case Action::None:
        break;
    }
}

// Reads the select tool and the open panel anew for each report, so a change of tool counts from
// the next key on. The returned action tells the caller whether the key meant anything.
Action handleReport(const uint8_t* report, size_t length, uint32_t reportID) {
    const Parsed p = parse(report, length, reportID);
    auto& g = gv();
    const Action a = decide(p, g.isLSideSelected_Select(), int(g.nFuncExpandSelected()));
    perform(a, p.key);
    return a;
}

}  // namespace KeyboardReport
