#include "platform/AssetWriter.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/Dispatch.h"
#include "platform/FramePool.h"
#include "platform/SwsPicture.h"
#include "platform/SysLog.h"

namespace {

// Time base of the video stream: 90 kHz, as movie files usually carry.
constexpr AVRational kVideoTimeBase{1, 90000};
// Frames and sound blocks that may wait for the encoder. A real-time input
// has a second of pictures: in its first second, while it first touches its
// own buffers, the encoder falls a dozen 4K pictures behind before it catches
// up. An input that waits for room gains nothing from more than a few, which
// are still in the cache when the encoder reads them.
constexpr size_t kRealTimeVideoQueueCapacity = 30;
constexpr size_t kVideoQueueCapacity = 8;
constexpr size_t kAudioQueueCapacity = 64;
// Sound is never dropped for pictures: a block costs next to nothing to keep
// and to encode, and the pictures' queue bounds how far the writer falls
// behind. Only a writer that stopped altogether (a hung disk) meets this
// bound, which is more than half a minute of sound in blocks of any size.
constexpr size_t kRealTimeAudioQueueCapacity = 4096;
// Converted pictures' buffers kept for the next ones: as many as the queue
// holds while the encoder keeps up.
constexpr size_t kKeptConvertedFrames = 4;
// Sound that arrives this far from where the time line expects it is taken
// as a gap (filled with silence) or an overlap (left out).
constexpr double kAudioDriftTolerance = 0.05;
// Sound waits for the picture it goes with, so that the sound track ends with
// the last picture; past this much it is written anyway (pictures that stopped
// coming must not hold the sound in memory without end).
constexpr double kMaxHeldSoundSeconds = 10;
// The x264 preset: the fastest that keeps the picture; a 1080p30 recording
// stays ahead of real time on two cores with it (bench/recording.cpp). A
// larger picture takes a faster one, which keeps a 4K recording at 30 fps on
// four cores; its bit rate is high enough that the picture still holds.
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kLargePictureX264Preset = "superfast";
// What a crash can cost: the movie is cut into fragments at every key frame
// and at least this often, each on disk once complete, ...
constexpr int64_t kMaxFragmentMicroseconds = 1000000;
// ... behind the encoder's delay, which grows by a frame per thread: four
// threads keep a 4K recording at 30 fps and the delay near half a second.
constexpr int kMaxEncoderThreads = 4;
// How often what was written is also flushed from the system's cache to the
// disk, so that a power cut costs no more than a crash.
constexpr std::chrono::seconds kDiskSyncInterval{1};

QString avErrorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

int even(int v) { return v + (v & 1); }

struct WriterHold {
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    void waitWhileHeld() {
        std::unique_lock l(mutex);
        cv.wait(l, [&] { return !held; });
    }
};
WriterHold& writerHold() {
    static WriterHold h;
    return h;
}

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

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

}  // namespace

struct AssetWriterInput::Shared {
    QString path;
    AssetFileType type = AssetFileType::MPEG4;

    mutable std::mutex mutex;
    std::condition_variable cv;  // queue changes and status changes
    AssetWriter::Status status = AssetWriter::Status::Unknown;
    QString error;
    bool finishing = false;
    bool cancelled = false;

    struct Item {
        enum Kind { Video, Audio, Finish } kind = Video;
        FramePtr frame;         // video: converted, with pts in kVideoTimeBase
        int64_t duration = -1;  // video: in kVideoTimeBase, -1 unknown
        SampleBufferPtr audio;  // audio: as handed in
        AssetWriter::Completion completion;
    };
    std::deque<Item> queue;
    size_t queuedVideo = 0, queuedAudio = 0;

    // Inputs
    bool hasVideo = false, hasAudio = false;
    VideoOutputSettings video;
    AudioOutputSettings audio;
    bool videoRealTime = true, audioRealTime = true;
    int64_t droppedVideo = 0, droppedAudio = 0;

    // Session
    bool sessionStarted = false;
    MediaTime sessionStart;
    int64_t lastVideoPts = -1;

    // Appender's conversion (under convertMutex: one appender at a time)
    std::mutex convertMutex;
    SwsContext* sws = nullptr;
    int swsW = 0, swsH = 0;
    // The converted pictures' buffers, used again once the encoder took them.
    FramePool yuvPool{kKeptConvertedFrames};

