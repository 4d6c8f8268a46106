#pragma once
// The host's link-layer address as the station-mode discovery request
// carries it. With several interfaces up, the one the default route leaves
// by is used, else the first non-loopback one in table order.

#include <QString>
#include <cstdint>
#include <vector>

struct HostInterface {
    QString name;  // cut at its first ':'
    QString ipv4;  // dotted
    uint32_t address = 0;
    QString mac;   // "aa:bb:cc:dd:ee:ff", empty when the interface has no link-layer address
};

struct HostMACResult {
    QString strMachineMAC;                  // colon form, null when none was found
    QString strMAC_withUDPBroadcastFormat;  // dash form, null when none was found
};

namespace HostMAC {
constexpr int kMaxInterfaces = 32;

// Up IPv4 interfaces (each once, at most 32, in the system's order) with their link-layer addresses.
std::vector<HostInterface> interfaceTable();
// The interface the IPv4 default route leaves by (lowest metric), or empty.
QString defaultRouteInterface();
// The choice, from a table and a default-route interface.
HostMACResult choose(const std::vector<HostInterface>& table, const QString& defaultRoute);
}  // namespace HostMAC

// The lookup the search windows run once (they write their own log line).
HostMACResult getMachineMacAddress();
