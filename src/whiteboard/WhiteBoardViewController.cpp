// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/WhiteBoardViewController.h"

#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/LogFile.h"
#include "app/ModeWindows.h"
#include "app/MyWBPageObjs.h"
#include "app/OutputFilePanel.h"
#include "app/PointerRelay.h"
#include "app/SettingValues.h"
#include "app/Tooltips.h"
#include "app/UiRegistry.h"
#include "app/WindowControllers.h"
#include "devices/FindMyDevice2.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/MainThreadGate.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WBPageAccess.h"

namespace {
// The fading-ink beat: a single-precision 0.2 s.
constexpr int kDisappearInkTimerMs = 200;
// New text objects get this font.
constexpr const char* kDefaultFontFamily = "Arial";
constexpr int kDefaultFontPoints = 18;
// The grey of the add-page button: a single-precision 0.9.
constexpr float kAddPageGrey = 0.9f;


// The observed names; the last four stay registered while the view is away.
const char* const kWindowDidEndLiveResize = "MyWhiteboardWindow_WindowDidEndLiveResizeNotification";
const char* const kWindowDidChangeScreen = "MyWhiteboardWindow_WindowDidChangeScreenNotification";
const char* const kWindowWillEnterFullScreen = "MyWhiteboardWindow_WindowWillEnterFullScreenNotification";
const char* const kWindowWillExitFullScreen = "MyWhiteboardWindow_WindowWillExitFullScreenNotification";
const char* const kWillMiniaturize = "MyWB_WindowWillMiniaturize";
}  // namespace

WhiteBoardViewController::WhiteBoardViewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::WhiteBoardViewController>()),
      mainGate_(std::make_shared<MainThreadGate>()) {
    // The form comes first: the wiring and layout below work on the widgets it creates.
    ui->setupUi(this);
    setAutoFillBackground(true);
    inkTimer_.setInterval(kDisappearInkTimerMs);
    connect(&inkTimer_, &QTimer::timeout, this, [this] { timer_Processing_DisappearInk(); });
    wireBars();
    layoutSubviews();
    // The relay's points go through viewPosition before a mouse handler sees them. Its callbacks
    // capture this controller, which is why shutDown deletes the relay early.
    pointerRelay_ = new PointerRelay(this, {[this](const QPointF& g) { mouseMoved(viewPosition(g)); },
                                            [this](const QPointF& g) { mouseDown(viewPosition(g)); },
                                            [this](const QPointF& g) { mouseDragged(viewPosition(g)); },
                                            [this](const QPointF& g) { mouseUp(viewPosition(g)); }, nullptr,
                                            [this](QWidget* pressed) { textEditingPressedOn(pressed); }});
}

// shutDown returns at once when it has already run, so an explicit shutdown followed by
// destruction does the work once.
WhiteBoardViewController::~WhiteBoardViewController() { shutDown(); }

// The leading :: picks the free function; without it this member would call itself endlessly.
void WhiteBoardViewController::WriteLogFile(const QString& text) { ::WriteLogFile(text); }

// Built on first use and shared by addObservers and removeObservers, so a name added here is both
// registered and removed.
const std::vector<std::string>& WhiteBoardViewController::observedNotificationNames() {
    static const std::vector<std::string> names = {
        kWindowDidEndLiveResize,
        kWindowDidChangeScreen,
        kWindowWillEnterFullScreen,
        kWindowWillExitFullScreen,
        "eventMyWBDragImage",
        "event_Update_GeneralSetting_Output",
        "event_Update_GeneralSetting_Tooltip",
        "event_Update_MicrophoneDevice",
        kCaptureSessionRuntimeErrorNotification,
        "event_SearchNextObj_withKeyTab",
        "event_DelSelectObjs_withKeyDel",
        kWillMiniaturize,
    };
    return names;
}

