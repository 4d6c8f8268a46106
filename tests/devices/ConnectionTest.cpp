// SPDX-License-Identifier: GPL-3.0-or-later
// The connection-type chooser and the access-point join sheet (fake Wi-Fi).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>

#include "StoryboardRegistry.h"
#include "DevicesTestUtil.h"
#include "app/BarButton.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "app/UiRegistry.h"
#include "devices/APPwdViewController.h"
#include "devices/SelectConnectionViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/Plist.h"
#include "platform/Storyboard.h"
#include "platform/WifiClient.h"
#include "support/TestUtil.h"

#include <atomic>

namespace {

// Checks that a chosen connection type is stored and announced, that a join through the password
// sheet changes the shared state only when it succeeds, and that scan results merge by name and
// security. The fixtures put a temporary settings store and a fake Wi-Fi interface behind the
// object returned by gv(), and the tests then drive widgets opened through storyboard segues.
// Results may arrive later, so the event loop is pumped before stored values or closed sheets are
// checked. A SettingsHome must exist before a segue is performed, because it registers the
// storyboard and sets the settings path.
struct SettingsHome {
    SettingsHome() {
        registerApplicationStoryboard();
        QDir().mkpath(home.sharedPublic());
        gv().setStringOfPath_SharedPublic(home.sharedPublic());
        setupSettingsPlist();
    }
    // Reads the plist from disk rather than asking gv(), so a test sees what was really written. A
    // missing file or key ends as an empty string, which matches none of the expected types.
    QString storedStartType() const {
        QVariant root;
        readPlistFile(gv().plistSettingsData()->filePath(), &root);
        return root.toMap().value("App").toMap().value("StartConnectionType").toMap().value("Current").toString();
    }
    // Constructed before the constructor body runs, so the body can already ask it for the folder.
    TempHome home;
};

// Records the names of the observed notifications in the order they arrive. The mutex lets a post
// from another thread overlap with get().
struct NotificationCounter {
    explicit NotificationCounter(std::vector<std::string> names) {
        for (const auto& n : names)
            NotificationCenter::defaultCenter().addObserver(this, n, [this](const Notification& note) {
                std::lock_guard l(mutex);
                posted.push_back(note.name);
            });
    }
    // The callbacks hold a bare this, so they are removed before posted and mutex are destroyed.
    ~NotificationCounter() { NotificationCenter::defaultCenter().removeObserver(this); }
    std::vector<std::string> get() {
        std::lock_guard l(mutex);
        return posted;
    }
    std::mutex mutex;
    std::vector<std::string> posted;
};

TEST(Chooser, EachButtonStoresTheTypeAndAnnouncesIt) {
    SettingsHome settings;
    NotificationCounter notes({"event_SelectConnection_USB", "event_SelectConnection_WiFiAP", "event_SelectConnection_WiFiSTA"});
    QPointer<QWidget> window = Storyboard::performSegue("SelectConnection_Segue", nullptr);
    ASSERT_TRUE(window);
    auto* chooser = qobject_cast<SelectConnectionViewController*>(uiRegistry().myViewController_SelectConnection().data());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->window(), window.data());
    EXPECT_EQ(chooser->Label_SelectConnection->text(), "Select Connection");
    EXPECT_FALSE(chooser->Button_ConnectionUSB->canSelected());
    EXPECT_FALSE(chooser->Button_ConnectionWiFiSTA->hasBorder());

    // Stored values are "0" for USB, "1" for WiFiAP and "2" for WiFiSTA. WiFiSTA appears twice in
    // a row because pressing the current choice again must still post its notification.
    struct Press {
        BarButton* button;
        const char* stored;
        const char* note;
    } const presses[] = {{chooser->Button_ConnectionWiFiAP, "1", "event_SelectConnection_WiFiAP"},
                         {chooser->Button_ConnectionWiFiSTA, "2", "event_SelectConnection_WiFiSTA"},
                         {chooser->Button_ConnectionWiFiSTA, "2", "event_SelectConnection_WiFiSTA"},
                         {chooser->Button_ConnectionUSB, "0", "event_SelectConnection_USB"}};
    size_t n = 0;
    for (const Press& p : presses) {
        SCOPED_TRACE(p.note);
        emit p.button->action(p.button);
        ++n;
        // Checked without pumping, so the notification has to be posted inside the action itself.
        // The settings file may follow later, hence the wait below.
        ASSERT_EQ(notes.get().size(), n);
        EXPECT_EQ(notes.get().back(), p.note);
        EXPECT_TRUE(pumpUntil([&] { return settings.storedStartType() == p.stored; }));
    }
    EXPECT_TRUE(window);  // the chooser leaves closing to the observers

