// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <memory>
#include <mutex>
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

// A layer's rows as runs of one kind each, so that composing skips its clear
// runs, fills its runs of one covering colour and blends one colour without
// reading it: made once for a layer picture, not on every frame.
struct LayerRuns {
    enum Kind : uint8_t {
        Fill,      // one opaque colour
        OneColour, // one see-through colour
        Copy,      // opaque pixels of many colours
        Blend,     // anything else, blended pixel by pixel
    };
    struct Run {
        int x = 0, width = 0;
        uint32_t colour = 0;  // Fill and OneColour: the premultiplied pixel as it lies in memory
        Kind kind = Blend;
        bool operator==(const Run&) const = default;
    };
    qint64 key = 0;                 // the cacheKey() of the picture the runs were made from
    std::vector<Run> runs;          // row by row, clear runs left out
    std::vector<uint32_t> rowStart; // row y's runs are [rowStart[y], rowStart[y + 1])
    std::vector<uint8_t> sameAsAbove;  // 1 where row y's runs are row y - 1's
};
LayerRuns layerRuns(const QImage& premultiplied);

// What describe() keeps of each layer place between frames: its picture in
// premultiplied form and, once the same picture comes a second time, its row
// runs. Any other picture (a stroke, an erase, a resize, the layer turned off
// and on) has another cacheKey() and starts again; a layer picture is never
// changed in place once handed over. Layers drawn anew on every frame are
// blended without runs, as making runs of a picture seen once costs more than
// it saves.
class LayerCache {
public:
    struct Entry {
        QImage premultiplied;
        std::shared_ptr<const LayerRuns> runs;
    };
    Entry take(size_t place, const QImage& layer);

private:
    struct Slot {
        qint64 key = 0;
        Entry entry;
    };
    std::mutex lock_;
    std::array<Slot, 4> slots_;
};

struct Inputs {
    int64_t splitMode = 0;
    cv::Size canvas;
    std::array<PaneInput, 4> panes;   // pane 1 is always taken as live
    bool wholeNumbersForPane1 = false;  // the network road's placement of pane 1 in two-pane layouts
    // Bottom to top: objects, fading ink, grid lines, mask or spotlight; a
    // null image is a layer that is off. Each lies at the canvas origin.
    std::array<QImage, 4> layers;
    // Keeps the layers' premultiplied form and runs between frames; without
    // one every layer is converted each time and blended pixel by pixel.
    std::shared_ptr<LayerCache> layerCache;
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
    // Each layer's runs where known (null or of another picture: none).
    std::vector<std::shared_ptr<const LayerRuns>> layerRuns;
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
