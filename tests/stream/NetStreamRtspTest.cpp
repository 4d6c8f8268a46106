// SPDX-License-Identifier: GPL-3.0-or-later
// The stream road against the simulated camera over RTSP/TCP on loopback:
// stream choice, frames and sound, a camera that goes away, stopParse, a
// camera that hangs, a refused port and a server that never answers.

#include <gtest/gtest.h>

#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "ScriptedRtsp.h"
#include "SimCameraRtsp.h"
#include "support/PictureFiles.h"
#include "StreamTestSupport.h"
#include "stream/NetPaneStream.h"

namespace {

using namespace std::chrono_literals;

SimCameraRtspOptions smallCamera(const std::string& address) {
    SimCameraRtspOptions o;
    o.address = address;
    o.width = 320;
    o.height = 240;
    o.fps = 30;
    return o;
}

// Restores the network time-out a test changed.
// The stream's network time-out for one test, grown by the build's time factor.
struct TimeoutScope {
    explicit TimeoutScope(std::chrono::milliseconds t) : old(NetAVParseHandler::networkTimeout()) {
        NetAVParseHandler::setNetworkTimeout(scaledDeadline(t));
    }
    ~TimeoutScope() { NetAVParseHandler::setNetworkTimeout(old); }
    std::chrono::milliseconds old;
};

// Accepts TCP connections on <address>:554 and never says a word.
class SilentServer {
public:
    explicit SilentServer(const std::string& address) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(554);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd_, 8) == 0;
        thread_ = std::thread([this] {
            while (!quit_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) > 0) {
                    int c = accept(fd_, nullptr, nullptr);
                    if (c >= 0) {
                        std::lock_guard l(mutex_);
                        clients_.push_back(c);
                    }
                }
            }
        });
    }
    ~SilentServer() {
        quit_ = true;
        thread_.join();
        for (int c : clients_) close(c);
        close(fd_);
    }
    bool ok() const { return ok_; }
    size_t accepted() const {
        std::lock_guard l(mutex_);
        return clients_.size();
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<bool> quit_{false};
    mutable std::mutex mutex_;
    std::vector<int> clients_;
    std::thread thread_;
};

TEST(StreamRtsp, ReadsTheCameraOverTcpAndReportsTheDropOnce) {
    SimCameraRtsp camera(smallCamera("127.0.0.164"));
    ASSERT_TRUE(camera.start());
    EXPECT_EQ(camera.url(), "rtsp://127.0.0.164/video1.sdp");

    LogCapture log;
    PaneUnderTest pane;
    pane.open(camera.url(), "127.0.0.164");
    ASSERT_NE(pane.handler->getFormatContext(), nullptr);
    EXPECT_TRUE(log.contains("< video index:0, width:320, height:240, fps:30 >"));
    EXPECT_TRUE(log.contains("< audio index:1 >"));
    EXPECT_FALSE(log.containsText("Not support"));
    EXPECT_EQ(pane.handler->getVideoStreamIndex(), 0);
    EXPECT_EQ(pane.handler->getAudioStreamIndex(), 1);
    EXPECT_EQ(camera.playCount(), 1);

    pane.start();
    ASSERT_TRUE(pumpUntil([&] { return pane.seen->frameCount >= 20 && pane.seen->blockCount >= 20; }));
    camera.endStream();
    ASSERT_TRUE(pane.waitEnded());
    EXPECT_EQ(pane.finishCalls.load(), 1);
    EXPECT_EQ(pane.callsAfterFinish.load(), 0);
    EXPECT_TRUE(pane.blockOnOtherThread.load());

    const auto frames = pane.seen->framesCopy();
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].width, 320);
        EXPECT_EQ(frames[i].height, 240);
        EXPECT_EQ(frames[i].ip, "127.0.0.164");
        EXPECT_EQ(frames[i].area, 1);
        EXPECT_EQ(frames[i].thread, "parse_queue1");
        EXPECT_EQ(frames[i].a, 255);
        // Each picture after the last, whatever the camera's clock does (a
        // live encoder under load drops a picture now and then).
        if (i > 0) {
            EXPECT_TRUE(frames[i].ptsValid);
            EXPECT_GT(frames[i].ptsUs, frames[i - 1].ptsUs);
        }
    }
    // Most steps are one picture of a 30 fps stream.
    std::vector<int64_t> steps;
    for (size_t i = 1; i < frames.size(); ++i) steps.push_back(frames[i].ptsUs - frames[i - 1].ptsUs);
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    EXPECT_NEAR(static_cast<double>(steps[steps.size() / 2]), 1e6 / 30, 1000.0);
    const auto blocks = pane.seen->blocksCopy();
    ASSERT_FALSE(blocks.empty());
    EXPECT_TRUE(blocks.front().first);
    // The sound's times follow its samples, across the sender reports too.
    int offStep = 0;
    for (size_t i = 1; i + 1 < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(blocks[i].first);
        EXPECT_EQ(blocks[i].size, 4096);
        if (std::abs(blocks[i].currentTime - blocks[i - 1].currentTime - 1024.0 / 48000) > 1e-3) ++offStep;
    }
    EXPECT_EQ(offStep, 0);
}

