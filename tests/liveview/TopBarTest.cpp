// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's top bar: the controls hanging below it, the mode buttons
// and the tooltips of the window's controls.

#include <gtest/gtest.h>

#include <QScrollArea>

#include "app/BarButton.h"
#include "liveview/LiveViewTestWindow.h"
#include "platform/Localized.h"
#include "ui_MainViewController.h"

namespace {

// Frames come back in the order controlsBelowTopBar() gives, so two results can be compared index
// by index. In these coordinates y grows upward: maxY() is a frame's top edge and minY() its
// bottom edge.
std::vector<Rect> framesBelowBar(MainViewController* vc) {
    std::vector<Rect> out;
    for (QWidget* w : vc->controlsBelowTopBar()) out.push_back(vc->frameInContentView(w));
    return out;
}

}  // namespace

TEST(LiveViewTopBar, ShowingAndHidingMoveTheControlsOnceAndRestoreThem) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    QWidget* bar = lv.outlet<QWidget>("View_USide");
    ASSERT_FALSE(bar->isHidden()) << "the layout starts with the bar shown";
    const Rect barFrame = vc->frameInContentView(bar);
    // Taken before the first hide, as the reference for the check that the preview keeps its size.
    const QSize previewSize = lv.outlet<QScrollArea>("ScrollView_RenderPreview_LiveView")->viewport()->size();

    // With the bar shown, each control's top edge lies 30 below the bar.
    const auto shown = framesBelowBar(vc);
    // The count is settled first, because an empty list would let the loops below pass without
    // checking a single frame.
    ASSERT_EQ(shown.size(), 4u);
    for (const Rect& f : shown) EXPECT_DOUBLE_EQ(f.maxY(), barFrame.minY() - 30);

    vc->display_View_USide();  // already shown: nothing moves
    EXPECT_EQ(framesBelowBar(vc), shown);

    // Hiding twice must shift the controls by one bar height, not two. With a bar from y 700 to
    // 760, a control's top goes from 670 to 730, which is again 30 below the bar's upper edge; a
    // second shift would put it at 790.
    vc->hidden_View_USide();
    vc->hidden_View_USide();
    EXPECT_TRUE(bar->isHidden());
    const auto hidden = framesBelowBar(vc);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_DOUBLE_EQ(hidden[i].origin.x, shown[i].origin.x);
        EXPECT_DOUBLE_EQ(hidden[i].origin.y, shown[i].origin.y + barFrame.size.height) << i << ": moved up once";
        EXPECT_DOUBLE_EQ(hidden[i].maxY(), barFrame.maxY() - 30);
        EXPECT_EQ(hidden[i].size, shown[i].size);
    }
    // Qt delivers layout changes through posted events, so the viewport is measured only after the
    // event loop has run.
    pumpFor(20);
    EXPECT_EQ(lv.outlet<QScrollArea>("ScrollView_RenderPreview_LiveView")->viewport()->size(), previewSize)
        << "the picture does not jump when the bar goes";

    vc->display_View_USide();
    vc->display_View_USide();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(framesBelowBar(vc), shown);

    // A resize lays the preview out anew; the controls keep their place below the bar.
    vc->hidden_View_USide();
    // The resize happens while the bar is hidden. The bar's frame is read again afterwards, since
    // the old one belongs to the former window height, and the hidden bar still serves as the
    // reference for the controls.
    lv.window->resize(lv.window->width() + 40, lv.window->height() + 30);
    pumpFor(30);
    const Rect barAfter = vc->frameInContentView(bar);
    for (const Rect& f : framesBelowBar(vc)) EXPECT_DOUBLE_EQ(f.maxY(), barAfter.maxY() - 30);
}

// The button of the current mode has state 3 and the other mode buttons have 0.
TEST(LiveViewTopBar, ModeButtonsSetTheModeAndTheLooks) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    auto* ui = lv.vc->outlets();
    EXPECT_EQ(ui->Button_LiveViewMode->title(), Localized("LiveView"));
    EXPECT_EQ(ui->Button_LiveViewMode->buttonState(), 3u);
    EXPECT_EQ(ui->Button_SplitScreenMode->buttonState(), 0u);
    EXPECT_TRUE(ui->Button_LiveViewMode->canSelected());
    EXPECT_FALSE(ui->Button_Settings->canSelected());

    // Clicking the mode that is already on must leave it on, not toggle it off.
    lv.vc->Button_LiveViewMode_click();
    EXPECT_EQ(gv().nMainMode(), MainMode_LiveView);
    EXPECT_EQ(ui->Button_LiveViewMode->buttonState(), 3u);

    // The window starts in live view and the cases end there, so each click is a real change, and
    // the live view button is seen both losing and regaining its state.
    struct Case {
        void (MainViewController::*click)();
        int mode;
    } cases[] = {{&MainViewController::Button_WhiteboardMode_click, MainMode_WhiteBoard},
                 {&MainViewController::Button_SplitScreenMode_click, MainMode_SplitScreen},
                 {&MainViewController::Button_LiveViewMode_click, MainMode_LiveView}};
    for (const Case& c : cases) {
        (lv.vc->*c.click)();
        EXPECT_EQ(gv().nMainMode(), c.mode);
        EXPECT_EQ(ui->Button_LiveViewMode->buttonState(), c.mode == MainMode_LiveView ? 3u : 0u);
        EXPECT_EQ(ui->Button_SplitScreenMode->buttonState(), c.mode == MainMode_SplitScreen ? 3u : 0u);
        EXPECT_EQ(ui->Button_WhiteboardMode->buttonState(), c.mode == MainMode_WhiteBoard ? 3u : 0u);
    }
}

TEST(LiveViewTopBar, TooltipsFollowTheSetting) {
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    const auto& table = MainViewController::tooltipTable();
    ASSERT_EQ(table.size(), 43u);
    for (const auto& [control, key] : table) {
        // Stops the test at a missing control, so the loops below can use the result of
        // findChild() without a null check.
        ASSERT_TRUE(lv.vc->findChild<QWidget*>(control)) << control.toStdString();
        // A lookup that returns the key itself counts as a missing text. Keys without this prefix
        // are not held to that.
        if (key.startsWith("Tooltip_")) { EXPECT_NE(Localized(key), key) << key.toStdString() << " has an English text"; }
    }

    // Off comes before on, so the second pass has to fill tooltips that were just emptied.
    // setupTooltips() is run after each change to apply the setting.
    gv().setStrSettings_General_ShowTooltip_Current("0");
    lv.vc->setupTooltips();
    for (const auto& [control, key] : table)
        EXPECT_EQ(lv.vc->findChild<QWidget*>(control)->toolTip(), "") << control.toStdString();

    gv().setStrSettings_General_ShowTooltip_Current("1");
    lv.vc->setupTooltips();
    for (const auto& [control, key] : table)
        EXPECT_EQ(lv.vc->findChild<QWidget*>(control)->toolTip(), Localized(key)) << control.toStdString();
    // The loop above takes its expected text from the same table and lookup, so a wrong key would
    // go unnoticed there; these literals pin two controls to their actual wording.
    EXPECT_EQ(lv.outlet<QWidget>("Button_PIP")->toolTip(), "Picture in picture");
    EXPECT_EQ(lv.outlet<QWidget>("Button_Record")->toolTip(), "Record");
}
