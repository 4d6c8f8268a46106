// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures of the displays: a running capture of one whole display at the
// frame rate asked, delivered as BGRA sample buffers stamped on the host's
// monotonic clock, and single stills. The pixels come from the display server:
// a region of an X11 display through a shared-memory segment kept between
// frames (a plain XGetImage where the server has none), everything else through
// QScreen::grabWindow(0, ...). A Wayland session gives no client the pixels of
// other windows: there the desktop portal's screen cast and screenshot give
// them, once the user has agreed (PortalScreenCast.h).
// Tests install a fake source (a moving pattern on displays they describe).
//
// Display numbers count from 1 in the order of QGuiApplication::screens().

#include <QRect>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "av/FramePool.h"
#include "av/MediaTime.h"
#include "av/VideoStream.h"

// One display: its place on the desktop in device-independent pixels (Qt's
// global coordinates, origin at the top left of the primary display) and
// how many device pixels one of those holds.
struct ScreenInfo {
    uint32_t number = 0;
    QRect geometry;
    double devicePixelRatio = 1.0;
    // The display's picture size in device pixels.
    cv::Size pixelSize() const;
};

// The part of a display that a capture's user reads, in the display's own
// coordinates (device-independent pixels from its top-left corner); empty
// for the whole display. Set from any thread, read at each grab.
class ScreenRegion {
public:
    void set(const QRect& region);
    QRect get() const;
    // A view's rectangle on its display grown by a margin, so a small move of
    // the window between two frames still finds its pixels fetched.
    static QRect around(const QRect& viewOnDisplay);
    static constexpr int kMargin = 64;

private:
    mutable std::mutex mutex_;
    QRect region_;
};

// What the frames of a running capture show.
enum class ScreenFrames {
    Display,          // a whole display, whose place on the desktop the program knows
    Window,           // the program's own window as the compositor shows it (its decorations included)
    UnplacedDisplay,  // a whole display on which the program cannot tell where its window lies
};

// The desktop's answer when running frames are asked for.
enum class ScreenAccess { Granted, Declined, Unavailable };

// Where pictures come from.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual std::vector<ScreenInfo> screens() const = 0;
    // The whole display at its full pixel resolution, BGRA; empty when it cannot be had.
    virtual cv::Mat grab(uint32_t number) = 0;
    // A frame of the whole display in which only `region` (display coordinates)
    // must hold the display's pixels; the rest may stay black. A source that
    // cannot fetch a part alone gives the whole display.
    virtual cv::Mat grabRegion(uint32_t number, const QRect& region);
    // A still of the whole display; a source whose running frames and stills
    // come different ways gives it its own way.
    virtual cv::Mat still(uint32_t number) { return grab(number); }
    // Whether the display server hands out pictures at all.
    virtual bool canCapture() const = 0;
    // Asks for the user's consent where the desktop asks for it; `answer`
    // hears whether pictures may be taken (on the main thread, or at once).
    virtual void requestAccess(std::function<void(bool granted)> answer) { answer(canCapture()); }
    // A running capture begins and ends.
    virtual void captureStarted() {}
    virtual void captureStopped() {}
    // Frames that share the screen with the program (the portal's stream) flow
    // only while a user holds them: `answer` hears on the main thread (or at
    // once) whether they will; each granted hold is released once.
    virtual void holdFrames(std::function<void(ScreenAccess)> answer) {
        answer(canCapture() ? ScreenAccess::Granted : ScreenAccess::Unavailable);
    }
    virtual void releaseFrames() {}
    virtual ScreenFrames framesShow() const { return ScreenFrames::Display; }
    // Grabs that must run on the main thread (the toolkit's screens live there).
    virtual bool grabsOnMainThread() const { return false; }
};

