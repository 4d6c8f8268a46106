// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The host's link-layer address as the station-mode discovery request
// carries it. With several interfaces up, the one the default route leaves
// by is used, else the first non-loopback one in table order.

#include <QString>
#include <vector>

#include "platform/NetInterfaces.h"

struct HostMACResult {
    QString strMachineMAC;                  // colon form, null when none was found
    QString strMAC_withUDPBroadcastFormat;  // dash form, null when none was found
};

namespace HostMAC {
constexpr int kMaxInterfaces = NetInterfaces::kMaxInterfaces;
inline std::vector<HostInterface> interfaceTable() { return NetInterfaces::interfaceTable(); }
inline QString defaultRouteInterface() { return NetInterfaces::defaultRouteInterface(); }
// The choice, from a table and a default-route interface.
HostMACResult choose(const std::vector<HostInterface>& table, const QString& defaultRoute);
}  // namespace HostMAC

// The lookup the search windows run once (they write their own log line).
HostMACResult getMachineMacAddress();
