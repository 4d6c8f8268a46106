// SPDX-License-Identifier: GPL-3.0-or-later
// The stream road on movie files made at test time: stream choice and its log
// lines, every frame in order, the single end-of-stream call, stopParse, and
// the sound blocks for the sound formats a camera may send.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <functional>

#include "StreamTestSupport.h"
#include "av/FramePool.h"
#include "av/SwsPicture.h"
#include "TestStreamFile.h"
#include "platform/SysLog.h"

namespace {

// Plays short generated movie files through the parse handler and the decoders, and compares what
// the receivers logged with the known content of each file. The usual path is to open a pane on a
// file, check stream choice and log lines, start the read loop, wait for its end, and only then
// read the collected pictures and sound blocks. Hooks and packet callbacks run on the read queue,
// so a test can stop a decoder or drop a receiver at an exact packet. Files are built once per
// name and shared through one temporary directory, while the StreamRules tests at the end need no
// file and check the selection rules directly.
class StreamFiles : public ::testing::Test {
protected:
    // One directory serves the whole suite, so a file made by one test is found again by the next.
    // Deleting the QTemporaryDir object also removes the files in it.
    static void SetUpTestSuite() { dir_ = new QTemporaryDir(); }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The name alone decides whether a file is built or reused, and the setup is not compared. Two
    // tests may share a name only if their setups are the same, as both uses of audio_only.mp4
    // are; a changed setup needs a new name. A failed build is recorded as a test failure, but the
    // path is still returned.
    static std::string make(const std::string& name, const TestStreamSetup& setup) {
        const std::string path = dir_->filePath(QString::fromStdString(name)).toStdString();
        if (!std::ifstream(path).good()) {
            std::string error;
            EXPECT_TRUE(makeTestStreamFile(path, setup, &error)) << error;
        }
        return path;
    }
    static std::string avFile() {
        TestStreamSetup setup;  // 320x240, 30 frames at 30 fps, AAC 48 kHz stereo
        return make("av.mp4", setup);
    }
    static QTemporaryDir* dir_;
};
QTemporaryDir* StreamFiles::dir_ = nullptr;

TEST_F(StreamFiles, OpensAndReportsStreamsAndDeliversEveryFrameInOrder) {
    const std::string path = avFile();
    // The capture has to exist before the pane opens, because the stream lines are logged during
    // the open.
    LogCapture log;
    PaneUnderTest pane;
    pane.open(path, "127.0.0.161");
    ASSERT_NE(pane.handler->getFormatContext(), nullptr);
    EXPECT_EQ(pane.handler->getVideoStreamIndex(), 0);
    EXPECT_EQ(pane.handler->getAudioStreamIndex(), 1);
    EXPECT_TRUE(log.contains("< video index:0, width:320, height:240, fps:30 >"));
    EXPECT_TRUE(log.contains("< audio index:1 >"));
    EXPECT_FALSE(log.containsText("Not support"));
    EXPECT_TRUE(pane.video->hasCodecContext());
    EXPECT_TRUE(pane.audio->hasCodecContext());
    EXPECT_FALSE(pane.video->isHardwareDecoding());  // this machine has no VAAPI device

    pane.start();
    ASSERT_TRUE(pane.waitEnded());
    EXPECT_EQ(pane.finishCalls.load(), 1);
    EXPECT_EQ(pane.callsAfterFinish.load(), 0);
    EXPECT_TRUE(pane.blockOnOtherThread.load());

    const auto frames = pane.seen->framesCopy();
    ASSERT_EQ(frames.size(), 30u);  // the pictures held back for reordering come out at the end
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const SeenFrame& f = frames[i];
        EXPECT_EQ(f.ip, "127.0.0.161");
        EXPECT_EQ(f.area, 1);
        EXPECT_EQ(f.pane, 1);
        EXPECT_EQ(f.thread, "parse_queue1");
        EXPECT_EQ(f.width, 320);
        EXPECT_EQ(f.height, 240);
        // The expected grey depends on the frame number, which ties the content of a picture to
        // its place in the order. The margin of 4 leaves room for lossy coding and colour
        // conversion.
        EXPECT_NEAR(f.b, testFrameGrey(i), 4);
        EXPECT_NEAR(f.g, testFrameGrey(i), 4);
        EXPECT_NEAR(f.r, testFrameGrey(i), 4);
        EXPECT_EQ(f.a, 255);
        ASSERT_TRUE(f.ptsValid);
        // Picture i is due at i thirtieths of a second, in microseconds: picture 1 at 33333.3,
        // picture 3 at 100000. The margin of 1 covers rounding to a whole microsecond.
        EXPECT_NEAR(static_cast<double>(f.ptsUs), i * 1e6 / 30, 1.0);
        EXPECT_TRUE(f.dtsEqualsPts);
        EXPECT_TRUE(f.durationInvalid);
    }

