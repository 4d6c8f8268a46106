// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Property lists whose string or key holds a NUL character: XML holds it as a
// raw byte, a binary property list as a UTF-16 unit. The plist library
// aborts when asked for such a string or key.

#include <QByteArray>

namespace NulPlists {

inline QByteArray xmlWith(const QByteArray& before, const QByteArray& after) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Version</key><string>1</string>" + before +
           '\0' + after + "</dict></plist>";
}
// <key>OutputPath</key><string>a NUL b</string>
inline QByteArray xmlString() { return xmlWith("<key>OutputPath</key><string>a", "b</string>"); }
// <key>a NUL b</key><string>x</string>
inline QByteArray xmlKey() { return xmlWith("<key>a", "b</key><string>x</string>"); }

// {"Version": "1", "OutputPath": "\u00e4\u0000y"}
inline QByteArray binaryString() {
    return QByteArray(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x04\x5a\x4f\x75\x74\x70\x75\x74\x50\x61\x74\x68"
        "\x57\x56\x65\x72\x73\x69\x6f\x6e\x63\x00\xe4\x00\x00\x00\x79\x51\x31\x08\x0d\x18\x20\x27\x00\x00"
        "\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x29",
        78);
}
// {"Version": "1", "\u00e4\u0000b": "xy"}
inline QByteArray binaryKey() {
    return QByteArray(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x04\x57\x56\x65\x72\x73\x69\x6f\x6e\x63\x00\xe4"
        "\x00\x00\x00\x62\x51\x31\x52\x78\x79\x08\x0d\x15\x1c\x1e\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00"
        "\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x21",
        70);
}

}  // namespace NulPlists
