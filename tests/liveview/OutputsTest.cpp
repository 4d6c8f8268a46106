// The live view's outputs: its output-file panel, bottom bar and stop motion.

#include <gtest/gtest.h>

#include <QFile>
#include <QScrollArea>
#include <QTableWidget>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "app/BarButton.h"
#include "app/OutputFilePanel.h"
#include "liveview/LiveViewTestWindow.h"
#include "platform/NotificationCenter.h"
#include "support/TestSeams.h"
#include "ui_MainViewController.h"

namespace {

void writePicture(const QString& path) { ASSERT_TRUE(cv::imwrite(path.toStdString(), cv::Mat(30, 40, CV_8UC3))); }

}  // namespace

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
    const int menuRight = menu->geometry().right();
    panel->Button_RSide_ArrowLeft_click();
    pumpFor(20);
    EXPECT_TRUE(panel->isPanelShown());
    EXPECT_EQ(lv.outlet<QScrollArea>("ScrollView_RenderPreview_LiveView")->viewport()->size(), preview);
    EXPECT_EQ(menu->geometry().right(), menuRight - panel->coveredWidth());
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
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    writer.join();
    ASSERT_EQ(panel->numberOfRows(), 1);
    EXPECT_EQ(panel->selectedRows(), std::vector<int>{0});

    // The general settings' notice reloads the rows from the list as it stands.
    writePicture(folder + "/Snapshot_0001.jpg");
    NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Output");
    pumpFor(10);
    EXPECT_EQ(panel->numberOfRows(), 1);
    QFile::remove(folder + "/Snapshot_0000.jpg");
    NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Output");
    pumpFor(10);
    EXPECT_EQ(panel->cellForRow(0), nullptr) << "the vanished file's row is empty";

    // Double-click opens through the workspace.
    vc->update_TableView_Output();
    vc->funcTableView_Output_doubleClick();
    EXPECT_EQ(seams.workspace->openedPaths(), std::vector<QString>{folder + "/Snapshot_0001.jpg"});
}
