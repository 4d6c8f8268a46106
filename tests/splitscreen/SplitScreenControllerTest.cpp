// SPDX-License-Identifier: GPL-3.0-or-later
// The split-screen controller's life: opening from the live view, the load
// values, the observers through minimise and restore, the resize handling,
// the day log and the microphone change.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include "app/OutputFilePanel.h"
#include "app/GlobalVar.h"
#include "app/UiRegistry.h"
#include "app/WindowControllers.h"
#include "devices/MyAudio2.h"
#include "platform/NotificationCenter.h"
#include "splitscreen/DropImageView.h"
#include "SplitScreenTestWindow.h"
#include "ui_SplitScreenViewController.h"

namespace {
// Drives a real split-screen controller through storyboard segues and compares the values in gv(),
// its panes and its widgets with what loading, resizing, logging or a notification should leave.
// The first test reaches the controller from the live view; the others let SplitWindow open it,
// and its constructor runs the load, so leftover values have to be planted before it. Most state
// sits in gv() and the default NotificationCenter, which outlive a window, so some tests put their
// changes back at the end. Handlers are called directly or reached by posting a name, and results
// are checked straight afterwards; opening and closing windows needs the event loop pumped.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
}  // namespace

TEST(SplitScreenController, OpensFromTheLiveViewAndClosesIt) {
    TempHome home;
    auto& g = gv();
    g.setStringOfPath_SharedPublicTemp(home.sharedPublic());
    setupSettingsPlist();
    g.setNConnectionType(-1);
    registerApplicationStoryboard();
    // Both search segues are registered after the application's own storyboard and return no
    // widget, so no device sheet appears over either view during the test.
    Storyboard::registerSegue("FindDevices_Segue", [](QWidget*) -> QWidget* { return nullptr; }, Storyboard::Presentation::Sheet);
    Storyboard::registerSegue("FindDevices2_Segue", [](QWidget*) -> QWidget* { return nullptr; }, Storyboard::Presentation::Sheet);
    // A QPointer turns null when its widget is destroyed, which is how the waits below notice that
    // a window has really gone rather than just been hidden.
    QPointer<QWidget> live = Storyboard::performSegue("Main_Segue", nullptr);
    ASSERT_TRUE(live);
    EXPECT_TRUE(g.isSegueFrom_Main());
    // The live view's split-screen mode button.
    auto* button = live->findChild<BarButton*>("Button_SplitScreenMode");
    ASSERT_TRUE(button);
    // The signal is emitted directly with the button as its own sender, so the test needs no mouse
    // event and no visible window.
    emit button->action(button);
    // The wait is bounded: if the live view stays open, the check after it fails instead of the
    // test hanging.
    pumpUntil([&] { return live.isNull(); }, 3000);
    EXPECT_TRUE(live.isNull());
    EXPECT_FALSE(g.isSegueFrom_Main());
    // The segue runs inside the button's handler and hands nothing back to the test, so the new
    // controller is looked up in the UI registry.
    QPointer<SplitScreenViewController> vc = qobject_cast<SplitScreenViewController*>(uiRegistry().myViewController_SplitScreen().data());
    ASSERT_TRUE(vc);
    EXPECT_TRUE(g.isSegueFrom_SplitScreen());
    EXPECT_EQ(g.nMainMode(), MainMode_SplitScreen);
    EXPECT_TRUE(qobject_cast<SplitScreenWindowController*>(vc->window()));
    // Two panes side by side.
    EXPECT_FALSE(vc->pane(1).FuncView_Preview->isHidden());
    EXPECT_FALSE(vc->pane(2).FuncView_Preview->isHidden());
    // Pane 3 exists in a two-pane layout too; it is merely hidden. isHidden() reads the widget's
    // own hide flag, so the answer does not depend on whether its parents are shown.
    EXPECT_TRUE(vc->pane(3).FuncView_Preview->isHidden());
    EXPECT_LT(vc->pane(1).FuncView_Preview->x(), vc->pane(2).FuncView_Preview->x());
    QPointer<QWidget> win = vc->window();
    win->close();
    pumpUntil([&] { return win.isNull(); }, 3000);
    EXPECT_TRUE(win.isNull());
}

