// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/RtspInput.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <random>

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

using namespace rtpbytes;

namespace {

using Clock = std::chrono::steady_clock;

// A receiver report goes out per this many bytes received on a track, as
// the network demultiplexer sends them.
constexpr uint64_t kReportEveryOctets = 56000;
// The open stops looking at a stream that has buffered this much meanwhile.
constexpr size_t kMaxProbeBytes = 64u << 20;
// Parameter sets and codec configuration taken from a description.
constexpr size_t kMaxExtradataBytes = 64 * 1024;
// At most this many picture times are kept per track for working out a frame rate; 32 times give
// up to 31 steps.
constexpr size_t kMaxRateSamples = 32;


// A parameter that is absent and one that is present but empty both come back as an empty string,
// so callers test only for emptiness.
std::string formatValue(const RtspTrack& t, const std::string& name) {
    auto it = t.format.find(name);
    return it == t.format.end() ? std::string() : it->second;
}

// Takes plain decimal digits only. The limit of six characters keeps std::stoi from overflowing
// and throwing. A value above `max` gives the fallback, not `max`: a "sizelength" of "13" with a
// max of 16 gives 13, while "17" gives 0.
int formatNumber(const RtspTrack& t, const std::string& name, int fallback, int max) {
    const std::string v = formatValue(t, name);
    if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) return fallback;
    const int n = std::stoi(v);
    return n <= max ? n : fallback;
}

// Comma-separated base64 NAL units, each after a start code.
void appendParameterSets(std::vector<uint8_t>& out, const std::string& list) {
    size_t from = 0;
    // The bound is inclusive so that the last item, which has no comma after it, is still handled:
    // `comma` is then list.size(), and `from` moves one past it and ends the loop. An empty list
    // makes one pass and adds nothing.
    while (from <= list.size()) {
        const size_t comma = std::min(list.find(',', from), list.size());
        const std::string item = list.substr(from, comma - from);
        from = comma + 1;
        if (item.empty() || item.size() > kMaxExtradataBytes) continue;
        // The decode size rounds down, to 0 for a single character, so one byte more keeps the
        // buffer from being empty.
        std::vector<uint8_t> nal(AV_BASE64_DECODE_SIZE(item.size()) + 1);
        const int n = av_base64_decode(nal.data(), item.c_str(), static_cast<int>(nal.size()));
        // The 4 is the start code. The limit covers everything gathered in `out`, across several
        // calls too; an item that fails to decode or does not fit is skipped, and later ones are
        // still tried.
        if (n <= 0 || out.size() + 4 + size_t(n) > kMaxExtradataBytes) continue;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), nal.begin(), nal.begin() + n);
    }
}

// All or nothing: an odd length, too long a string or a single bad digit gives an empty result, so
// a codec configuration is never passed on cut short. "1210" gives the two bytes 0x12 0x10.
std::vector<uint8_t> hexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    if (hex.size() % 2 || hex.size() > 2 * kMaxExtradataBytes) return out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

bool setExtradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return true;
    // The zeroed padding past the end is required by libavcodec, whose bit readers may run beyond
    // the data; extradata_size leaves it out. The buffer belongs to `par` and is released along
    // with it.
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return false;
    std::copy(bytes.begin(), bytes.end(), par->extradata);
    par->extradata_size = static_cast<int>(bytes.size());
    return true;
}

}  // namespace

std::unique_ptr<RtspInput> RtspInput::open(std::shared_ptr<RtspSession> session, size_t maxStreams,
                                           const Probe& probe) {
    std::unique_ptr<RtspInput> in(new RtspInput);
    in->session_ = std::move(session);
    if (!in->session_->open(probe.timeout, maxStreams)) return nullptr;
    // When either step fails, the unique_ptr destroys the half-built input, so the destructor has
    // to cope with whatever build() had reached.
    if (!in->build(maxStreams) || !in->probe(probe)) return nullptr;
    return in;
}

RtspInput::~RtspInput() {
    // Packets that were queued but never read are still owned here.
    for (AVPacket* p : pending_) av_packet_free(&p);
    for (Track& t : tracks_) {
        if (t.parser) av_parser_close(t.parser);
        avcodec_free_context(&t.parserContext);
    }
    // Built by hand: nothing of a demuxer's own to close.
    if (ctx_) avformat_free_context(ctx_);
}

