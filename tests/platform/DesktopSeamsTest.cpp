// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "TestStreamFile.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogs.h"
#include "av/MovieFrame.h"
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

namespace {

// Steps run one after the other while an alert waits (inside its event loop):
// each is asked again every 20 ms until it says it is done. Past the time
// limit the alert still open is dismissed, so a failing check ends the test.
class WhileTheAlertWaits : public QObject {
public:
    WhileTheAlertWaits(std::vector<std::function<bool()>> steps, int limitMs = int(scaledDeadline(std::chrono::milliseconds(10000)).count()))
        : steps_(std::move(steps)) {
        deadline_.start();
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this, limitMs] {
            while (next_ < steps_.size() && steps_[next_]()) ++next_;
            if (deadline_.elapsed() <= limitMs) return;
            timer_.stop();
            if (next_ < steps_.size()) ADD_FAILURE() << "step " << next_ << " of " << steps_.size() << " did not happen";
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* open = qobject_cast<QDialog*>(w);
                if (!open || !open->isVisible() || !open->isModal()) continue;
                ADD_FAILURE() << "still open: " << open->metaObject()->className();
                open->reject();
            }
        });
        timer_.start();
    }
    bool allDone() const { return next_ >= steps_.size(); }

private:
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    QTimer timer_;
    QElapsedTimer deadline_;
};

QMessageBox* openAlert() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

Alert okOrCancel(const QString& text) {
    Alert a;
    a.messageText = text;
    a.buttons = {"OK", "Cancel"};  // OK is the default; an alert closed any other way gives Cancel
    return a;
}

// The answer as a user gives it: Return, or a click on the alert's first button.
enum class Answer { Return, ClickOnOK };

bool answerAsAUser(QMessageBox* alert, Answer how) {
    if (!alert) return false;
    if (how == Answer::Return) return xdotool({"key", "Return"});
    QAbstractButton* ok = alert->buttons().isEmpty() ? nullptr : alert->buttons().first();
    for (QAbstractButton* b : alert->buttons())
        if (b->text() == "OK") ok = b;
    return ok && xdotool(xdotoolPointerTo(ok->mapToGlobal(ok->rect().center()))) && xdotool({"click", "1"});
}

QWidget* sheetOver(QWidget* window) {
    Storyboard::registerSegue(
        "AlertTest_Segue",
        [](QWidget* sender) -> QWidget* {
            auto* sheet = new QDialog(sender);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->resize(500, 300);
            return sheet;
        },
        Storyboard::Presentation::Sheet);
    return Storyboard::performSegue("AlertTest_Segue", window);
}

// Bottom to top, the X server's order of two windows: true when `upper` lies above `lower`.
bool liesAbove(QWidget* upper, QWidget* lower) {
    if (!upper || !lower) return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    int upperAt = -1, lowerAt = -1;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == xcb_window_t(upper->winId())) upperAt = i;
            if (children[i] == xcb_window_t(lower->winId())) lowerAt = i;
        }
    }
    free(tree);
    xcb_disconnect(c);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

// A sheet opens over the window while the alert waits (a camera lost during a
// recording opens the search sheet and says where the movie went): the alert
// stays in front of it, and it is the alert that takes the keyboard and the mouse.
void alertInFrontOfASheetThatOpensWhileItWaits(Answer how) {
    setAlertPresenter(nullptr);
    QWidget window;
    window.resize(600, 400);
    window.show();
    QPointer<QWidget> sheet;
    QPointer<QMessageBox> alert;
    bool above = false, active = false;
    WhileTheAlertWaits steps({
        [&] { return (alert = openAlert()) && QApplication::activeWindow() == alert; },
        [&] { return (sheet = sheetOver(&window)) != nullptr; },
        [&] {
            above = alert && liesAbove(alert, sheet);
            active = alert && QApplication::activeWindow() == alert;
            return sheet->isVisible() && above && active;
        },
        [&] { return answerAsAUser(alert, how); },
    });
    const int answer = showAlert(okOrCancel("The recording ended."), &window);
    EXPECT_TRUE(steps.allDone());
    EXPECT_TRUE(above) << "the alert lies under the sheet";
    EXPECT_TRUE(active) << "the keyboard is not the alert's";
    EXPECT_EQ(answer, 0) << "the user's answer did not reach the alert";
    EXPECT_TRUE(sheet && sheet->isVisible()) << "the sheet stays open behind the answered alert";
    if (sheet) sheet->close();
}

}  // namespace

TEST(Alerts, AnAlertInFrontOfASheetThatOpensWhileItWaitsIsAnsweredByReturn) {
    if (!onPrivateXDisplay("Alerts.AnAlertInFrontOfASheetThatOpensWhileItWaitsIsAnsweredByReturn")) return;
    alertInFrontOfASheetThatOpensWhileItWaits(Answer::Return);
}

