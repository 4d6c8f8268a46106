// SPDX-License-Identifier: GPL-3.0-or-later
// Recording throughput: 1080p frames through AssetWriter at a recording's
// settings (H.264 at 6 x W x H bit/s, key frame every 30, two encoder
// threads, fragmented MP4 on a RAM disk) beside plain libx264 with the same
// settings and frames (the same BGRA to 4:2:0 conversion included, nothing
// written). The whiteboard row takes the same frames as screen frames
// through its copy, crop and frame buffer into the writer. Frames per second
// above 30 is faster than real time; run it pinned to two cores
// (taskset -c 0,1) for the figure the goal names.

#include <benchmark/benchmark.h>

#include <QFile>

#include <time.h>

#include <future>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libswscale/swscale.h>
#include <x264.h>
}

#include "media/CropAppChain.h"
#include "av/AssetWriter.h"
#include "av/FramePool.h"
#include "av/ScreenCapture.h"
#include "av/VideoStream.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kFramesPerRun = 90;
constexpr int kFactor = 6;  // the recording's middle quality
constexpr int kThreads = 2;
constexpr int kKeyInterval = 30;
constexpr const char* kPreset = "veryfast";  // the preset AssetWriter uses

// A camera-like picture: the moving test pattern with sensor noise.
const std::vector<cv::Mat>& frames() {
    static const std::vector<cv::Mat> all = [] {
        std::vector<cv::Mat> v;
        cv::RNG rng(1);
        for (int i = 0; i < 30; ++i) {
            cv::Mat f = makeTestPatternFrame(kW, kH, i);
            cv::Mat noise(kH, kW, CV_8UC4);
            rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar(4, 4, 4, 0));
            cv::add(f, noise, f);
            v.push_back(f);
        }
        return v;
    }();
    return all;
}

// CPU time of every thread of the process: steadier than the wall clock on
// a busy machine, and what "two cores" buys.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void reportCounters(benchmark::State& state, double cpuSeconds) {
    const double framesDone = double(state.iterations()) * kFramesPerRun;
    state.SetItemsProcessed(int64_t(framesDone));
    state.counters["fps"] = benchmark::Counter(framesDone, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpuSeconds / framesDone;
}

SampleBufferPtr sampleOf(int index) {
    auto s = std::make_shared<SampleBuffer>();
    s->mediaType = MediaType::Video;
    s->image = frames()[size_t(index) % frames().size()];
    s->presentationTimeStamp = MediaTime::make(index, 30);
    s->decodeTimeStamp = s->presentationTimeStamp;
    s->duration = MediaTime::make(1, 30);
    return s;
}

void BM_AssetWriter1080p(benchmark::State& state) {
    frames();
    const QString path = "/dev/shm/overhead-bench-recording.mp4";
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        QFile::remove(path);
        auto writer = AssetWriter::make(path, AssetFileType::MPEG4);
        VideoOutputSettings vs;
        vs.width = kW;
        vs.height = kH;
        vs.averageBitRate = int64_t(kFactor) * kW * kH;
        vs.maxKeyFrameInterval = kKeyInterval;
        vs.encoderThreads = kThreads;
        auto input = writer->addVideoInput(vs);
        input->setExpectsMediaDataInRealTime(false);  // every frame, as fast as it goes
        writer->startWriting();
        for (int i = 0; i < kFramesPerRun; ++i) input->appendSampleBuffer(sampleOf(i));
        std::promise<void> done;
        writer->finishWriting([&](AssetWriter::Status, const QString&) { done.set_value(); });
        done.get_future().wait();
    }
    QFile::remove(path);
    reportCounters(state, processCpuSeconds() - cpu0);
}

