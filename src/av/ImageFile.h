// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Image files in and out of the BGRA pictures the application works with.
//
// Every picture read from a file (a pane's image, a whiteboard picture and
// its turned copy, stop-motion frames, output-list thumbnails) goes through
// readImageFile, so whatever opens in one place opens, turns and exports in
// every other. A file whose header promises more pixels than the limit is
// refused before anything is decoded: a few hundred bytes can claim a picture
// of many gigabytes.

#include <QImage>
#include <QSize>
#include <QString>
#include <opencv2/core.hpp>

#include <cstdint>

class QWidget;

// As many 32-bit pixels as fit in 128 MB, the limit Qt's image reader keeps
// by default (whiteboard pictures always had it).
inline constexpr int64_t kMaxImageFilePixels = int64_t(128) * 1024 * 1024 / 4;

enum class ImageFileError {
    None,
    Unreadable,  // missing, empty, not a picture, or broken
    TooLarge,    // more pixels than kMaxImageFilePixels
    Folder,      // the path names a folder, whatever its name ends with
};

// The picture of the file as 8-bit BGRA (CV_8UC4), turned upright as its
// EXIF orientation says; empty on failure, with the reason in `error`. With
// `fitInto` the picture is scaled down (never up) to fit that size, which a
// JPEG does while decoding.
cv::Mat readImageFile(const QString& path, ImageFileError* error = nullptr, QSize fitInto = {});
// The same picture for painting (QImage::Format_ARGB32); null on failure.
QImage readImageFileImage(const QString& path, ImageFileError* error = nullptr, QSize fitInto = {});
// The picture's size from the file's header, without decoding (upright as
// the picture reads); invalid when the header cannot tell.
QSize imageFileSize(const QString& path);

// Tells the user the picture cannot be opened, and why (an alert; logged too).
void reportImageFileError(const QString& path, ImageFileError error, QWidget* parent = nullptr);

// A deep copy of a BGRA picture for painting (empty for an empty picture).
QImage imageFromBGRA(const cv::Mat& bgra);
