// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a 1080p30 network camera's stream (the simulated camera over
// RTSP/TCP on loopback, 127.0.0.48:8554): from the connection to a chosen
// video stream with its size and rate, as the demultiplexer opens it with
// its short probe, beside FFmpeg's full probe of the same stream (how it
// was opened before). Wall-clock time: the open waits for the camera.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "SimCameraRtsp.h"
#include "stream/NetAVParseHandler.h"

namespace {

SimCameraRtsp& camera() {
    static SimCameraRtsp* sim = [] {
        SimCameraRtspOptions o;
        o.address = "127.0.0.48";
        o.port = 8554;
        auto* s = new SimCameraRtsp(o);
        if (!s->start()) std::fprintf(stderr, "the simulated camera cannot listen on %s:%d\n", o.address.c_str(), o.port);
        return s;
    }();
    return *sim;
}

void BM_StreamOpenShortProbe(benchmark::State& state) {
    const QString url = QString::fromStdString(camera().url());
    for (auto _ : state) {
        auto handler = NetAVParseHandler::initWithPath(1, url);
        if (!handler->getFormatContext() || handler->videoWidth() != 1920 || handler->probedAgain()) {
            state.SkipWithError("the stream did not open with the short probe");
            return;
        }
    }
}

void BM_StreamOpenFullProbeAsBefore(benchmark::State& state) {
    const std::string url = camera().url();
    for (auto _ : state) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
        AVFormatContext* ctx = nullptr;
        const bool ok = avformat_open_input(&ctx, url.c_str(), nullptr, &options) >= 0;
        av_dict_free(&options);
        if (!ok || avformat_find_stream_info(ctx, nullptr) < 0) {
            avformat_close_input(&ctx);
            state.SkipWithError("the stream did not open");
            return;
        }
        avformat_close_input(&ctx);
    }
}

}  // namespace

BENCHMARK(BM_StreamOpenShortProbe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_StreamOpenFullProbeAsBefore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_MAIN();
