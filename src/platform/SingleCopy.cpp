// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleCopy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/SysLog.h"

namespace {
// A later start's request and the running copy's answer, a line each.
constexpr char kRequest[] = "front\n";
constexpr char kAnswer[] = "ok\n";
constexpr qsizetype kLongestLine = 64;
// A connection that says nothing is dropped after this.
constexpr int kIdleConnectionMs = 5000;
constexpr unsigned long kRetryMs = 20;

bool socketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (size_t(bytes.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// Only the user's own processes may ask (the folder is the user's alone as
// well, but root's or another's start has no business with this copy).
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(0, deadline.remainingTime()));
}
}  // namespace

SingleCopy::SingleCopy(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent),
      name_(name),
      folder_(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder) {}

SingleCopy::~SingleCopy() {
    if (listenFd_ >= 0) {
        delete listening_;
        ::close(listenFd_);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleCopy::socketPath() const { return folder_ + '/' + name_ + ".socket"; }

SingleCopy::LockResult SingleCopy::tryLock() {
    if (lockFd_ < 0) {
        const QByteArray path = QFile::encodeName(folder_ + '/' + name_ + ".lock");
        lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) return LockResult::Failed;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        // The holder's process number, for the message of a start it does not answer.
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(lockFd_, 0) != 0 || ::pwrite(lockFd_, pid.constData(), size_t(pid.size()), 0) < 0) {
            // Only that message loses the number.
        }
        return LockResult::Taken;
    }
    return errno == EWOULDBLOCK ? LockResult::Held : LockResult::Failed;
}

qint64 SingleCopy::holderPid() const {
    QFile f(folder_ + '/' + name_ + ".lock");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readLine(32).trimmed().toLongLong();
}

bool SingleCopy::listen() {
    sockaddr_un address;
    const QByteArray path = QFile::encodeName(socketPath());
    if (!socketAddress(socketPath(), address)) {
        SysLog(QStringLiteral("<* later starts are not answered: the path %1 is too long *>").arg(socketPath()));
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    ::unlink(path.constData());  // the file a copy that crashed left
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        SysLog(QStringLiteral("<* later starts are not answered: %1 *>").arg(QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
        return false;
    }
    ::chmod(path.constData(), 0600);
    listenFd_ = fd;
    listening_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, &SingleCopy::acceptConnections);
    return true;
}

void SingleCopy::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        serve(fd);
    }
}

namespace {
// One later start's connection: its request line, then the answer. Goes with
// its socket when the exchange ends, after a time of silence, or with the copy.
class Connection : public QObject {
public:
    Connection(int fd, QObject* parent) : QObject(parent), fd_(fd), readable_(fd, QSocketNotifier::Read, this) {
        idle_.setSingleShot(true);
        idle_.start(kIdleConnectionMs);
        connect(&idle_, &QTimer::timeout, this, &Connection::finish);
    }
    ~Connection() override { ::close(fd_); }
    QSocketNotifier& readable() { return readable_; }
    // The request line once it is whole (or too long); nothing while it is not.
    std::optional<QByteArray> read() {
        char buffer[kLongestLine];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
        if (n > 0) line_.append(buffer, n);
        if (n > 0 && !line_.contains('\n') && line_.size() <= kLongestLine) return std::nullopt;
        return line_;
    }
    void answer() {
        if (::write(fd_, kAnswer, sizeof kAnswer - 1) < 0) {
            // The later start has gone; nothing waits for the answer.
        }
    }
    void finish() {
        readable_.setEnabled(false);
        idle_.stop();
        deleteLater();
    }

private:
    int fd_;
    QSocketNotifier readable_;
    QTimer idle_;
    QByteArray line_;
};
}  // namespace

void SingleCopy::serve(int fd) {
    auto* connection = new Connection(fd, this);
    connect(&connection->readable(), &QSocketNotifier::activated, this, [this, connection] {
        const std::optional<QByteArray> line = connection->read();
        if (!line) return;
        if (*line == kRequest) {
            emit anotherStart();
            connection->answer();
        }
        connection->finish();
    });
}

bool SingleCopy::askRunningCopy(const QDeadlineTimer& deadline) {
    sockaddr_un address;
    if (!socketAddress(socketPath(), address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRequest - 1)) {
        while (!answer.contains('\n') && answer.size() <= kLongestLine) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, remainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[kLongestLine];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;  // it ended meanwhile
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer == kAnswer;
}

SingleCopy::Role SingleCopy::claim(std::chrono::milliseconds bound) {
    if (folder_.isEmpty() || !QDir(folder_).exists()) return role_ = Role::Unchecked;
    const QDeadlineTimer deadline(bound);
    for (;;) {
        switch (tryLock()) {
        case LockResult::Taken:
            listen();
            return role_ = Role::First;
        case LockResult::Failed:
            return role_ = Role::Unchecked;
        case LockResult::Held:
            break;
        }
        // The holder may still be starting (not listening yet) or be ending
        // (the lock comes free soon): ask again, or take the lock, until the bound.
        if (askRunningCopy(deadline)) return role_ = Role::Later;
        if (deadline.hasExpired()) return role_ = Role::Unanswered;
        QThread::msleep(kRetryMs);
    }
}
