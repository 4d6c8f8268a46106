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

// When the writer could not be set up: an alert with the reason.
// After a recording that wrote pictures: the output list refreshed when the
// movie reached the output folder; an alert when the writer failed mid-way
// (saying where the partial movie is) or when the movie had to stay in Temp.
void reportRecordingOutcome(const MovieRecorder::Outcome& outcome, QWidget* parent,
                            const std::function<void()>& refreshOutputs);
