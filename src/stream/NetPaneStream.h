// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One RTSP stream of a view or pane: its demultiplexer, its video and audio
// decoders tagged with the camera address and the pane number, and the
// key-frame gate of this stream alone (closed when the stream opens, so a
// new start waits for a key frame again). The read loop holds the stream, so
// the decoders outlive every packet handed to them.

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class NetAVParseHandler;
class NetFFmpegAudioDecoder;
class NetFFmpegVideoDecoder;
class NetFFmpegAudioDecoderDelegate;
class NetFFmpegVideoDecoderDelegate;

class NetPaneStream : public std::enable_shared_from_this<NetPaneStream> {
public:
    // Opens "rtsp://<address>/video1.sdp" on the calling thread with the
    // pane's numbered stream classes. A stream that cannot be opened builds
    // no decoders (isOpen() is false).
    static std::shared_ptr<NetPaneStream> open(int pane, const QString& address,
                                               std::weak_ptr<NetFFmpegVideoDecoderDelegate> video,
                                               std::weak_ptr<NetFFmpegAudioDecoderDelegate> audio);
    static QString urlOf(const QString& address);

    bool isOpen() const;
    // It opened, but carries no picture (sound only): not open.
    bool hasNoVideo() const;
    // It opened with sound the audio decoder takes; a recording of a camera without has no sound track.
    bool hasSound() const;
    int pane() const { return pane_; }
    QString address() const { return address_; }
    // Starts the read loop. `videoPassed` runs on the read queue after each
    // video packet handed to the decoder, with the packet's flags. At the end
    // of the stream (or a read that failed) the gate closes, both decoders
    // stop and `ended` runs on the read queue.
    bool start(std::function<void(int packetFlags)> videoPassed, std::function<void()> ended = {});
    // Asks the read loop to end after the packet in hand (no end-of-stream call).
    void stop();
    // stop() was called: an end reported afterwards is no loss of the camera.
    bool stopped() const { return stopped_.load(); }
    // stop(), then waits (at most `limit`) until the loop has closed the stream.
    bool stopAndWait(std::chrono::milliseconds limit);

    const std::shared_ptr<NetAVParseHandler>& parseHandler() const { return parseHandler_; }
    const std::shared_ptr<NetFFmpegVideoDecoder>& videoDecoder() const { return videoDecoder_; }
    const std::shared_ptr<NetFFmpegAudioDecoder>& audioDecoder() const { return audioDecoder_; }

private:
    NetPaneStream(int pane, const QString& address) : pane_(pane), address_(address) {}
    const int pane_;
    const QString address_;
    std::shared_ptr<NetAVParseHandler> parseHandler_;
    std::shared_ptr<NetFFmpegVideoDecoder> videoDecoder_;
    std::shared_ptr<NetFFmpegAudioDecoder> audioDecoder_;
    bool started_ = false;
    bool noVideo_ = false;
    std::atomic<bool> stopped_{false};
    bool gateOpen_ = false;  // read queue only
};
