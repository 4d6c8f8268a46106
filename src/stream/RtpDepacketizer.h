// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the RTP packets of one track into whole access units: H.264 and
// H.265 pictures in Annex B form (handed out on the packet that carries the
// marker bit, or when the timestamp moves on without one), AAC frames out of
// mpeg4-generic packets. Also keeps what a receiver report tells the sender,
// and the track's presentation times.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Big-endian fields of RTP and RTCP packets.
namespace rtpbytes {
inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void putBe16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}
inline void putBe32(std::vector<uint8_t>& v, uint32_t x) {
    putBe16(v, x >> 16);
    putBe16(v, x & 0xffff);
}
}  // namespace rtpbytes

struct RtpUnit {
    std::vector<uint8_t> data;
    uint32_t timestamp = 0;  // RTP time of the unit
    bool key = false;        // an IDR / IRAP picture (always true for sound)
};

// The AU header fields of an mpeg4-generic stream, in bits.
struct RtpAacLayout {
    int sizeLength = 0;
    int indexLength = 0;
    int indexDeltaLength = 0;
};

class RtpDepacketizer {
public:
    enum class Codec { H264, H265, Aac, Other };
    using AacLayout = RtpAacLayout;

    // Largest unit kept; a picture past it is dropped (a 4K key picture is a
    // few megabytes).
    static constexpr size_t kMaxUnitBytes = 16u << 20;
    // Most AU headers taken from one sound packet.
    static constexpr int kMaxAacUnits = 64;

    RtpDepacketizer(Codec codec, int payloadType, AacLayout aac = {}, bool decodingOrderNumbers = false);

    // One RTP packet (header included). Units it completes are appended to
    // `out`; returns false when the packet was not a well-formed RTP packet
    // of this track (it is then ignored).
    bool push(const uint8_t* packet, size_t size, std::vector<RtpUnit>& out);

    Codec codec() const { return codec_; }
    bool hasReceived() const { return received_ > 0; }
    // A receiver report block for the sender (24 bytes), its last sender
    // report's middle NTP bits and the delay since it came given.
    std::vector<uint8_t> reportBlock(uint32_t lastSenderReport, uint32_t delaySinceLast);
    // Bytes of RTP packets received since the last report.
    uint64_t octetsReceived() const { return octets_; }

private:
    void finishUnit(std::vector<RtpUnit>& out);
    void dropPartial();
    // A NAL of `head` (its header) and `body`, after a start code.
    void appendNal(const uint8_t* head, size_t headSize, const uint8_t* body, size_t bodySize);
    bool isKeyNal(const uint8_t* head) const;
    void h264(const uint8_t* p, size_t n);
    void h265(const uint8_t* p, size_t n);
    void aac(const uint8_t* p, size_t n, uint32_t timestamp, std::vector<RtpUnit>& out);
    bool makeRoom(size_t more);

    Codec codec_;
    int payloadType_;
    AacLayout aac_;
    bool donl_;

    // The unit being assembled.
    std::vector<uint8_t> unit_;
    uint32_t unitTimestamp_ = 0;
    bool unitKey_ = false;
    bool unitBroken_ = false;  // too large: dropped when it ends
    // A fragmented NAL in progress: where it starts in unit_.
    bool inFragment_ = false;
    size_t fragmentStart_ = 0;
    bool keyBeforeFragment_ = false;
    // A fragmented AAC frame in progress.
    size_t aacExpected_ = 0;

    // Sequence numbers and receiver statistics.
    bool started_ = false;
    uint32_t ssrc_ = 0;
    uint16_t maxSeq_ = 0;
    uint32_t cycles_ = 0;
    uint32_t baseSeq_ = 0;
    uint64_t received_ = 0;
    uint64_t expectedPrior_ = 0;
    uint64_t receivedPrior_ = 0;
    uint64_t octets_ = 0;
};

// Presentation times of one track, in its RTP clock, as the network
// demultiplexer gives them. They follow the track's RTP times from its first
// packet, which is placed by when it came after the session's first packet.
// A sender report never moves them: a track whose times jumped when the
// sender's wall clock became known would stretch or cut a recording at that
// moment, and what pairs sound with pictures in a recording is measured where
// they arrive.
class RtpTimeline {
public:
    using Clock = std::chrono::steady_clock;
    // When the session's first packet of any track came, shared by its tracks.
    struct Shared {
        bool started = false;
        Clock::time_point firstArrival{};
    };

    RtpTimeline(int clockRate, Shared* shared);
    // The time of a unit of RTP time `rtpTime` whose packet came at `arrival`.
    int64_t pts(uint32_t rtpTime, Clock::time_point arrival);

private:
    int clockRate_;
    Shared* shared_;
    bool haveBase_ = false;
    uint32_t last_ = 0;
    int64_t unwrapped_ = 0;
};
