// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/SnapshotPicture.h"

#include <opencv2/imgproc.hpp>

#include "media/RenderChain.h"

namespace SnapshotPicture {

cv::Size insetSize(int w, int h) {
    if (w <= 0 || h <= 0) return {};
    // Truncated first, so a height below 4 gives 0 rows, an empty size that makes withInset skip
    // the inset. For 1918 x 1078, ih is 269 and the width 1918 * 269 / 1078 = 478.
    const int ih = h / 4;
    return {w * ih / h, ih};
}

cv::Mat picture(const cv::Mat& still, float zoom, int64_t rotateIndex) {
    if (still.empty()) return {};
    return RenderChain::fullSizePicture(still, zoom, rotateIndex);
}

cv::Mat withInset(const cv::Mat& picture, const cv::Mat& pipStill, int w, int h, int64_t pipPos) {
    const cv::Size size = insetSize(w, h);
    // A clone, so the caller can draw on the result without changing `picture`.
    if (picture.empty() || pipStill.empty() || size.empty()) return picture.clone();
    cv::Mat inset;
    // Separate horizontal and vertical factors: the camera's own aspect ratio is not kept.
    cv::resize(pipStill, inset, size, 0, 0, cv::INTER_LINEAR);
    return RenderChain::combinePIP(picture, inset, pipPos);
}

cv::Mat withLayer(const cv::Mat& picture, const cv::Mat& layer) {
    cv::Mat out = picture.clone();
    // The rows below are read as four-byte pixels, so any other type gets the plain copy back.
    if (picture.empty() || layer.empty() || layer.type() != CV_8UC4 || picture.type() != CV_8UC4) return out;
    // Lower-left corners together: in rows, the layer's last row on the picture's last row.
    const int w = std::min(picture.cols, layer.cols), h = std::min(picture.rows, layer.rows);
    for (int y = 0; y < h; ++y) {
        // A 10-row layer on a 6-row picture starts at its row 4; a 6-row layer on 10 rows starts
        // at picture row 4.
        const cv::Vec4b* src = layer.ptr<cv::Vec4b>(layer.rows - h + y);
        cv::Vec4b* dst = out.ptr<cv::Vec4b>(picture.rows - h + y);
        for (int x = 0; x < w; ++x) {
            const int a = src[x][3];
            if (a == 0) continue;
            // Adding 127 rounds to nearest: 200 at alpha 128 over 100 gives 38427 / 255 = 150.
            for (int c = 0; c < 3; ++c) dst[x][c] = uchar((src[x][c] * a + dst[x][c] * (255 - a) + 127) / 255);
            // An opaque pixel stays opaque: alpha 128 over 255 gives 128 + 127.
            dst[x][3] = uchar(a + (dst[x][3] * (255 - a) + 127) / 255);
        }
    }
    return out;
}

}  // namespace SnapshotPicture
