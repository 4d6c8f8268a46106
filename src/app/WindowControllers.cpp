// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowControllers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QWindow>

#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/GlobalVar.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"

namespace {
// Turns what Qt reports about a mode window into named notifications, and holds back start-up work
// until the first such window is on the screen. A window's first show hooks its native window; the
// first expose then leads, through a zero timer and a low-priority event, to the waiting work.
// Resizes restart a settle timer whose timeout posts the end of the resize, while state changes
// are compared with the earlier state so that only transitions are posted. The controllers at the
// end differ only in the names they hand to the base class. The first-paint state is shared by all
// windows of the process and has no lock.
struct FirstPaint {
    bool done = false;
    std::vector<std::function<void()>> work;
};
FirstPaint& firstPaint() {
    static FirstPaint f;
    return f;
}
// A call made once the event loop has handled the events posted before it,
// repaints included: a window's repaints wait as events of low priority.
class LowPriorityCall : public QObject {
public:
    explicit LowPriorityCall(std::function<void()> call) : call_(std::move(call)) {}
    bool event(QEvent* e) override {
        // Other events must reach QObject, among them the deferred delete that deleteLater()
        // posts; without that the object would never be freed.
        if (e->type() != QEvent::User) return QObject::event(e);
        // Deletion waits until control is back in the event loop, so call_ is still alive while it
        // runs.
        deleteLater();
        call_();
        return true;
    }

private:
    std::function<void()> call_;
};
void behindPendingRepaints(std::function<void()> call) {
    QCoreApplication::postEvent(new LowPriorityCall(std::move(call)), new QEvent(QEvent::User), Qt::LowEventPriority);
}

// Several windows may be shown before the first paint and each leads here, so later calls return
// early. The flag is set and the list emptied before the loop: work that registers more work has
// it run at once instead of growing the vector being walked.
void firstModeWindowPainted() {
    FirstPaint& f = firstPaint();
    if (f.done) return;
    f.done = true;
    for (auto& work : std::exchange(f.work, {})) work();
}
}  // namespace

void afterFirstModeWindowPainted(std::function<void()> work) {
    if (firstPaint().done) work();
    else firstPaint().work.push_back(std::move(work));
}

ModeWindowController::ModeWindowController(const ModeWindowEvents& events, QWidget* content, QWidget* parent)
    : QMainWindow(parent), events_(events) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The window takes ownership of the content, which is deleted with it on close.
    if (content) setCentralWidget(content);
    resizeSettle_.setSingleShot(true);
    resizeSettle_.setInterval(kLiveResizeSettleMs);
    connect(&resizeSettle_, &QTimer::timeout, this, [this] { windowDidEndLiveResize(); });
    if (AppDelegate::shared()) AppDelegate::shared()->installMenuBar(this);
    windowDidLoad();
}

void ModeWindowController::windowDidLoad() {
    setWindowTitle(Localized("App_Title"));
    auto& g = gv();
    double w = g.fWindowWidth(), h = g.fWindowHeight();
    // One zero replaces both values: a stored 1400 x 0 opens at 1024 x 768, not at 1400 x 768.
    if (w == 0 || h == 0) {
        w = 1024;
        h = 768;
    }
    // Keep the origin; only the size changes.
    const QPoint origin = pos();
    resize(static_cast<int>(w), static_cast<int>(h));
    move(origin);
}

void rememberModeWindowSize(const QWidget* window) {
    auto& g = gv();
    g.setFWindowWidth(window->width());
    g.setFWindowHeight(window->height());
}

void ModeWindowController::windowDidEndLiveResize() {
    NotificationCenter::defaultCenter().post(events_.didEndLiveResize);
}

void ModeWindowController::windowWillMiniaturize() {
    SysLog(events_.willMiniaturizeLog);
    NotificationCenter::defaultCenter().post(events_.willMiniaturize);
}

void ModeWindowController::windowDidChangeScreen() {
    if (!events_.didChangeScreen.empty()) NotificationCenter::defaultCenter().post(events_.didChangeScreen);
}

void ModeWindowController::windowWillEnterFullScreen() {
    if (!events_.willEnterFullScreen.empty()) NotificationCenter::defaultCenter().post(events_.willEnterFullScreen);
}

void ModeWindowController::windowWillExitFullScreen() {
    if (!events_.willExitFullScreen.empty()) NotificationCenter::defaultCenter().post(events_.willExitFullScreen);
}

void ModeWindowController::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    // The size set before the window is shown does not count as a live resize. Each start()
    // restarts the timer: resizes at 0, 100 and 200 ms give one post at about 450 ms.
    if (isVisible() && e->oldSize().isValid()) resizeSettle_.start();
}

void ModeWindowController::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The native window may not exist earlier, and show events can repeat; the flag keeps the
    // screen signal from being connected twice.
    if (!screenHooked_ && windowHandle()) {
        screenHooked_ = true;
        // The scroll areas of a mode are frames around pictures and tool
        // columns: Tab passes over them to the controls inside.
        for (QScrollArea* area : findChildren<QScrollArea*>()) area->setFocusPolicy(Qt::NoFocus);
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { windowDidChangeScreen(); });
        if (!firstPaint().done) windowHandle()->installEventFilter(this);
    }
}

bool ModeWindowController::eventFilter(QObject* watched, QEvent* e) {
    // An exposed window is painted before the next turn of the event loop. The
    // display's own expose of the new window asks for the whole window again:
    // the work after the first paint waits behind that repaint too, so that
    // the window is finished first.
    if (watched == windowHandle() && e->type() == QEvent::Expose && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        // The application is the context, not this window, so the waiting work still runs if the
        // window is closed first.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { behindPendingRepaints(firstModeWindowPainted); });
    }
    return QMainWindow::eventFilter(watched, e);
}

void ModeWindowController::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        if (isMinimized() && !(old & Qt::WindowMinimized)) windowWillMiniaturize();
        const bool full = isFullScreen();
        // Maximizing raises this event too, so full screen is compared with the remembered state.
        if (full != wasFullScreen_) {
            wasFullScreen_ = full;
            full ? windowWillEnterFullScreen() : windowWillExitFullScreen();
        }
    }
    QMainWindow::changeEvent(e);
}

// The names fill ModeWindowEvents by position, so reordering its fields would silently swap
// notifications.
MainWindowController::MainWindowController(QWidget* content, QWidget* parent)
    : ModeWindowController({"MyMainViewWindowDidEndLiveResizeNotification", "MyVM_WindowWillMiniaturize",
                            "VM_WindowController_windowWillMiniaturize", "", "", ""},
                           content, parent) {}

SplitScreenWindowController::SplitScreenWindowController(QWidget* content, QWidget* parent)
    : ModeWindowController({"MySplitScreenWindow_WindowDidEndLiveResizeNotification", "MySS_WindowWillMiniaturize",
                            "SS_WindowController_windowWillMiniaturize", "", "", ""},
                           content, parent) {}

WhiteBoardWindowController::WhiteBoardWindowController(QWidget* content, QWidget* parent)
    : ModeWindowController({"MyWhiteboardWindow_WindowDidEndLiveResizeNotification", "MyWB_WindowWillMiniaturize",
                            "WB_WindowController_windowWillMiniaturize",
                            "MyWhiteboardWindow_WindowDidChangeScreenNotification",
                            "MyWhiteboardWindow_WindowWillEnterFullScreenNotification",
                            "MyWhiteboardWindow_WindowWillExitFullScreenNotification"},
                           content, parent) {}
