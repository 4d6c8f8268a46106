// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's combined picture as a recording frame shows it: pane
// colours at their cells in every layout, black margins and empty cells,
// image panes, the 1:1 cut, the layer order and the whole-number placement,
// and layers kept between frames laid as they are at each frame.

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

#include "app/SplitScreenModes.h"
#include "media/SplitCompositor.h"

using namespace SplitCompositor;

namespace {

const cv::Vec4b kColour[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 255, 255, 255}};
const cv::Vec4b kBlack(0, 0, 0, 255);

cv::Mat solid(cv::Size size, cv::Vec4b c) { return cv::Mat(size, CV_8UC4, cv::Scalar(c[0], c[1], c[2], c[3])); }

// The frame pixel at a y-up point of the canvas.
cv::Vec4b at(const cv::Mat& frame, double x, double y) { return frame.at<cv::Vec4b>(frame.rows - 1 - int(y), int(x)); }

struct Cell {
    double x, y, w, h;  // y up
};

struct LayoutCase {
    const char* name;
    int64_t mode;
    std::array<Cell, 4> cells;  // w = 0: the layout has no such cell
    std::array<int64_t, 4> kinds;
};

// A 1200 x 600 split area in each layout.
const LayoutCase kLayouts[] = {
    {"2Side", SplitMode_2Side, {{{0, 0, 600, 600}, {600, 0, 600, 600}, {}, {}}}, {Streaming, Streaming, Streaming, Streaming}},
    {"2Stack", SplitMode_2Stack, {{{0, 300, 1200, 300}, {0, 0, 1200, 300}, {}, {}}}, {Streaming, Streaming, Streaming, Streaming}},
    {"3Side", SplitMode_3Side, {{{0, 0, 400, 600}, {400, 0, 400, 600}, {800, 0, 400, 600}, {}}}, {Streaming, Streaming, Streaming, Empty}},
    {"3LeftBig", SplitMode_3LeftBig, {{{0, 0, 600, 600}, {600, 300, 600, 300}, {600, 0, 600, 300}, {}}}, {Streaming, Image, Streaming, Empty}},
    {"4Grid", SplitMode_4Grid, {{{0, 300, 600, 300}, {600, 300, 600, 300}, {0, 0, 600, 300}, {600, 0, 600, 300}}}, {Streaming, Streaming, Image, Streaming}},
    {"4Grid panes 2-4 empty", SplitMode_4Grid, {{{0, 300, 600, 300}, {600, 300, 600, 300}, {0, 0, 600, 300}, {600, 0, 600, 300}}}, {Streaming, Empty, Empty, Empty}},
    {"4TopBig", SplitMode_4TopBig, {{{0, 300, 1200, 300}, {0, 0, 400, 300}, {400, 0, 400, 300}, {800, 0, 400, 300}}}, {Streaming, Streaming, Streaming, Image}},
};

Inputs inputsFor(const LayoutCase& c) {
    Inputs in;
    in.splitMode = c.mode;
    in.canvas = {1200, 600};
    for (int i = 0; i < 4; ++i) {
        PaneInput& p = in.panes[size_t(i)];
        const Cell& cell = c.cells[size_t(i)];
        // Cells a layout has no room for still hold a picture: they must not be drawn.
        const double w = cell.w ? cell.w : 300, h = cell.h ? cell.h : 300;
        p.kind = c.kinds[size_t(i)];
        p.cell = {w, h};
        p.clip = {w - 4, h - 4};
        const cv::Mat picture = solid(cv::Size(int(w - 4), int(h - 4)), kColour[i]);
        // An image pane's live picture (left from its camera) is never used.
        p.live = p.kind == Image ? solid(picture.size(), {255, 255, 255, 255}) : picture;
        if (p.kind == Image) p.image = picture;
    }
    return in;
}

}  // namespace

