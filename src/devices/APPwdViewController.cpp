// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/APPwdViewController.h"

#include "ui_APPwdViewController.h"

#include "app/GlobalVar.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/WifiClient.h"

#include <QPointer>

// Asks for the password of the selected Wi-Fi network and joins it without blocking the window. OK
// starts a named thread that runs threadFunc_JoinAP, and the outcome returns to the main thread in
// func_JoinAP_finished, which closes the dialog or makes it usable again. While joining_ is set,
// OK, Cancel and reject() do nothing. The constructor only wires the widgets; the texts appear
// once viewDidLoad is called. The dialog deletes itself on close.
APPwdViewController::APPwdViewController(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::APPwdViewController>()) {
    ui_->setupUi(this);
    Label_SSID = ui_->Label_SSID;
    Label_EnterPassword = ui_->Label_EnterPassword;
    SecureTextField_Password = ui_->SecureTextField_Password;
    Button_OK = ui_->Button_OK;
    Button_Cancel = ui_->Button_Cancel;
    connect(Button_OK, &QPushButton::clicked, this, &APPwdViewController::Button_OK_click);
    connect(Button_Cancel, &QPushButton::clicked, this, &APPwdViewController::Button_Cancel_click);
    setAttribute(Qt::WA_DeleteOnClose);
}

APPwdViewController::~APPwdViewController() = default;

APPwdSSViewController::APPwdSSViewController(QWidget* parent) : APPwdViewController(parent) {
    // A second name for the label the base class already set up, not another widget.
    Label_Password = Label_EnterPassword;
}

void APPwdViewController::viewDidLoad() {
    Label_EnterPassword->setText(Localized("Please input password"));
    Button_OK->setText(Localized("OK"));
    Button_Cancel->setText(Localized("Cancel"));
    auto network = listAt(gv().arrayScanAPResults(), gv().indexOfSelectedScanAPResults());
    // Without a selected network the name stays blank, and a join attempt then fails in
    // threadFunc_JoinAP.
    Label_SSID->setText(network ? network->ssid : QString());
}

void APPwdViewController::Button_OK_click() {
    if (joining_) return;
    joining_ = true;
    Button_OK->setEnabled(false);
    Button_Cancel->setEnabled(false);
    const QString text = SecureTextField_Password->text();
    const QString password = text.isEmpty() ? QString() : text;  // an empty field joins with no password
    // The thread gets a QPointer instead of `this`, because the dialog may be destroyed before the
    // join ends.
    QPointer<APPwdViewController> self(this);
    startNamedThread("threadName_JoinAP", [self, password] { threadFunc_JoinAP(self, password); });
}

void APPwdViewController::threadFunc_JoinAP(QPointer<APPwdViewController> self, const QString& password) {
    auto network = listAt(gv().arrayScanAPResults(), gv().indexOfSelectedScanAPResults());
    auto iface = gv().currentInterface();
    QString error;
    // A missing network or interface counts as a failed join, with no attempt made.
    const bool ok = network && iface && iface->associateToNetwork(network, password, &error);
    const QString ssid = network ? network->ssid : QString();
    runOnMainThread(
        [self, ok, ssid] {
            // Tested on the main thread, where widgets are destroyed, so the dialog cannot vanish
            // between this check and the call.
            if (self) {
                self->func_JoinAP_finished(ok, ssid);
            } else if (ok) {
                // The sheet is gone; the search window still learns of the join.
                gv().setStrCurrentConnectedAP(ssid);
                NotificationCenter::defaultCenter().post("event_UpdateSelectJoinAP");
            }
        },
        true);
}

void APPwdViewController::func_JoinAP_finished(bool ok, const QString& ssid) {
    joining_ = false;
    if (ok) {
        // Stored before the post, so an observer that reads the connected name finds the new one.
        gv().setStrCurrentConnectedAP(ssid);
        NotificationCenter::defaultCenter().post("event_UpdateSelectJoinAP");
        accept();
        return;
    }
    // A failed join is neither shown nor logged: the user may retry or cancel.
    Button_OK->setEnabled(true);
    Button_Cancel->setEnabled(true);
    SecureTextField_Password->setFocus(Qt::OtherFocusReason);
}

void APPwdViewController::Button_Cancel_click() {
    if (joining_) return;
    reject();
}

// Escape and the window's close button also end in reject(), so this guard keeps the dialog open
// during a join where disabled buttons alone would not.
void APPwdViewController::reject() {
    if (joining_) return;
    QDialog::reject();
}
