// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#define RESAMPLE_SSE2 1
#endif

namespace Resample {
namespace {

// ---- turns ---------------------------------------------------------------------------

#if RESAMPLE_SSE2
inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}
#endif

// A quarter turn (or a plain transpose) of 32-bit pixels: dst(y', x') =
// src(H-1-x', y') clockwise, src(x', W-1-y') counter-clockwise, src(x', y')
// transposed. Sixteen source rows at a time, four columns a step, make one
// whole 64-byte line of each of four destination rows. A destination far
// larger than the cache is written past it: whole lines need not be read
// from memory first, which ordinary stores do, and nothing is pushed out of
// the cache for a picture nobody reads soon. `soon` keeps it in the cache.
enum class Quarter { Transpose, Clockwise, CounterClockwise };
constexpr size_t kStreamedBytes = size_t(4) << 20;
struct QuarterMap {
    int W, H;
    Quarter q;
    // The source row that destination column x comes from, and the destination row of source column c.
    int srcRow(int x) const { return q == Quarter::Clockwise ? H - 1 - x : x; }
    int dstRow(int c) const { return q == Quarter::CounterClockwise ? W - 1 - c : c; }
};

#if RESAMPLE_SSE2
// Destination columns 0..lines-1 (whole sixteens) of source columns 0..cols-1 (whole fours).
template <bool Streamed>
void quarterTiles(const cv::Mat& src, const QuarterMap& m, cv::Mat& dst, int lines, int cols) {
    const ptrdiff_t srcDir = m.q == Quarter::Clockwise ? -ptrdiff_t(src.step[0]) : ptrdiff_t(src.step[0]);
    const ptrdiff_t dstDir = m.q == Quarter::CounterClockwise ? -ptrdiff_t(dst.step[0]) : ptrdiff_t(dst.step[0]);
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto store = [](uint8_t* p, __m128i v) {
        if constexpr (Streamed)
            _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    };
    // Tiles of 512 x 512 pixels keep the pages they touch in the address cache.
    constexpr int kSpan = 512;
    for (int b0 = 0; b0 < lines; b0 += kSpan) {
        const int b1 = std::min(lines, b0 + kSpan);
        for (int c0 = 0; c0 < cols; c0 += kSpan) {
            const int c1 = std::min(cols, c0 + kSpan);
            for (int x0 = b0; x0 < b1; x0 += 16) {
                const uint8_t* first = src.ptr<uint8_t>(m.srcRow(x0));
                const bool more = x0 + 16 < lines;
                for (int c = c0; c < c1; c += 4) {
                    const uint8_t* p = first + 4 * ptrdiff_t(c);
                    // Sixteen rows read side by side are more than the hardware foresees:
                    // each new line of them is asked for sixteen rows ahead.
                    if (more && (c & 15) == 0)
                        for (int k = 16; k < 32; ++k) _mm_prefetch(reinterpret_cast<const char*>(p + k * srcDir), _MM_HINT_T0);
                    uint8_t* o = dst.ptr<uint8_t>(m.dstRow(c)) + 4 * ptrdiff_t(x0);
                    for (int g = 0; g < 4; ++g, p += 4 * srcDir, o += 16) {
                        __m128i a = load(p), b = load(p + srcDir), e = load(p + 2 * srcDir), d = load(p + 3 * srcDir);
                        transpose4(a, b, e, d);  // source columns c .. c + 3 of four rows
                        store(o, a);
                        store(o + dstDir, b);
                        store(o + 2 * dstDir, e);
                        store(o + 3 * dstDir, d);
                    }
                }
            }
        }
    }
    // Streamed stores are ordered with no other write: done before the picture is handed on.
    if constexpr (Streamed) _mm_sfence();
}
#endif

void quarterTurn(const cv::Mat& src, Quarter q, cv::Mat& dst, bool soon) {
    const QuarterMap m{src.cols, src.rows, q};
    dst.create(m.W, m.H, CV_8UC4);
    int lines = 0, cols = 0;  // what the tiles cover
#if RESAMPLE_SSE2
    lines = m.H / 16 * 16;
    cols = m.W / 4 * 4;
    if (!soon && dst.total() * 4 >= kStreamedBytes && (uintptr_t(dst.data) | dst.step[0]) % 16 == 0)
        quarterTiles<true>(src, m, dst, lines, cols);
    else
        quarterTiles<false>(src, m, dst, lines, cols);
#endif
    // The edges the tiles leave: the last H % 16 dst columns, the last W % 4 dst rows.
    auto put = [&](int x, int c) { dst.ptr<uint32_t>(m.dstRow(c))[x] = src.ptr<uint32_t>(m.srcRow(x))[c]; };
    for (int x = lines; x < m.H; ++x)
        for (int c = 0; c < m.W; ++c) put(x, c);
    for (int x = 0; x < lines; ++x)
        for (int c = cols; c < m.W; ++c) put(x, c);
}

// ---- separable two-tap resampling ------------------------------------------------
//
// Every output pixel of a scaling map is a blend of a 2 x 2 block of source
// pixels whose weights are a product of one weight pair per axis. The
// first pass blends along one axis into 16-bit values, the second along
// the other into bytes. warpAffine's weights are in 32ths and it rounds
// once, (a*b*p summed + 512) >> 10: with nothing rounded in between either
// order gives its pixels exactly.

// One output position: source neighbours i and i + 1 (both inside) and their weights.
struct Tap {
    int i = 0;
    int16_t w0 = 0, w1 = 0;
};

struct Arithmetic {
    int firstShift;
    int round;
    int shift;
};
constexpr Arithmetic kWarp{0, 512, 10};

// Neighbours i0 and i1 = i0 + 1 before clamping to 0..n-1 (n >= 2). Clamped
// onto one edge pixel, both weights go to that pixel so that i and i + 1
// stay inside.
Tap clampedTap(int i0, int w0, int w1, int n) {
    const int a = std::clamp(i0, 0, n - 1), b = std::clamp(i0 + 1, 0, n - 1);
    if (a != b) return {a, int16_t(w0), int16_t(w1)};
    if (a == n - 1) return {n - 2, 0, int16_t(w0 + w1)};
    return {0, int16_t(w0 + w1), 0};
}

inline uint32_t packedWeights(int w0, int w1) { return uint32_t(uint16_t(w0)) | (uint32_t(uint16_t(w1)) << 16); }

inline uint8_t toByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Vertical blend of two source rows (bytes) into 16-bit values.
void vPassBytes(const uint8_t* r0, const uint8_t* r1, int w0, int w1, int shift, int16_t* out, int n) {
    int i = 0;
#if RESAMPLE_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi32(int(packedWeights(w0, w1)));
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (; i + 16 <= n; i += 16) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
        const __m128i lo = _mm_unpacklo_epi8(x0, x1), hi = _mm_unpackhi_epi8(x0, x1);  // pairs of bytes
        const __m128i p0 = _mm_sra_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w), count);
        const __m128i p1 = _mm_sra_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w), count);
        const __m128i p2 = _mm_sra_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w), count);
        const __m128i p3 = _mm_sra_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w), count);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(p0, p1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_packs_epi32(p2, p3));
    }
