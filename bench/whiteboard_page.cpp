// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard page while the pen draws: 500 objects (pens of 100 points,
// the ten shapes, text frames) and the stroke being drawn, which gets a
// point before each paint, on a 1920x1080 page. Three rows in one run: every
// object painted again on each pen move (what the page view did), the page
// view itself as it repaints, and the same objects straight through the
// annotation layer cache (the live view's and split screen's objects view).
// The page view's pixels are checked against a paint of every object at
// the start: "max difference" is the largest channel difference.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationLayerCache.h"
#include "annotation/AnnotationPainter.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard_objects.h"

namespace {

constexpr int kW = 1920, kH = 1080, kObjects = 500, kStrokeStart = 31, kStrokeMax = 200;

std::shared_ptr<MyWBPageObjs> pageOfObjects() {
    auto page = std::make_shared<MyWBPageObjs>();
    page->arrayWBObjs = whiteboardBenchObjects(kW, kH, kObjects);
    auto stroke = std::make_shared<WBAnnotationObject>();
    stroke->nObjType = WBObjTypeCode::SmoothPen;
    stroke->nObjThickness = 6;
    stroke->objColor = QColor(255, 0, 0);
    page->arrayWBObjs.push_back(stroke);
    return page;
}

// The stroke being drawn: a point more per pen move, up to 200, then it starts over.
struct Pen {
    std::shared_ptr<WBAnnotationObject> stroke;
    int step = 0;
    void moveTo(size_t points) {
        stroke->arrayPenObjs.clear();
        for (size_t k = 0; k < points; ++k) stroke->arrayPenObjs.push_back(pointAt(int(k)));
    }
    void move() {
        if (stroke->arrayPenObjs.size() >= kStrokeMax) stroke->arrayPenObjs.resize(kStrokeStart);
        const int k = int(stroke->arrayPenObjs.size()) + step++ % 3;
        stroke->arrayPenObjs.push_back(pointAt(k));
    }
    static AnnotationPenPos pointAt(int k) { return {300 + 7 * k, 500 + (k % 5) * 9}; }
};

// The page shown on the whiteboard, as its views read it.
struct ShownPage {
    std::shared_ptr<MyWBPageObjs> page = pageOfObjects();
    Pen pen{std::static_pointer_cast<WBAnnotationObject>(page->arrayWBObjs.back())};
    ShownPage() {
        pen.moveTo(kStrokeStart);
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({page}));
        gv().setIndexOfSelectedWBPage(0);
    }
    ~ShownPage() {
        gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
        gv().setIndexOfSelectedWBPage(-1);
    }
};

QImage transparentPage() {
    QImage image(kW, kH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void paintEveryObject(QImage& image, const MyWBPageObjs& page) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintAnnotationObjects(p, kH, page.arrayWBObjs, whiteboardPageOptions());
}

void paintView(QImage& image, MyWBPaintPageObjsView& view) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    view.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

int maxDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int i = 0; i < a.width() * 4; ++i) most = std::max(most, std::abs(int(pa[i]) - int(pb[i])));
    }
    return most;
}

void BM_WhiteboardPageEveryObjectWhileDrawing(benchmark::State& state) {
    ShownPage shown;
    QImage image = transparentPage();
    for (auto _ : state) {
        shown.pen.move();
        paintEveryObject(image, *shown.page);
        benchmark::DoNotOptimize(image.bits());
    }
}

void BM_WhiteboardPageViewWhileDrawing(benchmark::State& state) {
    ShownPage shown;
    MyWBPaintPageObjsView view;
    view.resize(kW, kH);
    QImage image = transparentPage(), direct = transparentPage();
    // The same pixels as every object painted, after a few pen moves through the layer.
    int difference = 0;
    for (int i = 0; i < 5; ++i) {
        shown.pen.move();
        paintView(image, view);
        paintEveryObject(direct, *shown.page);
        difference = std::max(difference, maxDifference(image, direct));
    }
    for (auto _ : state) {
        shown.pen.move();
        paintView(image, view);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["max difference"] = difference;
}

void BM_WhiteboardObjectsThroughLayerCacheWhileDrawing(benchmark::State& state) {
    ShownPage shown;
    AnnotationLayerCache cache;
    QImage image = transparentPage();
    const AnnotationPaintOptions options = whiteboardPageOptions();
    for (auto _ : state) {
        shown.pen.move();
        image.fill(Qt::transparent);
        QPainter p(&image);
        cache.paint(p, kH, shown.page->arrayWBObjs, options);
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
}

}  // namespace

BENCHMARK(BM_WhiteboardPageEveryObjectWhileDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteboardPageViewWhileDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteboardObjectsThroughLayerCacheWhileDrawing)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
