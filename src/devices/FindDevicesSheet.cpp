// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/FindDevicesSheet.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <thread>

#include "app/AppDelegate.h"
#include "app/GlobalVar.h"
#include "app/LogFile.h"
#include "app/SettingValues.h"
#include "devices/DeviceType.h"
#include "devices/FindDevicesViews.h"
#include "devices/FindMyDevice2.h"
#include "devices/HostMAC.h"
#include "devices/MyWiFiDevice2.h"
#include "devices/STALoginRecord.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "platform/WifiClient.h"

// ---- the two sheets ------------------------------------------------------------

const FindDevicesVariant& FindDevicesVariant::liveView() {
    // The entries are positional and must follow the member order of FindDevicesVariant, as in
    // splitScreen. The log texts are formats with fixed arguments, so a reworded one has to keep
    // its conversions: five strings for the found camera, three integers for the added device.
    static const FindDevicesVariant v{
        "FindDevices",
        Target::LiveView,
        true,
        true,
        "TableView_WiFiAP",
        "TableView_WiFiSTA",
        "KeyPassword_Segue",
        "threadName_STALogin",
        "STA_Login_Segue",
        "VM_STAAutoLoginErr_Segue",
        "<* Machine mac:%s *>",
        "< Find device: %s, %s, %sx%s, %sfps >",
        "< ConnectType:%d, add device (count, index)=(%d, %d) >",
        "<* select:%d *>",
        "< VM Wifi Auto Connect >",
        "< VM Not Wifi Auto Connection >",
        "\n< threadFunc_STAAutoLogin - FindDevices >\n",
        true,
    };
    return v;
}

const FindDevicesVariant& FindDevicesVariant::splitScreen() {
    // The three flags are all false here: no Refresh button is looked up, USB Close leaves the USB
    // list and its selections alone, and the auto-login verdict is not written to the log file.
    static const FindDevicesVariant v{
        "FindDevices2",
        Target::SplitScreen,
        false,
        false,
        "TableView_AP",
        "TableView_STA",
        "SSKeyPassword_Segue",
        "threadName_SSSTALogin",
        "SS_STA_Login_Segue",
        "SS_STAAutoLoginErr_Segue",
        "< mac:%s >",
        "< %s, %s, %s x %s, %sfps >",
        "< Connect AP(%d), add fix device(%d, %d) >",
        "< select:%d >",
        "< SS Wifi Auto Connect >",
        "< SS Not Wifi Auto Connection >",
        "\n< threadFunc_STAAutoLogin - FindDevices2 >\n",
        false,
    };
    return v;
}

// ---- helpers -------------------------------------------------------------------

namespace {

// Shared by all sheets. startThread raises it before the thread exists and lowers it after the
// body returns, so a thread that is still starting is already counted.
std::atomic<int> g_runningThreads{0};

// A text as the system log shows it; a missing one reads "(null)".
std::string logText(const QString& s) { return s.isNull() ? std::string("(null)") : s.toStdString(); }

// Each target keeps its selection in a different global. The split screen's is
// indexOfSelectedSSWiFiDetect, which several steps below also write for the live view, so for the
// split screen both writes reach the same value.
int64_t indexOf(FindDevicesVariant::Target t) {
    return t == FindDevicesVariant::Target::LiveView ? gv().indexOfSelectedWiFiDev_LiveView() : gv().indexOfSelectedSSWiFiDetect();
}

void setIndexOf(FindDevicesVariant::Target t, int64_t index) {
    if (t == FindDevicesVariant::Target::LiveView)
        gv().setIndexOfSelectedWiFiDev_LiveView(index);
    else
        gv().setIndexOfSelectedSSWiFiDetect(index);
}

std::shared_ptr<FindMyDevice2> registry() {
    // The fallback lets callers work even before the discovery thread has stored a global
    // registry.
    auto reg = gv().myDevices2();
    return reg ? reg : FindMyDevice2::sharedInstance();
}

// The id comes from the header's user data, set in bindOutlets, because the visible header text is
// translated and cannot identify a column. A column without a header item gives a null id.
QString columnIdentifier(const QTableWidget* table, int column) {
    const QTableWidgetItem* h = table->horizontalHeaderItem(column);
    return h ? h->data(Qt::UserRole).toString() : QString();
}

// Every cell carries an item so that its row can be selected.
void ensureItem(QTableWidget* table, int row, int column) {
    if (!table->item(row, column)) {
        auto* item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table->setItem(row, column, item);
    }
}

// Returns the widget already in the cell when it has the wanted type, so repeated reloads do not
// rebuild the rows. Otherwise a new one is made; setCellWidget gives it to the table, which then
// owns it.
template <class Cell>
Cell* reusableCell(QTableWidget* table, int row, int column, const char* identifier) {
    ensureItem(table, row, column);
    if (auto* cell = qobject_cast<Cell*>(table->cellWidget(row, column))) return cell;
    auto* cell = new Cell;
    cell->setObjectName(QString::fromLatin1(identifier));
    table->setCellWidget(row, column, cell);
    return cell;
}

}  // namespace

