// Every window of the application, by segue and controller identifier.

#include "app/WindowControllers.h"
#include "devices/DeviceStoryboard.h"
#include "liveview/MainViewController.h"
#include "platform/Storyboard.h"

// Sets up the application's storyboard once: the static flag turns later calls away, and the main
// segue shows its window before calling viewDidLoad() on the content inside it.
void registerApplicationStoryboard() {
    static bool done = false;
    if (done) return;
    done = true;

    registerDeviceStoryboard();

    Storyboard::registerSegue("Main_Segue", [](QWidget*) -> QWidget* {
        auto* content = new MainViewController;
        auto* window = new MainWindowController(content);
        window->show();
        content->viewDidLoad();
        return window;
    });
}