    // Writer thread only
    AVFormatContext* fmt = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vst = nullptr;
    AVStream* ast = nullptr;
    AVPacket* pendingVideo = nullptr;  // held until the next frame's time gives its duration
    int64_t lastVideoInterval = 0;
    int64_t lastFrameDuration = 0;  // of the newest frame handed to the encoder, if it had one
    int64_t newestVideoPts = -1;    // of the newest frame handed to the encoder
    int64_t videoEnd = -1;          // where the last written picture ends
    SwrContext* swr = nullptr;
    int swrRate = 0, swrChannels = 0;
    AVAudioFifo* fifo = nullptr;
    int64_t audioQueued = 0;   // output samples put into the fifo since the start
    int64_t audioEncoded = 0;  // output samples handed to the encoder
    bool fileOpen = false;
    // Held open from the file's creation to the writer's end, with an
    // exclusive lock that tells other processes the movie is being written;
    // also the handle the disk syncs go through.
    int lockFd = -1;
    int64_t syncedBytes = 0;
    std::chrono::steady_clock::time_point lastSync;
    std::thread thread;

    ~Shared() {
        releaseCodecs();
        releaseLock();
    }
    void releaseLock() {
        if (lockFd >= 0) ::close(lockFd);
        lockFd = -1;
    }
    void syncToDisk();

    void fail(const QString& why) {
        std::lock_guard l(mutex);
        if (status == AssetWriter::Status::Writing || status == AssetWriter::Status::Unknown) {
            status = AssetWriter::Status::Failed;
            error = why;
            SysLogf("<* AssetWriter: %s *>", why.toUtf8().constData());
        }
        cv.notify_all();
    }
    bool failed() const {
        std::lock_guard l(mutex);
        return status == AssetWriter::Status::Failed;
    }

    void releaseCodecs() {
        if (pendingVideo) av_packet_free(&pendingVideo);
        if (venc) avcodec_free_context(&venc);
        if (aenc) avcodec_free_context(&aenc);
        if (fmt) {
            if (fileOpen) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
            fmt = nullptr;
            fileOpen = false;
        }
        if (swr) swr_free(&swr);
        if (fifo) {
            av_audio_fifo_free(fifo);
            fifo = nullptr;
        }
        if (sws) {
            sws_freeContext(sws);
            sws = nullptr;
        }
    }

    // Under the mutex.
    size_t videoCapacity() const { return videoRealTime ? kRealTimeVideoQueueCapacity : kVideoQueueCapacity; }
    size_t audioCapacity() const { return audioRealTime ? kRealTimeAudioQueueCapacity : kAudioQueueCapacity; }
    int audioDelay() const { return aenc ? std::max(0, aenc->initial_padding) : 0; }
    bool open();
    void run();
    FramePtr convert(const cv::Mat& bgra);
    FramePtr takeFrame();
    bool writePacket(AVPacket* pkt, AVStream* st, AVCodecContext* enc);
    bool writeVideoPacket(AVPacket* pkt);
    bool drainVideo();
    bool drainAudio();
    bool encodeVideo(Item& item);
    bool encodeAudioBlock(const SampleBuffer& block);
    int64_t audioPositionAt(int64_t videoTime) const;
    bool encodeFifo(bool all);
    void finish(AssetWriter::Completion completion);
};

// ---- inputs -------------------------------------------------------------------

void AssetWriterInput::setExpectsMediaDataInRealTime(bool realTime) {
    std::lock_guard l(shared_->mutex);
    (type_ == MediaType::Video ? shared_->videoRealTime : shared_->audioRealTime) = realTime;
}

bool AssetWriterInput::expectsMediaDataInRealTime() const {
    std::lock_guard l(shared_->mutex);
    return type_ == MediaType::Video ? shared_->videoRealTime : shared_->audioRealTime;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
    const Shared& s = *shared_;
    std::lock_guard l(s.mutex);
    if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
    return type_ == MediaType::Video ? s.queuedVideo < s.videoCapacity() : s.queuedAudio < s.audioCapacity();
}

int64_t AssetWriterInput::droppedSampleCount() const {
    std::lock_guard l(shared_->mutex);
    return type_ == MediaType::Video ? shared_->droppedVideo : shared_->droppedAudio;
}