// Pairs a control's object name with the key of its localized text. The names have to match the
// form's object names, because the tooltip set-up finds the widgets by them.
const TooltipTable& WhiteBoardViewController::tooltipTable() {
    static const TooltipTable table = {
        {"Button_LiveViewMode", "Tooltip_LiveView"},
        {"Button_SplitScreenMode", "Tooltip_SplitScreen"},
        {"Button_WhiteboardMode", "Tooltip_Whiteboard"},
        {"Button_Settings", "Tooltip_Settings"},
        {"Button_Back", "Back"},
        {"Button_Next", "Next"},
        {"Button_AddPage", "Add Page"},
        {"Button_Save", "Save"},
        {"Button_FileOpen", "Open"},
        {"Button_Screenshot", "Screenshot"},
        {"Button_ScreenRecord", "Screen Record"},
        {"Button_StopScreenRecord", "Stop Screen Record"},
        {"Button_Select", "Tooltip_Select"},
        {"Button_Shape", "Tooltip_Shape"},
        {"Button_Pen", "Tooltip_Pen"},
        {"Button_LineOption", "Tooltip_LineOption"},
        {"Button_Text", "Tooltip_Text"},
        {"Button_ColorOption", "Tooltip_ColorOption"},
        {"Button_Eraser", "Tooltip_Eraser"},
        {"Button_ClearAll", "Tooltip_ClearAll"},
        {"Button_BSideExpand_RectLine", "Tooltip_Shape_SquareLine"},
        {"Button_BSideExpand_Rect", "Tooltip_Shape_Square"},
        {"Button_BSideExpand_RoundLine", "Tooltip_Shape_RoundLine"},
        {"Button_BSideExpand_Round", "Tooltip_Shape_Round"},
        {"Button_BSideExpand_TriangleLine", "Tooltip_Shape_TriangleLine"},
        {"Button_BSideExpand_Triangle", "Tooltip_Shape_Triangle"},
        {"Button_BSideExpand_Line", "Tooltip_Shape_Line"},
        {"Button_BSideExpand_DottedLine", "Tooltip_Shape_DottedLine"},
        {"Button_BSideExpand_SingleArrow", "Tooltip_Shape_SingleArrow"},
        {"Button_BSideExpand_DoubleArrow", "Tooltip_Shape_DoubleArrow"},
        {"Button_BSideExpand_SmoothPen", "Tooltip_Pen_SmoothPen"},
        {"Button_BSideExpand_HighlighterPen", "Tooltip_Pen_HighlighterPen"},
        {"Button_BSideExpand_DisappearInk", "Tooltip_Pen_DisappearingInk"},
        {"Button_Browse", "Tooltip_Output"},
        {"Button_OpenFolder", "Tooltip_Open"},
    };
    return table;
}

// ---- loading -------------------------------------------------------------------

