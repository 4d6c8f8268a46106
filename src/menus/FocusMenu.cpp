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
    // The clicked signal comes from the user and not from setChecked. The slider is different: its
    // valueChanged also fires for changes made in code, which is why it is connected only at the
    // end of viewDidLoad and blocked during later updates.
    connect(CheckBox_AutoFocus, &QCheckBox::clicked, this, &FocusMenu::CheckBox_AutoFocus_click);
    connect(Button_Default, &QPushButton::clicked, this, &FocusMenu::Button_Default_click);
}

FocusMenu::~FocusMenu() = default;

bool FocusMenu::isKT52RM() const {
    if (target().isNetworkConnection()) return false;
    const auto video = target().video();
    return video && video->strEU_Class == QLatin1String("KT52RM");
}

// Runs `write` on the USB controller on the camera's queue, then shows what
// the camera has; a KT52RM camera's controller is made anew there first
// (its values read afresh) and takes the old one's place with the answer.
// The menu's controls wait meanwhile.
void FocusMenu::askUsb(std::function<void(UVCController&)> write, bool renew) {
    const MenuTarget& t = target();
    const auto uvc = t.uvc();
    const auto video = t.video();
    // The identifier is taken here, before the work is queued, and stays null unless a renewal is
    // wanted and the target has a camera. A null identifier makes the queued part skip creating a
    // controller.
    const QString id = renew && video ? video->strUniqueID : QString();
    CheckBox_AutoFocus->setEnabled(false);
    Button_Default->setEnabled(false);
    disableSlider();
    CameraQueue::of(t.paneNumber()).ask(this, [this, uvc, write = std::move(write), renew, id] {
        // The write goes through the old controller before the new one is made, so the new one
        // reads the values as they are after the write. `write` may be empty, as at the opening of
        // a KT52RM camera's menu, which only renews.
        if (write && uvc) write(*uvc);
        std::shared_ptr<UVCController> renewed;
        if (renew && !id.isNull()) renewed = UVCController::initWithDeviceIDString(id);
        return [this, renew, renewed] {
            // The new controller must be in place before showUsbState, which fetches the
            // controller from the target again.
            if (renew) target().setUvc(renewed);
            showUsbState();
        };
    });
}

void FocusMenu::disableSlider() {
    Slider_Focus->setEnabled(false);
    TextField_Focus->setEnabled(false);
    TextField_Focus->clear();
}

void FocusMenu::showNetworkFocus(int focus) {
    // setRange and setValue can both emit valueChanged, and valueChanged_Focus would send the
    // camera's own position back to it as a new command. As that handler is silenced, the text
    // field is filled by hand below.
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
    // Default is disabled in one case only: a KT52RM camera that supports auto focus and has it
    // on. In the other cases it is enabled, even where the auto focus box is not.
    Button_Default->setEnabled(!(autoControl && autoOn && kt));
    const bool focusControl = uvc && uvc->focusSupported();
    if (focusControl && !autoOn) {
        const QSignalBlocker quiet(Slider_Focus);
        Slider_Focus->setEnabled(true);
        // The range is set before the value because a slider cuts values to its current range:
        // with a maximum of 99, a position of 120 would become 99.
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
                // If a question gets no answer, the value held by the camera's control object is
                // used instead. Only 1 counts as auto focus on; with any other value the box stays
                // unticked and the slider is opened.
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
        Button_Default->show();
        if (isKT52RM()) {
            askUsb(nullptr, true);
        } else if (whenUsbControlsRead([this] { showUsbState(); })) {
            CheckBox_AutoFocus->setEnabled(false);
            Button_Default->setEnabled(false);
            disableSlider();
        }
    }
    // Qt::UniqueConnection keeps a second load from connecting the slider twice, which would send
    // each movement to the camera twice.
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
            // Nothing has to be shown afterwards, since the slider stays disabled while auto focus
            // is on, so the command is sent without asking for an answer.
            queue.send([com] { com->SetOneTouchAF(1); });
            return;
        }
        // The slider gets the network camera's range here too, once its position came.
        queue.ask(this, [this, com] {
            // Auto focus is switched off before the position is read, so the slider starts from a
            // position asked for after the change.
            com->SetOneTouchAF(0);
            const int focus = com->GetFocus().value_or(com->nFocus());
            return [this, focus] {
                // The box stays usable while the answer is on its way. If it has been ticked again
                // by then, the late position is dropped and the slider stays disabled.
                if (!CheckBox_AutoFocus->isChecked()) showNetworkFocus(focus);
            };
        });
        return;
    }
    // No renewal is needed here, because showUsbState leaves the box disabled for a KT52RM camera.
    askUsb([ticked](UVCController& c) { c.setAutoFocus(ticked); }, false);
}

void FocusMenu::valueChanged_Focus() {
    const int v = Slider_Focus->value();
    TextField_Focus->setText(QString::number(v));
    const MenuTarget& t = target();
    if (t.isNetworkConnection()) {
        if (auto com = t.com()) CameraQueue::of(t.paneNumber()).send([com, v] { com->SetFocus(v); });
    } else {
        focusSender_.submit(t.uvc(), t.paneNumber(), v, [](UVCController& c, int focus) { c.setFocus(focus); });
    }
}

void FocusMenu::Button_Default_click() {
    const MenuTarget& t = target();
    // The button is hidden for a network camera; this test also covers a direct call of the
    // method.
    if (t.isNetworkConnection()) return;
    askUsb(
        [](UVCController& c) {
            c.resetAutoFocus();
            c.resetFocus();
        },
        isKT52RM());
}
