// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The access-point password sheet: joins the scanned network chosen in the
// search window with the typed password. The join runs on its own thread;
// the sheet stays responsive with OK and Cancel disabled meanwhile.
// APPwdSSViewController is the split screen's identical form.

#include <QDialog>
#include <QPointer>
#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
namespace Ui { class APPwdViewController; }

class APPwdViewController : public QDialog {
    Q_OBJECT
public:
    explicit APPwdViewController(QWidget* parent = nullptr);
    ~APPwdViewController() override;
    void viewDidLoad();

    QLabel* Label_SSID = nullptr;
    QLabel* Label_EnterPassword = nullptr;
    QLineEdit* SecureTextField_Password = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;

    bool isJoining() const { return joining_; }
    void reject() override;  // Escape and the close box wait while a join runs

public slots:
    void Button_OK_click();
    void Button_Cancel_click();

private:
    // Runs on "threadName_JoinAP"; hands the result to the main thread.
    static void threadFunc_JoinAP(QPointer<APPwdViewController> self, const QString& password);
    void func_JoinAP_finished(bool ok, const QString& ssid);
    std::unique_ptr<Ui::APPwdViewController> ui_;
    bool joining_ = false;
};

class APPwdSSViewController : public APPwdViewController {
    Q_OBJECT
public:
    explicit APPwdSSViewController(QWidget* parent = nullptr);
    QLabel* Label_Password = nullptr;  // the prompt
};
