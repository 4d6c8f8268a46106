// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsWindow.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/GlobalVar.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "settings/AboutSettingTab.h"
#include "settings/ExportLogTab.h"
#include "settings/GeneralSettingTab.h"
#include "settings/PIPSettingTab.h"
#include "settings/RecordingSettingTab.h"
#include "settings/SnapshotSettingTab.h"
#include "settings/StopMotionSettingTab.h"

namespace {

// Builds and runs the settings dialog for the camera and whiteboard forms and registers the
// factories that create it. A segue factory constructs the window and then calls viewDidLoad,
// which creates the tabs by identifier, so the controllers have to be registered first. The
// constructor makes the bare frame; texts, tabs and button positions come only with viewDidLoad.
// Afterwards tab changes and resizes lead to one method that places Close and shows or hides
// Default. The Default button never touches the tabs directly but posts notification names.
constexpr int kButtonBarHeight = 44;
constexpr int kCloseRightMargin = 10;
constexpr int kDefaultLeftMargin = 10;

// A row of the tab table. The identifier must equal a name given to registerController below, and
// the member pointer says which tab field of the window receives the created controller.
struct TabEntry {
    const char* label;
    const char* identifier;
    SettingsTab* SettingsViewController::*member;
};

// The live view's and split screen's tabs in building order; the stop-motion
// tab only where the camera family supports stop motion.
std::vector<TabEntry> tabTable(SettingsForm form, bool stopMotion) {
    using S = SettingsViewController;
    // The row order here fixes the tab indices, and aboutPosition repeats the resulting index of
    // About as a number, so the two change together.
    if (form == SettingsForm::Whiteboard)
        return {{"General", "WBGeneralSettingStoryboard", &S::tabGeneralItem},
                {"Snapshot", "WBSnapshotSettingStoryboard", &S::tabSnapshotItem},
                {"Recording", "WBRecordingSettingStoryboard", &S::tabRecordingItem},
                {"Export Log", "WBExportLogSettingStoryboard", &S::tabExportLogItem},
                {"About", "WBAboutSettingStoryboard", &S::tabAboutItem}};
    std::vector<TabEntry> t = {{"General", "GeneralSettingStoryboard", &S::tabGeneralItem},
                               {"PIP", "PIPSettingStoryboard", &S::tabPIPItem},
                               {"Snapshot", "SnapshotSettingStoryboard", &S::tabSnapshotItem},
                               {"Recording", "RecordingSettingStoryboard", &S::tabRecordingItem}};
    // Inserted between Recording and Export Log, which moves About from index 5 to 6.
    if (stopMotion) t.push_back({"Stop Motion", "StopMotionSettingStoryboard", &S::tabStopMotionItem});
    t.push_back({"Export Log", "ExportLogSettingStoryboard", &S::tabExportLogItem});
    t.push_back({"About", "AboutSettingStoryboard", &S::tabAboutItem});
    return t;
}

}  // namespace

