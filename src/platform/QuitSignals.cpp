// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = int(std::size(kQuitSignals));

// Made once and never closed: a handler may run on any thread at any moment,
// also while an instance goes.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_received{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads it");
struct sigaction g_previous[kSignalCount];
bool g_installed = false;

// Only async-signal-safe calls here.
extern "C" void onQuitSignal(int signo) {
    const int savedErrno = errno;
    if (signo == SIGINT && g_received) {
        // Pending until this handler returns, then the default action ends the process.
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        errno = savedErrno;
        return;
    }
    g_received = true;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds a request the loop has not read.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    Q_ASSERT(!g_installed);
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // What an earlier instance left unread is not this one's.
    unsigned char stale[64];
    while (::read(g_pipe[0], stale, sizeof stale) > 0) {
    }
    g_received = false;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kQuitSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

QuitSignals::~QuitSignals() {
    if (!g_installed) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kQuitSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

void QuitSignals::readPipe() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal_) onSignal_(bytes[i]);
}

QString QuitSignals::name(int signo) {
    switch (signo) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signo);
    }
}
