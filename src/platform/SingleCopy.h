// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy per user. The first start holds a lock in the user's
// runtime folder (XDG_RUNTIME_DIR) and listens on a local socket beside it;
// a later start finds the lock held, asks that copy through the socket to
// come to the front and ends. The lock is an flock(), which the kernel lets
// go however its process ends, so a copy that crashed never stops the next
// start: the socket file it left is replaced. Plain Unix sockets: Qt's
// network library would load a dozen more libraries at every start.

#include <QObject>
#include <QString>
#include <chrono>

class QDeadlineTimer;
class QSocketNotifier;

class SingleCopy : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,       // this process holds the lock and answers later starts
        Later,       // another copy runs and came to the front
        Unanswered,  // another copy holds the lock but did not answer in time
        Unchecked,   // no runtime folder to keep the lock in
    };

    // `name` names the files "<name>.lock" and "<name>.socket" in `folder`,
    // the user's runtime folder when empty.
    explicit SingleCopy(const QString& name, const QString& folder = {}, QObject* parent = nullptr);
    ~SingleCopy() override;
    SingleCopy(const SingleCopy&) = delete;
    SingleCopy& operator=(const SingleCopy&) = delete;

    // Takes the lock, or asks its holder to come to the front. A copy that is
    // still starting or already ending may answer late: waits at most
    // `bound` for an answer or for the lock to come free. Main thread only.
    Role claim(std::chrono::milliseconds bound);
    Role role() const { return role_; }
    QString folder() const { return folder_; }
    QString socketPath() const;
    // The process number the lock's holder wrote into it (0 when unknown).
    qint64 holderPid() const;

signals:
    // The first copy, on the main thread: another start asked for it.
    void anotherStart();

private:
    enum class LockResult { Taken, Held, Failed };
    LockResult tryLock();
    bool listen();
    bool askRunningCopy(const QDeadlineTimer& deadline);
    void acceptConnections();
    void serve(int fd);

    QString name_;
    QString folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* listening_ = nullptr;
    Role role_ = Role::Unchecked;
};
