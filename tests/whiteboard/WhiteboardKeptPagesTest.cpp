// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's pages kept in the data folder while they are not exported:
// drawn pages are on disk, exported or left pages are not, and a program
// killed while it draws (SIGTERM as a logout sends it, SIGKILL as a power cut
// leaves it) comes back with the offer of its last complete pages, which are
// restored picture for picture.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/WBPageExport.h"
#include "app/WBPageKeeper.h"
#include "platform/Dispatch.h"
#include "support/BarButtonClick.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

const QString kQuestion = QStringLiteral("The whiteboard pages of the last lesson were kept: restore them?");

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
    QFile f(path + ".part");
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(bytes);
    f.close();
    ::rename(QFile::encodeName(path + ".part").constData(), QFile::encodeName(path).constData());  // over the older one
}

std::vector<QImage> pagePictures() {
    std::vector<QImage> out;
    for (const auto& p : listItems(gv().arrayWBPageObjs())) out.push_back(p->nsImage_Thumb.convertToFormat(QImage::Format_ARGB32));
    return out;
}

std::vector<QImage> pictures(const std::vector<std::shared_ptr<MyWBPageObjs>>& pages) {
    std::vector<QImage> out;
    for (const auto& p : pages) out.push_back(p->nsImage_Thumb.convertToFormat(QImage::Format_ARGB32));
    return out;
}

// Whether two page lists hold the same pictures, pixel for pixel.
bool samePictures(const std::vector<QImage>& a, const std::vector<QImage>& b) { return a == b; }

// Draws step `n` of a lesson: every fourth step a new page, else a box on the shown page.
void drawStep(WhiteboardTestWindow& wb, int n) {
    if (n % 4 == 3) {
        wb.vc->addPage_withBGColorIndex(n % 10 == 7 ? WBBGColorIndex_Yellow : WBBGColorIndex_White);
        wb.vc->display_BSideButtonStatus_withAddPage();
        wb.vc->generate_CurrentWBTempPage();
        wb.vc->reloadTableView_TempPage();
        return;
    }
    auto box = makeBoxObject(20 + (n * 37) % 500, 20 + (n * 53) % 380, 40 + n % 30, 30 + n % 20);
    box->objColor = QColor((n * 70) % 256, (n * 130) % 256, (n * 20) % 256);
    wb.page()->arrayWBObjs.push_back(box);
    wb.page()->isSaved = false;  // as a finished edit leaves the page
    wb.vc->generate_CurrentWBTempPage();
    wb.vc->reloadTableView_TempPage();
}

// The whiteboard opened as in the child, at the same window size.
void openLikeTheChild(WhiteboardTestWindow& wb) {
    wb.window->move(10, 10);
    wb.window->resize(640, 480);
    pumpFor(20);
    wb.vc->myWhiteboardWindow_WindowDidEndLiveResize();
}

}  // namespace

