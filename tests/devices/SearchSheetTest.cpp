// SPDX-License-Identifier: GPL-3.0-or-later
// The device search sheets of the live view and of the split screen, driven
// through their segues with fake cameras, a fake Wi-Fi interface, the fake
// keyring and the simulated camera's discovery over real UDP on loopback.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "StoryboardRegistry.h"
#include "SimCameraDiscovery.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "devices/DevicesTestUtil.h"
#include "devices/FindDevices2ViewController.h"
#include "devices/FindDevicesViewController.h"
#include "devices/FindDevicesViews.h"
#include "devices/STALoginViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "platform/WifiClient.h"
#include "support/TestUtil.h"

namespace {

// Each TEST_P body here runs twice, once per Variant, and asks live() which sheet's results to
// expect. A test sets up its fake devices, networks or UDP replies, opens a sheet with open() and
// a connection type (0 for USB, 1 for access point, 2 for station mode), then pumps the event loop
// until the sheet changes or deletes itself. Results are read from the widgets, the gv() globals,
// the shared FindMyDevice2 and the event log file. The globals and the shared object outlive a
// test, so SetUp resets them before a sheet opens, and TearDown waits for the search threads
// before it removes the fakes. The SearchRows tests at the end need no sheet and check helper
// functions directly.
const QString kR5NModel = QStringLiteral("UVC Camera VendorID_12145 ProductID_20993");  // a supported model

// One run of the suite: the segue that opens the sheet, and whether the expectations of the live
// view or those of the split screen apply.
struct Variant {
    const char* segue;
    bool liveView;
};
// GoogleTest prints a parameter through this operator. Without it a failing run would show the
// bytes of the struct instead of the segue name.
std::ostream& operator<<(std::ostream& os, const Variant& v) { return os << v.segue; }

// The visible top-level window of a class, or nullptr.
template <class T>
T* visibleWindow() {
    // A closed dialog stays among the top-level widgets until it is deleted, so the visibility
    // test is what tells an open sheet from one that is on its way out.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

WifiNetworkPtr network(const QString& ssid, int rssi, std::set<WifiSecurity> kinds) {
    auto n = std::make_shared<WifiNetwork>();
    n->ssid = ssid;
    n->rssiValue = rssi;
    n->securities = std::move(kinds);
    return n;
}

// A new fixture object is made for each test. Members are destroyed in reverse order, so the
// camera and the keyring go before the temporary home directory.
class Search : public ::testing::TestWithParam<Variant> {
protected:
    // A fatal assertion in here keeps the test body from running, which is why the test bodies can
    // use plistSettingsData() without checking it again.
    void SetUp() override {
        registerApplicationStoryboard();
        QDir().mkpath(home_.sharedPublic());
        auto& g = gv();
        g.setStringOfPath_SharedPublic(home_.sharedPublic());
        setupSettingsPlist();
        ASSERT_TRUE(g.plistSettingsData());
        // The event log, switched on.
        logPath_ = home_.path() + "/event-log.txt";
        QFile f(logPath_);
        // Opening for writing creates the file, or empties it, so each test starts with an empty
        // event log.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        g.setStringOfPath_LogFile(logPath_);
        g.setStrSettings_ExportLog_Current("1");

        // The main mode has to agree with the segue: 0 goes with the live view's sheet and 1 with
        // the split screen's.
        g.setNMainMode(live() ? 0 : 1);
        g.setIsFindDevicesFinish(false);
        g.setWifiClient(nullptr);
        g.setCurrentInterface(nullptr);
        g.setStrCurrentConnectedAP(QString());
        g.setIsWaitingForAP(false);
        g.setIsSTALoginDone(false);
        g.setIsSTALoginOK(false);
        // Values the sheets must either set or leave alone.
        g.setIndexOfSelectedWiFiDev_LiveView(7);
        g.setIndexOfSelectedSSWiFiDetect(7);
        // Starting at 0 makes a later reset visible: the live view's USB Close turns these two
        // into -1, the split screen's leaves them at 0.
        g.setIndexOfSelectedVideo_LiveView(0);
        g.setIndexOfSelectedAudio(0);
        reg_ = FindMyDevice2::sharedInstance();
        reg_->clearDetectWiFiDevices();
        reg_->clearDetectUSBDevices();
    }

    void TearDown() override {
        // deleteLater() only marks the dialogs. They are destroyed while the event loop is pumped
        // below, which also covers sheets left open by a test that failed halfway.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w)) w->deleteLater();
        // The threads are waited for before the camera and the Wi-Fi client are taken away, so
        // that no pass of this test's search runs into that removal or into the next test.
        pumpUntil([] { return FindDevicesSheet::runningThreads() == 0; }, 20000);
        // The wait above returns on a timeout too. This check reports a thread that is still
        // running but lets the cleanup go on.
        EXPECT_EQ(FindDevicesSheet::runningThreads(), 0);
        pumpFor(20);
        camera_.reset();
        WifiClient::setSharedWiFiClient(nullptr);
        gv().setWifiClient(nullptr);
        gv().setCurrentInterface(nullptr);
        reg_->clearDetectWiFiDevices();
        reg_->clearDetectUSBDevices();
        // Both variables outlive the test, so they are moved away from the addresses used here.
        // The host numbers are well apart from those that startCamera() counts up from 120.
        qputenv("OVERHEAD_DISCOVERY_ADDRESS", "127.0.0.250");
        qputenv("OVERHEAD_AP_ADDRESS", "127.0.0.251");
    }

    bool live() const { return GetParam().liveView; }

    // The result is a QPointer because the sheets delete themselves: it turns null at that moment,
    // and the tests wait for exactly that. The connection type must be set before the segue, since
    // it decides which of the three views the new sheet shows.
    QPointer<FindDevicesSheet> open(int connectionType) {
        gv().setNConnectionType(connectionType);
        QWidget* w = Storyboard::performSegue(GetParam().segue, nullptr);
        auto* sheet = qobject_cast<FindDevicesSheet*>(w);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed cast is
        // recorded here and a null pointer goes back to the caller, which has to check it.
        EXPECT_TRUE(sheet);
        if (sheet) {
            // Checks both directions: the live view's segue must give a FindDevicesViewController,
            // and the split screen's must not.
            EXPECT_EQ(bool(qobject_cast<FindDevicesViewController*>(sheet)), live());
        }
        return sheet;
    }

    // The simulated camera's discovery on a loopback address of this test.
    void startCamera(std::vector<QByteArray> replies) {
        // Each call takes the next host number, 120 for the first, 121 for the second and so on,
        // so a late datagram for an earlier camera cannot reach this one.
        const std::string addr = "127.0.0." + std::to_string(nextHost_++);
        qputenv("OVERHEAD_DISCOVERY_ADDRESS", QByteArray::fromStdString(addr));
        camera_ = std::make_unique<SimCameraDiscovery>(addr);
        ASSERT_TRUE(camera_->start()) << addr;
        camera_->setReplies(std::move(replies));
    }
    // Builds one discovery reply from the default fields and then overwrites the account. The
    // default arguments are the account that the sheets accept when no login is remembered.
    static QByteArray reply(const std::string& name, const std::string& ip, const std::string& mac,
                            const std::string& user = "admin", const std::string& pwd = "1234") {
        auto f = SimCameraDiscovery::defaultFields(name, ip, mac);
        SimCameraDiscovery::setField(f, "acctnam", user);
        SimCameraDiscovery::setField(f, "acctpwd", pwd);
        return SimCameraDiscovery::buildReply(f);
    }

    // An unreadable file gives an empty string, so the comparison in the test fails instead of the
    // test stopping here.
    QString eventLog() const {
        QFile f(logPath_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Finds the text by the object name of a label directly inside the cell, so other labels in it
    // do not count. The two bracketed results match no expected text and show in a failure message
    // what was lacking.
    static QString cellText(QTableWidget* t, int row, int col) {
        QWidget* cell = t->cellWidget(row, col);
        if (!cell) return QStringLiteral("<no cell>");
        auto labels = cell->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        for (QLabel* l : labels)
            if (l->objectName().startsWith("TextField_")) return l->text();
        return QStringLiteral("<no text>");
    }

    void selectRow(QTableWidget* t, int row) {
        t->selectRow(row);
        // Lets queued events run, so that the globals and buttons that follow the selection are up
        // to date when the caller checks them.
        QApplication::processEvents();
    }

    // With Wi-Fi Auto Connection on: the station-mode sheet lists the one
    // camera, which is chosen and connected to.
    QPointer<FindDevicesSheet> connectAutomatically(const QByteArray& camera) {
        startCamera({camera});
        gv().setStrSettings_General_WifiAutoConnection_Current("1");
        auto sheet = open(2);
        if (!sheet || !pumpUntil([&] { return sheet->staTable->rowCount() == 1; })) {
            ADD_FAILURE() << "the camera is not listed";
            return sheet;
        }
        selectRow(sheet->staTable, 0);
        sheet->Button_STA_Connect->click();
        return sheet;
    }

    // Static because each test has its own fixture object: a plain member would start at 120 again
    // and reuse addresses.
    static inline int nextHost_ = 120;
    TempHome home_;
    QString logPath_;
    FakeKeyringScope keyring_;
    std::shared_ptr<FindMyDevice2> reg_;
    std::unique_ptr<SimCameraDiscovery> camera_;
};

// The third argument turns the variants into the test name endings LiveView and SplitScreen.
// GoogleTest needs these to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothSheets, Search,
                         ::testing::Values(Variant{"FindDevices_Segue", true}, Variant{"FindDevices2_Segue", false}),
                         [](const auto& info) { return std::string(info.param.liveView ? "LiveView" : "SplitScreen"); });

// ---- USB -----------------------------------------------------------------------

TEST_P(Search, UsbSupportedCameraEndsTheSearchAndClosesTheSheet) {
    FakeDevicesScope scope({"fake:r5n"});
    addFakeMic("mic-r5n", "Overhead R5N", "Overhead R5N:2F71:5201");
    addFakeCamera("r5n", "Overhead R5N", kR5NModel);
    // Capturing starts before open(), so lines written while the sheet is being set up are seen
    // too.
    LogCapture log;
    auto sheet = open(0);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->View_FindDevices_USB->isHidden());
    EXPECT_TRUE(sheet->View_FindDevices_AP->isHidden());
    EXPECT_TRUE(sheet->View_FindDevices_STA->isHidden());
    // No events are pumped between open() and these checks, so they describe the sheet as it first
    // appears.
    EXPECT_EQ(sheet->TextField_FindDevices->text(), "Detecting Devices");
    EXPECT_TRUE(sheet->Button_USB_Close->isHidden());
    EXPECT_TRUE(sheet->ProgressIndicator_FindDevices->isAnimating());
    // QColor compares 16-bit components, so the expected colour is built from the same fractions.
    // Red 0.1764 is stored as 11560, while the nearest 8-bit value, 45, would be stored as 11565
    // and count as different.
    EXPECT_EQ(sheet->ProgressIndicator_FindDevices->tint(), QColor::fromRgbF(0.1764, 0.5411, 0.9098));

    // Nothing is clicked in this test: finding the supported camera is enough for the sheet to
    // finish and delete itself.
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(gv().isFindDevicesFinish());
    auto cams = listItems(reg_->arrayDetectVideoDevices());
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_EQ(cams[0]->nDeviceType, DeviceType_Supported);
    EXPECT_EQ(listCount(reg_->arrayDetectAudioDevices()), 1u);
    EXPECT_TRUE(log.contains("< hasSupportBuiltInDevice:1, hasOtherDevice:0, hasAppleFaceTime:0 >"));
    // This is the line a pass writes when it has found no supported camera, as the next test
    // shows, so it must be absent here.
    EXPECT_FALSE(log.containsText("< Maybe: 1.DetectVideoDecvices<=0"));
}

TEST_P(Search, UsbWithoutSupportedCameraKeepsSearchingUntilClose) {
    FakeDevicesScope scope({"fake:webcam"});
    addFakeMic("mic", "Built-in Microphone", "ALSA:HDA");
    // This model string is not a supported one, so the camera is listed but counted under
    // hasOtherDevice, and the search does not end.
    addFakeCamera("webcam", "Generic Webcam", "UVC Camera VendorID_1 ProductID_2");
    LogCapture log;
    auto sheet = open(0);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return !sheet->Button_USB_Close->isHidden(); }));
    EXPECT_EQ(sheet->Button_USB_Close->text(), "Close");
    const std::string maybe = "< Maybe: 1.DetectVideoDecvices<=0, 2.No support built-in device detected. >";
    // A second copy of the line proves that another pass has started after one without success.
    ASSERT_TRUE(pumpUntil([&] { return log.count(maybe) >= 2; }));  // every pass
    EXPECT_TRUE(log.contains("< hasSupportBuiltInDevice:0, hasOtherDevice:1, hasAppleFaceTime:0 >"));
    EXPECT_TRUE(sheet);
    EXPECT_FALSE(gv().isFindDevicesFinish());

    sheet->Button_USB_Close->click();
    EXPECT_TRUE(gv().isFindDevicesFinish());
    // The sheet is hidden at once but deleted later from the event loop, so the pointer can still
    // be used here, and the wait for null follows.
    EXPECT_FALSE(sheet->isVisible()) << "the sheet goes with the click, not after the pass under way";
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    if (live()) {
        // The live view forgets its USB camera and microphone.
        EXPECT_EQ(listCount(reg_->arrayDetectVideoDevices()), 0u);
        EXPECT_EQ(listCount(reg_->arrayDetectAudioDevices()), 0u);
        EXPECT_EQ(gv().indexOfSelectedVideo_LiveView(), -1);
        EXPECT_EQ(gv().indexOfSelectedAudio(), -1);
    } else {
        // The split screen's Close resets nothing.
        EXPECT_EQ(listCount(reg_->arrayDetectVideoDevices()), 1u);
        EXPECT_EQ(listCount(reg_->arrayDetectAudioDevices()), 1u);
        EXPECT_EQ(gv().indexOfSelectedVideo_LiveView(), 0);
        EXPECT_EQ(gv().indexOfSelectedAudio(), 0);
    }
}

