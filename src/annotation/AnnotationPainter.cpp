#include "annotation/AnnotationPainter.h"
#include <algorithm>

#include "annotation/AnnotationGeometry.h"

namespace {
constexpr double kFrameWidth = 2.0;
// Dotted line: dashes and gaps of twice the line width (QPen dashes are in
// units of the width).
constexpr double kDottedDashInWidths = 2.0;

QColor rgbOf(const QColor& c) { return c.isValid() ? c.toRgb() : QColor(0, 0, 0, 255); }

QPen linePen(const QColor& colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

bool wanted(const AnnotationPaintOptions& o, AnnotationKind k) {
    return (o.kinds >> static_cast<unsigned>(k)) & 1u;
}

// Whiteboard eraser area of a line: a strip one point high right below it.
QPainterPath lineStrip(const AnnotationObject& o) {
    QPainterPath p;
    p.moveTo(o.pt_Apex1.x, o.pt_Apex1.y);
    p.lineTo(o.pt_Apex2.x, o.pt_Apex2.y);
    p.lineTo(o.pt_Apex2.x, o.pt_Apex2.y - 1);
    p.lineTo(o.pt_Apex1.x, o.pt_Apex1.y - 1);
    p.closeSubpath();
    return p;
}

void paintHandles(QPainter& painter, const std::vector<Point>& pts) {
    if (pts.empty()) return;
    QPainterPath squares;
    for (Point p : pts) {
        const Rect r = handleRect(p);
        squares.addRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
    }
    squares.setFillRule(Qt::WindingFill);
    painter.fillPath(squares, Qt::white);
}

void paintTextFrame(QPainter& painter, WBAnnotationObject& o, const AnnotationPaintOptions& opt) {
    const Rect box = makeRect(o.pt_Outer1.x, o.pt_Outer1.y, o.pt_Outer3.x - o.pt_Outer1.x, o.pt_Outer3.y - o.pt_Outer1.y);
    if (opt.store == AnnotationStoreBack::Geometry) {
        o.mutablePathRef_BoundingBox = rectPath(box);
        if (opt.storeEraserPath) o.mutablePathRef_mouseMoveDetect4Eraser = o.mutablePathRef_BoundingBox;
    }
    if (opt.drawMarks && o.isObjSelected) {
        QPainterPath frame;
        frame.addRect(QRectF(box.origin.x, box.origin.y, box.size.width, box.size.height));
        painter.strokePath(frame, linePen(Qt::black, kFrameWidth));
        QPen white = linePen(Qt::white, kFrameWidth);
        white.setDashPattern({opt.markDash / kFrameWidth, opt.markDash / kFrameWidth});
        painter.strokePath(frame, white);
    }
}

void paintOne(QPainter& painter, AnnotationObject& o, const AnnotationPaintOptions& opt) {
    const AnnotationKind kind = kindOfObjType(o.nObjType, opt.codes);
    if (kind == AnnotationKind::None || !wanted(opt, kind)) return;
    if (kind == AnnotationKind::Text) {
        if (auto* wb = dynamic_cast<WBAnnotationObject*>(&o)) paintTextFrame(painter, *wb, opt);
        return;
    }
    if (!isShapeKind(kind) && !isPenKind(kind)) return;
    if (isPenKind(kind) && o.arrayPenObjs.size() < 4) return;

    QColor colour = rgbOf(o.objColor);
    if (kind == AnnotationKind::DisappearInk && opt.inkOpacity) colour.setAlphaF(std::clamp(o.fDisappearInk_AlphaValue, 0.0f, 1.0f));

    QPainterPath outline = buildOutline(o, kind);
    outline.setFillRule(Qt::WindingFill);
    if (isFilledKind(kind)) {
        painter.fillPath(outline, colour);
    } else {
        QPen pen = linePen(colour, static_cast<double>(o.nObjThickness));
        if (kind == AnnotationKind::DottedLine) pen.setDashPattern({kDottedDashInWidths, kDottedDashInWidths});
        painter.strokePath(outline, pen);
    }

    if (opt.store != AnnotationStoreBack::None) o.mutablePathRef_Draw = outline;
    if (opt.store == AnnotationStoreBack::Geometry) {
        storeBoundingBox(o, pathBoundingBox(outline));
        if (opt.storeEraserPath) {
            if (isBoxKind(kind) || isTriangleKind(kind))
                o.mutablePathRef_mouseMoveDetect4Eraser = outline;
            else if (kind == AnnotationKind::Line || kind == AnnotationKind::DottedLine)
                o.mutablePathRef_mouseMoveDetect4Eraser = lineStrip(o);
            else
                o.mutablePathRef_mouseMoveDetect4Eraser = o.mutablePathRef_BoundingBox;
        }
    }

    if (!opt.drawMarks) return;
    if (o.isDrawBoundingBox || o.isObjSelected) {
        // Marks follow the box as drawn now, also when nothing is stored.
        const QPainterPath frame = opt.store == AnnotationStoreBack::Geometry ? o.mutablePathRef_BoundingBox
                                                                              : rectPath(pathBoundingBox(outline));
        painter.strokePath(frame, linePen(Qt::black, kFrameWidth));
        QPen white = linePen(Qt::white, kFrameWidth);
        white.setDashPattern({opt.markDash / kFrameWidth, opt.markDash / kFrameWidth});
        painter.strokePath(frame, white);
    }
    if (o.isObjSelected && isShapeKind(kind)) paintHandles(painter, handlePoints(o, kind));
}
}  // namespace

uint32_t annotationKindMask(std::initializer_list<AnnotationKind> kinds) {
    uint32_t m = 0;
    for (AnnotationKind k : kinds) m |= 1u << static_cast<unsigned>(k);
    return m;
}

AnnotationPaintOptions objectsViewOptions() {
    AnnotationPaintOptions o;
    o.kinds = ~annotationKindMask({AnnotationKind::DisappearInk, AnnotationKind::Text, AnnotationKind::Image});
    return o;
}

AnnotationPaintOptions inkViewOptions() {
    AnnotationPaintOptions o;
    o.kinds = annotationKindMask({AnnotationKind::DisappearInk});
    return o;
}

AnnotationPaintOptions snapshotOptions() {
    AnnotationPaintOptions o;
    o.kinds = ~annotationKindMask({AnnotationKind::Text, AnnotationKind::Image});
    o.drawMarks = false;
    o.store = AnnotationStoreBack::DrawPathOnly;
    return o;
}

AnnotationPaintOptions whiteboardPageOptions() {
    AnnotationPaintOptions o;
    o.codes = AnnotationCodeSet::Whiteboard;
    o.kinds = ~annotationKindMask({AnnotationKind::DisappearInk, AnnotationKind::Image});
    o.markDash = 10.0;
    o.storeEraserPath = true;
    return o;
}

QTransform yUpTransform(double viewHeight) { return QTransform(1, 0, 0, -1, 0, viewHeight); }

void paintAnnotationObject(QPainter& painter, double viewHeight, AnnotationObject& obj,
                           const AnnotationPaintOptions& options) {
    painter.save();
    painter.setTransform(yUpTransform(viewHeight), true);
    painter.setRenderHint(QPainter::Antialiasing, options.antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintOne(painter, obj, options);
    painter.restore();
}

void paintAnnotationObjects(QPainter& painter, double viewHeight, const AnnotationList& objects,
                            const AnnotationPaintOptions& options) {
    painter.save();
    painter.setTransform(yUpTransform(viewHeight), true);
    painter.setRenderHint(QPainter::Antialiasing, options.antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const size_t n = objects.size();
    for (size_t i = 0; i < n; ++i)
        if (objects[i]) paintOne(painter, *objects[i], options);
    painter.restore();
}

void paintSelectionFrame(QPainter& painter, double viewHeight, const QPainterPath& path, double dash,
                         Qt::PenJoinStyle join) {
    painter.save();
    painter.setTransform(yUpTransform(viewHeight), true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen black(Qt::black, kFrameWidth, Qt::SolidLine, Qt::RoundCap, join);
    painter.strokePath(path, black);
    QPen white(Qt::white, kFrameWidth, Qt::SolidLine, Qt::RoundCap, join);
    white.setDashPattern({dash / kFrameWidth, dash / kFrameWidth});
    painter.strokePath(path, white);
    painter.restore();
}
