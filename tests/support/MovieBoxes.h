// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The boxes of a QuickTime or MPEG-4 file as a reader that only reads the
// `moov` sees them: the top-level order, the brand, the sample tables of each
// track and the times in the headers. Read straight from the bytes, apart
// from the program that wrote them.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct MovieTrackBoxes {
    QStringList sampleTables;    // the box types inside the track's `stbl`
    uint64_t creationTime = 0;   // tkhd, seconds since 1904
    uint32_t sampleCount = 0;    // stsz
};

struct MovieBoxes {
    bool read = false;
    QStringList topLevel;  // in file order
    QString majorBrand;
    bool hasMvex = false;
    uint64_t creationTime = 0;  // mvhd, seconds since 1904
    std::vector<MovieTrackBoxes> tracks;
};

MovieBoxes readMovieBoxes(const QString& path);

// A movie any player and editor opens: one `moov` before the `mdat`, no
// fragment boxes, every track with its full sample tables, the container's
// brand ("qt  " for a QuickTime movie, an ISO brand for MPEG-4), a creation
// time of today in the movie and track headers; and, as ffprobe reads it,
// the frame count of the header equal to the pictures decoded, `frames` when
// that is >= 0, and a seek to the middle that lands on the middle picture.
::testing::AssertionResult isRegularMovie(const QString& path, long long frames = -1);
