// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A block of a network camera's decoded sound (48 kHz, two channels,
// signed 16-bit, interleaved) as an audio sample a recording takes.

#include <cstdint>

#include "av/VideoStream.h"

// The block copied (the decoder's buffer lives only during its call) as
// size / 4 sample frames, stamped at `seconds` on a 30000 time scale; null
// for an empty block (logged).
SampleBufferPtr netAudioSample(const uint8_t* data, int32_t size, double seconds);
