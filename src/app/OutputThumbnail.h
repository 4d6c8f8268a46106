// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Thumbnails of the output lists: pictures scaled down, a movie's first frame.
// Slow (files are decoded); made off the main thread.

#include <QImage>
#include <QSize>
#include <QString>

enum class OutputFileKind { Picture, Movie, Other };

// By the lower-cased name's contents, the picture extensions tested first,
// so "a.jpg.mov" counts as a picture.
OutputFileKind outputFileKindOfName(const QString& name);

// The largest thumbnail the lists ask for.
inline constexpr QSize kOutputThumbnailMaxSize{640, 480};

// The file's picture scaled to fit `maxSize` (never enlarged), aspect kept;
// null when the file cannot be read as a picture or a movie.
QImage makeOutputThumbnail(const QString& path, OutputFileKind kind, QSize maxSize = kOutputThumbnailMaxSize);
