// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SplitCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SPLIT_COMPOSITOR_AVX2 1
#endif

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

namespace {

QImage premultipliedForm(const QImage& layer) {
    return layer.format() == QImage::Format_ARGB32_Premultiplied
               ? layer
               : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How many pixels from `from` on are the same as the one at `from`.
int sameRun(const uint32_t* row, int from, int width) {
    const uint32_t p = row[from];
    int x = from + 1;
#if defined(__SSE2__)
    const __m128i pv = _mm_set1_epi32(int(p));
    for (; x + 4 <= width; x += 4) {
        const int m = _mm_movemask_epi8(
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), pv));
        if (m != 0xffff) return x + __builtin_ctz(unsigned(~m)) / 4 - from;
    }
#endif
    while (x < width && row[x] == p) ++x;
    return x - from;
}

// Runs of one pixel shorter than this stay in the run around them: a run
// costs more to start than a few pixels to blend.
constexpr int kShortestRun = 8;

}  // namespace

LayerRuns layerRuns(const QImage& premultiplied) {
    LayerRuns out;
    out.key = premultiplied.cacheKey();
    const cv::Mat m = matView(premultiplied);
    out.rowStart.reserve(size_t(m.rows) + 1);
    out.sameAsAbove.reserve(size_t(m.rows));
    for (int y = 0; y < m.rows; ++y) {
        out.rowStart.push_back(uint32_t(out.runs.size()));
        const uint32_t* row = m.ptr<uint32_t>(y);
        int mixedFrom = -1;
        bool mixedOpaque = true;
        auto endMixed = [&](int x) {
            if (mixedFrom < 0) return;
            out.runs.push_back({mixedFrom, x - mixedFrom, 0, mixedOpaque ? LayerRuns::Copy : LayerRuns::Blend});
            mixedFrom = -1;
            mixedOpaque = true;
        };
        for (int x = 0; x < m.cols;) {
            const uint32_t p = row[x];
            const int n = sameRun(row, x, m.cols);
            const int alpha = reinterpret_cast<const uint8_t*>(&p)[3];
            // A thin line between long runs (a grid's) is a run of its own too.
            const bool alone = mixedFrom < 0 && (x + n == m.cols || sameRun(row, x + n, m.cols) >= kShortestRun);
            if (n >= kShortestRun || alone) {
                endMixed(x);
                // Only a pixel of all zeroes leaves the frame as it is.
                if (p != 0)
                    out.runs.push_back({x, n, p, alpha == 255 ? LayerRuns::Fill : LayerRuns::OneColour});
            } else {
                if (mixedFrom < 0) mixedFrom = x;
                mixedOpaque = mixedOpaque && alpha == 255;
            }
            x += n;
        }
        endMixed(m.cols);
        const auto here = out.runs.begin() + out.rowStart.back();
        out.sameAsAbove.push_back(y && std::equal(here, out.runs.end(), out.runs.begin() + out.rowStart[size_t(y) - 1], here));
    }
    out.rowStart.push_back(uint32_t(out.runs.size()));
    return out;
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
    for (size_t i = 0; i < in.layers.size(); ++i) {
        const QImage& layer = in.layers[i];
        if (layer.isNull()) continue;
        if (in.layerCache) {
            LayerCache::Entry e = in.layerCache->take(i, layer);
            out.layers.push_back(std::move(e.premultiplied));
            out.layerRuns.push_back(std::move(e.runs));
        } else {
            out.layers.push_back(premultipliedForm(layer));
            out.layerRuns.push_back(nullptr);
        }
    }
    return out;
}

LayerCache::Entry LayerCache::take(size_t place, const QImage& layer) {
    std::lock_guard l(lock_);
    Slot& slot = slots_.at(place);
    if (slot.key != layer.cacheKey() || slot.entry.premultiplied.isNull()) {
        slot.key = layer.cacheKey();
        slot.entry = {premultipliedForm(layer), nullptr};
    } else if (!slot.entry.runs) {
        slot.entry.runs = std::make_shared<const LayerRuns>(layerRuns(slot.entry.premultiplied));
    }
    return slot.entry;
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

void blendStraightRow(const uint8_t* s, uint8_t* d, int pixels) {
    for (int x = 0; x < pixels; ++x, s += 4, d += 4) {
        const int a = s[3];
        if (a == 255) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        } else if (a) {
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(mul255(s[c], a) + mul255(d[c], 255 - a));
            d[3] = uint8_t(a + mul255(d[3], 255 - a));
        }
    }
}