TEST(StreamRtsp, SoundOfAnyRateAndLayoutArrivesAs48kStereo) {
    struct Case {
        const char* address;
        int rate, channels;
    } cases[] = {{"127.0.0.170", 44100, 1}, {"127.0.0.171", 48000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto o = smallCamera(c.address);
        o.audioRate = c.rate;
        o.audioChannels = c.channels;
        SimCameraRtsp camera(o);
        ASSERT_TRUE(camera.start());
        PaneUnderTest pane;
        pane.open(camera.url(), c.address);
        ASSERT_NE(pane.handler->getFormatContext(), nullptr);
        pane.start();
        ASSERT_TRUE(pumpUntil([&] { return pane.seen->blockCount >= 30; }));
        pane.handler->stopParse();
        ASSERT_TRUE(pane.waitEnded());
        int64_t frames = 0;
        int lr = 0;
        const auto blocks = pane.seen->blocksCopy();
        for (const auto& b : blocks) {
            EXPECT_EQ(b.size % 4, 0);
            frames += b.size / 4;
            for (size_t k = 0; k + 1 < b.samples.size(); k += 2) lr = std::max(lr, std::abs(b.samples[k] - b.samples[k + 1]));
        }
        EXPECT_LE(lr, 1);  // the single channel in both
        // 48000 / rate more sample frames than went in, 1024 per input frame.
        EXPECT_NEAR(static_cast<double>(frames) / blocks.size(), 1024.0 * 48000 / c.rate, 2.0);
    }
}

TEST(StreamRtsp, StopParseMidStreamEndsQuietlyAndClosesTheConnection) {
    SimCameraRtsp camera(smallCamera("127.0.0.165"));
    ASSERT_TRUE(camera.start());
    PaneUnderTest pane;
    ASSERT_TRUE(pane.openAndStream(camera.url(), 10));
    EXPECT_EQ(camera.clientCount(), 1);
    pane.handler->stopParse();
    ASSERT_TRUE(pane.waitEnded(5000));
    const int calls = pane.calls.load();
    pumpFor(200);
    EXPECT_EQ(pane.calls.load(), calls);
    EXPECT_EQ(pane.finishCalls.load(), 0);
    EXPECT_TRUE(pumpUntil([&] { return camera.clientCount() == 0; }));
}

// A camera that hangs with its connection open: the end comes once the
// time-out has passed without anything new, not a second time-out later
// (the demuxer lets go of a picture it held when the first one ends).
TEST(StreamRtsp, AHungCameraEndsTheStreamAfterTheTimeout) {
    TimeoutScope timeout(1500ms);
    SimCameraRtsp camera(smallCamera("127.0.0.166"));
    ASSERT_TRUE(camera.start());
    PaneUnderTest pane;
    ASSERT_TRUE(pane.openAndStream(camera.url(), 5));
    const auto silenced = std::chrono::steady_clock::now();
    camera.silenceStream();
    ASSERT_TRUE(pane.waitEnded(15000));
    const auto took = std::chrono::steady_clock::now() - silenced;
    EXPECT_EQ(pane.finishCalls.load(), 1);
    EXPECT_EQ(pane.callsAfterFinish.load(), 0);
    const auto limit = NetAVParseHandler::networkTimeout();
    EXPECT_GE(took, limit - 100ms);
    EXPECT_LT(took, limit * 3 / 2 + scaledDeadline(300ms)) << "two time-outs passed";
}

TEST(StreamRtsp, StopParseBreaksOffAReadThatWaits) {
    TimeoutScope timeout(60s);  // far longer than the test may wait
    SimCameraRtsp camera(smallCamera("127.0.0.167"));
    ASSERT_TRUE(camera.start());
    PaneUnderTest pane;
    ASSERT_TRUE(pane.openAndStream(camera.url(), 5));
    camera.silenceStream();
    pumpFor(500);  // the loop now waits inside a read
    pane.handler->stopParse();
    ASSERT_TRUE(pane.waitEnded(10000));
    EXPECT_EQ(pane.finishCalls.load(), 0);
}

TEST(StreamRtsp, UnreachableCamerasGiveUpWithinTheTimeout) {
    TimeoutScope timeout(1500ms);
    SilentServer silent("127.0.0.169");
    ASSERT_TRUE(silent.ok());
    struct Case {
        const char* url;
        bool answersConnect;
    } cases[] = {{"rtsp://127.0.0.168/video1.sdp", false}, {"rtsp://127.0.0.169/video1.sdp", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        LogCapture log;
        const auto t0 = std::chrono::steady_clock::now();
        PaneUnderTest pane;
        pane.open(c.url);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(pane.handler->getFormatContext(), nullptr);
        EXPECT_FALSE(log.containsText("< video index"));
        EXPECT_LT(took, 1500ms + scaledDeadline(20000ms));  // the time-out, not forever
        EXPECT_FALSE(pane.video->hasCodecContext());
        EXPECT_FALSE(pane.audio->hasCodecContext());
        pane.start();
        ASSERT_TRUE(pane.waitEnded());
        EXPECT_EQ(pane.calls.load(), 0);
    }
    EXPECT_GE(silent.accepted(), 1u);
}

// Peers whose description is no camera's: thousands of streams cost a
// request and buffers each, and are set up only as far as a camera needs;
// sound alone is no picture (its first stream was taken for the video), and
// the pane's stream does not open.
TEST(StreamRtsp, ADescriptionWithoutVideoOrWithThousandsOfStreamsIsRefusedAtTheOpen) {
    TimeoutScope timeout(1500ms);
    struct Case {
        const char* what;
        std::string address;
        std::vector<std::string> sections;
    } cases[] = {
        {"sound only", "127.0.0.81", {ScriptedRtsp::aacSection()}},
        {"4000 video streams", "127.0.0.82", std::vector<std::string>(4000, ScriptedRtsp::h264Section())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRtsp peer(c.address, ScriptedRtsp::description(c.address, c.sections));
        ASSERT_TRUE(peer.start());
        LogCapture log;
        const qint64 before = residentBytes();
        auto stream = NetPaneStream::open(2, QString::fromStdString(c.address), {}, {});
        EXPECT_GE(peer.requests("DESCRIBE"), 1);
        EXPECT_LE(peer.requests("SETUP"), NetAVParseHandler::kMaxStreams);
        EXPECT_LE(peer.requests(), NetAVParseHandler::kMaxStreams + 4);
        EXPECT_LT(residentBytes() - before, 100ll * 1024 * 1024);
        if (c.sections.size() == 1) {
            EXPECT_FALSE(stream->isOpen());
            EXPECT_TRUE(stream->hasNoVideo());
            EXPECT_FALSE(stream->videoDecoder());
            EXPECT_TRUE(log.contains("< The stream has no video >"));
            EXPECT_FALSE(stream->start([](int) {})) << "nothing to read";
        }
    }
}

// Pane 2 has its own read queue and class names; its frames carry its pane number.
class VideoReceiver2 : public NetFFmpegVideoDecoderDelegate2 {
public:
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int pane, const QString& ip, int32_t area,
                                                                       const NetVideoFrame& f) override {
        std::lock_guard lock(mutex);
        panes.push_back(pane);
        threads.push_back(currentThreadName());
        areas.push_back(area);
        ips.push_back(ip);
        kept.push_back(f.image);  // keeping the picture keeps it intact
    }
    std::mutex mutex;
    std::vector<std::string> threads;
    std::vector<int> panes;
    std::vector<int> areas;
    std::vector<QString> ips;
    std::vector<cv::Mat> kept;
};

TEST(StreamRtsp, EachPaneReadsOnItsOwnQueue) {
    SimCameraRtsp camera(smallCamera("127.0.0.172"));
    ASSERT_TRUE(camera.start());
    auto handler = NetAVParseHandler2::initWithPath(QString::fromStdString(camera.url()));
    ASSERT_NE(handler->getFormatContext(), nullptr);
    auto receiver = std::make_shared<VideoReceiver2>();
    NetFFmpegVideoDecoder2 decoder(handler->getFormatContext(), handler->getVideoStreamIndex());
    decoder.setDelegate(receiver);
    decoder.setDeviceIPPreviewArea("127.0.0.172", 2);
    handler->startParseGetAVPackeWithCompletionHandler([&](bool isVideo, bool isFinish, const AVPacket* p) {
        if (isFinish)
            decoder.stopDecoder();
        else if (isVideo)
            decoder.startDecodeVideoDataWithAVPacket(p);
    });
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard lock(receiver->mutex);
        return receiver->threads.size() >= 10;
    }));
    handler->stopParse();
    ASSERT_TRUE(pumpUntil([&] { return handler->getFormatContext() == nullptr; }));
    std::lock_guard lock(receiver->mutex);
    for (size_t i = 0; i < receiver->threads.size(); ++i) {
        EXPECT_EQ(receiver->threads[i], "parse_queue2");
        EXPECT_EQ(receiver->panes[i], 2);
        EXPECT_EQ(receiver->areas[i], 2);
        EXPECT_EQ(receiver->ips[i], "127.0.0.172");
        if (i > 0) {
            EXPECT_NE(receiver->kept[i].data, receiver->kept[i - 1].data);
        }
    }
}

}  // namespace

