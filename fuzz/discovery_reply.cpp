// SPDX-License-Identifier: GPL-3.0-or-later
// A discovery reply as it comes off the socket: cut to the reply limit,
// escaped, checked for its address, cut into a camera record and masked
// for the log.
#include <cstddef>
#include <cstdint>

#include "devices/DiscoverPing.h"
#include "devices/MyWiFiDevice2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > DiscoverPing::kReplyMaxBytes) size = DiscoverPing::kReplyMaxBytes;
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString escaped = DiscoverPing::escapeReply(reply);
    const QString address = DiscoverPing::cutTag(escaped, QStringLiteral("ip address"));
    (void)DiscoverPing::isDottedIPv4(address);
    (void)DiscoverPing::parseReply(escaped);
    (void)DiscoverPing::maskedForLog(escaped);
    return 0;
}
