// SPDX-License-Identifier: GPL-3.0-or-later
// Settings and user-defaults files: XML or binary property lists, read and
// written back.
#include <cstddef>
#include <cstdint>

#include "platform/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QVariant root;
    if (parsePlist(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &root)) {
        QVariant again;
        (void)parsePlist(plistToXml(root), &again);
    }
    return 0;
}