// ---- access point --------------------------------------------------------------

TEST_P(Search, AccessPointJoinedNetworkRegistersExactlyOneCamera) {
    // Set before the sheet opens, because the camera is later registered under this address.
    // TearDown moves the variable away again.
    qputenv("OVERHEAD_AP_ADDRESS", "127.0.0.131");
    auto iface = std::make_shared<FakeWifiInterface>();
    // The joined network stands between two others in the list and is not the strongest, so
    // picking the first, the last or the best signal would not pass.
    iface->setNetworks({network("Zeta", -40, {WifiSecurity::WPA2Personal}),
                        network("CamNet-R5N", -60, {WifiSecurity::WPAPersonal, WifiSecurity::WPA2Personal}),
                        network("alpha", -30, {WifiSecurity::None})});
    iface->setCurrentSSID("CamNet-R5N");
    WifiClient::setSharedWiFiClient(std::make_shared<FakeWifiClient>(std::vector<WifiInterfacePtr>{iface}));
    reg_->appendDetectWiFiDevice(std::make_shared<MyWiFiDevice2>());  // a leftover is replaced
    LogCapture log;
    auto sheet = open(1);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->View_FindDevices_AP->isHidden());
    EXPECT_TRUE(sheet->View_FindDevices_USB->isHidden());
    EXPECT_TRUE(sheet->ProgressIndicator_AP->isHidden());
    EXPECT_FALSE(sheet->Button_AP_Connect->isEnabled());
    EXPECT_EQ(sheet->Button_AP_Connect->text(), "Connect");
    EXPECT_TRUE(log.contains("< current connect AP:CamNet-R5N >"));
    // The refresh button exists in the live view's sheet only. In the split screen's the pointer
    // is null, hence the live() check before it is clicked below.
    EXPECT_EQ(bool(sheet->Button_Refresh), live());

    // The first pass lists the joined network alone, selects it and starts the connected step.
    QTableWidget* t = sheet->apTable;
    // Both conditions are awaited because the checks below cover the row as well as the button
    // states, which change with the connected step.
    ASSERT_TRUE(pumpUntil([&] { return t->rowCount() == 1 && sheet->hasStartedConnectedStep(); }));
    auto* cell = qobject_cast<WiFiAPSSID_TableCellView*>(t->cellWidget(0, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->objectName(), "AP_SSID");
    EXPECT_EQ(cell->TextField_APSSID->text(), "CamNet-R5N");
    EXPECT_FALSE(cell->ImageView_APSSID_Connect->isHidden());
    EXPECT_FALSE(cell->ImageView_APSSID_Security->isHidden());
    // The joined network's signal is -60, which lies in the range from -51 down to -69 that gives
    // three bars.
    EXPECT_EQ(cell->ImageView_APSSID_Signal->property("imageName").toString(), "Signal_3_Hover");
    EXPECT_EQ(t->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(gv().indexOfSelectedScanAPResults(), 0);
    // While the connected step runs, neither Connect nor Close can be pressed, and the spinner is
    // shown instead.
    EXPECT_FALSE(sheet->Button_AP_Connect->isEnabled());
    EXPECT_FALSE(sheet->Button_AP_Close->isEnabled());
    EXPECT_FALSE(sheet->ProgressIndicator_AP->isHidden());
    if (live()) {
        // Refresh: only while a row is selected; shows the spinner, hides itself.
        sheet->Button_Refresh->click();
        EXPECT_FALSE(sheet->isSelectedAP);
        EXPECT_TRUE(sheet->Button_Refresh->isHidden());
    }

    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(gv().isFindDevicesFinish());
    auto cams = listItems(reg_->arrayDetectWiFiDevices());
    ASSERT_EQ(cams.size(), 1u);
    // No simulated camera runs in this test, so the record cannot come from a discovery reply. Its
    // name is that of the joined network, its address comes from the environment, and MAC address
    // and password stay null.
    const MyWiFiDevice2& c = *cams[0];
    EXPECT_EQ(c.str_ip_address, "127.0.0.131");
    EXPECT_EQ(c.str_devname, "CamNet-R5N");
    EXPECT_EQ(c.str_vidresw, "1920");
    EXPECT_EQ(c.str_vidresh, "1080");
    EXPECT_EQ(c.str_vidfrrt, "30");
    EXPECT_EQ(c.str_camconn, "Connected");
    EXPECT_TRUE(c.str_MAC_address.isNull());
    EXPECT_TRUE(c.str_acctpwd.isNull());
    EXPECT_EQ(gv().indexOfSelectedSSWiFiDetect(), 0);
    // The split-screen index becomes 0 in both variants, but only the live view's sheet writes the
    // live view index, so the other run still finds the 7 from SetUp.
    EXPECT_EQ(gv().indexOfSelectedWiFiDev_LiveView(), live() ? 0 : 7);
    EXPECT_EQ(log.count("< Connect AP, wait less times... >"), 1u);  // once, though several passes ran
    if (live()) {
        EXPECT_TRUE(log.contains("< Find device: 127.0.0.131, CamNet-R5N, 1920x1080, 30fps >"));
        EXPECT_TRUE(log.contains("< ConnectType:1, add device (count, index)=(1, 0) >"));
    } else {
        EXPECT_TRUE(log.contains("< 127.0.0.131, CamNet-R5N, 1920 x 1080, 30fps >"));
        EXPECT_TRUE(log.contains("< Connect AP(1), add fix device(1, 0) >"));
    }
}

TEST_P(Search, AccessPointWithoutJoinedNetworkCloseEmptiesTheCameraList) {
    auto iface = std::make_shared<FakeWifiInterface>();
    // The network is in range but no current SSID is set, so the sheet has nothing to list and the
    // connected step must not start.
    iface->setNetworks({network("CamNet-R5N", -60, {WifiSecurity::WPA2Personal})});
    WifiClient::setSharedWiFiClient(std::make_shared<FakeWifiClient>(std::vector<WifiInterfacePtr>{iface}));
    reg_->appendDetectWiFiDevice(std::make_shared<MyWiFiDevice2>());
    LogCapture log;
    auto sheet = open(1);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(log.contains("< current connect AP:(null) >"));
    pumpUntil([&] { return sheet->isVisible(); });
    // One observer while the sheet is up and none once it is gone. A higher count would mean that
    // an earlier sheet had stayed registered.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("event_UpdateSelectJoinAP"), 1u);
    // The checks below are about things that must not happen, so there is no condition to wait
    // for, only time to let pass.
    pumpFor(1300);  // at least one AP pass
    EXPECT_EQ(sheet->apTable->rowCount(), 0);
    EXPECT_FALSE(sheet->Button_AP_Connect->isEnabled());
    EXPECT_TRUE(sheet->Button_AP_Close->isEnabled());
    EXPECT_FALSE(sheet->hasStartedConnectedStep());
    EXPECT_EQ(gv().indexOfSelectedScanAPResults(), -1);

    sheet->Button_AP_Close->click();
    EXPECT_FALSE(sheet->isVisible()) << "the sheet goes with the click, not after the pass under way";
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(listCount(reg_->arrayDetectWiFiDevices()), 0u);
    // Close sets the sheet's own index to -1 and leaves the other sheet's alone, so the two
    // variants give mirrored values.
    EXPECT_EQ(gv().indexOfSelectedWiFiDev_LiveView(), live() ? -1 : 7);
    EXPECT_EQ(gv().indexOfSelectedSSWiFiDetect(), live() ? 7 : -1);
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("event_UpdateSelectJoinAP"), 0u);
    // Neither the passes nor Close may ask the interface to join a network that the user did not
    // choose.
    EXPECT_TRUE(iface->joinCalls().empty());
}

