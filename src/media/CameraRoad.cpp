// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CameraRoad.h"

#include "platform/Dispatch.h"

#include <utility>

namespace {

// A BGRA picture as a QImage sharing its pixels (ARGB32 is BGRA in memory).
// Camera pictures are opaque: as RGB32 they go to the screen without a
// conversion; a still image keeps its alpha.
QImage imageOfPicture(const cv::Mat& picture, bool opaque) {
    if (picture.empty()) return {};
    auto* held = new cv::Mat(picture);
    return QImage(held->data, held->cols, held->rows, int(held->step),
                  opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32,
                  [](void* p) { delete static_cast<cv::Mat*>(p); }, held);
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) { return a.data && a.data == b.data; }

// Replaced frames that wait for a recording at most: a few frames' time of a
// render queue held up, without holding many full-size pictures.
constexpr size_t kRecordingBacklog = 6;

}  // namespace

CameraRoad::CameraRoad(int pane, const std::string& renderQueueLabel)
    : pane_(pane), pool_(2), queue_(std::make_unique<SerialQueue>(renderQueueLabel)) {}

CameraRoad::~CameraRoad() { close(); }

void CameraRoad::setHooks(Hooks hooks) {
    std::lock_guard l(mutex_);
    hooks_ = std::move(hooks);
}

void CameraRoad::setRecordingTap(RecordingTap* tap) {
    std::lock_guard l(mutex_);
    tap_ = tap;
}

void CameraRoad::setBackups(const Backups& backups) {
    std::lock_guard l(mutex_);
    handedBackups_ = backups;
}

cv::Mat CameraRoad::copyWithPixelBuffer(const cv::Mat& frame) {
    if (frame.empty()) return {};
    // A decoder's pool picture is not written again while the road holds it.
    if (FramePool::isPooled(frame)) return frame;
    cv::Mat copy = pool_.take(frame.size(), frame.type());
    if (copy.empty()) return {};
    frame.copyTo(copy);
    return copy;
}

void CameraRoad::put(Slot slot) {
    Slot replaced;
    RecordingTap* missed = nullptr;
    {
        std::lock_guard l(mutex_);
        if (closed_ || !slot.holds()) return;
        if (slot_.holds() && !slot_.still) {
            ++replacedCount_;
            if (tap_ && tap_->wantsPictures()) {
                if (tap_->source() == RecordingTap::Source::FullSize && backlog_.size() < kRecordingBacklog) {
                    backlog_.push_back(std::move(slot_));
                    slot_ = {};
                } else {
                    missed = tap_;
                }
            }
        }
        if (!slot.still) ++arrivedCount_;
        replaced = std::move(slot_);
        slot.generation = generation_.load();
        slot_ = std::move(slot);
        queue_->async([this] { renderNow(); });
    }
    recycle(std::move(replaced.frame));
    // A camera frame the recording never got.
    if (missed) missed->noteLeftOut(1);
}

void CameraRoad::store(cv::Mat copy, const Times& times) {
    Slot slot;
    slot.frame = std::move(copy);
    slot.times = times;
    put(std::move(slot));
}

void CameraRoad::storeDecoded(std::shared_ptr<const DecodedPicture> picture, const Times& times) {
    Slot slot;
    slot.decoded = std::move(picture);
    slot.times = times;
    put(std::move(slot));
}

bool CameraRoad::offer(const cv::Mat& frame, const Times& times) {
    cv::Mat copy = copyWithPixelBuffer(frame);
    if (copy.empty()) return false;
    store(std::move(copy), times);
    return true;
}

bool CameraRoad::offerStill(const cv::Mat& image) {
    Slot slot;
    slot.frame = copyWithPixelBuffer(image);
    if (slot.frame.empty() || isClosed()) return false;
    slot.still = true;
    put(std::move(slot));
    return true;
}

void CameraRoad::recycle(cv::Mat&& m) { pool_.give(std::move(m)); }

void CameraRoad::convertTaken(Slot& taken, const RenderChain::Params* keptWith) {
    if (!taken.decoded) return;
    std::unique_lock<std::mutex> change;
    if (keptWith) {
        // The kept frame lets go first, so that its buffer takes the new picture.
        change = std::unique_lock(keptChange_);
        {
            std::lock_guard l(mutex_);
            last_.release();
        }
        recycle(std::move(state_.stream));
        state_.stream.release();
    }
    taken.frame = converter_.convert(*taken.decoded, &pool_);
    taken.decoded.reset();
    if (keptWith && !taken.frame.empty()) {
        state_.stream = taken.frame;
        std::lock_guard l(mutex_);
        last_ = state_.stream;
        lastParams_ = *keptWith;
    }
}

namespace {
std::atomic<int64_t> g_wrongSizeWaitMs{5000};
}  // namespace

void CameraRoad::setWrongSizeWait(std::chrono::milliseconds wait) { g_wrongSizeWaitMs = wait.count(); }
std::chrono::milliseconds CameraRoad::wrongSizeWait() { return std::chrono::milliseconds(g_wrongSizeWaitMs.load()); }