TEST(SplitScreenController, LoadValues) {
    auto& g = gv();
    // What an earlier window left behind.
    g.setIsAVCaptureSessionErrorKey(true);
    // Each planted value differs from the one expected after loading, otherwise a reset that did
    // not happen would go unnoticed.
    g.setIndexOfSelectedSSAudio(3);
    g.setIsSSVideoRecording(true);
    g.setNSplitMode(0x41);
    g.setNMainMode(0);
    using Setter = void (GlobalVar::*)(int64_t);
    // 7 matches none of the reset values expected below (0, -1 and 10). Each setter touches one
    // pane's copy of a field, and the setters are spread over different panes to catch a reset
    // that skips one of them.
    for (Setter set : {&GlobalVar::setLSSZoom1, &GlobalVar::setLSSZoom4, &GlobalVar::setNSSRotate3_bak,
                      &GlobalVar::setNPreviewStatus2_bak, &GlobalVar::setNSSLamp2, &GlobalVar::setIndexOfSelectedSSDevice3,
                      &GlobalVar::setIndexOfSelectedSSWiFiDevice4, &GlobalVar::setIndexOfSelectedSSWiFiFormat1,
                      &GlobalVar::setNStatus_Preview2})
        (g.*set)(7);
    g.setIsSSFreeze3(true);
    g.setIsSSLBtnSelected_Mask(true);
    g.setNSSLBtnSelected_Highlight(0x24);
    // Opening the window runs the load, so everything planted above has to come before this line.
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    EXPECT_FALSE(g.isAVCaptureSessionErrorKey());
    EXPECT_EQ(g.fViewWidth_bak(), w.vc->splitAreaSize().width());  // the first resize ran at appearance
    EXPECT_EQ(g.nMainMode(), MainMode_SplitScreen);
    EXPECT_EQ(g.nSplitMode(), SplitMode_2Side);
    EXPECT_EQ(g.indexOfSelectedSSAudio(), -1);
    EXPECT_FALSE(g.isSSVideoRecording());
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        SplitScreenPane& p = w.vc->pane(n);
        // vars() gives access to the numbered globals of one pane under common names: the 7
        // planted with setLSSZoom4 would show up as v.lSSZoom() when n is 4, where 10 is expected.
        GlobalVar::PaneVars v = p.vars();
        EXPECT_EQ(v.nStatus_Preview(), 0);
        EXPECT_EQ(p.ImageView_Preview->getStatus(), 0);
        EXPECT_EQ(v.indexOfSelectedSSDevice(), 0);
        // Device indexes load as 0 but format indexes as -1, so the two kinds cannot share one
        // reset value.
        EXPECT_EQ(v.indexOfSelectedSSDeviceFormat(), -1);
        EXPECT_EQ(v.indexOfSelectedSSWiFiDevice(), 0);
        EXPECT_EQ(v.indexOfSelectedSSWiFiFormat(), -1);
        EXPECT_FALSE(v.isPreviewing());
        EXPECT_EQ(v.fSSFitScale(), 0.0f);
        EXPECT_EQ(v.sizeSSClipView_bak(), Size{});
        EXPECT_EQ(v.lSSZoom(), 10);
        EXPECT_EQ(v.nSSRotate(), 0);
        EXPECT_EQ(v.nSSRotate_bak(), 0);
        EXPECT_EQ(v.nPreviewStatus(), 0);
        // The backup starts at -1 while the status itself starts at 0, so the two differ right
        // after loading.
        EXPECT_EQ(v.nPreviewStatus_bak(), -1);
        EXPECT_FALSE(v.isSSFreeze());
        EXPECT_EQ(v.nSSLamp(), 0);
        EXPECT_EQ(p.isSelected_Preview, n == 1);
        EXPECT_FALSE(p.is1stRenderPreview);
        EXPECT_FALSE(p.isParseHandlerRunning);
        EXPECT_FALSE(p.isCapturePhotoOutput_Saved);
        // Checked with ASSERT because the next line dereferences the queue. Its label carries the
        // pane number, for example CaptureSession1Queue for pane 1.
        ASSERT_TRUE(p.m_CaptureSessionQueue);
        EXPECT_EQ(p.m_CaptureSessionQueue->label(), "CaptureSession" + std::to_string(n) + "Queue");
    }
    // The left tool panel starts with every tool off and its default variants.
    EXPECT_FALSE(g.isSSLBtnSelected_Mask());
    EXPECT_EQ(g.nSSLBtnSelected_Mask(), 0x11);
    EXPECT_EQ(g.nSSLBtnSelected_Highlight(), 0x22);
    EXPECT_EQ(g.nSSLBtnSelected_GridLines(), 0x30);
    EXPECT_EQ(g.nSSLBtnSelected_Eraser(), 20);
    EXPECT_EQ(g.nSSLBtnSelected_LineOption(), 6);
    // The annotation list must exist and be empty, so its count and its pointer are checked
    // separately.
    EXPECT_EQ(listCount(g.arrayMySSObjs()), 0u);
    EXPECT_TRUE(g.arrayMySSObjs());
    EXPECT_TRUE(w.vc->isTimerRunning());
    EXPECT_EQ(w.vc->indexOf1stBuiltInUVC, -1);
    EXPECT_EQ(w.vc->ciImageSS_Black1x1.size(), cv::Size(1, 1));
    auto* ui = w.vc->outlets();
    // What the window shows at load.
    EXPECT_TRUE(w.vc->outputPanel()->View_RSide->isHidden());
    EXPECT_FALSE(w.vc->outputPanel()->Button_RSide_ArrowLeft->isHidden());
    EXPECT_TRUE(ui->Button_StopRecord->isHidden());
    EXPECT_TRUE(ui->View_RecordingDuration->isHidden());
    // The outlets have different widget classes; the casts give the braced list the single element
    // type that the range-for needs.
    for (QWidget* adj : {static_cast<QWidget*>(ui->Button_MH_AdjBlack), static_cast<QWidget*>(ui->Button_MH_AdjTransparent),
                         static_cast<QWidget*>(ui->Button_MH_AdjCancel), static_cast<QWidget*>(ui->ImageView_MH_AdjScale)})
        EXPECT_TRUE(adj->isHidden());
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(w.vc->pane(n).Button_Cancel->isHidden());
        EXPECT_TRUE(w.vc->pane(n).ProgressIndicator_Waiting->isHidden());
        EXPECT_TRUE(w.vc->pane(n).Button_Menu->canSelected());
        EXPECT_FALSE(w.vc->pane(n).Button_Menu->hasBorder());
        EXPECT_EQ(w.vc->pane(n).ClipView_Preview->objectName(), QString("ClipView_Preview%1").arg(n));
    }
    EXPECT_EQ(ui->Button_SplitScreenMode->buttonState(), 3u);
    EXPECT_EQ(ui->Button_LiveViewMode->buttonState(), 0u);
    // The layers over the panes let the pointer through.
    for (QWidget* layer : {static_cast<QWidget*>(ui->View_MySSPaintObjs), static_cast<QWidget*>(ui->View_MySSDisappearInkObjs), static_cast<QWidget*>(ui->View_MySSSharedView),
                           static_cast<QWidget*>(ui->ImageView_SS_MaskHighlight), static_cast<QWidget*>(ui->ImageView_SS_GridLines)})
        EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents)) << layer->objectName().toStdString();
}

