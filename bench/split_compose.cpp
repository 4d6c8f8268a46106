// The split screen's combined picture: four 1920x1080 pane pictures in a
// 3840x2160 four-pane grid composed into a recording frame, without layers
// and with a grid and a mask layer, beside four plain copies of a 1920x1080
// BGRA frame. After the runs it prints each row as a multiple of the copies.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <map>
#include <string>

#include "app/SplitScreenModes.h"
#include "media/SplitCompositor.h"
#include "platform/VideoStream.h"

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

void BM_FourPlainCopies(benchmark::State& state) {
    const cv::Mat frame = makeTestPatternFrame(1920, 1080, 7);
    cv::Mat copies[4];
    for (cv::Mat& c : copies) c.create(frame.size(), frame.type());
    for (auto _ : state) {
        for (cv::Mat& c : copies) frame.copyTo(c);
        benchmark::DoNotOptimize(copies[3].data);
        benchmark::ClobberMemory();
    }
}

void compose(benchmark::State& state, bool withLayers) {
    const SplitCompositor::Inputs in = gridInputs(withLayers);
    cv::Mat frame(2160, 3840, CV_8UC4);
    for (auto _ : state) {
        // The description is made on every frame of pane 1, the pixels only for a recording.
        const SplitCompositor::Picture picture = SplitCompositor::describe(in);
        SplitCompositor::compose(picture, frame);
        benchmark::DoNotOptimize(frame.data);
        benchmark::ClobberMemory();
    }
}
void BM_ComposeFourPanes(benchmark::State& state) { compose(state, false); }
void BM_ComposeFourPanesGridAndMask(benchmark::State& state) { compose(state, true); }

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

BENCHMARK(BM_FourPlainCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeFourPanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeFourPanesGridAndMask)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto copies = reporter.cpu.find("BM_FourPlainCopies");
    if (copies != reporter.cpu.end() && copies->second > 0)
        for (const char* row : {"BM_ComposeFourPanes", "BM_ComposeFourPanesGridAndMask"}) {
            const auto r = reporter.cpu.find(row);
            if (r != reporter.cpu.end())
                std::printf("%s: %.2f x four plain copies (goal: at most 3)\n", row,
                            r->second / copies->second);
        }
    benchmark::Shutdown();
    return 0;
}
