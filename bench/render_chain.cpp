// The live view's render chain per frame (zoom 2.0, rotation 90 degrees,
// fit into a 1280x720 preview) beside a plain copy of the same frame.

#include <benchmark/benchmark.h>

#include "media/RenderChain.h"
#include "platform/VideoStream.h"

namespace {

cv::Mat frameOfSize(int w, int h) { return makeTestPatternFrame(w, h, 42); }

void BM_PlainCopy(benchmark::State& state) {
    const cv::Mat frame = frameOfSize(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        cv::Mat copy = frame.clone();
        benchmark::DoNotOptimize(copy.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.total() * frame.elemSize()));
}

void BM_RenderChain(benchmark::State& state) {
    const cv::Mat frame = frameOfSize(int(state.range(0)), int(state.range(1)));
    RenderChain::Params p;
    p.formatW = frame.cols;
    p.formatH = frame.rows;
    p.zoom = 2.0f;
    p.rotateIndex = RotateIndex_90;
    p.previewStatus = PreviewScale_Fit;
    p.clipW = 1280;
    p.clipH = 720;
    RenderChain::State s;
    RenderChain::Result r;
    for (auto _ : state) {
        RenderChain::renderFrame(frame, p, s, r);
        benchmark::DoNotOptimize(r.disp.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.total() * frame.elemSize()));
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderChain)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
