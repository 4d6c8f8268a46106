// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Dispatch.h"
#include "platform/SysLog.h"

namespace {
// Longest single poll: with no traffic the shut-down flag is looked at about ten times a second.
constexpr std::chrono::milliseconds kShutdownCheckInterval{100};
}

bool isDottedIPv4(const QString& text) {
    if (text.isEmpty()) return false;
    in_addr addr{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &addr) == 1;
}

// Sends the request once, then gathers replies until the deadline, a quiet gap after a reply, the
// datagram limit or shut-down ends the pass. Blocks the calling thread meanwhile.
std::vector<UdpDatagram> udpExchange(const QByteArray& request, const UdpExchangeOptions& options) {
    std::vector<UdpDatagram> replies;
    int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        SysLog("<* error: could not create socket *>");
        return replies;
    }
    int on = 1;
    // Without this option the kernel refuses to send to a broadcast address.
    if (::setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) {
        SysLog("<* error: could not set socket to broadcast mode *>");
        ::close(sock);
        return replies;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.address.c_str(), &to.sin_addr) != 1 ||
        ::sendto(sock, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        SysLog("<* error: sendto... *>");
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + options.timeout;
    // At least one byte, so the buffer has storage even when maxBytes is 0.
    std::vector<char> buffer(std::max<size_t>(options.maxBytes, 1));
    auto waitUntil = deadline;
    while (true) {
        const auto now = Clock::now();
        // Rounds down, so less than a millisecond left ends the pass; poll is never given a
        // negative time, which would wait for ever.
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(waitUntil - now).count();
        if (remaining <= 0 || isShuttingDown()) break;
        pollfd p{sock, POLLIN, 0};
        // Waits in short steps, so that shut-down does not wait out a silent network.
        const int pr = ::poll(&p, 1, int(std::min<long long>(remaining, kShutdownCheckInterval.count())));
        // A signal cut the wait short; the next round works out the remaining time anew.
        if (pr < 0 && errno == EINTR) continue;
        if (pr < 0) break;
        if (pr == 0) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(sock, buffer.data(), options.maxBytes, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        replies.push_back({QByteArray(buffer.data(), int(n)), QString::fromLatin1(text)});
        // With the default times, a reply after 1000 ms moves the end to 1400 ms, while one after
        // 4800 ms leaves it at the deadline of 5000 ms.
        waitUntil = std::min(deadline, Clock::now() + options.furtherGap);
        if (replies.size() >= options.maxDatagrams) break;
    }
    if (replies.empty()) SysLog("<* error: recvfrom *>");
    ::close(sock);
    return replies;
}
