// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/DeviceMenu.h"

#include "app/SettingValues.h"
#include "ui_DeviceMenu.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QStandardItemModel>

#include <thread>

#include "app/SettingsStore.h"
#include "control/CameraQueue.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/DeviceType.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "devices/STALoginRecord.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

namespace {

constexpr int64_t kPowerLine50Hz = 1;
constexpr int64_t kPowerLine60Hz = 2;

void post(const std::string& name) { NotificationCenter::defaultCenter().post(name); }

// A null entry yields an empty title rather than being left out, so fillPopUp still adds a row for
// it and the row numbers stay in step with the positions in the device list.
QString titleOf(const std::shared_ptr<MyVideo2>& v) { return v ? v->strDisplayLocalizedName : QString(); }
QString titleOf(const std::shared_ptr<MyWiFiDevice2>& d) {
    return d ? QStringLiteral("%1 (%2)").arg(d->str_devname, d->str_ip_address) : QString();
}

// The panes of a layout: the high hexadecimal digit of the split mode.
int panesOfLayout(int64_t splitMode) {
    // Only the listed modes count: 0x31 gives 3, while 0x10 or 0x22 gives 0. With 0 panes
    // isShownElsewhere answers false for every pane.
    switch (splitMode) {
    case 0x20:
    case 0x21: return 2;
    case 0x30:
    case 0x31: return 3;
    case 0x40:
    case 0x41: return 4;
    default: return 0;
    }
}

}  // namespace

DeviceMenu::DeviceMenu(MenuTarget target, QWidget* parent)
    : MenuViewController(target, target.closeName(MenuWord::Device), parent), ui_(std::make_unique<Ui::DeviceMenu>()) {
    ui_->setupUi(this);
    setObjectName(target.isLiveView() ? QStringLiteral("MenuVDevViewController")
                                      : QStringLiteral("Menu%1SS_Device").arg(target.paneNumber()));
    PopUpButton_Device = ui_->PopUpButton_Device;
    Label_PowerLineFrequency = ui_->Label_PowerLineFrequency;
    RadioButton_50Hz = ui_->RadioButton_50Hz;
    RadioButton_60Hz = ui_->RadioButton_60Hz;
    // QComboBox::activated fires for a user's pick and not for setCurrentIndex, so fillPopUp and
    // the restoring of an old choice can move the selection without starting another camera
    // switch.
    connect(PopUpButton_Device, &QComboBox::activated, this, [this](int) { PopUpButton_Device_click(); });
    connect(RadioButton_50Hz, &QRadioButton::clicked, this, [this] { RadioButton_50Hz_click(); });
    connect(RadioButton_60Hz, &QRadioButton::clicked, this, [this] { RadioButton_60Hz_click(); });
}

DeviceMenu::~DeviceMenu() = default;

void DeviceMenu::viewDidLoad() {
    Label_PowerLineFrequency->setText(Localized("Power Line Frequency"));
    RadioButton_50Hz->setText(QStringLiteral("50 Hz"));
    RadioButton_60Hz->setText(QStringLiteral("60 Hz"));
    // The device type has to be set before fillPowerLine runs, because that method decides from it
    // whether the live view's radio buttons are usable. Without a selected camera the type falls
    // back to DeviceType_Supported. A pane leaves the field at 0 and is judged by its USB choice
    // instead.
    if (target().isLiveView()) {
        const auto video = gv().mySelectedVideo_LiveView();
        nDeviceType = video ? video->nDeviceType : DeviceType_Supported;
    }
    fillPopUp();
    fillPowerLine();
}

void DeviceMenu::viewWillAppear() {
    if (target().isLiveView()) return;
    // The split screen has switched the pane: the menu goes away.
    observeWithoutWaiting(target().deviceWindowClosedName(), [this] { closeWindow(); });
}

