#include "app/ImageProvider.h"

#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/BarButton.h"

namespace {

constexpr const char* kFallbackTheme = "breeze";
// Where Debian installs icon themes; kept on the search path even when a
// test points the XDG data folders elsewhere.
constexpr const char* kSystemIconFolder = "/usr/share/icons";

// The inks of our own drawings: the tool-bar buttons' title colours.
const QColor kInkNormal(0x61, 0x62, 0x66);
const QColor kInkHover(0x8A, 0x8B, 0x90);
const QColor kInkPressed(0x55, 0x74, 0xF2);

enum class Look { Normal, Hover, Pressed };

using Draw = void (*)(QPainter&, const QRectF&, const QColor& ink);

struct ImageRow {
    const char* name;
    QSize size;
    std::vector<const char*> theme;  // standard icon names, the first found wins
    Draw draw = nullptr;             // our own drawing where no theme icon is found
    Look look = Look::Normal;
};

// ---- our own drawings; each fills the rectangle it is given

QPen inkPen(const QColor& ink, const QRectF& r, double widthFraction = 0.08) {
    QPen p(ink, std::max(1.0, r.width() * widthFraction));
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

QRectF inset(const QRectF& r, double fraction) {
    return r.adjusted(r.width() * fraction, r.height() * fraction, -r.width() * fraction, -r.height() * fraction);
}

void arrowHead(QPainter& p, QPointF tip, QPointF from, double len) {
    const double a = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    const double s = 0.5;  // half the head's opening, in radians
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - QPointF(std::cos(a - s), std::sin(a - s)) * len);
    head.lineTo(tip - QPointF(std::cos(a + s), std::sin(a + s)) * len);
    head.closeSubpath();
    p.fillPath(head, p.pen().color());
}

void drawLine(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    p.setPen(inkPen(ink, r));
    p.drawLine(b.bottomLeft(), b.topRight());
}
void drawDottedLine(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    QPen pen = inkPen(ink, r);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({1.5, 1.2});
    p.setPen(pen);
    p.drawLine(b.bottomLeft(), b.topRight());
}
void drawSingleArrow(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    p.setPen(inkPen(ink, r));
    p.drawLine(b.bottomLeft(), b.topRight() - QPointF(r.width() * 0.08, -r.height() * 0.08));
    arrowHead(p, b.topRight(), b.bottomLeft(), r.width() * 0.3);
}
void drawDoubleArrow(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.2);
    p.setPen(inkPen(ink, r));
    const QPointF d(r.width() * 0.08, -r.height() * 0.08);
    p.drawLine(b.bottomLeft() + d, b.topRight() - d);
    arrowHead(p, b.topRight(), b.bottomLeft(), r.width() * 0.3);
    arrowHead(p, b.bottomLeft(), b.topRight(), r.width() * 0.3);
}
void drawSquare(QPainter& p, const QRectF& r, const QColor& ink) { p.fillRect(inset(r, 0.22), ink); }
void drawSquareLine(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r));
    p.drawRect(inset(r, 0.22));
}
void drawRound(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(inset(r, 0.2));
}
void drawRoundLine(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inset(r, 0.2));
}
QPolygonF triangle(const QRectF& r) {
    const QRectF b = inset(r, 0.2);
    return QPolygonF({QPointF(b.center().x(), b.top()), b.bottomRight(), b.bottomLeft()});
}
void drawTriangle(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(triangle(r));
}
void drawTriangleLine(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(triangle(r));
}
// The shape tool: an outlined square behind a filled circle.
void drawShapes(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(inkPen(ink, r, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.18, r.width() * 0.45, r.height() * 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QRectF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.42, r.width() * 0.42, r.height() * 0.42));
}

