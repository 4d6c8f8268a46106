// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's own controls: the output-file panel, the top and bottom
// bars, and the tooltips, in a real split-screen window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>

#include "app/BarButton.h"
#include "app/FindMyOutput.h"
#include "app/OutputFilePanel.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitScreenTestWindow.h"
#include "support/BarButtonClick.h"
#include "support/PictureFiles.h"
#include "support/TestSeams.h"
#include "ui_SplitScreenViewController.h"

namespace {

// A file in the folder, modified `minutesAgo` minutes ago.
void writeFile(const QString& path, int minutesAgo) {
    QFile f(path);
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.flush();  // else the buffered write at close stamps the file with the present time
    // A larger number means an older file: 20 minutes gives -1200 seconds from now.
    f.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime);
}

// A row that has no cell view yet gives "-", so it shows up as a difference in the list instead of
// a null access.
QStringList rowNames(OutputFilePanel* panel) {
    QStringList names;
    for (int r = 0; r < panel->numberOfRows(); ++r)
        names << (panel->cellForRow(r) ? panel->cellForRow(r)->TextField_File->text() : QString("-"));
    return names;
}

// Fills a fresh menu as a right click on the row would, without opening it. Separators become "-",
// and an empty list means that the panel offered nothing.
QStringList menuOf(OutputFilePanel* panel, int row) {
    QMenu menu;
    panel->menuNeedsUpdate(&menu, row);
    QStringList t;
    for (QAction* a : menu.actions()) t << (a->isSeparator() ? QString("-") : a->text());
    return t;
}

}  // namespace

// Follows one panel through its whole use: opening, listing, the right-click menu, deleting and
// opening a file. The steps build on each other, as the rows and the selection carry over.
TEST(SplitOutputPanel, ListsTheFolderDeletesToTheTrashAndShowsTheNewest) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    SeamScope seams;
    const QString out = gv().stringOfPath_Output();
    // Each entry tries one rule of the list: an extension in capitals, a plain picture, a text
    // file to leave out, a name with two extensions, and a folder named like a picture. The ages
    // of 30, 25, 20 and 10 minutes do not follow the order of writing.
    writeFile(out + "/b.MOV", 20);
    writeFile(out + "/a.jpg", 30);
    writeFile(out + "/c.txt", 25);
    writeFile(out + "/d.mov.png", 10);
    QDir(out).mkdir("e.jpg");
    OutputFilePanel* panel = w.vc->outputPanel();
    EXPECT_TRUE(panel->View_RSide->isHidden()) << "hidden at load";
    // The arrow of the hidden list sits at the window's right edge.
    const QWidget* arrow = panel->Button_RSide_ArrowLeft;
    // Compares in the window's own coordinates: the arrow's right side may be at most 8 pixels
    // from the window's edge.
    EXPECT_GE(arrow->mapTo(w.vc, QPoint(arrow->width(), 0)).x(), w.vc->width() - 8);
    panel->Button_RSide_ArrowLeft_click();
    EXPECT_FALSE(panel->View_RSide->isHidden());
    EXPECT_TRUE(panel->Button_RSide_ArrowLeft->isHidden());
    EXPECT_FALSE(panel->Button_RSide_ArrowRight->isHidden());
    // The panel lies over the panes' right edge, between the bars.
    const QRect shown = panel->geometry();
    // QRect::right() is the last pixel inside the rectangle, hence the minus one.
    EXPECT_EQ(shown.right(), w.vc->width() - 1);
    EXPECT_GE(shown.top(), w.vc->outlets()->ViewUSide->height());

    w.vc->update_TableView_Output();
    EXPECT_EQ(rowNames(panel), (QStringList{"a.jpg", "b.MOV", "d.mov.png"})) << "oldest first, pictures and movies only";
    EXPECT_EQ(panel->selectedRows(), std::vector<int>{2}) << "the newest selected";
    // Both extensions: the picture's place-holder (these files make no thumbnail).
    ASSERT_TRUE(pumpUntil([&] { return panel->cellForRow(2) != nullptr; }));
    // Gives a late thumbnail time to replace the place-holder, so the check sees the picture that
    // stays.
    pumpFor(50);
    // Pixmaps have no comparison by content, so both sides are turned into images first.
    EXPECT_EQ(panel->cellForRow(2)->ImageView_File->pixmap().toImage(), OutputFilePanel::placeholderPicture().toImage());
    EXPECT_EQ(panel->cellForRow(1)->ImageView_File->pixmap().toImage(), OutputFilePanel::placeholderMovie().toImage());

    // A right click on a row that is not selected shows nothing.
    panel->selectRows({0, 1});
    EXPECT_EQ(menuOf(panel, 2), QStringList{});
    EXPECT_EQ(menuOf(panel, 1), (QStringList{"Open", "Delete", "-", "Properties"}));

    // Three selected: one plural question; Cancel moves none, OK all three.
    panel->selectRows({0, 1, 2});
    // The answer is the button's index: 1 is Cancel here and 0, further down, is OK.
    seams.alerts->answerNext(1);
    panel->tableView_Output_RightClick_Delete();
    ASSERT_EQ(seams.alerts->shown().size(), 1u);
    EXPECT_EQ(seams.alerts->shown()[0].messageText, "Are you sure you want to delete selected files");
    EXPECT_EQ(seams.alerts->shown()[0].style, Alert::Style::Critical);
    // After Cancel the three rows are still listed, so the second question covers the same files.
    EXPECT_EQ(rowNames(panel).size(), 3);
    seams.alerts->answerNext(0);
    panel->tableView_Output_RightClick_Delete();
    // Looking in the trash as well as in the folder tells a move from an erasure.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
    for (const char* name : {"a.jpg", "b.MOV", "d.mov.png"}) {
        EXPECT_TRUE(QFile::exists(trash + name)) << name;
        EXPECT_FALSE(QFile::exists(out + "/" + name)) << name;
    }
    EXPECT_EQ(panel->numberOfRows(), 0);
    // The text file was not in the list, so deleting every row must leave it alone.
    EXPECT_TRUE(QFile::exists(out + "/c.txt"));

    // Many files: after a refresh the newest row is selected and lies in the visible list.
    for (int i = 0; i < 40; ++i) writeFile(out + QString("/Snapshot_%1.jpg").arg(i, 4, 10, QChar('0')), 100 - i);
    // File 0 is 100 minutes old and file 39 is 61, so Snapshot_0039.jpg is the newest. The text
    // file and the folder are still there but take no row, which makes 39 the last row.
    w.vc->update_TableView_Output();
    pumpFor(20);
    const int last = panel->numberOfRows() - 1;
    ASSERT_EQ(last, 39);
    EXPECT_EQ(panel->selectedRows(), std::vector<int>{last});
    QTableWidget* table = panel->TableView_Output;
    // The row's whole rectangle must lie in the viewport, so a row cut off at the bottom fails
    // too.
    EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(table->model()->index(last, 0))));
    // Double-click opens through the workspace.
    panel->funcTableView_Output_doubleClick();
    // Row 39 is still selected from the refresh, and its full path is the one path handed over.
    EXPECT_EQ(seams.workspace->openedPaths(), std::vector<QString>{out + "/Snapshot_0039.jpg"});
}

