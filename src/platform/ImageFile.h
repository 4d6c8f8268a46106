#pragma once
// Image files in and out of the BGRA pictures the application works with.

#include <QImage>
#include <QString>
#include <opencv2/core.hpp>

// The picture of a JPEG, PNG, TIFF or BMP file as 8-bit BGRA; empty when the
// file cannot be read as an image.
cv::Mat readImageFileBGRA(const QString& path);
// A deep copy of a BGRA picture for painting (empty for an empty picture).
QImage imageFromBGRA(const cv::Mat& bgra);
