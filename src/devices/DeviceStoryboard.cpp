// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/DeviceStoryboard.h"

#include "devices/APPwdViewController.h"
#include "devices/STALoginViewController.h"
#include "devices/SelectConnectionViewController.h"
#include "platform/Storyboard.h"

namespace {
// Ties the segue and controller names of the device windows to factories that build them. A
// factory creates its window, has viewDidLoad run and returns the window. The template serves the
// forms that need only a parent, while the connection chooser has its own factory because it
// consists of a content and a window object.
template <class Sheet>
Storyboard::Factory sheet() {
    return [](QWidget* sender) -> QWidget* {
        // The parent is the sender's top-level window, so a segue performed from an inner view
        // still belongs to the whole window; without a sender the sheet has no parent.
        auto* s = new Sheet(sender ? sender->window() : nullptr);
        s->viewDidLoad();
        return s;
    };
}

QWidget* makeChooser(QWidget*) {
    auto* content = new SelectConnectionViewController;
    auto* window = new SelectConnectionWindowController(content);
    content->viewDidLoad();
    return window;
}
}  // namespace

void registerDeviceStoryboard() {
    using P = Storyboard::Presentation;
    for (const char* id : {"STA_Login_Segue", "SS_STA_Login_Segue", "MenuV_STA_Login_Segue"})
        Storyboard::registerSegue(id, sheet<STALoginViewController>(), P::Sheet);
    for (const char* id : {"Menu1SS_STA_Login_Segue", "Menu2SS_STA_Login_Segue", "Menu3SS_STA_Login_Segue",
                           "Menu4SS_STA_Login_Segue"})
        Storyboard::registerSegue(id, sheet<MenuSSSTALoginViewController>(), P::Sheet);
    for (const char* id : {"VM_STAAutoLoginErr_Segue", "SS_STAAutoLoginErr_Segue"})
        Storyboard::registerSegue(id, sheet<STAAutoLoginErrViewController>(), P::Sheet);
    Storyboard::registerSegue("KeyPassword_Segue", sheet<APPwdViewController>(), P::Sheet);
    Storyboard::registerSegue("SSKeyPassword_Segue", sheet<APPwdSSViewController>(), P::Sheet);
    Storyboard::registerSegue("SelectConnection_Segue", makeChooser, P::Window);
    // The factory of the segue above is registered a second time, so the chooser can be opened by
    // either name.
    Storyboard::registerController("SelectConnectionWindowController", makeChooser);
}
