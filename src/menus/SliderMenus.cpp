// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/SliderMenus.h"

#include "ui_SliderMenu.h"
#include "ui_ZoomMenu.h"

#include <algorithm>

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
// Fills one-slider menus from the camera when they open and passes the slider's moves back to it.
// A network camera is queried on its pane's queue while the widgets wait disabled; USB values come
// from the controller once whenUsbControlsRead lets them be shown. Each move then shows its number
// and goes to the camera through a queue or a latest-value sender. Values put in by code are set
// with the slider's signals blocked, so loading or resetting is not sent back as if the user had
// moved it.
void setSlider(QSlider* s, int64_t min, int64_t max, int64_t value) {
    const QSignalBlocker quiet(s);
    // The range goes in before the value, since QSlider bounds a value to its current range: with
    // the default 0 to 99, a value of 128 set first would end as 99.
    s->setRange(int(min), int(max));
    s->setValue(int(value));
}
}  // namespace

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
    // One form serves both properties, so the slider is named for the one in use. Only the
    // matching one of Slider_Brightness and Slider_Backlight is set; the other stays null.
    Slider->setObjectName(bright ? QStringLiteral("Slider_Brightness") : QStringLiteral("Slider_Backlight"));
    (bright ? Slider_Brightness : Slider_Backlight) = Slider;
    TextField_CurrentValue = ui_->TextField_CurrentValue;
    Button_Default = ui_->Button_Default;
    connect(Button_Default, &QPushButton::clicked, this, &SliderMenu::Button_Default_click);
}

// Defined here, where Ui::SliderMenu is a complete type; the header only declares it, and
// unique_ptr cannot delete it there.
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
                // This part runs on the camera's queue and leaves the widgets alone. It copies the
                // answers into plain ints, and the function it returns fills the widgets from
                // those copies.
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
                    // Kept for Button_Default_click, which sends this number without asking the
                    // camera again.
                    defaultBrightness_ = byDefault;
                    // Only the live view, picture 0, gets a sender. Until this answer arrives
                    // sender_ is null and valueChanged sends nothing; a pane never uses it and
                    // queues its values itself.
                    if (t.isLiveView())
                        sender_ = std::make_shared<LatestValueSender>(0, [com](int v) { com->SetBrightness(v); });
                };
            });
        }
    } else if (whenUsbControlsRead([this] {
                   Button_Default->setEnabled(true);
                   showUsbValue();
               })) {
        // A true result means the controls are still to be read: the widgets stay blank and
        // disabled until the callback above fills them.
        Slider->setEnabled(false);
        Button_Default->setEnabled(false);
        TextField_CurrentValue->clear();
    }
    // The unique connection keeps a repeated viewDidLoad from sending each move twice.
    connect(Slider, &QSlider::valueChanged, this, &SliderMenu::valueChanged, Qt::UniqueConnection);
    Button_Default->setText(Localized("Default"));
}

