// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PIPSettingTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"

namespace {
// Offers pop-ups for a PIP camera and its format, a merge choice and four corner buttons.
// viewDidLoad wires the controls, registers the merge choice and the corner as rows, and enables
// what suits the connection type and main mode. A pop-up choice goes into the global state and is
// announced by a notification; event_Update_PIPResolutionContent comes the other way and refills
// the formats. The corner buttons are redrawn from the stored position, so that value must be set
// before they are shown.
constexpr int64_t kUSB = 0;
constexpr int32_t kLiveView = 0, kSplitScreen = 1;
constexpr uint64_t kStateNormal = 0, kStateSelected = 3;
const QStringList kMergeKey = {"Settings", "PIP", "CaptureWithMerge"};
const QStringList kPositionKey = {"Settings", "PIP", "MergePosition"};

BarButton* makeCorner(const char* name, QWidget* parent) {
    auto* b = new BarButton(parent);
    b->setObjectName(name);
    b->setFixedSize(40, 30);
    return b;
}
}  // namespace

PIPSettingViewController::PIPSettingViewController(QWidget* parent)
    : SettingsTab(QStringLiteral("PIP"), SettingsForm::Camera, parent) {
    setObjectName("PIPSettingViewController");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    Label_Device = caption("Device", this);
    Label_Device->setObjectName("Label_Device");
    PopUpButton_PIP = new QComboBox(this);
    PopUpButton_PIP->setObjectName("PopUpButton_PIP");
    Label_Resolution = caption("Resolution", this);
    Label_Resolution->setObjectName("Label_Resolution");
    PopUpButton_Resolution = new QComboBox(this);
    PopUpButton_Resolution->setObjectName("PopUpButton_Resolution");
    grid->addWidget(Label_Device, 0, 0);
    grid->addWidget(PopUpButton_PIP, 0, 1);
    grid->addWidget(Label_Resolution, 1, 0);
    grid->addWidget(PopUpButton_Resolution, 1, 1);
    layout->addLayout(grid);
    RadioButton_CaptureWithoutMerge = new QRadioButton(text("No merge"), this);
    RadioButton_CaptureWithoutMerge->setObjectName("RadioButton_CaptureWithoutMerge");
    RadioButton_CaptureWithMerge = new QRadioButton(text("Merge"), this);
    RadioButton_CaptureWithMerge->setObjectName("RadioButton_CaptureWithMerge");
    layout->addWidget(RadioButton_CaptureWithoutMerge);
    layout->addWidget(RadioButton_CaptureWithMerge);
    Label_MainCamera = caption("Main Camera", this);
    Label_MainCamera->setObjectName("Label_MainCamera");
    Label_MainCamera->setAlignment(Qt::AlignCenter);
    auto* corners = new QGridLayout;
    Button_PIPPos_UpperLeft = makeCorner("Button_PIPPos_UpperLeft", this);
    Button_PIPPos_UpperRight = makeCorner("Button_PIPPos_UpperRight", this);
    Button_PIPPos_BottomLeft = makeCorner("Button_PIPPos_BottomLeft", this);
    Button_PIPPos_BottomRight = makeCorner("Button_PIPPos_BottomRight", this);
    // A three by three grid with the buttons in its outer corners and the caption in the middle
    // cell, so each button sits where its position lies around the main camera.
    corners->addWidget(Button_PIPPos_UpperLeft, 0, 0);
    corners->addWidget(Button_PIPPos_UpperRight, 0, 2);
    corners->addWidget(Label_MainCamera, 1, 1);
    corners->addWidget(Button_PIPPos_BottomLeft, 2, 0);
    corners->addWidget(Button_PIPPos_BottomRight, 2, 2);
    layout->addLayout(corners);
    layout->addStretch(1);
    // Comes last, as viewDidLoad reaches the corner buttons and pop-ups without null checks.
    viewDidLoad();
}

// Maps the stored position number to its button, clockwise from the bottom left: 1 bottom left, 2
// upper left, 3 upper right, 4 bottom right. Other numbers give null, so the loops in this class
// stay within 1 to 4.
BarButton* PIPSettingViewController::cornerButton(int position) const {
    switch (position) {
    case 1: return Button_PIPPos_BottomLeft;
    case 2: return Button_PIPPos_UpperLeft;
    case 3: return Button_PIPPos_UpperRight;
    case 4: return Button_PIPPos_BottomRight;
    default: return nullptr;
    }
}

// Reads the global value, not the radio buttons, so the setting has to be stored before this is
// asked.
bool PIPSettingViewController::isMergeOn() const { return switchIsOn(gv().strPIPSetting_CaptureWithMerge()); }

void PIPSettingViewController::setCornersEnabled(bool on) {
    for (int p = 1; p <= 4; ++p) cornerButton(p)->setEnabled(on);
}

