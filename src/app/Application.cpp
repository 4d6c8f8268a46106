#include "app/Application.h"

#include <QApplication>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/ImageProvider.h"
#include "app/Startup.h"
#include "platform/Localized.h"

void prepareApplication(const std::function<void()>& registerWindows) {
    QCoreApplication::setApplicationName("Overhead");
    installTranslations();
    installIconTheme();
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
    QTimer::singleShot(0, delegate, [delegate] { delegate->applicationDidFinishLaunching(); });
    return startup;
}

int ApplicationMain(int argc, char** argv, const std::function<void()>& registerWindows) {
    QApplication app(argc, argv);
    prepareApplication(registerWindows);
    AppDelegate delegate;
    launchStartupWindow(&delegate);
    return app.exec();
}
