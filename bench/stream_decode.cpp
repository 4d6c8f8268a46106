// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a 1080p H.264 stream to BGRA pictures: through the pane road
// (NetAVParseHandler1 reading on its queue, NetFFmpegVideoDecoder1, the
// delegate) beside plain libavformat + libavcodec + swscale on the same file,
// so the ratio of the two rows shows what the road costs.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <unistd.h>

#include "TestStreamFile.h"
#include "av/FramePool.h"
#include "av/SwsPicture.h"
#include "stream/NetAVParseHandler.h"
#include "stream/NetFFmpegVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Two benchmark rows decode the same generated movie, and each iteration opens the file, decodes
// it to its end and tears everything down, so opening and probing are inside both timings. The
// first row is driven by callbacks: packets go from the parse handler to the decoder, pictures
// reach a counting delegate, and the benchmark thread sleeps until the finish callback. The second
// row does the same work in one plain loop. Both compare their picture count with this constant,
// so lost frames make a row an error instead of a faster result.
constexpr int kFrames = 90;  // three seconds at 30 fps

// The movie both rows decode: made once, removed when the program ends (the
// path and the file go together).
struct BenchMovie {
    std::string path;
    // The process id in the name keeps two runs at the same time from writing or removing each
    // other's movie.
    BenchMovie() : path(QDir::tempPath().toStdString() + "/overhead_bench_1080p_" +
                        std::to_string(static_cast<long>(getpid())) + ".mp4") {
        TestStreamSetup setup;
        setup.width = 1920;
        setup.height = 1080;
        setup.fps = 30;
        setup.frames = kFrames;
        setup.bFrames = 0;  // as the cameras send it
        setup.textured = true;
        setup.audio = false;
        std::string error;
        if (!makeTestStreamFile(path, setup, &error)) std::fprintf(stderr, "bench file not made: %s\n", error.c_str());
    }
    ~BenchMovie() { std::remove(path.c_str()); }
    BenchMovie(const BenchMovie&) = delete;
    BenchMovie& operator=(const BenchMovie&) = delete;
};

// The static is built on the first call, which encodes the movie, and destroyed at normal program
// exit, which removes it. Later calls only return the path.
const std::string& streamFile() {
    static const BenchMovie movie;
    return movie.path;
}

class CountingReceiver : public NetFFmpegVideoDecoderDelegate1 {
public:
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int, const QString&, int32_t,
                                                                       const NetVideoFrame& frame) override {
        // Reads one byte from the middle so that the picture counts as used: at 1920x1080 the
        // offset is 2073600 * 4 / 2 = 4147200, the start of row 540 when rows are packed.
        benchmark::DoNotOptimize(frame.image.data[frame.image.total() * 4 / 2]);
        ++frames;
    }
    int frames = 0;
};

void BM_PaneRoad_NetAVParseHandler_NetFFmpegVideoDecoder(benchmark::State& state) {
    const std::string& path = streamFile();
    int64_t frames = 0;
    for (auto _ : state) {
        auto handler = NetAVParseHandler1::initWithPath(QString::fromStdString(path));
        auto receiver = std::make_shared<CountingReceiver>();
        // The decoder works with the handler's format context. Being declared after the handler
        // and the receiver, it is destroyed before them.
        NetFFmpegVideoDecoder1 decoder(handler->getFormatContext(), handler->getVideoStreamIndex());
        decoder.setDelegate(receiver);
        decoder.setDeviceIPPreviewArea("127.0.0.1", 1);
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        handler->startParseGetAVPackeWithCompletionHandler([&](bool isVideo, bool isFinish, const AVPacket* p) {
            if (isFinish) {
                // Stopping comes before the flag is set: once the waiting thread sees the flag, it
                // may leave the iteration and destroy the decoder this callback refers to.
                decoder.stopDecoder();
                std::lock_guard lock(m);
                finished = true;
                // Notified with the mutex still held, so the waiter cannot return and destroy the
                // condition variable during this call.
                cv.notify_all();
            } else if (isVideo) {
                decoder.startDecodeVideoDataWithAVPacket(p);
            }
        });
        std::unique_lock lock(m);
        // The predicate also covers a finish that came before the wait began; a bare wait would
        // then sleep forever.
        cv.wait(lock, [&] { return finished; });
        if (receiver->frames != kFrames) state.SkipWithError("frames lost on the pane road");
        frames += receiver->frames;
    }
    // A rate counter is divided by the measured time: 10 iterations of 90 frames in 2 s give 450
    // frames per second.
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_Plain_libavcodec_swscale(benchmark::State& state) {
    const std::string& path = streamFile();
    int64_t frames = 0;
    // Pool and picture live outside the loop, so they carry over from one iteration to the next.
    FramePool pool(2);
    cv::Mat bgra;
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(fmt, nullptr) < 0) {
            state.SkipWithError("file does not open");
            break;
        }
        const AVCodec* codec = nullptr;
        const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        int got = 0;
        // Takes out every picture the decoder has ready. A negative result ends the loop, whether
        // the decoder wants more input or has reached its end.
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) >= 0) {
                // The scaler context goes in by address, starts as null in each iteration and is
                // freed once after the last drain.
                bgra = scaleToBGRA(&sws, frame, &pool);
                benchmark::DoNotOptimize(bgra.data[bgra.step[0] * size_t(bgra.rows / 2)]);
                ++got;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) >= 0) drain();
            // Each packet that was read is released here, including those of other streams or
            // refused by the decoder.
            av_packet_unref(pkt);
        }
        // A null packet tells the decoder that the input is over, so it hands out pictures it
        // still holds back. Without it the count could fall short of 90.
        avcodec_send_packet(ctx, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
        if (got != kFrames) state.SkipWithError("frames lost on the plain road");
        frames += got;
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

}  // namespace

// Real time is needed for a fair ratio: the benchmark thread mostly sleeps in this row, and its
// own CPU time would miss work done on other threads.
BENCHMARK(BM_PaneRoad_NetAVParseHandler_NetFFmpegVideoDecoder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Plain_libavcodec_swscale)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    streamFile();  // made once, before either row is timed
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