bool RtspInput::build(size_t maxStreams) {
    ctx_ = avformat_alloc_context();
    if (!ctx_) return false;
    // The decoders tell a live input by its format.
    ctx_->iformat = av_find_input_format("rtsp");
    std::random_device random;
    ssrc_ = random();
    // The buffer is zeroed and its last byte kept from gethostname, so the name is terminated even
    // if it was cut short.
    char host[256] = {};
    cname_ = gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "localhost";

    const auto& described = session_->tracks();
    // No described track is skipped, so index i means the same track in the session's list, in
    // tracks_ and in the context's streams. pump(), rtp() and sendReport() rely on this.
    for (size_t i = 0; i < described.size() && i < maxStreams; ++i) {
        const RtspTrack& t = described[i];
        AVStream* st = avformat_new_stream(ctx_, nullptr);
        if (!st) return false;
        st->id = static_cast<int>(i);
        AVCodecParameters* par = st->codecpar;
        par->codec_type = t.media == "video"   ? AVMEDIA_TYPE_VIDEO
                          : t.media == "audio" ? AVMEDIA_TYPE_AUDIO
                                               : AVMEDIA_TYPE_DATA;
        const int clock = t.clockRate > 0 ? t.clockRate : 90000;
        // One tick of the stream is one tick of the RTP clock, so what RtpTimeline returns can be
        // used as a pts without rescaling.
        st->time_base = AVRational{1, clock};
        Track track;
        track.stream = st;
        // All tracks share timelineStart_ by address, which places them on one common time axis.
        // The address stays valid because the input lives on the heap and cannot be copied.
        track.timeline = std::make_unique<RtpTimeline>(clock, &timelineStart_);
        RtpDepacketizer::Codec codec = RtpDepacketizer::Codec::Other;
        RtpAacLayout aac;
        bool donl = false;
        std::vector<uint8_t> extradata;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && t.encoding == "H264") {
            codec = RtpDepacketizer::Codec::H264;
            par->codec_id = AV_CODEC_ID_H264;
            appendParameterSets(extradata, formatValue(t, "sprop-parameter-sets"));
            // Only the single-NAL and non-interleaved modes.
            if (formatNumber(t, "packetization-mode", 0, 2) == 2) codec = RtpDepacketizer::Codec::Other;
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO && (t.encoding == "H265" || t.encoding == "HEVC")) {
            codec = RtpDepacketizer::Codec::H265;
            par->codec_id = AV_CODEC_ID_HEVC;
            for (const char* name : {"sprop-vps", "sprop-sps", "sprop-pps", "sprop-sei"})
                appendParameterSets(extradata, formatValue(t, name));
            // A value above 0 means that the H.265 payloads carry decoding order numbers, which
            // the depacketizer must be told about to find the NAL units behind them.
            donl = formatNumber(t, "sprop-max-don-diff", 0, 32767) > 0;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && t.encoding == "MPEG4-GENERIC") {
            par->codec_id = AV_CODEC_ID_AAC;
            extradata = hexBytes(formatValue(t, "config"));
            aac.sizeLength = formatNumber(t, "sizelength", 0, 16);
            aac.indexLength = formatNumber(t, "indexlength", 0, 8);
            aac.indexDeltaLength = formatNumber(t, "indexdeltalength", 0, 8);
            // Without a usable size length the AU headers cannot be split into frames, so the
            // track stays `Other` although its codec id says AAC.
            if (aac.sizeLength > 0) codec = RtpDepacketizer::Codec::Aac;
        }
        if (!setExtradata(par, extradata)) return false;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            par->sample_rate = clock;
            av_channel_layout_default(&par->ch_layout, t.channels > 0 ? t.channels : 1);
        }
        if (t.frameRate > 0) st->avg_frame_rate = av_d2q(t.frameRate, 1001000);
        track.depacketizer = std::make_unique<RtpDepacketizer>(codec, t.payloadType, aac, donl);
        tracks_.push_back(std::move(track));  // owned from here, whatever fails below
        Track& added = tracks_.back();
        // A video track left as `Other` gets no parser, so learn() takes no size from its pictures
        // and probe() runs on to one of its other limits.
        if (codec == RtpDepacketizer::Codec::H264 || codec == RtpDepacketizer::Codec::H265) {
            added.parser = av_parser_init(par->codec_id);
            added.parserContext = avcodec_alloc_context3(nullptr);
            if (!added.parser || !added.parserContext) return false;
            added.parserContext->codec_type = AVMEDIA_TYPE_VIDEO;
            added.parserContext->codec_id = par->codec_id;
            // As the H.264 decoder counts: two fields to a picture, so its timing gives pictures.
            if (par->codec_id == AV_CODEC_ID_H264) added.parserContext->ticks_per_frame = 2;
            // Each buffer given to the parser is a whole access unit. Without this flag it would
            // look for picture boundaries itself and hold data back until the next picture.
            added.parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
            if (par->extradata) {  // the parser reads the parameter sets before its first picture
                // A copy of its own, since the parser context and the codec parameters each free
                // their extradata.
                added.parserContext->extradata =
                    static_cast<uint8_t*>(av_mallocz(size_t(par->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
                if (!added.parserContext->extradata) return false;
                std::copy_n(par->extradata, par->extradata_size, added.parserContext->extradata);
                added.parserContext->extradata_size = par->extradata_size;
            }
        }
    }
    return !tracks_.empty();
}

// Streams other than video count as known, so they never hold up the probe. Either rate will do:
// avg_frame_rate comes from the description, r_frame_rate from the parser or from the measured
// picture steps.
bool RtspInput::videoKnown(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) return true;
    const bool rate = (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) ||
                      (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0);
    return par->width > 0 && par->height > 0 && rate;
}

