// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Menus of one slider: brightness (USB and network cameras) and backlight
// compensation (USB) with a Default button, and the live view's UVC zoom.
// They keep no values: every opening reads the camera, every move goes to it.

#include <functional>
#include <memory>
#include <vector>

#include "menus/MenuViewController.h"
#include "menus/UsbValueSender.h"

class QLineEdit;
class QPushButton;
class QSlider;
class LatestValueSender;
class R5NCOM;
class UVCController;
namespace Ui { class SliderMenu; }
namespace Ui { class ZoomMenu; }

class SliderMenu : public MenuViewController {
    Q_OBJECT
public:
    enum class Property { Brightness, Backlight };
    SliderMenu(MenuTarget target, Property property, QWidget* parent = nullptr);
    ~SliderMenu() override;

    void viewDidLoad() override;
    void valueChanged();  // valueChanged_Brightness: / valueChanged_Backlight:
    void Button_Default_click();
    Property property() const { return property_; }
    std::shared_ptr<LatestValueSender> brightnessSender() const { return sender_; }

    QSlider* Slider = nullptr;  // Slider_Brightness or Slider_Backlight
    QSlider* Slider_Brightness = nullptr;
    QSlider* Slider_Backlight = nullptr;
    QLineEdit* TextField_CurrentValue = nullptr;
    QPushButton* Button_Default = nullptr;

private:
    bool usesNetwork() const;
    void showValue(int64_t value);
    void showUsbValue();
    // This picture's controller, then that of every other pane that shows the
    // same camera, in pane order. All are written on this picture's queue, so
    // they follow in that order and one camera gets one request at a time.
    struct Matching {
        std::shared_ptr<UVCController> controller;
        bool own = false;
    };
    std::vector<Matching> matchingControllers() const;
    Property property_;
    int defaultBrightness_ = 0;  // the network camera's default of this opening
    std::shared_ptr<LatestValueSender> sender_;
    std::vector<UsbValueSender> usbSenders_;  // one per controller a drag reaches
    std::unique_ptr<Ui::SliderMenu> ui_;
};

class ZoomMenu : public MenuViewController {
    Q_OBJECT
public:
    explicit ZoomMenu(MenuTarget target, QWidget* parent = nullptr);
    ~ZoomMenu() override;

    void viewDidLoad() override;
    void valueChanged_Zoom();

    QSlider* Slider_Zoom = nullptr;
    QLineEdit* TextField_Zoom = nullptr;

private:
    UsbValueSender sender_;
    std::unique_ptr<Ui::ZoomMenu> ui_;
};
