// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The split-screen window's controller: two to four panes in six layouts,
// pane 1 filled from device discovery, the others from their menus. Its
// operations live in one file per role (a facet); the engines they call are
// in media/ and annotation/, the pane's own state in SplitScreenPane:
//   SplitScreenViewController.cpp             loading, appearing, disappearing, resize, log, microphone
//   SplitScreenViewController_HandOff.cpp     the discovery hand-off to pane 1 and the device lists
//   SplitScreenViewController_Connection.cpp  device loss and connection switches
//   SplitScreenViewController_Panes.cpp       layouts, selection mark, pane buttons, spinners
//   SplitScreenViewController_Close.cpp       emptying a pane; the overlay's three adjust buttons
//   SplitScreenViewController_Sources.cpp     USB pane cameras: session rigs, starter, device and resolution changes
//   SplitScreenViewController_Network.cpp     network pane cameras: HTTP preparation, RTSP stream, stop
//   SplitScreenViewController_Render.cpp      the panes' frame roads, the combined picture, pane 1's sound
//   SplitScreenViewController_Images.cpp      pane scale and image files opened or dropped into a pane
//   SplitScreenViewController_Snapshot.cpp    the snapshot of the whole split area
//   SplitScreenViewController_Recording.cpp   the recorder of the combined picture and its badge
//   SplitScreenViewController_Bars.cpp        output-file panel, top bar, bottom bar, tooltips
//   SplitScreenViewController_Services.cpp    the panel and annotation services the set-up and layout call
//   SplitScreenViewController_Tools.cpp       the left panel's drawing tools, colour panel, clear all, arrows
//   SplitScreenViewController_Annotation.cpp  the left panel's set-up, mask/spotlight/grid, hand-over, rescale,
//                                             ink fade, selection, the stroke and shape lists
//   SplitScreenViewController_Pointer.cpp     pointer input: the root y-up space, hover, every tool's gesture

#include "annotation/StrokeGesture.h"
#include "annotation/AnnotationTools.h"
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cmath>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/ModeWindows.h"
#include "app/RecordingWindowLock.h"
#include "app/SplitScreenModes.h"
#include "media/MovieRecorder.h"
#include "media/RecordingTap.h"
#include "media/NetSoundClock.h"
#include "media/SplitCompositor.h"
#include "av/CaptureSession.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/ViewLink.h"
#include "splitscreen/SplitHover.h"
#include "splitscreen/SplitScreenPane.h"
#include "stream/NetFFmpegAudioDecoderDelegate.h"
#include "stream/NetFFmpegVideoDecoderDelegate.h"

namespace Ui { class SplitScreenViewController; }
struct ConnectionIndicator;
class MyAudio2;
class MyVideo2;
class OutputFilePanel;
class MyVideoFormat2;
class MyWiFiDevice2;
class NetPaneStream;
class R5NCOM;
class SerialQueue;
class PointerRelay;
class BarButton;