// Pumps frames until every video stream is known or a limit is reached, then fills in missing
// rates and the start time. Packets that arrive meanwhile stay in pending_ and are handed out by
// read(), so probing loses none of the stream.
bool RtspInput::probe(const Probe& probe) {
    const auto deadline = Clock::now() + probe.timeout;
    for (;;) {
        bool known = true;
        for (const Track& t : tracks_) known = known && videoKnown(t.stream);
        // probeSpan_ is the furthest any one stream has got, so a single running track can end the
        // probe while another is silent. With streamMicroseconds at 0 the loop ends before reading
        // anything.
        if (known || probeSpan_ >= probe.streamMicroseconds || pendingBytes_ > kMaxProbeBytes) break;
        const int r = pump(deadline);
        // Only an interruption fails the open. After a timeout, a closed session or a broken
        // stream it goes on with what is known so far.
        if (r == AVERROR_EXIT) return false;
        if (r < 0 || allEnded()) break;  // the open keeps what came
    }
    int64_t start = AV_NOPTS_VALUE;
    for (Track& t : tracks_) {
        AVStream* st = t.stream;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->r_frame_rate.num == 0 && t.probeTimes.size() >= 3) {
            // No rate given: the pictures' usual step.
            std::vector<int64_t> steps;
            // Steps that stand still or go backwards are left out, so each one kept is positive
            // and can serve as a divisor.
            for (size_t i = 1; i < t.probeTimes.size(); ++i)
                if (t.probeTimes[i] > t.probeTimes[i - 1]) steps.push_back(t.probeTimes[i] - t.probeTimes[i - 1]);
            if (!steps.empty()) {
                // The middle step is little affected by a lost picture, where an average would be.
                // With a 90000 clock and steps of 3000, 6000 and 3000 it is 3000, and 90000 / 3000
                // gives 30/1.
                std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
                av_reduce(&st->r_frame_rate.num, &st->r_frame_rate.den, st->time_base.den,
                          steps[steps.size() / 2] * st->time_base.num, INT_MAX);
            }
        }
        if (st->start_time != AV_NOPTS_VALUE) {
            // Streams have different clocks, so their starts are compared in microseconds, the
            // unit of the context's start_time. The earliest wins; if no stream has sent anything
            // it stays AV_NOPTS_VALUE.
            const int64_t s = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
            start = start == AV_NOPTS_VALUE ? s : std::min(start, s);
        }
    }
    ctx_->start_time = start;
    return true;
}