// A grid of n x m cells in a frame (n or m 1: no lines that way).
void drawGrid(QPainter& p, const QRectF& r, const QColor& ink, int cols, int rows) {
    const QRectF b = inset(r, 0.18);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    QPen thin = inkPen(ink, r, 0.03);
    thin.setCapStyle(Qt::FlatCap);
    p.setPen(thin);
    for (int i = 1; i < cols; ++i) {
        const double x = b.left() + b.width() * i / cols;
        p.drawLine(QPointF(x, b.top()), QPointF(x, b.bottom()));
    }
    for (int i = 1; i < rows; ++i) {
        const double y = b.top() + b.height() * i / rows;
        p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
    }
}
void drawGridNone(QPainter& p, const QRectF& r, const QColor& ink) {
    drawGrid(p, r, ink, 1, 1);
    const QRectF b = inset(r, 0.18);
    p.setPen(inkPen(ink, r, 0.05));
    p.drawLine(b.bottomLeft(), b.topRight());
}
void drawGridHorizontal(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 1, 3); }
void drawGridVertical(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 3, 1); }
void drawGrid3(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 3, 3); }
void drawGrid4(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 4, 4); }
// Finer grids than a small icon can draw show as the densest that stays readable.
void drawGrid8(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 6, 6); }
void drawGrid16(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 8, 8); }
void drawGrid32(QPainter& p, const QRectF& r, const QColor& ink) { drawGrid(p, r, ink, 10, 10); }

