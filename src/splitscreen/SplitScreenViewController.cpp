// SPDX-License-Identifier: GPL-3.0-or-later
#include "splitscreen/SplitScreenViewController.h"

#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <cmath>

#include "app/GlobalVar.h"
#include "control/CameraQueue.h"
#include "app/Tooltips.h"
#include "app/UiRegistry.h"
#include "app/LogFile.h"
#include "app/WindowControllers.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideoFormat2.h"
#include "media/MovieRecorder.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/SysLog.h"
#include "splitscreen/DropImageView.h"
#include "ui_SplitScreenViewController.h"

namespace {
// The ink fade runs on this beat.
constexpr int kDisappearInkTimerMs = 200;
// The view size the mask overlay rescales from until the first resize.
constexpr double kInitialViewWidth = 1024, kInitialViewHeight = 768;
constexpr int64_t kInitialZoom = 10;

// The plain controller pointer can be captured because the call waits for the block. The posting
// thread is held up until the main thread has run it.
void onMainWaiting(SplitScreenViewController* vc, void (SplitScreenViewController::*fn)()) {
    runOnMainThread([vc, fn] { (vc->*fn)(); }, true);
}

// The observers of the shown view, in registration (and removal) order.
struct ObserverRow {
    std::string name;
    // The controller comes in as an argument, so the table holds no pointer to one and can serve
    // every instance.
    std::function<void(SplitScreenViewController&, const Notification&)> handle;
};

// Built once, at the first call. Registration and removal both read it, so a row added here is
// also taken off when the view goes.
const std::vector<ObserverRow>& observerTable() {
    using VC = SplitScreenViewController;
    static const std::vector<ObserverRow> rows = [] {
        std::vector<ObserverRow> t;
        // These handlers run directly on the thread that delivers the notification, without a
        // change to the main thread.
        auto plain = [&](const char* name, void (VC::*fn)()) {
            t.push_back({name, [fn](VC& vc, const Notification&) { (vc.*fn)(); }});
        };
        auto mainWait = [&](const char* name, void (VC::*fn)()) {
            t.push_back({name, [fn](VC& vc, const Notification&) { onMainWaiting(&vc, fn); }});
        };
        // Makes four rows from one pattern: "event_OpenImage%d" becomes event_OpenImage1 to
        // event_OpenImage4. The pane number is captured by value, as the loop variable is gone
        // when the handler runs.
        auto perPane = [&](const char* pattern, std::function<void(VC&, int)> fn) {
            for (int n = 1; n <= 4; ++n)
                t.push_back({QString::asprintf(pattern, n).toStdString(),
                             [fn, n](VC& vc, const Notification&) { fn(vc, n); }});
        };
        plain("MySplitScreenWindow_WindowDidEndLiveResizeNotification", &VC::mySplitScreenWindow_WindowDidEndLiveResize);
        plain("Update_StatusPreviewNotification", &VC::update_StatusPreview);
        perPane("event_Set_ButtonMenu%d_statusNormal", [](VC& vc, int n) {
            runOnMainThread([&vc, n] { vc.set_ButtonMenu_statusNormal(n); }, true);
        });
        perPane("event_ChangeSSDevice%d", [](VC& vc, int n) { vc.notify_ChangeSSDevice(n); });
        perPane("event_ChangeSSResolution%d", [](VC& vc, int n) { vc.notify_ChangeSSResolution(n); });
        perPane("event_ChangeSS%d_1x1", [](VC& vc, int n) { vc.notify_ChangeSS_1x1(n); });
        perPane("event_ChangeSS%d_Fit", [](VC& vc, int n) { vc.notify_ChangeSS_Fit(n); });
        perPane("event_OpenImage%d", [](VC& vc, int n) { vc.notify_OpenImage(n); });
        mainWait("event_Update_GeneralSetting_Output", &VC::func_Update_GeneralSetting_Output);
        mainWait("event_Update_GeneralSetting_Tooltip", &VC::setup_SS_Tooltips);
        mainWait("event_Update_MicrophoneDevice", &VC::func_Update_MicrophoneDevice);
        // Written out by hand because this handler needs the notification itself, which the
        // helpers above drop.
        t.push_back({kCaptureSessionRuntimeErrorNotification,
                     [](VC& vc, const Notification& n) { vc.notify_CaptureSessionRuntimeError(n); }});
        mainWait("event_SelectConnection_USB", &VC::func_SelectConnection_USB);
        mainWait("event_SelectConnection_WiFiAP", &VC::func_SelectConnection_WiFiAP);
        mainWait("event_SelectConnection_WiFiSTA", &VC::func_SelectConnection_WiFiSTA);
        plain("MySS_WindowWillMiniaturize", &VC::notify_MySS_WindowWillMiniaturize);
        return t;
    }();
    return rows;
}
}  // namespace

