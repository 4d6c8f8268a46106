// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/NetAudioQueuePlayer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/SysLog.h"

// ---- buffer queue ----

NetCustomQueueProcess::NetCustomQueueProcess() {
    // The kind picks the mutex and the order of a list in putNode and takeNode. Both lists start
    // out as the work kind, so this has to be set before the loop below puts its first node in.
    m_freeQueue.kind = NetCustomQueueKind_Free;
    m_workQueue.kind = NetCustomQueueKind_Work;
    // All nodes and their buffers are made up front; nothing is allocated while playing.
    m_storage = std::make_unique<uint8_t[]>(static_cast<size_t>(kNetCustomQueueNodeCount) * kNetCustomQueueNodeBytes);
    m_nodes = std::make_unique<NetCustomQueueNode[]>(kNetCustomQueueNodeCount);
    std::memset(m_storage.get(), 0, static_cast<size_t>(kNetCustomQueueNodeCount) * kNetCustomQueueNodeBytes);
    for (int i = 0; i < kNetCustomQueueNodeCount; ++i) {
        NetCustomQueueNode* node = &m_nodes[i];
        // Node i gets its own slice of the one block: node 2 starts at byte 8192 and ends before
        // byte 12288. The slices stay with their nodes for good; the lists pass nodes around, not
        // memory.
        node->data = m_storage.get() + static_cast<size_t>(i) * kNetCustomQueueNodeBytes;
        putNode(&m_freeQueue, node);
    }
}

NetCustomQueueProcess::~NetCustomQueueProcess() = default;

// The node must not be in a list at this point: its next pointer is overwritten without a check,
// which would cut off whatever followed it. After the call another thread may take it at once.
void NetCustomQueueProcess::putNode(NetCustomQueue* list, NetCustomQueueNode* node) {
    if (!list || !node) return;
    node->next = nullptr;
    if (list->kind == NetCustomQueueKind_Free) {
        std::lock_guard lock(m_freeMutex);
        node->next = list->head;
        list->head = node;
        // Nodes go in at the head here, so the tail is set by the first node into an empty list
        // and stays put while later ones pile up before it.
        if (!list->tail) list->tail = node;
        ++list->count;
    } else {
        std::lock_guard lock(m_workMutex);
        // Numbered under the work mutex, so the indices rise in the same order as the nodes are
        // linked; the first is 1.
        node->index = ++m_runningIndex;
        if (list->tail)
            list->tail->next = node;
        else
            list->head = node;
        list->tail = node;
        ++list->count;
    }
}

// Both lists are taken from the head; putNode makes the difference, so the work list yields its
// oldest node and the free list the one returned last. The caller holds the node alone until it
// puts it back.
NetCustomQueueNode* NetCustomQueueProcess::takeNode(NetCustomQueue* list) {
    if (!list) return nullptr;
    std::lock_guard lock(list->kind == NetCustomQueueKind_Work ? m_workMutex : m_freeMutex);
    NetCustomQueueNode* node = list->head;
    if (!node) return nullptr;
    list->head = node->next;
    // A tail left behind here would make the next put link its node after one that has already
    // been handed out, and the head would stay null.
    if (!list->head) list->tail = nullptr;
    node->next = nullptr;
    --list->count;
    return node;
}

int NetCustomQueueProcess::count(NetCustomQueue* list) {
    if (!list) return 0;
    std::lock_guard lock(list->kind == NetCustomQueueKind_Work ? m_workMutex : m_freeMutex);
    return list->count;
}

// ---- player ----

NetAudioQueuePlayer& NetAudioQueuePlayer::getInstance(int pane) {
    // A pane number out of range shares the player of pane 1. Slot 0 of the arrays below is
    // therefore unused.
    if (pane < 1 || pane > 4) pane = 1;
    // Each made at its pane's first use (its buffers are a third of a megabyte),
    // never freed: the output's callbacks may run until the process ends.
    static std::once_flag made[5];
    static NetAudioQueuePlayer* instances[5] = {};
    std::call_once(made[pane], [pane] { instances[pane] = new NetAudioQueuePlayer(pane); });
    return *instances[pane];
}

NetAudioQueuePlayer::NetAudioQueuePlayer(int pane)
    : m_pane(pane), m_audioBufferQueue(std::make_unique<NetCustomQueueProcess>()) {}

AudioStreamFormat NetAudioQueuePlayer::streamFormat48kStereo16() {
    AudioStreamFormat f;
    f.sampleRate = 48000.0;
    f.formatID = AudioFormat_LinearPCM;
    f.formatFlags = AudioFormatFlag_IsSignedInteger | AudioFormatFlag_IsPacked;  // 12
    // Two channels of 16 bits make 4 bytes, so a buffer of 4096 bytes holds 1024 frames, about
    // 21.3 ms at 48 kHz.
    f.bytesPerPacket = 4;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 4;
    f.channelsPerFrame = 2;
    f.bitsPerChannel = 16;
    f.reserved = 0;
    return f;
}

void NetAudioQueuePlayer::configureAudioPlayerWithAudioFormatBufferSize(const AudioStreamFormat& format,
                                                                       int32_t bufferSize) {
    // Starting takes the same mutex, so the queue cannot be replaced while its buffers are being
    // primed.
    std::lock_guard lock(m_configMutex);
    // The owners configure again on every stream start: a queue made for the
    // same format keeps playing as it is.
    if (m_info.queue && m_info.format == format && m_info.bufferSize == bufferSize) return;
    m_info.queue.reset();  // a queue for another format is stopped and disposed of
    // These pointers came from the queue just dropped and must not outlive it.
    for (auto& b : m_info.buffers) b = nullptr;
    m_info.format = format;
    m_info.bufferSize = bufferSize;
    m_isInitFinish = configureAudioPlayerWithAudioInfo();
}