// Mask: the picture covered except for a window.
void drawMask(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    QPainterPath path;
    path.addRect(b);
    path.addRect(inset(b, 0.3));
    path.setFillRule(Qt::OddEvenFill);
    p.fillPath(path, ink);
}
void drawMaskTransparent(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    QPainterPath path;
    path.addRect(b);
    path.addRect(inset(b, 0.3));
    path.setFillRule(Qt::OddEvenFill);
    QColor half = ink;
    half.setAlphaF(0.4f);
    p.fillPath(path, half);
    p.setPen(inkPen(ink, r, 0.05));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
}
// Spotlight: light inside a shape, dark around it.
void drawSpotlightCircle(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    QPainterPath path;
    path.addRect(b);
    path.addEllipse(inset(b, 0.22));
    path.setFillRule(Qt::OddEvenFill);
    p.fillPath(path, ink);
}
void drawSpotlightRect(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    QPainterPath path;
    path.addRect(b);
    path.addRect(QRectF(b.left() + b.width() * 0.2, b.top() + b.height() * 0.3, b.width() * 0.6, b.height() * 0.4));
    path.setFillRule(Qt::OddEvenFill);
    p.fillPath(path, ink);
}
// The mask box's sizing handle: a disc with a diagonal double arrow.
void drawAdjScale(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(inset(r, 0.05));
    p.setPen(inkPen(ink, r, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inset(r, 0.05));
    const QRectF b = inset(r, 0.3);
    const QPointF d(r.width() * 0.06, -r.height() * 0.06);
    p.drawLine(b.bottomLeft() + d, b.topRight() - d);
    arrowHead(p, b.topRight(), b.bottomLeft(), r.width() * 0.2);
    arrowHead(p, b.bottomLeft(), b.topRight(), r.width() * 0.2);
}
void drawAdjBlack(QPainter& p, const QRectF& r, const QColor&) {
    const QRectF b = inset(r, 0.2);
    p.fillRect(b, Qt::black);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(b);
}
void drawAdjTransparent(QPainter& p, const QRectF& r, const QColor&) {
    const QRectF b = inset(r, 0.2);
    const double cell = b.width() / 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            p.fillRect(QRectF(b.left() + x * cell, b.top() + y * cell, cell, cell), (x + y) % 2 ? QColor(90, 90, 90) : QColor(200, 200, 200));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(b);
}
// Picture in picture: a frame with a filled inset in a corner.
void drawPIP(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    p.fillRect(QRectF(b.left() + b.width() * 0.5, b.top() + b.height() * 0.5, b.width() * 0.38, b.height() * 0.38), ink);
}
// Its corner choices.
void drawPIPAt(QPainter& p, const QRectF& r, const QColor& ink, bool right, bool bottom) {
    const QRectF b = inset(r, 0.15);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    const double w = b.width() * 0.38, h = b.height() * 0.38, m = b.width() * 0.08;
    p.fillRect(QRectF(right ? b.right() - m - w : b.left() + m, bottom ? b.bottom() - m - h : b.top() + m, w, h), ink);
}
void drawPIPBottomLeft(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, false, true); }
void drawPIPUpperLeft(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, false, false); }
void drawPIPUpperRight(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, true, false); }
void drawPIPBottomRight(QPainter& p, const QRectF& r, const QColor& ink) { drawPIPAt(p, r, ink, true, true); }
// Stop motion: a strip of film.
void drawFilmStrip(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b(r.left() + r.width() * 0.2, r.top() + r.height() * 0.12, r.width() * 0.6, r.height() * 0.76);
    p.fillRect(b, ink);
    const double hole = b.width() * 0.12;
    for (int i = 0; i < 4; ++i) {
        const double y = b.top() + b.height() * (0.1 + 0.22 * i);
        p.fillRect(QRectF(b.left() + hole * 0.5, y, hole, hole), Qt::white);
        p.fillRect(QRectF(b.right() - hole * 1.5, y, hole, hole), Qt::white);
    }
    p.fillRect(QRectF(b.left() + hole * 2.2, b.top() + b.height() * 0.1, b.width() - hole * 4.4, b.height() * 0.36), Qt::white);
    p.fillRect(QRectF(b.left() + hole * 2.2, b.top() + b.height() * 0.54, b.width() - hole * 4.4, b.height() * 0.36), Qt::white);
}
// Disappearing ink: a stroke that fades away.
void drawDisappearInk(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.18);
    const int steps = 6;
    for (int i = 0; i < steps; ++i) {
        QColor c = ink;
        c.setAlphaF(float(1.0 - double(i) / steps));
        QPen pen = inkPen(c, r, 0.1);
        p.setPen(pen);
        const double t0 = double(i) / steps, t1 = double(i + 1) / steps;
        auto at = [&](double t) { return QPointF(b.left() + b.width() * t, b.center().y() + std::sin(t * 6.283) * b.height() * 0.3); };
        p.drawLine(at(t0), at(t1));
    }
}
// Focus: the four corner brackets of a viewfinder around a dot.
void drawFocus(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.18);
    const double l = b.width() * 0.28;
    p.setPen(inkPen(ink, r, 0.07));
    for (const QPointF& c : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
        const double sx = c.x() < b.center().x() ? 1 : -1, sy = c.y() < b.center().y() ? 1 : -1;
        p.drawLine(c, c + QPointF(sx * l, 0));
        p.drawLine(c, c + QPointF(0, sy * l));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(b.center(), b.width() * 0.1, b.width() * 0.1);
}
// Backlight: a half-filled sun.
void drawBacklight(QPainter& p, const QRectF& r, const QColor& ink) {
    const QPointF c = r.center();
    const double rad = r.width() * 0.2;
    p.setPen(inkPen(ink, r, 0.06));
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265 / 4;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + d * rad * 1.4, c + d * rad * 1.9);
    }
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rad, rad);
    QPainterPath half;
    half.moveTo(c);
    half.arcTo(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad), 90, 180);
    half.closeSubpath();
    p.fillPath(half, ink);
}
// Resolution: a frame with its size arrows.
void drawResolution(QPainter& p, const QRectF& r, const QColor& ink) {
    const QRectF b = inset(r, 0.15);
    p.setPen(inkPen(ink, r, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(b);
    const QRectF a = inset(b, 0.25);
    p.drawLine(a.topLeft(), a.bottomRight());
    arrowHead(p, a.topLeft(), a.bottomRight(), r.width() * 0.16);
    arrowHead(p, a.bottomRight(), a.topLeft(), r.width() * 0.16);
}
// The split-screen layouts: the panes of each.
void drawPanes(QPainter& p, const QRectF& r, const QColor& ink, const std::vector<QRectF>& panes) {
    const QRectF b = inset(r, 0.12);
    for (const QRectF& f : panes) {
        const QRectF pane(b.left() + f.left() * b.width(), b.top() + f.top() * b.height(), f.width() * b.width(), f.height() * b.height());
        p.fillRect(pane.adjusted(1, 1, -1, -1), ink);
    }
}
void drawSplit2Side(QPainter& p, const QRectF& r, const QColor& ink) { drawPanes(p, r, ink, {{0, 0.2, 0.5, 0.6}, {0.5, 0.2, 0.5, 0.6}}); }
void drawSplit2Stack(QPainter& p, const QRectF& r, const QColor& ink) { drawPanes(p, r, ink, {{0.1, 0, 0.8, 0.5}, {0.1, 0.5, 0.8, 0.5}}); }
void drawSplit3Side(QPainter& p, const QRectF& r, const QColor& ink) {
    drawPanes(p, r, ink, {{0, 0.25, 1.0 / 3, 0.5}, {1.0 / 3, 0.25, 1.0 / 3, 0.5}, {2.0 / 3, 0.25, 1.0 / 3, 0.5}});
}
void drawSplit3LeftBig(QPainter& p, const QRectF& r, const QColor& ink) { drawPanes(p, r, ink, {{0, 0, 0.6, 1}, {0.6, 0, 0.4, 0.5}, {0.6, 0.5, 0.4, 0.5}}); }
void drawSplit4Grid(QPainter& p, const QRectF& r, const QColor& ink) {
    drawPanes(p, r, ink, {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}});
}
void drawSplit4TopBig(QPainter& p, const QRectF& r, const QColor& ink) {
    drawPanes(p, r, ink, {{0, 0, 1, 0.6}, {0, 0.6, 1.0 / 3, 0.4}, {1.0 / 3, 0.6, 1.0 / 3, 0.4}, {2.0 / 3, 0.6, 1.0 / 3, 0.4}});
}
// Graph paper for the whiteboard's page backgrounds.
void drawPattern(QPainter& p, const QRectF& r, const QColor&) {
    p.fillRect(r, Qt::white);
    drawGrid(p, r, QColor(120, 160, 220), 5, 5);
}
// An output file without its thumbnail: a frame with a landscape or a play mark.
void drawFileFrame(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(inset(r, 0.08), 4, 4);
    p.setBrush(QColor(220, 220, 220));
}
void drawFilePicture(QPainter& p, const QRectF& r, const QColor&) {
    drawFileFrame(p, r);
    auto at = [&](double x, double y) { return QPointF(r.left() + r.width() * x, r.top() + r.height() * y); };
    const QPointF hill[] = {at(0.15, 0.85), at(0.4, 0.45), at(0.58, 0.66), at(0.7, 0.55), at(0.85, 0.85)};
    p.drawPolygon(hill, 5);
    p.drawEllipse(at(0.7, 0.28), r.width() * 0.07, r.width() * 0.07);
}
void drawFileVideo(QPainter& p, const QRectF& r, const QColor&) {
    drawFileFrame(p, r);
    auto at = [&](double x, double y) { return QPointF(r.left() + r.width() * x, r.top() + r.height() * y); };
    const QPointF play[] = {at(0.38, 0.28), at(0.38, 0.72), at(0.7, 0.5)};
    p.drawPolygon(play, 3);
}

// The base of the combined split-screen picture: one black pixel.
void drawBlack(QPainter& p, const QRectF& r, const QColor&) { p.fillRect(r, Qt::black); }

#define S(w, h) QSize(w, h)
// Tool-bar buttons are 40 points with 28-point images; bottom-bar buttons 44 with 32.
const QSize kTool = S(28, 28);
const QSize kBar = S(32, 32);
const QSize kSmall = S(22, 22);

const std::vector<ImageRow>& table() {
    static const std::vector<ImageRow> rows = {
        // Connection pictures: the left tool bar's link icon and the chooser.
        {"Link_USB", S(32, 32), {"drive-removable-media-usb", "drive-removable-media"}},
        {"Link_WiFi_AP", S(32, 32), {"network-wireless-hotspot", "network-wireless"}},
        {"Link_WiFi_STA", S(32, 32), {"network-wireless", "network-wireless-connected-100"}},
        {"Connection_USB", S(64, 64), {"drive-removable-media-usb", "drive-removable-media"}},
        {"Connection_WiFiAP", S(64, 64), {"network-wireless-hotspot", "network-wireless"}},
        {"Connection_WiFiSTA", S(64, 64), {"network-wireless", "network-wireless-connected-100"}},
        // Device search sheet and login.
        {"Signal_1_Hover", S(36, 32), {"network-wireless-signal-weak", "network-wireless-connected-25"}},
        {"Signal_2_Hover", S(36, 32), {"network-wireless-signal-ok", "network-wireless-connected-50"}},
        {"Signal_3_Hover", S(36, 32), {"network-wireless-signal-good", "network-wireless-connected-75"}},
        {"Signal_4_Hover", S(36, 32), {"network-wireless-signal-excellent", "network-wireless-connected-100"}},
        {"AP_Connected", S(32, 32), {"emblem-ok-symbolic", "emblem-checked", "checkmark", "object-select"}},
        {"AP_Security", S(32, 32), {"network-wireless-encrypted", "security-high", "object-locked"}},
        {"Password_Hide", S(22, 22), {"password-show-off", "view-hidden"}},
        {"Password_Show", S(22, 22), {"password-show-on", "view-visible"}},
        // Top bar: modes and settings.
        {"Mode_LiveView", kSmall, {"camera-video", "camera-web", "camera-photo"}},
        {"Mode_SplitScreen", kSmall, {"view-split-left-right", "view-grid"}},
        {"Mode_Whiteboard", kSmall, {"x-office-presentation", "view-presentation", "draw-brush"}},
        {"Settings", kSmall, {"configure", "preferences-system", "settings-configure"}},
        // Left tool bar.
        {"DeviceConnect", kTool, {"network-connect", "network-wired"}},
        {"DeviceDisconnect", kTool, {"network-disconnect", "network-offline"}},
        {"PIP", kTool, {}, drawPIP},
        {"Mask_Normal", kTool, {}, drawMask, Look::Normal},
        {"Mask_Hover", kTool, {}, drawMask, Look::Hover},
        {"Mask_Pressed", kTool, {}, drawMask, Look::Pressed},
        {"MaskTransparent_Normal", kTool, {}, drawMaskTransparent, Look::Normal},
        {"MaskTransparent_Hover", kTool, {}, drawMaskTransparent, Look::Hover},
        {"MaskTransparent_Pressed", kTool, {}, drawMaskTransparent, Look::Pressed},
        {"HighlightCircle_Normal", kTool, {}, drawSpotlightCircle, Look::Normal},
        {"HighlightCircle_Hover", kTool, {}, drawSpotlightCircle, Look::Hover},
        {"HighlightCircle_Pressed", kTool, {}, drawSpotlightCircle, Look::Pressed},
        {"Highlight_Normal", kTool, {}, drawSpotlightRect, Look::Normal},
        {"Highlight_Hover", kTool, {}, drawSpotlightRect, Look::Hover},
        {"Highlight_Pressed", kTool, {}, drawSpotlightRect, Look::Pressed},
        {"GridLines", kTool, {}, drawGrid3},
        {"GridLines_None", kTool, {}, drawGridNone},
        {"GridLines_Horizontal", kTool, {}, drawGridHorizontal},
        {"GridLines_Vertical", kTool, {}, drawGridVertical},
        {"GridLines_3x3", kTool, {}, drawGrid3},
        {"GridLines_4x4", kTool, {}, drawGrid4},
        {"GridLines_8x8", kTool, {}, drawGrid8},
        {"GridLines_16x16", kTool, {}, drawGrid16},
        {"GridLines_32x32", kTool, {}, drawGrid32},
        {"Select", kTool, {"edit-select", "edit-select-all"}},
        {"Move", kTool, {"transform-move", "edit-move"}},
        {"Shape", kTool, {}, drawShapes},
        {"Shape_Line", kTool, {}, drawLine},
        {"Shape_DottedLine", kTool, {}, drawDottedLine},
        {"Shape_SingleArrow", kTool, {}, drawSingleArrow},
        {"Shape_DoubleArrow", kTool, {}, drawDoubleArrow},
        {"Shape_Square", kTool, {}, drawSquare},
        {"Shape_SquareLine", kTool, {}, drawSquareLine},
        {"Shape_Round", kTool, {}, drawRound},
        {"Shape_RoundLine", kTool, {}, drawRoundLine},
        {"Shape_Triangle", kTool, {}, drawTriangle},
        {"Shape_TriangleLine", kTool, {}, drawTriangleLine},
        {"Pen", kTool, {"draw-freehand", "draw-brush"}},
        {"Pen_SmoothPen", kSmall, {"draw-freehand", "draw-brush"}},
        {"Pen_HighlighterPen", kSmall, {"draw-highlight", "format-text-color"}},
        {"Pen_DisappearInk", kSmall, {}, drawDisappearInk},
        {"Text", kTool, {"draw-text", "insert-text"}},
        {"Eraser", kTool, {"draw-eraser", "tool_eraser"}},
        {"EraserIcon24", S(24, 24), {"draw-eraser", "tool_eraser"}},
        {"LineOption", kTool, {"edit-line-width", "format-line-spacing-normal"}},
        {"ColorOption", kTool, {"format-stroke-color", "color-picker", "color-management"}},
        {"ClearAll", kTool, {"edit-clear-all", "edit-clear"}},
        {"ArrowUp", S(16, 16), {"go-up", "arrow-up"}},
        {"ArrowDown", S(16, 16), {"go-down", "arrow-down"}},
        {"ArrowLeft", S(16, 16), {"go-previous", "arrow-left"}},
        {"ArrowRight", S(16, 16), {"go-next", "arrow-right"}},
        // The mask box's controls over the picture.
        {"AdjMaskScale_Normal", S(30, 30), {}, drawAdjScale, Look::Normal},
        {"AdjMaskScale_Hover", S(30, 30), {}, drawAdjScale, Look::Hover},
        {"AdjMaskScale_Pressed", S(30, 30), {}, drawAdjScale, Look::Pressed},
        {"AdjBlack", kSmall, {}, drawAdjBlack},
        {"AdjTransparent", kSmall, {}, drawAdjTransparent},
        {"AdjCancel", kSmall, {"window-close", "edit-delete"}},
        // Camera toolbars and menus.
        {"Menu", S(24, 24), {"application-menu", "open-menu-symbolic", "view-more-symbolic"}},
        {"Device", kSmall, {"camera-video", "camera-web"}},
        {"Resolution", kSmall, {}, drawResolution},
        {"Brightness", kSmall, {"brightness-high", "weather-clear"}},
        {"Backlight", kSmall, {}, drawBacklight},
        {"Lamp", kSmall, {"flashlight-on", "help-hint"}},
        {"Focus", kSmall, {}, drawFocus},
        {"Rotate", kSmall, {"object-rotate-right", "transform-rotate"}},
        {"Zoom", kSmall, {"zoom", "zoom-in"}},
        {"ZoomIn", kSmall, {"zoom-in"}},
        {"ZoomOut", kSmall, {"zoom-out"}},
        {"Fit", kSmall, {"zoom-fit-best"}},
        {"OneByOne", kSmall, {"zoom-original"}},
        {"Freeze", kSmall, {"media-playback-pause"}},
        {"PIPPos_BottomLeft", kSmall, {}, drawPIPBottomLeft},
        {"PIPPos_UpperLeft", kSmall, {}, drawPIPUpperLeft},
        {"PIPPos_UpperRight", kSmall, {}, drawPIPUpperRight},
        {"PIPPos_BottomRight", kSmall, {}, drawPIPBottomRight},
        // Bottom bar, outputs and the output-file list.
        {"Snapshot", kBar, {"camera-photo"}},
        {"Record", kBar, {"media-record"}},
        {"StopRecord", kBar, {"media-playback-stop"}},
        {"StopMotion", kBar, {}, drawFilmStrip},
        {"StopMotionCapture", kBar, {"camera-photo"}},
        {"Export", kBar, {"document-export", "document-save-as"}},
        {"Exit", kSmall, {"window-close", "application-exit"}},
        {"Expand", kBar, {"go-up", "arrow-up"}},
        {"Cancel", S(16, 16), {"dialog-cancel", "window-close"}},
        {"Output", kSmall, {"document-open-folder", "folder-open"}},
        {"Open", kSmall, {"document-open", "folder-open"}},
        {"FilePicture", S(48, 48), {"image-x-generic"}, drawFilePicture},
        {"FileVideo", S(48, 48), {"video-x-generic"}, drawFileVideo},
        // Split screen.
        {"Close", S(16, 16), {"window-close", "dialog-close"}},
        {"OpenImage", kSmall, {"insert-image", "document-open"}},
        {"Refresh", kSmall, {"view-refresh"}},
        {"Shuffle", kSmall, {"media-playlist-shuffle"}},
        {"SplitMode_2Side", kTool, {}, drawSplit2Side},
        {"SplitMode_2Stack", kTool, {}, drawSplit2Stack},
        {"SplitMode_3Side", kTool, {}, drawSplit3Side},
        {"SplitMode_3LeftBig", kTool, {}, drawSplit3LeftBig},
        {"SplitMode_4Grid", kTool, {}, drawSplit4Grid},
        {"SplitMode_4TopBig", kTool, {}, drawSplit4TopBig},
        {"Black_1x1", S(1, 1), {}, drawBlack},
        // Whiteboard.
        {"AddPage", kTool, {"document-new", "list-add"}},
        {"DeletePage", kSmall, {"edit-delete", "list-remove"}},
        {"MoveUp", kSmall, {"go-up", "arrow-up"}},
        {"MoveDown", kSmall, {"go-down", "arrow-down"}},
        {"Save", kSmall, {"document-save"}},
        {"Screenshot", kTool, {"camera-photo"}},
        {"ScreenRecord", kTool, {"media-record"}},
        {"StopScreenRecord", kTool, {"media-playback-stop"}},
        {"Thickness", kTool, {"edit-line-width", "format-line-spacing-normal"}},
        {"Pattern", kTool, {}, drawPattern},
        {"WhiteboardPaint_Normal", kTool, {"x-office-presentation", "view-presentation"}, nullptr, Look::Normal},
        {"WhiteboardPaint_Hover", kTool, {"x-office-presentation", "view-presentation"}, nullptr, Look::Hover},
        {"WhiteboardPaint_Pressed", kTool, {"x-office-presentation", "view-presentation"}, nullptr, Look::Pressed},
        {"DesktopPaint_Normal", kTool, {"user-desktop", "video-display"}, nullptr, Look::Normal},
        {"DesktopPaint_Hover", kTool, {"user-desktop", "video-display"}, nullptr, Look::Hover},
        {"DesktopPaint_Pressed", kTool, {"user-desktop", "video-display"}, nullptr, Look::Pressed},
        {"WBDragImageRotate", S(20, 20), {"object-rotate-right", "transform-rotate"}},
    };
    return rows;
}
#undef S

const ImageRow* findRow(const QString& name) {
    static const QHash<QString, const ImageRow*> index = [] {
        QHash<QString, const ImageRow*> h;
        for (const ImageRow& r : table()) h.insert(QString::fromLatin1(r.name), &r);
        return h;
    }();
    return index.value(name, nullptr);
}

QIcon themeIconOf(const ImageRow& row) {
    installIconTheme();
    for (const char* n : row.theme) {
        const QString name = QString::fromLatin1(n);
        if (QIcon::hasThemeIcon(name)) {
            QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull()) return icon;
        }
    }
    return {};
}

