// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/SelectConnectionViewController.h"

#include "ui_SelectConnectionViewController.h"

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "app/UiRegistry.h"
#include "app/Settings.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <atomic>
#include <mutex>

namespace {
// Writes the type of the next start as a digit string: "0" for USB, "1" for Wi-Fi AP, "2" for
// Wi-Fi STA. MainViewController::viewDidLoad reads the same settings path, so path and numbering
// must stay the same in both places.
void storeStartConnectionType(const char* value) {
    storeSettingValue({"App", "StartConnectionType", "Current"}, QString::fromLatin1(value));
}
// Clicks in quick succession start their store threads close together; the
// last click must win, whichever thread runs last.
std::atomic<uint64_t> g_latestChoice{0};
// Makes the ticket check and the write one step. Without it an older thread could pass the check,
// be overtaken by a newer store, and then write its stale value last.
std::mutex g_storeMutex;
// Runs store on a named thread unless a newer click has come in. Example: USB takes ticket 1 and
// STA ticket 2. If the STA thread runs first it stores "2", and the USB thread then finds 1 != 2
// and skips. If USB stores first, STA waits for the mutex and overwrites it.
void startStoreThread(const char* threadName, void (*store)()) {
    // Taken on the caller's thread, before the new thread exists, so ticket order is click order.
    const uint64_t ticket = ++g_latestChoice;
    startNamedThread(threadName, [ticket, store] {
        std::lock_guard lock(g_storeMutex);
        if (ticket == g_latestChoice.load()) store();
    });
}
void postOnMain(const char* name) {
    // The block may outlive the caller's pointer, so it owns a copy of the name.
    const std::string n = name;
    runOnMainThread([n] { NotificationCenter::defaultCenter().post(n); }, true);
}
}  // namespace

// Builds the widgets, copies their pointers into the public members and wires the clicks. The
// captions come later, in viewDidLoad, which works through these members.
SelectConnectionViewController::SelectConnectionViewController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SelectConnectionViewController>()) {
    ui_->setupUi(this);
    Label_SelectConnection = ui_->Label_SelectConnection;
    Button_ConnectionUSB = ui_->Button_ConnectionUSB;
    ImageView_ConnectionUSB = ui_->ImageView_ConnectionUSB;
    Label_ConnectionUSB = ui_->Label_ConnectionUSB;
    Button_ConnectionWiFiAP = ui_->Button_ConnectionWiFiAP;
    ImageView_ConnectionWiFiAP = ui_->ImageView_ConnectionWiFiAP;
    Label_ConnectionWiFiAP = ui_->Label_ConnectionWiFiAP;
    Button_ConnectionWiFiSTA = ui_->Button_ConnectionWiFiSTA;
    ImageView_ConnectionWiFiSTA = ui_->ImageView_ConnectionWiFiSTA;
    Label_ConnectionWiFiSTA = ui_->Label_ConnectionWiFiSTA;
    connect(Button_ConnectionUSB, &BarButton::action, this, &SelectConnectionViewController::Button_ConnectionUSB_click);
    connect(Button_ConnectionWiFiAP, &BarButton::action, this, &SelectConnectionViewController::Button_ConnectionWiFiAP_click);
    connect(Button_ConnectionWiFiSTA, &BarButton::action, this, &SelectConnectionViewController::Button_ConnectionWiFiSTA_click);
    const std::pair<QLabel*, const char*> images[] = {{ImageView_ConnectionUSB, "Connection_USB"},
                                                      {ImageView_ConnectionWiFiAP, "Connection_WiFiAP"},
                                                      {ImageView_ConnectionWiFiSTA, "Connection_WiFiSTA"}};
    for (const auto& [view, name] : images) setNamedImage(view, QString::fromLatin1(name));
    // Picture and caption lie on their button: a click on them is a click on the button.
    for (QLabel* l : {ImageView_ConnectionUSB, Label_ConnectionUSB, ImageView_ConnectionWiFiAP, Label_ConnectionWiFiAP,
                      ImageView_ConnectionWiFiSTA, Label_ConnectionWiFiSTA})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Defined here because the unique_ptr member needs the complete Ui class to delete it, and the
// header merely forward-declares that class.
SelectConnectionViewController::~SelectConnectionViewController() = default;

// Sets texts and button looks, then registers this object in the UI registry as the last step,
// when the view is ready to be used.
void SelectConnectionViewController::viewDidLoad() {
    Label_SelectConnection->setText(Localized("Select Connection"));
    for (BarButton* b : {Button_ConnectionUSB, Button_ConnectionWiFiAP, Button_ConnectionWiFiSTA}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    Label_ConnectionUSB->setText(Localized("Connection_USB"));
    Label_ConnectionWiFiAP->setText(Localized("Connection_WiFiAP"));
    Label_ConnectionWiFiSTA->setText(Localized("Connection_WiFiSTA"));
    uiRegistry().setMyViewController_SelectConnection(this);
}

// These three are static, so they fit the plain function pointer of startStoreThread and touch no
// widget from the worker thread.
void SelectConnectionViewController::threadFunc_Update_StartConnectionType_USB() { storeStartConnectionType("0"); }
void SelectConnectionViewController::threadFunc_Update_StartConnectionType_WifiAP() { storeStartConnectionType("1"); }
void SelectConnectionViewController::threadFunc_Update_StartConnectionType_WifiSTA() { storeStartConnectionType("2"); }

// Starts the store and posts the event without waiting for the thread, so an observer must not
// count on the setting being written already. The two other click handlers follow the same
// pattern.
void SelectConnectionViewController::Button_ConnectionUSB_click() {
    startStoreThread("threadName_Update_StartConnectionType_USB", &threadFunc_Update_StartConnectionType_USB);
    postOnMain("event_SelectConnection_USB");
}

void SelectConnectionViewController::Button_ConnectionWiFiAP_click() {
    startStoreThread("threadName_Update_StartConnectionType_WifiAP", &threadFunc_Update_StartConnectionType_WifiAP);
    postOnMain("event_SelectConnection_WiFiAP");
}

void SelectConnectionViewController::Button_ConnectionWiFiSTA_click() {
    startStoreThread("threadName_Update_StartConnectionType_WifiSTA", &threadFunc_Update_StartConnectionType_WifiSTA);
    postOnMain("event_SelectConnection_WiFiSTA");
}

// setCentralWidget makes the window the owner of content; content_ is a plain pointer to it. As
// the window deletes itself on close, the content goes with it and pointers to either become
// invalid.
SelectConnectionWindowController::SelectConnectionWindowController(SelectConnectionViewController* content, QWidget* parent)
    : QMainWindow(parent), content_(content) {
    setCentralWidget(content);
    setWindowTitle(Localized("Select Connection"));
    setAttribute(Qt::WA_DeleteOnClose);
}

SSID_TableCellView::SSID_TableCellView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    TextField_SSID = new QLabel(this);
    TextField_SSID->setObjectName("TextField_SSID");
    // A network name may contain markup characters; as plain text, a name like <b>x</b> is shown
    // letter by letter.
    TextField_SSID->setTextFormat(Qt::PlainText);
    layout->addWidget(TextField_SSID);
}