    const auto blocks = pane.seen->blocksCopy();
    ASSERT_GT(blocks.size(), 20u);
    int64_t samples = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // Only the very first block of a stream carries the first flag.
        EXPECT_EQ(blocks[i].first, i == 0);
        EXPECT_EQ(blocks[i].ip, "127.0.0.161");
        EXPECT_EQ(blocks[i].pane, 1);
        EXPECT_EQ(blocks[i].thread, "parse_queue1");
        // One stereo sample frame is two 16-bit values, 4 bytes, and a block must not cut one in
        // half.
        EXPECT_EQ(blocks[i].size % 4, 0);
        // A middle block is one AAC frame of 1024 samples per channel, so 1024 * 4 = 4096 bytes,
        // and starts 1024 / 48000 s (about 21.3 ms) after the one before. The first and last block
        // may have another length and are left out.
        if (i > 0 && i + 1 < blocks.size()) {
            EXPECT_EQ(blocks[i].size, 4096);
            EXPECT_NEAR(blocks[i].currentTime - blocks[i - 1].currentTime, 1024.0 / 48000, 1e-6);
        }
        // The pts is the block's time in seconds with the fraction cut off, so a block at 0.98 s
        // has pts 0.
        EXPECT_EQ(blocks[i].pts, static_cast<int64_t>(blocks[i].currentTime));
        samples += blocks[i].size / 4;
    }
    EXPECT_NEAR(static_cast<double>(samples), 48000.0, 1024.0);  // one second of sound
}

// A picture larger than 1080p is decoded on several threads, which hold
// frames back: still every frame comes out, in order, the held ones at the end.
TEST_F(StreamFiles, ALargePictureDecodedOnSeveralThreadsGivesEveryFrameInOrder) {
    TestStreamSetup setup;
    setup.width = 2562;
    setup.height = 1442;
    setup.frames = 12;
    setup.audio = false;
    PaneUnderTest pane;
    pane.open(make("large.mp4", setup), "127.0.0.161");
    ASSERT_TRUE(pane.video->hasCodecContext());
    pane.start();
    ASSERT_TRUE(pane.waitEnded());
    const auto frames = pane.seen->framesCopy();
    ASSERT_EQ(frames.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].width, 2562);
        EXPECT_EQ(frames[i].height, 1442);
        EXPECT_NEAR(frames[i].g, testFrameGrey(i), 4);
        EXPECT_NEAR(static_cast<double>(frames[i].ptsUs), i * 1e6 / 30, 1.0);
    }
}

namespace {
// Keeps every picture as it comes: converted by the decoder, or, for a
// receiver that takes them so, the decoded picture itself.
class KeepingReceiver : public NetFFmpegVideoDecoderDelegate {
public:
    explicit KeepingReceiver(bool decoded) : decoded_(decoded) {}
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int, const QString&, int32_t,
                                                                       const NetVideoFrame& f) override {
        // The callback runs on the read queue. The three lists grow together under the lock, so
        // the same index describes the same picture in each of them.
        std::lock_guard l(mutex);
        // The clone owns its pixels, so a later comparison does not depend on what becomes of the
        // delivered buffer. Cloning an empty image gives an empty image, which is how the test
        // sees that no conversion took place.
        images.push_back(f.image.clone());
        // Sharing ownership keeps the decoded picture alive after the decoder that made it is
        // gone.
        pictures.push_back(f.decoded);
        threads.push_back(currentThreadName());
    }
    // This answer selects what is delivered: with true the picture arrives in f.decoded and
    // f.image is empty, with false it is the other way round.
    bool takesDecodedPictures() const override { return decoded_; }
    std::mutex mutex;
    std::vector<cv::Mat> images;
    std::vector<std::shared_ptr<const DecodedPicture>> pictures;
    std::vector<std::string> threads;

private:
    const bool decoded_;
};
}  // namespace

