#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <thread>

#include <xcb/xcb.h>

#include "TestStreamFile.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogs.h"
#include "platform/MovieFrame.h"
#include "platform/Storyboard.h"
#include "platform/Workspace.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"

TEST(FileDialogs, SavePathGetsAnAllowedExtension) {
    SeamScope seams;
    struct Case {
        QStringList answer;
        QStringList types;
        QString path;
    } cases[] = {
        {{"/out/frame"}, {"jpg"}, "/out/frame.jpg"},
        {{"/out/frame.JPG"}, {"jpg"}, "/out/frame.JPG"},
        {{"/out/pages.pdf"}, {"jpg", "pdf"}, "/out/pages.pdf"},
        {{"/out/pages.png"}, {"jpg", "pdf"}, "/out/pages.png.jpg"},
        {{"/out/any.name"}, {}, "/out/any.name"},
        {{}, {"jpg"}, ""},  // cancelled
    };
    for (const Case& c : cases) {
        seams.dialogs->answerNext(c.answer);
        EXPECT_EQ(chooseSavePath("Save", "/out", "00000001.jpg", c.types), c.path) << c.path.toStdString();
    }
    const auto requests = seams.dialogs->requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::SaveFile);
    EXPECT_EQ(requests[0].proposedName, "00000001.jpg");
    EXPECT_EQ(requests[0].directory, "/out");
}

TEST(FileDialogs, PanelsAskedFromAWorkerRunOnTheMainThread) {
    SeamScope seams;
    seams.dialogs->answerNext({"/chosen"});
    QString chosen;
    bool done = false;
    std::thread t([&] {
        chosen = chooseFolder("Browse", "/start");
        runOnMainThread([&] { done = true; }, false);
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    t.join();
    EXPECT_EQ(chosen, "/chosen");
    EXPECT_EQ(seams.dialogs->requests().at(0).kind, FileDialogRequest::Kind::ChooseFolder);
    EXPECT_TRUE(chooseFilesToOpen("Open", "/", {"png"}, true).isEmpty()) << "nothing queued: cancelled";
    EXPECT_TRUE(seams.dialogs->requests().at(1).allowsMultipleSelection);
}

TEST(Workspace, FilesAndFoldersOpenAsLocalURLs) {
    SeamScope seams;
    EXPECT_TRUE(workspaceOpenFile("/out/a b.png"));
    EXPECT_TRUE(workspaceOpenFolder("/out"));
    EXPECT_FALSE(workspaceOpenFile(""));
    const auto opened = seams.workspace->opened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/out/a b.png"));
    EXPECT_EQ(opened[1].toLocalFile(), "/out");
}

TEST(Workspace, TrashMakesTheDataFolderOfANewAccount) {
    TempHome home;  // no ~/.local/share yet
    const QString file = home.documents() + "/gone.png";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(moveToTrash(file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(home.path() + "/.local/share/Trash/files/gone.png"));
    EXPECT_FALSE(moveToTrash(home.documents() + "/never-there.png"));
}

TEST(MovieFrame, FirstFrameOfAMovieAndNothingFromOtherFiles) {
    TempHome home;
    for (const char* ext : {".mp4", ".mov"}) {
        const QString path = home.path() + "/clip" + ext;
        TestStreamSetup setup;
        setup.width = 160;
        setup.height = 120;
        setup.frames = 6;
        std::string error;
        ASSERT_TRUE(makeTestStreamFile(path.toStdString(), setup, &error)) << error;
        const cv::Mat frame = readFirstVideoFrame(path);
        ASSERT_EQ(frame.type(), CV_8UC4) << ext;
        EXPECT_EQ(frame.size(), cv::Size(160, 120));
        EXPECT_NEAR(frame.at<cv::Vec4b>(60, 80)[1], testFrameGrey(0), 8) << "frame 0, not a later one";
    }
    TestStreamSetup soundOnly;
    soundOnly.video = TestStreamSetup::Video::None;
    const QString sound = home.path() + "/sound.mp4";
    ASSERT_TRUE(makeTestStreamFile(sound.toStdString(), soundOnly));
    EXPECT_TRUE(readFirstVideoFrame(sound).empty());
    const QString junk = home.path() + "/junk.mov";
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(4096, 'x'));
    j.close();
    EXPECT_TRUE(readFirstVideoFrame(junk).empty());
    EXPECT_TRUE(readFirstVideoFrame(home.path() + "/missing.mp4").empty());
}

// A modeless save panel takes the keyboard when it opens, so the user can type
// a name at once. Only a real X11 display shows it (the offscreen platform
// hands every new window the focus), so the check runs its own binary again
// on a private Xvfb without a window manager, where nothing else gives a new
// window the focus.
TEST(FileDialogs, AModelessSavePanelTakesTheKeyboardWhenItOpens) {
    if (!onPrivateXDisplay("FileDialogs.AModelessSavePanelTakesTheKeyboardWhenItOpens")) return;
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &owner; }));

    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::SaveFile;
    r.title = "Save All Pages As";
    r.allowedTypes = {"pdf", "jpg"};
    r.formatLabel = "Output Format";
    r.formatEntries = {"PDF", "JPG"};
    bool answered = false;
    beginFileDialog(r, &owner, [&](const FileDialogAnswer&) { answered = true; });
    auto* panel = owner.findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isModal());
    EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == panel; }))
        << "the keyboard stays with " << (QApplication::activeWindow() ? "the owner" : "no window");
    EXPECT_TRUE(pumpUntil([] { return QApplication::focusWidget() &&
                                      QApplication::focusWidget()->objectName() == "fileNameEdit"; }));
    panel->reject();
    EXPECT_TRUE(pumpUntil([&] { return answered; }));
}