// ---- station mode --------------------------------------------------------------

TEST_P(Search, StationModeListsBothCamerasAndCloseResetsTheChoice) {
    // Two cameras with different addresses and MAC addresses must give two rows, expected in the
    // order of the replies.
    startCamera({reply("Desk Cam", "127.0.0.21", "00-aa-bb-cc-dd-01"), reply("Lab Cam", "127.0.0.22", "00-aa-bb-cc-dd-02")});
    reg_->appendDetectWiFiDevice(std::make_shared<MyWiFiDevice2>());  // emptied when the sheet opens
    // Replaces the 7 with a value of its own, so that the later checks can tell a reset by the
    // live view's sheet (-1) from an index left alone (4).
    gv().setIndexOfSelectedWiFiDev_LiveView(4);
    LogCapture log;
    auto sheet = open(2);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->View_FindDevices_STA->isHidden());
    EXPECT_TRUE(sheet->View_FindDevices_AP->isHidden());
    EXPECT_TRUE(sheet->Button_STA_Connect->isHidden());
    EXPECT_TRUE(sheet->Button_STA_Close->isHidden());
    EXPECT_EQ(sheet->staTable->rowCount(), 0);
    EXPECT_EQ(sheet->nWiFiDetectCount_backup(), 0u);
    // Holds for both variants: opening the station-mode sheet clears the split-screen index,
    // whichever sheet it is.
    EXPECT_EQ(gv().indexOfSelectedSSWiFiDetect(), -1);
    EXPECT_TRUE(log.containsText(live() ? "<* Machine mac:" : "< mac:"));

    QTableWidget* t = sheet->staTable;
    ASSERT_TRUE(pumpUntil([&] { return t->rowCount() == 2; }));
    EXPECT_EQ(cellText(t, 0, 0), "Desk Cam");
    EXPECT_EQ(cellText(t, 0, 1), "127.0.0.21");
    EXPECT_EQ(cellText(t, 1, 0), "Lab Cam");
    EXPECT_EQ(cellText(t, 1, 1), "127.0.0.22");
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "SSID");
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "IP");
    EXPECT_EQ(sheet->nWiFiDetectCount_backup(), 2u);
    // The rows can be there before the buttons are shown, so Close is awaited on its own before
    // Connect is checked.
    ASSERT_TRUE(pumpUntil([&] { return !sheet->Button_STA_Close->isHidden(); }));
    EXPECT_FALSE(sheet->Button_STA_Connect->isHidden());
    EXPECT_FALSE(sheet->Button_STA_Connect->isEnabled());  // nothing selected yet
    // Fatal on purpose, because the next line reads the first request and would go out of bounds
    // on an empty list.
    ASSERT_GE(camera_->requestCount(), 1u);
    EXPECT_TRUE(camera_->requests()[0].startsWith("<discover ver=mz1.0 action=ping_request><from Mac>"));

    // Reads the global again at each call and picks the one that the sheet under test writes on
    // selection.
    auto ownIndex = [&] { return live() ? gv().indexOfSelectedWiFiDev_LiveView() : gv().indexOfSelectedSSWiFiDetect(); };
    selectRow(t, 1);
    EXPECT_TRUE(log.contains(live() ? "<* select:1 *>" : "< select:1 >"));
    EXPECT_EQ(ownIndex(), 1);
    EXPECT_TRUE(sheet->Button_STA_Connect->isEnabled());
    // Removing the selection must bring the index back to -1 and disable Connect, while Close
    // stays usable.
    t->clearSelection();
    QApplication::processEvents();
    EXPECT_EQ(ownIndex(), -1);
    EXPECT_FALSE(sheet->Button_STA_Connect->isEnabled());
    EXPECT_TRUE(sheet->Button_STA_Close->isEnabled());
    if (!live()) {
        EXPECT_EQ(gv().indexOfSelectedWiFiDev_LiveView(), 4);  // the split screen's sheet leaves it
    }

    // A row is selected once more so that Close has something to reset: the sheet's own index goes
    // from 0 to -1.
    selectRow(t, 0);
    sheet->Button_STA_Close->click();
    EXPECT_FALSE(sheet->isVisible()) << "the sheet goes with the click, not after the pass under way";
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(gv().isFindDevicesFinish());
    EXPECT_EQ(gv().indexOfSelectedSSWiFiDetect(), -1);
    EXPECT_EQ(gv().indexOfSelectedWiFiDev_LiveView(), live() ? -1 : 4);
    EXPECT_EQ(listCount(reg_->arrayDetectWiFiDevices()), 2u);  // the list stays
}

