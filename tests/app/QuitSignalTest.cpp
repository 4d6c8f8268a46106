// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP end the application as Quit does, and no panel
// waits for an answer: with the delegate in this process; in a child process
// of this program that records (whiteboard, live view) when the signal comes,
// read back from the output folder; and the real program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "app/Startup.h"
#include "liveview/LiveViewTestWindow.h"
#include "media/MovieRecorder.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogs.h"
#include "platform/QuitSignals.h"
#include "av/RegularMovie.h"
#include "av/ScreenCapture.h"
#include "support/MediaProbe.h"
#include "support/MovieBoxes.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// Replaces the global page list with count white pages. isSaved is never set here, so they count
// as unsaved by their initial state. The list lives in gv() and outlasts a test, which is why
// callers put an empty one back when they are done.
void makeUnsavedPages(int count) {
    std::vector<std::shared_ptr<MyWBPageObjs>> pages;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<MyWBPageObjs>();
        p->nsImage_Thumb = QImage(32, 24, QImage::Format_ARGB32);
        // A QImage built from a size has undefined pixels until it is filled.
        p->nsImage_Thumb.fill(Qt::white);
        pages.push_back(p);
    }
    gv().setArrayWBPageObjs(makeList(std::move(pages)));
}

// Runs the event loop until something ends it; the watchdog's 9 when nothing did.
int runUntilQuit() {
    // The timer is local, so it dies with this call and cannot end the event loop of a later one.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(9); });
    watchdog.start(scaledDeadline(std::chrono::milliseconds(5000)));
    return QCoreApplication::exec();
}

// Builds the whole log line that a quit by signal must leave, so signal name and page count are
// checked together: SIGTERM with 3 pages gives "<* SIGTERM: quitting without the page export, 3
// unsaved page(s) left *>".
std::string signalLine(int signo, int unsaved) {
    return QString("<* %1: quitting without the page export, %2 unsaved page(s) left *>")
        .arg(QuitSignals::name(signo))
        .arg(unsaved)
        .toStdString();
}

// ---- processes ---------------------------------------------------------------------------

pid_t startProcess(const QString& program, const QStringList& args, const QString& logPath,
                   const std::vector<std::pair<QByteArray, QByteArray>>& env) {
    return startLoggedProcess(program, args, logPath, env);
}

// The wait status of the process once it ended; one that has not ended by a
// generous deadline is killed (and its status says so).
int waitForEnd(pid_t pid) {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the process still runs, and its pid once it has ended.
    // That successful call also reaps it and fills status, so it must not be waited for again.
    bool ended = pollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(20),
                           scaledDeadline(std::chrono::milliseconds(60000)));
    // The second waitpid blocks, which is fine after SIGKILL; it leaves no zombie and replaces
    // status with "killed by signal 9", so a check for exit status 0 fails.
    if (!ended) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return status;
}

// A file that cannot be opened reads as empty text, so polling callers may ask before the other
// process has created it.
QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Looks at existence alone, not content. The writer must therefore let the file appear only when
// it is ready: the recording child renames a finished file into place, the noting child creates
// its file after the watch is set up.
bool waitForFile(const QString& path) {
    return pollUntil([&] { return QFile::exists(path); }, std::chrono::milliseconds(20),
                     scaledDeadline(std::chrono::milliseconds(60000)));
}

// Words a wait status for failure messages. The exit code and the signal number are valid only
// under their own WIF test, so the tests come first.
std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// A fake USB camera shown in the live view, recording without sound.
struct RecordingLiveView : LiveViewTestWindow {
    SeamScope seams;
    RecordingLiveView() {
        FakeCaptureDeviceSetup setup;
        setup.fakeID = "quit-cam";
        setup.uniqueID = "fake:quit-cam";
        setup.localizedName = "Document Camera";
        setup.formats = {FakeCaptureBackend::makeFormat("dmb1", 640, 480, 30, 30)};
        // The fake device has to be registered before it can be selected; its one format, 640 x
        // 480, is also the resolution set on the next line.
        selectCamera(cameraRecord(FakeCaptureBackend::addDevice(setup)));
        gv().setStrApp_LiveView_Resolution("640 x 480");
        vc->hasVideo = true;
        vc->hasAudio = false;
        vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
        // Two rendered previews show that frames are arriving before anyone calls record().
        pumpUntil([&] { return vc->previewRenderCount() >= 2; });
    }
    void record() { vc->Button_Record_click(); }
    MovieRecorder* recorder() const { return vc->recorder(); }
};

