// SPDX-License-Identifier: GPL-3.0-or-later
// 500 mixed annotation objects (the ten shapes and pen strokes; 501 with
// the stroke being drawn) painted into
// a transparent 1920x1080 layer, beside a plain copy of that layer in the
// same run: by the core painter alone (every object rasterised), and as a
// view repaints them through its layer cache, with nothing changed and while
// the last stroke grows.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <random>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationLayerCache.h"
#include "annotation/AnnotationPainter.h"
#include "platform/Geometry.h"
#include "whiteboard_objects.h"

namespace {

constexpr int kW = 1920, kH = 1080, kObjects = 500, kPenPoints = 31;

AnnotationList mixedObjects() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, kW - 220), y(0, kH - 220), size(20, 200), step(-12, 12);
    AnnotationList objs;
    for (int i = 0; i < kObjects; ++i) {
        auto o = std::make_shared<AnnotationObject>();
        o->nObjType = i % 12;  // shapes 0..9, smooth pen, highlighter
        o->nObjThickness = 2 + i % 8;
        o->objColor = QColor::fromHsv((i * 37) % 360, 220, 230, o->nObjType == 11 ? 128 : 255);
        const Point d{double(x(rng)), double(y(rng))};
        if (o->nObjType >= 10) {
            AnnotationPenPos p{int(d.x), int(d.y)};
            for (int k = 0; k < kPenPoints; ++k) {
                o->arrayPenObjs.push_back(p);
                p.x += 6 + step(rng) / 3;
                p.y += step(rng);
            }
        } else {
            o->pt_mouseDown = d;
            o->pt_mouseUp = {d.x + size(rng), d.y + size(rng)};
            setApexesFromDrag(*o, kindOfObjType(o->nObjType));
        }
        o->isObjSelected = i % 50 == 0;
        objs.push_back(o);
    }
    return objs;
}

