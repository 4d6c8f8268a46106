// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recorder of every mode: a movie of what a view shows, with sound,
// written to a temporary file in the "Temp" folder and moved into the output
// folder when it ends. The modes' pictures come through a recording tap
// (media/RecordingTap.h), which draws each into one of the recorder's frame
// buffers; samples are handed in from their sources' threads and appended in
// order on the recorder's serial queue, outside any lock of its owner.
//
//   start ->  state Recording at once (the writer is set up on the queue);
//             the first picture after it starts the movie's time line
//   append -> dropped (logged) unless Recording; a busy encoder drops, never blocks
//   finish -> state Finishing; the movie is ended on the writer's thread,
//             written again as a regular movie (av/RegularMovie.h) and
//             moved into the output folder without replacing a file; `finished`
//             reports where it went (or where it stayed, and why)
//
// A recording stopped before its first picture leaves no file anywhere.

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "av/AssetWriter.h"
#include "av/MediaTime.h"
#include "av/VideoStream.h"

class SerialQueue;

class MovieRecorder {
public:
    enum State : int64_t { Idle = 0, Prepared = 1, Recording = 2, Finishing = 3 };

    // The system-log texts of the mode; %s takes the media type or the error.
    struct Texts {
        std::string notReady = "<* Recording not ready yer! *>";
        std::string inputNotReady = "<* %s input not ready for more media data, dropping buffer *>";
        std::string inputFail = "<* Input fail with error: %s *>";
        std::string finishError = "<* AssetWriterFinishError: %s *>";
    };

    // One recording's settings, read by the mode when Record is pressed.
    struct Settings {
        QString outputFolder;       // where the movie ends up
        QString tempFolder;         // where it is written meanwhile
        QString prefix;             // the recording prefix setting
        long long namedBy = 0;      // 0 serial, any other value the local time
        long long container = 0;    // 0 ".mov", 1 ".mp4"
        long long quality = 1;      // the video quality setting (bit-rate factor and sound)
        int width = 0, height = 0;  // the output size
        bool withVideo = true, withAudio = true;
        AudioOutputSettings audioForOtherQuality{44100, 2, 128000};  // a quality outside 0..2
        // A camera's recording is in real time: what the writer has no room
        // for is dropped. A movie made of stored pictures (the stop-motion
        // export) is not: each picture waits for a frame buffer and for room.
        bool realTime = true;
        double frameRate = 30;  // the nominal rate written into the movie
        // The matrix of the movie's 4:2:0 pictures. In BT.601, the one the live
        // view shows a decoder's pictures with, a decoded picture of the
        // movie's size goes in as it is (takesDecoded).
        YCbCrMatrix matrix = YCbCrMatrix::BT709;
    };

    // How a recording ended, reported on the writer's thread.
    struct Outcome {
        bool wroteMovie = false;  // the movie had pictures
        QString savedPath;        // in the output folder; empty when it is not there
        QString keptPath;         // a movie that could not be moved stays here
        QString error;            // what went wrong, empty when nothing did
        bool stoppedByFailure = false;  // the writer failed mid-way and ended the recording
        bool endedWithSource = false;   // the camera went away and the recording ended with it
        bool couldNotStart = false;     // the writer could not be set up (`error` says why)
        // Pictures handed in while it recorded, and those of them not in the
        // movie (the machine was too busy to write them all).
        int64_t picturesOffered = 0, picturesLeftOut = 0;
    };

    // Why a recording is finished.
    enum class EndCause { Stop, SourceLost };

    struct Events {
        // After each written picture, on the recorder's queue: whole seconds recorded.
        std::function<void(uint64_t seconds)> durationChanged;
        // While the movie's regular form is written, on the writer's thread:
        // how far it is (0 to 1); 1 once it is done or has failed.
        std::function<void(double done)> finishing;
        // Once per recording that started, after its movie was placed (or not).
        std::function<void(const Outcome&)> finished;
        // When the recorder ends a recording by itself (a failed append); the
        // mode brings its controls back. `finished` follows with where the movie is.
        std::function<void()> stoppedByFailure;
        // When the recording starts or stops leaving out more than a few of
        // its pictures (the machine cannot keep up), on the thread that saw it.
        std::function<void(bool behind)> fallingBehindChanged;
    };

