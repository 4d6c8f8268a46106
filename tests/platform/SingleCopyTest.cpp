// SPDX-License-Identifier: GPL-3.0-or-later
// The lock and socket that keep one running copy: the first copy takes a
// free lock whatever a crash left, a held lock that never answers ends in
// Unanswered with the holder's number, a lock that comes free while a start
// waits is taken, and only the request line brings the copy forward.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <future>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/SingleCopy.h"
#include "support/TestUtil.h"

namespace {

int connectTo(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the copy answers to `request`, read until it closes the connection.
QByteArray answerTo(const QString& path, const QByteArray& request) {
    const int fd = connectTo(path);
    if (fd < 0) return "no connection";
    if (::write(fd, request.constData(), size_t(request.size())) != request.size()) return "not written";
    QByteArray answer;
    char buffer[64];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    close(fd);
    return answer;
}

// The answer, asked from another thread while this one runs the copy's events.
QByteArray askWhilePumping(const QString& path, const QByteArray& request) {
    auto answer = std::async(std::launch::async, [&] { return answerTo(path, request); });
    EXPECT_TRUE(pumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
}

// Another process's hold of the lock, as a running copy holds it.
struct HeldLock {
    int fd;
    explicit HeldLock(const QString& path, const QByteArray& pid) {
        fd = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        flock(fd, LOCK_EX);
        if (write(fd, pid.constData(), size_t(pid.size())) != pid.size()) ADD_FAILURE() << "not written";
    }
    void release() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    ~HeldLock() { release(); }
};

}  // namespace

TEST(SingleCopy, AFreeLockMakesTheFirstCopyWhateverSocketFileACrashLeft) {
    QTemporaryDir dir;
    // A socket file nobody listens on, as a killed copy leaves it.
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(dir.filePath("app.socket"));
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    ASSERT_EQ(connectTo(dir.filePath("app.socket")), -1);
    SingleCopy copy("app", dir.path());
    EXPECT_EQ(copy.claim(std::chrono::milliseconds(1000)), SingleCopy::Role::First);
    EXPECT_EQ(copy.holderPid(), qint64(getpid()));
    int forward = 0;
    QObject::connect(&copy, &SingleCopy::anotherStart, [&] { ++forward; });
    EXPECT_EQ(askWhilePumping(copy.socketPath(), "front\n"), "ok\n");
    EXPECT_EQ(forward, 1);
}

TEST(SingleCopy, OnlyTheRequestLineBringsTheCopyForward) {
    QTemporaryDir dir;
    SingleCopy copy("app", dir.path());
    ASSERT_EQ(copy.claim(std::chrono::milliseconds(1000)), SingleCopy::Role::First);
    int forward = 0;
    QObject::connect(&copy, &SingleCopy::anotherStart, [&] { ++forward; });
    for (const QByteArray& request : {QByteArray("hello\n"), QByteArray("front\nfront\n"), QByteArray(200, 'f')}) {
        SCOPED_TRACE(request.left(20).toStdString());
        EXPECT_EQ(askWhilePumping(copy.socketPath(), request), QByteArray()) << "closed without an answer";
    }
    EXPECT_EQ(forward, 0);
    EXPECT_EQ(askWhilePumping(copy.socketPath(), "front\n"), "ok\n");
    EXPECT_EQ(forward, 1);
}

TEST(SingleCopy, AHeldLockThatNobodyAnswersEndsInUnansweredWithTheHoldersNumber) {
    QTemporaryDir dir;
    HeldLock held(dir.filePath("app.lock"), "4242\n");
    SingleCopy copy("app", dir.path());
    EXPECT_EQ(copy.claim(std::chrono::milliseconds(300)), SingleCopy::Role::Unanswered);
    EXPECT_EQ(copy.holderPid(), 4242);
    EXPECT_FALSE(QFile::exists(copy.socketPath()));
}

// A copy that is ending lets go of the lock: the start that waits takes it.
TEST(SingleCopy, ALockThatComesFreeWhileAStartWaitsIsTaken) {
    QTemporaryDir dir;
    HeldLock held(dir.filePath("app.lock"), "4242\n");
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        held.release();
    });
    SingleCopy copy("app", dir.path());
    EXPECT_EQ(copy.claim(scaledDeadline(std::chrono::milliseconds(20000))), SingleCopy::Role::First);
    ending.join();
    EXPECT_EQ(copy.holderPid(), qint64(getpid()));
}

TEST(SingleCopy, WithoutARuntimeFolderTheStartIsUnchecked) {
    QTemporaryDir dir;
    SingleCopy copy("app", dir.filePath("missing"));
    EXPECT_EQ(copy.claim(std::chrono::milliseconds(300)), SingleCopy::Role::Unchecked);
}