void DeviceMenu::fillPopUp() {
    const MenuTarget& t = target();
    QComboBox* popup = PopUpButton_Device;
    popup->clear();
    // This extra row shifts a pane's numbering: with two cameras the rows are 0, 1 and 2, and
    // choice 2 is the second camera. The live view has no such row, so its choice 0 is already the
    // first camera. Choices are stored as row numbers, so the row must not be added or dropped on
    // one side alone.
    if (!t.isLiveView()) popup->addItem(Localized("Select device"));
    if (t.isNetworkConnection()) {
        for (const auto& d : listItems(t.networkDevices())) popup->addItem(titleOf(d));
        popup->setCurrentIndex(int(t.networkChoice()));
    } else {
        for (const auto& v : listItems(t.usbDevices())) popup->addItem(titleOf(v));
        popup->setCurrentIndex(int(t.usbChoice()));
    }
    if (!t.isLiveView() && !t.offersSelectDevice()) {
        // Pane 1 keeps its item 0 but never offers it.
        if (auto* view = qobject_cast<QListView*>(popup->view())) view->setRowHidden(0, true);
        // Hiding the row removes it from the opened list only; disabling the item also keeps the
        // arrow keys and the wheel from landing on it. The row is not removed, since that would
        // move each camera one row up, away from its stored choice.
        if (auto* model = qobject_cast<QStandardItemModel*>(popup->model()))
            if (auto* item = model->item(0)) item->setEnabled(false);
    }
}

// Setting the buttons from code does not emit clicked, so showing a camera's value never sends it
// back to the camera through powerLineClicked.
void DeviceMenu::tickPowerLine(int64_t value) {
    RadioButton_50Hz->setChecked(value == kPowerLine50Hz);
    RadioButton_60Hz->setChecked(value == kPowerLine60Hz);
}

void DeviceMenu::fillPowerLine() {
    const MenuTarget& t = target();
    // The label's enabled state follows the buttons only when `label` is true, which the callers
    // pass for the live view; in a pane the label is left as it is. The lambda captures nothing
    // but `this`, so it can be copied into the callback below, which may run after this method has
    // returned.
    auto enableAll = [this](bool on, bool label) {
        RadioButton_50Hz->setEnabled(on);
        RadioButton_60Hz->setEnabled(on);
        if (label) Label_PowerLineFrequency->setEnabled(on);
    };
    if (t.isNetworkConnection()) {
        // Shown, not changed: there is no command that sets it.
        enableAll(false, t.isLiveView());
        tickPowerLine(0);
        // A pane whose choice is still the "Select device" row has no camera to ask. In the live
        // view, and in a pane that does not offer that row, choice 0 does not stop the question.
        const bool skip = t.offersSelectDevice() && t.networkChoice() == 0;
        if (skip) return;
        if (auto com = t.com()) {
            // Only the camera's own answer is shown; no answer ticks neither.
            CameraQueue::of(t.paneNumber()).ask(this, [this, com] {
                // The question runs on the camera's queue, so a slow camera does not hold up the
                // window. Widgets are touched only in the lambda it returns, which gets the answer
                // by value.
                const auto value = com->GetPowerLineFrequency();
                return [this, value] {
                    if (value) tickPowerLine(*value);
                };
            });
        }
        return;
    }
    // A true result means the controls are still being read and the callback comes later; the
    // block after the call then keeps the buttons disabled until it does. The callback fetches the
    // controller itself, so it uses the one the target has at that moment.
    const bool waits = whenUsbControlsRead([this, enableAll] {
        const MenuTarget& t = target();
        const auto uvc = t.uvc();
        bool usable = uvc && uvc->powerLineSupported();
        if (t.isLiveView())
            usable = usable && (nDeviceType == DeviceType_Supported || nDeviceType == DeviceType_Other);
        else
            usable = usable && t.usbChoice() != 0;
        // `usable` implies a controller, so the powerLine() call on the next line cannot meet a
        // null pointer. Keep the `uvc &&` test first if the conditions are rearranged.
        enableAll(usable, t.isLiveView());
        tickPowerLine(usable ? uvc->powerLine() : 0);
    });
    if (waits) {
        enableAll(false, t.isLiveView());
        tickPowerLine(0);
    }
}

void DeviceMenu::RadioButton_50Hz_click() { powerLineClicked(RadioButton_50Hz, RadioButton_60Hz, kPowerLine50Hz); }
void DeviceMenu::RadioButton_60Hz_click() { powerLineClicked(RadioButton_60Hz, RadioButton_50Hz, kPowerLine60Hz); }

