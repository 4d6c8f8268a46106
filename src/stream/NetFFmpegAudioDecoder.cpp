// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/NetFFmpegAudioDecoder.h"

#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {
// NaN cannot be mistaken for a real time, 0 included. It compares unequal even to itself, so it
// has to be tested with std::isnan.
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
}

NetFFmpegAudioDecoder::NetFFmpegAudioDecoder(int pane, AVFormatContext* formatContext, int audioStreamIndex)
    : NetDecoderShell(pane), m_formatContext(formatContext), m_audioStreamIndex(audioStreamIndex) {
    // Failure is not reported: the codec context stays null, and startDecodeAudioDataWithAVPacket
    // then ignores its packets.
    initDecoder();
}

// Destruction does not drain, so nothing is delivered from here; stopDecoder is the call that
// hands out the remaining sound.
NetFFmpegAudioDecoder::~NetFFmpegAudioDecoder() { freeAllResources(false); }

bool NetFFmpegAudioDecoder::deliverBlock(const QString& deviceIP, int32_t previewArea, const uint8_t* data,
                                         int32_t size, int64_t pts, bool isFirstFrame, double currentTime) {
    // The shared pointer keeps the receiver alive through the call, which runs without the
    // property mutex held. The result tells deliver whether anyone took the block.
    const auto to = receiver();
    if (!to) return false;
    to->getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
        m_pane, deviceIP, previewArea, data, size, pts, isFirstFrame, currentTime);
    return true;
}

void NetFFmpegAudioDecoder::initDecoder() {
    // Without a sound stream the index may point at another kind, such as stream 0 holding the
    // video; this check turns that into no decoder.
    const AVStream* stream = streamOfType(m_formatContext, m_audioStreamIndex, AVMEDIA_TYPE_AUDIO);
    if (!stream) return;
    m_timeBase = stream->time_base;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    // The decoder needs the unit of the packet time stamps to work with them, and it has to be
    // known before the codec is opened.
    ctx->pkt_timebase = stream->time_base;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    // Stored after the codec has opened, so a non-null member means a usable decoder.
    m_audioCodecContext = ctx;
    m_audioFrame = av_frame_alloc();
    if (!m_audioFrame) freeAllResources(false);
}

void NetFFmpegAudioDecoder::startDecodeAudioDataWithAVPacket(const AVPacket* packet) {
    if (!m_audioCodecContext || !m_audioFrame || !packet) return;
    // Every non-video packet is routed here; only this stream's are sound.
    if (packet->stream_index != m_audioStreamIndex) return;
    if (avcodec_send_packet(m_audioCodecContext, packet) < 0) return;
    double packetTime = kNoTime;
    const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // Ticks become seconds: 144000 with a time base of 1/48000 gives 3.0. With neither pts nor dts
    // the time stays NaN and convertAndDeliver falls back on other times.
    if (t != AV_NOPTS_VALUE && m_timeBase.den != 0)
        packetTime = static_cast<double>(t) * m_timeBase.num / m_timeBase.den;
    receiveFrames(packetTime);
}

void NetFFmpegAudioDecoder::receiveFrames(double packetTime) {
    // One packet may yield no frame or several, so this reads until the decoder wants more input,
    // has ended or fails. Frames of one packet share its packetTime.
    while (avcodec_receive_frame(m_audioCodecContext, m_audioFrame) >= 0) {
        convertAndDeliver(m_audioFrame, packetTime);
        av_frame_unref(m_audioFrame);
    }
}

// Makes m_swr fit the frame's layout, sample format and rate, keeping the present one while all
// three are unchanged. On false there is no converter for this frame.
bool NetFFmpegAudioDecoder::ensureResampler(const AVFrame* frame) {
    AVChannelLayout layout{};
    // A layout without channel positions cannot be mapped to stereo, so the default for its
    // channel count is used, two channels becoming left and right. The codec's count stands in
    // when the frame has none.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
        const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                              : m_audioCodecContext->ch_layout.nb_channels;
        if (channels <= 0) return false;
        av_channel_layout_default(&layout, channels);
    } else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
        return false;
    }

    const bool same = m_swr && m_inFormat == frame->format && m_inRate == frame->sample_rate &&
                      av_channel_layout_compare(&m_inLayout, &layout) == 0;
    if (same) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_inLayout);
    // The plain assignment hands any memory of the layout to the member, so the local is not
    // released on this path.
    m_inLayout = layout;
    m_inFormat = frame->format;
    m_inRate = frame->sample_rate;

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_S16, kNetAudioOutputSampleRate, &m_inLayout,
                            static_cast<AVSampleFormat>(m_inFormat), m_inRate, 0, nullptr) < 0 ||
        swr_init(m_swr) < 0) {
        // With m_swr null again the next frame cannot match as the same input, so setting up is
        // tried afresh.
        swr_free(&m_swr);
        return false;
    }
    return true;
}

