// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station-mode camera discovery protocol: one UDP request carrying the
// host MAC text, answered by each camera with a datagram of tagged fields.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UdpSocket.h"

class MyWiFiDevice2;

namespace DiscoverPing {

constexpr uint16_t kPort = 3455;
constexpr size_t kRequestBufferSize = 110;  // the request holds at most 109 characters
constexpr size_t kReplyMaxBytes = 690;      // a longer reply is cut here
constexpr std::chrono::milliseconds kReceiveTimeout{5000};
// Once a reply came, further replies to the same request are read while they
// keep arriving within this gap (never past the receive time-out).
constexpr std::chrono::milliseconds kFurtherReplyGap{400};
constexpr const char* kDefaultAddress = "255.255.255.255";

// The nineteen reply tags, in the order of the MyWiFiDevice2 fields.
const QStringList& replyTags();

// OVERHEAD_DISCOVERY_ADDRESS, else the broadcast address.
std::string discoveryAddress();

// "<discover ver=mz1.0 action=ping_request><from Mac>%s</from Mac></discover>"
// with the MAC text, cut to 109 bytes, without a terminating zero.
QByteArray composeRequest(const QString& macText);

// The reply as text between double quotes; line feed and carriage return
// stay, '"' and '\' are escaped with '\', other bytes outside 32..126 become \xNN.
QString escapeReply(const QByteArray& reply);

// The text between the first "<tag>" and the first "</tag>" after it; null
// when either is missing.
QString cutTag(const QString& escapedReply, const QString& tag);

// A record with every field cut from the escaped reply.
std::shared_ptr<MyWiFiDevice2> parseReply(const QString& escapedReply);

// The escaped reply with the value of "acctpwd" masked, for logs.
QString maskedForLog(const QString& escapedReply);

// A dotted IPv4 address (inet_pton).
using ::isDottedIPv4;

// One exchange: sends the request to address:kPort from a fresh broadcast
// socket and returns every reply (at most kReplyMaxBytes each) that arrives
// within the pass. Socket failures are logged with the protocol's texts.
std::vector<UdpDatagram> exchange(const QString& macText, const std::string& address);

}  // namespace DiscoverPing
