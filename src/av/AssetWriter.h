// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Movie files: H.264 video (libx264) and AAC sound (FFmpeg's encoder) in a
// QuickTime movie or an MPEG-4 file. Frames come in as BGRA or decoded
// sample buffers and sound as interleaved signed 16-bit blocks, each with its
// presentation time; the movie's time line starts at the session's start time
// (the first picture), and anything earlier is left out.
//
// The file is fragmented (a fragment per key frame and at least one a
// second), so what is on disk is a playable movie at every moment: a writer
// that dies or a process that is killed leaves every complete fragment
// readable, and loses about the last two seconds. While a writer lives its
// file carries an exclusive lock (flock), so other processes can tell a
// movie being written from one left by a crash.
//
// Encoding runs on the writer's own thread behind a short queue per input.
// A real-time input that is not ready drops what it is handed instead of
// blocking its caller; an input that is not real-time waits for room.
//
// Behind this face the work is in stages: VideoEncoder (conversion, and
// H.264 at a preset by the picture's size and rate, faster while the writer
// is behind), SoundEncoder (placement, resampling and AAC) and MovieFile (the
// muxer, the disk syncs and the lock).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "av/MediaTime.h"
#include "av/VideoStream.h"  // SampleBuffer

enum class AssetFileType { QuickTimeMovie, MPEG4 };

// The matrix a stream's 4:2:0 pictures are in. BGRA pictures are converted
// into it; decoded pictures go into the movie as they are, so a recording of
// them names the matrix they are shown with: the live view shows a decoder's
// pictures through libswscale's default, BT.601.
enum class YCbCrMatrix { BT709, BT601 };

struct VideoOutputSettings {
    int width = 0, height = 0;    // an odd size is padded by one black row or column
    int64_t averageBitRate = 0;   // bits per second
    int maxKeyFrameInterval = 30;  // frames
    int pixelAspectHorizontalSpacing = 1, pixelAspectVerticalSpacing = 1;
    double expectedFrameRate = 30;  // the nominal rate written into the stream
    int encoderThreads = 0;         // 0: 1.5 per core it may run on, at most four (a short encoder delay)
    YCbCrMatrix matrix = YCbCrMatrix::BT709;
};

struct AudioOutputSettings {
    int sampleRate = 44100;  // 22050, 44100 or 48000 among others
    int channels = 2;
    int bitRatePerChannel = 64000;
};

class AssetWriter;

class AssetWriterInput {
public:
    MediaType mediaType() const { return type_; }
    void setExpectsMediaDataInRealTime(bool realTime);
    bool expectsMediaDataInRealTime() const;
    // The writer is writing and this input's queue has room.
    bool isReadyForMoreMediaData() const;
    // A video frame (a BGRA image, or a decoded picture that goes to the
    // encoder without a conversion when it is 4:2:0 of the output size) or an
    // audio block (interleaved s16 with its rate and channels). Before the
    // writer is writing, after its finish was asked for, or once it has
    // failed: false. A real-time input that is not
    // ready drops the sample (and counts it); one that is not real-time waits
    // until there is room.
    bool appendSampleBuffer(const SampleBufferPtr& sample);
    // Whether a video input takes this decoded picture without a conversion
    // (limited-range 4:2:0 of the output size).
    bool takesDecodedAsItIs(const DecodedPicture& picture) const;
    int64_t droppedSampleCount() const;

private:
    friend class AssetWriter;
    struct Shared;
    AssetWriterInput(std::shared_ptr<Shared> shared, MediaType type) : shared_(std::move(shared)), type_(type) {}
    std::shared_ptr<Shared> shared_;
    MediaType type_;
};

class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };
    using Completion = std::function<void(Status status, const QString& error)>;

    // A writer for a new file: it fails when the path exists or cannot be
    // created (nullptr, with the reason in *error).
    static std::shared_ptr<AssetWriter> make(const QString& path, AssetFileType type, QString* error = nullptr);
    ~AssetWriter();

    bool canApplyVideoSettings(const VideoOutputSettings& settings) const;
    bool canApplyAudioSettings(const AudioOutputSettings& settings) const;
    // Before startWriting; one input of each kind. nullptr when refused.
    std::shared_ptr<AssetWriterInput> addVideoInput(const VideoOutputSettings& settings);
    std::shared_ptr<AssetWriterInput> addAudioInput(const AudioOutputSettings& settings);

    // Opens the encoders and writes the file's header; false (status
    // Failed) when that cannot be done.
    bool startWriting();
    // The source time that becomes time 0 of the movie.
    void startSessionAtSourceTime(MediaTime time);

    Status status() const;
    QString error() const;
    QString path() const;

    // Ends the file after everything queued so far. `completion` runs once,
    // on the writer's thread (on the caller's when the writer never started),
    // with Completed, or Failed and the reason.
    void finishWriting(Completion completion);
    // Stops at once; the file keeps what was written.
    void cancelWriting();

    // Whether a writer of any process is writing the movie at `path` now.
    static bool isBeingWritten(const QString& path);
    // Whether a movie file holds any picture or sound a player can read.
    static bool holdsMediaData(const QString& path);

    // Tests: while held, every writer stops before its next queued picture or
    // sound block, as one does that a busy machine leaves behind, and a
    // writer's start waits, as a slow set-up does.
    static void holdWritersForTesting(bool held);

private:
    AssetWriter() = default;
    std::shared_ptr<AssetWriterInput::Shared> shared_;
};