// Opens a picture in pane 3 and presses the layout button six times, once round the ring. The
// picture has to survive each layout on the way, including one that hides the pane, until the last
// press.
TEST(SplitBottomBar, TheLayoutRingEmptiesPanesThreeAndFourOnlyOnItsWayBack) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    g.setNSplitMode(SplitMode_2Side);
    // The mode was written straight to the global variables, so the handler is called by hand to
    // lay out the panes for it.
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    w.vc->enable_ViewBSide();
    SplitScreenPane& p3 = w.vc->pane(3);
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // Sets the three marks of an opened picture, namely image, status and cancel button, which are
    // the ones the loop checks after each press.
    const auto openImageIn3 = [&] {
        p3.ImageView_Preview->setImage(picture);
        p3.setStatus(PreviewStatus_Image);
        p3.Button_Cancel->show();
    };
    openImageIn3();
    auto* shuffle = w.vc->outlets()->Button_Shuffle;
    const int64_t ring[] = {0x21, 0x30, 0x31, 0x40, 0x41, 0x20};
    for (int press = 0; press < 6; ++press) {
        SCOPED_TRACE(press + 1);
        clickBarButton(shuffle);
        EXPECT_EQ(g.nSplitMode(), ring[press]);
        // Being hidden and being emptied are separate: after the first press two panes are shown
        // and pane 3 is hidden, yet it keeps its picture. The sixth press, index 5, empties it.
        const bool emptied = press == 5;
        EXPECT_EQ(g.paneVars(3).nStatus_Preview(), emptied ? PreviewStatus_Empty : PreviewStatus_Image);
        EXPECT_EQ(p3.Button_Cancel->isHidden(), emptied);
        EXPECT_EQ(p3.ImageView_Preview->image().isNull(), emptied);
        EXPECT_EQ(p3.FuncView_Preview->isHidden(), panesShownBy(ring[press]) < 3);
    }
    EXPECT_EQ(p3.ImageView_Preview->geometry(), p3.ScrollView_Preview->rect()) << "the picture view back on its frame";
}

