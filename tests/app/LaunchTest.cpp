// SPDX-License-Identifier: GPL-3.0-or-later
// The program as the desktop or a terminal starts it: --help and --version
// need no display, other arguments end the start with status 2, and a user
// has one running copy: a later start brings that copy's windows to the
// front and ends, also after a copy that crashed. Every case runs the real
// program in processes of its own.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "app/AppIdentity.h"
#include "platform/Dispatch.h"
#include "settings/AboutSettingTab.h"
#include "support/TestUtil.h"

namespace {

constexpr char kLoaded[] = "< ConnectionType: ";  // the live view has loaded: the event loop runs
constexpr char kHandedOver[] = "is running already: its windows came to the front.";
constexpr char kCameForward[] = "<* another start: the windows come to the front *>";

// `args` of the real program in a process of its own, its standard output and
// error in `logPath`; `env` sets variables, or unsets those with a null value.
pid_t startProgram(const QStringList& args, const QString& logPath,
                   const std::vector<std::pair<const char*, QByteArray>>& env = {}) {
    std::vector<std::pair<QByteArray, QByteArray>> vars;
    for (const auto& [name, value] : env) vars.emplace_back(QByteArray(name), value);
    return startLoggedProcess(QStringLiteral(OVERHEAD_PROGRAM), args, logPath, vars);
}

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// Whether the process ended by itself within a generous bound; *status is its
// wait status. One that did not is killed.
bool endsByItself(pid_t pid, int* status) {
    const bool ended = pollUntil([&] { return waitpid(pid, status, WNOHANG) == pid; }, std::chrono::milliseconds(20),
                                 scaledDeadline(std::chrono::milliseconds(30000)));
    if (!ended) {
        ::kill(pid, SIGKILL);
        waitpid(pid, status, 0);
    }
    return ended;
}

// A session's runtime folder of its own (XDG_RUNTIME_DIR) in the temporary home,
// so that the copies a test starts meet no other.
struct Session {
    TempHome home;
    QString runtime = home.path() + "/.run";
    Session() {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    std::vector<std::pair<const char*, QByteArray>> env(std::vector<std::pair<const char*, QByteArray>> more = {}) const {
        more.emplace_back("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        return more;
    }
    QString file(const char* suffix) const { return runtime + "/" + applicationId() + suffix; }
};

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

bool logShows(const QString& log, const char* text) {
    return pollUntil([&] { return readText(log).contains(QString::fromUtf8(text)); }, std::chrono::milliseconds(20),
                     scaledDeadline(std::chrono::milliseconds(60000)));
}

// The running copy, ended as a logout ends it: the status it ended with.
int endWithTerm(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    endsByItself(pid, &status);
    return status;
}

// The mapped top-level windows of the X display, bottom first, with the
// process each belongs to (_NET_WM_PID; 0 when it does not say).
struct XWindow {
    xcb_window_t id;
    uint32_t pid;
};
std::vector<XWindow> mappedWindowsBottomFirst() {
    std::vector<XWindow> out;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return out;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            free(a);
            if (!mapped) continue;
            uint32_t pid = 0;
            if (atom) {
                xcb_get_property_reply_t* p = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
                if (p && xcb_get_property_value_length(p) == 4) pid = *static_cast<uint32_t*>(xcb_get_property_value(p));
                free(p);
            }
            out.push_back({children[i], pid});
        }
        free(tree);
    }
    free(atom);
    xcb_disconnect(c);
    return out;
}

// The sides of the square pictures in a window's icon (_NET_WM_ICON: width,
// height and the pixels of each picture in turn).
std::vector<uint32_t> iconSidesOf(xcb_window_t window) {
    std::vector<uint32_t> sides;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_ICON"), nullptr);
    if (atom) {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 22), nullptr);
        if (p) {
            const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(p));
            const size_t count = size_t(xcb_get_property_value_length(p)) / 4;
            for (size_t i = 0; i + 2 <= count && words[i] > 0;) {
                if (words[i] == words[i + 1]) sides.push_back(words[i]);
                i += 2 + size_t(words[i]) * words[i + 1];
            }
            free(p);
        }
        free(atom);
    }
    xcb_disconnect(c);
    std::sort(sides.begin(), sides.end());
    return sides;
}

// Whether every mapped window of `pid` is above `window`, and there is one.
bool windowsOfAbove(pid_t pid, xcb_window_t window) {
    const std::vector<XWindow> stack = mappedWindowsBottomFirst();
    int windowAt = -1, lowestOfPid = -1;
    for (int i = 0; i < int(stack.size()); ++i) {
        if (stack[i].id == window) windowAt = i;
        if (stack[i].pid == uint32_t(pid) && lowestOfPid < 0) lowestOfPid = i;
    }
    return windowAt >= 0 && lowestOfPid > windowAt;
}

