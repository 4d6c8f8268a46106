// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/VideoEncoder.h"

#include <algorithm>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "av/AVErrorText.h"
#include "av/EncoderPackets.h"
#include "av/MovieFile.h"
#include "av/SwsPicture.h"

namespace {

constexpr AVRational kTimeBase{1, VideoEncoder::kTimeScale};
// Converted pictures' buffers kept for the next ones: as many as the queue
// holds while the encoder keeps up.
constexpr size_t kKeptConvertedFrames = 4;
// The x264 preset: the fastest that keeps the picture; a 1080p30 recording
// stays ahead of real time on two cores with it (bench/recording.cpp). A
// larger picture takes a faster one, which keeps a 4K recording at 30 fps on
// four cores; its bit rate is high enough that the picture still holds.
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kLargePictureX264Preset = "superfast";
// The encoder's delay grows by a frame per thread: four threads keep a 4K
// recording at 30 fps and the delay near half a second.
constexpr int kMaxEncoderThreads = 4;

int even(int v) { return v + (v & 1); }

// A 4K picture's conversion to 4:2:0 takes most of a frame's time on one
// core: it is shared by as many threads as the encoder may use.
int writerThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMaxEncoderThreads)));
}

// BGRA of one size to BT.709 limited-range 4:2:0 of another.
SwsContext* makeConverter(int srcW, int srcH, int dstW, int dstH, int threads) {
    SwsContext* c = makeSwsConverter(srcW, srcH, AV_PIX_FMT_BGRA, dstW, dstH, AV_PIX_FMT_YUV420P, threads);
    if (!c) return nullptr;
    const int* coeffs = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(c, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    return c;
}

// The converted frame's layout: as av_frame_get_buffer lays out its own, rows
// of whole 64-byte blocks, the height padded to 32 rows and a gap after each
// plane, since the scaler's vector stores may pass a row's end.
constexpr int kAlign = 64;
struct Layout {
    int luma, chroma;
    size_t lumaBytes, chromaBytes;
    size_t total() const { return lumaBytes + 2 * chromaBytes; }
};
Layout layoutOf(int width, int height) {
    Layout l;
    l.luma = FFALIGN(width, kAlign);
    l.chroma = FFALIGN(width / 2, kAlign);
    const size_t rows = size_t(FFALIGN(height, 32));
    l.lumaBytes = size_t(l.luma) * rows + kAlign;
    l.chromaBytes = size_t(l.chroma) * rows / 2 + kAlign;
    return l;
}

}  // namespace

void AVFrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }

VideoEncoder::VideoEncoder(const VideoOutputSettings& settings)
    : settings_(settings), yuvPool_(kKeptConvertedFrames) {}

VideoEncoder::~VideoEncoder() { release(); }

size_t VideoEncoder::convertedBytes() const {
    return layoutOf(even(settings_.width), even(settings_.height)).total();
}

// A 4:2:0 frame of the output size in a pooled block.
AVFramePtr VideoEncoder::takeFrame() {
    AVFramePtr f(av_frame_alloc());
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = even(settings_.width);
    f->height = even(settings_.height);
    const Layout l = layoutOf(f->width, f->height);
    auto* block = new cv::Mat(yuvPool_.take(cv::Size(int(l.total()), 1), CV_8UC1));
    if (block->empty()) {
        delete block;
        return nullptr;
    }
    // The block goes back to the pool when the encoder lets go of the frame.
    f->buf[0] = av_buffer_create(
        block->data, block->total(), [](void* opaque, uint8_t*) { delete static_cast<cv::Mat*>(opaque); }, block, 0);
    if (!f->buf[0]) {
        delete block;
        return nullptr;
    }
    f->data[0] = block->data;
    f->data[1] = f->data[0] + l.lumaBytes;
    f->data[2] = f->data[1] + l.chromaBytes;
    f->linesize[0] = l.luma;
    f->linesize[1] = f->linesize[2] = l.chroma;
    return f;
}