// Reads one interleaved frame and passes it to its track. A return of 0 means only that a frame
// was taken: it may have been a report, part of a picture or a frame of no known channel, so
// callers check pending_ and call again.
int RtspInput::pump(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return AVERROR(ETIMEDOUT);
    int channel = -1;
    switch (session_->read(channel, frame_, left)) {
    case RtspSession::Read::Frame: break;
    case RtspSession::Read::Closed: return AVERROR_EOF;
    case RtspSession::Read::TimedOut: return AVERROR(ETIMEDOUT);
    case RtspSession::Read::Stopped: return AVERROR_EXIT;
    case RtspSession::Read::Failed: return AVERROR_INVALIDDATA;
    }
    const auto& described = session_->tracks();
    for (size_t i = 0; i < tracks_.size(); ++i) {
        if (channel == described[i].channel) {
            rtp(tracks_[i], frame_);
            break;
        }
        // Each track has a pair of channels: RTP on its own number, RTCP on the next.
        if (channel == described[i].channel + 1) {
            rtcp(tracks_[i], frame_);
            break;
        }
    }
    return 0;
}

void RtspInput::rtp(Track& track, const std::vector<uint8_t>& packet) {
    // Taken once, before depacketizing, so all units completed by this packet are placed by the
    // same arrival.
    const auto arrival = Clock::now();
    units_.clear();
    if (!track.depacketizer->push(packet.data(), packet.size(), units_)) return;
    for (RtpUnit& unit : units_) {
        AVPacket* pkt = av_packet_alloc();
        if (!pkt || av_new_packet(pkt, static_cast<int>(unit.data.size())) < 0) {
            // Also reached when the packet itself could not be allocated; av_packet_free accepts
            // that. Only this unit is lost.
            av_packet_free(&pkt);
            continue;
        }
        std::copy(unit.data.begin(), unit.data.end(), pkt->data);
        pkt->stream_index = track.stream->index;
        // RTP carries a presentation time only, so dts is given the same value. With reordered
        // pictures dts can therefore go backwards.
        pkt->pts = pkt->dts = track.timeline->pts(unit.timestamp, arrival);
        if (unit.key) pkt->flags |= AV_PKT_FLAG_KEY;
        // An AAC frame holds 1024 samples, and the track's time base is one sample long.
        if (track.depacketizer->codec() == RtpDepacketizer::Codec::Aac) pkt->duration = 1024;
        learn(track, pkt);
        pendingBytes_ += unit.data.size();
        pending_.push_back(pkt);
    }
    if (track.depacketizer->octetsReceived() >= kReportEveryOctets) sendReport(track);
}

// Runs on every packet, also after the open. It keeps the start time and the probed span current,
// and parses pictures only until the stream's size and rate are known.
void RtspInput::learn(Track& track, AVPacket* pkt) {
    AVStream* st = track.stream;
    if (st->start_time == AV_NOPTS_VALUE) st->start_time = pkt->pts;
    probeSpan_ = std::max(probeSpan_, av_rescale_q(pkt->pts - st->start_time, st->time_base, AV_TIME_BASE_Q));
    if (!track.parser || videoKnown(st)) return;
    // What a picture tells is taken once the next one has come, as the
    // demuxer's parser gives it: a camera that stalls after its first
    // picture is probed in full.
    const Learnt& l = track.learnt;
    // These values come from the picture before this one; for the first picture they are still the
    // defaults and change nothing.
    if (l.width > 0 && l.height > 0) {
        AVCodecParameters* par = st->codecpar;
        par->width = l.width;
        par->height = l.height;
        if (l.format >= 0) par->format = l.format;
        if (l.profile != FF_PROFILE_UNKNOWN) par->profile = l.profile;
        if (l.level != FF_LEVEL_UNKNOWN) par->level = l.level;
    }
    if (l.rate.num > 0 && l.rate.den > 0) st->r_frame_rate = l.rate;
    if (track.probeTimes.size() < kMaxRateSamples) track.probeTimes.push_back(pkt->pts);
    // Checked again because the values just applied may have completed the stream, which makes
    // another parse needless.
    if (videoKnown(st)) return;
    uint8_t* out = nullptr;
    int outSize = 0;
    // Only the fields the parser sets on itself and its context matter here; its output buffer is
    // ignored and the packet goes out unchanged.
    av_parser_parse2(track.parser, track.parserContext, &out, &outSize, pkt->data, pkt->size, pkt->pts, pkt->dts, 0);
    track.learnt = {track.parser->width, track.parser->height, track.parser->format, track.parserContext->profile,
                    track.parserContext->level, track.parserContext->framerate};
}