#endif
    for (; i < n; ++i) out[i] = int16_t((r0[i] * w0 + r1[i] * w1) >> shift);
}

// Horizontal blend of a row of 16-bit values into bytes.
void hPassValues(const int16_t* row, const Tap* taps, int outW, const Arithmetic& a, uint8_t* out) {
    int x = 0;
#if RESAMPLE_SSE2
    const __m128i round = _mm_set1_epi32(a.round);
    const __m128i count = _mm_cvtsi32_si128(a.shift);
    for (; x + 2 <= outW; x += 2) {
        const Tap& ta = taps[x];
        const Tap& tb = taps[x + 1];
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * ta.i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * tb.i));
        const __m128i ia = _mm_unpacklo_epi16(va, _mm_srli_si128(va, 8));
        const __m128i ib = _mm_unpacklo_epi16(vb, _mm_srli_si128(vb, 8));
        __m128i ra = _mm_madd_epi16(ia, _mm_set1_epi32(int(packedWeights(ta.w0, ta.w1))));
        __m128i rb = _mm_madd_epi16(ib, _mm_set1_epi32(int(packedWeights(tb.w0, tb.w1))));
        ra = _mm_sra_epi32(_mm_add_epi32(ra, round), count);
        rb = _mm_sra_epi32(_mm_add_epi32(rb, round), count);
        const __m128i v = _mm_packs_epi32(ra, rb);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(v, v));
    }
#endif
    for (; x < outW; ++x) {
        const Tap& t = taps[x];
        const int16_t* p = row + 4 * t.i;
        for (int c = 0; c < 4; ++c) out[4 * x + c] = toByte((p[c] * t.w0 + p[4 + c] * t.w1 + a.round) >> a.shift);
    }
}

// The horizontal pass of a warp, two outputs a step: each one's two
// neighbours widened to 16 bits and weighted (w0 on the first, w1 on the
// second), then the halves added. The values carry the vertical pass's
// rounding, `bias` each, since its weights add up to a constant.
struct WarpPair {
#if RESAMPLE_SSE2
    __m128i a, b;  // w0 four times, then w1 four times, of each output
#endif
};
// The taps padded to an even count with the last one, and their weights by pairs.
void warpPairs(std::vector<Tap>& taps, std::vector<WarpPair>& pairs) {
    if (taps.size() % 2) taps.push_back(taps.back());
    pairs.resize(taps.size() / 2);
#if RESAMPLE_SSE2
    auto weights = [](const Tap& t) { return _mm_setr_epi16(t.w0, t.w0, t.w0, t.w0, t.w1, t.w1, t.w1, t.w1); };
    for (size_t k = 0; k < pairs.size(); ++k) pairs[k] = {weights(taps[2 * k]), weights(taps[2 * k + 1])};
#endif
}
void hPassWarp(const uint8_t* row, const Tap* taps, const WarpPair* pairs, int count, int bias, int16_t* out) {
#if RESAMPLE_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(int16_t(bias));
    auto weighted = [&](const Tap& t, __m128i w) {
        const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * ptrdiff_t(t.i)));
        return _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), w);
    };
    for (int k = 0; k < count; ++k) {
        const __m128i a = weighted(taps[2 * k], pairs[k].a), b = weighted(taps[2 * k + 1], pairs[k].b);
        const __m128i v = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), _mm_add_epi16(v, round));
    }
#else
    (void)pairs;
    for (int x = 0; x < 2 * count; ++x) {
        const Tap& t = taps[x];
        const uint8_t* p = row + 4 * t.i;
        for (int c = 0; c < 4; ++c) out[4 * x + c] = int16_t(p[c] * t.w0 + p[4 + c] * t.w1 + bias);
    }
#endif
}

