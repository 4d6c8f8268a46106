// The live view's render chain per frame (zoom 2.0, rotation 90 degrees,
// fit into a 1280x720 preview) beside a plain copy of the same frame, on one
// thread. After the runs it prints the chain's cost as a multiple of the copy
// for each frame size; the full-size path (what a recording adds) is shown
// too.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "media/RenderChain.h"
#include "platform/VideoStream.h"

namespace {

cv::Mat frameOfSize(int w, int h) { return makeTestPatternFrame(w, h, 42); }

void BM_PlainCopy(benchmark::State& state) {
    const cv::Mat frame = frameOfSize(int(state.range(0)), int(state.range(1)));
    cv::Mat copy(frame.size(), frame.type());
    for (auto _ : state) {
        frame.copyTo(copy);
        benchmark::DoNotOptimize(copy.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.total() * frame.elemSize()));
}

void renderChain(benchmark::State& state, bool fullSize) {
    const cv::Mat frame = frameOfSize(int(state.range(0)), int(state.range(1)));
    RenderChain::Params p;
    p.formatW = frame.cols;
    p.formatH = frame.rows;
    p.zoom = 2.0f;
    p.rotateIndex = RotateIndex_90;
    p.previewStatus = PreviewScale_Fit;
    p.clipW = 1280;
    p.clipH = 720;
    p.fullSize = fullSize;
    RenderChain::State s;
    for (auto _ : state) {
        RenderChain::Result r;  // what the road hands on is released before the next frame
        RenderChain::renderFrame(frame, p, s, r);
        benchmark::DoNotOptimize(r.disp.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.total() * frame.elemSize()));
}

void BM_RenderChain(benchmark::State& state) { renderChain(state, false); }
void BM_RenderChainWithFullSize(benchmark::State& state) { renderChain(state, true); }

// Collects the CPU time per iteration of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.iterations > 0) cpu[r.benchmark_name()] = r.cpu_accumulated_time / double(r.iterations);
    }
    std::map<std::string, double> cpu;
};

}  // namespace

BENCHMARK(BM_PlainCopy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderChain)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderChainWithFullSize)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // One thread: the chain's own cost, as each road renders on its own queue.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"1920/1080", "3840/2160"}) {
        const auto copy = reporter.cpu.find(std::string("BM_PlainCopy/") + size);
        const auto chain = reporter.cpu.find(std::string("BM_RenderChain/") + size);
        if (copy == reporter.cpu.end() || chain == reporter.cpu.end() || copy->second <= 0) continue;
        std::printf("render chain at %s: %.2f x a plain copy of the frame\n", size, chain->second / copy->second);
    }
    benchmark::Shutdown();
    return 0;
}