// A desktop that tests describe: each display shows a pattern that tells
// where a pixel lies on the desktop (blue and green carry the device-pixel
// column and row within the display, modulo 256; red the display number
// times 40) and moves: a white bar 8 device pixels wide walks one column per
// frame from the left edge.
class FakeScreenSource : public ScreenSource {
public:
    explicit FakeScreenSource(std::vector<ScreenInfo> screens, bool canCapture = true);
    std::vector<ScreenInfo> screens() const override;
    cv::Mat grab(uint32_t number) override;
    bool canCapture() const override { return canCapture_; }
    // The picture a fake display shows at a frame index.
    static cv::Mat patternFrame(const ScreenInfo& screen, int64_t frameIndex);
    // The pixel of patternFrame at a device-pixel place, without the moving bar.
    static cv::Vec4b patternPixel(const ScreenInfo& screen, int x, int y);
    // Runs before each grab; the grab returns what it gives when not empty.
    void setGrabOverride(std::function<cv::Mat(uint32_t number, int64_t frameIndex)> fn);
    // Further grabs come back empty (a display that hands out nothing).
    void setFailing(bool failing) { failing_ = failing; }
    int64_t grabs() const { return grabs_.load(); }
    cv::Mat grabRegion(uint32_t number, const QRect& region) override;
    // The region the latest grab was asked for (empty: the whole display).
    QRect lastRegion() const;

private:
    std::vector<ScreenInfo> screens_;
    bool canCapture_;
    std::atomic<bool> failing_{false};
    std::atomic<int64_t> grabs_{0};
    mutable std::mutex mutex_;
    std::function<cv::Mat(uint32_t, int64_t)> override_;
    QRect lastRegion_;
};

namespace ScreenCaptureSource {
// The source every capture uses; nullptr puts the display server's back.
void set(std::shared_ptr<ScreenSource> source);
std::shared_ptr<ScreenSource> current();
}  // namespace ScreenCaptureSource

class ScreenCapture {
public:
    using FrameHandler = std::function<void(const SampleBufferPtr&)>;

    explicit ScreenCapture(uint32_t screenNumber);
    ~ScreenCapture();  // stops
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    uint32_t screenNumber() const { return number_; }
    // One frame per this duration at most (30 per second unless set).
    void setMinFrameDuration(MediaTime duration);
    MediaTime minFrameDuration() const;
    // Only this part of the display need be fetched for each frame (nullptr or
    // an empty region: the whole display). Stills always take the whole display.
    void setRegion(std::shared_ptr<ScreenRegion> region);

    // Frames go to `handler` on the capture's thread (or the main thread
    // for a source that grabs there) until stop().
    void start(FrameHandler handler);
    // No frame reaches the handler once this returns.
    void stop();
    bool isRunning() const { return running_.load(); }

    // The displays and their geometry as the source sees them.
    static std::vector<ScreenInfo> screens();
    static bool screenInfo(uint32_t number, ScreenInfo* info);
    // One still of a whole display at its pixel resolution, BGRA; empty
    // when the display gives none. On the main thread.
    static cv::Mat still(uint32_t number);
    // Whether the display server lets this program capture the screen.
    static bool canCapture();
    // Asks the desktop for the user's consent where it asks (the portal's dialog
    // on Wayland); elsewhere answers canCapture() at once.
    static void requestAccess(std::function<void(bool granted)> answer);
    // Running frames for a user that needs them (a recording), and their release.
    static void holdFrames(std::function<void(ScreenAccess)> answer);
    static void releaseFrames();
    static ScreenFrames framesShow();
    // Whether the desktop is a Wayland session, whichever of Qt's plug-ins the
    // program shows through: there pictures come through the portal (rootless
    // Xwayland hands an X11 client black pictures of the screen).
    static bool onWayland();

    struct Shared;  // with the frame hand-over

private:
    void run(uint64_t generation);

    const uint32_t number_;
    std::atomic<int64_t> frameNanos_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ScreenSource> startedSource_;  // told when this capture ends
    std::atomic<bool> running_{false};
    std::thread thread_;
};

class X11ScreenGrab;

// The display server's pictures through Qt's screens. Used on the main thread only.
class QtScreenSource : public ScreenSource {
public:
    QtScreenSource();
    ~QtScreenSource() override;
    std::vector<ScreenInfo> screens() const override;
    cv::Mat grab(uint32_t number) override;
    // Asks the display server for the region's pixels alone: one grab of the
    // whole display costs the main thread several times more. On X11 the
    // pixels come through shared memory where the server offers it; the
    // frames are reused once their users let go.
    cv::Mat grabRegion(uint32_t number, const QRect& region) override;
    bool canCapture() const override;
    bool grabsOnMainThread() const override { return true; }
    // Whether region grabs read the X server's pixels through shared memory
    // (known after the first region grab).
    bool grabsThroughSharedMemory() const;

private:
    X11ScreenGrab* x11();  // opened at the first region grab under X11; nullptr elsewhere
    std::unique_ptr<X11ScreenGrab> x11_;
    bool x11Tried_ = false;
    FramePool frames_{3};
};
