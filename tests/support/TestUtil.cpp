// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include "platform/SysLog.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#ifndef OVERHEAD_TEST_TIME_SCALE
// Gives the suites their time limits, event pumping, log capture, temporary home folder and child
// programs. HangWatch and pumpUntil() both stretch their limits by testTimeScale(). Programs the
// test talks to over a pipe start in startPiped(); the runProgram variants add runPiped()'s loop,
// which reads to the end and then reaps the child. onPrivateXDisplay() builds on these: it starts
// a PrivateXServer, points the environment at it and runs one test again in a child, which knows
// itself by an environment variable.
#define OVERHEAD_TEST_TIME_SCALE 1
#endif

int testTimeScale() {
    // Worked out once, at the first call, so changing the variable later has no effect in this
    // process. A value of "3" gives 3; a missing, non-numeric, zero or negative one falls back to
    // the build's scale.
    static const int scale = [] {
        bool ok = false;
        const int fromEnvironment = qEnvironmentVariableIntValue("OVERHEAD_TEST_TIME_SCALE", &ok);
        return ok && fromEnvironment > 0 ? fromEnvironment : OVERHEAD_TEST_TIME_SCALE;
    }();
    return scale;
}

std::chrono::milliseconds scaledDeadline(std::chrono::milliseconds deadline) { return deadline * testTimeScale(); }

// Held by the watch and its detached thread together, since the thread can still be waking up when
// the HangWatch is already gone.
struct HangWatch::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
};

HangWatch::HangWatch(std::string what, std::chrono::milliseconds deadline) : state_(std::make_shared<State>()) {
    std::thread([state = state_, what = std::move(what), deadline = scaledDeadline(deadline)] {
        std::unique_lock l(state->mutex);
        // Gives the value of `released`: a spurious wake-up goes on waiting, and a release made
        // before the thread got here is seen at once. Only a deadline that passes with the flag
        // unset reaches the abort.
        if (state->cv.wait_for(l, deadline, [&] { return state->released; })) return;
        std::fprintf(stderr, "hang: %s (not done after %lld ms)\n", what.c_str(), (long long)deadline.count());
        std::abort();
    }).detach();
}

HangWatch::~HangWatch() {
    std::lock_guard l(state_->mutex);
    state_->released = true;
    state_->cv.notify_all();
}

bool pumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    const qint64 deadline = qint64(timeoutMs) * testTimeScale();
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // One last look, as another thread may have made it true since the loop's check. pred() is
        // therefore called many times and must bear it.
        if (t.elapsed() > deadline) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    // Not grown by testTimeScale(), unlike pumpUntil().
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

