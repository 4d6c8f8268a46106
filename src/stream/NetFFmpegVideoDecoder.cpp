// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/NetFFmpegVideoDecoder.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>

#include "av/FramePool.h"
#include "av/SwsPicture.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Once no VAAPI device opens, later decoders do not ask again: the machine
// has none, and every attempt costs time and log noise.
std::atomic<bool> g_vaapiUnavailable{false};

bool codecSupportsVaapi(const AVCodec* codec) {
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (!config) return false;
        if (config->device_type == AV_HWDEVICE_TYPE_VAAPI &&
            (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            return true;
    }
}

AVBufferRef* openVaapiDevice() {
    if (g_vaapiUnavailable.load()) return nullptr;
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) {
        g_vaapiUnavailable = true;
        return nullptr;
    }
    return device;
}

// Hardware format when offered; otherwise the first software format, so a
// stream the device cannot take decodes in software.
AVPixelFormat chooseFormat(AVCodecContext*, const AVPixelFormat* formats) {
    for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == AV_PIX_FMT_VAAPI) return *p;
    for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *p;
    }
    return AV_PIX_FMT_NONE;
}

}  // namespace

NetFFmpegVideoDecoder::NetFFmpegVideoDecoder(int pane, AVFormatContext* formatContext, int videoStreamIndex)
    : NetDecoderShell(pane), m_formatContext(formatContext), m_videoStreamIndex(videoStreamIndex) {
    initDecoder();
}

NetFFmpegVideoDecoder::~NetFFmpegVideoDecoder() { freeAllResources(false); }

void NetFFmpegVideoDecoder::initDecoder() {
    const AVStream* stream = streamOfType(m_formatContext, m_videoStreamIndex, AVMEDIA_TYPE_VIDEO);
    if (!stream) return;

    // A stream from the network (or a device), not from a file: it comes at its own pace.
    m_isLive = m_formatContext->iformat && (m_formatContext->iformat->flags & AVFMT_NOFILE);
    m_timeBase = stream->time_base;
    m_frameRate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    m_codecParameters = avcodec_parameters_alloc();
    if (!m_codecParameters || avcodec_parameters_copy(m_codecParameters, stream->codecpar) < 0) return;

    m_videoCodecContext = openCodecContext(true);
    if (!m_videoCodecContext) return;
    m_videoFrame = av_frame_alloc();
    m_transferFrame = av_frame_alloc();
    if (!m_videoFrame || !m_transferFrame) freeAllResources(false);
}

AVCodecContext* NetFFmpegVideoDecoder::openCodecContext(bool tryHardware) {
    const AVCodec* codec = avcodec_find_decoder(m_codecParameters->codec_id);
    if (!codec) return nullptr;
    AVBufferRef* device = (tryHardware && codecSupportsVaapi(codec)) ? openVaapiDevice() : nullptr;

    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, m_codecParameters) < 0) {
        avcodec_free_context(&ctx);
        av_buffer_unref(&device);
        return nullptr;
    }
    ctx->pkt_timebase = m_timeBase;
    if (device) {
        ctx->hw_device_ctx = device;  // the context owns the reference now
        ctx->get_format = chooseFormat;
    } else if (const int threads = pictureThreads(ctx->width, ctx->height); threads > 1) {
        // A picture past 1080p takes one core longer than a frame's time: its
        // slices go to several threads. A file's frames may too; a camera's
        // may not, since each frame thread holds a picture of its own and
        // adds a frame's delay.
        ctx->thread_count = threads;
        ctx->thread_type = m_isLive ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return device ? openCodecContext(false) : nullptr;
    }
    m_isHardware = device != nullptr;
    return ctx;
}

void NetFFmpegVideoDecoder::fallBackToSoftware() {
    avcodec_free_context(&m_videoCodecContext);
    m_isHardware = false;
    m_videoCodecContext = openCodecContext(false);
}

void NetFFmpegVideoDecoder::startDecodeVideoDataWithAVPacket(const AVPacket* packet) {
    if (!m_videoCodecContext || !m_videoFrame || !packet) return;
    // Only this decoder's stream: a data or second sound stream is not video.
    if (packet->stream_index != m_videoStreamIndex) return;
    // A refused packet is lost; decoding goes on with the next one.
    const int sent = avcodec_send_packet(m_videoCodecContext, packet);
    if (sent < 0 && sent != AVERROR(EAGAIN) && m_isHardware) {
        fallBackToSoftware();
        if (m_videoCodecContext) avcodec_send_packet(m_videoCodecContext, packet);
    }
    receiveFrames();
}