void DeviceMenu::powerLineClicked(QRadioButton* clicked, QRadioButton* other, int64_t value) {
    // A click that leaves the button unticked chooses nothing and is dropped before any command is
    // sent.
    if (!clicked->isChecked()) return;
    if (!target().isLiveView() && target().isNetworkConnection()) return;
    other->setChecked(false);
    const MenuTarget& t = target();
    const auto uvc = t.uvc();
    if (!uvc) return;
    // The choice waits for the camera's answer; it shows what the camera took.
    RadioButton_50Hz->setEnabled(false);
    RadioButton_60Hz->setEnabled(false);
    CameraQueue::of(t.paneNumber()).ask(this, [this, uvc, value] {
        uvc->setPowerLine(value);
        // The value is read back after the write, and the tick follows the reading, not the click.
        // If 60 Hz (2) was clicked and the camera still reports 1, the tick returns to 50 Hz.
        const int64_t now = uvc->powerLine();
        return [this, now] {
            RadioButton_50Hz->setEnabled(true);
            RadioButton_60Hz->setEnabled(true);
            tickPowerLine(now);
        };
    });
}

void DeviceMenu::func_Update_PopUPButton_Device_forGlobalVarSelectedIndex() {
    PopUpButton_Device->setCurrentIndex(int(target().networkChoice()));
}

// ---- picking a camera ----------------------------------------------------------------

void DeviceMenu::PopUpButton_Device_click() {
    const int64_t s = PopUpButton_Device->currentIndex();
    // A combo box without a current item reports -1, which must not reach the pick methods as a
    // list position.
    if (s < 0) return;
    if (target().isLiveView())
        pickInLiveView(s);
    else
        pickInPane(s);
}

DeviceMenu::FormatChoice DeviceMenu::chooseFormat(const ListOf<MyVideoFormat2>& formats, int32_t defaultWidth,
                                                  int32_t defaultHeight) {
    FormatChoice candidate;
    int32_t w = 0, h = 0;
    const auto list = listItems(formats);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& f = list[i];
        if (!f) continue;
        // A format replaces the candidate if it beats it in either dimension, and both stored
        // sizes then become its own. For 640x480, 1280x720, 800x600 the candidate moves from 0 to
        // 1 and stays there, giving index 1 without a default match. If the default is 800x600,
        // the exact match at index 2 is returned instead. An empty list leaves index -1.
        if (f->width > w || f->height > h) {
            candidate.index = int64_t(i);
            w = f->width;
            h = f->height;
        }
        if (f->width == defaultWidth && f->height == defaultHeight) return FormatChoice{int64_t(i), true};
    }
    return candidate;
}

void DeviceMenu::pickInLiveView(int64_t s) {
    auto& g = gv();
    const MenuTarget& t = target();
    const bool network = t.isNetworkConnection();
    const int64_t c = network ? t.networkChoice() : t.usbChoice();
    // The old choice is kept before the new one overwrites it, because startLoginThread hands it
    // to the login thread. Going from row 1 to row 2 and cancelling the login leads back to row 1.
    nOriginalSelectedDeviceIndex = c;
    if (s == c) {
        g.setIsMENULiveView_DeviceChanged(false);
        return;
    }
    g.setIsMENULiveView_DeviceChanged(true);
    if (network) {
        // Index and device are replaced in one update, so they name the same camera. This comes
        // before the login thread starts, since that thread takes its camera from the target's
        // current choice.
        g.updateLiveViewSources([&](LiveViewSources& src) {
            src.wifi.deviceIndex = s;
            src.wifi.device = listAt(src.wifi.devices, s);
        });
        // In access-point mode the switch is announced at once. Otherwise the login thread posts
        // the same notification when it ends, so posting it here as well would switch the camera
        // before the login.
        if (g.nConnectionType() == ConnectionType_WiFiAP)
            post(t.deviceChangeName());
        else
            startLoginThread();
        return;
    }
    const auto row = listAt(t.usbDevices(), s);
    if (!row) return;
    const auto formats = FindMyDevice2::sharedInstance()->findDeviceFormats(row->device);
    const FormatChoice choice = chooseFormat(formats, row->nDefaultResolutionWidth, row->nDefaultResolutionHeight);
    // The camera, its formats and the chosen one change together; a camera
    // without a usable format has none chosen, never the previous camera's.
    g.updateLiveViewSources([&](LiveViewSources& src) {
        src.video.deviceIndex = s;
        src.video.device = row;
        src.video.formats = formats;
        src.video.formatIndex = choice.index;
        src.video.format = listAt(formats, choice.index);
        const auto& pip = src.pip.device;
        // With a default-size match, the pip entry follows if it has the same device index as the
        // new camera. Without one, both must be Apple cameras with the same video name. If neither
        // holds, the pip format stays untouched.
        const bool pipFollows =
            choice.matchedDefault
                ? src.pip.deviceIndex == src.video.deviceIndex
                : (pip && pip->strLocalizedName_Video == row->strLocalizedName_Video &&
                   row->nDeviceType == DeviceType_AppleCamera && pip->nDeviceType == DeviceType_AppleCamera);
        if (pipFollows) {
            src.pip.formatIndex = choice.index;
            src.pip.format = listAt(src.pip.formats, choice.index);
        }
    });
    // Posted on the main thread: the camera has switched before the microphone is told to.
    post(t.deviceChangeName());
    if (row->isInclude_Audio) {
        g.setIndexOfSelectedAudio(row->indexOfDetectAudioDevices);
        post("event_Update_MicrophoneDevice");
    }
}