QColor inkOf(Look look) {
    switch (look) {
    case Look::Hover: return kInkHover;
    case Look::Pressed: return kInkPressed;
    default: return kInkNormal;
    }
}

qreal pixelRatio() { return qApp ? qApp->devicePixelRatio() : 1.0; }

QPixmap render(const ImageRow& row) {
    const qreal dpr = pixelRatio();
    const QSize pixels = (QSizeF(row.size) * dpr).toSize().expandedTo(QSize(1, 1));
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(dpr);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(row.size));
    const QIcon icon = themeIconOf(row);
    if (!icon.isNull()) {
        // The icon at the largest size that fits, centred; the hover look is
        // lightened, the pressed look washed with the accent, details kept.
        const int side = std::min(row.size.width(), row.size.height());
        QPixmap pm = icon.pixmap(QSize(side, side), dpr);
        QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (row.look != Look::Normal) {
            QPainter tint(&img);
            tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QColor wash = row.look == Look::Hover ? QColor(Qt::white) : kInkPressed;
            wash.setAlphaF(row.look == Look::Hover ? 0.35f : 0.45f);
            tint.fillRect(img.rect(), wash);
        }
        const QSizeF shown = QSizeF(img.size()) / img.devicePixelRatio();
        const QRectF target(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
        p.drawImage(target, img);
    } else if (row.draw) {
        row.draw(p, area, inkOf(row.look));
    }
    p.end();
    return QPixmap::fromImage(canvas);
}

