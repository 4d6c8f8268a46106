#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "liveview/MainViewController.h"
#include "platform/CaptureAuthorization.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

MainViewController* liveView() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* vc = w->findChild<MainViewController*>()) return vc;
    return nullptr;
}

bool startupWindowOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<WindowController*>(w)) return true;
    return false;
}

void closeAllWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    pumpFor(20);
}

// Runs the start-up until the live-view window stands and the start-up window is gone.
struct Launch {
    Launch() {
        delegate = new AppDelegate;
        launchStartupWindow(delegate);
        ok = pumpUntil([] { return liveView() != nullptr && !startupWindowOpen(); });
        pumpFor(20);
    }
    ~Launch() {
        closeAllWindows();
        delete delegate;
    }
    AppDelegate* delegate;
    bool ok;
};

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
    EXPECT_EQ(gv().stringOfPath_LogFile(), today);
    EXPECT_EQ(readAll(shared + "/Settings.plist"), readAll(":/Settings.plist"));
    EXPECT_EQ(gv().stringOfPath_Output(), home.documents());
    EXPECT_EQ(gv().nMainMode(), 0);
    EXPECT_FALSE(gv().isSegueFrom_Startup());
    EXPECT_TRUE(gv().isSegueFrom_Main());
    EXPECT_EQ(liveView()->window()->size(), QSize(1024, 768));
    EXPECT_EQ(liveView()->window()->windowTitle(), "Overhead");
    EXPECT_TRUE(log.containsText("access to the camera.") || log.containsText("access due to restrictions") ||
                log.containsText("denied access"));
    EXPECT_EQ(launch.delegate->menuItem_QuitApp->text(), "Quit Overhead");
    EXPECT_EQ(launch.delegate->menuItem_AboutApp->text(), "About Overhead");
    EXPECT_EQ(listCount(gv().arrayWBPageObjs()), 0u);
    EXPECT_TRUE(gv().arrayWBPageObjs());
    EXPECT_EQ(gv().indexOfSelectedWBPage(), -1);
}

TEST(Startup, DeniedCameraOnlyChangesTheLogLine) {
    TempHome home;
    LogCapture log;
    const AuthorizationStatus denied = AuthorizationStatus::Denied;
    const AuthorizationStatus pending = AuthorizationStatus::NotDetermined;
    setAuthorizationStatusOverride(MediaType::Video, &denied);
    setAuthorizationStatusOverride(MediaType::Audio, &pending);
    Launch launch;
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
        Launch first;
        ASSERT_TRUE(first.ok);
        ASSERT_TRUE(storeSettingValue({"Settings", "ExportLog", "Current"}, "1"));
        QFile f(gv().stringOfPath_LogFile());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("kept\n");
        storeOutputFolder(chosen);
    }
    Launch second;
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(settingValue({"Settings", "ExportLog", "Current"}), "1");
    EXPECT_EQ(gv().strSettings_ExportLog_Current(), "1");
    // What was there stays; the new run only appends.
    EXPECT_TRUE(readAll(gv().stringOfPath_LogFile()).startsWith("kept\n"));
    EXPECT_EQ(gv().stringOfPath_Output(), chosen);
    storeSettingValue({"Settings", "ExportLog", "Current"}, "0");
    gv().setStrSettings_ExportLog_Current("0");
    UserDefaults::standard().removeObject("OutputPath");
    UserDefaults::standard().synchronize();
}

TEST(Startup, OutputFolderFallsBackToDocumentsAndLeavesTheRecordAlone) {
    TempHome home;
    auto& d = UserDefaults::standard();
    d.reload();
    struct Case {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"path without bookmark",
         [&] {
             QDir().mkpath(home.path() + "/nobookmark");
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
             QFile::setPermissions(home.path() + "/ro", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         }},
    };
    for (auto& c : cases) {
        c.prepare();
        const QByteArray before = readAll(d.filePath());
        ViewController vc;
        vc.generatePath_to_GlobalVar();
        // root may write anywhere: the read-only case only holds for ordinary users
        if (std::string(c.name) != "folder read-only" || geteuid() != 0) {
            EXPECT_EQ(gv().stringOfPath_Output(), home.documents()) << c.name;
        }
        EXPECT_EQ(readAll(d.filePath()), before) << c.name;
    }
    d.removeObject("OutputPath");
    d.synchronize();
}

TEST(Startup, QuitMenuItemAndClosingTheLastWindowEndTheEventLoop) {
    TempHome home;
    for (int way = 0; way < 2; ++way) {
        LogCapture log;
        Launch launch;
        ASSERT_TRUE(launch.ok);
        // The shortcut is Ctrl+Q.
        EXPECT_EQ(launch.delegate->menuItem_QuitApp->shortcut(), QKeySequence(QKeySequence::Quit));
        QTimer::singleShot(50, [&] {
            if (way == 0)
                launch.delegate->menuItem_QuitApp->trigger();
            else
                closeAllWindows();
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
        EXPECT_FALSE(timedOut) << way;
        EXPECT_TRUE(log.contains("<* applicationShouldTerminate *>")) << way;
        EXPECT_TRUE(log.contains("<* applicationWillTerminate *>")) << way;
        EXPECT_EQ(log.count("<* applicationShouldTerminateAfterLastWindowClosed *>"), way == 1 ? 1u : 0u);
    }
}