void BM_PlainCopyOfLayer(benchmark::State& state) {
    QImage layer(kW, kH, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    for (auto _ : state) {
        QImage copy = layer.copy();
        benchmark::DoNotOptimize(copy.bits());
    }
}

void BM_Paint500Objects(benchmark::State& state) {
    const AnnotationList objs = mixedObjects();
    QImage layer(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const AnnotationPaintOptions opt = objectsViewOptions();
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        paintAnnotationObjects(p, kH, objs, opt);
        p.end();
        benchmark::DoNotOptimize(layer.bits());
    }
}

// A view's repaint: the same objects through the view's layer cache. With
// growing, the last stroke gets a point before each paint, as while drawing.
void repaintThroughLayer(benchmark::State& state, bool growing) {
    AnnotationList objs = mixedObjects();
    auto stroke = std::make_shared<AnnotationObject>();
    stroke->nObjType = AnnotationObjTypeCode::SmoothPen;
    stroke->nObjThickness = 6;
    stroke->objColor = QColor(255, 0, 0);
    for (int k = 0; k < kPenPoints; ++k) stroke->arrayPenObjs.push_back({300 + 7 * k, 500 + (k % 5) * 9});
    objs.push_back(stroke);
    QImage layer(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const AnnotationPaintOptions opt = objectsViewOptions();
    AnnotationLayerCache cache;
    int step = 0;
    for (auto _ : state) {
        if (growing) {
            // Up to 200 points, then the stroke starts over.
            if (stroke->arrayPenObjs.size() >= 200) stroke->arrayPenObjs.resize(kPenPoints);
            const int k = int(stroke->arrayPenObjs.size()) + step++ % 3;
            stroke->arrayPenObjs.push_back({300 + 7 * k, 500 + (k % 5) * 9});
        }
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        cache.paint(p, kH, objs, opt);
        p.end();
        benchmark::DoNotOptimize(layer.bits());
    }
}

void BM_Repaint500ObjectsThroughLayer(benchmark::State& state) { repaintThroughLayer(state, false); }
void BM_Repaint500ObjectsWhileDrawing(benchmark::State& state) { repaintThroughLayer(state, true); }

// The whiteboard page: 500 objects (pens of 100 points, the ten shapes,
// text frames) as its page-objects layer paints them, beside a plain
// QPainter stroke of the same paths.
std::vector<std::shared_ptr<WBAnnotationObject>> whiteboardObjects() { return whiteboardBenchObjects(kW, kH, kObjects); }

void BM_WhiteboardPage500Objects(benchmark::State& state) {
    const auto objs = whiteboardObjects();
    QImage layer(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const AnnotationPaintOptions opt = whiteboardPageOptions();
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        paintAnnotationObjects(p, kH, objs, opt);
        p.end();
        benchmark::DoNotOptimize(layer.bits());
    }
}

// Strokes each object's drawn path with a plain QPainter pen, as the rows
// above' painters would without their rules and marks.
template <class Obj, class PathOf>
void plainStrokesOf(benchmark::State& state, const std::vector<std::shared_ptr<Obj>>& objs, PathOf pathOf) {
    struct Stroke {
        QPainterPath path;
        QPen pen;
    };
    std::vector<Stroke> strokes;
    const QTransform flip = QTransform::fromScale(1, -1) * QTransform::fromTranslate(0, kH);
    for (const auto& o : objs)
        strokes.push_back({flip.map(pathOf(*o)), QPen(o->objColor, double(o->nObjThickness), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)});
    QImage layer(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Stroke& s : strokes) p.strokePath(s.path, s.pen);
        p.end();
        benchmark::DoNotOptimize(layer.bits());
    }
}

void BM_WhiteboardPlainStrokesOfTheSamePaths(benchmark::State& state) {
    auto objs = whiteboardObjects();
    {
        QImage scratch(kW, kH, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&scratch);
        paintAnnotationObjects(p, kH, objs, whiteboardPageOptions());
    }
    plainStrokesOf(state, objs, [](WBAnnotationObject& o) -> const QPainterPath& {
        return o.nObjType == WBObjTypeCode::Text ? o.mutablePathRef_BoundingBox : o.mutablePathRef_Draw;
    });
}

// The split screen's objects view: 500 objects (pens of 100 points, the ten
// shapes), every twentieth selected and as many hovered, painted with their marks and
// their geometry stored back, beside a plain stroke of the same paths.
AnnotationList splitObjects() {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> x(0, kW - 320), y(0, kH - 220), size(20, 200), step(-12, 12);
    AnnotationList objs;
    for (int i = 0; i < kObjects; ++i) {
        auto o = std::make_shared<AnnotationObject>();
        o->nObjType = i % 11;  // shapes 0..9, smooth pen
        o->nObjThickness = 2 + i % 8;
        o->objColor = QColor::fromHsv((i * 37) % 360, 220, 230);
        const Point d{double(x(rng)), double(y(rng))};
        if (o->nObjType == AnnotationObjTypeCode::SmoothPen) {
            AnnotationPenPos p{int(d.x), int(d.y)};
            for (int k = 0; k < 100; ++k) {
                o->arrayPenObjs.push_back(p);
                p.x += 3;
                p.y += step(rng) / 2;
            }
        } else {
            o->pt_mouseDown = d;
            o->pt_mouseUp = {d.x + size(rng), d.y + size(rng)};
            setApexesFromDrag(*o, kindOfObjType(o->nObjType));
        }
        o->isObjSelected = i % 20 == 0;
        o->isPosIn_Obj = i % 20 == 10;
        objs.push_back(o);
    }
    return objs;
}

void BM_Split500ObjectsWithMarks(benchmark::State& state) {
    const AnnotationList objs = splitObjects();
    QImage layer(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const AnnotationPaintOptions opt = objectsViewOptions();
    for (auto _ : state) {
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        paintAnnotationObjects(p, kH, objs, opt);
        p.end();
        benchmark::DoNotOptimize(layer.bits());
    }
}

void BM_SplitPlainStrokesOfTheSamePaths(benchmark::State& state) {
    const AnnotationList objs = splitObjects();
    for (const auto& o : objs) storeAnnotationGeometry(*o, objectsViewOptions());
    plainStrokesOf(state, objs, [](AnnotationObject& o) -> const QPainterPath& { return o.mutablePathRef_Draw; });
}

}  // namespace

BENCHMARK(BM_PlainCopyOfLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint500Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint500ObjectsThroughLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint500ObjectsWhileDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteboardPage500Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteboardPlainStrokesOfTheSamePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split500ObjectsWithMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitPlainStrokesOfTheSamePaths)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