bool isBlank(const QImage& img) {
    const QImage a = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(line[x]) != 0) return false;
    }
    return true;
}

}  // namespace

QString fallbackIconThemeName() { return QString::fromLatin1(kFallbackTheme); }

void installIconTheme() {
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList paths = QIcon::themeSearchPaths();
        if (!paths.contains(QString::fromLatin1(kSystemIconFolder))) paths << QString::fromLatin1(kSystemIconFolder);
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(fallbackIconThemeName());
        // Without a desktop (Xvfb, offscreen) no theme is named: use ours.
        const QString current = QIcon::themeName();
        if (current.isEmpty() || current == QLatin1String("hicolor")) QIcon::setThemeName(fallbackIconThemeName());
    });
}

QPixmap namedImage(const QString& name) {
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(name); it != cache.constEnd()) return *it;
    const ImageRow* row = findRow(name);
    if (!row) return {};
    QPixmap pm = render(*row);
    // An image that came out empty is as good as missing.
    if (isBlank(pm.toImage())) pm = QPixmap();
    cache.insert(name, pm);
    return pm;
}

QSize namedImageSize(const QString& name) {
    const ImageRow* row = findRow(name);
    return row ? row->size : QSize();
}

bool hasNamedImage(const QString& name) { return findRow(name) != nullptr; }