    // `queueLabel` names the serial queue every writer call runs on.
    explicit MovieRecorder(std::string queueLabel);
    MovieRecorder(std::string queueLabel, Texts texts);
    // Finishes a running recording and waits (bounded) for its movie.
    ~MovieRecorder();
    MovieRecorder(const MovieRecorder&) = delete;
    MovieRecorder& operator=(const MovieRecorder&) = delete;

    void setEvents(Events events);
    SerialQueue* queue() const { return queue_.get(); }

    // Makes the movie's file: true and Recording, or false with a reason the
    // user can read and nothing recording. The encoders are set up on the
    // queue, ahead of the samples handed in meanwhile; when that fails the
    // recording ends by itself (`stoppedByFailure`, then `finished` with
    // `couldNotStart` and the reason).
    bool start(const Settings& settings, QString* reason = nullptr);
    // The capture outputs were rebuilt: samples are refused (as when idle).
    void setPrepared();
    State state() const;
    bool isRecording() const { return state() == Recording; }

    // A buffer of the output size for the next picture, not used by a
    // picture still waiting to be written; empty when there is none (the
    // picture is then dropped) or nothing records. A recording that is not in
    // real time waits for one instead (never call it on the queue then).
    cv::Mat frameBuffer();
    cv::Size frameSize() const;
    // The movie's next picture: `draw` paints a free frame buffer, which is
    // wrapped with the given times. Null when frameBuffer() gives none; with
    // `logDrop` the dropped picture is logged as a busy video input.
    SampleBufferPtr videoFrame(const std::function<void(cv::Mat& buffer)>& draw, MediaTime pts, MediaTime dts,
                               MediaTime duration, bool logDrop = true);

    // Whether the recording takes this decoder's picture as it is, with no
    // frame buffer and no conversion: one of the movie's size, in a stream of
    // the matrix it is shown with. Append it with makeDecodedVideoSample.
    bool takesDecoded(const DecodedPicture& picture) const;

    // Pictures the source had for the recording but could not hand in (a
    // newer one took their place before the recording got them): counted with the left out.
    void notePicturesLeftOut(int64_t count);

    void appendVideoSampleBuffer(const SampleBufferPtr& sample);
    void appendAudioSampleBuffer(const SampleBufferPtr& sample);
    void appendSampleBufferOfMediaType(const SampleBufferPtr& sample, MediaType type);

    // Any thread; does nothing unless Recording.
    void finishRecording(EndCause cause = EndCause::Stop);
    // Waits until the last recording's movie has been placed; false when
    // nothing moved on for `timeout` (a long final write that goes on is waited for).
    bool waitUntilFinished(std::chrono::milliseconds timeout);

    // The current or last recording.
    QString outputPath() const;  // the name chosen at the start
    QString tempPath() const;
    MediaTime startTime() const;    // of the first written picture
    MediaTime currentTime() const;  // of the latest written picture
    uint64_t durationSeconds() const;

    // True when `leftOut` of `offered` pictures is more than a few percent.
    static bool leavesOutMany(int64_t leftOut, int64_t offered);
    // "%02d:%02d:%02d"; hours take as many digits as they need.
    static QString durationText(uint64_t seconds);
    // Quality 0 gives 4, 1 gives 6, 2 gives 8, any other value 6.
    static int videoQualityFactor(long long quality);
    // factor x trunc(width x height), truncated.
    static int64_t averageBitRate(double width, double height, int factor);
    // The H.264 input of a recording: that size, the quality's average bit
    // rate, a key frame at least every 30 pictures, square pixels.
    static VideoOutputSettings videoSettings(int width, int height, long long quality);
    // AAC by quality: 0 22050 Hz, 64000/channel; 1 44100 Hz, 64000; 2 48000 Hz, 128000; else `other`.
    static AudioOutputSettings audioSettings(long long quality, const AudioOutputSettings& other);

private:
    struct Take;
    struct Core;
    std::unique_ptr<SerialQueue> queue_;
    std::shared_ptr<Core> core_;  // shared with the queue's tasks and the writer's completion
};
