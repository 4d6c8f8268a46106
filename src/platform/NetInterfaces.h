// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The host's network interfaces as the discovery request needs them.

#include <QString>
#include <cstdint>
#include <vector>

struct HostInterface {
    QString name;  // cut at its first ':'
    QString ipv4;  // dotted
    uint32_t address = 0;
    QString mac;   // "aa:bb:cc:dd:ee:ff", empty when the interface has no link-layer address
};

namespace NetInterfaces {
constexpr int kMaxInterfaces = 32;

// Up IPv4 interfaces (each once, at most 32, in the system's order) with their link-layer addresses.
std::vector<HostInterface> interfaceTable();
// The interface the IPv4 default route leaves by (lowest metric), or empty.
QString defaultRouteInterface();
}  // namespace NetInterfaces
