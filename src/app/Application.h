// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process entry: builds the application, its delegate and the start-up
// window, and runs the event loop. The composition root hands in the
// registration of every window.
#include <functional>

int ApplicationMain(int argc, char** argv, const std::function<void()>& registerWindows);
// The part of ApplicationMain before the event loop (tests run it in-process).
class AppDelegate;
class WindowController;
void prepareApplication(const std::function<void()>& registerWindows);
WindowController* launchStartupWindow(AppDelegate* delegate);
// Runs the event loop until the application quits, then finishApplication();
// gives the exit status. Meanwhile SIGTERM, SIGINT and SIGHUP quit it through
// the delegate (AppDelegate::terminateOnSignal).
int runApplication(AppDelegate& delegate);
// After the event loop: every window goes, then every worker thread is told
// to stop and waited for, so that none outlives the data it uses.
void finishApplication();
