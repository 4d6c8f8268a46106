// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/DiscoverPing.h"

#include "devices/MyWiFiDevice2.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

#include <cstring>
#include <memory>

namespace DiscoverPing {

// Composes the discovery request, exchanges it over UDP and turns a reply into a camera record. A
// reply is first escaped into printable text and the values are cut from that text, so they are in
// escaped form too. This tag list and the field array in parseReply are matched by position and
// must keep the same length and order. The exchange returns raw datagrams; escaping, parsing and
// masking are separate steps left to the caller.
const QStringList& replyTags() {
    static const QStringList tags = {
        "MAC address", "ip address", "netmask", "gateway", "devname", "rtsport", "camconn",
        "camvrid",     "camprid",    "clinums", "wlanmod", "wlanspd", "sigstrg", "vidresw",
        "vidresh",     "vidfrrt",    "vidbtrt", "acctnam", "acctpwd"};
    return tags;
}

std::string discoveryAddress() { return envOr("OVERHEAD_DISCOVERY_ADDRESS", kDefaultAddress); }

QByteArray composeRequest(const QString& macText) {
    QByteArray text = QByteArrayLiteral("<discover ver=mz1.0 action=ping_request><from Mac>") + macText.toUtf8() +
                      QByteArrayLiteral("</from Mac></discover>");
    // The fixed text takes 72 bytes, so a MAC text of 17 characters gives 89 and stays whole.
    // Above 37 bytes the cut eats into the closing tags from the end.
    if (text.size() > int(kRequestBufferSize - 1)) text.truncate(int(kRequestBufferSize - 1));
    return text;
}

QString escapeReply(const QByteArray& reply) {
    QString out;
    out.reserve(reply.size() + 2);
    out += QLatin1Char('"');
    static const char hex[] = "0123456789abcdef";
    for (char ch : reply) {
        // Where char is signed, a byte of 128 or more would be negative and c >> 4 could not index
        // the hex table. Byte 0xE9 comes out as \xe9.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n' || c == '\r') {
            out += QLatin1Char(char(c));
        } else if (c == '"') {
            out += QLatin1String("\\\"");
        } else if (c == '\\') {
            out += QLatin1String("\\\\");
        } else if (c >= 32 && c <= 126) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString cutTag(const QString& escapedReply, const QString& tag) {
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QLatin1String("</") + tag + QLatin1Char('>');
    const qsizetype start = escapedReply.indexOf(open);
    if (start < 0) return {};
    const qsizetype valueStart = start + open.size();
    // A closing tag standing before the opening one does not close it.
    const qsizetype end = escapedReply.indexOf(close, valueStart);
    if (end < 0) return {};
    return escapedReply.mid(valueStart, end - valueStart);
}

std::shared_ptr<MyWiFiDevice2> parseReply(const QString& r) {
    auto d = std::make_shared<MyWiFiDevice2>();
    QString* fields[] = {&d->str_MAC_address, &d->str_ip_address, &d->str_netmask, &d->str_gateway, &d->str_devname,
                         &d->str_rtsport,     &d->str_camconn,    &d->str_camvrid, &d->str_camprid, &d->str_clinums,
                         &d->str_wlanmod,     &d->str_wlanspd,    &d->str_sigstrg, &d->str_vidresw, &d->str_vidresh,
                         &d->str_vidfrrt,     &d->str_vidbtrt,    &d->str_acctnam, &d->str_acctpwd};
    const QStringList& tags = replyTags();
    // A tag missing from the reply leaves its field null; the record is returned all the same.
    for (int i = 0; i < tags.size(); ++i) *fields[i] = cutTag(r, tags[i]);
    return d;
}

QString maskedForLog(const QString& escapedReply) {
    QString out = escapedReply;
    const QString open = QStringLiteral("<acctpwd>");
    const QString close = QStringLiteral("</acctpwd>");
    qsizetype from = 0;
    while (true) {
        const qsizetype start = out.indexOf(open, from);
        if (start < 0) break;
        const qsizetype valueStart = start + open.size();
        qsizetype end = out.indexOf(close, valueStart);
        // An unclosed password runs to the end of the (possibly cut) reply.
        if (end < 0) end = out.size();
        out.replace(valueStart, end - valueStart, QStringLiteral("***"));
        // Going on behind the three asterisks masks a second password field as well, and moves the
        // loop forward even when the value was empty.
        from = valueStart + 3;
    }
    return out;
}

std::vector<UdpDatagram> exchange(const QString& macText, const std::string& address) {
    return udpExchange(composeRequest(macText), {address, kPort, kReplyMaxBytes, kReceiveTimeout, kFurtherReplyGap});
}

}  // namespace DiscoverPing