// The first kind in the list that the network supports names it, so the order decides when several
// apply: a network with both WPA2Personal and WPAPersonal reads WPA2/PSK. Callers compare the
// result with "Open" to choose between joining directly and asking for a password, so the labels
// must not be translated.
QString getAPSecurityLabel(const WifiNetwork& n) {
    static const std::pair<WifiSecurity, const char*> order[] = {
        {WifiSecurity::WPA2Personal, "WPA2/PSK"},  {WifiSecurity::None, "Open"},
        {WifiSecurity::WPA2Enterprise, "WPA2"},    {WifiSecurity::WEP, "WEP"},
        {WifiSecurity::WPAPersonal, "WPA/PSK"},    {WifiSecurity::WPAEnterprise, "WPA/TKIP"},
        {WifiSecurity::WPAPersonalMixed, "WPA mixed"},
    };
    for (const auto& [kind, label] : order)
        if (n.supportsSecurity(kind)) return QString::fromLatin1(label);
    return QStringLiteral("Other/Unknow");
}

// The values are negative and a larger one is stronger. Each bound belongs to the better image:
// -50 gives Signal_4_Hover, -51 to -69 Signal_3_Hover, -70 to -79 Signal_2_Hover, and -80 or less
// Signal_1_Hover.
QString signalImageName(int rssi) {
    if (rssi >= -50) return QStringLiteral("Signal_4_Hover");
    if (rssi >= -69) return QStringLiteral("Signal_3_Hover");
    if (rssi >= -79) return QStringLiteral("Signal_2_Hover");
    return QStringLiteral("Signal_1_Hover");
}

QString accessPointCameraAddress() { return QString::fromStdString(envOr("OVERHEAD_AP_ADDRESS", "192.168.100.1")); }

// ---- thread plumbing -----------------------------------------------------------

// What the sheet's threads share with it. The sheet pointer is read only on
// the main thread, where it is cleared when the sheet goes away.
struct FindDevicesSheet::Shared {
    const FindDevicesVariant* v = nullptr;
    QPointer<FindDevicesSheet> sheet;
    // Unlike the sheet pointer, this may be read on a worker thread, so the discovery loop can
    // stop without asking the main thread.
    std::atomic<bool> sheetGone{false};
    // Set by startConnectedStep and not cleared again, so later passes over the access-point list
    // cannot start a second connected step.
    std::atomic<bool> connectedStepStarted{false};
    // The number of cameras at the last station table reload; the discovery thread reloads when a
    // pass finds a different number.
    std::atomic<size_t> wifiCountBackup{0};
    QString macDash;  // fixed before the discovery thread starts
};

// Runs fn on the main thread with the sheet and tells whether the sheet was still there. The first
// check spares the trip when it is known to be gone; the pointer is tested again on the main
// thread, because the sheet may be destroyed in between.
bool FindDevicesSheet::onSheet(const std::shared_ptr<Shared>& s, const SheetFn& fn) {
    if (s->sheetGone.load()) return false;
    bool alive = false;
    // The block uses alive and fn by reference, so it must have run before this function returns.
    // Without the waiting call it would write to a dead stack frame.
    runOnMainThread(
        [&] {
            if (FindDevicesSheet* sheet = s->sheet.data()) {
                alive = true;
                fn(*sheet);
            }
        },
        true);
    return alive;
}

// Callers let the body capture the Shared block instead of the sheet, so a thread may outlive the
// sheet that started it.
void FindDevicesSheet::startThread(const std::string& name, std::function<void()> body) {
    g_runningThreads.fetch_add(1);
    startNamedThread(name, [body = std::move(body)] {
        body();
        g_runningThreads.fetch_sub(1);
    });
}

int FindDevicesSheet::runningThreads() { return g_runningThreads.load(); }

// ---- set-up --------------------------------------------------------------------

FindDevicesSheet::FindDevicesSheet(const FindDevicesVariant& variant, QWidget* parent)
    : QDialog(parent), v_(variant), s_(std::make_shared<Shared>()) {
    s_->v = &v_;
    s_->sheet = this;
    // Closing destroys the sheet, which is why the worker threads reach it through onSheet and
    // hold no plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
}