#if defined(__SSE2__)
// v * inverse / 255 rounded in each 16-bit lane: with t = v * inverse + 128,
// (t + (t >> 8)) >> 8, which is (t * 257) >> 16 for every t below 65536.
inline __m128i scaled(__m128i v, __m128i inverse) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, inverse), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}
#endif

inline uint8_t scaledByte(uint8_t v, uint16_t inverse) {
    const uint16_t t = uint16_t(v * inverse + 128);
    return uint8_t((t + (t >> 8)) >> 8);
}

// d = s + d * (255 - a) / 255 rounded, the sum kept to a byte, four pixels at
// a time. A layer is mostly clear or mostly one covering colour: clear
// pixels leave d as it is and opaque ones replace it, as the sum does.
void blendPremultipliedRow(const uint8_t* __restrict s, uint8_t* __restrict d, int pixels) {
    const int n = pixels * 4;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(char(0xff));
    const __m128i full = _mm_set1_epi16(255);
    for (; i + 16 <= n; i += 16) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(sv, zero)) == 0xffff) continue;
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(sv, ones)) & 0x8888) == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), sv);
            continue;
        }
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // Each pixel's alpha in all four of its 16-bit lanes.
        const __m128i a32 = _mm_srli_epi32(sv, 24);
        const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
        const __m128i invLo = _mm_sub_epi16(full, _mm_unpacklo_epi32(a16, a16));
        const __m128i invHi = _mm_sub_epi16(full, _mm_unpackhi_epi32(a16, a16));
        const __m128i lo = scaled(_mm_unpacklo_epi8(dv, zero), invLo);
        const __m128i hi = scaled(_mm_unpackhi_epi8(dv, zero), invHi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(sv, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < n; ++i) d[i] = uint8_t(s[i] + scaledByte(d[i], uint16_t(255 - s[(i & ~3) + 3])));
}

// The same sum for runs of see-through colours laid one over another, from
// `from` into `to` (which may be the same pixels): the layers are not read,
// and the pixels are read and written once for all of them.
template <int Count>
void blendColoursRowOf(const uint32_t* colours, const uint8_t* from, uint8_t* to, int pixels) {
    const int n = pixels * 4;
    int i = 0;
#if defined(__SSE2__)
    __m128i colour[Count], inverse[Count];
    for (int k = 0; k < Count; ++k) {
        colour[k] = _mm_unpacklo_epi8(_mm_set1_epi32(int(colours[k])), _mm_setzero_si128());
        inverse[k] = _mm_set1_epi16(short(255 - (colours[k] >> 24)));
    }
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xff);
    auto four = [&](__m128i v) {
        __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        for (int k = 0; k < Count; ++k) {
            // The sum is kept to a byte as a byte addition keeps it.
            lo = _mm_and_si128(_mm_add_epi16(scaled(lo, inverse[k]), colour[k]), low);
            hi = _mm_and_si128(_mm_add_epi16(scaled(hi, inverse[k]), colour[k]), low);
        }
        return _mm_packus_epi16(lo, hi);
    };
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i))));
    // The last one to three pixels (thin lines are two wide) in one step too.
    const int rest = (n - i) / 4;
    if (rest) {
        const uint8_t* f = from + i;
        uint8_t* t = to + i;
        __m128i v = rest >= 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)) : zero;
        if (rest != 2) {
            uint32_t last;
            std::memcpy(&last, f + (rest - 1) * 4, 4);
            v = rest == 3 ? _mm_unpacklo_epi64(v, _mm_cvtsi32_si128(int(last))) : _mm_cvtsi32_si128(int(last));
        }
        const __m128i out = four(v);
        if (rest >= 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(t), out);
        if (rest != 2) {
            const uint32_t last = uint32_t(_mm_cvtsi128_si32(rest == 3 ? _mm_srli_si128(out, 8) : out));
            std::memcpy(t + (rest - 1) * 4, &last, 4);
        }
    }
#else
    for (; i < n; ++i) {
        uint8_t v = from[i];
        for (int k = 0; k < Count; ++k) {
            const uint8_t* c = reinterpret_cast<const uint8_t*>(&colours[k]);
            v = uint8_t(c[i & 3] + scaledByte(v, uint16_t(255 - c[3])));
        }
        to[i] = v;
    }
#endif
}

#if defined(SPLIT_COMPOSITOR_AVX2)
__attribute__((target("avx2"))) inline __m256i scaled8(__m256i v, __m256i inverse) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v, inverse), _mm256_set1_epi16(128)),
                              _mm256_set1_epi16(257));
}