bool AssetWriterInput::appendSampleBuffer(const SampleBufferPtr& sample) {
    Shared& s = *shared_;
    const bool video = type_ == MediaType::Video;
    if (!sample || (video ? sample->image.empty() : sample->samples.empty())) return true;
    {
        std::unique_lock l(s.mutex);
        const size_t capacity = video ? s.videoCapacity() : s.audioCapacity();
        auto& queued = video ? s.queuedVideo : s.queuedAudio;
        const bool realTime = video ? s.videoRealTime : s.audioRealTime;
        if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
        if (queued >= capacity) {
            if (realTime) {
                ++(video ? s.droppedVideo : s.droppedAudio);
                return true;
            }
            s.cv.wait(l, [&] {
                return queued < capacity || s.status != AssetWriter::Status::Writing || s.finishing;
            });
            if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
        }
        if (!s.sessionStarted) {
            // Without a session start the first picture with a time starts the
            // time line; sound and untimed pictures before it are left out.
            if (!video || !sample->presentationTimeStamp.isValid()) return true;
            s.sessionStarted = true;
            s.sessionStart = sample->presentationTimeStamp;
        }
    }

    Shared::Item item;
    if (video) {
        int64_t pts, duration = -1;
        {
            std::lock_guard l(s.mutex);
            const MediaTime& t = sample->presentationTimeStamp;
            if (!t.isValid() || !s.sessionStart.isValid()) return true;
            pts = av_rescale_q(t.value, {1, t.timescale}, kVideoTimeBase) -
                  av_rescale_q(s.sessionStart.value, {1, s.sessionStart.timescale}, kVideoTimeBase);
            // Before the session, or not after the frame before it: left out.
            if (pts < 0 || pts <= s.lastVideoPts) return true;
            s.lastVideoPts = pts;
            if (sample->duration.isValid() && sample->duration.value > 0)
                duration = av_rescale_q(sample->duration.value, {1, sample->duration.timescale}, kVideoTimeBase);
        }
        FramePtr frame;
        {
            std::lock_guard cl(s.convertMutex);
            frame = s.convert(sample->image);
        }
        if (!frame) {
            s.fail("a frame could not be converted");
            return false;
        }
        frame->pts = pts;
        item.kind = Shared::Item::Video;
        item.frame = std::move(frame);
        item.duration = duration;
    } else {
        item.kind = Shared::Item::Audio;
        item.audio = sample;
    }
    std::lock_guard l(s.mutex);
    if (s.status != AssetWriter::Status::Writing || s.finishing) return false;
    ++(video ? s.queuedVideo : s.queuedAudio);
    s.queue.push_back(std::move(item));
    s.cv.notify_all();
    return true;
}

// ---- conversion (appender's thread) ------------------------------------------------

// A 4:2:0 frame of the output size in a pooled block, laid out as
// av_frame_get_buffer lays out its own: rows of whole 64-byte blocks, the
// height padded to 32 rows and a gap after each plane, since the scaler's
// vector stores may pass a row's end.
FramePtr AssetWriterInput::Shared::takeFrame() {
    constexpr int kAlign = 64;
    FramePtr f(av_frame_alloc());
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = even(video.width);
    f->height = even(video.height);
    const int luma = FFALIGN(f->width, kAlign), chroma = FFALIGN(f->width / 2, kAlign);
    const size_t rows = size_t(FFALIGN(f->height, 32));
    const size_t lumaBytes = size_t(luma) * rows + kAlign, chromaBytes = size_t(chroma) * rows / 2 + kAlign;
    auto* block = new cv::Mat(yuvPool.take(cv::Size(int(lumaBytes + 2 * chromaBytes), 1), CV_8UC1));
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
    f->data[1] = f->data[0] + lumaBytes;
    f->data[2] = f->data[1] + chromaBytes;
    f->linesize[0] = luma;
    f->linesize[1] = f->linesize[2] = chroma;
    return f;
}