// Gives pane 2 a picture at one scale and pane 1 the other, then changes the layout once. Pane 2
// must end with pane 1's scale and its picture must be drawn at it.
TEST(SplitBottomBar, ThePanesOfTheNewLayoutTakePaneOnesScale) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    w.vc->enable_ViewBSide();
    QTemporaryDir dir;
    const QString file = dir.filePath("wide.png");
    // The matrix takes rows before columns, so this is a picture 2000 wide and 1500 high.
    ASSERT_TRUE(writePictureFile(file, cv::Mat(1500, 2000, CV_8UC3, cv::Scalar(0, 0, 255))));
    // The two scales differ in each case; with equal ones the check would pass even if nothing
    // were copied.
    struct Case {
        int64_t paneOne, paneTwoBefore;
    } cases[] = {{PreviewScale_Fit, PreviewScale_1x1}, {PreviewScale_1x1, PreviewScale_Fit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paneOne);
        g.setNSplitMode(SplitMode_2Side);
        w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
        w.vc->pane(1).setStatus(PreviewStatus_Streaming);
        g.setNPreviewStatus1(c.paneOne);
        // Pane 2 shows an image at the other scale.
        g.setNPreviewStatus2(c.paneTwoBefore);
        // Path and scale must be stored before the call below, which names just the pane.
        g.setStringOfOpenImage2(file);
        w.vc->notify_OpenImage(2);
        // Without an open image in pane 2 the size checks below would say nothing about the new
        // scale.
        ASSERT_EQ(g.nStatus_Preview2(), PreviewStatus_Image);
        clickBarButton(w.vc->outlets()->Button_Shuffle);
        ASSERT_EQ(g.nSplitMode(), SplitMode_2Stack);
        EXPECT_EQ(g.nPreviewStatus1(), c.paneOne);
        EXPECT_EQ(g.nPreviewStatus2(), c.paneOne);
        // The image is placed again at once: whole at 1:1, inside its pane at Fit.
        const cv::Size shown = w.vc->pane(2).ciImageSS_DropImage_Disp.size();
        const QSize clip = w.vc->pane(2).ClipView_Preview->size();
        if (c.paneOne == PreviewScale_1x1) {
            EXPECT_EQ(shown, cv::Size(2000, 1500));
        } else {
            // At Fit both sides stay inside the pane and at least one touches it, which makes the
            // picture as large as its shape allows. In a pane of 500 x 300 the 4:3 picture would
            // be 400 x 300, touching in height.
            EXPECT_LE(shown.width, clip.width());
            EXPECT_LE(shown.height, clip.height());
            EXPECT_TRUE(shown.width == clip.width() || shown.height == clip.height());
        }
    }
}