FindDevicesSheet::~FindDevicesSheet() {
    // Raised first, so that threads testing the flag stop asking for the sheet while it is being
    // taken down.
    s_->sheetGone.store(true);
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Needs the derived class to have run setupUi, because the outlets are found by object name among
// the children and are used right away by the connections below. Only the Refresh button may be
// absent.
void FindDevicesSheet::bindOutlets() {
    auto find = [this](auto*& outlet, const char* name) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(outlet)>>;
        // The outlet's own pointer type chooses the class to search for, so a widget with the
        // right name but another class is not found.
        outlet = findChild<T*>(QString::fromLatin1(name));
    };
    find(View_FindDevices_USB, "View_FindDevices_USB");
    find(ProgressIndicator_FindDevices, "ProgressIndicator_FindDevices");
    find(TextField_FindDevices, "TextField_FindDevices");
    find(TextField_FindDevicesDescription, "TextField_FindDevicesDescription");
    find(Button_USB_Close, "Button_USB_Close");
    find(View_FindDevices_AP, "View_FindDevices_AP");
    find(Label_SelectConnection_AP, "Label_SelectConnection_AP");
    find(apTable, v_.apTable);
    find(ProgressIndicator_AP, "ProgressIndicator_AP");
    find(Button_AP_Connect, "Button_AP_Connect");
    find(Button_AP_Close, "Button_AP_Close");
    if (v_.hasRefresh) find(Button_Refresh, "Button_Refresh");
    find(View_FindDevices_STA, "View_FindDevices_STA");
    find(Label_SelectConnection_STA, "Label_SelectConnection_STA");
    find(staTable, v_.staTable);
    find(ProgressIndicator_STA, "ProgressIndicator_STA");
    find(Button_STA_Connect, "Button_STA_Connect");
    find(Button_STA_Close, "Button_STA_Close");

    connect(Button_USB_Close, &QPushButton::clicked, this, &FindDevicesSheet::Button_USB_Close_click);
    connect(Button_AP_Close, &QPushButton::clicked, this, &FindDevicesSheet::Button_AP_Close_click);
    connect(Button_STA_Close, &QPushButton::clicked, this, &FindDevicesSheet::Button_STA_Close_click);
    connect(Button_AP_Connect, &QPushButton::clicked, this, &FindDevicesSheet::Button_AP_Connect_click);
    connect(Button_STA_Connect, &QPushButton::clicked, this, &FindDevicesSheet::Button_STA_Connect_click);
    if (Button_Refresh) connect(Button_Refresh, &QPushButton::clicked, this, &FindDevicesSheet::Button_Refresh_click);
    // Push buttons in a QDialog are auto-default unless told otherwise, and the Return key could
    // then press one of them.
    for (QPushButton* b : {Button_USB_Close, Button_AP_Close, Button_STA_Close, Button_AP_Connect, Button_STA_Connect})
        b->setAutoDefault(false);

    // The tables: one column of network rows; two columns "Name" and "IP" of cameras.
    apTable->setColumnCount(1);
    apTable->horizontalHeader()->hide();
    staTable->setColumnCount(2);
    const char* ids[] = {"Name", "IP"};
    for (int c = 0; c < 2; ++c) {
        auto* h = new QTableWidgetItem;
        h->setData(Qt::UserRole, QString::fromLatin1(ids[c]));
        staTable->setHorizontalHeaderItem(c, h);
    }
    for (QTableWidget* t : {apTable, staTable}) {
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setStretchLastSection(true);
        t->setShowGrid(false);
    }
    // The camera name takes the room; the address column keeps its width.
    staTable->horizontalHeader()->setStretchLastSection(false);
    staTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    staTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    staTable->setColumnWidth(1, 150);
}

// Prepares the panel of the current connection type and then starts the discovery thread. It must
// follow bindOutlets and run once per sheet, since each call connects the selection signals again
// and starts another thread. The finish flag is cleared just before the start because the thread's
// loop ends as soon as that flag is set.
void FindDevicesSheet::viewDidLoad() {
    auto& g = gv();
    // 1. Spinners in one solid blue.
    const QColor tint = QColor::fromRgbF(kTintRed, kTintGreen, kTintBlue);
    for (ProgressIndicatorView* p : {ProgressIndicator_FindDevices, ProgressIndicator_AP, ProgressIndicator_STA}) {
        p->setTint(tint);
        p->startAnimation();
    }
    // 2. The tables report to the sheet.
    for (QTableWidget* t : {apTable, staTable})
        connect(t, &QTableWidget::itemSelectionChanged, this, [this, t] { tableViewSelectionDidChange(t); });

    // 3. The panel of the connection type.
    switch (g.nConnectionType()) {
    case ConnectionType_USB:
        View_FindDevices_USB->show();
        View_FindDevices_AP->hide();
        View_FindDevices_STA->hide();
        TextField_FindDevices->setText(Localized("Detecting_Devices"));
        TextField_FindDevicesDescription->setText(Localized("Detecting_Devices_Description_USB"));
        Button_USB_Close->setText(Localized("Close"));
        // Stays hidden until the first USB pass is over, when display_Button_USB_Close shows it.
        Button_USB_Close->hide();
        break;
    case ConnectionType_WiFiAP: {
        View_FindDevices_USB->hide();
        View_FindDevices_AP->show();
        View_FindDevices_STA->hide();
        Label_SelectConnection_AP->setText(Localized("Connection_WiFiAP"));
        Button_AP_Connect->setText(Localized("Connect"));
        Button_AP_Close->setText(Localized("Close"));
        ProgressIndicator_AP->hide();
        isSelectedAP = false;
        // Storing an empty list before the reload keeps networks of an earlier search out of the
        // table.
        g.setArrayScanAPResults(makeList<WifiNetwork>({}));
        update_TableView_WiFiAP_reloadData();
        Button_AP_Connect->setEnabled(false);
        // A client or interface set earlier is kept; only a missing one is filled in.
        if (!g.wifiClient()) g.setWifiClient(WifiClient::sharedWiFiClient());
        auto client = g.wifiClient();
        if (!g.currentInterface() && client) g.setCurrentInterface(client->interface());
        if (client) {
            // The last interface decides.
            for (const auto& iface : client->interfaces())
                if (iface) g.setStrCurrentConnectedAP(iface->ssid());
        }
        SysLogf("< current connect AP:%s >", logText(g.strCurrentConnectedAP()).c_str());
        break;
    }
    case ConnectionType_WiFiSTA: {
        View_FindDevices_USB->hide();
        View_FindDevices_AP->hide();
        View_FindDevices_STA->show();
        Label_SelectConnection_STA->setText(Localized("Connection_WiFiSTA"));
        Button_STA_Connect->setText(Localized("Connect"));
        Button_STA_Close->setText(Localized("Close"));
        // Both buttons come back together after the first station pass, through
        // display_Button_STA_Close.
        Button_STA_Connect->hide();
        Button_STA_Close->hide();
        // Connect stays off until a camera is selected.
        Button_STA_Connect->setEnabled(false);
        auto reg = FindMyDevice2::sharedInstance();
        reg->initialize_DetectWiFi();
        // Taken after the registry is initialized and before the table is filled, so the thread
        // compares its first pass with what the table shows now.
        s_->wifiCountBackup.store(listCount(reg->arrayDetectWiFiDevices()));
        g.setIndexOfSelectedSSWiFiDetect(-1);
        update_TableView_WiFiSTA_reloadData();
        // Has to come before the thread starts: it fills macDash, which the discovery thread reads
        // without a lock.
        getMachineMacAddress();
        break;
    }
    default:
        break;
    }

    // 4. Search until finished.
    g.setIsFindDevicesFinish(false);
    auto s = s_;
    startThread("threadName_FindDevices", [s] { threadFunc_FindDevices(s); });
}

