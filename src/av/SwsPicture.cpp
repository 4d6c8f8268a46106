// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/SwsPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "av/FramePool.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace {
// Wider than any block libswscale stores (a 512-bit register of BGRA pixels).
constexpr size_t kRowAlign = 64;
constexpr int64_t kLargePicturePixels = 1920 * 1080;
constexpr unsigned kMaxPictureThreads = 4;

int64_t optionOf(SwsContext* c, const char* name) {
    int64_t v = -1;
    av_opt_get_int(c, name, 0, &v);
    return v;
}

// A converter from a width x height picture of `format` to BGRA of that
// size, on `threads` threads: `cached` when it is one, else a new one in its place.
SwsContext* converterToBGRA(SwsContext* cached, int width, int height, int format, int threads) {
    if (cached && optionOf(cached, "srcw") == width && optionOf(cached, "srch") == height &&
        optionOf(cached, "src_format") == format && optionOf(cached, "threads") == threads)
        return cached;
    sws_freeContext(cached);
    return makeSwsConverter(width, height, format, width, height, AV_PIX_FMT_BGRA, threads);
}

SwsContext* converterToBGRA(SwsContext* cached, const AVFrame* frame, int threads) {
    return converterToBGRA(cached, frame->width, frame->height, frame->format, threads);
}

// Rows of a band; even, so that each band starts on a chroma row.
constexpr int kBandRows = 16;
// Bands the buffer holds: a reader's rows that reach into the next band are kept together.
constexpr int kBands = 4;
}  // namespace

SwsContext* makeSwsConverter(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat, int threads) {
    SwsContext* c = sws_alloc_context();
    if (!c) return nullptr;
    av_opt_set_int(c, "srcw", srcW, 0);
    av_opt_set_int(c, "srch", srcH, 0);
    av_opt_set_int(c, "src_format", srcFormat, 0);
    av_opt_set_int(c, "dstw", dstW, 0);
    av_opt_set_int(c, "dsth", dstH, 0);
    av_opt_set_int(c, "dst_format", dstFormat, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(c, "threads", threads, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        sws_freeContext(c);
        return nullptr;
    }
    return c;
}

bool isLargePicture(int width, int height) { return int64_t(width) * int64_t(height) > kLargePicturePixels; }

int pictureThreads(int width, int height) {
    if (!isLargePicture(width, height)) return 1;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPictureThreads));
}

