// SPDX-License-Identifier: GPL-3.0-or-later
// The RTSP client of the stream road: a picture is handed on as soon as its
// last packet has come (not when the next one starts), hostile RTP and RTSP
// input is dropped or refused cleanly, and an H.265 camera plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ScriptedRtsp.h"
#include "SimCameraRtsp.h"
#include "StreamTestSupport.h"
#include "stream/RtpDepacketizer.h"
#include "stream/RtspSession.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Pictures of a moving gradient, each an access unit in Annex B form.
std::vector<Bytes> encodePictures(const char* encoder, int count, int width, int height) {
    std::vector<Bytes> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return out;
    AVCodecContext* e = avcodec_alloc_context3(codec);
    e->width = width;
    e->height = height;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = {1, 30};
    e->framerate = {30, 1};
    e->gop_size = 30;
    e->max_b_frames = 0;
    av_opt_set(e->priv_data, "preset", "ultrafast", 0);
    av_opt_set(e->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(e, codec, nullptr) < 0) {
        avcodec_free_context(&e);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->format = e->pix_fmt;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    AVPacket* p = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(e, p) == 0) {
            out.emplace_back(p->data, p->data + p->size);
            av_packet_unref(p);
        }
    };
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + 8 * i);
        for (int c = 1; c <= 2; ++c)
            for (int y = 0; y < height / 2; ++y) std::fill_n(f->data[c] + y * f->linesize[c], width / 2, uint8_t(128));
        f->pts = i;
        avcodec_send_frame(e, f);
        drain();
    }
    avcodec_send_frame(e, nullptr);
    drain();
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&e);
    return out;
}

// The NAL units of an Annex B access unit, without their start codes.
std::vector<Bytes> nalsOf(const Bytes& au) {
    std::vector<Bytes> nals;
    size_t i = 0, start = std::string::npos;
    while (i + 3 <= au.size()) {
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && au[end - 1] == 0) --end;
                nals.emplace_back(au.begin() + long(start), au.begin() + long(end));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos) nals.emplace_back(au.begin() + long(start), au.end());
    return nals;
}

std::string rtp(uint16_t seq, uint32_t ts, bool marker, const Bytes& payload, int pt = 96) {
    std::string p(12, '\0');
    p[0] = char(0x80);
    p[1] = char((marker ? 0x80 : 0) | pt);
    p[2] = char(seq >> 8);
    p[3] = char(seq);
    for (int k = 0; k < 4; ++k) p[4 + k] = char(ts >> (24 - 8 * k));
    p[8] = 0x12, p[9] = 0x34, p[10] = 0x56, p[11] = 0x78;
    return p + std::string(payload.begin(), payload.end());
}

// One H.264 picture as RTP packets: NALs that fit go alone, the others in FU-A fragments.
std::vector<std::string> packetizeH264(const Bytes& au, uint16_t& seq, uint32_t ts, bool marker,
                                       size_t maxPayload = 200) {
    std::vector<std::string> packets;
    const auto nals = nalsOf(au);
    for (size_t n = 0; n < nals.size(); ++n) {
        const Bytes& nal = nals[n];
        const bool lastNal = n + 1 == nals.size();
        if (nal.size() <= maxPayload) {
            packets.push_back(rtp(seq++, ts, marker && lastNal, nal));
            continue;
        }
        for (size_t at = 1; at < nal.size(); at += maxPayload - 2) {
            const size_t take = std::min(maxPayload - 2, nal.size() - at);
            const bool first = at == 1, last = at + take == nal.size();
            Bytes fu{uint8_t((nal[0] & 0xe0) | 28), uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0) | (nal[0] & 0x1f))};
            fu.insert(fu.end(), nal.begin() + long(at), nal.begin() + long(at + take));
            packets.push_back(rtp(seq++, ts, marker && lastNal && last, fu));
        }
    }
    return packets;
}