// The vertical pass over hPassWarp's values into bytes, (w0 v0 + w1 v1) >>
// shift, for output row a, and for b when given, which blends the same two
// rows: in 32 bits, or eight values at once in 16 bits where no sum passes
// 65535 (Narrow).
template <bool Narrow>
void vPassWarp(const int16_t* r0, const int16_t* r1, int n, int shift, const Tap& a, uint8_t* outA, const Tap* b,
               uint8_t* outB) {
    int i = 0;
#if RESAMPLE_SSE2
    struct Weights {
        __m128i w0, w1, pair;
    };
    auto weightsOf = [](const Tap& t) -> Weights {
        return {_mm_set1_epi16(t.w0), _mm_set1_epi16(t.w1), _mm_set1_epi32(int(packedWeights(t.w0, t.w1)))};
    };
    const Weights wa = weightsOf(a), wb = weightsOf(b ? *b : a);
    const __m128i count = _mm_cvtsi32_si128(shift);
    // Eight values of each row blended.
    auto blend = [&](__m128i x0, __m128i x1, const Weights& w) {
        if constexpr (Narrow) {
            return _mm_srl_epi16(_mm_add_epi16(_mm_mullo_epi16(x0, w.w0), _mm_mullo_epi16(x1, w.w1)), count);
        } else {
            const __m128i lo = _mm_sra_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x0, x1), w.pair), count);
            const __m128i hi = _mm_sra_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x0, x1), w.pair), count);
            return _mm_packs_epi32(lo, hi);
        }
    };
    auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 16 <= n; i += 16) {
        const __m128i x0 = load(r0 + i), x1 = load(r1 + i), y0 = load(r0 + i + 8), y1 = load(r1 + i + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + i), _mm_packus_epi16(blend(x0, x1, wa), blend(y0, y1, wa)));
        if (outB)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + i), _mm_packus_epi16(blend(x0, x1, wb), blend(y0, y1, wb)));
    }
#endif
    for (; i < n; ++i) {
        outA[i] = toByte((r0[i] * a.w0 + r1[i] * a.w1) >> shift);
        if (outB) outB[i] = toByte((r0[i] * b->w0 + r1[i] * b->w1) >> shift);
    }
}

// The source indices the taps read, of `n`: from the first one's to the last one's second.
struct Span {
    int first, count;
};
Span spanOf(const std::vector<Tap>& taps, int n) {
    int lo = n, hi = 0;
    for (const Tap& t : taps) lo = std::min(lo, t.i), hi = std::max(hi, t.i + 1);
    return {lo, hi - lo + 1};
}

// The largest power of two up to `cap` that divides every weight of the taps.
int commonFactor(const std::vector<Tap>& taps, int cap) {
    int g = cap;
    for (const Tap& t : taps)
        while (g > 1 && ((t.w0 | t.w1) & (g - 1))) g /= 2;
    return g;
}

// One output row of a resize: the two source rows it blends and their weights.
struct ResizeRow {
    int r0 = 0, r1 = 0;
    int16_t b0 = 0, b1 = 0;
};

// A resize's horizontal pass works on groups of four outputs (see hPassResize).
constexpr int kGroup = 4;
struct PairWeights {
#if RESAMPLE_SSE2
    __m128i w;  // (w0, w1) of the first output twice, then of the second
#endif
};

// The rows separable reads: src's own, or those of its transpose, made a
// band at a time into a buffer the cache keeps.
class RowsOf {
public:
    RowsOf(const cv::Mat& src, bool transposed, cv::Mat& band) : src_(src), transposed_(transposed), band_(band) {}
    int rows() const { return transposed_ ? src_.cols : src_.rows; }
    int cols() const { return transposed_ ? src_.rows : src_.cols; }
    // Row r, and row `also` (when given) kept until the next call too.
    const uint8_t* row(int r, int also = -1) {
        if (!transposed_) return src_.ptr<uint8_t>(r);
        const int low = also < 0 ? r : std::min(r, also), high = std::max(r, also);
        if (first_ < 0 || low < first_ || high >= first_ + view_.rows) {
            // Rows asked for upwards get a band that ends at them.
            first_ = first_ >= 0 && low < first_ ? std::max(0, high + 1 - kBand) : low;
            const cv::Rect columns(first_, 0, std::min(kBand, rows() - first_), src_.rows);
            // The buffer only grows; each band is turned into a view of it.
            if (band_.rows < kBand || band_.cols < src_.rows)
                band_.create(kBand, std::max(band_.cols, src_.rows), CV_8UC4);
            view_ = band_(cv::Rect(0, 0, src_.rows, columns.width));
            quarterTurn(src_(columns), Quarter::Transpose, view_, true);
        }
        return view_.ptr<uint8_t>(r - first_);
    }
    static constexpr int kBand = 64;
private:
    const cv::Mat& src_;
    bool transposed_;
    cv::Mat& band_;
    cv::Mat view_;
    int first_ = -1;
};

