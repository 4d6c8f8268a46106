// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/WBPageExport.h"
#include "app/WBPageKeeper.h"
#include "platform/Localized.h"
#include "platform/QuitSignals.h"
#include "platform/SysLog.h"

namespace {
// The delegate constructed last; not owned here, and cleared again by its destructor.
AppDelegate* g_delegate = nullptr;

// The platform's Quit keys; Ctrl+Q where the platform names none.
QKeySequence quitKeys() {
    // Serves both the menu shortcut and the event filter, so the two react to the same keys.
    const QKeySequence keys(QKeySequence::Quit);
    return keys.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : keys;
}

// The platform's full-screen keys; F11 where it names none.
QKeySequence fullScreenKeys() {
    const QKeySequence keys(QKeySequence::FullScreen);
    return keys.isEmpty() ? QKeySequence(Qt::Key_F11) : keys;
}

// A menu title the keyboard opens with Alt and its first letter.
QString withMnemonic(const QString& title) {
    QString t = title;
    // Doubled before the marker is added, or the marker would be doubled too: "A & B" becomes "&A
    // && B". An empty title stays empty rather than becoming a lone ampersand.
    t.replace(QLatin1Char('&'), QLatin1String("&&"));
    return t.isEmpty() ? t : QLatin1Char('&') + t;
}

void showAbout(QWidget* window) { QMessageBox::about(window, Localized("App_Title"), Localized("App_Title")); }
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    g_delegate = this;
    // The application object must exist already; without it no filter is installed and the quit
    // keys work only through the menu.
    if (qApp) qApp->installEventFilter(this);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // A key press reaches here only when no shortcut took it: with a sheet
    // open, the Quit item of the window below is blocked with that window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) == quitKeys()) {
        // The key is consumed, so the focused widget does not see it as well. While the save panel
        // is open and pages are unsaved, the request changes nothing.
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

AppDelegate::~AppDelegate() {
    if (g_delegate == this) g_delegate = nullptr;
}

AppDelegate* AppDelegate::shared() { return g_delegate; }

void AppDelegate::applicationDidFinishLaunching() {
    // Colour pickers offer opacity; callers pass QColorDialog::ShowAlphaChannel.
    localizeMenuTitles();
    auto& g = gv();
    g.setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    g.setIndexOfSelectedWBPage(-1);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
    SysLog("<* applicationShouldTerminateAfterLastWindowClosed *>");
    return true;
}

// The leading :: reaches the free function; without it the method would call itself without end.
bool AppDelegate::isNeedSaveAllPages() const { return ::isNeedSaveAllPages(); }

// TerminateNow lets the caller quit at once. TerminateLater means the panel's callback answers
// through replyToApplicationShouldTerminate, so the caller must not quit itself.
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    SysLog("<* applicationShouldTerminate *>");
    if (!isNeedSaveAllPages()) return TerminateNow;
    // One panel at a time; the quit waits for its answer.
    if (saveAsPanelOpen_) return TerminateLater;
    // Set before the panel opens: if the answer came during the call, setting it afterwards would
    // leave it stuck and block later panels.
    saveAsPanelOpen_ = true;
    // The callback may run after the delegate is destroyed; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<AppDelegate> self(this);
    beginSaveAllPagesPanel(nullptr, true, [self](bool ok, const QString& path, int format) {
        if (!self) return;
        // Cleared first, so that a quit after a failed export can open the panel again.
        self->saveAsPanelOpen_ = false;
        if (ok) {
            const WBPageExportResult r = exportWBPages(path, format, WBPageNaming::ByPageCount);
            if (!r.ok) {
                // Pages that could not be written keep the application open.
                showPageExportFailure(r, nullptr);
                self->replyToApplicationShouldTerminate(false);
                return;
            }
        } else if (!self->quitting_) {
            // Quit without saving: the pages are left on purpose (a panel closed by a signal's quit is no answer).
            discardKeptWBPages();
        }
        self->replyToApplicationShouldTerminate(true);
    });
    return TerminateLater;
}

void AppDelegate::applicationWillTerminate() { SysLog("<* applicationWillTerminate *>"); }

void AppDelegate::requestQuit() {
    if (quitting_) return;
    if (applicationShouldTerminate() == TerminateNow) replyToApplicationShouldTerminate(true);
}

// Goes round applicationShouldTerminate, so no panel opens. The reply sets quitting_, which keeps
// the callback of an open panel from discarding the kept pages.
void AppDelegate::terminateOnSignal(int signo) {
    if (quitting_) return;
    SysLogf("<* %s: quitting without the page export, %d unsaved page(s) left *>",
            QuitSignals::name(signo).toUtf8().constData(), unsavedWBPageCount());
    // A quit panel still open goes with its window; its answer changes nothing now.
    replyToApplicationShouldTerminate(true);
}

void AppDelegate::replyToApplicationShouldTerminate(bool terminate) {
    // A refusal or a second answer does nothing; the application just goes on running or quitting.
    if (!terminate || quitting_) return;
    // Set before quit(), so code run while the application closes already sees isQuitting() as
    // true.
    quitting_ = true;
    QCoreApplication::quit();
}