FramePtr AssetWriterInput::Shared::convert(const cv::Mat& bgra) {
    if (bgra.type() != CV_8UC4) return nullptr;
    const int w = video.width, h = video.height;
    // swscale's slice threads give the same pixels as one thread, but refuse
    // an odd output height.
    const bool threaded = h % 2 == 0 && writerThreads() > 1;
    if (!sws || swsW != bgra.cols || swsH != bgra.rows) {
        if (sws) sws_freeContext(sws);
        sws = makeConverter(bgra.cols, bgra.rows, w, h, threaded ? writerThreads() : 1);
        if (!sws) return nullptr;
        swsW = bgra.cols;
        swsH = bgra.rows;
    }
    FramePtr f = takeFrame();
    if (!f) return nullptr;
    if (threaded) {
        // The frame only lends the picture's pixels to the scaler for this call.
        FramePtr src(av_frame_alloc());
        if (!src) return nullptr;
        src->format = AV_PIX_FMT_BGRA;
        src->width = bgra.cols;
        src->height = bgra.rows;
        src->data[0] = bgra.data;
        src->linesize[0] = int(bgra.step[0]);
        src->buf[0] = av_buffer_create(
            bgra.data, bgra.step[0] * size_t(bgra.rows - 1) + size_t(bgra.cols) * 4, [](void*, uint8_t*) {}, nullptr,
            AV_BUFFER_FLAG_READONLY);
        if (!src->buf[0] || sws_scale_frame(sws, f.get(), src.get()) < 0) return nullptr;
    } else {
        const uint8_t* src[4] = {bgra.data, nullptr, nullptr, nullptr};
        const int srcStride[4] = {int(bgra.step[0]), 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, bgra.rows, f->data, f->linesize);
    }
    // The padding of an odd size is black; chroma covers it already.
    if (w & 1)
        for (int y = 0; y < h; ++y) f->data[0][y * f->linesize[0] + w] = 16;
    if (h & 1) std::memset(f->data[0] + h * f->linesize[0], 16, size_t(f->width));
    return f;
}

// ---- writer thread ------------------------------------------------------------------

bool AssetWriterInput::Shared::open() {
    const char* format = type == AssetFileType::QuickTimeMovie ? "mov" : "mp4";
    int r = avformat_alloc_output_context2(&fmt, nullptr, format, nullptr);
    if (r < 0 || !fmt) {
        fail("no muxer: " + avErrorText(r));
        return false;
    }
    if (hasVideo) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) {
            fail("no H.264 encoder");
            return false;
        }
        venc = avcodec_alloc_context3(codec);
        venc->width = even(video.width);
        venc->height = even(video.height);
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->time_base = kVideoTimeBase;
        const double fps = video.expectedFrameRate > 0 ? video.expectedFrameRate : 30;
        venc->framerate = av_d2q(fps, 1000);
        venc->bit_rate = video.averageBitRate;
        venc->gop_size = std::max(1, video.maxKeyFrameInterval);
        venc->keyint_min = std::min(venc->gop_size, 25);
        venc->max_b_frames = 0;
        venc->sample_aspect_ratio = {std::max(1, video.pixelAspectHorizontalSpacing),
                                     std::max(1, video.pixelAspectVerticalSpacing)};
        venc->thread_count = video.encoderThreads > 0 ? video.encoderThreads : writerThreads();
        venc->colorspace = AVCOL_SPC_BT709;
        venc->color_primaries = AVCOL_PRI_BT709;
        venc->color_trc = AVCOL_TRC_BT709;
        venc->color_range = AVCOL_RANGE_MPEG;
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "preset", isLargePicture(video.width, video.height) ? kLargePictureX264Preset : kX264Preset, 0);
        av_dict_set(&opts, "x264-params", "log=0", 0);  // errors only: no statistics on every close
        r = avcodec_open2(venc, codec, &opts);
        av_dict_free(&opts);
        if (r < 0) {
            fail("the H.264 encoder refused the settings: " + avErrorText(r));
            return false;
        }
        vst = avformat_new_stream(fmt, nullptr);
        avcodec_parameters_from_context(vst->codecpar, venc);
        vst->time_base = kVideoTimeBase;
        vst->sample_aspect_ratio = venc->sample_aspect_ratio;
        vst->avg_frame_rate = venc->framerate;
    }
    if (hasAudio) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) {
            fail("no AAC encoder");
            return false;
        }
        aenc = avcodec_alloc_context3(codec);
        aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        aenc->sample_rate = audio.sampleRate;
        av_channel_layout_default(&aenc->ch_layout, audio.channels);
        aenc->bit_rate = int64_t(audio.bitRatePerChannel) * audio.channels;
        aenc->time_base = {1, audio.sampleRate};
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(aenc, codec, nullptr);
        if (r < 0) {
            fail("the AAC encoder refused the settings: " + avErrorText(r));
            return false;
        }
        ast = avformat_new_stream(fmt, nullptr);
        avcodec_parameters_from_context(ast->codecpar, aenc);
        ast->time_base = aenc->time_base;
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audio.channels, aenc->frame_size > 0 ? aenc->frame_size * 4 : 4096);
    }
    r = avio_open(&fmt->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE);
    if (r < 0) {
        fail("cannot open the file: " + avErrorText(r));
        return false;
    }
    fileOpen = true;
    // A fragment per key frame and at least one a second, each on disk once complete.
    AVDictionary* mux = nullptr;
    av_dict_set(&mux, "movflags",
                type == AssetFileType::MPEG4 ? "frag_keyframe+empty_moov+default_base_moof" : "frag_keyframe+empty_moov",
                0);
    av_dict_set_int(&mux, "frag_duration", kMaxFragmentMicroseconds, 0);
    av_dict_set(&mux, "flush_packets", "1", 0);
    r = avformat_write_header(fmt, &mux);
    av_dict_free(&mux);
    if (r < 0) {
        fail("cannot write the file header: " + avErrorText(r));
        return false;
    }
    return true;
}

