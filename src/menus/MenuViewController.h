// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every camera toolbar and pop-up menu shares: its target picture, the
// close notification it posts however it goes away (closed by a click
// outside, by its toolbar, or destroyed with its window), and observers that
// live only while it is shown and hand their work to the main thread.
//
// Show and hide events stand for the appearing and disappearing of the
// view: viewWillAppear() runs when it is shown, viewWillDisappear() when it
// is hidden or destroyed, after which the close name is posted.

#include <QWidget>

#include <functional>
#include <string>

#include "menus/MenuTarget.h"

class MenuViewController : public QWidget {
    Q_OBJECT
public:
    MenuViewController(MenuTarget target, std::string closeName, QWidget* parent = nullptr);
    ~MenuViewController() override;

    const MenuTarget& target() const { return target_; }
    const std::string& closeNotificationName() const { return closeName_; }
    bool isAppeared() const { return appeared_; }

    // Fills the controls from the shared state or the camera; the opener
    // calls it once, before the menu is shown.
    virtual void viewDidLoad() {}
    // Closes the window that holds the menu (its pop-up, or the menu itself).
    void closeWindow();

protected:
    virtual void viewWillAppear() {}
    virtual void viewWillDisappear() {}

    // Registers a handler for the name until the view disappears; the work
    // runs on the main thread while the poster waits, and never after the
    // menu is gone.
    void observe(const std::string& name, std::function<void()> work);
    // As observe(), but the poster does not wait.
    void observeWithoutWaiting(const std::string& name, std::function<void()> work);
    // Runs `fill` now; or, while the target's USB controller is still reading
    // the camera's controls, on the main thread once it has (never after the
    // menu is gone) and answers true, so the caller shows the controls waiting.
    bool whenUsbControlsRead(std::function<void()> fill);

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void disappear();
    MenuTarget target_;
    std::string closeName_;
    bool appeared_ = false;
};
