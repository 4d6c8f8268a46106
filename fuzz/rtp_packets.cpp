// SPDX-License-Identifier: GPL-3.0-or-later
// A network camera's RTP packets as the depacketizer of each track kind
// takes them: the input is a run of packets, each after its 2-byte length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stream/RtpDepacketizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RtpDepacketizer tracks[] = {
        RtpDepacketizer(RtpDepacketizer::Codec::H264, 96),
        RtpDepacketizer(RtpDepacketizer::Codec::H265, 96),
        RtpDepacketizer(RtpDepacketizer::Codec::H265, 96, {}, true),
        RtpDepacketizer(RtpDepacketizer::Codec::Aac, 97, {13, 3, 3}),
        RtpDepacketizer(RtpDepacketizer::Codec::Aac, 97, {6, 2, 2}),
    };
    std::vector<RtpUnit> out;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        for (auto& t : tracks) (void)t.push(data + at, take, out);
        at += take;
        out.clear();
    }
    for (auto& t : tracks) (void)t.reportBlock(0x12345678u, 65536);
    return 0;
}
