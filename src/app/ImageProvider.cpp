// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ImageProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "app/BarButton.h"
#include "app/ImageDrawings.h"
#include "app/WindowControllers.h"

namespace {

// This theme has two parts to play: it is searched after the desktop's own theme, and it becomes
// the current theme where the desktop names none. Only when neither theme yields an icon does
// render turn to the row's own drawing.
constexpr const char* kFallbackTheme = "breeze";
// Where Debian installs icon themes; kept on the search path even when a
// test points the XDG data folders elsewhere.
constexpr const char* kSystemIconFolder = "/usr/share/icons";

// The inks of our own drawings: the tool-bar buttons' title colours.
const QColor kInkNormal(0x61, 0x62, 0x66);
// Used for our own drawings only. A theme icon in the hover look is washed with white in render
// instead.
const QColor kInkHover(0x8A, 0x8B, 0x90);
// Serves twice: as the ink of our own pressed drawings, and as the colour washed over a theme icon
// in the pressed look.
const QColor kInkPressed(0x55, 0x74, 0xF2);

// The look belongs to the row and not to the button: an image with three looks has three rows,
// each under its own name.
enum class Look { Normal, Hover, Pressed };

using imagedraw::Draw;
using namespace imagedraw;

// One named image. render first tries the theme names and falls back on the drawing, so a row with
// an empty theme list is drawn by us on every desktop.
struct ImageRow {
    // The key that callers use, matched exactly. It has to be unique, because a second row of the
    // same name would replace the first in the index of findRow.
    const char* name;
    // In points. The pixel size comes from the scale at the time of rendering.
    QSize size;
    std::vector<const char*> theme;  // standard icon names, the first found wins
    Draw draw = nullptr;             // our own drawing where no theme icon is found
    // Picks the ink for our own drawing, or the wash laid over a theme icon.
    Look look = Look::Normal;
};


// Shorthand for the sizes here and in the table, undefined again right after it.
#define S(w, h) QSize(w, h)
// Tool-bar buttons are 40 points with 28-point images; bottom-bar buttons 44 with 32.
const QSize kTool = S(28, 28);
const QSize kBar = S(32, 32);
const QSize kSmall = S(22, 22);

// The rows are built on the first call and never change after that, which lets findRow hand out
// plain pointers into the vector. The order of the rows is also the order of namedImageNames.
const std::vector<ImageRow>& table() {
    static const std::vector<ImageRow> rows = {
        // Connection pictures: the left tool bar's link icon and the chooser.
        {"Link_USB", S(32, 32), {"drive-removable-media-usb", "drive-removable-media"}, drawUsb},
        {"Link_WiFi_AP", S(32, 32), {"network-wireless-hotspot", "network-wireless"}, drawWiFiAccessPoint},
        {"Link_WiFi_STA", S(32, 32), {"network-wireless", "network-wireless-connected-100"}, drawWiFi},
        {"Connection_USB", S(64, 64), {"drive-removable-media-usb", "drive-removable-media"}, drawUsb},
        {"Connection_WiFiAP", S(64, 64), {"network-wireless-hotspot", "network-wireless"}, drawWiFiAccessPoint},
        {"Connection_WiFiSTA", S(64, 64), {"network-wireless", "network-wireless-connected-100"}, drawWiFi},
        // Device search sheet and login.
        {"Signal_1_Hover", S(36, 32), {"network-wireless-signal-weak", "network-wireless-connected-25"}, drawSignal1},
        {"Signal_2_Hover", S(36, 32), {"network-wireless-signal-ok", "network-wireless-connected-50"}, drawSignal2},
        {"Signal_3_Hover", S(36, 32), {"network-wireless-signal-good", "network-wireless-connected-75"}, drawSignal3},
        {"Signal_4_Hover", S(36, 32), {"network-wireless-signal-excellent", "network-wireless-connected-100"}, drawSignal4},
        {"AP_Connected", S(32, 32), {"emblem-ok-symbolic", "emblem-checked", "checkmark", "object-select"}, drawCheck},
        {"AP_Security", S(32, 32), {"network-wireless-encrypted", "security-high", "object-locked"}, drawLock},
        {"Password_Hide", S(22, 22), {"password-show-off", "view-hidden"}, drawEyeCrossed},
        {"Password_Show", S(22, 22), {"password-show-on", "view-visible"}, drawEyeOpen},
        // Top bar: modes and settings.
        {"Mode_LiveView", kSmall, {"camera-video", "camera-web", "camera-photo"}, drawVideoCamera},
        {"Mode_SplitScreen", kSmall, {"view-split-left-right", "view-grid"}, drawSplit2Side},
        {"Mode_Whiteboard", kSmall, {"x-office-presentation", "view-presentation", "draw-brush"}, drawBoard},
        {"Settings", kSmall, {"configure", "preferences-system", "settings-configure"}, drawGear},
        // Left tool bar.
        {"DeviceConnect", kTool, {"network-connect", "network-wired"}, drawPlugJoined},
        {"DeviceDisconnect", kTool, {"network-disconnect", "network-offline"}, drawPlugApart},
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
        {"Select", kTool, {"edit-select", "edit-select-all"}, drawSelect},
        {"Move", kTool, {"transform-move", "edit-move"}, drawMove},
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
        {"Pen", kTool, {"draw-freehand", "draw-brush"}, drawPencil},
        {"Pen_SmoothPen", kSmall, {"draw-freehand", "draw-brush"}, drawPencil},
        {"Pen_HighlighterPen", kSmall, {"draw-highlight", "format-text-color"}, drawHighlighter},
        {"Pen_DisappearInk", kSmall, {}, drawDisappearInk},
        {"Text", kTool, {"draw-text", "insert-text"}, drawLetterT},
        {"Eraser", kTool, {"draw-eraser", "tool_eraser"}, drawEraser},
        {"EraserIcon24", S(24, 24), {"draw-eraser", "tool_eraser"}, drawEraser},
        {"LineOption", kTool, {"edit-line-width", "format-line-spacing-normal"}, drawLineWidths},
        {"ColorOption", kTool, {"format-stroke-color", "color-picker", "color-management"}, drawColours},
        {"ClearAll", kTool, {"edit-clear-all", "edit-clear"}, drawTrash},
        {"ArrowUp", S(16, 16), {"go-up", "arrow-up"}, drawArrowUp},
        {"ArrowDown", S(16, 16), {"go-down", "arrow-down"}, drawArrowDown},
        {"ArrowLeft", S(16, 16), {"go-previous", "arrow-left"}, drawArrowLeft},
        {"ArrowRight", S(16, 16), {"go-next", "arrow-right"}, drawArrowRight},
        // The mask box's controls over the picture.
        {"AdjMaskScale_Normal", S(30, 30), {}, drawAdjScale, Look::Normal},
        {"AdjMaskScale_Hover", S(30, 30), {}, drawAdjScale, Look::Hover},
        {"AdjMaskScale_Pressed", S(30, 30), {}, drawAdjScale, Look::Pressed},
        {"AdjBlack", kSmall, {}, drawAdjBlack},
        {"AdjTransparent", kSmall, {}, drawAdjTransparent},
        {"AdjCancel", kSmall, {"window-close", "edit-delete"}, drawCross},
        // Camera toolbars and menus.
        {"Menu", S(24, 24), {"application-menu", "open-menu-symbolic", "view-more-symbolic"}, drawMenuLines},
        {"Device", kSmall, {"camera-video", "camera-web"}, drawVideoCamera},
        {"Resolution", kSmall, {}, drawResolution},
        {"Brightness", kSmall, {"brightness-high", "weather-clear"}, drawSun},
        {"Backlight", kSmall, {}, drawBacklight},
        {"Lamp", kSmall, {"flashlight-on", "help-hint"}, drawBulb},
        {"Focus", kSmall, {}, drawFocus},
        {"Rotate", kSmall, {"object-rotate-right", "transform-rotate"}, drawRotateArrow},
        {"Zoom", kSmall, {"zoom", "zoom-in"}, drawMagnifier},
        {"ZoomIn", kSmall, {"zoom-in"}, drawZoomIn},
        {"ZoomOut", kSmall, {"zoom-out"}, drawZoomOut},
        {"Fit", kSmall, {"zoom-fit-best"}, drawFit},
        {"OneByOne", kSmall, {"zoom-original"}, drawOneToOne},
        {"Freeze", kSmall, {"media-playback-pause"}, drawPause},
        {"PIPPos_BottomLeft", kSmall, {}, drawPIPBottomLeft},
        {"PIPPos_UpperLeft", kSmall, {}, drawPIPUpperLeft},
        {"PIPPos_UpperRight", kSmall, {}, drawPIPUpperRight},
        {"PIPPos_BottomRight", kSmall, {}, drawPIPBottomRight},
        // Bottom bar, outputs and the output-file list.
        {"Snapshot", kBar, {"camera-photo"}, drawCamera},
        {"Record", kBar, {"media-record"}, drawRecordDot},
        {"StopRecord", kBar, {"media-playback-stop"}, drawStopSquare},
        {"StopMotion", kBar, {}, drawFilmStrip},
        {"StopMotionCapture", kBar, {"camera-photo"}, drawCamera},
        {"Export", kBar, {"document-export", "document-save-as"}, drawExportBox},
        {"Exit", kSmall, {"window-close", "application-exit"}, drawCross},
        {"Expand", kBar, {"go-up", "arrow-up"}, drawArrowUp},
        {"Cancel", S(16, 16), {"dialog-cancel", "window-close"}, drawCross},
        {"Output", kSmall, {"document-open-folder", "folder-open"}, drawFolder},
        {"Open", kSmall, {"document-open", "folder-open"}, drawFolder},
        {"FilePicture", S(48, 48), {"image-x-generic"}, drawFilePicture},
        {"FileVideo", S(48, 48), {"video-x-generic"}, drawFileVideo},
        // Split screen.
        {"Close", S(16, 16), {"window-close", "dialog-close"}, drawCross},
        {"OpenImage", kSmall, {"insert-image", "document-open"}, drawOpenImage},
        {"Refresh", kSmall, {"view-refresh"}, drawRefresh},
        {"Shuffle", kSmall, {"media-playlist-shuffle"}, drawShuffle},
        {"SplitMode_2Side", kTool, {}, drawSplit2Side},
        {"SplitMode_2Stack", kTool, {}, drawSplit2Stack},
        {"SplitMode_3Side", kTool, {}, drawSplit3Side},
        {"SplitMode_3LeftBig", kTool, {}, drawSplit3LeftBig},
        {"SplitMode_4Grid", kTool, {}, drawSplit4Grid},
        {"SplitMode_4TopBig", kTool, {}, drawSplit4TopBig},
        {"Black_1x1", S(1, 1), {}, drawBlack},
        // Whiteboard.
        {"AddPage", kTool, {"document-new", "list-add"}, drawAddPage},
        {"DeletePage", kSmall, {"edit-delete", "list-remove"}, drawTrash},
        {"MoveUp", kSmall, {"go-up", "arrow-up"}, drawArrowUp},
        {"MoveDown", kSmall, {"go-down", "arrow-down"}, drawArrowDown},
        {"Save", kSmall, {"document-save"}, drawFloppy},
        {"Screenshot", kTool, {"camera-photo"}, drawCamera},
        {"ScreenRecord", kTool, {"media-record"}, drawRecordDot},
        {"StopScreenRecord", kTool, {"media-playback-stop"}, drawStopSquare},
        {"Thickness", kTool, {"edit-line-width", "format-line-spacing-normal"}, drawLineWidths},
        {"Pattern", kTool, {}, drawPattern},
        {"WhiteboardPaint_Normal", kTool, {"x-office-presentation", "view-presentation"}, drawBoard, Look::Normal},
        {"WhiteboardPaint_Hover", kTool, {"x-office-presentation", "view-presentation"}, drawBoard, Look::Hover},
        {"WhiteboardPaint_Pressed", kTool, {"x-office-presentation", "view-presentation"}, drawBoard, Look::Pressed},
        {"DesktopPaint_Normal", kTool, {"user-desktop", "video-display"}, drawMonitor, Look::Normal},
        {"DesktopPaint_Hover", kTool, {"user-desktop", "video-display"}, drawMonitor, Look::Hover},
        {"DesktopPaint_Pressed", kTool, {"user-desktop", "video-display"}, drawMonitor, Look::Pressed},
        {"WBDragImageRotate", S(20, 20), {"object-rotate-right", "transform-rotate"}, drawRotateArrow},
    };
    return rows;
}
#undef S

// Returns null for a name that is not in the table, and the callers test for that. The pointer
// stays good for the life of the program because the table is static.
const ImageRow* findRow(const QString& name) {
    static const QHash<QString, const ImageRow*> index = [] {
        QHash<QString, const ImageRow*> h;
        for (const ImageRow& r : table()) h.insert(QString::fromLatin1(r.name), &r);
        return h;
    }();
    return index.value(name, nullptr);
}

// The sized folders of the current theme, then of the fallback one
// ("context/22" or "22x22/context"), listed once.
struct SizedFolder {
    // The full path of the folder that holds the files, so a file name can be appended directly.
    QString path;
    int size;
    // 0 for the current theme, 1 for the fallback theme. It outweighs any difference in size.
    int themeRank;
};
// The disk is walked once and the result kept, so the theme names and search paths must be settled
// before the first call. themeIconOf sees to this by calling installIconTheme first.
const std::vector<SizedFolder>& sizedThemeFolders() {
    static const std::vector<SizedFolder> folders = [] {
        std::vector<SizedFolder> out;
        // The position in this list becomes the themeRank of the folders found.
        const QStringList themes = {QIcon::themeName(), QIcon::fallbackThemeName()};
        for (int rank = 0; rank < themes.size(); ++rank) {
            // When the current theme is the fallback theme, the second round would list every
            // folder a second time.
            if (themes[rank].isEmpty() || (rank == 1 && themes[1] == themes[0])) continue;
            // A theme may be spread over several base folders. They are listed in search path
            // order, which later settles ties between folders of equal size.
            for (const QString& base : QIcon::themeSearchPaths()) {
                const QDir root(base + QLatin1Char('/') + themes[rank]);
                if (!root.exists()) continue;
                for (const QString& first : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    const QDir outer(root.filePath(first));
                    for (const QString& second : outer.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                        bool ok = false;
                        int size = second.toInt(&ok);
                        // Both layouts are read here. In "actions/22" the inner folder is the
                        // number. In "22x22/actions" the inner one is no number, so the part of
                        // the outer name before the first x gives 22. A pair like
                        // "scalable/actions" yields no number either way and is left out.
                        if (!ok) size = first.section(QLatin1Char('x'), 0, 0).toInt(&ok);
                        if (ok && size > 0) out.push_back({outer.filePath(second), size, rank});
                    }
                }
            }
        }
        return out;
    }();
    return folders;
}

// The theme's file of `name` drawn nearest to `side` points. A theme may draw
// one icon in another style at another size (monochrome at 22, coloured at
// 48): the choice by points keeps one look at every scale factor, where the
// theme's own lookup goes by pixels.
QString themeFileNearest(const QString& name, int side) {
    // The folders of a theme in the order of preference: nearest size, then the smaller, then as
    // listed. The first that holds the file is the choice; the fallback theme only where none does.
    const std::vector<SizedFolder>& folders = sizedThemeFolders();
    // Positions are sorted rather than the folders, since the list is shared and each call may ask
    // for another side.
    std::vector<size_t> order(folders.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort must be stable so that folders equal in rank and size stay in the order listed. For
    // a side of 28 and sizes 22, 24, 32 and 48 the distances are 6, 4, 4 and 20, so the order is
    // 24, 32, 22, 48: the tie goes to the smaller.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const SizedFolder &x = folders[a], &y = folders[b];
        if (x.themeRank != y.themeRank) return x.themeRank < y.themeRank;
        const int dx = std::abs(x.size - side), dy = std::abs(y.size - side);
        return dx != dy ? dx < dy : x.size < y.size;
    });
    for (const size_t i : order) {
        // Only SVG files count here. An icon that a theme has in another format can still come
        // from the toolkit's lookup in themeIconOf.
        const QString file = folders[i].path + QLatin1Char('/') + name + QLatin1String(".svg");
        if (QFileInfo::exists(file)) return file;
    }
    // Empty when no sized folder of either theme holds the file.
    return {};
}

