// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/ScreenCapture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <condition_variable>

#include "platform/Dispatch.h"
#include "av/PortalScreenCast.h"
#include "platform/SysLog.h"
#include "av/X11ScreenGrab.h"

namespace {

// Frames per second of a capture nobody set a rate for (as a screen input's).
constexpr int64_t kDefaultFramesPerSecond = 30;
// Also the timescale of the media times made below, so it has to fit an int32_t.
constexpr int64_t kNanosPerSecond = 1000000000;

// Guards installedSource(). Both are statics inside functions, built at the first call, so neither
// depends on the order in which files' globals are constructed.
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
// Null until a source is set or current() first needs one. Read and replaced only with
// sourceMutex() held.
std::shared_ptr<ScreenSource>& installedSource() {
    static std::shared_ptr<ScreenSource> s;
    return s;
}

}  // namespace

// Each side is rounded to the nearest pixel on its own: 1281 x 1.25 = 1601.25 gives 1601.
cv::Size ScreenInfo::pixelSize() const {
    return {int(std::lround(geometry.width() * devicePixelRatio)), int(std::lround(geometry.height() * devicePixelRatio))};
}

// ---- the display server ---------------------------------------------------------

std::vector<ScreenInfo> QtScreenSource::screens() const {
    std::vector<ScreenInfo> out;
    const auto list = QGuiApplication::screens();
    for (int i = 0; i < list.size(); ++i)
        out.push_back({uint32_t(i + 1), list[i]->geometry(), list[i]->devicePixelRatio()});
    return out;
}

// Looks the number up in a fresh screen list, so one whose display has gone gives an empty
// picture. The result owns its pixels.
cv::Mat QtScreenSource::grab(uint32_t number) {
    const auto list = QGuiApplication::screens();
    if (number < 1 || int(number) > list.size()) return {};
    QScreen* screen = list[int(number) - 1];
    // Window 0 is the whole desktop; the screen's own part of it is its geometry.
    const QRect g = screen->geometry();
    QImage image = screen->grabWindow(0, 0, 0, g.width(), g.height()).toImage();
    if (image.isNull()) return {};
    // RGB32 lies in memory as B, G, R, 255.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    // Only a view of the image's memory. Rows may be padded, so the step is the image's bytes per
    // line, not width times 4.
    const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    // The image dies with this call, so its pixels must be copied out.
    return view.clone();
}

namespace {
// Black everywhere in `frame` but `keep`, so a reused frame shows nothing of an earlier picture there.
void blackOutside(cv::Mat& frame, const cv::Rect& keep) {
    const cv::Scalar black(0, 0, 0, 255);
    if (keep.empty()) {
        frame.setTo(black);
        return;
    }
    const int right = keep.x + keep.width, bottom = keep.y + keep.height;
    // Four bands around `keep`: full-width ones above and below, and ones as tall as `keep` at its
    // sides. In a 100 x 80 frame with `keep` at (10, 20), 30 x 40, they are 100 x 20 at the top,
    // 100 x 20 from row 60, 10 x 40 at the left and 60 x 40 from column 40. `keep` must lie within
    // the frame, or a band would reach outside it.
    for (const cv::Rect& band : {cv::Rect(0, 0, frame.cols, keep.y), cv::Rect(0, bottom, frame.cols, frame.rows - bottom),
                                 cv::Rect(0, keep.y, keep.x, keep.height), cv::Rect(right, keep.y, frame.cols - right, keep.height)})
        if (!band.empty()) frame(band).setTo(black);
}
}  // namespace

// Defined here, where X11ScreenGrab is a complete type: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
QtScreenSource::QtScreenSource() = default;
QtScreenSource::~QtScreenSource() = default;

// Tries to open once. A failure is remembered too, so later region grabs go straight to Qt instead
// of trying again at each frame.
X11ScreenGrab* QtScreenSource::x11() {
    if (!x11Tried_) {
        x11Tried_ = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) x11_ = X11ScreenGrab::open();
    }
    return x11_.get();
}

