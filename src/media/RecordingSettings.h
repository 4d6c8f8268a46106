// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every mode's recording takes from the user's settings, and how every
// mode tells the user where a finished movie went.

#include <functional>

#include "media/MovieRecorder.h"

class QWidget;

// The output and temporary folders, naming, container and quality as the user
// set them, for a movie of `width` x `height`; video and sound on.
MovieRecorder::Settings userRecordingSettings(int width, int height);
// The stop-motion export's: its own naming, container and quality settings,
// not in real time, without sound, at `frameRate` pictures a second.
MovieRecorder::Settings userStopMotionSettings(int width, int height, double frameRate);

// When the writer could not be set up: an alert with the reason.
// After a recording that wrote pictures: the output list refreshed when the
// movie reached the output folder; an alert when the writer failed mid-way
// (saying where the partial movie is) or when the movie had to stay in Temp;
// else, when the saved movie lacks more than a few percent of its pictures,
// an alert with how many.
void reportRecordingOutcome(const MovieRecorder::Outcome& outcome, QWidget* parent,
                            const std::function<void()>& refreshOutputs);

// The recorder's `finishing` event for a mode's view: when a movie's final
// write takes longer than about a second, a notice over `view` says the movie
// is being finished and how far; it goes when the write is done. Safe from
// any thread; nothing is shown once the view is gone.
std::function<void(double done)> movieFinishingNotice(QWidget* view);
