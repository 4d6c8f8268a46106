// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first picture of a movie file, for thumbnails.

#include <QString>
#include <opencv2/core.hpp>

// The first decodable video frame of the file as BGRA (CV_8UC4); empty when
// the file has no video stream or none of its first packets decodes.
cv::Mat readFirstVideoFrame(const QString& path);