AVFramePtr VideoEncoder::convert(const cv::Mat& bgra) {
    if (bgra.type() != CV_8UC4) return nullptr;
    std::lock_guard cl(convertMutex_);
    const int w = settings_.width, h = settings_.height;
    // swscale's slice threads give the same pixels as one thread, but refuse
    // an odd output height.
    const bool threaded = h % 2 == 0 && writerThreads() > 1;
    if (!sws_ || swsW_ != bgra.cols || swsH_ != bgra.rows) {
        if (sws_) sws_freeContext(sws_);
        sws_ = makeConverter(bgra.cols, bgra.rows, w, h, threaded ? writerThreads() : 1);
        if (!sws_) return nullptr;
        swsW_ = bgra.cols;
        swsH_ = bgra.rows;
    }
    AVFramePtr f = takeFrame();
    if (!f) return nullptr;
    if (threaded) {
        // The frame only lends the picture's pixels to the scaler for this call.
        AVFramePtr src(av_frame_alloc());
        if (!src) return nullptr;
        src->format = AV_PIX_FMT_BGRA;
        src->width = bgra.cols;
        src->height = bgra.rows;
        src->data[0] = bgra.data;
        src->linesize[0] = int(bgra.step[0]);
        src->buf[0] = av_buffer_create(
            bgra.data, bgra.step[0] * size_t(bgra.rows - 1) + size_t(bgra.cols) * 4, [](void*, uint8_t*) {}, nullptr,
            AV_BUFFER_FLAG_READONLY);
        if (!src->buf[0] || sws_scale_frame(sws_, f.get(), src.get()) < 0) return nullptr;
    } else {
        const uint8_t* src[4] = {bgra.data, nullptr, nullptr, nullptr};
        const int srcStride[4] = {int(bgra.step[0]), 0, 0, 0};
        sws_scale(sws_, src, srcStride, 0, bgra.rows, f->data, f->linesize);
    }
    // The padding of an odd size is black; chroma covers it already.
    if (w & 1)
        for (int y = 0; y < h; ++y) f->data[0][y * f->linesize[0] + w] = 16;
    if (h & 1) std::memset(f->data[0] + h * f->linesize[0], 16, size_t(f->width));
    return f;
}

bool VideoEncoder::open(MovieFile& file, QString* why) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        *why = "no H.264 encoder";
        return false;
    }
    const VideoOutputSettings& v = settings_;
    enc_ = avcodec_alloc_context3(codec);
    enc_->width = even(v.width);
    enc_->height = even(v.height);
    enc_->pix_fmt = AV_PIX_FMT_YUV420P;
    enc_->time_base = kTimeBase;
    const double fps = v.expectedFrameRate > 0 ? v.expectedFrameRate : 30;
    enc_->framerate = av_d2q(fps, 1000);
    enc_->bit_rate = v.averageBitRate;
    enc_->gop_size = std::max(1, v.maxKeyFrameInterval);
    enc_->keyint_min = std::min(enc_->gop_size, 25);
    enc_->max_b_frames = 0;
    enc_->sample_aspect_ratio = {std::max(1, v.pixelAspectHorizontalSpacing), std::max(1, v.pixelAspectVerticalSpacing)};
    enc_->thread_count = v.encoderThreads > 0 ? v.encoderThreads : writerThreads();
    enc_->colorspace = AVCOL_SPC_BT709;
    enc_->color_primaries = AVCOL_PRI_BT709;
    enc_->color_trc = AVCOL_TRC_BT709;
    enc_->color_range = AVCOL_RANGE_MPEG;
    if (file.wantsGlobalHeader()) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "preset", isLargePicture(v.width, v.height) ? kLargePictureX264Preset : kX264Preset, 0);
    av_dict_set(&opts, "x264-params", "log=0", 0);  // errors only: no statistics on every close
    const int r = avcodec_open2(enc_, codec, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        *why = "the H.264 encoder refused the settings: " + avErrorText(r);
        return false;
    }
    file_ = &file;
    stream_ = file.addStream(enc_);
    return true;
}

bool VideoEncoder::encode(AVFramePtr frame, int64_t duration, QString* why) {
    lastFrameDuration_ = duration;
    newestPts_ = std::max(newestPts_, frame->pts);
    const int r = avcodec_send_frame(enc_, frame.get());
    if (r < 0) {
        *why = "the H.264 encoder refused a frame: " + avErrorText(r);
        return false;
    }
    return drain(why);
}

bool VideoEncoder::flush(QString* why) {
    avcodec_send_frame(enc_, nullptr);
    return drain(why) && writePacket(nullptr, why);
}

bool VideoEncoder::drain(QString* why) {
    return drainEncoder(enc_, "H.264", [&](AVPacket* pkt) { return writePacket(pkt, why); }, why);
}

bool VideoEncoder::writePacket(AVPacket* pkt, QString* why) {
    // Each packet waits for the next, whose time gives its duration.
    if (pending_) {
        if (pkt) {
            const int64_t interval = pkt->pts - pending_->pts;
            if (interval > 0) {
                pending_->duration = interval;
                lastInterval_ = interval;
            }
        } else if (pending_->duration <= 0 && lastFrameDuration_ > 0) {
            pending_->duration = lastFrameDuration_;
        } else if (pending_->duration <= 0) {
            pending_->duration =
                lastInterval_ > 0 ? lastInterval_ : av_rescale_q(1, av_inv_q(enc_->framerate), kTimeBase);
        }
        end_ = std::max(end_, pending_->pts + pending_->duration);
        const bool ok = file_->write(pending_, stream_, why);
        av_packet_free(&pending_);
        if (!ok) return false;
    }
    if (pkt) pending_ = av_packet_clone(pkt);
    return true;
}

void VideoEncoder::release() {
    if (pending_) av_packet_free(&pending_);
    if (enc_) avcodec_free_context(&enc_);
    std::lock_guard cl(convertMutex_);
    if (sws_) sws_freeContext(sws_);
    sws_ = nullptr;
}
