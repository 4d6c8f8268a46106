// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's outputs: its output-file panel, bottom bar and stop motion.

#include <gtest/gtest.h>

#include <QFile>
#include <QScrollArea>
#include <QTableWidget>
#include <thread>

#include "app/BarButton.h"
#include "app/OutputFilePanel.h"
#include "liveview/LiveViewTestWindow.h"
#include "platform/NotificationCenter.h"
#include "support/PictureFiles.h"
#include "support/TestSeams.h"
#include "ui_MainViewController.h"

namespace {

// These tests drive a live view window through its named widgets and the state behind gv(), then
// check which widgets show, where they lie and what state they are in. The panel test covers the
// output list, from its arrow button to the refresh and the opening of a file. The bar tests
// choose a function either by setting it in gv() and calling update_BSide_Component, or by
// clicking the expand button and then a choice. Since window and test share gv(), several tests
// put changed values back at their end.
void writePicture(const QString& path) { ASSERT_TRUE(writePictureFile(path, cv::Mat(30, 40, CV_8UC3, cv::Scalar(90, 60, 30)))); }

// The buttons of the bottom bar that show, by name.
QStringList shownInBar(MainViewController* vc) {
    QStringList names;
    // The names come out in the order of this loop, not in screen order, so expected lists must be
    // written in the same order. isHidden is asked rather than isVisible because it tells whether
    // the button itself was hidden, even when the window is not on screen.
    for (const char* n : {"Button_Snapshot", "Button_Record", "Button_StopRecord", "Button_StopMotion_Capture",
                          "Button_StopMotion_Export", "Button_BSideExpand"})
        if (!vc->findChild<QWidget*>(n)->isHidden()) names << n;
    return names;
}

}  // namespace

// Follows one panel from hidden to filled. The steps build on each other: the row made by the
// writer thread is the one that later vanishes, and the second picture is the one opened at the
// end.
TEST(LiveViewOutputPanel, StartsHiddenOverThePictureAndRefreshesFromAnyThread) {
    SeamScope seams;
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    OutputFilePanel* panel = vc->outputPanel();
    EXPECT_TRUE(lv.outlet<QWidget>("View_RSide")->isHidden());
    EXPECT_FALSE(lv.outlet<QWidget>("Button_RSide_ArrowLeft")->isHidden());
    EXPECT_TRUE(lv.outlet<QWidget>("Button_RSide_ArrowRight")->isHidden());

    // The list slides over the picture: the preview keeps its size, the camera-menu
    // button moves left of the list.
    const QSize preview = lv.outlet<QScrollArea>("ScrollView_RenderPreview_LiveView")->viewport()->size();
    QWidget* menu = lv.outlet<QWidget>("Button_Menu_LiveView");
    // Taken before the click, since opening the list moves the button. With a right edge of 900
    // and a covered width of 240, the button must end at 660.
    const int menuRight = menu->geometry().right();
    panel->Button_RSide_ArrowLeft_click();
    pumpFor(20);
    EXPECT_TRUE(panel->isPanelShown());
    EXPECT_EQ(lv.outlet<QScrollArea>("ScrollView_RenderPreview_LiveView")->viewport()->size(), preview);
    EXPECT_EQ(menu->geometry().right(), menuRight - panel->coveredWidth());
    // Both rectangles are mapped into the view controller's coordinates, because geometry() counts
    // from each widget's own parent and the two could not be compared directly.
    const QRect list(lv.outlet<QWidget>("View_RSide")->mapTo(vc, QPoint(0, 0)), lv.outlet<QWidget>("View_RSide")->size());
    EXPECT_FALSE(list.intersects(QRect(menu->mapTo(vc, QPoint(0, 0)), menu->size())));

    // A writer thread refreshes and waits; the new file is selected.
    const QString folder = gv().stringOfPath_Output();
    writePicture(folder + "/Snapshot_0000.jpg");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        vc->update_TableView_Output();
        done = true;
    });
    // The main thread goes on handling events while the refresh runs on the writer thread. The
    // join comes only after the flag is set, so it cannot block this thread while the refresh is
    // still waiting.
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    writer.join();
    ASSERT_EQ(panel->numberOfRows(), 1);
    EXPECT_EQ(panel->selectedRows(), std::vector<int>{0});

    // The general settings' notice reloads the rows from the list as it stands.
    writePicture(folder + "/Snapshot_0001.jpg");
    NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Output");
    pumpFor(10);
    // Two pictures are in the folder by now, but the notice does not scan it again, so the count
    // stays at the one row known from the last refresh.
    EXPECT_EQ(panel->numberOfRows(), 1);
    QFile::remove(folder + "/Snapshot_0000.jpg");
    NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Output");
    pumpFor(10);
    EXPECT_EQ(panel->cellForRow(0), nullptr) << "the vanished file's row is empty";

    // Double-click opens through the workspace.
    vc->update_TableView_Output();
    // The refresh just above scanned the folder, where only Snapshot_0001.jpg is left, so that is
    // the file the double-click must open. The workspace seam records the path for the check.
    vc->funcTableView_Output_doubleClick();
    EXPECT_EQ(seams.workspace->openedPaths(), std::vector<QString>{folder + "/Snapshot_0001.jpg"});
}