void DeviceMenu::pickInPane(int64_t s) {
    auto& g = gv();
    const MenuTarget& t = target();
    const bool network = t.isNetworkConnection();
    const int64_t c = network ? t.networkChoice() : t.usbChoice();
    nOriginalSelectedDeviceIndex = c;
    if (s == c) return;
    if (s == 0 && !t.offersSelectDevice()) return;
    if (!network) {
        t.setUsbChoice(s);
        post(t.deviceChangeName());
        return;
    }
    // The new choice must be stored before the login thread starts: isShownElsewhere reads it as
    // the pane's own choice, and threadFunc_STALogin fetches the camera by it. Row 0 selects no
    // camera, so it is announced without a login.
    t.setNetworkChoice(s);
    if (g.nConnectionType() == ConnectionType_WiFiAP || s == 0)
        post(t.deviceChangeName());
    else
        startLoginThread();
}

// ---- station-mode login ------------------------------------------------------------------

bool DeviceMenu::isShownElsewhere(int pane, int64_t splitMode) {
    const int panes = panesOfLayout(splitMode);
    if (pane < 1 || pane > panes) return false;
    // The comparison is by choice number, and the pane itself is skipped because it would always
    // match. With choices 2, 1, 2 in a three-pane layout, panes 1 and 3 each count as shown
    // elsewhere and pane 2 does not.
    const int64_t mine = MenuTarget::pane(pane).networkChoice();
    for (int k = 1; k <= panes; ++k)
        if (k != pane && MenuTarget::pane(k).networkChoice() == mine) return true;
    return false;
}

bool DeviceMenu::paneLoginNeedsSheet(const LoginFacts& f) {
    // With auto connection on, any one of the three facts spares the user the sheet. With it off,
    // a remembered login or a factory account is not enough, and only a camera already shown in
    // another pane goes without it.
    if (f.autoConnect) return !(f.recordMatches || f.shownElsewhere || f.factoryAccount);
    return !f.shownElsewhere;
}

DeviceMenu::LoginFacts DeviceMenu::paneLoginFacts(int pane, const std::shared_ptr<MyWiFiDevice2>& camera) {
    auto& g = gv();
    LoginFacts f;
    f.autoConnect = setting::autoConnectsWifi();
    f.shownElsewhere = isShownElsewhere(pane, g.nSplitMode());
    const auto store = g.plistSettingsData();
    const QString name = camera ? camera->str_devname : QString();
    const STALoginRecord::Found found = camera ? STALoginRecord::find(store.get(), name) : STALoginRecord::Found{};
    // A record whose password the keyring does not hold counts as none.
    if (found.found && found.hasPassword) {
        f.recordMatches = STALoginRecord::matches(camera, found.name, found.password);
    } else if (camera) {
        const QString factory = STALoginRecord::defaultPassword(store.get());
        // Without a configured factory password the factory account matches nothing.
        f.factoryAccount = !factory.isEmpty() && camera->str_acctnam == STALoginRecord::defaultUserName() &&
                           camera->str_acctpwd == factory;
    }
    return f;
}