TEST(SplitCompositor, PanesLieInTheirCellsOfEveryLayoutOnBlack) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const cv::Mat frame = compose(describe(inputsFor(c)));
        ASSERT_EQ(frame.size(), cv::Size(1200, 600));
        const int shown = panesShownBy(c.mode);
        for (int i = 0; i < shown; ++i) {
            const Cell& cell = c.cells[size_t(i)];
            const bool drawn = c.kinds[size_t(i)] != Empty;
            const cv::Vec4b inside = drawn ? kColour[i] : kBlack;
            // A clip-sized picture starts 2 points inside its cell on both axes.
            EXPECT_EQ(at(frame, cell.x + 2, cell.y + 2), inside) << "pane " << i + 1;
            EXPECT_EQ(at(frame, cell.x + cell.w / 2, cell.y + cell.h / 2), inside) << "pane " << i + 1;
            EXPECT_EQ(at(frame, cell.x + cell.w - 3, cell.y + cell.h - 3), inside) << "pane " << i + 1;
            EXPECT_EQ(at(frame, cell.x + 1, cell.y + 1), kBlack) << "margin of pane " << i + 1;
            EXPECT_EQ(at(frame, cell.x + cell.w - 2, cell.y + cell.h - 2), kBlack) << "margin of pane " << i + 1;
        }
        // Nothing but the shown panes' colours and black anywhere.
        for (int y = 0; y < frame.rows; y += 7)
            for (int x = 0; x < frame.cols; x += 7) {
                const cv::Vec4b px = frame.at<cv::Vec4b>(y, x);
                bool known = px == kBlack;
                for (int i = 0; i < shown; ++i) known = known || px == kColour[i];
                ASSERT_TRUE(known) << "at " << x << "," << y;
            }
    }
}

TEST(SplitCompositor, PanesWithoutAPictureAddNothingAndOthersAreDrawn) {
    Inputs in = inputsFor(kLayouts[4]);  // 4Grid
    in.panes[1].live.release();           // streaming, nothing shown yet
    in.panes[2].image.release();          // image pane without its picture
    const cv::Mat frame = compose(describe(in));
    EXPECT_EQ(at(frame, 900, 450), kBlack);
    EXPECT_EQ(at(frame, 300, 150), kBlack);
    EXPECT_EQ(at(frame, 300, 450), kColour[0]);
    EXPECT_EQ(at(frame, 900, 150), kColour[3]);

    // A picture that is not BGRA is left out rather than read as one.
    in.panes[1].live = cv::Mat(300, 600, CV_8UC3, cv::Scalar(200, 200, 200));
    EXPECT_EQ(at(compose(describe(in)), 900, 450), kBlack);

    // Before any pane-1 picture exists the frame is black, never stale pixels.
    cv::Mat stale = solid({1200, 600}, {9, 9, 9, 9});
    compose(Picture{{1200, 600}, {}, {}, {}}, stale);
    EXPECT_EQ(cv::norm(stale, solid({1200, 600}, kBlack), cv::NORM_INF), 0);
}

TEST(SplitCompositor, PlacementCentresInTheClipWithTwoPointsAndWholeNumbersForTheNetworkPaneOne) {
    struct Row {
        Point cell;
        Size clip;
        cv::Size visible;
        bool whole;
        Point expected;
    } rows[] = {
        {{642, 0}, {640, 480}, {427, 320}, false, {750.5, 82}},  // a fitted picture, centred
        {{0, 0}, {641, 480}, {640, 480}, true, {2, 2}},          // whole-number halving of 1
        {{0, 0}, {641, 480}, {640, 480}, false, {2.5, 2}},
        {{0, 0}, {640, 480}, {427, 320}, true, {108, 82}},
        {{0, 300.7}, {640.9, 480}, {640, 480}, true, {2, 302}},  // the offset is truncated too
    };
    for (const Row& r : rows) {
        const Point p = placement(r.cell, r.clip, r.visible, r.whole);
        EXPECT_DOUBLE_EQ(p.x, r.expected.x);
        EXPECT_DOUBLE_EQ(p.y, r.expected.y);
    }

    // Only pane 1 in a two-pane layout is placed on whole numbers.
    Inputs in = inputsFor(kLayouts[0]);
    for (int i : {0, 1}) {
        in.panes[size_t(i)].clip = {599, 596};
        in.panes[size_t(i)].live = solid({598, 596}, kColour[i]);
    }
    in.wholeNumbersForPane1 = true;
    const Picture pic = describe(in);
    ASSERT_EQ(pic.parts.size(), 2u);
    EXPECT_DOUBLE_EQ(pic.parts[0].origin.x, 2);
    EXPECT_DOUBLE_EQ(pic.parts[1].origin.x, 600 + 2.5);
}