// The user and password are what the camera reports about itself. accepted says whether they
// should match the default account, which is compared when no login is remembered.
struct AutoLoginCase {
    const char* name;
    const char* user;
    const char* password;
    bool accepted;
};

TEST_P(Search, AutomaticLoginRightAndWrong) {
    const AutoLoginCase cases[] = {
        {"default account", "admin", "1234", true},
        {"changed password", "admin", "9999", false},
        {"user name differs in case", "Admin", "1234", false},
    };
    // The cases share one fixture, so whatever a case changes is set again at the top of the loop:
    // the camera, the two indexes, the event log and the captured lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startCamera({reply("Desk Cam", "127.0.0.23", "00-aa-bb-cc-dd-03", c.user, c.password)});
        gv().setStrSettings_General_WifiAutoConnection_Current("1");
        gv().setIndexOfSelectedWiFiDev_LiveView(7);
        gv().setIndexOfSelectedSSWiFiDetect(7);
        // Emptied for each case because the whole file is compared below, not just searched.
        QFile(logPath_).resize(0);
        LogCapture log;
        auto sheet = open(2);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(pumpUntil([&] { return sheet->staTable->rowCount() == 1; }));
        selectRow(sheet->staTable, 0);
        ASSERT_TRUE(sheet->Button_STA_Connect->isEnabled());
        sheet->Button_STA_Connect->click();
        EXPECT_TRUE(log.contains(live() ? "< VM Wifi Auto Connect >" : "< SS Wifi Auto Connect >"));
        ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
        EXPECT_TRUE(gv().isFindDevicesFinish());
        // The sheet can be gone before its threads have ended. They are waited for so that the
        // event log has its last lines and an error sheet has had time to appear.
        pumpUntil([] { return FindDevicesSheet::runningThreads() == 0; }, 8000);

        // Put together in the order in which the lines are written. The live view's log has one
        // line more than the split screen's: the one that tells whether name and password were
        // correct.
        QString expected = live() ? "\n< threadFunc_STAAutoLogin - FindDevices >\n"
                                  : "\n< threadFunc_STAAutoLogin - FindDevices2 >\n";
        expected += live() ? "LiveView mode, DetectWiFiDevices 1, selecte 0\n" : "SplitScreen mode, DetectWiFiDevices 1, selecte 0\n";
        expected += "Zero STA-login record, use default value to compare.\n";
        auto* errorSheet = visibleWindow<STAAutoLoginErrViewController>();
        if (c.accepted) {
            EXPECT_TRUE(log.contains("< Wifi Auto Connection. Name/pwd correct, continue... >"));
            if (live()) expected += "Wifi auto connection, name/pwd correct, continue...\n";
            EXPECT_FALSE(errorSheet);
            EXPECT_EQ(live() ? gv().indexOfSelectedWiFiDev_LiveView() : gv().indexOfSelectedSSWiFiDetect(), 0);
        } else {
            EXPECT_TRUE(log.contains("< Wifi Auto Connection. Name/pwd incorrect, display error message, and do nothing >"));
            if (live()) expected += "Wifi auto connection, name/pwd incorrect, display error message...\n";
            ASSERT_TRUE(errorSheet);
            EXPECT_EQ(errorSheet->Label_Title_Error->text(), "Error");
            // Expected in both variants. Opening the station-mode sheet has already set this index
            // to -1, and in the split screen the failed login also undoes the selection of row 0.
            EXPECT_EQ(gv().indexOfSelectedSSWiFiDetect(), -1);
            EXPECT_EQ(gv().indexOfSelectedWiFiDev_LiveView(), live() ? -1 : 7);
            // Closes the error sheet, since otherwise visibleWindow() would find it again in the
            // next case.
            errorSheet->Button_OK->click();
        }
        expected += "</threadFunc_STAAutoLogin>\n";
        EXPECT_EQ(eventLog(), expected);
        // The password reported by the camera must not turn up in any captured line. The event log
        // is covered by the exact comparison above.
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(c.password), std::string::npos) << line;
        pumpFor(20);
        camera_.reset();
    }
}

