// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/FocusMenu.h"

#include "ui_FocusMenu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "control/CameraQueue.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/MyVideo2.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"

namespace {
// A network camera's focus positions.
constexpr int kNetworkFocusMin = 0;
constexpr int kNetworkFocusMax = 255;
}  // namespace

FocusMenu::FocusMenu(MenuTarget target, QWidget* parent)
    : MenuViewController(target, target.closeName(MenuWord::Focus), parent), ui_(std::make_unique<Ui::FocusMenu>()) {
    ui_->setupUi(this);
    setObjectName(target.isLiveView() ? QStringLiteral("MenuVFocusViewController")
                                      : QStringLiteral("Menu%1SS_Focus").arg(target.paneNumber()));
    CheckBox_AutoFocus = ui_->CheckBox_AutoFocus;
    Slider_Focus = ui_->Slider_Focus;
    TextField_Focus = ui_->TextField_Focus;
    Button_Default = ui_->Button_Default;
    connect(CheckBox_AutoFocus, &QCheckBox::clicked, this, &FocusMenu::CheckBox_AutoFocus_click);
    connect(Button_Default, &QPushButton::clicked, this, &FocusMenu::Button_Default_click);
}

FocusMenu::~FocusMenu() = default;

bool FocusMenu::isKT52RM() const {
    if (target().isNetworkConnection()) return false;
    const auto video = target().video();
    return video && video->strEU_Class == QLatin1String("KT52RM");
}

// The old controller is let go first, so it gives up the camera before the new one opens it.
void FocusMenu::renewController() {
    const MenuTarget& t = target();
    const auto video = t.video();
    t.setUvc(nullptr);
    t.setUvc(video ? UVCController::initWithDeviceIDString(video->strUniqueID) : nullptr);
}

void FocusMenu::disableSlider() {
    Slider_Focus->setEnabled(false);
    TextField_Focus->setEnabled(false);
    TextField_Focus->clear();
}

void FocusMenu::showNetworkFocus(int focus) {
    const QSignalBlocker quiet(Slider_Focus);
    Slider_Focus->setEnabled(true);
    Slider_Focus->setRange(kNetworkFocusMin, kNetworkFocusMax);
    Slider_Focus->setValue(focus);
    TextField_Focus->setEnabled(true);
    TextField_Focus->setText(QString::number(focus));
}

void FocusMenu::showUsbState() {
    const auto uvc = target().uvc();
    const bool autoControl = uvc && uvc->autoFocusSupported();
    const bool autoOn = uvc && uvc->autoFocus();
    const bool kt = isKT52RM();
    {
        const QSignalBlocker quiet(CheckBox_AutoFocus);
        CheckBox_AutoFocus->setChecked(autoControl && autoOn);
    }
    // A KT52RM camera decides its auto focus itself.
    CheckBox_AutoFocus->setEnabled(autoControl && !kt);
    Button_Default->setEnabled(!(autoControl && autoOn && kt));
    const bool focusControl = uvc && uvc->focusSupported();
    if (focusControl && !autoOn) {
        const QSignalBlocker quiet(Slider_Focus);
        Slider_Focus->setEnabled(true);
        Slider_Focus->setRange(int(uvc->minFocus()), int(uvc->maxFocus()));
        Slider_Focus->setValue(int(uvc->focus()));
        TextField_Focus->setEnabled(true);
        TextField_Focus->setText(QString::number(uvc->focus()));
    } else {
        disableSlider();
    }
}

void FocusMenu::viewDidLoad() {
    const MenuTarget& t = target();
    if (t.isLiveView()) SysLog("< Focus viewDidLoad >");
    CheckBox_AutoFocus->setText(Localized("Auto Focus"));
    Button_Default->setText(Localized("Default"));
    if (t.isNetworkConnection()) {
        Button_Default->hide();
        const auto com = t.com();
        {
            const QSignalBlocker quiet(CheckBox_AutoFocus);
            CheckBox_AutoFocus->setChecked(false);
        }
        disableSlider();
        if (com) {
            // Asked on the camera's queue; the box waits for the answers.
            CheckBox_AutoFocus->setEnabled(false);
            CameraQueue::of(t.paneNumber()).ask(this, [this, com] {
                const int autoFocus = com->GetOneTouchAF().value_or(com->nOneTouchAF());
                const int focus = com->GetFocus().value_or(com->nFocus());
                return [this, autoFocus, focus] {
                    CheckBox_AutoFocus->setEnabled(true);
                    const QSignalBlocker quiet(CheckBox_AutoFocus);
                    CheckBox_AutoFocus->setChecked(autoFocus == 1);
                    if (autoFocus != 1) showNetworkFocus(focus);
                };
            });
        }
    } else {
        if (isKT52RM()) renewController();
        Button_Default->show();
        showUsbState();
    }
    connect(Slider_Focus, &QSlider::valueChanged, this, &FocusMenu::valueChanged_Focus, Qt::UniqueConnection);
}

void FocusMenu::CheckBox_AutoFocus_click() {
    const MenuTarget& t = target();
    const bool ticked = CheckBox_AutoFocus->isChecked();
    if (t.isNetworkConnection()) {
        const auto com = t.com();
        if (!com) return;
        CameraQueue& queue = CameraQueue::of(t.paneNumber());
        disableSlider();
        if (ticked) {
            queue.send([com] { com->SetOneTouchAF(1); });
            return;
        }
        // The slider gets the network camera's range here too, once its position came.
        queue.ask(this, [this, com] {
            com->SetOneTouchAF(0);
            const int focus = com->GetFocus().value_or(com->nFocus());
            return [this, focus] {
                if (!CheckBox_AutoFocus->isChecked()) showNetworkFocus(focus);
            };
        });
        return;
    }
    const auto uvc = t.uvc();
    if (uvc) uvc->setAutoFocus(ticked);
    if (ticked || !(uvc && uvc->focusSupported())) {
        disableSlider();
        return;
    }
    const QSignalBlocker quiet(Slider_Focus);
    Slider_Focus->setEnabled(true);
    Slider_Focus->setRange(int(uvc->minFocus()), int(uvc->maxFocus()));
    Slider_Focus->setValue(int(uvc->focus()));
    TextField_Focus->setEnabled(true);
    TextField_Focus->setText(QString::number(uvc->focus()));
}

void FocusMenu::valueChanged_Focus() {
    const int v = Slider_Focus->value();
    TextField_Focus->setText(QString::number(v));
    const MenuTarget& t = target();
    if (t.isNetworkConnection()) {
        if (auto com = t.com()) CameraQueue::of(t.paneNumber()).send([com, v] { com->SetFocus(v); });
    } else if (auto uvc = t.uvc()) {
        uvc->setFocus(v);
    }
}

void FocusMenu::Button_Default_click() {
    const MenuTarget& t = target();
    if (t.isNetworkConnection()) return;
    if (auto uvc = t.uvc()) {
        uvc->resetAutoFocus();
        uvc->resetFocus();
    }
    if (isKT52RM()) renewController();
    showUsbState();
}
