// SPDX-License-Identifier: GPL-3.0-or-later
// The pane model of the real controller: the cells of the six layouts in the
// design's numbers, the menu buttons beside the left tool panel, the
// selection mark, the pane buttons that follow the status, and a grab of
// each layout.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include "app/OutputFilePanel.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "devices/FindDevicesViews.h"
#include "menus/CameraToolbar.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitLayout.h"
#include "SplitScreenTestWindow.h"
#include "ui_SplitScreenViewController.h"

namespace {

struct Cell {
    double x, y, w, h;
};
struct LayoutCase {
    int64_t mode;
    double width, height;
    std::vector<Cell> cells;  // panes 1.. of the layout
};

const std::vector<LayoutCase>& layoutCases() {
    static const std::vector<LayoutCase> cases = {
        // 1001 x 701: the odd point goes to the left column and the top row.
        {0x20, 1001, 701, {{0, 0, 501, 701}, {501, 0, 500, 701}}},
        {0x21, 1001, 701, {{0, 350, 1001, 351}, {0, 0, 1001, 350}}},
        {0x30, 1001, 701, {{0, 0, 334, 701}, {334, 0, 334, 701}, {668, 0, 333, 701}}},
        {0x31, 1001, 701, {{0, 0, 501, 701}, {501, 350, 500, 351}, {501, 0, 500, 350}}},
        {0x40, 1001, 701, {{0, 350, 501, 351}, {501, 350, 500, 351}, {0, 0, 501, 350}, {501, 0, 500, 350}}},
        {0x41, 1001, 701, {{0, 350, 1001, 351}, {0, 0, 334, 350}, {334, 0, 334, 350}, {668, 0, 333, 350}}},
        // 1000 x 700
        {0x20, 1000, 700, {{0, 0, 500, 700}, {500, 0, 500, 700}}},
        {0x21, 1000, 700, {{0, 350, 1000, 350}, {0, 0, 1000, 350}}},
        {0x30, 1000, 700, {{0, 0, 334, 700}, {334, 0, 333, 700}, {667, 0, 333, 700}}},
        {0x31, 1000, 700, {{0, 0, 500, 700}, {500, 350, 500, 350}, {500, 0, 500, 350}}},
        {0x40, 1000, 700, {{0, 350, 500, 350}, {500, 350, 500, 350}, {0, 0, 500, 350}, {500, 0, 500, 350}}},
        {0x41, 1000, 700, {{0, 350, 1000, 350}, {0, 0, 334, 350}, {334, 0, 333, 350}, {667, 0, 333, 350}}},
        // 1002 points wide: three equal thirds.
        {0x20, 1002, 700, {{0, 0, 501, 700}, {501, 0, 501, 700}}},
        {0x21, 1002, 700, {{0, 350, 1002, 350}, {0, 0, 1002, 350}}},
        {0x30, 1002, 700, {{0, 0, 334, 700}, {334, 0, 334, 700}, {668, 0, 334, 700}}},
        {0x31, 1002, 700, {{0, 0, 501, 700}, {501, 350, 501, 350}, {501, 0, 501, 350}}},
        {0x40, 1002, 700, {{0, 350, 501, 350}, {501, 350, 501, 350}, {0, 0, 501, 350}, {501, 0, 501, 350}}},
        {0x41, 1002, 700, {{0, 350, 1002, 350}, {0, 0, 334, 350}, {334, 0, 334, 350}, {668, 0, 334, 350}}},
        // A fractional area: only the full-height and full-width cells keep the fraction.
        {0x20, 1001.6, 700.4, {{0, 0, 501, 700.4}, {501, 0, 500, 700.4}}},
        {0x21, 1001.6, 700.4, {{0, 350, 1001.6, 350}, {0, 0, 1001.6, 350}}},
        {0x31, 1001.6, 700.4, {{0, 0, 501, 700}, {501, 350, 500, 350}, {501, 0, 500, 350}}},
    };
    return cases;
}

// Panes touching the left edge, by layout.
bool touchesLeft(int64_t mode, int pane) {
    switch (mode) {
        case 0x21: return pane <= 2;
        case 0x40: return pane == 1 || pane == 3;
        case 0x41: return pane <= 2;
        default: return pane == 1;
    }
}

}  // namespace