TEST_P(Search, AutomaticLoginUsesTheRememberedLoginOfTheCamera) {
    // Two records for the camera: the lower key wins; a record of another camera is skipped.
    auto store = gv().plistSettingsData();
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "Other Cam"), "Other Cam", "x", "y"));
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "Desk Cam"), "Desk Cam", "teacher", "s3cret"));
    // The camera's account is not the default one, so the login can only succeed with the record
    // stored under its own name. Taking the other camera's record or the default would bring up
    // the error sheet.
    auto sheet = connectAutomatically(reply("Desk Cam", "127.0.0.24", "00-aa-bb-cc-dd-04", "teacher", "s3cret"));
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    pumpUntil([] { return FindDevicesSheet::runningThreads() == 0; }, 8000);
    EXPECT_TRUE(eventLog().contains("Find STA-login record.\n"));
    EXPECT_FALSE(visibleWindow<STAAutoLoginErrViewController>());
    EXPECT_EQ(live() ? gv().indexOfSelectedWiFiDev_LiveView() : gv().indexOfSelectedSSWiFiDetect(), 0);
}

// Without a keyring a remembered login has no password: it counts as no
// remembered login, and the login sheet asks for the password with the user
// name filled in (not the error sheet of a wrong password).
TEST_P(Search, AutomaticLoginWithoutTheRememberedPasswordAsksForIt) {
    // Must come before remember(): the record is then stored without its password, and remember()
    // still reports success.
    keyring_.keyring->setUnavailable(true);
    auto store = gv().plistSettingsData();
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "Desk Cam"), "Desk Cam", "teacher", "s3cret"));
    auto sheet = connectAutomatically(reply("Desk Cam", "127.0.0.27", "00-aa-bb-cc-dd-07", "teacher", "s3cret"));
    STALoginViewController* login = nullptr;
    // The lambda stores the window it finds, so login is set once the wait has succeeded.
    ASSERT_TRUE(pumpUntil([&] { return (login = visibleWindow<STALoginViewController>()) != nullptr; }));
    EXPECT_FALSE(visibleWindow<STAAutoLoginErrViewController>());
    EXPECT_EQ(login->TextField_UserName->text(), "teacher");
    EXPECT_TRUE(login->SecureTextField_Password->text().isEmpty());
    login->SecureTextField_Password->setText("s3cret");
    login->Button_Login->click();
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    EXPECT_TRUE(gv().isFindDevicesFinish());
    pumpUntil([] { return FindDevicesSheet::runningThreads() == 0; }, 8000);
    EXPECT_FALSE(visibleWindow<STAAutoLoginErrViewController>());
    EXPECT_EQ(live() ? gv().indexOfSelectedWiFiDev_LiveView() : gv().indexOfSelectedSSWiFiDetect(), 0);
    // The closing line shows that the login thread ran to its end even though it had to wait for
    // the user's input.
    EXPECT_TRUE(eventLog().endsWith("</threadFunc_STAAutoLogin>\n"));
}

