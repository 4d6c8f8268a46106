// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/VideoEncoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
#include <x264.h>
}

#include "av/AVErrorText.h"
#include "av/MovieFile.h"
#include "av/SwsPicture.h"
#include "platform/SysLog.h"

namespace {

constexpr AVRational kTimeBase{1, VideoEncoder::kTimeScale};
// Converted pictures' buffers kept for the next ones: as many as the queue
// holds while the encoder keeps up.
constexpr size_t kKeptConvertedFrames = 4;
// The x264 preset by the pixels to encode each second: the fastest that keeps
// the picture. 1080p30 stays ahead of real time on two cores with "veryfast"
// (bench/recording.cpp); twice that (1080p60, 1440p30) takes "superfast", and
// more (4K30) "ultrafast", whose bit rate is high enough that the picture
// still holds.
constexpr double kVeryFastPixelRate = 1920.0 * 1080 * 30;
constexpr double kSuperFastPixelRate = 1920.0 * 1080 * 60;
// The encoder's delay grows by a frame per thread: four threads keep a 4K
// recording at 30 fps and the delay near half a second.
constexpr int kMaxEncoderThreads = 4;
// A writer is behind when a quarter of its queue waits (and at least this
// many pictures); after a step it waits out the encoder's delay before the
// next one, and it steps back after this long with no more waiting than the
// picture that came while the last was encoded (a busy machine that runs the
// writer a little late leaves one often). A step back that it soon has to
// take again doubles the wait, up to the longest.
constexpr size_t kMinBacklog = 3;
constexpr size_t kCalmBacklog = 1;
constexpr double kCalmSeconds = 2.0;
constexpr double kLongestCalmSeconds = 32.0;
// The pictures' own rate is measured over their first half second: a camera
// twice as fast as its nominal rate puts a slower preset that far behind,
// which the writer's queue must still hold.
constexpr int64_t kRateSpan = VideoEncoder::kTimeScale / 2;

int even(int v) { return v + (v & 1); }

// x264's frame threads keep its cores busy at about one and a half per
// core: those the process may run on, which a pinned recording has fewer of.
int writerThreads() {
    cpu_set_t set;
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                  : int(std::thread::hardware_concurrency());
    return std::clamp((std::max(cores, 1) * 3 + 1) / 2, 1, kMaxEncoderThreads);
}

// A picture of one size and format to limited-range 4:2:0 of another size;
// BGRA into the stream's matrix.
SwsContext* makeConverter(int srcW, int srcH, int srcFormat, int dstW, int dstH, int threads, YCbCrMatrix matrix) {
    SwsContext* c = makeSwsConverter(srcW, srcH, srcFormat, dstW, dstH, AV_PIX_FMT_YUV420P, threads);
    if (!c) return nullptr;
    if (srcFormat == AV_PIX_FMT_BGRA) {
        const int* coeffs = sws_getCoefficients(matrix == YCbCrMatrix::BT601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
        sws_setColorspaceDetails(c, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    }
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

void x264Log(void*, int level, const char* format, va_list args) {
    if (level > X264_LOG_ERROR) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    text[std::strcspn(text, "\n")] = 0;
    SysLogf("<* x264: %s *>", text);
}

// What a running stream cannot change, set at open as the fastest preset has
// it, for a real-time stream at the superfast pixel rate: its fastest step
// then comes near "ultrafast" (sub-pixel motion is the rest), and every step
// is faster (a quarter on a detailed picture). At the same bit rate the picture holds:
// CAVLC's larger packets cost it about 0.4 dB, the even quantizer gives back
// more.
void fastestAtOpen(x264_param_t& p) {
    p.b_cabac = 0;
    p.rc.i_aq_mode = X264_AQ_NONE;
    p.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
    // No key frame at a new scene: the next regular one is near.
    p.i_scenecut_threshold = 0;
}

// The presets from slow to fast. A stream that did not start at "ultrafast"
// never steps to it: a running stream cannot leave CABAC, and x264 cannot
// come back from its lack of sub-pixel motion.
const char* const kPresets[] = {"veryfast", "superfast", "ultrafast"};

}  // namespace

void AVFrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }

VideoEncoder::VideoEncoder(const VideoOutputSettings& settings)
    : settings_(settings), yuvPool_(kKeptConvertedFrames) {}

VideoEncoder::~VideoEncoder() { release(); }

const char* VideoEncoder::presetFor(int width, int height, double framesPerSecond) {
    const double rate = double(width) * double(height) * (framesPerSecond > 0 ? framesPerSecond : 30);
    if (rate <= kVeryFastPixelRate * 1.01) return "veryfast";
    if (rate <= kSuperFastPixelRate * 1.01) return "superfast";
    return "ultrafast";
}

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
    if (bgra.type() != CV_8UC4 || bgra.empty()) return nullptr;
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
    if (!src->buf[0]) return nullptr;
    return scale(src.get());
}

bool VideoEncoder::takesAsItIs(const DecodedPicture& picture) const {
    const AVFrame* in = picture.frame();
    const int w = settings_.width, h = settings_.height;
    return in && in->format == AV_PIX_FMT_YUV420P && in->color_range != AVCOL_RANGE_JPEG && in->width == w &&
           in->height == h && w % 2 == 0 && h % 2 == 0;
}

AVFramePtr VideoEncoder::convert(const DecodedPicture& picture) {
    const AVFrame* in = picture.frame();
    if (!in || in->width <= 0 || in->height <= 0) return nullptr;
    // The decoder's picture as it is: x264 reads it into its own frame.
    if (takesAsItIs(picture)) return AVFramePtr(av_frame_clone(in));
    return scale(in);
}

AVFramePtr VideoEncoder::scale(const AVFrame* in) {
    std::lock_guard cl(convertMutex_);
    const int w = settings_.width, h = settings_.height;
    // swscale's slice threads give the same pixels as one thread, but refuse
    // an odd output height.
    const bool threaded = h % 2 == 0 && writerThreads() > 1;
    if (!sws_ || swsW_ != in->width || swsH_ != in->height || swsFormat_ != in->format) {
        if (sws_) sws_freeContext(sws_);
        sws_ = makeConverter(in->width, in->height, in->format, w, h, threaded ? writerThreads() : 1, settings_.matrix);
        if (!sws_) return nullptr;
        swsW_ = in->width;
        swsH_ = in->height;
        swsFormat_ = in->format;
    }
    AVFramePtr f = takeFrame();
    if (!f) return nullptr;
    if (threaded) {
        if (sws_scale_frame(sws_, f.get(), in) < 0) return nullptr;
    } else if (sws_scale(sws_, in->data, in->linesize, 0, in->height, f->data, f->linesize) <= 0) {
        return nullptr;
    }
    // The padding of an odd size is black; chroma covers it already.
    if (w & 1)
        for (int y = 0; y < h; ++y) f->data[0][y * f->linesize[0] + w] = 16;
    if (h & 1) std::memset(f->data[0] + h * f->linesize[0], 16, size_t(f->width));
    return f;
}

bool VideoEncoder::open(MovieFile& file, bool realTime, QString* why) {
    const VideoOutputSettings& v = settings_;
    const double fps = v.expectedFrameRate > 0 ? v.expectedFrameRate : 30;
    const AVRational rate = av_d2q(fps, 1000);
    const char* preset = presetFor(v.width, v.height, fps);
    // The steps: the chosen preset, the faster ones a stream can switch to,
    // and last the fastest of those without its partitions, 8x8 transform
    // and deblocking.
    const bool ultrafast = !std::strcmp(preset, "ultrafast");
    const bool fastStart = realTime && !ultrafast && std::strcmp(preset, "veryfast");
    steps_.clear();
    bool from = false;
    for (const char* p : kPresets) {
        from = from || !std::strcmp(p, preset);
        if (from && (ultrafast || std::strcmp(p, "ultrafast"))) steps_.push_back({p, false});
    }
    if (!ultrafast) steps_.push_back({steps_.back().preset, true});
    step_ = floorStep_ = 0;
    rateMeasured_ = false;
    firstPts_ = -1;
    rate_.reset();
    picturesSinceStep_ = std::numeric_limits<int64_t>::max() / 2;  // the first step may come at once
    calmNeeded_ = int64_t(fps * kCalmSeconds);

    x264_param_t p;
    if (x264_param_default_preset(&p, preset, nullptr) < 0) {
        *why = QString("the H.264 encoder has no preset %1").arg(preset);
        return false;
    }
    p.pf_log = x264Log;
    p.i_log_level = X264_LOG_ERROR;
    p.i_csp = X264_CSP_I420;
    p.i_width = even(v.width);
    p.i_height = even(v.height);
    p.i_fps_num = uint32_t(rate.num);
    p.i_fps_den = uint32_t(rate.den);
    p.i_timebase_num = 1;
    p.i_timebase_den = kTimeScale;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = int(std::max<int64_t>(1, v.averageBitRate / 1000));
    p.i_keyint_max = std::max(1, v.maxKeyFrameInterval);
    p.i_keyint_min = std::min(p.i_keyint_max, 25);
    p.i_bframe = 0;
    if (realTime) {
        // Its rate is known only after the first second, which may ask for a
        // faster preset, and a running stream cannot let go of the pictures a
        // lookahead holds: ten more full pictures in the encoder (60 MB at 1080p).
        p.rc.i_lookahead = 0;
        p.rc.b_mb_tree = 0;
        if (fastStart) fastestAtOpen(p);
    }
    p.i_threads = v.encoderThreads > 0 ? v.encoderThreads : writerThreads();
    p.vui.i_sar_width = std::max(1, v.pixelAspectHorizontalSpacing);
    p.vui.i_sar_height = std::max(1, v.pixelAspectVerticalSpacing);
    p.vui.b_fullrange = 0;
    p.vui.i_colorprim = AVCOL_PRI_BT709;
    p.vui.i_transfer = AVCOL_TRC_BT709;
    p.vui.i_colmatrix = v.matrix == YCbCrMatrix::BT601 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
    const bool globalHeader = file.wantsGlobalHeader();
    p.b_repeat_headers = !globalHeader;
    p.b_annexb = 1;
    x264_ = x264_encoder_open(&p);
    if (!x264_) {
        *why = "the H.264 encoder refused the settings";
        return false;
    }
    SysLogf("<* AssetWriter: the H.264 encoder opens at %s for %g pictures a second *>", preset, fps);

    streamInfo_ = avcodec_alloc_context3(nullptr);
    if (!streamInfo_) {
        *why = "out of memory";
        return false;
    }
    streamInfo_->codec_type = AVMEDIA_TYPE_VIDEO;
    streamInfo_->codec_id = AV_CODEC_ID_H264;
    streamInfo_->width = p.i_width;
    streamInfo_->height = p.i_height;
    streamInfo_->pix_fmt = AV_PIX_FMT_YUV420P;
    streamInfo_->time_base = kTimeBase;
    streamInfo_->framerate = rate;
    streamInfo_->bit_rate = v.averageBitRate;
    streamInfo_->sample_aspect_ratio = {p.vui.i_sar_width, p.vui.i_sar_height};
    streamInfo_->colorspace = AVColorSpace(p.vui.i_colmatrix);
    streamInfo_->color_primaries = AVCOL_PRI_BT709;
    streamInfo_->color_trc = AVCOL_TRC_BT709;
    streamInfo_->color_range = AVCOL_RANGE_MPEG;
    if (globalHeader) {
        // The parameter sets go into the file's header; x264's SEI (its
        // version and settings) goes in front of the first picture.
        x264_nal_t* nal = nullptr;
        int nals = 0;
        if (x264_encoder_headers(x264_, &nal, &nals) < 0) {
            *why = "the H.264 encoder gave no headers";
            return false;
        }
        std::vector<uint8_t> sets;
        for (int i = 0; i < nals; ++i) {
            const uint8_t* b = nal[i].p_payload;
            if (nal[i].i_type == NAL_SEI)
                sei_.assign(b, b + nal[i].i_payload);
            else
                sets.insert(sets.end(), b, b + nal[i].i_payload);
        }
        streamInfo_->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!streamInfo_->extradata) {
            *why = "out of memory";
            return false;
        }
        std::memcpy(streamInfo_->extradata, sets.data(), sets.size());
        streamInfo_->extradata_size = int(sets.size());
    }
    file_ = &file;
    stream_ = file.addStream(streamInfo_);
    // Its first pictures come at once, those that waited for the set-up, while
    // the encoder first touches its buffers: such a stream starts at its
    // fastest step and steps back once calm.
    if (fastStart && !applyStep(fastestStep())) {
        *why = "the H.264 encoder refused the settings";
        return false;
    }
    return true;
}