TEST(KeptPages, DrawnPagesAreKeptAsTheyAreDrawnAndGoWhenExportedOrLeft) {
    struct Case {
        const char* how;
        std::function<void(WhiteboardTestWindow&)> end;
    } cases[] = {
        {"Save as PDF",
         [](WhiteboardTestWindow& wb) {
             wb.seams.dialogs->answerNext({wb.home.documents() + "/Lesson.pdf"}, 0);
             wb.vc->Button_Save_click();
             pumpUntil([] { return unsavedWBPageCount() == 0; });
         }},
        {"leaving, the panel cancelled",
         [](WhiteboardTestWindow& wb) {
             Storyboard::registerSegue("WM_To_VM_Segue", [](QWidget*) -> QWidget* { return nullptr; });
             wb.seams.dialogs->answerNext({});
             clickBarButton(wb.ui()->Button_LiveViewMode);
             pumpUntil([&] { return wb.vc->isSaveAsDone(); });
             Storyboard::registerSegue("WM_To_VM_Segue",
                                       [](QWidget* s) { return Storyboard::performSegue("Main_Segue", s); });
         }},
        {"every page deleted",
         [](WhiteboardTestWindow& wb) {
             while (wbPageCount() > 0) wb.vc->tableView_TempPage_RightClick_Delete(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        openLikeTheChild(wb);
        for (int n = 0; n < 6; ++n) drawStep(wb, n);
        waitForKeptWBPages();
        ASSERT_EQ(wbPageCount(), 2u);
        int64_t selected = -1;
        const auto kept = readKeptWBPages(&selected);
        EXPECT_TRUE(samePictures(pictures(kept), pagePictures())) << "each page as it was drawn last";
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(kept[1]->nWhiteboardBGColorIndex, WBBGColorIndex_White);
        EXPECT_TRUE(QFileInfo(keptWBPagesFolder()).isDir());
        EXPECT_EQ(QFileInfo(keptWBPagesFolder()).permissions() & 0x0077, 0) << "owner only";

        c.end(wb);
        waitForKeptWBPages();
        EXPECT_FALSE(QFileInfo::exists(keptWBPagesFolder()));
        EXPECT_FALSE(offerKeptWBPages(nullptr));
        EXPECT_TRUE(wb.seams.alerts->shown().empty() ||
                    wb.seams.alerts->shown().back().messageText != kQuestion) << "nothing is offered";
    }
}

TEST(KeptPages, TheOfferRestoresThePagesOrRemovesThem) {
    std::vector<QImage> drawn;
    QTemporaryDir copy;
    {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        openLikeTheChild(wb);
        for (int n = 0; n < 9; ++n) drawStep(wb, n);
        waitForKeptWBPages();
        drawn = pagePictures();
        ASSERT_EQ(drawn.size(), 3u);
        for (const QString& f : QDir(keptWBPagesFolder()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(keptWBPagesFolder() + "/" + f, copy.filePath(f)));
    }
    auto putCopyBack = [&] {
        QDir().mkpath(keptWBPagesFolder());
        for (const QString& f : QDir(copy.path()).entryList(QDir::Files)) QFile::copy(copy.filePath(f), keptWBPagesFolder() + "/" + f);
    };
    // Restore: the pages come back, and the whiteboard opens on the one shown last.
    {
        bool offered = false;
        WhiteboardTestWindow wb([&] {
            putCopyBack();
            offered = offerKeptWBPages(nullptr);
        });
        ASSERT_TRUE(wb.vc);
        ASSERT_TRUE(offered);
        ASSERT_EQ(wb.seams.alerts->shown().size(), 1u);
        EXPECT_EQ(wb.seams.alerts->shown()[0].messageText, kQuestion);
        EXPECT_EQ(wb.seams.alerts->shown()[0].buttons, QStringList({"Restore", "Don't Restore"}));
        openLikeTheChild(wb);
        EXPECT_EQ(wbPageCount(), 3u);
        EXPECT_EQ(gv().indexOfSelectedWBPage(), 2);
        EXPECT_TRUE(samePictures(pagePictures(), drawn)) << "the shown page, made again from the window, too";
        EXPECT_EQ(wb.ui()->TableView_TempPage->rowCount(), 3);
        // Drawn on further, a restored page keeps what it had under the new drawing.
        drawStep(wb, 9);
        EXPECT_FALSE(pagePictures()[2] == drawn[2]);
        waitForKeptWBPages();
        EXPECT_TRUE(samePictures(pictures(readKeptWBPages()), pagePictures()));
    }
    // Don't Restore: the copy goes, and no page comes back.
    {
        TempHome home;
        SeamScope seams;
        prepareWhiteboardFolders(home);
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        putCopyBack();
        seams.alerts->answerNext(1);
        EXPECT_FALSE(offerKeptWBPages(nullptr));
        waitForKeptWBPages();
        EXPECT_EQ(seams.alerts->shown().size(), 1u);
        EXPECT_EQ(wbPageCount(), 0u);
        EXPECT_FALSE(QFileInfo::exists(keptWBPagesFolder()));
    }
    // A logout while the offer is up closes it: no answer, the copy stays for the next start.
    {
        TempHome home;
        SeamScope seams;
        prepareWhiteboardFolders(home);
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        putCopyBack();
        AppDelegate delegate;
        seams.alerts->onPresent = [&](const Alert&) { delegate.terminateOnSignal(SIGTERM); };
        seams.alerts->answerNext(1);  // the button a closed alert gives
        EXPECT_FALSE(offerKeptWBPages(nullptr));
        waitForKeptWBPages();
        EXPECT_EQ(wbPageCount(), 0u);
        EXPECT_EQ(readKeptWBPages().size(), 3u);
    }
}

// ---- killed while drawing --------------------------------------------------------------------

// Started by KeptPages.AKilledProgramOffersItsLastCompletePages: draws a step at a time, writes
// the number of the step drawn last ("last"), and ends as the application does on a signal.
TEST(KeptPagesChild, DrawsUntilKilled) {
    const QString states = qEnvironmentVariable("OVERHEAD_KEPT_CHILD_STATES");
    if (states.isEmpty()) GTEST_SKIP() << "started by KeptPages.AKilledProgramOffersItsLastCompletePages";
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    openLikeTheChild(wb);
    int step = 0;
    auto record = [&] { writeAtomically(states + "/last", QByteArray::number(step)); };
    drawStep(wb, step);
    record();
    waitForKeptWBPages();  // something is on disk before the parent may kill
    // Ready once the loop runs, where the signals are watched.
    const QString shared = wb.home.sharedPublic();
    QTimer::singleShot(0, [&] { writeAtomically(states + "/ready", shared.toUtf8()); });
    QTimer drawing;
    QObject::connect(&drawing, &QTimer::timeout, [&] {
        drawStep(wb, ++step);
        record();
    });
    drawing.start(15);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &drawing, [&] { drawing.stop(); });
    AppDelegate delegate;
    std::exit(runApplication(delegate));
}

TEST(KeptPages, AKilledProgramOffersItsLastCompletePages) {
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    for (int signo : {SIGTERM, SIGKILL, SIGKILL, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signo == SIGTERM ? "SIGTERM" : "SIGKILL");
        QTemporaryDir dir;
        const QString states = dir.filePath("states"), log = dir.filePath("child.log");
        ASSERT_TRUE(QDir().mkpath(states));
        const pid_t child = startLoggedProcess(QCoreApplication::applicationFilePath(),
                                               {"--gtest_filter=KeptPagesChild.DrawsUntilKilled"}, log,
                                               {{"OVERHEAD_KEPT_CHILD_STATES", states.toLocal8Bit()},
                                                {"TMPDIR", dir.path().toLocal8Bit()}});
        ASSERT_GT(child, 0);
        const bool ready = pollUntil([&] { return QFile::exists(states + "/ready"); }, std::chrono::milliseconds(20),
                                     scaledDeadline(std::chrono::milliseconds(60000)));
        // At a moment of its drawing nobody chose: a page may be half written.
        QThread::msleep(random.bounded(50, 1500));
        ::kill(child, signo);
        int status = 0;
        const bool ended = pollUntil([&] { return waitpid(child, &status, WNOHANG) == child; },
                                     std::chrono::milliseconds(20), scaledDeadline(std::chrono::milliseconds(60000)));
        if (!ended) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ready) << readText(log).right(3000).toStdString();
        if (signo == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(log).right(3000).toStdString();
        }
        const int last = readText(states + "/last").toInt();

        // The next start, in the child's data folder.
        TempHome home;
        SeamScope seams;
        gv().setStringOfPath_SharedPublic(readText(states + "/ready"));
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        ASSERT_TRUE(offerKeptWBPages(nullptr)) << "step " << last;
        ASSERT_EQ(seams.alerts->shown().size(), 1u);
        EXPECT_EQ(seams.alerts->shown()[0].messageText, kQuestion);
        const std::vector<QImage> restored = pagePictures();
        waitForKeptWBPages();
        // The lesson drawn again here, step by step: the pages are those of one whole step, the
        // last one drawn or the one being drawn at the kill; the last one when the program could
        // end as asked.
        int matched = -1;
        {
            WhiteboardTestWindow again;
            ASSERT_TRUE(again.vc);
            openLikeTheChild(again);
            for (int s = 0; s <= last + 1 && matched < 0; ++s) {
                drawStep(again, s);
                if (samePictures(pagePictures(), restored)) matched = s;
            }
        }
        EXPECT_GE(matched, 0) << "restored " << restored.size() << " page(s); the child drew " << last + 1 << " step(s)";
        if (signo == SIGTERM) {
            EXPECT_EQ(matched, last) << "a quit on a signal keeps the pages as they were last";
        }
        waitForKeptWBPages();
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        gv().setStringOfPath_SharedPublic(home.sharedPublic());
    }
}
