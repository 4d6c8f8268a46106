// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SplitSnapshot.h"


#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "app/SplitScreenModes.h"
#include "av/ImageFile.h"
#include "platform/StringUtil.h"

namespace SplitSnapshot {

namespace {

// Panes 1 and 2 tell every step to the day log; panes 3 and 4 only the system-log lines.
struct Lines {
    const Log& log;
    int pane;
    void day(const QString& text) const {
        // Text for panes 3 and 4 stops here, so a day-log line meant for them has to call
        // log.dayLog directly, as generatePreview and renderPane each do once.
        if (pane <= 2 && log.dayLog) log.dayLog(text);
    }
    void sys(const QString& text) const {
        if (log.sysLog) log.sysLog(text);
    }
};

}  // namespace

// Dropping the fourth channel and adding it again sets every alpha to 255: a pixel (10, 20, 30, 0)
// comes back as (10, 20, 30, 255). A failed read gives an empty picture, which callers must test
// for.
cv::Mat readColour(const QString& path) {
    const cv::Mat picture = readImageFile(path);
    if (picture.empty()) return {};
    // Opaque, as the pane composes it.
    cv::Mat bgr, bgra;
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}

// Reads the pane's picture from the file and passes it through renderPane. The first log line goes
// out before the read and for every pane, so it is there even when the result is empty.
cv::Mat generatePreview(const QString& path, const PaneView& view, const Log& log) {
    const int n = view.pane;
    if (log.dayLog)
        log.dayLog(QString::asprintf("\n        Generate Preview, isStream(%d), isPreview1(%d), isPreview2(%d), "
                                     "isPreview3(%d), isPreview4(%d)",
                                     int(view.isStreaming), int(n == 1), int(n == 2), int(n == 3), int(n == 4)));
    const Lines l{log, n};
    if (n == 2) l.day("\n        Clear snapshot preview2...");
    const cv::Mat read = readColour(path);
    if (read.empty()) return {};
    l.day("\n        Read file from:" + path);
    return renderPane(read, view, log);
}

// Runs zoom, then rotation or flip, then the fit or the 1:1 cut, each stage taking its sizes from
// the one before. The stages may share pixels with the caller's picture, so none may write into
// its input. The result is empty when nothing can be shown or previewStatus is neither 0 nor 1.
cv::Mat renderPane(const cv::Mat& read, const PaneView& v, const Log& log) {
    if (read.empty()) return {};
    const Lines l{log, v.pane};
    const int n = v.pane;
    const int W = read.cols, H = read.rows;
    l.day(QString::asprintf("\n        Prev%d, nOriginal WxH: %dx%d, Zoom: %ld >", n, W, H, long(v.zoom)));
    l.sys(QString::asprintf("< Prev%d, nOriginal WxH: %dx%d, Zoom: %ld >", n, W, H, long(v.zoom)));

    // Zoom with its top-left crop (cameras only).
    l.day(QString::asprintf("\n        Prev%d, before Zoom...", n));
    cv::Mat zoomed = read;
    cv::Mat resized;
    // Zoom counts in tenths, so 11 means 1.1 times. Starting there keeps the scaled picture at
    // least as large as the source, which the cut below needs for offsets that are not negative.
    if (v.isStreaming && v.zoom >= 11) {
        const float s = float(v.zoom) / 10.0f;
        const int Ws = int(float(W) * s), Hs = int(float(H) * s);
        cv::resize(read, resized, cv::Size(Ws, Hs), 0, 0, cv::INTER_LINEAR);
        const int dW = Ws - W, dH = Hs - H;
        l.day(QString::asprintf("\n        Prev%d, nScale WxH: %dx%d", n, Ws, Hs));
        l.day(QString::asprintf("\n        Prev%d, nDiff W,H: %d, %d", n, dW, dH));
        l.sys(QString::asprintf("< Prev%d, nScale WxH: %dx%d >", n, Ws, Hs));
        l.sys(QString::asprintf("< Prev%d, nDiff W,H: %d, %d >", n, dW, dH));
        // Half the excess comes off each side, so the middle stays and the size is W x H again.
        // For 1920x1080 at zoom 15 the scaled picture is 2880x1620 and the cut starts at (480,
        // 270).
        zoomed = resized(cv::Rect(dW / 2, dH / 2, W, H));
    }
    l.day(QString::asprintf("\n        Prev%d, after Zoom WxH: %dx%d", n, zoomed.cols, zoomed.rows));

    // Rotation or flip (cameras only).
    l.day(QString::asprintf("\n        Prev%d, before Rotate...", n));
    // Into a picture of its own: the read picture is the caller's.
    cv::Mat rotated;
    if (!v.isStreaming) rotated = zoomed;
    if (v.isStreaming) {
        l.day(QString::asprintf("\n        Prev%d, Rotate:%d", n, int(v.rotate)));
        // The quarter turns, 1 and 3, swap width and height. 4 turns the picture upside down and 5
        // mirrors it left to right.
        switch (v.rotate) {
            case 1: cv::rotate(zoomed, rotated, cv::ROTATE_90_CLOCKWISE); break;
            case 2: cv::rotate(zoomed, rotated, cv::ROTATE_180); break;
            case 3: cv::rotate(zoomed, rotated, cv::ROTATE_90_COUNTERCLOCKWISE); break;
            case 4: cv::flip(zoomed, rotated, 0); break;
            case 5: cv::flip(zoomed, rotated, 1); break;
            default: rotated = zoomed; break;
        }
        l.day(QString::asprintf("\n        Prev%d, Rotate done.", n));
    }
    // Taken only now, because a quarter turn makes 1920x1080 into 1080x1920 and both branches
    // below work with the turned size.
    const int Wr = rotated.cols, Hr = rotated.rows;
    l.day(QString::asprintf("\n        Prev%d, after Rotate WxH: %dx%d", n, Wr, Hr));

    cv::Mat final;
    if (v.previewStatus == 0) {
        l.day(QString::asprintf("\n        Prev%d Fit", n));
        const float rW = float(v.clip.width) / float(Wr), rH = float(v.clip.height) / float(Hr);
        // The smaller ratio lets the whole picture fit: 1920x1080 in a 960x600 clip has ratios 0.5
        // and about 0.556, giving 960x540. A small picture is enlarged in the same way.
        const float r = rW < rH ? rW : rH;
        const int fw = int(float(Wr) * r), fh = int(float(Hr) * r);
        l.day(QString::asprintf("\n        Prev%d Fit, Ratio(%2.4f, %2.4f)", n, double(rW), double(rH)));
        const QString sizes = QString::asprintf("nScale WxH: %dx%d, ClipView WxH: %dx%d", fw, fh,
                                                int(v.sharedClip.width), int(v.sharedClip.height));
        l.day(QString::asprintf("\n        Prev%d Fit, ", n) + sizes);
        l.sys(QString::asprintf("< Prev%d Fit, ", n) + sizes + " >");
        // A fit of no size is not attempted.
        if (fw > 0 && fh > 0) cv::resize(rotated, final, cv::Size(fw, fh), 0, 0, cv::INTER_LINEAR);
        l.day(QString::asprintf("\n        Prev%d Fit, done.", n));
    } else if (v.previewStatus == 1) {
        l.day(QString::asprintf("\n        Prev%d 1:1", n));
        l.sys(QString::asprintf("< Prev%d 1:1 >", n));
        const double x = v.scroll.x, y = v.scroll.y;
        // The scroll origin counts from the bottom but rows count from the top. With Hr 1080, y
        // 100 and a clip height of 600, top is 380 and rows 380 to 979 are kept.
        const double top = Hr - y - v.clip.height;
        // sharedClip decides whether an axis is cut at all, while the pane's own clip sets how
        // much of it is kept.
        const bool wide = Wr >= v.sharedClip.width, high = Hr >= v.sharedClip.height;
        const char* kase = wide ? (high ? "I" : "II") : (high ? "III" : "IV");
        // An axis on which the picture is smaller than the clip keeps its full range unless a line
        // below narrows it.
        cv::Range rows = cv::Range::all(), cols = cv::Range::all();
        if (high) rows = cv::Range(int(top), int(top + v.clip.height));
        if (wide) cols = cv::Range(int(x), int(x + v.clip.width));
        else if (high) cols = cv::Range(int(x), int(x + Wr));
        // The cut stays inside the picture.
        auto keep = [](cv::Range r, int size) {
            if (r == cv::Range::all()) return cv::Range(0, size);
            // Clamping both ends turns a range wholly outside the picture into an empty one: 1100
            // to 1700 with size 1080 becomes 1080 to 1080, and no cut is made.
            return cv::Range(std::clamp(r.start, 0, size), std::clamp(r.end, 0, size));
        };
        rows = keep(rows, Hr);
        cols = keep(cols, Wr);
        const QString pos = QString::asprintf("ScrollPos%s: (%d,%d)", kase, int(x), int(y));
        l.day(QString::asprintf("\n        Prev%d 1:1, ", n) + pos);
        if (v.pane > 2 && !wide && !high && log.dayLog) log.dayLog(QString::asprintf("\n        Prev%d 1:1, ", n) + pos);
        l.sys(QString::asprintf("< Prev%d, ", n) + pos + " >");
        if (rows.size() > 0 && cols.size() > 0) final = rotated(rows, cols);
        l.day(QString::asprintf("\n        Prev%d 1:1, done.", n));
    }
    // A picture of its own, sharing nothing with the working pictures.
    return final.empty() ? cv::Mat() : final.clone();
}

cv::Mat background(int width, int height) {
    // Negative sizes count as zero and give an empty canvas, which copyInto and blendAnnotations
    // leave alone. The colour is in the order blue, green, red, alpha.
    return cv::Mat(std::max(height, 0), std::max(width, 0), CV_8UC4, cv::Scalar(52, 44, 51, 255));
}

// Each corner is a sum of neighbouring cell sizes, with no gap added: three panes side by side
// with widths 400 and 300 first put pane 3 at x 700. An unknown mode gives no corner for any pane.
std::array<std::optional<Point>, 4> cellOffsets(int64_t mode, const std::array<Size, 4>& c) {
    const double W1 = c[0].width, W2 = c[1].width, W3 = c[2].width;
    const double H1 = c[0].height, H2 = c[1].height;
    switch (mode) {
        case SplitMode_2Side: return {Point{0, 0}, Point{W1, 0}, std::nullopt, std::nullopt};
        case SplitMode_2Stack: return {Point{0, 0}, Point{0, H1}, std::nullopt, std::nullopt};
        case SplitMode_3Side: return {Point{0, 0}, Point{W1, 0}, Point{W1 + W2, 0}, std::nullopt};
        case SplitMode_3LeftBig: return {Point{0, 0}, Point{W1, 0}, Point{W1, H2}, std::nullopt};
        // Pane 4 is placed by pane 3's width and pane 2's height, so the two rows may divide at
        // different widths.
        case SplitMode_4Grid: return {Point{0, 0}, Point{W1, 0}, Point{0, H1}, Point{W3, H2}};
        case SplitMode_4TopBig: return {Point{0, 0}, Point{0, H1}, Point{W2, H1}, Point{W2 + W3, H1}};
        default: return {};
    }
}

cv::Point placement(Point cell, Size clip, cv::Size picture) {
    const int cw = int(clip.width), ch = int(clip.height);
    // Whole-number halving drops the odd pixel: a 640x360 picture in a 641x480 clip gets dx 2 and
    // dy 62. A picture larger than the clip gets a negative offset, such as -18 for 640 in 600.
    const int dx = (cw - picture.width) / 2 + 2, dy = (ch - picture.height) / 2 + 2;
    return {int(dx + cell.x), int(dy + cell.y)};
}

// Copies only the part that falls on the canvas, so a position may be negative or past the edge.
// Both pictures need the same pixel type, since the copy goes into a view of the canvas.
void copyInto(cv::Mat& canvas, const cv::Mat& picture, cv::Point at) {
    if (canvas.empty() || picture.empty()) return;
    const cv::Rect dest = cv::Rect(at, picture.size()) & cv::Rect(0, 0, canvas.cols, canvas.rows);
    if (dest.empty()) return;
    // The source start moves by what was cut off: at x -18 the copy begins at picture column 18
    // and canvas column 0.
    picture(cv::Rect(dest.x - at.x, dest.y - at.y, dest.width, dest.height)).copyTo(canvas(dest));
}

// Lays the annotation over the canvas with both top-left corners together, ignoring what sticks
// out of either. Its colours must not be premultiplied, because alpha is applied to them here.
void blendAnnotations(cv::Mat& canvas, const cv::Mat& anno) {
    if (canvas.empty() || anno.empty() || anno.type() != CV_8UC4) return;
    const int rows = std::min(canvas.rows, anno.rows), cols = std::min(canvas.cols, anno.cols);
    for (int i = 0; i < rows; ++i) {
        const cv::Vec4b* a = anno.ptr<cv::Vec4b>(i);
        cv::Vec4b* c = canvas.ptr<cv::Vec4b>(i);
        for (int j = 0; j < cols; ++j) {
            const int alpha = a[j][3];
            if (alpha == 0) continue;
            // Each share is rounded down by itself, so the sum cannot pass 255. Canvas 100 under
            // annotation 200 at alpha 128 gives 49 + 100 = 149.
            for (int k = 0; k < 3; ++k) c[j][k] = uint8_t(c[j][k] * (255 - alpha) / 255 + a[j][k] * alpha / 255);
            c[j][3] = uint8_t(alpha);
        }
    }
}

// Turns the two settings into encoder options and a log message. An unknown format gives nothing,
// while an unknown quality still gives an output with the encoder's default value.
std::optional<Output> outputFor(const QString& formatSetting, const QString& qualitySetting) {
    const long long quality = integerValue(qualitySetting);
    // Guards the table lookups below, which have three entries each.
    const bool known = quality >= 0 && quality <= 2;
    Output o;
    switch (integerValue(formatSetting)) {
        case 0: {
            static const int q[] = {50, 75, 95};
            o.encoding.format = PictureFormat::Jpeg;
            if (known) o.encoding.jpegQuality = q[quality];
            o.message = "\n    JPG Quality=" + qualitySetting + ", and write to file.";
            return o;
        }
        case 1:
            o.encoding.format = PictureFormat::Bmp;
            o.encoding.keepAlpha = true;
            o.message = "\n    BMP, and write to file.";
            return o;
        case 2: {
            // The numbers fall as quality rises because they are compression levels: PNG is
            // lossless, so the setting changes file size and effort, not the pixels.
            static const int q[] = {9, 5, 1};
            o.encoding.format = PictureFormat::Png;
            o.encoding.keepAlpha = true;
            if (known) o.encoding.pngCompression = q[quality];
            o.message = "\n    PNG Quality=" + qualitySetting + ", and write to file.";
            return o;
        }
        case 3: {
            static const int q[] = {5, 5, 1};
            o.encoding.format = PictureFormat::Tiff;
            o.encoding.keepAlpha = true;
            if (known) o.encoding.tiffCompression = q[quality];
            o.message = "\n    TIFF Quality=" + qualitySetting + ", and write to file.";
            return o;
        }
        default: return std::nullopt;
    }
}

}  // namespace SplitSnapshot