// The order matters: setupUi creates the named widgets, the panes then find theirs among them, and
// only after that can their buttons be connected. Queues, roads and shared state are not set up
// here but in viewDidLoad.
SplitScreenViewController::SplitScreenViewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SplitScreenViewController>()) {
    ui->setupUi(this);
    link_ = std::make_shared<Link>(this);
    for (int n = 1; n <= 4; ++n) panes_[size_t(n - 1)] = std::make_unique<SplitScreenPane>(n, this);
    inkTimer_.setInterval(kDisappearInkTimerMs);
    connect(&inkTimer_, &QTimer::timeout, this, [this] { timer_SSProcessing_DisappearInkDisplay(); });
    // The layers over the panes pass the pointer (and dropped files) through.
    for (QWidget* w : {ui->View_DrawObjsLayer, static_cast<QWidget*>(ui->View_MySSPaintObjs), static_cast<QWidget*>(ui->View_MySSDisappearInkObjs),
                       static_cast<QWidget*>(ui->ImageView_SS_GridLines),
                       static_cast<QWidget*>(ui->ImageView_SS_MaskHighlight), static_cast<QWidget*>(ui->View_MySSSharedView)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAutoFillBackground(false);
    }
    for (QWidget* bar : {ui->ViewUSide, ui->ViewLSide, ui->ViewBSide}) bar->setAutoFillBackground(true);
    connectBars();
    for (int n = 1; n <= 4; ++n) {
        BarButton* menu = pane(n).Button_Menu;
        connect(menu, &BarButton::action, this, [this, n] { Button_Menu_click(n); });
        connect(pane(n).Button_Cancel, &BarButton::action, this, [this, n] { Button_Cancel_click(n); });
    }
    connect(ui->Button_MH_AdjBlack, &BarButton::action, this, [this] { Button_MH_AdjBlack_click(); });
    connect(ui->Button_MH_AdjTransparent, &BarButton::action, this, [this] { Button_MH_AdjTransparent_click(); });
    connect(ui->Button_MH_AdjCancel, &BarButton::action, this, [this] { Button_MH_AdjCancel_click(); });
    connectAnnotationActions();
    installPointerInput();
}

// Repeats nothing if shutDown has already run. It has to happen here, while the members and
// widgets still exist.
SplitScreenViewController::~SplitScreenViewController() { shutDown(); }

// Everything that runs on its own threads is stopped before the members go.
void SplitScreenViewController::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    NotificationCenter::defaultCenter().removeObserver(this);
    inkTimer_.stop();
    // A running recording is finished before the link is cut and the sources stop.
    if (gv().isSSVideoRecording()) finishRecording();
    // Waiting threads and queued blocks no longer reach the view.
    link_->cut();
    // A snapshot's main-thread steps are skipped now; its still waits are bounded.
    waitForSnapshot();
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = pane(n);
        // The panes' camera commands still waiting are called off.
        CameraQueue::of(n).callOff();
        // The running flag selects panes fed by a network stream; the next line handles capture
        // sessions, which are stopped only if they run.
        if (p.isParseHandlerRunning) stopWiFiParseHandlerRunning(n);
        if (p.m_CaptureSession && p.m_CaptureSession->isRunning()) p.m_CaptureSession->stopRunning();
    }
    // An empty block run with sync on a serial queue returns only once the earlier blocks are
    // done, so no session work is left behind. The queues are null if viewDidLoad never ran.
    for (int n = 1; n <= 4; ++n)
        if (pane(n).m_CaptureSessionQueue) pane(n).m_CaptureSessionQueue->sync([] {});
    stopPaneSources();
    // The roads close their gates, drain their queues and only then go with the panes.
    closePaneRoads();
    // Waits in the same way for the writing work, after the roads that deliver pictures have
    // closed.
    if (m_WritingQueue()) m_WritingQueue()->sync([] {});
    // Another controller may have registered itself by now, and its entry must not be wiped.
    if (uiRegistry().myViewController_SplitScreen() == this) uiRegistry().setMyViewController_SplitScreen(nullptr);
}