bool VideoEncoder::applyStep(int step) {
    x264_param_t p;
    x264_encoder_parameters(x264_, &p);
    x264_param_t q = p;
    if (x264_param_default_preset(&q, steps_[size_t(step)].preset, nullptr) < 0) return false;
    if (steps_[size_t(step)].bare) {
        q.analyse.intra = 0;
        q.analyse.inter = 0;
        q.analyse.b_transform_8x8 = 0;
        q.b_deblocking_filter = 0;
    }
    // Only what x264 may change in a running stream is taken from q.
    if (x264_encoder_reconfig(x264_, &q) < 0) return false;
    const double fps = settings_.expectedFrameRate > 0 ? settings_.expectedFrameRate : 30;
    if (step > step_ && steppedBack_ && picturesSinceStep_ < 2 * calmNeeded_)
        calmNeeded_ = std::min(2 * calmNeeded_, int64_t(fps * kLongestCalmSeconds));
    steppedBack_ = step < step_;
    step_ = step;
    picturesSinceStep_ = 0;
    calmPictures_ = 0;
    SysLogf("<* AssetWriter: the H.264 encoder works at %s%s *>", steps_[size_t(step)].preset,
            steps_[size_t(step)].bare ? " without partitions" : "");
    return true;
}

void VideoEncoder::noteBacklog(size_t waiting, size_t capacity) {
    if (!x264_) return;
    ++picturesSinceStep_;
    // A step shows after the pictures the encoder already holds.
    const int64_t settle = x264_encoder_maximum_delayed_frames(x264_) + 2;
    calmPictures_ = waiting <= kCalmBacklog ? calmPictures_ + 1 : 0;
    if (waiting >= std::max(kMinBacklog, capacity / 4) && step_ < fastestStep() && picturesSinceStep_ >= settle)
        applyStep(step_ + 1);
    else if (step_ > floorStep_ && calmPictures_ >= calmNeeded_ && picturesSinceStep_ >= settle)
        applyStep(step_ - 1);
}

