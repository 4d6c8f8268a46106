// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the suites.

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// How many times slower than a plain build this build runs its tests (the
// sanitizer builds set it; OVERHEAD_TEST_TIME_SCALE in the environment
// overrides it). Every deadline below grows by it.
int testTimeScale();
// A deadline for waiting on an event, grown by testTimeScale().
std::chrono::milliseconds scaledDeadline(std::chrono::milliseconds deadline);

// Ends the process with `what` on the standard error when it is not let go
// within `deadline` (grown by testTimeScale()): a test whose threads are stuck
// for good fails at once instead of holding the suite until its time limit.
class HangWatch {
public:
    HangWatch(std::string what, std::chrono::milliseconds deadline);
    ~HangWatch();  // lets go
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Processes Qt events until pred() holds or the time-out (grown by
// testTimeScale()) passes. The deadline is only how long a failing test
// waits: a passing one goes on as soon as pred() holds.
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
// Processes Qt events for `ms`: for work the test itself set going, never as
// a wait for another thread.
void pumpFor(int ms);

// Runs a program to its end and returns what it wrote to its standard
// output (its errors are dropped); false when it could not run or failed.
// A plain fork and exec: the thread sanitizer follows it, while a child that
// shares the parent's memory (as QProcess starts one) confuses its records
// and shows races that are not there in every later test of the process.
// `program` with `args` in a process of its own, its standard output and error in
// `logPath`; `env` sets variables, or unsets those with a null value. A plain fork
// and exec: everything is made before the fork, since the child of a threaded
// process may only exec. -1 when it could not start.
int startLoggedProcess(const QString& program, const QStringList& args, const QString& logPath,
                       const std::vector<std::pair<QByteArray, QByteArray>>& env = {});
bool runProgram(const QStringList& args, QByteArray& out);
// The same with its standard error after its output, where a reader says what it could not read.
bool runProgramWithErrors(const QStringList& args, QByteArray& out);
// The same, handing the output on as it comes, for output too large to keep.
bool runProgram(const QStringList& args, const std::function<void(const char* data, size_t size)>& onOutput);

// A display server of the test's own (Xvfb on a free display number) for the
// few checks that only a real X11 display can show, such as which window the
// server gives the keyboard; ok() is false where Xvfb cannot run. Stopped
// with the object.
class PrivateXServer {
public:
    // serverArgs: more options of the server (such as "-extension", "MIT-SHM").
    explicit PrivateXServer(const QStringList& serverArgs = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    bool ok() const { return !display_.isEmpty(); }
    QString display() const { return display_; }  // ":N"

private:
    int pid_ = -1;
    QString display_;
};

// For a check that needs a real X11 display: in the test's own process it
// runs the test named by `gtestFilter` again in a child on a PrivateXServer
// (platform xcb), reports the child's result as this test's and gives false;
// in that child it gives true, and the test goes on. Skips without Xvfb.
bool onPrivateXDisplay(const QString& gtestFilter, const QStringList& serverArgs = {});
// The user's hands on that display: xdotool's pointer and keys (the XTEST
// extension), which reach the application as any device's events do. The
// events are the X server's at once; the application sees them as it pumps.
bool xdotool(const QStringList& args);
// xdotool's words for the pointer moving to a point of the screen (global
// coordinates), done once it is there.
QStringList xdotoolPointerTo(QPoint global);
// One xdotool that reads its commands as they come: the keys it holds stay
// held between commands (an X client's fake keys go up when it ends), so a
// test can hold Control while the application reads a key.
class XdotoolHands {
public:
    XdotoolHands();
    ~XdotoolHands();  // lets go: its input closes and it ends
    XdotoolHands(const XdotoolHands&) = delete;
    XdotoolHands& operator=(const XdotoolHands&) = delete;
    bool ok() const { return in_ >= 0; }
    // One line of xdotool commands, such as "keydown Control_L".
    bool send(const QString& commands);

private:
    int pid_ = -1;
    int in_ = -1;
};

// The system Python: it starts fastest (a version-manager shim in PATH can take
// seconds on a busy machine); PATH's python3 where there is none.
QString python3Program();

// The value at a key path of a property-list file on disk, as Python's plistlib
// reads it (numbers and booleans written as Python prints them); empty when the
// file or a key is missing.
QString plistValueOnDisk(const QString& file, const QStringList& keyPath);

// Collects system-log lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;         // an exact line
    bool containsText(const std::string& fragment) const;  // a fragment of any line
    size_t count(const std::string& line) const;
    void clear();

private:
    int id_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The recorder's line on the pictures a recording left out ("<* Recording: N of
// M pictures left out (...) *>"), empty where it logged none; and its N (0 then).
std::string picturesLeftOutLine(const LogCapture& log);
long long picturesLeftOut(const LogCapture& log);

// Points HOME and the XDG folders at a fresh temporary folder while it lives.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir_.path(); }
    QString sharedPublic() const;  // where the application keeps its files
    QString documents() const;

private:
    QTemporaryDir dir_;
    QByteArray old_[4];
};
