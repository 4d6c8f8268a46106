// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>

#include "TestStreamFile.h"
#include "app/BarButton.h"
#include "app/FindMyOutput.h"
#include "app/GlobalVar.h"
#include "app/OutputFilePanel.h"
#include "app/OutputThumbnail.h"
#include "platform/Localized.h"
#include "platform/UserDefaults.h"
#include "support/PictureFiles.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"

namespace {

// ReadWrite opens the file without emptying it, so just the modification time changes. The panel
// sorts its rows by that time; ages set far apart keep the order fixed however fast the files were
// written.
void setAge(const QString& path, int secondsAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

// The file is closed before its age is set, because a write flushed later would move the
// modification time back to now. The text is 13 bytes long, which the Properties test relies on.
void writeText(const QString& path, int secondsAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    setAge(path, secondsAgo);
}

// The colour is in OpenCV's order of blue, green, red, so {0, 0, 255} is red. The Mat takes rows
// first: 300 high and 400 wide.
void writePicture(const QString& path, const cv::Scalar& bgr, int secondsAgo) {
    cv::Mat m(300, 400, CV_8UC3, bgr);
    ASSERT_TRUE(writePictureFile(path, m));
    setAge(path, secondsAgo);
}

// Five small frames without sound keep the file quick to make, yet it is a real movie from which a
// first frame can be read.
void writeMovie(const QString& path, int secondsAgo) {
    TestStreamSetup setup;
    setup.width = 320;
    setup.height = 240;
    setup.frames = 5;
    setup.audio = false;
    std::string error;
    ASSERT_TRUE(makeTestStreamFile(path.toStdString(), setup, &error)) << error;
    setAge(path, secondsAgo);
}

// A row whose cell is missing is given as "<empty>", so a test can tell it from a row that is not
// there at all.
QStringList rowTitles(OutputFilePanel& panel) {
    QStringList t;
    for (int r = 0; r < panel.numberOfRows(); ++r) {
        OutputTableCellView* cell = panel.cellForRow(r);
        t << (cell ? cell->TextField_File->text() : QString("<empty>"));
    }
    return t;
}

// Fills a menu as a right click on that row would, without showing it. A separator reads "-", so
// the expected lists show its place too.
QStringList menuTitles(OutputFilePanel& panel, int clickedRow) {
    QMenu menu;
    panel.menuNeedsUpdate(&menu, clickedRow);
    QStringList t;
    for (QAction* a : menu.actions()) t << (a->isSeparator() ? QString("-") : a->text());
    return t;
}

// The return ends the search after the first match. Reaching the end of the loop means no entry
// had that title, and the test is then marked as failed rather than quietly doing nothing.
void triggerMenu(OutputFilePanel& panel, int clickedRow, const QString& title) {
    QMenu menu;
    panel.menuNeedsUpdate(&menu, clickedRow);
    for (QAction* a : menu.actions())
        if (a->text() == title) return a->trigger();
    ADD_FAILURE() << "no menu entry " << title.toStdString();
}

QColor centreOfImageView(OutputTableCellView* cell) {
    const QImage img = cell->ImageView_File->pixmap().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// An output folder in a temporary home and a shown panel over it.
struct PanelFixture {
    // Members are destroyed in reverse order, so the temporary home and the seams declared before
    // the panel outlive it.
    TempHome home;
    SeamScope seams;
    QString folder;
    std::unique_ptr<OutputFilePanel> panel;

    PanelFixture() {
        folder = home.documents();
        // The output folder is set globally before a panel is made, since the panel is not given a
        // folder of its own.
        gv().setStringOfPath_Output(folder);
        gv().setMyOutput(std::make_shared<FindMyOutput>());
        // Reads the defaults again now that the temporary home is in place, so a test does not
        // start from values held in memory.
        UserDefaults::standard().reload();
    }
    // Write the first files before calling this if they are to be rows from the start. The click
    // slides the list in, as it begins hidden, and the short pump lets pending layout and paint
    // events run.
    void open(const OutputFilePanel::Config& config = {}) {
        panel = std::make_unique<OutputFilePanel>(config, nullptr);
        panel->resize(260, 600);
        panel->initialize();
        panel->show();
        panel->Button_RSide_ArrowLeft_click();
        pumpFor(10);
    }
    ~PanelFixture() { panel.reset(); }
    // The place where the freedesktop trash keeps deleted files under a user's home, here the
    // temporary one.
    QString trashed(const QString& name) const { return home.path() + "/.local/share/Trash/files/" + name; }
};

}  // namespace

TEST(OutputFilePanel, ListsOldestFirstAndTheArrowsSlideTheListInAndOut) {
    PanelFixture f;
    writePicture(f.folder + "/b.png", {0, 0, 255}, 200);
    writeMovie(f.folder + "/a.mov", 300);
    writePicture(f.folder + "/c.jpg", {0, 255, 0}, 100);
    // Made by hand rather than through open(), which would slide the list in at once; this test
    // first looks at the hidden state.
    f.panel = std::make_unique<OutputFilePanel>();
    f.panel->initialize();
    f.panel->show();
    OutputFilePanel& p = *f.panel;
    // The files were written as b, a, c, but their ages of 300, 200 and 100 seconds put a.mov
    // first.
    EXPECT_EQ(rowTitles(p), (QStringList{"a.mov", "b.png", "c.jpg"}));
    EXPECT_TRUE(p.View_RSide->isHidden()) << "the list starts hidden";
    EXPECT_FALSE(p.Button_RSide_ArrowLeft->isHidden());
    EXPECT_TRUE(p.Button_RSide_ArrowRight->isHidden());
    EXPECT_EQ(p.Button_Browse->objectName(), "Button_Output");
    EXPECT_EQ(p.Button_Browse->title(), "Browse");
    EXPECT_EQ(p.Button_OpenFolder->title(), "Open");

    p.Button_RSide_ArrowLeft_click();
    EXPECT_TRUE(p.isPanelShown());
    // No header strips: the rows begin at the list's top left inside its frame, the first row
    // running the list's width.
    pumpFor(10);
    // The checks below read the geometry after the pump, because the layout may not have settled
    // when the click returns.
    QTableWidget* list = p.TableView_Output;
    EXPECT_EQ(list->viewport()->geometry().topLeft(), list->contentsRect().topLeft());
    const QRect first = list->visualRect(list->model()->index(0, 0));
    EXPECT_EQ(first.topLeft(), QPoint(0, 0));
    EXPECT_EQ(first.width(), list->viewport()->width());
    EXPECT_TRUE(p.Button_RSide_ArrowLeft->isHidden());
    EXPECT_FALSE(p.Button_RSide_ArrowRight->isHidden());
    EXPECT_GT(p.coveredWidth(), 0);
    p.Button_RSide_ArrowRight_click();
    EXPECT_FALSE(p.isPanelShown());
    EXPECT_FALSE(p.Button_RSide_ArrowLeft->isHidden());
    EXPECT_TRUE(p.Button_RSide_ArrowRight->isHidden());
    // With the list slid out again the panel claims no width, so whoever lays out around it gets
    // the space back.
    EXPECT_EQ(p.coveredWidth(), 0);
}

TEST(OutputFilePanel, RefreshSelectsTheNewestAndBrowseKeepsTheSelection) {
    PanelFixture f;
    writePicture(f.folder + "/one.png", {0, 0, 255}, 300);
    writePicture(f.folder + "/two.png", {0, 0, 255}, 200);
    f.open();
    OutputFilePanel& p = *f.panel;
    // Opening a panel selects nothing; it is the refresh below that selects the newest file.
    EXPECT_TRUE(p.selectedRows().empty());

    writePicture(f.folder + "/three.png", {0, 0, 255}, 10);
    // The file was added while the panel was open, and this call lists the folder anew. The new
    // file is the youngest, so it becomes row 2 and the only one selected.
    p.update_TableView_Output();
    EXPECT_EQ(rowTitles(p), (QStringList{"one.png", "two.png", "three.png"}));
    EXPECT_EQ(p.selectedRows(), std::vector<int>{2}) << "the newest, alone";

    // Browse into another folder: the rows change, the selected row number stays.
    const QString other = f.home.path() + "/elsewhere";
    QDir().mkpath(other);
    // All four have nearly the same age, so their order is not fixed; the checks below look at the
    // number of rows and not at the titles.
    for (const char* name : {"x.jpg", "y.jpg", "z.jpg", "w.jpg"}) writePicture(other + "/" + name, {0, 0, 0}, 50);
    // Row 1 is not the newest, so a selection made by a refresh could not be mistaken for the one
    // kept by Browse.
    p.selectRows({1});
    LogCapture log;
    // The answer must be queued before the click, as the dialog is asked during it.
    f.seams.dialogs->answerNext({other});
    p.Button_Output_click();
    ASSERT_EQ(f.seams.dialogs->requests().size(), 1u);
    EXPECT_EQ(f.seams.dialogs->requests()[0].kind, FileDialogRequest::Kind::ChooseFolder);
    EXPECT_TRUE(f.seams.dialogs->requests()[0].canCreateDirectories);
    EXPECT_EQ(gv().stringOfPath_Output(), other);
    EXPECT_EQ(p.numberOfRows(), 4);
    EXPECT_EQ(p.selectedRows(), std::vector<int>{1});
    EXPECT_TRUE(log.contains(("< Select output: " + other + " >").toStdString()));
    // Reading the defaults again drops what is held in memory, so the next check sees what was
    // really written.
    UserDefaults::standard().reload();
    EXPECT_EQ(UserDefaults::standard().stringForKey("OutputPath"), other) << "written to disk";
    // Besides the path, data for the folder is stored under a key made from its file URL.
    EXPECT_FALSE(UserDefaults::standard().dataForKey(fileURLAbsoluteString(other)).isEmpty());

    // Cancel changes nothing.
    p.Button_Output_click();
    EXPECT_EQ(gv().stringOfPath_Output(), other);
    EXPECT_EQ(p.numberOfRows(), 4);

    // An empty folder: no rows, a refresh selects nothing.
    QDir(other).removeRecursively();
    QDir().mkpath(other);
    p.update_TableView_Output();
    EXPECT_EQ(p.numberOfRows(), 0);
    EXPECT_TRUE(p.selectedRows().empty());
}

TEST(OutputFilePanel, RowsShowPlaceHoldersThenThumbnailsMadeOffTheMainThread) {
    PanelFixture f;
    writePicture(f.folder + "/red.png", {0, 0, 255}, 500);
    writeMovie(f.folder + "/clip.MOV", 400);
    writeMovie(f.folder + "/film.jpg.mov", 300);  // a picture by its name, a movie by its contents
    writeText(f.folder + "/broken.png", 200);
    f.open();
    OutputFilePanel& p = *f.panel;
    // The place-holder follows the last part of neither row blindly: "clip.MOV" gets the movie one
    // in spite of its capitals, while "film.jpg.mov" starts with the picture one and still ends
    // with a thumbnail.
    struct Row {
        const char* name;
        bool moviePlaceholder;
        bool thumbnail;
    } rows[] = {{"red.png", false, true}, {"clip.MOV", true, true}, {"film.jpg.mov", false, true}, {"broken.png", false, false}};
    ASSERT_EQ(p.numberOfRows(), 4);
    for (int r = 0; r < 4; ++r) {
        OutputTableCellView* cell = p.cellForRow(r);
        ASSERT_TRUE(cell) << rows[r].name;
        EXPECT_EQ(cell->TextField_File->text(), rows[r].name);
        if (p.hasThumbnail(r)) continue;  // a fast worker may be done already
        const QPixmap expected =
            rows[r].moviePlaceholder ? OutputFilePanel::placeholderMovie() : OutputFilePanel::placeholderPicture();
        // Equal cache keys mean the same pixmap, so no pixels need comparing.
        EXPECT_EQ(cell->ImageView_File->pixmap().cacheKey(), expected.cacheKey()) << rows[r].name;
    }
    // Waits for three rows only, because broken.png will not get a thumbnail and waiting for it
    // would run into the time limit. The extra pump afterwards gives a wrong thumbnail for it the
    // chance to arrive and be noticed.
    ASSERT_TRUE(pumpUntil([&] { return p.hasThumbnail(0) && p.hasThumbnail(1) && p.hasThumbnail(2); }));
    pumpFor(50);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(p.hasThumbnail(r), rows[r].thumbnail) << rows[r].name;
    const QColor red = centreOfImageView(p.cellForRow(0));
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 50);
    const QColor grey = centreOfImageView(p.cellForRow(1));
    // Compared within a range, since a frame that has been encoded, decoded and scaled need not
    // keep its exact grey.
    EXPECT_NEAR(grey.green(), testFrameGrey(0), 12) << "the movie's first frame";
    EXPECT_EQ(p.cellForRow(3)->ImageView_File->pixmap().cacheKey(), OutputFilePanel::placeholderPicture().cacheKey())
        << "an unreadable file keeps its place-holder";

    // A file removed by another program leaves an empty row until the next listing.
    QFile::remove(f.folder + "/red.png");
    // Reloading draws the rows from the list already held and does not read the folder again. That
    // is why the row of the removed file remains, but without a cell.
    p.reloadData();
    EXPECT_EQ(rowTitles(p), (QStringList{"<empty>", "clip.MOV", "film.jpg.mov", "broken.png"}));
}

TEST(OutputFilePanel, ThumbnailsFitTheLargestSizeAndKeepTheirShape) {
    TempHome home;
    const QString wide = home.path() + "/wide.png";
    ASSERT_TRUE(writePictureFile(wide, cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(255, 0, 0))));
    const QString small = home.path() + "/small.bmp";
    ASSERT_TRUE(writePictureFile(small, cv::Mat(100, 50, CV_8UC3, cv::Scalar(0, 0, 0))));
    struct Case {
        QString path;
        QSize size;
    } cases[] = {{wide, {640, 360}}, {small, {50, 100}}};
    // The wide picture of 1920 by 1080 is reduced by three to 640 by 360. The small one, 50 wide
    // and 100 high, keeps its size: a thumbnail is not enlarged.
    for (const Case& c : cases) {
        const QImage t = makeOutputThumbnail(c.path, OutputFileKind::Picture);
        EXPECT_EQ(t.size(), c.size) << c.path.toStdString();
    }
    // The Mat was filled with blue in OpenCV's order; a swap of red and blue on the way to QImage
    // would give red here.
    EXPECT_EQ(makeOutputThumbnail(wide, OutputFileKind::Picture).pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_TRUE(makeOutputThumbnail(home.path() + "/missing.png", OutputFileKind::Picture).isNull());
}

TEST(OutputFilePanel, ContextMenuOnlyOnASelectedRow) {
    PanelFixture f;
    // Ages of 300, 290 and 280 seconds make p0, p1 and p2 the rows 0, 1 and 2.
    for (int i = 0; i < 3; ++i) writePicture(f.folder + QString("/p%1.png").arg(i), {0, 0, 0}, 300 - i * 10);
    f.open();
    OutputFilePanel& p = *f.panel;
    const QStringList full{"Open", "Delete", "-", "Properties"};
    struct Case {
        std::vector<int> selected;
        int clicked;
        QStringList entries;
    } cases[] = {
        {{1}, 1, full}, {{1}, 0, {}}, {{0, 2}, 2, full}, {{0, 2}, 1, {}}, {{}, 0, {}}, {{1}, -1, {}},
    };
    // The clicked row itself has to be selected. With rows 0 and 2 selected, a click on row 1
    // between them gives no entries, and neither does a clicked row of -1.
    for (const Case& c : cases) {
        p.selectRows(c.selected);
        EXPECT_EQ(menuTitles(p, c.clicked), c.entries) << "clicked " << c.clicked;
    }
}

TEST(OutputFilePanel, DeleteAsksThenMovesTheFilesToTheTrash) {
    PanelFixture f;
    for (const char* n : {"a.png", "b.png", "c.png", "d.png"}) writePicture(f.folder + "/" + n, {0, 0, 0}, 100);
    // With d.png left at 100 seconds, the rows start as a, b, c, d.
    setAge(f.folder + "/a.png", 400);
    setAge(f.folder + "/b.png", 300);
    setAge(f.folder + "/c.png", 200);
    f.open();
    OutputFilePanel& p = *f.panel;

    // The cases build on each other in one folder. Once b.png is gone the rows are a, c, d, so {0,
    // 2} means a.png and d.png, and after those only c.png is left as row 0. A single file is
    // named in the message with the question below it; for several files the question itself is
    // the message.
    struct Case {
        std::vector<int> selected;
        int answer;  // 0 OK, 1 Cancel
        QString message, informative;
        QStringList trashed;
        QStringList left;
    } cases[] = {
        {{1}, 1, "b.png", "Are you sure you want to delete selected file", {}, {"a.png", "b.png", "c.png", "d.png"}},
        {{1}, 0, "b.png", "Are you sure you want to delete selected file", {"b.png"}, {"a.png", "c.png", "d.png"}},
        {{0, 2}, 1, "Are you sure you want to delete selected files", "", {}, {"a.png", "c.png", "d.png"}},
        {{0, 2}, 0, "Are you sure you want to delete selected files", "", {"a.png", "d.png"}, {"c.png"}},
        {{0}, 0, "c.png", "Are you sure you want to delete selected file", {"c.png"}, {}},
    };
    // The seam keeps every alert of the test, so the expected number grows by one with each case,
    // whether it ends in OK or Cancel.
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + (c.answer ? " / Cancel" : " / OK"));
        p.selectRows(c.selected);
        // Queued before the menu entry is triggered, because the question is asked while the entry
        // runs.
        f.seams.alerts->answerNext(c.answer);
        triggerMenu(p, c.selected.back(), "Delete");
        const auto alerts = f.seams.alerts->shown();
        ASSERT_EQ(alerts.size(), ++shown);
        const Alert& a = alerts.back();
        EXPECT_EQ(a.style, Alert::Style::Critical);
        EXPECT_EQ(a.messageText, c.message);
        EXPECT_EQ(a.informativeText, c.informative);
        EXPECT_EQ(a.buttons, (QStringList{"OK", "Cancel"}));
        for (const QString& name : c.trashed) {
            EXPECT_FALSE(QFile::exists(f.folder + "/" + name)) << name.toStdString();
            EXPECT_TRUE(QFile::exists(f.trashed(name))) << name.toStdString();
        }
        EXPECT_EQ(rowTitles(p), c.left);
        // After an OK the list is refreshed, which selects the last row: with three files left,
        // row 2. A cancelled case, or one that empties the folder, has no such row to check.
        if (c.answer == 0 && !c.left.isEmpty()) {
            EXPECT_EQ(p.selectedRows(), std::vector<int>{int(c.left.size()) - 1}) << "the newest is selected";
        }
    }
    EXPECT_TRUE(p.selectedRows().empty()) << "the only file gone: nothing selected";
}