struct Scratch {
    cv::Mat band;
    std::vector<int16_t> rows[2];
    int rowOf[2] = {-1, -1};
    std::vector<int16_t> line;
    std::vector<Tap> xs, ys, shifted, across, down;
    std::vector<uint16_t> sums;
    std::vector<ResizeRow> resizeRows;
    std::vector<uint8_t> boxedRow;
    std::vector<PairWeights> pairWeights;
    std::vector<int16_t> kept[8];
    int keptRow[8] = {};
    std::vector<WarpPair> warpPairs;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// dst(y, x) = blend of src at rows ys[y] and columns xs[x] (src at least 2 x 2),
// or of src's transpose.
void separable(const cv::Mat& source, bool transposed, const std::vector<Tap>& xs, const std::vector<Tap>& ys,
               const Arithmetic& a, cv::Mat& dst) {
    const int outW = int(xs.size()), outH = int(ys.size());
    dst.create(outH, outW, CV_8UC4);
    if (outW == 0 || outH == 0) return;
    Scratch& s = scratch();
    RowsOf src(source, transposed, s.band);
    const Span across = spanOf(xs, src.cols());
    const int cmin = across.first, cols = across.count, rows = spanOf(ys, src.rows()).count;
    // The horizontal pass costs about twice a vertical one per pixel made.
    const double hFirst = 2.0 * std::min(rows, 2 * outH) * outW + double(outH) * outW;
    const double vFirst = double(outH) * cols + 2.0 * outH * outW;
    if (hFirst <= vFirst) {
        // Positions on a coarse grid (every weight across a multiple of gx, every
        // one down of gy, gx * gy >= 4, as at zoom 2 or 4) keep each sum within
        // 16 bits once the common factors are taken out: (S + 512) / (gx gy)
        // is whole, and so is its shift.
        const int gx = commonFactor(xs, 16), gy = commonFactor(ys, 32);
        const bool narrow = gx * gy >= 4;
        const int fx = narrow ? gx : 1, fy = narrow ? gy : 1;
        int shift = a.shift;
        for (int g = fx * fy; g > 1; g /= 2) --shift;
        s.across = xs;
        s.down = ys;
        for (Tap& t : s.across) t.w0 = int16_t(t.w0 / fx), t.w1 = int16_t(t.w1 / fx);
        for (Tap& t : s.down) t.w0 = int16_t(t.w0 / fy), t.w1 = int16_t(t.w1 / fy);
        warpPairs(s.across, s.warpPairs);
        for (auto& r : s.rows) r.resize(s.across.size() * 4);
        s.rowOf[0] = s.rowOf[1] = -1;
        // One of the two kept rows of horizontal values, made when missing.
        auto valuesOf = [&](int row, int keep) -> const int16_t* {
            for (int k = 0; k < 2; ++k)
                if (s.rowOf[k] == row) return s.rows[k].data();
            const int k = s.rowOf[0] == keep ? 1 : 0;
            hPassWarp(src.row(row), s.across.data(), s.warpPairs.data(), int(s.warpPairs.size()), a.round / 32 / fx,
                      s.rows[k].data());
            s.rowOf[k] = row;
            return s.rows[k].data();
        };
        for (int y = 0; y < outH; ++y) {
            const Tap& t = s.down[size_t(y)];
            const int16_t* r0 = valuesOf(t.i, t.i + 1);
            const int16_t* r1 = valuesOf(t.i + 1, t.i);
            // The next output row between the same two rows shares the loads.
            const bool two = y + 1 < outH && s.down[size_t(y) + 1].i == t.i;
            const Tap* second = two ? &s.down[size_t(y) + 1] : nullptr;
            uint8_t* secondRow = two ? dst.ptr<uint8_t>(y + 1) : nullptr;
            if (narrow)
                vPassWarp<true>(r0, r1, outW * 4, shift, t, dst.ptr<uint8_t>(y), second, secondRow);
            else
                vPassWarp<false>(r0, r1, outW * 4, shift, t, dst.ptr<uint8_t>(y), second, secondRow);
            if (two) ++y;
        }
        s.rowOf[0] = s.rowOf[1] = -1;
    } else {
        s.line.resize(size_t(cols) * 4 + 8);
        s.shifted = xs;
        for (Tap& t : s.shifted) t.i -= cmin;
        for (int y = 0; y < outH; ++y) {
            const Tap& t = ys[size_t(y)];
            const uint8_t* r0 = src.row(t.i, t.i + 1);
            const uint8_t* r1 = src.row(t.i + 1, t.i);
            vPassBytes(r0 + 4 * cmin, r1 + 4 * cmin, t.w0, t.w1, a.firstShift, s.line.data(), cols * 4);
            hPassValues(s.line.data(), s.shifted.data(), outW, a, dst.ptr<uint8_t>(y));
        }
    }
}

// warpAffine's fixed-point positions along one axis: 1/32 of a pixel, from
// 1/1024 steps rounded as it rounds them (the column's offset apart from its
// steps, the row's together with them).
void warpTaps(int srcN, int dstN, double step, double offset, bool columns, std::vector<Tap>& taps) {
    taps.resize(size_t(dstN));
    constexpr int kScale = 1024, kRound = kScale / 32 / 2;
    const int base = cvRound(offset * kScale) + kRound;
    for (int d = 0; d < dstN; ++d) {
        const int v = (columns ? base + cvRound(step * d * kScale) : cvRound((step * d + offset) * kScale) + kRound) >> 5;
        const int w1 = v & 31;
        taps[size_t(d)] = clampedTap(v >> 5, 32 - w1, w1, srcN);
    }
}

bool isBgra(const cv::Mat& m) { return m.type() == CV_8UC4 && m.dims == 2; }

// ---- block averages and OpenCV's linear resize ----------------------------------

// One row of n x n block means from n source rows (each at the block's first
// pixel), as OpenCV's area resize makes it: blocks of 2 x 2 round (sum + 2) / 4;
// larger ones go through a float product, half to even.
// `next`, when given, are the rows of the following blocks: they are asked
// for from memory while this row is made.
void boxRow(const uint8_t* const* rows, int n, int outW, uint8_t* out, const uint8_t* const* next = nullptr) {
    int x = 0;
#if RESAMPLE_SSE2
    const __m128i zero = _mm_setzero_si128();
#endif
    if (n == 2) {
#if RESAMPLE_SSE2
        // With h1, h2 the rounded-up means of the two columns' pixel pairs,
        // (sum + 2) / 4 is their rounded-up mean, less one where the odd
        // parts of both levels of rounding pile up: all in bytes.
        const __m128i one = _mm_set1_epi8(1);
        const uint8_t* top = rows[0];
        const uint8_t* bottom = rows[1];
        const uint8_t* nextTop = next ? next[0] : top;
        const uint8_t* nextBottom = next ? next[1] : bottom;
        auto bytes = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        // The even and the odd pixels of a and b (the shuffle's order is an
        // immediate, which an unoptimised build does not pass through a parameter).
        auto evens = [](__m128i a, __m128i b) {
            return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
        };
        auto odds = [](__m128i a, __m128i b) {
            return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
        };
        // Four blocks from the 32 bytes at i of both rows.
        auto four = [&](int i) {
            const __m128i a0 = bytes(top + i), a1 = bytes(top + i + 16);
            const __m128i b0 = bytes(bottom + i), b1 = bytes(bottom + i + 16);
            const __m128i h0 = _mm_avg_epu8(a0, b0), h1 = _mm_avg_epu8(a1, b1);  // rows, rounded up
            const __m128i o0 = _mm_xor_si128(a0, b0), o1 = _mm_xor_si128(a1, b1);  // odd sums
            const __m128i left = evens(h0, h1), right = odds(h0, h1);
            const __m128i odd = _mm_or_si128(evens(o0, o1), odds(o0, o1));
            const __m128i excess = _mm_and_si128(_mm_and_si128(odd, _mm_xor_si128(left, right)), one);
            return _mm_sub_epi8(_mm_avg_epu8(left, right), excess);
        };
        for (; x + 8 <= outW; x += 8) {
            // One cache line of each row per turn.
            _mm_prefetch(reinterpret_cast<const char*>(nextTop + 8 * x), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(nextBottom + 8 * x), _MM_HINT_T0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), four(8 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), four(8 * x + 32));
        }
        for (; x + 4 <= outW; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), four(8 * x));
#endif
        for (; x < outW; ++x)
            for (int c = 0; c < 4; ++c) {
                const int i = 8 * x + c;
                out[4 * x + c] = uint8_t((rows[0][i] + rows[0][i + 4] + rows[1][i] + rows[1][i + 4] + 2) >> 2);
            }
        return;
    }
    std::vector<uint16_t>& sums = scratch().sums;
    const int channels = outW * n * 4;
    sums.resize(size_t(channels));
    // Block sums reach 255 n^2 (at most 65280).
    const float inverse = 1.f / float(n * n);
    int i = 0;
