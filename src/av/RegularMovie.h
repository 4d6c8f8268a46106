// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording as the user gets it. While recording, the movie is written in
// fragments (av/MovieFile.h), so a crash costs only its last seconds;
// many players, editors and upload pages read only a movie's `moov`. The
// movie handed to the user is the same packets rewritten by FFmpeg's muxer
// as a regular movie: one `moov` with every sample table, placed before the
// `mdat` (fast start: in room kept for it, else by the muxer's second
// pass), no fragments. Nothing is encoded again.

#include <QString>

#include <functional>

#include "av/AssetWriter.h"  // AssetFileType

struct RegularMovieOptions {
    // Now and then, on the caller's thread: how far the write is, 0 to 1.
    std::function<void(double done)> progress;
};

// Writes the movie at `in` as a regular movie of `type` at `out`, a new file
// that the call creates (it fails when `out` exists). A packet that the
// file's end cuts short (a crash, a full disk) ends the movie: it and what
// would follow are left out. Sound past the end of the last picture (which a
// crash or a cut leaves) is left out, as a movie that was stopped has none. The new file holds the writer's exclusive lock
// (AssetWriter::isBeingWritten) until it is complete and on the disk. False
// with the reason in *why, and nothing left at `out`.
bool writeRegularMovie(const QString& in, const QString& out, AssetFileType type, const RegularMovieOptions& options,
                       QString* why);

// The container a movie file's name asks for: ".mp4" MPEG-4, else QuickTime.
AssetFileType movieFileTypeOfName(const QString& path);

// Tests: while held, every final write waits before it ends its file, as a
// long one on a slow disk does.
void holdRegularMovieWritesForTesting(bool held);
