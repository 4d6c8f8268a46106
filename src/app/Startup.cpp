// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <vector>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/KeptSnapshots.h"
#include "app/OutputFileName.h"
#include "app/SettingValues.h"
#include "app/UiRegistry.h"
#include "app/Settings.h"
#include "app/WBPageKeeper.h"
#include "platform/Alerts.h"
#include "av/AssetWriter.h"
#include "av/CaptureAuthorization.h"
#include "platform/Dispatch.h"
#include "platform/Alerts.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "av/RegularMovie.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "platform/UserDefaults.h"

namespace {

// Carries the start from the first window to the main one. The window's constructor calls
// viewDidLoad(), which asks for device access, makes the folders, loads the settings and rescues
// files left in "Temp", in that order, because the later steps read the paths and settings the
// earlier ones set. What the user should hear gathers in startNotices_ until a named thread takes
// it, has the main thread open the main window, and then has the notices shown there. Unfinished
// movies are handled on another thread, which reports by itself.
void logPermission(MediaType type) {
    const bool video = type == MediaType::Video;
    switch (authorizationStatusForMediaType(type)) {
    case AuthorizationStatus::NotDetermined:
        SysLog(video ? "The app hasn't yet asked the user for camera access."
                     : "The app hasn't yet asked the user for microphone access.");
        // Only the undecided state leads to a request; the other states are just logged.
        requestAccessForMediaType(type);
        break;
    case AuthorizationStatus::Restricted:
        SysLog("The user can't grant access due to restrictions.");
        break;
    case AuthorizationStatus::Denied:
        SysLog("The user has previously denied access.");
        break;
    case AuthorizationStatus::Authorized:
        SysLog(video ? "The user has previously granted access to the camera."
                     : "The user has previously granted access to the microphone.");
        break;
    }
}

void makeFolderIfMissing(const QString& path) {
    if (!QFileInfo::exists(path)) QDir().mkpath(path);
}

// Why a stored output folder is not used, in the user's words.
QString unusableFolderText(const QString& path) {
    const QFileInfo f(path);
    // exists() follows links, so it is false for a link whose target is gone. The isSymLink() test
    // keeps such a link from being called missing; it fails isDir() next and gets that text.
    if (!f.exists() && !f.isSymLink()) return Localized("Output_FolderMissing").arg(path);
    if (!f.isDir()) return Localized("Output_FolderIsFile").arg(path);
    if (!f.isWritable()) return Localized("Output_FolderNotWritable").arg(path);
    // Reached by a writable folder that was still turned down, for example because no bookmark is
    // stored for it.
    return Localized("Output_FolderUnusable").arg(path);
}

// The start's notices over the main window, then the offer of kept whiteboard
// pages; restored pages open in the whiteboard.
void tellAtStart(const std::vector<Alert>& notices) {
    for (const Alert& a : notices) showAlert(a, nullptr);
    // False ends the start here, with the whiteboard left closed.
    if (!offerKeptWBPages(nullptr)) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* b = w->findChild<BarButton*>(QStringLiteral("Button_WhiteboardMode")); b && b->isEnabled()) {
                // Goes through the button so that the whiteboard opens just as it does for a
                // user's click. The return limits this to one window, even when several visible
                // ones have the button enabled.
                b->performClick();
                return;
            }
}

}  // namespace

WindowController::WindowController(QWidget* parent) : QMainWindow(parent) {
    content_ = new ViewController(this);
    setCentralWidget(content_);
    windowDidLoad();
    // Comes last because it hides the content widget and starts the thread that opens the main
    // window; the title and the central widget are in place by then.
    content_->viewDidLoad();
}

void WindowController::windowDidLoad() { setWindowTitle(Localized("App_Title")); }

ViewController::ViewController(QWidget* parent) : QWidget(parent) {}