// Tries the row's names in order and returns a null icon when none is found, which sends render to
// our own drawing. Each name is looked for in both themes before the next one, so the first name
// in the fallback theme beats the second name in the current theme.
QIcon themeIconOf(const ImageRow& row) {
    // Must come before the first search, because sizedThemeFolders keeps whatever theme names it
    // finds on its first run.
    installIconTheme();
    for (const char* n : row.theme) {
        const QString name = QString::fromLatin1(n);
        // A file of the theme's own folders is the icon; the toolkit's lookup
        // through the theme's index is asked only where none is found.
        const QString file = themeFileNearest(name, std::min(row.size.width(), row.size.height()));
        // The side searched for is the shorter one of the image, so a signal picture of 36 by 32
        // looks for an icon of 32.
        if (!file.isEmpty()) {
            // The looks of one image share its file: read once, its drawing at
            // a size kept by the icon for the next look. Kept to the end: the
            // icons' engine comes from a plug-in that may go first.
            static auto* byFile = new QHash<QString, QIcon>;
            auto it = byFile->constFind(file);
            if (it == byFile->constEnd()) it = byFile->insert(file, QIcon(file));
            // A file that gives a null icon moves the search on to the next name, without asking
            // the toolkit about this one.
            if (!it->isNull()) return *it;
        } else if (QIcon::hasThemeIcon(name)) {
            QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull()) return icon;
        }
    }
    return {};
}