// The image plug-ins mapped into a process, each once.
QStringList imagePlugInsOf(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(no maps)")};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        if (at < 0) continue;
        const QString name = QString::fromLocal8Bit(line.mid(at + 14));
        if (!found.contains(name)) found << name;
    }
    return found;
}

}  // namespace

TEST(Launch, VersionAndHelpAreAnsweredWithoutADisplay) {
    Session session;
    QTemporaryDir dir;
    // What the About tab shows: its name line and its version line.
    const AboutSettingViewController about(SettingsForm::Camera, nullptr);
    const QString aboutLines = about.Label_AppName->text() + ' ' + about.Label_AppVersion->text();
    ASSERT_EQ(aboutLines, applicationVersionText());
    // A display the program cannot open: making its windows would end it at once.
    const auto noDisplay = session.env({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":65000"}});
    for (const char* option : {"--version", "-v"}) {
        SCOPED_TRACE(option);
        const QString log = dir.filePath("version.log");
        const pid_t pid = startProgram({option}, log, noDisplay);
        int status = 0;
        ASSERT_TRUE(endsByItself(pid, &status));
        EXPECT_TRUE(exitedWith(status, 0)) << describe(status) << readText(log).toStdString();
        EXPECT_EQ(readText(log), aboutLines + '\n');
    }
    // --help-all adds Qt's own options, such as the one choosing the window system.
    for (const char* option : {"--help", "--help-all"}) {
        SCOPED_TRACE(option);
        const QString log = dir.filePath("help.log");
        const pid_t pid = startProgram({option}, log, noDisplay);
        int status = 0;
        ASSERT_TRUE(endsByItself(pid, &status));
        EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
        const QString help = readText(log);
        EXPECT_TRUE(help.startsWith("Usage: " OVERHEAD_PROGRAM " [options]\n")) << help.toStdString();
        for (const char* line : {"-h, --help", "-v, --version"}) EXPECT_TRUE(help.contains(line)) << line;
        EXPECT_EQ(help.contains("--platform <platformName"), QByteArray(option) == "--help-all") << help.toStdString();
        EXPECT_FALSE(QFile::exists(session.file(".lock"))) << "it went no further";
    }
}

TEST(Launch, AnOptionOrArgumentItDoesNotTakeEndsTheStartWithStatusTwo) {
    struct Case {
        QStringList args;
        const char* named;  // what the message names
    } cases[] = {
        {{"--frobnicate"}, "'frobnicate'"},
        {{"-x"}, "'x'"},
        {{"notes.pdf"}, "'notes.pdf'"},
        {{"--", "--version"}, "'--version'"},  // past "--" it is no option
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Session session;
        QTemporaryDir dir;
        const QString log = dir.filePath("overhead.log");
        const pid_t pid = startProgram(c.args, log, session.env());
        int status = 0;
        ASSERT_TRUE(endsByItself(pid, &status)) << "it started: " << readText(log).right(2000).toStdString();
        EXPECT_TRUE(exitedWith(status, 2)) << describe(status);
        const QString text = readText(log);
        EXPECT_TRUE(text.contains(QString("overhead: ")) && text.contains(c.named)) << text.toStdString();
        EXPECT_TRUE(text.contains("Try 'overhead --help'")) << text.toStdString();
        EXPECT_FALSE(text.contains(kLoaded)) << "no window was made";
    }
}

