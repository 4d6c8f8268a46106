// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a USB camera's 1080p MJPEG frames to BGRA: the capture road's
// decoder (decodeFrameToBGRA, TurboJPEG) beside the decode it replaced
// (OpenCV's imdecode to BGR, then a conversion to BGRA) on the same frames,
// at the two chroma subsamplings cameras send.

#include <benchmark/benchmark.h>

#include <linux/videodev2.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <cstdio>
#include <vector>

#include "av/VideoStream.h"

namespace {

constexpr int kFrames = 30;

// A second of camera frames: the moving test pattern with a sensor's noise,
// compressed at a camera's quality.
const std::vector<std::vector<unsigned char>>& cameraFrames(int subsampling) {
    static std::vector<std::vector<unsigned char>> frames[TJ_NUMSAMP];
    auto& out = frames[subsampling];
    if (!out.empty()) return out;
    tjhandle h = tjInitCompress();
    cv::RNG rng(7);
    for (int i = 0; i < kFrames; ++i) {
        cv::Mat frame = makeTestPatternFrame(1920, 1080, i), noise(frame.size(), CV_8UC4);
        rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar(16, 16, 16, 0));
        cv::add(frame, noise, frame);
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(h, frame.data, frame.cols, int(frame.step), frame.rows, TJPF_BGRA, &jpeg, &size, subsampling,
                        85, 0) != 0) {
            std::fprintf(stderr, "frame not compressed: %s\n", tjGetErrorStr2(h));
            break;
        }
        out.emplace_back(jpeg, jpeg + size);
        tjFree(jpeg);
    }
    tjDestroy(h);
    return out;
}

int subsamplingOf(const benchmark::State& state) { return state.range(0) == 422 ? TJSAMP_422 : TJSAMP_420; }

void BM_MJPEG1080p_decodeFrameToBGRA(benchmark::State& state) {
    const auto& frames = cameraFrames(subsamplingOf(state));
    size_t i = 0;
    for (auto _ : state) {
        const auto& jpeg = frames[i++ % frames.size()];
        cv::Mat bgra;  // a new picture for each frame, as the capture road hands each on
        if (!decodeFrameToBGRA(V4L2_PIX_FMT_MJPEG, jpeg.data(), jpeg.size(), 1920, 1080, 0, bgra)) {
            state.SkipWithError("a frame did not decode");
            break;
        }
        benchmark::DoNotOptimize(bgra.data[bgra.step[0] * 540]);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MJPEG1080p_Before_imdecode_cvtColor(benchmark::State& state) {
    const auto& frames = cameraFrames(subsamplingOf(state));
    size_t i = 0;
    for (auto _ : state) {
        const auto& jpeg = frames[i++ % frames.size()];
        const cv::Mat encoded(1, int(jpeg.size()), CV_8UC1, const_cast<unsigned char*>(jpeg.data()));
        const cv::Mat bgr = cv::imdecode(encoded, cv::IMREAD_COLOR);
        cv::Mat bgra;
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
        benchmark::DoNotOptimize(bgra.data[bgra.step[0] * 540]);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_MJPEG1080p_Before_imdecode_cvtColor)->Arg(422)->Arg(420)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MJPEG1080p_decodeFrameToBGRA)->Arg(422)->Arg(420)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