// Concerns our own drawings only, as theme icons keep their colours and are washed in render.
QColor inkOf(Look look) {
    switch (look) {
    case Look::Hover: return kInkHover;
    case Look::Pressed: return kInkPressed;
    default: return kInkNormal;
    }
}

// Falls back to 1 while there is no application object to ask.
qreal pixelRatio() { return qApp ? qApp->devicePixelRatio() : 1.0; }

// Draws one row on a transparent canvas, from the theme icon or from our own drawing. With
// withTheme false the theme is not consulted at all. The default scale is worked out anew at each
// call, so a caller that passes none gets the application's present ratio.
QPixmap render(const ImageRow& row, bool withTheme = true, qreal dpr = pixelRatio()) {
    // Rounded to whole pixels: 28 points at 1.25 make 35. The lower bound keeps a tiny image
    // alive, since 1 point at 0.4 would round to 0 and leave no canvas to paint on.
    const QSize pixels = (QSizeF(row.size) * dpr).toSize().expandedTo(QSize(1, 1));
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory. Clearing it keeps the parts not drawn on transparent,
    // and isBlank depends on that.
    canvas.fill(Qt::transparent);
    // Set before the painter is opened, so that everything below is measured in points.
    canvas.setDevicePixelRatio(dpr);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(row.size));
    const QIcon icon = withTheme ? themeIconOf(row) : QIcon();
    if (!icon.isNull()) {
        // The icon at the largest size that fits, centred; the hover look is
        // lightened, the pressed look washed with the accent, details kept.
        const int side = std::min(row.size.width(), row.size.height());
        // The pixmap may come back smaller than asked for, so the target below is worked out from
        // its real size.
        QPixmap pm = icon.pixmap(QSize(side, side), dpr);
        QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (row.look != Look::Normal) {
            // This painter ends with the block, before img is itself drawn on the canvas.
            QPainter tint(&img);
            // SourceAtop keeps the alpha of the icon, so the wash colours only what the icon
            // covers and the surroundings stay transparent.
            tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QColor wash = row.look == Look::Hover ? QColor(Qt::white) : kInkPressed;
            // Part of the icon's own colour shows through. In the hover look an opaque channel of
            // 100 becomes 100 x 0.65 + 255 x 0.35, about 154.
            wash.setAlphaF(row.look == Look::Hover ? 0.35f : 0.45f);
            tint.fillRect(img.rect(), wash);
        }
        // Back from pixels to points: 64 pixels at a ratio of 2 are shown as 32.
        const QSizeF shown = QSizeF(img.size()) / img.devicePixelRatio();
        // In an area of 36 by 32 an icon of 32 by 32 starts at 2, 0, which leaves 2 points free on
        // either side.
        const QRectF target(area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
        p.drawImage(target, img);
    } else if (row.draw) {
        // Unlike a theme icon, our own drawing gets the whole area, also where it is not square.
        row.draw(p, area, inkOf(row.look));
    }
    // The painter has to let go of the canvas before it is turned into a pixmap.
    p.end();
    return QPixmap::fromImage(canvas);
}