TEST(LiveViewBottomBar, EachPanelLaysTheBarOut) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    QWidget* bar = lv.outlet<QWidget>("View_BSide");
    EXPECT_EQ(shownInBar(vc), (QStringList{"Button_Snapshot", "Button_BSideExpand"})) << "as the window loads";
    // The shown names follow the order of shownInBar. The centred names run from left to right,
    // because the loop takes the first and last of them as the group's outer edges; for a single
    // button both are the same widget.
    struct Case {
        int panel;
        QStringList shown;
        std::vector<const char*> centred;  // side by side, the group centred in the bar
    } cases[] = {
        {FuncExpand_Snapshot, {"Button_Snapshot", "Button_BSideExpand"}, {"Button_Snapshot"}},
        {FuncExpand_StopMotion,
         {"Button_StopMotion_Capture", "Button_StopMotion_Export", "Button_BSideExpand"},
         {"Button_StopMotion_Capture", "Button_StopMotion_Export"}},
        {FuncExpand_Record, {"Button_Record", "Button_BSideExpand"}, {"Button_Record"}},
    };
    for (const Case& c : cases) {
        gv().setNFuncExpandSelected(c.panel);
        // The layout follows the panel number set just before, so the two calls must keep this
        // order.
        vc->update_BSide_Component();
        EXPECT_EQ(shownInBar(vc), c.shown) << c.panel;
        const QWidget* first = lv.outlet<QWidget>(c.centred.front());
        const QWidget* last = lv.outlet<QWidget>(c.centred.back());
        // The free space left of the group is compared with the space right of it. One pixel of
        // difference is allowed for an odd remainder: a group 99 wide at x 450 in a bar of 1000
        // leaves 450 and 451.
        const int left = first->x(), right = bar->width() - (last->x() + last->width());
        EXPECT_LE(std::abs(left - right), 1) << c.panel << ": " << left << " / " << right;
        EXPECT_LE(std::abs(first->y() - (bar->height() - first->height() - first->y())), 1);
        // The expand button beside the group, the background behind all of them.
        const QWidget* expand = lv.outlet<QWidget>("Button_BSideExpand");
        // Touching is allowed, overlapping is not: with the last button at x 450 and 100 wide, its
        // last column is 549, so the expand button may start at 550.
        EXPECT_GT(expand->x(), last->x() + last->width() - 1);
        const QRect bg = lv.outlet<QWidget>("Label_BSide_BG")->geometry();
        EXPECT_TRUE(bg.contains(first->geometry()) && bg.contains(expand->geometry())) << c.panel;
    }
    // The record layout keeps Stop on Record's place.
    EXPECT_EQ(lv.outlet<QWidget>("Button_StopRecord")->geometry(), lv.outlet<QWidget>("Button_Record")->geometry());
    gv().setNFuncExpandSelected(FuncExpand_Snapshot);
}