// Most items are created without text and named by localizeMenuTitles at the end. The members are
// overwritten on each call, so they refer to the window served last, and only its menus are
// retitled later.
void AppDelegate::installMenuBar(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    // Keeps a second call for the same window from doubling its menus.
    bar->clear();
    menuItem_App = bar->addMenu(QString());
    menuItem_AboutApp = menuItem_App->addAction(QString(), this, [window] { showAbout(window); });
    menuItem_App->addSeparator();
    menuItem_HideApp = menuItem_App->addAction(QString(), this, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->showMinimized();
    });
    menuItem_HideOthers = menuItem_App->addAction(QString(), this, [window] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != window) w->showMinimized();
    });
    menuItem_ShowAll = menuItem_App->addAction(QString(), this, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isMinimized()) w->showNormal();
    });
    menuItem_App->addSeparator();
    menuItem_QuitApp = menuItem_App->addAction(QString(), this, [this] { requestQuit(); });
    menuItem_QuitApp->setShortcut(quitKeys());
    // Application-wide, so the keys also work while another window has the focus.
    menuItem_QuitApp->setShortcutContext(Qt::ApplicationShortcut);

    menuItem_View = bar->addMenu(QString());
    // A window held at its size while it records stays as it is.
    menuItem_FullScreen = menuItem_View->addAction(QString(), window, [window] {
        // Leaving full screen is tested first and works whatever the size limits; entering is
        // skipped when minimum and maximum size are equal.
        if (window->isFullScreen()) window->showNormal();
        else if (window->minimumSize() != window->maximumSize()) window->showFullScreen();
    });
    menuItem_FullScreen->setShortcut(fullScreenKeys());
    // The mode buttons of the window's top bar, which shows only under the pointer.
    menuItem_View->addSeparator();
    struct ModeEntry {
        const char* button;
        const char* title;
    };
    for (const ModeEntry& m : {ModeEntry{"Button_LiveViewMode", "LiveView"}, ModeEntry{"Button_SplitScreenMode", "Split Screen"},
                               ModeEntry{"Button_WhiteboardMode", "Whiteboard"}}) {
        const QString name = QString::fromLatin1(m.button);
        // These titles are set once here; localizeMenuTitles does not touch them.
        QAction* entry = menuItem_View->addAction(Localized(m.title), window, [window, name] {
            // Looked up by object name at each click, so a button created after the menu is still
            // found, and a missing one does nothing.
            if (auto* b = window->findChild<BarButton*>(name)) b->performClick();
        });
        // Checked each time the menu opens, so the entry follows the button's current state; a
        // missing button disables it. With entry as the context, the connection ends with it.
        connect(menuItem_View, &QMenu::aboutToShow, entry, [window, name, entry] {
            auto* b = window->findChild<BarButton*>(name);
            entry->setEnabled(b && b->isEnabled());
        });
    }
    menuItem_Window = bar->addMenu(QString());
    menuItem_Minimize = menuItem_Window->addAction(QString(), window, [window] { window->showMinimized(); });
    menuItem_Zoom = menuItem_Window->addAction(QString(), window, [window] {
        window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
    menuItem_Window->addSeparator();
    menuItem_BringAllToFront = menuItem_Window->addAction(QString(), this, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->raise();
    });
    menuItem_Help = bar->addMenu(QString());
    menuItem_HelpAbout = menuItem_Help->addAction(QString(), this, [window] { showAbout(window); });
    // F10 opens the first menu, as it does in the desktop's other programs.
    auto* menuKey = new QAction(window);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, bar, [bar] {
        if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
    });
    // A shortcut works only once its action belongs to a widget, and this one is in no menu.
    window->addAction(menuKey);
    localizeMenuTitles();
}

void AppDelegate::localizeMenuTitles() {
    const QString app = Localized("App_Title");
    // Each pointer is tested because this also runs at launch, when no menu bar need exist yet,
    // and because a guarded pointer turns null when its menu is destroyed.
    if (menuItem_App) menuItem_App->setTitle(withMnemonic(app));
    if (menuItem_AboutApp) menuItem_AboutApp->setText(QString("%1 %2").arg(Localized("Menu_About"), app));
    if (menuItem_HideApp) menuItem_HideApp->setText(Localized("Menu_Hide"));
    if (menuItem_HideOthers) menuItem_HideOthers->setText(Localized("Menu_HideOthers"));
    if (menuItem_ShowAll) menuItem_ShowAll->setText(Localized("Menu_ShowAll"));
    if (menuItem_QuitApp) menuItem_QuitApp->setText(QString("%1 %2").arg(Localized("Menu_Quit"), app));
    if (menuItem_View) menuItem_View->setTitle(withMnemonic(Localized("Menu_View")));
    if (menuItem_Window) menuItem_Window->setTitle(withMnemonic(Localized("Menu_Window")));
    if (menuItem_Minimize) menuItem_Minimize->setText(Localized("Menu_Minimize"));
    if (menuItem_Zoom) menuItem_Zoom->setText(Localized("Menu_Zoom"));
    if (menuItem_BringAllToFront) menuItem_BringAllToFront->setText(Localized("Menu_BringAllToFront"));
    if (menuItem_FullScreen) menuItem_FullScreen->setText(Localized("Menu_FullScreen"));
    if (menuItem_HelpAbout) menuItem_HelpAbout->setText(QString("%1 %2").arg(Localized("Menu_About"), app));
    if (menuItem_Help) menuItem_Help->setTitle(withMnemonic(Localized("Menu_Help")));
}