std::string h264Description(const std::string& address) {
    return ScriptedRtsp::description(
        address, {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n"});
}

struct Seen {
    std::mutex mutex;
    std::vector<Bytes> packets;
    std::vector<int64_t> pts;
    std::vector<bool> keys;
    std::vector<size_t> sentWhenSeen;  // frames the camera had sent when the packet came
    std::atomic<int> count{0};
    std::atomic<int> finishes{0};
};

void startRecording(const std::shared_ptr<NetAVParseHandler>& handler, const std::shared_ptr<Seen>& seen,
                    const ScriptedRtsp* peer) {
    handler->startParseGetAVPackeWithCompletionHandler([seen, peer](bool isVideo, bool isFinish, const AVPacket* p) {
        if (isFinish) {
            ++seen->finishes;
            return;
        }
        if (!isVideo) return;
        std::lock_guard lock(seen->mutex);
        seen->packets.emplace_back(p->data, p->data + p->size);
        seen->pts.push_back(p->pts);
        seen->keys.push_back(p->flags & AV_PKT_FLAG_KEY);
        seen->sentWhenSeen.push_back(peer ? peer->mediaSent() : 0);
        ++seen->count;
    });
}

bool sameNals(const Bytes& a, const Bytes& b) { return nalsOf(a) == nalsOf(b); }

}  // namespace

// Picture N comes out of the demultiplexer while the camera still holds
// every byte of picture N+1 (its marker says where it ends); a camera that
// never sets the marker has each picture ended by the next one's first
// packet. The open looks at the first two pictures.
TEST(RtspClient, APictureIsHandedOnAsSoonAsItsLastPacketHasCome) {
    const auto pictures = encodePictures("libx264", 4, 160, 120);
    ASSERT_EQ(pictures.size(), 4u);
    struct Case {
        const char* what;
        std::string address;
        bool marker;
    } cases[] = {{"marker", "127.0.0.93", true}, {"no marker", "127.0.0.94", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRtsp peer(c.address, h264Description(c.address));
        std::vector<std::string> frames;
        std::vector<size_t> firstOf;  // each picture's first frame
        uint16_t seq = 65530;         // the numbers wrap on the way
        for (size_t i = 0; i < pictures.size(); ++i) {
            firstOf.push_back(frames.size());
            for (const auto& p : packetizeH264(pictures[i], seq, 4294960000u + 3000 * uint32_t(i), c.marker))
                frames.push_back(ScriptedRtsp::frame(0, p));
        }
        ASSERT_GT(firstOf[3] - firstOf[2], 1u) << "picture 2 is in several packets";
        // With the marker, all of picture 1 and nothing of picture 2; without
        // it, the first packet of picture 2 too, the packet that ends picture 1.
        const size_t hold = firstOf[2] + (c.marker ? 0 : 1);
        peer.setMedia(frames, hold);
        ASSERT_TRUE(peer.start());

        LogCapture log;
        auto handler = NetAVParseHandler1::initWithPath(QString::fromStdString(peer.url()));
        ASSERT_NE(handler->getFormatContext(), nullptr);
        EXPECT_TRUE(log.contains("< video index:0, width:160, height:120, fps:30 >"));
        auto seen = std::make_shared<Seen>();
        startRecording(handler, seen, &peer);
        ASSERT_TRUE(pumpUntil([&] { return seen->count >= 2; }, 10000)) << "picture 1 waits for picture 2";
        pumpFor(100);
        {
            std::lock_guard lock(seen->mutex);
            ASSERT_EQ(seen->packets.size(), 2u);
            EXPECT_TRUE(sameNals(seen->packets[1], pictures[1]));
            EXPECT_EQ(seen->sentWhenSeen[1], hold);
        }
        peer.release();
        // The last picture ends on its marker; without one nothing ends it.
        const size_t expected = c.marker ? 4 : 3;
        ASSERT_TRUE(pumpUntil([&] { return seen->count >= int(expected); }, 10000));
        pumpFor(100);
        std::lock_guard lock(seen->mutex);
        ASSERT_EQ(seen->packets.size(), expected);
        for (size_t i = 0; i < expected; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(sameNals(seen->packets[i], pictures[i]));
            EXPECT_EQ(seen->keys[i], i == 0);
            EXPECT_EQ(seen->pts[i], 3000 * int64_t(i));  // across the timestamp's wrap
        }
        handler->stopParse();
        ASSERT_TRUE(pumpUntil([&] { return handler->getFormatContext() == nullptr; }));
        EXPECT_EQ(seen->finishes.load(), 0);
        EXPECT_TRUE(pumpUntil([&] { return peer.requests("TEARDOWN") == 1; }));
    }
}

// Packets no sender should make: each is dropped without a unit, or cut
// where it stops making sense, and what is sound around it still comes.
TEST(RtspClient, MalformedRtpPacketsAreDroppedCleanly) {
    using Codec = RtpDepacketizer::Codec;
    const Bytes idr{0x65, 1, 2, 3}, slice{0x41, 9, 9}, sps{0x67, 0x42, 0, 0x1e};
    const auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Bytes sc{0, 0, 0, 1};
    const std::string head = rtp(1, 100, true, {});
    struct Case {
        const char* what;
        Codec codec;
        std::vector<std::string> packets;
        std::vector<bool> wellFormed;
        std::vector<Bytes> units;  // what comes out
    } cases[] = {
        {"shorter than a header", Codec::H264, {head.substr(0, 11)}, {false}, {}},
        {"not version 2", Codec::H264, {std::string(1, char(0x40)) + rtp(1, 100, true, idr).substr(1)}, {false}, {}},
        {"contributors past the end", Codec::H264, {std::string(1, char(0x8f)) + rtp(1, 100, true, idr).substr(1)},
         {false}, {}},
        {"extension past the end",
         Codec::H264,
         {std::string(1, char(0x90)) + rtp(1, 100, true, {}).substr(1) + std::string("\xbe\xde\x7f\xff", 4)},
         {false},
         {}},
        {"padding past the end",
         Codec::H264,
         {std::string(1, char(0xa0)) + rtp(1, 100, true, {0x65, 1, 200}).substr(1)},
         {false},
         {}},
        {"another payload type", Codec::H264, {rtp(1, 100, true, idr, 97)}, {false}, {}},
        {"a single NAL", Codec::H264, {rtp(1, 100, true, idr)}, {true}, {cat(sc, idr)}},
        {"aggregate with a size past the end",
         Codec::H264,
         {rtp(1, 100, true, {24, 0, 4, 0x67, 0x42, 0, 0x1e, 0, 200, 0x65, 1})},
         {true},
         {cat(sc, sps)}},
        {"fragment without its start",
         Codec::H264,
         {rtp(1, 100, true, {28, 0x45, 7, 7})},
         {true},
         {}},
        {"fragment lost in the middle: that NAL goes, the rest stays",
         Codec::H264,
         {rtp(1, 100, false, sps), rtp(2, 100, false, {28, 0x85, 1, 2}), rtp(4, 100, false, {28, 0x05, 3}),
          rtp(5, 100, true, {28, 0x45, 4}), rtp(6, 200, true, slice)},
         {true, true, true, true, true},
         {cat(sc, sps), cat(sc, slice)}},
        {"a time that moves on ends a picture without its marker",
         Codec::H264,
         {rtp(1, 100, false, idr), rtp(2, 200, false, slice), rtp(3, 300, true, slice)},
         {true, true, true},
         {cat(sc, idr), cat(sc, slice), cat(sc, slice)}},
        {"a repeated packet neither repeats nor ends the picture", Codec::H264, {rtp(7, 100, false, idr), rtp(7, 100, true, idr)}, {true, true}, {}},
        {"H.265 aggregate with a size past the end",
         Codec::H265,
         {rtp(1, 100, true, {96, 1, 0, 3, 0x40, 1, 0xc, 0, 90, 0x26, 1})},
         {true},
         {{0, 0, 0, 1, 0x40, 1, 0xc}}},
        {"H.265 fragments",
         Codec::H265,
         {rtp(1, 100, false, {98, 1, 0x93, 1, 2}), rtp(2, 100, true, {98, 1, 0x53, 3})},
         {true, true},
         {{0, 0, 0, 1, 0x26, 1, 1, 2, 3}}},
        {"AAC headers longer than the packet", Codec::Aac, {rtp(1, 100, true, {0x7f, 0xff, 0, 0x10, 1}, 97)}, {true}, {}},
        {"AAC frame sizes past the data",
         Codec::Aac,
         {rtp(1, 100, true, {0, 32, 0, 0x10, 0x0f, 0xf8, 1, 2}, 97)},
         {true},
         {{1, 2}}},
        {"AAC frame in two packets",
         Codec::Aac,
         {rtp(1, 100, false, {0, 16, 0, 0x20, 1, 2}, 97), rtp(2, 100, true, {0, 16, 0, 0x20, 3, 4}, 97)},
         {true, true},
         {{1, 2, 3, 4}}},
        {"AAC frame whose second piece was lost",
         Codec::Aac,
         {rtp(1, 100, false, {0, 16, 0, 0x20, 1, 2}, 97), rtp(3, 100, true, {0, 16, 0, 0x20, 3, 4}, 97)},
         {true, true},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RtpDepacketizer d(c.codec, c.codec == Codec::Aac ? 97 : 96, {13, 3, 3});
        std::vector<RtpUnit> out;
        for (size_t i = 0; i < c.packets.size(); ++i)
            EXPECT_EQ(d.push(reinterpret_cast<const uint8_t*>(c.packets[i].data()), c.packets[i].size(), out),
                      c.wellFormed[i])
                << i;
        std::vector<Bytes> units;
        for (const auto& u : out) units.push_back(u.data);
        EXPECT_EQ(units, c.units);
    }
    // Several AAC frames in one packet: each on its own time.
    RtpDepacketizer d(Codec::Aac, 97, {13, 3, 3});
    std::vector<RtpUnit> out;
    const std::string three = rtp(9, 5000, true, {0, 48, 0, 0x08, 0, 0x10, 0, 0x08, 7, 8, 8, 9}, 97);
    ASSERT_TRUE(d.push(reinterpret_cast<const uint8_t*>(three.data()), three.size(), out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].data, (Bytes{7}));
    EXPECT_EQ(out[1].data, (Bytes{8, 8}));
    EXPECT_EQ(out[2].data, (Bytes{9}));
    EXPECT_EQ(out[2].timestamp, 5000u + 2048u);
}

// Peers whose replies or interleaved data break the rules: the open fails
// within the time-out, or a stream that was playing ends once, reported.
TEST(RtspClient, HostileRepliesFailTheOpenAndBrokenDataEndsTheStream) {
    const auto old = NetAVParseHandler::networkTimeout();
    NetAVParseHandler::setNetworkTimeout(scaledDeadline(1500ms));
    const auto pictures = encodePictures("libx264", 2, 160, 120);
    ASSERT_EQ(pictures.size(), 2u);
    uint16_t seq = 1;
    std::vector<std::string> picture;
    for (uint32_t i = 0; i < 2; ++i)
        for (const auto& p : packetizeH264(pictures[i], seq, 3000 * i, true)) picture.push_back(ScriptedRtsp::frame(0, p));
    const std::string endless = "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n" + std::string(70000, 'x');
    struct Case {
        const char* what;
        std::string method, reply;    // a reply in place of the peer's own
        std::vector<std::string> after;  // sent after two pictures
        bool opens;
    } cases[] = {
        {"authorization asked for", "DESCRIBE", "RTSP/1.0 401 Unauthorized\r\nCSeq: {cseq}\r\n"
                                                "WWW-Authenticate: Basic realm=\"x\"\r\n\r\n", {}, false},
        {"a body too large", "DESCRIBE", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Length: 99999999\r\n\r\nv=0", {}, false},
        {"a head without end", "OPTIONS", endless, {}, false},
        {"a description without tracks", "DESCRIBE",
         "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nContent-Length: 8\r\n\r\nv=0\r\ns=x", {}, false},
        {"no session", "SETUP", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n", {},
         false},
        {"a frame cut off by the end", "", "", {std::string("$\0\xff\xff", 4) + "abc"}, true},
        {"bytes that are no frame nor reply", "", "", {std::string(70000, 'z')}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string address = "127.0.0." + std::to_string(95 + n++);
        ScriptedRtsp peer(address, h264Description(address));
        if (!c.method.empty()) peer.setReply(c.method, c.reply);
        std::vector<std::string> media = picture;
        media.insert(media.end(), c.after.begin(), c.after.end());
        peer.setMedia(media, SIZE_MAX, true);
        ASSERT_TRUE(peer.start());
        const auto t0 = std::chrono::steady_clock::now();
        auto handler = NetAVParseHandler1::initWithPath(QString::fromStdString(peer.url()));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, NetAVParseHandler::networkTimeout() + scaledDeadline(2000ms));
        EXPECT_EQ(handler->getFormatContext() != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_EQ(peer.requests("PLAY"), 0);
            continue;
        }
        auto seen = std::make_shared<Seen>();
        startRecording(handler, seen, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return handler->getFormatContext() == nullptr; }));
        EXPECT_EQ(seen->finishes.load(), 1);
        EXPECT_EQ(seen->count.load(), 2);  // the pictures before the break
    }
    NetAVParseHandler::setNetworkTimeout(old);
}

// A session that plays is kept up: a keep-alive at half the time-out the
// camera gave (OPTIONS, as it offers no GET_PARAMETER), and a receiver report
// on the track's RTCP channel once enough has come.
TEST(RtspClient, APlayingSessionIsKeptUpWithKeepAlivesAndReceiverReports) {
    const auto pictures = encodePictures("libx264", 2, 160, 120);
    ASSERT_EQ(pictures.size(), 2u);
    const std::string address = "127.0.0.103";
    ScriptedRtsp peer(address, h264Description(address));
    peer.setReply("SETUP", "RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\nSession: 5150;timeout=2\r\n"
                           "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
    uint16_t seq = 1;
    std::vector<std::string> media;
    for (uint32_t i = 0; i < 2; ++i)
        for (const auto& p : packetizeH264(pictures[i], seq, 3000 * i, true)) media.push_back(ScriptedRtsp::frame(0, p));
    for (int i = 0; i < 60; ++i)  // 60 kB of NALs nobody uses, in pictures of their own
        media.push_back(ScriptedRtsp::frame(0, rtp(seq++, 9000 + 3000 * uint32_t(i), true, Bytes(1000, 0))));
    peer.setMedia(media);
    ASSERT_TRUE(peer.start());
    auto handler = NetAVParseHandler1::initWithPath(QString::fromStdString(peer.url()));
    ASSERT_NE(handler->getFormatContext(), nullptr);
    const int optionsAtOpen = peer.requests("OPTIONS");
    auto seen = std::make_shared<Seen>();
    startRecording(handler, seen, &peer);
    EXPECT_TRUE(pumpUntil([&] { return peer.requests("OPTIONS") > optionsAtOpen; }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return peer.framesReceived(1) >= 1; }, 10000));
    EXPECT_EQ(peer.framesReceived(0), 0);  // nothing on the media channel
    EXPECT_EQ(seen->count.load(), 2);
    handler->stopParse();
    ASSERT_TRUE(pumpUntil([&] { return handler->getFormatContext() == nullptr; }));
}

// A camera sending H.265: the size and rate come from its first pictures,
// which the live view's decoder shows.
TEST(RtspClient, AnH265CameraPlays) {
    SimCameraRtspOptions o;
    o.address = "127.0.0.102";
    o.width = 320;
    o.height = 240;
    o.h265 = true;
    SimCameraRtsp camera(o);
    ASSERT_TRUE(camera.start());
    LogCapture log;
    PaneUnderTest pane;
    pane.open(camera.url(), "127.0.0.102");
    ASSERT_NE(pane.handler->getFormatContext(), nullptr);
    EXPECT_TRUE(log.contains("< video index:0, width:320, height:240, fps:30 >"));
    EXPECT_EQ(pane.handler->getFormatContext()->streams[0]->codecpar->codec_id, AV_CODEC_ID_HEVC);
    EXPECT_TRUE(pane.handler->hasAudioStream());
    pane.start();
    ASSERT_TRUE(pumpUntil([&] { return pane.seen->frameCount >= 10 && pane.seen->blockCount >= 10; }));
    pane.handler->stopParse();
    ASSERT_TRUE(pane.waitEnded());
    const auto frames = pane.seen->framesCopy();
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].width, 320);
        EXPECT_EQ(frames[i].height, 240);
        if (i > 0) {
            EXPECT_GT(frames[i].ptsUs, frames[i - 1].ptsUs);
        }
    }
}