// Creates the frame for either form. The buttons have no text yet, so they are neither sized nor
// placed here; viewDidLoad does that and has to be called once after construction, as a second
// call would add the tabs again.
SettingsViewController::SettingsViewController(SettingsForm form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName(form == SettingsForm::Whiteboard ? "WBSettingsViewController" : "SettingsViewController");
    setWindowTitle(Localized("Settings"));
    auto* layout = new QVBoxLayout(this);
    // Without margins the button bar is as wide as the window, which lets the placing code use the
    // window's width() for positions inside the bar.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TabView_Settings = new QTabWidget(this);
    TabView_Settings->setObjectName("TabView_Settings");
    layout->addWidget(TabView_Settings, 1);
    buttonBar_ = new QWidget(this);
    buttonBar_->setFixedHeight(kButtonBarHeight);
    layout->addWidget(buttonBar_);
    Button_Default = new QPushButton(buttonBar_);
    Button_Default->setObjectName("Button_Default");
    Button_Close = new QPushButton(buttonBar_);
    Button_Close->setObjectName("Button_Close");
    Button_Close->setDefault(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in a
    // text field would then click one of them.
    Button_Close->setAutoDefault(false);
    Button_Default->setAutoDefault(false);
    connect(Button_Default, &QPushButton::clicked, this, [this] { Button_Default_click(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { Button_Close_click(); });
    // The fixed size also sets the width that viewDidLoad reads before the window has been shown.
    setFixedSize(contentSize(form));
}

QSize SettingsViewController::contentSize(SettingsForm form) {
    return form == SettingsForm::Whiteboard ? QSize(546, 600) : QSize(800, 600);
}

// The index of the last row in tabTable: five whiteboard tabs give 4, six camera tabs give 5, and
// seven with Stop Motion give 6.
int SettingsViewController::aboutPosition() const {
    if (form_ == SettingsForm::Whiteboard) return 4;
    return gv().isBrandSupportStopMotion() ? 6 : 5;
}

void SettingsViewController::viewDidLoad() {
    // The form is tested first, so the whiteboard never asks about stop motion.
    const bool stopMotion = form_ == SettingsForm::Camera && gv().isBrandSupportStopMotion();
    if (form_ == SettingsForm::Whiteboard) {
        Button_Default->setText(Localized("Default"));
        Button_Close->setText(Localized("Close"));
    }
    for (const TabEntry& entry : tabTable(form_, stopMotion)) {
        auto* tab = qobject_cast<SettingsTab*>(Storyboard::instantiateController(entry.identifier, TabView_Settings));
        // The cast gives null for a controller that is not a SettingsTab; that row gets no page
        // and its member stays null, so users of the tab fields must allow for null.
        if (!tab) continue;
        this->*entry.member = tab;
        TabView_Settings->addTab(tab, Localized(entry.label));
    }
    if (form_ == SettingsForm::Camera) {
        Button_Default->setText(Localized("Default"));
        Button_Close->setText(Localized("Close"));
    }
    // Has to follow the texts of both forms, because the button sizes come from the captions and
    // the positions below come from the sizes.
    for (QPushButton* b : {Button_Default, Button_Close}) b->adjustSize();
    // The bar has no layout, so the buttons are placed by hand. A button 30 high sits at y = (44 -
    // 30) / 2 = 7.
    Button_Default->move(kDefaultLeftMargin, (kButtonBarHeight - Button_Default->height()) / 2);
    Button_Close->move(width() - kCloseRightMargin - Button_Close->width(), (kButtonBarHeight - Button_Close->height()) / 2);
    indexOfSelectedTabView = 0;
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged.
    if (form_ == SettingsForm::Camera)
        connect(TabView_Settings, &QTabWidget::currentChanged, this, [this](int i) { tabView_didSelectTabViewItem(i); });
    TabView_Settings->setCurrentIndex(int(indexOfSelectedTabView));
    // Index 0 is already current by now, so setCurrentIndex emits nothing and the first placement
    // needs this direct call.
    if (form_ == SettingsForm::Camera) update_Button_Close_Position();
}

void SettingsViewController::tabView_didSelectTabViewItem(int index) {
    // Stored before the update is run, since the update reads this field and not the tab widget.
    indexOfSelectedTabView = index;
    runOnMainThread([this] { update_Button_Close_Position(); }, true);
}

// Only x and visibility change; y stays as viewDidLoad set it. In a window 800 wide with a Close
// button 80 wide, x is 360 on About and 800 - 10 - 80 = 710 on the other tabs.
void SettingsViewController::update_Button_Close_Position() {
    if (form_ != SettingsForm::Camera) return;
    const int w = width();
    const int y = Button_Close->y();
    if (indexOfSelectedTabView == aboutPosition()) {
        Button_Close->move(int((w - Button_Close->width()) * 0.5), y);
        // The reset list has no name for About, so Default has nothing to act on there.
        Button_Default->hide();
    } else {
        Button_Close->move(w - kCloseRightMargin - Button_Close->width(), y);
        Button_Default->show();
    }
}

void SettingsViewController::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The null test covers a resize that comes before the button has been created.
    if (form_ == SettingsForm::Camera && Button_Close) update_Button_Close_Position();
}

// The camera list names stop motion even when that tab was not built. The names carry no form: the
// whiteboard's four are also in the camera's list.
std::vector<std::string> SettingsViewController::defaultNotificationNames(SettingsForm form) {
    if (form == SettingsForm::Whiteboard)
        return {"event_SetGeneralSettingsToDefault", "event_SetSnapshotSettingsToDefault",
                "event_SetRecordingSettingsToDefault", "event_SetExportLogSettingsToDefault"};
    return {"event_SetGeneralSettingsToDefault",   "event_SetPIPSettingsToDefault",
            "event_SetSnapshotSettingsToDefault",  "event_SetRecordingSettingsToDefault",
            "event_SetStopMotionSettingsToDefault", "event_SetExportLogSettingsToDefault"};
}

void SettingsViewController::Button_Default_click() {
    for (const std::string& name : defaultNotificationNames(form_)) NotificationCenter::defaultCenter().post(name);
}

// A window opened through a segue has WA_DeleteOnClose set, so closing also destroys it and
// pointers to it must not be used afterwards.
void SettingsViewController::Button_Close_click() { close(); }

// The static flag makes repeated calls harmless: only the first one registers anything.
void registerSettingsStoryboard() {
    static bool done = false;
    if (done) return;
    done = true;
    // The factories below return different concrete types; the explicit return type in this
    // wrapper turns each result into the QWidget pointer that registration uses.
    const auto reg = [](const char* id, auto make) {
        Storyboard::registerController(id, [make](QWidget* parent) -> QWidget* { return make(parent); });
    };
    reg("GeneralSettingStoryboard", [](QWidget* p) { return new GeneralSettingViewController(p); });
    reg("WBGeneralSettingStoryboard", [](QWidget* p) { return new WBGeneralSettingViewController(p); });
    reg("PIPSettingStoryboard", [](QWidget* p) { return new PIPSettingViewController(p); });
    reg("SnapshotSettingStoryboard", [](QWidget* p) { return new SnapshotSettingViewController(p); });
    reg("WBSnapshotSettingStoryboard", [](QWidget* p) { return new WBSnapshotSettingViewController(p); });
    reg("RecordingSettingStoryboard", [](QWidget* p) { return new RecordingSettingViewController(p); });
    reg("WBRecordingSettingStoryboard", [](QWidget* p) { return new WBRecordSettingViewController(p); });
    reg("StopMotionSettingStoryboard", [](QWidget* p) { return new StopMotionSettingViewController(p); });
    reg("ExportLogSettingStoryboard", [](QWidget* p) { return new ExportLogViewController(p); });
    reg("WBExportLogSettingStoryboard", [](QWidget* p) { return new WBExpLogSettingViewController(p); });
    reg("AboutSettingStoryboard", [](QWidget* p) { return new AboutSettingViewController(p); });
    reg("WBAboutSettingStoryboard", [](QWidget* p) { return new WBAboutSettingViewController(p); });

    // Returns a factory bound to one form, so both segues share the same opening steps.
    const auto openWindow = [](SettingsForm form) {
        return [form](QWidget* sender) -> QWidget* {
            // The sender may be a button deep inside a window, so its top-level window becomes the
            // owner; with no sender the dialog has no owner.
            QWidget* owner = sender ? sender->window() : nullptr;
            auto* w = form == SettingsForm::Whiteboard ? new WBSettingsViewController(owner)
                                                       : new SettingsViewController(owner);
            w->setAttribute(Qt::WA_DeleteOnClose);
            // Run before the window is handed back, so the caller receives it with its tabs in
            // place.
            w->viewDidLoad();
            return w;
        };
    };
    Storyboard::registerSegue("Settings_Segue", openWindow(SettingsForm::Camera), Storyboard::Presentation::Sheet);
    Storyboard::registerSegue("WBSettings_Segue", openWindow(SettingsForm::Whiteboard), Storyboard::Presentation::Sheet);
}
