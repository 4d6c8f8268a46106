// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The objects of a busy whiteboard page for the benchmarks: pens of 100
// points, the ten shapes and text frames, every fiftieth selected, spread
// over a page of w x h points (the same page on every run).

#include <QColor>

#include <memory>
#include <random>
#include <vector>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationObject.h"

inline std::vector<std::shared_ptr<WBAnnotationObject>> whiteboardBenchObjects(int w, int h, int count) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> x(0, w - 320), y(0, h - 220), size(20, 200), step(-12, 12);
    std::vector<std::shared_ptr<WBAnnotationObject>> objs;
    for (int i = 0; i < count; ++i) {
        auto o = std::make_shared<WBAnnotationObject>();
        const int kind = i % 12;  // 0..9 shapes, 10 pen, 11 text frame
        o->nObjThickness = 2 + i % 8;
        o->objColor = QColor::fromHsv((i * 37) % 360, 220, 230);
        const Point d{double(x(rng)), double(y(rng))};
        if (kind == 10) {
            o->nObjType = WBObjTypeCode::SmoothPen;
            AnnotationPenPos p{int(d.x), int(d.y)};
            for (int k = 0; k < 100; ++k) {
                o->arrayPenObjs.push_back(p);
                p.x += 3;
                p.y += step(rng) / 2;
            }
        } else if (kind == 11) {
            o->nObjType = WBObjTypeCode::Text;
            o->setOuterBox(makeRect(d.x, d.y, size(rng), 36));
        } else {
            o->nObjType = 4 + kind;
            o->pt_mouseDown = d;
            o->pt_mouseUp = {d.x + size(rng), d.y + size(rng)};
            setApexesFromDrag(*o, kindOfObjType(o->nObjType, AnnotationCodeSet::Whiteboard),
                              TriangleApexes::PressLatest);
        }
        o->isObjSelected = i % 50 == 0;
        objs.push_back(o);
    }
    return objs;
}
