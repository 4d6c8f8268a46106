// SPDX-License-Identifier: GPL-3.0-or-later
// Station-mode login sheet, remembered logins and the automatic login, with the fake keyring.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>

#include "StoryboardRegistry.h"
#include "DevicesTestUtil.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "devices/STALoginRecord.h"
#include "devices/STALoginViewController.h"
#include "platform/Alerts.h"
#include "platform/Localized.h"
#include "platform/Plist.h"
#include "platform/Storyboard.h"
#include "support/TestUtil.h"

namespace {

// Drives the camera login sheet through its real widgets and checks the result in the shared login
// flags, the settings file on disk and the fake keyring. The fixture points the settings at a
// temporary home, then openSheet puts one camera in the registry and performs the segue, and login
// fills the fields and clicks the button. Alerts go to a presenter that only records them, so no
// dialog stops a test. The globals and the registry outlive a test, which is why SetUp resets the
// flags and TearDown empties the list. Sheets close and move focus through the event loop, so it
// has to be pumped before such effects are checked.
class RecordingPresenter : public AlertPresenter {
public:
    // Returns at once without showing anything. The login flag is sampled while the alert is being
    // presented, so entry i of the second vector tells how far the login was when alert i came.
    int present(const Alert& alert, QWidget*) override {
        alerts.push_back(alert);
        loginDoneWhenShown.push_back(gv().isSTALoginDone());
        return 0;
    }
    std::vector<Alert> alerts;
    std::vector<bool> loginDoneWhenShown;  // the connection was on its way when the alert came
};

// The name also serves as the MAC address, so two cameras with different names differ in both.
// User and password are what the camera itself expects; a test that passes only a name gets admin
// and 1234.
std::shared_ptr<MyWiFiDevice2> camera(const QString& name, const QString& user = "admin", const QString& pwd = "1234") {
    auto d = std::make_shared<MyWiFiDevice2>();
    d->str_devname = name;
    d->str_acctnam = user;
    d->str_acctpwd = pwd;
    d->str_ip_address = "127.0.0.9";
    d->str_MAC_address = name;
    return d;
}

// Sends one key press per character, so the field reports user edits, which setText() does not do.
// The text goes in at the cursor and adds to what is already there. sendEvent() delivers directly,
// so the field is up to date on return.
void typeInto(QLineEdit* field, const QString& text) {
    for (QChar c : text) {
        // The key code can be 0 because a line edit inserts the text of the event, which also lets
        // characters outside ASCII through.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

class Login : public ::testing::Test {
protected:
    void SetUp() override {
        registerApplicationStoryboard();
        // The folder has to exist and its path has to be set before the settings file is set up in
        // it; the store is fetched last, once there is one.
        QDir().mkpath(home_.sharedPublic());
        gv().setStringOfPath_SharedPublic(home_.sharedPublic());
        setupSettingsPlist();
        store_ = gv().plistSettingsData();
        ASSERT_TRUE(store_);
        presenter_ = std::make_shared<RecordingPresenter>();
        setAlertPresenter(presenter_);
        // In mode 0 the sheet takes its camera from the live view's choice, which openSheet sets.
        // Mode 2 does not find that camera, see NoTargetCameraLoginFails.
        gv().setNMainMode(0);
        gv().setIsSTALoginDone(false);
        gv().setIsSTALoginOK(false);
    }
    void TearDown() override {
        setAlertPresenter(nullptr);
        FindMyDevice2::sharedInstance()->clearDetectWiFiDevices();
        // Sheets a test left open must not reach the next one. The pumping afterwards lets pending
        // deletions run while the settings store and the temporary home still exist, since the
        // fixture's members go away only after TearDown.
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        pumpFor(10);
    }
    // Lists the camera in the registry as the live view's choice and opens the sheet as the search window does.
    QPointer<STALoginViewController> openSheet(const std::shared_ptr<MyWiFiDevice2>& cam) {
        auto reg = FindMyDevice2::sharedInstance();
        reg->setArrayDetectWiFiDevices(makeList<MyWiFiDevice2>({cam}));
        gv().setIndexOfSelectedWiFiDev_LiveView(0);
        // The name on the sheet is handed over apart from the camera, so it can be shown even when
        // the sheet finds no camera to log in to.
        gv().setStringOfDisplayDeviceName(cam ? cam->str_devname : QString("Nobody"));
        // Cleared for each sheet, so a true value later can only come from what happened after
        // this point.
        gv().setIsSTALoginDone(false);
        // The QPointer returned from here turns null when the sheet is deleted, which is how the
        // tests see that it has closed.
        auto* w = qobject_cast<STALoginViewController*>(Storyboard::performSegue("STA_Login_Segue", nullptr));
        pumpFor(20);
        return w;
    }
    // Reads the file again instead of asking the store, so it shows what was really written. A
    // missing level gives an empty map, so a file without logins simply has no Count.
    QVariantMap recordsOnDisk() const {
        QVariant root;
        EXPECT_TRUE(readPlistFile(store_->filePath(), &root));
        return root.toMap().value("App").toMap().value("STALogin").toMap();
    }
    void login(STALoginViewController* s, const QString& user, const QString& pwd) {
        s->TextField_UserName->setText(user);
        // A sheet for a remembered camera opens with its password filled in, and typed characters
        // would be added to it.
        s->SecureTextField_Password->clear();
        typeInto(s->SecureTextField_Password, pwd);
        s->Button_Login->click();
        pumpFor(20);
    }

    // Declared first and so destroyed last: the store and the keyring scope are gone before the
    // temporary home is.
    TempHome home_;
    FakeKeyringScope keyring_;
    std::shared_ptr<SettingsStore> store_;
    std::shared_ptr<RecordingPresenter> presenter_;
};

// Opens two sheets for the same camera in turn. The first login has to leave a record in the file
// and a password in the keyring, and the second sheet has to put both together again.
TEST_F(Login, FirstLoginRemembersAndNextSheetIsFilled) {
    LogCapture log;
    auto cam = camera("Desk Cam", "admin", "pa55-word");
    auto sheet = openSheet(cam);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Label_Login->text(), "Login");
    EXPECT_EQ(sheet->Label_LoginDeviceName->text(), "Desk Cam");
    EXPECT_TRUE(sheet->isLockStatus);
    EXPECT_FALSE(sheet->isFindLoginRecord);
    // -1 stands for no record; 0 would already be the first one, as the second sheet below shows.
    EXPECT_EQ(sheet->nFindIdx_plistLoginInfo, -1);
    EXPECT_TRUE(sheet->TextField_UserName->text().isEmpty());
    EXPECT_EQ(sheet->Button_LockStatus->property("imageName").toString(), "Password_Hide");
    EXPECT_FALSE(sheet->TextField_Password->isVisible());

    login(sheet, "admin", "pa55-word");
    EXPECT_TRUE(presenter_->alerts.empty());
    EXPECT_TRUE(gv().isSTALoginOK());
    EXPECT_TRUE(gv().isSTALoginDone());
    // The sheet closes itself after a good login, but its deletion waits for the event loop.
    EXPECT_TRUE(pumpUntil([&] { return sheet.isNull(); }));

    const QVariantMap recs = recordsOnDisk();
    EXPECT_EQ(recs.value("Count").toString(), "1");
    // Records are keyed by their index written as text, so a Count of 1 goes with the single key
    // "0".
    const QVariantMap r0 = recs.value("0").toMap();
    EXPECT_EQ(r0.value("Device").toString(), "Desk Cam");
    EXPECT_EQ(r0.value("Name").toString(), "admin");
    EXPECT_FALSE(r0.contains("PWD"));  // the password is in the keyring, not in the file
    QFile file(store_->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searching the raw bytes finds the password under whatever key it might have been written.
    EXPECT_FALSE(file.readAll().contains("pa55-word"));
    QString kept;
    // The keyring entry is found by device name and user name together, the same two values that
    // the file record holds.
    EXPECT_EQ(Keyring::lookupCameraPassword("Desk Cam", "admin", &kept), Keyring::Result::Ok);
    EXPECT_EQ(kept, "pa55-word");

    auto again = openSheet(cam);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isFindLoginRecord);
    EXPECT_EQ(again->nFindIdx_plistLoginInfo, 0);
    EXPECT_EQ(again->nCount_plistLoginInfo, 1);
    EXPECT_EQ(again->TextField_UserName->text(), "admin");
    EXPECT_EQ(again->SecureTextField_Password->text(), "pa55-word");
    EXPECT_EQ(again->TextField_Password->text(), "pa55-word");
    EXPECT_TRUE(pumpUntil([&] { return again->focusWidget() == again->SecureTextField_Password; }));

    // The log covers both sheets, so filling in a remembered password must not print it either.
    // Looking for the first four characters also catches a shortened password.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("pa55"), std::string::npos) << line;
}

TEST_F(Login, SecondLoginUpdatesInPlaceAndNonAsciiPasswordSurvives) {
    auto cam = camera("Cam", "admin", "old");
    login(openSheet(cam), "admin", "old");
    // The bytes c3 a9 and c3 a4 are one character each, so the password has eight characters. The
    // escapes end where they should because w and s are not hex digits; a letter from a to f would
    // be read as part of the escape.
    cam->str_acctpwd = QString::fromUtf8("n\xc3\xa9w-p\xc3\xa4ss");  // "néw-päss"
    auto sheet = openSheet(cam);
    login(sheet, "admin", cam->str_acctpwd);
    const QVariantMap recs = recordsOnDisk();
    EXPECT_EQ(recs.value("Count").toString(), "1");
    // The second login found record 0 and wrote over it. Had it added one, there would be a key
    // "1" and a Count of 2.
    EXPECT_FALSE(recs.contains("1"));
    auto reopened = openSheet(cam);
    EXPECT_EQ(reopened->SecureTextField_Password->text(), cam->str_acctpwd);
}

// The focus goes to the field the user has to correct: the user name if that differs, otherwise
// the password. With both wrong, as with empty fields, the user name comes first. Case matters, so
// Admin does not match admin.
TEST_F(Login, MismatchKeepsSheetOpenAndMovesFocus) {
    struct Case {
        const char* label;
        QString user, pwd;
        bool focusUser;
    } const cases[] = {
        {"user name in another case", "Admin", "1234", true},
        {"wrong password", "admin", "12345", false},
        {"empty fields", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        presenter_->alerts.clear();
        auto sheet = openSheet(camera("Cam"));
        sheet->show();
        login(sheet, c.user, c.pwd);
        ASSERT_EQ(presenter_->alerts.size(), 1u);
        EXPECT_EQ(presenter_->alerts[0].messageText, "Error");
        EXPECT_EQ(presenter_->alerts[0].informativeText, "Connection error, please check again the username and password");
        EXPECT_EQ(presenter_->alerts[0].style, Alert::Style::Warning);
        // Stays false because the user may try again. Cancel, in contrast, sets it and so ends the
        // wait for a login.
        EXPECT_FALSE(gv().isSTALoginDone());
        EXPECT_FALSE(sheet.isNull());
        // The cast gives both branches of the conditional one common type.
        QWidget* expected = c.focusUser ? static_cast<QWidget*>(sheet->TextField_UserName) : sheet->SecureTextField_Password;
        EXPECT_TRUE(pumpUntil([&] { return sheet->focusWidget() == expected; }));
        sheet->close();
    }
    // Checked after all three cases, so none of them may have left a record or a keyring entry.
    EXPECT_FALSE(recordsOnDisk().contains("Count"));
    EXPECT_EQ(keyring_.keyring->size(), 0u);
}

// The sheet has a hidden and a readable password field, of which one is visible at a time. Typing
// into either must reach the other, so that switching never loses text.
TEST_F(Login, ShowPasswordMirrorsAndCancelStoresNothing) {
    auto sheet = openSheet(camera("Cam", "admin", "abc"));
    sheet->show();
    sheet->Button_LockStatus->click();
    EXPECT_FALSE(sheet->isLockStatus);
    EXPECT_EQ(sheet->Button_LockStatus->property("imageName").toString(), "Password_Show");
    EXPECT_TRUE(sheet->TextField_Password->isVisible());
    EXPECT_FALSE(sheet->SecureTextField_Password->isVisible());
    typeInto(sheet->TextField_Password, "ab");
    EXPECT_EQ(sheet->SecureTextField_Password->text(), "ab");
    typeInto(sheet->TextField_Password, "c");
    sheet->Button_LockStatus->click();
    // The earlier "ab" and the typed "c" make "abc", which is still there after switching back.
    // The "d" typed next goes the other way and gives "abcd".
    EXPECT_EQ(sheet->SecureTextField_Password->text(), "abc");
    typeInto(sheet->SecureTextField_Password, "d");
    EXPECT_EQ(sheet->TextField_Password->text(), "abcd");

    sheet->Button_Cancel->click();
    pumpFor(10);
    // Done without OK is how a cancelled login reads: the question is settled, but there is no
    // login.
    EXPECT_TRUE(gv().isSTALoginDone());
    EXPECT_FALSE(gv().isSTALoginOK());
    EXPECT_TRUE(sheet.isNull());
    EXPECT_FALSE(recordsOnDisk().contains("Count"));
}

// Without a keyring the login itself must go through and the user name is still recorded. Only the
// password is lost, so the next sheet opens with an empty password field.
TEST_F(Login, NoKeyringLoginStillWorksButPasswordIsNotRemembered) {
    keyring_.keyring->setUnavailable(true);
    LogCapture log;
    auto cam = camera("Cam", "admin", "zz99");
    login(openSheet(cam), "admin", "zz99");
    EXPECT_TRUE(gv().isSTALoginOK());
    EXPECT_EQ(log.count("< Keyring not available, the password of Cam is not remembered >"), 1u);
    EXPECT_EQ(recordsOnDisk().value("Count").toString(), "1");
    // The user hears it, once a run, without holding up the connection.
    ASSERT_EQ(presenter_->alerts.size(), 1u);
    EXPECT_EQ(presenter_->alerts[0].messageText, Localized("Keyring_NotAvailable"));
    EXPECT_TRUE(presenter_->loginDoneWhenShown[0]) << "the login was done before the alert opened";
    // A text equal to its own key would mean that the lookup found nothing and handed the key
    // back.
    EXPECT_NE(Localized("Keyring_NotAvailable_Info"), "Keyring_NotAvailable_Info");
    auto again = openSheet(cam);
    EXPECT_EQ(again->TextField_UserName->text(), "admin");
    EXPECT_TRUE(again->SecureTextField_Password->text().isEmpty());
    login(again, "admin", "zz99");
    EXPECT_TRUE(gv().isSTALoginOK());
    EXPECT_EQ(presenter_->alerts.size(), 1u) << "told once";
    // Never in the clear: not in the settings file, not in the log.
    QFile file(store_->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("zz99"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("zz99"), std::string::npos) << line;
}

// The typed user and password are those of the listed camera, yet the login fails, because in this
// mode the sheet has no camera to compare them with.
TEST_F(Login, NoTargetCameraLoginFails) {
    gv().setNMainMode(2);
    auto sheet = openSheet(camera("Cam"));
    EXPECT_EQ(sheet->Label_LoginDeviceName->text(), "Cam");  // the opener's name
    EXPECT_FALSE(sheet->my_dev);
    login(sheet, "admin", "1234");
    EXPECT_EQ(presenter_->alerts.size(), 1u);
    EXPECT_FALSE(gv().isSTALoginDone());
}

TEST_F(Login, PaneFormTakesThePaneChoice) {
    auto a = camera("Pane A"), b = camera("Pane B");
    gv().setArraySSWiFiDevices(makeList<MyWiFiDevice2>({a, b}));
    // The pane's choice counts from 1: 2 means the second entry, Pane B, at list index 1. The pane
    // number 3 set next makes the sheet read this choice and not that of another pane.
    gv().setIndexOfSelectedSSWiFiDevice3(2);
    gv().setNSSNum_MenuDevice_STALogin(3);
    auto* sheet = qobject_cast<MenuSSSTALoginViewController*>(Storyboard::performSegue("Menu3SS_STA_Login_Segue", nullptr));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->my_dev, b);
    EXPECT_EQ(sheet->Label_LoginDeviceName->text(), "Pane B");
    sheet->close();
    // No pane goes with 5, so the sheet opens without a camera and with an empty name instead of
    // keeping the earlier ones.
    gv().setNSSNum_MenuDevice_STALogin(5);
    sheet = qobject_cast<MenuSSSTALoginViewController*>(Storyboard::performSegue("Menu1SS_STA_Login_Segue", nullptr));
    EXPECT_FALSE(sheet->my_dev);
    EXPECT_TRUE(sheet->Label_LoginDeviceName->text().isEmpty());
    sheet->close();
}

TEST_F(Login, AutomaticLoginTable) {
    using S = STALoginRecord::AutoLogin::Source;
    auto cam = [](const char* name, const char* user, const char* pwd) { return camera(name, user, pwd); };
    // Remembered logins: "Other" and two records for "Dup" (the lower key wins).
    auto rememberLogin = [&](const QString& dev, const QString& user, const QString& pwd) {
        auto f = STALoginRecord::find(store_.get(), dev);
        f.countRead = STALoginRecord::count(store_.get());
        // Otherwise the second Dup login would update the first. The three calls give Other, Dup
        // with u1 and Dup with u2, in that key order.
        if (dev == "Dup") f.found = false;  // force a second record
        ASSERT_TRUE(STALoginRecord::remember(store_.get(), f, dev, user, pwd));
    };
    // The source tells where the tried user and password came from, accepted whether they match
    // those of the camera. A login can have a record and still be refused.
    struct Case {
        const char* label;
        std::shared_ptr<MyWiFiDevice2> camera;
        bool withRecords;
        S source;
        bool accepted;
    };
    // Without a usable record the default account admin and 1234 is tried, so a camera with
    // password 9999 is refused. With two Dup records u1 and p1 are tried, which a camera expecting
    // u2 and p2 refuses.
    const Case cases[] = {
        {"no records, default account", cam("Fresh", "admin", "1234"), false, S::NoRecords, true},
        {"no records, changed password", cam("Fresh", "admin", "9999"), false, S::NoRecords, false},
        {"only another camera remembered", cam("Fresh", "admin", "1234"), true, S::NotFound, true},
        {"remembered login", cam("Other", "joe", "j-pass"), true, S::FoundRecord, true},
        {"lower key wins", cam("Dup", "u1", "p1"), true, S::FoundRecord, true},
        {"higher key loses", cam("Dup", "u2", "p2"), true, S::FoundRecord, false},
        {"user name in another case", cam("Fresh", "ADMIN", "1234"), false, S::NoRecords, false},
        {"no camera", nullptr, true, S::NotFound, false},
    };
    // The rows without records have to run first, since the records stay in the store for the rest
    // of the test.
    for (bool records : {false, true}) {
        if (records) {
            rememberLogin("Other", "joe", "j-pass");
            rememberLogin("Dup", "u1", "p1");
            rememberLogin("Dup", "u2", "p2");
            EXPECT_EQ(STALoginRecord::count(store_.get()), 3);
        }
        for (const Case& c : cases) {
            if (c.withRecords != records) continue;
            SCOPED_TRACE(c.label);
            const auto r = STALoginRecord::autoLogin(store_.get(), c.camera);
            EXPECT_EQ(r.source, c.source);
            EXPECT_EQ(r.accepted, c.accepted);
        }
    }
    // A record whose password the keyring lost falls back to the default account.
    keyring_.keyring->remove("Other", "joe");
    // The record names joe, but without his password the default account is tried, and this camera
    // accepts it.
    const auto r = STALoginRecord::autoLogin(store_.get(), cam("Other", "admin", "1234"));
    EXPECT_EQ(r.source, S::FoundNoPassword);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(STALoginRecord::defaultPassword(store_.get()), "1234");  // the factory setting
}

TEST_F(Login, HelpAndAutoLoginErrorTexts) {
    auto sheet = openSheet(camera("Cam"));
    sheet->Button_Login_Help->click();
    ASSERT_EQ(presenter_->alerts.size(), 1u);
    EXPECT_EQ(presenter_->alerts[0].style, Alert::Style::Informational);
    EXPECT_TRUE(presenter_->alerts[0].messageText.contains("\n\nPlease update the password on the Web Setting Page.\n\n"));
    sheet->close();

    auto* err = qobject_cast<STAAutoLoginErrViewController*>(Storyboard::performSegue("VM_STAAutoLoginErr_Segue", nullptr));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Label_Title_Error->text(), "Error");
    // Two line breaks, so the message has three lines.
    EXPECT_EQ(err->Label_MultiLines_Msg1->text().count('\n'), 2);
    EXPECT_TRUE(err->Label_MultiLines_Msg2->text().contains("Uncheck Wi-Fi Auto Connection\n"));
    EXPECT_TRUE(err->Label_MultiLines_Msg3->text().startsWith("If you continue"));
    // Taken before the click, because OK deletes the window and err then points to nothing valid.
    QPointer<STAAutoLoginErrViewController> p(err);
    err->Button_OK->click();
    pumpFor(10);
    EXPECT_TRUE(p.isNull());
}

}  // namespace
