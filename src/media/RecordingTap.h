// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way a picture reaches a recording, in every mode: a recorder and
// its picture source. A source hands in each picture in the same way, with
// take(): the picture for the movie and the times of the camera frame it was
// made from; the tap draws it into a frame buffer of the recorder and appends
// it. The sources:
//
//   FullSize     a road's full-size picture, fitted into the movie's size
//                (the live view's road hands it in after its render)
//   Composition  the split compositor's draw: the road of the pane that paces
//                the picture hands in its frame, the tap describes the
//                combined picture from the inputs the display read on the
//                main thread, and lays it out only when something records
//   Capture      the whiteboard's crop of the screen, cut by a row or column
//                of odd size, else scaled (the whiteboard's delivery hands in
//                the newest crop with each captured frame's times)
//
// A FullSize source whose picture is a decoder's picture as it is (nothing
// drawn over it, turned or zoomed) hands that in too: where the recording
// takes it (MovieRecorder::takesDecoded) it goes to the encoder without a
// frame buffer or a conversion, and the BGRA picture is not used.
//
// The movie's times keep rising across a source whose clock starts again (a
// network stream opened anew while recording): a picture at or before the
// last one, and every one after it, is moved to follow the last one by one
// picture's time. Sound keeps its own times.
//
// Threads: take() on the feeding source's thread (one at a time: a road's
// render queue, the whiteboard's video queue); setCompositionInputs() on the
// main thread; the rest anywhere.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <QString>

#include <opencv2/core.hpp>

#include "av/MediaTime.h"
#include "media/SplitCompositor.h"

class DecodedPicture;
class MovieRecorder;

// The camera's times of a frame (invalid when the source gives none).
struct PictureTimes {
    MediaTime presentation, decode, duration;
};

class RecordingTap {
public:
    enum class Source { FullSize, Composition, Capture };

    // The recorder outlives the tap and the roads that feed it.
    RecordingTap(MovieRecorder& recorder, Source source);
    RecordingTap(const RecordingTap&) = delete;
    RecordingTap& operator=(const RecordingTap&) = delete;

    MovieRecorder& recorder() const { return recorder_; }
    Source source() const { return source_; }
    // A recording runs and takes pictures.
    bool wantsPictures() const;

    // One picture for the movie: false when none was handed to the recorder
    // (nothing records, no free frame buffer, nothing to draw). A Composition
    // tap takes the described picture and ignores `picture` (it describes the
    // combined picture first, recording or not, see composition()). With
    // `logDrop` a picture without a free frame buffer is logged. `decoded`,
    // when given, is the decoder's picture that `picture` shows unchanged:
    // handed in as it is when takesDecoded(), else `picture` is drawn (an
    // empty one then hands in nothing).
    bool take(const cv::Mat& picture, const PictureTimes& times, bool logDrop = true,
              std::shared_ptr<const DecodedPicture> decoded = nullptr);
    // Whether a FullSize tap's recording takes this decoded picture as it is
    // (no BGRA picture of it is needed).
    bool takesDecoded(const DecodedPicture& picture) const;
    // Pictures the source had for the recording but could not hand in: counted as left out.
    void noteLeftOut(int64_t count);

    // ---- Composition
    // What the next picture is described from (on the main thread).
    void setCompositionInputs(SplitCompositor::Inputs inputs);
    // The combined picture as described last; a black one of `canvas` before the first.
    std::shared_ptr<const SplitCompositor::Picture> composition(cv::Size canvas) const;

private:
    // The source's clock as the movie sees it: the last time handed in, the
    // step between the last two, and what is added to the source's times.
    struct Clock {
        MediaTime last;
        int64_t stepUs = 0, shiftUs = 0;
        bool restarted = false;  // this picture started the shift anew
    };
    void draw(const cv::Mat& picture, const SplitCompositor::Picture* composed, cv::Mat& buffer) const;
    // The clock after a picture of the source's time `t`; its `last` is the picture's time in the movie.
    static Clock followOn(const Clock& clock, MediaTime t);
    static MediaTime shifted(MediaTime t, int64_t shiftUs);

    MovieRecorder& recorder_;
    const Source source_;
    mutable std::mutex mutex_;
    std::optional<SplitCompositor::Inputs> inputs_;               // under mutex_
    std::shared_ptr<const SplitCompositor::Picture> composition_;  // under mutex_
    QString take_;  // under mutex_: the recording measured (its temporary movie)
    Clock clock_;   // under mutex_: of the pictures handed in to it
};