TEST(SplitCompositor, OneToOneTakesTheCutAtTheScrollPosition) {
    EXPECT_EQ(visibleCut({1920, 1080}, true, {100, 50}, {640, 480}), cv::Rect(100, 550, 640, 480));
    EXPECT_EQ(visibleCut({1920, 1080}, false, {100, 50}, {640, 480}), cv::Rect(0, 0, 1920, 1080));
    // A picture smaller than its clip view is taken whole.
    EXPECT_EQ(visibleCut({320, 200}, true, {0, 0}, {640, 480}), cv::Rect(0, 0, 320, 200));

    // The picture's pixel at the cut's corner is the part's top-left on the canvas.
    cv::Mat picture = solid({1920, 1080}, kColour[1]);
    picture(cv::Rect(100, 550, 10, 10)).setTo(cv::Scalar(255, 0, 0, 255));
    Inputs in;
    in.splitMode = SplitMode_2Side;
    in.canvas = {1288, 484};
    in.panes[0] = {Streaming, picture, {}, {}, true, {100, 50}, {640, 480}, {644, 484}};
    const cv::Mat frame = compose(describe(in));
    // Cut 640 x 480 at (2, 2): its top-left is at y-up (2, 481).
    EXPECT_EQ(at(frame, 2, 481), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(at(frame, 12, 481), kColour[1]);
    EXPECT_EQ(at(frame, 641, 2), kColour[1]);
    EXPECT_EQ(at(frame, 642, 2), kBlack);
}

TEST(SplitCompositor, LayersLieInOrderOverThePanes) {
    Inputs in = inputsFor(kLayouts[0]);
    // Objects, ink, grid and mask as nested squares at the canvas origin, each half see-through.
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255)};
    const int sides[] = {80, 60, 40, 20};
    for (int i = 0; i < 4; ++i) {
        QImage layer(sides[i], sides[i], QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        QPainter painter(&layer);
        painter.fillRect(layer.rect(), colours[i]);
        in.layers[size_t(i)] = layer;
    }
    const cv::Mat frame = compose(describe(in));
    EXPECT_EQ(at(frame, 70, 70), cv::Vec4b(0, 0, 255, 255));      // objects
    EXPECT_EQ(at(frame, 50, 50), cv::Vec4b(0, 255, 0, 255));      // ink over objects
    EXPECT_EQ(at(frame, 30, 30), cv::Vec4b(255, 0, 0, 255));      // grid over ink
    EXPECT_EQ(at(frame, 10, 10), cv::Vec4b(255, 255, 255, 255));  // mask over grid
    EXPECT_EQ(at(frame, 100, 100), kColour[0]);

    // A see-through layer lets the pane through; an off layer adds nothing.
    Inputs half = inputsFor(kLayouts[0]);
    QImage shade(1200, 600, QImage::Format_ARGB32_Premultiplied);
    shade.fill(QColor(0, 0, 0, 128));
    half.layers[3] = shade;
    const cv::Vec4b shaded = at(compose(describe(half)), 300, 300);
    EXPECT_NEAR(shaded[2], 127, 1);
    EXPECT_EQ(shaded[0], 0);
    EXPECT_EQ(shaded[3], 255);
}

