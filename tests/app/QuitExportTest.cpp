// SPDX-License-Identifier: GPL-3.0-or-later
// The quit-time offer to save unsaved whiteboard pages: the panel and its
// hint, JPG files named by the page count, Cancel, and an export that fails.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "app/WBPageExport.h"
#include "platform/FileDialogs.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"

namespace {

void makeUnsavedPages(int count) {
    std::vector<std::shared_ptr<MyWBPageObjs>> pages;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<MyWBPageObjs>();
        QImage img(32, 24, QImage::Format_ARGB32);
        img.fill(QColor(10 * i, 100, 200));
        p->nsImage_Thumb = img;
        pages.push_back(p);
    }
    gv().setArrayWBPageObjs(makeList(std::move(pages)));
}

// Quits through the delegate and runs the event loop until it ends; the
// watchdog's code 9 when nothing ended it.
int quitAndRun(AppDelegate& delegate, int watchdogMs = 4000) {
    QTimer::singleShot(0, [&] { delegate.requestQuit(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(9); });
    watchdog.start(scaledDeadline(std::chrono::milliseconds(watchdogMs)));
    return QCoreApplication::exec();
}

struct QuitFixture {
    TempHome home;
    SeamScope seams;
    QuitFixture() {
        setWBPageExportClock([] { return QDateTime(QDate(2024, 3, 3), QTime(14, 5, 9)); });
        gv().setStringOfPath_Output(home.documents());
    }
    ~QuitFixture() {
        setWBPageExportClock({});
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    }
};

}  // namespace

TEST(QuitExport, TwelveUnsavedPagesAsJpgAreWrittenThenTheApplicationEnds) {
    QuitFixture f;
    makeUnsavedPages(12);
    AppDelegate delegate;
    f.seams.dialogs->answerNext({f.home.path() + "/Quit.jpg"}, 1);
    LogCapture log;
    EXPECT_EQ(quitAndRun(delegate), 0);
    EXPECT_TRUE(log.contains("<* applicationShouldTerminate *>"));
    const auto requests = f.seams.dialogs->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save All Page(s) As");
    EXPECT_EQ(requests[0].formatEntries, QStringList({"PDF", "JPG"}));
    EXPECT_EQ(requests[0].hint, "Cancel : Without saving, & 'Quit Overhead'.");
    EXPECT_EQ(requests[0].directory, f.home.documents()) << "the output folder, as when leaving the whiteboard";
    QStringList expected;
    for (int i = 0; i < 12; ++i) expected << QString("Quit_20240303_140509_p%1.jpg").arg(i, 2, 10, QChar('0'));
    EXPECT_EQ(QDir(f.home.path()).entryList({"*.jpg"}, QDir::Files, QDir::Name), expected);
    for (const auto& p : listItems(gv().arrayWBPageObjs())) EXPECT_TRUE(p->isSaved);
}

// The real panel at quit opens in the output folder, not in the folder the
// program was started from, and the name typed there names the files.
TEST(QuitExport, TheRealPanelOpensInTheOutputFolder) {
    QuitFixture f;
    setFileDialogPresenter(nullptr);
    makeUnsavedPages(2);
    AppDelegate delegate;
    QString openedIn;
    QTimer user;  // acts once the panel is up
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<QFileDialog*>(w);
            auto* name = panel ? panel->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!name || !panel->isVisible()) continue;
            user.stop();
            openedIn = panel->directory().absolutePath();
            // Elsewhere nothing is written: the files would land outside the test's home.
            if (openedIn != f.home.documents()) {
                panel->reject();
                return;
            }
            name->setFocus();
            QTest::keyClicks(name, "Quit");
            QTest::keyClick(name, Qt::Key_Return);
            return;
        }
    });
    user.start(10);
    EXPECT_EQ(quitAndRun(delegate, 20000), 0);
    EXPECT_EQ(openedIn.toStdString(), f.home.documents().toStdString());
    EXPECT_EQ(QDir(f.home.documents()).entryList({"*.pdf"}, QDir::Files).join(',').toStdString(), "Quit.pdf");
}

TEST(QuitExport, CancelEndsTheApplicationWithoutAFile) {
    QuitFixture f;
    makeUnsavedPages(2);
    AppDelegate delegate;
    f.seams.dialogs->answerNext({});
    EXPECT_EQ(quitAndRun(delegate), 0);
    EXPECT_EQ(f.seams.dialogs->requests().size(), 1u);
    EXPECT_TRUE(QDir(f.home.path()).entryList({"*.jpg", "*.pdf"}, QDir::Files).isEmpty());
}

TEST(QuitExport, EverySavedPageQuitsAtOnce) {
    QuitFixture f;
    makeUnsavedPages(2);
    for (const auto& p : listItems(gv().arrayWBPageObjs())) p->isSaved = true;
    AppDelegate delegate;
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateNow);
    EXPECT_TRUE(f.seams.dialogs->requests().empty());
}

TEST(QuitExport, AFailedExportKeepsTheApplicationAndItsPages) {
    QuitFixture f;
    makeUnsavedPages(3);
    AppDelegate delegate;
    f.seams.dialogs->answerNext({f.home.path() + "/gone/Quit.pdf"}, 0);
    EXPECT_EQ(quitAndRun(delegate, 1500), 9) << "the quit did not go on";
    ASSERT_EQ(f.seams.alerts->shown().size(), 1u);
    EXPECT_TRUE(f.seams.alerts->shown()[0].informativeText.contains(f.home.path() + "/gone/Quit.pdf"));
    EXPECT_FALSE(delegate.isQuitting());
    EXPECT_EQ(listCount(gv().arrayWBPageObjs()), 3u);
    EXPECT_TRUE(delegate.isNeedSaveAllPages());
    // The next quit asks again; Cancel then ends it.
    f.seams.dialogs->answerNext({});
    EXPECT_EQ(quitAndRun(delegate), 0);
    EXPECT_EQ(f.seams.dialogs->requests().size(), 2u);
}
