// SPDX-License-Identifier: GPL-3.0-or-later
// One grab of the display server's picture as the whiteboard's capture takes
// it on the main thread: the whole display, and only the part its view
// covers (with the margin the whiteboard asks for), beside the same region
// as the grab took it before (a new black frame and Qt's grab), a plain
// XGetImage of the region and the shared-memory grab alone. Needs an X11
// display (DISPLAY); run it on an Xvfb of the size to measure, for example
//   Xvfb :71 -screen 0 1920x1080x24 & DISPLAY=:71 build/bench/bench_screen_grab
// The view is 1024 x 750 points at the top left, the whiteboard's default.
// "max difference": the largest channel difference between the region of
// a region grab and of a whole-display grab.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QScreen>

#include <QImage>
#include <QPixmap>

#include <cstdio>

#include "av/ScreenCapture.h"
#include "av/X11ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

QRect viewRegion() { return ScreenRegion::around(QRect(0, 0, kViewW, kViewH)); }
// The part of the display the region covers.
QRect regionOnDisplay() { return viewRegion() & QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->geometry().size()); }
std::string regionLabel() {
    const QRect r = regionOnDisplay();
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " of the display";
}

void BM_GrabViewRegion(benchmark::State& state) {
    QtScreenSource source;
    const QRect region = viewRegion();
    for (auto _ : state) {
        cv::Mat m = source.grabRegion(1, region);
        benchmark::DoNotOptimize(m.data);
    }
    const QRect r = regionOnDisplay();
    const cv::Rect inside(r.x(), r.y(), r.width(), r.height());
    const cv::Mat whole = source.grab(1), part = source.grabRegion(1, region);
    state.counters["max difference"] = cv::norm(whole(inside), part(inside), cv::NORM_INF);
    state.SetLabel(regionLabel() + (source.grabsThroughSharedMemory() ? ", shared memory" : ", GetImage"));
}

// The region grab as it was: a new frame filled black, then Qt's grab of the part.
void BM_GrabViewRegionAsBefore(benchmark::State& state) {
    const QRect part = regionOnDisplay();
    QScreen* screen = QGuiApplication::primaryScreen();
    const ScreenInfo info{1, screen->geometry(), screen->devicePixelRatio()};
    for (auto _ : state) {
        cv::Mat frame(info.pixelSize(), CV_8UC4, cv::Scalar(0, 0, 0, 255));
        QImage image = screen->grabWindow(0, part.x(), part.y(), part.width(), part.height()).toImage();
        const cv::Mat view(image.height(), image.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
        view.copyTo(frame(cv::Rect(part.x(), part.y(), view.cols, view.rows)));
        benchmark::DoNotOptimize(frame.data);
    }
    state.SetLabel(regionLabel());
}

void BM_PlainXGetImageOfViewRegion(benchmark::State& state) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        state.SkipWithError("no X display");
        return;
    }
    const QRect r = regionOnDisplay();
    for (auto _ : state) {
        XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                                  AllPlanes, ZPixmap);
        benchmark::DoNotOptimize(image->data);
        XDestroyImage(image);
    }
    XCloseDisplay(dpy);
    state.SetLabel(regionLabel());
}

// The shared-memory grab of the region into a kept picture, nothing else.
void BM_SharedMemoryGrabOfViewRegion(benchmark::State& state) {
    auto grab = X11ScreenGrab::open();
    if (!grab || !grab->sharedMemory()) {
        state.SkipWithError("no shared memory on this display");
        return;
    }
    const QRect r = regionOnDisplay();
    cv::Mat to(r.height(), r.width(), CV_8UC4);
    for (auto _ : state) {
        grab->grab(r, to);
        benchmark::DoNotOptimize(to.data);
    }
    state.SetLabel(regionLabel());
}

}  // namespace

BENCHMARK(BM_GrabWholeDisplay)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GrabViewRegion)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GrabViewRegionAsBefore)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PlainXGetImageOfViewRegion)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_SharedMemoryGrabOfViewRegion)->Unit(benchmark::kMillisecond)->MinTime(3);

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
