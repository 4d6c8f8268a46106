#pragma once
// Process entry: builds the application, its delegate and the start-up
// window, and runs the event loop.
int ApplicationMain(int argc, char** argv);
// The part of ApplicationMain before the event loop (tests run it in-process).
class AppDelegate;
class WindowController;
void prepareApplication();
WindowController* launchStartupWindow(AppDelegate* delegate);