// Records the window's size, limits and flags, starts a recording, and checks that the window is
// locked. Stopping must bring back exactly what was there before.
TEST(SplitBottomBar, WhileRecordingTheWindowKeepsItsSizeAndTheLayoutAndSnapshotAreOff) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* ui = w.vc->outlets();
    w.vc->enable_ViewBSide();
    QWidget* win = w.vc->window();
    win->resize(1100, 760);
    pumpFor(20);
    // The size is what both limits become during the recording; the two old limits are what must
    // return afterwards.
    const QSize before = win->size(), minBefore = win->minimumSize(), maxBefore = win->maximumSize();
    // The native window behind the widget exists only once it has been created, and the flags are
    // read from it.
    ASSERT_TRUE(win->windowHandle());
    // The minimize button has to be there at the start, or its absence during the recording would
    // prove nothing.
    ASSERT_TRUE(win->windowHandle()->flags() & Qt::WindowMinimizeButtonHint);
    const int64_t mode = gv().nSplitMode();

    clickBarButton(ui->Button_Record);
    EXPECT_TRUE(ui->Button_Record->isHidden());
    EXPECT_FALSE(ui->Button_StopRecord->isHidden());
    EXPECT_FALSE(ui->View_RecordingDuration->isHidden());
    {
        // The time sits in the middle of its dark box.
        const QImage badge = ui->Label_RecordingDuration->grab().toImage();
        // These starting values are out of order on purpose: if no bright pixel is found, right
        // stays below left and the assertion after the loop fails.
        int left = badge.width(), right = -1;
        // Rows clear of the rounded corners.
        for (int y = badge.height() / 2 - 4; y <= badge.height() / 2 + 4; ++y)
            for (int x = 0; x < badge.width(); ++x)
                if (qGray(badge.pixel(x, y)) > 200) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, left) << "the time is drawn";
        // Takes the middle between the outermost bright pixels. In a box 100 wide, digits from 22
        // to 80 have their middle at 51, which is 1 off the centre and within the 4 allowed.
        EXPECT_NEAR((left + right) / 2.0, badge.width() / 2.0, 4.0);
    }
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(win->minimumSize(), before);
    EXPECT_EQ(win->maximumSize(), before);
    EXPECT_FALSE(win->windowHandle()->flags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(ui->Button_Shuffle->isEnabled());
    EXPECT_FALSE(ui->Button_Snapshot->isEnabled());
    // Clicks the disabled button all the same, to check the effect and not just the enabled flag.
    clickBarButton(ui->Button_Shuffle);
    EXPECT_EQ(gv().nSplitMode(), mode) << "the layout button does nothing";

    clickBarButton(ui->Button_StopRecord);
    EXPECT_FALSE(ui->Button_Record->isHidden());
    EXPECT_TRUE(ui->Button_StopRecord->isHidden());
    EXPECT_FALSE(ui->View_RecordingDuration->isHidden()) << "the badge stays a moment";
    EXPECT_EQ(win->minimumSize(), minBefore);
    EXPECT_EQ(win->maximumSize(), maxBefore);
    EXPECT_TRUE(win->windowHandle()->flags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(ui->Button_Shuffle->isEnabled());
    EXPECT_TRUE(ui->Button_Snapshot->isEnabled());
    // A real press at the end shows that the button works again and does not merely look enabled.
    clickBarButton(ui->Button_Shuffle);
    EXPECT_NE(gv().nSplitMode(), mode);
}

TEST(SplitTopBar, ModeButtonsAndTheAnnotationLayerBox) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* ui = w.vc->outlets();
    // The button of the current mode reads 3 and the other two read 0; the click below must leave
    // that 3 as it is.
    EXPECT_EQ(ui->Button_SplitScreenMode->buttonState(), 3u);
    EXPECT_EQ(ui->Button_LiveViewMode->buttonState(), 0u);
    EXPECT_EQ(ui->Button_WhiteboardMode->buttonState(), 0u);
    EXPECT_EQ(ui->Button_SplitScreenMode->text(), "Split Screen");
    // A click on the current mode never leaves it unselected.
    clickBarButton(ui->Button_SplitScreenMode);
    EXPECT_EQ(ui->Button_SplitScreenMode->buttonState(), 3u);
    EXPECT_EQ(gv().nMainMode(), MainMode_SplitScreen);
    // The check box shows and hides the annotation layer.
    ui->CheckBox_EnableDrawObjsLayer->click();
    EXPECT_TRUE(ui->View_DrawObjsLayer->isHidden());
    ui->CheckBox_EnableDrawObjsLayer->click();
    EXPECT_FALSE(ui->View_DrawObjsLayer->isHidden());
}

// Switches the setting on, off, on and off again in one window, so that tips have to be removed
// and put back, not just set once.
TEST(SplitTooltips, TheSettingSwitchesAllOfThemHiddenControlsIncluded) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    const auto& table = SplitScreenViewController::tooltipTable();
    // Checks each control of the table, found by its object name whether or not it is visible.
    // With the setting off the tip must be empty.
    const auto expectTips = [&](bool on) {
        for (const auto& [control, key] : table) {
            auto* c = w.vc->findChild<QWidget*>(control);
            ASSERT_TRUE(c) << control.toStdString();
            EXPECT_EQ(c->toolTip(), on ? Localized(key) : QString()) << control.toStdString();
            // Catches a key whose text is empty, which the comparison above would accept because
            // both sides would be empty.
            if (on) { EXPECT_FALSE(c->toolTip().isEmpty()) << control.toStdString(); }
        }
    };
    // Makes sure that at least one control is hidden while the tips are switched.
    ASSERT_TRUE(w.vc->outlets()->Button_Cancel2->isHidden());
    struct Case {
        const char* setting;
        bool on;
    } cases[] = {{"1", true}, {"0", false}, {"1", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        gv().setStrSettings_General_ShowTooltip_Current(c.setting);
        // Storing the setting does not reach the window by itself; this post is what has it update
        // its tips.
        NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Tooltip");
        pumpFor(5);
        expectTips(c.on);
    }
    EXPECT_EQ(w.vc->findChild<QWidget*>("Button_Mask")->toolTip().isEmpty(), true);
    gv().setStrSettings_General_ShowTooltip_Current("1");
    // Called directly this time, without a notification, after the last case left the tips off.
    w.vc->setup_SS_Tooltips();
    EXPECT_EQ(w.vc->outlets()->Button_MH_AdjBlack->toolTip(), Localized("Tooltip_AdujstBlackMask"));
    // The line above calls Localized on both sides of the tip, so it would also pass if the key
    // itself were shown; this one rules that out.
    EXPECT_NE(Localized("Tooltip_AdujstBlackMask"), "Tooltip_AdujstBlackMask") << "an English text";
}
