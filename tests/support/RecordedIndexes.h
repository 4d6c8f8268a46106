// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which pictures of a camera whose pictures carry their index
// (SimCameraRtspOptions::indexCode) a movie holds, read back picture by picture.

#include <QString>

#include <optional>

#include <opencv2/core.hpp>

#include "fixtures/FrameTimeCode.h"
#include "fixtures/IndexCount.h"
#include "support/MediaProbe.h"

struct RecordedIndexes : IndexCount {
    bool read = false;  // ffmpeg decoded the movie
};

// The movie's pictures scaled to `size` (the code's blocks stay readable down
// to a third of 1920 wide) and their codes read at the place found in the
// first; with `part`, in that part of each picture only (a pane of a split
// screen's combined picture).
inline RecordedIndexes recordedIndexes(const QString& movie, cv::Size size, cv::Rect part = {}) {
    RecordedIndexes r;
    std::optional<FrameTimeCode::Place> place;
    r.read = forEachMovieFrame(movie, size, [&](const cv::Mat& whole) {
        const cv::Mat bgra = part.empty() ? whole : whole(part & cv::Rect(0, 0, whole.cols, whole.rows));
        const FrameTimeCode::GrabbedPicture picture{bgra.data, int(bgra.step), bgra.cols, bgra.rows};
        if (!place) place = FrameTimeCode::locate(picture);
        const std::optional<uint32_t> index = place ? FrameTimeCode::read(picture, *place) : std::nullopt;
        if (index)
            r.indexes.push_back(*index);
        else
            ++r.unreadable;
    });
    return r;
}
