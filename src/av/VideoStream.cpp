// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/VideoStream.h"

#include <QString>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include "av/DecodablePixelFormat.h"
#include "platform/Dispatch.h"
#include "av/FramePool.h"
#include "av/ImageFile.h"
#include "platform/SysLog.h"

namespace {

// Used when neither the device nor its format names a frame rate.
constexpr MediaTime kDefaultFrameDuration{1, 30, MediaTime::kValid, 0};
// How long one wait for a V4L2 buffer lasts before the stop flag is looked at again.
constexpr int kV4L2PollIntervalMs = 200;
constexpr int kV4L2BufferCount = 4;

int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

bool isDeviceGone(int err) { return err == ENODEV || err == ENXIO || err == EIO; }
// DQBUF failing with EIO this many times in a row ends the stream.
constexpr int kMaxIoErrorsInARow = 30;
// Pictures copied out of the driver's buffers wait at most this long a queue
// (in pictures, and in bytes for the large uncompressed ones) for the decoder.
constexpr size_t kMaxQueuedPictures = 60;
constexpr size_t kMaxQueuedBytes = size_t(128) << 20;

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<QString, std::shared_ptr<VideoStream>>& registry() {
    static std::map<QString, std::shared_ptr<VideoStream>> r;
    return r;
}

void hookFakeRemovals() {
    static std::once_flag once;
    std::call_once(once, [] {
        FakeCaptureBackend::addRemovalListener([](const CaptureDevicePtr& dev) {
            if (!dev) return;
            std::shared_ptr<VideoStream> stream;
            {
                std::lock_guard l(registryMutex());
                auto it = registry().find(dev->uniqueID);
                if (it != registry().end() && it->second->device() == dev) stream = it->second;
            }
            if (stream) stream->reportDeviceLost();
        });
    });
}

// One TurboJPEG decompressor a thread: a handle is not to be shared, and
// making one for each frame costs more than the frame's header.
tjhandle jpegDecompressor() {
    struct Handle {
        tjhandle h = tjInitDecompress();
        ~Handle() {
            if (h) tjDestroy(h);
        }
    };
    thread_local Handle handle;
    return handle.h;
}

// A camera JPEG straight to BGRA. A frame the decoder only warns about
// (a few corrupt bytes, as USB cameras send now and then) is shown as decoded.
bool decodeJpegToBGRA(const uint8_t* data, size_t bytes, cv::Mat& out) {
    tjhandle h = jpegDecompressor();
    if (!h || bytes > size_t(std::numeric_limits<unsigned long>::max())) return false;
    int w = 0, hgt = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(h, data, (unsigned long)bytes, &w, &hgt, &subsampling, &colourspace) != 0) return false;
    if (w <= 0 || hgt <= 0 || int64_t(w) * int64_t(hgt) > kMaxImageFilePixels) return false;
    out.create(hgt, w, CV_8UC4);
    // The fast inverse DCT and plain upsampling, as GStreamer's decoder does by default: a
    // 4K camera at 30 fps decodes in less time for no difference to see.
    if (tjDecompress2(h, data, (unsigned long)bytes, out.data, w, int(out.step), hgt, TJPF_BGRA,
                      TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0 &&
        tjGetErrorCode(h) != TJERR_WARNING) {
        out.release();
        return false;
    }
    return true;
}

// Decodes the pictures copied out of a V4L2 stream's buffers on a thread of
// its own, in the order they came, and hands them on.
class CaptureDecoder {
public:
    using Output = std::function<void(const SampleBufferPtr&)>;
    CaptureDecoder(Output out, uint32_t pixfmt, int width, int height, int bytesPerLine, MediaTime duration,
                   QString node, std::atomic<int64_t>& behind, std::atomic<int64_t>& undecodable)
        : out_(std::move(out)), pixfmt_(pixfmt), width_(width), height_(height), bytesPerLine_(bytesPerLine),
          duration_(duration), node_(std::move(node)), behind_(behind), undecodable_(undecodable) {
        thread_ = std::thread([this] { run(); });
    }
    ~CaptureDecoder() { stop(); }

