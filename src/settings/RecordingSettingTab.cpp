// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/RecordingSettingTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"

namespace {
// Drives the microphone part of the recording settings: a checkbox that is stored as a settings
// row, and a pop-up whose choice goes into GlobalVar as an index. The constructor builds both,
// loads the rows, then fills the pop-up and decides what is enabled. After that a tick arrives
// through rowStored, a pop-up choice through myPopUpButton_Microphone, and a reset through
// updateUI_SetRecordingSettingsToDefault. Mode and connection are kept in members that the list,
// the enabling and the no-sound label read; in the camera form a reset takes them afresh.
constexpr int32_t kLiveView = 0, kSplitScreen = 1, kWhiteboard = 2;
constexpr int64_t kUSB = 0;

QString cameraRowTitle(const MyWiFiDevice2& cam) { return QStringLiteral("%1 (%2)").arg(cam.str_devname, cam.str_ip_address); }
}  // namespace

RecordingSettingViewController::RecordingSettingViewController(SettingsForm form, QWidget* parent)
    : FileSettingsTab(QStringLiteral("Recording"), "Video Quality", form, parent) {
    setObjectName(isWhiteboardForm() ? "WBRecordSettingViewController" : "RecordingSettingViewController");
    auto& g = gv();
    // Both are set before the pop-up is filled below, because fillMicrophones and
    // cameraWithoutSound choose their branch by these members.
    mainMode_ = g.nMainMode();
    connectionType_ = g.nConnectionType();
    addFileRows(QStringLiteral("VideoQuality"), [this] {
        auto* mic = new QFormLayout;
        CheckBox_EnableMicrophone = new QCheckBox(text("Enable Microphone"), middle());
        CheckBox_EnableMicrophone->setObjectName("CheckBox_EnableMicrophone");
        PopUpButton_Microphone = new QComboBox(middle());
        PopUpButton_Microphone->setObjectName("PopUpButton_Microphone");
        mic->addRow(CheckBox_EnableMicrophone, PopUpButton_Microphone);
        Label_CameraWithoutSound = new QLabel(text("Camera Without Sound"), middle());
        Label_CameraWithoutSound->setObjectName("Label_CameraWithoutSound");
        Label_CameraWithoutSound->setWordWrap(true);
        mic->addRow(Label_CameraWithoutSound);
        // The cast is unchecked, so middle() must already carry a box layout when this callback
        // runs.
        static_cast<QBoxLayout*>(middle()->layout())->addLayout(mic);
        addCheckBox({"Settings", "Recording", "EnableMic"}, CheckBox_EnableMicrophone);
    });
    loadRows();
    // This call also sets wbMicrophones_, so it has to come before the whiteboard branch below
    // reads that count.
    const int selected = fillMicrophones();
    {
        const QSignalBlocker block(PopUpButton_Microphone);
        PopUpButton_Microphone->setCurrentIndex(selected);
    }
    const bool on = switchOn();
    if (isWhiteboardForm()) {
        if (mainMode_ == kWhiteboard) {
            // With no microphone the box shows unticked and disabled even if the stored switch is
            // on. The stored value stays as it was, because storing hangs on a click and not on
            // setChecked. With two microphones and the switch off, the box can be ticked but the
            // pop-up stays disabled.
            const bool any = wbMicrophones_ > 0;
            const QSignalBlocker block(CheckBox_EnableMicrophone);
            CheckBox_EnableMicrophone->setChecked(any && on);
            CheckBox_EnableMicrophone->setEnabled(any);
            PopUpButton_Microphone->setEnabled(any && on);
        }
    } else if (mainMode_ == kLiveView || mainMode_ == kSplitScreen) {
        PopUpButton_Microphone->setEnabled(on);
    }
    Label_CameraWithoutSound->setVisible(cameraWithoutSound());
    // activated comes from a user's choice and not from setCurrentIndex, so selections made by
    // this class post no microphone change.
    connect(PopUpButton_Microphone, qOverload<int>(&QComboBox::activated), this, [this](int) { myPopUpButton_Microphone(); });
}

bool RecordingSettingViewController::cameraWithoutSound() const {
    if (isWhiteboardForm() || connectionType_ == kUSB) return false;
    auto& g = gv();
    if (mainMode_ == kLiveView) return g.isCameraWithoutSound_LiveView();
    if (mainMode_ == kSplitScreen) return g.isSSCameraWithoutSound();
    return false;
}

bool RecordingSettingViewController::switchOn() const {
    return switchIsOn(gv().strRecordingSetting_EnableMicrophone());
}