// Eight pixels under Count see-through colours (widened as below).
template <int Count>
__attribute__((target("avx2"), always_inline)) inline void blendEight(const __m256i* colour, const __m256i* inverse,
                                                                      __m256i top, const uint8_t* from, uint8_t* to) {
    const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi16(0xff);
    // Unpacking and packing both work within each 128-bit half, so the order holds.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    __m256i lo = _mm256_unpacklo_epi8(v, zero), hi = _mm256_unpackhi_epi8(v, zero);
    for (int k = 0; k + 1 < Count; ++k) {
        lo = _mm256_and_si256(_mm256_add_epi16(scaled8(lo, inverse[k]), colour[k]), low);
        hi = _mm256_and_si256(_mm256_add_epi16(scaled8(hi, inverse[k]), colour[k]), low);
    }
    // The last colour is added to the bytes, as a byte addition keeps the sum.
    const __m256i sum =
        _mm256_add_epi8(_mm256_packus_epi16(scaled8(lo, inverse[Count - 1]), scaled8(hi, inverse[Count - 1])), top);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), sum);
}

// Eight pixels at a time where the processor has the wider steps: the same sums.
template <int Count>
__attribute__((target("avx2"))) void blendColoursRowWide(const uint32_t* colours, const uint8_t* from, uint8_t* to,
                                                         int pixels) {
    __m256i colour[Count], inverse[Count];
    for (int k = 0; k < Count; ++k) {
        colour[k] = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(colours[k])), _mm256_setzero_si256());
        inverse[k] = _mm256_set1_epi16(short(255 - (colours[k] >> 24)));
    }
    const __m256i top = _mm256_set1_epi32(int(colours[Count - 1]));
    int x = 0;
    for (; x + 8 <= pixels; x += 8) blendEight<Count>(colour, inverse, top, from + size_t(x) * 4, to + size_t(x) * 4);
    if (x == pixels) return;
    // The last pixels in one more step over the eight that end the piece, read
    // again from where they come from; in place they would be laid twice.
    if (from != to && pixels >= 8)
        blendEight<Count>(colour, inverse, top, from + size_t(pixels - 8) * 4, to + size_t(pixels - 8) * 4);
    else
        blendColoursRowOf<Count>(colours, from + size_t(x) * 4, to + size_t(x) * 4, pixels - x);
}

// A plain copy of pixels: glibc's copy is slow on some processors when the
// destination does not start on a cache line, as a pane two pixels in does.
__attribute__((target("avx2"))) void copyPixelsWide(const uint8_t* from, uint8_t* to, int pixels) {
    int x = 0;
    for (; x + 8 <= pixels; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + size_t(x) * 4),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + size_t(x) * 4)));
    if (x < pixels) std::memcpy(to + size_t(x) * 4, from + size_t(x) * 4, size_t(pixels - x) * 4);
}

bool wide() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

void copyPixels(const uint8_t* from, uint8_t* to, int pixels) {
#if defined(SPLIT_COMPOSITOR_AVX2)
    if (wide()) return copyPixelsWide(from, to, pixels);
#endif
    std::memcpy(to, from, size_t(pixels) * 4);
}

using ColourBlend = void (*)(const uint32_t* colours, const uint8_t* from, uint8_t* to, int pixels);

// The blend of `count` (1 to 4) see-through colours over a piece of that many pixels.
ColourBlend colourBlend(int count, int pixels) {
#if defined(SPLIT_COMPOSITOR_AVX2)
    if (pixels >= 8 && wide()) {
        switch (count) {
        case 1: return blendColoursRowWide<1>;
        case 2: return blendColoursRowWide<2>;
        }
    }
#endif
    switch (count) {
    case 1: return blendColoursRowOf<1>;
    case 2: return blendColoursRowOf<2>;
    case 3: return blendColoursRowOf<3>;
    default: return blendColoursRowOf<4>;
    }
}

void blendColoursRow(const uint32_t* colours, int count, const uint8_t* from, uint8_t* to, int pixels) {
    if (count > 0) colourBlend(count, pixels)(colours, from, to, pixels);
}

// Black on one row wherever the opaque parts do not cover it, so no pixel is written twice.
void fillUncoveredRow(cv::Vec4b* row, int cols, int y, const std::vector<cv::Rect>& covered,
                      std::vector<std::pair<int, int>>& spans) {
    const cv::Vec4b black(0, 0, 0, 255);
    spans.clear();
    for (const cv::Rect& r : covered)
        if (y >= r.y && y < r.y + r.height) spans.emplace_back(r.x, r.x + r.width);
    std::sort(spans.begin(), spans.end());
    int x = 0;
    for (const auto& [from, to] : spans) {
        if (from > x) std::fill(row + x, row + from, black);
        x = std::max(x, to);
    }
    if (x < cols) std::fill(row + x, row + cols, black);
}

