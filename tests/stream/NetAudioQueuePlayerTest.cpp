// SPDX-License-Identifier: GPL-3.0-or-later
// The pane audio players and their buffer queue. The null output stands in
// for the sound card this machine lacks; its tap is what the speaker gets.

#include <gtest/gtest.h>

#include <mutex>

#include "stream/NetAudioQueuePlayer.h"
#include "support/TestUtil.h"

namespace {

// What the outputs played, buffer by buffer.
struct Speaker {
    // The tap is a static setting that holds `this`, so the destructor has to remove it before the
    // members go. The mutex is there because buffers may be delivered on another thread while the
    // test reads.
    Speaker() {
        AudioOutput::setPlayedDataTap([this](const uint8_t* data, size_t size) {
            std::lock_guard lock(mutex);
            played.emplace_back(data, data + size);
        });
    }
    ~Speaker() { AudioOutput::setPlayedDataTap(nullptr); }
    // Hands out a copy made under the lock, so the caller can walk through it while more buffers
    // arrive.
    std::vector<std::vector<uint8_t>> copy() {
        std::lock_guard lock(mutex);
        return played;
    }
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> played;
};

// The backend is a setting shared by all players. Going back to the default on leaving the scope
// keeps the null output out of later tests.
struct NullBackend {
    NullBackend() { AudioOutput::setBackend(AudioOutput::Backend::Null); }
    ~NullBackend() { AudioOutput::setBackend(AudioOutput::Backend::Default); }
};

TEST(NetCustomQueue, FreeListIsLastInFirstOutAndWorkListFirstInFirstOut) {
    NetCustomQueueProcess1 queue;
    // The nodes exist from construction, all 80 in the free list. Taking and putting only moves
    // them between the lists.
    EXPECT_EQ(queue.count(queue.freeList()), 80);
    EXPECT_EQ(queue.freeList()->kind, 1);
    EXPECT_EQ(queue.workList()->kind, 0);
    EXPECT_EQ(queue.count(queue.workList()), 0);
    EXPECT_EQ(queue.takeNode(queue.workList()), nullptr);
    EXPECT_EQ(queue.takeNode(nullptr), nullptr);
    queue.putNode(nullptr, nullptr);  // ignored

    NetCustomQueueNode* n[3];
    for (auto& node : n) {
        node = queue.takeNode(queue.freeList());
        ASSERT_NE(node, nullptr);
        // A node from the free list comes empty: size 0, no descriptions and all its bytes zero,
        // so no old sound can be played from it.
        EXPECT_EQ(node->size, 0);
        EXPECT_EQ(node->packetDescriptions, nullptr);
        for (int k = 0; k < kNetCustomQueueNodeBytes; ++k) ASSERT_EQ(node->data[k], 0);
    }
    EXPECT_EQ(queue.count(queue.freeList()), 77);
    queue.putNode(queue.freeList(), nullptr);  // ignored
    EXPECT_EQ(queue.count(queue.freeList()), 77);

    for (auto* node : n) queue.putNode(queue.workList(), node);
    // The index counts the puts into the work list, starting at 1.
    EXPECT_EQ(n[0]->index, 1u);
    EXPECT_EQ(n[1]->index, 2u);
    EXPECT_EQ(n[2]->index, 3u);
    EXPECT_EQ(queue.takeNode(queue.workList()), n[0]);
    EXPECT_EQ(queue.takeNode(queue.workList()), n[1]);
    EXPECT_EQ(queue.takeNode(queue.workList()), n[2]);
    EXPECT_EQ(queue.takeNode(queue.workList()), nullptr);

    for (auto* node : n) queue.putNode(queue.freeList(), node);
    // The node put back last comes out first: n[2], n[1], n[0]. After this all three belong to the
    // test again.
    EXPECT_EQ(queue.takeNode(queue.freeList()), n[2]);
    EXPECT_EQ(queue.takeNode(queue.freeList()), n[1]);
    EXPECT_EQ(queue.takeNode(queue.freeList()), n[0]);

    // Emptied and filled again: head and tail stay right.
    queue.putNode(queue.workList(), n[1]);
    // Still counting from before: the fourth put into the work list gets 4, although the list ran
    // empty and three nodes went into the free list in between.
    EXPECT_EQ(n[1]->index, 4u);
    EXPECT_EQ(queue.takeNode(queue.workList()), n[1]);
    EXPECT_EQ(queue.workList()->head, nullptr);
    // The tail must be cleared with the head, or the next put would link behind a node that has
    // left the list.
    EXPECT_EQ(queue.workList()->tail, nullptr);
}

TEST(NetAudioQueuePlayer, OneInstancePerPane) {
    // A player outlives the test that uses it, so the tests below that configure or start one each
    // take a pane of their own: 3 unconfigured, 2 on the null output, 4 with a bad format, 1 on
    // the default backend.
    EXPECT_EQ(&NetAudioQueuePlayer1::getInstance(), &NetAudioQueuePlayer1::getInstance());
    EXPECT_EQ(&NetAudioQueuePlayer1::getInstance(), &NetAudioQueuePlayer::getInstance(1));
    EXPECT_NE(&NetAudioQueuePlayer1::getInstance(), &NetAudioQueuePlayer2::getInstance());
    EXPECT_EQ(NetAudioQueuePlayer4::getInstance().pane(), 4);
    EXPECT_EQ(NetAudioQueuePlayer4::getInstance().audioBufferQueue()->count(
                  NetAudioQueuePlayer4::getInstance().audioBufferQueue()->freeList()),
              80);
}

TEST(NetAudioQueuePlayer, StartBeforeConfigurationOnlyLogs) {
    LogCapture log;
    NetAudioQueuePlayer& player = NetAudioQueuePlayer3::getInstance();  // never configured in this suite
    player.startAudioPlayer();
    EXPECT_TRUE(log.contains("Audio Player: start audio player failed, not init !"));
    EXPECT_FALSE(player.isRunning());
    EXPECT_FALSE(player.isInitFinish());
}

TEST(NetAudioQueuePlayer, WithoutASoundCardItPlaysSilenceIntoTheNullOutput) {
    NullBackend backend;
    // Destroyed before `backend`, so the tap is gone by the time the backend changes.
    Speaker speaker;
    LogCapture log;
    NetAudioQueuePlayer& player = NetAudioQueuePlayer2::getInstance();
    player.configureAudioPlayerWithAudioFormatBufferSize(NetAudioQueuePlayer::streamFormat48kStereo16(),
                                                         NetAudioQueuePlayer::kStreamBufferSize);
    // A missing sound card is logged but does not fail the configuration. Running begins only with
    // the start.
    EXPECT_TRUE(player.isInitFinish());
    EXPECT_TRUE(log.containsText("Audio Player: no sound output device"));
    EXPECT_FALSE(player.isRunning());

    player.startAudioPlayer();
    EXPECT_TRUE(log.contains("Audio Player: Audio Queue Start successful"));
    // The running state may follow the start with a delay, so it is waited for before its log line
    // is counted.
    ASSERT_TRUE(pumpUntil([&] { return player.isRunning(); }));
    EXPECT_EQ(log.count("The audio queue work state: 1"), 1u);

    // The three buffers circulate: 4096 zero bytes each time round.
    ASSERT_TRUE(pumpUntil([&] { return speaker.copy().size() >= 8; }));
    for (const auto& buffer : speaker.copy()) {
        ASSERT_EQ(buffer.size(), 4096u);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
    }

    // Sound put into the work list is what the output plays next.
    NetCustomQueueProcess* queue = player.audioBufferQueue();
    NetCustomQueueNode* node = queue->takeNode(queue->freeList());
    ASSERT_NE(node, nullptr);
    // The values run from 1 to 251 and are never 0, so they cannot be taken for silence. The last
    // one is 999 % 251 + 1 = 246 + 1 = 247.
    for (int i = 0; i < 1000; ++i) node->data[i] = static_cast<uint8_t>(i % 251 + 1);
    // The size is set before the node goes into the work list, because the player may take it from
    // there at once. The buffer played is then 1000 bytes long, not 4096.
    node->size = 1000;
    queue->putNode(queue->workList(), node);
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& b : speaker.copy())
            if (b.size() == 1000 && b[0] == 1 && b[999] == 999 % 251 + 1) return true;
        return false;
    }));
    // Once its sound is copied out, the node returns to the free list, which makes 80 again, and
    // its size goes back to 0.
    EXPECT_TRUE(pumpUntil([&] { return queue->count(queue->freeList()) == 80; }));
    EXPECT_EQ(node->size, 0);

    // Configured and started again by the next stream start: it keeps running.
    log.clear();
    player.configureAudioPlayerWithAudioFormatBufferSize(NetAudioQueuePlayer::streamFormat48kStereo16(),
                                                         NetAudioQueuePlayer::kStreamBufferSize);
    player.startAudioPlayer();
    EXPECT_TRUE(log.contains("Audio Player: the player is running !"));
    // No new state line means that the queue was neither stopped nor started by the second round.
    EXPECT_FALSE(log.containsText("The audio queue work state"));
    EXPECT_TRUE(player.isRunning());
}