// The open looks at a short stretch of the stream; a camera whose pictures
// come later than that is opened again and probed in full, and both come
// out with the stream's size and rate and show pictures.
TEST(StreamRtsp, ACameraWhosePicturesComeLateIsProbedInFullAndStillOpens) {
    struct Case {
        const char* address;
        int videoHoldMs;
        int plays;  // PLAY requests the open sends
    } cases[] = {{"127.0.0.91", 0, 1}, {"127.0.0.92", 800, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        SimCameraRtspOptions o = smallCamera(c.address);
        o.videoHoldMs = c.videoHoldMs;
        SimCameraRtsp camera(o);
        ASSERT_TRUE(camera.start());
        LogCapture log;
        PaneUnderTest pane;
        pane.open(camera.url(), c.address);
        ASSERT_NE(pane.handler->getFormatContext(), nullptr);
        EXPECT_TRUE(log.contains("< video index:0, width:320, height:240, fps:30 >"));
        EXPECT_FALSE(log.containsText("Not support"));
        EXPECT_EQ(camera.playCount(), c.plays);
        EXPECT_EQ(pane.handler->probedAgain(), c.plays == 2);
        pane.start();
        ASSERT_TRUE(pumpUntil([&] { return pane.seen->frameCount >= 5; }));
        const auto frames = pane.seen->framesCopy();
        EXPECT_EQ(frames.front().width, 320);
        EXPECT_EQ(frames.front().height, 240);
        pane.handler->stopParse();
        ASSERT_TRUE(pane.waitEnded());
    }
}