bool AssetWriterInput::Shared::writePacket(AVPacket* pkt, AVStream* st, AVCodecContext* enc) {
    pkt->stream_index = st->index;
    if (enc == aenc) {
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += audioDelay();
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += audioDelay();
    }
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    const int r = av_write_frame(fmt, pkt);
    if (r < 0) {
        fail("cannot write to the file: " + avErrorText(r));
        return false;
    }
    syncToDisk();
    return true;
}

void AssetWriterInput::Shared::syncToDisk() {
    if (lockFd < 0 || !fmt || !fmt->pb) return;
    const int64_t written = avio_tell(fmt->pb);
    const auto now = std::chrono::steady_clock::now();
    if (written <= syncedBytes || now - lastSync < kDiskSyncInterval) return;
    // Any handle of the file flushes all of its data.
    ::fdatasync(lockFd);
    syncedBytes = written;
    lastSync = now;
}

bool AssetWriterInput::Shared::writeVideoPacket(AVPacket* pkt) {
    // Each packet waits for the next, whose time gives its duration.
    if (pendingVideo) {
        if (pkt) {
            const int64_t interval = pkt->pts - pendingVideo->pts;
            if (interval > 0) {
                pendingVideo->duration = interval;
                lastVideoInterval = interval;
            }
        } else if (pendingVideo->duration <= 0 && lastFrameDuration > 0) {
            pendingVideo->duration = lastFrameDuration;
        } else if (pendingVideo->duration <= 0) {
            pendingVideo->duration = lastVideoInterval > 0
                                         ? lastVideoInterval
                                         : av_rescale_q(1, av_inv_q(venc->framerate), kVideoTimeBase);
        }
        videoEnd = std::max(videoEnd, pendingVideo->pts + pendingVideo->duration);
        const bool ok = writePacket(pendingVideo, vst, venc);
        av_packet_free(&pendingVideo);
        if (!ok) return false;
    }
    if (pkt) pendingVideo = av_packet_clone(pkt);
    return true;
}

bool AssetWriterInput::Shared::drainVideo() {
    AVPacket* pkt = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(venc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            fail("the H.264 encoder failed: " + avErrorText(r));
            ok = false;
            break;
        }
        ok = writeVideoPacket(pkt);
        av_packet_unref(pkt);
        if (!ok) break;
    }
    av_packet_free(&pkt);
    return ok;
}

bool AssetWriterInput::Shared::drainAudio() {
    AVPacket* pkt = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(aenc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            fail("the AAC encoder failed: " + avErrorText(r));
            ok = false;
            break;
        }
        ok = writePacket(pkt, ast, aenc);
        av_packet_unref(pkt);
        if (!ok) break;
    }
    av_packet_free(&pkt);
    return ok;
}

bool AssetWriterInput::Shared::encodeVideo(Item& item) {
    lastFrameDuration = item.duration;
    newestVideoPts = std::max(newestVideoPts, item.frame->pts);
    const int r = avcodec_send_frame(venc, item.frame.get());
    if (r < 0) {
        fail("the H.264 encoder refused a frame: " + avErrorText(r));
        return false;
    }
    return drainVideo();
}