#if RESAMPLE_SSE2
    for (; i + 16 <= channels; i += 16) {
        __m128i lo = zero, hi = zero;
        for (int k = 0; k < n; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.data() + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.data() + i + 8), hi);
    }
#endif
    for (; i < channels; ++i) {
        int v = 0;
        for (int k = 0; k < n; ++k) v += rows[k][i];
        sums[size_t(i)] = uint16_t(v);
    }
#if RESAMPLE_SSE2
    const __m128 inv = _mm_set1_ps(inverse);
    for (; x + 2 <= outW; x += 2) {
        __m128i a = zero, b = zero;
        const uint16_t* pa = sums.data() + 4 * n * x;
        const uint16_t* pb = pa + 4 * n;
        for (int k = 0; k < n; ++k) {
            a = _mm_add_epi16(a, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + 4 * k)));
            b = _mm_add_epi16(b, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + 4 * k)));
        }
        const __m128i s = _mm_unpacklo_epi64(a, b);
        const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(s, zero)), inv));
        const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(s, zero)), inv));
        const __m128i m = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(m, m));
    }
#endif
    for (; x < outW; ++x)
        for (int c = 0; c < 4; ++c) {
            int v = 0;
            for (int k = 0; k < n; ++k) v += sums[size_t(4 * (n * x + k) + c)];
            out[4 * x + c] = cv::saturate_cast<uint8_t>(float(v) * inverse);
        }
}

// cv::resize's linear weights, in 2048ths, for one position: the source
// position (d + 0.5) * scale - 0.5 in float, split into its floor and fraction.
struct ResizeWeights {
    int i;
    int16_t w0, w1;
};
ResizeWeights resizeWeights(int d, double scale) {
    float f = float((d + 0.5) * scale - 0.5);
    const int i = cvFloor(f);
    f -= float(i);
    return {i, cv::saturate_cast<int16_t>((1.f - f) * 2048), cv::saturate_cast<int16_t>(f * 2048)};
}

// Columns: a position left of the first pixel or on the last one takes that
// pixel whole.
void resizeTaps(int srcN, int dstN, std::vector<Tap>& taps) {
    const double scale = 1. / (double(dstN) / srcN);
    taps.resize(size_t(dstN));
    for (int d = 0; d < dstN; ++d) {
        ResizeWeights w = resizeWeights(d, scale);
        if (w.i < 0) w = {0, 2048, 0};
        if (w.i >= srcN - 1) w = {srcN - 2, 0, 2048};
        taps[size_t(d)] = {w.i, w.w0, w.w1};
    }
}

// Rows keep their weights and only clamp the rows they read.
void resizeRows(int srcN, int dstN, std::vector<ResizeRow>& rows) {
    const double scale = 1. / (double(dstN) / srcN);
    rows.resize(size_t(dstN));
    for (int d = 0; d < dstN; ++d) {
        const ResizeWeights w = resizeWeights(d, scale);
        rows[size_t(d)] = {std::clamp(w.i, 0, srcN - 1), std::clamp(w.i + 1, 0, srcN - 1), w.w0, w.w1};
    }
}

// The horizontal pass of a resize keeps (p0 w0 + p1 w1) >> 4 of each channel
// (cv::resize keeps the sum and drops those bits later), in groups of four
// outputs a b c d as two runs of eight 16-bit values: channels 0 and 2 of a
// and b, channels 1 and 3 of a and b, then the same of c and d. The vertical
// pass puts the bytes back in order.
inline int groupIndex(int k, int c) { return 8 * (k / 2) + 4 * (c & 1) + 2 * (k % 2) + (c >> 1); }

// The taps padded to whole groups with the last one, and their weights by pairs.
void padTaps(std::vector<Tap>& taps, std::vector<PairWeights>& weights) {
    const size_t n = taps.size(), padded = (n + kGroup - 1) / kGroup * kGroup;
    taps.resize(padded, taps[n - 1]);
    weights.resize(padded / 2);
#if RESAMPLE_SSE2
    for (size_t k = 0; k < weights.size(); ++k) {
        const Tap& a = taps[2 * k];
        const Tap& b = taps[2 * k + 1];
        weights[k].w = _mm_setr_epi16(a.w0, a.w1, a.w0, a.w1, b.w0, b.w1, b.w0, b.w1);
    }
#endif
}