void RtspInput::rtcp(Track& track, const std::vector<uint8_t>& packet) {
    const uint8_t* p = packet.data();
    const size_t n = packet.size();
    // One frame may hold several RTCP packets back to back. `at` never passes n, so n - at cannot
    // wrap, and each length is at least 4, so the loop moves forward.
    for (size_t at = 0; at + 4 <= n;) {
        if ((p[at] >> 6) != 2) break;
        // The field counts 32-bit words less one: a sender report without report blocks says 6,
        // which is (6 + 1) * 4 = 28 bytes, the least accepted below.
        const size_t length = (size_t(be16(p + at + 2)) + 1) * 4;
        if (length > n - at) break;
        const uint8_t type = p[at + 1];
        if (type == 200 && length >= 28) {  // sender report
            const uint64_t ntp = (uint64_t(be32(p + at + 8)) << 32) | be32(p + at + 12);
            // Drops the low 16 bits of the fraction and, through the cast, the high 16 bits of the
            // seconds. A receiver report echoes this middle part so the sender can work out the
            // round trip.
            track.lastReport = static_cast<uint32_t>(ntp >> 16);
            track.reportAt = Clock::now();
        } else if (type == 203) {  // goodbye
            // Stays set once seen. Units already queued are still delivered, as read() looks at
            // this only when pending_ is empty.
            track.ended = true;
        }
        at += length;
    }
}

bool RtspInput::allEnded() const {
    return std::all_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.ended; });
}

// Sends a receiver report and a source description together in one frame. `track` must be an
// element of tracks_, since its channel is found from its position there.
void RtspInput::sendReport(Track& track) {
    uint32_t delay = 0;
    if (track.lastReport) {
        const auto since = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - track.reportAt);
        // In units of 1/65536 second: 1.5 s becomes 1500000 * 65536 / 1000000 = 98304. It stays 0
        // until a sender report has come.
        delay = static_cast<uint32_t>(since.count() * 65536 / 1000000);
    }
    const std::vector<uint8_t> block = track.depacketizer->reportBlock(track.lastReport, delay);
    std::vector<uint8_t> out{0x81, 201};  // receiver report, one block
    // Length in words less one: 4 bytes of header, 4 of ssrc and the 24-byte block make 32 bytes,
    // or 8 words.
    putBe16(out, 7);
    putBe32(out, ssrc_);
    out.insert(out.end(), block.begin(), block.end());
    // The source description: our canonical name.
    const std::string name = cname_.substr(0, 255);
    std::vector<uint8_t> chunk;
    putBe32(chunk, ssrc_);
    // Item type 1 is CNAME. Its length is a single byte, hence the cut to 255 above.
    chunk.push_back(1);
    chunk.push_back(static_cast<uint8_t>(name.size()));
    chunk.insert(chunk.end(), name.begin(), name.end());
    // This zero ends the item list and must be there even if the chunk is already aligned; the
    // padding after it fills up the last word.
    chunk.push_back(0);
    while (chunk.size() % 4) chunk.push_back(0);
    out.push_back(0x81);
    out.push_back(202);
    // The packet's own header word is the one left out of the count, so this is just the chunk's
    // words: a three-letter name gives 4 + 2 + 3 + 1 = 10 bytes, padded to 12, so 3.
    putBe16(out, static_cast<uint32_t>(chunk.size() / 4));
    out.insert(out.end(), chunk.begin(), chunk.end());
    const size_t index = static_cast<size_t>(&track - tracks_.data());
    session_->send(session_->tracks()[index].channel + 1, out);
}

int RtspInput::read(AVPacket* packet, std::chrono::milliseconds timeout) {
    // One deadline covers all the pumps below, so reports and partial pictures do not extend the
    // caller's timeout.
    const auto deadline = Clock::now() + timeout;
    while (pending_.empty()) {
        // Tested only with the queue empty, so everything received before the goodbye is handed
        // out first.
        if (allEnded()) return AVERROR_EOF;
        const int r = pump(deadline);
        if (r < 0) return r;
    }
    AVPacket* front = pending_.front();
    pending_.pop_front();
    // Must come before the move, which resets front->size to 0 and would leave the count too high.
    pendingBytes_ -= static_cast<size_t>(front->size);
    // The payload's reference passes to the caller without a copy; only the emptied packet
    // structure is freed here.
    av_packet_move_ref(packet, front);
    av_packet_free(&front);
    return 0;
}