// The sound's place (in output samples, as encodeAudioBlock counts them) at
// a time of the picture's time line.
int64_t AssetWriterInput::Shared::audioPositionAt(int64_t videoTime) const {
    return av_rescale_q(videoTime, kVideoTimeBase, {1, audio.sampleRate}) - audioDelay();
}

bool AssetWriterInput::Shared::encodeFifo(bool all) {
    const int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1024;
    // With pictures, the sound goes no further than they do: while writing up
    // to the newest picture, at the end up to where the last one ends; the
    // rest is left out.
    const bool trimmed = venc && (all ? videoEnd >= 0 : true);
    const int64_t limit = !trimmed ? INT64_MAX : all ? audioPositionAt(videoEnd)
                                               : newestVideoPts >= 0 ? audioPositionAt(newestVideoPts) : 0;
    const int64_t maxHeld = int64_t(kMaxHeldSoundSeconds * audio.sampleRate);
    for (;;) {
        const int queued = av_audio_fifo_size(fifo);
        if (queued <= 0) break;
        int n = std::min(frameSize, queued);
        if (audioEncoded + n > limit) {
            if (all) {
                n = int(std::max<int64_t>(0, limit - audioEncoded));
                if (n == 0) {
                    av_audio_fifo_reset(fifo);
                    break;
                }
            } else if (queued <= maxHeld) {
                break;
            }
        }
        if (!all && n < frameSize) break;
        FramePtr f(av_frame_alloc());
        f->format = aenc->sample_fmt;
        f->sample_rate = aenc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &aenc->ch_layout);
        f->nb_samples = n;
        if (av_frame_get_buffer(f.get(), 0) < 0) {
            fail("out of memory for sound");
            return false;
        }
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), n);
        f->pts = audioEncoded;
        audioEncoded += n;
        const int r = avcodec_send_frame(aenc, f.get());
        if (r < 0) {
            fail("the AAC encoder refused sound: " + avErrorText(r));
            return false;
        }
        if (!drainAudio()) return false;
    }
    return true;
}

bool AssetWriterInput::Shared::encodeAudioBlock(const SampleBuffer& block) {
    const int inRate = block.sampleRate > 0 ? block.sampleRate : audio.sampleRate;
    const int inChannels = std::clamp(block.channels, 1, 8);
    const int outRate = audio.sampleRate;
    int64_t frames = block.frameCount();
    if (frames <= 0 || !block.presentationTimeStamp.isValid()) return true;
    MediaTime start;
    {
        std::lock_guard l(mutex);
        start = sessionStart;
    }
    // Where the block belongs on the movie's time line, in output samples.
    // The encoder's priming samples come first and take the place of the
    // sound's first moments, so that no packet lies before time 0.
    const double at = (block.presentationTimeStamp.seconds() - start.seconds()) * outRate - audioDelay();
    int64_t skip = 0;  // input frames left out
    const double expected = double(audioQueued);
    const double tolerance = kAudioDriftTolerance * outRate;
    if (at < expected - tolerance || at < 0) {
        // Sound before the first picture, or sound already covered.
        const double covered = std::max(expected, 0.0) - at;
        skip = int64_t(std::ceil(covered * inRate / outRate));
        if (skip >= frames) return true;
    } else if (at > expected + tolerance) {
        // A gap in the sound: silence keeps the rest in step with the picture.
        const int gap = int(std::min<double>(at - expected, double(outRate) * 10));
        std::vector<float> zeros(size_t(gap), 0.f);
        std::vector<void*> planes(size_t(audio.channels), zeros.data());
        av_audio_fifo_write(fifo, planes.data(), gap);
        audioQueued += gap;
    }
    if (!swr || swrRate != inRate || swrChannels != inChannels) {
        if (swr) swr_free(&swr);
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, inChannels);
        if (swr_alloc_set_opts2(&swr, &aenc->ch_layout, AV_SAMPLE_FMT_FLTP, outRate, &inLayout, AV_SAMPLE_FMT_S16,
                                inRate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            av_channel_layout_uninit(&inLayout);
            fail("the sound cannot be resampled");
            return false;
        }
        av_channel_layout_uninit(&inLayout);
        swrRate = inRate;
        swrChannels = inChannels;
    }
    const int16_t* in = block.samples.data() + skip * inChannels;
    const int inCount = int(frames - skip);
    const int outMax = swr_get_out_samples(swr, inCount);
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, audio.channels, std::max(outMax, 1), AV_SAMPLE_FMT_FLTP,
                                           0) < 0) {
        fail("out of memory for sound");
        return false;
    }
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
    const int made = swr_convert(swr, out, outMax, inPlanes, inCount);
    if (made > 0) {
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), made);
        audioQueued += made;
    }
    av_freep(&out[0]);
    av_freep(&out);
    if (made < 0) {
        fail("the sound cannot be resampled");
        return false;
    }
    return encodeFifo(false);
}