// Runs after construction and brings the window to its starting state: shared values first, then
// panels, queues and the device search. Appearance handling stays off until loaded_ is set at the
// end.
void SplitScreenViewController::viewDidLoad() {
    auto& g = gv();
    // A screen reader names every picture button, tooltip or not.
    nameIconButtons(this);
    // 2. The window the user came from closes.
    closeWindowsOfPreviousMode(MainMode_SplitScreen);
    // 3. Shared state of the window.
    g.setIsAVCaptureSessionErrorKey(false);
    g.setFViewWidth_bak(kInitialViewWidth);
    g.setFViewHeight_bak(kInitialViewHeight);
    g.setNMainMode(MainMode_SplitScreen);
    g.setNSplitMode(SplitMode_2Side);
    // 4. Pane 1 is the selected pane.
    for (int n = 1; n <= 4; ++n) pane(n).isSelected_Preview = n == 1;
    // 5. Every pane starts empty with nothing chosen.
    for (int n = 1; n <= 4; ++n) pane(n).setStatus(PreviewStatus_Empty);
    for (int n = 1; n <= 4; ++n) {
        GlobalVar::PaneVars v = pane(n).vars();
        v.setIndexOfSelectedSSDevice(0);
        v.setIndexOfSelectedSSDeviceFormat(-1);
    }
    g.setIndexOfSelectedSSAudio(-1);
    for (int n = 1; n <= 4; ++n) {
        GlobalVar::PaneVars v = pane(n).vars();
        v.setIsPreviewing(false);
        v.setFSSFitScale(0);
        v.setSizeSSClipView_bak(Size{});
        v.setLSSZoom(kInitialZoom);
        v.setNSSRotate(0);
        v.setNSSRotate_bak(0);
        v.setNPreviewStatus(0);
        v.setNPreviewStatus_bak(-1);
        v.setIsSSFreeze(false);
        v.setNSSLamp(0);
        // On a first load the roads do not exist yet at this point; initializeDispatchQueue makes
        // the same call again once it has created them.
        handBackupsToRoad(n);
    }
    // 6, 8. The controller's flags.
    for (int n = 1; n <= 4; ++n) {
        pane(n).is1stRenderPreview = false;
        pane(n).isCapturePhotoOutput_Saved = false;
    }
    isSupportBuiltInUVC = false;
    indexOf1stBuiltInUVC = -1;
    isIncludeBuiltInMic = false;
    isDisappearInkObjs_UpdateDataDone.reset();
    mySSMaskObj = mySSHighlightObj = nullptr;
    isScreen_Miniaturize = false;
    // 7. The ink fade.
    inkTimer_.start();
    // 9. The annotation lists.
    g.setArrayMySSObjs(makeList<MySSObj>({}));
    g.setArrayMySSDisappearInkPenObjs(makeList<MySSObj>({}));
    // 10. No network camera in any pane.
    for (int n = 1; n <= 4; ++n) {
        pane(n).vars().setIndexOfSelectedSSWiFiDevice(0);
        pane(n).vars().setIndexOfSelectedSSWiFiFormat(-1);
        pane(n).isParseHandlerRunning = false;
    }
    // 11. Panels.
    initialize_ViewLSide();
    initialize_ViewRSide();
    initialize_ViewUSide();
    initialize_ViewBSide();
    initialize_FuncView_Preview();
    setupButtonImages();
    // 12. Recording.
    isCanWrite = false;
    g.setIsSSVideoRecording(false);
    ui->View_RecordingDuration->hide();
    // 13. The combined picture's base: one black pixel.
    ciImageSS_Black1x1 = cv::Mat(1, 1, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // 14. The next mode's controller closes this window.
    uiRegistry().setMyViewController_SplitScreen(this);
    g.setIsSegueFrom_SplitScreen(true);
    // 15. Queues.
    initializeDispatchQueue();
    // 16, 17. Whether discovery is needed; the hand-off waits in every case.
    auto registry = FindMyDevice2::sharedInstance();
    // Stays false when no usable device is known yet, and a search is then started below.
    bool finished = false;
    if (g.nConnectionType() != 0) {
        // For a network connection one detected device is enough. The live view's choice is
        // carried over only if this window has none of its own and the live view's index is not
        // negative.
        finished = listCount(registry->arrayDetectWiFiDevices()) > 0;
        if (finished && g.indexOfSelectedSSWiFiDetect() < 0 && g.indexOfSelectedWiFiDev_LiveView() >= 0)
            g.setIndexOfSelectedSSWiFiDetect(g.indexOfSelectedWiFiDev_LiveView());
    } else {
        // The second check runs only if the list holds at least one device.
        finished = listCount(registry->arrayDetectVideoDevices()) > 0 &&
                   recheck_DetectedVideoDevices_hasSupportBuiltInDevice();
    }
    if (!finished) {
        // Lowered before either thread starts, so that a true left by an earlier search cannot be
        // taken for the end of this one.
        g.setIsFindDevicesFinish(false);
        startDisplayThread();
    }
    startWaitingThread();
    // With devices already known no search will report its end, so the flag is raised here.
    if (finished) g.setIsFindDevicesFinish(true);
    // showEvent ignores shows that come before this is set. If the window is already visible, its
    // appearance is therefore made up for on the next line.
    loaded_ = true;
    if (isVisible()) viewWillAppear();
}

// Taken from the observer table, so the names removed are the names registered. The list is built
// once and the reference stays valid.
const std::vector<std::string>& SplitScreenViewController::observedNotificationNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const ObserverRow& r : observerTable()) n.push_back(r.name);
        return n;
    }();
    return names;
}