// `next`, when given, is the source row after this one, asked for from memory meanwhile.
void hPassResize(const uint8_t* row, const Tap* taps, const PairWeights* weights, int groups, const uint8_t* next,
                 int16_t* out) {
#if RESAMPLE_SSE2
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    auto neighbours = [&](const Tap& t) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * ptrdiff_t(t.i)));
    };
    auto pair = [&](const Tap* t, const __m128i& w, int16_t* o) {
        // Bytes of each output's two neighbours side by side in 16-bit steps: c0 c1 c0' c1' c2 c3 c2' c3'.
        __m128i ab = _mm_unpacklo_epi64(neighbours(t[0]), neighbours(t[1]));
        ab = _mm_shufflehi_epi16(_mm_shufflelo_epi16(ab, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i even = _mm_madd_epi16(_mm_and_si128(ab, lowBytes), w);
        const __m128i odd = _mm_madd_epi16(_mm_srli_epi16(ab, 8), w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packs_epi32(_mm_srai_epi32(even, 4), _mm_srai_epi32(odd, 4)));
    };
    for (int g = 0; g < groups; ++g) {
        const Tap* t = taps + kGroup * g;
        if (next) _mm_prefetch(reinterpret_cast<const char*>(next + 4 * ptrdiff_t(t[0].i)), _MM_HINT_T0);
        pair(t, weights[2 * g].w, out + 16 * g);
        pair(t + 2, weights[2 * g + 1].w, out + 16 * g + 8);
    }
#else
    (void)weights;
    (void)next;
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < kGroup; ++k) {
            const Tap& t = taps[kGroup * g + k];
            const uint8_t* p = row + 4 * t.i;
            for (int c = 0; c < 4; ++c) out[16 * g + groupIndex(k, c)] = int16_t((p[c] * t.w0 + p[4 + c] * t.w1) >> 4);
        }
#endif
}

// The vertical pass of a resize over groups: finished pixels, with
// cv::resize's arithmetic (each product's top 16 bits, then / 4 rounded).
struct RowBlend {
    const int16_t* r0;
    const int16_t* r1;
#if RESAMPLE_SSE2
    __m128i b0, b1;
#else
    int b0, b1;
#endif
    RowBlend(const int16_t* top, const int16_t* bottom, int w0, int w1) : r0(top), r1(bottom) {
#if RESAMPLE_SSE2
        b0 = _mm_set1_epi16(int16_t(w0));
        b1 = _mm_set1_epi16(int16_t(w1));
#else
        b0 = w0;
        b1 = w1;
#endif
    }
#if RESAMPLE_SSE2
    // The four pixels of group g.
    __m128i group(int g) const {
        const __m128i two = _mm_set1_epi16(2);
        auto blend = [&](int j) {
            const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + j));
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + j));
            const __m128i v = _mm_add_epi16(_mm_mulhi_epi16(x0, b0), _mm_mulhi_epi16(x1, b1));
            return _mm_srai_epi16(_mm_add_epi16(v, two), 2);  // 0..255
        };
        const __m128i ab = blend(16 * g), cd = blend(16 * g + 8);
        return _mm_or_si128(_mm_unpacklo_epi64(ab, cd), _mm_slli_epi16(_mm_unpackhi_epi64(ab, cd), 8));
    }
#endif
    void group(int g, uint8_t* out) const {
#if RESAMPLE_SSE2
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), group(g));
#else
        for (int k = 0; k < kGroup; ++k)
            for (int c = 0; c < 4; ++c) {
                const int j = 16 * g + groupIndex(k, c);
                out[4 * k + c] = toByte((((b0 * r0[j]) >> 16) + ((b1 * r1[j]) >> 16) + 2) >> 2);
            }
#endif
    }
};

}  // namespace

bool exchangesAxes(Turn t) { return t == Turn::Cw90 || t == Turn::Ccw90; }

void turn(const cv::Mat& src, Turn t, cv::Mat& dst) {
    if (!isBgra(src)) {
        switch (t) {
        case Turn::Cw90: cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE); break;
        case Turn::Half: cv::rotate(src, dst, cv::ROTATE_180); break;
        case Turn::Ccw90: cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE); break;
        case Turn::Flip: cv::flip(src, dst, 0); break;
        case Turn::Mirror: cv::flip(src, dst, 1); break;
        case Turn::None: src.copyTo(dst); break;
        }
        return;
    }
    switch (t) {
    case Turn::Cw90: quarterTurn(src, Quarter::Clockwise, dst, false); break;
    case Turn::Ccw90: quarterTurn(src, Quarter::CounterClockwise, dst, false); break;
    case Turn::Half: cv::flip(src, dst, -1); break;
    case Turn::Flip: cv::flip(src, dst, 0); break;
    case Turn::Mirror: cv::flip(src, dst, 1); break;
    case Turn::None: src.copyTo(dst); break;
    }
}

void boxAverage(const cv::Mat& src, int n, cv::Mat& dst) {
    const int outW = n > 0 ? src.cols / n : 0, outH = n > 0 ? src.rows / n : 0;
    if (!isBgra(src) || n < 2 || n > 16 || outW * n != src.cols || outH * n != src.rows) {
        cv::resize(src, dst, cv::Size(outW, outH), 0, 0, cv::INTER_AREA);
        return;
    }
    dst.create(outH, outW, CV_8UC4);
    for (int y = 0; y < outH; ++y) {
        const uint8_t* rows[16];
        for (int k = 0; k < n; ++k) rows[k] = src.ptr<uint8_t>(y * n + k);
        boxRow(rows, n, outW, dst.ptr<uint8_t>(y));
    }
}

