// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application delegate: menu titles, the quit hooks, the whiteboard page
// list reset at launch.

#include <QMenu>
#include <QObject>
#include <QPointer>

class QMainWindow;
class QMenuBar;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum TerminateReply { TerminateNow, TerminateCancel, TerminateLater };

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    bool applicationSupportsSecureRestorableState() const { return true; }
    bool applicationShouldTerminateAfterLastWindowClosed();
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    bool isNeedSaveAllPages() const;

    // Quit as the Quit menu item does: ask applicationShouldTerminate, then end the event loop.
    void requestQuit();
    bool isQuitting() const { return quitting_; }
    // A quit signal (a logout, `kill`, Ctrl+C): quit as Quit does, but no panel
    // waits for an answer; unsaved pages stay unexported, as after Cancel.
    void terminateOnSignal(int signo);
    // Answers a deferred termination (TerminateLater).
    void replyToApplicationShouldTerminate(bool terminate);

    // The application menus of a window (every mode window carries them).
    void installMenuBar(QMainWindow* window);

    QPointer<QMenu> menuItem_App, menuItem_View, menuItem_Window, menuItem_Help;
    QPointer<QAction> menuItem_AboutApp, menuItem_HideApp, menuItem_HideOthers, menuItem_ShowAll, menuItem_QuitApp,
        menuItem_Minimize, menuItem_Zoom, menuItem_BringAllToFront;
    // Where the menus would stay empty: Full Screen in View, About in Help.
    QPointer<QAction> menuItem_FullScreen, menuItem_HelpAbout;

protected:
    // Ctrl+Q from any window: a sheet blocks the menu of the window under it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void localizeMenuTitles();
    bool quitting_ = false;
    bool saveAsPanelOpen_ = false;
};
