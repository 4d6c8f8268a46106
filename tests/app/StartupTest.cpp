// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

#include <future>

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "app/MyWBPageObjs.h"
#include "app/WBPageKeeper.h"
#include "app/UiRegistry.h"
#include "devices/FindDevicesSheet.h"
#include "platform/Dispatch.h"
#include "liveview/MainViewController.h"
#include "av/AssetWriter.h"
#include "av/CaptureAuthorization.h"
#include "platform/UserDefaults.h"
#include "support/MediaProbe.h"
#include "support/MovieBoxes.h"
#include "support/NulPlists.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"

namespace {

// Runs the application's start-up inside the test process and checks what it leaves behind:
// folders, log, settings, output folder, alerts and files rescued from an earlier run. A test
// prepares its home, files and overrides first, because the start-up reads them, then makes a
// Launch, which waits for the live view and takes everything down when its scope ends. Launch is
// declared after TempHome, so it is destroyed while the home still exists. Windows and alerts
// arrive through the event loop, so the tests pump it until a condition holds. gv() and
// UserDefaults::standard() outlive a test, which is why some tests reload them or undo their
// changes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Skips hidden windows, since a closed one can still be in the list of top-level widgets. It gives
// null until the live view is visible, so Launch can poll it.
MainViewController* liveView() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* vc = w->findChild<MainViewController*>()) return vc;
    return nullptr;
}

// Tells the start-up window by its type. Launch waits until no visible WindowController is left,
// so the live-view window must not be one, or the wait would time out.
bool startupWindowOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<WindowController*>(w)) return true;
    return false;
}

// Closing a widget can post further events, such as deferred deletes; the short pump lets them run
// before the caller goes on.
void closeAllWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    pumpFor(20);
}

// Runs the start-up until the live-view window stands and the start-up window is gone.
struct Launch {
    // A constructor returns nothing and cannot hold a fatal gtest assertion, so the outcome goes
    // into ok and each test asserts it.
    Launch() {
        delegate = new AppDelegate;
        launchStartupWindow(delegate);
        // Both conditions are needed, as the live view can already stand while the start-up window
        // is still visible.
        ok = pumpUntil([] { return liveView() != nullptr && !startupWindowOpen(); });
        pumpFor(20);
    }
    // The windows close first, while the delegate still exists to answer the events of their
    // closing.
    ~Launch() {
        closeAllWindows();
        delete delegate;
        // The next test changes HOME and the other variables the discovery
        // threads' sound libraries read: the threads of this start end first.
        waitForWorkerThreads(std::chrono::seconds(10));
    }
    AppDelegate* delegate;
    // False when the wait ran out before the live view stood alone.
    bool ok;
};

// A movie writer at `path` that has written `frames` pictures of 30 fps.
std::shared_ptr<AssetWriter> movieWith(const QString& path, int frames) {
    // Gives back a writer that is started but not finished. The caller either calls finish() or
    // holds on to it, which stands for a recording still in progress. Null means the writer could
    // not be made or started. With 0 frames the session starts but holds no picture.
    auto writer = AssetWriter::make(path, path.endsWith(".mp4") ? AssetFileType::MPEG4 : AssetFileType::QuickTimeMovie);
    if (!writer) return nullptr;
    VideoOutputSettings vs;
    vs.width = 160;
    vs.height = 120;
    vs.averageBitRate = 200000;
    auto video = writer->addVideoInput(vs);
    // The pictures come from a plain loop and not from a live source at 30 per second.
    video->setExpectsMediaDataInRealTime(false);
    if (!writer->startWriting()) return nullptr;
    writer->startSessionAtSourceTime(MediaTime::make(0, 30));
    for (int i = 0; i < frames; ++i) {
        // cv::Mat takes rows before columns, so 120, 160 matches the 160 by 120 output above. The
        // 60 + i makes each picture differ a little from the one before.
        cv::Mat picture(120, 160, CV_8UC4, cv::Scalar(30, 60 + i, 200, 255));
        // Picture i starts at i/30 s and lasts 1/30 s, so 20 pictures run from 0 to 20/30 s
        // without a gap.
        video->appendSampleBuffer(makeVideoSample(picture, MediaTime::make(i, 30), MediaTime::make(i, 30), MediaTime::make(1, 30)));
    }
    return writer;
}