// The description's tracks: encodings, clocks, parameters, URLs against the base.
TEST(RtspClient, TheDescriptionGivesEachTrackItsParametersAndUrl) {
    const std::string sdp =
        "v=0\r\ns=x\r\na=control:rtsp://cam/live\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
        "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=Z0IAHg==,aM4G4g==\r\na=framerate:25\r\n"
        "a=control:track1\r\n"
        "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/1\r\n"
        "a=fmtp:97 SizeLength=13;IndexLength=3;indexDeltaLength=3;config=1208\r\na=control:rtsp://other/a\r\n"
        "m=video 0 RTP/AVP 98\r\na=rtpmap:98 H265/90000\r\n";
    std::string control;
    const auto tracks = RtspSession::parseDescription(sdp, "rtsp://cam/base/", 2, &control);
    EXPECT_EQ(control, "rtsp://cam/live");
    ASSERT_EQ(tracks.size(), 2u);  // at most the given count
    EXPECT_EQ(tracks[0].encoding, "H264");
    EXPECT_EQ(tracks[0].clockRate, 90000);
    EXPECT_EQ(tracks[0].format.at("sprop-parameter-sets"), "Z0IAHg==,aM4G4g==");
    EXPECT_EQ(tracks[0].format.at("packetization-mode"), "1");
    EXPECT_EQ(tracks[0].frameRate, 25);
    EXPECT_EQ(tracks[0].control, "rtsp://cam/base/track1");
    EXPECT_EQ(tracks[1].encoding, "MPEG4-GENERIC");
    EXPECT_EQ(tracks[1].clockRate, 44100);
    EXPECT_EQ(tracks[1].channels, 1);
    EXPECT_EQ(tracks[1].format.at("sizelength"), "13");
    EXPECT_EQ(tracks[1].control, "rtsp://other/a");
    EXPECT_EQ(RtspSession::resolveControl("rtsp://cam/base", "*"), "rtsp://cam/base");
    EXPECT_EQ(RtspSession::resolveControl("rtsp://cam/base", "t=1"), "rtsp://cam/base/t=1");
}

