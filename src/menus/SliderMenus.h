// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Menus of one slider: brightness (USB and network cameras) and backlight
// compensation (USB) with a Default button, and the live view's UVC zoom.
// They keep no values: every opening reads the camera, every move goes to it.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "menus/MenuViewController.h"

class QLineEdit;
class QPushButton;
class QSlider;
class R5NCOM;
class UVCController;
namespace Ui { class SliderMenu; }
namespace Ui { class ZoomMenu; }

// Sends the newest brightness a slider asked for, one request at a time,
// each waiting for its own reply: a fast drag ends with the camera at the
// slider's last value. Holds the command object, never the menu.
class BrightnessSender {
public:
    explicit BrightnessSender(std::shared_ptr<R5NCOM> com) : com_(std::move(com)) {}
    static void submit(const std::shared_ptr<BrightnessSender>& sender, int value);
    bool isRunning() const;

private:
    std::shared_ptr<R5NCOM> com_;
    mutable std::mutex mutex_;
    std::optional<int> pending_;
    bool running_ = false;  // a send is queued or runs
    bool sending_ = false;  // it runs
};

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
    std::shared_ptr<BrightnessSender> brightnessSender() const { return sender_; }

    QSlider* Slider = nullptr;  // Slider_Brightness or Slider_Backlight
    QSlider* Slider_Brightness = nullptr;
    QSlider* Slider_Backlight = nullptr;
    QLineEdit* TextField_CurrentValue = nullptr;
    QPushButton* Button_Default = nullptr;

private:
    bool usesNetwork() const;
    void showValue(int64_t value);
    // The same USB call on this picture's controller, then on every other pane
    // that shows the same camera, in pane order.
    void forEachMatchingController(const std::function<void(UVCController&, bool own)>& fn) const;
    Property property_;
    int defaultBrightness_ = 0;  // the network camera's default of this opening
    std::shared_ptr<BrightnessSender> sender_;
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
    std::unique_ptr<Ui::ZoomMenu> ui_;
};