TEST_P(Search, AutomaticLoginWithoutSelectionFails) {
    // Remembered logins of other cameras only: the default account is compared, and without a camera it fails.
    auto store = gv().plistSettingsData();
    ASSERT_TRUE(STALoginRecord::remember(store.get(), STALoginRecord::find(store.get(), "Other Cam"), "Other Cam", "x", "y"));
    startCamera({reply("Desk Cam", "127.0.0.25", "00-aa-bb-cc-dd-05")});
    gv().setStrSettings_General_WifiAutoConnection_Current("1");
    auto sheet = open(2);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->staTable->rowCount() == 1; }));
    // Only the live view's index needs clearing by hand. The split-screen index is already -1 from
    // opening the sheet, and no row is selected here.
    if (live()) gv().setIndexOfSelectedWiFiDev_LiveView(-1);
    // Calls the handler directly, because Connect is disabled without a selection and click() on a
    // disabled button does nothing.
    sheet->Button_STA_Connect_click();
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    pumpUntil([] { return FindDevicesSheet::runningThreads() == 0; }, 8000);
    EXPECT_TRUE(eventLog().contains(live() ? "LiveView mode, DetectWiFiDevices 1, selecte -1\n"
                                           : "SplitScreen mode, DetectWiFiDevices 1, selecte -1\n"));
    // Differs from the "Zero STA-login record" line of the earlier test: here the store holds a
    // record, but none for this camera.
    EXPECT_TRUE(eventLog().contains("Not find STA-login record.\n"));
    // The camera does report the default account, so the failure comes from the missing selection
    // and not from a wrong password.
    EXPECT_TRUE(visibleWindow<STAAutoLoginErrViewController>());
    EXPECT_EQ(gv().indexOfSelectedSSWiFiDetect(), -1);
    EXPECT_EQ(gv().indexOfSelectedWiFiDev_LiveView(), live() ? -1 : 7);
}

