// SPDX-License-Identifier: GPL-3.0-or-later
// Each settings tab against a real settings store on disk.

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

#include "app/BarButton.h"
#include "app/FindMyOutput.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/UserDefaults.h"
#include "settings/ExportLogTab.h"
#include "settings/GeneralSettingTab.h"
#include "settings/PIPSettingTab.h"
#include "settings/RecordingSettingTab.h"
#include "settings/SnapshotSettingTab.h"
#include "settings/StopMotionSettingTab.h"
#include "settings/SettingsTestSupport.h"

namespace {

using SettingsTabs = SettingsFixture;

// Qt emits activated only when a user picks a row, not when code sets the index, so the signal is
// sent by hand. It is sent even if the row is already current or the pop-up is disabled.
void choose(QComboBox* popUp, int row) {
    popUp->setCurrentIndex(row);
    emit popUp->activated(row);
}

// The display name begins with "0: " whatever the position in a list. That lets a test tell a tab
// that shows this name as it is from one that numbers the plain name itself.
std::shared_ptr<MyAudio2> microphone(const QString& name) {
    auto m = std::make_shared<MyAudio2>();
    m->strLocalizedName = name;
    m->strDisplayLocalizedName = "0: " + name;
    return m;
}

std::shared_ptr<MyWiFiDevice2> camera(const QString& name, const QString& ip, const QString& state) {
    auto c = std::make_shared<MyWiFiDevice2>();
    c->str_devname = name;
    c->str_ip_address = ip;
    c->str_camconn = state;
    return c;
}

QStringList items(const QComboBox* popUp) {
    QStringList out;
    for (int i = 0; i < popUp->count(); ++i) out << popUp->itemText(i);
    return out;
}

}  // namespace