// True when no pixel has any alpha. A null image has no rows to look at, so it counts as blank
// too.
bool isBlank(const QImage& img) {
    // Brings any format to 32 bits a pixel, which the cast to QRgb below relies on.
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

// May be called as often as wanted, as the work is done once. It has to run after the desktop's
// theme is known to the toolkit and before the first icon is looked up.
void installIconTheme() {
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList paths = QIcon::themeSearchPaths();
        // Added at the end, so folders already on the path keep precedence.
        if (!paths.contains(QString::fromLatin1(kSystemIconFolder))) paths << QString::fromLatin1(kSystemIconFolder);
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(fallbackIconThemeName());
        // Without a desktop (Xvfb, offscreen) no theme is named: use ours.
        const QString current = QIcon::themeName();
        // The current and the fallback theme are then one and the same, the case in which
        // sizedThemeFolders leaves out its second round.
        if (current.isEmpty() || current == QLatin1String("hicolor")) QIcon::setThemeName(fallbackIconThemeName());
    });
}

// Each image is rendered once and kept under its name, at the scale in force at the first request.
// For another scale use namedImageAtScale. An unknown name gives a null pixmap.
QPixmap namedImage(const QString& name) {
    static QHash<QString, QPixmap> cache;
    if (auto it = cache.constFind(name); it != cache.constEnd()) return *it;
    const ImageRow* row = findRow(name);
    if (!row) return {};
    QPixmap pm = render(*row);
    // An image that came out empty is as good as missing.
    if (isBlank(pm.toImage())) pm = QPixmap();
    // A blank result is stored as a null pixmap, so it is not rendered again at each request.
    cache.insert(name, pm);
    return pm;
}

