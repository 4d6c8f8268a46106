// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeyboardReport.h"

#include "platform/X11Keyboard.h"

#include <QApplication>
#include <QWidget>
#include <QPointer>

#include <cstring>

namespace KeyboardReport {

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
    p.modifiers = report[at];
    p.reserved = report[at + 1];
    p.plain = report[at] == 0 && report[at + 1] == 0;
    p.key = uint16_t(report[at + 2] | (report[at + 3] << 8));
    return p;
}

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

void reportOfKeyPress(const QKeyEvent& press, const std::set<uint16_t>& othersHeld, uint8_t out[kReportSize],
                      std::optional<ControlSides> control) {
    std::memset(out, 0, kReportSize);
    const Qt::KeyboardModifiers m = press.modifiers();
    uint8_t mod = 0;
    if (m & Qt::ControlModifier) {
        if (control && control->left) mod |= kModifierCtrl;
        if (control && control->right) mod |= kModifierRightCtrl;
        // Let go of already, or not told: the one Control key of the event.
        if (!(mod & (kModifierCtrl | kModifierRightCtrl))) mod |= kModifierCtrl;
    }
    if (m & Qt::ShiftModifier) mod |= kModifierShift;
    if (m & Qt::AltModifier) mod |= kModifierAlt;
    if (m & Qt::MetaModifier) mod |= kModifierMeta;
    // Shift+Tab arrives as Backtab, sometimes without the Shift flag.
    if (press.key() == Qt::Key_Backtab) mod |= kModifierShift;
    out[0] = mod;
    const uint16_t usage = usageOfQtKey(press.key());
    int slot = 2;
    for (uint16_t held : othersHeld) {
        if (slot >= kReportSize) break;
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

namespace {

QPointer<KeyboardListener> activeListener;

bool isModifierKey(int k) {
    return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta || k == Qt::Key_AltGr ||
           k == Qt::Key_CapsLock || k == Qt::Key_Super_L || k == Qt::Key_Super_R;
}

}  // namespace

KeyboardListener::KeyboardListener(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

KeyboardListener::~KeyboardListener() { stop(); }

bool KeyboardListener::start() {
    if (listening_) return true;
    if (!qApp) return false;
    if (activeListener && activeListener != this) activeListener->stop();
    activeListener = this;
    qApp->installEventFilter(this);
    listening_ = true;
    return true;
}

void KeyboardListener::stop() {
    if (!listening_) return;
    if (qApp) qApp->removeEventFilter(this);
    if (activeListener == this) activeListener = nullptr;
    held_.clear();
    controlHeld_ = {};
    controlSeen_ = false;
    listening_ = false;
}

void KeyboardListener::noteControlKey(const QKeyEvent& key, bool down) {
    // The key's symbol (XKB's Control_L, Control_R), else its evdev code plus 8.
    constexpr quint32 kSymLeft = 0xffe3, kSymRight = 0xffe4, kCodeLeft = 37, kCodeRight = 105;
    const quint32 sym = key.nativeVirtualKey(), code = key.nativeScanCode();
    bool* side = nullptr;
    if (sym == kSymLeft || (sym == 0 && code == kCodeLeft))
        side = &controlHeld_.left;
    else if (sym == kSymRight || (sym == 0 && code == kCodeRight))
        side = &controlHeld_.right;
    if (!side) return;
    *side = down;
    controlSeen_ = true;
}

bool KeyboardListener::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    // A key event reaches the window first and then its widgets: take it once, at the window.
    if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && watched->isWindowType()) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Control && !key->isAutoRepeat()) noteControlKey(*key, t == QEvent::KeyPress);
        if (isModifierKey(key->key())) return false;
        const uint16_t usage = KeyboardReport::usageOfQtKey(key->key());
        if (t == QEvent::KeyRelease) {
            if (!key->isAutoRepeat()) held_.erase(usage);
            return false;
        }
        const Route route = router_ ? router_(watched, QApplication::focusWidget(), *key) : Route::Report;
        const bool kept = route == Route::Keep;
        // A held key repeats; a keyboard reports it once.
        if (key->isAutoRepeat()) return kept;
        uint8_t report[KeyboardReport::kReportSize];
        std::optional<KeyboardReport::ControlSides> control;
        if (key->modifiers() & Qt::ControlModifier) {
            control = x11ControlKeysHeld();
            // Without the X server's keyboard (Wayland), the Control keys' own events tell the side.
            if (!control && controlSeen_) control = controlHeld_;
        }
        KeyboardReport::reportOfKeyPress(*key, held_, report, control);
        held_.insert(usage);
        if (route != Route::Ignore && handler_) handler_(report, sizeof report, *key);
        return kept;
    } else if (t == QEvent::ApplicationDeactivate) {
        // Releases made while another application has the keyboard never arrive.
        held_.clear();
        controlHeld_ = {};
        controlSeen_ = false;
    }
    return false;
}
