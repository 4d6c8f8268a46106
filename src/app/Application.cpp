// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/AppStyle.h"
#include "app/CommandLine.h"
#include "app/ImageProvider.h"
#include "app/RunningCopy.h"
#include "app/Startup.h"
#include "app/WBPageKeeper.h"
#include "app/WindowControllers.h"
#include "platform/AccessibilityBus.h"
#include "platform/DeferredLibraries.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/QuitSignals.h"
#include "platform/SingleCopy.h"
#include "platform/Storyboard.h"
#include "platform/SysLog.h"

namespace {
// Long enough for a request or a discovery pass to notice shut-down.
constexpr std::chrono::milliseconds kWorkerShutdownWait{10000};
}

void prepareApplication(const std::function<void()>& registerWindows) {
    QCoreApplication::setApplicationName(applicationName());
    // Ties the windows to the desktop entry (the Wayland app id).
    QGuiApplication::setDesktopFileName(applicationId());
    installTranslations();
    installIconTheme();
    Storyboard::makePopoversAccessible();
    if (registerWindows) registerWindows();
}

WindowController* launchStartupWindow(AppDelegate* delegate) {
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, delegate, [delegate] {
        // Quitting closes the windows itself; only a user's close of the last one asks here.
        if (delegate->isQuitting()) return;
        if (delegate->applicationShouldTerminateAfterLastWindowClosed()) delegate->requestQuit();
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, delegate, [delegate] { delegate->applicationWillTerminate(); });
    auto* startup = new WindowController;
    startup->setAttribute(Qt::WA_DeleteOnClose);
    startup->show();
    QTimer::singleShot(0, delegate, [delegate] {
        // The cameras' libraries open once the main window is on the screen, not before it.
        afterFirstModeWindowPainted([] {
            // OpenCV's threads are set once it is open, off the main thread.
            DeferredLibraries::openInBackground(useOneOpenCVThread);
            // Reading the icon's pictures took longer than the rest of the start.
            QGuiApplication::setWindowIcon(applicationIcon());
        });
        delegate->applicationDidFinishLaunching();
    });
    return startup;
}

void finishApplication() {
    // Windows stop what they run when they go; sheets go with their windows.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget()) windows.append(w);
    for (const QPointer<QWidget>& w : windows) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The whiteboard's pages reach the disk before the program ends.
    waitForKeptWBPages();
    requestShutdown();
    if (!waitForWorkerThreads(kWorkerShutdownWait))
        SysLogf("<* %d worker thread(s) still running at exit *>", runningWorkerThreads());
}

int runApplication(AppDelegate& delegate) {
    // Held through the shut-down too: a signal then no longer cuts a movie short.
    const QuitSignals quitSignals([&delegate](int signo) { delegate.terminateOnSignal(signo); });
    const int result = QCoreApplication::exec();
    finishApplication();
    return result;
}

int ApplicationMain(int argc, char** argv, const std::function<void()>& registerWindows) {
    // Help and the version need no display: answered before it is opened.
    if (argc > 1) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        if (const auto answered = answerHelpOrVersion(arguments)) return *answered;
    }
    const bool gtkBridgeHeldBack = holdBackGtkAccessibilityBridge(argc, argv);
    QApplication app(argc, argv);
    if (gtkBridgeHeldBack) releaseGtkAccessibilityBridge();
    if (const auto refused = refuseUnknownArguments(QCoreApplication::arguments())) return *refused;
    QApplication::setStyle(new AppStyle(QApplication::style()->name()));
    prepareApplication(registerWindows);
    // A later start hands over to the running copy and ends here.
    SingleCopy copy(applicationId());
    if (const auto handedOver = becomeRunningCopy(copy)) return *handedOver;
    int result = 0;
    // The list of fonts is read on another core while the start-up window is
    // made: the main window's first text would wait for it.
    startNamedThread("Reading fonts", [] { QFontDatabase::families(); });
    {
        AppDelegate delegate;
        launchStartupWindow(&delegate);
        result = runApplication(delegate);
    }
    return result;
}
