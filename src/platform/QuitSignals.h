// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM, SIGINT and SIGHUP (a session's logout, `kill`, Ctrl+C, a closed
// terminal) as a call on the main thread's event loop. The handler only
// writes the signal's number to a pipe the loop watches, so the quit runs as
// ordinary main-thread code. Once one of them came, a further SIGINT ends the
// process at once (Ctrl+C again: the user will not wait); a further SIGTERM
// or SIGHUP is passed on as the first was, since a logout sends both together
// (the quit under way ignores it).
//
// One at a time, made on the main thread; the earlier dispositions come back
// when it goes.

#include <QObject>

#include <functional>

class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void(int signo)> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP"; "signal N" for any other.
    static QString name(int signo);

private:
    void readPipe();
    std::function<void(int)> onSignal_;
};
