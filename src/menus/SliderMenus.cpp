// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/SliderMenus.h"

#include "ui_SliderMenu.h"
#include "ui_ZoomMenu.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "control/CameraQueue.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "platform/Localized.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

namespace {
void setSlider(QSlider* s, int64_t min, int64_t max, int64_t value) {
    const QSignalBlocker quiet(s);
    s->setRange(int(min), int(max));
    s->setValue(int(value));
}
}  // namespace

// ---- the live view's brightness sender ---------------------------------------------------

void BrightnessSender::submit(const std::shared_ptr<BrightnessSender>& sender, int value) {
    {
        std::lock_guard l(sender->mutex_);
        sender->pending_ = value;
        if (sender->running_) return;
        sender->running_ = true;
    }
    // A send that a call-off skipped leaves the next value free to start one.
    std::shared_ptr<void> skipped(nullptr, [sender](void*) {
        std::lock_guard l(sender->mutex_);
        if (!sender->sending_) sender->running_ = false;
    });
    // On the live view's camera queue, after the commands queued before it.
    CameraQueue::of(0).send([sender, skipped] {
        {
            std::lock_guard l(sender->mutex_);
            sender->sending_ = true;
        }
        for (;;) {
            int v = 0;
            {
                std::lock_guard l(sender->mutex_);
                if (!sender->pending_) {
                    sender->running_ = sender->sending_ = false;
                    return;
                }
                v = *sender->pending_;
                sender->pending_.reset();
            }
            if (sender->com_) sender->com_->SetBrightness(v);
        }
    });
}

bool BrightnessSender::isRunning() const {
    std::lock_guard l(mutex_);
    return running_;
}

// ---- brightness and backlight --------------------------------------------------------------

SliderMenu::SliderMenu(MenuTarget target, Property property, QWidget* parent)
    : MenuViewController(target,
                         target.closeName(property == Property::Brightness ? MenuWord::Brightness : MenuWord::Backlight),
                         parent),
      property_(property),
      ui_(std::make_unique<Ui::SliderMenu>()) {
    ui_->setupUi(this);
    const bool bright = property == Property::Brightness;
    if (target.isLiveView())
        setObjectName(bright ? QStringLiteral("MenuVBrightnessViewController") : QStringLiteral("MenuVBacklightViewController"));
    else
        setObjectName(QStringLiteral("Menu%1SS_%2").arg(target.paneNumber()).arg(bright ? "Brightness" : "Backlight"));
    Slider = ui_->Slider;
    Slider->setObjectName(bright ? QStringLiteral("Slider_Brightness") : QStringLiteral("Slider_Backlight"));
    (bright ? Slider_Brightness : Slider_Backlight) = Slider;
    TextField_CurrentValue = ui_->TextField_CurrentValue;
    Button_Default = ui_->Button_Default;
    connect(Button_Default, &QPushButton::clicked, this, &SliderMenu::Button_Default_click);
}

SliderMenu::~SliderMenu() = default;

// Backlight is a USB control only; brightness follows the connection type.
bool SliderMenu::usesNetwork() const { return property_ == Property::Brightness && target().isNetworkConnection(); }

void SliderMenu::showValue(int64_t value) { TextField_CurrentValue->setText(QString::number(value)); }

void SliderMenu::viewDidLoad() {
    const MenuTarget& t = target();
    if (usesNetwork()) {
        auto com = t.com();
        Slider->setEnabled(false);
        Button_Default->setEnabled(false);
        TextField_CurrentValue->clear();
        // A pane whose stream has not started has no command object yet.
        if (com) {
            // The camera's values, asked on its queue; the slider waits for them.
            CameraQueue::of(t.paneNumber()).ask(this, [this, com] {
                com->QueryAllPropertyState();
                const int min = com->nMinBrightness(), max = com->nMaxBrightness(), value = com->nBrightness(),
                          byDefault = com->nDefaultBrightness();
                return [this, com, min, max, value, byDefault] {
                    const MenuTarget& t = target();
                    if (!t.isLiveView())
                        SysLogf("< QueryAllProperty, Brightness: %d (%d, %d, %d) >", value, min, max, byDefault);
                    Slider->setEnabled(true);
                    Button_Default->setEnabled(true);
                    setSlider(Slider, min, max, value);
                    showValue(value);
                    defaultBrightness_ = byDefault;
                    if (t.isLiveView()) sender_ = std::make_shared<BrightnessSender>(com);
                };
            });
        }
    } else {
        const auto uvc = t.uvc();
        const bool bright = property_ == Property::Brightness;
        if (uvc && (bright ? uvc->brightSupported() : uvc->backlightSupported())) {
            Slider->setEnabled(true);
            if (bright)
                setSlider(Slider, uvc->minBright(), uvc->maxBright(), uvc->bright());
            else
                setSlider(Slider, uvc->minBacklight(), uvc->maxBacklight(), uvc->backlight());
            showValue(bright ? uvc->bright() : uvc->backlight());
        } else {
            Slider->setEnabled(false);
            TextField_CurrentValue->clear();
        }
    }
    connect(Slider, &QSlider::valueChanged, this, &SliderMenu::valueChanged, Qt::UniqueConnection);
    Button_Default->setText(Localized("Default"));
}