cv::Mat swsPictureBGRA(int width, int height, FramePool* pool) {
    if (width <= 0 || height <= 0) return {};
    const size_t stride = (size_t(width) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
    const cv::Size whole(int(stride / 4), height + 1);
    cv::Mat buffer;
    try {
        buffer = pool ? pool->take(whole, CV_8UC4) : cv::Mat(whole, CV_8UC4);
    } catch (const cv::Exception&) {
        return {};
    }
    if (buffer.empty()) return {};
    // The picture is a view into the buffer; the buffer lives as long as the view.
    return buffer(cv::Rect(0, 0, width, height));
}

cv::Mat scaleToBGRA(SwsContext** context, const AVFrame* frame, FramePool* pool, int threads) {
    if (!context || !frame || frame->width <= 0 || frame->height <= 0) return {};
    const int w = frame->width, h = frame->height;
    // Slice threads refuse an odd height; they give the same pixels as one thread.
    threads = h % 2 == 0 ? std::max(1, threads) : 1;
    *context = converterToBGRA(*context, frame, threads);
    if (!*context) return {};
    cv::Mat out = swsPictureBGRA(w, h, pool);
    if (out.empty()) return {};
    if (threads > 1) {
        // The frame only lends the picture's rows (and the row after, which the vector stores may reach).
        AVFrame* dst = av_frame_alloc();
        if (!dst) return {};
        dst->format = AV_PIX_FMT_BGRA;
        dst->width = w;
        dst->height = h;
        dst->data[0] = out.data;
        dst->linesize[0] = int(out.step[0]);
        dst->buf[0] = av_buffer_create(out.data, out.step[0] * size_t(h + 1), [](void*, uint8_t*) {}, nullptr, 0);
        const bool done = dst->buf[0] && sws_scale_frame(*context, dst, frame) >= 0;
        av_frame_free(&dst);
        return done ? out : cv::Mat();
    }
    uint8_t* dst[4] = {out.data, nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(out.step[0]), 0, 0, 0};
    if (sws_scale(*context, frame->data, frame->linesize, 0, h, dst, dstStride) <= 0) return {};
    return out;
}

std::shared_ptr<const DecodedPicture> DecodedPicture::of(const AVFrame* frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
    AVFrame* ref = av_frame_clone(frame);
    if (!ref) return nullptr;
    return std::shared_ptr<const DecodedPicture>(new DecodedPicture(ref));
}

DecodedPicture::DecodedPicture(AVFrame* frame) : frame_(frame), size_(frame->width, frame->height) {}

DecodedPicture::~DecodedPicture() { av_frame_free(&frame_); }

BGRAConverter::~BGRAConverter() { reset(); }

void BGRAConverter::reset() {
    sws_freeContext(context_);
    context_ = nullptr;
}

cv::Mat BGRAConverter::convert(const DecodedPicture& picture, FramePool* pool) {
    const AVFrame* f = picture.frame();
    return scaleToBGRA(&context_, f, pool, pictureThreads(f->width, f->height));
}

BGRABands::~BGRABands() { reset(); }

bool BGRABands::takes(const DecodedPicture& picture) {
    const AVFrame* f = picture.frame();
    return (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) && f->height % 2 == 0 &&
           !isLargePicture(f->width, f->height);
}

void BGRABands::start(std::shared_ptr<const DecodedPicture> picture) {
    picture_ = std::move(picture);
    held_ = 0;
    first_ = 0;
}

cv::Size BGRABands::size() const { return picture_ ? picture_->size() : cv::Size(); }

const uint8_t* BGRABands::rows(int y, int count) {
    if (!picture_ || count < 1 || count > kMaxRows || y < 0 || y + count > picture_->size().height) return nullptr;
    const int k0 = y / kBandRows, k1 = (y + count - 1) / kBandRows;
    if (held_ == 0 || k0 < first_ || k0 >= first_ + held_) {
        // Not held (the reader went back or far on): bands from k0 on.
        first_ = k0;
        held_ = 0;
    } else if (k1 >= first_ + kBands) {
        // The buffer is full: the bands from k0 on move to its top.
        const int keep = first_ + held_ - k0;
        std::memmove(buffer_.data, buffer_.ptr<uint8_t>((k0 - first_) * kBandRows),
                     size_t(keep) * kBandRows * buffer_.step[0]);
        first_ = k0;
        held_ = keep;
    }
    while (first_ + held_ <= k1)
        if (!convertBand(first_ + held_)) return nullptr;
    return buffer_.ptr<uint8_t>(y - first_ * kBandRows);
}

bool BGRABands::convertBand(int k) {
    const AVFrame* f = picture_->frame();
    const int y0 = k * kBandRows, h = std::min(kBandRows, f->height - y0);
    if (h <= 0) return false;
    if (buffer_.cols != f->width) {
        buffer_ = swsPictureBGRA(f->width, kBands * kBandRows);
        if (buffer_.empty()) return false;
    }
    SwsContext*& context = h == kBandRows ? band_ : last_;
    context = converterToBGRA(context, f->width, h, f->format, 1);
    if (!context) return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!desc) return false;
    const uint8_t* src[4] = {};
    int srcStride[4] = {};
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        const int row = (p == 1 || p == 2) ? y0 >> desc->log2_chroma_h : y0;
        src[p] = f->data[p] + ptrdiff_t(row) * f->linesize[p];
        srcStride[p] = f->linesize[p];
    }
    uint8_t* dst[4] = {buffer_.ptr<uint8_t>((k - first_) * kBandRows), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(buffer_.step[0]), 0, 0, 0};
    if (sws_scale(context, src, srcStride, 0, h, dst, dstStride) <= 0) return false;
    ++held_;
    return true;
}

void BGRABands::reset() {
    picture_.reset();
    buffer_.release();
    held_ = first_ = 0;
    sws_freeContext(band_);
    sws_freeContext(last_);
    band_ = last_ = nullptr;
}