// Skips the theme even where it has an icon. The result is rendered afresh at each call and does
// not touch the cache of namedImage.
QPixmap ownDrawingOf(const QString& name) {
    const ImageRow* row = findRow(name);
    if (!row || !row->draw) return {};
    return render(*row, false);
}

// Rendered anew at each call, because the cache of namedImage has no place for the scale. There is
// no check for blankness here, so an empty picture comes back transparent and not null.
QPixmap namedImageAtScale(const QString& name, qreal scale) {
    const ImageRow* row = findRow(name);
    return row ? render(*row, true, scale) : QPixmap();
}

// In points, whatever the scale. An unknown name gives an invalid size, not 0 by 0.
QSize namedImageSize(const QString& name) {
    const ImageRow* row = findRow(name);
    return row ? row->size : QSize();
}

// Says that the table knows the name, not that its picture will come out: namedImage can still
// return a null pixmap.
bool hasNamedImage(const QString& name) { return findRow(name) != nullptr; }

QStringList namedImageNames() {
    QStringList out;
    for (const ImageRow& r : table()) out << QString::fromLatin1(r.name);
    return out;
}

// Makes the same theme search as render, so the answer can differ between desktops. PIP names no
// theme icon and gives true everywhere, while Pen gives true only where neither of its names is
// found. An unknown name gives false.
bool isOwnDrawing(const QString& name) {
    const ImageRow* row = findRow(name);
    return row && themeIconOf(*row).isNull();
}