LogCapture::LogCapture() {
    // The listener holds a bare `this`, so the id is kept for the destructor to take it off before
    // the members go.
    id_ = addLogListener([this](const std::string& line) {
        std::lock_guard l(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() { removeLogListener(id_); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard l(mutex_);
    return lines_;
}

// count() takes mutex_ itself; locking it here as well would deadlock.
bool LogCapture::contains(const std::string& line) const { return count(line) > 0; }

bool LogCapture::containsText(const std::string& fragment) const {
    std::lock_guard l(mutex_);
    for (auto& s : lines_)
        if (s.find(fragment) != std::string::npos) return true;
    return false;
}

size_t LogCapture::count(const std::string& line) const {
    std::lock_guard l(mutex_);
    size_t n = 0;
    for (auto& s : lines_) n += (s == line);
    return n;
}

std::string picturesLeftOutLine(const LogCapture& log) {
    // lines() hands out a copy, so the lock is not held during the search. rfind() from position 0
    // matches at the start of the line only.
    for (const std::string& line : log.lines())
        if (line.rfind("<* Recording: ", 0) == 0 && line.find(" pictures left out") != std::string::npos) return line;
    return {};
}

long long picturesLeftOut(const LogCapture& log) {
    long long n = 0, of = 0;
    // Both numbers must parse: "<* Recording: 3 of 120 pictures left out" gives 3, and the empty
    // line of a log without one gives 0.
    return std::sscanf(picturesLeftOutLine(log).c_str(), "<* Recording: %lld of %lld", &n, &of) == 2 ? n : 0;
}

void LogCapture::clear() {
    std::lock_guard l(mutex_);
    lines_.clear();
}

namespace {
// old_[i] in TempHome holds the earlier value of kVars[i], so the two must keep the same order and
// length.
const char* const kVars[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome() {
    // An unset variable is saved as a null array, which the destructor tells from an empty value
    // and unsets again.
    for (int i = 0; i < 4; ++i) old_[i] = qgetenv(kVars[i]);
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (dir_.path() + "/.cache").toUtf8());
    QDir().mkpath(documents());
}

TempHome::~TempHome() {
    for (int i = 0; i < 4; ++i) {
        if (old_[i].isNull())
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], old_[i]);
    }
}

QString TempHome::sharedPublic() const { return dir_.path() + "/.local/share/Overhead"; }

QString TempHome::documents() const { return dir_.path() + "/Documents"; }

namespace {
// Starts a program with one end of a new pipe as its descriptor `childFd`
// (the end it writes when `childWrites`, else the one it reads) and its other
// standard outputs on /dev/null (its standard error on the pipe too
// `withErrors`); the parent's end goes to *parentEnd. A
// plain fork and exec (see runProgram). -1 when it cannot start.
pid_t startPiped(std::vector<QByteArray> args, int childFd, bool childWrites, int* parentEnd, bool withErrors = false) {
    // Points into the buffers of `args`, taken by value for that. It is built before the fork,
    // because the child of a threaded process should not allocate.
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps both ends out of other children, where a stray write end would hold back
    // the end of file. The copy dup2() makes does not carry the flag and so survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int childEnd = childWrites ? fds[1] : fds[0], ownEnd = childWrites ? fds[0] : fds[1];
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(childEnd, childFd);
        const int devNull = open("/dev/null", O_WRONLY);
        // With childFd 3 both outputs go to /dev/null; with childFd 1 only the standard error
        // does, or it joins the pipe.
        for (const int fd : {1, 2})
            if (fd != childFd) dup2(withErrors && fd == 2 ? childEnd : devNull, fd);
        execvp(argv[0], argv.data());
        // Leaves without running the parent's exit handlers or flushing its copied buffers. A
        // program that cannot be executed thus shows up as exit status 127, not as a pid of -1.
        _exit(127);
    }
    // While the parent kept a write end open, its own read() would never see the end of file.
    close(childEnd);
    *parentEnd = ownEnd;
    return pid;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool runPiped(const QStringList& args, bool withErrors, const std::function<void(const char*, size_t)>& onOutput) {
    std::vector<QByteArray> owned;
    for (const QString& a : args) owned.push_back(a.toLocal8Bit());
    int fd = -1;
    const pid_t pid = startPiped(std::move(owned), 1, true, &fd, withErrors);
    if (pid < 0) return false;
    char buf[65536];
    // Drains the pipe before waiting: a child blocked on a full pipe would never exit, and a wait
    // placed first would hang with it.
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) onOutput(buf, size_t(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(fd);
    const int status = waitForExit(pid);
    // A child killed by a signal has not "exited", so a crash counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

bool runProgram(const QStringList& args, const std::function<void(const char*, size_t)>& onOutput) {
    return runPiped(args, false, onOutput);
}

bool runProgram(const QStringList& args, QByteArray& out) {
    // Appends, so whatever the caller left in `out` stays in front.
    return runProgram(args, [&out](const char* data, size_t size) { out.append(data, qsizetype(size)); });
}

bool runProgramWithErrors(const QStringList& args, QByteArray& out) {
    return runPiped(args, true, [&out](const char* data, size_t size) { out.append(data, qsizetype(size)); });
}

PrivateXServer::PrivateXServer(const QStringList& serverArgs) {
    std::vector<QByteArray> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"};
    for (const QString& a : serverArgs) args.push_back(a.toLocal8Bit());
    // -displayfd: the server picks a free display and writes its number there.
    int fd = -1;
    const pid_t pid = startPiped(std::move(args), 3, true, &fd);
    if (pid < 0) return;
    // Kept even when no display number follows, so that the destructor still stops and reaps the
    // server.
    pid_ = pid;
    // Reads byte by byte up to the newline, or to the end of file if the server ends first. "7"
    // becomes ":7"; anything that is no number leaves display_ empty and ok() false.
    QByteArray number;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') number.append(c);
    close(fd);
    bool isNumber = false;
    number.trimmed().toInt(&isNumber);
    if (isNumber) display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

PrivateXServer::~PrivateXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

bool onPrivateXDisplay(const QString& gtestFilter, const QStringList& serverArgs) {
    if (qEnvironmentVariable("OVERHEAD_TEST_ON_X11") == "1") return true;
    PrivateXServer x(serverArgs);
    if (!x.ok()) {
        // GTEST_SKIP() returns from the function around it, which must be void; the lambda
        // provides one.
        [] { GTEST_SKIP() << "no Xvfb here"; }();
        return false;
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
    qputenv("OVERHEAD_TEST_ON_X11", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", x.display().toLocal8Bit());
    QByteArray out;
    const bool ran = runProgram({QCoreApplication::applicationFilePath(), "--gtest_filter=" + gtestFilter}, out);
    // Taken back at once, or the next call in this process would take itself for the child.
    qunsetenv("OVERHEAD_TEST_ON_X11");
    for (const auto& [name, value] : {std::pair{"QT_QPA_PLATFORM", platform}, std::pair{"DISPLAY", display}})
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    EXPECT_TRUE(ran) << out.right(3000).toStdString();
    // Exit status 0 is not enough, since a filter that matches nothing also succeeds. The filter
    // must therefore name exactly one test.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.right(3000).toStdString();
    return false;
}

QStringList xdotoolPointerTo(QPoint global) {
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
            QString::number(global.y())};
}

bool xdotool(const QStringList& args) {
    QByteArray out;
    return runProgram(QStringList{QStringLiteral("xdotool")} + args, out);
}

XdotoolHands::XdotoolHands() {
    const pid_t pid = startPiped({"xdotool", "-"}, 0, false, &in_);
    if (pid > 0) pid_ = pid;
}

XdotoolHands::~XdotoolHands() {
    // Closing comes first: the end of its input is what ends xdotool, and waiting before that
    // would block.
    if (in_ >= 0) close(in_);
    if (pid_ > 0) waitForExit(pid_);
}

bool XdotoolHands::send(const QString& commands) {
    if (in_ < 0) return false;
    const QByteArray line = commands.toLocal8Bit() + '\n';
    return write(in_, line.constData(), size_t(line.size())) == ssize_t(line.size());
}

QString python3Program() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

QString plistValueOnDisk(const QString& file, const QStringList& keyPath) {
    // The script gets its file as argv[1] and the keys after it, so they need no quoting. Keys A
    // and B print d['A']['B']; a missing one raises an error, which makes runProgram() fail and
    // the result empty.
    QStringList args = {python3Program(), QStringLiteral("-c"),
                        QStringLiteral("import plistlib,sys\n"
                                       "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                       "for k in sys.argv[2:]: d=d[k]\n"
                                       "sys.stdout.write(str(d))\n"),
                        file};
    args += keyPath;
    QByteArray out;
    if (!runProgram(args, out)) return {};
    return QString::fromUtf8(out);
}

int startLoggedProcess(const QString& program, const QStringList& args, const QString& logPath,
                       const std::vector<std::pair<QByteArray, QByteArray>>& env) {
    // execve() does not search PATH, so `program` has to be a path.
    std::vector<QByteArray> owned{program.toLocal8Bit()};
    for (const QString& a : args) owned.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env) {
        if (value.isNull())
            vars.remove(QString::fromLocal8Bit(name));
        else
            vars.insert(QString::fromLocal8Bit(name), QString::fromLocal8Bit(value));
    }
    std::vector<QByteArray> ownedEnv;
    for (const QString& line : vars.toStringList()) ownedEnv.push_back(line.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : ownedEnv) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Truncates, so an earlier log at this path is lost.
    const int fd = open(logPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(fd);
    // Nothing here waits for the child; reaping it is up to the caller. A program that cannot be
    // executed still gives a pid and then ends with 127.
    return pid;
}
