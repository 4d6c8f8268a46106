// SPDX-License-Identifier: GPL-3.0-or-later
// One mask redraw of the split screen at a 1920 x 1080 canvas (the layer,
// its conversion and the picture shown), beside the plain row: a zero-filled
// matrix with one filled rectangle of the same size. Goal: at most 1.5x the
// plain row.

#include <benchmark/benchmark.h>

#include <QImage>
#include <opencv2/imgproc.hpp>

#include "annotation/AnnotationCodes.h"
#include "annotation/OverlayBox.h"

namespace {
constexpr int kW = 1920, kH = 1080;

void BM_PlainZeroMatWithRectangle(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat m(kH, kW, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        cv::rectangle(m, cv::Point(810, 390), cv::Point(1110, 690), cv::Scalar(0, 0, 0, 255), cv::FILLED, cv::LINE_8, 0);
        benchmark::DoNotOptimize(m.data);
    }
}

void BM_SplitMaskRedraw(benchmark::State& state) {
    OverlayBox box = makeOverlayBoxAtWholeCentre(AnnotationToolCode::MaskBlack, kW, kH);
    for (auto _ : state) {
        overlayLimitExtents(box, kW, kH);
        overlayFit(box, kW, kH);
        overlayDeriveFields(box, kH);
        const OverlayLayer l = paintMaskLayer(box, true, AnnotationToolCode::MaskBlack, kW, kH);
        // The picture the window shows and pane 1's render queue reads.
        const QImage picture = pictureOfLayer(l.mat);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
}  // namespace

BENCHMARK(BM_PlainZeroMatWithRectangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitMaskRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
