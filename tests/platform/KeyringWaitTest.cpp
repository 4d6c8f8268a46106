// SPDX-License-Identifier: GPL-3.0-or-later
// The keyring asked while its Secret Service holds the answer (a stand-in on
// a private session bus): the main thread keeps serving its events, and
// SIGTERM ends the program. Each case runs the keyring in a child process of
// this suite, which the parent watches from outside.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>

#include "app/AppDelegate.h"
#include "platform/Keyring.h"
#include "platform/QuitSignals.h"
#include "support/TestUtil.h"

namespace {

constexpr const char* kChildVariable = "OVERHEAD_KEYRING_CHILD";

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > scaledDeadline(limit).count()) return false;
        QThread::msleep(20);
    }
    return true;
}

// A session bus of the test's own with the Secret Service's stand-in on it.
struct SecretServiceBus {
    QTemporaryDir dir{QDir::homePath() + "/secrets-XXXXXX"};
    std::vector<pid_t> pids;
    QString address;

    QString start(const QStringList& standInArgs) {
        if (!dir.isValid()) return "no folder";
        address = "unix:path=" + dir.path() + "/bus";
        const int bus = startLoggedProcess("/usr/bin/dbus-daemon",
                                           {"--session", "--nofork", "--nopidfile", "--address=" + address},
                                           dir.path() + "/bus.log");
        if (bus < 0) return "dbus-daemon did not start";
        pids.push_back(bus);
        if (!waitUntil([&] { return QFileInfo::exists(dir.path() + "/bus"); }, std::chrono::seconds(10)))
            return "the session bus did not start";
        const QString log = dir.path() + "/secrets.log";
        const int service = startLoggedProcess(QCoreApplication::applicationDirPath() + "/fixtures/secret_service",
                                               standInArgs, log, {{"DBUS_SESSION_BUS_ADDRESS", address.toUtf8()}});
        if (service < 0) return "the stand-in did not start";
        pids.push_back(service);
        if (!waitUntil([&] { return readAll(log).contains("ready"); }, std::chrono::seconds(10)))
            return "the stand-in did not take its name: " + readAll(log);
        return {};
    }
    // This suite again, running only the child's half of `test`.
    pid_t startChild(const QString& test, const QString& log) {
        const pid_t pid = startLoggedProcess(QCoreApplication::applicationFilePath(),
                                             {"--gtest_filter=KeyringChild." + test}, log,
                                             {{"DBUS_SESSION_BUS_ADDRESS", address.toUtf8()}, {kChildVariable, "1"}});
        return pid;
    }
    ~SecretServiceBus() {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
            kill(*it, SIGTERM);
            int status = 0;
            waitpid(*it, &status, 0);
        }
    }
};

// Waits for the child's end; its exit status, or -1 when it had not ended in time (it is killed then).
int childExit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In the child: the longest the main thread went between two ticks of a 10 ms timer,
// and the paints a shown window got from updates asked every 200 ms.
struct LiveWatch : QObject {
    QTimer ticks, repaints;
    QElapsedTimer clock;
    qint64 last = -1, longest = 0;
    int paints = 0;
    QWidget window;
    LiveWatch() {
        window.resize(200, 100);
        window.installEventFilter(this);
        window.show();
        clock.start();
        connect(&ticks, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            if (last >= 0) longest = std::max(longest, now - last);
            last = now;
        });
        connect(&repaints, &QTimer::timeout, &window, qOverload<>(&QWidget::update));
        ticks.start(10);
        repaints.start(200);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

const char* resultName(Keyring::Result r) {
    switch (r) {
    case Keyring::Result::Ok: return "Ok";
    case Keyring::Result::NotFound: return "NotFound";
    case Keyring::Result::Unavailable: return "Unavailable";
    }
    return "?";
}

// A pause of the main thread that long would be a keyring wait (each is two seconds or more), not the
// machine's scheduling.
qint64 pauseBound() { return scaledDeadline(std::chrono::milliseconds(400)).count(); }

}  // namespace

// ---- the children's halves: they run only when the parent starts them

TEST(KeyringChild, AsksTheSecretService) {
    if (qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "run by KeyringWait";
    Keyring::setBackend(nullptr);
    AppDelegate delegate;
    const QuitSignals quitSignals([&delegate](int signo) { delegate.terminateOnSignal(signo); });
    LiveWatch watch;
    // Asked from the running event loop, as the program asks at a login: a quit ends that loop.
    QTimer::singleShot(0, [&] {
        QElapsedTimer asked;
        asked.start();
        watch.paints = 0;
        std::printf("asking\n");
        std::fflush(stdout);
        QString password;
        const Keyring::Result r = Keyring::lookupCameraPassword("SimCam", "admin", &password);
        std::printf("answer %s after %lld ms, longest pause %lld ms, %d paints\n", resultName(r),
                    static_cast<long long>(asked.elapsed()), static_cast<long long>(watch.longest), watch.paints);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
}

// ---- the parent's

TEST(KeyringWait, ASecretServiceThatAnswersLateLeavesTheWindowLive) {
    if (!qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP();
    SecretServiceBus bus;
    const QString why = bus.start({"--hold-ms", "2500"});
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString log = bus.dir.path() + "/child.log";
    const pid_t child = bus.startChild("AsksTheSecretService", log);
    ASSERT_GT(child, 0);
    EXPECT_EQ(childExit(child, std::chrono::seconds(60)), 0) << readAll(log).toStdString();
    const QString out = readAll(log);
    const QRegularExpressionMatch m =
        QRegularExpression("answer (\\w+) after (\\d+) ms, longest pause (\\d+) ms, (\\d+) paints").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    // The stand-in's keyring holds no such login.
    EXPECT_EQ(m.captured(1), "NotFound");
    EXPECT_GE(m.captured(2).toLongLong(), 2500) << "the Secret Service was waited for";
    EXPECT_LE(m.captured(3).toLongLong(), pauseBound());
    EXPECT_GE(m.captured(4).toInt(), 1) << "the window was painted while the keyring was asked";
    EXPECT_TRUE(readAll(bus.dir.path() + "/secrets.log").contains("SearchItems")) << "the keyring was not asked";
}

TEST(KeyringWait, SigtermEndsAProgramWaitingForASecretServiceThatNeverAnswers) {
    if (!qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP();
    SecretServiceBus bus;
    const QString why = bus.start({"--never"});
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString log = bus.dir.path() + "/child.log";
    const pid_t child = bus.startChild("AsksTheSecretService", log);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitUntil([&] { return readAll(log).contains("asking"); }, std::chrono::seconds(30)))
        << readAll(log).toStdString();
    // Well into the wait, and still short of the bus's own 25 s time-out.
    QThread::msleep(2000);
    kill(child, SIGTERM);
    QElapsedTimer ending;
    ending.start();
    EXPECT_EQ(childExit(child, std::chrono::seconds(10)), 0) << readAll(log).toStdString();
    EXPECT_LT(ending.elapsed(), scaledDeadline(std::chrono::milliseconds(10000)).count());
    const QString out = readAll(log);
    EXPECT_TRUE(out.contains("< Keyring request ended by the quit >")) << out.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("answer (\\w+) after (\\d+) ms, longest pause (\\d+) ms").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_EQ(m.captured(1), "Unavailable");
    EXPECT_LE(m.captured(3).toLongLong(), pauseBound());
}
