// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station-mode login sheet: the user types the camera account, which is
// compared with the account the camera announced; a match is remembered
// (names in the settings store, the password in the keyring).
// MenuSSSTALoginViewController is the form of a split-screen pane's device menu.

#include <QDialog>
#include <QString>
#include <memory>

#include "devices/STALoginRecord.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
class MyWiFiDevice2;
namespace Ui { class STALoginViewController; }

class STALoginViewController : public QDialog {
    Q_OBJECT
public:
    explicit STALoginViewController(QWidget* parent = nullptr);
    ~STALoginViewController() override;
    void viewDidLoad();

    // State.
    bool isLockStatus = true;
    std::shared_ptr<MyWiFiDevice2> my_dev;
    bool isFindLoginRecord = false;
    int32_t nCount_plistLoginInfo = 0;
    int32_t nFindIdx_plistLoginInfo = -1;
    QString strFindDevice_plistLoginInfo;
    QString strFindName_plistLoginInfo;
    QString strFindPwd_plistLoginInfo;  // from the keyring; never logged

    // Outlets.
    QLabel* Label_Login = nullptr;
    QLabel* Label_LoginDeviceName = nullptr;
    QLabel* Label_UserName = nullptr;
    QLineEdit* TextField_UserName = nullptr;
    QLabel* Label_Password = nullptr;
    QLineEdit* SecureTextField_Password = nullptr;
    QLineEdit* TextField_Password = nullptr;
    QPushButton* Button_LockStatus = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_Login = nullptr;
    QPushButton* Button_Login_Help = nullptr;

    QLineEdit* visiblePasswordField() const;

public slots:
    void Button_Login_click();
    void Button_Cancel_click();
    void Button_LockStatus_click();
    void Button_Login_Help_click();
    void controlTextDidChange(QLineEdit* sender);

protected:
    // The camera the sheet logs in to, and the name it shows.
    virtual std::shared_ptr<MyWiFiDevice2> targetCamera() const;
    virtual QString displayedName() const;

private:
    void showLockStatus();
    std::unique_ptr<Ui::STALoginViewController> ui_;
    STALoginRecord::Found found_;
};

class MenuSSSTALoginViewController : public STALoginViewController {
    Q_OBJECT
public:
    explicit MenuSSSTALoginViewController(QWidget* parent = nullptr) : STALoginViewController(parent) {}

protected:
    std::shared_ptr<MyWiFiDevice2> targetCamera() const override;
    QString displayedName() const override;
};

// The sheet that explains a failed automatic login.
namespace Ui { class STAAutoLoginErrViewController; }
class STAAutoLoginErrViewController : public QDialog {
    Q_OBJECT
public:
    explicit STAAutoLoginErrViewController(QWidget* parent = nullptr);
    ~STAAutoLoginErrViewController() override;
    void viewDidLoad();

    QLabel* Label_Title_Error = nullptr;
    QLabel* Label_MultiLines_Msg1 = nullptr;
    QLabel* Label_MultiLines_Msg2 = nullptr;
    QLabel* Label_MultiLines_Msg3 = nullptr;
    QPushButton* Button_OK = nullptr;

public slots:
    void Button_OK_click();

private:
    std::unique_ptr<Ui::STAAutoLoginErrViewController> ui_;
};
