// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NetInterfaces.h"

#include <QFile>
#include <QStringList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <climits>

namespace NetInterfaces {

std::vector<HostInterface> interfaceTable() {
    std::vector<HostInterface> table;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return table;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        // An alias label such as "eth0:1" becomes "eth0", so it counts as the same interface and
        // the first address listed wins.
        const QString name = QString::fromLocal8Bit(a->ifa_name).section(QLatin1Char(':'), 0, 0);
        bool seen = false;
        for (const auto& e : table) seen = seen || e.name == name;
        if (seen) continue;  // an interface with several addresses counts once
        if (int(table.size()) >= kMaxInterfaces) break;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
        table.push_back({name, QString::fromLatin1(text), ntohl(sin->sin_addr.s_addr), {}});
    }
    // Link-layer addresses come as separate AF_PACKET entries, so a second pass matches them by
    // name to the rows already collected. Interfaces without a row are passed over.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // The text format below prints exactly six bytes; other address lengths leave `mac` empty.
        if (ll->sll_halen != 6) continue;
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        for (auto& e : table) {
            if (e.name == name && e.mac.isEmpty()) {
                e.mac = QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                                          ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
                break;
            }
        }
    }
    freeifaddrs(list);
    return table;
}

// Reads the kernel's route table and returns an empty name if it can't be opened or has no default
// route that is up.
QString defaultRouteInterface() {
    QFile f(QStringLiteral("/proc/net/route"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString best;
    long bestMetric = LONG_MAX;
    f.readLine();  // header
    while (!f.atEnd()) {
        const QStringList cols = QString::fromLatin1(f.readLine()).simplified().split(QLatin1Char(' '));
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (cols.size() < 8) continue;
        if (cols[1] != QLatin1String("00000000") || cols[7] != QLatin1String("00000000")) continue;
        bool ok = false;
        // The flags column is hexadecimal without a prefix: "0003" has the lowest bit set, so the
        // route is up.
        const long flags = cols[3].toLong(&ok, 16);
        if (!ok || !(flags & 0x1 /* RTF_UP */)) continue;
        const long metric = cols[6].toLong();
        // The strict comparison keeps the first route listed when metrics are equal.
        if (metric < bestMetric) {
            bestMetric = metric;
            best = cols[0];
        }
    }
    return best;
}

}  // namespace NetInterfaces