size_t FindDevicesSheet::nWiFiDetectCount_backup() const { return s_->wifiCountBackup.load(); }
bool FindDevicesSheet::hasStartedConnectedStep() const { return s_->connectedStepStarted.load(); }

// The observing_ flag allows one observer per period of visibility: a further show event does not
// register it twice, and hideEvent removes it again.
void FindDevicesSheet::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (observing_) return;
    observing_ = true;
    // The handler captures a guarded pointer instead of this, so a notification handled after the
    // sheet is gone does nothing.
    QPointer<FindDevicesSheet> self(this);
    NotificationCenter::defaultCenter().addObserver(this, "event_UpdateSelectJoinAP", [self](const Notification&) {
        runOnMainThread(
            [self] {
                if (self) self->notify_UpdateSelectJoinAP();
            },
            true);
    });
}

void FindDevicesSheet::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (!observing_) return;
    observing_ = false;
    NotificationCenter::defaultCenter().removeObserver(this, "event_UpdateSelectJoinAP");
}

// Escape and the close box both end here in a QDialog. Not passing the call on keeps the sheet
// open, so the user leaves through the Close buttons, which also stop the search.
void FindDevicesSheet::reject() {
    // Quitting closes every window, the sheet included.
    const AppDelegate* app = AppDelegate::shared();
    if (closing_ || (app && app->isQuitting())) QDialog::reject();
}

void FindDevicesSheet::closeFindDevices2() {
    // Must be set before close(), whose QDialog handling calls reject(); without the flag the
    // sheet would refuse to go.
    closing_ = true;
    close();
}

void FindDevicesSheet::getMachineMacAddress() {
    const HostMACResult r = ::getMachineMacAddress();
    strMachineMAC = r.strMachineMAC;
    SysLogf(v_.macLog, logText(strMachineMAC).c_str());
    strMAC_withUDPBroadcastFormat = r.strMAC_withUDPBroadcastFormat;
    // Copied to the shared block because the discovery thread must not read the sheet's members.
    s_->macDash = strMAC_withUDPBroadcastFormat;
}

int64_t FindDevicesSheet::ownIndex() const { return indexOf(v_.target); }
void FindDevicesSheet::setOwnIndex(int64_t index) const { setIndexOf(v_.target, index); }

// ---- discovery thread ----------------------------------------------------------

void FindDevicesSheet::threadFunc_FindDevices(std::shared_ptr<Shared> s) {
    auto& g = gv();
    // With no global registry set, the shared one takes its place, the same object viewDidLoad
    // resets and the station table reads.
    if (!g.myDevices2()) g.setMyDevices2(FindMyDevice2::sharedInstance());
    auto reg = g.myDevices2();
    // Each round is one search pass and a pause. The finish flag may be set by this thread for
    // USB, by the connected step for an access point, by a login thread for a station camera, or
    // by a Close button. Leaving through the loop condition closes the sheet; the returns inside
    // the loop do not.
    while (!g.isFindDevicesFinish()) {
        if (s->sheetGone.load() || isShuttingDown()) return;
        switch (g.nConnectionType()) {
        case ConnectionType_USB:
            reg->findDevices(ConnectionType_USB);
            SysLogf("< hasSupportBuiltInDevice:%d, hasOtherDevice:%d, hasAppleFaceTime:%d >", reg->hasSupportBuiltInDevice(),
                    reg->hasOtherUVCDevice(), reg->hasAppleFaceTimeDevice());
            // Close appears after the first pass whatever was found, so the user can give up a
            // search that finds nothing.
            onSheet(s, [](FindDevicesSheet& sh) { sh.display_Button_USB_Close(); });
            // A listed video device alone is not enough: with only other cameras present the
            // search goes on.
            if (listCount(reg->arrayDetectVideoDevices()) > 0 && reg->hasSupportBuiltInDevice())
                g.setIsFindDevicesFinish(true);
            else
                SysLog("< Maybe: 1.DetectVideoDecvices<=0, 2.No support built-in device detected. >");
            break;
        case ConnectionType_WiFiAP:
            passAP();
            // The rows are rebuilt first, because the second call selects a row that must exist by
            // then.
            onSheet(s, [](FindDevicesSheet& sh) {
                sh.update_TableView_WiFiAP_reloadData();
                sh.update_TableView_WiFiAP_currentAPPos();
            });
            // This pause comes on top of kPassInterval, so access-point passes lie further apart
            // than the others.
            if (!sleepUnlessShuttingDown(kAPExtraInterval)) return;
            break;
        case ConnectionType_WiFiSTA: {
            reg->findWiFiDevicesWithMAC(ConnectionType_WiFiSTA, s->macDash);
            onSheet(s, [](FindDevicesSheet& sh) { sh.display_Button_STA_Close(); });
            const size_t count = listCount(reg->arrayDetectWiFiDevices());
            // Reloading only when the number differs spares the table a refill on every pass.
            if (count != s->wifiCountBackup.load()) {
                s->wifiCountBackup.store(count);
                onSheet(s, [](FindDevicesSheet& sh) { sh.update_TableView_WiFiSTA_reloadData(); });
            }
            break;
        }
        default:
            break;
        }
        if (!sleepUnlessShuttingDown(kPassInterval)) return;
    }
    // Reached only through the finish flag. When a Close button was used and the sheet is already
    // destroyed, onSheet finds none and does nothing.
    onSheet(s, [](FindDevicesSheet& sh) { sh.closeFindDevices2(); });
}

