// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The focus menu: whether the camera focuses by itself, the focus by hand
// while it does not, and (USB) both back to the camera's defaults. Every
// change goes to the camera on its queue and the menu shows the answer; a
// KT52RM camera's controller is made anew at every opening and after
// Default, so the menu shows what the camera reports now.

#include <functional>
#include <memory>

#include "menus/MenuViewController.h"
#include "menus/UsbValueSender.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
namespace Ui { class FocusMenu; }

class FocusMenu : public MenuViewController {
    Q_OBJECT
public:
    explicit FocusMenu(MenuTarget target, QWidget* parent = nullptr);
    ~FocusMenu() override;

    void viewDidLoad() override;
    void CheckBox_AutoFocus_click();
    void valueChanged_Focus();
    void Button_Default_click();

    QCheckBox* CheckBox_AutoFocus = nullptr;
    QSlider* Slider_Focus = nullptr;
    QLineEdit* TextField_Focus = nullptr;
    QPushButton* Button_Default = nullptr;

private:
    bool isKT52RM() const;
    void askUsb(std::function<void(UVCController&)> write, bool renew);
    void showUsbState();
    void showNetworkFocus(int focus);
    void disableSlider();
    UsbValueSender focusSender_;
    std::unique_ptr<Ui::FocusMenu> ui_;
};
