// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CropAppChain.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "platform/FramePool.h"

namespace CropAppChain {

Crop cropOnScreen(const QRect& view, const ScreenInfo& screen) {
    Crop c;
    if (view.width() <= 0 || view.height() <= 0) return c;
    // Pixels per point of the display, in single precision and back.
    const auto ratio = double(float(screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0));
    const double kx = ratio, ky = ratio;
    c.scaleW = float(1.0 / kx);
    c.scaleH = float(1.0 / ky);
    c.rectAppOnScreen = cv::Rect2d((view.x() - screen.geometry.x()) * kx, (view.y() - screen.geometry.y()) * ky,
                                   view.width() * kx, view.height() * ky);
    c.pointSize = cv::Size(view.width(), view.height());
    return c;
}

cv::Mat render(const cv::Mat& frame, const Crop& crop, FramePool* pool) {
    if (!crop.isValid() || frame.empty() || frame.type() != CV_8UC4) return {};
    cv::Mat out = pool ? pool->take(crop.pointSize, CV_8UC4) : cv::Mat(crop.pointSize, CV_8UC4);
    if (out.empty()) return {};
    const cv::Rect2d& r = crop.rectAppOnScreen;
    const cv::Rect wanted(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                          int(std::lround(r.height)));
    const cv::Rect inside = wanted & cv::Rect(0, 0, frame.cols, frame.rows);
    const bool whole = inside == wanted;
    if (!whole) out.setTo(cv::Scalar(0, 0, 0, 255));
    if (inside.empty()) return out;
    // The visible part's place in the picture, in points.
    const double sx = double(crop.pointSize.width) / wanted.width;
    const double sy = double(crop.pointSize.height) / wanted.height;
    const int x0 = int(std::lround((inside.x - wanted.x) * sx)), y0 = int(std::lround((inside.y - wanted.y) * sy));
    const int x1 = whole ? crop.pointSize.width : int(std::lround((inside.br().x - wanted.x) * sx));
    const int y1 = whole ? crop.pointSize.height : int(std::lround((inside.br().y - wanted.y) * sy));
    const cv::Rect to = cv::Rect(x0, y0, x1 - x0, y1 - y0) & cv::Rect(0, 0, out.cols, out.rows);
    if (to.empty()) return out;
    cv::Mat dst = out(to);
    const cv::Mat src = frame(inside);
    if (src.size() == dst.size())
        src.copyTo(dst);
    else
        cv::resize(src, dst, dst.size(), 0, 0, src.cols > dst.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

}  // namespace CropAppChain
