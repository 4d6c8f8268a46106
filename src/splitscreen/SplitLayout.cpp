// SPDX-License-Identifier: GPL-3.0-or-later
#include "splitscreen/SplitLayout.h"

#include <cmath>

namespace SplitLayout {

// Cuts the area into whole-point columns and rows, then gives each mode its cells; c[0] belongs to
// pane 1. As y points up, a cell starting at H2 lies in the top row. Entries a mode does not
// assign stay nullopt. With 1025 x 769, W1 is 513, W2 512, H1 385 and H2 384, so pane 1 of the
// grid is 513 x 385 at (0, 384).
std::optional<std::array<std::optional<Rect>, 4>> cellFrames(int64_t mode, double w, double h) {
    const double W = std::trunc(w), H = std::trunc(h);
    // Halves: the first takes the odd point.
    const double W2 = std::floor(W / 2), W1 = W - W2;
    const double H2 = std::floor(H / 2), H1 = H - H2;
    // Thirds: the remainder points go to the leftmost cells.
    const double t = std::floor(W / 3), r = W - 3 * t;
    // The three widths add up to W: 1024 gives 342, 341, 341 and 1025 gives 342, 342, 341.
    const double T1 = r >= 1 ? t + 1 : t, T2 = r == 2 ? t + 1 : t, T3 = t;
    std::array<std::optional<Rect>, 4> c;
    switch (mode) {
        case SplitMode_2Side:
            c[0] = makeRect(0, 0, W1, h);
            c[1] = makeRect(W1, 0, W2, h);
            break;
        case SplitMode_2Stack:
            c[0] = makeRect(0, H2, w, H1);
            c[1] = makeRect(0, 0, w, H2);
            break;
        case SplitMode_3Side:
            c[0] = makeRect(0, 0, T1, h);
            c[1] = makeRect(T1, 0, T2, h);
            c[2] = makeRect(T1 + T2, 0, T3, h);
            break;
        case SplitMode_3LeftBig:
            c[0] = makeRect(0, 0, W1, H);
            c[1] = makeRect(W1, H2, W2, H1);
            c[2] = makeRect(W1, 0, W2, H2);
            break;
        case SplitMode_4Grid:
            c[0] = makeRect(0, H2, W1, H1);
            c[1] = makeRect(W1, H2, W2, H1);
            c[2] = makeRect(0, 0, W1, H2);
            c[3] = makeRect(W1, 0, W2, H2);
            break;
        case SplitMode_4TopBig:
            c[0] = makeRect(0, H2, W, H1);
            c[1] = makeRect(0, 0, T1, H2);
            c[2] = makeRect(T1, 0, T2, H2);
            c[3] = makeRect(T1 + T2, 0, T3, H2);
            break;
        default:
            return std::nullopt;
    }
    return c;
}

// Panes count from 1 here, and the answers must match the cells that cellFrames puts at x 0. In
// SplitMode_4TopBig pane 2 qualifies as the first of the three lower cells.
bool touchesLeftEdge(int64_t mode, int pane) {
    switch (mode) {
        case SplitMode_2Side:
        case SplitMode_3Side:
        case SplitMode_3LeftBig: return pane == 1;
        case SplitMode_2Stack: return pane == 1 || pane == 2;
        case SplitMode_4Grid: return pane == 1 || pane == 3;
        case SplitMode_4TopBig: return pane == 1 || pane == 2;
        default: return false;
    }
}

}  // namespace SplitLayout