// Changes the look alone; the stored position survives and can be shown again later.
void PIPSettingViewController::setCornersNormal() {
    for (int p = 1; p <= 4; ++p) cornerButton(p)->setButtonState(kStateNormal);
}

// Compares as text: a stored "3" selects the upper right button and returns the others to normal.
// Text that is none of "1" to "4" leaves all four normal.
void PIPSettingViewController::showStoredCorner() {
    const QString stored = gv().strPIPSetting_MergePosition();
    for (int p = 1; p <= 4; ++p)
        cornerButton(p)->setButtonState(QString::number(p) == stored ? kStateSelected : kStateNormal);
}

void PIPSettingViewController::viewDidLoad() {
    auto& g = gv();
    for (int p = 1; p <= 4; ++p) {
        BarButton* b = cornerButton(p);
        b->setCanSelected(true);
        b->setHasBorder(true);
        b->setButtonState(kStateNormal);
        // The position is captured by value, so each button reports its own number after the loop
        // has moved on.
        connect(b, &BarButton::action, this, [this, p](BarButton*) { Button_PIPPos_click(p); });
    }
    // The activated signal comes from the user's choice, not from filling or selecting in code, so
    // loading the pop-ups does not write back to the global state.
    connect(PopUpButton_PIP, qOverload<int>(&QComboBox::activated), this, [this](int) { myPopUpButton_PIP(); });
    connect(PopUpButton_Resolution, qOverload<int>(&QComboBox::activated), this,
            [this](int) { myPopUpButton_Resolution(); });

    // The merge radios and the corner store through the tab's rows; the corner's own look is this tab's.
    addRadioPair(kMergeKey, RadioButton_CaptureWithMerge, RadioButton_CaptureWithoutMerge);
    addCustom(kPositionKey);

    const int64_t type = g.nConnectionType();
    const int32_t mode = g.nMainMode();
    // True for a type 0 connection in a mode that is neither live view nor split screen. Type 0
    // with mode 2 stops early below, while type 1 with mode 2 goes on to the branch for other
    // connections.
    const bool otherMode = type == kUSB && mode != kLiveView && mode != kSplitScreen;
    NotificationCenter::defaultCenter().addObserver(this, "event_Update_PIPResolutionContent", [this](const Notification&) {
        // Widgets may be touched on the main thread only, and a notification can be posted from
        // elsewhere. The observer is added before the early return, so it also works in the other
        // modes.
        runOnMainThread([this] { update_PIPResolutionContent(); }, true);
    });
    if (otherMode) {
        observeReset();  // nothing else is loaded or changed
        return;
    }
    loadRows();
    const bool merge = isMergeOn();
    const auto emptyPopUps = [this] {
        PopUpButton_PIP->clear();
        PopUpButton_Resolution->clear();
        PopUpButton_PIP->setEnabled(false);
        PopUpButton_Resolution->setEnabled(false);
    };
    const auto disableRadios = [this] {
        RadioButton_CaptureWithMerge->setEnabled(false);
        RadioButton_CaptureWithoutMerge->setEnabled(false);
    };
    // Shows the stored corner when merge is on and greys the corners when it is off. It does not
    // enable the buttons, so a branch that wants them greyed in both cases disables them
    // afterwards.
    const auto cornersByMerge = [this, merge] {
        Label_MainCamera->setEnabled(merge);
        if (merge) {
            showStoredCorner();
        } else {
            setCornersEnabled(false);
        }
    };
    if (type != kUSB) {
        emptyPopUps();
        disableRadios();
        // Enables the corners as a side effect, so the calls that disable them must follow; in the
        // other order they would stay clickable.
        updateButton_PIPPos_Status();
        Label_MainCamera->setEnabled(false);
        setCornersEnabled(false);
    } else if (mode == kSplitScreen) {
        emptyPopUps();
        disableRadios();
        cornersByMerge();
        // The stored corner stays visible in split screen but cannot be changed, even with merge
        // on.
        setCornersEnabled(false);
    } else if (listCount(g.arrayVideo_LiveViewPIP()) > 0) {
        // Both members are set before the lists are filled, because selectRow and fillResolutions
        // use them to pick the current entry.
        nCurrentSelected_PIP = g.indexOfSelectedVideo_LiveViewPIP();
        nCurrentSelected_Resolution = g.indexOfSelectedVideoFormat_LiveViewPIP();
        PopUpButton_PIP->clear();
        for (const auto& v : listItems(g.arrayVideo_LiveViewPIP())) PopUpButton_PIP->addItem(v->strDisplayLocalizedName);
        selectRow(PopUpButton_PIP, QString::number(nCurrentSelected_PIP));
        fillResolutions();
        PopUpButton_PIP->setEnabled(true);
        PopUpButton_Resolution->setEnabled(true);
        cornersByMerge();
    } else {
        // Live view without a PIP camera: there is nothing to choose, so the tab is greyed as in
        // split screen.
        emptyPopUps();
        disableRadios();
        cornersByMerge();
        setCornersEnabled(false);
    }
}

