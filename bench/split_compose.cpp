// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's combined picture: four 1920x1080 pane pictures in a
// 3840x2160 four-pane grid composed into a recording frame, without layers
// and with a grid and a mask layer, each beside four plain copies of a
// 1920x1080 BGRA frame made in the same iterations: every iteration times
// the copies, then the picture, on the thread's own clock, so that a change
// of the machine's load or of its memory falls on both. The layered picture
// is timed as the split screen makes it (layers kept with their row runs
// between frames) and without runs (as for the object and ink layers, drawn
// anew for every frame); both frames are first compared with the layers
// laid one pixel at a time by the source-over sum the picture has always
// used. After the runs it prints each row beside its copies and the median
// of the iterations' ratios.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/SplitScreenModes.h"
#include "media/SplitCompositor.h"
#include "av/VideoStream.h"

namespace {

SplitCompositor::Inputs gridInputs(bool withLayers) {
    SplitCompositor::Inputs in;
    in.splitMode = SplitMode_4Grid;
    in.canvas = {3840, 2160};
    for (int i = 0; i < 4; ++i) {
        SplitCompositor::PaneInput& p = in.panes[size_t(i)];
        p.kind = SplitCompositor::Streaming;
        p.live = makeTestPatternFrame(1920, 1080, 7 + i);
        p.cell = {1920, 1080};
        p.clip = {1916, 1076};
    }
    if (withLayers) {
        QImage grid(3840, 2160, QImage::Format_ARGB32_Premultiplied);
        grid.fill(Qt::transparent);
        QPainter g(&grid);
        g.setPen(QPen(QColor(255, 255, 255, 200), 2));
        for (int x = 0; x < 3840; x += 240) g.drawLine(x, 0, x, 2160);
        for (int y = 0; y < 2160; y += 240) g.drawLine(0, y, 3840, y);
        g.end();
        QImage mask(3840, 2160, QImage::Format_ARGB32_Premultiplied);
        mask.fill(QColor(0, 0, 0, 160));
        QPainter m(&mask);
        m.setCompositionMode(QPainter::CompositionMode_Clear);
        m.fillRect(1200, 600, 1400, 900, Qt::transparent);
        m.end();
        in.layers[2] = grid;
        in.layers[3] = mask;
    }
    return in;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The baseline: one 1920x1080 BGRA frame copied into four kept frames.
class FourPlainCopies {
public:
    FourPlainCopies() : frame_(makeTestPatternFrame(1920, 1080, 7)) {
        // Every copy goes to pages already touched, as the recorder's kept frames are.
        for (cv::Mat& c : copies_) frame_.copyTo(c);
    }
    void run() {
        for (cv::Mat& c : copies_) frame_.copyTo(c);
        benchmark::DoNotOptimize(copies_[3].data);
        benchmark::ClobberMemory();
    }

private:
    cv::Mat frame_;
    cv::Mat copies_[4];
};

void compose(benchmark::State& state, bool withLayers, bool keptLayers = true) {
    SplitCompositor::Inputs in = gridInputs(withLayers);
    if (keptLayers) in.layerCache = std::make_shared<SplitCompositor::LayerCache>();
    cv::Mat frame(2160, 3840, CV_8UC4);
    FourPlainCopies copies;
    // Two frames before the clock starts: the frame's pages touched, and the
    // layers' runs made (on their second frame), as in a recording under way.
    for (int i = 0; i < 2; ++i) SplitCompositor::compose(SplitCompositor::describe(in), frame);
    copies.run();
    std::vector<double> copySeconds, composeSeconds;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        copies.run();
        const double t1 = threadSeconds();
        // The description is made on every frame of pane 1, the pixels only for a recording.
        const SplitCompositor::Picture picture = SplitCompositor::describe(in);
        SplitCompositor::compose(picture, frame);
        benchmark::DoNotOptimize(frame.data);
        benchmark::ClobberMemory();
        const double t2 = threadSeconds();
        copySeconds.push_back(t1 - t0);
        composeSeconds.push_back(t2 - t1);
        state.SetIterationTime(t2 - t1);
    }
    std::vector<double> ratios(copySeconds.size());
    for (size_t i = 0; i < ratios.size(); ++i) ratios[i] = copySeconds[i] > 0 ? composeSeconds[i] / copySeconds[i] : 0;
    state.counters["picture_ms"] = median(composeSeconds) * 1e3;
    state.counters["copies_ms"] = median(copySeconds) * 1e3;
    state.counters["x_copies"] = median(ratios);
}
void BM_ComposeFourPanes(benchmark::State& state) { compose(state, false); }
void BM_ComposeFourPanesGridAndMask(benchmark::State& state) { compose(state, true); }
void BM_ComposeFourPanesGridAndMaskWithoutRuns(benchmark::State& state) { compose(state, true, false); }

// The panes with the layers laid over them one pixel at a time:
// d = s + d * (255 - a) / 255 rounded, in each channel.
cv::Mat sourceOverByPixel(const SplitCompositor::Picture& picture) {
    SplitCompositor::Picture bare = picture;
    bare.layers.clear();
    bare.layerRuns.clear();
    cv::Mat frame = SplitCompositor::compose(bare);
    for (const QImage& layer : picture.layers)
        for (int y = 0; y < frame.rows; ++y)
            for (int x = 0; x < frame.cols; ++x) {
                const uchar* s = layer.constScanLine(y) + 4 * x;
                cv::Vec4b& d = frame.at<cv::Vec4b>(y, x);
                for (int c = 0; c < 4; ++c) d[c] = uchar(s[c] + (d[c] * (255 - s[3]) + 127) / 255);
            }
    return frame;
}

struct Difference {
    double withRuns = -1, withoutRuns = -1;
};
// The largest difference of any channel from the pixel-by-pixel frame.
Difference againstPixelByPixel() {
    SplitCompositor::Inputs in = gridInputs(true);
    const SplitCompositor::Picture plain = SplitCompositor::describe(in);
    const cv::Mat expected = sourceOverByPixel(plain);
    Difference d;
    d.withoutRuns = cv::norm(SplitCompositor::compose(plain), expected, cv::NORM_INF);
    in.layerCache = std::make_shared<SplitCompositor::LayerCache>();
    SplitCompositor::describe(in);  // the runs are made when a layer comes again
    const SplitCompositor::Picture picture = SplitCompositor::describe(in);
    for (const auto& runs : picture.layerRuns)
        if (!runs) return d;
    d.withRuns = cv::norm(SplitCompositor::compose(picture), expected, cv::NORM_INF);
    return d;
}

// Keeps each row's medians for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    struct Row {
        double picture = 0, copies = 0, ratio = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.iterations <= 0 || r.run_type != Run::RT_Iteration) continue;
            auto counter = [&r](const char* name) {
                const auto c = r.counters.find(name);
                return c == r.counters.end() ? 0.0 : double(c->second);
            };
            rows[r.run_name.function_name] = {counter("picture_ms"), counter("copies_ms"), counter("x_copies")};
        }
    }
    std::map<std::string, Row> rows;
};

}  // namespace

// The time shown is the picture's alone; the counters are the iterations' medians.
BENCHMARK(BM_ComposeFourPanes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeFourPanesGridAndMask)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeFourPanesGridAndMaskWithoutRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const Difference difference = againstPixelByPixel();
    if (difference.withRuns < 0) std::printf("Grid and mask: the layers' runs were not made\n");
    std::printf("Grid and mask against the layers laid pixel by pixel: largest channel difference %.0f with runs, "
                "%.0f without (goal: at most 1)\n",
                difference.withRuns, difference.withoutRuns);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, row] : reporter.rows)
        std::printf("%s: %.2f ms beside four plain copies %.2f ms in the same iterations: %.2f x%s\n", name.c_str(),
                    row.picture, row.copies, row.ratio,
                    name.find("WithoutRuns") != std::string::npos ? "" : " (goal: at most 3)");
    benchmark::Shutdown();
    return 0;
}
