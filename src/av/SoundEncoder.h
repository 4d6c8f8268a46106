// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The movie writer's sound stage: interleaved s16 blocks of any rate placed
// on the movie's time line (a gap filled with silence, an overlap left out),
// resampled to the output's rate and channels, gathered into AAC frames and
// encoded; packets go to the movie file. The sound goes no further than the
// pictures do, when there are pictures.
//
// Writer's thread only.

#include <QString>

#include <cstdint>
#include <optional>

#include "av/AssetWriter.h"  // AudioOutputSettings
#include "av/MediaTime.h"
#include "av/VideoStream.h"  // SampleBuffer

struct AVAudioFifo;
struct AVCodecContext;
struct SwrContext;
class MovieFile;

class SoundEncoder {
public:
    explicit SoundEncoder(const AudioOutputSettings& settings);
    ~SoundEncoder();
    SoundEncoder(const SoundEncoder&) = delete;
    SoundEncoder& operator=(const SoundEncoder&) = delete;

    bool open(MovieFile& file, QString* why);
    // A block whose time counts from `sessionStart`; `picturesUpTo` is the
    // newest picture's time (VideoEncoder::kTimeScale) the sound may reach,
    // none when the movie has no pictures.
    bool encode(const SampleBuffer& block, MediaTime sessionStart, std::optional<int64_t> picturesUpTo, QString* why);
    // Ends the sound at `picturesEnd` (none: with what it has) and the stream.
    bool flush(std::optional<int64_t> picturesEnd, QString* why);
    void release();

private:
    int delay() const;
    int64_t positionAt(int64_t videoTime) const;
    bool encodeFifo(bool all, std::optional<int64_t> limitTime, QString* why);
    bool drain(QString* why);

    const AudioOutputSettings settings_;
    MovieFile* file_ = nullptr;
    int stream_ = -1;
    AVCodecContext* enc_ = nullptr;
    SwrContext* swr_ = nullptr;
    int swrRate_ = 0, swrChannels_ = 0;
    AVAudioFifo* fifo_ = nullptr;
    int64_t queued_ = 0;   // output samples put into the fifo since the start
    int64_t encoded_ = 0;  // output samples handed to the encoder
};