void ViewController::viewDidLoad() {
    requestPermissionToAccessCamera();
    requestPermissionToAccessMicrophone();
    auto& g = gv();
    g.setIsSegueFrom_Startup(false);
    g.setIsSegueFrom_Main(false);
    g.setIsSegueFrom_SplitScreen(false);
    // Must run before setupSettingsPlist(), which builds the path of the user's settings file from
    // the shared folder set here and writes into that folder.
    generatePath_to_GlobalVar();
    setupSettingsPlist();
    if (const QString aside = settingsSetAsideAtSetup(); !aside.isEmpty()) {
        Alert a;
        a.messageText = Localized("Settings_Reset");
        a.informativeText = Localized("Settings_ResetKeptAs").arg(aside);
        startNotices_.push_back(a);
    }
    // Needs both the output folder and the loaded store, since the file names are built from the
    // stored prefix and naming choice.
    placeUnfinishedRecordings();
    placeSnapshotsKeptInTemp();
    uiRegistry().setMyViewController_Startup(this);
    g.setIsSegueFrom_Startup(true);
    hide();
    // Started last: the thread moves startNotices_ away without a lock, so the main thread must
    // not add a notice after this line. It also holds this, so the controller has to outlive it.
    startNamedThread("threadName_MainSegue", [this] { threadFunc_MainSegue(); });
}

void ViewController::requestPermissionToAccessCamera() { logPermission(MediaType::Video); }

void ViewController::requestPermissionToAccessMicrophone() { logPermission(MediaType::Audio); }

QString ViewController::funcGetCurrentDateStringForLogFile() {
    return QLocale().toString(QDate::currentDate(), "yyyyMMdd");
}