    // The next start begins with the stored type.
    emit chooser->Button_ConnectionWiFiAP->action(chooser->Button_ConnectionWiFiAP);
    // The loop ended with USB, so the file held "0" and this "1" can only come from the last
    // press. Setting up the plist again must keep it rather than restore a default.
    ASSERT_TRUE(pumpUntil([&] { return settings.storedStartType() == "1"; }));
    setupSettingsPlist();
    getSettingsPlist_ToGlobalVar();
    EXPECT_EQ(gv().nConnectionType(), 1);
    window->close();
}

TEST(Chooser, APressOnAChoicesPictureOrCaptionIsAPressOnItsButton) {
    SettingsHome settings;
    QPointer<QWidget> window = Storyboard::performSegue("SelectConnection_Segue", nullptr);
    ASSERT_TRUE(window);
    auto* chooser = qobject_cast<SelectConnectionViewController*>(uiRegistry().myViewController_SelectConnection().data());
    ASSERT_TRUE(chooser);
    window->show();
    pumpFor(10);
    struct Choice {
        BarButton* button;
        QLabel* image;
        QLabel* caption;
    } const choices[] = {{chooser->Button_ConnectionUSB, chooser->ImageView_ConnectionUSB, chooser->Label_ConnectionUSB},
                         {chooser->Button_ConnectionWiFiAP, chooser->ImageView_ConnectionWiFiAP, chooser->Label_ConnectionWiFiAP},
                         {chooser->Button_ConnectionWiFiSTA, chooser->ImageView_ConnectionWiFiSTA, chooser->Label_ConnectionWiFiSTA}};
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // The window sends a press to the widget under the pointer.
        for (QLabel* part : {c.image, c.caption}) {
            // The label's centre is translated into window coordinates, as childAt expects.
            // Getting the button back, not the label, means a press there reaches the button.
            const QPoint centre = part->mapTo(window.data(), part->rect().center());
            EXPECT_EQ(window->childAt(centre), c.button) << part->objectName().toStdString();
        }
    }
    window->close();
}

WifiNetworkPtr network(const QString& ssid, std::set<WifiSecurity> sec, int rssi = -60) {
    auto n = std::make_shared<WifiNetwork>();
    n->ssid = ssid;
    n->securities = std::move(sec);
    n->rssiValue = rssi;
    return n;
}

