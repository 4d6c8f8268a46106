// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/STALoginViewController.h"

#include "ui_STAAutoLoginErrViewController.h"
#include "ui_STALoginViewController.h"

#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "app/SettingsStore.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/Alerts.h"
#include "platform/Localized.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {
// Focus moves on the next turn of the event loop, after the current event is done.
void focusLater(QLineEdit* field) {
    // The pointer turns null if the dialog, and the field with it, is destroyed before the timer
    // fires.
    QPointer<QLineEdit> f(field);
    QTimer::singleShot(0, f, [f] {
        if (f) f->setFocus(Qt::OtherFocusReason);
    });
}
}  // namespace

STALoginViewController::STALoginViewController(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::STALoginViewController>()) {
    // setupUi() creates the widgets, so the pointers below can be copied only after it. The texts
    // and the login record are filled in by viewDidLoad(), which has to run before the dialog is
    // of use.
    ui_->setupUi(this);
    Label_Login = ui_->Label_Login;
    Label_LoginDeviceName = ui_->Label_LoginDeviceName;
    Label_UserName = ui_->Label_UserName;
    TextField_UserName = ui_->TextField_UserName;
    Label_Password = ui_->Label_Password;
    SecureTextField_Password = ui_->SecureTextField_Password;
    TextField_Password = ui_->TextField_Password;
    Button_LockStatus = ui_->Button_LockStatus;
    Button_Cancel = ui_->Button_Cancel;
    Button_Login = ui_->Button_Login;
    Button_Login_Help = ui_->Button_Login_Help;
    connect(Button_Login, &QPushButton::clicked, this, &STALoginViewController::Button_Login_click);
    connect(Button_Cancel, &QPushButton::clicked, this, &STALoginViewController::Button_Cancel_click);
    connect(Button_LockStatus, &QPushButton::clicked, this, &STALoginViewController::Button_LockStatus_click);
    connect(Button_Login_Help, &QPushButton::clicked, this, &STALoginViewController::Button_Login_Help_click);
    // textEdited fires for typing only, not for setText(), so copying the text into the twin field
    // does not bounce back here.
    connect(SecureTextField_Password, &QLineEdit::textEdited, this, [this] { controlTextDidChange(SecureTextField_Password); });
    connect(TextField_Password, &QLineEdit::textEdited, this, [this] { controlTextDidChange(TextField_Password); });
    // close() schedules the deletion of the dialog, so nothing may keep a plain pointer to it
    // afterwards. The deletion is deferred, which lets a button handler return normally.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Defined here because the unique_ptr needs the complete generated Ui class, which the header
// included above provides.
STALoginViewController::~STALoginViewController() = default;

// The main mode decides which selection index applies to the one shared camera list. Any other
// mode gives no camera, and without one Button_Login_click() cannot succeed.
std::shared_ptr<MyWiFiDevice2> STALoginViewController::targetCamera() const {
    auto reg = FindMyDevice2::sharedInstance();
    switch (gv().nMainMode()) {
    case 0: return listAt(reg->arrayDetectWiFiDevices(), gv().indexOfSelectedWiFiDev_LiveView());
    case 1: return listAt(reg->arrayDetectWiFiDevices(), gv().indexOfSelectedSSWiFiDetect());
    default: return nullptr;
    }
}

QString STALoginViewController::displayedName() const { return gv().stringOfDisplayDeviceName(); }

std::shared_ptr<MyWiFiDevice2> MenuSSSTALoginViewController::targetCamera() const {
    const long long pane = gv().nSSNum_MenuDevice_STALogin();
    // Tested before the narrowing to int, so paneVars() is asked for panes 1 to 4 only.
    if (pane < 1 || pane > 4) return nullptr;
    // The list and the pane's position in it, read together.
    const WiFiChoice choice = gv().paneVars(int(pane)).wifiChoice();
    return listAt(choice.devices, choice.deviceIndex - 1);  // pane choices are 1-based
}

// Reads my_dev, so it gives a name only after viewDidLoad() has stored the target camera.
QString MenuSSSTALoginViewController::displayedName() const { return my_dev ? my_dev->str_devname : QString(); }

void STALoginViewController::viewDidLoad() {
    Label_Login->setText(Localized("Login"));
    Label_UserName->setText(Localized("User Name"));
    Label_Password->setText(Localized("Password"));
    Button_Cancel->setText(Localized("Cancel"));
    Button_Login->setText(Localized("Login"));
    isLockStatus = true;
    showLockStatus();

    // The camera is looked up once and held. The later login is checked against this same object,
    // even if a new search replaces the list or the selection moves meanwhile. It must be set
    // before displayedName() is called.
    my_dev = targetCamera();
    Label_LoginDeviceName->setText(displayedName());

    auto store = gv().plistSettingsData();
    const QString device = my_dev ? my_dev->str_devname : QString();
    found_ = my_dev ? STALoginRecord::find(store.get(), device) : STALoginRecord::Found{};
    // Read again because without a camera find() is not run and the count would stay 0; this way
    // it reflects the store in both cases.
    found_.countRead = STALoginRecord::count(store.get());
    nCount_plistLoginInfo = found_.countRead;
    isFindLoginRecord = found_.found;
    nFindIdx_plistLoginInfo = found_.index;
    if (found_.found) {
        strFindDevice_plistLoginInfo = found_.device;
        strFindName_plistLoginInfo = found_.name;
        strFindPwd_plistLoginInfo = found_.password;
        TextField_UserName->setText(found_.name);
        SecureTextField_Password->setText(found_.password);
        // Both password fields get the text, since either may be the visible one and setText()
        // does not trigger the mirroring.
        TextField_Password->setText(found_.password);
        // With the user name already filled in, typing can start at the password.
        focusLater(visiblePasswordField());
    } else {
        TextField_UserName->clear();
        SecureTextField_Password->clear();
        TextField_Password->clear();
    }
}

// The two fields hold the same text and differ only in how they show it; exactly one is meant to
// be visible, chosen by isLockStatus.
QLineEdit* STALoginViewController::visiblePasswordField() const {
    return isLockStatus ? SecureTextField_Password : TextField_Password;
}

void STALoginViewController::showLockStatus() {
    const QString name = isLockStatus ? QStringLiteral("Password_Hide") : QStringLiteral("Password_Show");
    const QPixmap pix = namedImage(name);
    // Without the picture the button falls back to a text, a dot for hidden and "abc" for shown.
    // Each branch clears what the other sets, so icon and text never appear together.
    if (pix.isNull()) {
        Button_LockStatus->setIcon(QIcon());
        Button_LockStatus->setText(isLockStatus ? QStringLiteral("\u25CF") : QStringLiteral("abc"));
    } else {
        Button_LockStatus->setText(QString());
        Button_LockStatus->setIcon(QIcon(pix));
        Button_LockStatus->setIconSize(namedImageSize(name));
    }
    // Set in both cases, so the current state can be read from the button even when the picture is
    // missing.
    Button_LockStatus->setProperty("imageName", name);
    SecureTextField_Password->setVisible(isLockStatus);
    TextField_Password->setVisible(!isLockStatus);
}

void STALoginViewController::Button_LockStatus_click() {
    isLockStatus = !isLockStatus;
    showLockStatus();
    // The field that was in use has just been hidden, so the focus moves to its twin, which
    // already holds the same text.
    visiblePasswordField()->setFocus(Qt::OtherFocusReason);
}

void STALoginViewController::controlTextDidChange(QLineEdit* sender) {
    QLineEdit* other = sender == SecureTextField_Password ? TextField_Password : SecureTextField_Password;
    // Keeps the twin in step with each edit, so toggling the view loses nothing.
    if (other->text() != sender->text()) other->setText(sender->text());
}

void STALoginViewController::Button_Login_click() {
    const QString user = TextField_UserName->text();
    const QString password = visiblePasswordField()->text();
    // Kept apart from the full match so that a failure can tell a wrong user name from a wrong
    // password. It is false without a camera, which also guards the uses of my_dev below.
    const bool userOK = my_dev && user == my_dev->str_acctnam;
    if (userOK && STALoginRecord::matches(my_dev, user, password)) {
        auto store = gv().plistSettingsData();
        bool kept = true;
        // The record found by viewDidLoad() decides whether an entry is updated or added. The
        // result is not tested: a login that matched goes ahead even if it could not be
        // remembered.
        STALoginRecord::remember(store.get(), found_, my_dev->str_devname, user, password, &kept);
        // The answer is set before the done flag, so code waiting for the flag finds the answer in
        // place.
        gv().setIsSTALoginOK(true);
        gv().setIsSTALoginDone(true);
        // Without a keyring the next automatic login asks again: the user hears
        // why, once a run, once the connection is on its way.
        static std::atomic<bool> toldNoKeyring{false};
        // exchange() runs only when the password was not kept: the first such login gets false and
        // shows the message, later ones get true and stay quiet.
        if (!kept && !toldNoKeyring.exchange(true)) {
            // The message hangs on the parent window and the application object, not on this
            // dialog, which is about to be deleted.
            QPointer<QWidget> over(parentWidget());
            QTimer::singleShot(0, qApp, [over] {
                showMessage(Localized("Keyring_NotAvailable"), Localized("Keyring_NotAvailable_Info"), over);
            });
        }
        accept();
        close();
        return;
    }
    // After a failed login the sheet stays open and neither flag changes, so the user can try
    // again.
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.messageText = Localized("Error");
    alert.informativeText = Localized("Connection error, please check again the username and password");
    alert.buttons = {Localized("OK")};
    showAlert(alert, this);
    // A correct user name sends the focus to the password; otherwise, also when no camera is
    // known, it goes to the user name.
    focusLater(userOK ? visiblePasswordField() : TextField_UserName);
}

void STALoginViewController::Button_Cancel_click() {
    // Cancelling also counts as done, with a negative answer, again set before the done flag.
    gv().setIsSTALoginOK(false);
    gv().setIsSTALoginDone(true);
    reject();
    close();
}

void STALoginViewController::Button_Login_Help_click() {
    Alert alert;
    alert.style = Alert::Style::Informational;
    // The three texts go into one arg() call, which substitutes them in a single pass, so a
    // percent sign and digit inside a translation is not taken for a placeholder.
    alert.messageText = QStringLiteral("%1\n\n%2\n\n%3")
                            .arg(Localized("The default username password is"),
                                 Localized("Please update the password on the Web Setting Page."),
                                 Localized("If you have any issues while connecting to the device, please reach out to the "
                                           "support team for assistance."));
    showAlert(alert, this);
}

// ---- auto-login error sheet --------------------------------------------------

STAAutoLoginErrViewController::STAAutoLoginErrViewController(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::STAAutoLoginErrViewController>()) {
    ui_->setupUi(this);
    Label_Title_Error = ui_->Label_Title_Error;
    Label_MultiLines_Msg1 = ui_->Label_MultiLines_Msg1;
    Label_MultiLines_Msg2 = ui_->Label_MultiLines_Msg2;
    Label_MultiLines_Msg3 = ui_->Label_MultiLines_Msg3;
    Button_OK = ui_->Button_OK;
    connect(Button_OK, &QPushButton::clicked, this, &STAAutoLoginErrViewController::Button_OK_click);
    // As with the login sheet, closing it deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
}

STAAutoLoginErrViewController::~STAAutoLoginErrViewController() = default;

// Fills in the texts, which the constructor leaves alone; each multi-line label is joined from
// separately translated sentences.
void STAAutoLoginErrViewController::viewDidLoad() {
    Label_Title_Error->setText(Localized("Error"));
    Label_MultiLines_Msg1->setText(QStringLiteral("%1\n%2\n%3")
                                       .arg(Localized("It looks like you are having trouble connecting to the device."),
                                            Localized("To proceed, you need to enter a password."),
                                            Localized("Please follow these steps:")));
    Label_MultiLines_Msg2->setText(QStringLiteral("%1\n%2\n%3")
                                       .arg(Localized("1.Go to Settings"), Localized("2.Uncheck Wi-Fi Auto Connection"),
                                            Localized("3.Enter your username and password to connect")));
    Label_MultiLines_Msg3->setText(QStringLiteral("%1").arg(Localized(
        "If you continue to experience difficulties, please contact the support team for further assistance.")));
    Button_OK->setText(Localized("OK"));
}

// Only dismisses the sheet; the login flags are left as they were.
void STAAutoLoginErrViewController::Button_OK_click() {
    accept();
    close();
}