TEST_P(Search, LoginSheetCancelKeepsSearchingAndOkFinishes) {
    startCamera({reply("Desk Cam", "127.0.0.26", "00-aa-bb-cc-dd-06", "teacher", "s3cret")});
    LogCapture log;
    auto sheet = open(2);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->staTable->rowCount() == 1; }));
    // Selected once for both rounds: the choice has to survive the cancelled login, or the second
    // click on Connect would do nothing.
    selectRow(sheet->staTable, 0);

    // Any value but "1" opens the login sheet; the first try is cancelled.
    for (const char* setting : {"", "0"}) {
        SCOPED_TRACE(setting);
        gv().setStrSettings_General_WifiAutoConnection_Current(setting);
        // Both rounds log the same line, so without clearing, the first one would satisfy the
        // second round's check.
        log.clear();
        sheet->Button_STA_Connect->click();
        EXPECT_TRUE(log.contains(live() ? "< VM Not Wifi Auto Connection >" : "< SS Not Wifi Auto Connection >"));
        STALoginViewController* login = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (login = visibleWindow<STALoginViewController>()) != nullptr; }));
        EXPECT_EQ(gv().stringOfDisplayDeviceName(), "Desk Cam");
        EXPECT_EQ(login->Label_LoginDeviceName->text(), "Desk Cam");
        if (std::string(setting).empty()) {
            login->Button_Cancel->click();
            // Gives the sheet time to close by mistake, because that it stays open cannot be
            // awaited as a condition.
            pumpFor(1200);
            EXPECT_TRUE(sheet);  // the search goes on
            EXPECT_FALSE(gv().isFindDevicesFinish());
            EXPECT_FALSE(visibleWindow<STALoginViewController>());
        } else {
            login->TextField_UserName->setText("teacher");
            login->SecureTextField_Password->setText("s3cret");
            login->Button_Login->click();
            ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
            EXPECT_TRUE(gv().isFindDevicesFinish());
            EXPECT_EQ(live() ? gv().indexOfSelectedWiFiDev_LiveView() : gv().indexOfSelectedSSWiFiDetect(), 0);
            // The settings are new for this test, so the record can only come from the login just
            // made.
            EXPECT_TRUE(STALoginRecord::find(gv().plistSettingsData().get(), "Desk Cam").found);
        }
    }
}