// An alert that waits for its answer while a sheet opens over the same window
// stays in front: it holds the application, and under the sheet it could be
// neither seen nor answered (a camera lost during a recording opens the search
// sheet and says where the movie went).
TEST(Alerts, AnAlertStaysInFrontOfASheetThatOpensWhileItWaits) {
    if (!onPrivateXDisplay("Alerts.AnAlertStaysInFrontOfASheetThatOpensWhileItWaits")) return;
    setAlertPresenter(nullptr);
    QWidget window;
    window.resize(600, 400);
    window.show();
    Storyboard::registerSegue(
        "AlertOverSheetTest_Segue",
        [](QWidget* sender) -> QWidget* {
            auto* sheet = new QDialog(sender);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->resize(500, 300);
            return sheet;
        },
        Storyboard::Presentation::Sheet);
    QPointer<QWidget> sheet;
    QPointer<QMessageBox> alert;
    bool sawAlert = false, alertAbove = false;
    // Runs while the alert waits: the sheet opens, then the windows' order is read and the alert answered.
    QTimer::singleShot(300, &window, [&] {
        alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        sawAlert = alert;
        sheet = Storyboard::performSegue("AlertOverSheetTest_Segue", &window);
        QTimer::singleShot(500, &window, [&] {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
            int alertAt = -1, sheetAt = -1;
            if (tree && alert && sheet) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                // Bottom to top.
                for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                    if (children[i] == xcb_window_t(alert->winId())) alertAt = i;
                    if (children[i] == xcb_window_t(sheet->winId())) sheetAt = i;
                }
            }
            free(tree);
            xcb_disconnect(c);
            alertAbove = alertAt >= 0 && sheetAt >= 0 && alertAt > sheetAt;
            if (alert) alert->accept();
        });
    });
    showMessage("The recording ended.", "where the movie is", &window);
    EXPECT_TRUE(sawAlert) << "the alert was shown";
    EXPECT_TRUE(sheet) << "the sheet opened";
    EXPECT_TRUE(alertAbove) << "the alert lies under the sheet";
    if (sheet) sheet->close();
}