// Registers the observers and lays the window out.
void SplitScreenViewController::viewWillAppear() {
    // On a return from the Dock the observers are still registered, because viewWillDisappear left
    // early. The flag has to be read before the layout call below, which resets it.
    if (isScreen_Miniaturize) {
        SysLog("<* SS_viewWillAppear & screen minaturize flag is YES (do nothing) *>");
    } else {
        SysLog("<* SS_viewWillAppear *>");
        auto& nc = NotificationCenter::defaultCenter();
        for (const ObserverRow& r : observerTable())
            nc.replaceObserver(this, r.name, [this, handle = r.handle](const Notification& n) { handle(*this, n); });
    }
    mySplitScreenWindow_WindowDidEndLiveResize();
    setup_SS_Tooltips();
}

// Undoes viewWillAppear and stops what the panes run. Which sources are stopped depends on the
// connection type: network streams for a nonzero one, capture sessions for 0.
void SplitScreenViewController::viewWillDisappear() {
    if (isScreen_Miniaturize) {
        SysLog("<* SS_viewWillDisappear & screen minaturize flag is YES (do nothing) *>");
        // On the way to the Dock nothing is stopped: recording, cameras and observers go on.
        return;
    }
    SysLog("<* SS_viewWillDisappear & screen minaturize flag is NO *>");
    auto& g = gv();
    if (g.nConnectionType() != 0) {
        // The recording is finished while its sources still run; they stop right after.
        if (g.isSSVideoRecording()) finishRecording();
        for (int n = 4; n >= 1; --n)
            if (pane(n).isParseHandlerRunning) stopWiFiParseHandlerRunning(n);
    } else {
        if (g.isSSVideoRecording()) finishRecording();
        for (int n = 1; n <= 4; ++n) {
            const auto& session = pane(n).m_CaptureSession;
            if (session && session->isRunning()) session->stopRunning();
        }
    }
    // Tracking is given up only if this view still holds it.
    if (uiRegistry().trackingArea_For_View_USide() == this) {
        setMouseTracking(false);
        uiRegistry().setTrackingArea_For_View_USide(nullptr);
    }
    for (const std::string& name : observedNotificationNames()) NotificationCenter::defaultCenter().removeObserver(this, name);
}

