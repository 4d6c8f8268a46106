// One grab of the display server's picture as the whiteboard's capture takes
// it on the main thread: the whole display, and only the part its view
// covers (with the margin the whiteboard asks for). Needs an X11 display
// (DISPLAY); run it on an Xvfb of the size to measure, for example
//   Xvfb :71 -screen 0 1920x1080x24 & DISPLAY=:71 build/bench/bench_screen_grab
// The view is 1024 x 750 points at the top left, the whiteboard's default.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

#include "platform/ScreenCapture.h"

namespace {

constexpr int kViewW = 1024, kViewH = 750;

void BM_GrabWholeDisplay(benchmark::State& state) {
    QtScreenSource source;
    for (auto _ : state) {
        cv::Mat m = source.grab(1);
        benchmark::DoNotOptimize(m.data);
    }
    const QSize s = QGuiApplication::primaryScreen()->geometry().size();
    state.SetLabel(std::to_string(s.width()) + "x" + std::to_string(s.height()));
}

void BM_GrabViewRegion(benchmark::State& state) {
    QtScreenSource source;
    const QRect region = ScreenRegion::around(QRect(0, 0, kViewW, kViewH));
    for (auto _ : state) {
        cv::Mat m = source.grabRegion(1, region);
        benchmark::DoNotOptimize(m.data);
    }
    state.SetLabel(std::to_string(region.width()) + "x" + std::to_string(region.height()) + " of the display");
}

}  // namespace

BENCHMARK(BM_GrabWholeDisplay)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GrabViewRegion)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_screen_grab needs an X11 display (DISPLAY)\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