// Blocks until the handler has delivered the status, so done may be captured by reference. get()
// does not pump events: the handler must run on another thread or within finishWriting() itself,
// or this would wait forever.
bool finish(const std::shared_ptr<AssetWriter>& writer) {
    std::promise<AssetWriter::Status> done;
    writer->finishWriting([&](AssetWriter::Status s, const QString&) { done.set_value(s); });
    return done.get_future().get() == AssetWriter::Status::Completed;
}

}  // namespace

TEST(Startup, FirstStartPreparesFoldersLogAndSettingsAndOpensTheLiveView) {
    TempHome home;
    LogCapture log;
    Launch launch;
    ASSERT_TRUE(launch.ok);
    const QString shared = home.sharedPublic();
    for (const char* sub : {"Temp", "StopMotion", "Log"}) EXPECT_TRUE(QFileInfo(shared + "/" + sub).isDir()) << sub;
    const QString today = shared + "/Log/" + QDate::currentDate().toString("yyyyMMdd") + ".txt";
    EXPECT_TRUE(QFileInfo::exists(today));
    EXPECT_EQ(QFileInfo(today).size(), 0);
    // The log names cameras and addresses: owner only, like the settings file.
    EXPECT_EQ(QFileInfo(shared + "/Log").permissions() & 0x0077, 0);  // no group or other bits
    // Qt reports the rights of the current user beside those of the owner, so a file of mode 0600
    // shows four flags here, not two.
    EXPECT_EQ(QFileInfo(today).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                  QFileDevice::WriteUser);
    EXPECT_EQ(gv().stringOfPath_LogFile(), today);
    // The path with ":/" is the factory file among the application's Qt resources, so the
    // installed copy must match it byte for byte.
    EXPECT_EQ(readAll(shared + "/Settings.plist"), readAll(":/Settings.plist"));
    EXPECT_EQ(gv().stringOfPath_Output(), home.documents());
    EXPECT_EQ(gv().nMainMode(), 0);
    EXPECT_FALSE(gv().isSegueFrom_Startup());
    EXPECT_TRUE(gv().isSegueFrom_Main());
    EXPECT_EQ(liveView()->window()->size(), QSize(1024, 768));
    EXPECT_EQ(liveView()->window()->windowTitle(), "Overhead");
    // The camera permission is not overridden in this test, so which of the lines appears depends
    // on the machine; one of them is enough.
    EXPECT_TRUE(log.containsText("access to the camera.") || log.containsText("access due to restrictions") ||
                log.containsText("denied access"));
    EXPECT_EQ(launch.delegate->menuItem_QuitApp->text(), "Quit Overhead");
    EXPECT_EQ(launch.delegate->menuItem_AboutApp->text(), "About Overhead");
    EXPECT_EQ(listCount(gv().arrayWBPageObjs()), 0u);
    // The list must exist even with no pages in it. No index is valid for an empty list, hence the
    // -1 below.
    EXPECT_TRUE(gv().arrayWBPageObjs());
    EXPECT_EQ(gv().indexOfSelectedWBPage(), -1);
}