void AssetWriterInput::Shared::finish(AssetWriter::Completion completion) {
    bool ok = !failed();
    if (ok && venc) {
        avcodec_send_frame(venc, nullptr);
        ok = drainVideo() && writeVideoPacket(nullptr);
    }
    if (ok && aenc) {
        ok = encodeFifo(true);
        if (ok) {
            avcodec_send_frame(aenc, nullptr);
            ok = drainAudio();
        }
    }
    // Even a failed writer closes its file: its complete fragments stay playable.
    if (fmt && fileOpen) {
        const int r = av_write_trailer(fmt);
        if (r < 0 && ok) {
            fail("cannot end the file: " + avErrorText(r));
            ok = false;
        }
        if (avio_closep(&fmt->pb) < 0 && ok) {
            fail("cannot close the file");
            ok = false;
        }
        fileOpen = false;
        if (lockFd >= 0) ::fdatasync(lockFd);
    }
    releaseLock();
    AssetWriter::Status st;
    QString err;
    {
        std::lock_guard l(mutex);
        if (status == AssetWriter::Status::Writing) status = AssetWriter::Status::Completed;
        st = status;
        err = error;
        cv.notify_all();
    }
    releaseCodecs();
    if (completion) completion(st, err);
}

void AssetWriterInput::Shared::run() {
    setCurrentThreadName("AssetWriter");
    for (;;) {
        writerHold().waitWhileHeld();
        Item item;
        {
            std::unique_lock l(mutex);
            cv.wait(l, [&] { return !queue.empty() || cancelled; });
            if (cancelled) break;
            item = std::move(queue.front());
            queue.pop_front();
            if (item.kind == Item::Video) --queuedVideo;
            if (item.kind == Item::Audio) --queuedAudio;
            cv.notify_all();
        }
        if (item.kind == Item::Finish) {
            finish(std::move(item.completion));
            return;
        }
        if (failed()) continue;
        if (item.kind == Item::Video && venc)
            encodeVideo(item);
        else if (item.kind == Item::Audio && aenc)
            encodeAudioBlock(*item.audio);
    }
    // Cancelled: keep what is on disk, without the queued rest.
    AssetWriter::Completion pendingCompletion;
    {
        std::lock_guard l(mutex);
        for (auto& i : queue)
            if (i.kind == Item::Finish) pendingCompletion = std::move(i.completion);
        queue.clear();
        queuedVideo = queuedAudio = 0;
    }
    if (fmt && fileOpen) {
        av_write_trailer(fmt);
        avio_closep(&fmt->pb);
        fileOpen = false;
    }
    releaseCodecs();
    releaseLock();
    if (pendingCompletion) pendingCompletion(AssetWriter::Status::Cancelled, QString());
}

// ---- writer -------------------------------------------------------------------------

std::shared_ptr<AssetWriter> AssetWriter::make(const QString& path, AssetFileType type, QString* error) {
    // The file is made here, exclusively: a writer never replaces a file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = QString("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);  // new and ours alone: cannot be taken
    auto w = std::shared_ptr<AssetWriter>(new AssetWriter);
    w->shared_ = std::make_shared<AssetWriterInput::Shared>();
    w->shared_->path = path;
    w->shared_->type = type;
    w->shared_->lockFd = fd;
    return w;
}

AssetWriter::~AssetWriter() {
    auto& s = *shared_;
    {
        std::lock_guard l(s.mutex);
        if (s.thread.joinable() && s.status == Status::Writing && !s.finishing) {
            s.cancelled = true;
            s.status = Status::Cancelled;
        }
        s.cv.notify_all();
    }
    if (s.thread.joinable()) {
        if (s.thread.get_id() == std::this_thread::get_id())
            s.thread.detach();
        else
            s.thread.join();
    }
}

