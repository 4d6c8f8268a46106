// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's bottom bar laid out again after a live resize: its width
// and place by the canvas width, its scroller, and the colour swatches.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>

#include "app/BarButton.h"
#include "platform/NotificationCenter.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

TEST(WhiteboardBars, TheBottomBarFollowsTheCanvasWidth) {
    struct Case {
        double width;
        double barX, barW;
        bool scroller;
    } cases[] = {
        {1024, 150, 724, false},
        {845, 60.5, 724, false},
        {844, 60, 724, true},
        {700, 60, 580, true},
    };
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    for (const Case& c : cases) {
        // The window's width as the end of a live resize reports it.
        g.setFViewWidth(c.width);
        wb.vc->re_arrange_View_BSidePos();
        const Rect bar = wb.vc->bsideFrame();
        EXPECT_DOUBLE_EQ(bar.origin.x, c.barX) << c.width;
        EXPECT_DOUBLE_EQ(bar.size.width, c.barW) << c.width;
        EXPECT_EQ(wb.ui()->View_BSide->width(), int(c.barW)) << c.width;
        EXPECT_EQ(wb.ui()->View_BSide->x(), qRound(c.barX)) << c.width;
        EXPECT_EQ(wb.ui()->ScrollView_BSide->horizontalScrollBarPolicy(),
                  c.scroller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff)
            << c.width;
        const int colourX = wb.ui()->Button_ColorOption->x();
        EXPECT_EQ(wb.ui()->TextField_ColorOption1->x(), colourX + 11) << c.width;
        EXPECT_EQ(wb.ui()->TextField_ColorOption2->x(), colourX + 6) << c.width;
        EXPECT_FALSE(wb.ui()->TextField_ColorOption1->isHidden()) << c.width;
        EXPECT_TRUE(wb.ui()->ColorWell_ColorOption->isHidden()) << c.width;
    }
}

TEST(WhiteboardBars, AResizeOfTheWindowLaysTheBarOutForItsNewWidth) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    wb.window->resize(1024, 700);
    pumpFor(20);
    NotificationCenter::defaultCenter().post("MyWhiteboardWindow_WindowDidEndLiveResizeNotification");
    const double W = wb.vc->width();
    ASSERT_GT(W, 844);
    EXPECT_DOUBLE_EQ(wb.vc->bsideFrame().origin.x, (W - 724) * 0.5);
    EXPECT_EQ(wb.ui()->View_BSide->width(), 724);
    // Swatches hide while the colour button is off (no page).
    wb.ui()->Button_ColorOption->setEnabled(false);
    wb.vc->re_arrange_View_BSidePos();
    EXPECT_TRUE(wb.ui()->TextField_ColorOption1->isHidden());
    EXPECT_TRUE(wb.ui()->TextField_ColorOption2->isHidden());
}