// A size set for tests takes the place of the widget's own.
QSizeF SplitScreenViewController::splitAreaSize() const {
    return areaSizeForTesting_ ? *areaSizeForTesting_ : QSizeF(size());
}

// Brings everything that depends on the window's size up to date. It is called when a live resize
// ends and from each viewWillAppear. The steps build on each other: the new size is published
// first, and the old one is replaced only near the end.
void SplitScreenViewController::mySplitScreenWindow_WindowDidEndLiveResize() {
    auto& g = gv();
    // 1, 2. The sizes the next mode window opens at and the canvas works in.
    SysLog("< SS_WindowDidEndLiveResize >");
    rememberModeWindowSize(window());
    const QSizeF area = splitAreaSize();
    // Published before the panes are placed, as later steps read the size from the shared state.
    g.setFViewWidth(area.width());
    g.setFViewHeight(area.height());
    // 3. One pointer tracking over the whole view.
    setMouseTracking(true);
    uiRegistry().setTrackingArea_For_View_USide(this);
    // 4. The panes and the left panel's buttons.
    update_UI_components_position();
    func_RearrangeLBtnsPos();
    // 5. Pane 1's fit scale (only logged).
    if (g.nStatus_Preview1() == PreviewStatus_Streaming) {
        if (const auto format = g.mySelectedSSVideoFormat1(); format && format->width > 0 && format->height > 0) {
            const Rect clip = g.rectSSClipView1();
            const float sx = float(clip.size.width) / float(format->width);
            const float sy = float(clip.size.height) / float(format->height);
            // The smaller ratio lets the whole picture fit. A clip of 508 x 764 and a format of
            // 1920 x 1080 give about 0.265 and 0.707, so 0.265 is kept.
            g.setFSSFitScale1(std::min(sx, sy));
            SysLogf("< Window Resize, fSSFitScale1=%f >", double(g.fSSFitScale1()));
        }
    }
    // 6. The black base of the combined picture, the canvas size in whole points.
    const int W = int(std::trunc(g.fViewWidth())), H = int(std::trunc(g.fViewHeight()));
    // cv::Mat takes rows before columns, so the height comes first. The last scalar value makes
    // the black opaque.
    ciImageSS_ResizeBlack = cv::Mat(std::max(H, 0), std::max(W, 0), CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // 7. The annotation layers' geometry.
    const double rootH = area.height();
    // Turned to y up with the area's height. The widths and heights below are cut to whole points,
    // and the annotation step works with those.
    rect_MySSPaintObjsView = fromTopLeft(QRectF(ui->View_MySSPaintObjs->geometry()), rootH);
    nWidth_MySSPaintObjsView = int32_t(rect_MySSPaintObjsView.size.width);
    nHeight_MySSPaintObjsView = int32_t(rect_MySSPaintObjsView.size.height);
    rect_MySSDisappearInkObjsView = fromTopLeft(QRectF(ui->View_MySSDisappearInkObjs->geometry()), rootH);
    nWidth_MySSDisappearInkObjsView = int32_t(rect_MySSDisappearInkObjsView.size.width);
    nHeight_MySSDisappearInkObjsView = int32_t(rect_MySSDisappearInkObjsView.size.height);
    // 8. The overlays that are on.
    if (g.isSSLBtnSelected_GridLines()) update_SS_GridLines_Display();
    if (g.isSSLBtnSelected_Mask()) update_SS_Mask_Display();
    if (g.isSSLBtnSelected_Highlight()) update_SS_Highlight_Display();
    // 9. The annotation objects follow the new size.
    func_UpdateContent_MySSObjs_withViewWidthHeight(nWidth_MySSPaintObjsView, nHeight_MySSPaintObjsView);
    if (listCount(g.arrayMySSObjs()) > 0) ui->View_MySSPaintObjs->update();
    if (listCount(g.arrayMySSDisappearInkPenObjs()) > 0) ui->View_MySSDisappearInkObjs->update();
    // 10. The size the mask rescales from next time.
    g.setFViewWidth_bak(g.fViewWidth());
    g.setFViewHeight_bak(g.fViewHeight());
    // 11. The recording frames are made at the canvas size when a recording
    // starts (the window does not resize while one runs).
    // 12. Image panes after pane 1 refit to their new cells.
    const int shown = panesShownBy(g.nSplitMode());
    // Panes the current mode does not show are left out, and the status check skips those that
    // hold no still image.
    for (int n = 2; n <= shown; ++n)
        if (pane(n).vars().nStatus_Preview() == PreviewStatus_Image) notify_ChangeSS_Fit(n);
    // 13. A restore from the Dock ends here.
    if (isScreen_Miniaturize) {
        SysLog("< SS_WindowDidEndLiveResize, reset screen miniaturize flag to NO >");
        // Reset at the very end, so the flag covers the whole restore. From here on, hiding the
        // window counts as a real disappearance again.
        isScreen_Miniaturize = false;
    }
}

// The flag has to be up before the hide event arrives: hideEvent and viewWillDisappear use it to
// tell a trip to the Dock from other hides. A repeated notification changes nothing.
void SplitScreenViewController::notify_MySS_WindowWillMiniaturize() {
    if (isScreen_Miniaturize) return;
    SysLog("< set screen minaturize flag >");
    isScreen_Miniaturize = true;
}

// The leading colons pick the global function; without them the method would call itself.
void SplitScreenViewController::WriteLogFile(const QString& text) { ::WriteLogFile(text); }

// Stores the chosen microphone and, if pane 1's session is running, stops it on its own queue and
// has it started again from the main thread.
void SplitScreenViewController::func_Update_MicrophoneDevice() {
    auto& g = gv();
    // A choice outside the list changes nothing.
    const auto mic = listAt(g.arraySSAudioDevices(), g.indexOfSelectedSSAudio());
    if (!mic) return;
    g.setMySelectedSSAudio(mic);
    SplitScreenPane& one = pane(1);
    // The queue is null until initializeDispatchQueue has run; the choice is stored by then and
    // nothing has to be restarted.
    if (!one.m_CaptureSessionQueue) return;
    // The block holds the session by shared pointer, so it lives until the block has run. The
    // controller is reached through the link and not through this, because it may be gone by then.
    one.m_CaptureSessionQueue->async([link = link_, session = one.m_CaptureSession] {
        // With no running session the new choice is only stored.
        if (!session || !session->isRunning()) return;
        session->stopRunning();
        // Pane 1 starts again with the new microphone; recordings take its sound.
        Link::onMainLater(link, [](SplitScreenViewController& vc) { vc.restartRunning_AVFoundation1_SS_For_MicUpdate(); });
    });
}

// Gives each pane its serial queues and its road, then makes the recorder if there is none. A pane
// that already has a session queue is skipped, so calling this again does not replace queues in
// use.
void SplitScreenViewController::initializeDispatchQueue() {
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = pane(n);
        if (p.m_CaptureSessionQueue) continue;  // once per controller
        p.m_CaptureSessionQueue = std::make_unique<SerialQueue>(p.label("CaptureSession%dQueue"));
        p.m_VideoDataOutputQueue = std::make_unique<SerialQueue>(p.label("VideoDataOutput%dQueue"));
        p.m_AudioDataOutputQueue = std::make_unique<SerialQueue>(p.label("AudioDataOutput%dQueue"));
        p.road = std::make_unique<CameraRoad>(n, p.label("PreviewRaw2NSImage%dQueue"));
        // Both calls need the road created just above.
        wirePaneRoad(n);
        handBackupsToRoad(n);
    }
    if (!recorder_) initializeRecorder();
}