QStringList namedImageNames() {
    QStringList out;
    for (const ImageRow& r : table()) out << QString::fromLatin1(r.name);
    return out;
}

bool isOwnDrawing(const QString& name) {
    const ImageRow* row = findRow(name);
    return row && themeIconOf(*row).isNull();
}

void setBarButtonImages(BarButton* button, const QString& name) {
    if (!button) return;
    QPixmap looks[4];
    if (hasNamedImage(name + "_Normal")) {
        looks[0] = namedImage(name + "_Normal");
        looks[1] = hasNamedImage(name + "_Hover") ? namedImage(name + "_Hover") : looks[0];
        looks[2] = hasNamedImage(name + "_Pressed") ? namedImage(name + "_Pressed") : looks[0];
        looks[3] = hasNamedImage(name + "_Selected") ? namedImage(name + "_Selected") : looks[2];
    } else {
        for (QPixmap& l : looks) l = namedImage(name);
    }
    button->setNormalImage(looks[0]);
    button->setHoverImage(looks[1]);
    button->setHighlightImage(looks[2]);
    button->setSelectedImage(looks[3]);
    button->setProperty("imageName", name);
    button->updateButtonApperaceWithState(button->buttonState());
}

void setNamedImage(QLabel* view, const QString& name) {
    if (!view) return;
    view->setProperty("imageName", name);
    view->setPixmap(namedImage(name));
}
