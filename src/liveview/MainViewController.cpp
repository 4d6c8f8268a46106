// SPDX-License-Identifier: GPL-3.0-or-later
#include "liveview/MainViewController.h"

#include <QFile>
#include <QHideEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>

#include "app/FindMyOutput.h"
#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "app/Tooltips.h"
#include "app/UiRegistry.h"
#include "app/LogFile.h"
#include "app/ModeWindows.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "app/WindowControllers.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {
// The ink fade runs on this beat.
constexpr int kDisappearInkTimerMs = 200;
// The spinner tint: every pixel in this blue with its own alpha.
const QColor kSpinnerTint = QColor::fromRgbF(0.1764f, 0.5411f, 0.9098f, 1.0f);

// Replaces the Highlight colour, which styles commonly use for the filled part of a progress bar,
// and keeps the rest of the bar's palette.
void tintSpinner(QProgressBar* bar) {
    QPalette p = bar->palette();
    p.setColor(QPalette::Highlight, kSpinnerTint);
    bar->setPalette(p);
}
}  // namespace

// Sets up what depends on the widgets alone: the ink timer's beat, pointer handling and
// transparent layers. Shared state, texts and settings wait for viewDidLoad, which also starts the
// timer.
MainViewController::MainViewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainViewController>()) {
    ui->setupUi(this);
    inkTimer_.setInterval(kDisappearInkTimerMs);
    connect(&inkTimer_, &QTimer::timeout, this, [this] { timer_ProcessingDisappearInk(); });
    // The preview's layers pass the pointer through to the picture until the
    // annotation tools take it.
    for (QWidget* w : {static_cast<QWidget*>(ui->ImageView_MaskHighlightLayer_LiveView),
                       static_cast<QWidget*>(ui->ImageView_GridLinesLayer_LiveView),
                       static_cast<QWidget*>(ui->ScrollView_MyVMPaintObjs),
                       static_cast<QWidget*>(ui->ScrollView_MyVMDisappearInkObjs),
                       static_cast<QWidget*>(ui->ScrollView_MyVMSharedView)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setStyleSheet("background: transparent;");
    }
    for (QScrollArea* s : {ui->ScrollView_MyVMPaintObjs, ui->ScrollView_MyVMDisappearInkObjs,
                           ui->ScrollView_MyVMSharedView, ui->ScrollView_StopMotionTransparentLayer}) {
        // A scroll area draws through its viewport and its content widget, so both must stop
        // filling their background, or an upper layer would cover the picture. widget() is null
        // for an area without content.
        s->viewport()->setAutoFillBackground(false);
        if (s->widget()) s->widget()->setAutoFillBackground(false);
    }
    ui->ScrollView_RenderPreview_LiveView->setStyleSheet("QScrollArea { background: black; }");
    ui->ImageView_RenderPreview_LiveView->setScaledContents(false);
    // Until the first picture, the preview is only its black background.
    ui->ImageView_RenderPreview_LiveView->setAutoFillBackground(false);
    ui->ImageView_RenderPreview_LiveView->resize(0, 0);
    ui->ImageView_RenderPreview_LiveView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// shutDown may have run earlier; its flag makes this second call return at once.
MainViewController::~MainViewController() { shutDown(); }

// Everything that runs on its own threads is stopped before the members go.
void MainViewController::shutDown() {
    // The flag is set before any work starts, so a repeated or nested call cannot tear things down
    // twice.
    if (shutDown_) return;
    shutDown_ = true;
    // Observers go first, so that no notification starts new work while the steps below take the
    // object apart.
    NotificationCenter::defaultCenter().removeObserver(this);
    waitForSnapshot();
    inkTimer_.stop();
    stopKeyboardListener();
    // A running recording is finished, not abandoned: its movie reaches the output folder.
    if (writeState() == WriteState_Recording) finishRecording();
    detachHandOffLink();
    // The picture roads first: their gates close, their render queues drain,
    // and frames still arriving are dropped from now on.
    for (auto* road : {mainRoad_.get(), pipRoad_.get()})
        if (road) road->close();
    shutDownNetworkRoad();
    stopMotionGate_->close();
    // The outputs lose their delegates before the sessions stop. Callbacks already queued are then
    // flushed by the empty sync blocks further down, while the members they use still exist.
    for (auto* out : {mainCapture_.videoOutput.get(), pipCapture_.videoOutput.get()})
        if (out) out->setSampleBufferDelegate(nullptr, nullptr);
    if (mainCapture_.audioOutput) mainCapture_.audioOutput->setSampleBufferDelegate(nullptr, nullptr);
    if (m_CaptureSession_LiveView) m_CaptureSession_LiveView->stopRunning();
    if (m_CaptureSession_LiveViewPIP) m_CaptureSession_LiveViewPIP->stopRunning();
    // Drain in road order: capture, delivery, recorder.
    for (auto* q : {m_CaptureSessionQueue_LiveView.get(), m_CaptureSessionQueue_LiveViewPIP.get(),
                    m_VideoDataOutputQueue_LiveView.get(), m_AudioDataOutputQueue_LiveView.get(),
                    m_VideoDataOutputQueue_LiveViewPIP.get(), m_WritingQueue})
        if (q) q->sync([] {});
    // Comes after the drain, because blocks still waiting in the queues may use the recorder until
    // they have finished.
    shutDownRecorder();
}

// Prepares one live-view session, and the order matters. The stored settings are loaded into the
// shared state first; the resets after that replace what must not carry over from an earlier
// session, such as the zoom, the active tool and the recording flag. The panels are built on that
// state, and loaded_ is set last, so show and hide events have no effect before then.
void MainViewController::viewDidLoad() {
    auto& g = gv();
    // A screen reader names every picture button, tooltip or not.
    nameIconButtons(this);
    // 2. The window the user came from closes.
    closeWindowsOfPreviousMode(MainMode_LiveView);
    // 3. Every stored setting into the shared state.
    getSettingsPlist_ToGlobalVar();
    // 4. Spinner tint.
    tintSpinner(ui->ProgressIndicator_Waiting);
    tintSpinner(ui->ProgressIndicator_StopMotion_ExportProcessing);
    // 5. Shared state.
    g.setIsAVCaptureSessionErrorKey(false);
    g.setNMainMode(MainMode_LiveView);
    g.setNFuncExpandSelected(FuncExpand_Snapshot);
    g.setIsVideoRecording(false);
    // 6. Connection type.
    SysLogf("< ConnectionType: %d >", g.nConnectionType());
    // A negative type counts as not chosen, so the row stored by the connection chooser is taken,
    // for example "2" for Wi-Fi STA. A type of 0 or more is kept.
    if (g.nConnectionType() < 0)
        g.setNConnectionType(int32_t(rowOf(settingValue({"App", "StartConnectionType", "Current"}))));
    // 7. Picture state.
    g.setIndexOfSelectedRotate_LiveView_backup(-1);
    g.setIsEnable_FreezeLiveVideo_LiveView(false);
    g.setNPreviewStatus_LiveView(PreviewScale_Fit);
    g.setNPreviewStatus_LiveView_backup(-1);
    g.setFZoomValue_LiveView(1.0f);
    g.setIsMENULiveView_DeviceChanged(false);
    // 8. Left tool bar.
    g.setIsLSideSelected_Mask(false);
    g.setNLSideSelected_Mask(0x11);
    g.setIsLSideSelected_Highlight(false);
    g.setNLSideSelected_Highlight(0x22);
    g.setIsLSideSelected_GridLines(false);
    g.setNLSideSelected_GridLines(0x30);
    g.setIsLSideSelected_Select(false);
    g.setIsLSideSelected_Move(false);
    g.setIsLSideSelected_Shape(false);
    g.setNLSideSelected_Shape(0x61);
    g.setIsLSideSelected_Pen(false);
    g.setNLSideSelected_Pen(0x71);
    g.setNLSideSelected_Pen_DisappearInk(0);
    g.setIsLSideSelected_Eraser(false);
    g.setNLSideSelected_Eraser(20);
    g.setIsLSideSelected_LineOption(false);
    g.setNLSideSelected_LineOption(6);
    // 9. The controller.
    hasVideo = false;
    hasAudio = false;
    is1stRenderPreview = false;
    nClipViewW_LiveView_backup = 0;
    nClipViewH_LiveView_backup = 0;
    // Either road may be absent, hence the null check. A road that exists drops its last picture,
    // to match the cleared preview state.
    for (auto* road : {mainRoad_.get(), pipRoad_.get()})
        if (road) road->forgetPicture();
    isLiveViewPIP_ON = false;
    ui->ImageView_LiveViewPIP->hide();
    isMouseDown_MaskMove_LiveView = isMouseDown_MaskScale_LiveView = false;
    isMouseDown_HighlightMove_LiveView = isMouseDown_HighlightScale_LiveView = false;
    isMouseDown_Select_LiveView = isMouseDown_Move_LiveView = isMouseDown_Move_LiveViewPIP = false;
    isMouseDown_Shape_LiveView = isMouseDown_Pen_LiveView = false;
    isSelectedPaintObj_LiveView = isSelectedPaintObj_Move_LiveView = isSelectedPaintObj_Scale_LiveView = false;
    isScreen_Miniaturize = false;
    // 10. Stop-motion frame list.
    arrayStopMotionThumbList.clear();
    QListWidget* list = ui->CollectionView_StopMotionThumbList;
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::LeftToRight);
    // Without wrapping the frames stay in one row and the strip scrolls sideways.
    list->setWrapping(false);
    list->setSpacing(5);
    // A cell is a 160 x 137 item plus a gap of 5, so 165 x 142, which fits in the 150 pixels of
    // height that layoutPreviewArea gives the strip.
    list->setGridSize(QSize(160 + 5, 137 + 5));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list then emits a signal for a right click instead of showing a menu itself.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->View_StopMotionThumb->hide();
    ui->Label_StopMotion_Counting->setText("0 / 0");
    ui->View_StopMotion_Counting->hide();
    ui->ScrollView_StopMotionTransparentLayer->hide();
    // 11. Stop-motion export dialog. Both panels lie over the picture: an opaque rounded ground keeps their texts readable.
    const QString panelGround =
        QString("background: palette(window); border: 1px solid palette(mid); border-radius: %1px;").arg(10);
    ui->Label_StopMotion_ExportDislog_BG->setStyleSheet(panelGround);
    ui->Label_StopMotion_ExportProcessing_BG->setStyleSheet(panelGround);
    ui->Label_StopMotion_ExportTitle->setText(Localized("Export Your Stop Motion"));
    ui->Label_StopMotion_ExportDescription->setText(
        Localized("Please set the framerate per second to export your video file."));
    ui->Label_FPS->setText(Localized("FPS"));
    ui->Button_StopMotionExport_Cancel->setCanSelected(false);
    ui->Button_StopMotionExport_Cancel->setHasBorder(true);
    ui->Button_StopMotionExport_Cancel->setTitle(Localized("Cancel"));
    ui->Button_StopMotionExport_Export->setCanSelected(false);
    ui->Button_StopMotionExport_Export->setHasBorder(true);
    ui->Button_StopMotionExport_Export->setTitle(Localized("Export"));
    ui->PopUpButton_FPS->clear();
    // The stored setting is a row in this list, not a frame rate. Row 6 means 8 frames per second,
    // because 7 is not offered. Inserting or reordering entries would change the meaning of
    // settings already saved.
    ui->PopUpButton_FPS->addItems({"1", "2", "3", "4", "5", "6", "8", "9", "10", "12", "24", "30"});
    indexOfSelected_FPS = setting::stopMotionFpsRow();
    // A stored row outside the list is not applied; the box then stays on its first entry, which
    // Qt selects when the items are added.
    if (indexOfSelected_FPS >= 0 && indexOfSelected_FPS < ui->PopUpButton_FPS->count())
        ui->PopUpButton_FPS->setCurrentIndex(int(indexOfSelected_FPS));
    ui->View_StopMotion_ExportDialog->hide();
    // 12. Export progress panel.
    ui->Label_StopMotion_ExportProcessing_Processing->setText(QString("%1...").arg(Localized("Processing")));
    ui->View_StopMotion_ExportProcessing->hide();
    ui->Button_StopMotion_Exit->setCanSelected(false);
    ui->Button_StopMotion_Exit->setHasBorder(false);
    ui->Button_StopMotion_Exit->hide();
    // 13. Stop-motion frames on disk.
    isDisp_CaptureAlert = isCapture_Insert = isCapture_Replace = false;
    // Looks for frames left on disk after the list was cleared in step 10, so frames from an
    // earlier session appear again.
    funcFindFilesIn_SharedPublicStopMotion();
    if (!arrayStopMotionThumbList.empty()) {
        for (size_t i = 0; i < arrayStopMotionThumbList.size(); ++i) {
            // The counter is one-based, so the frame at index 0 is shown as 1. The loop ends at
            // the first selected frame, in line with the list's single selection.
            if (!arrayStopMotionThumbList[i]->isSelected) continue;
            update_StopMotion_Counting(QString::number(qlonglong(i + 1)));
            break;
        }
    }
    // 14. Disappearing ink.
    isDisappearInkObjsUpdateDone.reset();
    // The first tick comes from the event loop about 200 ms later, so the empty object lists set
    // on the next lines are in place before the fade handler needs them.
    inkTimer_.start();
    g.setArrayMyVMObjs(makeList<MyVMObj>({}));
    g.setArrayMyVMDisappearInkPenObjs(makeList<MyVMObj>({}));
    // 15. Panels.
    isParseHandlerRunning = false;
    initializeUI_View_USide();
    initializeUI_View_LSide();
    initializeUI_View_RSide();
    initializeUI_View_BSide();
    initializeOutputActions();
    initializeUI_LiveView();
    setupButtonImages();
    ui->View_RecordingDuration->hide();
    tintSpinner(ui->ProgressIndicator_Waiting);
    ui->ProgressIndicator_Waiting->hide();
    // 16. Output-file list.
    if (!g.myOutput()) g.setMyOutput(std::make_shared<FindMyOutput>());
    // The scan must come before the reload, which shows the result in the table.
    g.myOutput()->findFilesIn(g.stringOfPath_Output());
    reloadTableView_Output();
    // 17. Recordings make their temporary names and frame buffers when they start.
    // 19. Hand over: the next mode's controller closes this window.
    uiRegistry().setMyViewController_Main(this);
    g.setIsSegueFrom_Main(true);
    // 20, 21. Tooltips and the keyboard.
    setupTooltips();
    startKeyboardListener();
    // 22. Which camera to show.
    decideDiscoveryAtLoad();
    // 23. Queues.
    initializeDispatchQueue();
    // From here on showEvent and hideEvent take effect. If the window is already visible, its show
    // event came while loaded_ was false and was ignored, so viewWillAppear is called by hand.
    loaded_ = true;
    if (isVisible()) viewWillAppear();
}

// The order is part of the contract: entry n belongs to row n of the handler table in
// viewWillAppear. Add, remove or move a name in both places together. viewWillDisappear uses the
// same list to unsubscribe.
const std::vector<std::string>& MainViewController::observedNotificationNames() {
    static const std::vector<std::string> names = {
        "MyMainViewWindowDidEndLiveResizeNotification",
        "event_SetButtonMenuLiveViewStatus_Normal",
        "event_ChangeDevice_LiveView",
        "event_ChangeDeviceFormat_LiveView",
        "event_MenuV_1by1",
        "event_MenuV_Fit",
        "event_MenuV_ZoomIn",
        "event_MenuV_ZoomOut",
        "event_MenuV_Freeze",
        "event_deselectingObj",
        "event_Update_GeneralSetting_Output",
        "event_Update_GeneralSetting_Tooltip",
        "event_Update_PIPSetting_Device",
        "event_Update_PIPSetting_Resolution",
        "event_Update_MicrophoneDevice",
        kCaptureSessionRuntimeErrorNotification,
        "event_SelectConnection_USB",
        "event_SelectConnection_WiFiAP",
        "event_SelectConnection_WiFiSTA",
        "ScrollViewDidLiveScrollNotification",
        "event_StopMotion_ThumbListDelSelectObj_withKeyDel",
        "MyVM_WindowWillMiniaturize",
        "event_MyVM_LSideSelect_withKeyboardTab",
    };
    return names;
}

// Subscribes the handlers, except when the window returns from being miniaturized:
// viewWillDisappear left them in place then, so they still work. Both branches end in the resize
// routine, which lays the view out and clears the miniaturize flag.
void MainViewController::viewWillAppear() {
    if (isScreen_Miniaturize) {
        SysLog("<* VM_viewWillAppear & screen minaturize flag is YES (do nothing) *>");
    } else {
        SysLog("<* VM_viewWillAppear *>");
        auto& nc = NotificationCenter::defaultCenter();
        // Each row fills one of two handler slots and leaves the other null. The second slot has a
        // different signature and serves Freeze, the capture runtime error and the scroller.
        const MemberObserver<MainViewController> rows[] = {
            {&MainViewController::mainViewWindowDidEndLiveResize, nullptr},
            {&MainViewController::notify_SetButtonMenuLiveViewStatus_Normal, nullptr},
            {&MainViewController::notify_ChangeDevice_LiveView, nullptr},
            {&MainViewController::notify_ChangeDeviceFormat_LiveView, nullptr},
            {&MainViewController::notify_MenuV_1by1, nullptr},
            {&MainViewController::notify_MenuV_Fit, nullptr},
            {&MainViewController::notify_MenuV_ZoomIn, nullptr},
            {&MainViewController::notify_MenuV_ZoomOut, nullptr},
            {nullptr, &MainViewController::notify_MenuV_Freeze},
            {&MainViewController::notify_deselectingObj, nullptr},
            {&MainViewController::notify_Update_GeneralSetting_Output, nullptr},
            {&MainViewController::notify_Update_GeneralSetting_Tooltip, nullptr},
            {&MainViewController::notify_Update_PIPSetting_Device, nullptr},
            {&MainViewController::notify_Update_PIPSetting_Resolution, nullptr},
            {&MainViewController::notify_Update_MicrophoneDevice, nullptr},
            {nullptr, &MainViewController::funcCaptureSessionRuntimeError},
            {&MainViewController::notify_SelectConnection_USB, nullptr},
            {&MainViewController::notify_SelectConnection_WiFiAP, nullptr},
            {&MainViewController::notify_SelectConnection_WiFiSTA, nullptr},
            {nullptr, &MainViewController::notifyScroller},
            {&MainViewController::notify_StopMotion_ThumbListDelSelectObj_withKeyDel, nullptr},
            {&MainViewController::notify_MyVM_WindowWillMiniaturize, nullptr},
            {&MainViewController::notify_MyVM_LSideSelect_withKeyboardTab, nullptr},
        };
        replaceObservers(nc, this, observedNotificationNames(), rows);
    }
    mainViewWindowDidEndLiveResize();
}

// Stops the picture source and unsubscribes. A miniaturized window returns early and keeps both
// running. Otherwise the connection type decides: a Wi-Fi mode stops its parse handler, while USB
// stops its capture sessions on their own queues.
void MainViewController::viewWillDisappear() {
    if (isScreen_Miniaturize) {
        SysLog("<* VM_viewWillDisappear & screen minaturize flag is YES (do nothing) *>");
        return;
    }
    SysLog("<* VM_viewWillDisappear & screen minaturize flag is NO *>");
    auto& g = gv();
    if (g.nConnectionType() != ConnectionType_USB) {
        stopWifiParseHandlerRunning();
    } else {
        if (m_CaptureSessionQueue_LiveViewPIP) {
            auto session = m_CaptureSession_LiveViewPIP;
            // Stopping runs on the session's queue, so the main thread does not wait for it. The
            // block uses this, and shutDown's sync on the same queue lets it finish before the
            // object goes.
            m_CaptureSessionQueue_LiveViewPIP->async([this, session] {
                if (session && session->isRunning()) {
                    session->stopRunning();
                    isLiveViewPIP_ON = false;
                }
            });
        }
        if (m_CaptureSessionQueue_LiveView) {
            // The block works on this copy, so it stops the session that was current now even if
            // the member is changed before the block runs.
            auto session = m_CaptureSession_LiveView;
            m_CaptureSessionQueue_LiveView->async([session] {
                if (session && session->isRunning()) session->stopRunning();
            });
        }
        dropUVCController_LiveView();
    }
    if (uiRegistry().trackingArea_For_View_USide()) {
        // The pointer tracking of the top strip ends with the view (the shared property keeps it).
        setMouseTracking(false);
    }
    // Removes the listed names one by one, so other subscriptions of this object stay; shutDown is
    // the place that drops the observer as a whole.
    for (const auto& name : observedNotificationNames()) NotificationCenter::defaultCenter().removeObserver(this, name);
}

// Brings everything that depends on the window size up to date, on the main thread. It serves as
// the handler for the end of a resize and as the last step of viewWillAppear. The layout must run
// before the viewport is measured, or the stored clip size and the spinner position would belong
// to the old size.
void MainViewController::mainViewWindowDidEndLiveResize() {
    runOnMainThread([this] {
        SysLog("< VM_mainViewWindowDidEndLiveResize >");
        deselecting_ShapeObj();
        auto& g = gv();
        rememberModeWindowSize(window());
        SysLogf("< LiveView windowDidEndLiveResize, %f x %f >", g.fWindowWidth(), g.fWindowHeight());
        // One pointer tracking over the whole view drives the top-bar zones.
        setMouseTracking(true);
        uiRegistry().setTrackingArea_For_View_USide(this);
        layoutPreviewArea();
        const QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
        nCurrent_ClipViewW_LiveView = clip->width();
        nCurrent_ClipViewH_LiveView = clip->height();
        QProgressBar* spin = ui->ProgressIndicator_Waiting;
        // Centres the spinner in the visible part: a 32 x 32 spinner in an 800 x 600 viewport goes
        // to (384, 284).
        spin->move(int((clip->width() - spin->width()) * 0.5), int((clip->height() - spin->height()) * 0.5));
        func_RearrangeLBtnsPos();
        if (g.nFuncExpandSelected() == FuncExpand_StopMotion && !arrayStopMotionThumbList.empty())
            func_1by1DisplayTransparentLayer();
        // Cleared this late on purpose of order: viewWillAppear has tested the flag before calling
        // here. Cleared earlier, a restored window would subscribe its handlers again.
        if (isScreen_Miniaturize) {
            SysLog("< VM_mainViewWindowDidEndLiveResize, reset screen miniaturize flag to NO >");
            isScreen_Miniaturize = false;
        }
    });
}

// The preview's children are placed by frame, as the window layout has them.
void MainViewController::layoutPreviewArea() {
    // Positions are relative to View_Preview. The picture and the layers above it get the same
    // rectangle, so a point has the same coordinates in each of them, which drawing over the
    // picture relies on.
    QWidget* area = ui->View_Preview;
    const QRect all(0, 0, area->width(), area->height());
    for (QWidget* w : {static_cast<QWidget*>(ui->ScrollView_RenderPreview_LiveView),
                       static_cast<QWidget*>(ui->ScrollView_StopMotionTransparentLayer),
                       static_cast<QWidget*>(ui->ImageView_MaskHighlightLayer_LiveView),
                       static_cast<QWidget*>(ui->ImageView_GridLinesLayer_LiveView),
                       static_cast<QWidget*>(ui->ScrollView_MyVMPaintObjs),
                       static_cast<QWidget*>(ui->ScrollView_MyVMDisappearInkObjs),
                       static_cast<QWidget*>(ui->ScrollView_MyVMSharedView),
                       static_cast<QWidget*>(ui->View_SysPreview_LiveView),
                       static_cast<QWidget*>(ui->View_SysPreview_LiveViewPIP)})
        w->setGeometry(all);
    // The camera-menu button stays left of the open output list.
    ui->Button_Menu_LiveView->move(
        area->width() - ui->OutputPanel_RSide->coveredWidth() - ui->Button_Menu_LiveView->width() - 8, 8);
    // The expanded bar rides above the stop-motion strip while that shows.
    ui->View_BSide_Expand->move((area->width() - ui->View_BSide_Expand->width()) / 2,
                                area->height() - stopMotionStripInset() - ui->View_BSide_Expand->height() - 4);
    // The strip takes the bottom 150 pixels: in an area 600 high it starts at y = 450. The list
    // inside it has its own coordinates and therefore starts at 0.
    ui->View_StopMotionThumb->setGeometry(0, area->height() - 150, area->width(), 150);
    ui->CollectionView_StopMotionThumbList->setGeometry(0, 0, area->width(), 150);
    ui->View_StopMotion_Counting->move((area->width() - ui->View_StopMotion_Counting->width()) / 2, 8);
    ui->View_StopMotion_ExportDialog->move((area->width() - ui->View_StopMotion_ExportDialog->width()) / 2,
                                           (area->height() - ui->View_StopMotion_ExportDialog->height()) / 2);
    ui->View_StopMotion_ExportProcessing->move((area->width() - ui->View_StopMotion_ExportProcessing->width()) / 2,
                                               (area->height() - ui->View_StopMotion_ExportProcessing->height()) / 2);
    placeControlsBelowTopBar();
}

// Runs for each size step and just moves widgets. Storing the window size, deselecting shapes and
// measuring the clip wait for mainViewWindowDidEndLiveResize.
void MainViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutPreviewArea();
    placeBSideComponents();  // the bar spans the window: its buttons stay in its middle
}

// The leading :: selects the global function; without it the method would call itself without end.
void MainViewController::WriteLogFile(const QString& text) { ::WriteLogFile(text); }

// A show before viewDidLoad has finished is ignored here; viewDidLoad makes up for it at its end.
void MainViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A window coming back from the Dock shows spontaneously; other
    // spontaneous shows (a desktop switch) change nothing.
    if (loaded_ && (!e->spontaneous() || isScreen_Miniaturize)) viewWillAppear();
}

// Uses the same test as showEvent, so the two stay paired. A desktop switch hides spontaneously
// with the flag unset and is ignored. A miniaturize with the flag set passes the test, but
// viewWillDisappear then returns early and the camera keeps running.
void MainViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (loaded_ && (!e->spontaneous() || isScreen_Miniaturize)) viewWillDisappear();
}

// Returned by value; QImage shares its pixels until one side writes, so the call costs no full
// copy of the picture.
QImage MainViewController::displayedPreview() const { return nsImage_RenderPreview_LiveView; }
