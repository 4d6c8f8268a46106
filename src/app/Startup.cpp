// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "app/GlobalVar.h"
#include "app/OutputFileName.h"
#include "app/UiRegistry.h"
#include "app/Settings.h"
#include "platform/AssetWriter.h"
#include "platform/CaptureAuthorization.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/Paths.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "platform/UserDefaults.h"

namespace {

void logPermission(MediaType type) {
    const bool video = type == MediaType::Video;
    switch (authorizationStatusForMediaType(type)) {
    case AuthorizationStatus::NotDetermined:
        SysLog(video ? "The app hasn't yet asked the user for camera access."
                     : "The app hasn't yet asked the user for microphone access.");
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

}  // namespace

WindowController::WindowController(QWidget* parent) : QMainWindow(parent) {
    content_ = new ViewController(this);
    setCentralWidget(content_);
    windowDidLoad();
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
    generatePath_to_GlobalVar();
    setupSettingsPlist();
    placeUnfinishedRecordings();
    uiRegistry().setMyViewController_Startup(this);
    g.setIsSegueFrom_Startup(true);
    hide();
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
    const QString logFile = QString("%1/%2.txt").arg(shared + "/Log", funcGetCurrentDateStringForLogFile());
    g.setStringOfPath_LogFile(logFile);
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
        const QByteArray bookmark = defaults.dataForKey(fileURLAbsoluteString(stored));
        if (!bookmark.isEmpty() && resolveFolderBookmark(bookmark, nullptr)) output = stored;
    }
    // Documents is the folder of last resort and made like the application's own; a chosen folder is
    // the user's and never made here.
    if (output == documents) makeFolderIfMissing(documents);
    g.setStringOfPath_Output(output);
}

void ViewController::placeUnfinishedRecordings() {
    auto& g = gv();
    const QString prefix = settingValue({"Settings", "Recording", "FileNameSettings", "Prefix", "Current"});
    const long long namedBy = integerValue(settingValue({"Settings", "Recording", "FileNameSettings", "NamedBy", "Current"}));
    // Oldest first, so that serial names follow the order they were recorded in.
    const QFileInfoList movies = QDir(g.stringOfPath_SharedPublicTemp())
                                     .entryInfoList({"*.mov", "*.mp4"}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& movie : movies) {
        const QString path = movie.filePath();
        if (AssetWriter::isBeingWritten(path)) continue;  // another run of the program is recording into it
        if (!AssetWriter::holdsMediaData(path)) {
            SysLogf("<* Recording: an unfinished movie without pictures or sound was removed: %s *>", path.toUtf8().constData());
            QFile::remove(path);
            continue;
        }
        const OutputFileName name(g.stringOfPath_Output(), prefix, namedBy, "." + movie.suffix().toLower());
        QString why;
        const QString placed = name.moveInto(path, &why);
        if (placed.isEmpty())
            SysLogf("<* Recording: an unfinished movie of an earlier run stays at %s (%s) *>", path.toUtf8().constData(),
                    why.toUtf8().constData());
        else
            SysLogf("<* Recording: an unfinished movie of an earlier run was saved as %s *>", placed.toUtf8().constData());
    }
}

void ViewController::threadFunc_MainSegue() {
    runOnMainThread([this] { func_MainSegue(); }, true);
}

void ViewController::func_MainSegue() { Storyboard::performSegue("Main_Segue", this); }