// A receiver that takes decoded pictures gets them unconverted, on the read
// queue, and makes of each, whenever it converts it (here once the stream
// has ended and the decoder is gone), the same bytes the decoder's own
// conversion gives any other receiver; small and large (several threads) pictures.
TEST_F(StreamFiles, DecodedPicturesConvertLaterToTheSamePixelsAsTheDecodersPictures) {
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"small", 320, 240}, {"larger than 1080p", 2562, 1442}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestStreamSetup setup;
        setup.width = c.width;
        setup.height = c.height;
        setup.frames = 8;
        setup.textured = true;
        setup.audio = false;
        // The width is part of the name because files are reused by name; without it the large
        // case would be given the small file.
        const std::string path = make(std::string("textured-") + std::to_string(c.width) + ".mp4", setup);
        std::shared_ptr<KeepingReceiver> receivers[2];
        // The same file is played twice, round 0 with a converting delivery and round 1 with
        // decoded pictures. The pane ends with each round, while the receivers live on in the
        // array outside the loop.
        for (int decoded = 0; decoded < 2; ++decoded) {
            PaneUnderTest pane;
            pane.open(path, "127.0.0.161");
            receivers[decoded] = std::make_shared<KeepingReceiver>(decoded == 1);
            // The receiver is set before the start so that it gets all eight pictures.
            pane.video->setDelegate(receivers[decoded]);
            pane.start();
            ASSERT_TRUE(pane.waitEnded());
        }
        const KeepingReceiver& converted = *receivers[0];
        const KeepingReceiver& unconverted = *receivers[1];
        ASSERT_EQ(converted.images.size(), 8u);
        ASSERT_EQ(unconverted.pictures.size(), 8u);
        BGRAConverter converter;
        FramePool pool(2);
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(unconverted.threads[i], "parse_queue1");
            EXPECT_TRUE(unconverted.images[i].empty()) << "no BGRA picture is made for it";
            ASSERT_TRUE(unconverted.pictures[i]);
            EXPECT_EQ(unconverted.pictures[i]->size(), cv::Size(c.width, c.height));
            EXPECT_FALSE(converted.pictures[i]) << "a receiver that does not take them gets none";
            const cv::Mat picture = converter.convert(*unconverted.pictures[i], &pool);
            // The sizes are asserted first because cv::norm needs two images of the same size.
            ASSERT_EQ(picture.size(), converted.images[i].size());
            // The infinity norm is the largest difference found in any channel of any pixel, so 0
            // means that the two pictures are identical, not merely alike.
            EXPECT_EQ(cv::norm(picture, converted.images[i], cv::NORM_INF), 0.0);
        }
    }
}

