// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Receivers and a small owner for the stream suites: they wire a
// demultiplexer to both decoders the way a pane does, and record what comes
// out.

#include <QString>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "stream/NetAVParseHandler.h"
#include "stream/NetFFmpegAudioDecoder.h"
#include "stream/NetFFmpegVideoDecoder.h"
#include "support/TestUtil.h"

// Wires one demultiplexer to a video and an audio decoder and keeps copies of what the decoders
// deliver, so that a test can look at it from its own thread. The block passed to the handler
// routes each packet by its video flag, the decoders answer through the two receivers, and these
// append to one shared log under its mutex. Tests wait on the log's atomic counters while pumping
// events, then take copies of the lists. The calls must come in the order open, start; destroying
// the owner stops a started loop and waits for it.
struct SeenFrame {
    int pane = 0;  // the decoder's pane number
    QString ip;
    int area = 0;
    int width = 0;
    int height = 0;
    int64_t ptsUs = 0;
    bool ptsValid = false;
    bool dtsEqualsPts = false;
    bool durationInvalid = false;
    int b = 0, g = 0, r = 0, a = 0;  // centre pixel
    std::string thread;
};

// The size is in bytes and the samples are 16 bits wide, so a block of 4096 bytes holds 2048
// samples, or 1024 left and right pairs.
struct SeenBlock {
    int pane = 0;
    QString ip;
    int area = 0;
    int32_t size = 0;
    int64_t pts = 0;
    bool first = false;
    double currentTime = 0;
    std::vector<int16_t> samples;  // interleaved L, R
    std::string thread;
};

// Counts outlive the receivers, so a test can drop a receiver mid-stream.
struct SeenLog {
    // Guards the two vectors. The counters are atomic so that a wait can poll them without taking
    // the lock.
    std::mutex mutex;
    std::vector<SeenFrame> frames;
    std::vector<SeenBlock> blocks;
    std::atomic<int> frameCount{0};
    std::atomic<int> blockCount{0};

    // Returns a copy made under the lock, so the caller can walk it while a decoder goes on
    // appending.
    std::vector<SeenFrame> framesCopy() {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::vector<SeenBlock> blocksCopy() {
        std::lock_guard lock(mutex);
        return blocks;
    }
};

class VideoReceiver1 : public NetFFmpegVideoDecoderDelegate1 {
public:
    explicit VideoReceiver1(std::shared_ptr<SeenLog> log) : log_(std::move(log)) {}
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int pane, const QString& ip, int32_t area,
                                                                       const NetVideoFrame& f) override {
        // The record is filled before the lock is taken, which keeps the locked part down to the
        // append.
        SeenFrame s;
        s.pane = pane;
        s.ip = ip;
        s.area = area;
        s.width = f.image.cols;
        s.height = f.image.rows;
        s.ptsValid = f.presentationTimeStamp.isValid();
        // Stored even when the time stamp is invalid, so check ptsValid before relying on it.
        s.ptsUs = f.presentationTimeStamp.value;
        s.dtsEqualsPts = f.decodeTimeStamp == f.presentationTimeStamp;
        s.durationInvalid = !f.duration.isValid();
        // The centre is read only from a four-channel 8-bit picture, at row 540, column 960 for
        // 1920x1080. For an empty picture or another type the four values stay 0.
        if (!f.image.empty() && f.image.type() == CV_8UC4) {
            const auto px = f.image.at<cv::Vec4b>(f.image.rows / 2, f.image.cols / 2);
            s.b = px[0];
            s.g = px[1];
            s.r = px[2];
            s.a = px[3];
        }
        s.thread = currentThreadName();
        std::lock_guard lock(log_->mutex);
        log_->frames.push_back(std::move(s));
        // Raised after the append and under the same lock: whoever sees a count of n finds at
        // least n frames in the copy.
        ++log_->frameCount;
    }

private:
    std::shared_ptr<SeenLog> log_;
};

class AudioReceiver1 : public NetFFmpegAudioDecoderDelegate1 {
public:
    explicit AudioReceiver1(std::shared_ptr<SeenLog> log) : log_(std::move(log)) {}
    void getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
        int pane, const QString& ip, int32_t area, const uint8_t* data, int32_t size, int64_t pts, bool first,
        double currentTime) override {
        SeenBlock b;
        b.pane = pane;
        b.ip = ip;
        b.area = area;
        b.size = size;
        b.pts = pts;
        b.first = first;
        b.currentTime = currentTime;
        // Two bytes make one sample; an odd last byte would be left out. Copying the bytes keeps
        // the log independent of the decoder's buffer once this call returns.
        b.samples.resize(static_cast<size_t>(size) / 2);
        std::memcpy(b.samples.data(), data, b.samples.size() * 2);
        b.thread = currentThreadName();
        std::lock_guard lock(log_->mutex);
        log_->blocks.push_back(std::move(b));
        ++log_->blockCount;
    }

