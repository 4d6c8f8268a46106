// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock that places a network camera's sound in a recording. A
// stream's sound and picture times need not share an origin (each track's
// times start where its first packet came): the first sound block of a recording is placed
// beside the picture that arrived last, the rest follow on the sound's own
// clock. One for every mode; safe from any thread (pictures arrive on a
// decoder queue, sound on another, a recording starts on the main thread).

#include <mutex>
#include <optional>

#include "av/MediaTime.h"

class NetSoundClock {
public:
    NetSoundClock();
    // A decoded picture's time (an invalid time is not taken).
    void pictureArrived(const MediaTime& presentation);
    // The newest picture's time in seconds; NaN before the first.
    double newestPictureTime() const;
    // The recording time of a sound block the camera stamped `soundTime`;
    // none while no picture has come (the block is left out).
    std::optional<double> placeSound(double soundTime);
    // A new recording measures the offset anew at its first sound block.
    void restart();

private:
    mutable std::mutex mutex_;
    double newestPicture_;
    double offset_;
};
