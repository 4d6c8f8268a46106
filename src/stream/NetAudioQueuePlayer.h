// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process-wide PCM output player of a network pane, fed from a buffer queue
// of fixed-size nodes; one instance per pane number (NetAudioQueuePlayer1 ..
// 4, each through getInstance). It plays through AudioOutput; with no sound
// device it says so in its "Audio Player: " log lines and goes on playing
// into the null output.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "av/AudioOutput.h"

// One node of the buffer queue.
struct NetCustomQueueNode {
    uint8_t* data = nullptr;  // kNetCustomQueueNodeBytes, zeroed when created
    int32_t size = 0;         // bytes held; 0 when empty
    uint64_t index = 0;       // running index, given when put into the work list
    void* packetDescriptions = nullptr;  // linear PCM needs none
    NetCustomQueueNode* next = nullptr;
};

constexpr int kNetCustomQueueNodeBytes = 4096;
constexpr int kNetCustomQueueNodeCount = 80;

enum NetCustomQueueKind : int32_t { NetCustomQueueKind_Work = 0, NetCustomQueueKind_Free = 1 };

// One list of nodes.
struct NetCustomQueue {
    int32_t count = 0;
    int32_t kind = NetCustomQueueKind_Work;
    NetCustomQueueNode* head = nullptr;
    NetCustomQueueNode* tail = nullptr;
};

// The buffer queue: a free list (last in, first out) and a work list (first
// in, first out), each under its own mutex.
class NetCustomQueueProcess {
public:
    NetCustomQueueProcess();  // 80 zeroed nodes in the free list, empty work list
    ~NetCustomQueueProcess();
    NetCustomQueueProcess(const NetCustomQueueProcess&) = delete;
    NetCustomQueueProcess& operator=(const NetCustomQueueProcess&) = delete;

    NetCustomQueue* freeList() { return &m_freeQueue; }
    NetCustomQueue* workList() { return &m_workQueue; }

    void putNode(NetCustomQueue* list, NetCustomQueueNode* node);  // ignored when either is missing
    NetCustomQueueNode* takeNode(NetCustomQueue* list);            // none when empty or missing
    int count(NetCustomQueue* list);

private:
    std::mutex m_freeMutex;
    std::mutex m_workMutex;
    NetCustomQueue m_freeQueue;
    NetCustomQueue m_workQueue;
    uint64_t m_runningIndex = 0;
    std::unique_ptr<NetCustomQueueNode[]> m_nodes;
    std::unique_ptr<uint8_t[]> m_storage;
};

// The player's record of its output queue.
struct NetAudioInfo {
    AudioStreamFormat format;
    std::unique_ptr<AudioOutput> queue;
    AudioOutputBuffer* buffers[3] = {nullptr, nullptr, nullptr};
    int32_t bufferSize = 0;
};

class NetAudioQueuePlayer {
public:
    // The one instance of pane `pane` (1 to 4).
    static NetAudioQueuePlayer& getInstance(int pane);

    NetAudioQueuePlayer(const NetAudioQueuePlayer&) = delete;
    NetAudioQueuePlayer& operator=(const NetAudioQueuePlayer&) = delete;

    // Creates the output queue and its three buffers; a queue already made
    // for the same format and size is kept as it is.
    void configureAudioPlayerWithAudioFormatBufferSize(const AudioStreamFormat& format, int32_t bufferSize);
    // Primes the buffers with silence and starts, unless running or not configured.
    void startAudioPlayer();

    bool isRunning() const { return m_isRunning.load(); }
    bool isInitFinish() const { return m_isInitFinish.load(); }
    int pane() const { return m_pane; }
    NetCustomQueueProcess* audioBufferQueue() { return m_audioBufferQueue.get(); }

    // The format the live view and the panes configure: 48 kHz, 2 channels,
    // signed 16-bit packed, 4 bytes per frame; buffers of 4096 bytes.
    static AudioStreamFormat streamFormat48kStereo16();
    static constexpr int32_t kStreamBufferSize = 4096;

private:
    explicit NetAudioQueuePlayer(int pane);
    ~NetAudioQueuePlayer() = default;
    bool configureAudioPlayerWithAudioInfo();
    void startAudioPlayerWithAudioInfo();
    void receiveAudioDataWithAudioQueueBuffer(AudioOutputBuffer* buffer);
    void onRunningChanged(AudioOutput* output);
    void fillSilence(AudioOutputBuffer* buffer);

    const int m_pane;
    std::unique_ptr<NetCustomQueueProcess> m_audioBufferQueue;
    std::atomic<bool> m_isRunning{false};
    std::atomic<bool> m_isInitFinish{false};
    std::mutex m_configMutex;
    NetAudioInfo m_info;
};

template <int Pane>
struct NetAudioQueuePlayerN {
    static_assert(Pane >= 1 && Pane <= 4);
    static NetAudioQueuePlayer& getInstance() { return NetAudioQueuePlayer::getInstance(Pane); }
};

using NetAudioQueuePlayer1 = NetAudioQueuePlayerN<1>;
using NetAudioQueuePlayer2 = NetAudioQueuePlayerN<2>;
using NetAudioQueuePlayer3 = NetAudioQueuePlayerN<3>;
using NetAudioQueuePlayer4 = NetAudioQueuePlayerN<4>;
using NetAudioInfo1 = NetAudioInfo;
using NetAudioInfo2 = NetAudioInfo;
using NetAudioInfo3 = NetAudioInfo;
using NetAudioInfo4 = NetAudioInfo;
using NetCustomQueueProcess1 = NetCustomQueueProcess;
using NetCustomQueueProcess2 = NetCustomQueueProcess;
using NetCustomQueueProcess3 = NetCustomQueueProcess;
using NetCustomQueueProcess4 = NetCustomQueueProcess;
using NetCustomQueue1 = NetCustomQueue;
using NetCustomQueue2 = NetCustomQueue;
using NetCustomQueue3 = NetCustomQueue;
using NetCustomQueue4 = NetCustomQueue;