TEST(OutputFilePanel, OpenGoesThroughTheWorkspace) {
    PanelFixture f;
    for (int i = 0; i < 4; ++i) writePicture(f.folder + QString("/p%1.png").arg(i), {0, 0, 0}, 300 - i * 10);
    f.open();
    OutputFilePanel& p = *f.panel;
    p.funcTableView_Output_doubleClick();
    EXPECT_TRUE(f.seams.workspace->opened().empty()) << "nothing selected, nothing opened";

    p.selectRows({0, 2, 3});
    p.funcTableView_Output_doubleClick();
    // The paths come in row order, which here is also the order of the names.
    const std::vector<QString> three{f.folder + "/p0.png", f.folder + "/p2.png", f.folder + "/p3.png"};
    EXPECT_EQ(f.seams.workspace->openedPaths(), three);
    triggerMenu(p, 2, "Open");
    // The entry opens the whole selection and not just the clicked row: three files from the
    // double click and three more make six.
    EXPECT_EQ(f.seams.workspace->openedPaths().size(), 6u);

    p.Button_Open_click();
    EXPECT_EQ(f.seams.workspace->openedPaths().back(), f.folder) << "the folder in the file manager";
    EXPECT_TRUE(f.seams.alerts->shown().empty());

    // A desktop without an application for them: the user hears which files did not open.
    f.seams.workspace->refuses = true;
    // From here on the workspace refuses every request, so both rows fail and both names must
    // appear in one alert.
    p.selectRows({0, 3});
    p.funcTableView_Output_doubleClick();
    ASSERT_EQ(f.seams.alerts->shown().size(), 1u);
    EXPECT_EQ(f.seams.alerts->shown()[0].messageText, Localized("Output_NoApplication"));
    // Makes sure there is a real text for the key; the comparison above would also hold if the key
    // itself were shown.
    EXPECT_NE(Localized("Output_NoApplication"), "Output_NoApplication");
    // Names without their folder, one to a line, while the folder button below reports the full
    // path.
    EXPECT_EQ(f.seams.alerts->shown()[0].informativeText, "p0.png\np3.png");
    p.Button_Open_click();
    ASSERT_EQ(f.seams.alerts->shown().size(), 2u);
    EXPECT_EQ(f.seams.alerts->shown()[1].messageText, Localized("Output_NoFileManager"));
    EXPECT_EQ(f.seams.alerts->shown()[1].informativeText, f.folder);
}