// Looks at x11_ without opening it, so asking has no side effect.
bool QtScreenSource::grabsThroughSharedMemory() const { return x11_ && x11_->sharedMemory(); }

// Gives a frame of the whole display's pixel size with the region at its usual place, so readers
// use the same coordinates as for a full grab. X11 is tried first, then Qt.
cv::Mat QtScreenSource::grabRegion(uint32_t number, const QRect& region) {
    const auto list = QGuiApplication::screens();
    if (number < 1 || int(number) > list.size()) return {};
    QScreen* screen = list[int(number) - 1];
    const QRect display(QPoint(0, 0), screen->geometry().size());
    const QRect part = region & display;
    // Tests `region`, not `part`: a region that lies wholly off the display is not empty, and must
    // not turn into a full grab.
    if (region.isEmpty() || part == display) return grab(number);
    const ScreenInfo info{number, screen->geometry(), screen->devicePixelRatio()};
    cv::Mat frame = frames_.take(info.pixelSize(), CV_8UC4);
    if (frame.empty()) return {};
    const double dpr = info.devicePixelRatio;
    // Position and size are rounded separately, so the sum can pass the frame's edge. On a display
    // 102 wide at ratio 1.5 the frame has 153 columns; a part at x 1, 101 wide, becomes column 2,
    // 152 wide, ending at 154. The intersection cuts it to 151.
    const cv::Rect to = cv::Rect(int(std::lround(part.x() * dpr)), int(std::lround(part.y() * dpr)),
                                 int(std::lround(part.width() * dpr)), int(std::lround(part.height() * dpr))) &
                        cv::Rect(0, 0, frame.cols, frame.rows);
    blackOutside(frame, to);
    // The region is off the display: the frame is black but not empty, so it is still delivered.
    if (to.empty()) return frame;
    // A screen's top left on the desktop is in device pixels (Qt scales only its size).
    const QPoint origin = screen->geometry().topLeft();
    // frame(to) shares the frame's memory, so the pixels land in place without another copy. If
    // there is no X11 grabber or its grab fails, Qt's way below is taken.
    if (X11ScreenGrab* x = x11();
        x && x->grab(QRect(origin.x() + to.x, origin.y() + to.y, to.width, to.height), frame(to)))
        return frame;
    // Qt takes the part in device-independent pixels, unlike the X11 grab above, which takes
    // device pixels.
    QImage image = screen->grabWindow(0, part.x(), part.y(), part.width(), part.height()).toImage();
    if (image.isNull()) return {};
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    // The image can be smaller than `to`; what it does not cover must not show a reused frame's
    // old pixels.
    frame(to).setTo(cv::Scalar(0, 0, 0, 255));
    // The size both have in common, since a rectangle outside either matrix makes OpenCV throw.
    const cv::Rect got(0, 0, std::min(to.width, view.cols), std::min(to.height, view.rows));
    view(got).copyTo(frame(cv::Rect(to.x, to.y, got.width, got.height)));
    return frame;
}

bool QtScreenSource::canCapture() const {
    // Wayland hands no client the pixels of other windows (the portal's source does).
    if (ScreenCapture::onWayland()) return false;
    // Tries a grab of one pixel; a null pixmap, or no primary screen, means no.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && !screen->grabWindow(0, 0, 0, 1, 1).isNull();
}

cv::Mat ScreenSource::grabRegion(uint32_t number, const QRect&) { return grab(number); }

// The lock keeps a grab on another thread from reading a rectangle half old and half new.
void ScreenRegion::set(const QRect& region) {
    std::lock_guard l(mutex_);
    region_ = region;
}

QRect ScreenRegion::get() const {
    std::lock_guard l(mutex_);
    return region_;
}

