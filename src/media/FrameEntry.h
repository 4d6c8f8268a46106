// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a camera or network frame enters a picture road, for every mode: the
// road copies it at once (so the source's buffer is released and capture
// never waits for rendering) and stores the copy in its one-frame slot; a
// copy that cannot be made drops the frame with one log line.

#include <opencv2/core.hpp>

#include "media/CameraRoad.h"
#include "av/VideoStream.h"

struct NetVideoFrame;

// false when there is no road or the copy failed (the frame is dropped).
bool enterFrame(CameraRoad* road, const cv::Mat& frame, const CameraRoad::Times& times = {});
// A capture output's sample, with its times.
bool enterSampleBuffer(CameraRoad* road, const SampleBufferPtr& sample);
// A decoded network picture, with its times (a decoder's unconverted picture
// waits in the slot as it is).
bool enterNetFrame(CameraRoad* road, const NetVideoFrame& frame);