TEST(PaneLayout, CellTableOfSixLayoutsWithTheLeftPanelShownAndHidden) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* ui = w.vc->outlets();
    ASSERT_EQ(ui->ViewLSide->width(), 70);
    for (bool panelShown : {true, false}) {
        ui->ViewLSide->setVisible(panelShown);
        for (const LayoutCase& c : layoutCases()) {
            SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " " << c.width << "x" << c.height
                                            << (panelShown ? " panel shown" : " panel hidden"));
            // Hidden panes keep their last place: start each case from a four-pane layout.
            gv().setNSplitMode(0x40);
            w.vc->setSplitAreaSizeForTesting(QSizeF(c.width, c.height));
            w.vc->update_UI_components_position();
            // Buttons of panes the new layout hides stay where the four-pane layout put them.
            std::array<int, 4> before{};
            for (int n = 1; n <= 4; ++n) before[size_t(n - 1)] = w.vc->pane(n).Button_Menu->x();
            gv().setNSplitMode(c.mode);
            w.vc->update_UI_components_position();
            for (int n = 1; n <= 4; ++n) {
                SCOPED_TRACE(n);
                SplitScreenPane& p = w.vc->pane(n);
                const bool shown = size_t(n) <= c.cells.size();
                EXPECT_EQ(p.FuncView_Preview->isHidden(), !shown);
                if (!shown) {
                    EXPECT_EQ(p.Button_Menu->x(), panelShown ? before[size_t(n - 1)] : 20);
                    continue;
                }
                const Cell& e = c.cells[size_t(n - 1)];
                EXPECT_EQ(p.rect_FuncView_Preview, makeRect(e.x, e.y, e.w, e.h));
                // The picture sits 2 points inside the cell; the clip frame is stored for the compositors.
                const Rect clip = p.vars().rectSSClipView();
                EXPECT_EQ(clip, p.rect_ClipView_Preview);
                EXPECT_EQ(clip.size.width, p.FuncView_Preview->width() - 4);
                EXPECT_EQ(clip.size.height, p.FuncView_Preview->height() - 4);
                EXPECT_EQ(p.ScrollView_Preview->pos(), QPoint(2, 2));
                // Menu button: 20 points below the cell's top edge, clear of the panel when it lies over the cell.
                const int x = panelShown && touchesLeft(c.mode, n) ? 90 : 20;
                EXPECT_EQ(p.Button_Menu->x(), x);
                EXPECT_EQ(p.Button_Menu->y(), 20);
                // The spinner is centred, in design numbers without rounding.
                const Rect s = p.rect_ProgressIndicator_Waiting;
                EXPECT_DOUBLE_EQ(s.origin.x, (p.FuncView_Preview->width() - s.size.width) * 0.5);
                EXPECT_DOUBLE_EQ(s.origin.y, (p.FuncView_Preview->height() - s.size.height) * 0.5);
            }
            // The top bar spans the split area.
            EXPECT_EQ(ui->ViewUSide->x(), 0);
            EXPECT_EQ(ui->ViewUSide->width(), int(c.width));
            EXPECT_FALSE(ui->ViewUSide->isHidden());
        }
    }
    // A value that is no layout changes no cell.
    gv().setNSplitMode(0x40);
    w.vc->setSplitAreaSizeForTesting(QSizeF(1000, 700));
    w.vc->update_UI_components_position();
    gv().setNSplitMode(0x22);
    w.vc->setSplitAreaSizeForTesting(QSizeF(800, 600));
    w.vc->update_UI_components_position();
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(w.vc->pane(n).FuncView_Preview->isHidden()) << n;
    EXPECT_EQ(w.vc->pane(4).rect_FuncView_Preview, makeRect(500, 0, 500, 350));
    EXPECT_FALSE(SplitLayout::cellFrames(0x22, 800, 600));
}