TEST(OutputFilePanel, PropertiesShowNameFolderSizeAndDate) {
    PanelFixture f;
    // A file name that looks like HTML. A label left to detect the format itself could take it for
    // rich text and drop the tags from the name.
    writeText(f.folder + "/<b>bold<i>.png", 100);
    writePicture(f.folder + "/later.png", {0, 0, 0}, 50);
    f.open();
    OutputFilePanel& p = *f.panel;
    p.selectRows({0, 1});
    triggerMenu(p, 0, "Properties");
    // Each selected file gets a window of its own, so two rows give two.
    const auto windows = p.window()->findChildren<OutputFileInfoWindow*>();
    ASSERT_EQ(windows.size(), 2);
    // The order of the windows is not relied on: the one wanted is found by the end of its path.
    OutputFileInfoWindow* w = windows[0]->path().endsWith("bold<i>.png") ? windows[0] : windows[1];
    const auto text = [&](const char* name) { return w->findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(text("TextField_Name"), "<b>bold<i>.png");
    EXPECT_EQ(w->findChild<QLabel*>("TextField_Name")->textFormat(), Qt::PlainText);
    EXPECT_EQ(text("TextField_Folder"), f.folder);
    // The length of the text that writeText puts into the file.
    EXPECT_EQ(text("TextField_Size"), "13 bytes");
    EXPECT_FALSE(text("TextField_Date").isEmpty());
    EXPECT_TRUE(w->windowTitle().contains("bold<i>.png"));
    for (auto* win : windows) win->close();
}

TEST(OutputFilePanel, ModesNameTheirOutletsAndSelectionRule) {
    PanelFixture f;
    for (int i = 0; i < 3; ++i) writePicture(f.folder + QString("/p%1.png").arg(i), {0, 0, 0}, 300 - i * 10);
    OutputFilePanel::Config wb;
    // These names become the object names of the buttons, by which the findChild calls below look
    // them up; without them the first is called Button_Output.
    wb.browseName = "Button_Browse";
    wb.openFolderName = "Button_OpenFolder";
    wb.allowsMultipleSelection = false;
    f.open(wb);
    OutputFilePanel& p = *f.panel;
    EXPECT_TRUE(p.findChild<BarButton*>("Button_Browse"));
    EXPECT_TRUE(p.findChild<BarButton*>("Button_OpenFolder"));
    EXPECT_TRUE(p.findChild<QWidget*>("View_RSide"));
    p.selectRows({0, 2});
    // Asking for two rows in this mode keeps the first one and does not fail.
    EXPECT_EQ(p.selectedRows(), std::vector<int>{0}) << "one row at a time";
    EXPECT_EQ(p.TableView_Output->selectionMode(), QAbstractItemView::SingleSelection);
}

// Movies and snapshots the output folder could not take stay in Temp: they are listed after the
// folder's files, marked, and Save As moves one where the user chooses, never over a file.
TEST(OutputFilePanel, FilesKeptInTempAreListedMarkedAndSaveAsMovesThemElsewhere) {
    PanelFixture f;
    const QString temp = f.home.sharedPublic() + "/Temp";
    ASSERT_TRUE(QDir().mkpath(temp));
    // Must be set before the panel is opened, since the first listing already takes in the files
    // kept there.
    gv().setStringOfPath_SharedPublicTemp(temp);
    writePicture(f.folder + "/a.png", {0, 0, 255}, 300);
    writeMovie(temp + "/20261201_101500.mov", 200);
    writePicture(temp + "/Snapshot_0002.jpg", {0, 255, 0}, 100);
    // Neither a movie nor a picture by its name, so it must not appear among the rows.
    writeText(temp + "/notes.txt", 50);
    f.open();
    OutputFilePanel& p = *f.panel;
    EXPECT_EQ(rowTitles(p), (QStringList{"a.png", "20261201_101500.mov (kept in Temp)", "Snapshot_0002.jpg (kept in Temp)"}));
    EXPECT_FALSE(p.cellForRow(0)->property("keptInTemp").toBool());
    EXPECT_TRUE(p.cellForRow(1)->property("keptInTemp").toBool());
    // The title shows just the name and the mark, so the tool tip is where the user can read the
    // full path.
    EXPECT_TRUE(p.cellForRow(1)->toolTip().endsWith(temp + "/20261201_101500.mov")) << p.cellForRow(1)->toolTip().toStdString();
    p.selectRows({0});
    // Save As is offered for a file kept in Temp and not for one already in the output folder.
    EXPECT_EQ(menuTitles(p, 0), (QStringList{"Open", "Delete", "-", "Properties"}));
    p.selectRows({1});
    EXPECT_EQ(menuTitles(p, 1), (QStringList{"Open", "Delete", "Save As…", "-", "Properties"}));

    // A name that is taken: the user is told, and the movie stays where it was.
    const QString elsewhere = f.home.path() + "/Stick";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The taken target is put in place first, so the path chosen in the dialog leads to an
    // existing file and the move has to refuse it.
    writeText(elsewhere + "/Lesson.mov", 10);
    f.seams.dialogs->answerNext({elsewhere + "/Lesson.mov"});
    triggerMenu(p, 1, "Save As…");
    // The result may come after the menu entry has returned, so events are pumped until the alert
    // appears.
    ASSERT_TRUE(pumpUntil([&] { return !f.seams.alerts->shown().empty(); }));
    EXPECT_EQ(f.seams.alerts->shown()[0].messageText, "The file could not be saved there.");
    EXPECT_TRUE(QFile::exists(temp + "/20261201_101500.mov"));
    ASSERT_EQ(f.seams.dialogs->requests().size(), 1u);
    EXPECT_EQ(f.seams.dialogs->requests()[0].kind, FileDialogRequest::Kind::SaveFile);
    // The dialog proposes the plain file name, without the mark shown in the row.
    EXPECT_EQ(f.seams.dialogs->requests()[0].proposedName, "20261201_101500.mov");

    // A free name: the movie is there, whole, and leaves the list and Temp.
    const QByteArray bytes = [&] {
        QFile m(temp + "/20261201_101500.mov");
        m.open(QIODevice::ReadOnly);
        return m.readAll();
    }();
    f.seams.dialogs->answerNext({elsewhere + "/Monday.mov"});
    p.selectRows({1});
    triggerMenu(p, 1, "Save As…");
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(elsewhere + "/Monday.mov"); }));
    QFile saved(elsewhere + "/Monday.mov");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    EXPECT_FALSE(QFile::exists(temp + "/20261201_101500.mov"));
    // The list is refreshed separately from the move, so the saved file may exist a moment before
    // its row disappears.
    ASSERT_TRUE(pumpUntil([&] { return p.numberOfRows() == 2; }));
    EXPECT_EQ(rowTitles(p), (QStringList{"a.png", "Snapshot_0002.jpg (kept in Temp)"}));
    // Still the one alert from the refused attempt: a successful save shows none.
    EXPECT_EQ(f.seams.alerts->shown().size(), 1u);
}
