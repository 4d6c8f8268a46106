#include "media/SplitCompositor.h"

#include <algorithm>
#include <cmath>

#include "app/SplitScreenModes.h"

namespace SplitCompositor {

std::array<std::optional<Point>, 4> cellOffsets(int64_t mode, const std::array<Size, 4>& c) {
    const double W1 = c[0].width, W2 = c[1].width, W3 = c[2].width;
    const double H2 = c[1].height, H3 = c[2].height, H4 = c[3].height;
    switch (mode) {
        case SplitMode_2Side: return {Point{0, 0}, Point{W1, 0}, std::nullopt, std::nullopt};
        case SplitMode_2Stack: return {Point{0, H2}, Point{0, 0}, std::nullopt, std::nullopt};
        case SplitMode_3Side: return {Point{0, 0}, Point{W1, 0}, Point{W1 + W2, 0}, std::nullopt};
        case SplitMode_3LeftBig: return {Point{0, 0}, Point{W1, H3}, Point{W1, 0}, std::nullopt};
        case SplitMode_4Grid: return {Point{0, H3}, Point{W1, H4}, Point{0, 0}, Point{W3, 0}};
        case SplitMode_4TopBig: return {Point{0, H2}, Point{0, 0}, Point{W2, 0}, Point{W2 + W3, 0}};
        default: return {};
    }
}

cv::Rect visibleCut(cv::Size picture, bool oneToOne, Point scroll, Size clip) {
    const cv::Rect whole(0, 0, picture.width, picture.height);
    if (!oneToOne) return whole;
    const int x = int(std::floor(scroll.x));
    const int y = int(std::floor(picture.height - (scroll.y + clip.height)));
    const cv::Rect cut(x, y, int(clip.width), int(clip.height));
    return cut & whole;
}

Point placement(Point cell, Size clip, cv::Size visible, bool wholeNumbers) {
    if (wholeNumbers) {
        const int cw = int(clip.width), ch = int(clip.height);
        return {std::trunc(cell.x) + (cw - visible.width) / 2 + 2, std::trunc(cell.y) + (ch - visible.height) / 2 + 2};
    }
    return {cell.x + (clip.width - visible.width) * 0.5 + 2, cell.y + (clip.height - visible.height) * 0.5 + 2};
}

bool Picture::hasPane(int pane) const {
    return std::any_of(parts.begin(), parts.end(), [pane](const Part& p) { return p.pane == pane; });
}

cv::Mat matView(const QImage& image) {
    if (image.isNull() || image.depth() != 32) return {};
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

Picture describe(const Inputs& in) {
    Picture out;
    out.canvas = in.canvas;
    const int shown = panesShownBy(in.splitMode);
    std::array<Size, 4> cells;
    for (int i = 0; i < 4; ++i) cells[size_t(i)] = in.panes[size_t(i)].cell;
    const auto offsets = cellOffsets(in.splitMode, cells);
    for (int n = 1; n <= shown; ++n) {
        const PaneInput& p = in.panes[size_t(n - 1)];
        const int64_t kind = n == 1 ? Streaming : p.kind;
        if (kind == Empty || !offsets[size_t(n - 1)]) continue;
        const bool live = kind == Streaming;
        const cv::Mat& source = live ? p.live : p.image;
        // A pane without a picture yet adds nothing; the others are drawn.
        if (source.empty()) continue;
        const cv::Rect cut = visibleCut(source.size(), p.oneToOne, p.scroll, p.clip);
        if (cut.empty()) continue;
        Part part;
        part.pane = n;
        part.picture = source(cut);
        if (live) part.keep = p.liveKeep;
        part.opaque = live;
        part.origin = placement(*offsets[size_t(n - 1)], p.clip, cut.size(), n == 1 && in.wholeNumbersForPane1 && shown == 2);
        out.parts.push_back(std::move(part));
    }
    for (const QImage& layer : in.layers) {
        if (layer.isNull()) continue;
        out.layers.push_back(layer.format() == QImage::Format_ARGB32_Premultiplied
                                 ? layer
                                 : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return out;
}

namespace {

// Where a y-up rectangle lies in the frame's rows, kept to the canvas area
// (the canvas shares the frame's bottom-left corner).
struct Placed {
    cv::Rect inFrame;   // destination
    cv::Rect inSource;  // the matching source pixels
};

Placed place(const cv::Mat& frame, cv::Size canvas, int left, int bottom, cv::Size size) {
    const int top = frame.rows - (bottom + size.height);
    const cv::Rect canvasArea(0, frame.rows - std::min(canvas.height, frame.rows), std::min(canvas.width, frame.cols),
                              std::min(canvas.height, frame.rows));
    const cv::Rect dest = cv::Rect(left, top, size.width, size.height) & canvasArea;
    Placed p;
    p.inFrame = dest;
    p.inSource = cv::Rect(dest.x - left, dest.y - top, dest.width, dest.height);
    return p;
}

inline uint8_t mul255(int a, int b) { return uint8_t((a * b + 127) / 255); }

void blendStraight(const cv::Mat& src, cv::Mat dst) {
    for (int y = 0; y < src.rows; ++y) {
        const uint8_t* s = src.ptr<uint8_t>(y);
        uint8_t* d = dst.ptr<uint8_t>(y);
        for (int x = 0; x < src.cols; ++x, s += 4, d += 4) {
            const int a = s[3];
            if (a == 255) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            } else if (a) {
                for (int c = 0; c < 3; ++c) d[c] = uint8_t(mul255(s[c], a) + mul255(d[c], 255 - a));
                d[3] = uint8_t(a + mul255(d[3], 255 - a));
            }
        }
    }
}

// d = s + d * (255 - a) / 255, branch-free so that the compiler vectorises it.
void blendPremultiplied(const cv::Mat& src, cv::Mat dst) {
    for (int y = 0; y < src.rows; ++y) {
        const uint8_t* __restrict s = src.ptr<uint8_t>(y);
        uint8_t* __restrict d = dst.ptr<uint8_t>(y);
        const int n = src.cols * 4;
        for (int i = 0; i < n; ++i) {
            const uint16_t inv = uint16_t(255 - s[(i & ~3) + 3]);
            const uint16_t t = uint16_t(d[i] * inv + 128);
            d[i] = uint8_t(s[i] + ((t + (t >> 8)) >> 8));
        }
    }
}

// Black everywhere the opaque parts do not cover, so no pixel is written twice.
void fillUncovered(cv::Mat& frame, const std::vector<cv::Rect>& covered) {
    const cv::Vec4b black(0, 0, 0, 255);
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < frame.rows; ++y) {
        spans.clear();
        for (const cv::Rect& r : covered)
            if (y >= r.y && y < r.y + r.height) spans.emplace_back(r.x, r.x + r.width);
        std::sort(spans.begin(), spans.end());
        cv::Vec4b* row = frame.ptr<cv::Vec4b>(y);
        int x = 0;
        for (const auto& [from, to] : spans) {
            if (from > x) std::fill(row + x, row + from, black);
            x = std::max(x, to);
        }
        if (x < frame.cols) std::fill(row + x, row + frame.cols, black);
    }
}

}  // namespace

void compose(const Picture& picture, cv::Mat& frame) {
    if (frame.empty()) return;
    CV_Assert(frame.type() == CV_8UC4);
    std::vector<Placed> placed;
    std::vector<cv::Rect> covered;
    for (const Part& part : picture.parts) {
        const int left = int(std::floor(part.origin.x)), bottom = int(std::floor(part.origin.y));
        placed.push_back(place(frame, picture.canvas, left, bottom, part.picture.size()));
        if (part.opaque && !placed.back().inFrame.empty()) covered.push_back(placed.back().inFrame);
    }
    fillUncovered(frame, covered);
    for (size_t i = 0; i < picture.parts.size(); ++i) {
        const Placed& p = placed[i];
        if (p.inFrame.empty()) continue;
        const cv::Mat src = picture.parts[i].picture(p.inSource);
        if (picture.parts[i].opaque)
            src.copyTo(frame(p.inFrame));
        else
            blendStraight(src, frame(p.inFrame));
    }
    for (const QImage& layer : picture.layers) {
        const cv::Mat src = matView(layer);
        if (src.empty()) continue;
        const Placed p = place(frame, picture.canvas, 0, 0, src.size());
        if (!p.inFrame.empty()) blendPremultiplied(src(p.inSource), frame(p.inFrame));
    }
}

cv::Mat compose(const Picture& picture) {
    cv::Mat frame(std::max(picture.canvas.height, 0), std::max(picture.canvas.width, 0), CV_8UC4);
    compose(picture, frame);
    return frame;
}

}  // namespace SplitCompositor