// An empty view stays empty, which means the whole display; growing it would ask for a small patch
// instead. A view at (100, 100), 200 x 150, becomes (36, 36), 328 x 278. The result may reach past
// the display's edges.
QRect ScreenRegion::around(const QRect& view) {
    if (view.isEmpty()) return {};
    return view.adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

// ---- the fake desktop -------------------------------------------------------------

FakeScreenSource::FakeScreenSource(std::vector<ScreenInfo> screens, bool canCapture)
    : screens_(std::move(screens)), canCapture_(canCapture) {}

std::vector<ScreenInfo> FakeScreenSource::screens() const { return screens_; }

// On display 2 the pixel at (300, 10) is blue 44, green 10, red 80.
cv::Vec4b FakeScreenSource::patternPixel(const ScreenInfo& screen, int x, int y) {
    return {uchar(x & 0xFF), uchar(y & 0xFF), uchar((screen.number * 40) & 0xFF), 255};
}

cv::Mat FakeScreenSource::patternFrame(const ScreenInfo& screen, int64_t frameIndex) {
    const cv::Size size = screen.pixelSize();
    cv::Mat m(size, CV_8UC4);
    for (int y = 0; y < size.height; ++y) {
        auto* row = m.ptr<cv::Vec4b>(y);
        for (int x = 0; x < size.width; ++x) row[x] = patternPixel(screen, x, y);
    }
    // The bar starts again at the left once it would pass the right edge: at width 640, frame 631
    // has it at column 631 and frame 632 at column 0. A display of 8 columns or fewer is all bar.
    const int barX = size.width > 8 ? int(frameIndex % (size.width - 8)) : 0;
    m(cv::Rect(barX, 0, std::min(8, size.width), size.height)).setTo(cv::Scalar(255, 255, 255, 255));
    return m;
}

void FakeScreenSource::setGrabOverride(std::function<cv::Mat(uint32_t, int64_t)> fn) {
    std::lock_guard l(mutex_);
    override_ = std::move(fn);
}

cv::Mat FakeScreenSource::grab(uint32_t number) {
    // Counted before the checks, so failed grabs advance the index and the bar too.
    const int64_t index = grabs_++;
    if (failing_ || !canCapture_) return {};
    std::function<cv::Mat(uint32_t, int64_t)> fn;
    {
        // Copied under the lock but called outside it, so the function may itself call
        // setGrabOverride or lastRegion without a deadlock.
        std::lock_guard l(mutex_);
        fn = override_;
    }
    if (fn) {
        cv::Mat m = fn(number, index);
        if (!m.empty()) return m;
    }
    for (const ScreenInfo& s : screens_)
        if (s.number == number) return patternFrame(s, index);
    return {};
}

cv::Mat FakeScreenSource::grabRegion(uint32_t number, const QRect& region) {
    {
        // Released before grab(), which takes the same non-recursive mutex.
        std::lock_guard l(mutex_);
        lastRegion_ = region;
    }
    return grab(number);
}

QRect FakeScreenSource::lastRegion() const {
    std::lock_guard l(mutex_);
    return lastRegion_;
}

// Running captures look the source up at each tick, so a new one takes effect without a restart.
void ScreenCaptureSource::set(std::shared_ptr<ScreenSource> source) {
    std::lock_guard l(sourceMutex());
    installedSource() = std::move(source);
}

// Creates the desktop's source at the first need and keeps it. The caller's shared pointer keeps a
// source alive through its grab even if set() replaces it meanwhile.
std::shared_ptr<ScreenSource> ScreenCaptureSource::current() {
    std::lock_guard l(sourceMutex());
    if (!installedSource()) {
        if (ScreenCapture::onWayland())
            installedSource() = std::make_shared<PortalScreenSource>();
        else
            installedSource() = std::make_shared<QtScreenSource>();
    }
    return installedSource();
}

// ---- the running capture -------------------------------------------------------------

struct ScreenCapture::Shared {
    // Guards the fields below up to deliveryMutex. The capture thread and queued main-thread grabs
    // share ownership of this struct, so it can outlive the ScreenCapture.
    std::mutex mutex;
    std::condition_variable cv;
    // Raised by each start and each stop. A thread or queued grab carries the value it was started
    // with and gives up once it differs: the first start makes it 1, a stop 2, the next start 3.
    uint64_t generation = 0;
    bool active = false;
    bool grabPending = false;  // a main-thread grab is on its way
    FrameHandler handler;
    std::shared_ptr<ScreenRegion> region;  // the part each frame fetches
    // Where both locks are held, this one is taken before `mutex`.
    std::mutex deliveryMutex;  // held while a frame is handed over
};

ScreenCapture::ScreenCapture(uint32_t screenNumber)
    : number_(screenNumber), frameNanos_(kNanosPerSecond / kDefaultFramesPerSecond),
      shared_(std::make_shared<Shared>()) {}

ScreenCapture::~ScreenCapture() { stop(); }

void ScreenCapture::setMinFrameDuration(MediaTime d) {
    if (!d.isValid() || d.value <= 0 || d.timescale <= 0) return;
    // Whole nanoseconds, rounded down: 1/30 gives 33333333, 1001/30000 gives 33366666. An invalid
    // or non-positive duration leaves the old one.
    frameNanos_ = d.value * kNanosPerSecond / d.timescale;
}

// The region object stays shared, so its owner can move it with ScreenRegion::set while the
// capture runs.
void ScreenCapture::setRegion(std::shared_ptr<ScreenRegion> region) {
    std::lock_guard l(shared_->mutex);
    shared_->region = std::move(region);
}

MediaTime ScreenCapture::minFrameDuration() const {
    const int64_t n = frameNanos_.load();
    return MediaTime::make(n, int32_t(kNanosPerSecond));
}

void ScreenCapture::start(FrameHandler handler) {
    // Only a running capture is stopped: the hand-over lock is not taken
    // here, so a caller may start under a lock its frame handler takes.
    if (thread_.joinable() || running_) stop();
    uint64_t generation;
    {
        std::lock_guard l(shared_->mutex);
        generation = ++shared_->generation;
        shared_->active = true;
        shared_->grabPending = false;
        shared_->handler = std::move(handler);
    }
    running_ = true;
    // Kept so that stop() tells this same source, even if another was installed meanwhile. It
    // hears of the start before the thread can grab.
    startedSource_ = ScreenCaptureSource::current();
    startedSource_->captureStarted();
    thread_ = std::thread([this, generation] { run(generation); });
}

void ScreenCapture::stop() {
    {
        std::lock_guard l(shared_->mutex);
        // Changed under the mutex, so the capture thread cannot miss it between its check and its
        // wait.
        ++shared_->generation;
        shared_->active = false;
        shared_->handler = nullptr;
    }
    // Ends the wait for the next tick at once; otherwise stop would last up to a frame's duration.
    shared_->cv.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    // A frame being handed over on another thread finishes before stop returns.
    std::lock_guard wait(shared_->deliveryMutex);
    running_ = false;
    // Moving the pointer out leaves it null, so a second stop, such as the destructor's, does not
    // report the end twice.
    if (auto source = std::move(startedSource_)) source->captureStopped();
}

namespace {

void deliverFrame(const std::shared_ptr<ScreenCapture::Shared>& shared, uint64_t generation, uint32_t number,
                  int64_t frameNanos);

}  // namespace

void ScreenCapture::run(uint64_t generation) {
    setCurrentThreadName("ScreenCapture");
    auto shared = shared_;
    const auto started = std::chrono::steady_clock::now();
    for (int64_t tick = 0;; ++tick) {
        const int64_t nanos = frameNanos_.load();
        // Counted from the start, not from the last frame, so delays do not add up: at 33333333
        // ns, tick 30 is due 999999990 ns after the start. A tick already past due does not wait.
        const auto due = started + std::chrono::nanoseconds(nanos * tick);
        std::unique_lock l(shared->mutex);
        shared->cv.wait_until(l, due, [&] { return shared->generation != generation; });
        if (shared->generation != generation) return;
        const auto source = ScreenCaptureSource::current();
        if (!source->grabsOnMainThread()) {
            // deliverFrame takes this mutex itself, so it must be free here.
            l.unlock();
            deliverFrame(shared, generation, number_, nanos);
            continue;
        }
        // A grab still waiting for the main thread makes this one late: it is left out.
        if (shared->grabPending) continue;
        shared->grabPending = true;
        l.unlock();
        // Copied so that the queued function does not hold `this`: it may run after the capture is
        // gone, when `shared` alone keeps its state alive.
        const uint32_t number = number_;
        runOnMainThread(
            [shared, generation, number, nanos] {
                {
                    // Cleared before the grab, so the next tick can queue its own while this one
                    // works; at most one of a capture's grabs is left waiting.
                    std::lock_guard pl(shared->mutex);
                    shared->grabPending = false;
                }
                deliverFrame(shared, generation, number, nanos);
            },
            false);
    }
}

namespace {

// Grabs one picture and hands it over, holding deliveryMutex throughout so that stop() can wait
// for it. `mutex` is held only to copy the handler and region, so a slow grab or handler does not
// block setRegion.
void deliverFrame(const std::shared_ptr<ScreenCapture::Shared>& shared, uint64_t generation, uint32_t number,
                  int64_t frameNanos) {
    std::lock_guard delivering(shared->deliveryMutex);
    ScreenCapture::FrameHandler handler;
    QRect region;
    {
        std::lock_guard l(shared->mutex);
        // Checked once deliveryMutex is held: a stop that came first has changed the generation,
        // and nothing is grabbed.
        if (!shared->active || shared->generation != generation) return;
        handler = shared->handler;
        if (shared->region) region = shared->region->get();
    }
    // Taken before the grab, so the time stamp does not include how long the grab took.
    const auto at = std::chrono::steady_clock::now();
    const auto source = ScreenCaptureSource::current();
    cv::Mat picture = region.isEmpty() ? source->grab(number) : source->grabRegion(number, region);
    // A failed grab leaves a hole, not a shift: later frames are stamped from the clock, not by
    // counting.
    if (picture.empty() || !handler) return;
    const MediaTime pts = hostTimeOf(at);
    handler(makeVideoSample(std::move(picture), pts, pts, MediaTime::make(frameNanos, int32_t(kNanosPerSecond))));
}

}  // namespace

std::vector<ScreenInfo> ScreenCapture::screens() { return ScreenCaptureSource::current()->screens(); }

// `info` may be null to ask only whether the display exists; it is left untouched when the number
// is unknown.
bool ScreenCapture::screenInfo(uint32_t number, ScreenInfo* info) {
    for (const ScreenInfo& s : screens())
        if (s.number == number) {
            if (info) *info = s;
            return true;
        }
    return false;
}

cv::Mat ScreenCapture::still(uint32_t number) { return ScreenCaptureSource::current()->still(number); }

void ScreenCapture::requestAccess(std::function<void(bool)> answer) {
    ScreenCaptureSource::current()->requestAccess(std::move(answer));
}

void ScreenCapture::holdFrames(std::function<void(ScreenAccess)> answer) {
    ScreenCaptureSource::current()->holdFrames(std::move(answer));
}

void ScreenCapture::releaseFrames() { ScreenCaptureSource::current()->releaseFrames(); }

ScreenFrames ScreenCapture::framesShow() { return ScreenCaptureSource::current()->framesShow(); }

bool ScreenCapture::onWayland() {
    // Qt's plug-in alone cannot rule Wayland out, as the program may run through Xwayland, so the
    // session's environment is asked next.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

bool ScreenCapture::canCapture() { return ScreenCaptureSource::current()->canCapture(); }
