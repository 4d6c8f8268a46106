// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OutputThumbnail.h"

#include <opencv2/imgproc.hpp>

#include "av/ImageFile.h"
#include "av/MovieFrame.h"

// Sorts files into pictures, movies and others by name, and turns a file into a small image. Both
// readers yield a matrix, empty on failure, and the first one that isn't empty goes through a
// single scaling step.
OutputFileKind outputFileKindOfName(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ext : {".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff"})
        if (lower.contains(QLatin1String(ext))) return OutputFileKind::Picture;
    for (const char* ext : {".mp4", ".mov"})
        if (lower.contains(QLatin1String(ext))) return OutputFileKind::Movie;
    return OutputFileKind::Other;
}

namespace {

QImage fitted(const cv::Mat& bgra, QSize maxSize) {
    if (bgra.empty() || maxSize.isEmpty()) return {};
    const double scale = std::min({1.0, double(maxSize.width()) / bgra.cols, double(maxSize.height()) / bgra.rows});
    cv::Mat small = bgra;
    if (scale < 1.0) {
        // A 1920x1080 frame for 640x480 gets scale 1/3 and becomes 640x360. The floor of 1 matters
        // for thin pictures: 10000x5 scales by 0.064, and its height would round to 0.
        const cv::Size size(std::max(1, int(bgra.cols * scale + 0.5)), std::max(1, int(bgra.rows * scale + 0.5)));
        cv::resize(bgra, small, size, 0, 0, cv::INTER_AREA);
    }
    // The QImage only borrows the matrix's pixels, which may be freed on return, hence the deep
    // copy.
    return QImage(small.data, small.cols, small.rows, int(small.step), QImage::Format_ARGB32).copy();
}

}  // namespace

QImage makeOutputThumbnail(const QString& path, OutputFileKind kind, QSize maxSize) {
    // The name decides which reader goes first; a file whose contents are of
    // the other kind still gets its thumbnail.
    cv::Mat bgra = kind == OutputFileKind::Movie ? readFirstVideoFrame(path) : readImageFile(path);
    if (bgra.empty()) bgra = kind == OutputFileKind::Movie ? readImageFile(path) : readFirstVideoFrame(path);
    return fitted(bgra, maxSize);
}