TEST(SplitScreenController, ObserversOnceThroughMinimiseAndRestore) {
    // Declared before the window, so it is in place while the window loads and is destroyed after
    // the window has closed.
    LogCapture log;
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto& nc = NotificationCenter::defaultCenter();
    const auto& names = SplitScreenViewController::observedNotificationNames();
    // The count and the spot checks by position pin the order of the list as well as its contents.
    ASSERT_EQ(names.size(), 34u);
    EXPECT_EQ(names.front(), "MySplitScreenWindow_WindowDidEndLiveResizeNotification");
    EXPECT_EQ(names[2], "event_Set_ButtonMenu1_statusNormal");
    EXPECT_EQ(names[26], "event_Update_GeneralSetting_Output");
    EXPECT_EQ(names.back(), "MySS_WindowWillMiniaturize");
    // Exactly one is expected: the notification centre is shared, so a registration left behind by
    // an earlier controller would make it two.
    for (const auto& name : names) EXPECT_EQ(nc.observerCount(name), 1u) << name;
    // The window controller posts the minimise name.
    auto* wc = qobject_cast<ModeWindowController*>(w.window.data());
    ASSERT_TRUE(wc);
    wc->windowWillMiniaturize();
    EXPECT_TRUE(w.vc->isScreen_Miniaturize);
    EXPECT_TRUE(log.contains("SS_WindowController_windowWillMiniaturize"));
    EXPECT_TRUE(log.contains("< set screen minaturize flag >"));
    // While the miniaturise flag is set, disappearing must keep the observers and appearing must
    // not add a second set. viewWillAppear still logs the flag as YES, so the flag is cleared in
    // the course of that call, after it has been tested.
    w.vc->viewWillDisappear();
    for (const auto& name : names) EXPECT_EQ(nc.observerCount(name), 1u) << name;
    w.vc->viewWillAppear();
    EXPECT_TRUE(log.contains("<* SS_viewWillDisappear & screen minaturize flag is YES (do nothing) *>"));
    EXPECT_TRUE(log.contains("<* SS_viewWillAppear & screen minaturize flag is YES (do nothing) *>"));
    EXPECT_TRUE(log.contains("< SS_WindowDidEndLiveResize, reset screen miniaturize flag to NO >"));
    EXPECT_FALSE(w.vc->isScreen_Miniaturize);
    for (const auto& name : names) EXPECT_EQ(nc.observerCount(name), 1u) << name;
    // A plain disappearance removes them all; appearing twice registers once.
    w.vc->viewWillDisappear();
    EXPECT_TRUE(log.contains("<* SS_viewWillDisappear & screen minaturize flag is NO *>"));
    for (const auto& name : names) EXPECT_EQ(nc.observerCount(name), 0u) << name;
    w.vc->viewWillAppear();
    w.vc->viewWillAppear();
    for (const auto& name : names) EXPECT_EQ(nc.observerCount(name), 1u) << name;
    // The end of a live resize reaches the handler through the window controller.
    log.clear();
    wc->windowDidEndLiveResize();
    EXPECT_TRUE(log.contains("< SS_WindowDidEndLiveResize >"));
}