bool CameraRoad::noteWrongSize(cv::Size chosen, cv::Size delivered) {
    const auto now = std::chrono::steady_clock::now();
    // Each new pair is measured afresh: a camera may change its size any number of times.
    if (!wrongSize_.active || wrongSize_.chosen != chosen || wrongSize_.delivered != delivered) {
        wrongSize_ = {true, false, chosen, delivered, now};
        return false;
    }
    if (wrongSize_.reported || now - wrongSize_.since < wrongSizeWait()) return false;
    wrongSize_.reported = true;
    return true;
}

void CameraRoad::renderNow() {
    std::lock_guard render(renderMutex_);
    // Each road renders on its own serial queue: OpenCV's workers would only
    // spin beside it, waiting for work split off one frame.
    useOneOpenCVThread();
    Slot taken;
    Hooks hooks;
    RecordingTap* tap = nullptr;
    std::optional<Backups> handed;
    std::deque<Slot> backlog;
    {
        std::lock_guard l(mutex_);
        // An earlier task already took the newest frame.
        if (closed_ || !slot_.holds()) return;
        taken = std::move(slot_);
        slot_ = {};
        backlog.swap(backlog_);
        hooks = hooks_;
        tap = tap_;
        handed = std::exchange(handedBackups_, std::nullopt);
    }
    // The frames before it, for the recording only, in the order they came.
    for (Slot& waiting : backlog) recordOnly(hooks, tap, std::move(waiting));
    backlog.clear();
    if (handed) {
        state_.rotateBackup = handed->rotateBackup;
        state_.previewBackup = handed->previewBackup;
        state_.clipWBackup = handed->clipWBackup;
        state_.clipHBackup = handed->clipHBackup;
    }
    if (hooks.chain) {
        convertTaken(taken, nullptr);
        if (!taken.frame.empty()) renderOwnChain(hooks, tap, std::move(taken));
        return;
    }
    Params params;
    if (!hooks.params || !hooks.params(taken.size(), params)) {
        recycle(std::move(taken.frame));
        return;
    }
    if (taken.still) params.chain.anySize = true;
    // A recording that takes the decoder's picture as it is gets it in place of the BGRA one.
    std::shared_ptr<const DecodedPicture> recorded;
    if (taken.decoded) {
        // One the chain drops for its size is not converted.
        if (!RenderChain::acceptsSize(taken.size(), params.chain)) {
            const cv::Size chosen(params.chain.formatW, params.chain.formatH);
            if (noteWrongSize(chosen, taken.size()) && hooks.sizeNotDelivered)
                hooks.sizeNotDelivered(taken.size(), chosen);
            return;
        }
        if (params.chain.fullSize && tap && tap->takesDecoded(*taken.decoded)) recorded = taken.decoded;
        convertTaken(taken, params.chain.freeze ? nullptr : &params.chain);
        if (taken.frame.empty()) return;
    }

    state_.firstRender = false;
    // The frame becomes the kept one as its render starts, and the one kept
    // before goes back to its pool now: the road never holds three pictures.
    if (!params.chain.freeze && RenderChain::acceptsFrame(taken.frame, params.chain)) {
        cv::Mat previous = std::exchange(state_.stream, taken.frame);
        {
            std::lock_guard l(mutex_);
            last_ = state_.stream;
            lastParams_ = params.chain;
        }
        if (!samePixels(previous, state_.stream)) recycle(std::move(previous));
    }
    cv::Mat previous = state_.stream;
    RenderChain::Result result;
    const auto outcome = RenderChain::renderFrame(taken.frame, params.chain, state_, result);
    if (outcome == RenderChain::Outcome::DroppedWrongSize) {
        const cv::Size delivered = taken.frame.size();
        recycle(std::move(taken.frame));
        const cv::Size chosen(params.chain.formatW, params.chain.formatH);
        if (noteWrongSize(chosen, delivered) && hooks.sizeNotDelivered) hooks.sizeNotDelivered(delivered, chosen);
        return;
    }
    wrongSize_.active = false;
    if (state_.firstRender) firstRenderToShow_ = true;
    {
        std::lock_guard l(mutex_);
        last_ = state_.stream;
        lastParams_ = params.chain;
    }
    // A frame the chain did not keep (frozen), and the one it kept before, go back.
    if (!samePixels(taken.frame, state_.stream)) recycle(std::move(taken.frame));
    taken.frame.release();
    if (!samePixels(previous, state_.stream)) recycle(std::move(previous));
    previous.release();

    Rendered out;
    out.frame = state_.stream;
    out.firstRender = firstRenderToShow_;
    out.rotateBackup = state_.rotateBackup;
    out.previewBackup = state_.previewBackup;
    out.clipWBackup = state_.clipWBackup;
    out.clipHBackup = state_.clipHBackup;
    out.still = taken.still;
    out.times = taken.times;
    const bool shown = outcome == RenderChain::Outcome::Rendered;
    if (shown) {
        out.fullSize = result.rotateMove;
        out.combined = result.combinePIP;
        out.geometry = result.geometry;
        out.shown = imageOfPicture(result.disp, !taken.still);
    }
    if (isClosed()) return;
    if (hooks.rendered) hooks.rendered(out);
    if (!shown) return;
    // Each rendered frame reaches a recording once, with its own picture and times.
    if (params.chain.fullSize && tap && tap->source() == RecordingTap::Source::FullSize && !isClosed())
        tap->take(out.combined, out.times, true,
                  !params.chain.freeze && samePixels(out.combined, out.frame) ? std::move(recorded) : nullptr);
    recorded.reset();
    if (!display(hooks, taken, out)) return;
    firstRenderToShow_ = false;
    displayed(tap, out);
}