void SliderMenu::forEachMatchingController(const std::function<void(UVCController&, bool own)>& fn) const {
    const MenuTarget& t = target();
    if (auto own = t.uvc()) fn(*own, true);
    if (!t.repeatsUsbChanges()) return;
    const int64_t choice = t.usbChoice();
    if (choice == 0) return;
    for (int k = 1; k <= 4; ++k) {
        if (k == t.paneNumber() || MenuTarget::paneUsbChoice(k) != choice) continue;
        if (auto other = MenuTarget::paneUvc(k)) fn(*other, false);
    }
}

void SliderMenu::valueChanged() {
    const int v = Slider->value();
    showValue(v);
    const MenuTarget& t = target();
    if (usesNetwork()) {
        if (t.isLiveView()) {
            if (sender_) BrightnessSender::submit(sender_, v);
            return;
        }
        // A pane's value goes out on its camera's queue, in the order of the drag.
        SysLog(QStringLiteral("< adj. brightness:%1 >").arg(v));
        if (const auto com = t.com()) CameraQueue::of(t.paneNumber()).send([com, v] { com->SetBrightness(v); });
        return;
    }
    const bool bright = property_ == Property::Brightness;
    if (!bright && !t.isLiveView()) SysLogf("< UVC setBacklight:%ld >", long(v));
    forEachMatchingController([&](UVCController& c, bool) {
        if (bright)
            c.setBright(v);
        else
            c.setBacklight(v);
    });
}

void SliderMenu::Button_Default_click() {
    const MenuTarget& t = target();
    if (usesNetwork()) {
        const auto com = t.com();
        if (!com) return;
        const int value = defaultBrightness_;
        CameraQueue::of(t.paneNumber()).send([com, value] { com->SetBrightness(value); });
        const QSignalBlocker quiet(Slider);
        Slider->setValue(defaultBrightness_);
        showValue(defaultBrightness_);
        return;
    }
    const bool bright = property_ == Property::Brightness;
    forEachMatchingController([&](UVCController& c, bool own) {
        if (bright)
            c.resetBright();
        else
            c.resetBacklight();
        if (!own) return;
        // This picture's new value is shown before the other panes follow.
        const int64_t value = bright ? c.bright() : c.backlight();
        const QSignalBlocker quiet(Slider);
        Slider->setValue(int(value));
        showValue(value);
    });
}

// ---- the live view's camera zoom -------------------------------------------------------------

ZoomMenu::ZoomMenu(MenuTarget target, QWidget* parent)
    : MenuViewController(target, target.closeName(MenuWord::Zoom), parent), ui_(std::make_unique<Ui::ZoomMenu>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("MenuVZoomViewController"));
    Slider_Zoom = ui_->Slider_Zoom;
    TextField_Zoom = ui_->TextField_Zoom;
}

ZoomMenu::~ZoomMenu() = default;

void ZoomMenu::viewDidLoad() {
    const auto uvc = target().uvc();
    if (uvc && uvc->zoomSupported()) {
        Slider_Zoom->setEnabled(true);
        setSlider(Slider_Zoom, uvc->minZoom(), uvc->maxZoom(), uvc->zoom());
        TextField_Zoom->setText(QString::number(uvc->zoom()));
    } else {
        Slider_Zoom->setEnabled(false);
        TextField_Zoom->clear();
    }
    connect(Slider_Zoom, &QSlider::valueChanged, this, &ZoomMenu::valueChanged_Zoom, Qt::UniqueConnection);
}

void ZoomMenu::valueChanged_Zoom() {
    const int v = Slider_Zoom->value();
    TextField_Zoom->setText(QString::number(v));
    if (auto uvc = target().uvc()) uvc->setZoom(v);
}