// The access-point list: the joined network, when the scan cache holds it.
void FindDevicesSheet::passAP() {
    auto& g = gv();
    auto iface = g.currentInterface();
    // Works from the cached scan results; without an interface the list is simply empty.
    std::vector<WifiNetworkPtr> networks = iface ? mergeNetworks(iface->cachedScanResults()) : std::vector<WifiNetworkPtr>{};
    // The sort ignores case but the match below does not. Being stable, it keeps the order from
    // mergeNetworks for equal names, and the loop takes the first exact match.
    std::stable_sort(networks.begin(), networks.end(), [](const WifiNetworkPtr& a, const WifiNetworkPtr& b) {
        return QString::compare(a->ssid, b->ssid, Qt::CaseInsensitive) < 0;
    });
    const QString current = g.strCurrentConnectedAP();
    std::vector<WifiNetworkPtr> shown;
    for (const auto& n : networks) {
        // At most one network is listed. With nothing joined, or the joined name not among the
        // results, the list stays empty and no row gets selected.
        if (!current.isEmpty() && !n->ssid.isEmpty() && n->ssid == current) {
            shown.push_back(n);
            break;
        }
    }
    g.setArrayScanAPResults(makeList(std::move(shown)));
}

void FindDevicesSheet::display_Button_USB_Close() {
    // isHidden looks at the button's own state, so the answer does not depend on whether the panel
    // or the sheet is on screen.
    if (Button_USB_Close->isHidden()) Button_USB_Close->show();
}

void FindDevicesSheet::display_Button_STA_Close() {
    // The state of Close stands for both buttons, since viewDidLoad hides them together.
    if (Button_STA_Close->isHidden()) {
        Button_STA_Close->show();
        Button_STA_Connect->show();
    }
}

// ---- tables --------------------------------------------------------------------

int FindDevicesSheet::numberOfRowsInTableView(const QTableWidget* table) const {
    // A table whose panel does not belong to the connection type counts as empty, even if its list
    // still holds entries.
    if (table == apTable)
        return gv().nConnectionType() == ConnectionType_WiFiAP ? int(listCount(gv().arrayScanAPResults())) : 0;
    if (table == staTable)
        return gv().nConnectionType() == ConnectionType_WiFiSTA
                   ? int(listCount(FindMyDevice2::sharedInstance()->arrayDetectWiFiDevices()))
                   : 0;
    return 0;
}

void FindDevicesSheet::update_TableView_WiFiAP_reloadData() {
    // Fetched once and used throughout, so the row count and the cells agree even if the discovery
    // thread stores a new list meanwhile.
    const auto list = gv().arrayScanAPResults();
    const int rows = gv().nConnectionType() == ConnectionType_WiFiAP ? int(listCount(list)) : 0;
    apTable->setRowCount(rows);
    const QString current = gv().strCurrentConnectedAP();
    for (int r = 0; r < rows; ++r) {
        const auto net = listAt(list, r);
        auto* cell = reusableCell<WiFiAPSSID_TableCellView>(apTable, r, 0, "AP_SSID");
        cell->TextField_APSSID->setText(net->ssid);
        cell->ImageView_APSSID_Security->setHidden(getAPSecurityLabel(*net) == QLatin1String("Open"));
        setBundleImage(cell->ImageView_APSSID_Signal, signalImageName(net->rssiValue));
        // Qt treats two null strings as equal, so without the null test a nameless network would
        // be marked as connected while nothing is joined.
        cell->ImageView_APSSID_Connect->setVisible(!net->ssid.isNull() && net->ssid == current);
    }
}

void FindDevicesSheet::update_TableView_WiFiSTA_reloadData() {
    const auto list = FindMyDevice2::sharedInstance()->arrayDetectWiFiDevices();
    const int rows = gv().nConnectionType() == ConnectionType_WiFiSTA ? int(listCount(list)) : 0;
    staTable->setRowCount(rows);
    for (int c = 0; c < staTable->columnCount(); ++c) {
        // The id, not the position or the translated header, decides what a column shows.
        const QString id = columnIdentifier(staTable, c);
        if (id == QLatin1String("Name"))
            staTable->horizontalHeaderItem(c)->setText(Localized("SSID"));
        else if (id == QLatin1String("IP"))
            staTable->horizontalHeaderItem(c)->setText(Localized("IP"));
        for (int r = 0; r < rows; ++r) {
            const auto dev = listAt(list, r);
            if (id == QLatin1String("Name"))
                reusableCell<WiFiSTAName_TableCellView>(staTable, r, c, "Name")->TextField_Name->setText(dev->str_devname);
            else if (id == QLatin1String("IP"))
                reusableCell<WiFiSTAIP_TableCellView>(staTable, r, c, "IP")->TextField_IP->setText(dev->str_ip_address);
        }
    }
}