void CameraRoad::displayed(RecordingTap* tap, const Rendered& out) {
    ++renderCount_;
    // The combined picture is described after each display of the pane that paces it.
    if (tap && tap->source() == RecordingTap::Source::Composition && !isClosed()) tap->take(cv::Mat(), out.times, false);
}

bool CameraRoad::display(const Hooks& hooks, const Slot& taken, const Rendered& out) {
    if (!hooks.display) return taken.generation == generation_.load() && !gate_.isClosed();
    bool shown = false;
    gate_.runAndWait([&] {
        // Checked on the main thread, where a drop is made: nothing taken in before it shows.
        if (taken.generation != generation_.load()) return;
        hooks.display(out);
        shown = true;
    });
    return shown;
}

void CameraRoad::recordOnly(const Hooks& hooks, RecordingTap* tap, Slot taken) {
    Params params;
    if (tap && !isClosed() && hooks.params && hooks.params(taken.size(), params) && params.chain.fullSize &&
        RenderChain::acceptsSize(taken.size(), params.chain)) {
        // Nothing changes the decoder's picture for the movie: it goes as it is, unconverted.
        if (taken.decoded && !params.chain.freeze && RenderChain::recordsFrameAsItIs(params.chain) &&
            tap->takesDecoded(*taken.decoded)) {
            tap->take(cv::Mat(), taken.times, true, std::move(taken.decoded));
            return;
        }
        convertTaken(taken, nullptr);
        // A frozen view records the frame it keeps, with each new frame's times.
        const cv::Mat& source = params.chain.freeze ? state_.stream : taken.frame;
        const cv::Mat picture = RenderChain::recordingPicture(source, params.chain, &state_.fullSize);
        if (!picture.empty()) tap->take(picture, taken.times);
    }
    recycle(std::move(taken.frame));
}

void CameraRoad::renderOwnChain(const Hooks& hooks, RecordingTap* tap, Slot taken) {
    Rendered out;
    out.frame = taken.frame;
    out.times = taken.times;
    const bool made = hooks.chain(taken.frame, out) && !isClosed();
    out.frame.release();
    recycle(std::move(taken.frame));
    if (!made) return;
    if (hooks.rendered) hooks.rendered(out);
    if (!display(hooks, taken, out)) return;
    displayed(tap, out);
}

bool CameraRoad::runOnMain(const std::function<void()>& fn) { return gate_.runAndWait(fn); }

cv::Mat CameraRoad::lastFrame() const {
    std::lock_guard change(keptChange_);
    std::lock_guard l(mutex_);
    return last_.clone();
}

cv::Mat CameraRoad::fullSizePicture() const {
    cv::Mat frame;
    RenderChain::Params p;
    {
        std::lock_guard change(keptChange_);
        std::lock_guard l(mutex_);
        frame = last_;
        p = lastParams_;
    }
    if (frame.empty()) return {};
    cv::Mat picture = RenderChain::fullSizePicture(frame, p.zoom, p.rotateIndex);
    // Unchanged by zoom and turn, it is the road's own frame: the caller gets a copy.
    return samePixels(picture, frame) ? picture.clone() : picture;
}

void CameraRoad::forgetPicture() {
    std::lock_guard render(renderMutex_);
    state_ = RenderChain::State{};
    firstRenderToShow_ = false;
    std::lock_guard l(mutex_);
    last_.release();
}

void CameraRoad::dropPicturesTakenSoFar() { ++generation_; }

bool CameraRoad::slotIsEmpty() const {
    std::lock_guard l(mutex_);
    return !slot_.holds();
}

void CameraRoad::close() {
    gate_.close();
    {
        std::lock_guard l(mutex_);
        if (closed_) return;
        closed_ = true;
        slot_ = {};
        backlog_.clear();
    }
    // Queued tasks find the road closed; a running one is let go by the gate.
    queue_->sync([] {});
    {
        std::lock_guard render(renderMutex_);
        state_ = RenderChain::State{};  // the kept frame goes back to its source's pool
        converter_.reset();
    }
    std::lock_guard l(mutex_);
    last_.release();
    pool_.clear();
}

bool CameraRoad::isClosed() const {
    std::lock_guard l(mutex_);
    return closed_;
}
