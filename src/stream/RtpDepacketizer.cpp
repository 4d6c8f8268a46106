// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/RtpDepacketizer.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

using namespace rtpbytes;

namespace {

// Rebuilds whole H.264 or H.265 pictures and AAC frames from RTP packets, and keeps the counts and
// times that go with them. push() checks the header and sequence number, then hands the payload to
// the codec's parser; video NALs gather in unit_ until a marker or a new timestamp makes
// finishUnit() emit them, while AAC uses unit_ only for a frame split over packets. reportBlock()
// turns push()'s counters into a receiver report, and RtpTimeline separately stretches 32-bit RTP
// times into 64-bit ones.
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// AAC frames hold this many samples each; several in one packet follow one another.
constexpr uint32_t kAacFrameSamples = 1024;


// Reads big-endian bit fields of at most 32 bits out of `bytes` (its size in bits given).
class BitReader {
public:
    BitReader(const uint8_t* p, size_t bits) : p_(p), bits_(bits) {}
    size_t left() const { return bits_ - at_; }
    // Takes the highest bit first and does not check the end, so callers compare left()
    // beforehand. Reading 13 bits from the bytes 0x0A 0x00 gives 320.
    uint32_t read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at_) v = (v << 1) | ((p_[at_ / 8] >> (7 - at_ % 8)) & 1u);
        return v;
    }

private:
    const uint8_t* p_;
    size_t bits_;
    size_t at_ = 0;
};

}  // namespace

RtpDepacketizer::RtpDepacketizer(Codec codec, int payloadType, AacLayout aac, bool decodingOrderNumbers)
    : codec_(codec), payloadType_(payloadType), aac_(aac), donl_(decodingOrderNumbers) {}

// False means a malformed packet or another payload type. True only means accepted: repeats, late
// packets and unfinished units add nothing to `out`, which is appended to and never cleared.
bool RtpDepacketizer::push(const uint8_t* p, size_t size, std::vector<RtpUnit>& out) {
    if (!p || size < 12 || (p[0] >> 6) != 2) return false;
    if ((p[1] & 0x7f) != payloadType_) return false;
    const bool marker = (p[1] & 0x80) != 0;
    const uint16_t seq = be16(p + 2);
    const uint32_t timestamp = be32(p + 4);
    const uint32_t ssrc = be32(p + 8);
    // The low four bits count 4-byte source entries after the fixed header: a first byte of 0x82
    // puts the payload at 12 + 8 = 20.
    size_t at = 12 + 4u * (p[0] & 0x0f);
    if (at > size) return false;
    if (p[0] & 0x10) {  // header extension
        if (at + 4 > size) return false;
        // The length counts 32-bit words without the extension's own 4-byte header, so a value of
        // 2 skips 12 bytes in all.
        const size_t extension = 4u * be16(p + at + 2);
        at += 4;
        if (extension > size - at) return false;
        at += extension;
    }
    size_t end = size;
    if (p[0] & 0x20) {  // padding
        // The last byte counts the padding including itself, so zero is invalid.
        const size_t padding = p[size - 1];
        if (padding == 0 || padding > end - at) return false;
        end -= padding;
    }

    if (started_ && ssrc != ssrc_) {  // the sender started over
        started_ = false;
        dropPartial();
        unit_.clear();
        unitBroken_ = false;
    }
    if (!started_) {
        started_ = true;
        ssrc_ = ssrc;
        maxSeq_ = seq;
        baseSeq_ = seq;
        cycles_ = 0;
        received_ = expectedPrior_ = receivedPrior_ = 0;
    } else {
        // Modulo 65536: going from 65535 to 0 is a step of 1, while 65534 after 65535 gives 65535
        // and counts as late. Nothing is reordered, so a late payload would land behind newer
        // bytes.
        const uint16_t step = static_cast<uint16_t>(seq - maxSeq_);
        if (step == 0 || step >= 0x8000) return true;  // a repeat or a late one: already past it
        if (step > 1) dropPartial();                    // packets lost: a fragment in progress is broken
        // A forward step to a smaller number means the 16-bit counter wrapped.
        if (seq < maxSeq_) cycles_ += 65536;
        maxSeq_ = seq;
    }
    ++received_;
    octets_ += size;

    const uint8_t* payload = p + at;
    const size_t n = end - at;
    if (codec_ == Codec::Aac) {
        aac(payload, n, timestamp, out);
        return true;
    }
    if (codec_ == Codec::Other) return true;
    // A camera that never marks a picture's end: the next picture's time ends it.
    if ((!unit_.empty() || unitBroken_ || inFragment_) && timestamp != unitTimestamp_) {
        dropPartial();
        finishUnit(out);
    }
    // A broken unit keeps its time, so the rest of that picture is recognised and refused until
    // the time changes or a marker comes.
    if (unit_.empty() && !unitBroken_) unitTimestamp_ = timestamp;
    if (codec_ == Codec::H264)
        h264(payload, n);
    else
        h265(payload, n);
    if (marker) {
        dropPartial();  // a fragment without its end
        finishUnit(out);
    }
    return true;
}