void WhiteBoardViewController::viewDidLoad() {
    // Loading brings up shared state first, then the bars, devices and capture, and last the
    // pages. Show and hide events are ignored until loaded_ is set at the end.
    auto& g = gv();
    // A screen reader names every picture button, tooltip or not.
    nameIconButtons(this);
    // 2. The window the user came from closes.
    closeWindowsOfPreviousMode(MainMode_WhiteBoard);
    // 3. Tool defaults.
    g.setNMainMode(MainMode_WhiteBoard);
    g.setFViewWidth_bak(1024);
    g.setFViewHeight_bak(768);
    g.setIsWB_BSideSelected_AddPage(false);
    g.setNWB_BSideSelected_AddPage(WBBGColorIndex_White);
    g.setColor_BSideSelected_Addpage(QColor::fromRgbF(kAddPageGrey, kAddPageGrey, kAddPageGrey, 1.0f));
    g.setIsWB_BSideSelected_WhiteboardPaint(false);
    g.setNWB_BSideSelected_WhiteboardMode(WBPageMode_Whiteboard);
    // Tools start switched off while their options are preset, so switching one on finds a shape,
    // pen or width ready. A first visit turns the pen on further down.
    g.setIsWB_BSideSelected_Select(false);
    g.setIsWB_BSideSelected_Shapes(false);
    g.setNWB_BSideSelected_Shape(WBShapeToolCode_RectLine);
    g.setIsWB_BSideSelected_Pen(false);
    g.setNWB_BSideSelected_Pen(WBPenToolCode_SmoothPen);
    g.setNWB_BSideSelected_DisappearInk(0);
    g.setIsWB_BSideSelected_Thickness(false);
    g.setNWB_BSideSelected_Thickness(6);
    g.setIsWB_BSideSelected_Text(false);
    g.setIsWB_BSideSelected_Color(false);
    g.setIsWB_BSideSelected_Eraser(false);
    g.setNWB_BSideSelected_Eraser(20);
    g.setIsWBVideoRecording(false);
    // Lets other code find this controller; shutDown takes the entry out again.
    uiRegistry().setMyViewController_WhiteBoard(this);
    g.setIsSegueFrom_WhiteBoard(true);
    defaultFont = QFont(QString::fromLatin1(kDefaultFontFamily));
    defaultFont.setPointSize(kDefaultFontPoints);
    // 4. Gesture and window flags.
    isMouseDown_Select = isSelectObj_Move = isSelectObj_Scale = isSelectObj_Rotate = false;
    isMouseDown_Shape = isMouseDown_Pen = false;
    isScreen_Miniaturize = false;
    isFullScreenMode = false;
    // 5. Bars and the drop view.
    initialize_View_USide();
    initialize_View_BSide();
    initialize_View_RSide();
    initialize_View_LSide();
    ui->myWBDragImageView->registerType();
    // 6. Recorder defaults; its frame buffer is made when a recording starts.
    isCanWrite = false;
    ui->View_RecordingDuration->hide();
    // 7. Fading ink.
    isDisappearInkObjs_UpdateDataDone = false;
    // viewWillDisappear leaves this timer running; shutDown stops it.
    inkTimer_.start();
    // 8. Screen-recording permission.
    const bool canRecord = canRecordScreen();
    screenRecordingAllowedAtLoad_ = canRecord;
    SysLogf("< canRecordScreen:%d >", canRecord ? 1 : 0);
    if (!canRecord) startOpenScreenCapturePrivacy();
    // 9. Keys.
    startKeyboardListener();
    // 10. Microphones.
    FindMyDevice2::sharedInstance()->findUSBAudioDevices();
    SysLogf("< USB Audio device:%ld >", long(listCount(FindMyDevice2::sharedInstance()->arrayDetectAudioDevices())));
    generate_WBUSBAudioDevices();
    // 11, 12. Queues and the session, started a second from now.
    initializeDispatchQueue();
    threadFunc_CaptureSessionRunning();
    // 13. The access request runs once the set-up has returned.
    QTimer::singleShot(0, this, [this] { requestScreenCaptureAccess(); });
    // 14. Whiteboard mode: no wallpaper.
    ui->ImageView_Wallpaper->hide();
    // 15. A first visit opens on one graph-paper page with the smooth pen.
    if (wbPageCount() == 0) {
        // The page is added before the buttons, its thumbnail and the list are refreshed, since
        // these show the state with the new page in it.
        addPage_withBGColorIndex(WBBGColorIndex_Pattern);
        display_BSideButtonStatus_withAddPage();
        generate_CurrentWBTempPage();
        reloadTableView_TempPage();
        ui->Button_Pen->setButtonState(3);
        // The button's look and the shared tool state are separate, so both are set to make them
        // agree.
        g.setIsWB_BSideSelected_Pen(true);
        g.setNWB_BSideSelected_Pen(WBPenToolCode_SmoothPen);
    } else {
        // Pages restored from the kept copy: the one shown last comes back.
        g.setIndexOfSelectedWBPage(std::clamp<int64_t>(g.indexOfSelectedWBPage(), 0, int64_t(wbPageCount()) - 1));
        // The index now lies inside the list: with three pages a kept 5 has become 2, and -1 has
        // become 0. This branch has at least one page, so the clamp's upper bound is not below its
        // lower one.
        showSelectedPage(true);
        reloadTableView_TempPage();
    }
    // From here on show and hide events take effect. If the view is already visible, its show
    // event came too early and was ignored, so the appearing steps are run directly.
    loaded_ = true;
    if (isVisible()) viewWillAppear();
}