// Copies the selection into the globals that the worker threads read, with -1 for none, and
// enables Connect to match. It also runs for selections made by code, such as selectAPRow and
// clearSelection, so whoever calls those has to set the button states afterwards.
void FindDevicesSheet::tableViewSelectionDidChange(QTableWidget* table) {
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (table == apTable) {
        isSelectedAP = true;
        const int64_t index = rows.isEmpty() ? -1 : rows.first().row();
        Button_AP_Connect->setEnabled(index >= 0);
        Button_AP_Close->setEnabled(true);
        gv().setIndexOfSelectedScanAPResults(index);
    } else if (table == staTable) {
        if (rows.size() == 1) {
            const int row = rows.first().row();
            SysLogf(v_.selectLog, row);
            Button_STA_Connect->setEnabled(true);
            Button_STA_Close->setEnabled(true);
            setOwnIndex(row);
        } else if (rows.isEmpty()) {
            Button_STA_Connect->setEnabled(false);
            Button_STA_Close->setEnabled(true);
            setOwnIndex(-1);
        }
    }
}

void FindDevicesSheet::selectAPRow(int row) {
    apTable->selectRow(row);
    apTable->scrollTo(apTable->model()->index(row, 0));
}

// ---- access point --------------------------------------------------------------

void FindDevicesSheet::update_TableView_WiFiAP_currentAPPos() {
    // Selects the row of the joined network and, the first time it is found, starts the connected
    // step without waiting for a click. It runs after every access-point pass and after each
    // event_UpdateSelectJoinAP notification.
    auto& g = gv();
    const auto list = g.arrayScanAPResults();
    // An index kept from an earlier list would point at a row that no longer exists, so it is
    // reset here.
    if (listCount(list) == 0) {
        g.setIndexOfSelectedScanAPResults(-1);
        return;
    }
    const QString current = g.strCurrentConnectedAP();
    int found = -1;
    for (size_t i = 0; i < list->size(); ++i) {
        if (!current.isNull() && (*list)[i]->ssid == current) {
            found = int(i);
            break;
        }
    }
    if (found < 0) {
        g.setIndexOfSelectedScanAPResults(-1);
        apTable->clearSelection();
        return;
    }
    isSelectedAP = true;
    g.setIndexOfSelectedScanAPResults(found);
    selectAPRow(found);
    // Later passes still restore the selection but leave the buttons and the spinner as they are.
    if (s_->connectedStepStarted.load()) return;
    // Has to follow selectAPRow, whose selection signal can turn Connect and Close on again.
    func_Button_AP_Connect_Disable();
    func_Button_AP_Close_Disable();
    func_ProgressIndicator_AP_Display();
    startConnectedStep();
}

void FindDevicesSheet::func_Button_AP_Connect_Disable() { Button_AP_Connect->setEnabled(false); }
void FindDevicesSheet::func_Button_AP_Close_Disable() { Button_AP_Close->setEnabled(false); }
void FindDevicesSheet::func_ProgressIndicator_AP_Display() { ProgressIndicator_AP->show(); }

// Keeps the order of the discovery pass, rows before selection, and may likewise start the
// connected step if the joined network is listed.
void FindDevicesSheet::notify_UpdateSelectJoinAP() {
    update_TableView_WiFiAP_reloadData();
    update_TableView_WiFiAP_currentAPPos();
}

void FindDevicesSheet::startConnectedStep() {
    // The exchange tests and sets in one step. The list pass, the Connect button and a finished
    // open join can all get here, and only the first of them starts the thread.
    if (s_->connectedStepStarted.exchange(true)) return;  // once per sheet
    auto s = s_;
    startThread("threadName_ConnectedR5N_AP", [s] { threadFunc_ConnectedR5N_AP(s); });
}

// Takes one of three ways for the selected network: the joined one goes straight to the connected
// step, a protected one opens the password sheet, and an open one is joined directly.
void FindDevicesSheet::Button_AP_Connect_click() {
    auto& g = gv();
    if (g.nConnectionType() != ConnectionType_WiFiAP) return;
    const QModelIndexList rows = apTable->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const int row = rows.first().row();
    g.setIndexOfSelectedScanAPResults(row);
    const auto network = listAt(g.arrayScanAPResults(), row);
    // The discovery thread can replace the list after the row was drawn, so the row may have no
    // network any more.
    if (!network) return;
    const QString current = g.strCurrentConnectedAP();
    if (!current.isNull() && network->ssid == current) {
        // Already joined: straight to the connected step.
        g.setIsWaitingForAP(false);
        Button_AP_Connect->setEnabled(false);
        Button_AP_Close->setEnabled(false);
        startConnectedStep();
    } else if (getAPSecurityLabel(*network) != QLatin1String("Open")) {
        Button_AP_Connect->setEnabled(false);
        // Set before the password sheet opens, so that a connected step following the join takes
        // the kConnectedWaitJoined pause.
        g.setIsWaitingForAP(true);
        Storyboard::performSegue(QString::fromLatin1(v_.apPasswordSegue), this);
    } else {
        joinOpenNetwork(network);
    }
}

