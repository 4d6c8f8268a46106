// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard window: what a first visit opens on, the window that came
// before closing, the observers around a miniaturise, tooltips, full screen
// and the log lines of a resize.

#include <gtest/gtest.h>

#include <QFile>

#include "app/BarButton.h"
#include "app/UiRegistry.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

// Opens the whiteboard window in a test home and checks its controller through three channels: the
// shared gv() state, the widgets of the generated UI, and the observer counts of
// NotificationCenter. Most tests imitate the window by posting its notifications or calling the
// appear and disappear methods directly, then look at flags, buttons or log text. Changes that go
// through the event loop, such as closing or resizing, need pumping before they can be checked.
// The shared state outlives a single statement of the test, so settings take effect only in the
// order they are written and announced.
TEST(WhiteboardWindow, AFirstVisitOpensOnOneGraphPaperPageWithTheSmoothPen) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    EXPECT_EQ(wbPageCount(), 1u);
    EXPECT_EQ(g.indexOfSelectedWBPage(), 0);
    ASSERT_TRUE(wb.page());
    EXPECT_EQ(wb.page()->nWhiteboardBGColorIndex, 7);
    EXPECT_FALSE(wb.page()->isSaved);
    EXPECT_EQ(g.currentWBPage(), wb.page());
    EXPECT_FALSE(wb.page()->nsImage_Thumb.isNull()) << "the first page is rendered";
    // State 3 is a bar button switched on; the pen's selected index 0 below goes with it.
    EXPECT_EQ(wb.ui()->Button_Pen->buttonState(), 3u);
    EXPECT_TRUE(g.isWB_BSideSelected_Pen());
    EXPECT_EQ(g.nWB_BSideSelected_Pen(), 0);
    EXPECT_EQ(g.nWB_BSideSelected_Thickness(), 6);
    EXPECT_EQ(g.nWB_BSideSelected_Eraser(), 20);
    EXPECT_EQ(g.nWB_BSideSelected_AddPage(), 5);
    EXPECT_EQ(g.nMainMode(), 2);
    EXPECT_EQ(wb.vc->defaultFont.family(), "Arial");
    EXPECT_EQ(wb.vc->defaultFont.pointSize(), 18);
    EXPECT_EQ(wb.ui()->TextField_Page->text(), "1 / 1");
    EXPECT_EQ(wb.ui()->View_PaintBGColor->bgColorIndex(), 7);
    // The text fields must agree with the thickness of 6 and the eraser size of 20 held in the
    // shared state.
    EXPECT_EQ(wb.ui()->TextField_BSideExpand_LineOption->text(), "6");
    EXPECT_EQ(wb.ui()->TextField_BSideExpand_Eraser->text(), "20");
    EXPECT_EQ(wb.ui()->PopUpButton_BSideExpand_DisappearInk->currentText(), "3 Seconds");
    EXPECT_EQ(wb.ui()->Button_WhiteboardMode->buttonState(), 3u);
    EXPECT_NE(wb.ui()->Button_LiveViewMode->buttonState(), 3u);
    EXPECT_TRUE(wb.vc->isInkTimerRunning());
    EXPECT_TRUE(wb.vc->isKeyboardListening());
    EXPECT_TRUE(g.isSegueFrom_WhiteBoard());
    EXPECT_EQ(uiRegistry().myViewController_WhiteBoard(), wb.vc.data());
    // The view size went into the shared state.
    EXPECT_EQ(g.fViewWidth(), wb.vc->width());
    EXPECT_EQ(g.fViewHeight(), wb.vc->height());
    // The panels have different widget classes, so the casts give the list one element type.
    // isHidden asks whether the panel itself was hidden, whatever the visibility of its parents.
    for (QWidget* panel : {static_cast<QWidget*>(wb.ui()->View_BSideExpand_Shapes), static_cast<QWidget*>(wb.ui()->View_BSideExpand_Pen),
                           static_cast<QWidget*>(wb.ui()->View_BSideExpand_LineOption), static_cast<QWidget*>(wb.ui()->View_BSideExpand_Eraser),
                           static_cast<QWidget*>(wb.ui()->View_BSideExpand_BGColor), static_cast<QWidget*>(wb.ui()->View_BSideExpand_WhiteboardPaint)})
        EXPECT_TRUE(panel->isHidden()) << panel->objectName().toStdString();
}