// Everything that runs on other threads is stopped before the members go.
void WhiteBoardViewController::shutDown() {
    // The destructor calls this too, so a second run must do nothing.
    if (shutDown_) return;
    shutDown_ = true;
    // The ink timer, the keys and every observer end with the controller.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Goes early so that no pointer event reaches the handlers while the rest is being taken down.
    delete pointerRelay_;
    pointerRelay_ = nullptr;
    inkTimer_.stop();
    stopKeyboardListener();
    // A running recording is finished while the session and its queues are still in place.
    if (gv().isWBVideoRecording()) finishRecording();
    // Workers waiting for the main thread are let go.
    mainGate_->close();
    // The gate has to be closed before this. sync blocks the calling thread until earlier jobs on
    // the queue are done, and a job still waiting in runAndWait for the main thread would then
    // deadlock with it.
    if (m_CaptureSessionWBQueue) {
        auto session = captureSession();
        m_CaptureSessionWBQueue->sync([session] {
            if (session) session->stopRunning();
        });
    }
    // An empty job on a serial queue returns from sync once the jobs ahead of it have finished, so
    // sample callbacks already queued are over before capture is torn down. A queue that was not
    // created is skipped.
    for (SerialQueue* q : {m_VideoDataOutputWBQueue.get(), m_AudioDataOutputWBQueue.get()})
        if (q) q->sync([] {});
    // The last movie is placed, the screen road closed, the outputs let go of us.
    shutDownCapture();
    // Drained a second time for callbacks queued between the first drain and the release of the
    // outputs.
    for (SerialQueue* q : {m_VideoDataOutputWBQueue.get(), m_AudioDataOutputWBQueue.get()})
        if (q) q->sync([] {});
    // Cleared only while it still points here, so another controller registered in the meantime
    // keeps its entry.
    if (uiRegistry().myViewController_WhiteBoard() == this) uiRegistry().setMyViewController_WhiteBoard(nullptr);
}

// ---- appearing and disappearing ------------------------------------------------------

void WhiteBoardViewController::addObservers() {
    auto& nc = NotificationCenter::defaultCenter();
    // Rows pair with observedNotificationNames by position: the fifth name, eventMyWBDragImage,
    // belongs to the fifth row, myWBDragImageDetect. A name inserted in one list needs its row at
    // the same place in the other. Each row fills one of two slots, depending on the handler's
    // signature.
    const MemberObserver<WhiteBoardViewController> rows[] = {
        {&WhiteBoardViewController::myWhiteboardWindow_WindowDidEndLiveResize, nullptr},
        {&WhiteBoardViewController::myWhiteboardWindow_WindowDidChangeScreen, nullptr},
        {&WhiteBoardViewController::myWhiteboardWindow_WindowWillEnterFullScreen, nullptr},
        {&WhiteBoardViewController::myWhiteboardWindow_WindowWillExitFullScreen, nullptr},
        {nullptr, &WhiteBoardViewController::myWBDragImageDetect},
        {&WhiteBoardViewController::notify_Update_GeneralSetting_Output, nullptr},
        {&WhiteBoardViewController::notify_Update_GeneralSetting_Tooltip, nullptr},
        {&WhiteBoardViewController::notify_Update_MicrophoneDevice, nullptr},
        {nullptr, &WhiteBoardViewController::notify_WBCaptureSessionRuntimeError},
        {&WhiteBoardViewController::notify_SearchNextObj_withKeyTab, nullptr},
        {&WhiteBoardViewController::notify_DelSelectObjs_withKeyDel, nullptr},
        {&WhiteBoardViewController::notify_MyWB_WindowWillMiniaturize, nullptr},
    };
    // Replacing matters on a second appearance: four names stay registered while the view is away,
    // and registering them again on top would run their handlers twice.
    replaceObservers(nc, this, observedNotificationNames(), rows);
    observing_ = true;
}

void WhiteBoardViewController::removeObservers(bool all) {
    auto& nc = NotificationCenter::defaultCenter();
    for (const auto& name : observedNotificationNames()) {
        // The names are std::string, so these comparisons go by text, not by pointer. With all
        // false, screen changes, full-screen switches and miniaturizing are still heard while the
        // view is away.
        const bool kept = name == kWindowDidChangeScreen || name == kWindowWillEnterFullScreen ||
                          name == kWindowWillExitFullScreen || name == kWillMiniaturize;
        if (all || !kept) nc.removeObserver(this, name);
    }
    // Also false when the four kept names are still registered, so it speaks for the full set and
    // not for each name.
    observing_ = false;
}

