// SPDX-License-Identifier: GPL-3.0-or-later
// The fading ink of the whiteboard: ticks in single precision, the pause
// while a stroke is drawn, and the page picture renewed once at the end.

#include <gtest/gtest.h>

#include "annotation/AnnotationTools.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {
// Drives the fading of DisappearInk strokes by calling timer_Processing_DisappearInk() directly,
// so one call is one tick and no real time passes. stroke() builds a red zigzag with its fade
// already started, and the tests place it in the page's arrayDisappearInkObjs. The controller's
// isDisappearInkObjs_UpdateDataDone gates the fade: the tests set it true before ticking, and it
// falls back to false once the list is empty.
std::shared_ptr<MyWBObj> stroke(double alpha, int64_t row) {
    auto s = std::make_shared<MyWBObj>();
    s->nObjType = WBObjTypeCode::DisappearInk;
    s->objColor = QColor(255, 0, 0);
    s->nObjThickness = 6;
    for (int i = 0; i < 7; ++i) s->arrayPenObjs.push_back({100 + 20 * i, 300 + (i % 2) * 20});
    startDisappearInk(*s, alpha, row);
    return s;
}

// Gives the 1-based tick at which the list became empty, or -1 when ink is still there after 200
// ticks, so a fade that never ends fails instead of hanging.
int ticksUntilGone(WhiteBoardViewController* vc, const std::shared_ptr<MyWBPageObjs>& page) {
    for (int tick = 1; tick <= 200; ++tick) {
        vc->timer_Processing_DisappearInk();
        if (page->arrayDisappearInkObjs.empty()) return tick;
    }
    return -1;
}
}  // namespace

TEST(WhiteboardInk, StrokesFadeInFloatTicks) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    struct Case {
        double alpha;
        int64_t row;
        int gone;
    } cases[] = {{1.0, 0, 16}, {1.0, 1, 25}, {0.5, 0, 16}, {1.0, 7, 16}};
    for (const Case& c : cases) {
        wb.page()->arrayDisappearInkObjs = {stroke(c.alpha, c.row)};
        // Needed in each round, since the previous round ended with the flag cleared and the ticks
        // would then fade nothing.
        wb.vc->isDisappearInkObjs_UpdateDataDone = true;
        EXPECT_EQ(ticksUntilGone(wb.vc, wb.page()), c.gone) << c.alpha << " row " << c.row;
        EXPECT_FALSE(wb.vc->isDisappearInkObjs_UpdateDataDone) << "the beat rests once the list is empty";
    }
    auto s = stroke(0.6, 1);
    EXPECT_FLOAT_EQ(s->fDisappearInk_AlphaValue, 0.6f);
    // The step scales with the starting opacity: 0.6 / 25 = 0.024, so row 1 takes 25 ticks from
    // any opacity.
    EXPECT_FLOAT_EQ(s->fDisappearInk_AlphaInterval, 0.024f);
}

TEST(WhiteboardInk, NoFadeWhileAStrokeIsDrawnAndOnePagePictureAtTheEnd) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto first = stroke(1.0, 0);
    wb.page()->arrayDisappearInkObjs = {first};
    wb.vc->isDisappearInkObjs_UpdateDataDone = false;  // a second stroke is being drawn
    for (int i = 0; i < 10; ++i) wb.vc->timer_Processing_DisappearInk();
    EXPECT_FLOAT_EQ(first->fDisappearInk_AlphaValue, 1.0f);

    wb.vc->isDisappearInkObjs_UpdateDataDone = true;  // it is finished
    wb.vc->timer_Processing_DisappearInk();
    EXPECT_LT(first->fDisappearInk_AlphaValue, 1.0f);
    // The stroke shows at its opacity.
    QImage shown = wb.vc->grab().toImage();
    // Page points count y upwards and image rows count downwards, so the stroke's first point
    // (100, 300) lies at row height - 300.
    const QColor mid = shown.pixelColor(100, wb.vc->height() - 300);
    EXPECT_GT(mid.red(), mid.green() + 50) << "a red stroke at its start point";

    LogCapture log;
    // One tick has already run and this stroke needs 16, so it goes at the 15th of these; the
    // other five find an empty list and must not renew the picture again.
    for (int i = 0; i < 20; ++i) wb.vc->timer_Processing_DisappearInk();
    EXPECT_TRUE(wb.page()->arrayDisappearInkObjs.empty());
    size_t renewals = 0;
    for (const auto& line : log.lines())
        if (line.rfind("< Generate current page to NSImage: ", 0) == 0) ++renewals;
    EXPECT_EQ(renewals, 1u) << "the page picture is renewed once";
}

TEST(WhiteboardInk, WithNoPageTheBeatDoesNothing) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    // Held here so that the page outlives its removal from the list and its stroke can still be
    // read.
    auto page = wb.page();
    page->arrayDisappearInkObjs = {stroke(1.0, 0)};
    gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    wb.vc->isDisappearInkObjs_UpdateDataDone = true;
    wb.vc->timer_Processing_DisappearInk();
    EXPECT_FLOAT_EQ(page->arrayDisappearInkObjs[0]->fDisappearInk_AlphaValue, 1.0f);
}
