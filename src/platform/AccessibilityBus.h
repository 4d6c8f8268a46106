// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's GTK platform theme, which GNOME-like desktops get, starts GTK inside
// the application object's making; GTK's accessibility bridge then asks the
// session's accessibility bus for its address and waits as long as D-Bus
// lets it. Where that bus is not running, the question starts it, and one
// that never comes up held the first window back 25 s. Where no
// accessibility bus runs, no screen reader listens: GTK leaves its bridge
// out for that start. Qt's own bridge still joins a bus that comes later.

// Whether the application object may start Qt's GTK platform theme: a
// desktop or a theme is named (the environment, -platformtheme).
bool gtkThemeMayStart(int argc, char** argv);
// Before the application object: where GTK's theme may start, tells GTK to
// leave its bridge out when the session bus has no accessibility bus (asked
// of the bus itself, which starts nothing, with a short time limit). True
// when it did.
bool holdBackGtkAccessibilityBridge(int argc, char** argv);
// After the application object: programs started from here get the
// environment the desktop gave.
void releaseGtkAccessibilityBridge();