bool AssetWriter::canApplyVideoSettings(const VideoOutputSettings& v) const {
    return v.width > 0 && v.height > 0 && v.width <= 8192 && v.height <= 8192 && v.averageBitRate > 0 &&
           v.maxKeyFrameInterval > 0 && v.pixelAspectHorizontalSpacing > 0 && v.pixelAspectVerticalSpacing > 0;
}

bool AssetWriter::canApplyAudioSettings(const AudioOutputSettings& a) const {
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
    return std::find(std::begin(kRates), std::end(kRates), a.sampleRate) != std::end(kRates) && a.channels >= 1 &&
           a.channels <= 2 && a.bitRatePerChannel > 0;
}

std::shared_ptr<AssetWriterInput> AssetWriter::addVideoInput(const VideoOutputSettings& settings) {
    if (!canApplyVideoSettings(settings)) return nullptr;
    std::lock_guard l(shared_->mutex);
    if (shared_->status != Status::Unknown || shared_->hasVideo) return nullptr;
    shared_->hasVideo = true;
    shared_->video = settings;
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(shared_, MediaType::Video));
}

std::shared_ptr<AssetWriterInput> AssetWriter::addAudioInput(const AudioOutputSettings& settings) {
    if (!canApplyAudioSettings(settings)) return nullptr;
    std::lock_guard l(shared_->mutex);
    if (shared_->status != Status::Unknown || shared_->hasAudio) return nullptr;
    shared_->hasAudio = true;
    shared_->audio = settings;
    return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(shared_, MediaType::Audio));
}

bool AssetWriter::startWriting() {
    auto& s = *shared_;
    {
        std::lock_guard l(s.mutex);
        if (s.status != Status::Unknown) return s.status == Status::Writing;
        if (!s.hasVideo && !s.hasAudio) {
            s.status = Status::Failed;
            s.error = "the writer has no input";
            return false;
        }
    }
    if (!s.open()) {
        s.releaseCodecs();
        QFile::remove(s.path);  // made by make(): nothing of it is worth keeping
        s.releaseLock();
        return false;
    }
    std::lock_guard l(s.mutex);
    s.status = Status::Writing;
    s.thread = std::thread([shared = shared_] { shared->run(); });
    return true;
}

void AssetWriter::startSessionAtSourceTime(MediaTime time) {
    std::lock_guard l(shared_->mutex);
    if (shared_->sessionStarted) return;
    shared_->sessionStarted = true;
    shared_->sessionStart = time;
}

AssetWriter::Status AssetWriter::status() const {
    std::lock_guard l(shared_->mutex);
    return shared_->status;
}

QString AssetWriter::error() const {
    std::lock_guard l(shared_->mutex);
    return shared_->error;
}

QString AssetWriter::path() const { return shared_->path; }

void AssetWriter::finishWriting(Completion completion) {
    auto& s = *shared_;
    std::unique_lock l(s.mutex);
    if (s.finishing) return;
    if (!s.thread.joinable()) {
        // Never started (or failed to): nothing to end.
        if (s.status == Status::Unknown) s.status = Status::Cancelled;
        const Status st = s.status;
        const QString err = s.error;
        s.finishing = true;
        l.unlock();
        if (completion) completion(st, err);
        return;
    }
    s.finishing = true;
    AssetWriterInput::Shared::Item item;
    item.kind = AssetWriterInput::Shared::Item::Finish;
    item.completion = std::move(completion);
    s.queue.push_back(std::move(item));
    s.cv.notify_all();
}

void AssetWriter::cancelWriting() {
    auto& s = *shared_;
    std::lock_guard l(s.mutex);
    if (s.status == Status::Writing || s.status == Status::Unknown) s.status = Status::Cancelled;
    s.cancelled = true;
    s.cv.notify_all();
}

bool AssetWriter::isBeingWritten(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

void AssetWriter::holdWritersForTesting(bool held) {
    WriterHold& h = writerHold();
    std::lock_guard l(h.mutex);
    h.held = held;
    h.cv.notify_all();
}

bool AssetWriter::holdsMediaData(const QString& path) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return false;
    bool found = false;
    if (avformat_find_stream_info(in, nullptr) >= 0) {
        AVPacket* pkt = av_packet_alloc();
        while (!found && av_read_frame(in, pkt) >= 0) {
            const AVMediaType kind = in->streams[pkt->stream_index]->codecpar->codec_type;
            found = pkt->size > 0 && (kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&in);
    return found;
}