// Runs the join sheet against a fake interface with three networks. settings_ is built with the
// fixture, so storyboard and settings are ready before SetUp.
class APJoin : public ::testing::Test {
protected:
    void SetUp() override {
        iface_ = std::make_shared<FakeWifiInterface>();
        // The order matters, since open() selects by index: 0 is Office, 1 is CAM-R5N-01 and 2 is
        // Open Cam.
        iface_->setNetworks({network("Office", {WifiSecurity::WPA2Personal}), network("CAM-R5N-01", {WifiSecurity::WPA2Personal}),
                             network("Open Cam", {WifiSecurity::None})});
        iface_->setNetworkPassword("CAM-R5N-01", "12345678");
        gv().setCurrentInterface(iface_);
        gv().setArrayScanAPResults(makeList(iface_->cachedScanResults()));
        gv().setStrCurrentConnectedAP("Office");
    }
    // Held joins are released first, so a test that stopped early leaves none waiting. The windows
    // are then closed and the loop runs briefly to let that finish.
    void TearDown() override {
        iface_->holdJoins(false);
        gv().setCurrentInterface(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        pumpFor(10);
    }
    // The index is set before the segue because the sheet takes its network from it. The result is
    // null if the segue yields another kind of widget.
    QPointer<APPwdViewController> open(long long index, const char* segue = "KeyPassword_Segue") {
        gv().setIndexOfSelectedScanAPResults(index);
        return qobject_cast<APPwdViewController*>(Storyboard::performSegue(segue, nullptr));
    }
    SettingsHome settings_;
    std::shared_ptr<FakeWifiInterface> iface_;
};

TEST_F(APJoin, WrongPasswordThenRightOne) {
    NotificationCounter notes({"event_UpdateSelectJoinAP"});
    auto sheet = open(1);
    ASSERT_TRUE(sheet);
    sheet->show();
    EXPECT_EQ(sheet->Label_SSID->text(), "CAM-R5N-01");
    EXPECT_EQ(sheet->Label_EnterPassword->text(), "Please input password");
    EXPECT_EQ(sheet->Button_OK->text(), "OK");

    // The join waits in the system; the sheet keeps answering with its buttons disabled.
    iface_->holdJoins(true);
    sheet->SecureTextField_Password->setText("wrong");
    sheet->Button_OK->click();
    ASSERT_TRUE(pumpUntil([&] { return iface_->pendingJoins() == 1; }));
    EXPECT_FALSE(sheet->Button_OK->isEnabled());
    EXPECT_FALSE(sheet->Button_Cancel->isEnabled());
    sheet->Button_OK->click();     // disabled: no second join
    // Calling the slot directly bypasses the disabled button, so the method itself has to refuse
    // while a join is pending.
    sheet->Button_Cancel_click();  // nor a cancel while joining
    pumpFor(30);
    EXPECT_TRUE(sheet);
    iface_->holdJoins(false);
    ASSERT_TRUE(pumpUntil([&] { return sheet->Button_OK->isEnabled(); }));
    EXPECT_TRUE(sheet->Button_Cancel->isEnabled());
    EXPECT_TRUE(pumpUntil([&] { return sheet->focusWidget() == sheet->SecureTextField_Password; }));
    EXPECT_EQ(gv().strCurrentConnectedAP(), "Office");
    EXPECT_TRUE(notes.get().empty());

    sheet->SecureTextField_Password->setText("12345678");
    sheet->Button_OK->click();
    // The QPointer turns null once the sheet is destroyed, which is how a successful join shows
    // here.
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(gv().strCurrentConnectedAP(), "CAM-R5N-01");
    EXPECT_EQ(notes.get().size(), 1u);
    const auto calls = iface_->joinCalls();
    // One wrong and one right attempt make two; the click on the disabled button added none.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].password, "wrong");
    EXPECT_FALSE(calls[0].succeeded);
    EXPECT_EQ(calls[1].ssid, "CAM-R5N-01");
    EXPECT_TRUE(calls[1].succeeded);
    EXPECT_EQ(iface_->ssid(), "CAM-R5N-01");
}

TEST_F(APJoin, EmptyFieldJoinsWithoutPasswordAndCancelChangesNothing) {
    auto sheet = open(2, "SSKeyPassword_Segue");
    ASSERT_TRUE(qobject_cast<APPwdSSViewController*>(sheet.data()));
    sheet->Button_OK->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    ASSERT_EQ(iface_->joinCalls().size(), 1u);
    // Null, not merely empty: an untouched field is passed on as no password at all.
    EXPECT_TRUE(iface_->joinCalls()[0].password.isNull());
    EXPECT_EQ(gv().strCurrentConnectedAP(), "Open Cam");

    auto second = open(1);
    second->SecureTextField_Password->setText("nope");
    second->Button_OK->click();
    ASSERT_TRUE(pumpUntil([&] { return second->Button_Cancel->isEnabled(); }));
    second->Button_Cancel->click();
    pumpFor(10);
    EXPECT_TRUE(second.isNull());
    // Neither the refused join nor the cancel replaces the network joined before.
    EXPECT_EQ(gv().strCurrentConnectedAP(), "Open Cam");
}

// Four entries become three: the two WPA2 networks named A collapse into one that keeps the
// stronger signal, -40 over -70. The open A stays separate, and the order of first appearance is
// kept.
TEST(WifiNetworks, MergeBySameNameAndSecurity) {
    auto merged = mergeNetworks({network("A", {WifiSecurity::WPA2Personal}, -70), network("A", {WifiSecurity::WPA2Personal}, -40),
                                 network("A", {WifiSecurity::None}), network("B", {WifiSecurity::None})});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0]->rssiValue, -40);
    EXPECT_TRUE(merged[1]->supportsSecurity(WifiSecurity::None));
    EXPECT_EQ(merged[2]->ssid, "B");
}

}  // namespace