// A camera whose clock stands still, runs back or gives no time for a
// while: the pictures still come out one after the other in time, each one
// frame interval on where the camera's own time fails (a recording cannot
// hold two pictures at one time).
TEST_F(StreamFiles, FrameTimesStrictlyIncreaseWhateverTheCameraStamps) {
    TestStreamSetup setup;
    setup.bFrames = 0;  // decode order is presentation order
    setup.audio = false;
    const std::string path = make("ip.mp4", setup);
    // With the file's times t, "stands still" gives packets 10 to 12 the time of packet 9. "Runs
    // back" sets every packet from 10 on five frames earlier, so packet 10 carries the time of
    // packet 5 and the clock never catches up. "Missing" sends packets 10 to 12 without a time.
    // The lookups of t[9], t[1] and t[0] come into play only from packet 10 on, when those entries
    // exist.
    struct Case {
        const char* name;
        // The time the camera sends for packet i, from the file's own times.
        std::function<int64_t(int i, const std::vector<int64_t>& original)> stamp;
    } cases[] = {
        {"stands still", [](int i, const auto& t) { return i >= 10 && i < 13 ? t[9] : t[i]; }},
        {"runs back", [](int i, const auto& t) { return i >= 10 ? t[i] - 5 * (t[1] - t[0]) : t[i]; }},
        {"missing", [](int i, const auto& t) { return i >= 10 && i < 13 ? int64_t(AV_NOPTS_VALUE) : t[i]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneUnderTest pane;
        pane.open(path, "127.0.0.161");
        ASSERT_NE(pane.handler->getFormatContext(), nullptr);
        std::vector<int64_t> original;  // read queue only
        // The handler is started directly, with the test's own callback in place of pane.start(),
        // so the pane is marked as started by hand.
        pane.started = true;
        pane.handler->startParseGetAVPackeWithCompletionHandler([&](bool isVideo, bool isFinish, const AVPacket* p) {
            if (isFinish) {
                pane.video->stopDecoder();
                return;
            }
            if (!isVideo) return;
            // The packet handed to the callback is const. The clone refers to the same data but
            // has its own time fields, and it must be freed here after the decoder call.
            AVPacket* sent = av_packet_clone(p);
            // The original time is stored before the stamp is worked out, because the stamp
            // function reads entry i of this list.
            original.push_back(p->pts);
            const int i = int(original.size()) - 1;
            // Without B-frames the decode time equals the presentation time, so both get the same
            // value.
            sent->pts = sent->dts = c.stamp(i, original);
            pane.video->startDecodeVideoDataWithAVPacket(sent);
            av_packet_free(&sent);
        });
        ASSERT_TRUE(pane.waitEnded());
        const auto frames = pane.seen->framesCopy();
        ASSERT_EQ(frames.size(), 30u);
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(frames[i].ptsValid);
            if (i > 0) { EXPECT_GT(frames[i].ptsUs, frames[i - 1].ptsUs); }
            // The output has to stay on the file's true timeline in all three cases: picture 10 is
            // expected near 333333 microseconds even when "runs back" stamped it with about
            // 166667. The margin of 20 leaves room for rounding.
            EXPECT_NEAR(static_cast<double>(frames[i].ptsUs), i * 1e6 / 30, 20.0);
        }
    }
}

TEST_F(StreamFiles, StopParseBeforeStartHasNoEffect) {
    PaneUnderTest pane;
    pane.open(avFile());
    // A stop is not remembered for a later start: the loop still delivers all 30 pictures and its
    // end-of-stream call.
    pane.handler->stopParse();
    pane.start();
    ASSERT_TRUE(pane.waitEnded());
    EXPECT_EQ(pane.finishCalls.load(), 1);
    EXPECT_EQ(pane.seen->frameCount.load(), 30);
}

TEST_F(StreamFiles, StopParseMidStreamEndsAfterThePacketInHandWithoutFinish) {
    PaneUnderTest pane;
    pane.open(avFile());
    // Atomic because the hook writes it on the read queue while the test thread reads it.
    std::atomic<int> callsAtStop{0};
    pane.afterPacket = [&](int call, bool) {
        if (call == 10) {
            pane.handler->stopParse();
            callsAtStop = call;
        }
    };
    pane.start();
    ASSERT_TRUE(pane.waitEnded());
    EXPECT_EQ(callsAtStop.load(), 10);
    EXPECT_EQ(pane.calls.load(), 10);  // nothing read after the stop
    // The end-of-stream call belongs to a stream that ran out; a stop asked for by the caller ends
    // the loop without it.
    EXPECT_EQ(pane.finishCalls.load(), 0);
    // Ten packets of mixed picture and sound were handed over at most, too few for all 30
    // pictures.
    EXPECT_LT(pane.seen->frameCount.load(), 30);
}

TEST_F(StreamFiles, AHandlerStartsOnceAndTheLoopKeepsItAlive) {
    PaneUnderTest pane;
    pane.open(avFile());
    std::weak_ptr<NetAVParseHandler1> weak = pane.handler;
    pane.start();
    // The second start must be ignored altogether; if its callback ever ran, FAIL would report it.
    pane.handler->startParseGetAVPackeWithCompletionHandler([](bool, bool, const AVPacket*) { FAIL(); });
    auto keep = pane.handler;
    pane.handler.reset();  // the running loop still holds it
    EXPECT_FALSE(weak.expired());
    pane.handler = keep;
    keep.reset();
    ASSERT_TRUE(pane.waitEnded());
    EXPECT_EQ(pane.finishCalls.load(), 1);
    pane.handler.reset();
    EXPECT_TRUE(pumpUntil([&] { return weak.expired(); }));  // released once the loop is over
}

TEST_F(StreamFiles, ReceiversThatGoAwayMidStreamStopReceiving) {
    PaneUnderTest pane;
    pane.open(avFile());
    std::weak_ptr<VideoReceiver1> weakVideo = pane.videoReceiver;
    std::weak_ptr<AudioReceiver1> weakAudio = pane.audioReceiver;
    // The start value of -1 would show that the hook never reached packet 20, since the check for
    // more than 0 then fails.
    std::atomic<int> framesAtDrop{-1}, blocksAtDrop{-1};
    pane.afterPacket = [&](int call, bool) {
        if (call == 20) {  // on the read queue, between two packets
            framesAtDrop = pane.seen->frameCount.load();
            blocksAtDrop = pane.seen->blockCount.load();
            // These are the owning pointers. Dropping them on the read queue, between two packets,
            // means that no delivery on that queue is under way at that moment.
            pane.videoReceiver.reset();
            pane.audioReceiver.reset();
        }
    };
    pane.start();
    ASSERT_TRUE(pane.waitEnded());
    // Both pointers can expire only if the decoders hold no owning reference to their receivers.
    EXPECT_TRUE(weakVideo.expired());
    EXPECT_TRUE(weakAudio.expired());
    // Some pictures must have arrived before the drop, otherwise the equal counts below would
    // prove nothing.
    EXPECT_GT(framesAtDrop.load(), 0);
    EXPECT_EQ(pane.seen->frameCount.load(), framesAtDrop.load());
    EXPECT_EQ(pane.seen->blockCount.load(), blocksAtDrop.load());
    EXPECT_EQ(pane.finishCalls.load(), 1);  // decoding went on to the end all the same
}

// What one input must lead to: log lines that have to appear, fragments that must not, and which
// decoder gets a codec context. The indexes alone do not tell whether a kind is there, because 0
// is also the value for a stream that was not found.
struct MissingKindCase {
    const char* name;
    TestStreamSetup setup;
    int videoIndex;
    int audioIndex;
    std::vector<std::string> lines;
    std::vector<std::string> absentFragments;
    bool videoDecodes;
    bool audioDecodes;
};

TEST_F(StreamFiles, InputsLackingAKindLeaveThatDecoderInert) {
    TestStreamSetup videoOnly;
    videoOnly.audio = false;
    TestStreamSetup audioOnly;
    audioOnly.video = TestStreamSetup::Video::None;
    // This codec is logged as not supported, yet the video decoder still gets a codec context and
    // delivers pictures. The sound decoder stays without one although the setup does not switch
    // sound off.
    TestStreamSetup mpeg4;
    mpeg4.video = TestStreamSetup::Video::MPEG4;
    mpeg4.bFrames = 0;
    const MissingKindCase cases[] = {
        {"video_only.mp4", videoOnly, 0, 0,
         {"< video index:0, width:320, height:240, fps:30 >", "< audio index:0 >", "< Not support the audio stream >"},
         {"Not support the video"}, true, false},
        {"audio_only.mp4", audioOnly, 0, 0, {"< Not support the video stream >"}, {"< audio index"}, false, true},
        // The audio index is not looked up and stays on the video stream.
        {"mpeg4.mp4", mpeg4, 0, 0,
         {"< video index:0, width:320, height:240, fps:30 >", "< Not support the video stream >"},
         {"< audio index"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make(c.name, c.setup);
        // A new capture for each case keeps the lines of the case before out of the checks.
        LogCapture log;
        PaneUnderTest pane;
        pane.open(path);
        ASSERT_NE(pane.handler->getFormatContext(), nullptr);
        EXPECT_EQ(pane.handler->getVideoStreamIndex(), c.videoIndex);
        EXPECT_EQ(pane.handler->getAudioStreamIndex(), c.audioIndex);
        for (const auto& line : c.lines) EXPECT_TRUE(log.contains(line)) << line;
        for (const auto& frag : c.absentFragments) EXPECT_FALSE(log.containsText(frag)) << frag;
        EXPECT_EQ(pane.video->hasCodecContext(), c.videoDecodes);
        EXPECT_EQ(pane.audio->hasCodecContext(), c.audioDecodes);

        // Feed every packet to both decoders: the inert one delivers nothing
        // and never takes the other kind's packets for its own.
        pane.handler->startParseGetAVPackeWithCompletionHandler([&](bool, bool isFinish, const AVPacket* p) {
            if (isFinish) {
                ++pane.finishCalls;
                pane.video->stopDecoder();
                pane.audio->stopDecoder();
                return;
            }
            pane.video->startDecodeVideoDataWithAVPacket(p);
            pane.audio->startDecodeAudioDataWithAVPacket(p);
        });
        ASSERT_TRUE(pane.waitEnded());
        EXPECT_EQ(pane.finishCalls.load(), 1);
        // Comparing two truth values checks both directions: a working decoder must have delivered
        // something, an inert one nothing at all.
        EXPECT_EQ(pane.seen->frameCount.load() > 0, c.videoDecodes);
        EXPECT_EQ(pane.seen->blockCount.load() > 0, c.audioDecodes);
    }
}

// The video index stays 0 when there is no video, and 0 is the sound stream here, so each packet
// matches it and is labelled as video. The video decoder still makes no picture of them.
TEST_F(StreamFiles, AudioOnlyInputLabelsEveryPacketAsVideo) {
    TestStreamSetup audioOnly;
    audioOnly.video = TestStreamSetup::Video::None;
    PaneUnderTest pane;
    pane.open(make("audio_only.mp4", audioOnly));
    pane.start();
    ASSERT_TRUE(pane.waitEnded());
    // One second at 48 kHz is about 47 packets of 1024 samples, so 40 is a lower bound with some
    // room.
    EXPECT_GT(pane.videoPackets.load(), 40);
    EXPECT_EQ(pane.otherPackets.load(), 0);
    EXPECT_EQ(pane.seen->frameCount.load(), 0);
}

TEST_F(StreamFiles, InputsThatDoNotOpenGiveNoContextAndAQuietLoop) {
    const std::string noStreams = dir_->filePath("no_streams.txt").toStdString();
    // This header marks FFmpeg's own metadata text format, so the file can be recognised and still
    // hold no stream. The garbage file below fails earlier, because its content matches no movie
    // format.
    std::ofstream(noStreams) << ";FFMETADATA1\ntitle=nothing\n";
    const std::string garbage = dir_->filePath("garbage.mp4").toStdString();
    std::ofstream(garbage) << std::string(4096, 'x');
    for (const std::string& path : {noStreams, garbage, dir_->filePath("missing.mp4").toStdString(), std::string()}) {
        SCOPED_TRACE(path);
        LogCapture log;
        PaneUnderTest pane;
        pane.open(path);
        EXPECT_EQ(pane.handler->getFormatContext(), nullptr);
        EXPECT_EQ(pane.handler->getVideoStreamIndex(), 0);
        EXPECT_EQ(pane.handler->getAudioStreamIndex(), 0);
        EXPECT_FALSE(log.containsText("< video index"));
        EXPECT_FALSE(pane.video->hasCodecContext());
        EXPECT_FALSE(pane.audio->hasCodecContext());
        // Starting without a format context must be possible, and must not lead to any callback,
        // not even the end-of-stream one.
        pane.start();
        pane.video->stopDecoder();  // nothing to stop: harmless
        pane.audio->stopDecoder();
        ASSERT_TRUE(pane.waitEnded());
        // The short wait gives a stray callback time to arrive before the count is checked.
        pumpFor(50);
        EXPECT_EQ(pane.calls.load(), 0);
    }
}

TEST_F(StreamFiles, StoppedDecodersIgnoreLaterPackets) {
    PaneUnderTest pane;
    pane.open(avFile());
    pane.afterPacket = [&](int call, bool) {
        if (call == 15) {
            pane.video->stopDecoder();
            pane.audio->stopDecoder();
        }
    };
    int framesAt15 = -1, blocksAt15 = -1;
    // The new hook calls the old one, so it captures a copy of it. Calling pane.afterPacket
    // through the reference would make the hook call itself without end.
    auto routed = pane.afterPacket;
    pane.afterPacket = [&, routed](int call, bool v) {
        routed(call, v);
        // The counts are taken in the same call, right after both decoders were stopped, so any
        // later delivery makes the final counts differ.
        if (call == 15) {
            framesAt15 = pane.seen->frameCount.load();
            blocksAt15 = pane.seen->blockCount.load();
        }
    };
    pane.start();
    ASSERT_TRUE(pane.waitEnded());
    EXPECT_GT(framesAt15, 0);
    EXPECT_EQ(pane.seen->frameCount.load(), framesAt15);
    EXPECT_EQ(pane.seen->blockCount.load(), blocksAt15);
    // Stopping a decoder also gives up its codec context, while the read loop goes on to the end
    // of the file.
    EXPECT_FALSE(pane.video->hasCodecContext());
    EXPECT_FALSE(pane.audio->hasCodecContext());
}

// ---- sound formats ----

struct SoundCase {
    const char* name;
    int rate;
    int channels;
};

// Zero crossings per second of one channel, with hysteresis so the quiet
// tail after the tone does not count: a 440 Hz tone has 880.
double crossingsPerSecond(const std::vector<int16_t>& stereo, int channel, size_t skipFrames) {
    const size_t frames = stereo.size() / 2;
    std::vector<size_t> at;
    bool high = stereo[skipFrames * 2 + channel] > 0;
    for (size_t i = skipFrames; i < frames; ++i) {
        const int v = stereo[i * 2 + channel];
        // The state flips only beyond -1000 or +1000, so small noise around zero adds no
        // crossings.
        if (high && v < -1000) {
            high = false;
            at.push_back(i);
        } else if (!high && v > 1000) {
            high = true;
            at.push_back(i);
        }
    }
    // One crossing gives no interval to measure.
    if (at.size() < 2) return 0;
    // N crossings enclose N - 1 intervals: 881 crossings spread over 48000 sample frames give 880
    // * 48000 / 48000 = 880.
    return (at.size() - 1) * 48000.0 / static_cast<double>(at.back() - at.front());
}

TEST_F(StreamFiles, EverySoundFormatBecomes48kStereoWithoutClicks) {
    const SoundCase cases[] = {{"s48_2.mp4", 48000, 2}, {"s48_1.mp4", 48000, 1}, {"s44_2.mp4", 44100, 2},
                               {"s44_1.mp4", 44100, 1}, {"s32_2.mp4", 32000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStreamSetup setup;
        setup.video = TestStreamSetup::Video::None;
        setup.audioRate = c.rate;
        setup.audioChannels = c.channels;
        setup.audioSeconds = 2.0;
        const std::string path = make(c.name, setup);

        auto seen = std::make_shared<SeenLog>();
        auto receiver = std::make_shared<AudioReceiver1>(seen);
        auto handler = NetAVParseHandler1::initWithPath(QString::fromStdString(path));
        ASSERT_NE(handler->getFormatContext(), nullptr);
        // Without video the audio index stays 0, which is the sound stream here.
        NetFFmpegAudioDecoder1 decoder(handler->getFormatContext(), 0);
        ASSERT_TRUE(decoder.hasCodecContext());
        decoder.setDelegate(receiver);
        decoder.setDeviceIPPreviewArea("127.0.0.162", 1);
        std::atomic<int> finishes{0};
        // The label is ignored because, with no video in the file, the handler marks sound packets
        // as video. The decoder and the counter are captured by reference and must outlive the
        // loop, which the wait below sees to.
        handler->startParseGetAVPackeWithCompletionHandler([&](bool, bool isFinish, const AVPacket* p) {
            if (isFinish) {
                ++finishes;
                decoder.stopDecoder();
            } else {
                decoder.startDecodeAudioDataWithAVPacket(p);
            }
        });
        // The handler gives up its format context when the loop is over, which serves here as the
        // sign of the end.
        ASSERT_TRUE(pumpUntil([&] { return handler->getFormatContext() == nullptr; }));
        EXPECT_EQ(finishes.load(), 1);

        const auto blocks = seen->blocksCopy();
        ASSERT_FALSE(blocks.empty());
        std::vector<int16_t> all;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].size % 4, 0);
            EXPECT_EQ(blocks[i].size, static_cast<int32_t>(blocks[i].samples.size() * 2));
            // Only at 48 kHz does a packet of 1024 samples stay 1024 samples long. From 44.1 kHz
            // it becomes about 1114.6 and from 32 kHz 1536, so the fixed size holds for the 48 kHz
            // inputs alone.
            if (c.rate == 48000 && i > 0 && i + 1 < blocks.size()) {
                EXPECT_EQ(blocks[i].size, 4096);
            }
            if (i > 0) {
                EXPECT_GT(blocks[i].currentTime, blocks[i - 1].currentTime);
            }
            // The blocks are joined into one run of samples so that the checks below also cover
            // the seams between them.
            all.insert(all.end(), blocks[i].samples.begin(), blocks[i].samples.end());
        }
        const double frames = static_cast<double>(all.size() / 2);
        EXPECT_NEAR(frames, 2.0 * 48000, 2048.0);  // two seconds at 48 kHz

        // Both output channels carry the tone at its own pitch (right rate),
        // and mono reaches both channels alike.
        const size_t skip = 2048;
        EXPECT_NEAR(crossingsPerSecond(all, 0, skip), 880.0, 2.0);
        EXPECT_NEAR(crossingsPerSecond(all, 1, skip), 880.0, 2.0);
        int maxJump = 0, peak = 0, lrDiff = 0;
        for (size_t i = skip + 1; i + 2048 < all.size() / 2; ++i) {
            // Index i * 2 is the left channel of sample frame i. Starting at skip + 1 keeps the
            // earlier sample of the first pair outside the skipped part.
            maxJump = std::max(maxJump, std::abs(all[i * 2] - all[(i - 1) * 2]));
            peak = std::max(peak, std::abs(static_cast<int>(all[i * 2])));
            lrDiff = std::max(lrDiff, std::abs(all[i * 2] - all[i * 2 + 1]));
        }
        EXPECT_GT(peak, 8000);
        // A 440 Hz tone moves at most peak * 2 pi 440 / 48000 per sample; a
        // resampler restarted per frame leaves steps far beyond that.
        EXPECT_LT(maxJump, peak * 2 * M_PI * 440 / 48000 * 1.5);
        if (c.channels == 1) {
            // The one source channel must reach both sides; a difference of 1 is allowed for
            // rounding.
            EXPECT_LE(lrDiff, 1);
        }
    }
}

// ---- stream rules ----

TEST(StreamRules, VideoSupportTable) {
    // The rows sit on both sides of each limit. At 3840x2160 a rate of 35 passes and 50 does not,
    // while 3839x2159 still passes at 50. 3840x1080 at 36 fails, so the width alone is enough for
    // the stricter rate. 65 passes at 1920x1080, but 66 fails even at 640x480. One pixel beyond
    // 3840 or 2160 fails at any rate tried here, and the last row shows that the media type counts
    // as well as the codec.
    struct Row {
        AVMediaType type;
        AVCodecID codec;
        int w, h, fps;
        bool supported;
    } rows[] = {
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 1920, 1080, 30, true},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_HEVC, 3840, 2160, 30, true},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 3840, 2160, 35, true},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 3840, 2160, 50, false},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 3839, 2159, 50, true},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 3840, 1080, 36, false},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 1920, 1080, 60, true},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 2560, 1440, 60, false},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 1920, 1080, 65, true},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 640, 480, 66, false},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 3841, 2160, 30, false},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 3840, 2161, 30, false},
        {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4, 640, 480, 30, false},
        {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_H264, 640, 480, 30, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.codec << " " << r.w << "x" << r.h << "@" << r.fps);
        EXPECT_EQ(NetAVParseHandler::isSupportVideo(r.type, r.codec, r.w, r.h, r.fps), r.supported);
    }
    // Sound needs both the audio type and the AAC codec; either one alone is refused.
    EXPECT_TRUE(NetAVParseHandler::isSupportAudio(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC));
    EXPECT_FALSE(NetAVParseHandler::isSupportAudio(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3));
    EXPECT_FALSE(NetAVParseHandler::isSupportAudio(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_AAC));
}

