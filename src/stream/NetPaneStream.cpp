// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/NetPaneStream.h"

#include "platform/Dispatch.h"
#include "platform/SysLog.h"
#include "stream/KeyFrameGate.h"
#include "stream/NetAVParseHandler.h"
#include "stream/NetFFmpegAudioDecoder.h"
#include "stream/NetFFmpegVideoDecoder.h"

extern "C" {
#include <libavcodec/packet.h>
}

// Ties one camera's demultiplexer to a video and a sound decoder and steers packets between them.
// open() connects and builds the decoders; start() then gives the read loop a callback that sends
// video through the key-frame gate and sound straight to its decoder. stop() only asks the loop to
// end, while stopAndWait() also waits for the format context to go. Packets and the end of the
// stream are handled on the read queue.
QString NetPaneStream::urlOf(const QString& address) { return QString("rtsp://%1/video1.sdp").arg(address); }

std::shared_ptr<NetPaneStream> NetPaneStream::open(int pane, const QString& address,
                                                   std::weak_ptr<NetFFmpegVideoDecoderDelegate> video,
                                                   std::weak_ptr<NetFFmpegAudioDecoderDelegate> audio) {
    std::shared_ptr<NetPaneStream> s(new NetPaneStream(pane, address));
    s->parseHandler_ = NetAVParseHandler::initWithPath(pane, urlOf(address));
    AVFormatContext* ctx = s->parseHandler_->getFormatContext();
    // The caller gets an object even on failure, so it must test isOpen(); both decoders are still
    // null here.
    if (!ctx) return s;
    // Sound alone is no picture to show: such a stream does not open.
    if (!s->parseHandler_->hasVideoStream()) {
        SysLog("< The stream has no video >");
        s->noVideo_ = true;
        s->parseHandler_.reset();  // closes the connection
        return s;
    }
    s->videoDecoder_ = std::make_shared<NetFFmpegVideoDecoder>(pane, ctx, s->parseHandler_->getVideoStreamIndex());
    s->videoDecoder_->setDelegate(std::move(video));
    s->videoDecoder_->setDeviceIPPreviewArea(address, pane);
    s->audioDecoder_ = std::make_shared<NetFFmpegAudioDecoder>(pane, ctx, s->parseHandler_->getAudioStreamIndex());
    s->audioDecoder_->setDelegate(std::move(audio));
    s->audioDecoder_->setDeviceIPPreviewArea(address, pane);
    return s;
}

bool NetPaneStream::isOpen() const { return parseHandler_ && parseHandler_->getFormatContext() && videoDecoder_; }

bool NetPaneStream::hasNoVideo() const { return noVideo_; }

bool NetPaneStream::hasSound() const { return isOpen() && parseHandler_->hasAudioStream(); }

bool NetPaneStream::start(std::function<void(int packetFlags)> videoPassed, std::function<void()> ended) {
    // started_ is never cleared, so one object runs its loop once; a restart needs a new open().
    if (!isOpen() || started_) return false;
    started_ = true;
    gateOpen_ = false;
    auto self = shared_from_this();
    parseHandler_->startParseGetAVPackeWithCompletionHandler(
        [self, videoPassed = std::move(videoPassed), ended = std::move(ended)](bool isVideoFrame, bool isFinish,
                                                                               const AVPacket* packet) {
            if (isFinish) {
                self->gateOpen_ = false;
                // Draining comes before ended(), so the last pictures and sound reach their
                // receivers first.
                self->videoDecoder_->stopDecoder();
                self->audioDecoder_->stopDecoder();
                if (ended) ended();
                return;
            }
            if (!packet) return;
            if (isVideoFrame) {
                // Refused packets reach neither the decoder nor videoPassed; sound is not gated.
                if (!passKeyFrameGate(self->gateOpen_, packet->flags)) return;
                self->videoDecoder_->startDecodeVideoDataWithAVPacket(packet);
                if (videoPassed) videoPassed(packet->flags);
            } else {
                self->audioDecoder_->startDecodeAudioDataWithAVPacket(packet);
            }
        });
    return true;
}

void NetPaneStream::stop() {
    // Set before the loop is asked to end, so whoever hears of that end already sees stopped()
    // true.
    stopped_ = true;
    if (parseHandler_) parseHandler_->stopParse();
}

bool NetPaneStream::stopAndWait(std::chrono::milliseconds limit) {
    stop();
    // With no loop started, nothing here would bring the context to null and the wait would run to
    // its limit.
    if (!parseHandler_ || !started_) return true;
    auto p = parseHandler_;
    return pollUntil([&] { return p->getFormatContext() == nullptr; }, std::chrono::milliseconds(5), limit);
}