void RtpDepacketizer::finishUnit(std::vector<RtpUnit>& out) {
    if (!unit_.empty() && !unitBroken_) {
        // Read before the move empties unit_; the next picture then starts with this capacity
        // instead of growing step by step.
        const size_t room = unit_.size();
        out.push_back({std::move(unit_), unitTimestamp_, unitKey_});
        unit_ = {};
        unit_.reserve(room);
    }
    unit_.clear();
    unitKey_ = false;
    unitBroken_ = false;
    inFragment_ = false;
}

// Cuts unit_ back to where the unfinished fragment began and restores the key flag, keeping the
// complete NALs before it: 5000 bytes plus a 4000-byte fragment become 5000 again. For AAC the
// whole partial frame goes.
void RtpDepacketizer::dropPartial() {
    if (inFragment_) {
        unit_.resize(fragmentStart_);
        unitKey_ = keyBeforeFragment_;
    }
    inFragment_ = false;
    if (aacExpected_) unit_.clear();
    aacExpected_ = 0;
}

// Past the limit the whole picture is given up, and later NALs are refused until finishUnit()
// resets the flag. The subtraction cannot wrap, since unit_ never grows beyond kMaxUnitBytes.
bool RtpDepacketizer::makeRoom(size_t more) {
    if (unitBroken_ || more > kMaxUnitBytes - unit_.size()) {
        unitBroken_ = true;
        unit_.clear();
        inFragment_ = false;
        return false;
    }
    return true;
}

// H.264 counts only IDR slices (0x65 gives 5); H.265 takes the whole random-access range, such as
// 0x26, which gives 19.
bool RtpDepacketizer::isKeyNal(const uint8_t* head) const {
    if (codec_ == Codec::H264) return (head[0] & 0x1f) == 5;
    const int type = (head[0] >> 1) & 0x3f;
    return type >= 16 && type <= 23;
}

void RtpDepacketizer::appendNal(const uint8_t* head, size_t headSize, const uint8_t* body, size_t bodySize) {
    if (!makeRoom(sizeof kStartCode + headSize + bodySize)) return;
    unit_.insert(unit_.end(), kStartCode, kStartCode + sizeof kStartCode);
    unit_.insert(unit_.end(), head, head + headSize);
    unit_.insert(unit_.end(), body, body + bodySize);
    if (isKeyNal(head)) unitKey_ = true;
}

