// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's render chain per frame (turned 90 degrees, fit into a
// 1280x720 preview) at zoom 1, 1.5, 2 and 4, and the full-size turned
// picture a recording adds, beside a plain copy of the same frame, on one
// thread. The full-size picture is also made the way the stages make it
// (zoom and crop, then turn) as the baseline of what it replaces. After the
// runs it prints each row as a multiple of the copy, and how far the
// full-size picture lies from the stages' (none: the kernels give OpenCV's
// pixels, as tests/media/ResampleTest checks for the preview's kernels too).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "media/RenderChain.h"
#include "av/FramePool.h"
#include "av/VideoStream.h"

namespace {

constexpr int kSizes[][2] = {{1920, 1080}, {3840, 2160}};
constexpr int kZoomTenths[] = {10, 15, 20, 40};

cv::Mat frameOfSize(int w, int h) { return makeTestPatternFrame(w, h, 42); }
float zoomOf(const benchmark::State& state) { return float(state.range(2)) / 10.f; }

RenderChain::Params chainParams(const cv::Mat& frame, float zoom, bool fullSize) {
    RenderChain::Params p;
    p.formatW = frame.cols;
    p.formatH = frame.rows;
    p.zoom = zoom;
    p.rotateIndex = RotateIndex_90;
    p.previewStatus = PreviewScale_Fit;
    p.clipW = 1280;
    p.clipH = 720;
    p.fullSize = fullSize;
    return p;
}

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
    const RenderChain::Params p = chainParams(frame, zoomOf(state), fullSize);
    RenderChain::State s;
    for (auto _ : state) {
        RenderChain::Result r;  // what the road hands on is released before the next frame
        RenderChain::renderFrame(frame, p, s, r);
        benchmark::DoNotOptimize(r.disp.data);
    }
}
void BM_RenderChain(benchmark::State& state) { renderChain(state, false); }
void BM_RenderChainWithFullSize(benchmark::State& state) { renderChain(state, true); }

void BM_FullSizePicture(benchmark::State& state) {
    const cv::Mat frame = frameOfSize(int(state.range(0)), int(state.range(1)));
    FramePool pool(3);
    for (auto _ : state) {
        const cv::Mat picture = RenderChain::fullSizePicture(frame, zoomOf(state), RotateIndex_90, &pool);
        benchmark::DoNotOptimize(picture.data);
    }
}

void BM_FullSizePictureByStages(benchmark::State& state) {
    const cv::Mat frame = frameOfSize(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const cv::Mat picture =
            RenderChain::rotateAndMove(RenderChain::zoomAndCrop(frame, zoomOf(state)), RotateIndex_90);
        benchmark::DoNotOptimize(picture.data);
    }
}

void sizesAndZooms(benchmark::internal::Benchmark* b) {
    for (const auto& size : kSizes)
        for (int zoom : kZoomTenths) b->Args({size[0], size[1], zoom});
}
void sizesAtZoomOneAndTwo(benchmark::internal::Benchmark* b) {
    for (const auto& size : kSizes)
        for (int zoom : {10, 20}) b->Args({size[0], size[1], zoom});
}

// Collects the CPU time per iteration of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.iterations > 0) cpu[r.run_name.function_name + "/" + r.run_name.args] = r.cpu_accumulated_time / double(r.iterations);
    }
    std::map<std::string, double> cpu;
};

// The largest difference of any channel between the full-size picture and the stages' picture.
void printPixelComparison() {
    std::printf("\nbefore/after full-size pixels, largest difference per channel (levels):\n");
    for (const auto& size : kSizes) {
        const cv::Mat frame = frameOfSize(size[0], size[1]);
        for (int tenths : kZoomTenths) {
            const float zoom = float(tenths) / 10.f;
            for (int64_t turn = RotateIndex_0; turn <= RotateIndex_Mirror; ++turn) {
                const cv::Mat stages = RenderChain::rotateAndMove(RenderChain::zoomAndCrop(frame, zoom), turn);
                const cv::Mat picture = RenderChain::fullSizePicture(frame, zoom, turn);
                const double d = picture.size() == stages.size() ? cv::norm(picture, stages, cv::NORM_INF) : -1;
                std::printf("  %dx%d zoom %.1f turn %d: %.0f\n", size[0], size[1], zoom, int(turn), d);
            }
        }
    }
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderChain)->Apply(sizesAndZooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderChainWithFullSize)->Apply(sizesAtZoomOneAndTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSizePicture)->Apply(sizesAtZoomOneAndTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullSizePictureByStages)->Apply(sizesAtZoomOneAndTwo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // One thread: the chain's own cost, as each road renders on its own queue.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& size : kSizes) {
        const std::string frame = std::to_string(size[0]) + "/" + std::to_string(size[1]);
        const auto copy = reporter.cpu.find("BM_PlainCopy/" + frame);
        if (copy == reporter.cpu.end() || copy->second <= 0) continue;
        for (const char* row : {"BM_RenderChain", "BM_RenderChainWithFullSize", "BM_FullSizePicture",
                                "BM_FullSizePictureByStages"})
            for (int zoom : kZoomTenths) {
                const auto r = reporter.cpu.find(std::string(row) + "/" + frame + "/" + std::to_string(zoom));
                if (r == reporter.cpu.end()) continue;
                std::printf("%-28s %s zoom %.1f: %6.2f ms, %5.2f x a plain copy (%.2f ms)\n", row, frame.c_str(),
                            zoom / 10.0, r->second * 1e3, r->second / copy->second, copy->second * 1e3);
            }
    }
    printPixelComparison();
    benchmark::Shutdown();
    return 0;
}
