#pragma once
// Which pictures of a camera whose pictures carry their index
// (SimCameraRtspOptions::indexCode) a movie holds, read back picture by picture.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "fixtures/FrameTimeCode.h"
#include "support/MediaProbe.h"

struct RecordedIndexes {
    bool read = false;              // ffmpeg decoded the movie
    std::vector<uint32_t> indexes;  // in the movie's order; pictures without a readable code left out
    int unreadable = 0;

    // Pictures that show the index of the picture before them again.
    int repeated() const {
        int n = 0;
        for (size_t i = 1; i < indexes.size(); ++i) n += indexes[i] == indexes[i - 1];
        return n;
    }
    // Camera pictures between the first and the last recorded that the movie lacks.
    int skipped() const {
        int n = 0;
        for (size_t i = 1; i < indexes.size(); ++i)
            if (indexes[i] > indexes[i - 1]) n += int(indexes[i] - indexes[i - 1] - 1);
        return n;
    }
    // Pictures that show an earlier index than the one before them.
    int backwards() const {
        int n = 0;
        for (size_t i = 1; i < indexes.size(); ++i) n += indexes[i] < indexes[i - 1];
        return n;
    }
};

// The movie's pictures scaled to `size` (the code's blocks stay readable down
// to a third of 1920 wide) and their codes read at the place found in the first.
inline RecordedIndexes recordedIndexes(const QString& movie, cv::Size size) {
    RecordedIndexes r;
    std::optional<FrameTimeCode::Place> place;
    r.read = forEachMovieFrame(movie, size, [&](const cv::Mat& bgra) {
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