void WhiteBoardViewController::viewWillAppear() {
    // A miniaturized view kept its observers, because viewWillDisappear returned early, so there
    // is nothing to add when it comes back.
    if (isScreen_Miniaturize) {
        SysLog("<* WB_viewWillAppear & screen minaturize flag is YES (do nothing) *>");
    } else {
        SysLog("<* WB_viewWillAppear *>");
        addObservers();
    }
    // Run directly to take in the current size. It also clears the miniaturize flag, so the test
    // above has to come before it.
    myWhiteboardWindow_WindowDidEndLiveResize();
    // The shown index can outlive the last page; -1 marks that no page is shown.
    if (wbPageCount() == 0) {
        gv().setIndexOfSelectedWBPage(-1);
        display_BSideButtonStatus_withNoPage();
    }
    setup_WM_Tooltips();
}

void WhiteBoardViewController::viewWillDisappear() {
    // Miniaturizing changes nothing here: the session, a running recording and the observers all
    // carry on while the window is in the Dock.
    if (isScreen_Miniaturize) {
        SysLog("<* WB_viewWillDisappear & screen minaturize flag is YES (do nothing) *>");
        return;
    }
    SysLog("<* WB_viewWillDisappear & screen minaturize flag is NO *>");
    // The recording is finished before the session's stop is queued.
    if (gv().isWBVideoRecording()) finishRecording();
    if (m_CaptureSessionWBQueue) {
        auto session = captureSession();
        // Queued without waiting, so hiding does not block. The job holds the session pointer and
        // not the controller, and so does not depend on the controller's lifetime. shutDown uses
        // sync for the same stop because it must be over before the members go.
        m_CaptureSessionWBQueue->async([session] {
            if (session && session->isRunning()) session->stopRunning();
        });
    }
    removeObservers(false);
}

void WhiteBoardViewController::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A window coming back from the Dock shows spontaneously; other
    // spontaneous shows (a desktop switch) change nothing.
    if (loaded_ && (!e->spontaneous() || isScreen_Miniaturize)) viewWillAppear();
}

// Uses the same test as showEvent. An ordinary hide is not spontaneous and passes; a desktop
// switch is spontaneous and is dropped. Miniaturizing is spontaneous too but passes with the flag
// up, and viewWillDisappear then just logs and returns.
void WhiteBoardViewController::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (loaded_ && (!e->spontaneous() || isScreen_Miniaturize)) viewWillDisappear();
}

// Each step of a resize redoes the layout alone; the remembered sizes and the page thumbnail wait
// for the end-of-resize pass.
void WhiteBoardViewController::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutSubviews();
}

// ---- window events -------------------------------------------------------------------

void WhiteBoardViewController::myWhiteboardWindow_WindowDidEndLiveResize() {
    SysLog("< WB_WindowDidEndLiveResize >");
    auto& g = gv();
    // Comes before the lines below read the window size from the shared state.
    rememberModeWindowSize(window());
    const QString windowLine =
        QString("< Window WxH: %1 x %2 >").arg(int(g.fWindowWidth())).arg(int(g.fWindowHeight()));
    SysLog(windowLine);
    WriteLogFile(windowLine + "\n");
    g.setFViewWidth(width());
    g.setFViewHeight(height());
    const QString viewLine = QString("< View WxH: %1 x %2 >").arg(int(g.fViewWidth())).arg(int(g.fViewHeight()));
    SysLog(viewLine);
    WriteLogFile(viewLine + "\n");
    // One pointer tracking over the whole view drives the top bar.
    setMouseTracking(true);
    uiRegistry().setTrackingArea_For_View_USide(this);
    // Has to run between storing the new view size and copying it to the _bak pair, while both
    // sizes are available: widening from 1024 to 1280 gives fViewWidth 1280 and fViewWidth_bak
    // 1024 during this call. Copying earlier would make them equal and lose the old size.
    re_arrange_View_BSidePos();
    g.setFViewWidth_bak(g.fViewWidth());
    g.setFViewHeight_bak(g.fViewHeight());
    // The thumbnail and the list are refreshed for the new size; without a page there is nothing
    // to picture.
    if (wbPageCount() > 0) {
        generate_CurrentWBTempPage();
        reloadTableView_TempPage();
    }
    // Clearing the flag ends the miniaturized state, after which spontaneous shows and hides are
    // ignored again.
    if (isScreen_Miniaturize) {
        SysLog("< WB_WindowDidEndLiveResize, reset screen miniaturize flag to NO >");
        isScreen_Miniaturize = false;
    }
}