// Takes either a family of images or a single one. "Mask" has a row Mask_Normal, so its looks are
// fetched one by one; "Pen" has no Pen_Normal, so the one image serves all four states.
void setBarButtonImages(BarButton* button, const QString& name) {
    if (!button) return;
    // In the order normal, hover, pressed, selected.
    QPixmap looks[4];
    if (hasNamedImage(name + "_Normal")) {
        looks[0] = namedImage(name + "_Normal");
        looks[1] = hasNamedImage(name + "_Hover") ? namedImage(name + "_Hover") : looks[0];
        looks[2] = hasNamedImage(name + "_Pressed") ? namedImage(name + "_Pressed") : looks[0];
        // Needs looks[2] filled first. No row of the table ends in _Selected, so the selected
        // state takes the pressed image, or the normal one where there is no pressed row either.
        looks[3] = hasNamedImage(name + "_Selected") ? namedImage(name + "_Selected") : looks[2];
    } else {
        // A name the table does not know ends here as well and gives the button four null pixmaps.
        for (QPixmap& l : looks) l = namedImage(name);
    }
    button->setNormalImage(looks[0]);
    button->setHoverImage(looks[1]);
    button->setHighlightImage(looks[2]);
    button->setSelectedImage(looks[3]);
    button->setProperty("imageName", name);
    // Comes last, so that the button's present state is applied with all four new images in place.
    button->updateButtonApperaceWithState(button->buttonState());
}

// Puts off the search and rendering of setBarButtonImages. The button is handed the work as a
// callback, and once the first mode window has been painted it is told to make its images in any
// case.
void setBarButtonImagesWhenNeeded(BarButton* button, const QString& name) {
    if (!button) return;
    // Set at once, so the name can be read from the button before its images exist.
    // setBarButtonImages later sets the same value.
    button->setProperty("imageName", name);
    button->setImagesWhenNeeded([button, name] { setBarButtonImages(button, name); });
    // The button may be destroyed before the window is painted. QPointer then turns null and the
    // call is skipped, where a plain pointer would dangle.
    afterFirstModeWindowPainted([b = QPointer<BarButton>(button)] {
        if (b) b->makeImagesNow();
    });
}

// The label counterpart of setBarButtonImages, with a single picture and no delay. An unknown name
// leaves the label with a null pixmap, though the property still records what was asked for.
void setNamedImage(QLabel* view, const QString& name) {
    if (!view) return;
    view->setProperty("imageName", name);
    view->setPixmap(namedImage(name));
}