TEST(PaneLayout, GrabShowsEachLayoutsCellsAndPaneOnesSelectedColour) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.window->resize(1001, 741);
    pumpFor(50);
    auto* ui = w.vc->outlets();
    // Only the panes: the panels lie over them.
    for (QWidget* bar : std::initializer_list<QWidget*>{ui->ViewLSide, ui->ViewBSide, static_cast<QWidget*>(w.vc->outputPanel()), ui->Button_LSide_ArrowRight})
        bar->hide();
    const QColor selected(0, 255, 230), unselected(96, 89, 79);
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
    };
    for (int64_t mode : {0x20, 0x21, 0x30, 0x31, 0x40, 0x41}) {
        SCOPED_TRACE(testing::Message() << std::hex << mode);
        gv().setNSplitMode(mode);
        w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
        ui->ViewUSide->hide();
        const QImage shot = w.vc->grab().toImage();
        const QSize area = w.vc->size();
        const auto cells = SplitLayout::cellFrames(mode, area.width(), area.height());
        ASSERT_TRUE(cells);
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(n);
            const auto& cell = (*cells)[size_t(n - 1)];
            if (!cell) continue;
            const QRect r = toTopLeft(*cell, area.height()).toRect();
            const QColor mark = n == 1 ? selected : unselected;
            // The background field shows in the 2-point band inside each edge of the cell ...
            const int midY = r.center().y(), midX = r.center().x();
            EXPECT_TRUE(near(shot.pixelColor(r.left(), midY), mark)) << shot.pixelColor(r.left(), midY).name().toStdString();
            EXPECT_TRUE(near(shot.pixelColor(r.right(), midY), mark));
            EXPECT_TRUE(near(shot.pixelColor(midX, r.top() + 1), mark));
            EXPECT_TRUE(near(shot.pixelColor(midX, r.bottom()), mark));
            // ... and the empty picture inside it is black.
            EXPECT_EQ(shot.pixelColor(r.left() + 3, r.top() + 3), QColor(Qt::black));
            EXPECT_EQ(shot.pixelColor(r.right() - 3, r.bottom() - 3), QColor(Qt::black));
        }
        // Cells a layout does not show are hidden.
        for (int n = panesShownBy(mode) + 1; n <= 4; ++n) EXPECT_TRUE(w.vc->pane(n).FuncView_Preview->isHidden());
    }
}

TEST(PaneLayout, SelectionMarkFollowsTheSelectedPane) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    gv().setNSplitMode(0x40);
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    auto colourOf = [&](int n) { return w.vc->pane(n).TextField_Preview_bg->palette().color(QPalette::Window); };
    EXPECT_EQ(colourOf(1), QColor::fromRgbF(0.0f, 1.0f, 0.9019f, 1.0f));
    for (int n = 2; n <= 4; ++n) EXPECT_EQ(colourOf(n), QColor::fromRgbF(0.3764f, 0.349f, 0.3083f, 1.0f)) << n;
    for (int n = 1; n <= 4; ++n) w.vc->pane(n).isSelected_Preview = n == 3;
    w.vc->draw_FuncView_SelectedStatus();
    EXPECT_EQ(colourOf(3), QColor::fromRgbF(0.0f, 1.0f, 0.9019f, 1.0f));
    EXPECT_EQ(colourOf(1), QColor::fromRgbF(0.3764f, 0.349f, 0.3083f, 1.0f));
}

TEST(PaneLayout, PaneButtonsFollowTheStatusOfTheShownPanes) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    struct Case {
        int64_t mode;
        std::array<int64_t, 4> status;
        std::array<bool, 4> closeShown;
    } cases[] = {
        // Pane 1 can never be closed by the user; empty panes show no close button.
        {0x40, {1, 1, 2, 0}, {false, true, true, false}},
        {0x40, {2, 0, 1, 2}, {false, false, true, true}},
        {0x30, {1, 2, 1, 1}, {false, true, true, false}},
    };
    for (const Case& c : cases) {
        gv().setNSplitMode(c.mode);
        for (int n = 1; n <= 4; ++n) {
            w.vc->pane(n).setStatus(c.status[size_t(n - 1)]);
            w.vc->pane(n).Button_Cancel->hide();
            w.vc->pane(n).Button_Menu->hide();
        }
        w.vc->funcUpdate_StatusPreview();
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(n);
            const bool considered = n <= panesShownBy(c.mode);
            EXPECT_EQ(!w.vc->pane(n).Button_Cancel->isHidden(), c.closeShown[size_t(n - 1)]);
            EXPECT_EQ(!w.vc->pane(n).Button_Menu->isHidden(), considered);
        }
    }
    // In a two-pane layout panes 3 and 4 are left alone, their dropped image included.
    gv().setNSplitMode(0x20);
    for (int n = 1; n <= 4; ++n) w.vc->pane(n).setStatus(0);
    w.vc->pane(2).ImageView_Preview->setStatus(PreviewStatus_Image);
    w.vc->pane(3).ImageView_Preview->setStatus(PreviewStatus_Image);
    w.vc->pane(3).Button_Cancel->show();
    w.vc->pane(4).Button_Menu->hide();
    w.vc->funcUpdate_StatusPreview();
    EXPECT_EQ(gv().nStatus_Preview2(), PreviewStatus_Image);
    EXPECT_EQ(gv().nStatus_Preview3(), PreviewStatus_Empty);
    EXPECT_FALSE(w.vc->pane(2).Button_Cancel->isHidden());
    EXPECT_FALSE(w.vc->pane(3).Button_Cancel->isHidden());
    EXPECT_TRUE(w.vc->pane(4).Button_Menu->isHidden());
}