// An open network is joined off the main thread; the buttons wait meanwhile.
void FindDevicesSheet::joinOpenNetwork(std::shared_ptr<WifiNetwork> network) {
    Button_AP_Connect->setEnabled(false);
    Button_AP_Close->setEnabled(false);
    auto s = s_;
    // Interface and network are captured at the click, so the join uses what the user chose even
    // if the globals change while it runs.
    auto iface = gv().currentInterface();
    startThread("threadName_JoinAP", [s, iface, network] {
        QString error;
        // A missing interface counts as a failed join, after which the buttons are enabled again
        // for another try.
        const bool ok = iface && iface->associateToNetwork(network, QString(), &error);
        onSheet(s, [ok](FindDevicesSheet& sh) {
            if (ok) {
                // Must precede startConnectedStep, because the new thread reads this flag first to
                // choose its pause.
                gv().setIsWaitingForAP(true);
                sh.Button_AP_Connect->setEnabled(false);
                sh.Button_AP_Close->setEnabled(false);
                sh.func_ProgressIndicator_AP_Display();
                sh.startConnectedStep();
            } else {
                sh.Button_AP_Connect->setEnabled(true);
                sh.Button_AP_Close->setEnabled(true);
            }
        });
    });
}

// The camera of a joined access point sits at a fixed address.
void FindDevicesSheet::threadFunc_ConnectedR5N_AP(std::shared_ptr<Shared> s) {
    auto& g = gv();
    if (g.isWaitingForAP()) {
        SysLog("< Connect AP, wait more times... >");
        if (!sleepUnlessShuttingDown(kConnectedWaitJoined)) return;
    } else {
        SysLog("< Connect AP, wait less times... >");
        if (!sleepUnlessShuttingDown(kConnectedWaitKnown)) return;
    }
    auto reg = registry();
    // Emptying the list puts the record appended below at position 0, the value both indexes are
    // set to afterwards.
    reg->clearDetectWiFiDevices();
    auto dev = std::make_shared<MyWiFiDevice2>();
    dev->str_ip_address = accessPointCameraAddress();
    // Looked up after the pause. If the selection no longer leads to a network, the camera is
    // still added, with a null name.
    const auto network = listAt(g.arrayScanAPResults(), g.indexOfSelectedScanAPResults());
    dev->str_devname = network ? network->ssid : QString();
    // The camera is not asked here: size, rate and state are fixed texts, stored in the same
    // fields that a discovery reply would fill.
    dev->str_vidresw = QStringLiteral("1920");
    dev->str_vidresh = QStringLiteral("1080");
    dev->str_vidfrrt = QStringLiteral("30");
    dev->str_camconn = QStringLiteral("Connected");
    SysLogf(s->v->foundDeviceLog, logText(dev->str_ip_address).c_str(), logText(dev->str_devname).c_str(),
            logText(dev->str_vidresw).c_str(), logText(dev->str_vidresh).c_str(), logText(dev->str_vidfrrt).c_str());
    reg->appendDetectWiFiDevice(dev);
    g.setIndexOfSelectedSSWiFiDetect(0);
    setIndexOf(s->v->target, 0);
    SysLogf(s->v->addDeviceLog, int(g.nConnectionType()), int(listCount(reg->arrayDetectWiFiDevices())),
            int(g.indexOfSelectedSSWiFiDetect()));
    if (!sleepUnlessShuttingDown(kConnectedSettle)) return;
    // Ends the discovery loop, which then closes the sheet, so the record and its indexes must be
    // in place before this.
    g.setIsFindDevicesFinish(true);
}

// ---- Close and Refresh ---------------------------------------------------------

void FindDevicesSheet::Button_USB_Close_click() {
    if (v_.usbCloseEmptiesLists) {
        registry()->clearDetectUSBDevices();
        gv().setIndexOfSelectedVideo_LiveView(-1);
        gv().setIndexOfSelectedAudio(-1);
    }
    giveUp();
}

void FindDevicesSheet::Button_AP_Close_click() {
    // List and index are cleared together; otherwise the index would name a camera that is no
    // longer listed.
    registry()->clearDetectWiFiDevices();
    setOwnIndex(-1);
    giveUp();
}

void FindDevicesSheet::Button_STA_Close_click() {
    // For the live view these are two separate values and both have to go. The list of found
    // cameras is left as it is.
    gv().setIndexOfSelectedSSWiFiDetect(-1);
    setOwnIndex(-1);
    giveUp();
}

// The sheet goes with the click: the discovery thread would close it only once
// its pass and pause are over, and till then the window under it takes no click.
void FindDevicesSheet::giveUp() {
    // Set before closing, so the discovery thread stops at its next check instead of starting
    // another pass.
    gv().setIsFindDevicesFinish(true);
    closeFindDevices2();
}

void FindDevicesSheet::Button_Refresh_click() {
    if (!isSelectedAP || !Button_Refresh) return;
    isSelectedAP = false;
    ProgressIndicator_AP->show();
    Button_Refresh->hide();
}

// ---- station-mode connect ------------------------------------------------------

void FindDevicesSheet::Button_STA_Connect_click() {
    // Either way runs on its own thread, because the login may wait for the user, and waiting here
    // would block the main thread that has to show the login sheet.
    auto s = s_;
    if (setting::autoConnectsWifi()) {
        SysLog(v_.autoConnectLog);
        startThread("threadName_STAAutoLogin", [s] { threadFunc_STAAutoLogin(s); });
    } else {
        SysLog(v_.notAutoConnectLog);
        startThread(v_.staLoginThread, [s] { threadFunc_STALogin(s); });
    }
}

void FindDevicesSheet::func_Start_STA_Login_Process() {
    // The window is remembered so that threadFunc_STALogin can see whether it is still open.
    loginSheet_ = Storyboard::performSegue(QString::fromLatin1(v_.staLoginSegue), this);
}