// A whiteboard on a fake desktop, with two unsaved pages, recording.
struct RecordingWhiteboard {
    std::shared_ptr<FakeScreenSource> desktop = std::make_shared<FakeScreenSource>(
        std::vector<ScreenInfo>{ScreenInfo{1, QRect(0, 0, 1280, 800), 1.0}});
    std::unique_ptr<WhiteboardTestWindow> wb;
    RecordingWhiteboard() {
        // The fake desktop is installed before the window is built, so the whiteboard finds it as
        // its capture source from the start.
        ScreenCaptureSource::set(desktop);
        wb = std::make_unique<WhiteboardTestWindow>();
        // Placed at 10,10 with 640 x 480, the window reaches to about 650,490 and stays inside the
        // 1280 x 800 desktop.
        wb->window->move(10, 10);
        wb->window->resize(640, 480);
        pumpFor(20);
        // The resize above is made by code, not by dragging, so the handler for the end of a live
        // resize is called directly.
        wb->vc->myWhiteboardWindow_WindowDidEndLiveResize();
        // The two pages together are the 2 unsaved ones that the parent expects in the child's log
        // line.
        wb->vc->addPage_withBGColorIndex(WBBGColorIndex_White);  // beside the one the whiteboard opens with
        pumpUntil([&] { return wb->vc->croppedFrames() > 2; });
    }
    void record() { wb->vc->Button_ScreenRecord_click(); }
    MovieRecorder* recorder() const { return wb->vc->recorder(); }
};

}  // namespace

// ---- in this process -----------------------------------------------------------------------

