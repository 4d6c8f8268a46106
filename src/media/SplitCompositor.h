#pragma once
// The combined picture of the split screen: every shown pane's visible part
// at the place where its cell shows it, on black, with the overlay layers
// (annotation objects, fading ink, grid lines, mask or spotlight) over them.
//
// Building it has two halves. describe() says what goes where (parts,
// places, layers), holding references to the pictures and no pixels of its
// own; it runs on every frame of the pane that paces the picture. compose()
// lays the pixels into a frame, only when something records.
//
// Geometry is in the design's terms (origin bottom-left, y up, one pixel per
// point); pictures are BGRA cv::Mat (row 0 at the top). The one conversion
// between the two happens in compose().

#include <QImage>

#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/Geometry.h"

namespace SplitCompositor {

// What a pane is marked as (the same values as the panes' status).
enum PaneKind : int64_t { Empty = 0, Streaming = 1, Image = 2 };

// The corner of each pane's cell on the canvas (y up) in a layout, from the
// cell sizes of panes 1..4; nothing for a pane the layout does not draw.
std::array<std::optional<Point>, 4> cellOffsets(int64_t splitMode, const std::array<Size, 4>& cells);

// The part of a shown picture its pane's scroll view shows, in the picture's
// rows and columns: under 1:1 the cut (sx, Ph - (sy + ch), cw, ch) kept to
// the picture (fractions dropped), under fit the whole picture.
cv::Rect visibleCut(cv::Size picture, bool oneToOne, Point scroll, Size clip);

// Where the visible part's bottom-left corner goes (y up): the cell corner
// plus the centring in the clip view plus 2 points on both axes. With
// wholeNumbers every size and the offset are truncated first and the
// difference is halved in whole numbers.
Point placement(Point cellOffset, Size clip, cv::Size visible, bool wholeNumbers = false);

// What describe() reads of one pane.
struct PaneInput {
    int64_t kind = Empty;
    cv::Mat live;          // the picture last shown (BGRA); may be empty
    QImage liveKeep;       // what keeps `live`'s pixels alive, when they belong to an image
    cv::Mat image;         // an image pane's shown picture (BGRA); may be empty
    bool oneToOne = false;
    Point scroll;          // the scroll origin (y up), read on the main thread
    Size clip;             // the clip view's size
    Size cell;             // the cell's size
};

struct Inputs {
    int64_t splitMode = 0;
    cv::Size canvas;
    std::array<PaneInput, 4> panes;   // pane 1 is always taken as live
    bool wholeNumbersForPane1 = false;  // the network road's placement of pane 1 in two-pane layouts
    // Bottom to top: objects, fading ink, grid lines, mask or spotlight; a
    // null image is a layer that is off. Each lies at the canvas origin.
    std::array<QImage, 4> layers;
};

// One pane's part: a reference into its picture and its place.
struct Part {
    int pane = 0;
    cv::Mat picture;  // the visible part (a view into the pane's picture)
    QImage keep;      // holds the pixels when they belong to an image
    Point origin;     // bottom-left corner on the canvas, y up
    bool opaque = true;
};

// The combined picture described: immutable once made, shared whole.
struct Picture {
    cv::Size canvas;
    std::vector<Part> parts;    // in drawing order
    std::vector<QImage> layers;  // premultiplied, in drawing order
    bool hasPane(int pane) const;
};

Picture describe(const Inputs& inputs);

// A BGRA frame of the picture: black where no part lies, parts laid over in
// order, then the layers (source over). Frame pixels outside the canvas are
// black; a frame of another size gets the picture at its bottom-left.
void compose(const Picture& picture, cv::Mat& frame);
cv::Mat compose(const Picture& picture);

// A view of a 32-bit image's pixels as BGRA (valid while the image lives).
cv::Mat matView(const QImage& image);

}  // namespace SplitCompositor