namespace {

// The sources the row readers read: a picture's own rows, or rows made on demand.
struct MatSource {
    const cv::Mat& m;
    const uint8_t* rows(int y, int) const { return m.ptr<uint8_t>(y); }
    const uint8_t* ahead(int y) const { return m.ptr<uint8_t>(y); }
    size_t step() const { return m.step[0]; }
};
struct RowsSource {
    Rows& r;
    cv::Point origin;
    const uint8_t* rows(int y, int count) const {
        const uint8_t* p = r.rows(origin.y + y, count);
        return p ? p + 4 * origin.x : nullptr;
    }
    // A band made on demand may not hold the next rows yet.
    const uint8_t* ahead(int) const { return nullptr; }
    size_t step() const { return r.step(); }
};

// boxResizeAndTurn's fast path over any rows: `src` gives rows(y, count)
// (null when it cannot), step() and ahead(y), a row to ask for from memory
// meanwhile (null when there is none to ask for).
template <class Source>
bool boxResizeAndTurnRows(Source& src, int n, cv::Rect roi, cv::Size size, Turn t, cv::Mat& dst) {
    const bool blocks = n >= 2 && n <= 16;
    Scratch& s = scratch();
    bool failed = false;
    const int outW = size.width, outH = size.height, groups = (outW + kGroup - 1) / kGroup;
    resizeTaps(roi.width, outW, s.xs);
    resizeRows(roi.height, outH, s.resizeRows);
    // Mirrored turns read the taps from the other end; flipped ones write the rows from the bottom.
    if (t == Turn::Mirror || t == Turn::Half) std::reverse(s.xs.begin(), s.xs.end());
    padTaps(s.xs, s.pairWeights);
    const bool quarter = exchangesAxes(t), flipped = t == Turn::Flip || t == Turn::Half;
    dst.create(quarter ? cv::Size(outH, outW) : size, CV_8UC4);

    // Horizontal values of the last few rows of the region, by row number.
    constexpr int kKept = 8;
    for (int k = 0; k < kKept; ++k) {
        s.kept[k].resize(size_t(groups) * 16);
        s.keptRow[k] = -1;
    }
    s.boxedRow.resize(size_t(roi.width) * 4);
    auto valuesOf = [&](int r) -> const int16_t* {
        const int k = r % kKept;
        if (s.keptRow[k] == r) return s.kept[k].data();
        const int below = std::min(r + 1, roi.height - 1);
        const uint8_t* row;
        const uint8_t* next = nullptr;
        const uint8_t* first = src.rows((roi.y + r) * n, n);
        if (!first) {
            failed = true;
            return s.kept[k].data();
        }
        const uint8_t* ahead = src.ahead((roi.y + below) * n);
        const size_t step = src.step();
        if (blocks) {
            const uint8_t* rows[16];
            const uint8_t* nextRows[16];
            for (int j = 0; j < n; ++j) {
                rows[j] = first + j * step + 4 * roi.x * n;
                if (ahead) nextRows[j] = ahead + j * step + 4 * roi.x * n;
            }
            boxRow(rows, n, roi.width, s.boxedRow.data(), ahead ? nextRows : nullptr);
            row = s.boxedRow.data();
        } else {
            row = first + 4 * roi.x;
            if (ahead) next = ahead + 4 * roi.x;
        }
        hPassResize(row, s.xs.data(), s.pairWeights.data(), groups, next, s.kept[k].data());
        s.keptRow[k] = r;
        return s.kept[k].data();
    };
    // Where pixel (y, x) of the resized picture goes.
    auto put = [&](int y, int x, const uint8_t* px) {
        int ty = y, tx = x;
        switch (t) {
        case Turn::Cw90: ty = x, tx = outH - 1 - y; break;
        case Turn::Ccw90: ty = outW - 1 - x, tx = y; break;
        default: if (flipped) ty = outH - 1 - y; break;
        }
        std::memcpy(dst.ptr<uint8_t>(ty) + 4 * tx, px, 4);
    };
    uint8_t tile[kGroup * 4];
    auto rowByRow = [&](int y) {
        const ResizeRow& rr = s.resizeRows[size_t(y)];
        const RowBlend blend(valuesOf(rr.r0), valuesOf(rr.r1), rr.b0, rr.b1);
        uint8_t* out = quarter ? nullptr : dst.ptr<uint8_t>(flipped ? outH - 1 - y : y);
        for (int g = 0; g < groups; ++g) {
            const int x = kGroup * g, count = std::min(kGroup, outW - x);
            if (out && count == kGroup) {
                blend.group(g, out + 4 * x);
                continue;
            }
            blend.group(g, tile);
            for (int k = 0; k < count; ++k) put(y, x + k, tile + 4 * k);
        }
    };
    int y = 0;
#if RESAMPLE_SSE2
    // Quarter turns: four rows at a time, each group of four by four pixels turned in registers.
    for (; quarter && y + kGroup <= outH; y += kGroup) {
        const ResizeRow* rr = &s.resizeRows[size_t(y)];
        if (rr[kGroup - 1].r1 - rr[0].r0 >= kKept) {
            for (int k = 0; k < kGroup; ++k) rowByRow(y + k);
            continue;
        }
        const RowBlend b[kGroup] = {{valuesOf(rr[0].r0), valuesOf(rr[0].r1), rr[0].b0, rr[0].b1},
                                    {valuesOf(rr[1].r0), valuesOf(rr[1].r1), rr[1].b0, rr[1].b1},
                                    {valuesOf(rr[2].r0), valuesOf(rr[2].r1), rr[2].b0, rr[2].b1},
                                    {valuesOf(rr[3].r0), valuesOf(rr[3].r1), rr[3].b0, rr[3].b1}};
        const int full = outW / kGroup;
        uint8_t* const base = dst.data;
        const size_t step = dst.step[0];
        // Clockwise, column x of rows y..y+3 becomes row x at H-4-y, reversed; counter-clockwise row W-1-x at y.
        uint8_t* corner = t == Turn::Cw90 ? base + 4 * size_t(outH - 4 - y) : base + (outW - 1) * step + 4 * size_t(y);
        for (int g = 0; g < full; ++g, corner = t == Turn::Cw90 ? corner + 4 * step : corner - 4 * step) {
            __m128i c0 = b[0].group(g), c1 = b[1].group(g), c2 = b[2].group(g), c3 = b[3].group(g);
            auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
            if (t == Turn::Cw90) {
                transpose4(c3, c2, c1, c0);  // columns x .. x + 3 of rows y + 3 .. y
                store(corner, c3);
                store(corner + step, c2);
                store(corner + 2 * step, c1);
                store(corner + 3 * step, c0);
            } else {
                transpose4(c0, c1, c2, c3);  // columns x .. x + 3 of rows y .. y + 3
                store(corner, c0);
                store(corner - step, c1);
                store(corner - 2 * step, c2);
                store(corner - 3 * step, c3);
            }
        }
        for (int k = 0; k < kGroup && full < groups; ++k) {
            b[k].group(full, tile);
            for (int j = 0; j < outW - kGroup * full; ++j) put(y + k, kGroup * full + j, tile + 4 * j);
        }
    }
#endif
    for (; y < outH; ++y) rowByRow(y);
    return !failed;
}

}  // namespace

