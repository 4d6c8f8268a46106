// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Picture files made and read in a test: fixtures written through the
// application's writer, files read back by Qt's own reader (not the
// application's), small files whose header claims a huge picture (as a
// hostile or broken file does), and the memory a test watches while they
// are opened.

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

// A BGR or BGRA test picture in the format its file name ends with (.jpg
// .jpeg .png .bmp .tif .tiff), alpha kept where the format has it; false
// when nothing was written.
bool writePictureFile(const QString& path, const cv::Mat& picture);
// A picture file as another program decodes it: BGR (CV_8UC3), or with
// `withAlpha` BGRA (CV_8UC4) when the file holds an alpha channel; empty
// when it cannot be read.
cv::Mat readPictureFile(const QString& path, bool withAlpha = false);

// A valid small JPEG whose frame header claims width x height pixels.
QByteArray jpegClaiming(int width, int height);
// A valid small PNG whose header (with its checksum) claims width x height pixels.
QByteArray pngClaiming(int width, int height);
// A valid small TIFF whose image width and length tags claim width x height pixels.
QByteArray tiffClaiming(int width, int height);
bool writeBytes(const QString& path, const QByteArray& bytes);
// The process's resident memory now, in bytes (0 when unknown).
qint64 residentBytes();