private:
    std::shared_ptr<SeenLog> log_;
};

// A pane-1 owner: demultiplexer, both decoders, and the packet routing.
struct PaneUnderTest {
    // Must stay declared before the receivers, whose initialisers use it. Members are destroyed in
    // reverse order, so the decoders go before the handler and the receivers.
    std::shared_ptr<SeenLog> seen = std::make_shared<SeenLog>();
    std::shared_ptr<VideoReceiver1> videoReceiver = std::make_shared<VideoReceiver1>(seen);
    std::shared_ptr<AudioReceiver1> audioReceiver = std::make_shared<AudioReceiver1>(seen);
    std::shared_ptr<NetAVParseHandler1> handler;
    std::unique_ptr<NetFFmpegVideoDecoder1> video;
    std::unique_ptr<NetFFmpegAudioDecoder1> audio;

    std::atomic<int> finishCalls{0};
    std::atomic<int> callsAfterFinish{0};
    std::atomic<int> videoPackets{0};
    std::atomic<int> otherPackets{0};
    std::atomic<int> calls{0};
    // Starts true and turns false for good at the first call on a thread whose name is not the
    // handler's queue label.
    std::atomic<bool> blockOnOtherThread{true};
    // Runs inside the block, after routing, with the number of the call.
    std::function<void(int call, bool isVideo)> afterPacket;

    // Builds the decoders without checking that the stream opened; openAndStream tests the format
    // context afterwards, and a null one means failure.
    void open(const std::string& url, const QString& ip = "127.0.0.1") {
        handler = NetAVParseHandler1::initWithPath(QString::fromStdString(url));
        video = std::make_unique<NetFFmpegVideoDecoder1>(handler->getFormatContext(), handler->getVideoStreamIndex());
        video->setDelegate(videoReceiver);
        video->setDeviceIPPreviewArea(ip, 1);
        audio = std::make_unique<NetFFmpegAudioDecoder1>(handler->getFormatContext(), handler->getAudioStreamIndex());
        audio->setDelegate(audioReceiver);
        audio->setDeviceIPPreviewArea(ip, 1);
    }

    // Tells the destructor whether there is a read loop to stop and wait for.
    bool started = false;
    void start() {
        started = true;
        handler->startParseGetAVPackeWithCompletionHandler(
            [this, label = handler->queueLabel()](bool isVideo, bool isFinish, const AVPacket* packet) {
                // Calls are numbered from 1, and the finishing call counts too.
                const int n = ++calls;
                if (currentThreadName() != label) blockOnOtherThread = false;
                // Tested before finishCalls is raised, so the first finishing call does not count
                // itself, while a second one would.
                if (finishCalls > 0) ++callsAfterFinish;
                if (isFinish) {
                    ++finishCalls;
                    video->stopDecoder();
                    audio->stopDecoder();
                    // Leaves before the routing and afterPacket, since the finishing call brings
                    // no packet to decode.
                    return;
                }
                if (isVideo) {
                    ++videoPackets;
                    video->startDecodeVideoDataWithAVPacket(packet);
                } else {
                    // Whatever is not video counts here and goes to the audio decoder.
                    ++otherPackets;
                    audio->startDecodeAudioDataWithAVPacket(packet);
                }
                if (afterPacket) afterPacket(n, isVideo);
            });
    }

    // Opens the stream, starts the read loop and waits until `frames` pictures came.
    bool openAndStream(const std::string& url, int frames) {
        open(url);
        if (!handler->getFormatContext()) return false;
        start();
        return pumpUntil([&] { return seen->frameCount >= frames; });
    }

    ~PaneUnderTest() {
        // The block points at this owner: the loop must be over before it goes.
        if (handler && started) {
            // The stop request comes before the wait. The wait is bounded, by default at 15
            // seconds, and its result is not looked at here.
            handler->stopParse();
            waitEnded();
        }
    }

    // The read loop has ended once it has closed its input.
    bool waitEnded(int timeoutMs = 15000) {
        return pumpUntil([&] { return handler->getFormatContext() == nullptr; }, timeoutMs);
    }
};