// Premultiplied layers of every kind of pixel: clear runs, runs of one opaque
// and of one see-through colour, opaque and see-through noise, thin lines of
// one to three pixels on clear rows, and widths that end between the
// four-pixel steps; under them a live pane and, over part of it, an image
// pane of see-through noise.
Inputs noisyLayersInputs() {
    Inputs in = inputsFor(kLayouts[0]);
    in.canvas = {203, 61};
    in.panes[0].cell = {100, 61};
    in.panes[0].clip = {199, 57};
    in.panes[0].live = cv::Mat(57, 199, CV_8UC4);
    cv::randu(in.panes[0].live, 0, 256);
    in.panes[1].kind = Image;
    in.panes[1].cell = {103, 61};
    in.panes[1].clip = {99, 57};
    in.panes[1].image = cv::Mat(20, 99, CV_8UC4);
    cv::randu(in.panes[1].image, 0, 256);
    cv::RNG rng(5);
    for (int l = 0; l < 2; ++l) {
        QImage layer(201 - l * 7, 59, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < layer.height(); ++y) {
            uchar* p = layer.scanLine(y);
            // Runs of one colour 9 or 21 pixels long, shorter than the row.
            const int width = y % 2 ? 9 : 21;
            const uchar one[2][4] = {{uchar(30 + y), uchar(60 + l), 90, 255}, {uchar(y), 50, uchar(20 + l), 140}};
            for (int x = 0; x < layer.width(); ++x, p += 4) {
                if (y % 5 == l) {
                    // A grid's lines: 1, 2 or 3 pixels every 30.
                    const bool line = x % 30 < 1 + (x / 30) % 3;
                    const uchar lineColour[4] = {200, 200, uchar(100 + l), 200};
                    for (int c = 0; c < 4; ++c) p[c] = line ? lineColour[c] : 0;
                    continue;
                }
                const int run = (x / width + y + l) % 6;
                if (run >= 4) {
                    std::copy(one[run - 4], one[run - 4] + 4, p);
                    continue;
                }
                const int a = run == 0 ? 0 : run == 1 ? 255 : rng.uniform(0, 256);
                for (int c = 0; c < 3; ++c) p[c] = uchar(a ? rng.uniform(0, a + 1) : 0);
                p[3] = uchar(a);
            }
        }
        in.layers[size_t(l + 2)] = layer;
    }
    return in;
}

// The picture's panes with its layers laid over them one pixel at a time.
cv::Mat sourceOverByPixel(const Picture& picture) {
    Picture bare = picture;
    bare.layers.clear();
    bare.layerRuns.clear();
    cv::Mat expected = compose(bare);
    // Each layer's bottom-left corner lies at the canvas's.
    for (const QImage& layer : picture.layers)
        for (int y = std::max(0, expected.rows - layer.height()); y < expected.rows; ++y)
            for (int x = 0; x < std::min(layer.width(), expected.cols); ++x) {
                const uchar* s = layer.constScanLine(y - (expected.rows - layer.height())) + 4 * x;
                cv::Vec4b& d = expected.at<cv::Vec4b>(y, x);
                for (int c = 0; c < 4; ++c) d[c] = uchar(s[c] + (d[c] * (255 - s[3]) + 127) / 255);
            }
    return expected;
}

TEST(SplitCompositor, LayerPixelsBlendByteForByteAsSourceOver) {
    Inputs in = noisyLayersInputs();
    const Picture picture = describe(in);
    ASSERT_TRUE(picture.hasPane(2));
    EXPECT_EQ(cv::norm(compose(picture), sourceOverByPixel(picture), cv::NORM_INF), 0);

    // Kept between frames, the layers are laid run by run from their second frame on, to the same bytes.
    in.layerCache = std::make_shared<LayerCache>();
    for (int frame = 1; frame <= 3; ++frame) {
        const Picture kept = describe(in);
        ASSERT_EQ(kept.layerRuns.size(), 2u);
        for (const auto& runs : kept.layerRuns) EXPECT_EQ(runs != nullptr, frame > 1) << "frame " << frame;
        EXPECT_EQ(cv::norm(compose(kept), sourceOverByPixel(kept), cv::NORM_INF), 0) << "frame " << frame;
    }
}

