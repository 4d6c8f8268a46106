// SPDX-License-Identifier: GPL-3.0-or-later
// A USB camera's descriptors as sysfs gives them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "av/UvcTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    (void)parseUvcDescriptors(bytes.data(), bytes.size());
    return 0;
}
