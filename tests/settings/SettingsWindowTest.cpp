// SPDX-License-Identifier: GPL-3.0-or-later
// The two settings windows: their tabs, the Close and Default buttons, and
// the reset of every group through the tabs.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "app/SettingLeaves.h"
#include "platform/Storyboard.h"
#include "settings/AboutSettingTab.h"
#include "settings/GeneralSettingTab.h"
#include "settings/SettingsWindow.h"
#include "settings/SnapshotSettingTab.h"
#include "settings/StopMotionSettingTab.h"
#include "settings/SettingsTestSupport.h"

namespace {

// Reads the labels from left to right, so one comparison checks the wording, order and number of
// the tabs.
QStringList tabLabels(const SettingsViewController& w) {
    QStringList out;
    for (int i = 0; i < w.TabView_Settings->count(); ++i) out << w.TabView_Settings->tabText(i);
    return out;
}

using SettingsWindows = SettingsFixture;

}  // namespace

// Builds the window with the support flag off and then on. The extra tab goes in before Export
// Log, which moves About from position 5 to 6, so the test takes that position from the case.
TEST_F(SettingsWindows, TabsAndCloseButtonFollowTheStopMotionSupport) {
    struct Case {
        bool stopMotion;
        QStringList labels;
        int about;
    };
    const Case cases[] = {
        {false, {"General", "PIP", "Snapshot", "Recording", "Export Log", "About"}, 5},
        {true, {"General", "PIP", "Snapshot", "Recording", "Stop Motion", "Export Log", "About"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopMotion);
        // Set before the window loads, so that its tabs are built for this case. SetUp puts the
        // flag back to false for the next test.
        gv().setIsBrandSupportStopMotion(c.stopMotion);
        SettingsViewController w;
        w.viewDidLoad();
        EXPECT_EQ(tabLabels(w), c.labels);
        EXPECT_EQ(w.size(), QSize(800, 600));
        EXPECT_EQ(w.aboutPosition(), c.about);
        EXPECT_EQ(w.TabView_Settings->currentIndex(), 0);
        EXPECT_EQ(bool(w.tabStopMotionItem), c.stopMotion);
        // The button ends 10 pixels short of the right edge of the 800 wide window: one that is 80
        // wide sits at x = 710.
        const int right = 800 - 10 - w.Button_Close->width();
        EXPECT_EQ(w.Button_Close->x(), right);
        EXPECT_FALSE(w.Button_Default->isHidden());
        // On About the Default button goes away and Close moves to the middle. A button 81 wide
        // gives (800 - 81) * 0.5 = 359.5, which the cast cuts to 359.
        w.TabView_Settings->setCurrentIndex(c.about);
        EXPECT_EQ(w.indexOfSelectedTabView, c.about);
        EXPECT_EQ(w.Button_Close->x(), int((800 - w.Button_Close->width()) * 0.5));
        EXPECT_TRUE(w.Button_Default->isHidden());
        // Going back one tab, to Export Log, shows that the move and the hiding are undone and do
        // not stay after a visit to About.
        w.TabView_Settings->setCurrentIndex(c.about - 1);
        EXPECT_EQ(w.Button_Close->x(), right);
        EXPECT_FALSE(w.Button_Default->isHidden());
    }
}

// Unlike the camera window, this one keeps both buttons in place on About, which is position 4
// here. The button's place is read before the switch and compared after it.
TEST_F(SettingsWindows, TheWhiteboardWindowHasFiveTabsAndLeavesItsButtonsWhereTheyAre) {
    WBSettingsViewController w;
    w.viewDidLoad();
    EXPECT_EQ(tabLabels(w), (QStringList{"General", "Snapshot", "Recording", "Export Log", "About"}));
    EXPECT_EQ(w.size(), QSize(546, 600));
    const QPoint close = w.Button_Close->pos();
    w.TabView_Settings->setCurrentIndex(4);
    EXPECT_EQ(w.Button_Close->pos(), close);
    EXPECT_FALSE(w.Button_Default->isHidden());
    EXPECT_EQ(w.Button_Default->text(), "Default");
    EXPECT_EQ(w.Button_Close->text(), "Close");
}

TEST_F(SettingsWindows, DefaultPostsTheGroupResetsInOrderAndEachGroupIsWrittenOnce) {
    // The stop-motion name is expected although SetUp turned that support off: the window posts it
    // whether or not a tab is there to answer.
    const std::vector<std::string> camera = {"event_SetGeneralSettingsToDefault",   "event_SetPIPSettingsToDefault",
                                             "event_SetSnapshotSettingsToDefault",  "event_SetRecordingSettingsToDefault",
                                             "event_SetStopMotionSettingsToDefault", "event_SetExportLogSettingsToDefault"};
    const std::vector<std::string> whiteboard = {"event_SetGeneralSettingsToDefault", "event_SetSnapshotSettingsToDefault",
                                                 "event_SetRecordingSettingsToDefault",
                                                 "event_SetExportLogSettingsToDefault"};
    for (bool wb : {false, true}) {
        SCOPED_TRACE(wb);
        // Held through the base class so both windows run the same checks, and freed at the end of
        // each pass before the next window is built.
        std::unique_ptr<SettingsViewController> w(wb ? new WBSettingsViewController : new SettingsViewController);
        w->viewDidLoad();
        // Listens for the camera names in both passes. The whiteboard names are a subset, so a
        // stray PIP or stop-motion post from the whiteboard window would be recorded and fail the
        // comparison.
        PostRecorder rec(camera);
        // Taken after loading, so the difference counts the writes of the click alone.
        const int before = saves();
        w->Button_Default->click();
        EXPECT_EQ(rec.posted, wb ? whiteboard : camera);
        // One write per group that has a tab in this window (no stop-motion tab here).
        EXPECT_EQ(saves() - before, wb ? 4 : 5);
    }
}

// Changes three settings through their controls, checks that they reached the disk, then resets
// and compares disk, memory and controls with the defaults.
TEST_F(SettingsWindows, AResetPutsEveryLeafOfTheWindowBackOnDiskAndInTheControls) {
    // With the support on, the stop-motion group has a tab too, so its settings can be changed and
    // reset here.
    gv().setIsBrandSupportStopMotion(true);
    SettingsViewController w;
    w.viewDidLoad();
    // Change one setting of every group through its control.
    auto* general = static_cast<GeneralSettingViewController*>(w.tabGeneralItem);
    general->CheckBox_ShowTooltip->click();
    auto* snapshot = static_cast<SnapshotSettingViewController*>(w.tabSnapshotItem);
    // Selecting the old prefix makes the typed text replace it instead of being added to it.
    snapshot->TextField_Prefix->selectAll();
    QTest::keyClicks(snapshot->TextField_Prefix, "Pic");
    auto* stop = static_cast<StopMotionSettingViewController*>(w.tabStopMotionItem);
    stop->PopUpButton_OutputFormat->setCurrentIndex(0);
    // A combo box does not emit activated when its index is set from code, so the test emits it as
    // a user's choice would.
    emit stop->PopUpButton_OutputFormat->activated(0);
    // Without these three checks the test could pass with controls that never stored anything,
    // since the defaults would still be in place.
    EXPECT_EQ(current({"Settings", "General", "ShowTooltip"}), "0");
    EXPECT_EQ(current({"Settings", "Snapshot", "FileNameSettings", "Prefix"}), "Pic");
    EXPECT_EQ(current({"Settings", "StopMotion", "OutputFormat"}), "0");

    w.Button_Default->click();
    // Each leaf carries its key path and pointers to the getters of its current and default value,
    // which are called on the one global object.
    for (const SettingLeaf& leaf : settingLeaves()) {
        SCOPED_TRACE(leaf.keyPath.join('/').toStdString());
        EXPECT_EQ(current(leaf.keyPath), (gv().*leaf.defaultValue)());
        EXPECT_EQ((gv().*leaf.current)(), (gv().*leaf.defaultValue)());
    }
    EXPECT_TRUE(general->CheckBox_ShowTooltip->isChecked());
    EXPECT_EQ(snapshot->TextField_Prefix->text(), "Snapshot_");
    EXPECT_EQ(stop->PopUpButton_OutputFormat->currentIndex(), 1);
}

// Opens and closes a whiteboard window, then resets from a camera window. The tabs of the closed
// window must have stopped observing by then.
TEST_F(SettingsWindows, AResetAfterTheOtherWindowClosedReachesOnlyLiveTabs) {
    {
        // Created with new because the attribute below makes the window delete itself on closing.
        auto* w = new WBSettingsViewController;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->viewDidLoad();
        w->show();
        w->Button_Close->click();
        // Deletion on close is deferred to the event loop, so events must run before the window
        // and its tabs are gone.
        pumpFor(10);
    }
    SettingsViewController other;
    other.viewDidLoad();
    // Moves the value off its default, so that the "1" below can come from the reset alone.
    gv().setStrSettings_General_ShowTooltip_Current("0");
    other.Button_Default->click();  // a closed window's tabs would be called here
    EXPECT_EQ(gv().strSettings_General_ShowTooltip_Current(), "1");
    // The one observer is the open window's tab; 2 would mean that the closed window's tab is
    // still registered.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount("event_SetGeneralSettingsToDefault"), 1u);
}

TEST_F(SettingsWindows, StoredTextsLoadAsTheirLeadingNumber) {
    struct Case {
        const char* stored;
        bool on;
        int row;
    };
    // A box is on for the number 1 alone, while a list takes the number as its row: "01" counts as
    // 1, "x" and the empty text as 0, and "2" leaves the box off but selects row 2.
    const Case cases[] = {{"1", true, 1}, {"01", true, 1}, {"x", false, 0}, {"", false, 0}, {"2", false, 2}, {"7", false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Stored before the two tabs are created below, because they read the settings while being
        // constructed.
        gv().setStrSettings_General_ShowTooltip_Current(c.stored);
        gv().setStrSettings_Snapshot_Annotations_Current(c.stored);
        gv().setStrSettings_Snapshot_Quality_Current(c.stored);
        GeneralSettingViewController general;
        SnapshotSettingViewController snapshot;
        EXPECT_EQ(general.CheckBox_ShowTooltip->isChecked(), c.on);
        EXPECT_EQ(snapshot.RadioButton_CaptureWithAnnotations->isChecked(), c.on);
        EXPECT_EQ(snapshot.RadioButton_CaptureWithoutAnnotations->isChecked(), !c.on);
        // A stored row outside the list selects none.
        EXPECT_EQ(snapshot.PopUpButton_Quality->currentIndex(), c.row);
        // Loading does not tidy the text: "01" is still "01", although the box reads it as 1.
        EXPECT_EQ(gv().strGeneralSetting_ShowTooltip(), c.stored);
    }
}

TEST_F(SettingsWindows, AboutShowsTheVersionLineAndEmptyDeviceFields) {
    EXPECT_EQ(AboutSettingViewController::versionLine("1.0", "27"), "V1.0 (27)");
    AboutSettingViewController about;
    EXPECT_EQ(about.Label_AppName->text(), "Overhead");
    // The build number between the brackets is left open; the start and the end of the line are
    // fixed.
    EXPECT_TRUE(about.Label_AppVersion->text().startsWith("V1.0 ("));
    EXPECT_TRUE(about.Label_AppVersion->text().endsWith(")"));
    // Stops the test here if the count differs, since the lines below read entries 0 and 5.
    ASSERT_EQ(about.deviceLines.size(), 6u);
    EXPECT_EQ(about.deviceLines[0].caption->text(), "Device Name : ");
    EXPECT_EQ(about.deviceLines[5].caption->text(), "Power Line Frequency : ");
    for (const auto& line : about.deviceLines) EXPECT_TRUE(line.field->text().isEmpty());
    WBAboutSettingViewController wb;
    EXPECT_TRUE(wb.deviceLines.empty());
}

TEST_F(SettingsWindows, TheSettingsButtonsSegueOpensTheWindowAsASheet) {
    ASSERT_TRUE(Storyboard::hasSegue("Settings_Segue"));
    ASSERT_TRUE(Storyboard::hasSegue("WBSettings_Segue"));
    QWidget owner;
    owner.show();
    // The cast gives null if the segue made another kind of window, and the assertion after it
    // stops the test before the pointer is used.
    auto* w = qobject_cast<SettingsViewController*>(Storyboard::performSegue("Settings_Segue", &owner));
    ASSERT_TRUE(w);
    // Six tabs, because SetUp turned the stop-motion support off.
    EXPECT_EQ(w->TabView_Settings->count(), 6);
    EXPECT_TRUE(w->isVisible());
    w->close();
    // Lets the work deferred by closing run while the owner still exists.
    pumpFor(10);
}