// One picture drawn into the frame: where, and how.
struct Drawn {
    cv::Mat src;      // the source pixels that land inside the frame
    cv::Rect inFrame;
    enum Kind { Copy, Straight, Premultiplied } kind = Copy;
    const LayerRuns* runs = nullptr;  // a layer's runs, if it has them
    cv::Point inSource;                // where src starts in the layer
};

// Where the pixels under the layers come from along a row: a part's row, the
// black row, or the frame row itself once a see-through part is laid into it.
struct Base {
    int x0, x1;
    int part;  // an index into the parts drawn, kBlack, or kFrame
};
constexpr int kBlack = -1, kFrame = -2;

// One layer along a row while the row's pieces are laid: its runs in frame columns.
struct LayerOnRow {
    const LayerRuns::Run* run;
    const LayerRuns::Run* end;
    LayerRuns::Run whole;  // a layer without runs: one run to blend pixel by pixel
    int offset;            // frame column of layer column 0
    int x0, x1;            // the frame columns the layer covers
    const uint8_t* pixels; // the layer's pixel of frame column x0
};

// A row's plan: its pieces, each with its columns, its base and its layers'
// kinds in order, made once for rows that have the same bases and runs.
struct PlannedStep {
    LayerRuns::Kind kind;
    uint32_t colour;
    uint32_t layer;  // an index into the row's layers
};
struct Piece {
    int x, n;
    uint32_t base;         // an index into the row's bases
    uint32_t first, count; // its steps in the plan's steps
    // The usual pieces: a pane alone, or under one or two see-through
    // colours (a mask; a grid's line under it).
    enum Way : uint8_t { Copy, Colours, Layers } way = Layers;
    uint32_t colours[2] = {};
    ColourBlend blend = nullptr;  // for Colours
};

struct Step {
    LayerRuns::Kind kind;
    uint32_t colour;
    const uint8_t* pixels;  // the layer's pixel at the piece's first column
};

// One piece of a row where the base and every layer's kind stay the same:
// the pixels under the layers are read once and the piece written once
// unless a layer's own pixels must be read. (A piece of a pane alone or
// under one or two see-through colours goes straight to its copy or blend.)
void layPiece(const uint8_t* from, uint8_t* to, int n, const Step* steps, int count) {
    // From the last layer that covers the piece whole on, what lies under it does not matter.
    int first = 0;
    uint32_t constant = 0;
    bool isConstant = false;
    for (int k = 0; k < count; ++k)
        if (steps[k].kind == LayerRuns::Fill || steps[k].kind == LayerRuns::Copy) first = k;
    if (count && steps[first].kind == LayerRuns::Fill) {
        isConstant = true;
        constant = steps[first].colour;
        ++first;
    } else if (count && steps[first].kind == LayerRuns::Copy) {
        from = steps[first].pixels;
        ++first;
    }
    uint32_t colours[4];
    int k = first;
    for (; k < count && k - first < 4 && steps[k].kind == LayerRuns::OneColour; ++k) colours[k - first] = steps[k].colour;
    const int ones = k - first;
    if (isConstant) {
        blendColoursRow(colours, ones, reinterpret_cast<const uint8_t*>(&constant), reinterpret_cast<uint8_t*>(&constant), 1);
        std::fill_n(reinterpret_cast<uint32_t*>(to), n, constant);
    } else if (ones) {
        blendColoursRow(colours, ones, from, to, n);
    } else if (from != to) {
        copyPixels(from, to, n);
    }
    // The rest (none covers the piece whole), in place.
    for (; k < count; ++k) {
        if (steps[k].kind == LayerRuns::OneColour) blendColoursRow(&steps[k].colour, 1, to, to, n);
        else blendPremultipliedRow(steps[k].pixels, to, n);
    }
}

}  // namespace