// Each action must cause exactly one save and leave its value at its own key path. The six tabs
// live side by side during the run, so a tab that answered another one's change with a save of its
// own would raise the count to 2.
TEST_F(SettingsTabs, EveryControlStoresItsLeafOnDiskAtOnce) {
    gv().setIsBrandSupportStopMotion(true);
    // Has to come before the PIP tab is built. That tab turns its radio buttons and corners off
    // when the camera list is empty, and a click on a disabled button does nothing.
    gv().setArrayVideo_LiveViewPIP(makeList<MyVideo2>({std::make_shared<MyVideo2>()}));
    GeneralSettingViewController general;
    PIPSettingViewController pip;
    SnapshotSettingViewController snapshot;
    RecordingSettingViewController recording;
    StopMotionSettingViewController stopMotion;
    ExportLogViewController exportLog;
    struct Case {
        const char* what;
        std::function<void()> act;
        QStringList keyPath;
        QString value;
        QString mirror;
    };
    auto& g = gv();
    // The rows run in order on the same tabs. "no merge" turns the corner buttons off, so the
    // "corner" row calls the click handler directly instead of clicking the button.
    const std::vector<Case> cases = {
        {"tooltip", [&] { general.CheckBox_ShowTooltip->click(); }, {"Settings", "General", "ShowTooltip"}, "0",
         g.strSettings_General_ShowTooltip_Current()},
        {"auto connection", [&] { general.CheckBox_WifiAutoConnection->click(); },
         {"Settings", "General", "WifiAutoConnection"}, "0", {}},
        {"no merge", [&] { pip.RadioButton_CaptureWithoutMerge->click(); }, {"Settings", "PIP", "CaptureWithMerge"}, "0", {}},
        {"corner", [&] { pip.Button_PIPPos_click(2); }, {"Settings", "PIP", "MergePosition"}, "2", {}},
        {"snapshot format", [&] { choose(snapshot.PopUpButton_OutputFormat, 3); }, {"Settings", "Snapshot", "OutputFormat"}, "3", {}},
        {"snapshot quality", [&] { choose(snapshot.PopUpButton_Quality, 0); }, {"Settings", "Snapshot", "Quality"}, "0", {}},
        {"without annotations", [&] { snapshot.RadioButton_CaptureWithoutAnnotations->click(); },
         {"Settings", "Snapshot", "Annotations"}, "0", {}},
        {"snapshot naming", [&] { choose(snapshot.PopUpButton_NamedBy, 1); },
         {"Settings", "Snapshot", "FileNameSettings", "NamedBy"}, "1", {}},
        {"recording container", [&] { choose(recording.PopUpButton_OutputFormat, 0); },
         {"Settings", "Recording", "OutputFormat"}, "0", {}},
        {"recording quality", [&] { choose(recording.PopUpButton_Quality, 2); }, {"Settings", "Recording", "VideoQuality"}, "2", {}},
        {"microphone switch", [&] { recording.CheckBox_EnableMicrophone->click(); }, {"Settings", "Recording", "EnableMic"}, "0", {}},
        {"stop-motion quality", [&] { choose(stopMotion.PopUpButton_Quality, 0); },
         {"Settings", "StopMotion", "VideoQuality"}, "0", {}},
        {"log switch", [&] { exportLog.switchBox->click(); }, {"Settings", "ExportLog"}, "1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = saves();
        c.act();
        EXPECT_EQ(saves() - before, 1);
        EXPECT_EQ(current(c.keyPath), c.value);
        EXPECT_EQ(settingValue(c.keyPath + QStringList{"Current"}), c.value);
    }
    // The table looked at the stored values; these look at the getters the rest of the program
    // reads, which must have followed without a reload.
    EXPECT_EQ(g.strSettings_General_ShowTooltip_Current(), "0");
    EXPECT_EQ(g.strSettings_Recording_EnableMicrophone_Current(), "0");
    EXPECT_EQ(g.strSettings_ExportLog_Current(), "1");
    EXPECT_EQ(g.strExportLogEnable(), "1");
    EXPECT_EQ(g.strSettings_PIP_MergePosition_Current(), "2");
    // The stop-motion container is its own: the recording's is untouched.
    choose(stopMotion.PopUpButton_OutputFormat, 0);
    // Both containers are called OutputFormat and differ only in their parent key. The table left
    // the recording's at "0", so going to "1" here would show a write that landed under the wrong
    // parent.
    choose(stopMotion.PopUpButton_OutputFormat, 1);
    EXPECT_EQ(current({"Settings", "StopMotion", "OutputFormat"}), "1");
    EXPECT_EQ(current({"Settings", "Recording", "OutputFormat"}), "0");
}

TEST_F(SettingsTabs, EveryKeystrokeOfAPrefixIsWrittenAndAnEmptyPrefixStaysEmpty) {
    SnapshotSettingViewController snapshot;
    // Cleared before the count is taken, so that a save caused by clearing is not mixed in with
    // the three from typing.
    snapshot.TextField_Prefix->clear();
    const int before = saves();
    QTest::keyClicks(snapshot.TextField_Prefix, "abc");
    EXPECT_EQ(saves() - before, 3);
    EXPECT_EQ(current({"Settings", "Snapshot", "FileNameSettings", "Prefix"}), "abc");
    EXPECT_EQ(gv().strSettings_Snapshot_FileNameSettings_Prefix_Current(), "abc");
    EXPECT_EQ(gv().strSnapshotSetting_Prefix(), "abc");
    // Three backspaces take "abc" back to nothing. The stored value must then be an empty text,
    // not a default put in its place.
    for (int i = 0; i < 3; ++i) QTest::keyClick(snapshot.TextField_Prefix, Qt::Key_Backspace);
    EXPECT_EQ(current({"Settings", "Snapshot", "FileNameSettings", "Prefix"}), "");
}

TEST_F(SettingsTabs, GeneralBrowseStoresTheFolderAndPostsOnce) {
    GeneralSettingViewController general;
    PostRecorder rec({"event_Update_GeneralSetting_Output"});
    // No answer is queued, so the dialog counts as cancelled. The request is recorded all the
    // same, which is why two requests are expected below and the one looked at has index 1.
    general.Button_Browse->click();  // cancelled
    EXPECT_TRUE(rec.posted.empty());
    const QString folder = home.path() + "/Out";
    QDir().mkpath(folder);
    dialogs->answers.push_back({folder});
    general.Button_Browse->click();
    ASSERT_EQ(dialogs->requests.size(), 2u);
    EXPECT_EQ(dialogs->requests[1].kind, FileDialogRequest::Kind::ChooseFolder);
    EXPECT_EQ(rec.count("event_Update_GeneralSetting_Output"), 1u);
    EXPECT_EQ(general.TextField_Output->text(), folder);
    EXPECT_EQ(gv().stringOfPath_Output(), folder);
    EXPECT_EQ(onDisk(UserDefaults::standard().filePath(), {"OutputPath"}), folder);
    // The output folder is not a setting: Default leaves it.
    NotificationCenter::defaultCenter().post("event_SetGeneralSettingsToDefault");
    EXPECT_EQ(gv().stringOfPath_Output(), folder);
}

// Follows two switches through two resets. Both are clicked from "1" to "0"; the whiteboard's
// reset brings back only the tooltip, and the full General tab's reset then brings back the
// connection switch.
TEST_F(SettingsTabs, GeneralResetOfEachFormAndThePTZBox) {
    auto& g = gv();
    GeneralSettingViewController general;
    const int before = saves();
    general.CheckBox_EnablePTZView->click();  // looks only
    EXPECT_EQ(saves(), before);
    EXPECT_EQ(current({"Settings", "General", "EnablePTZView"}), "0");
    EXPECT_EQ(g.strSettings_General_EnablePTZView_Current(), "0");

    general.CheckBox_ShowTooltip->click();
    general.CheckBox_WifiAutoConnection->click();
    {
        // The whiteboard's General tab resets Show Tooltip alone.
        WBGeneralSettingViewController wb;
        // The whiteboard's form has no such box and leaves the pointer null, so code shared by
        // both forms must test it before use.
        EXPECT_FALSE(wb.CheckBox_WifiAutoConnection);
        PostRecorder rec({"event_Update_GeneralSetting_Tooltip"});
        const int n = saves();
        NotificationCenter::defaultCenter().removeObserver(&general);  // only the whiteboard's tab answers
        wb.notify_SetGeneralSettingsToDefault();
        EXPECT_EQ(saves() - n, 1);
        EXPECT_EQ(rec.count("event_Update_GeneralSetting_Tooltip"), 1u);
        EXPECT_TRUE(wb.CheckBox_ShowTooltip->isChecked());
    }
    EXPECT_EQ(current({"Settings", "General", "ShowTooltip"}), "1");
    EXPECT_EQ(current({"Settings", "General", "WifiAutoConnection"}), "0");
    // The tab was taken off the notification center above and would not hear a posted reset, so
    // its handler is called directly.
    general.notify_SetGeneralSettingsToDefault();
    EXPECT_EQ(current({"Settings", "General", "WifiAutoConnection"}), "1");
    EXPECT_TRUE(general.CheckBox_WifiAutoConnection->isChecked());
}

// The tab fills its device table while it is built, from the connection type, the main mode and
// the chosen camera. The loop therefore sets these first and makes a new tab for each row of the
// table.
TEST_F(SettingsTabs, DeviceManagerRowsByConnectionTypeAndMode) {
    auto& g = gv();
    auto usb = std::make_shared<MyVideo2>();
    usb->strDisplayLocalizedName = "0: Doc Cam";
    g.setArrayVideo_LiveView(makeList<MyVideo2>({usb}));
    g.setIndexOfSelectedVideo_LiveView(0);
    // The same camera is listed twice here but once for live view, so the row count alone tells
    // which list was read: 1 in mode 0, 2 in mode 1.
    g.setArraySSVideoDevices(makeList<MyVideo2>({usb, usb}));
    auto a = camera("CamA", "127.0.0.21", "Idle"), b = camera("CamB", "127.0.0.22", "Busy");
    g.setArrayWiFiDev_LiveView(makeList<MyWiFiDevice2>({a, b}));
    g.setArraySSWiFiDevices(makeList<MyWiFiDevice2>({a, b}));
    // This index counts from one: the value 1 stands for row 0, which is the row the split-screen
    // cases expect to be selected.
    g.setIndexOfSelectedSSWiFiDetect(1);
    struct Case {
        int type, mode;
        int64_t chosenWiFi;
        int rows;
        QStringList row0;  // name, ssid, ip, status
        QString status1;
        int selected;
    };
    // The status column depends on type and mode. With type 1 in mode 0 both rows read "Connected"
    // once a camera is chosen, and the whole row is blank when none is (-1). In mode 1 the
    // camera's own state appears, "Idle" and "Busy". Type 2 shows "Busy" but leaves "Idle" blank.
    // Mode 2 has no rows for any type listed here, and neither has type -1.
    const Case cases[] = {
        {-1, 0, -1, 0, {}, {}, -1},
        {0, 0, -1, 1, {"0: Doc Cam", "", "", ""}, {}, 0},
        {0, 1, -1, 2, {"0: Doc Cam", "", "", ""}, {}, 0},
        {0, 2, -1, 0, {}, {}, -1},
        {1, 0, 0, 2, {"CamA", "CamA", "127.0.0.21", "Connected"}, "Connected", 0},
        {1, 0, -1, 2, {"", "", "", ""}, "", -1},
        {2, 0, 1, 2, {"CamA", "CamA", "127.0.0.21", ""}, "Busy", 1},
        {1, 1, -1, 2, {"CamA", "CamA", "127.0.0.21", "Idle"}, "Busy", 0},
        {2, 1, -1, 2, {"CamA", "CamA", "127.0.0.21", ""}, "Busy", 0},
        {2, 2, -1, 0, {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.mode << "/" << c.chosenWiFi);
        g.setNConnectionType(c.type);
        g.setNMainMode(c.mode);
        g.setIndexOfSelectedWiFiDev_LiveView(c.chosenWiFi);
        GeneralSettingViewController general;
        QTableWidget* t = general.TableView_DeviceManager;
        ASSERT_EQ(t->rowCount(), c.rows);
        // The table is hidden for type -1 alone. In mode 2 it stays visible and is merely empty.
        EXPECT_EQ(general.View_DeviceManager->isVisibleTo(&general), c.type >= 0);
        if (c.rows > 0) {
            QStringList row0;
            for (int col = 0; col < 4; ++col) row0 << t->item(0, col)->text();
            EXPECT_EQ(row0, c.row0);
        }
        // Type 0 in mode 1 also has a second row, but its table entry gives no status for it, so
        // the check is kept to the network types.
        if (c.rows > 1 && c.type > 0) { EXPECT_EQ(t->item(1, 3)->text(), c.status1); }
        const auto sel = t->selectionModel()->selectedRows();
        EXPECT_EQ(sel.isEmpty() ? -1 : sel.first().row(), c.selected);
        // An unknown column gives a null string, which differs from the empty string of a known
        // column with nothing to show.
        EXPECT_TRUE(general.cellText("Other", 0).isNull());
    }
}

// Covers what the PIP tab shows right after it is built. Settings and lists are set first in each
// pass, because the tab reads them in its constructor.
TEST_F(SettingsTabs, PipTabLoadBranches) {
    auto& g = gv();
    auto cam = std::make_shared<MyVideo2>();
    cam->strDisplayLocalizedName = "1: Second Cam";
    auto f1 = std::make_shared<MyVideoFormat2>(), f2 = std::make_shared<MyVideoFormat2>();
    f1->strDisplayDescription = "640 x 480";
    f2->strDisplayDescription = "1280 x 720";
    g.setArrayMySelectedVideoFormats_LiveViewPIP(makeList<MyVideoFormat2>({f1, f2}));
    g.setIndexOfSelectedVideoFormat_LiveViewPIP(1);
    struct Case {
        const char* what;
        int type, mode;
        bool cameras;
        QString merge;
        bool popUpsEnabled;
        bool radiosEnabled;
        bool cornersEnabled;
        int selectedCorner;  // PIPPos shown selected, 0 none
    };
    // The pop-ups and radio buttons need type 0, mode 0 and at least one camera; the corners need
    // merge "1" as well. Being selected is separate from being enabled: with merge "1" corner 4 is
    // shown selected even where the corners are off. Merge "0" clears the selection in live view
    // and split screen, but not for a network camera.
    const Case cases[] = {
        {"network", 2, 0, true, "0", false, false, false, 4},
        {"split screen, merge", 0, 1, true, "1", false, false, false, 4},
        {"split screen, no merge", 0, 1, true, "0", false, false, false, 0},
        {"live view", 0, 0, true, "1", true, true, true, 4},
        {"live view, no merge", 0, 0, true, "0", true, true, false, 0},
        {"live view, no camera", 0, 0, false, "1", false, false, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.setNConnectionType(c.type);
        g.setNMainMode(c.mode);
        g.setArrayVideo_LiveViewPIP(c.cameras ? makeList<MyVideo2>({cam}) : makeList<MyVideo2>({}));
        // No camera is chosen although the list may hold one. The pop-up must then show no row at
        // all, where a filled QComboBox would otherwise select its first.
        g.setIndexOfSelectedVideo_LiveViewPIP(-1);
        g.setStrSettings_PIP_CaptureWithMerge_Current(c.merge);
        g.setStrSettings_PIP_MergePosition_Current("4");
        PIPSettingViewController pip;
        EXPECT_EQ(pip.PopUpButton_PIP->isEnabled(), c.popUpsEnabled);
        EXPECT_EQ(pip.PopUpButton_PIP->count(), c.popUpsEnabled ? 1 : 0);
        if (c.popUpsEnabled) {
            EXPECT_EQ(pip.PopUpButton_PIP->currentIndex(), -1);  // none chosen
            EXPECT_EQ(items(pip.PopUpButton_Resolution), (QStringList{"640 x 480", "1280 x 720"}));
            EXPECT_EQ(pip.PopUpButton_Resolution->currentIndex(), 1);
        }
        EXPECT_EQ(pip.RadioButton_CaptureWithMerge->isChecked(), c.merge == "1");
        EXPECT_EQ(pip.RadioButton_CaptureWithoutMerge->isChecked(), c.merge != "1");
        EXPECT_EQ(pip.RadioButton_CaptureWithMerge->isEnabled(), c.radiosEnabled);
        for (int p = 1; p <= 4; ++p) {
            EXPECT_EQ(pip.cornerButton(p)->isEnabled(), c.cornersEnabled);
            // A button state of 3 is the selected look. Comparing it for all four corners proves
            // both that the right one is lit and that no other is.
            EXPECT_EQ(pip.cornerButton(p)->buttonState() == 3, p == c.selectedCorner) << p;
        }
    }
}

TEST_F(SettingsTabs, PipChoicesPostOnlyOnChangeAndOneCornerStaysSelected) {
    auto& g = gv();
    auto cam = std::make_shared<MyVideo2>();
    // One camera listed twice is enough: the choice is kept as an index, so moving from row 0 to
    // row 1 counts as a change.
    g.setArrayVideo_LiveViewPIP(makeList<MyVideo2>({cam, cam}));
    g.setIndexOfSelectedVideo_LiveViewPIP(0);
    g.setArrayMySelectedVideoFormats_LiveViewPIP(makeList<MyVideoFormat2>({std::make_shared<MyVideoFormat2>()}));
    g.setIndexOfSelectedVideoFormat_LiveViewPIP(0);
    PIPSettingViewController pip;
    PostRecorder rec({"event_Update_PIPSetting_Device", "event_Update_PIPSetting_Resolution"});
    // Both rows are already the chosen ones. The signal still arrives, so it is the handlers that
    // must compare with the stored index and stay silent.
    choose(pip.PopUpButton_PIP, 0);
    choose(pip.PopUpButton_Resolution, 0);
    EXPECT_TRUE(rec.posted.empty());
    choose(pip.PopUpButton_PIP, 1);
    EXPECT_EQ(rec.posted, (std::vector<std::string>{"event_Update_PIPSetting_Device"}));
    EXPECT_EQ(g.indexOfSelectedVideo_LiveViewPIP(), 1);
    // A corner clicked twice stays the one selected corner.
    for (int click = 0; click < 2; ++click) {
        // A selectable button toggles its own look before its action runs.
        BarButton* b = pip.Button_PIPPos_UpperRight;
        // Repeats the toggle that a real click makes. In the second pass the button starts at 3
        // and drops to 0, so the action has to set the selected look again; relying on the toggle
        // would leave no corner selected.
        b->setButtonState(b->buttonState() == 3 ? 0 : 3);
        emit b->action(b);
        int selected = 0;
        for (int p = 1; p <= 4; ++p) selected += pip.cornerButton(p)->buttonState() == 3;
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(pip.Button_PIPPos_UpperRight->buttonState(), 3u);
        EXPECT_EQ(current({"Settings", "PIP", "MergePosition"}), "3");
    }
    // No merge turns the corners off; a reset to the factory merge brings the stored one back.
    pip.RadioButton_CaptureWithoutMerge->click();
    for (int p = 1; p <= 4; ++p) EXPECT_FALSE(pip.cornerButton(p)->isEnabled());
    pip.notify_SetPIPSettingsToDefault();
    EXPECT_TRUE(pip.RadioButton_CaptureWithMerge->isChecked());
    // Before the reset the selected corner was upper right, stored as "3". Finding bottom right
    // lit shows that the reset put back the position as well as the merge choice.
    EXPECT_EQ(pip.Button_PIPPos_BottomRight->buttonState(), 3u);
    EXPECT_TRUE(pip.Button_PIPPos_BottomRight->isEnabled());
    EXPECT_EQ(g.indexOfSelectedVideo_LiveViewPIP(), 1);  // the camera choice is no setting
}

// Of the files made here, two are listed. The name must contain ".txt" in lower case, at any
// place, so "notes.txt.bak" is in and "NOTES.TXT" is out. Folders are left out whatever their
// name, and so are files inside them.
TEST_F(SettingsTabs, ExportLogListsTheFolderAndSizesItsFiles) {
    const QString log = gv().stringOfPath_SharedPublicLog();
    const auto make = [&](const QString& name, int bytes, int ageSeconds) {
        QFile f(log + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'x'));
        // The bytes must reach the disk before the time is set; a later write on closing would
        // move the modification time to now and upset the order by age. The file also has to be
        // open still, as QFile::setFileTime requires it.
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
    };
    make("20261201.txt", 999, 30);
    make("notes.txt.bak", 1000, 50);
    make("NOTES.TXT", 10, 10);
    QDir().mkpath(log + "/sub.txt");
    QDir().mkpath(log + "/deeper");
    make("deeper/20261111.txt", 1, 5);
    ExportLogViewController tab;
    ASSERT_EQ(tab.arrayLogs.size(), 2u);
    EXPECT_EQ(tab.arrayLogs[0]->title, "notes.txt.bak");  // oldest first
    EXPECT_EQ(tab.arrayLogs[1]->title, "20261201.txt");
    // With no row selected there is nothing to export and no size to show; selecting row 1 below
    // fills both in.
    EXPECT_FALSE(tab.Button_Export->isEnabled());
    EXPECT_EQ(tab.TextField_LogSize->text(), "");
    tab.TableView_Log->setCurrentRow(1);
    EXPECT_TRUE(tab.Button_Delete->isEnabled());
    EXPECT_EQ(tab.TextField_LogSize->text(), "Size: 999 Bytes");

    // Units go by 1000. Kilobytes are cut to whole numbers, so 1000999 bytes give 1000 KB, and
    // megabytes start only above that: 1001000 bytes give 1.0 MB, with one decimal.
    const std::pair<quint64, const char*> sizes[] = {{999, "Size: 999 Bytes"}, {1000, "Size: 1 KB"},
                                                     {1000999, "Size: 1000 KB"}, {1001000, "Size: 1.0 MB"},
                                                     {2500000, "Size: 2.5 MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(ExportLogViewController::sizeText(bytes), text) << bytes;
}

TEST_F(SettingsTabs, ExportLogExportsAndDeletesTodaysFileBackToEmpty) {
    const QString log = gv().stringOfPath_SharedPublicLog();
    // The name comes from the tab's own date function, because the file of the current day is
    // treated specially when it is deleted.
    const QString today = log + "/" + ExportLogViewController::funcGetCurrentDateStringForLog() + ".txt";
    {
        QFile f(today);
        f.open(QIODevice::WriteOnly);
        f.write("day's events\n");
    }
    // Built after the inner block has ended, so the file is closed and its text written before the
    // tab lists the folder.
    ExportLogViewController tab;
    ASSERT_EQ(tab.arrayLogs.size(), 1u);
    tab.TableView_Log->setCurrentRow(0);
    const QString to = home.path() + "/copy.txt";
    dialogs->answers.push_back({to});
    tab.Button_Export->click();
    QFile copy(to);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "day's events\n");

    // The answer is the index of a button in {"OK", "Cancel"}, so 1 refuses and 0 agrees.
    alerts->answer = 1;  // Cancel
    tab.Button_Delete->click();
    // The 13 bytes are the whole of "day's events" with its line feed, so the refused deletion has
    // changed nothing.
    EXPECT_EQ(QFileInfo(today).size(), 13);
    alerts->answer = 0;  // OK
    tab.Button_Delete->click();
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[1].style, Alert::Style::Critical);
    EXPECT_EQ(alerts->shown[1].messageText, QFileInfo(today).fileName());
    EXPECT_EQ(alerts->shown[1].buttons, (QStringList{"OK", "Cancel"}));
    // Today's log is emptied and not removed: the file still exists with 0 bytes, and the tab goes
    // on listing it.
    EXPECT_TRUE(QFileInfo::exists(today));
    EXPECT_EQ(QFileInfo(today).size(), 0);
    ASSERT_EQ(tab.arrayLogs.size(), 1u);
}

TEST_F(SettingsTabs, WhiteboardSnapshotFormHidesBmpAndTurnsQualityOffForPngAndTiff) {
    auto& g = gv();
    // Set before the form is built, so that it opens on a format it does not offer. Row 1 is
    // hidden but stays in the pop-up, which keeps the stored numbers equal to the row numbers:
    // there are still 4 rows and index 1 can be current.
    g.setStrSettings_Snapshot_OutputFormat_Current("1");  // chosen in the other window
    WBSnapshotSettingViewController wb;
    EXPECT_FALSE(wb.RadioButton_CaptureWithAnnotations);
    EXPECT_EQ(wb.PopUpButton_OutputFormat->count(), 4);
    EXPECT_TRUE(static_cast<QListView*>(wb.PopUpButton_OutputFormat->view())->isRowHidden(1));
    EXPECT_EQ(wb.PopUpButton_OutputFormat->currentIndex(), 1);
    EXPECT_TRUE(wb.PopUpButton_Quality->isEnabled());
    choose(wb.PopUpButton_Quality, 1);
    choose(wb.PopUpButton_OutputFormat, 2);
    EXPECT_FALSE(wb.PopUpButton_Quality->isEnabled());
    // Turning the quality pop-up off must not touch the stored quality. The "1" chosen before is
    // shown again as soon as a format with a quality comes back.
    EXPECT_EQ(current({"Settings", "Snapshot", "Quality"}), "1");
    choose(wb.PopUpButton_OutputFormat, 0);
    EXPECT_TRUE(wb.PopUpButton_Quality->isEnabled());
    EXPECT_EQ(wb.PopUpButton_Quality->currentIndex(), 1);
    // Its reset leaves the annotation choice alone.
    g.setStrSettings_Snapshot_Annotations_Current("0");
    // The factory format is moved to 3 so that the reset has a visible effect: the pop-up goes
    // from 0 to 3, and the quality pop-up has to be turned off along with it.
    g.setStrSettings_Snapshot_OutputFormat_Default("3");
    wb.notify_SetSnapshotSettingsToDefault();
    EXPECT_EQ(g.strSettings_Snapshot_Annotations_Current(), "0");
    EXPECT_EQ(wb.PopUpButton_OutputFormat->currentIndex(), 3);
    EXPECT_FALSE(wb.PopUpButton_Quality->isEnabled());
}

// The microphone pop-up is filled while the tab is built, and the source changes with mode and
// connection type. The lists differ in length or names so that a wrong source shows up in the
// rows.
TEST_F(SettingsTabs, RecordingMicrophoneRowsByModeAndConnection) {
    auto& g = gv();
    auto m1 = microphone("Built-in"), m2 = microphone("USB Mic");
    g.setArrayAudio_LiveView(makeList<MyAudio2>({m1, m2}));
    g.setIndexOfSelectedAudio(1);
    g.setArraySSAudioDevices(makeList<MyAudio2>({m1}));
    g.setIndexOfSelectedSSAudio(0);
    auto a = camera("CamA", "127.0.0.31", ""), b = camera("CamB", "127.0.0.32", "");
    g.setArrayWiFiDev_LiveView(makeList<MyWiFiDevice2>({a, b}));
    g.setArraySSWiFiDevices(makeList<MyWiFiDevice2>({a, b}));
    // Counted from one, like the detected camera's index in the General tab: 2 stands for row 1,
    // CamB.
    g.setIndexOfSelectedSSWiFiDevice1(2);
    struct Case {
        int mode, type;
        QStringList rows;
        int selected;
    };
    // Mode 0 lists the computer's microphones for type 0 and a single network camera otherwise,
    // type -1 included. Mode 1 has its own microphone list for type 0 and shows both cameras for
    // type 1. Mode 2 uses neither of these, and since no whiteboard microphones are set here, it
    // comes out empty with no row selected.
    const Case cases[] = {
        {0, 0, {"0: Built-in", "0: USB Mic"}, 1},
        {0, 2, {"CamA (127.0.0.31)"}, 0},
        {0, -1, {"CamA (127.0.0.31)"}, 0},
        {1, 0, {"0: Built-in"}, 0},
        {1, 1, {"CamA (127.0.0.31)", "CamB (127.0.0.32)"}, 1},
        {2, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.type);
        g.setNMainMode(c.mode);
        g.setNConnectionType(c.type);
        RecordingSettingViewController tab;
        EXPECT_EQ(items(tab.PopUpButton_Microphone), c.rows);
        EXPECT_EQ(tab.PopUpButton_Microphone->currentIndex(), c.selected);
        EXPECT_TRUE(tab.CheckBox_EnableMicrophone->isChecked());
    }
    // A choice goes to the mode's own index and is announced.
    g.setNMainMode(1);
    g.setNConnectionType(0);
    RecordingSettingViewController tab;
    PostRecorder rec({"event_Update_MicrophoneDevice"});
    // Row 0 is already the current one and the choice is announced all the same, unlike the PIP
    // pop-ups, which stay silent when nothing changes.
    choose(tab.PopUpButton_Microphone, 0);
    EXPECT_EQ(rec.posted.size(), 1u);
    EXPECT_EQ(g.indexOfSelectedSSAudio(), 0);
    // Live view's choice was set to 1 at the start and must stay so, though the same pop-up serves
    // both modes.
    EXPECT_EQ(g.indexOfSelectedAudio(), 1);
    // The switch governs the pop-up: off disables it, on enables it again.
    tab.CheckBox_EnableMicrophone->click();
    EXPECT_FALSE(tab.PopUpButton_Microphone->isEnabled());
    tab.CheckBox_EnableMicrophone->click();
    EXPECT_TRUE(tab.PopUpButton_Microphone->isEnabled());
}

TEST_F(SettingsTabs, WhiteboardRecordingTabWithoutMicrophones) {
    auto& g = gv();
    g.setNMainMode(2);
    g.setArrayWBAudioDevices(makeList<MyAudio2>({}));
    g.setIndexOfSelectedWBAudio(-1);
    g.setStrSettings_Recording_EnableMicrophone_Current("0");
    WBRecordSettingViewController tab;
    // Without a microphone the switch itself is off limits, not just the pop-up, and it still
    // shows the stored "0".
    EXPECT_FALSE(tab.CheckBox_EnableMicrophone->isEnabled());
    EXPECT_FALSE(tab.CheckBox_EnableMicrophone->isChecked());
    EXPECT_FALSE(tab.PopUpButton_Microphone->isEnabled());
    EXPECT_EQ(tab.PopUpButton_Microphone->count(), 0);
    // The factory switch is "1": the reset ticks the disabled box.
    tab.notify_SetRecordingSettingsToDefault();
    EXPECT_TRUE(tab.CheckBox_EnableMicrophone->isChecked());
    EXPECT_FALSE(tab.CheckBox_EnableMicrophone->isEnabled());
    EXPECT_EQ(current({"Settings", "Recording", "EnableMic"}), "1");

    g.setArrayWBAudioDevices(makeList<MyAudio2>({microphone("Headset"), microphone("USB Mic")}));
    g.setIndexOfSelectedWBAudio(1);
    // The first tab was filled from the empty list, so a second one is built after the list has
    // changed.
    WBRecordSettingViewController listed;
    // The expected numbers are the positions in the list. The helper gives both microphones a
    // display name starting with "0: ", so "1: USB Mic" shows that the whiteboard's tab numbers
    // the plain names itself.
    EXPECT_EQ(items(listed.PopUpButton_Microphone), (QStringList{"0: Headset", "1: USB Mic"}));
    EXPECT_EQ(listed.PopUpButton_Microphone->currentIndex(), 1);
    choose(listed.PopUpButton_Microphone, 0);
    // The choice goes to the whiteboard's own index, which was 1 until now.
    EXPECT_EQ(g.indexOfSelectedWBAudio(), 0);
}