void FindDevicesSheet::threadFunc_STALogin(std::shared_ptr<Shared> s) {
    auto& g = gv();
    // The selection is read through the sheet's own target; when it leads to no camera, no login
    // starts and the search simply goes on.
    const auto camera = listAt(registry()->arrayDetectWiFiDevices(), indexOf(s->v->target));
    if (!camera) return;
    // Cleared before the login sheet opens, since a flag left from an earlier login would end the
    // loop below at once.
    g.setIsSTALoginDone(false);
    g.setStringOfDisplayDeviceName(camera->str_devname);
    if (!onSheet(s, [](FindDevicesSheet& sh) { sh.func_Start_STA_Login_Process(); })) return;
    while (!g.isSTALoginDone()) {
        if (!sleepUnlessShuttingDown(kLoginPollInterval)) return;
        // A login sheet that went away without an answer counts as cancelled.
        bool sheetOpen = false;
        onSheet(s, [&](FindDevicesSheet& sh) { sheetOpen = sh.loginSheet_ && sh.loginSheet_->isVisible(); });
        // The flag is read a second time because the user may have answered, and the login sheet
        // closed, between the loop test and the look at the window. If the search sheet itself is
        // gone, sheetOpen stays false and the wait ends too.
        if (!sheetOpen && !g.isSTALoginDone()) return;
    }
    // Only an accepted login ends the search; otherwise the search sheet stays open for another
    // try.
    if (g.isSTALoginOK()) g.setIsFindDevicesFinish(true);
}

void FindDevicesSheet::display_STAAutoLoginError() {
    // Opened over the sheet's owner, so that it stays when the search sheet closes.
    Storyboard::performSegue(QString::fromLatin1(v_.autoLoginErrSegue), parentWidget());
}

void FindDevicesSheet::threadFunc_STAAutoLogin(std::shared_ptr<Shared> s) {
    auto& g = gv();
    const FindDevicesVariant& v = *s->v;
    WriteLogFile(QString::fromLatin1(v.autoLoginFirstLine));

    const auto list = registry()->arrayDetectWiFiDevices();
    std::shared_ptr<MyWiFiDevice2> camera;
    // The camera is chosen by the main mode here, not by the sheet's target. In a mode other than
    // 0 and 1 it stays null and is passed on like that.
    switch (g.nMainMode()) {
    case 0: {
        const int64_t index = g.indexOfSelectedWiFiDev_LiveView();
        camera = listAt(list, index);
        WriteLogFile(QString::fromStdString(
            formatString("LiveView mode, DetectWiFiDevices %ld, selecte %ld\n", long(listCount(list)), long(index))));
        break;
    }
    case 1: {
        const int64_t index = g.indexOfSelectedSSWiFiDetect();
        camera = listAt(list, index);
        WriteLogFile(QString::fromStdString(
            formatString("SplitScreen mode, DetectWiFiDevices %ld, selecte %ld\n", long(listCount(list)), long(index))));
        break;
    }
    default:
        break;
    }

    const auto login = STALoginRecord::autoLogin(g.plistSettingsData().get(), camera);
    // This switch only logs where the login came from. What happens next depends on accepted, and
    // on source only for a record without a password.
    switch (login.source) {
    case STALoginRecord::AutoLogin::Source::NoRecords:
        WriteLogFile(QStringLiteral("Zero STA-login record, use default value to compare.\n"));
        break;
    case STALoginRecord::AutoLogin::Source::FoundRecord:
    case STALoginRecord::AutoLogin::Source::FoundNoPassword:
        WriteLogFile(QStringLiteral("Find STA-login record.\n"));
        break;
    case STALoginRecord::AutoLogin::Source::NotFound:
        WriteLogFile(QStringLiteral("Not find STA-login record.\n"));
        break;
    }

    if (login.accepted) {
        SysLog("< Wifi Auto Connection. Name/pwd correct, continue... >");
        if (v.logsAutoLoginResult) WriteLogFile(QStringLiteral("Wifi auto connection, name/pwd correct, continue...\n"));
    } else if (login.source == STALoginRecord::AutoLogin::Source::FoundNoPassword) {
        // A remembered login whose password could not be kept (no keyring) is
        // no remembered login: the user types the password, the name filled in.
        SysLog("< Wifi Auto Connection. No remembered password, asking for it >");
        // Called directly, so it runs on this thread and returns once the login is answered or
        // abandoned. It sets the finish flag itself when the login succeeds, hence the return
        // below without touching it.
        threadFunc_STALogin(s);
        WriteLogFile(QStringLiteral("</threadFunc_STAAutoLogin>\n"));
        return;
    } else {
        SysLog("< Wifi Auto Connection. Name/pwd incorrect, display error message, and do nothing >");
        if (v.logsAutoLoginResult)
            WriteLogFile(QStringLiteral("Wifi auto connection, name/pwd incorrect, display error message...\n"));
        // The message is opened before the finish flag is set, while the search sheet still exists
        // to open it.
        onSheet(s, [](FindDevicesSheet& sh) { sh.display_STAAutoLoginError(); });
        // The rejected camera must not stay selected, because the sheet closes next and the index
        // remains behind it.
        g.setIndexOfSelectedSSWiFiDetect(-1);
        setIndexOf(v.target, -1);
    }
    // A match and a mismatch both get here, so the search ends in either case; only after a match
    // does the selection survive.
    g.setIsFindDevicesFinish(true);
    WriteLogFile(QStringLiteral("</threadFunc_STAAutoLogin>\n"));
}