namespace {

// A sender report: the sender's wall clock (NTP) at an RTP time of its track.
std::string senderReport(uint64_t ntp, uint32_t rtpTime) {
    Bytes p{0x80, 200, 0, 6, 0x12, 0x34, 0x56, 0x78};
    for (int k = 7; k >= 0; --k) p.push_back(uint8_t(ntp >> (8 * k)));
    for (int k = 3; k >= 0; --k) p.push_back(uint8_t(rtpTime >> (8 * k)));
    p.insert(p.end(), 8, 0);  // packet and octet counts
    return std::string(p.begin(), p.end());
}

// One AAC frame in an mpeg4-generic packet (13-bit size, 3-bit index).
std::string aacPacket(uint16_t seq, uint32_t ts, size_t frameBytes) {
    Bytes payload{0, 16, uint8_t(frameBytes >> 5), uint8_t((frameBytes & 0x1f) << 3)};
    payload.insert(payload.end(), frameBytes, 0x21);
    return rtp(seq, ts, true, payload, 97);
}

}  // namespace

// A camera with pictures and sound whose tracks' sender reports come at
// different moments and tell a wall clock that does not match how the
// tracks began: each track's times still step as its RTP times do, across
// both reports. A jump there would stretch or cut a recording of the camera.
TEST(RtspClient, EachTracksTimesGoOnUnmovedAcrossTheSenderReports) {
    constexpr int kPictures = 12;
    const auto pictures = encodePictures("libx264", kPictures, 160, 120);
    ASSERT_EQ(pictures.size(), size_t(kPictures));
    const std::string address = "127.0.0.104";
    ScriptedRtsp peer(address, ScriptedRtsp::description(
                                   address, {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                             "a=fmtp:96 packetization-mode=1\r\n",
                                             ScriptedRtsp::aacSection()}));
    const uint32_t videoBase = 4294900000u, soundBase = 77777;  // the video's RTP times wrap on the way
    const uint64_t ntpSecond = uint64_t(1) << 32, ntpStart = 3900000000ull * ntpSecond;
    std::vector<std::string> media;
    uint16_t videoSeq = 100, soundSeq = 40000;
    int soundFrames = 0;
    for (int i = 0; i < kPictures; ++i) {
        for (const auto& p : packetizeH264(pictures[size_t(i)], videoSeq, videoBase + 3000 * uint32_t(i), true))
            media.push_back(ScriptedRtsp::frame(0, p));
        // The sound of that picture's 1/30 s.
        for (; soundFrames * 1024 * 30 < (i + 1) * 48000; ++soundFrames)
            media.push_back(ScriptedRtsp::frame(2, aacPacket(soundSeq++, soundBase + 1024 * uint32_t(soundFrames), 30)));
        // The sound's report first; the pictures' later, a second off.
        if (i == 3) media.push_back(ScriptedRtsp::frame(3, senderReport(ntpStart, soundBase + 1024 * 3)));
        if (i == 7)
            media.push_back(ScriptedRtsp::frame(1, senderReport(ntpStart + ntpSecond, videoBase + 3000 * 7)));
    }
    peer.setMedia(media);
    ASSERT_TRUE(peer.start());
    auto handler = NetAVParseHandler1::initWithPath(QString::fromStdString(peer.url()));
    ASSERT_NE(handler->getFormatContext(), nullptr);
    ASSERT_EQ(handler->getFormatContext()->nb_streams, 2u);
    struct Times {
        std::mutex mutex;
        std::vector<int64_t> of[2];
    };
    auto times = std::make_shared<Times>();
    handler->startParseGetAVPackeWithCompletionHandler([times](bool, bool isFinish, const AVPacket* p) {
        if (isFinish || p->stream_index < 0 || p->stream_index > 1) return;
        std::lock_guard lock(times->mutex);
        times->of[p->stream_index].push_back(p->pts);
    });
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(times->mutex);
        return times->of[0].size() >= size_t(kPictures) && times->of[1].size() >= size_t(soundFrames);
    }, 10000));
    handler->stopParse();
    ASSERT_TRUE(pumpUntil([&] { return handler->getFormatContext() == nullptr; }));
    std::lock_guard lock(times->mutex);
    const struct {
        const char* what;
        const std::vector<int64_t>& pts;
        size_t count;
        int64_t step;
    } tracks[] = {{"pictures", times->of[0], size_t(kPictures), 3000}, {"sound", times->of[1], size_t(soundFrames), 1024}};
    for (const auto& t : tracks) {
        SCOPED_TRACE(t.what);
        ASSERT_EQ(t.pts.size(), t.count);
        for (size_t i = 1; i < t.pts.size(); ++i) EXPECT_EQ(t.pts[i] - t.pts[i - 1], t.step) << "unit " << i;
    }
}