TEST(SplitScreenController, FractionalResizeCutsTheCanvasToWholePoints) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    // The size is injected because a widget's own geometry holds whole numbers and could not
    // produce these fractions.
    w.vc->setSplitAreaSizeForTesting(QSizeF(1000.7, 700.3));
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    EXPECT_DOUBLE_EQ(g.fViewWidth(), 1000.7);
    EXPECT_DOUBLE_EQ(g.fViewHeight(), 700.3);
    EXPECT_DOUBLE_EQ(g.fViewWidth_bak(), 1000.7);
    EXPECT_DOUBLE_EQ(g.fViewHeight_bak(), 700.3);
    // The globals keep the fractions but the canvas is truncated. The width tells truncation from
    // rounding: 1000.7 must give 1000, not 1001.
    EXPECT_EQ(w.vc->ciImageSS_ResizeBlack.cols, 1000);
    EXPECT_EQ(w.vc->ciImageSS_ResizeBlack.rows, 700);
    EXPECT_EQ(w.vc->ciImageSS_ResizeBlack.type(), CV_8UC4);
    // reshape(1) turns the 1000 by 700 four-channel canvas into 4000 by 700 single bytes. Of these
    // 2,800,000 bytes 700,000 must be non-zero, one for each pixel.
    EXPECT_EQ(cv::countNonZero(w.vc->ciImageSS_ResizeBlack.reshape(1) != cv::Scalar(0)), 1000 * 700);  // alpha only
    EXPECT_EQ(g.fWindowWidth(), w.window->width());
    // The annotation layers' sizes, truncated to whole points.
    EXPECT_EQ(w.vc->nWidth_MySSPaintObjsView, w.vc->outlets()->View_MySSPaintObjs->width());
    EXPECT_EQ(w.vc->nHeight_MySSDisappearInkObjsView, w.vc->outlets()->View_MySSDisappearInkObjs->height());
    // Half of 1000.7 is 500.35, yet the pane is 500 wide: its width is whole while its height
    // keeps the fraction.
    EXPECT_EQ(w.vc->pane(1).rect_FuncView_Preview, makeRect(0, 0, 500, 700.3));
    // Pane 1 streaming logs its fit scale from its clip and format.
    auto format = std::make_shared<MyVideoFormat2>();
    format->width = 1920;
    format->height = 1080;
    // Both the format and the streaming status must be set before the handler runs again, since
    // the fit scale is worked out during that call.
    g.setMySelectedSSVideoFormat1(format);
    g.setNStatus_Preview1(PreviewStatus_Streaming);
    LogCapture log;
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    const Rect clip = g.rectSSClipView1();
    // The smaller ratio wins, so the whole frame fits the clip: a clip of 480 by 540 would give
    // min(0.25, 0.5) = 0.25. The expected value is computed in float because the comparison is
    // exact.
    EXPECT_EQ(g.fSSFitScale1(), std::min(float(clip.size.width) / 1920.0f, float(clip.size.height) / 1080.0f));
    EXPECT_TRUE(log.containsText("< Window Resize, fSSFitScale1="));
    // These globals outlive the test, so the pane is returned to empty before the window closes.
    g.setMySelectedSSVideoFormat1(nullptr);
    g.setNStatus_Preview1(PreviewStatus_Empty);
}

