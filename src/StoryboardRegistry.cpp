// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoryboardRegistry.h"

#include "app/WindowControllers.h"
#include "devices/DeviceStoryboard.h"
#include "devices/FindDevices2ViewController.h"
#include "devices/FindDevicesViewController.h"
#include "liveview/MainViewController.h"
#include "platform/Storyboard.h"
#include "settings/SettingsWindow.h"
#include "splitscreen/SplitScreenViewController.h"
#include "whiteboard/WhiteBoardViewController.h"

// Hands Storyboard one factory per segue name, so code that runs a segue needs no knowledge of the
// window classes behind it. Devices and settings register their own entries first; the rest are
// the lambdas below. Each lambda creates its view controller anew on every run and returns the
// sheet or window as a plain pointer. A static flag makes repeated calls do nothing.
void registerApplicationStoryboard() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a call arriving from inside one of them returns at once
    // instead of registering everything twice.
    done = true;

    registerDeviceStoryboard();
    registerSettingsStoryboard();

    // The device search sheets of the live view and of the split screen.
    Storyboard::registerSegue(
        "FindDevices_Segue",
        [](QWidget* sender) -> QWidget* {
            // The sender's top-level window is passed on, not the sender itself; a null sender
            // passes nullptr.
            auto* sheet = new FindDevicesViewController(sender ? sender->window() : nullptr);
            sheet->viewDidLoad();
            return sheet;
        },
        Storyboard::Presentation::Sheet);
    Storyboard::registerSegue(
        "FindDevices2_Segue",
        [](QWidget* sender) -> QWidget* {
            auto* sheet = new FindDevices2ViewController(sender ? sender->window() : nullptr);
            sheet->viewDidLoad();
            return sheet;
        },
        Storyboard::Presentation::Sheet);

    const auto openLiveView = [](QWidget*) -> QWidget* {
        auto* content = new MainViewController;
        auto* window = new MainWindowController(content);
        // The window is shown before viewDidLoad runs, so the content loads with its window
        // already up. The sheet factories differ: they return without calling show.
        window->show();
        content->viewDidLoad();
        return window;
    };
    const auto openSplitScreen = [](QWidget*) -> QWidget* {
        auto* content = new SplitScreenViewController;
        auto* window = new SplitScreenWindowController(content);
        window->show();
        content->viewDidLoad();
        return window;
    };
    Storyboard::registerSegue("Main_Segue", openLiveView);
    Storyboard::registerSegue("SplitScreen_Segue", openSplitScreen);
    // The whiteboard's ways out, once its pages are dealt with.
    Storyboard::registerSegue("WM_To_VM_Segue", openLiveView);
    Storyboard::registerSegue("WM_To_SM_Segue", openSplitScreen);

    Storyboard::registerSegue("WhiteBoard_Segue", [](QWidget*) -> QWidget* {
        auto* content = new WhiteBoardViewController;
        auto* window = new WhiteBoardWindowController(content);
        window->show();
        content->viewDidLoad();
        return window;
    });
}
