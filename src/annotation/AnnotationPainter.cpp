// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotation/AnnotationPainter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "annotation/AnnotationGeometry.h"

namespace {
// Turns annotation objects into strokes, fills and dashed frames on a QPainter and, on request,
// writes the computed geometry back into the objects. Each object first passes paintedKind, which
// decides what, if anything, it paints as; text then gets only a frame, while shapes and pens take
// their outline from a memo kept in the object and keyed by a digest of its points. The public
// paint functions set the y-up transform once and restore the painter afterwards, so the helpers
// work in the objects' own coordinates. The same digest also gives a key for telling whether an
// object would paint differently.
constexpr double kFrameWidth = 2.0;
// Dotted line: dashes and gaps of twice the line width (QPen dashes are in
// units of the width).
constexpr double kDottedDashInWidths = 2.0;
// Room beyond half the line width for round caps and joins and the
// antialiased edge.
constexpr double kPaintMargin = 2.0;

// An invalid colour paints as opaque black; a valid one is converted to RGB so that alpha and
// components are read in one form.
QColor rgbOf(const QColor& c) { return c.isValid() ? c.toRgb() : QColor(0, 0, 0, 255); }

// Once a dash pattern is set, the round caps lengthen each dash by half the width at both ends.
QPen linePen(const QColor& colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// Kind k is bit k of a 32-bit mask, so enumerator values passed here must stay below 32.
bool wanted(const AnnotationPaintOptions& o, AnnotationKind k) {
    return (o.kinds >> static_cast<unsigned>(k)) & 1u;
}

// Whiteboard eraser area of a line: a strip one point high right below it.
QPainterPath lineStrip(const AnnotationObject& o) {
    // With y growing upwards, subtracting 1 moves down: a line from (0, 10) to (50, 10) gives the
    // strip between y = 9 and y = 10.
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
    // Handles can overlap on a small shape. The winding rule keeps the overlap white, where the
    // default odd-even rule would leave a hole.
    squares.setFillRule(Qt::WindingFill);
    painter.fillPath(squares, Qt::white);
}

// A null painter stores the geometry and draws nothing, which is how storeAnnotationGeometry uses
// this. Text stores only in Geometry mode; the other two modes leave its paths untouched.
void paintTextFrame(QPainter* painter, WBAnnotationObject& o, const AnnotationPaintOptions& opt) {
    const Rect box = makeRect(o.pt_Outer1.x, o.pt_Outer1.y, o.pt_Outer3.x - o.pt_Outer1.x, o.pt_Outer3.y - o.pt_Outer1.y);
    if (opt.store == AnnotationStoreBack::Geometry) {
        o.mutablePathRef_BoundingBox = rectPath(box);
        if (opt.storeEraserPath) o.mutablePathRef_mouseMoveDetect4Eraser = o.mutablePathRef_BoundingBox;
    }
    if (painter && opt.drawMarks && o.isObjSelected) {
        QPainterPath frame;
        frame.addRect(QRectF(box.origin.x, box.origin.y, box.size.width, box.size.height));
        painter->strokePath(frame, linePen(Qt::black, kFrameWidth));
        QPen white = linePen(Qt::white, kFrameWidth);
        // Qt counts dash lengths in pen widths, so the length in points is divided by the width: a
        // markDash of 10 at width 2 gives 5. The solid black line beneath shows through the gaps.
        white.setDashPattern({opt.markDash / kFrameWidth, opt.markDash / kFrameWidth});
        painter->strokePath(frame, white);
    }
}

// A running 64-bit digest of the values an object is painted from.
struct Digest {
    uint64_t h = 0x243F6A8885A308D3ull;
    // Each value is mixed with the state left by the ones before it, so the order of calls is part
    // of the digest and must stay the same for keys that are compared.
    void bits(uint64_t v) {
        uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        h = z ^ (z >> 31);
    }
    // Compares by bit pattern, so 0.0 and -0.0 count as different values.
    void number(double d) { bits(std::bit_cast<uint64_t>(d)); }
    void point(Point p) {
        number(p.x);
        number(p.y);
    }
};

// The outline depends on the kind, the defining points and the pen points.
uint64_t geometryKey(const AnnotationObject& o, AnnotationKind kind) {
    Digest d;
    d.bits(static_cast<uint64_t>(kind));
    // All four points go in whatever the kind; a change in one the kind does not use costs no more
    // than a rebuild. The line thickness is left out, so the outline must not come to depend on
    // it.
    for (int k = 1; k <= 4; ++k) d.point(o.apex(k));
    d.bits(o.arrayPenObjs.size());
    for (const AnnotationPenPos& p : o.arrayPenObjs)
        d.bits((uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y));
    // A digest of 0 becomes 1, so no geometry has key 0 and a memo holding 0 is rebuilt.
    return d.h ? d.h : 1;
}

// The reference points into the object itself: it lives no longer than the object, and the next
// call for that object may change what it refers to.
const AnnotationDrawMemo& memoGeometry(AnnotationObject& o, AnnotationKind kind) {
    AnnotationDrawMemo& m = o.drawMemo;
    const uint64_t key = geometryKey(o, kind);
    if (m.key != key) {
        m.outline = buildOutline(o, kind);
        m.outline.setFillRule(Qt::WindingFill);
        m.box = pathBoundingBox(m.outline);
        m.boxPath = rectPath(m.box);
        // Set last, so that an exception during the rebuild does not leave a half-filled memo
        // marked as current for these points.
        m.key = key;
    }
    return m;
}

void storeBack(AnnotationObject& o, AnnotationKind kind, const AnnotationDrawMemo& m, const AnnotationPaintOptions& opt) {
    if (opt.store == AnnotationStoreBack::None) return;
    o.mutablePathRef_Draw = m.outline;
    // DrawPathOnly ends here, so the box, corners and eraser area keep what an earlier Geometry
    // pass stored.
    if (opt.store != AnnotationStoreBack::Geometry) return;
    const Rect& b = m.box;
    o.rectBoundingBox = b;
    o.mutablePathRef_BoundingBox = m.boxPath;
    // The corners run clockwise in y-up space from the bottom left: (minX, minY), (minX, maxY),
    // (maxX, maxY), (maxX, minY).
    o.pt_BB1 = {b.minX(), b.minY()};
    o.pt_BB2 = {b.minX(), b.maxY()};
    o.pt_BB3 = {b.maxX(), b.maxY()};
    o.pt_BB4 = {b.maxX(), b.minY()};
    if (opt.storeEraserPath) {
        if (isBoxKind(kind) || isTriangleKind(kind))
            o.mutablePathRef_mouseMoveDetect4Eraser = m.outline;
        else if (kind == AnnotationKind::Line || kind == AnnotationKind::DottedLine)
            o.mutablePathRef_mouseMoveDetect4Eraser = lineStrip(o);
        else
            o.mutablePathRef_mouseMoveDetect4Eraser = m.boxPath;
    }
}

// What kind an object paints as under these options; None when it paints
// nothing (unknown type, a kind not wanted, a pen of fewer than 4 points).
AnnotationKind paintedKind(const AnnotationObject& o, const AnnotationPaintOptions& opt) {
    const AnnotationKind kind = kindOfObjType(o.nObjType, opt.codes);
    if (kind == AnnotationKind::None || !wanted(opt, kind)) return AnnotationKind::None;
    // The dynamic_cast makes sure a text kind really is a WBAnnotationObject; the static_casts in
    // the callers rely on this check.
    if (kind == AnnotationKind::Text) return dynamic_cast<const WBAnnotationObject*>(&o) ? kind : AnnotationKind::None;
    if (!isShapeKind(kind) && !isPenKind(kind)) return AnnotationKind::None;
    if (isPenKind(kind) && o.arrayPenObjs.size() < 4) return AnnotationKind::None;
    return kind;
}

// For disappearing ink the fade value replaces the alpha of the object's colour rather than
// multiplying it. With inkOpacity off, ink keeps the colour's own alpha.
QColor paintColour(const AnnotationObject& o, AnnotationKind kind, const AnnotationPaintOptions& opt) {
    QColor colour = rgbOf(o.objColor);
    if (kind == AnnotationKind::DisappearInk && opt.inkOpacity)
        colour.setAlphaF(std::clamp(o.fDisappearInk_AlphaValue, 0.0f, 1.0f));
    return colour;
}

void paintBody(QPainter& painter, const AnnotationObject& o, AnnotationKind kind, const QPainterPath& outline,
               const QColor& colour) {
    if (isFilledKind(kind)) {
        painter.fillPath(outline, colour);
    } else {
        QPen pen = linePen(colour, static_cast<double>(o.nObjThickness));
        // At a thickness of 4 the pattern gives dashes and gaps of 8 points; the round caps then
        // make the dashes look 12 long and the gaps 4.
        if (kind == AnnotationKind::DottedLine) pen.setDashPattern({kDottedDashInWidths, kDottedDashInWidths});
        painter.strokePath(outline, pen);
    }
}

bool isWhole(double v) { return v == std::floor(v); }

// A see-through colour painted straight into the device goes through Qt's
// blending of spans on its thread pool, several wake-ups per object; painted
// opaque into a scratch picture and laid on with the colour's alpha as
// opacity, it costs one blit. Same pixels up to rounding; false when the
// painter's geometry does not allow it (then the caller paints directly).
bool paintThroughScratch(QPainter& painter, const AnnotationObject& o, AnnotationKind kind, const AnnotationDrawMemo& m,
                         const QColor& colour) {
    const QTransform t = painter.worldTransform();
    QPaintDevice* dev = painter.device();
    if (!dev || dev->devicePixelRatio() != 1.0 || painter.viewTransformEnabled()) return false;
    // Accepts only whole-pixel shifts and mirroring, under which scratch pixels line up one to one
    // with device pixels. The y-up flip for a height of 600 passes with m22 = -1 and dy = 600; a
    // height of 600.5 fails on an otherwise untransformed painter.
    if (t.m12() != 0 || t.m21() != 0 || std::abs(t.m11()) != 1 || std::abs(t.m22()) != 1 || !isWhole(t.dx()) ||
        !isWhole(t.dy()))
        return false;
    // A stroke reaches half its thickness beyond the outline, a fill does not: thickness 10 gives
    // 5 + 2 = 7, a filled kind 2.
    const double reach = (isFilledKind(kind) ? 0.0 : static_cast<double>(o.nObjThickness) / 2.0) + kPaintMargin;
    const QRectF bounds(m.box.origin.x - reach, m.box.origin.y - reach, m.box.size.width + 2 * reach,
                        m.box.size.height + 2 * reach);
    // From here on r is in device pixels, cut to the device so that an object mostly off screen
    // needs only a small scratch.
    const QRect r = t.mapRect(bounds).toAlignedRect() & QRect(0, 0, dev->width(), dev->height());
    if (r.isEmpty()) return true;  // nothing of it lies on the device

    // One picture per thread, reused between objects. It grows in each direction separately and so
    // can be larger than r.
    thread_local QImage scratch;
    if (scratch.width() < r.width() || scratch.height() < r.height())
        scratch = QImage(std::max(scratch.width(), r.width()), std::max(scratch.height(), r.height()),
                         QImage::Format_ARGB32_Premultiplied);
    // Clears only the part in use, at 4 bytes per pixel; without this the previous object would
    // show through.
    for (int y = 0; y < r.height(); ++y) std::memset(scratch.scanLine(y), 0, size_t(r.width()) * 4);
    {
        // The inner block ends this painter before the scratch is read or replaced below.
        QPainter sp(&scratch);
        sp.setRenderHints(painter.renderHints());
        // Set before the transform, so it counts in scratch pixels and confines painting to the
        // part just cleared.
        sp.setClipRect(QRect(QPoint(0, 0), r.size()));
        // Applies t first and then the shift, so that the top left of r lands on pixel (0, 0) of
        // the scratch.
        sp.setTransform(t * QTransform::fromTranslate(-r.x(), -r.y()));
        QColor opaque = colour;
        opaque.setAlpha(255);
        paintBody(sp, o, kind, m.outline, opaque);
    }
    painter.save();
    // r is already in device pixels, so the flip must not be applied a second time.
    painter.setWorldTransform(QTransform());
    // Multiplied with the opacity already set: a painter at 0.5 and a colour alpha of 0.4 give
    // 0.2.
    painter.setOpacity(painter.opacity() * colour.alphaF());
    painter.drawImage(r.topLeft(), scratch, QRect(QPoint(0, 0), r.size()));
    painter.restore();
    // Keep no more than a megapixel between objects.
    if (qint64(scratch.width()) * scratch.height() > (1 << 20)) scratch = QImage();
    return true;
}

void paintOne(QPainter& painter, AnnotationObject& o, const AnnotationPaintOptions& opt) {
    const AnnotationKind kind = paintedKind(o, opt);
    if (kind == AnnotationKind::None) return;
    if (kind == AnnotationKind::Text) {
        paintTextFrame(&painter, static_cast<WBAnnotationObject&>(o), opt);
        return;
    }
    const QColor colour = paintColour(o, kind, opt);
    const AnnotationDrawMemo& m = memoGeometry(o, kind);
    // Opaque colours go straight to the device, others try the scratch first. Direct painting is
    // the fallback and is skipped for alpha 0.
    if (colour.alpha() == 255 || !paintThroughScratch(painter, o, kind, m, colour))
        if (colour.alpha() > 0) paintBody(painter, o, kind, m.outline, colour);
    // Runs even when the alpha is 0 and nothing was visible, so the stored geometry still follows
    // the points.
    storeBack(o, kind, m, opt);

    if (!opt.drawMarks) return;
    if (o.isDrawBoundingBox || o.isObjSelected) {
        painter.strokePath(m.boxPath, linePen(Qt::black, kFrameWidth));
        QPen white = linePen(Qt::white, kFrameWidth);
        white.setDashPattern({opt.markDash / kFrameWidth, opt.markDash / kFrameWidth});
        painter.strokePath(m.boxPath, white);
    }
    // Painted after the frame so the white squares lie on top of it. Pens get no handles.
    if (o.isObjSelected && isShapeKind(kind)) paintHandles(painter, handlePoints(o, kind));
}
}  // namespace

// An empty list gives 0, under which nothing paints.
uint32_t annotationKindMask(std::initializer_list<AnnotationKind> kinds) {
    uint32_t m = 0;
    for (AnnotationKind k : kinds) m |= 1u << static_cast<unsigned>(k);
    return m;
}

AnnotationPaintOptions objectsViewOptions() {
    AnnotationPaintOptions o;
    // The complement leaves on every kind not named here, including ones added later; paintedKind
    // still drops those that are neither text, shape nor pen.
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
    // Text is not excluded here, unlike in the two sets above that also use a complement, so
    // whiteboard text gets its frame.
    o.kinds = ~annotationKindMask({AnnotationKind::DisappearInk, AnnotationKind::Image});
    o.markDash = 10.0;
    o.storeEraserPath = true;
    return o;
}

AnnotationPaintOptions whiteboardInkOptions() {
    AnnotationPaintOptions o;
    o.codes = AnnotationCodeSet::Whiteboard;
    o.kinds = annotationKindMask({AnnotationKind::DisappearInk});
    o.drawMarks = false;  // the eraser overlay outlines marked strokes
    o.storeEraserPath = true;
    return o;
}

// Maps y to viewHeight - y and leaves x alone: at height 600, y = 10 becomes 590.
QTransform yUpTransform(double viewHeight) { return QTransform(1, 0, 0, -1, 0, viewHeight); }

void paintAnnotationObject(QPainter& painter, double viewHeight, AnnotationObject& obj,
                           const AnnotationPaintOptions& options) {
    painter.save();
    // Combined with the painter's current transform instead of replacing it: points are flipped
    // first, then placed as the caller had set up.
    painter.setTransform(yUpTransform(viewHeight), true);
    painter.setRenderHint(QPainter::Antialiasing, options.antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintOne(painter, obj, options);
    painter.restore();
}

namespace {
// Serves both list types. Later entries paint over earlier ones, and null entries are skipped.
template <class List>
void paintList(QPainter& painter, double viewHeight, const List& objects, const AnnotationPaintOptions& options) {
    painter.save();
    painter.setTransform(yUpTransform(viewHeight), true);
    painter.setRenderHint(QPainter::Antialiasing, options.antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const size_t n = objects.size();
    for (size_t i = 0; i < n; ++i)
        if (objects[i]) paintOne(painter, *objects[i], options);
    painter.restore();
}
}  // namespace

void paintAnnotationObjects(QPainter& painter, double viewHeight, const AnnotationList& objects,
                            const AnnotationPaintOptions& options) {
    paintList(painter, viewHeight, objects, options);
}

void paintAnnotationObjects(QPainter& painter, double viewHeight,
                            const std::vector<std::shared_ptr<WBAnnotationObject>>& objects,
                            const AnnotationPaintOptions& options) {
    paintList(painter, viewHeight, objects, options);
}

void storeAnnotationGeometry(AnnotationObject& obj, const AnnotationPaintOptions& options) {
    // Uses the same filter as painting, so an object that would not paint under these options
    // keeps its old geometry.
    const AnnotationKind kind = paintedKind(obj, options);
    if (kind == AnnotationKind::None) return;
    if (kind == AnnotationKind::Text) {
        paintTextFrame(nullptr, static_cast<WBAnnotationObject&>(obj), options);
        return;
    }
    storeBack(obj, kind, memoGeometry(obj, kind), options);
}

// Of the options, only their effect on kind and colour enters the digest. Keys are therefore
// comparable only between calls with the same options; a changed markDash or drawMarks does not
// show.
uint64_t annotationPaintKey(const AnnotationObject& o, const AnnotationPaintOptions& opt) {
    Digest d;
    const AnnotationKind kind = paintedKind(o, opt);
    d.bits(static_cast<uint64_t>(kind));
    // Objects that paint nothing all share this one digest, so edits to them do not change the
    // key.
    if (kind == AnnotationKind::None) return d.h;
    d.bits(o.isObjSelected);
    if (kind == AnnotationKind::Text) {
        const auto& wb = static_cast<const WBAnnotationObject&>(o);
        d.point(wb.pt_Outer1);
        d.point(wb.pt_Outer3);
        return d.h;
    }
    d.bits(geometryKey(o, kind));
    d.bits(paintColour(o, kind, opt).rgba64());
    d.bits(static_cast<uint64_t>(o.nObjThickness));
    d.bits(o.isDrawBoundingBox);
    return d.h;
}

// Strokes solid black first and white dashes over it. A dash of 5 becomes 2.5 pen widths.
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