TEST(SplitScreenController, DayLogAppendsOnlyWhenTheSettingIsOne) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    const QString path = w.home.path() + "/20261215.txt";
    {
        // The inner block closes the file, which flushes it, before the controller appends to it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    gv().setStringOfPath_LogFile(path);
    gv().setStrSettings_ExportLog_Current("0");
    w.vc->WriteLogFile("first");
    EXPECT_EQ(readAll(path), "kept\n");
    gv().setStrSettings_ExportLog_Current("1");
    w.vc->WriteLogFile("first");
    w.vc->WriteLogFile("second\n");
    // The text is appended exactly as passed: the two calls run together as "firstsecond" because
    // no line break is added. Callers must bring their own.
    EXPECT_EQ(readAll(path), "kept\nfirstsecond\n");
    gv().setStrSettings_ExportLog_Current("0");
}

TEST(SplitScreenController, MicrophoneChangeTakesTheListEntry) {
    SplitWindow w(SplitWindowSetup{0});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    auto a = std::make_shared<MyAudio2>(), b = std::make_shared<MyAudio2>();
    g.setArraySSAudioDevices(makeList<MyAudio2>({a, b}));
    g.setMySelectedSSAudio(a);
    // The selection starts at a while the index points at b, so the handler has to look the entry
    // up by index to pass.
    g.setIndexOfSelectedSSAudio(1);
    // The result is checked without pumping events, so the observer has to run inside post().
    NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
    EXPECT_EQ(g.mySelectedSSAudio(), b);
    // An index outside the list keeps the microphone.
    g.setIndexOfSelectedSSAudio(5);
    NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
    EXPECT_EQ(g.mySelectedSSAudio(), b);
    // The empty job returns once it has had its turn on pane 1's capture queue, so work queued
    // ahead of it comes first, before the window is torn down.
    w.vc->pane(1).m_CaptureSessionQueue->sync([] {});
}