// Rebuilds the list from nothing and only returns the row; the callers select it. A form and mode
// with no list of their own leave the pop-up empty and give -1.
int RecordingSettingViewController::fillMicrophones() {
    auto& g = gv();
    const QSignalBlocker block(PopUpButton_Microphone);
    PopUpButton_Microphone->clear();
    // Counts the rows at the moment it is called, so each branch adds its items first. With 3
    // rows, 2 stays 2, while 3 or a negative index becomes -1.
    const auto selectIn = [this](long long i) { return i >= 0 && i < PopUpButton_Microphone->count() ? int(i) : -1; };
    if (isWhiteboardForm()) {
        if (mainMode_ != kWhiteboard) return -1;
        const auto mics = listItems(g.arrayWBAudioDevices());
        wbMicrophones_ = int(mics.size());
        for (size_t i = 0; i < mics.size(); ++i)
            PopUpButton_Microphone->addItem(QStringLiteral("%1: %2").arg(qlonglong(i)).arg(mics[i]->strLocalizedName));
        return selectIn(g.indexOfSelectedWBAudio());
    }
    if (mainMode_ == kLiveView && connectionType_ == kUSB) {
        for (const auto& m : listItems(g.arrayAudio_LiveView())) PopUpButton_Microphone->addItem(m->strDisplayLocalizedName);
        return selectIn(g.indexOfSelectedAudio());
    }
    if (mainMode_ == kLiveView) {
        // A network camera's own sound: its first camera alone.
        if (auto cam = listAt(g.arrayWiFiDev_LiveView(), 0)) PopUpButton_Microphone->addItem(cameraRowTitle(*cam));
        // Gives row 0 if a camera was added above, and -1 if the list had none.
        return selectIn(0);
    }
    if (mainMode_ == kSplitScreen && connectionType_ == kUSB) {
        for (const auto& m : listItems(g.arraySSAudioDevices())) PopUpButton_Microphone->addItem(m->strDisplayLocalizedName);
        return selectIn(g.indexOfSelectedSSAudio());
    }
    if (mainMode_ == kSplitScreen) {
        for (const auto& cam : listItems(g.arraySSWiFiDevices())) PopUpButton_Microphone->addItem(cameraRowTitle(*cam));
        // A stored 2 selects row 1; a stored 0 becomes -1 and selects nothing.
        return selectIn(g.indexOfSelectedSSWiFiDevice1() - 1);  // pane 1's camera, 1-based
    }
    return -1;
}

// Looks at the device lists at the time of the tick, not at the rows the pop-up was filled with. A
// network connection needs no count, as the camera itself is the sound source.
bool RecordingSettingViewController::popUpEnabledWhenTicked() const {
    auto& g = gv();
    if (isWhiteboardForm()) return listCount(g.arrayWBAudioDevices()) > 0;
    if (connectionType_ != kUSB) return true;
    if (mainMode_ == kLiveView) return listCount(FindMyDevice2::sharedInstance()->arrayDetectAudioDevices()) > 0;
    if (mainMode_ == kSplitScreen) return listCount(g.arraySSAudioDevices()) > 0;
    return PopUpButton_Microphone->isEnabled();  // unchanged
}

// Runs after a row was stored; rows other than the microphone switch leave the pop-up alone.
// Unticking disables it whatever devices exist.
void RecordingSettingViewController::rowStored(const Row& row) {
    if (row.checkBox != CheckBox_EnableMicrophone) return;
    PopUpButton_Microphone->setEnabled(CheckBox_EnableMicrophone->isChecked() && popUpEnabledWhenTicked());
}

void RecordingSettingViewController::myPopUpButton_Microphone() {
    auto& g = gv();
    const int64_t row = PopUpButton_Microphone->currentIndex();
    if (isWhiteboardForm())
        g.setIndexOfSelectedWBAudio(row);
    else if (g.nMainMode() == kLiveView)
        g.setIndexOfSelectedAudio(row);
    else if (g.nMainMode() == kSplitScreen)
        g.setIndexOfSelectedSSAudio(row);
    // Posted after the index is set, so an observer that reads the index finds the new row.
    NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
}

void RecordingSettingViewController::updateUI_SetRecordingSettingsToDefault() {
    // Called by its qualified name because this class's refreshAfterReset leads back here; the
    // plain virtual call would recurse without end.
    SettingsTab::refreshAfterReset();
    PopUpButton_Microphone->setEnabled(switchOn());
    if (!isWhiteboardForm()) {
        // The mode or connection may have changed since the tab was built, so both are read again
        // before the list and the label are worked out from them.
        mainMode_ = gv().nMainMode();
        connectionType_ = gv().nConnectionType();
        // The row the tab would select when opened now, never one the pop-up does not have.
        const int selected = fillMicrophones();
        const QSignalBlocker block(PopUpButton_Microphone);
        PopUpButton_Microphone->setCurrentIndex(selected);
        Label_CameraWithoutSound->setVisible(cameraWithoutSound());
    }
}