TEST(QuitSignal, EachSignalEndsTheApplicationWithoutThePagePanel) {
    // Each signal gets its own home, seams, delegate and log, so one round cannot satisfy the
    // checks of another.
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(QuitSignals::name(signo).toStdString());
        TempHome home;
        SeamScope seams;
        gv().setStringOfPath_Output(home.documents());
        makeUnsavedPages(3);
        AppDelegate delegate;
        LogCapture log;
        int result = -1;
        {
            // The watcher calls into delegate by reference and so must not outlive it; the inner
            // block ends it before the checks and before the next round builds its own.
            QuitSignals watch([&](int s) { delegate.terminateOnSignal(s); });
            // From another thread, as `kill` sends it to the process.
            QTimer::singleShot(0, [signo] { std::thread([signo] { ::kill(getpid(), signo); }).join(); });
            // The zero timer above fires only once this loop runs, so the signal meets a running
            // loop. A signal that went unheard would show as the watchdog's 9.
            result = runUntilQuit();
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(delegate.isQuitting());
        EXPECT_TRUE(seams.dialogs->requests().empty()) << "no panel was offered";
        EXPECT_TRUE(log.contains(signalLine(signo, 3)));
        EXPECT_TRUE(QDir(home.documents()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(delegate.isNeedSaveAllPages()) << "the pages stay as they were";
        // Empties the global list so that the three pages do not reach a later test.
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    }
}

// Quit asked, its page panel open and unanswered: the signal ends it as Cancel does.
TEST(QuitSignal, ASignalWhileTheQuitPanelIsOpenEndsTheApplicationWithoutAFile) {
    TempHome home;
    SeamScope seams;
    setFileDialogPresenter(nullptr);  // the real panel, which nobody answers
    gv().setStringOfPath_Output(home.documents());
    makeUnsavedPages(2);
    AppDelegate delegate;
    LogCapture log;
    // QPointer becomes null when the dialog is deleted, so it can still be tested after the loop,
    // whether the quit destroyed the panel or just hid it.
    QPointer<QFileDialog> panel;
    bool panelWasOpen = false;
    int result = -1;
    {
        QuitSignals watch([&](int s) { delegate.terminateOnSignal(s); });
        QTimer::singleShot(0, [&] { delegate.requestQuit(); });
        QTimer user;  // once the panel is up, the session ends
        // Ticks every 10 ms while the panel's own wait is running. Ticks that come before the
        // panel is visible find nothing and return.
        QObject::connect(&user, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) panel = d;
            if (!panel) return;
            panelWasOpen = true;
            // Stopped before the kill, so that a later tick cannot send a second SIGTERM.
            user.stop();
            ::kill(getpid(), SIGTERM);
        });
        user.start(10);
        result = runUntilQuit();
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(panelWasOpen);
    EXPECT_TRUE(log.contains(signalLine(SIGTERM, 2)));
    EXPECT_TRUE(QDir(home.documents()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(panel && panel->isVisible()) << "the panel closed with the other windows";
    // Frees a panel that was only hidden; if it is already gone the pointer is null and delete
    // does nothing.
    delete panel.data();
    gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
}

// ---- a child process that records ------------------------------------------------------------

// Started by QuitSignal.ARecordingRunningAtTheSignalEndsInTheOutputFolder: records in the mode it is
// given, tells the parent where (once the signals are watched), and ends as the application does.
TEST(QuitSignalChild, RecordsUntilASignalEndsTheApplication) {
    // A plain run of the whole test program reaches this test too; without the variable it skips
    // instead of recording until a signal comes.
    const QByteArray mode = qgetenv("OVERHEAD_QUIT_CHILD_MODE");
    if (mode.isEmpty()) GTEST_SKIP() << "started by QuitSignal.ARecordingRunningAtTheSignalEndsInTheOutputFolder";
    const QString ready = qEnvironmentVariable("OVERHEAD_QUIT_CHILD_READY");
    auto& g = gv();
    std::unique_ptr<RecordingWhiteboard> wb;
    std::unique_ptr<RecordingLiveView> lv;
    MovieRecorder* recorder = nullptr;
    // Called once the window exists and before record(). With the prefix "Rec" and these choices
    // the first movie is Rec0000.mov, the name both parent tests look for.
    auto settings = [&g] {
        g.setStrSettings_Recording_OutputFormat_Current("0");
        g.setStrSettings_Recording_VideoQuality_Current("1");
        g.setStrSettings_Recording_EnableMicrophone_Current("0");
        g.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
        g.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    };
    if (mode == "whiteboard") {
        wb = std::make_unique<RecordingWhiteboard>();
        settings();
        wb->record();
        recorder = wb->recorder();
    } else {
        lv = std::make_unique<RecordingLiveView>();
        settings();
        lv->record();
        recorder = lv->recorder();
    }
    // The recorder is fetched after record() in both modes. If this or a later assertion fails,
    // the ready file is never written and the parent prints the child's log.
    ASSERT_TRUE(recorder);
    // At least one full second is recorded first, so the parent has a lower bound above zero for
    // the movie's length.
    ASSERT_TRUE(pumpUntil([&] { return recorder->isRecording() && recorder->durationSeconds() >= 1; }));
    // Taken before the hold below, so it counts recorded time and not time spent waiting in the
    // final write.
    const uint64_t recorded = recorder->durationSeconds();
    if (qEnvironmentVariableIsSet("OVERHEAD_QUIT_CHILD_IN_FINAL_WRITE")) {
        // Stopped, and held in the final write of its movie until the parent kills it.
        holdRegularMovieWritesForTesting(true);
        // Writes are already held at this point, so the movie cannot complete; a .part file in
        // Temp then shows that the final write has begun.
        recorder->finishRecording();
        ASSERT_TRUE(pumpUntil([&] {
            return !QDir(g.stringOfPath_SharedPublicTemp()).entryList({"*.part"}, QDir::Files).isEmpty();
        }));
    }
    AppDelegate delegate;
    // Queued now but run by the loop that runApplication starts, so the parent is not told to send
    // its signal too early.
    QTimer::singleShot(0, [&] {
        // Written under another name and renamed when closed, since the parent reads the file as
        // soon as ready exists and must not see half of it. Its lines are the output folder, Temp
        // and the recorded seconds, in that order.
        QFile f(ready + ".part");
        f.open(QIODevice::WriteOnly);
        f.write(QString("%1\n%2\n%3\n")
                    .arg(g.stringOfPath_Output(), g.stringOfPath_SharedPublicTemp())
                    .arg(recorded)
                    .toUtf8());
        f.close();
        QFile::rename(ready + ".part", ready);
    });
    // Leaves with the application's own status, without returning to the test runner, so the
    // parent sees what a real start would give. std::exit does not destroy the locals of this
    // function, so the recording window is not torn down here.
    std::exit(runApplication(delegate));
}

// Runs the child once per mode, signals it while it records, then checks the exit status, the
// movie and the log from outside.
TEST(QuitSignal, ARecordingRunningAtTheSignalEndsInTheOutputFolder) {
    struct Case {
        const char* mode;
        int signo;
        int unsaved;
    } cases[] = {
        {"whiteboard", SIGTERM, 2},
        {"liveview", SIGHUP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir dir;
        const QString ready = dir.filePath("ready"), log = dir.filePath("child.log");
        // Starts this same test program again, filtered to the one child test. TMPDIR points into
        // dir, so the child's temporary files stay apart from those of other runs.
        const pid_t child = startProcess(QCoreApplication::applicationFilePath(),
                                         {"--gtest_filter=QuitSignalChild.RecordsUntilASignalEndsTheApplication"}, log,
                                         {{"OVERHEAD_QUIT_CHILD_MODE", c.mode},
                                          {"OVERHEAD_QUIT_CHILD_READY", ready.toLocal8Bit()},
                                          {"TMPDIR", dir.path().toLocal8Bit()}});
        // Has to hold before any kill: a pid of 0 or below would address a whole group of
        // processes, this one included.
        ASSERT_GT(child, 0);
        // Kept and asserted only after the child has been signalled and reaped, so a failed start
        // does not leave a process behind.
        const bool started = waitForFile(ready);
        ::kill(child, c.signo);
        const int status = waitForEnd(child);
        ASSERT_TRUE(started) << readText(log).right(3000).toStdString();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
        const QStringList where = readText(ready).split('\n');
        // The text ends with a newline, so the split normally gives four parts, the last one
        // empty.
        ASSERT_GE(where.size(), 3);
        const QString output = where[0], temp = where[1];
        const double recordedBefore = where[2].toDouble();
        const QString movie = output + "/Rec0000.mov";
        EXPECT_TRUE(isRegularMovie(movie));
        const ProbedFile f = probeMedia(movie);
        ASSERT_TRUE(f.stream("video")) << QDir(output).entryList(QDir::Files).join(",").toStdString();
        EXPECT_EQ(f.stream("video")->codecName, "h264");
        EXPECT_GE(f.stream("video")->duration, recordedBefore) << "the movie lasts until the signal";
        // Nothing may stay behind in Temp: the movie has moved to the output folder and its
        // working files are gone.
        EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty()) << QDir(temp).entryList(QDir::Files).join(",").toStdString();
        const QString text = readText(log);
        EXPECT_TRUE(text.contains(QString::fromStdString(signalLine(c.signo, c.unsaved)))) << text.right(3000).toStdString();
    }
}

// A power cut or a kill, while recording and while the stopped movie's final
// write runs: the next start saves each movie whole and regular, with what
// was recorded up to the last couple of seconds, and leaves nothing in Temp.
TEST(QuitSignal, AMovieKilledWhileRecordingOrBeingFinishedIsSavedWholeAtTheNextStart) {
    struct Case {
        const char* name;
        bool inFinalWrite;
        double lost;  // seconds the kill may cost
    } cases[] = {{"while recording", false, 2.5}, {"in the final write", true, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString ready = dir.filePath("ready"), log = dir.filePath("child.log");
        // Both cases record the live view; the second adds a variable whose mere presence makes
        // the child stop and hold the final write.
        std::vector<std::pair<QByteArray, QByteArray>> env = {{"OVERHEAD_QUIT_CHILD_MODE", "liveview"},
                                                              {"OVERHEAD_QUIT_CHILD_READY", ready.toLocal8Bit()},
                                                              {"TMPDIR", dir.path().toLocal8Bit()}};
        if (c.inFinalWrite) env.push_back({"OVERHEAD_QUIT_CHILD_IN_FINAL_WRITE", "1"});
        const pid_t child = startProcess(QCoreApplication::applicationFilePath(),
                                         {"--gtest_filter=QuitSignalChild.RecordsUntilASignalEndsTheApplication"}, log, env);
        ASSERT_GT(child, 0);
        const bool started = waitForFile(ready);
        const int more = c.inFinalWrite ? 1000 : 3000;  // more of the recording, or of the held write
        if (started) QThread::msleep(more);
        ::kill(child, SIGKILL);
        const int status = waitForEnd(child);
        ASSERT_TRUE(started) << readText(log).right(3000).toStdString();
        // SIGKILL cannot be caught, so the child had no chance to finish or move its movie, and
        // what is left in Temp is what a crash leaves.
        EXPECT_TRUE(WIFSIGNALED(status)) << describe(status);
        const QStringList where = readText(ready).split('\n');
        ASSERT_GE(where.size(), 3);
        const QString output = where[0], temp = where[1];
        const double recordedBefore = where[2].toDouble();
        EXPECT_FALSE(QDir(temp).entryList({"*.mov"}, QDir::Files).isEmpty()) << "the movie waits in Temp";

        // Does the next start's recovery directly in this process, with the folders the child
        // reported and the same prefix and naming choice it recorded under.
        const QStringList saved = ViewController::placeUnfinishedRecordingsIn(temp, output, "Rec", 0,
                                                                              QDateTime::currentDateTime());
        const QString movie = output + "/Rec0000.mov";
        // Exactly one movie may come back; a second entry would mean that a leftover was saved as
        // a recording of its own.
        ASSERT_EQ(saved, QStringList{movie}) << QDir(temp).entryList(QDir::Files).join(",").toStdString();
        EXPECT_TRUE(isRegularMovie(movie));
        const ProbedFile f = probeMedia(movie);
        ASSERT_TRUE(f.stream("video"));
        // While recording, the extra 3000 ms count: 1 s reported gives 4.0, less 2.5, so at least
        // 1.5 s must survive. In the final write the recording had already stopped, so 1 s stays 1
        // and at least 0.8 s is required.
        const double recorded = recordedBefore + (c.inFinalWrite ? 0 : more / 1000.0);
        EXPECT_GE(f.stream("video")->duration, recorded - c.lost);
        EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty()) << QDir(temp).entryList(QDir::Files).join(",").toStdString();
    }
}

// ---- the signals themselves ---------------------------------------------------------------------

// Started by QuitSignal.AFurtherTermOrHangUpIsAbsorbedAndCtrlCAgainEndsAtOnce: watches the signals and
// notes each one it is told of, but does not quit.
TEST(QuitSignalChild, NotesEachSignal) {
    const QString notes = qEnvironmentVariable("OVERHEAD_QUIT_CHILD_NOTES");
    if (notes.isEmpty()) GTEST_SKIP() << "started by QuitSignal.AFurtherTermOrHangUpIsAbsorbedAndCtrlCAgainEndsAtOnce";
    // Opens, appends and closes for each signal, so the parent can count complete lines while the
    // child goes on running.
    QuitSignals watch([&](int signo) {
        QFile f(notes);
        f.open(QIODevice::Append);
        f.write(QuitSignals::name(signo).toUtf8() + "\n");
    });
    // Opening for append creates the empty file. It comes after the watcher is built, so its
    // existence tells the parent that signals may be sent.
    QFile(notes).open(QIODevice::Append);  // watching
    // The condition is never true, so this only keeps the event loop turning for up to 60 seconds.
    // Reaching the exit below with status 3 means that no signal ended the process.
    pumpUntil([] { return false; }, 60000);
    std::exit(3);
}

// The child never quits by itself, so the notes show which signals were absorbed and the wait
// status shows which one ended it.
TEST(QuitSignal, AFurtherTermOrHangUpIsAbsorbedAndCtrlCAgainEndsAtOnce) {
    QTemporaryDir dir;
    const QString notes = dir.filePath("notes"), log = dir.filePath("child.log");
    const pid_t child = startProcess(QCoreApplication::applicationFilePath(),
                                     {"--gtest_filter=QuitSignalChild.NotesEachSignal"}, log,
                                     {{"OVERHEAD_QUIT_CHILD_NOTES", notes.toLocal8Bit()}});
    ASSERT_GT(child, 0);
    bool noted = waitForFile(notes);
    // Each signal reaches the loop before the next is sent.
    const QStringList sent = {"SIGTERM", "SIGHUP", "SIGTERM"};
    int i = 0;
    for (int signo : {SIGTERM, SIGHUP, SIGTERM}) {
        ::kill(child, signo);
        ++i;
        // Waits for line i before the next signal goes out, because two pending signals of the
        // same kind can merge into one. Once a wait has failed, the && skips the remaining ones.
        noted = noted && pollUntil([&] { return readText(notes).split('\n', Qt::SkipEmptyParts).size() == i; },
                                   std::chrono::milliseconds(20), scaledDeadline(std::chrono::milliseconds(30000)));
    }
    ::kill(child, SIGINT);
    const int status = waitForEnd(child);
    EXPECT_TRUE(noted) << readText(log).right(2000).toStdString();
    EXPECT_EQ(readText(notes).split('\n', Qt::SkipEmptyParts), sent);
    // SIGINT is missing from the notes and is itself the cause of death, so after an earlier
    // signal Ctrl-C no longer goes through the handler.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << describe(status);
}

// ---- the real program ----------------------------------------------------------------------------

// The program as the user starts it: no camera, the search sheet over the live view.
TEST(QuitSignal, TheProgramEndsWithStatusZeroOnEachSignal) {
    // Starts the real program once per signal and judges it by its log and exit status alone.
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(QuitSignals::name(signo).toStdString());
        TempHome home;
        QTemporaryDir dir;
        const QString log = dir.filePath("overhead.log");
        const pid_t pid = startProcess(QStringLiteral(OVERHEAD_PROGRAM), {}, log, {});
        ASSERT_GT(pid, 0);
        // The live view has loaded: the event loop runs.
        const bool up = pollUntil([&] { return readText(log).contains("< ConnectionType: "); },
                                  std::chrono::milliseconds(20), scaledDeadline(std::chrono::milliseconds(60000)));
        ::kill(pid, signo);
        const int status = waitForEnd(pid);
        const QString text = readText(log);
        // Asserted after the program has ended, so a start that never got this far is still
        // signalled and reaped.
        ASSERT_TRUE(up) << text.right(2000).toStdString();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
        // No whiteboard was opened, so the count in the line is 0.
        EXPECT_TRUE(text.contains(QString::fromStdString(signalLine(signo, 0)))) << text.right(2000).toStdString();
        // Shows that the signal went through the application's ordinary termination and did not
        // just end the process.
        EXPECT_TRUE(text.contains("<* applicationWillTerminate *>"));
    }
}
