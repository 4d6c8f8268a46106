// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One request/reply exchange over a fresh UDP socket with broadcast allowed:
// the request goes out once, and every datagram that arrives within the pass
// is returned with the address it came from.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct UdpDatagram {
    QByteArray bytes;      // cut at the exchange's size limit
    QString senderAddress; // dotted IPv4 of the sender
};

struct UdpExchangeOptions {
    std::string address;                 // dotted IPv4, may be a broadcast address
    uint16_t port = 0;
    size_t maxBytes = 1500;              // a longer datagram is cut here
    std::chrono::milliseconds timeout{5000};
    // Once one datagram came, further ones are read while they keep arriving
    // within this gap (never past the time-out).
    std::chrono::milliseconds furtherGap{400};
    // The pass ends after this many datagrams, so a flood cannot fill memory.
    size_t maxDatagrams = 64;
};

// Socket failures are written to the system log with the discovery texts.
std::vector<UdpDatagram> udpExchange(const QByteArray& request, const UdpExchangeOptions& options);

// A dotted IPv4 address (inet_pton).
bool isDottedIPv4(const QString& text);
