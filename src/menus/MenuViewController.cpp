// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/MenuViewController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QShowEvent>

#include "control/CameraQueue.h"
#include "control/UVCController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

// Gives the camera menus one life cycle. A show event sets appeared_ and calls viewWillAppear(); a
// hide event runs disappear(), which drops the observers and posts the close name. appeared_ makes
// each of these happen once per showing and also gates the observers' work. Since observers are
// dropped on hiding, a menu that can be shown again has to register them at each appearance.
MenuViewController::MenuViewController(MenuTarget target, std::string closeName, QWidget* parent)
    : QWidget(parent), target_(std::move(target)), closeName_(std::move(closeName)) {}

// viewWillDisappear() is not run here: the derived part is already gone. The flag is cleared first
// because the guarded pointers in pending work still point here, and that work must find the menu
// closed.
MenuViewController::~MenuViewController() {
    // A menu destroyed while shown still says it closed.
    if (appeared_) {
        appeared_ = false;
        NotificationCenter::defaultCenter().removeObserver(this);
        if (!closeName_.empty()) NotificationCenter::defaultCenter().post(closeName_);
    }
}

void MenuViewController::closeWindow() {
    if (QWidget* w = window()) w->close();
}

void MenuViewController::observe(const std::string& name, std::function<void()> work) {
    QPointer<MenuViewController> self(this);
    NotificationCenter::defaultCenter().addObserver(this, name, [self, work](const Notification&) {
        runOnMainThread(
            [self, work] {
                if (self && self->isAppeared()) work();
            },
            true);
    });
}

void MenuViewController::observeWithoutWaiting(const std::string& name, std::function<void()> work) {
    QPointer<MenuViewController> self(this);
    NotificationCenter::defaultCenter().addObserver(this, name, [self, work](const Notification&) {
        // Queued to the application object, which lives on the main thread, because the menu may
        // be destroyed while another thread posts.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, work] {
                if (self && self->isAppeared()) work();
            },
            Qt::QueuedConnection);
    });
}

bool MenuViewController::whenUsbControlsRead(std::function<void()> fill) {
    const auto uvc = target_.isNetworkConnection() ? nullptr : target_.uvc();
    if (!uvc || uvc->controlsRead()) {
        fill();
        return false;
    }
    // The reads run on the camera's queue ahead of this ask.
    CameraQueue::of(target_.paneNumber()).ask(this, [fill = std::move(fill)] { return fill; });
    return true;
}

void MenuViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (appeared_) return;
    appeared_ = true;
    viewWillAppear();
}

void MenuViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (appeared_) disappear();
}

// The name goes out last, so whoever receives it finds the menu already closed and without
// observers.
void MenuViewController::disappear() {
    viewWillDisappear();
    appeared_ = false;
    NotificationCenter::defaultCenter().removeObserver(this);
    if (!closeName_.empty()) NotificationCenter::defaultCenter().post(closeName_);
}