TEST(Startup, SettingsAndDefaultsHoldingANulCharacterStillStart) {
    // The two cases swap the formats, so settings and defaults are each tried once as XML and once
    // as binary.
    struct Case {
        const char* label;
        QByteArray settings, defaults;
    } cases[] = {
        {"XML settings, binary defaults", NulPlists::xmlString(), NulPlists::binaryString()},
        {"binary settings, XML defaults", NulPlists::binaryKey(), NulPlists::xmlKey()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        const QString config = home.path() + "/.config/Overhead";
        ASSERT_TRUE(QDir().mkpath(home.sharedPublic()) && QDir().mkpath(config));
        for (auto [path, bytes] : {std::pair{home.sharedPublic() + "/Settings.plist", c.settings},
                                   std::pair{config + "/UserDefaults.plist", c.defaults}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // standard() is one object for the whole process. It has to read again to pick up the file
        // just written into this case's home.
        UserDefaults::standard().reload();
        SeamScope seams;  // the reset is told
        Launch launch;
        ASSERT_TRUE(launch.ok);
        EXPECT_EQ(readAll(home.sharedPublic() + "/Settings.plist"), readAll(":/Settings.plist"));
        EXPECT_EQ(gv().stringOfPath_Output(), home.documents());
        UserDefaults::standard().reload();
    }
}

TEST(Startup, DeniedCameraOnlyChangesTheLogLine) {
    TempHome home;
    LogCapture log;
    const AuthorizationStatus denied = AuthorizationStatus::Denied;
    const AuthorizationStatus pending = AuthorizationStatus::NotDetermined;
    // Both overrides must be set before Launch, because the lines checked below are logged during
    // the start-up.
    setAuthorizationStatusOverride(MediaType::Video, &denied);
    setAuthorizationStatusOverride(MediaType::Audio, &pending);
    Launch launch;
    // Taken off before the assertion: a failed ASSERT returns at once and would leave the
    // overrides on for the tests that follow.
    setAuthorizationStatusOverride(MediaType::Video, nullptr);
    setAuthorizationStatusOverride(MediaType::Audio, nullptr);
    ASSERT_TRUE(launch.ok);
    EXPECT_TRUE(log.contains("The user has previously denied access."));
    EXPECT_TRUE(log.contains("The app hasn't yet asked the user for microphone access."));
}

TEST(Startup, SecondStartKeepsAChangedSettingTheLogAndAValidOutputFolder) {
    TempHome home;
    const QString chosen = home.path() + "/Exports";
    QDir().mkpath(chosen);
    {
        // This block ends the first run, with its windows and threads, before the second one
        // starts in the same home.
        Launch first;
        ASSERT_TRUE(first.ok);
        ASSERT_TRUE(storeSettingValue({"Settings", "ExportLog", "Current"}, "1"));
        QFile f(gv().stringOfPath_LogFile());
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Bytes the application would not write itself. Finding them at the very start of the log
        // later shows that the second run neither emptied nor replaced the file.
        f.write("kept\n");
        storeOutputFolder(chosen);
    }
    Launch second;
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(settingValue({"Settings", "ExportLog", "Current"}), "1");
    EXPECT_EQ(gv().strSettings_ExportLog_Current(), "1");
    // What was there stays; the new run only appends.
    EXPECT_TRUE(readAll(gv().stringOfPath_LogFile()).startsWith("kept\n"));
    // The folder lies outside Documents, so the fallback cannot pass for the stored choice.
    EXPECT_EQ(gv().stringOfPath_Output(), chosen);
    storeSettingValue({"Settings", "ExportLog", "Current"}, "0");
    gv().setStrSettings_ExportLog_Current("0");
    // The shared defaults outlive this test, and a later one must not find a folder of a home that
    // is gone.
    UserDefaults::standard().removeObject("OutputPath");
    UserDefaults::standard().synchronize();
}

TEST(Startup, OutputFolderFallsBackToDocumentsAndLeavesTheRecordAlone) {
    TempHome home;
    auto& d = UserDefaults::standard();
    d.reload();
    struct Case {
        const char* name;
        // A function and not a plain value, so that each case changes the disk right before its
        // own run and not while the table is built.
        std::function<void()> prepare;
    } cases[] = {
        // Documents, the folder of last resort, is made when it is missing.
        {"no Documents folder", [&] { QDir(home.documents()).removeRecursively(); }},
        {"path without bookmark",
         [&] {
             QDir().mkpath(home.path() + "/nobookmark");
             // Writes only the path, without storeOutputFolder(), so the record lacks the bookmark
             // that goes with a stored choice.
             d.setString("OutputPath", home.path() + "/nobookmark");
             d.synchronize();
         }},
        {"folder gone",
         [&] {
             QDir().mkpath(home.path() + "/gone");
             storeOutputFolder(home.path() + "/gone");
             QDir(home.path() + "/gone").removeRecursively();
         }},
        {"folder read-only",
         [&] {
             QDir().mkpath(home.path() + "/ro");
             storeOutputFolder(home.path() + "/ro");
             // Read and execute without write: the folder can be entered and listed, but nothing
             // can be saved in it.
             QFile::setPermissions(home.path() + "/ro", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         }},
    };
    for (auto& c : cases) {
        c.prepare();
        // Taken after prepare(), so it holds the record this case made. Equal bytes afterwards
        // show that falling back to Documents does not overwrite the user's choice.
        const QByteArray before = readAll(d.filePath());
        ViewController vc;
        // Called on a ViewController of its own, without a Launch, so only the choice of the
        // folder is tested.
        vc.generatePath_to_GlobalVar();
        // root may write anywhere: the read-only case only holds for ordinary users
        if (std::string(c.name) != "folder read-only" || geteuid() != 0) {
            EXPECT_EQ(gv().stringOfPath_Output(), home.documents()) << c.name;
        }
        EXPECT_EQ(readAll(d.filePath()), before) << c.name;
        EXPECT_TRUE(QFileInfo(home.documents()).isDir()) << c.name;
        // A chosen folder that is gone is the user's: not made again.
        EXPECT_FALSE(QFileInfo::exists(home.path() + "/gone")) << c.name;
    }
    d.removeObject("OutputPath");
    d.synchronize();
}

TEST(Startup, QuitMenuItemAndClosingTheLastWindowEndTheEventLoop) {
    TempHome home;
    // Way 0 triggers the menu item, way 1 closes the windows. Both must pass through the same two
    // termination steps in the log.
    for (int way = 0; way < 2; ++way) {
        LogCapture log;
        Launch launch;
        ASSERT_TRUE(launch.ok);
        // The shortcut is Ctrl+Q.
        EXPECT_EQ(launch.delegate->menuItem_QuitApp->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // The timer fires only once exec() runs. That is needed because a request to quit made
        // before the event loop starts has no effect on it.
        QTimer::singleShot(50, [&] {
            if (way == 0)
                launch.delegate->menuItem_QuitApp->trigger();
            else
                closeAllWindows();
        });
        // Without this a quit that does not work would hang the test run. After 5000 ms the
        // watchdog ends the loop itself and sets timedOut, which fails the test.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(5000);
        QCoreApplication::exec();
        EXPECT_FALSE(timedOut) << way;
        EXPECT_TRUE(log.contains("<* applicationShouldTerminate *>")) << way;
        EXPECT_TRUE(log.contains("<* applicationWillTerminate *>")) << way;
        // The question about the last window is asked only when windows are closed one after the
        // other, so once for way 1 and not at all for the menu item.
        EXPECT_EQ(log.count("<* applicationShouldTerminateAfterLastWindowClosed *>"), way == 1 ? 1u : 0u);
    }
}

TEST(Startup, QuitWorksWhileTheSearchSheetIsOpen) {
    TempHome home;
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "Quit menu item" : "Ctrl+Q in the sheet");
        Launch launch;
        ASSERT_TRUE(launch.ok);
        // No camera here: the search sheet opens over the live view.
        FindDevicesSheet* sheet = nullptr;
        // The condition also stores the sheet it finds, which is used below to send the key to.
        ASSERT_TRUE(pumpUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<FindDevicesSheet*>(w); s && s->isVisible()) sheet = s;
            return sheet != nullptr;
        }));
        QTimer::singleShot(50, [&] {
            if (way == 0) {
                launch.delegate->menuItem_QuitApp->trigger();
            } else {
                // With no focus widget the sheet itself gets the key. An event sent this way
                // bypasses Qt's shortcut handling, so it reaches the menu's Ctrl+Q only if the
                // sheet acts on the key press; one the focus widget does not accept travels up to
                // its parents.
                QWidget* target = sheet->focusWidget() ? sheet->focusWidget() : sheet;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
                // sendEvent() delivers at once and does not take ownership, so the event can live
                // on the stack.
                QApplication::sendEvent(target, &press);
            }
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(5000);
        QCoreApplication::exec();
        EXPECT_FALSE(timedOut);
        // The search and the waiting thread end with their windows.
        EXPECT_TRUE(pumpUntil([] { return runningNamedThreads() == 0; })) << runningNamedThreads();
        // The sheet keeps a count of its own threads, checked apart from the named threads above.
        EXPECT_EQ(FindDevicesSheet::runningThreads(), 0);
    }
}

// The movie of a recording that a crash or a kill ended stays in "Temp"; the
// next start saves it where recordings go, under the next free recording
// name, as a regular movie, says so in the log and tells the user once. A movie
// another run is still writing stays, one with nothing in it goes, and what a
// final write cut off left behind is cleared.
TEST(Startup, AMovieAnEarlierRunLeftUnfinishedIsSavedToTheOutputFolder) {
    TempHome home;
    SeamScope seams;
    const QString temp = home.sharedPublic() + "/Temp";
    ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(home.documents()));
    QFile taken(home.documents() + "/Recording_0000.mov");  // the user's own: never replaced
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("mine");
    taken.close();
    // Finished, so no writer is at work on it any more; that sets it apart from the running movie
    // below. Its 20 pictures must all be in the saved file.
    auto left = movieWith(temp + "/20261201_101500.mov", 20);
    ASSERT_TRUE(left && finish(left));
    QFile cutOff(temp + "/20261201_101500.mov.part");  // a final write that a kill ended
    ASSERT_TRUE(cutOff.open(QIODevice::WriteOnly));
    cutOff.write("half a movie");
    cutOff.close();
    auto empty = movieWith(temp + "/20261201_102000.mp4", 0);
    ASSERT_TRUE(empty && finish(empty));
    // The writer stays alive and unfinished during the whole launch, so the start-up has to notice
    // that the file is in use and leave it alone.
    auto running = movieWith(temp + "/20261201_103000.mov", 5);  // still being written
    ASSERT_TRUE(running);

    LogCapture log;
    Launch launch;
    ASSERT_TRUE(launch.ok);
    // Number 0000 is taken by the user's own file, so the next free name is 0001.
    const QString saved = home.documents() + "/Recording_0001.mov";
    ASSERT_TRUE(pumpUntil([&] { return seams.alerts->shown().size() == 1; })) << "the user is told";
    EXPECT_EQ(seams.alerts->shown()[0].informativeText, saved);
    EXPECT_TRUE(isRegularMovie(saved, 20));
    const ProbedFile f = probeMedia(saved);
    ASSERT_TRUE(f.stream("video")) << "saved as the next recording";
    EXPECT_EQ(f.stream("video")->codecName, "h264");
    EXPECT_EQ(readAll(home.documents() + "/Recording_0000.mov"), "mine");
    EXPECT_TRUE(log.contains("<* Recording: an unfinished movie of an earlier run was saved as " + saved.toStdString() + " *>"));
    EXPECT_FALSE(QFileInfo::exists(temp + "/20261201_101500.mov"));
    EXPECT_FALSE(QFileInfo::exists(temp + "/20261201_101500.mov.part"));
    EXPECT_FALSE(QFileInfo::exists(temp + "/20261201_102000.mp4")) << "nothing in it to keep";
    EXPECT_TRUE(QFileInfo::exists(temp + "/20261201_103000.mov")) << "another run records into it";
    // The user's Recording_0000 and the saved Recording_0001. The movie without pictures must not
    // turn up here as a third.
    EXPECT_EQ(QDir(home.documents()).entryList({"*.mov", "*.mp4"}, QDir::Files).size(), 2);
    // Gives a second alert time to appear; without the pause the count below could be checked too
    // early.
    pumpFor(200);
    EXPECT_EQ(seams.alerts->shown().size(), 1u) << "once";
    ASSERT_TRUE(finish(running));
}

// What a start reset is told once, over the live view: a settings file that could not be read (and
// where it is kept), an output folder that is missing or a file (and which folder is used now).
TEST(Startup, AResetOfTheSettingsAndAnUnusableOutputFolderAreTold) {
    TempHome home;
    auto& d = UserDefaults::standard();
    d.reload();
    const QString settings = home.sharedPublic() + "/Settings.plist";
    const QString chosen = home.path() + "/Lessons";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString message;
        // Only the beginning is compared, because the name of the kept file ends in a time stamp
        // the test cannot know.
        QString informativeStart;
    } cases[] = {
        {"settings unreadable",
         [&] {
             QDir().mkpath(home.sharedPublic());
             QFile f(settings);
             f.open(QIODevice::WriteOnly);
             f.write("not a settings file");
         },
         "Your settings could not be read, so Overhead starts with the factory settings.",
         "Your old settings file is kept here:\n" + settings + ".unreadable-"},
        {"output folder missing",
         [&] {
             QDir().mkpath(chosen);
             // The folder exists while it is stored and is removed afterwards, so the record is a
             // full one and only the folder is missing.
             storeOutputFolder(chosen);
             QDir(chosen).removeRecursively();
         },
         "The output folder " + chosen + " is missing.",
         "Snapshots and recordings are saved in " + home.documents() + " instead"},
        {"output folder a file",
         [&] {
             QDir().mkpath(chosen);
             storeOutputFolder(chosen);
             QDir(chosen).removeRecursively();
             QFile f(chosen);
             // Opening for writing creates an empty file under the name of the stored folder.
             f.open(QIODevice::WriteOnly);
         },
         "The output folder " + chosen + " is a file, not a folder.",
         "Snapshots and recordings are saved in " + home.documents() + " instead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // New for each case, so the count of alerts starts at 0.
        SeamScope seams;
        {
            Launch launch;
            ASSERT_TRUE(launch.ok);
            ASSERT_TRUE(pumpUntil([&] { return !seams.alerts->shown().empty(); }));
            pumpFor(50);
            ASSERT_EQ(seams.alerts->shown().size(), 1u) << "told once";
            const Alert a = seams.alerts->shown()[0];
            EXPECT_EQ(a.messageText, c.message);
            EXPECT_TRUE(a.informativeText.startsWith(c.informativeStart)) << a.informativeText.toStdString();
            EXPECT_EQ(gv().stringOfPath_Output(), home.documents());
            if (std::string(c.name) == "settings unreadable") {
                // Takes everything after the first line break: from "Your old settings file is
                // kept here:" and a path on the next line, only the path is left.
                const QString aside = a.informativeText.section('\n', 1);
                EXPECT_EQ(readAll(aside), "not a settings file") << "kept byte for byte where the alert says";
            }
        }
        // Read again at the next start, the factory settings are the user's: nothing more to tell.
        if (std::string(c.name) == "settings unreadable") {
            // A second scope of its own, so only the alerts of the second start are counted.
            SeamScope again;
            Launch launch;
            ASSERT_TRUE(launch.ok);
            pumpFor(200);
            EXPECT_TRUE(again.alerts->shown().empty());
        }
        // Has an effect only after the case that leaves a file there; the next mkpath() would fail
        // with that file in the way.
        QFile::remove(chosen);
        d.removeObject("OutputPath");
        d.synchronize();
    }
}

// Snapshots an output folder could not take were kept in Temp: the next start saves them into the
// output folder under the next snapshot names, oldest first, and says so.
TEST(Startup, SnapshotsKeptInTempAreSavedIntoTheOutputFolderAndTold) {
    TempHome home;
    const QString temp = home.sharedPublic() + "/Temp";
    ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(home.documents()));
    // The two sizes, 32 by 24 and 16 by 12, tell the pictures apart after the move. Pixels would
    // be a poor test, as JPEG does not keep them exactly.
    QImage first(32, 24, QImage::Format_RGB32), second(16, 12, QImage::Format_RGB32);
    first.fill(Qt::red);
    second.fill(Qt::blue);
    ASSERT_TRUE(first.save(temp + "/Snapshot_0003.jpg"));
    ASSERT_TRUE(second.save(temp + "/Snapshot_0004.png"));
    {
        QFile later(temp + "/Snapshot_0004.png");  // the newer of the two
        // ReadWrite keeps the content, where WriteOnly alone would empty the picture. The file
        // must be open for setFileTime() to work.
        ASSERT_TRUE(later.open(QIODevice::ReadWrite));
        // Both files were written within moments and could carry the same time. Five seconds ahead
        // makes the order certain.
        later.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    SeamScope seams;
    LogCapture log;
    Launch launch;
    ASSERT_TRUE(launch.ok);
    // The numbers start again in the output folder while the suffix stays: Snapshot_0003.jpg
    // becomes Snapshot_0000.jpg, and Snapshot_0004.png becomes Snapshot_0001.png.
    const QString a = home.documents() + "/Snapshot_0000.jpg", b = home.documents() + "/Snapshot_0001.png";
    EXPECT_EQ(QImage(a).size(), first.size());
    EXPECT_EQ(QImage(b).size(), second.size());
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(log.contains("<* Snapshot: a snapshot kept of an earlier run was saved as " + a.toStdString() + " *>"));
    ASSERT_TRUE(pumpUntil([&] { return !seams.alerts->shown().empty(); }));
    EXPECT_EQ(seams.alerts->shown()[0].messageText,
              "Snapshots that the output folder could not take before are now saved in it:");
    // One alert for both snapshots, with a path on each line in the order they were saved.
    EXPECT_EQ(seams.alerts->shown()[0].informativeText, a + "\n" + b);
}

// Whiteboard pages an earlier run kept are offered at the start; restored, they open in the whiteboard.
TEST(Startup, KeptWhiteboardPagesAreOfferedAndOpenInTheWhiteboard) {
    TempHome home;
    resetWBPageKeeperForTesting();  // an earlier test may have quit without saving
    // No start has run in this home yet, so the shared folder must be set by hand before the pages
    // are kept.
    gv().setStringOfPath_SharedPublic(home.sharedPublic());
    ASSERT_TRUE(QDir().mkpath(home.sharedPublic()));
    std::vector<std::shared_ptr<MyWBPageObjs>> pages;
    for (QColor colour : {QColor(Qt::red), QColor(Qt::green)}) {
        auto p = std::make_shared<MyWBPageObjs>();
        p->nWhiteboardBGColorIndex = WBBGColorIndex_White;
        p->nsImage_Thumb = QImage(64, 48, QImage::Format_ARGB32);
        p->nsImage_Thumb.fill(colour);
        pages.push_back(p);
    }
    gv().setArrayWBPageObjs(makeList(std::move(pages)));
    gv().setIndexOfSelectedWBPage(1);
    keepWBPages();
    // The pages have to be completely on disk before the list is emptied and the folder is
    // checked.
    waitForKeptWBPages();
    // Empties the list as in a new process, so the two pages found later can only come from the
    // kept files.
    gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    ASSERT_TRUE(QFileInfo::exists(keptWBPagesFolder() + "/Pages.plist"));

    SeamScope seams;
    Launch launch;
    ASSERT_TRUE(launch.ok);
    // The whiteboard opens only after the question has been answered, so its controller shows that
    // the pages were accepted.
    ASSERT_TRUE(pumpUntil([] { return uiRegistry().myViewController_WhiteBoard() != nullptr; }));
    ASSERT_EQ(seams.alerts->shown().size(), 1u);
    EXPECT_EQ(seams.alerts->shown()[0].messageText, "The whiteboard pages of the last lesson were kept: restore them?");
    ASSERT_EQ(listCount(gv().arrayWBPageObjs()), 2u);
    EXPECT_EQ(gv().indexOfSelectedWBPage(), 1);
    // Red was the first page and green the second, so this checks the order as well as the
    // picture. Page 1 was selected when they were kept, and the index above must come back too.
    EXPECT_EQ(listItems(gv().arrayWBPageObjs())[0]->nsImage_Thumb.pixel(5, 5), QColor(Qt::red).rgba());
    // Saving that is still under way must end before the home folder goes at the end of the test.
    waitForKeptWBPages();
}