bool boxAverage(Rows& src, cv::Point origin, cv::Size blocks, int n, cv::Mat& dst) {
    const cv::Size whole = src.size();
    if (n < 2 || n > 16 || blocks.empty() || origin.x < 0 || origin.y < 0 || origin.x + blocks.width * n > whole.width ||
        origin.y + blocks.height * n > whole.height)
        return false;
    dst.create(blocks.height, blocks.width, CV_8UC4);
    RowsSource source{src, origin};
    const size_t step = src.step();
    for (int y = 0; y < blocks.height; ++y) {
        const uint8_t* first = source.rows(y * n, n);
        if (!first) return false;
        const uint8_t* rows[16];
        for (int k = 0; k < n; ++k) rows[k] = first + k * step;
        boxRow(rows, n, blocks.width, dst.ptr<uint8_t>(y));
    }
    return true;
}

void boxResizeAndTurn(const cv::Mat& src, int n, cv::Rect roi, cv::Size size, Turn t, cv::Mat& dst) {
    const bool blocks = n >= 2 && n <= 16;
    const cv::Rect boxedExtent(0, 0, n >= 1 ? src.cols / n : 0, n >= 1 ? src.rows / n : 0);
    if (!isBgra(src) || !(n == 1 || blocks) || roi.width < 2 || roi.height < 2 || size.empty() ||
        (roi & boxedExtent) != roi) {
        cv::Mat boxed, resized;
        if (n >= 2)
            boxAverage(src(cv::Rect(0, 0, boxedExtent.width * n, boxedExtent.height * n)), n, boxed);
        else
            boxed = src;
        cv::resize(boxed(roi), resized, size, 0, 0, cv::INTER_LINEAR);
        turn(resized, t, dst);
        return;
    }
    MatSource source{src};
    boxResizeAndTurnRows(source, n, roi, size, t, dst);
}

bool boxResizeAndTurn(Rows& src, cv::Point origin, int n, cv::Rect roi, cv::Size size, Turn t, cv::Mat& dst) {
    if (!(n >= 1 && n <= 16) || roi.width < 2 || roi.height < 2 || size.empty() || origin.x < 0 || origin.y < 0)
        return false;
    const cv::Size whole = src.size();
    const cv::Rect boxedExtent(0, 0, (whole.width - origin.x) / n, (whole.height - origin.y) / n);
    if ((roi & boxedExtent) != roi) return false;
    RowsSource source{src, origin};
    return boxResizeAndTurnRows(source, n, roi, size, t, dst);
}

cv::Matx23d inverseAsWarpAffine(const cv::Matx23d& f) {
    double M[6] = {f(0, 0), f(0, 1), f(0, 2), f(1, 0), f(1, 1), f(1, 2)};
    double D = M[0] * M[4] - M[1] * M[3];
    D = D != 0 ? 1. / D : 0;
    const double A11 = M[4] * D, A22 = M[0] * D;
    M[0] = A11;
    M[1] *= -D;
    M[3] *= -D;
    M[4] = A22;
    const double b1 = -M[0] * M[2] - M[1] * M[5];
    const double b2 = -M[3] * M[2] - M[4] * M[5];
    return {M[0], M[1], b1, M[3], M[4], b2};
}

void scaleAndTurn(const cv::Mat& src, const cv::Matx23d& m, cv::Size size, Turn t, cv::Mat& dst) {
    if (!isBgra(src) || src.cols < 2 || src.rows < 2 || m(0, 1) != 0 || m(1, 0) != 0 || size.empty()) {
        cv::Mat warped;
        cv::warpAffine(src, warped, m, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        turn(warped, t, dst);
        return;
    }
    Scratch& s = scratch();
    warpTaps(src.cols, size.width, m(0, 0), m(0, 2), true, s.xs);
    warpTaps(src.rows, size.height, m(1, 1), m(1, 2), false, s.ys);
    // The turn reorders the output's rows and columns; a quarter turn also
    // exchanges the axes: the source's part is read as its transpose.
    auto reversed = [](std::vector<Tap>& v) { std::reverse(v.begin(), v.end()); };
    switch (t) {
    case Turn::None: separable(src, false, s.xs, s.ys, kWarp, dst); return;
    case Turn::Half: reversed(s.xs); reversed(s.ys); separable(src, false, s.xs, s.ys, kWarp, dst); return;
    case Turn::Flip: reversed(s.ys); separable(src, false, s.xs, s.ys, kWarp, dst); return;
    case Turn::Mirror: reversed(s.xs); separable(src, false, s.xs, s.ys, kWarp, dst); return;
    case Turn::Cw90:
    case Turn::Ccw90: break;
    }
    const Span across = spanOf(s.xs, src.cols), down = spanOf(s.ys, src.rows);
    const cv::Mat region = src(cv::Rect(across.first, down.first, across.count, down.count));
    for (Tap& x : s.xs) x.i -= across.first;
    for (Tap& y : s.ys) y.i -= down.first;
    // Clockwise: out(y', x') = unturned(H-1-x', y'); counter-clockwise: unturned(x', W-1-y').
    if (t == Turn::Cw90)
        reversed(s.ys);
    else
        reversed(s.xs);
    // The transpose's columns are the source's rows, and its rows the source's columns.
    separable(region, true, s.ys, s.xs, kWarp, dst);
}

}  // namespace Resample
