// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One picture road of a view or a pane. A source (a capture output, a
// network decoder or a still image) hands in frames; each is copied into a
// buffer of the road's own and put into the one-frame slot, where a newer
// frame replaces one not rendered yet, and one render task is queued on the
// road's serial render queue. The task takes the newest frame, asks the
// owner for the parameters of this frame (a snapshot: the road reads no
// shared state), runs the render chain and hands the finished picture to the
// main thread through a gate that closes with the view.
//
// The road holds what it computes from frame to frame: the values the
// first-render checks compare with (the backups), and whether a first render
// is still to be shown. An owner that starts its picture anew hands its own
// backups in (setBackups); the display sees the applied ones.
//
// A recording is fed through the road's recording tap (media/RecordingTap.h):
// a FullSize tap gets the full-size turned picture of each frame rendered
// while chain.fullSize is asked, with the times of that frame; a Composition
// tap gets each displayed frame's times and draws the combined picture.
// While a FullSize tap records, a frame a newer one replaces in the slot is
// not lost to it: it waits behind the slot (a few at most) and the next
// render task makes its recording picture, in order, without showing it.
// Any other frame the recording never sees is counted as left out.
//
// Threads: offer/store on the source's thread; the render task, the tap and
// every hook but display on the render queue; display on the main thread. A
// hook reaches the main thread only through runOnMain, never by a blocking
// call of its own, so that closing the road never waits for a task that
// waits for the main thread.
//
// Closing: the gate closes first (a task waiting for the main thread is let
// go), then the render queue drains (tasks find the road closed and end),
// then the buffers are freed. No hook runs after close() returns.

#include <QImage>

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "av/PictureRate.h"
#include "media/RecordingTap.h"
#include "media/RenderChain.h"
#include "av/FramePool.h"
#include "platform/MainThreadGate.h"
#include "av/MediaTime.h"
#include "av/SwsPicture.h"

class SerialQueue;

class CameraRoad {
public:
    // What the owner gives for one frame.
    struct Params {
        RenderChain::Params chain;
    };

    // The values last applied, that the first-render checks compare with.
    struct Backups {
        int64_t rotateBackup = -1, previewBackup = -1;
        int clipWBackup = 0, clipHBackup = 0;
    };

    // The camera's times of a frame (invalid when the source gives none).
    using Times = PictureTimes;

    // One frame through the chain, as the hooks see it. The pictures are
    // the road's: a hook that keeps one keeps a reference, never writes it.
    struct Rendered {
        // The picture the chain ran on (the newest, or the frozen one); empty
        // when it was shown from its decoded picture a few rows at a time,
        // with no full-size picture made (see storeDecoded).
        cv::Mat frame;
        cv::Size frameSize;  // of that picture, made or not
        cv::Mat fullSize;  // zoomed, cropped and turned at full resolution (only with chain.fullSize)
        cv::Mat combined;  // fullSize with the inset merged: what a recording writes (chain.fullSize)
        QImage shown;      // the display bitmap; null when there was nothing to show
        RenderChain::DisplayGeometry geometry;
        // A first-render check fired with this frame, or with one since the last display.
        bool firstRender = false;
        int64_t rotateBackup = -1, previewBackup = -1;  // the applied values (Backups)
        int clipWBackup = 0, clipHBackup = 0;
        bool still = false;
        Times times;  // of the frame that arrived (while frozen too)
    };

    struct Hooks {
        // On the render queue: the parameters for a frame of this size; false drops the frame.
        std::function<bool(cv::Size frameSize, Params&)> params;
        // On the render queue, after the checks and the chain (shown may be
        // null), before the display: an inset's road makes its merge picture.
        std::function<void(const Rendered&)> rendered;
        // On the main thread: take the picture into the view (and what the
        // view does after a first render).
        std::function<void(const Rendered&)> display;
        // On the render queue: an owner's own chain in place of the render
        // chain (params is not asked then): it takes the frame and fills
        // `out` (shown may stay null); false drops the frame.
        std::function<bool(const cv::Mat& frame, Rendered& out)> chain;
        // On the render queue: frames keep coming in another size than the
        // chosen format's, and none of that format came for wrongSizeWait():
        // called once with the size that does come, until a frame renders or
        // the chosen or the delivered size changes. (A camera that does not
        // take a format, or changes its size on its own.)
        std::function<void(cv::Size delivered, cv::Size chosen)> sizeNotDelivered;
    };

    // How long frames of another size may come before sizeNotDelivered (5 s;
    // tests shorten it). Process-wide.
    static void setWrongSizeWait(std::chrono::milliseconds wait);
    static std::chrono::milliseconds wrongSizeWait();

    CameraRoad(int pane, const std::string& renderQueueLabel);
    ~CameraRoad();  // closes
    CameraRoad(const CameraRoad&) = delete;
    CameraRoad& operator=(const CameraRoad&) = delete;

    // Set before frames arrive; a later call takes effect from the next frame.
    void setHooks(Hooks hooks);
    // The recording this road feeds (null: none); it outlives the road's tasks.
    void setRecordingTap(RecordingTap* tap);
    // The owner starts its picture anew: the next frame's checks compare with these.
    void setBackups(const Backups& backups);
    int pane() const { return pane_; }
    SerialQueue* renderQueue() const { return queue_.get(); }

