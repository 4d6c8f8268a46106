// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The split screen's snapshot as pictures: each pane's still or image file
// re-rendered as the pane shows it (zoom with its top-left crop, rotation or
// flip, fit or the visible 1:1 cut), placed in its cell of the canvas, the
// annotation layer blended over it by integer arithmetic, and the encoding
// of the file by format and quality. All of it on BGRA cv::Mat with rows
// from the top; the steps write their log lines through the given sinks.

#include <QString>

#include <array>
#include <functional>
#include <optional>

#include <opencv2/core.hpp>

#include "platform/Geometry.h"
#include "av/PictureWriter.h"

namespace SplitSnapshot {

// Where the lines go: the day log (written only when logging is on) and the system log.
struct Log {
    std::function<void(const QString&)> dayLog;
    std::function<void(const QString&)> sysLog;
};

// What re-rendering reads of a pane.
struct PaneView {
    int pane = 1;
    bool isStreaming = true;  // a camera's still; an image file otherwise (no zoom, no turn)
    int64_t zoom = 10;        // tenths
    int64_t rotate = 0;
    int64_t previewStatus = 0;  // 0 fit, 1 one-to-one, any other: no picture
    Size clip;                  // the clip view as laid out: the fit target and the size of the cut
    Size sharedClip;            // the clip size the pane's road keeps: decides the 1:1 case
    Point scroll;               // the scroll origin (y from the picture's bottom), read on the main thread
};

// The file read as colour (alpha dropped) with alpha 255; empty when it is missing or unreadable.
cv::Mat readColour(const QString& path);
// The picture the pane shows, a picture of its own; empty when none results.
cv::Mat renderPane(const cv::Mat& read, const PaneView& view, const Log& log);
// The generation of a pane's picture from its still or image file, with its log lines.
cv::Mat generatePreview(const QString& path, const PaneView& view, const Log& log);

// The canvas: every pixel blue 52, green 44, red 51, alpha 255.
cv::Mat background(int width, int height);
// The top-left corners of the cells (rows from the top) of panes 1..4; nothing for a pane not composed.
std::array<std::optional<Point>, 4> cellOffsets(int64_t splitMode, const std::array<Size, 4>& cells);
// Where a c x r pane picture's top-left corner goes: centred in the clip
// area 2 points inside its cell, in whole numbers.
cv::Point placement(Point cellOffset, Size clip, cv::Size picture);
// Copies the picture into the canvas there, kept to the canvas and the picture.
void copyInto(cv::Mat& canvas, const cv::Mat& picture, cv::Point at);
// The annotation picture (straight alpha) over the canvas, top-left corners
// together: canvas = canvas (255 - a) / 255 + annotation a / 255, each
// quotient truncated, and the canvas alpha becomes a; pixels with a = 0 are left.
void blendAnnotations(cv::Mat& canvas, const cv::Mat& annotations);

// The writing of a snapshot file: nothing for a format outside 0..3.
struct Output {
    PictureEncoding encoding;
    QString message;  // the day-log line after the write
};
std::optional<Output> outputFor(const QString& formatSetting, const QString& qualitySetting);

}  // namespace SplitSnapshot