void ViewController::generatePath_to_GlobalVar() {
    auto& g = gv();
    const QString documents = documentsFolder();
    const QString shared = sharedPublicFolder();
    g.setStringOfPath_SharedPublic(shared);
    makeFolderIfMissing(shared);
    g.setStringOfPath_SharedPublicTemp(shared + "/Temp");
    makeFolderIfMissing(shared + "/Temp");
    g.setStringOfPath_SharedPublicStopMotion(shared + "/StopMotion");
    makeFolderIfMissing(shared + "/StopMotion");
    g.setStringOfPath_SharedPublicLog(shared + "/Log");
    makeFolderIfMissing(shared + "/Log");
    // The log records camera names and addresses: owner only, like the settings file.
    QFile::setPermissions(shared + "/Log", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // One file a day: a start on 5 March 2024 gives "Log/20240305.txt" where the locale uses
    // Western digits.
    const QString logFile = QString("%1/%2.txt").arg(shared + "/Log", funcGetCurrentDateStringForLogFile());
    g.setStringOfPath_LogFile(logFile);
    // Opening with WriteOnly empties a file, so this is done only when there is none; a second
    // start on the same day keeps the earlier lines.
    if (!QFileInfo::exists(logFile)) {
        QFile f(logFile);
        f.open(QIODevice::WriteOnly);
    }
    if (QFileInfo(logFile).isFile()) QFile::setPermissions(logFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The output folder: the stored choice when its bookmark still resolves, else Documents.
    QString output = documents;
    auto& defaults = UserDefaults::standard();
    const QString stored = defaults.stringForKey("OutputPath");
    if (!stored.isNull()) {
        // Two entries work together: "OutputPath" holds the path, and the bookmark is filed under
        // that path's file URL. Without the second, the path alone is not accepted and Documents
        // stays in use.
        const QByteArray bookmark = defaults.dataForKey(fileURLAbsoluteString(stored));
        if (!bookmark.isEmpty() && resolveFolderBookmark(bookmark, nullptr)) output = stored;
        // Told once, at this start: the choice stays stored for when the folder is back.
        if (output != stored && !stored.isEmpty()) {
            Alert a;
            a.messageText = unusableFolderText(stored);
            a.informativeText = Localized("Output_FolderNowUsed").arg(documents);
            startNotices_.push_back(a);
        }
    }
    // Documents is the folder of last resort and made like the application's own; a chosen folder is
    // the user's and never made here.
    if (output == documents) makeFolderIfMissing(documents);
    g.setStringOfPath_Output(output);
}

void ViewController::placeUnfinishedRecordings() {
    auto& g = gv();
    const QString temp = g.stringOfPath_SharedPublicTemp();
    const QString output = g.stringOfPath_Output();
    // Read from the store and not from the mirrors, because setupSettingsPlist() has filled only
    // the log switch's mirror by now.
    const QString prefix = settingValue({"Settings", "Recording", "FileNameSettings", "Prefix", "Current"});
    const long long namedBy = rowOf(settingValue({"Settings", "Recording", "FileNameSettings", "NamedBy", "Current"}));
    // A movie's final write reads and writes it whole: the window does not wait for it.
    const QDateTime startedAt = QDateTime::currentDateTime();
    // Everything is captured by value and the work is a static method, so the thread touches
    // neither this view nor settings that change meanwhile.
    startNamedThread("threadName_PlaceUnfinishedRecordings", [temp, output, prefix, namedBy, startedAt] {
        const QStringList saved = placeUnfinishedRecordingsIn(temp, output, prefix, namedBy, startedAt);
        if (saved.isEmpty()) return;
        // Qt allows widgets on the main thread only, so the message cannot be shown from here.
        runOnMainThread(
            [saved] {
                NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Output");
                showMessage(Localized("Recording_SavedAfterCrash"), saved.join("\n"));
            },
            false);
    });
}

QStringList ViewController::placeUnfinishedRecordingsIn(const QString& temp, const QString& output,
                                                        const QString& prefix, long long namedBy,
                                                        const QDateTime& startedAt) {
    // Only what an earlier run left: a recording of this run may begin meanwhile.
    const auto leftEarlier = [&](const QFileInfo& f) { return f.lastModified() < startedAt; };
    // A final write that a crash or a kill cut off: its movie is made again below.
    for (const QFileInfo& part : QDir(temp).entryInfoList({"*.part"}, QDir::Files))
        if (leftEarlier(part) && !AssetWriter::isBeingWritten(part.filePath())) QFile::remove(part.filePath());
    QStringList saved;
    // Oldest first, so that serial names follow the order they were recorded in.
    const QFileInfoList movies = QDir(temp).entryInfoList({"*.mov", "*.mp4"}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& movie : movies) {
        const QString path = movie.filePath();
        // The comparison is strict: with a start at 10:00:00, a movie last written at 09:59:59 is
        // taken and one written at 10:00:00 or later is left alone.
        if (!leftEarlier(movie)) continue;
        if (AssetWriter::isBeingWritten(path)) continue;  // another run of the program is recording into it
        // Has to follow the isBeingWritten() test: a recording that has just begun elsewhere may
        // hold no media yet and would be deleted here.
        if (!AssetWriter::holdsMediaData(path)) {
            SysLogf("<* Recording: an unfinished movie without pictures or sound was removed: %s *>", path.toUtf8().constData());
            QFile::remove(path);
            continue;
        }
        // Keeps the movie's own container and only lowers the case of the suffix: "clip.MOV" is
        // saved with ".mov".
        const OutputFileName name(output, prefix, namedBy, "." + movie.suffix().toLower());
        QString why;
        const QString placed = name.finishMovieInto(path, {}, &why);
        // An empty path means failure. The movie stays in "Temp", where the next start finds it
        // again, and the loop goes on with the others.
        if (placed.isEmpty()) {
            SysLogf("<* Recording: an unfinished movie of an earlier run stays at %s (%s) *>", path.toUtf8().constData(),
                    why.toUtf8().constData());
            continue;
        }
        SysLogf("<* Recording: an unfinished movie of an earlier run was saved as %s *>", placed.toUtf8().constData());
        saved << placed;
    }
    return saved;
}

// Runs on the caller's thread, unlike the recordings, so its notice is in startNotices_ before the
// segue thread collects the list.
void ViewController::placeSnapshotsKeptInTemp() {
    auto& g = gv();
    const QStringList saved = placeKeptSnapshots(
        g.stringOfPath_SharedPublicTemp(), g.stringOfPath_Output(),
        settingValue({"Settings", "Snapshot", "FileNameSettings", "Prefix", "Current"}),
        rowOf(settingValue({"Settings", "Snapshot", "FileNameSettings", "NamedBy", "Current"})));
    if (saved.isEmpty()) return;
    Alert a;
    a.style = Alert::Style::Informational;
    a.messageText = Localized("Snapshot_KeptSaved");
    a.informativeText = saved.join('\n');
    startNotices_.push_back(a);
}

void ViewController::threadFunc_MainSegue() {
    // Taken into a local that the lambdas below copy, because the timer's callback can run after
    // this function has returned.
    const std::vector<Alert> notices = std::move(startNotices_);
    // The main window has to be requested first, as the notices and the search for the whiteboard
    // button count on it being there.
    runOnMainThread([this] { func_MainSegue(); }, true);
    // Behind the launch's own first tasks, over the main window.
    runOnMainThread([notices] { QTimer::singleShot(0, qApp, [notices] { tellAtStart(notices); }); }, true);
}

void ViewController::func_MainSegue() { Storyboard::performSegue("Main_Segue", this); }