    // Copies the picture of a dequeued buffer; the buffer may go back at once.
    void push(const uint8_t* data, size_t bytes, const v4l2_buffer& b) {
        Picture pic;
        {
            std::lock_guard l(mutex_);
            if (!spare_.empty()) {
                pic.bytes = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        pic.bytes.assign(data, data + bytes);
        // uvcvideo stamps buffers with the monotonic clock; a driver that
        // does not gets the time of arrival on the same clock.
        const bool monotonic = (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        if (monotonic && (b.timestamp.tv_sec != 0 || b.timestamp.tv_usec != 0))
            pic.pts = MediaTime::make(int64_t(b.timestamp.tv_sec) * 1000000 + b.timestamp.tv_usec, 1000000);
        else
            pic.pts = hostTimeNow();
        std::lock_guard l(mutex_);
        queuedBytes_ += pic.bytes.size();
        queue_.push_back(std::move(pic));
        // A decoder behind by a whole queue loses the oldest picture, not the camera's buffers.
        while (queue_.size() > 1 && (queue_.size() > kMaxQueuedPictures || queuedBytes_ > kMaxQueuedBytes)) {
            queuedBytes_ -= queue_.front().bytes.size();
            queue_.pop_front();
            ++behind_;
            if (dropped_++ % 30 == 0)
                SysLogf("<* capture: decoding of %s is behind, %lld pictures dropped *>", node_.toLocal8Bit().constData(),
                        (long long)dropped_);
        }
        wake_.notify_one();
    }

    void stop() {
        {
            std::lock_guard l(mutex_);
            stopping_ = true;
            wake_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    struct Picture {
        std::vector<uint8_t> bytes;
        MediaTime pts;
    };

    void run() {
        setCurrentThreadName("CaptureDecode_V4L2");
        std::unique_lock l(mutex_);
        for (;;) {
            wake_.wait(l, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Picture pic = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= pic.bytes.size();
            l.unlock();
            cv::Mat bgra = pictures_.take(cv::Size(width_, height_), CV_8UC4);
            if (decodeFrameToBGRA(pixfmt_, pic.bytes.data(), pic.bytes.size(), width_, height_, bytesPerLine_, bgra)) {
                out_(makeVideoSample(std::move(bgra), pic.pts, pic.pts, duration_));
            } else {
                ++undecodable_;
            }
            l.lock();
            if (spare_.size() < 4) spare_.push_back(std::move(pic.bytes));
        }
    }

    // Decoded pictures are decoded into again once nobody holds them: a new
    // picture each time costs its allocation and the zeroed pages behind it
    // (33 MB at 3840 x 2160). A pool's picture is never written while held,
    // so the road keeps it as it is instead of copying it.
    FramePool pictures_{3};

    Output out_;
    const uint32_t pixfmt_;
    const int width_, height_, bytesPerLine_;
    const MediaTime duration_;
    const QString node_;
    std::atomic<int64_t>& behind_;
    std::atomic<int64_t>& undecodable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Picture> queue_;
    std::vector<std::vector<uint8_t>> spare_;
    size_t queuedBytes_ = 0;
    int64_t dropped_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

bool canDecodeToBGRA(uint32_t pf) {
    switch (pf) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_NV12: return true;
    default: return false;
    }
}

bool decodeFrameToBGRA(uint32_t pf, const uint8_t* data, size_t bytes, int width, int height, int bytesPerLine,
                       cv::Mat& out) {
    if (!data || bytes == 0 || width <= 0 || height <= 0) return false;
    try {
        switch (pf) {
        case V4L2_PIX_FMT_MJPEG:
        case V4L2_PIX_FMT_JPEG: return decodeJpegToBGRA(data, bytes, out);
        case V4L2_PIX_FMT_YUYV:
        case V4L2_PIX_FMT_UYVY: {
            const int stride = bytesPerLine > 0 ? bytesPerLine : width * 2;
            // Pixels come in pairs sharing their colour: the converter reads whole pairs, so an
            // odd width would read past each row's end (and past the picture on its last).
            if ((width & 1) || stride < width * 2 || bytes < size_t(stride) * height) return false;
            const cv::Mat packed(height, width, CV_8UC2, const_cast<uint8_t*>(data), size_t(stride));
            cv::cvtColor(packed, out, pf == V4L2_PIX_FMT_YUYV ? cv::COLOR_YUV2BGRA_YUY2 : cv::COLOR_YUV2BGRA_UYVY);
            return true;
        }
        case V4L2_PIX_FMT_NV12: {
            const int stride = bytesPerLine > 0 ? bytesPerLine : width;
            if ((width & 1) || (height & 1) || stride < width || bytes < size_t(stride) * height * 3 / 2) return false;
            const cv::Mat planes(height * 3 / 2, width, CV_8UC1, const_cast<uint8_t*>(data), size_t(stride));
            cv::cvtColor(planes, out, cv::COLOR_YUV2BGRA_NV12);
            return true;
        }
        default: return false;
        }
    } catch (const cv::Exception&) {
        return false;
    }
}

const std::vector<cv::Vec4b>& testPatternBarColours() {
    static const std::vector<cv::Vec4b> bars = {
        {255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 0, 255},
        {255, 0, 255, 255},   {0, 0, 255, 255},   {255, 0, 0, 255},   {0, 0, 0, 255},
    };
    return bars;
}

cv::Mat makeTestPatternFrame(int width, int height, int64_t frameIndex) {
    cv::Mat frame(height, width, CV_8UC4);
    const auto& bars = testPatternBarColours();
    const int n = int(bars.size());
    for (int i = 0; i < n; ++i) {
        const int x0 = width * i / n, x1 = width * (i + 1) / n;
        const cv::Vec4b c = bars[size_t(i)];
        frame(cv::Rect(x0, 0, x1 - x0, height)).setTo(cv::Scalar(c[0], c[1], c[2], c[3]));
    }
    // Bottom quarter: grey band with a white block that crosses it in two seconds at 30 fps.
    const int bandTop = height * 3 / 4;
    frame(cv::Rect(0, bandTop, width, height - bandTop)).setTo(cv::Scalar(64, 64, 64, 255));
    const int block = std::max(1, (height - bandTop) / 2);
    const int travel = std::max(1, width - block);
    const int x = int((frameIndex * 8) % travel);
    frame(cv::Rect(x, bandTop + (height - bandTop - block) / 2, block, block)).setTo(cv::Scalar(255, 255, 255, 255));
    // Frame counter in a black box.
    const double scale = std::max(0.4, height / 360.0);
    const std::string text = std::to_string(frameIndex);
    int baseline = 0;
    const cv::Size ts = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 2, &baseline);
    const cv::Rect box(0, 0, std::min(width, ts.width + 8), std::min(height, ts.height + baseline + 8));
    frame(box).setTo(cv::Scalar(0, 0, 0, 255));
    cv::putText(frame, text, cv::Point(4, 4 + ts.height), cv::FONT_HERSHEY_SIMPLEX, scale,
                cv::Scalar(255, 255, 255, 255), 2, cv::LINE_AA);
    return frame;
}

// ---------------------------------------------------------------------------

std::shared_ptr<VideoStream> VideoStream::forDevice(const CaptureDevicePtr& device) {
    if (!device) return nullptr;
    hookFakeRemovals();
    std::lock_guard l(registryMutex());
    auto& slot = registry()[device->uniqueID];
    if (!slot) {
        slot.reset(new VideoStream(device));
    } else if (slot->device() != device && !slot->isStreaming()) {
        // The same camera listed again (re-plugged): stream from the new record.
        std::lock_guard sl(slot->mutex_);
        slot->device_ = device;
        slot->failed_ = false;
        slot->format_.reset();
        slot->minFrameDuration_ = slot->maxFrameDuration_ = MediaTime{};
        slot->endSessionLocked();
    }
    return slot;
}

VideoStream::VideoStream(CaptureDevicePtr device) : device_(std::move(device)) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

VideoStream::~VideoStream() {
    {
        std::lock_guard l(mutex_);
        sinks_.clear();
        running_ = false;
        quit_ = true;
        endSessionLocked();
    }
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

CaptureDevicePtr VideoStream::device() const {
    std::lock_guard l(mutex_);
    return device_;
}

bool VideoStream::isStreaming() const { return running_.load() && !failed_.load(); }

void VideoStream::addSink(const std::shared_ptr<VideoStreamSink>& sink) {
    std::lock_guard l(mutex_);
    for (const auto& w : sinks_)
        if (w.lock() == sink) return;
    sinks_.push_back(sink);
    if (running_) return;
    running_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { ownerLoop(); });
    wanted_.notify_all();
}

void VideoStream::removeSink(const VideoStreamSink* sink) {
    std::lock_guard l(mutex_);
    std::erase_if(sinks_, [&](const std::weak_ptr<VideoStreamSink>& w) {
        auto s = w.lock();
        return !s || s.get() == sink;
    });
    if (!sinks_.empty() || !running_) return;
    running_ = false;
    endSessionLocked();
}

CaptureDeviceFormatPtr VideoStream::activeFormat() const {
    std::lock_guard l(mutex_);
    return effectiveFormat();
}
MediaTime VideoStream::activeMinFrameDuration() const {
    std::lock_guard l(mutex_);
    return effectiveFrameDuration();
}
MediaTime VideoStream::activeMaxFrameDuration() const {
    std::lock_guard l(mutex_);
    if (maxFrameDuration_.isValid()) return maxFrameDuration_;
    auto f = effectiveFormat();
    return f && f->maxFrameDuration().isValid() ? f->maxFrameDuration() : kDefaultFrameDuration;
}

CaptureDeviceFormatPtr VideoStream::effectiveFormat() const {
    if (format_) return format_;
    if (device_ && !device_->formats.empty()) return device_->formats.front();
    return nullptr;
}

MediaTime VideoStream::effectiveFrameDuration() const {
    if (minFrameDuration_.isValid() && minFrameDuration_.value > 0) return minFrameDuration_;
    auto f = effectiveFormat();
    if (f && f->minFrameDuration().isValid() && f->minFrameDuration().value > 0) return f->minFrameDuration();
    return kDefaultFrameDuration;
}

void VideoStream::configure(const CaptureDeviceFormatPtr& format, MediaTime minFD, MediaTime maxFD) {
    std::lock_guard l(mutex_);
    const bool same = format_ == format && minFrameDuration_ == minFD && maxFrameDuration_ == maxFD;
    format_ = format;
    minFrameDuration_ = minFD;
    maxFrameDuration_ = maxFD;
    // The thread turns the stream off and on again with the new format and interval.
    if (!same) endSessionLocked();
}

bool VideoStream::lockForConfiguration() {
    auto dev = device();
    if (!dev || !dev->isConnected()) return false;
    configLock_.lock();
    return true;
}

void VideoStream::unlockForConfiguration() { configLock_.unlock(); }

void VideoStream::setAutomatic(bool automatic) {
    std::lock_guard l(automaticMutex_);
    automatic_ = automatic;
}

namespace {
std::shared_ptr<SampleBuffer> videoSampleAt(MediaTime pts, MediaTime dts, MediaTime duration) {
    auto sample = std::make_shared<SampleBuffer>();
    sample->mediaType = MediaType::Video;
    sample->presentationTimeStamp = pts;
    sample->decodeTimeStamp = dts;
    sample->duration = duration;
    return sample;
}
}  // namespace

SampleBufferPtr makeVideoSample(cv::Mat image, MediaTime pts, MediaTime dts, MediaTime duration) {
    auto sample = videoSampleAt(pts, dts, duration);
    sample->image = std::move(image);
    return sample;
}

SampleBufferPtr makeDecodedVideoSample(std::shared_ptr<const DecodedPicture> picture, MediaTime pts, MediaTime dts,
                                       MediaTime duration) {
    auto sample = videoSampleAt(pts, dts, duration);
    sample->decoded = std::move(picture);
    return sample;
}

bool VideoStream::deliverFrame(const cv::Mat& bgra, MediaTime at) {
    if (!running_ || failed_) return false;
    const MediaTime pts = at.isValid() ? at : hostTimeNow();
    deliver(makeVideoSample(bgra.clone(), pts, pts, activeMinFrameDuration()));
    return true;
}

void VideoStream::reportDeviceLost() {
    if (failed_.exchange(true)) return;
    {
        std::lock_guard l(mutex_);
        endSessionLocked();
    }
    if (running_) fail(kCaptureErrorDeviceWasDisconnected);
}

bool VideoStream::shouldRun(uint64_t generation) const {
    return running_.load() && generation_.load() == generation && !failed_.load();
}

void VideoStream::endSessionLocked() {
    ++generation_;
    const uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
    wanted_.notify_all();
}

bool VideoStream::wantsStreamLocked() const { return running_ && !failed_ && device_; }

void VideoStream::drainWake() {
    uint64_t drain;
    while (::read(wakeFd_, &drain, sizeof drain) > 0) {
    }
}

void VideoStream::ownerLoop() {
    // A session that ended by itself (a device that cannot be opened, say) is
    // not tried again until something it depends on changes.
    uint64_t endedAlone = std::numeric_limits<uint64_t>::max();
    for (;;) {
        uint64_t gen;
        bool fake;
        {
            std::unique_lock l(mutex_);
            wanted_.wait(l, [&] { return quit_ || (wantsStreamLocked() && generation_ != endedAlone); });
            if (quit_) return;
            gen = generation_;
            fake = device_->isFake;
        }
        drainWake();
        setCurrentThreadName(fake ? "CaptureStream_Fake" : "CaptureStream_V4L2");
        if (fake)
            runFake(gen);
        else
            runV4L2(gen);
        if (generation_ == gen) endedAlone = gen;
    }
}

void VideoStream::deliver(const SampleBufferPtr& sample) {
    std::vector<std::shared_ptr<VideoStreamSink>> sinks;
    {
        std::lock_guard l(mutex_);
        for (const auto& w : sinks_)
            if (auto s = w.lock()) sinks.push_back(s);
    }
    ++delivered_;
    for (const auto& s : sinks) s->videoStreamDidOutput(sample);
}

void VideoStream::fail(int code) {
    failed_ = true;
    std::vector<std::shared_ptr<VideoStreamSink>> sinks;
    {
        std::lock_guard l(mutex_);
        for (const auto& w : sinks_)
            if (auto s = w.lock()) sinks.push_back(s);
    }
    for (const auto& s : sinks) s->videoStreamDidFail(code);
}

void VideoStream::runFake(uint64_t gen) {
    int64_t index = 0;
    auto next = std::chrono::steady_clock::now();
    while (shouldRun(gen)) {
        CaptureDeviceFormatPtr format;
        MediaTime fd;
        {
            std::lock_guard l(mutex_);
            format = effectiveFormat();
            fd = effectiveFrameDuration();
        }
        const auto period = std::chrono::nanoseconds(int64_t(1e9 * double(fd.value) / double(fd.timescale)));
        {
            // Nothing a sink does waits for the thread that turns automatic off.
            std::lock_guard l(automaticMutex_);
            if (automatic_) {
                const int w = format ? format->width : 640, h = format ? format->height : 480;
                cv::Mat pattern = makeTestPatternFrame(w, h, index);
                const MediaTime now = hostTimeNow();
                const SampleBufferPtr sample = makeVideoSample(std::move(pattern), now, now, fd);
                ++index;
                if (!shouldRun(gen)) break;
                deliver(sample);
            }
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // late: no burst to catch up
        struct pollfd p {wakeFd_, POLLIN, 0};
        const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
        ::poll(&p, 1, std::max(0, ms));
    }
}

void VideoStream::runV4L2(uint64_t gen) {
    CaptureDevicePtr dev;
    CaptureDeviceFormatPtr format;
    MediaTime fd;
    {
        std::lock_guard l(mutex_);
        dev = device_;
        format = format_;  // no explicit choice: the driver's current format
        fd = minFrameDuration_;
        if (!fd.isValid() && format) fd = format->minFrameDuration();
    }
    const QString node = dev->nodePath.isEmpty() ? dev->uniqueID : dev->nodePath;
    const int fd4l = ::open(node.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd4l < 0) {
        const int err = errno;
        SysLogf("<* capture: cannot open %s (%s) *>", node.toLocal8Bit().constData(), strerror(err));
        if (isDeviceGone(err) || err == ENOENT) fail(kCaptureErrorDeviceWasDisconnected);
        return;
    }
    struct Mapped {
        void* start = MAP_FAILED;
        size_t length = 0;
    };
    std::vector<Mapped> buffers;
    auto cleanup = [&] {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd4l, VIDIOC_STREAMOFF, &type);
        for (auto& b : buffers)
            if (b.start != MAP_FAILED) munmap(b.start, b.length);
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        xioctl(fd4l, VIDIOC_REQBUFS, &req);
        ::close(fd4l);
    };
    std::function<void(const char*)> failStep;
    auto failWith = [&](const char* step) {
        const int err = errno;
        SysLogf("<* capture: %s failed on %s (%s) *>", step, node.toLocal8Bit().constData(), strerror(err));
        cleanup();
        if (isDeviceGone(err)) fail(kCaptureErrorDeviceWasDisconnected);
    };

    v4l2_format vf{};
    vf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (format) {
        vf.fmt.pix.width = uint32_t(format->width);
        vf.fmt.pix.height = uint32_t(format->height);
        vf.fmt.pix.pixelformat =
            format->v4l2PixelFormat ? format->v4l2PixelFormat : v4l2PixelFormatForCodeType(format->codeType);
        vf.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd4l, VIDIOC_S_FMT, &vf) < 0) return failWith("VIDIOC_S_FMT");
    } else if (xioctl(fd4l, VIDIOC_G_FMT, &vf) < 0) {
        return failWith("VIDIOC_G_FMT");
    }
    const uint32_t pixfmt = vf.fmt.pix.pixelformat;
    const int width = int(vf.fmt.pix.width), height = int(vf.fmt.pix.height);
    const int bytesPerLine = int(vf.fmt.pix.bytesperline);

    if (fd.isValid() && fd.value > 0) {
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = uint32_t(fd.value);
        parm.parm.capture.timeperframe.denominator = uint32_t(fd.timescale);
        xioctl(fd4l, VIDIOC_S_PARM, &parm);  // a driver without frame-rate control keeps its own
    }

    v4l2_requestbuffers req{};
    req.count = kV4L2BufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd4l, VIDIOC_REQBUFS, &req) < 0 || req.count < 1) return failWith("VIDIOC_REQBUFS");
    buffers.resize(req.count);
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (xioctl(fd4l, VIDIOC_QUERYBUF, &b) < 0) return failWith("VIDIOC_QUERYBUF");
        buffers[i].length = b.length;
        buffers[i].start = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd4l, b.m.offset);
        if (buffers[i].start == MAP_FAILED) return failWith("mmap");
        if (xioctl(fd4l, VIDIOC_QBUF, &b) < 0) return failWith("VIDIOC_QBUF");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd4l, VIDIOC_STREAMON, &type) < 0) return failWith("VIDIOC_STREAMON");

    // Each picture is copied out of the driver's buffer and the buffer given
    // back at once: the camera never waits for a decode, and a picture is
    // only lost when the decoder is behind by a whole queue.
    // A picture decoded after its session ended (a stop, a new format) is not handed on.
    const MediaTime duration = fd.isValid() && fd.value > 0 ? fd : kDefaultFrameDuration;
    CaptureDecoder decoder(
        [this, gen](const SampleBufferPtr& sample) {
            if (shouldRun(gen)) deliver(sample);
        },
        pixfmt, width, height, bytesPerLine, duration, node, decoderBehind_, undecodable_);
    failStep = [&](const char* step) {
        decoder.stop();
        return failWith(step);
    };
    int ioErrors = 0;
    bool badIndexSeen = false, badBytesSeen = false;
    // The driver numbers every picture, also those it had no free buffer for.
    std::optional<uint32_t> lastSequence;
    int64_t withoutBuffer = 0;
    while (shouldRun(gen)) {
        struct pollfd p[2] = {{fd4l, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = ::poll(p, 2, kV4L2PollIntervalMs);
        if (r < 0 && errno == EINTR) continue;
        if (!shouldRun(gen)) break;
        if (r == 0) continue;
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            if (!dev->isConnected() || access(node.toLocal8Bit().constData(), F_OK) != 0) errno = ENODEV;
            else errno = EIO;
            return failStep("poll");
        }
        if (!(p[0].revents & POLLIN)) continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd4l, VIDIOC_DQBUF, &b) < 0) {
            if (errno == EAGAIN) continue;
            // EIO is a transfer that went wrong; only a run of them means the camera is gone.
            if (errno == EIO && ++ioErrors < kMaxIoErrorsInARow && access(node.toLocal8Bit().constData(), F_OK) == 0)
                continue;
            return failStep("VIDIOC_DQBUF");
        }
        ioErrors = 0;
        if (b.index >= buffers.size()) {
            // Not a buffer of ours: nothing to read and nothing to give back.
            if (!badIndexSeen) SysLogf("<* capture: %s returned buffer %u of %zu *>", node.toLocal8Bit().constData(), b.index, buffers.size());
            badIndexSeen = true;
            continue;
        }
        if (lastSequence && b.sequence > *lastSequence + 1) {
            withoutBuffer += b.sequence - *lastSequence - 1;
            withoutBuffer_ += b.sequence - *lastSequence - 1;
        }
        if (!lastSequence || b.sequence > *lastSequence) lastSequence = b.sequence;
        const bool usable = !(b.flags & V4L2_BUF_FLAG_ERROR) && b.bytesused > 0 && b.bytesused <= buffers[b.index].length;
        if (!usable && (b.bytesused > buffers[b.index].length) && !badBytesSeen) {
            SysLogf("<* capture: %s filled %u bytes into a buffer of %zu *>", node.toLocal8Bit().constData(), b.bytesused,
                    buffers[b.index].length);
            badBytesSeen = true;
        }
        if (usable) decoder.push(static_cast<const uint8_t*>(buffers[b.index].start), b.bytesused, b);
        if (xioctl(fd4l, VIDIOC_QBUF, &b) < 0 && isDeviceGone(errno)) return failStep("VIDIOC_QBUF");
    }
    decoder.stop();
    cleanup();
    if (withoutBuffer > 0)
        SysLogf("<* capture: %s had no free buffer for %lld pictures *>", node.toLocal8Bit().constData(),
                (long long)withoutBuffer);
}

VideoStream::Losses VideoStream::losses() const {
    return {withoutBuffer_.load(), decoderBehind_.load(), undecodable_.load()};
}

std::shared_ptr<VideoStream> FakeVideoFeed::streamOf(const QString& fakeID) {
    auto dev = FakeCaptureBackend::device(fakeID);
    return dev ? VideoStream::forDevice(dev) : nullptr;
}