void NetFFmpegVideoDecoder::receiveFrames() {
    while (m_videoCodecContext) {
        const int result = avcodec_receive_frame(m_videoCodecContext, m_videoFrame);
        if (result < 0) {
            if (result != AVERROR(EAGAIN) && result != AVERROR_EOF && m_isHardware) fallBackToSoftware();
            return;
        }
        convertAndDeliver(m_videoFrame);
        av_frame_unref(m_videoFrame);
    }
}

void NetFFmpegVideoDecoder::convertAndDeliver(AVFrame* frame) {
    AVFrame* picture = frame;
    if (frame->format == AV_PIX_FMT_VAAPI) {
        av_frame_unref(m_transferFrame);
        if (av_hwframe_transfer_data(m_transferFrame, frame, 0) < 0) return;  // frame skipped
        picture = m_transferFrame;
    }
    const auto to = receiver();
    // A picture comes back to the pool once every receiver has let go of it:
    // the decoder keeps none of its own between frames.
    NetVideoFrame out;
    if (!to) {
        // No one to see it: only its time counts.
    } else if (to->takesDecodedPictures()) {
        out.decoded = DecodedPicture::of(picture);
        if (!out.decoded) return;
    } else {
        out.image = scaleToBGRA(&m_sws, picture, &m_imagePool, pictureThreads(picture->width, picture->height));
        if (out.image.empty()) return;
    }
    // Frames without a pts carry the decoder's best-effort time stamp; one
    // without either follows the previous frame by one frame interval.
    // Times never stand still or run back: a camera's clock that does (a
    // stream whose clock steps back, a repeated or guessed stamp) would give
    // a recording two frames at one time.
    const int64_t step = (m_frameRate.num > 0 && m_frameRate.den > 0)
                             ? std::max<int64_t>(1, static_cast<int64_t>(1000000.0 * m_frameRate.den / m_frameRate.num))
                             : 1;
    const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    if (pts != AV_NOPTS_VALUE && m_timeBase.den != 0) {
        const double us = static_cast<double>(pts) * m_timeBase.num * 1000000.0 / m_timeBase.den;
        out.presentationTimeStamp = MediaTime::make(static_cast<int64_t>(us), 1000000);
        if (m_lastPresentationTime.isValid() && out.presentationTimeStamp.value <= m_lastPresentationTime.value)
            out.presentationTimeStamp = MediaTime::make(m_lastPresentationTime.value + step, 1000000);
    } else if (m_lastPresentationTime.isValid() && m_frameRate.num > 0 && m_frameRate.den > 0) {
        out.presentationTimeStamp = MediaTime::make(m_lastPresentationTime.value + step, 1000000);
    }
    if (out.presentationTimeStamp.isValid()) m_lastPresentationTime = out.presentationTimeStamp;
    out.decodeTimeStamp = out.presentationTimeStamp;
    out.duration = MediaTime::invalid();

    const QString ip = stringOfDeviceIP();
    const int32_t area = nPreviewArea();
    if (to) to->getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(m_pane, ip, area, out);
}

void NetFFmpegVideoDecoder::stopDecoder() { freeAllResources(true); }

void NetFFmpegVideoDecoder::freeAllResources(bool drain) {
    const bool hadDecoder = m_videoCodecContext != nullptr;
    if (m_videoCodecContext) {
        if (drain && m_videoFrame && avcodec_send_packet(m_videoCodecContext, nullptr) >= 0) receiveFrames();
        if (m_videoCodecContext) {
            avcodec_flush_buffers(m_videoCodecContext);
            avcodec_free_context(&m_videoCodecContext);  // also drops the device reference
        }
    }
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_transferFrame);
    avcodec_parameters_free(&m_codecParameters);
    if (m_sws) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
    }
    m_isHardware = false;
    // Its pictures (12 MB each at 4K) stay with the process once freed unless handed back.
    if (hadDecoder) malloc_trim(0);
}
