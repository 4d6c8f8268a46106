// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window controllers of the three mode windows: they title the window, give
// it its opening size and turn window events into notifications.

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <string>

class QScreen;

struct ModeWindowEvents {
    std::string didEndLiveResize;
    std::string willMiniaturize;
    std::string willMiniaturizeLog;
    // Whiteboard only; empty elsewhere.
    std::string didChangeScreen;
    std::string willEnterFullScreen;
    std::string willExitFullScreen;
};

// Keeps a mode window's size in fWindowWidth and fWindowHeight, the size the
// next mode window opens at: the size a window is given (its frame without the
// desktop's decoration), so that opening at it does not grow by the title bar.
void rememberModeWindowSize(const QWidget* window);

// Runs `work` on the main thread once the first mode window has been painted
// on the screen, or at once when one has been: what the first picture of the
// application does not need waits until after it. Main thread only.
void afterFirstModeWindowPainted(std::function<void()> work);

class ModeWindowController : public QMainWindow {
    Q_OBJECT
public:
    ModeWindowController(const ModeWindowEvents& events, QWidget* content, QWidget* parent = nullptr);
    void windowDidLoad();
    QWidget* contentViewController() const { return centralWidget(); }

    // The window events, also called directly by tests.
    void windowDidEndLiveResize();
    void windowWillMiniaturize();
    void windowDidChangeScreen();
    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();

    // A live resize counts as ended once no resize has come for this long.
    static constexpr int kLiveResizeSettleMs = 250;
    // A resize came and its end is not posted yet.
    bool liveResizeSettling() const { return resizeSettle_.isActive(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ModeWindowEvents events_;
    QTimer resizeSettle_;
    bool wasFullScreen_ = false;
    bool screenHooked_ = false;
};

class MainWindowController : public ModeWindowController {
    Q_OBJECT
public:
    explicit MainWindowController(QWidget* content, QWidget* parent = nullptr);
};

class SplitScreenWindowController : public ModeWindowController {
    Q_OBJECT
public:
    explicit SplitScreenWindowController(QWidget* content, QWidget* parent = nullptr);
};

class WhiteBoardWindowController : public ModeWindowController {
    Q_OBJECT
public:
    explicit WhiteBoardWindowController(QWidget* content, QWidget* parent = nullptr);
};