    // ---- sources (any thread)
    // A deep copy into a buffer of the road's (empty when it cannot be
    // made); a picture from a frame pool is shared as it is, since no one
    // writes it while the road holds it.
    cv::Mat copyWithPixelBuffer(const cv::Mat& frame);
    // Puts a copy into the slot (replacing an unrendered frame) and queues one render task.
    void store(cv::Mat copy, const Times& times = {});
    // A decoded picture into the slot. Where only the shown picture is
    // wanted of it (no recording, no rendered hook, a way of showing that
    // reads the frame going down it), its render task makes its BGRA rows a
    // band at a time as the shown picture takes them, and the road keeps the
    // decoded picture itself; a snapshot converts it then. Otherwise its
    // render task converts it to BGRA into the buffer the kept frame lets go
    // of as that render starts (no full-size picture waits in the slot).
    // Otherwise as store.
    void storeDecoded(std::shared_ptr<const DecodedPicture> picture, const Times& times = {});
    // copyWithPixelBuffer then store; false when the copy failed.
    bool offer(const cv::Mat& frame, const Times& times = {});
    // An image file shown in the road: no format to match.
    bool offerStill(const cv::Mat& image);

    // The render task: takes the slot's frame, renders and shows it. Runs on
    // the render queue; a call from elsewhere waits for a running task.
    void renderNow();
    // Runs fn on the main thread and waits; false once the road is closed.
    bool runOnMain(const std::function<void()>& fn);

    // The frame shown last (or kept while frozen), a copy of its own.
    cv::Mat lastFrame() const;
    // That frame's size, without a copy of it.
    cv::Size lastFrameSize() const;
    // The full-size turned picture of that frame, made now for a snapshot.
    cv::Mat fullSizePicture() const;
    // Forgets the kept frame (a view that loads starts without a picture).
    void forgetPicture();
    // No picture taken in before this call reaches the display, whatever
    // task holds it; later ones do. A view cleared for a source that went
    // away calls it on the main thread, after the source's last picture was
    // taken in, and stays clear.
    void dropPicturesTakenSoFar();
    int64_t renderCount() const { return renderCount_.load(); }
    // Frames the source has handed in (of any size; stills aside).
    int64_t arrivedCount() const { return arrivedCount_.load(); }
    // Camera frames a newer one replaced in the slot before they were rendered.
    int64_t replacedCount() const { return replacedCount_.load(); }
    // The camera's pictures a second, by their times; 0 before a few came.
    double pictureRate() const;
    bool slotIsEmpty() const;

    void close();
    bool isClosed() const;

private:
    struct Slot {
        cv::Mat frame;
        std::shared_ptr<const DecodedPicture> decoded;  // in place of frame, not yet converted
        bool still = false;
        uint64_t generation = 0;  // of the pictures taken in then
        Times times;
        bool holds() const { return !frame.empty() || decoded; }
        cv::Size size() const { return decoded ? decoded->size() : frame.size(); }
    };
    void put(Slot slot);
    // The slot's decoded picture in BGRA (under renderMutex_). When it
    // becomes the kept frame (kept with those parameters), the kept one lets
    // go first so that its buffer takes the new picture.
    void convertTaken(Slot& taken, const RenderChain::Params* keptWith);
    void recycle(cv::Mat&& m);
    // Shows the slot's decoded picture (or the one kept while frozen) from
    // its rows made a band at a time, when nothing needs its whole BGRA
    // picture; false when it cannot (under renderMutex_).
    bool renderFromBands(const Hooks& hooks, RecordingTap* tap, const Slot& taken, const Params& params);
    // The kept decoded picture made the kept BGRA frame (under renderMutex_).
    void convertKept();
    // The kept frame in BGRA (a copy of its own), and the parameters it was kept with.
    cv::Mat keptPicture(RenderChain::Params* params) const;
    void renderOwnChain(const Hooks& hooks, RecordingTap* tap, Slot taken);
    // A frame of the backlog: its recording picture to the tap, nothing shown (under renderMutex_).
    void recordOnly(const Hooks& hooks, RecordingTap* tap, Slot taken);
    // After a display that ran: the count, and the times for a Composition tap.
    void displayed(RecordingTap* tap, const Rendered& out);
    // Runs the display hook on the main thread unless the picture was taken in before a drop.
    bool display(const Hooks& hooks, const Slot& taken, const Rendered& out);

    const int pane_;
    mutable std::mutex mutex_;  // the slot, the kept frame, the hooks
    Slot slot_;
    PictureRate rate_;
    std::deque<Slot> backlog_;  // replaced frames a recording still takes, oldest first
    cv::Mat last_;
    // The kept frame as its decoded picture, in place of last_ (shown without a full-size picture).
    std::shared_ptr<const DecodedPicture> keptDecoded_;
    RenderChain::Params lastParams_;
    Hooks hooks_;
    RecordingTap* tap_ = nullptr;
    std::optional<Backups> handedBackups_;  // for the next render
    bool closed_ = false;
    FramePool pool_;
    std::mutex renderMutex_;  // one render at a time; the chain's state
    RenderChain::State state_;
    bool firstRenderToShow_ = false;  // under renderMutex_: a check fired, no display ran since
    BGRAConverter converter_;  // under renderMutex_
    BGRABands bands_;          // under renderMutex_
    // Held while a conversion replaces the kept frame: a snapshot waits for the new one.
    mutable std::mutex keptChange_;
    // Frames dropped for their size since `since`, the chosen and the delivered size then (under renderMutex_).
    struct WrongSize {
        bool active = false, reported = false;
        cv::Size chosen, delivered;
        std::chrono::steady_clock::time_point since;
    } wrongSize_;
    // Under renderMutex_: true when the owner should hear of it now.
    bool noteWrongSize(cv::Size chosen, cv::Size delivered);
    std::atomic<int64_t> renderCount_{0};
    std::atomic<int64_t> replacedCount_{0};
    std::atomic<int64_t> arrivedCount_{0};
    std::atomic<uint64_t> generation_{0};  // grows with each dropPicturesTakenSoFar
    MainThreadGate gate_;
    std::unique_ptr<SerialQueue> queue_;  // last: its tasks end before the members they use
};