// Rebuilds the list from the selected camera's formats, then picks nCurrentSelected_Resolution,
// which the caller must have refreshed first.
void PIPSettingViewController::fillResolutions() {
    PopUpButton_Resolution->clear();
    for (const auto& f : listItems(gv().arrayMySelectedVideoFormats_LiveViewPIP()))
        PopUpButton_Resolution->addItem(f->strDisplayDescription);
    selectRow(PopUpButton_Resolution, QString::number(nCurrentSelected_Resolution));
}

void PIPSettingViewController::myPopUpButton_PIP() {
    const int64_t i = PopUpButton_PIP->currentIndex();
    // Choosing the entry already in use also sends activated; returning here avoids announcing a
    // change that did not happen.
    if (i == nCurrentSelected_PIP) return;
    nCurrentSelected_PIP = i;
    // Stored before the notification, so that an observer reads the new index. The format list is
    // not refilled here; that happens in update_PIPResolutionContent.
    gv().setIndexOfSelectedVideo_LiveViewPIP(i);
    NotificationCenter::defaultCenter().post("event_Update_PIPSetting_Device");
}

void PIPSettingViewController::myPopUpButton_Resolution() {
    const int64_t i = PopUpButton_Resolution->currentIndex();
    // As with the camera, choosing the current format again does nothing.
    if (i == nCurrentSelected_Resolution) return;
    nCurrentSelected_Resolution = i;
    gv().setIndexOfSelectedVideoFormat_LiveViewPIP(i);
    NotificationCenter::defaultCenter().post("event_Update_PIPSetting_Resolution");
}

// Takes both indexes afresh from the global state, since the old format index may not fit the new
// list. Updating the members also keeps the next comparison in the pop-up handlers correct.
void PIPSettingViewController::update_PIPResolutionContent() {
    auto& g = gv();
    nCurrentSelected_PIP = g.indexOfSelectedVideo_LiveViewPIP();
    nCurrentSelected_Resolution = g.indexOfSelectedVideoFormat_LiveViewPIP();
    PopUpButton_Resolution->setEnabled(true);
    fillResolutions();
}

// Adapts the corners once the merge row has been stored; other rows pass through without effect.
// Turning merge off clears the highlight but not the stored position, so turning it on again
// brings the same corner back.
void PIPSettingViewController::rowStored(const Row& row) {
    if (row.leaf && row.first == RadioButton_CaptureWithMerge) {
        if (isMergeOn()) {
            Label_MainCamera->setEnabled(true);
            setCornersEnabled(true);
            showStoredCorner();
        } else {
            setCornersNormal();
            Label_MainCamera->setEnabled(false);
            setCornersEnabled(false);
        }
    }
}

// Leaves all four corners enabled, so a caller that wants them greyed must disable them after this
// call.
void PIPSettingViewController::updateButton_PIPPos_Status() {
    setCornersEnabled(true);
    showStoredCorner();
}

// Finds the tab's custom row, the one viewDidLoad adds for the position. A click on the upper
// right button, position 3, stores "3".
void PIPSettingViewController::Button_PIPPos_click(int position) {
    for (const Row& row : rows()) {
        if (row.kind != Row::Kind::Custom || !row.leaf) continue;
        // The clicked corner ends selected, whatever its own toggle did.
        gv().setStrPIPSetting_MergePosition(QString::number(position));
        // Redraws from the global value set just above; calling it earlier would highlight the
        // previous corner.
        updateButton_PIPPos_Status();
        storeRow(row, QString::number(position));
    }
}

// Shows the restored rows, then sets the corners by hand, since their look is not part of a row.
void PIPSettingViewController::updateUI_SetPIPSettingsToDefault() {
    auto& g = gv();
    for (const Row& row : rows()) showRow(row);
    const bool merge = isMergeOn();
    if (g.nConnectionType() != kUSB) {
        RadioButton_CaptureWithMerge->setEnabled(false);
        RadioButton_CaptureWithoutMerge->setEnabled(false);
        // Enables the corners while showing the stored one, so disabling has to come after it, as
        // in viewDidLoad.
        updateButton_PIPPos_Status();
        Label_MainCamera->setEnabled(false);
        setCornersEnabled(false);
    } else if (merge) {
        Label_MainCamera->setEnabled(true);
        updateButton_PIPPos_Status();
    } else {
        Label_MainCamera->setEnabled(false);
        // With merge off no corner is highlighted, the same look that rowStored gives when the
        // user turns merge off.
        setCornersNormal();
        setCornersEnabled(false);
    }
}
