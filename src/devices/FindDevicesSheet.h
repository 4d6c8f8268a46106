// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device search sheet shared by the live view (FindDevicesViewController)
// and the split screen (FindDevices2ViewController). It shows the USB,
// access-point or station-mode panel for the connection type and runs one
// discovery thread that repeats a short pass until GlobalVar's
// isFindDevicesFinish is set; then it closes itself. The two sheets differ
// only by the names, log texts and target indexes of their FindDevicesVariant.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;
class QAbstractScrollArea;
class ProgressIndicatorView;
class WifiNetwork;

// What tells the two search sheets apart.
struct FindDevicesVariant {
    enum class Target { LiveView, SplitScreen };

    const char* sheetName;  // "FindDevices" / "FindDevices2"
    // The network camera index this sheet chooses: the STA selection, the
    // login thread's camera, the AP Close reset and the connected step.
    Target target;
    bool hasRefresh;
    bool usbCloseEmptiesLists;  // the live view's USB Close also forgets its USB camera and microphone
    // Object names of the tables in the sheet's layout.
    const char* apTable;
    const char* staTable;
    // Segues and thread names.
    const char* apPasswordSegue;
    const char* staLoginThread;
    const char* staLoginSegue;
    const char* autoLoginErrSegue;
    // System log formats.
    const char* macLog;          // %s strMachineMAC
    const char* foundDeviceLog;  // %s address, name, width, height, rate
    const char* addDeviceLog;    // %d connection type, count, index
    const char* selectLog;       // %d row
    const char* autoConnectLog;
    const char* notAutoConnectLog;
    // Event log.
    const char* autoLoginFirstLine;
    bool logsAutoLoginResult;

    static const FindDevicesVariant& liveView();
    static const FindDevicesVariant& splitScreen();
};

// Label of a network's security: the first kind it supports, in a fixed order.
QString getAPSecurityLabel(const WifiNetwork& network);
// Signal bars image for an RSSI in dBm.
QString signalImageName(int rssi);
// The camera address on its own access point: OVERHEAD_AP_ADDRESS, else "192.168.100.1".
QString accessPointCameraAddress();

class FindDevicesSheet : public QDialog {
    Q_OBJECT
public:
    // Pauses of the discovery thread and of the connected step.
    static constexpr std::chrono::milliseconds kPassInterval{500};
    static constexpr std::chrono::milliseconds kAPExtraInterval{500};
    static constexpr std::chrono::milliseconds kConnectedWaitJoined{6000};
    static constexpr std::chrono::milliseconds kConnectedWaitKnown{2000};
    static constexpr std::chrono::milliseconds kConnectedSettle{1000};
    static constexpr std::chrono::milliseconds kLoginPollInterval{500};
    // The spinners' tint.
    static constexpr double kTintRed = 0.1764, kTintGreen = 0.5411, kTintBlue = 0.9098;

    ~FindDevicesSheet() override;

    // Set-up for the connection type; starts the discovery thread.
    void viewDidLoad();
    const FindDevicesVariant& variant() const { return v_; }

    // Outlets (filled from the layout).
    QWidget* View_FindDevices_USB = nullptr;
    ProgressIndicatorView* ProgressIndicator_FindDevices = nullptr;
    QLabel* TextField_FindDevices = nullptr;
    QLabel* TextField_FindDevicesDescription = nullptr;
    QPushButton* Button_USB_Close = nullptr;
    QWidget* View_FindDevices_AP = nullptr;
    QLabel* Label_SelectConnection_AP = nullptr;
    QTableWidget* apTable = nullptr;  // TableView_WiFiAP / TableView_AP
    ProgressIndicatorView* ProgressIndicator_AP = nullptr;
    QPushButton* Button_AP_Connect = nullptr;
    QPushButton* Button_AP_Close = nullptr;
    QPushButton* Button_Refresh = nullptr;  // the split screen's sheet has none
    QWidget* View_FindDevices_STA = nullptr;
    QLabel* Label_SelectConnection_STA = nullptr;
    QTableWidget* staTable = nullptr;  // TableView_WiFiSTA / TableView_STA
    ProgressIndicatorView* ProgressIndicator_STA = nullptr;
    QPushButton* Button_STA_Connect = nullptr;
    QPushButton* Button_STA_Close = nullptr;

    // Own properties (main thread).
    bool isSelectedAP = false;
    QString strMachineMAC;
    QString strMAC_withUDPBroadcastFormat;
    size_t nWiFiDetectCount_backup() const;
    bool hasStartedConnectedStep() const;

    // Threads of all search sheets still running (tests wait for them).
    static int runningThreads();

public slots:
    void Button_USB_Close_click();
    void Button_AP_Close_click();
    void Button_STA_Close_click();
    void giveUp();  // Close of any panel: the search ends and the sheet goes
    void Button_AP_Connect_click();
    void Button_Refresh_click();
    void Button_STA_Connect_click();

public:
    // Tables.
    int numberOfRowsInTableView(const QTableWidget* table) const;
    void tableViewSelectionDidChange(QTableWidget* table);
    void update_TableView_WiFiAP_reloadData();
    void update_TableView_WiFiAP_currentAPPos();
    void update_TableView_WiFiSTA_reloadData();

    // Main-thread steps of the threads.
    void closeFindDevices2();
    void display_Button_USB_Close();
    void display_Button_STA_Close();
    void func_Button_AP_Connect_Disable();
    void func_Button_AP_Close_Disable();
    void func_ProgressIndicator_AP_Display();
    void notify_UpdateSelectJoinAP();
    void func_Start_STA_Login_Process();
    void display_STAAutoLoginError();
    void getMachineMacAddress();

    void reject() override;  // Escape does not leave the search: the panel's Close does

protected:
    FindDevicesSheet(const FindDevicesVariant& variant, QWidget* parent);
    // Finds the outlets by name once the layout is set up.
    void bindOutlets();
    void showEvent(QShowEvent* e) override;  // viewWillAppear
    void hideEvent(QHideEvent* e) override;  // viewWillDisappear

private:
    struct Shared;
    using SheetFn = std::function<void(FindDevicesSheet&)>;
    static bool onSheet(const std::shared_ptr<Shared>& s, const SheetFn& fn);
    static void startThread(const std::string& name, std::function<void()> body);

    static void threadFunc_FindDevices(std::shared_ptr<Shared> s);
    static void threadFunc_ConnectedR5N_AP(std::shared_ptr<Shared> s);
    static void threadFunc_STALogin(std::shared_ptr<Shared> s);
    static void threadFunc_STAAutoLogin(std::shared_ptr<Shared> s);
    static void passAP();

    void startConnectedStep();
    void joinOpenNetwork(std::shared_ptr<WifiNetwork> network);
    int64_t ownIndex() const;
    void setOwnIndex(int64_t index) const;
    void selectAPRow(int row);

    const FindDevicesVariant& v_;
    std::shared_ptr<Shared> s_;
    QPointer<QWidget> loginSheet_;
    bool observing_ = false;
    bool closing_ = false;
};
