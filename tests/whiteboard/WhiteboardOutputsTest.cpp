// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's output-file panel: its outlets under this window's
// names, a refresh that selects the newest file, Browse through the folder
// panel stored in the user-defaults file, Delete of one and of several files
// into the desktop trash, and no menu on a row that is not selected.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>

#include "app/OutputFilePanel.h"
#include "platform/UserDefaults.h"
#include "support/BarButtonClick.h"
#include "support/PictureFiles.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

void writePicture(const QString& path, qint64 ageSeconds) {
    ASSERT_TRUE(writePictureFile(path, cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 0, 255))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

// Read by another program, through a plain fork and exec: a QProcess child
// shares our memory until it execs, which the thread sanitizer takes for races.
QString storedOutputPath() { return plistValueOnDisk(UserDefaults::standard().filePath(), {"OutputPath"}); }

}  // namespace

TEST(WhiteboardOutputs, RefreshBrowseDeleteAndTheMenu) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    OutputFilePanel* panel = wb.vc->outputPanel();
    EXPECT_EQ(panel->Button_Browse->objectName(), "Button_Browse");
    EXPECT_EQ(panel->Button_OpenFolder->objectName(), "Button_OpenFolder");
    EXPECT_FALSE(panel->isPanelShown()) << "hidden at load";
    const QString out = gv().stringOfPath_Output();
    for (const auto& [name, age] : {std::pair{"a.jpg", 300}, {"b.png", 200}, {"c.jpg", 100}})
        writePicture(out + "/" + name, age);

    // A refresh lists the folder again and selects its newest file.
    wb.vc->update_TableView_Output();
    ASSERT_EQ(panel->numberOfRows(), 3);
    EXPECT_EQ(panel->selectedRows(), (std::vector<int>{2}));

    // No menu on a row that is not selected; the four items on a selected one.
    QMenu menu;
    panel->menuNeedsUpdate(&menu, 0);
    EXPECT_TRUE(menu.actions().isEmpty());
    panel->menuNeedsUpdate(&menu, 2);
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[2]->isSeparator());

    // One file, then two, into the trash of the desktop.
    const QString trash = wb.home.path() + "/.local/share/Trash/files/";
    wb.seams.alerts->answerNext(0);
    panel->tableView_Output_RightClick_Delete();
    EXPECT_TRUE(QFile::exists(trash + "c.jpg"));
    ASSERT_EQ(panel->numberOfRows(), 2);
    EXPECT_EQ(wb.seams.alerts->shown().back().messageText, "c.jpg");
    panel->selectRows({0, 1});
    wb.seams.alerts->answerNext(0);
    panel->tableView_Output_RightClick_Delete();
    EXPECT_TRUE(QFile::exists(trash + "a.jpg"));
    EXPECT_TRUE(QFile::exists(trash + "b.png"));
    EXPECT_EQ(panel->numberOfRows(), 0);

    // Browse: the folder chosen in the panel becomes the output folder, on disk too.
    const QString other = wb.home.path() + "/Elsewhere";
    ASSERT_TRUE(QDir().mkpath(other));
    writePicture(other + "/d.png", 10);
    wb.seams.dialogs->answerNext({other});
    clickBarButton(panel->Button_Browse);
    EXPECT_EQ(gv().stringOfPath_Output(), other);
    EXPECT_EQ(storedOutputPath(), other);
    EXPECT_EQ(panel->numberOfRows(), 1);
    EXPECT_TRUE(panel->selectedRows().empty()) << "Browse neither selects nor scrolls";
}
