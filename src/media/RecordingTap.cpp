// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/RecordingTap.h"

#include <opencv2/imgproc.hpp>

#include "media/MovieRecorder.h"
#include "media/RenderChain.h"
#include "platform/SysLog.h"

namespace {

// Turns a source's pictures into video samples whose times keep rising within one recording.
// take() settles what to draw, works out the picture's place from a copy of the stored clock, has
// the recorder supply a buffer or wraps the decoder's picture, appends the sample, and then stores
// the clock. The mutex guards the composition and the clock but is not held while drawing or
// appending, so this relies on take() being called by one thread at a time.
constexpr int64_t kMicro = 1000000;
// The step after the last picture when no two came yet: a picture of 30 per second.
constexpr int64_t kDefaultStepUs = kMicro / 30;

// Wide enough for a host clock in nanoseconds.
int64_t microseconds(const MediaTime& t) { return int64_t(__int128(t.value) * kMicro / t.timescale); }

// The whiteboard's crop: a view of odd size is recorded without its last row or column.
void drawCapture(const cv::Mat& picture, cv::Mat& buffer) {
    const int dw = picture.cols - buffer.cols, dh = picture.rows - buffer.rows;
    // A 1281x721 picture is cropped to a 1280x720 buffer, keeping its pixels sharp; one of
    // 1282x720 is scaled.
    if (dw >= 0 && dw <= 1 && dh >= 0 && dh <= 1)
        picture(cv::Rect(0, 0, buffer.cols, buffer.rows)).copyTo(buffer);
    else
        cv::resize(picture, buffer, buffer.size(), 0, 0, cv::INTER_AREA);
}

}  // namespace

RecordingTap::RecordingTap(MovieRecorder& recorder, Source source) : recorder_(recorder), source_(source) {}

bool RecordingTap::wantsPictures() const { return recorder_.isRecording(); }

void RecordingTap::setCompositionInputs(SplitCompositor::Inputs inputs) {
    std::lock_guard l(mutex_);
    inputs_ = std::move(inputs);
}

std::shared_ptr<const SplitCompositor::Picture> RecordingTap::composition(cv::Size canvas) const {
    {
        std::lock_guard l(mutex_);
        if (composition_) return composition_;
    }
    auto none = std::make_shared<SplitCompositor::Picture>();
    none->canvas = canvas;
    return none;
}

// `composed` is read for a Composition source alone, where take() has set it; the other sources
// pass null.
void RecordingTap::draw(const cv::Mat& picture, const SplitCompositor::Picture* composed, cv::Mat& buffer) const {
    switch (source_) {
    case Source::FullSize: RenderChain::renderFittedIntoBuffer(picture, buffer); break;
    case Source::Composition: SplitCompositor::compose(*composed, buffer); break;
    case Source::Capture: drawCapture(picture, buffer); break;
    }
}

// Works on a copy and leaves storing it to the caller. With the last picture at 10.000000 s, a
// step of 33333 us and a source starting again at 0, the shift becomes 10033333 us and the picture
// lands at 10.033333 s. The next one, at 0.04 s, lands at 10.073333 s and sets the step to 40000.
RecordingTap::Clock RecordingTap::followOn(const Clock& clock, MediaTime t) {
    Clock next = clock;
    if (!t.isValid()) return next;
    const int64_t us = microseconds(t) + clock.shiftUs;
    if (clock.last.isValid()) {
        const int64_t lastUs = microseconds(clock.last);
        if (us <= lastUs) {
            // The source's clock started again: this picture follows the last one.
            next.shiftUs += lastUs + (clock.stepUs > 0 ? clock.stepUs : kDefaultStepUs) - us;
            next.restarted = true;
        } else {
            next.stepUs = us - lastUs;
        }
    }
    next.last = shifted(t, next.shiftUs);
    return next;
}

MediaTime RecordingTap::shifted(MediaTime t, int64_t shiftUs) {
    // Keeps the time's own scale and truncates; the product is taken in 128 bits so a large shift
    // and a fine scale do not overflow.
    if (t.isValid() && shiftUs != 0) t.value += int64_t(__int128(shiftUs) * t.timescale / kMicro);
    return t;
}

bool RecordingTap::takesDecoded(const DecodedPicture& picture) const {
    return source_ == Source::FullSize && recorder_.takesDecoded(picture);
}

bool RecordingTap::take(const cv::Mat& picture, const PictureTimes& times, bool logDrop,
                        std::shared_ptr<const DecodedPicture> decoded) {
    const bool asDecoded = decoded && takesDecoded(*decoded);
    std::shared_ptr<const SplitCompositor::Picture> composed;
    if (source_ == Source::Composition) {
        std::optional<SplitCompositor::Inputs> inputs;
        {
            std::lock_guard l(mutex_);
            inputs = inputs_;
        }
        if (!inputs) return false;
        composed = std::make_shared<const SplitCompositor::Picture>(SplitCompositor::describe(*inputs));
        std::lock_guard l(mutex_);
        // Published before the recording check below, so composition() has the newest description
        // even when nothing records.
        composition_ = composed;
    } else if (picture.empty() && !asDecoded) {
        return false;
    }
    if (!recorder_.isRecording()) return false;
    Clock clock;
    MediaTime lastBefore;
    {
        std::lock_guard l(mutex_);
        // Each recording measures the source's clock afresh.
        const QString take = recorder_.tempPath();
        // A changed temporary path marks a new recording, whose pictures must not inherit the last
        // one's shift.
        if (take != take_) {
            take_ = take;
            clock_ = {};
        }
        clock = followOn(clock_, times.presentation);
        lastBefore = clock_.last;
    }
    PictureTimes placed = times;
    // For an invalid time clock.last is still the previous picture's, so the time is left invalid.
    if (times.presentation.isValid()) placed.presentation = clock.last;
    // The same shift as the presentation time, which keeps the distance between the two.
    placed.decode = times.decode == times.presentation ? placed.presentation : shifted(times.decode, clock.shiftUs);
    const SampleBufferPtr sample =
        asDecoded ? makeDecodedVideoSample(std::move(decoded), placed.presentation, placed.decode, placed.duration)
                  : recorder_.videoFrame([&](cv::Mat& buffer) { draw(picture, composed.get(), buffer); },
                                         placed.presentation, placed.decode, placed.duration, logDrop);
    if (!sample) return false;
    recorder_.appendVideoSampleBuffer(sample);
    // Only a picture handed in moves the clock on: one left out leaves no mark on the movie.
    if (clock.restarted)
        SysLogf("<* Recording: the camera's times started again, the movie goes on after %.3f s *>",
                lastBefore.seconds());
    std::lock_guard l(mutex_);
    // followOn() copies the whole clock, so a flag left set would log a restart for the next
    // picture too.
    clock.restarted = false;
    clock_ = clock;
    return true;
}

void RecordingTap::noteLeftOut(int64_t count) { recorder_.notePicturesLeftOut(count); }
