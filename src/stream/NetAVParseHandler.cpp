// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/NetAVParseHandler.h"

#include <malloc.h>

#include <climits>
#include <cmath>
#include <mutex>
#include <thread>

#include "platform/Dispatch.h"
#include "platform/SysLog.h"
#include "stream/RtspInput.h"
#include "stream/RtspSession.h"

namespace {

constexpr std::chrono::milliseconds kDefaultNetworkTimeout{5000};
std::atomic<int64_t> g_networkTimeoutMs{kDefaultNetworkTimeout.count()};

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The network set-up is done once per pane class, as each class is first used.
void networkSetupOnce(int pane) {
    static std::once_flag once[5];
    std::call_once(once[pane], [] {
        SysLog("< av_register_all >");
        avformat_network_init();
    });
}

}  // namespace

void NetAVParseHandler::setNetworkTimeout(std::chrono::milliseconds timeout) {
    g_networkTimeoutMs = timeout.count() > 0 ? timeout.count() : kDefaultNetworkTimeout.count();
}

std::chrono::milliseconds NetAVParseHandler::networkTimeout() {
    return std::chrono::milliseconds(g_networkTimeoutMs.load());
}

NetAVParseHandler::NetAVParseHandler(int pane) : m_pane(pane >= 1 && pane <= 4 ? pane : 1) {
    networkSetupOnce(m_pane);
}

NetAVParseHandler::~NetAVParseHandler() {
    // A handler that was never started still owns its open input.
    freeAllResources();
}

std::shared_ptr<NetAVParseHandler> NetAVParseHandler::initWithPath(int pane, const QString& path) {
    auto handler = std::make_shared<NetAVParseHandler>(pane);
    handler->prepareParseWithPath(path);
    return handler;
}

std::string NetAVParseHandler::queueLabel() const { return "parse_queue" + std::to_string(m_pane); }

void NetAVParseHandler::armDeadline() {
    m_deadlineNs = steadyNowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(networkTimeout()).count();
}

int NetAVParseHandler::interruptCallback(void* opaque) {
    auto* self = static_cast<NetAVParseHandler*>(opaque);
    if (self->m_isStopParse.load()) return 1;
    return steadyNowNs() > self->m_deadlineNs.load() ? 1 : 0;
}

namespace {

// Whether the probe found what the open reads of the video stream: its
// size and a frame rate of its own (not the RTP clock the rate rule falls
// back to). A camera's parameter sets and first pictures arrive at once,
// so a short probe finds them; one that holds them back needs the full one.
bool videoIsKnown(const AVFormatContext* ctx) {
    const int index = NetAVParseHandler::getAVStreamIndexWithFormatContextIsVideoStream(ctx, true);
    const AVStream* video = ctx->streams[index];
    const AVCodecParameters* par = video->codecpar;
    if (!par || par->codec_type != AVMEDIA_TYPE_VIDEO) return true;  // nothing more to find
    const AVRational clock{video->time_base.den, video->time_base.num};
    const bool rate = (video->avg_frame_rate.num != 0 && video->avg_frame_rate.den != 0) ||
                      (video->r_frame_rate.num != 0 && video->r_frame_rate.den != 0 &&
                       av_cmp_q(video->r_frame_rate, clock) != 0);
    return par->width > 0 && par->height > 0 && rate;
}

// Whether any stream has sent a packet (its first time is known). A camera
// that sends nothing at all gives the full probe nothing either.
bool somethingArrived(const AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->start_time != AV_NOPTS_VALUE) return true;
    return false;
}

}  // namespace

AVFormatContext* NetAVParseHandler::openRtsp(const QString& path, bool shortProbe) {
    auto session = std::make_shared<RtspSession>(path.toStdString());
    {
        std::lock_guard lock(m_sessionMutex);
        m_session = session;
        if (m_isStopParse.load()) session->interrupt();
    }
    const RtspInput::Probe probe{shortProbe ? kShortProbeMicroseconds : kFullProbeMicroseconds, networkTimeout()};
    auto input = RtspInput::open(session, kMaxStreams, probe);
    AVFormatContext* ctx = input ? input->formatContext() : nullptr;
    // The probe's parser held a picture's worth of state; freed, it stays with the process unless handed back.
    malloc_trim(0);
    std::lock_guard lock(m_sessionMutex);
    if (!ctx || ctx->nb_streams == 0) {
        m_session.reset();
        return nullptr;
    }
    m_rtsp = std::move(input);
    return ctx;
}