void SliderMenu::showUsbValue() {
    const auto uvc = target().uvc();
    const bool bright = property_ == Property::Brightness;
    // No controller and a camera without this control end the same way: slider disabled, number
    // cleared.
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

// The own controller is flagged because only its result is shown in this menu. It may be missing
// while other panes' controllers are still listed.
std::vector<SliderMenu::Matching> SliderMenu::matchingControllers() const {
    const MenuTarget& t = target();
    std::vector<Matching> all;
    if (auto own = t.uvc()) all.push_back({own, true});
    if (!t.repeatsUsbChanges()) return all;
    const int64_t choice = t.usbChoice();
    // Choice 0 matches no other pane, even one whose choice is also 0.
    if (choice == 0) return all;
    for (int k = 1; k <= 4; ++k) {
        // For pane 2 with choice 3, where panes 1 and 4 also have choice 3, the list becomes own,
        // pane 1, pane 4.
        if (k == t.paneNumber() || MenuTarget::paneUsbChoice(k) != choice) continue;
        if (auto other = MenuTarget::paneUvc(k)) all.push_back({other, false});
    }
    return all;
}

void SliderMenu::valueChanged() {
    const int v = Slider->value();
    // The number follows the drag at once, before the camera has taken the value.
    showValue(v);
    const MenuTarget& t = target();
    if (usesNetwork()) {
        if (t.isLiveView()) {
            if (sender_) LatestValueSender::submit(sender_, v);
            return;
        }
        // A pane's value goes out on its camera's queue, in the order of the drag.
        SysLog(QStringLiteral("< adj. brightness:%1 >").arg(v));
        // The job captures com and the value but not this menu, so it does not need the menu to be
        // open when its turn comes.
        if (const auto com = t.com()) CameraQueue::of(t.paneNumber()).send([com, v] { com->SetBrightness(v); });
        return;
    }
    const bool bright = property_ == Property::Brightness;
    if (!bright && !t.isLiveView()) SysLogf("< UVC setBacklight:%ld >", long(v));
    for (const Matching& m : matchingControllers()) {
        // Senders are kept between moves and found by controller, so a drag goes on using the same
        // one for each camera.
        auto it = std::find_if(usbSenders_.begin(), usbSenders_.end(),
                               [&](const UsbValueSender& s) { return s.controller == m.controller; });
        // The reference is used up within this pass, because a later emplace_back may move the
        // vector's elements.
        UsbValueSender& s = it != usbSenders_.end() ? *it : usbSenders_.emplace_back();
        // bright is captured by value, as the sender keeps the function after this call returns.
        // The pane number is this picture's even for another pane's controller, so all writes
        // share one queue.
        s.submit(m.controller, t.paneNumber(), v, [bright](UVCController& c, int value) {
            if (bright)
                c.setBright(value);
            else
                c.setBacklight(value);
        });
    }
}

void SliderMenu::Button_Default_click() {
    const MenuTarget& t = target();
    if (usesNetwork()) {
        const auto com = t.com();
        if (!com) return;
        const int value = defaultBrightness_;
        CameraQueue::of(t.paneNumber()).send([com, value] { com->SetBrightness(value); });
        // The new position must not reach valueChanged, which would send the same value a second
        // time.
        const QSignalBlocker quiet(Slider);
        Slider->setValue(defaultBrightness_);
        showValue(defaultBrightness_);
        return;
    }
    const bool bright = property_ == Property::Brightness;
    CameraQueue& queue = CameraQueue::of(t.paneNumber());
    for (const Matching& m : matchingControllers()) {
        // The copied shared_ptr keeps the controller alive until the queued reset has run.
        auto reset = [c = m.controller, bright] {
            if (bright)
                c->resetBright();
            else
                c->resetBacklight();
        };
        // Another pane's controller is only reset; nothing in this menu shows its value.
        if (!m.own) {
            queue.send(reset);
            continue;
        }
        // The slider waits for this picture's camera to take its default.
        Slider->setEnabled(false);
        Button_Default->setEnabled(false);
        queue.ask(this, [this, c = m.controller, reset, bright] {
            reset();
            // The default is not known here, so it is read back after the reset, in the same job.
            const int64_t value = bright ? c->bright() : c->backlight();
            return [this, value] {
                Slider->setEnabled(true);
                Button_Default->setEnabled(true);
                const QSignalBlocker quiet(Slider);
                Slider->setValue(int(value));
                showValue(value);
            };
        });
    }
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
    // The callback looks up the controller when it runs, not when the menu opens. No controller or
    // no zoom support leaves the slider disabled.
    const bool waits = whenUsbControlsRead([this] {
        const auto uvc = target().uvc();
        if (uvc && uvc->zoomSupported()) {
            Slider_Zoom->setEnabled(true);
            setSlider(Slider_Zoom, uvc->minZoom(), uvc->maxZoom(), uvc->zoom());
            TextField_Zoom->setText(QString::number(uvc->zoom()));
        } else {
            Slider_Zoom->setEnabled(false);
            TextField_Zoom->clear();
        }
    });
    if (waits) {
        Slider_Zoom->setEnabled(false);
        TextField_Zoom->clear();
    }
    connect(Slider_Zoom, &QSlider::valueChanged, this, &ZoomMenu::valueChanged_Zoom, Qt::UniqueConnection);
}

void ZoomMenu::valueChanged_Zoom() {
    const int v = Slider_Zoom->value();
    TextField_Zoom->setText(QString::number(v));
    const MenuTarget& t = target();
    // Without a controller submit does nothing, and only the number changes.
    sender_.submit(t.uvc(), t.paneNumber(), v, [](UVCController& c, int z) { c.setZoom(z); });
}