// Rows whose layers' runs are those of the row above (a grid's between its
// lines, a mask's between its edges) are laid by the pieces made for the row
// above: every row still shows its own runs, where a grid line, a mask's hole,
// a pane, an image pane or a layer shorter than the canvas begins and ends.
TEST(SplitCompositor, RowsThatRepeatTheRowAboveBlendByteForByteAsSourceOver) {
    Inputs in = noisyLayersInputs();
    auto layer = [](int w, int h, const std::function<uint32_t(int, int)>& pixel) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = pixel(x, y);
        return image;
    };
    // Objects: an opaque block and a row of see-through noise, on the bottom 30 rows only.
    cv::RNG rng(9);
    in.layers[0] = layer(120, 30, [&](int x, int y) -> uint32_t {
        if (y >= 5 && y < 12 && x >= 20 && x < 90) return 0xff3060c0u;
        if (y == 20) return uint32_t(rng.uniform(0, 100)) << 24;
        return 0;
    });
    // Grid lines two pixels wide every 30 columns and 20 rows.
    in.layers[2] = layer(201, 59, [](int x, int y) { return x % 30 < 2 || y % 20 < 2 ? 0xc8b4b4a0u : 0u; });
    // A see-through mask with a hole, over the bottom 40 rows.
    in.layers[3] = layer(203, 40, [](int x, int y) { return x >= 40 && x < 150 && y >= 10 && y < 35 ? 0u : 0xa0000000u; });
    in.layers[1] = QImage();
    for (const bool imagePane : {true, false}) {
        SCOPED_TRACE(imagePane ? "with the image pane" : "without it");
        Inputs each = in;
        if (!imagePane) each.panes[1].kind = Empty;
        const cv::Mat expected = sourceOverByPixel(describe(each));
        EXPECT_EQ(cv::norm(compose(describe(each)), expected, cv::NORM_INF), 0);
        each.layerCache = std::make_shared<LayerCache>();
        for (int frame = 1; frame <= 2; ++frame) {
            const Picture kept = describe(each);
            for (const auto& runs : kept.layerRuns) EXPECT_EQ(runs != nullptr, frame > 1) << "frame " << frame;
            EXPECT_EQ(cv::norm(compose(kept), expected, cv::NORM_INF), 0) << "frame " << frame;
        }
    }
}

TEST(SplitCompositor, ALayerChangedBetweenFramesIsLaidAsItIsNow) {
    struct Change {
        const char* name;
        std::function<void(Inputs&)> apply;
    };
    auto paint = [](QImage& layer, const QRect& r, QColor c, QPainter::CompositionMode mode) {
        QPainter p(&layer);
        p.setCompositionMode(mode);
        p.fillRect(r, c);
    };
    const Change changes[] = {
        {"a stroke added", [&](Inputs& in) { paint(in.layers[2], {20, 10, 60, 4}, QColor(255, 0, 0), QPainter::CompositionMode_SourceOver); }},
        {"a see-through stroke added", [&](Inputs& in) { paint(in.layers[3], {0, 30, 150, 9}, QColor(0, 0, 255, 90), QPainter::CompositionMode_Source); }},
        {"an erase", [&](Inputs& in) { paint(in.layers[3], {10, 0, 100, 59}, Qt::transparent, QPainter::CompositionMode_Clear); }},
        {"the layer removed", [](Inputs& in) { in.layers[2] = QImage(); }},
        {"the area resized", [](Inputs& in) {
             in.canvas = {150, 40};
             in.layers[3] = in.layers[3].copy(0, 0, 150, 40);
         }},
        {"the same size drawn anew", [](Inputs& in) {
             QImage again(in.layers[3].size(), QImage::Format_ARGB32_Premultiplied);
             again.fill(QColor(0, 0, 0, 160));
             in.layers[3] = again;
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Inputs in = noisyLayersInputs();
        in.layerCache = std::make_shared<LayerCache>();
        describe(in);
        const Picture before = describe(in);
        ASSERT_TRUE(before.layerRuns.at(0) && before.layerRuns.at(1));
        change.apply(in);
        // The next frame and the ones after it show the layer as changed.
        for (int frame = 1; frame <= 2; ++frame) {
            const Picture after = describe(in);
            Inputs uncached = in;
            uncached.layerCache = nullptr;
            const cv::Mat expected = compose(describe(uncached));
            EXPECT_EQ(cv::norm(compose(after), expected, cv::NORM_INF), 0) << "frame " << frame;
            EXPECT_EQ(cv::norm(expected, sourceOverByPixel(after), cv::NORM_INF), 0) << "frame " << frame;
        }
    }
}