void compose(const Picture& picture, cv::Mat& frame) {
    if (frame.empty()) return;
    CV_Assert(frame.type() == CV_8UC4);
    std::vector<Drawn> drawn, layers;
    std::vector<cv::Rect> covered;
    for (const Part& part : picture.parts) {
        // Rows are copied as 4-byte pixels: a part of another type would be read past its end.
        if (part.picture.type() != CV_8UC4) continue;
        const int left = int(std::floor(part.origin.x)), bottom = int(std::floor(part.origin.y));
        const Placed p = place(frame, picture.canvas, left, bottom, part.picture.size());
        if (p.inFrame.empty()) continue;
        drawn.push_back({part.picture(p.inSource), p.inFrame, part.opaque ? Drawn::Copy : Drawn::Straight, nullptr, {}});
        if (part.opaque) covered.push_back(p.inFrame);
    }
    for (size_t i = 0; i < picture.layers.size(); ++i) {
        const QImage& layer = picture.layers[i];
        const cv::Mat src = matView(layer);
        if (src.empty()) continue;
        const Placed p = place(frame, picture.canvas, 0, 0, src.size());
        if (p.inFrame.empty()) continue;
        const LayerRuns* runs = i < picture.layerRuns.size() ? picture.layerRuns[i].get() : nullptr;
        if (runs && (runs->key != layer.cacheKey() || runs->rowStart.size() != size_t(src.rows) + 1 ||
                     runs->sameAsAbove.size() != size_t(src.rows)))
            runs = nullptr;
        layers.push_back({src(p.inSource), p.inFrame, Drawn::Premultiplied, runs, p.inSource.tl()});
    }
    const std::vector<uint32_t> blackRow(size_t(frame.cols), 0xff000000u);
    std::vector<std::pair<int, int>> spans;
    std::vector<Base> bases, nextBases;
    std::vector<LayerOnRow> onRow;
    onRow.reserve(layers.size());
    std::vector<Step> steps(layers.size());
    uint64_t basesFor = ~uint64_t(0);  // which parts lie on the row the bases were made for
    // The pieces of the row before, kept while the next row has the same bases and runs.
    std::vector<Piece> pieces;
    std::vector<PlannedStep> planned;
    bool planKept = false;
    uint64_t layersOnPlan = 0;
    // Row by row: a row's pixels are read from the panes (or black) and
    // written once with every layer over them, piece by piece along the
    // layers' runs; a see-through pane is laid into the row first.
    for (int y = 0; y < frame.rows; ++y) {
        uint8_t* row = frame.ptr<uint8_t>(y);
        uint64_t on = 0;
        bool straight = false;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (y >= drawn[i].inFrame.y && y < drawn[i].inFrame.y + drawn[i].inFrame.height) {
                on |= uint64_t(1) << (i % 64);
                straight = straight || drawn[i].kind == Drawn::Straight;
            }
        if (straight) {
            fillUncoveredRow(reinterpret_cast<cv::Vec4b*>(row), frame.cols, y, covered, spans);
            for (const Drawn& d : drawn) {
                if (y < d.inFrame.y || y >= d.inFrame.y + d.inFrame.height) continue;
                const uint8_t* s = d.src.ptr<uint8_t>(y - d.inFrame.y);
                uint8_t* out = row + size_t(d.inFrame.x) * 4;
                if (d.kind == Drawn::Copy) copyPixels(s, out, d.inFrame.width);
                else blendStraightRow(s, out, d.inFrame.width);
            }
            bases.assign(1, {0, frame.cols, kFrame});
            basesFor = ~uint64_t(0);
            planKept = false;
        } else if (on != basesFor || drawn.size() > 64) {
            // Black, then each opaque part over what lies before it.
            bases.assign(1, {0, frame.cols, kBlack});
            for (size_t i = 0; i < drawn.size(); ++i) {
                const Drawn& d = drawn[i];
                if (y < d.inFrame.y || y >= d.inFrame.y + d.inFrame.height) continue;
                const int a = d.inFrame.x, b = d.inFrame.x + d.inFrame.width;
                nextBases.clear();
                for (const Base& e : bases) {
                    if (e.x0 < a) nextBases.push_back({e.x0, std::min(e.x1, a), e.part});
                    if (e.x1 > b) nextBases.push_back({std::max(e.x0, b), e.x1, e.part});
                }
                nextBases.push_back({a, b, int(i)});
                std::sort(nextBases.begin(), nextBases.end(), [](const Base& l, const Base& r) { return l.x0 < r.x0; });
                bases.swap(nextBases);
            }
            basesFor = on;
            planKept = false;
        }
        auto baseAt = [&](const Base& e, int x) -> const uint8_t* {
            if (e.part == kFrame) return row + size_t(x) * 4;
            if (e.part == kBlack) return reinterpret_cast<const uint8_t*>(blackRow.data() + x);
            const Drawn& d = drawn[size_t(e.part)];
            return d.src.ptr<uint8_t>(y - d.inFrame.y) + size_t(x - d.inFrame.x) * 4;
        };
        // Reserved for every layer, so that a layer's `whole` run stays where its pointers say.
        onRow.clear();
        uint64_t layersOn = 0;
        bool sameRuns = layers.size() <= 64;
        for (size_t i = 0; i < layers.size(); ++i) {
            const Drawn& d = layers[i];
            if (y < d.inFrame.y || y >= d.inFrame.y + d.inFrame.height) continue;
            layersOn |= uint64_t(1) << (i % 64);
            LayerOnRow& l = onRow.emplace_back();
            l.offset = d.inFrame.x - d.inSource.x;
            l.x0 = d.inFrame.x;
            l.x1 = d.inFrame.x + d.inFrame.width;
            l.pixels = d.src.ptr<uint8_t>(y - d.inFrame.y);
            if (d.runs) {
                const int layerRow = y - d.inFrame.y + d.inSource.y;
                l.run = d.runs->runs.data() + d.runs->rowStart[size_t(layerRow)];
                l.end = d.runs->runs.data() + d.runs->rowStart[size_t(layerRow) + 1];
                sameRuns = sameRuns && d.runs->sameAsAbove[size_t(layerRow)];
            } else {
                l.whole = {d.inSource.x, d.inFrame.width, 0, LayerRuns::Blend};
                l.run = &l.whole;
                l.end = &l.whole + 1;
            }
        }
        // The row above's pieces serve when its bases, its layers and their runs are this row's.
        if (!planKept || layersOn != layersOnPlan || !sameRuns) {
            pieces.clear();
            planned.clear();
            size_t b = 0;
            for (int x = 0; x < frame.cols;) {
                while (bases[b].x1 <= x) ++b;
                int next = bases[b].x1;
                const uint32_t first = uint32_t(planned.size());
                for (size_t li = 0; li < onRow.size(); ++li) {
                    LayerOnRow& l = onRow[li];
                    if (x < l.x0) {
                        next = std::min(next, l.x0);
                        continue;
                    }
                    if (x >= l.x1) continue;
                    next = std::min(next, l.x1);
                    const int lx = x - l.offset;
                    while (l.run != l.end && l.run->x + l.run->width <= lx) ++l.run;
                    if (l.run == l.end) continue;
                    if (l.run->x > lx) {
                        next = std::min(next, l.run->x + l.offset);
                        continue;
                    }
                    next = std::min(next, l.run->x + l.run->width + l.offset);
                    planned.push_back({l.run->kind, l.run->colour, uint32_t(li)});
                }
                Piece& piece = pieces.emplace_back();
                piece.x = x;
                piece.n = next - x;
                piece.base = uint32_t(b);
                piece.first = first;
                piece.count = uint32_t(planned.size()) - first;
                const PlannedStep* s = planned.data() + first;
                if (piece.count == 0) {
                    piece.way = Piece::Copy;
                } else if (piece.count <= 2 && s[0].kind == LayerRuns::OneColour &&
                           s[piece.count - 1].kind == LayerRuns::OneColour) {
                    piece.way = Piece::Colours;
                    piece.colours[0] = s[0].colour;
                    piece.colours[1] = s[piece.count - 1].colour;
                    piece.blend = colourBlend(int(piece.count), piece.n);
                }
                x = next;
            }
            planKept = true;
            layersOnPlan = layersOn;
        }
        for (const Piece& p : pieces) {
            const uint8_t* from = baseAt(bases[p.base], p.x);
            uint8_t* to = row + size_t(p.x) * 4;
            if (p.way == Piece::Copy) {
                if (from != to) copyPixels(from, to, p.n);
                continue;
            }
            if (p.way == Piece::Colours) {
                p.blend(p.colours, from, to, p.n);
                continue;
            }
            for (uint32_t k = 0; k < p.count; ++k) {
                const PlannedStep& s = planned[p.first + k];
                const LayerOnRow& l = onRow[s.layer];
                steps[k] = {s.kind, s.colour, l.pixels + size_t(p.x - l.x0) * 4};
            }
            layPiece(from, to, p.n, steps.data(), int(p.count));
        }
    }
}

cv::Mat compose(const Picture& picture) {
    cv::Mat frame(std::max(picture.canvas.height, 0), std::max(picture.canvas.width, 0), CV_8UC4);
    compose(picture, frame);
    return frame;
}

}  // namespace SplitCompositor
