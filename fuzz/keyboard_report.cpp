// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard reports, with and without a report ID.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/KeyboardReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the report ID the reader expects; the copy makes
    // a read past the report's end visible to the sanitizer.
    const uint32_t reportID = data[0] & 0x03;
    const std::vector<uint8_t> report(data + 1, data + size);
    (void)KeyboardReport::parse(report.data(), report.size(), reportID);
    return 0;
}