void RtpDepacketizer::h264(const uint8_t* p, size_t n) {
    if (n < 1) return;
    const int type = p[0] & 0x1f;
    if (type >= 1 && type <= 23) {
        dropPartial();
        appendNal(p, 1, p + 1, n - 1);
    } else if (type == 24) {  // STAP-A: 16-bit sizes, each a NAL
        dropPartial();
        for (size_t i = 1; i + 2 <= n;) {
            const size_t length = be16(p + i);
            i += 2;
            // A damaged size ends the packet, but the NALs already appended stay.
            if (length == 0 || length > n - i) break;
            appendNal(p + i, 1, p + i + 1, length - 1);
            i += length;
        }
    } else if (type == 28) {  // FU-A
        if (n < 3) return;
        const bool first = p[1] & 0x80, last = p[1] & 0x40;
        if (first) {
            dropPartial();
            // The NAL header is not sent in fragments, so it is rebuilt from the indicator's top
            // three bits and the type in the second byte: 0x7C 0x85 gives 0x65.
            const uint8_t head = static_cast<uint8_t>((p[0] & 0xe0) | (p[1] & 0x1f));
            // Must follow dropPartial(), which still needs the previous fragment's start.
            fragmentStart_ = unit_.size();
            keyBeforeFragment_ = unitKey_;
            appendNal(&head, 1, p + 2, n - 2);
            // If the start was refused or lost, the later pieces find this false and are skipped.
            inFragment_ = !unitBroken_;
        } else if (inFragment_) {
            if (makeRoom(n - 2)) unit_.insert(unit_.end(), p + 2, p + n);
        }
        if (last) inFragment_ = false;
    }
    // STAP-B, MTAP and FU-B belong to the interleaved mode, which is not asked for.
}

void RtpDepacketizer::h265(const uint8_t* p, size_t n) {
    if (n < 3) return;
    const int type = (p[0] >> 1) & 0x3f;
    // Decoding order numbers are stepped over, not used for sorting.
    const size_t don = donl_ ? 2 : 0;
    if (type < 48) {
        if (n < 2 + don + 1) return;
        dropPartial();
        appendNal(p, 2, p + 2 + don, n - 2 - don);
    } else if (type == 48) {  // aggregation packet
        dropPartial();
        size_t i = 2 + don;
        for (bool first = true;; first = false) {
            if (!first && donl_) i += 1;  // DOND
            if (i + 2 > n) break;
            const size_t length = be16(p + i);
            i += 2;
            if (length < 3 || length > n - i) break;
            appendNal(p + i, 2, p + i + 2, length - 2);
            i += length;
        }
    } else if (type == 49) {  // fragmentation unit
        const bool first = p[2] & 0x80, last = p[2] & 0x40;
        // Only the first fragment carries the order number.
        const size_t at = 3 + (first ? don : 0);
        if (at > n) return;
        if (first) {
            dropPartial();
            // Same rebuilding with a two-byte header: 0x62 with a fragment byte of 0x93 (type 19)
            // gives 0x26.
            const uint8_t head[2] = {static_cast<uint8_t>((p[0] & 0x81) | ((p[2] & 0x3f) << 1)), p[1]};
            fragmentStart_ = unit_.size();
            keyBeforeFragment_ = unitKey_;
            appendNal(head, 2, p + at, n - at);
            inFragment_ = !unitBroken_;
        } else if (inFragment_) {
            if (makeRoom(n - at)) unit_.insert(unit_.end(), p + at, p + n);
        }
        if (last) inFragment_ = false;
    }
}

void RtpDepacketizer::aac(const uint8_t* p, size_t n, uint32_t timestamp, std::vector<RtpUnit>& out) {
    if (n < 2 || aac_.sizeLength <= 0) return;
    const size_t headerBits = be16(p);
    // The header section's length is in bits and padded to whole bytes: 20 bits take 3 bytes.
    const size_t headerBytes = (headerBits + 7) / 8;
    if (headerBytes > n - 2) return;
    BitReader bits(p + 2, headerBits);
    size_t sizes[kMaxAacUnits];
    int count = 0;
    for (; count < kMaxAacUnits; ++count) {
        // The first header has an index, later ones a delta; both are read only to move past them.
        const int index = count == 0 ? aac_.indexLength : aac_.indexDeltaLength;
        if (bits.left() < static_cast<size_t>(aac_.sizeLength + index)) break;
        sizes[count] = bits.read(aac_.sizeLength);
        bits.read(index);
    }
    const uint8_t* data = p + 2 + headerBytes;
    size_t avail = n - 2 - headerBytes;
    if (count == 0) return;

    if (aacExpected_) {
        // The rest of a frame that did not fit one packet: each piece carries the whole size.
        if (count == 1 && sizes[0] == aacExpected_ && unitTimestamp_ == timestamp &&
            avail <= aacExpected_ - unit_.size()) {
            unit_.insert(unit_.end(), data, data + avail);
            if (unit_.size() == aacExpected_) {
                out.push_back({std::move(unit_), unitTimestamp_, true});
                unit_ = {};
                aacExpected_ = 0;
            }
            return;
        }
        // Not a continuation, so the partial frame is lost and this packet is handled afresh.
        unit_.clear();
        aacExpected_ = 0;
    }
    if (count == 1 && sizes[0] > avail) {
        if (sizes[0] > kMaxUnitBytes) return;
        unit_.assign(data, data + avail);
        aacExpected_ = sizes[0];
        unitTimestamp_ = timestamp;
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (sizes[i] == 0 || sizes[i] > avail) break;
        // Each frame's time follows from its place: a packet at 9000 yields 9000, 10024, 11048.
        out.push_back({std::vector<uint8_t>(data, data + sizes[i]),
                       timestamp + static_cast<uint32_t>(i) * kAacFrameSamples, true});
        data += sizes[i];
        avail -= sizes[i];
    }
}