// The window's resizing rules for the panels over the panes.
void SplitScreenViewController::layoutPanels() {
    // The layers cover the whole view, and the side panel fills the height between the upper and
    // lower bars. With a height of 768 and bars of 40 and 48 points it gets 680.
    const int w = width(), h = height();
    for (QWidget* layer : {ui->View_DrawObjsLayer, static_cast<QWidget*>(ui->View_MySSPaintObjs), static_cast<QWidget*>(ui->View_MySSDisappearInkObjs),
                           static_cast<QWidget*>(ui->ImageView_SS_GridLines),
                           static_cast<QWidget*>(ui->ImageView_SS_MaskHighlight), static_cast<QWidget*>(ui->View_MySSSharedView)})
        layer->setGeometry(0, 0, w, h);
    const int top = ui->ViewUSide->height();
    const int bottom = ui->ViewBSide->height();
    ui->ViewLSide->setGeometry(0, top, ui->ViewLSide->width(), std::max(0, h - top - bottom));
    // Leaves 64 points free under the button list, where the arrow button below is placed 8 points
    // above the panel's lower edge. A very low window gives 0, not a negative height.
    ui->ScrollView_LSideFuncBtn->resize(ui->ScrollView_LSideFuncBtn->width(),
                                        std::max(0, ui->ViewLSide->height() - ui->ScrollView_LSideFuncBtn->y() - 64));
    ui->Button_LSide_ArrowLeft->move(ui->Button_LSide_ArrowLeft->x(),
                                     ui->ViewLSide->height() - ui->Button_LSide_ArrowLeft->height() - 8);
    // Centred on the whole view's height, not on the panel's.
    ui->Button_LSide_ArrowRight->move(0, (h - ui->Button_LSide_ArrowRight->height()) / 2);
    layoutOutputPanel();
    ui->ViewBSide->move((w - ui->ViewBSide->width()) / 2, h - bottom);
    ui->View_RecordingDuration->move((w - ui->View_RecordingDuration->width()) / 2, top + 12);
}

// Only the panels follow each step of a resize. The panes and annotations are brought up to date
// by mySplitScreenWindow_WindowDidEndLiveResize.
void SplitScreenViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutPanels();
}

// Shows that come before viewDidLoad has finished are ignored, since it calls viewWillAppear
// itself for a visible window.
void SplitScreenViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A window coming back from the Dock shows spontaneously; other
    // spontaneous shows (a desktop switch) change nothing.
    if (loaded_ && (!e->spontaneous() || isScreen_Miniaturize)) viewWillAppear();
}

// Mirrors showEvent, so appearing and disappearing stay paired. A spontaneous hide without the
// miniaturize flag does nothing; with it, viewWillDisappear is called and returns early; a hide
// made by the program stops the sources.
void SplitScreenViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (loaded_ && (!e->spontaneous() || isScreen_Miniaturize)) viewWillDisappear();
}