// update_BSide_Component runs once per panel, before the resizes, so the centring at each size has
// to come from the window's own resize handling.
TEST(LiveViewBottomBar, TheButtonsStayInTheMiddleOfTheBarWhenTheWindowChangesSize) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    QWidget* bar = lv.outlet<QWidget>("View_BSide");
    // Qt holds back resize events for a hidden window, so it has to be on screen for the layout to
    // follow.
    lv.window->show();
    for (int panel : {FuncExpand_Snapshot, FuncExpand_Record}) {
        gv().setNFuncExpandSelected(panel);
        lv.vc->update_BSide_Component();
        const QWidget* button = lv.outlet<QWidget>(panel == FuncExpand_Snapshot ? "Button_Snapshot" : "Button_Record");
        // The sizes go down and then up again, so both shrinking and growing are covered.
        for (QSize size : {QSize(1500, 950), QSize(1100, 800), QSize(1700, 1000)}) {
            lv.window->resize(size);
            pumpFor(20);
            // If the window did not take the size, the checks below would measure an earlier
            // layout and prove nothing about this one.
            ASSERT_EQ(lv.window->size(), size);
            const int left = button->x(), right = bar->width() - (button->x() + button->width());
            EXPECT_LE(std::abs(left - right), 1) << panel << " at " << size.width() << ": " << left << " / " << right;
            const QWidget* expand = lv.outlet<QWidget>("Button_BSideExpand");
            const QRect bg = lv.outlet<QWidget>("Label_BSide_BG")->geometry();
            EXPECT_TRUE(bg.contains(button->geometry()) && bg.contains(expand->geometry())) << panel;
        }
    }
    gv().setNFuncExpandSelected(FuncExpand_Snapshot);
}

TEST(LiveViewBottomBar, TheExpandedBarOffersTwoOrThreeChoices) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    auto* expand = lv.outlet<BarButton>("Button_BSideExpand");
    QWidget* expanded = lv.outlet<QWidget>("View_BSide_Expand");
    auto* snapshot = lv.outlet<BarButton>("Button_FuncExpand_Snapshot");
    auto* record = lv.outlet<BarButton>("Button_FuncExpand_Record");
    auto* stopMotion = lv.outlet<BarButton>("Button_FuncExpand_StopMotion");
    EXPECT_TRUE(expanded->isHidden());
    // A choice's button state is 3 while it is selected and 0 when it is not.
    EXPECT_EQ(snapshot->buttonState(), 3u) << "the snapshot panel at load";

    // Set before the click, because the choices on offer are checked as the bar opens: two without
    // stop motion, three with it.
    gv().setIsBrandSupportStopMotion(false);
    clickBarButton(expand);
    EXPECT_FALSE(expanded->isHidden());
    EXPECT_TRUE(stopMotion->isHidden());
    // The pair is centred as one block. In a bar 400 wide with two buttons of 120, Snapshot starts
    // at 80 and Record at 200.
    EXPECT_EQ(snapshot->x(), (expanded->width() - snapshot->width() - record->width()) / 2);
    EXPECT_EQ(record->x(), snapshot->x() + snapshot->width()) << "side by side, no gap";
    // Closes the bar so that the next click on the same button opens it again, now with stop
    // motion supported.
    clickBarButton(expand);
    EXPECT_TRUE(expanded->isHidden());

    gv().setIsBrandSupportStopMotion(true);
    clickBarButton(expand);
    EXPECT_FALSE(stopMotion->isHidden());
    for (BarButton* choice : {snapshot, record, stopMotion}) {
        EXPECT_GE(choice->width(), choice->sizeHint().width()) << "the whole title shows: " << choice->text().toStdString();
        EXPECT_TRUE(expanded->rect().contains(choice->geometry())) << choice->text().toStdString();
    }
    // The choice already selected stays selected and only closes the bar.
    clickBarButton(snapshot);
    EXPECT_EQ(snapshot->buttonState(), 3u);
    EXPECT_TRUE(expanded->isHidden());
    EXPECT_EQ(gv().nFuncExpandSelected(), FuncExpand_Snapshot);
    gv().setIsBrandSupportStopMotion(false);
}