// Until a picture is opened no image plug-in (nor the libraries behind them) is
// loaded: the menu bar's arrows are read without them, written either way.
TEST(Launch, NoImagePlugInIsLoadedBeforeAPictureIsOpenedWhicheverWayTheSessionWrites) {
    for (const QStringList& args : {QStringList{}, QStringList{"-reverse"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Session session;
        QTemporaryDir dir;
        const QString log = dir.filePath("overhead.log");
        const pid_t pid = startProgram(args, log, session.env());
        ASSERT_TRUE(logShows(log, kLoaded)) << readText(log).right(2000).toStdString();
        EXPECT_EQ(imagePlugInsOf(pid).join(' ').toStdString(), "");
        const int status = endWithTerm(pid);
        EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    }
}

// A copy killed outright leaves its socket file; the next start is the running
// copy all the same, and answers the start after it. The first copy is given
// its platform by Qt's own option, which the program takes as Qt's.
TEST(Launch, ACopyThatCrashedDoesNotStopTheNextStart) {
    Session session;
    QTemporaryDir dir;
    const QString socket = session.file(".socket");
    const QString crashedLog = dir.filePath("crashed.log");
    const pid_t crashed =
        startProgram({"-platform", "offscreen"}, crashedLog, session.env({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":65000"}}));
    ASSERT_TRUE(logShows(crashedLog, kLoaded)) << readText(crashedLog).right(2000).toStdString();
    ::kill(crashed, SIGKILL);
    int status = 0;
    waitpid(crashed, &status, 0);
    ASSERT_TRUE(QFile::exists(socket)) << "the crash left the socket file behind";

    const QString nextLog = dir.filePath("next.log");
    const pid_t next = startProgram({}, nextLog, session.env());
    EXPECT_TRUE(logShows(nextLog, kLoaded)) << readText(nextLog).right(2000).toStdString();
    EXPECT_FALSE(readText(nextLog).contains(kHandedOver));

    const QString laterLog = dir.filePath("later.log");
    const pid_t later = startProgram({}, laterLog, session.env());
    ASSERT_TRUE(endsByItself(later, &status)) << readText(laterLog).right(2000).toStdString();
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_TRUE(readText(laterLog).contains(kHandedOver)) << readText(laterLog).toStdString();
    EXPECT_FALSE(readText(laterLog).contains(kLoaded)) << "it made no window";
    EXPECT_TRUE(logShows(nextLog, kCameForward));

    status = endWithTerm(next);
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_FALSE(QFile::exists(socket)) << "a copy that ends takes its socket file along";
}

// On a real X display, where the stacking of windows shows: another window
// covers the running copy's, and a later start brings them above it.
TEST(Launch, ALaterStartBringsTheRunningCopysWindowsToTheFrontAndEnds) {
    if (!onPrivateXDisplay("Launch.ALaterStartBringsTheRunningCopysWindowsToTheFrontAndEnds")) return;
    Session session;
    QTemporaryDir dir;
    const QString firstLog = dir.filePath("first.log");
    const pid_t first = startProgram({}, firstLog, session.env({{"QT_QPA_PLATFORM", "xcb"}}));
    ASSERT_TRUE(logShows(firstLog, kLoaded)) << readText(firstLog).right(2000).toStdString();
    ASSERT_TRUE(pollUntil(
        [&] {
            for (const XWindow& w : mappedWindowsBottomFirst())
                if (w.pid == uint32_t(first)) return true;
            return false;
        },
        std::chrono::milliseconds(20), scaledDeadline(std::chrono::milliseconds(30000))));

    // Its windows carry the application's icon, in the sizes the desktop is given.
    const std::vector<uint32_t> iconSides = {16, 24, 32, 48, 64, 128, 256};
    EXPECT_TRUE(pollUntil(
        [&] {
            for (const XWindow& w : mappedWindowsBottomFirst())
                if (w.pid == uint32_t(first) && iconSidesOf(w.id) != iconSides) return false;
            return true;
        },
        std::chrono::milliseconds(20), scaledDeadline(std::chrono::milliseconds(30000))));

    QWidget cover;
    cover.setWindowTitle("another program");
    cover.setGeometry(0, 0, 1600, 1000);
    cover.show();
    const xcb_window_t coverId = xcb_window_t(cover.winId());
    // The user turns to the other program: it takes the keyboard and lies on
    // top (a sheet the running copy opened meanwhile, while it had the keyboard,
    // came above it; once it has not, nothing of it does).
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<XWindow> stack = mappedWindowsBottomFirst();
        if (!stack.empty() && stack.back().id == coverId && QApplication::activeWindow() == &cover) return true;
        cover.raise();
        cover.activateWindow();
        return false;
    })) << "the cover is on top";
    EXPECT_FALSE(windowsOfAbove(first, coverId));

    const QString laterLog = dir.filePath("later.log");
    const pid_t later = startProgram({}, laterLog, session.env({{"QT_QPA_PLATFORM", "xcb"}}));
    int status = 0;
    ASSERT_TRUE(endsByItself(later, &status)) << readText(laterLog).right(2000).toStdString();
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
    EXPECT_TRUE(readText(laterLog).contains(kHandedOver)) << readText(laterLog).toStdString();
    EXPECT_TRUE(pollUntil([&] { return windowsOfAbove(first, coverId); }, std::chrono::milliseconds(20),
                          scaledDeadline(std::chrono::milliseconds(30000))))
        << "the running copy's windows came above the cover";
    for (const XWindow& w : mappedWindowsBottomFirst())
        EXPECT_TRUE(w.pid != uint32_t(later)) << "the later start showed no window";
    EXPECT_TRUE(readText(firstLog).contains(kCameForward));

    status = endWithTerm(first);
    EXPECT_TRUE(exitedWith(status, 0)) << describe(status);
}
