// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/CropAppChain.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "av/FramePool.h"

namespace CropAppChain {

// Works out which part of a captured picture shows a view, and cuts that part out at the view's
// size in points. A Crop carries the result between the two steps: a rectangle in the picture's
// pixels, the points per pixel and the output size. It comes from screen geometry, from window
// geometry, from searching the frame for the view's own pixels, or, when no place is known, from
// fitting the whole frame. The functions return a default Crop for empty sizes, and render checks
// validity before drawing. ViewPlaceFinder keeps its found place from frame to frame, so its crop
// calls must follow the frames.
Crop cropOnScreen(const QRect& view, const ScreenInfo& screen) {
    Crop c;
    if (view.width() <= 0 || view.height() <= 0) return c;
    // Pixels per point of the display, in single precision and back.
    const auto ratio = double(float(screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0));
    const double kx = ratio, ky = ratio;
    c.scaleW = float(1.0 / kx);
    c.scaleH = float(1.0 / ky);
    // The screen's origin is taken off first, so the rectangle counts from that display's own
    // corner: a view at x 110 on a screen starting at 100 lies at pixel 20 with a ratio of 2.
    c.rectAppOnScreen = cv::Rect2d((view.x() - screen.geometry.x()) * kx, (view.y() - screen.geometry.y()) * ky,
                                   view.width() * kx, view.height() * ky);
    c.pointSize = cv::Size(view.width(), view.height());
    return c;
}

Crop cropInWindow(const QRect& view, const QSize& window, const QMargins& frame, const cv::Size& frameSize) {
    Crop c;
    if (view.isEmpty() || window.isEmpty() || frameSize.empty()) return c;
    // A compositor casts the window's surface: with the decorations the
    // window draws itself, or without those it draws for the window. The
    // picture's size tells which (in either case times the pixel ratio).
    const QSize framed = window.grownBy(frame);
    // Each guess takes its scale from the width and is judged by how well the height then fits. An
    // 800x600 window with a 30 point title bar is 800x630 framed; for a 1600x1260 picture both
    // scales are 2, the framed height is off by 0 and the bare one by 60, so framed wins and view
    // positions move down by 30 points.
    const double withFrame = double(frameSize.width) / framed.width();
    const double without = double(frameSize.width) / window.width();
    const auto mismatch = [&](const QSize& s, double k) { return std::abs(s.height() * k - frameSize.height); };
    const bool framedPicture = !frame.isNull() && mismatch(framed, withFrame) <= mismatch(window, without);
    const QSize whole = framedPicture ? framed : window;
    const QPoint origin = framedPicture ? QPoint(frame.left(), frame.top()) : QPoint();
    const double kx = double(frameSize.width) / whole.width(), ky = double(frameSize.height) / whole.height();
    c.scaleW = float(1.0 / kx);
    c.scaleH = float(1.0 / ky);
    c.rectAppOnScreen = cv::Rect2d((view.x() + origin.x()) * kx, (view.y() + origin.y()) * ky, view.width() * kx,
                                   view.height() * ky);
    c.pointSize = cv::Size(view.width(), view.height());
    return c;
}

Crop cropWhole(const QSize& view, const cv::Size& frameSize) {
    Crop c;
    if (view.isEmpty() || frameSize.empty()) return c;
    // The frame's pixels per point of the view on the side that fills it; the other side is centred.
    const double k = std::max(double(frameSize.width) / view.width(), double(frameSize.height) / view.height());
    const double w = view.width() * k, h = view.height() * k;
    c.scaleW = c.scaleH = float(1.0 / k);
    // The rectangle may reach past the frame. A 400x300 view and a 1600x800 frame give k = 4 and a
    // 1600x1200 rectangle starting at y = -200; render turns the overhang into black bars.
    c.rectAppOnScreen = cv::Rect2d((frameSize.width - w) / 2, (frameSize.height - h) / 2, w, h);
    c.pointSize = cv::Size(view.width(), view.height());
    return c;
}

namespace {
// The coarse search runs on pictures this many times smaller.
constexpr int kCoarse = 4;
// The fine search looks this many pixels around the coarse place.
constexpr int kFine = kCoarse + 2;
// A place whose pixels differ from the view's by more than this (mean, grey levels) is not the view's.
constexpr double kMostDifference = 12;

cv::Mat grey(const cv::Mat& bgra) {
    cv::Mat g;
    cv::cvtColor(bgra, g, cv::COLOR_BGRA2GRAY);
    return g;
}
}  // namespace

cv::Rect findView(const cv::Mat& frame, const cv::Mat& view) {
    if (frame.empty() || view.empty() || frame.type() != CV_8UC4 || view.type() != CV_8UC4) return {};
    // Sides under 16 pixels are refused, so the reduced view keeps at least 4 pixels each way.
    if (view.cols > frame.cols || view.rows > frame.rows || view.cols < 4 * kCoarse || view.rows < 4 * kCoarse) return {};
    const cv::Mat f = grey(frame), v = grey(view);
    cv::Mat fSmall, vSmall, score;
    cv::resize(f, fSmall, cv::Size(f.cols / kCoarse, f.rows / kCoarse), 0, 0, cv::INTER_AREA);
    cv::resize(v, vSmall, cv::Size(v.cols / kCoarse, v.rows / kCoarse), 0, 0, cv::INTER_AREA);
    if (vSmall.cols > fSmall.cols || vSmall.rows > fSmall.rows) return {};
    // With squared differences the best match is the smallest score, hence the minimum location
    // here and in the fine search.
    cv::matchTemplate(fSmall, vSmall, score, cv::TM_SQDIFF);
    cv::Point coarse;
    cv::minMaxLoc(score, nullptr, nullptr, &coarse, nullptr);
    // A coarse x of 25 means about pixel 100, so the fine search tries 94 to 106, less whatever
    // the frame's edges cut off.
    const cv::Rect around = cv::Rect(coarse.x * kCoarse - kFine, coarse.y * kCoarse - kFine, v.cols + 2 * kFine,
                                     v.rows + 2 * kFine) &
                            cv::Rect(0, 0, f.cols, f.rows);
    // matchTemplate needs an image at least as large as its template, which clipping at the edge
    // can undo.
    if (around.width < v.cols || around.height < v.rows) return {};
    cv::matchTemplate(f(around), v, score, cv::TM_SQDIFF);
    cv::Point fine;
    cv::minMaxLoc(score, nullptr, nullptr, &fine, nullptr);
    const cv::Rect place(around.x + fine.x, around.y + fine.y, v.cols, v.rows);
    cv::Mat d;
    cv::absdiff(f(place), v, d);
    // The search yields a best place even when the view is not in the frame, so the mean
    // difference decides whether it counts.
    if (cv::mean(d)[0] > kMostDifference) return {};
    return place;
}

bool ViewPlaceFinder::wantsPicture() const { return forget_.load() || sinceLook_ >= kLookEvery; }

Crop ViewPlaceFinder::crop(const cv::Mat& frame, const cv::Mat& viewPicture, const QSize& viewSize) {
    // The exchange reads and clears the request in one step. The counter is set to its limit so
    // that wantsPicture stays true until a view picture is handed in.
    if (forget_.exchange(false)) {
        place_ = {};
        sinceLook_ = kLookEvery;
    }
    ++sinceLook_;
    if (!viewPicture.empty()) {
        // A failed search empties the place as well, so the frames after it show the whole picture
        // until a later search succeeds.
        place_ = findView(frame, viewPicture);
        sinceLook_ = 1;  // this frame's
    }
    if (place_.empty() || viewSize.isEmpty()) return cropWhole(viewSize, frame.size());
    Crop c;
    c.scaleW = float(double(viewSize.width()) / place_.width);
    c.scaleH = float(double(viewSize.height()) / place_.height);
    c.rectAppOnScreen = cv::Rect2d(place_.x, place_.y, place_.width, place_.height);
    c.pointSize = cv::Size(viewSize.width(), viewSize.height());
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
    // A new matrix's pixels are not initialised, so what the frame does not cover is painted
    // opaque black. When the frame covers everything, the copy below fills the output and this is
    // skipped.
    if (!whole) out.setTo(cv::Scalar(0, 0, 0, 255));
    if (inside.empty()) return out;
    // The visible part's place in the picture, in points.
    const double sx = double(crop.pointSize.width) / wanted.width;
    const double sy = double(crop.pointSize.height) / wanted.height;
    // For the wanted rectangle at y = -200, 1200 high and drawn into 300 points, sy is 0.25: the
    // 800 visible rows land on 50 to 250, leaving 50 black rows above and below.
    const int x0 = int(std::lround((inside.x - wanted.x) * sx)), y0 = int(std::lround((inside.y - wanted.y) * sy));
    // Taking the full size directly keeps rounding from leaving an unpainted last column or row.
    const int x1 = whole ? crop.pointSize.width : int(std::lround((inside.br().x - wanted.x) * sx));
    const int y1 = whole ? crop.pointSize.height : int(std::lround((inside.br().y - wanted.y) * sy));
    const cv::Rect to = cv::Rect(x0, y0, x1 - x0, y1 - y0) & cv::Rect(0, 0, out.cols, out.rows);
    if (to.empty()) return out;
    // dst shares out's pixels. Its size and type already match what copyTo and resize produce, so
    // they write into out instead of allocating anew.
    cv::Mat dst = out(to);
    const cv::Mat src = frame(inside);
    if (src.size() == dst.size())
        src.copyTo(dst);
    else
        cv::resize(src, dst, dst.size(), 0, 0, src.cols > dst.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

}  // namespace CropAppChain