void BM_PlainX264_1080p(benchmark::State& state) {
    frames();
    SwsContext* sws = sws_getContext(kW, kH, AV_PIX_FMT_BGRA, kW, kH, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    const int* coeffs = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        x264_param_t p;
        x264_param_default_preset(&p, kPreset, nullptr);
        p.i_threads = kThreads;
        p.i_width = kW;
        p.i_height = kH;
        p.i_csp = X264_CSP_I420;
        p.i_fps_num = 30;
        p.i_fps_den = 1;
        p.i_timebase_num = 1;
        p.i_timebase_den = 90000;
        p.i_keyint_max = kKeyInterval;
        p.i_keyint_min = 25;
        p.i_bframe = 0;
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = int(int64_t(kFactor) * kW * kH / 1000);
        p.vui.i_sar_width = p.vui.i_sar_height = 1;
        p.b_repeat_headers = 0;
        p.b_annexb = 0;
        p.i_log_level = X264_LOG_ERROR;
        x264_t* enc = x264_encoder_open(&p);
        x264_picture_t pic, out;
        x264_picture_alloc(&pic, X264_CSP_I420, kW, kH);
        x264_nal_t* nals;
        int nnal;
        for (int i = 0; i < kFramesPerRun; ++i) {
            const cv::Mat& f = frames()[size_t(i) % frames().size()];
            const uint8_t* src[4] = {f.data, nullptr, nullptr, nullptr};
            const int srcStride[4] = {int(f.step[0]), 0, 0, 0};
            sws_scale(sws, src, srcStride, 0, kH, pic.img.plane, pic.img.i_stride);
            pic.i_pts = int64_t(i) * 3000;
            const int bytes = x264_encoder_encode(enc, &nals, &nnal, &pic, &out);
            benchmark::DoNotOptimize(bytes);
        }
        while (x264_encoder_delayed_frames(enc) > 0) {
            const int bytes = x264_encoder_encode(enc, &nals, &nnal, nullptr, &out);
            benchmark::DoNotOptimize(bytes);
        }
        x264_picture_clean(&pic);
        x264_encoder_close(enc);
    }
    sws_freeContext(sws);
    reportCounters(state, processCpuSeconds() - cpu0);
}

// The whiteboard's road for the same frames as screen frames of a 1920 x
// 1080 display showing a full-screen whiteboard: the copy out of the
// capture, the crop to the view at its size in points, the copy into the
// recording's frame buffer, then AssetWriter at the whiteboard's settings.
void BM_WhiteboardScreen1080p(benchmark::State& state) {
    frames();
    const QString path = "/dev/shm/overhead-bench-whiteboard.mov";
    const ScreenInfo display{1, QRect(0, 0, kW, kH), 1.0};
    const CropAppChain::Crop crop = CropAppChain::cropOnScreen(QRect(0, 0, kW, kH), display);
    FramePool copies(2), pictures(3), buffers(3);
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        QFile::remove(path);
        auto writer = AssetWriter::make(path, AssetFileType::QuickTimeMovie);
        VideoOutputSettings vs;
        vs.width = kW;
        vs.height = kH;
        vs.averageBitRate = int64_t(kFactor) * kW * kH;
        vs.maxKeyFrameInterval = kKeyInterval;
        vs.pixelAspectHorizontalSpacing = vs.pixelAspectVerticalSpacing = 1;
        vs.encoderThreads = kThreads;
        auto input = writer->addVideoInput(vs);
        input->setExpectsMediaDataInRealTime(false);
        writer->startWriting();
        for (int i = 0; i < kFramesPerRun; ++i) {
            const cv::Mat& screen = frames()[size_t(i) % frames().size()];
            cv::Mat copy = copies.take(screen.size(), CV_8UC4);
            screen.copyTo(copy);
            const cv::Mat picture = CropAppChain::render(copy, crop, &pictures);
            cv::Mat buffer = buffers.take(picture.size(), CV_8UC4);
            picture.copyTo(buffer);
            auto s = std::make_shared<SampleBuffer>();
            s->mediaType = MediaType::Video;
            s->image = buffer;
            s->presentationTimeStamp = MediaTime::make(i, 30);
            s->decodeTimeStamp = s->presentationTimeStamp;
            s->duration = MediaTime::make(1, 30);
            input->appendSampleBuffer(s);
        }
        std::promise<void> done;
        writer->finishWriting([&](AssetWriter::Status, const QString&) { done.set_value(); });
        done.get_future().wait();
    }
    QFile::remove(path);
    reportCounters(state, processCpuSeconds() - cpu0);
}

}  // namespace

BENCHMARK(BM_AssetWriter1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_PlainX264_1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(BM_WhiteboardScreen1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK_MAIN();