// The hover flags (isPosIn_...) are the controller's own, from SplitHoverFlags.
class SplitScreenViewController : public QWidget,
                                  public CaptureOutputSampleBufferDelegate,
                                  public NetFFmpegVideoDecoderDelegate,
                                  public NetFFmpegAudioDecoderDelegate,
                                  public SplitHoverFlags {
    Q_OBJECT
public:
    enum WriteState : int64_t { WriteState_Idle = 0, WriteState_Prepared = 1, WriteState_Recording = 2, WriteState_Finishing = 3 };

    explicit SplitScreenViewController(QWidget* parent = nullptr);
    ~SplitScreenViewController() override;

    // ---- life cycle (the window calls these)
    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();
    void mySplitScreenWindow_WindowDidEndLiveResize();
    void notify_MySS_WindowWillMiniaturize();
    void WriteLogFile(const QString& text);
    void func_Update_MicrophoneDevice();
    void initializeDispatchQueue();
    // The names observed while the view is shown, in registration order.
    static const std::vector<std::string>& observedNotificationNames();

    // ---- discovery hand-off
    bool recheck_DetectedVideoDevices_hasSupportBuiltInDevice();
    struct PaneOneChoice {  // what the USB list builder finds for pane 1
        bool isSupportBuiltInUVC = false;
        int64_t indexOf1stBuiltInUVC = -1;
        bool isIncludeBuiltInMic = false;
        int64_t indexOfMic = 0;
    };
    // The list builders publish each list whole; they run on the waiting thread.
    static PaneOneChoice generateSSDevicesList_fromFindMyDevice2();
    // Pane 1's camera and microphone among the detected devices.
    static PaneOneChoice choosePaneOneDevices(const std::vector<std::shared_ptr<MyVideo2>>& cameras,
                                              const std::vector<std::shared_ptr<MyAudio2>>& mics);
    static void generateSSWiFiDevicesList_fromFindMyDevice2();
    void startDiscoveryThreads();  // the display thread, then the waiting thread
    void startDisplayThread();
    void startWaitingThread();     // a newer waiting thread supersedes an older one
    void displayFindDevices2UI();
    static void threadFunc_CheckCorrectAPConnect();
    void func_CheckAPConnect_UnknowDevice();

    // ---- device loss and connection switches
    void notify_CaptureSessionRuntimeError(const Notification& notification);
    void func_SelectConnection_USB();
    void func_SelectConnection_WiFiAP();
    void func_SelectConnection_WiFiSTA();

    // ---- panes and layouts
    void initialize_FuncView_Preview();
    void update_UI_components_position();
    void update_FuncViewPosition_for_SplitMode(int64_t mode);
    void draw_FuncView_SelectedStatus();
    void update_StatusPreview();
    void funcUpdate_StatusPreview();
    void disable_MenuButton();
    void enable_MenuButton();
    void func_Display_ProgressIndicatorWaiting(int pane);
    void func_Hidden_ProgressIndicatorWaiting(int pane);
    void set_ButtonMenu_statusNormal(int pane);
    // A pane menu button was clicked: the pane's camera toolbar opens.
    void Button_Menu_click(int pane);

    // ---- close buttons and overlay adjust buttons
    void Button_Cancel_click(int pane);          // Button_Cancel1_click .. Button_Cancel4_click
    void func_Button_Cancel_click(int pane);     // emptying for a device change, choice kept
    void func_Set_ImageView_Preview_nil(int pane);
    void threadFunc_ClearPreview(int pane);      // body of "threadName_ClearPreview2" .. 4
    void startClearPreviewThread(int pane);
    void func_Set_Button_Cancel_Display(int pane);
    void Button_MH_AdjBlack_click();
    void Button_MH_AdjTransparent_click();
    void setOverlayShade(bool black);  // the mask's or the spotlight's shade from the adjust switch
    void Button_MH_AdjCancel_click();
    void Button_Cancel1_click() { Button_Cancel_click(1); }
    void Button_Cancel2_click() { Button_Cancel_click(2); }
    void Button_Cancel3_click() { Button_Cancel_click(3); }
    void Button_Cancel4_click() { Button_Cancel_click(4); }
    void func_Button_Cancel2_click() { func_Button_Cancel_click(2); }
    void func_Button_Cancel3_click() { func_Button_Cancel_click(3); }
    void func_Button_Cancel4_click() { func_Button_Cancel_click(4); }
    void func_Set_ImageView_Preview1_nil() { func_Set_ImageView_Preview_nil(1); }
    void func_Set_ImageView_Preview2_nil() { func_Set_ImageView_Preview_nil(2); }
    void func_Set_ImageView_Preview3_nil() { func_Set_ImageView_Preview_nil(3); }
    void func_Set_ImageView_Preview4_nil() { func_Set_ImageView_Preview_nil(4); }

    // ---- left tool panel and annotation services (the annotation issues fill them)
    void initialize_ViewLSide();
    void display_LSide_DeviceConnect();
    ConnectionIndicator connectionIndicator() const;
    void display_LSide_DeviceDisconnect();
    void enable_Most_Buttons_LSide();
    void disable_Most_Buttons_LSide();
    void func_RearrangeLBtnsPos();
    void func_UpdateContent_MySSObjs_withViewWidthHeight(int32_t width, int32_t height);
    void update_SS_Mask_Display();
    void update_SS_Highlight_Display();
    void update_SS_GridLines_Display();
    void timer_SSProcessing_DisappearInkDisplay();
    void deselecting_ShapeObj();

    void setupButtonImages();

    // ---- right, top and bottom panels, tooltips (SplitScreenViewController_Bars.cpp)
    void initialize_ViewRSide();
    void initialize_ViewUSide();
    void initialize_ViewBSide();
    void disable_ViewBSide();
    void enable_ViewBSide();
    void setup_SS_Tooltips();
    void setup_SS_Tooltips_Enable();
    void setup_SS_Tooltips_Disable();
    void func_Update_GeneralSetting_Output();
    // The shared output-file panel over the panes' right edge.
    OutputFilePanel* outputPanel() const;
    // Re-lists the output folder, selects and shows the newest file; from any thread (waits).
    void update_TableView_Output();
    void display_ViewUSide();
    void hidden_ViewUSide();
    void Button_LiveViewMode_click();
    void Button_SplitScreenMode_click();
    void Button_Whiteboard_click();
    void CheckBox_EnableDrawObjsLayer_click();
    void Button_Shuffle_click();
    void Button_Snapshot_click();
    void Button_Record_click();
    void Button_StopRecord_click();
    void func_Recording_SetComponentsDisable();
    void func_StopRecrod_SetComponentsEnable();
    static const std::vector<std::pair<QString, QString>>& tooltipTable();  // control name, text key

    // ---- pane sources
    // The five set-up steps of a pane's USB session (main thread).
    void setCaptureSession(int pane);
    void setCaptureSession_DeviceInput(int pane, bool hasVideo, const CaptureDevicePtr& video, bool hasAudio,
                                       const CaptureDevicePtr& audio);
    void setCaptureSession_DataOutput(int pane, bool hasVideo, bool hasAudio);
    void setCaptureSession_CapturePhotoOutput(int pane);
    void setVideoPreviewLayer(int pane);
    // The USB pane starter (pane 1 at the hand-off, panes 2 to 4 from their
    // menus); false when no camera could be started.
    bool startRunning_AVFoundation_SS(int pane);
    // The pane's camera controller, made anew on its camera queue.
    void renewPaneController(int pane, const MyVideo2& video, bool lampOff, bool logReady);
    void startRunning_AVFoundation1_SS() { startRunning_AVFoundation_SS(1); }
    // Applies a format to the camera inside a configuration of the pane's session.
    void changeDeviceFormat_SS(int pane, const CaptureDevicePtr& device, const std::shared_ptr<MyVideoFormat2>& format);
    void restartRunning_AVFoundation1_SS_For_MicUpdate();
    // The network pane starter, its reset, the stream start and stop (main thread).
    void startRunning_WiFi_RTSP_SS(int pane);
    void startRunning_WiFi_RTSP1_SS() { startRunning_WiFi_RTSP_SS(1); }
    void resetVariables_WiFi_RTSP(int pane);
    // What a pane's command chain brought back to the main thread.
    struct PaneChainOutcome {
        bool answered = false;                  // the camera took the commands
        std::shared_ptr<NetPaneStream> stream;  // opened after them
    };
    // Runs `commands` on the pane's command object, then opens the camera's
    // stream, on the pane's camera queue; `done` gets the result on the main
    // thread unless the pane was stopped meanwhile.
    void runPaneChain(int pane, const std::shared_ptr<MyWiFiDevice2>& camera, std::function<bool(R5NCOM&)> commands,
                      std::function<void(SplitScreenViewController&, const PaneChainOutcome&)> done);
    // Starts the read loop of the stream a chain opened; false without one.
    bool startWiFiParseHandlerRunning(int pane, const PaneChainOutcome& out);
    void stopWiFiParseHandlerRunning(int pane);
    // A pane whose camera went or could not start: stopped, empty, its picture cleared.
    void emptyNetworkPane(int pane);
    // The pane's stream (that numbered start) ended by itself: its camera is lost.
    void func_PaneStreamEnded(int pane, uint64_t streamNumber);
    // Notification handlers and the work they do on the main thread.
    void notify_ChangeSSDevice(int pane);
    void func_ChangeSSDevice(int pane);
    void notify_ChangeSSResolution(int pane);
    void func_ChangeSSResolution(int pane);
    void func_SyncSSResolution(int pane);
    void notify_ChangeSS_1x1(int pane);
    void notify_ChangeSS_Fit(int pane);
    void func_ChangeSS_1x1(int pane);
    void func_ChangeSS_Fit(int pane);
    void notify_OpenImage(int pane);
    // An image pane laid out at its scale, its display copy made anew.
    void applyImageScale(int pane);
    // Detaches every pane's outputs and drains their delivery queues (closing).
    void stopPaneSources();
    // Body of "threadName_Snapshot": the snapshot written under the date-time text.
    static void threadFunc_Snapshot(const std::shared_ptr<ViewLink<SplitScreenViewController>>& link,
                                    const QString& dateTime);
    // ---- the recorder (SplitScreenViewController_Recording.cpp)
    // Record: the movie of the combined picture at the canvas size; false
    // (with an alert saying why) when it cannot start.
    bool initAssetWriterInputAndOutput();
    bool initWifiAssetWriterInputAndOutput();
    // Stop (also the view going away, a device loss, a connection switch).
    void finishRecording(MovieRecorder::EndCause cause = MovieRecorder::EndCause::Stop);
    // The recording ends as the Stop button ends it, the bar's buttons included.
    void endRecordingAsStop(MovieRecorder::EndCause cause = MovieRecorder::EndCause::Stop);
    // Each tick while recording: a network camera in pane 1, whose pictures
    // pace the movie, that has handed in none for kNoPictureLimit ends the
    // recording as a camera that went away.
    void watchRecordingPictures();
    static constexpr std::chrono::seconds kNoPictureLimit{5};
    void display_RecordingDuration(uint64_t seconds);
    // ---- the snapshot (SplitScreenViewController_Snapshot.cpp)
    // The Snapshot button: starts "threadName_Snapshot"; false while one runs.
    bool startSnapshot();
    bool isSnapshotRunning() const { return isSnapshotRunning_; }
    // The snapshot's work on its thread (the view stays alive while it runs).
    void snapshotBody(const QString& dateTime);
    // A pane's still into `path` as JPEG: USB from its photo output (waits at
    // most the still request's time-out), network from its newest unfrozen frame.
    void func_CapturePhotoOutput_SS(int pane, const QString& path);
    void func_WifiCapturePhotoOutput_SS(int pane, const QString& path);
    void captureOutputDidFinishProcessingPhoto(int pane, const CapturePhotoOutput::Photo& photo);
    // Main thread: the snapshot's annotation picture as the blend takes it (BGRA, straight alpha).
    cv::Mat func_Generate_MySSObjsOutput_toMat();
    // What a recording started now would be set up with.
    MovieRecorder::Settings recordingSettings() const;

    // ---- frame roads (one CameraRoad per pane; SplitScreenViewController_Render.cpp)
    // The capture delegate of every pane's video output and pane 1's microphone:
    // the pane is found by its output.
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput* output, const SampleBufferPtr& sampleBuffer,
                                                          CaptureConnection* connection) override;
    // The decoders of every pane, told apart by their pane number.
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int pane, const QString& deviceIP,
                                                                       int32_t previewArea,
                                                                       const NetVideoFrame& sampleBuffer) override;
    void getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
        int pane, const QString& deviceIP, int32_t previewArea, const uint8_t* data, int32_t size, int64_t pts,
        bool isFirstFrame, double currentTime) override;
    // What the decoders hold (weakly): it forwards to this view until the view closes.
    std::shared_ptr<NetFFmpegVideoDecoderDelegate> videoDecoderDelegate() const;
    std::shared_ptr<NetFFmpegAudioDecoderDelegate> audioDecoderDelegate() const;
    void renderVideoSampleBuffer(int pane, const SampleBufferPtr& sampleBuffer);
    void renderWiFiSampleBuffer(int pane, const NetVideoFrame& frame);
    cv::Mat copyWithPixelBuffer(int pane, const cv::Mat& frame);
    // Main thread: the pane's picture into its view; the first-render placement.
    void func_DisplaySSPreview(int pane);
    void func_1stRenderPreview_1x1Disp(int pane);
    void func_CheckSSSize_ClipView_with_DocumentView(int pane);
    // Main thread: the pane's scroll origin (y up) into pointScrollView_Preview.
    void func_GetPoint_ScrollView_Preview(int pane);
    // Main thread, in pane 1's display: what the combined picture of this frame is described from.
    void func_CombineSSOutput(bool networkRoad);
    // The latest combined picture (never null; empty before the first pane-1 frame).
    std::shared_ptr<const SplitCompositor::Picture> ciImageSS_CombineOutput() const;
    // The latest combined picture composed into a recording frame of its own,
    // stamped with the pane-1 sample's times, through the recording tap.
    bool convert_CombineOutput_CIImage2CMSampleBufferRef(MediaTime pts, MediaTime dts, MediaTime duration);
    void appendVideoSampleBuffer(const SampleBufferPtr& sample);
    void appendAudioSampleBuffer(const SampleBufferPtr& sample);
    MovieRecorder* recorder() const { return recorder_.get(); }
    // The camera's time of pane 1's newest decoded network picture (NaN before the first).
    double newestNetPictureTime() const { return netSoundClock_.newestPictureTime(); }

    // ---- state
    Ui::SplitScreenViewController* outlets() const { return ui.get(); }
    SplitScreenPane& pane(int n) { return *panes_[size_t(n < 1 ? 0 : (n > 4 ? 3 : n - 1))]; }
    const SplitScreenPane& pane(int n) const { return *panes_[size_t(n < 1 ? 0 : (n > 4 ? 3 : n - 1))]; }
    std::recursive_mutex& lock() { return lock_; }  // the panes' newest pictures and the sound's appends
    bool isTimerRunning() const { return inkTimer_.isActive(); }
    // The split area's size; Qt widgets have whole-pixel sizes, so tests give
    // a fractional one (a scaled screen) here.
    QSizeF splitAreaSize() const;
    void setSplitAreaSizeForTesting(std::optional<QSizeF> size) { areaSizeForTesting_ = size; }

    // Window
    bool isScreen_Miniaturize = false;
    // Pane-1 choice of the last USB hand-off (main thread)
    bool isSupportBuiltInUVC = false;
    int64_t indexOf1stBuiltInUVC = -1;
    bool isIncludeBuiltInMic = false;
    int64_t indexOfMic = 0;
    // The canvas of the combined picture: its black base (BGRA, W x H).
    cv::Mat ciImageSS_Black1x1, ciImageSS_ResizeBlack;
    // The annotation layers' sizes and frames (y up), taken at every resize.
    int32_t nWidth_MySSPaintObjsView = 0, nHeight_MySSPaintObjsView = 0;
    int32_t nWidth_MySSDisappearInkObjsView = 0, nHeight_MySSDisappearInkObjsView = 0;
    Rect rect_MySSPaintObjsView, rect_MySSDisappearInkObjsView;
    // The overlay pictures of the split area (the annotation issues draw them).
    QImage nsImage_SS_GridLines, nsImage_SS_MaskHighlight;
    // Recording (the outputs issue): frames are made when a recording starts.
    std::atomic<int64_t> writeState{0};
    bool isCanWrite = false;
    SerialQueue* m_WritingQueue() const;  // "AssetWriterQueueSS", the recorder's
    // Annotation and pointer state
    std::shared_ptr<MySSPaintObj> mySSMaskObj, mySSHighlightObj;
    // The ink fade's gate: the editors of the ink list and the stroke under
    // the pen pause it; the fade runs once no pause holds it.
    InkFadeGate isDisappearInkObjs_UpdateDataDone;
    bool isMouseDown = false, isMouseDrag = false, isMouseUp = false, isMouseDown_MaskMove = false,
         isMouseDown_MaskScale = false, isMouseDown_HighlightMove = false, isMouseDown_HighlightScale = false,
         isMouseDown_Select = false, isSelectedPaintObj = false, isSelectedPaintObj_Move = false,
         isSelectedPaintObj_Scale = false, isMouseDown_Move = false, isMouseDown_Shape = false,
         isMouseDown_Pen = false, isMouseDown_Eraser = false;
    Point pointMouseDown, location_backup;
    // The left panel's column (rewritten by every layout).
    int32_t nAvailableLBtns = 0, nLBtn_MinH = 0;
    // The overlay layers (CV_8UC4, one pixel per point, rows down).
    cv::Mat matSSMaskHighlightLayer, matSSGridLinesLayer;

    // ---- annotation: tool buttons (Button_*_click run after the button toggled itself)
    void Button_Mask_click();
    void Button_Highlight_click();
    void Button_GridLines_click();
    void Button_LBE_Mask_click();
    void Button_LBE_MaskTransparent_click();
    void Button_LBE_HighlightCircle_click();
    void Button_LBE_HighlightRect_click();
    // A kind chosen in the mask's or the spotlight's panel.
    void chooseOverlayKind(BarButton* chosen, BarButton* other, bool mask, int64_t code);
    void Button_LBE_GridLines_click(int64_t code);  // the eight grid options
    void valueChanged_LBE_LineOption(int value);
    // The tool hand-over: switches off what a tool turning on displaces.
    enum class HandOverBy { Mask, Spotlight, GridLines, Select, Move, Shape, Pen, Eraser, LineOption, Colour, ClearAll };
    void handOverTools(HandOverBy by);
    // The eraser's marks cleared and their views drawn again.
    void clearEraserMarksShown();
    // The drawing tools (SplitScreenViewController_Tools.cpp).
    void Button_Select_click();
    void Button_Move_click();
    void Button_Shape_click();
    void Button_LBE_Shape_click(int64_t code);  // the ten shape choices
    void update_SSLBtnExpand_Shape_State();
    void Button_Pen_click();
    void Button_LBE_Pen_click(int64_t code);  // the three pens
    void update_SSLBtnExpand_Pen_State();
    void PopUpButton_LBE_Pen_DisappearInk_click(int row);
    void Button_Eraser_click();
    void Button_LineOption_click();
    void valueChanged_LBE_Eraser(int value);
    void Button_ColorOption_click();
    void Button_ClearAll_click();
    void Button_LSide_ArrowLeft_click();
    void Button_LSide_ArrowRight_click();
    void display_View_LSide();
    void hidden_View_LSide();
    // The snapshot's annotation picture: every object and ink stroke (the
    // records themselves, gathered into arrayMySSObjsOutput) without marks,
    // one pixel per point of the annotation layer, transparent elsewhere.
    // Main thread; the fade waits meanwhile.
    QImage func_Generate_MySSObjsOutput_toImage();
    // The annotation colour of new objects (the hidden colour well).
    QColor colorWell() const { return colorWell_; }
    void setColorWell(const QColor& c);

    // ---- annotation: records, fade, selection
    void func_SSUpdateDraw_DisappearInkObjs();
    void pauseInkFade();
    void resumeInkFade();
    int inkFadePauses() const { return isDisappearInkObjs_UpdateDataDone.pauses(); }
    void func_SearchSelectRect_MySSObjs();
    void func_CalcOffset_SelectedObj_Move(Point p);
    void func_Draw_SelectedObj_Move(Point p);
    void func_Draw_SelectedObj_Scale(Point p);
    // Abandons an open pen, shape or band gesture (a tool button was clicked).
    void abandonGesture();
    void endPenStroke();  // a pen stroke let go: kept unless too short to draw
    // The stroke and shape rules over the paint and ink lists and their views.
    StrokeGesture::Recogniser drawingGestures();
    StrokeGesture::SelectionBand selectionBand();

    // ---- pointer input (global positions; the root view's y-up point inside)
    void mouseMoved(const QPointF& global);
    void mouseDown(const QPointF& global);
    void mouseDragged(const QPointF& global);
    void mouseUp(const QPointF& global);
    Point rootPoint(const QPointF& global) const;
    // Every region's frame taken into the y-up root space, hidden views empty.
    SplitHoverFrames hoverFrames() const;
    Rect rootFrame(const QWidget* w) const;

    // What the worker threads reach the view through.
    using Link = ViewLink<SplitScreenViewController>;
    std::shared_ptr<Link> link() const { return link_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct DecoderReceiver;
    void shutDown();
    void wirePaneRoad(int pane);
    bool paneRoadParams(int pane, cv::Size frameSize, CameraRoad::Params& params);
    // Main thread: a pane's picture into its view, the combined picture's inputs, a first render's layout.
    void paneRoadDisplay(int pane, const CameraRoad::Rendered& rendered);
    // The pane's backups (PaneVars) to its road, when they are set anew.
    void handBackupsToRoad(int pane);
    SplitCompositor::Inputs combineInputsOnMain(bool networkRoad);
    void closePaneRoads();
    void startUSBPaneOne();
    void buildAndQueueStart(int pane, const std::shared_ptr<MyVideo2>& video, const std::shared_ptr<MyAudio2>& mic);
    void emptyForNoCamera(int pane);
    void waitForSnapshot();
    void initializeRecorder();
    void recordingDidFinish(const MovieRecorder::Outcome& outcome);
    void layoutPanels();
    void connectBars();
    void layoutOutputPanel();
    void emptyPane(int pane, bool keepChoice);
    void switchConnection(int32_t type);

    std::unique_ptr<Ui::SplitScreenViewController> ui;
    std::array<std::unique_ptr<SplitScreenPane>, 4> panes_;
    std::shared_ptr<Link> link_;
    // The controller's lock: each pane's newest picture and the microphone's
    // and network sound's appends. Re-entrant, as the controllers' locks are.
    mutable std::recursive_mutex lock_;
    std::shared_ptr<DecoderReceiver> receiver_;
    std::unique_ptr<MovieRecorder> recorder_;
    // Pane 1's road feeds it: the combined picture, described each frame, into recorder_.
    std::unique_ptr<RecordingTap> recordingTap_;
    // The layers' premultiplied form and runs, kept from frame to frame.
    std::shared_ptr<SplitCompositor::LayerCache> layerCache_ = std::make_shared<SplitCompositor::LayerCache>();
    std::atomic<bool> isSnapshotRunning_{false};
    // Places pane 1's network sound beside its pictures in a recording;
    // each recording's start restarts it.
    NetSoundClock netSoundClock_;
    QTimer pictureWatch_;
    int64_t picturesArrivedAtLastTick_ = 0;  // pane 1's pictures at the watch's last tick
    std::chrono::steady_clock::time_point lastPictureArrival_;
    QTimer inkTimer_;
    std::optional<QSizeF> areaSizeForTesting_;
    QColor colorWell_{255, 0, 0};
    PointerRelay* pointerRelay_ = nullptr;
    void installPointerInput();
    void connectAnnotationActions();
    void connectDrawingToolActions();
    void refreshPanelFlagsForPress(Point p);
    void refreshPanelFlagsForDrag(Point p);
    void placeOptionPanel(QWidget* panel, BarButton* toolButton, double extraDrop);
    void placeAdjustControls(const MySSPaintObj& box);
    void setLayerPicture(const cv::Mat& layer, QImage& picture, QWidget* view);
    void setToolCursor(AnnotationCursor c);
    void hoverSelectedObjects(Point p);
    bool eraserHover(Point p);
    void eraserPress();
    void shapeOrPenBegin(Point q, bool pen, bool byDrag);
    SplitTool currentTool() const;
    bool loaded_ = false;
    bool shutDown_ = false;
    RecordingWindowLock recordingWindowLock_;
    uint64_t recordingBadgeGeneration_ = 0;  // main thread: the newest Record or Stop
};