TEST(WhiteboardWindow, AnExistingPageListIsKeptAndTheLiveViewWindowCloses) {
    // The function passed in opens the live view first, so that the whiteboard finds a window to
    // take over from.
    WhiteboardTestWindow wb([] {
        registerApplicationStoryboard();
        QWidget* live = Storyboard::performSegue("Main_Segue", nullptr);
        ASSERT_TRUE(live);
        pumpFor(20);
        // Makes sure the flag was really set beforehand; otherwise finding it false at the end
        // would prove nothing.
        ASSERT_TRUE(gv().isSegueFrom_Main());
    });
    ASSERT_TRUE(wb.vc);
    // The old window goes away through the event loop, so the test pumps until the registry's
    // pointer to its controller is null.
    EXPECT_TRUE(pumpUntil([] { return uiRegistry().myViewController_Main().isNull(); }))
        << "the live-view window closed";
    EXPECT_FALSE(gv().isSegueFrom_Main());
    EXPECT_TRUE(wb.window->isVisible());
}

TEST(WhiteboardWindow, MiniaturiseAndRestoreLeaveOneObserverPerName) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& nc = NotificationCenter::defaultCenter();
    const auto& names = WhiteBoardViewController::observedNotificationNames();
    ASSERT_EQ(names.size(), 12u);
    // A count of 1 is the baseline. With 2, one notification would run its handler twice; with 0
    // it would be lost.
    for (const auto& n : names) EXPECT_EQ(nc.observerCount(n), 1u) << n;

    // The flag set by this notification makes the next viewWillDisappear keep the observers, so it
    // has to be posted first.
    nc.post("MyWB_WindowWillMiniaturize");
    EXPECT_TRUE(wb.vc->isScreen_Miniaturize);
    wb.vc->viewWillDisappear();
    for (const auto& n : names) EXPECT_EQ(nc.observerCount(n), 1u) << "disappearing while miniaturised: " << n;
    // Appearing again must not register on top of the observers that were kept, so the counts are
    // still 1 and not 2.
    wb.vc->viewWillAppear();
    EXPECT_FALSE(wb.vc->isScreen_Miniaturize) << "the resize handling clears the flag";
    for (const auto& n : names) EXPECT_EQ(nc.observerCount(n), 1u) << "after restoring: " << n;

    // A real disappearance keeps four names; a second appearance does not double them.
    wb.vc->viewWillDisappear();
    // With the miniaturise flag clear, the same call now removes observers: of the 12 names, the
    // four listed stay at 1 and the others drop to 0.
    for (const auto& n : names) {
        const bool kept = n == "MyWhiteboardWindow_WindowDidChangeScreenNotification" ||
                          n == "MyWhiteboardWindow_WindowWillEnterFullScreenNotification" ||
                          n == "MyWhiteboardWindow_WindowWillExitFullScreenNotification" ||
                          n == "MyWB_WindowWillMiniaturize";
        EXPECT_EQ(nc.observerCount(n), kept ? 1u : 0u) << n;
    }
    // The two groups start from different counts, 0 and 1, and both must end at 1.
    wb.vc->viewWillAppear();
    for (const auto& n : names) EXPECT_EQ(nc.observerCount(n), 1u) << "second visit: " << n;

    wb.window->close();
    // The window pointer turns null once the window is destroyed, which happens some time after
    // close returns; counting earlier could still find the controller's observers.
    ASSERT_TRUE(pumpUntil([&] { return wb.window.isNull(); }));
    for (const auto& n : names) EXPECT_EQ(nc.observerCount(n), 0u) << "all end with the controller: " << n;
}