void NetFFmpegAudioDecoder::convertAndDeliver(const AVFrame* frame, double packetTime) {
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0) return;
    if (!ensureResampler(frame)) return;  // the frame is dropped

    // An upper bound that includes samples still held from earlier calls: 1024 samples going from
    // 44100 to 48000 Hz need about 1115 places, plus what is held. Fewer may come out, so the
    // delivery goes by produced.
    const int room = swr_get_out_samples(m_swr, frame->nb_samples);
    if (room <= 0) return;
    m_outBuffer.resize(static_cast<size_t>(room) * kNetAudioBytesPerFrame);
    uint8_t* out = m_outBuffer.data();
    const int produced =
        swr_convert(m_swr, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (produced <= 0) return;

    // Frames without a pts carry the decoder's best-effort time stamp.
    const int64_t framePts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    double frameTime = kNoTime;
    if (framePts != AV_NOPTS_VALUE && m_timeBase.den != 0)
        frameTime = static_cast<double>(framePts) * m_timeBase.num / m_timeBase.den;
    // The frame's own time comes first, then the packet's, then the end of the last delivered
    // block, which keeps sound without time stamps running on.
    if (std::isnan(frameTime)) frameTime = std::isnan(packetTime) ? m_lastTime : packetTime;
    const double currentTime = std::isnan(packetTime) ? frameTime : packetTime;
    // The pts is passed on in whole seconds, cut off, while currentTime keeps its fraction and
    // prefers the packet: a frame at 2.98 in a packet at 3.0 gives 2 and 3.0.
    deliver(produced, static_cast<int64_t>(frameTime), currentTime);
}

void NetFFmpegAudioDecoder::deliver(int samples, int64_t pts, double currentTime) {
    const bool taken = deliverBlock(stringOfDeviceIP(), nPreviewArea(), m_outBuffer.data(),
                                    samples * kNetAudioBytesPerFrame, pts, m_isFirstFrame, currentTime);
    // The mark stays set while there is no receiver, so one that arrives late still gets its first
    // block marked as such.
    if (taken) m_isFirstFrame = false;
    // The end of this block, moved on even if nobody took it. At an output rate of 48000, 960
    // samples from 3.0 give 3.02.
    m_lastTime = currentTime + static_cast<double>(samples) / kNetAudioOutputSampleRate;
    m_lastPts = pts;
}

void NetFFmpegAudioDecoder::stopDecoder() { freeAllResources(true); }

// The order matters when draining: the decoder's last frames still pass through the resampler, so
// it is emptied second, and the frame and output buffer go last. Pointers are null afterwards, so
// a second call finds nothing to deliver.
void NetFFmpegAudioDecoder::freeAllResources(bool drain) {
    if (m_audioCodecContext) {
        // A null packet tells the decoder that the input has ended and makes it give up its
        // delayed frames. They have no packet time, hence kNoTime.
        if (drain && m_audioFrame && avcodec_send_packet(m_audioCodecContext, nullptr) >= 0)
            receiveFrames(kNoTime);
        avcodec_flush_buffers(m_audioCodecContext);
        avcodec_free_context(&m_audioCodecContext);
    }
    if (m_swr) {
        // The tail the resampler still holds ends the stream's sound.
        if (drain) {
            const int room = swr_get_out_samples(m_swr, 0);
            if (room > 0) {
                m_outBuffer.resize(static_cast<size_t>(room) * kNetAudioBytesPerFrame);
                uint8_t* out = m_outBuffer.data();
                // Null input flushes the samples held back for filtering. They have no time stamp
                // and follow straight on from m_lastTime.
                const int produced = swr_convert(m_swr, &out, room, nullptr, 0);
                if (produced > 0) deliver(produced, static_cast<int64_t>(m_lastTime), m_lastTime);
            }
        }
        swr_free(&m_swr);
    }
    av_channel_layout_uninit(&m_inLayout);
    av_frame_free(&m_audioFrame);
    m_outBuffer.clear();
    m_outBuffer.shrink_to_fit();
}
