// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/HostMAC.h"

#include <QStringList>

namespace HostMAC {

// A single pass in table order: with lo, eth0 and wlan0 in the table and wlan0 as default route,
// lo is skipped, eth0 is held as the fallback, then wlan0 replaces it and ends the loop.
HostMACResult choose(const std::vector<HostInterface>& table, const QString& defaultRoute) {
    const HostInterface* chosen = nullptr;
    for (const auto& e : table) {
        if (e.name.startsWith(QLatin1String("lo")) || e.mac.isEmpty()) continue;
        if (!defaultRoute.isEmpty() && e.name == defaultRoute) {
            chosen = &e;
            break;
        }
        if (!chosen) chosen = &e;
    }
    HostMACResult r;
    if (!chosen) return r;
    r.strMachineMAC = chosen->mac;
    const QStringList parts = chosen->mac.split(QLatin1Char(':'));
    // An address without exactly six colon-separated parts leaves the dash form null.
    if (parts.size() == 6) r.strMAC_withUDPBroadcastFormat = parts.join(QLatin1Char('-'));
    return r;
}

}  // namespace HostMAC

HostMACResult getMachineMacAddress() { return HostMAC::choose(HostMAC::interfaceTable(), HostMAC::defaultRouteInterface()); }