bool VideoEncoder::encodePicture(const AVFrame* frame, QString* why) {
    x264_picture_t in, out;
    x264_picture_init(&in);
    x264_picture_init(&out);
    if (frame) {
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        for (int i = 0; i < 3; ++i) {
            in.img.plane[i] = frame->data[i];
            in.img.i_stride[i] = frame->linesize[i];
        }
        in.i_pts = frame->pts;
        in.i_type = X264_TYPE_AUTO;
    }
    x264_nal_t* nal = nullptr;
    int nals = 0;
    const int bytes = x264_encoder_encode(x264_, &nal, &nals, frame ? &in : nullptr, &out);
    if (bytes < 0) {
        *why = "the H.264 encoder failed";
        return false;
    }
    if (bytes == 0) return true;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, bytes + int(sei_.size())) < 0) {
        av_packet_free(&pkt);
        *why = "out of memory";
        return false;
    }
    // The NAL units lie one after another.
    uint8_t* at = pkt->data;
    if (!sei_.empty()) {
        std::memcpy(at, sei_.data(), sei_.size());
        at += sei_.size();
        sei_.clear();
    }
    std::memcpy(at, nal[0].p_payload, size_t(bytes));
    pkt->size = int(at - pkt->data) + bytes;
    pkt->pts = out.i_pts;
    pkt->dts = out.i_dts;
    if (out.b_keyframe) pkt->flags |= AV_PKT_FLAG_KEY;
    const bool ok = writePacket(pkt, why);
    av_packet_free(&pkt);
    return ok;
}

