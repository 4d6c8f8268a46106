// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/X11Keyboard.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {
// Asks the X server which keys are down and picks out the left and right Control keys. The answer
// is 256 bits, one per key code; code 37, for example, is bit 5 of byte 4.
bool held(const char keys[32], KeyCode code) { return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0; }
}  // namespace

std::optional<KeyboardReport::ControlSides> x11ControlKeysHeld() {
    // The toolkit's own connection, on the main thread that reads the keys.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy) return std::nullopt;
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    KeyboardReport::ControlSides c;
    // A keysym that no key carries gives key code 0, which held reports as not down.
    c.left = held(keys, XKeysymToKeycode(dpy, XK_Control_L));
    c.right = held(keys, XKeysymToKeycode(dpy, XK_Control_R));
    return c;
}
