// SPDX-License-Identifier: GPL-3.0-or-later
// One pane's stream on the simulated camera: decoders only on an opened
// stream, and a new start that waits for a key frame again.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "SimCameraRtsp.h"
#include "stream/NetAVParseHandler.h"
#include "stream/NetFFmpegVideoDecoder.h"
#include "stream/NetPaneStream.h"
#include "support/TestUtil.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace {
// The flags of the video packets a stream handed to its decoder.
struct PassedPackets {
    std::mutex m;
    std::vector<int> flags;
    std::function<void(int)> recorder() {
        return [this](int f) {
            std::lock_guard l(m);
            flags.push_back(f);
        };
    }
    size_t size() {
        std::lock_guard l(m);
        return flags.size();
    }
    int first() {
        std::lock_guard l(m);
        return flags.empty() ? -1 : flags.front();
    }
};

// A small picture without sound on `address`.
SimCameraRtspOptions smallSilentCamera(const char* address) {
    SimCameraRtspOptions o;
    o.address = address;
    o.width = 320;
    o.height = 240;
    o.audio = false;
    return o;
}
}  // namespace

TEST(NetPaneStream, EachStartWaitsForAKeyFrameAndAClosedCameraBuildsNoDecoders) {
    SimCameraRtsp camera(smallSilentCamera("127.0.0.234"));
    ASSERT_TRUE(camera.start());
    PassedPackets first, second;
    auto one = NetPaneStream::open(3, "127.0.0.234", {}, {});
    ASSERT_TRUE(one->isOpen());
    EXPECT_EQ(one->videoDecoder()->nPreviewArea(), 3);
    EXPECT_EQ(one->parseHandler()->queueLabel(), "parse_queue3");
    ASSERT_TRUE(one->start(first.recorder()));
    ASSERT_TRUE(pumpUntil([&] { return first.size() > 40; }));
    // Stopped mid-stream (past its key frame), then the pane starts again.
    ASSERT_TRUE(one->stopAndWait(std::chrono::milliseconds(5000)));
    auto two = NetPaneStream::open(3, "127.0.0.234", {}, {});
    ASSERT_TRUE(two->start(second.recorder()));
    ASSERT_TRUE(pumpUntil([&] { return second.size() > 0; }));
    EXPECT_EQ(first.first(), AV_PKT_FLAG_KEY);
    EXPECT_EQ(second.first(), AV_PKT_FLAG_KEY);
    two->stopAndWait(std::chrono::milliseconds(5000));
    camera.stop();
    // Nothing listens: no decoders, no read loop.
    auto none = NetPaneStream::open(3, "127.0.0.234", {}, {});
    EXPECT_FALSE(none->isOpen());
    EXPECT_FALSE(none->videoDecoder());
    EXPECT_FALSE(none->start([](int) {}));
}

TEST(NetPaneStream, ACameraThatGoesAwayEndsItsStreamOnceAStoppedStreamTellsNoEnd) {
    SimCameraRtsp camera(smallSilentCamera("127.0.0.237"));
    ASSERT_TRUE(camera.start());
    PassedPackets seenLive, seenStopped;
    std::atomic<int> liveEnds{0}, stoppedEnds{0};
    auto live = NetPaneStream::open(1, "127.0.0.237", {}, {});
    auto stopped = NetPaneStream::open(2, "127.0.0.237", {}, {});
    ASSERT_TRUE(live->start(seenLive.recorder(), [&] { ++liveEnds; }));
    ASSERT_TRUE(stopped->start(seenStopped.recorder(), [&] { ++stoppedEnds; }));
    ASSERT_TRUE(pumpUntil([&] { return seenLive.size() > 5 && seenStopped.size() > 5; }));
    EXPECT_FALSE(stopped->stopped());
    ASSERT_TRUE(stopped->stopAndWait(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(stopped->stopped());
    // The camera goes away under the running stream.
    camera.stop();
    EXPECT_TRUE(pumpUntil([&] { return liveEnds.load() > 0; }, 30000));
    EXPECT_TRUE(live->stopAndWait(std::chrono::milliseconds(5000)));
    EXPECT_EQ(liveEnds.load(), 1);
    EXPECT_EQ(stoppedEnds.load(), 0);
}