// Builds the queue in a local and moves it into m_info at the end, so an early return destroys it
// and leaves m_info.queue null. The caller holds m_configMutex and stores the result in
// m_isInitFinish.
bool NetAudioQueuePlayer::configureAudioPlayerWithAudioInfo() {
    int status = 0;
    std::unique_ptr<AudioOutput> queue = AudioOutput::newOutput(
        m_info.format,
        [this](AudioOutput* output, AudioOutputBuffer* buffer) {
            // Filled first, then queued again: this is how the same three buffers keep circulating
            // once they have been primed.
            receiveAudioDataWithAudioQueueBuffer(buffer);
            output->enqueueBuffer(buffer);
        },
        &status);
    if (!queue) {
        SysLogf("Audio Player: audio queue new output failed status:%d \n", status);
        return false;
    }
    if (queue->isNullOutput())
        SysLogf("Audio Player: no sound output device, playing into a null output status:%d",
                queue->deviceStatus());

    queue->addRunningListener([this](AudioOutput* output) { onRunningChanged(output); });

    // The format the queue reports replaces the requested one, and the next configure call
    // compares against it.
    status = queue->getStreamFormat(&m_info.format);
    if (status != 0) {
        SysLogf("Audio Player: get ASBD status:%d", status);
        return false;
    }
    status = queue->setVolume(1.0f);
    if (status != 0) {
        SysLogf("Audio Player: set volume failed:%d", status);
        return false;
    }
    for (auto& buffer : m_info.buffers) {
        // A negative size is taken as 0. A buffer that cannot be allocated stays null and is
        // skipped at the start; the configuration still counts as done.
        status = queue->allocateBuffer(static_cast<uint32_t>(std::max(m_info.bufferSize, 0)), &buffer);
        if (status != 0) {
            buffer = nullptr;
            SysLogf("Audio Player: Allocate buffer status:%d", status);
        }
    }
    m_info.queue = std::move(queue);
    return true;
}

void NetAudioQueuePlayer::startAudioPlayer() {
    // This flag follows the queue's running listener, not the result of start(), so it changes
    // when the output reports its state.
    if (m_isRunning.load()) {
        SysLog("Audio Player: the player is running !");
        return;
    }
    if (!m_isInitFinish.load()) {
        SysLog("Audio Player: start audio player failed, not init !");
        return;
    }
    startAudioPlayerWithAudioInfo();
}

void NetAudioQueuePlayer::startAudioPlayerWithAudioInfo() {
    std::lock_guard lock(m_configMutex);
    if (!m_info.queue) return;
    // The callback refills buffers that have been played, so some must be queued before the start
    // for it to be called at all. Three of 4096 bytes give 64 ms of silence at 48 kHz stereo.
    for (AudioOutputBuffer* buffer : m_info.buffers) {
        if (!buffer) continue;
        fillSilence(buffer);
        m_info.queue->enqueueBuffer(buffer);
    }
    const int status = m_info.queue->start();
    if (status != 0)
        SysLogf("Audio Player: Audio Queue Start failed status:%d \n", status);
    else
        SysLog("Audio Player: Audio Queue Start successful");
}

void NetAudioQueuePlayer::fillSilence(AudioOutputBuffer* buffer) {
    std::fill(buffer->data.begin(), buffer->data.end(), 0);
    // The whole capacity counts as sound, so a silent buffer lasts its full time even if its last
    // use was a short block.
    buffer->dataSize = static_cast<uint32_t>(buffer->data.size());
}

// The queue hands back a played buffer: refill it from the oldest node of the
// work list, or with silence when there is none.
void NetAudioQueuePlayer::receiveAudioDataWithAudioQueueBuffer(AudioOutputBuffer* buffer) {
    NetCustomQueueProcess* queue = m_audioBufferQueue.get();
    NetCustomQueueNode* node = queue->takeNode(queue->workList());
    if (node && node->size > 0) {
        // A node shorter than the buffer shortens the buffer: 1000 bytes held give a dataSize of
        // 1000, with no padding. Bytes beyond the buffer's capacity are dropped with the node.
        const size_t n = std::min(static_cast<size_t>(node->size), buffer->data.size());
        std::memcpy(buffer->data.data(), node->data, n);
        buffer->dataSize = static_cast<uint32_t>(n);
        // Emptied before it is put back, because once in the free list the node may belong to
        // another thread.
        node->size = 0;
        queue->putNode(queue->freeList(), node);
        return;
    }
    // An empty node still goes back to the free list, or the fixed pool of 80 would shrink by one;
    // silence is played in its place.
    if (node) {
        node->size = 0;
        queue->putNode(queue->freeList(), node);
    }
    fillSilence(buffer);
}

void NetAudioQueuePlayer::onRunningChanged(AudioOutput* output) {
    uint32_t running = 0;
    // A state that cannot be read counts as stopped, which lets startAudioPlayer try again.
    if (output->getIsRunning(&running) != 0) running = 0;
    m_isRunning = running != 0;
    SysLogf("The audio queue work state: %d", static_cast<int>(running));
}