TEST(WhiteboardWindow, TooltipsFollowTheSetting) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    const auto& table = WhiteBoardViewController::tooltipTable();
    ASSERT_EQ(table.size(), 35u);
    // Changing the setting alone is not relied on to touch the widgets; the notification after it
    // tells the controller to apply it.
    g.setStrSettings_General_ShowTooltip_Current("1");
    NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Tooltip");
    for (const auto& [control, key] : table) {
        // Controls are looked up by object name, so renaming one in the UI without changing the
        // table fails here.
        QWidget* w = wb.vc->findChild<QWidget*>(control);
        ASSERT_TRUE(w) << control.toStdString();
        EXPECT_EQ(w->toolTip(), Localized(key)) << control.toStdString();
        // Rules out a tooltip and a localized text that match only because both are empty.
        EXPECT_FALSE(w->toolTip().isEmpty()) << control.toStdString();
    }
    // One text is spelled out, since the comparison above would also pass if the lookup merely
    // handed back something wrong on both sides.
    EXPECT_EQ(wb.ui()->Button_ScreenRecord->toolTip(), "Screen Record");
    g.setStrSettings_General_ShowTooltip_Current("0");
    NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Tooltip");
    for (const auto& [control, key] : table)
        EXPECT_TRUE(wb.vc->findChild<QWidget*>(control)->toolTip().isEmpty()) << control.toStdString();
}

TEST(WhiteboardWindow, FullScreenKeepsWhiteboardPaintDisabledUnderEveryToolButColour) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto* ui = wb.ui();
    NotificationCenter::defaultCenter().post("MyWhiteboardWindow_WindowWillEnterFullScreenNotification");
    EXPECT_TRUE(wb.vc->isFullScreenMode);
    // The test disables the button by hand; what is checked is that no tool's action enables it
    // again during full screen.
    ui->Button_WhiteboardPaint->setEnabled(false);
    for (BarButton* b : {ui->Button_Select, ui->Button_Shape, ui->Button_Pen, ui->Button_LineOption, ui->Button_Text,
                         ui->Button_Eraser}) {
        // Each tool is switched on and its action emitted as a click would do, then switched off
        // the same way, so the next tool starts without it.
        b->setButtonState(3);
        emit b->action(b);
        EXPECT_FALSE(ui->Button_WhiteboardPaint->isEnabled()) << b->objectName().toStdString();
        b->setButtonState(0);
        emit b->action(b);
    }
    NotificationCenter::defaultCenter().post("MyWhiteboardWindow_WindowWillExitFullScreenNotification");
    EXPECT_FALSE(wb.vc->isFullScreenMode);
    // The same Select action now enables the button, which shows that full screen was what held it
    // back in the loop.
    ui->Button_Select->setButtonState(3);
    emit ui->Button_Select->action(ui->Button_Select);
    EXPECT_TRUE(ui->Button_WhiteboardPaint->isEnabled());
}

TEST(WhiteboardWindow, AResizeWritesWindowAndViewSizesToTheDaysLog) {
    WhiteboardTestWindow wb([] {});
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    const QString log = wb.home.sharedPublic() + "/Log/today.txt";
    { QFile f(log); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    // The log path and the export switch are both set before the resize, so that its lines go to
    // the empty file just created.
    g.setStringOfPath_LogFile(log);
    g.setStrSettings_ExportLog_Current("1");
    wb.window->resize(900, 700);
    // Lets the resize event reach the window before the end of the live resize is announced, as
    // the sizes are logged then.
    pumpFor(20);
    NotificationCenter::defaultCenter().post("MyWhiteboardWindow_WindowDidEndLiveResizeNotification");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The expected line is built from the sizes in the shared state, not from 900 x 700, because
    // the window system may grant another size. The casts match the whole numbers in the log.
    EXPECT_TRUE(text.contains(QString("< Window WxH: %1 x %2 >\n").arg(int(g.fWindowWidth())).arg(int(g.fWindowHeight()))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString("< View WxH: %1 x %2 >\n").arg(wb.vc->width()).arg(wb.vc->height())));
    EXPECT_EQ(g.fViewWidth(), wb.vc->width());
    EXPECT_EQ(wb.page()->nsImage_Thumb.size(), wb.vc->size()) << "the page picture follows the new size";
    // Switches log export off again, since gv() is shared state and not part of this window.
    g.setStrSettings_ExportLog_Current("0");
}