void WhiteBoardViewController::myWhiteboardWindow_WindowWillEnterFullScreen() {
    SysLog("< myWhiteboardWindow_WindowWillEnterFullScreen >");
    // Set on the "will" notification, so the flag is already true during the change to full
    // screen, and likewise already false while leaving it.
    isFullScreenMode = true;
    WriteLogFile("< myWhiteboardWindow_WindowWillEnterFullScreen >\n");
}

void WhiteBoardViewController::myWhiteboardWindow_WindowWillExitFullScreen() {
    SysLog("< myWhiteboardWindow_WindowWillExitFullScreen >");
    isFullScreenMode = false;
    WriteLogFile("< myWhiteboardWindow_WindowWillExitFullScreen >\n");
}

void WhiteBoardViewController::notify_MyWB_WindowWillMiniaturize() {
    // A repeated notification is ignored. The flag stays up until the next end-of-resize pass,
    // which viewWillAppear runs when the window returns.
    if (isScreen_Miniaturize) return;
    SysLog("< set screen minaturize flag >");
    isScreen_Miniaturize = true;
}

// ---- settings and key notifications ------------------------------------------------------

void WhiteBoardViewController::notify_Update_GeneralSetting_Output() {
    // QPointer turns null when the widget is destroyed, so a job that gets its turn after that
    // does nothing. The gate moves the work to the main thread, where widgets may be touched, and
    // holds the caller until it is done or the gate closes. The other notify methods here follow
    // the same pattern.
    QPointer<WhiteBoardViewController> self(this);
    mainGate_->runAndWait([self] {
        if (self) self->func_Update_GeneralSetting_Output();
    });
}

void WhiteBoardViewController::func_Update_GeneralSetting_Output() { ui->OutputPanel_RSide->reloadData(); }

void WhiteBoardViewController::notify_Update_GeneralSetting_Tooltip() {
    QPointer<WhiteBoardViewController> self(this);
    mainGate_->runAndWait([self] {
        if (self) self->func_Update_GeneralSetting_Tooltip();
    });
}

void WhiteBoardViewController::func_Update_GeneralSetting_Tooltip() { setup_WM_Tooltips(); }

void WhiteBoardViewController::notify_SearchNextObj_withKeyTab() {
    // Continues the path from WhiteBoardKeys::perform, which posts the Tab notification; the
    // search itself runs on the main thread.
    QPointer<WhiteBoardViewController> self(this);
    mainGate_->runAndWait([self] {
        if (self) self->searchObj_withKeyTab();
    });
}

void WhiteBoardViewController::notify_DelSelectObjs_withKeyDel() {
    // The Ctrl with Backspace or Delete path ends here in the same way. The selection may have
    // changed since the key was decided on, as the job can wait for its turn.
    QPointer<WhiteBoardViewController> self(this);
    mainGate_->runAndWait([self] {
        if (self) self->delete_SelectObjs_withKeyDel();
    });
}

// ---- tooltips ------------------------------------------------------------------------

void WhiteBoardViewController::setup_WM_Tooltips() {
    // The setting is read on each call, so one method serves both the view appearing and a changed
    // setting.
    if (setting::showsTooltips())
        setup_WM_Tooltips_Enable();
    else
        setup_WM_Tooltips_Disable();
}

void WhiteBoardViewController::setup_WM_Tooltips_Enable() {
    // findChild searches all descendants by object name; a table entry without a matching widget
    // is skipped.
    for (const auto& [control, key] : tooltipTable())
        if (QWidget* w = findChild<QWidget*>(control)) {
            w->setToolTip(Localized(key));
            nameIconButton(w, key);
        }
}

void WhiteBoardViewController::setup_WM_Tooltips_Disable() {
    for (const auto& [control, key] : tooltipTable())
        if (QWidget* w = findChild<QWidget*>(control)) {
            // An empty string removes a Qt tooltip. The button is still named afterwards, so
            // switching tooltips off takes away the pop-up text but not the name a screen reader
            // uses.
            w->setToolTip(QString());
            nameIconButton(w, key);
        }
}