TEST(LiveViewBottomBar, TheRecordPanelClearsTheToolsAndTheSnapshotPanelGivesThemBack) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    auto& g = gv();
    auto* mask = lv.outlet<BarButton>("Button_Mask");
    const std::vector<const char*> tools = {"Button_Mask", "Button_Highlight", "Button_GridLines", "Button_Select",
                                            "Button_Move", "Button_Shape", "Button_Pen", "Button_Eraser",
                                            "Button_LineOption", "Button_ColorOption", "Button_Text", "Button_ClearAll"};
    // Gives every tool a known state, so that the checks after the return to Snapshot can expect
    // all of them enabled.
    for (const char* t : tools) lv.outlet<QWidget>(t)->setEnabled(true);
    // The mask is on, with its option panel open.
    g.setIsLSideSelected_Mask(true);
    // The flag, the button's look and the option panel are three separate things, and the record
    // panel has to reset each of them.
    mask->setButtonState(3);
    lv.outlet<QWidget>("View_LSide_MaskExpand")->show();

    clickBarButton(lv.outlet<BarButton>("Button_BSideExpand"));
    clickBarButton(lv.outlet<BarButton>("Button_FuncExpand_Record"));
    EXPECT_EQ(g.nFuncExpandSelected(), FuncExpand_Record);
    EXPECT_FALSE(g.isLSideSelected_Mask()) << "the mask is off";
    EXPECT_EQ(mask->buttonState(), 0u);
    EXPECT_TRUE(lv.outlet<QWidget>("View_LSide_MaskExpand")->isHidden());
    for (const char* t : tools) EXPECT_FALSE(lv.outlet<QWidget>(t)->isEnabled()) << t;
    EXPECT_TRUE(lv.outlet<QWidget>("View_MyVMPaintObjs")->isHidden()) << "annotations hidden, not deleted";
    EXPECT_TRUE(lv.outlet<QWidget>("View_LSide")->isHidden());
    EXPECT_FALSE(lv.outlet<QWidget>("View_RecordingDuration")->isHidden());
    EXPECT_EQ(shownInBar(vc), (QStringList{"Button_Record", "Button_BSideExpand"}));
    pumpFor(20);
    EXPECT_EQ(lv.outlet<QWidget>("View_Preview")->mapTo(vc, QPoint(0, 0)).x(), 0)
        << "the picture takes the tool bar's room";

    // A camera start in between saves and restores its own states.
    vc->display_ProgressIndicator_Waiting();
    // The wait begins and ends while the record panel has the tools disabled. If it overwrote the
    // states kept for the record panel, the tools would come back disabled below.
    vc->hidden_ProgressIndicator_Waiting();

    clickBarButton(lv.outlet<BarButton>("Button_BSideExpand"));
    clickBarButton(lv.outlet<BarButton>("Button_FuncExpand_Snapshot"));
    EXPECT_EQ(g.nFuncExpandSelected(), FuncExpand_Snapshot);
    for (const char* t : tools) EXPECT_TRUE(lv.outlet<QWidget>(t)->isEnabled()) << t;
    EXPECT_FALSE(lv.outlet<QWidget>("View_MyVMPaintObjs")->isHidden());
    EXPECT_FALSE(lv.outlet<QWidget>("View_LSide")->isHidden());
    EXPECT_TRUE(lv.outlet<QWidget>("View_RecordingDuration")->isHidden());
    // Only the enabled states are given back; the selection that the record panel cleared stays
    // cleared.
    EXPECT_FALSE(g.isLSideSelected_Mask()) << "nothing selected again";

    // A button disabled before the record panel is disabled after it.
    lv.outlet<QWidget>("Button_Text")->setEnabled(false);
    clickBarButton(lv.outlet<BarButton>("Button_BSideExpand"));
    clickBarButton(lv.outlet<BarButton>("Button_FuncExpand_Record"));
    clickBarButton(lv.outlet<BarButton>("Button_BSideExpand"));
    clickBarButton(lv.outlet<BarButton>("Button_FuncExpand_Snapshot"));
    // Tells a true restore from simply enabling everything: Button_Text was disabled before the
    // round trip and must be the one tool still disabled.
    for (const char* t : tools)
        EXPECT_EQ(lv.outlet<QWidget>(t)->isEnabled(), std::string(t) != "Button_Text") << t;
}