TEST(StreamRules, FrameRateAndStreamIndexRules) {
    AVFormatContext* ctx = avformat_alloc_context();
    AVStream* a = avformat_new_stream(ctx, nullptr);
    AVStream* v1 = avformat_new_stream(ctx, nullptr);
    AVStream* a2 = avformat_new_stream(ctx, nullptr);
    AVStream* v2 = avformat_new_stream(ctx, nullptr);
    a->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    v1->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    a2->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    v2->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    // The streams are audio, video, audio, video, and the last one of a kind wins: index 3 for
    // video and 2 for audio.
    EXPECT_EQ(NetAVParseHandler::getAVStreamIndexWithFormatContextIsVideoStream(ctx, true), 3);
    EXPECT_EQ(NetAVParseHandler::getAVStreamIndexWithFormatContextIsVideoStream(ctx, false), 2);
    // With stream 3 no longer video, the choice falls back to the video stream at index 1.
    v2->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    EXPECT_EQ(NetAVParseHandler::getAVStreamIndexWithFormatContextIsVideoStream(ctx, true), 1);

    // The average rate is used first, then the base rate, then the inverse of the time base. A
    // rate with a zero in it is passed over, so 30/0 gives way to 24/1. Fractions are cut, not
    // rounded: 30000/1001 is 29.97 and gives 29.
    struct Row {
        AVRational avg, base, tb;
        int fps;
    } rows[] = {
        {{30, 1}, {25, 1}, {1, 90000}, 30},
        {{30000, 1001}, {0, 0}, {1, 90000}, 29},
        {{0, 0}, {30, 1}, {1, 90000}, 30},
        {{30, 0}, {24, 1}, {1, 90000}, 24},
        {{0, 0}, {0, 0}, {1, 90000}, 90000},
        {{0, 0}, {0, 1}, {1, 25}, 25},
    };
    for (const auto& r : rows) {
        v1->avg_frame_rate = r.avg;
        v1->r_frame_rate = r.base;
        v1->time_base = r.tb;
        EXPECT_EQ(NetAVParseHandler::frameRateOfStream(v1), r.fps);
    }
    // A stream that states no rate can come out as 90000 from its time base, and the rate limit
    // then refuses it.
    EXPECT_FALSE(NetAVParseHandler::isSupportVideo(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264, 640, 480, 90000));
    // Freeing the context also frees the streams made in it.
    avformat_free_context(ctx);

    AVFormatContext* empty = avformat_alloc_context();
    // No match gives 0, the same value as a real first stream, so callers cannot tell the two
    // apart by the index.
    EXPECT_EQ(NetAVParseHandler::getAVStreamIndexWithFormatContextIsVideoStream(empty, true), 0);
    avformat_free_context(empty);
}

TEST(StreamRules, QueueLabelsAndDecoderTagsFollowThePane) {
    auto h2 = NetAVParseHandler2::initWithPath("");
    auto h4 = NetAVParseHandler4::initWithPath("");
    EXPECT_EQ(h2->queueLabel(), "parse_queue2");
    EXPECT_EQ(h4->queueLabel(), "parse_queue4");
    // A decoder can be made without a format context; it then has no codec context but still keeps
    // its pane number and address.
    NetFFmpegVideoDecoder3 v3(nullptr, 0);
    NetFFmpegAudioDecoder4 a4(nullptr, 0);
    EXPECT_EQ(v3.pane(), 3);
    EXPECT_EQ(a4.pane(), 4);
    EXPECT_FALSE(v3.hasCodecContext());
    v3.setDeviceIPPreviewArea("127.0.0.163", 3);
    EXPECT_EQ(v3.stringOfDeviceIP(), "127.0.0.163");
    EXPECT_EQ(v3.nPreviewArea(), 3);
    // A decoder without a codec context must accept a null packet, and stopping it twice must do
    // no harm.
    v3.startDecodeVideoDataWithAVPacket(nullptr);
    v3.stopDecoder();
    v3.stopDecoder();
}

}  // namespace
