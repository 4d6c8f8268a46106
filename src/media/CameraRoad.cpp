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

// A decoded picture's BGRA rows as the render chain reads them.
class BandRows : public Resample::Rows {
public:
    explicit BandRows(BGRABands& bands) : bands_(bands) {}
    cv::Size size() const override { return bands_.size(); }
    const uint8_t* rows(int y, int count) override { return bands_.rows(y, count); }
    size_t step() const override { return bands_.step(); }

private:
    BGRABands& bands_;
};

// What a render tells the hooks besides its pictures: the applied backups and the frame's own.
CameraRoad::Rendered renderedOf(const RenderChain::State& state, bool firstRender, bool still,
                                const CameraRoad::Times& times) {
    CameraRoad::Rendered out;
    out.firstRender = firstRender;
    out.rotateBackup = state.rotateBackup;
    out.previewBackup = state.previewBackup;
    out.clipWBackup = state.clipWBackup;
    out.clipHBackup = state.clipHBackup;
    out.still = still;
    out.times = times;
    return out;
}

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
        if (!slot.still) {
            ++arrivedCount_;
            const MediaTime& at = slot.times.presentation;
            rate_.note(at.isValid() ? at.seconds() : hostTimeNow().seconds());
        }
        replaced = std::move(slot_);
        slot.generation = generation_.load();
        slot_ = std::move(slot);
        queue_->async([this] { renderNow(); });
    }
    recycle(std::move(replaced.frame));
    // A camera frame the recording never got.
    if (missed) missed->noteLeftOut(1);
}

double CameraRoad::pictureRate() const {
    std::lock_guard l(mutex_);
    return rate_.perSecond();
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
            keptDecoded_.reset();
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
        if (renderFromBands(hooks, tap, taken, params)) return;
        convertTaken(taken, params.chain.freeze ? nullptr : &params.chain);
        if (taken.frame.empty()) return;
    }
    // A view frozen on a picture kept decoded shows it converted from now on.
    if (params.chain.freeze) convertKept();

    state_.firstRender = false;
    // The frame becomes the kept one as its render starts, and the one kept
    // before goes back to its pool now: the road never holds three pictures.
    if (!params.chain.freeze && RenderChain::acceptsFrame(taken.frame, params.chain)) {
        cv::Mat previous = std::exchange(state_.stream, taken.frame);
        {
            std::lock_guard l(mutex_);
            last_ = state_.stream;
            keptDecoded_.reset();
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

    Rendered out = renderedOf(state_, firstRenderToShow_, taken.still, taken.times);
    out.frame = state_.stream;
    out.frameSize = out.frame.size();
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

bool CameraRoad::renderFromBands(const Hooks& hooks, RecordingTap* tap, const Slot& taken, const Params& params) {
    const RenderChain::Params& p = params.chain;
    // A recording, and an owner that reads the frame, want the whole picture.
    if (p.fullSize || hooks.rendered) return false;
    std::shared_ptr<const DecodedPicture> source = taken.decoded;
    if (p.freeze) {
        std::lock_guard l(mutex_);
        if (!keptDecoded_) return false;  // frozen on a converted frame, or on none
        source = keptDecoded_;
    }
    if (!source || !BGRABands::takes(*source)) return false;
    const cv::Size size = source->size();
    const Size turned = RenderChain::rotatedSize(p.rotateIndex, size.width, size.height);
    const RenderChain::DisplayGeometry geometry = RenderChain::displayGeometryFor(p, int(turned.width), int(turned.height));
    const cv::Size shown(geometry.bitmapW, geometry.bitmapH);
    if (!RenderChain::displayReadsRows(size, p.zoom, p.rotateIndex, shown)) return false;

    state_.firstRender = false;
    RenderChain::noteFirstRenderChecks(p, state_);
    // The new picture is kept as it came; a converted frame kept before goes back to its pool.
    cv::Mat previous = std::exchange(state_.stream, cv::Mat());
    {
        std::lock_guard l(mutex_);
        last_.release();
        if (!p.freeze) keptDecoded_ = source;
        lastParams_ = p;
    }
    recycle(std::move(previous));
    bands_.start(source);
    BandRows rows(bands_);
    const cv::Mat disp = RenderChain::displayPicture(rows, p.zoom, state_.rotateBackup, shown, state_.buffers);
    bands_.start(nullptr);
    wrongSize_.active = false;
    if (state_.firstRender) firstRenderToShow_ = true;

    Rendered out = renderedOf(state_, firstRenderToShow_, taken.still, taken.times);
    out.frameSize = size;
    out.geometry = geometry;
    out.shown = imageOfPicture(disp, true);
    if (isClosed()) return true;
    if (!display(hooks, taken, out)) return true;
    firstRenderToShow_ = false;
    displayed(tap, out);
    return true;
}

void CameraRoad::convertKept() {
    std::shared_ptr<const DecodedPicture> kept;
    {
        std::lock_guard l(mutex_);
        kept = keptDecoded_;
    }
    if (!kept) return;
    std::lock_guard change(keptChange_);
    cv::Mat frame = converter_.convert(*kept, &pool_);
    if (frame.empty()) return;
    recycle(std::move(state_.stream));
    state_.stream = frame;
    std::lock_guard l(mutex_);
    last_ = frame;
    keptDecoded_.reset();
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
        if (params.chain.freeze) convertKept();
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
    out.frameSize = taken.frame.size();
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

cv::Mat CameraRoad::keptPicture(RenderChain::Params* params) const {
    std::shared_ptr<const DecodedPicture> decoded;
    {
        std::lock_guard change(keptChange_);
        std::lock_guard l(mutex_);
        if (params) *params = lastParams_;
        if (!last_.empty() || !keptDecoded_) return last_.clone();
        decoded = keptDecoded_;
    }
    // The same bytes the render would have made of it, in a picture of the caller's.
    BGRAConverter converter;
    cv::Mat picture = converter.convert(*decoded, nullptr);
    return picture.isContinuous() ? picture : picture.clone();
}

cv::Mat CameraRoad::lastFrame() const { return keptPicture(nullptr); }

cv::Size CameraRoad::lastFrameSize() const {
    std::lock_guard change(keptChange_);
    std::lock_guard l(mutex_);
    if (!last_.empty() || !keptDecoded_) return last_.size();
    return keptDecoded_->size();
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
    // Kept decoded, it is converted now into a picture of the caller's.
    const bool own = frame.empty();
    if (own) frame = keptPicture(&p);
    if (frame.empty()) return {};
    cv::Mat picture = RenderChain::fullSizePicture(frame, p.zoom, p.rotateIndex);
    // Unchanged by zoom and turn, it is the road's own frame: the caller gets a copy.
    return samePixels(picture, frame) && !own ? picture.clone() : picture;
}

void CameraRoad::forgetPicture() {
    std::lock_guard render(renderMutex_);
    state_ = RenderChain::State{};
    firstRenderToShow_ = false;
    bands_.reset();
    std::lock_guard l(mutex_);
    last_.release();
    keptDecoded_.reset();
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
        bands_.reset();
    }
    std::lock_guard l(mutex_);
    last_.release();
    keptDecoded_.reset();
    pool_.clear();
}

bool CameraRoad::isClosed() const {
    std::lock_guard l(mutex_);
    return closed_;
}