TEST(PaneLayout, MenuButtonsAndSpinnersSwitchAsAWhole) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    w.vc->disable_MenuButton();
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(w.vc->pane(n).Button_Menu->isEnabled());
    w.vc->enable_MenuButton();
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(w.vc->pane(n).Button_Menu->isEnabled());
    for (int n = 1; n <= 4; ++n) {
        ProgressIndicatorView* s = w.vc->pane(n).ProgressIndicator_Waiting;
        EXPECT_TRUE(s->isHidden());
        EXPECT_TRUE(s->isAnimating());
        EXPECT_EQ(s->tint(), QColor::fromRgbF(0.1764f, 0.5411f, 0.9098f, 1.0f));
        w.vc->func_Display_ProgressIndicatorWaiting(n);
        EXPECT_FALSE(s->isHidden());
        w.vc->func_Hidden_ProgressIndicatorWaiting(n);
        EXPECT_TRUE(s->isHidden());
    }
    // The menu-closing names return the button to its normal look.
    for (int n = 1; n <= 4; ++n) {
        w.vc->pane(n).Button_Menu->setButtonState(3);
        NotificationCenter::defaultCenter().post(QString("event_Set_ButtonMenu%1_statusNormal").arg(n).toStdString());
        EXPECT_EQ(w.vc->pane(n).Button_Menu->buttonState(), 0u) << n;
    }
}

TEST(PaneLayout, MenuButtonOpensThePanesCameraToolbar) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    gv().setNSplitMode(0x40);
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    BarButton* menu = w.vc->pane(3).Button_Menu;
    menu->setButtonState(3);  // a click leaves it selected while the toolbar is open
    w.vc->Button_Menu_click(3);
    QPointer<CameraToolbar> bar;
    ASSERT_TRUE(pumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* t = top->findChild<CameraToolbar*>(); t && top->isVisible()) bar = t;
        return !bar.isNull();
    }));
    EXPECT_EQ(bar->target().paneNumber(), 3);
    EXPECT_EQ(bar->target().anchor(), menu);
    // Closing it returns the pane's menu button to its normal look.
    bar->window()->close();
    EXPECT_TRUE(pumpUntil([&] { return menu->buttonState() == 0; }));
}

TEST(PaneLayout, PaneToolbarOpensOverItsOwnPane) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    for (int mode : {0x20, 0x40}) {
        gv().setNSplitMode(mode);
        w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
        for (int n : {1, 2}) {
            BarButton* menu = w.vc->pane(n).Button_Menu;
            QWidget* cell = w.vc->pane(n).FuncView_Preview;
            const QRect cellGlobal(cell->mapToGlobal(QPoint(0, 0)), cell->size());
            w.vc->Button_Menu_click(n);
            QPointer<CameraToolbar> bar;
            ASSERT_TRUE(pumpUntil([&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* t = top->findChild<CameraToolbar*>(); t && top->isVisible()) bar = t;
                return !bar.isNull();
            }));
            const QRect popup = bar->window()->frameGeometry();
            EXPECT_GT(popup.left(), menu->mapToGlobal(QPoint(menu->width(), 0)).x()) << mode << " pane " << n;
            EXPECT_TRUE(cellGlobal.contains(popup.topLeft())) << mode << " pane " << n << ": over its own pane";
            bar->window()->close();
            ASSERT_TRUE(pumpUntil([&] { return bar.isNull(); }));
        }
    }
}