void DeviceMenu::startLoginThread() {
    // The menu can be closed while the login is still running, so the thread gets a QPointer,
    // which turns null with the menu, and its own copies of the target and the old choice.
    QPointer<DeviceMenu> self(this);
    const MenuTarget t = target();
    const int64_t original = nOriginalSelectedDeviceIndex;
    startNamedThread(t.loginThreadName(), [self, t, original] { threadFunc_STALogin(self, t, original); });
}

namespace {

// Opens the member's login sheet over the picture's window; false when no
// sheet could be opened. A sheet that goes away without Login or Cancel
// counts as cancelled, so the waiting thread always ends.
bool func_Start_STA_Login_Process(const MenuTarget& t, QWidget* fallbackSender) {
    QWidget* sender = t.anchor() ? t.anchor() : fallbackSender;
    QWidget* sheet = Storyboard::performSegue(t.loginSegue(), sender);
    if (!sheet) return false;
    auto cancelUnanswered = [] {
        auto& g = gv();
        // This runs both when the dialog finishes and when the sheet is destroyed, so an answer
        // already given must not be overwritten. The result is set before the done flag because
        // the waiting thread reads the result as soon as it sees the flag.
        if (g.isSTALoginDone()) return;
        g.setIsSTALoginOK(false);
        g.setIsSTALoginDone(true);
    };
    if (auto* dialog = qobject_cast<QDialog*>(sheet)) QObject::connect(dialog, &QDialog::finished, cancelUnanswered);
    QObject::connect(sheet, &QObject::destroyed, cancelUnanswered);
    return true;
}

}  // namespace

void threadFunc_STALogin(QPointer<DeviceMenu> menu, MenuTarget t, int64_t originalChoice) {
    auto& g = gv();
    const auto camera = t.networkDevice();
    bool needsSheet = true;
    if (t.isLiveView()) {
        // The done flag is cleared before the sheet can open. A flag left true by an earlier login
        // would end the wait below at once and use that login's result.
        g.setIsSTALoginDone(false);
        g.setStringOfDisplayDeviceName(camera ? camera->str_devname : QString());
    } else {
        const DeviceMenu::LoginFacts facts = DeviceMenu::paneLoginFacts(t.paneNumber(), camera);
        g.setStringOfDisplayDeviceName(camera ? camera->str_devname : QString());
        g.setNSSNum_MenuDevice_STALogin(t.paneNumber());
        g.setIsSTALoginDone(false);
        needsSheet = DeviceMenu::paneLoginNeedsSheet(facts);
    }
    if (needsSheet) {
        bool opened = false;
        // The call has to block until the lambda has run, since the lambda writes the local
        // `opened` through a reference and the next line reads it. The menu pointer is also looked
        // up inside the lambda, on the thread that owns the widgets.
        runOnMainThread([&] { opened = func_Start_STA_Login_Process(t, menu.data()); }, true);
        // Without a sheet nobody would set the done flag and the loop below would never end, so
        // this case is recorded as a refused login.
        if (!opened) {
            g.setIsSTALoginOK(false);
            g.setIsSTALoginDone(true);
        }
        while (!g.isSTALoginDone()) std::this_thread::sleep_for(t.loginPollInterval());
        if (!g.isSTALoginOK()) {
            if (t.isLiveView())
                g.updateLiveViewSources([&](LiveViewSources& src) {
                    src.wifi.deviceIndex = originalChoice;
                    src.wifi.device = listAt(src.wifi.devices, originalChoice);
                });
            else
                t.setNetworkChoice(originalChoice);
            runOnMainThread(
                [menu] {
                    // The stored choice is already back at this point, so the pop-up only has to
                    // copy it. The null test is made on the main thread, where the menu cannot
                    // disappear between test and call.
                    if (menu) menu->func_Update_PopUPButton_Device_forGlobalVarSelectedIndex();
                },
                true);
        }
    }
    // Also after a failed login: the picture goes back to the camera it showed.
    NotificationCenter::defaultCenter().post(t.deviceChangeName());
}