void VideoEncoder::measureRate(int64_t pts) {
    if (rateMeasured_ || !x264_) return;
    if (firstPts_ < 0) firstPts_ = pts;
    rate_.note(double(pts) / kTimeScale);
    if (pts - firstPts_ < kRateSpan) return;
    // Half a second of pictures: the rate they come at, which the nominal one
    // may understate, asks for its own preset (or the fastest step there is).
    // A usual rate is taken as it is, so that a picture a little early does
    // not make 60 a second more than 60.
    const double rate = rate_.perSecond();
    if (rate <= 0) return;
    rateMeasured_ = true;
    const char* preset = presetFor(settings_.width, settings_.height, rate);
    int wanted = fastestStep();
    for (int i = 0; i < int(steps_.size()); ++i)
        if (!steps_[size_t(i)].bare && !std::strcmp(steps_[size_t(i)].preset, preset)) wanted = i;
    if (wanted <= floorStep_) return;
    floorStep_ = wanted;
    if (step_ < wanted) applyStep(wanted);
}

bool VideoEncoder::encode(AVFramePtr frame, int64_t duration, QString* why) {
    lastFrameDuration_ = duration;
    newestPts_ = std::max(newestPts_, frame->pts);
    measureRate(frame->pts);
    return encodePicture(frame.get(), why);
}

bool VideoEncoder::flush(QString* why) {
    while (x264_ && x264_encoder_delayed_frames(x264_) > 0)
        if (!encodePicture(nullptr, why)) return false;
    return writePacket(nullptr, why);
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
                lastInterval_ > 0 ? lastInterval_ : av_rescale_q(1, av_inv_q(streamInfo_->framerate), kTimeBase);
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
    if (x264_) x264_encoder_close(x264_);
    x264_ = nullptr;
    if (streamInfo_) avcodec_free_context(&streamInfo_);
    std::lock_guard cl(convertMutex_);
    if (sws_) sws_freeContext(sws_);
    sws_ = nullptr;
}