TEST(Alerts, AnAlertInFrontOfASheetThatOpensWhileItWaitsIsAnsweredByAClick) {
    if (!onPrivateXDisplay("Alerts.AnAlertInFrontOfASheetThatOpensWhileItWaitsIsAnsweredByAClick")) return;
    alertInFrontOfASheetThatOpensWhileItWaits(Answer::ClickOnOK);
}

// The alert was asked over a sheet that closes itself while the alert waits
// (the login's "password cannot be remembered" over the search sheet): the sheet's
// going frees nothing of the alert, which stays in front of the window under the
// sheet and returns the user's answer.
TEST(Alerts, AnAlertOverASheetThatClosesWhileItWaitsLivesOnInFrontOfTheWindow) {
    if (!onPrivateXDisplay("Alerts.AnAlertOverASheetThatClosesWhileItWaitsLivesOnInFrontOfTheWindow")) return;
    setAlertPresenter(nullptr);
    QWidget window;
    window.resize(600, 400);
    window.show();
    QPointer<QWidget> sheet = sheetOver(&window);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
    QPointer<QMessageBox> alert;
    bool overTheWindow = false, above = false;
    WhileTheAlertWaits steps({
        [&] { return (alert = openAlert()) && alert->isVisible(); },
        [&] { return sheet->close(); },  // deleted on close, by the alert's own event loop
        [&] { return sheet.isNull(); },
        [&] {
            overTheWindow = alert && alert->isVisible() && alert->windowHandle()->transientParent() == window.windowHandle();
            return true;
        },
        [&] { return alert && QApplication::activeWindow() == alert; },
        [&] {
            above = liesAbove(alert, &window);
            return answerAsAUser(alert, Answer::Return);
        },
    });
    const int answer = showAlert(okOrCancel("The password cannot be remembered."), sheet);
    EXPECT_TRUE(steps.allDone());
    EXPECT_TRUE(overTheWindow) << "the alert no longer stands over the window under the sheet";
    EXPECT_TRUE(above) << "the alert lies under the window";
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(alert.isNull()) << "the alert is freed once, by its presenter";
}

// The window itself goes away while its alert waits: the alert lives on over
// the window the user still sees, and a click answers it.
TEST(Alerts, AnAlertOverAWindowThatGoesAwayIsAnsweredByAClick) {
    if (!onPrivateXDisplay("Alerts.AnAlertOverAWindowThatGoesAwayIsAnsweredByAClick")) return;
    setAlertPresenter(nullptr);
    QWidget stays;
    stays.resize(700, 500);
    stays.show();
    QPointer<QWidget> goes = new QWidget;
    goes->setAttribute(Qt::WA_DeleteOnClose);
    goes->resize(400, 300);
    goes->show();
    ASSERT_TRUE(pumpUntil([&] { return goes->isVisible(); }));
    QPointer<QMessageBox> alert;
    bool overTheOther = false;
    WhileTheAlertWaits steps({
        [&] { return (alert = openAlert()) && alert->isVisible(); },
        [&] { return goes->close(); },
        [&] { return goes.isNull(); },
        [&] {
            overTheOther = alert && alert->windowHandle()->transientParent() == stays.windowHandle();
            return QApplication::activeWindow() == alert;
        },
        [&] { return answerAsAUser(alert, Answer::ClickOnOK); },
    });
    const int answer = showAlert(okOrCancel("The camera was lost."), goes);
    EXPECT_TRUE(steps.allDone());
    EXPECT_TRUE(overTheOther);
    EXPECT_EQ(answer, 0);
}

// An open panel waits the same way: its window closing neither frees it nor
// loses the answer.
TEST(FileDialogs, APanelOverAWindowThatGoesAwayStillAnswers) {
    setFileDialogPresenter(nullptr);
    QWidget stays;
    stays.show();
    QPointer<QWidget> goes = new QWidget;
    goes->setAttribute(Qt::WA_DeleteOnClose);
    goes->show();
    QTemporaryDir dir;
    QFile(dir.filePath("picture.png")).open(QIODevice::WriteOnly);
    QPointer<QFileDialog> panel;
    bool livedOn = false;
    WhileTheAlertWaits steps({
        [&] { return (panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; },
        [&] { return goes->close(); },
        [&] { return goes.isNull(); },
        [&] {
            livedOn = panel && panel->isVisible();
            auto* name = panel ? panel->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!name) return false;
            name->setText("picture.png");  // typed, then Return: the panel's Open
            QTest::keyClick(name, Qt::Key_Return);
            return true;
        },
    });
    const QStringList chosen = chooseFilesToOpen("Open", dir.path(), {"png"}, false, goes);
    EXPECT_TRUE(steps.allDone());
    EXPECT_TRUE(livedOn);
    EXPECT_EQ(chosen, QStringList{dir.filePath("picture.png")});
}