void NetAVParseHandler::closeInput(AVFormatContext* ctx) {
    if (!ctx) return;
    std::unique_ptr<RtspInput> rtsp;
    {
        std::lock_guard lock(m_sessionMutex);
        rtsp = std::move(m_rtsp);
        m_session.reset();
    }
    if (rtsp) return;  // the input owns its context and ends the session as it goes
    armDeadline();
    avformat_close_input(&ctx);
}

AVFormatContext* NetAVParseHandler::openInput(const QString& path, bool shortProbe) {
    if (path.startsWith(QStringLiteral("rtsp://"), Qt::CaseInsensitive)) return openRtsp(path, shortProbe);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    // Socket I/O time-out of the RTSP connection, in microseconds.
    av_dict_set_int(&options, "timeout", static_cast<int64_t>(networkTimeout().count()) * 1000, 0);
    // A description with thousands of streams is set up only this far.
    av_dict_set_int(&options, "max_streams", kMaxStreams, 0);
    if (shortProbe) {
        // The stream's parameters, not its frame timing, and no more than this much of it.
        av_dict_set_int(&options, "fpsprobesize", 0, 0);
        av_dict_set_int(&options, "analyzeduration", kShortProbeMicroseconds, 0);
    }

    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        av_dict_free(&options);
        return nullptr;
    }
    ctx->interrupt_callback.callback = &NetAVParseHandler::interruptCallback;
    ctx->interrupt_callback.opaque = this;

    armDeadline();
    const QByteArray utf8 = path.toUtf8();
    int result = avformat_open_input(&ctx, utf8.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return nullptr;  // FFmpeg has released the context

    armDeadline();
    result = avformat_find_stream_info(ctx, nullptr);
    // The probe's decoder held full-size pictures; freed, they stay with the
    // process unless handed back (a 4K camera's are 12 MB each).
    malloc_trim(0);
    // An input without streams has nothing to choose from: treated as a failed open.
    if (result < 0 || ctx->nb_streams == 0) {
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

AVFormatContext* NetAVParseHandler::createFormatContextbyFilePath(const QString& path) {
    if (path.isEmpty()) return nullptr;
    AVFormatContext* ctx = openInput(path, true);
    if (!ctx || videoIsKnown(ctx) || !somethingArrived(ctx) || m_isStopParse.load()) return ctx;
    // Opened again with the full probe: the camera plays from the start for it.
    closeInput(ctx);
    m_probedAgain = true;
    return openInput(path, false);
}

void NetAVParseHandler::prepareParseWithPath(const QString& path) {
    AVFormatContext* ctx = createFormatContextbyFilePath(path);
    m_formatContext = ctx;
    if (!ctx) return;
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        m_hasVideoStream = m_hasVideoStream ||
                           (ctx->streams[i]->codecpar && ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);

    m_videoStreamIndex = getAVStreamIndexWithFormatContextIsVideoStream(ctx, true);
    const AVStream* video = ctx->streams[m_videoStreamIndex];
    m_video_width = video->codecpar->width;
    m_video_height = video->codecpar->height;
    m_video_fps = frameRateOfStream(video);
    SysLogf("< video index:%d, width:%d, height:%d, fps:%d >", m_videoStreamIndex, m_video_width,
            m_video_height, m_video_fps);

    if (!isSupportVideo(video->codecpar->codec_type, video->codecpar->codec_id, m_video_width, m_video_height,
                        m_video_fps)) {
        SysLog("< Not support the video stream >");
        return;
    }

    m_audioStreamIndex = getAVStreamIndexWithFormatContextIsVideoStream(ctx, false);
    SysLogf("< audio index:%d >", m_audioStreamIndex);
    const AVStream* audio = ctx->streams[m_audioStreamIndex];
    m_hasAudioStream = audio->codecpar && isSupportAudio(audio->codecpar->codec_type, audio->codecpar->codec_id);
    if (!m_hasAudioStream) SysLog("< Not support the audio stream >");
}

int NetAVParseHandler::getAVStreamIndexWithFormatContextIsVideoStream(const AVFormatContext* formatContext,
                                                                      bool isVideoStream) {
    if (!formatContext) return 0;
    const AVMediaType wanted = isVideoStream ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int index = 0;
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        const AVStream* s = formatContext->streams[i];
        if (s && s->codecpar && s->codecpar->codec_type == wanted) index = static_cast<int>(i);
    }
    return index;
}

int NetAVParseHandler::frameRateOfStream(const AVStream* stream) {
    if (!stream) return 0;
    double rate = 0;
    if (stream->avg_frame_rate.num != 0 && stream->avg_frame_rate.den != 0)
        rate = av_q2d(stream->avg_frame_rate);
    else if (stream->r_frame_rate.num != 0 && stream->r_frame_rate.den != 0)
        rate = av_q2d(stream->r_frame_rate);
    else if (stream->time_base.num != 0)
        rate = static_cast<double>(stream->time_base.den) / stream->time_base.num;
    if (!std::isfinite(rate)) return 0;
    if (rate >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (rate <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(rate);  // truncated toward zero
}

bool NetAVParseHandler::isSupportVideo(AVMediaType type, AVCodecID codec, int width, int height, int fps) {
    if (type != AVMEDIA_TYPE_VIDEO) return false;
    if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC) return false;
    if (fps > 65) return false;
    if (width > 3840 || height > 2160) return false;
    if (fps >= 56) return width <= 1920 && height <= 1080;
    if (fps >= 36) return width < 3840 && height < 2160;
    return true;
}

bool NetAVParseHandler::isSupportAudio(AVMediaType type, AVCodecID codec) {
    return type == AVMEDIA_TYPE_AUDIO && codec == AV_CODEC_ID_AAC;
}

void NetAVParseHandler::startParseGetAVPackeWithCompletionHandler(PacketHandler handler) {
    if (m_started.exchange(true)) return;  // a handler reads once; reconnecting makes a new one
    m_isStopParse = false;
    auto self = shared_from_this();
    std::thread([self, handler = std::move(handler)]() mutable {
        setCurrentThreadName(self->queueLabel());
        self->readLoop(std::move(handler));  // the owner's block goes before the handler
    }).detach();
}

void NetAVParseHandler::stopParse() {
    m_isStopParse = true;
    std::lock_guard lock(m_sessionMutex);
    if (m_session) m_session->interrupt();
}

void NetAVParseHandler::readLoop(PacketHandler handler) {
    AVFormatContext* ctx = m_formatContext.load();
    RtspInput* rtsp = m_rtsp.get();  // only this loop touches it from now on
    AVPacket* packet = av_packet_alloc();
    while (packet && ctx && !m_isStopParse.load()) {
        armDeadline();
        const int64_t started = steadyNowNs();
        int result = rtsp ? rtsp->read(packet, networkTimeout()) : av_read_frame(ctx, packet);
        // A read that waited the whole time-out saw nothing come: the demuxer
        // gave up on the connection and only let go of a picture it still
        // held. The camera has been silent this long already.
        if (result >= 0 && steadyNowNs() - started >=
                               std::chrono::duration_cast<std::chrono::nanoseconds>(networkTimeout()).count())
            result = AVERROR(ETIMEDOUT);
        if (result < 0 || packet->size < 0) {
            // A read broken off by a stop request ends silently, like any stopped loop.
            if (m_isStopParse.exchange(true)) break;
            if (handler) handler(true, true, packet);
            av_packet_unref(packet);
            break;
        }
        if (handler) handler(packet->stream_index == m_videoStreamIndex, false, packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    freeAllResources();
}

void NetAVParseHandler::freeAllResources() {
    closeInput(m_formatContext.exchange(nullptr));
}