TEST(NetAudioQueuePlayer, AFormatTheOutputCannotPlayFailsTheConfiguration) {
    LogCapture log;
    NetAudioQueuePlayer& player = NetAudioQueuePlayer4::getInstance();
    AudioStreamFormat bad = NetAudioQueuePlayer::streamFormat48kStereo16();
    bad.formatID = 0x61616320;  // 'aac '
    player.configureAudioPlayerWithAudioFormatBufferSize(bad, 4096);
    // The failed configuration leaves the player uninitialised, so the start below is refused just
    // as for one that was never configured.
    EXPECT_FALSE(player.isInitFinish());
    EXPECT_TRUE(log.containsText("Audio Player: audio queue new output failed status:"));
    player.startAudioPlayer();
    EXPECT_TRUE(log.contains("Audio Player: start audio player failed, not init !"));
    EXPECT_FALSE(player.isRunning());
}

TEST(NetAudioQueuePlayer, TheDefaultBackendKeepsWorkingWhateverTheMachineHas) {
    LogCapture log;
    NetAudioQueuePlayer& player = NetAudioQueuePlayer1::getInstance();
    player.configureAudioPlayerWithAudioFormatBufferSize(NetAudioQueuePlayer::streamFormat48kStereo16(),
                                                         NetAudioQueuePlayer::kStreamBufferSize);
    ASSERT_TRUE(player.isInitFinish());
    player.startAudioPlayer();
    EXPECT_TRUE(pumpUntil([&] { return player.isRunning(); }));
    // Exactly one line, because no other test here starts pane 1.
    EXPECT_EQ(log.count("The audio queue work state: 1"), 1u);
}

}  // namespace
