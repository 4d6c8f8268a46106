// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RunningCopy.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "platform/SingleCopy.h"
#include "platform/SysLog.h"

namespace {
// Long enough for a copy that is still starting, or ending, to answer.
constexpr std::chrono::milliseconds kAnswerWait{10000};

// Settles whether this start goes on or ends, and brings the application's windows forward when
// another start announces itself. The first copy records each window that gains focus in one
// shared pointer, which the raising code reads to choose what to activate. The pointer clears
// itself when its window is destroyed.
QPointer<QWindow>& lastActiveWindow() {
    static QPointer<QWindow> window;
    return window;
}

bool isOrdinaryWindow(const QWidget* w) {
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;  // pop-ups, tool tips, splash screens
    }
}
}  // namespace

void bringApplicationToFront() {
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && isOrdinaryWindow(w)) windows.append(w);
    // Main windows first, their dialogs above them.
    std::stable_partition(windows.begin(), windows.end(),
                          [](const QWidget* w) { return w->windowType() == Qt::Window; });
    for (QWidget* w : windows) {
        // Clears only the minimised bit, so a maximised window comes back maximised.
        if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
    }
    // A visible modal dialog wins, since it blocks input to the others.
    QWidget* target = QApplication::activeModalWidget();
    if (!target || !target->isVisible()) {
        target = nullptr;
        // The null test keeps a widget without a native window from matching an empty record.
        for (QWidget* w : windows)
            if (lastActiveWindow() && w->windowHandle() == lastActiveWindow()) target = w;
    }
    // With no remembered window, this is a main window if there is one, thanks to the partition.
    if (!target && !windows.isEmpty()) target = windows.first();
    if (target) {
        target->raise();
        target->activateWindow();
    }
}

std::optional<int> becomeRunningCopy(SingleCopy& copy) {
    switch (copy.claim(kAnswerWait)) {
    case SingleCopy::Role::First:
        // Focus goes to null when the user switches to another application; skipping that keeps
        // the last real window. Having the copy as context ends the connection with it.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &copy, [](QWindow* w) {
            if (w) lastActiveWindow() = w;
        });
        QObject::connect(&copy, &SingleCopy::anotherStart, &copy, [] {
            SysLog("<* another start: the windows come to the front *>");
            bringApplicationToFront();
        });
        return std::nullopt;
    case SingleCopy::Role::Later:
        SysLog(QStringLiteral("%1 is running already: its windows came to the front.")
                   .arg(QCoreApplication::applicationName()));
        return 0;
    case SingleCopy::Role::Unanswered: {
        const qint64 pid = copy.holderPid();
        SysLog(QStringLiteral("%1 is running already (process %2) but does not answer; end it before starting again.")
                   .arg(QCoreApplication::applicationName(), pid > 0 ? QString::number(pid) : QStringLiteral("?")));
        // Nonzero, unlike the handed-over start above, because no window was brought forward.
        return 1;
    }
    case SingleCopy::Role::Unchecked:
        SysLog(QStringLiteral("<* no runtime folder (%1): another copy may be running *>").arg(copy.folder()));
        // Goes on like the first copy, but without connecting the handlers.
        return std::nullopt;
    }
    return std::nullopt;
}