// ---- rows of the access-point table ---------------------------------------------

TEST(SearchRows, SignalBars) {
    // The values sit on both sides of each limit: -50 still has four bars and -51 three, -69 three
    // and -70 two, -79 two and -80 one.
    const std::pair<int, const char*> cases[] = {{-30, "Signal_4_Hover"}, {-50, "Signal_4_Hover"}, {-51, "Signal_3_Hover"},
                                                 {-69, "Signal_3_Hover"}, {-70, "Signal_2_Hover"}, {-79, "Signal_2_Hover"},
                                                 {-80, "Signal_1_Hover"}, {-95, "Signal_1_Hover"}};
    for (const auto& [rssi, image] : cases) EXPECT_EQ(signalImageName(rssi), image) << rssi;
}

TEST(SearchRows, SecurityLabels) {
    using S = WifiSecurity;
    // With several kinds in a set, one label wins: WPA2/PSK over WPA and over an open network, and
    // WPA2 over WEP. An empty set and a kind without a label of its own share the last text, and
    // the spelling is compared exactly.
    const std::pair<std::set<S>, const char*> cases[] = {
        {{S::WPAPersonal, S::WPA2Personal}, "WPA2/PSK"},
        {{S::None}, "Open"},
        {{S::None, S::WPA2Personal}, "WPA2/PSK"},
        {{S::WPA2Enterprise, S::WEP}, "WPA2"},
        {{S::WEP}, "WEP"},
        {{S::WPAPersonal}, "WPA/PSK"},
        {{S::WPAEnterprise}, "WPA/TKIP"},
        {{S::WPAPersonalMixed}, "WPA mixed"},
        {{S::WPA3Personal}, "Other/Unknow"},
        {{}, "Other/Unknow"},
    };
    for (const auto& [kinds, label] : cases) {
        WifiNetwork n;
        n.securities = kinds;
        EXPECT_EQ(getAPSecurityLabel(n), label);
    }
}

TEST(SearchRows, AccessPointCameraAddressFollowsTheEnvironment) {
    // This test does not use the fixture, so no TearDown puts the variable back. It is saved here,
    // and a null value means that it was not set.
    const QByteArray old = qgetenv("OVERHEAD_AP_ADDRESS");
    qputenv("OVERHEAD_AP_ADDRESS", "127.0.0.132");
    EXPECT_EQ(accessPointCameraAddress(), "127.0.0.132");
    qunsetenv("OVERHEAD_AP_ADDRESS");
    EXPECT_EQ(accessPointCameraAddress(), "192.168.100.1");  // the name only: nothing is sent
    // Back as it was, unset too: an empty value would send later tests to the default.
    old.isNull() ? qunsetenv("OVERHEAD_AP_ADDRESS") : qputenv("OVERHEAD_AP_ADDRESS", old);
}

}  // namespace