TEST(LiveViewBottomBar, WhileARecordingRunsOtherPanelsAreRefusedAndStopStays) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    auto& g = gv();
    // Stop motion has to be on offer, or its choice could not be clicked and refused below.
    g.setIsBrandSupportStopMotion(true);
    clickBarButton(lv.outlet<BarButton>("Button_BSideExpand"));
    clickBarButton(lv.outlet<BarButton>("Button_FuncExpand_Record"));
    // What Record does: the recording runs, Stop takes Record's place.
    g.setIsVideoRecording(true);
    // The recording is imitated by its flag and the swap of the two buttons, so the test needs
    // neither a camera nor a recorder.
    lv.outlet<QWidget>("Button_Record")->hide();
    lv.outlet<QWidget>("Button_StopRecord")->show();
    for (const char* other : {"Button_FuncExpand_Snapshot", "Button_FuncExpand_StopMotion"}) {
        // Opened anew in each round, because a refused choice closes the bar too.
        clickBarButton(lv.outlet<BarButton>("Button_BSideExpand"));
        clickBarButton(lv.outlet<BarButton>(other));
        EXPECT_EQ(g.nFuncExpandSelected(), FuncExpand_Record) << other;
        // The clicked button must fall back to unselected while Record keeps the selected look, so
        // the bar still matches the panel in use.
        EXPECT_EQ(lv.outlet<BarButton>(other)->buttonState(), 0u) << other;
        EXPECT_EQ(lv.outlet<BarButton>("Button_FuncExpand_Record")->buttonState(), 3u);
        EXPECT_TRUE(lv.outlet<QWidget>("View_BSide_Expand")->isHidden());
        EXPECT_EQ(shownInBar(vc), (QStringList{"Button_StopRecord", "Button_BSideExpand"})) << other;
    }
    // Lays the bar out again in mid-recording. The recording flag decides which button shows: the
    // same call gives Stop here and Record once the flag is cleared.
    vc->update_BSide_Component();
    EXPECT_EQ(shownInBar(vc), (QStringList{"Button_StopRecord", "Button_BSideExpand"})) << "Stop stays";
    g.setIsVideoRecording(false);
    vc->update_BSide_Component();
    EXPECT_EQ(shownInBar(vc), (QStringList{"Button_Record", "Button_BSideExpand"}));
    g.setIsBrandSupportStopMotion(false);
}

TEST(LiveViewBottomBar, WithoutACameraTheBarIsLockedButStopMotionIsLeftAlone) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    lv.vc->enable_ButtonInViewBSide();
    // Enabled by hand before the lock, so that finding it enabled afterwards shows that the lock
    // did not touch it.
    lv.outlet<QWidget>("Button_FuncExpand_StopMotion")->setEnabled(true);
    lv.vc->disable_ButtonInViewBSide();
    for (const char* n : {"Button_Snapshot", "Button_Record", "Button_StopRecord", "Button_BSideExpand",
                          "Button_FuncExpand_Snapshot", "Button_FuncExpand_Record"})
        EXPECT_FALSE(lv.outlet<QWidget>(n)->isEnabled()) << n;
    // The stop motion buttons are outside the lock, so they must stay usable while the rest of the
    // bar is disabled.
    for (const char* n : {"Button_FuncExpand_StopMotion", "Button_StopMotion_Capture", "Button_StopMotion_Export"})
        EXPECT_TRUE(lv.outlet<QWidget>(n)->isEnabled()) << n;
}