// Builds a 24-byte RTCP report block. Each call also closes the interval the loss fraction covers,
// so call it once per report sent.
std::vector<uint8_t> RtpDepacketizer::reportBlock(uint32_t lastSenderReport, uint32_t delaySinceLast) {
    const uint64_t extendedMax = uint64_t(cycles_) + maxSeq_;
    // From first number 65530 to 5 after a wrap: 65541 - 65530 + 1 = 12 packets.
    const uint64_t expected = started_ ? extendedMax - baseSeq_ + 1 : 0;
    int64_t lost = static_cast<int64_t>(expected) - static_cast<int64_t>(received_);
    // The field is a signed 24-bit number.
    lost = std::min<int64_t>(std::max<int64_t>(lost, -0x800000), 0x7fffff);
    const uint64_t expectedInterval = expected - expectedPrior_;
    const uint64_t receivedInterval = received_ - receivedPrior_;
    expectedPrior_ = expected;
    receivedPrior_ = received_;
    const int64_t lostInterval = static_cast<int64_t>(expectedInterval) - static_cast<int64_t>(receivedInterval);
    // Loss in 256ths: 5 of 100 packets gives 1280 / 100 = 12.
    const uint32_t fraction =
        (expectedInterval == 0 || lostInterval <= 0) ? 0 : static_cast<uint32_t>((lostInterval << 8) / expectedInterval);
    octets_ = 0;

    std::vector<uint8_t> block;
    block.reserve(24);
    putBe32(block, ssrc_);
    putBe32(block, (std::min<uint32_t>(fraction, 255) << 24) | (static_cast<uint32_t>(lost) & 0xffffff));
    putBe32(block, static_cast<uint32_t>(extendedMax));
    putBe32(block, 0);  // jitter
    putBe32(block, lastSenderReport);
    putBe32(block, delaySinceLast);
    return block;
}

// `shared` is borrowed, must not be null and has to outlive the timeline.
RtpTimeline::RtpTimeline(int clockRate, Shared* shared)
    : clockRate_(clockRate > 0 ? clockRate : 90000), shared_(shared) {}

int64_t RtpTimeline::pts(uint32_t rtpTime, Clock::time_point arrival) {
    if (!haveBase_) {
        haveBase_ = true;
        last_ = rtpTime;
        if (!shared_->started) {
            shared_->started = true;
            shared_->firstArrival = arrival;
        } else {
            const auto since = std::chrono::duration_cast<std::chrono::microseconds>(arrival - shared_->firstArrival);
            // A stream starting after the first one is offset by its arrival delay: 250 ms at
            // 48000 Hz starts it at 12000.
            unwrapped_ = av_rescale(std::max<int64_t>(since.count(), 0), clockRate_, 1000000);
        }
    }
    // The signed difference carries time across the 32-bit wrap: 0xFFFFFF00 to 0x00000100 adds
    // 512. An earlier time moves it back.
    unwrapped_ += static_cast<int32_t>(rtpTime - last_);
    last_ = rtpTime;
    return unwrapped_;
}
