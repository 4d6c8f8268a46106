// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live-view window's controller: one camera shown, annotated and
// recorded. Its operations live in one file per role (a facet); the
// engines they call are in media/ and annotation/:
//   MainViewController.cpp                  loading, appearing, disappearing, resize, close, log
//   MainViewController_HandOff.cpp          the discovery hand-off at load: search sheet, camera pick, first start
//   MainViewController_Notifications.cpp    the notification handlers (menus, dialogs, chooser, capture errors)
//   MainViewController_Capture.cpp          USB capture: queues, the two sessions' rigs, family settings, format
//   MainViewController_Render.cpp           capture callback, the main road's entry points, parameters, display
//   MainViewController_PIP.cpp              the picture-in-picture road and its inset view
//   MainViewController_Network.cpp          network camera: HTTP preparation, RTSP stream, pictures and sound in
//   MainViewController_Snapshot.cpp         snapshots of a USB or a network camera
//   MainViewController_Recording.cpp        recordings: set-up, the frames and sound handed in, the finish
//   MainViewController_StopMotion.cpp       stop motion: panel, captures, counter, onion skin, thumbnail strip
//   MainViewController_StopMotionExport.cpp the stop-motion movie export and its progress panel
//   MainViewController_Bars.cpp             the top bar (mode buttons, settings, its slide, tooltips) and the
//                                           bottom bar (snapshot / stop motion / record choice and its locks)
//   MainViewController_Outputs.cpp          the right panel with the output-file list
//   MainViewController_Tools.cpp            the left tool bar: layout, enabled sets, tool buttons, colour panel
//   MainViewController_Pointer.cpp          every pointer event's frame: positions, regions, tool order, cursors
//   MainViewController_Draw.cpp             pen, shape, select and eraser gestures, the ink fade
//   MainViewController_Overlays.cpp         mask, spotlight and grid-line overlays and their gestures
//   MainViewController_Remap.cpp            drawings kept on the picture through turns, flips and resizes
//   MainViewController_Keyboard.cpp         the keyboard listener feeding the live view's key rules
//   MainViewController_Images.cpp           the buttons' and image views' images by name

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "annotation/AnnotationTools.h"
#include "control/R5NCOM.h"
#include "annotation/StrokeGesture.h"
#include "app/AnnotationForward.h"
#include "app/ModeWindows.h"
#include "app/SavedEnabledStates.h"
#include "devices/DeviceType.h"
#include "liveview/StopMotionFrameStore.h"
#include "platform/MainThreadGate.h"
#include "media/CameraRoad.h"
#include "media/CaptureRig.h"
#include "media/MovieRecorder.h"
#include "media/RecordingTap.h"
#include "media/NetSoundClock.h"
#include "media/RenderChain.h"
#include "media/ShownSize.h"
#include "av/CaptureSession.h"
#include "platform/Geometry.h"
#include "av/MediaTime.h"
#include "platform/NotificationCenter.h"
#include "av/PictureWriter.h"

namespace Ui { class MainViewController; }
struct ConnectionIndicator;
class SerialQueue;
class KeyboardListener;
class MyVideo2;
class MyVideoFormat2;
class QLabel;
class QScrollArea;
class QAbstractButton;
class QProgressBar;
class QPropertyAnimation;
class OutputFilePanel;
class BarButton;
class QMenu;
class PointerRelay;

struct NetVideoFrame;
class NetPaneStream;

enum WriteState : int64_t {
    WriteState_Idle = 0,
    WriteState_Prepared = 1,
    WriteState_Recording = 2,
    WriteState_Finishing = 3,
};

enum FuncExpand : int32_t { FuncExpand_Snapshot = 1, FuncExpand_StopMotion = 2, FuncExpand_Record = 3 };

class MainViewController : public QWidget, public CaptureOutputSampleBufferDelegate {
    Q_OBJECT
public:
    explicit MainViewController(QWidget* parent = nullptr);
    ~MainViewController() override;

    // ---- life cycle (the window layout calls these)
    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();
    void mainViewWindowDidEndLiveResize();
    void WriteLogFile(const QString& text);

    // ---- USB capture
    void initializeDispatchQueue();
    void startRunning_AVFoundation_AfterFindDevices_LiveView();
    void initialize_UVC_Device_LiveView();
    void setCaptureSession_LiveView();
    void setCaptureSession_LiveViewPIP();
    void setCaptureSession_DeviceInput_LiveViewHasVideoWithVideoHasAudioWithAudio(
        bool hasVideo, const CaptureDevicePtr& video, bool hasAudio, const CaptureDevicePtr& audio);
    void setCaptureSession_DataOutput_LiveView_hasVideoHasAudio(bool hasVideo, bool hasAudio);
    void setCaptureSession_CapturePhotoOutput_LiveView();
    void setVideoPreviewLayer_LiveView();
    void setCaptureSession_DeviceInput_LiveViewPIPWithVideo(const CaptureDevicePtr& video);
    void setCaptureSession_DataOutput_LiveViewPIP();
    void setCaptureSession_CapturePhotoOutput_LiveViewPIP();
    void setVideoPreviewLayer_LiveViewPIP();
    void changeDeviceFormatWith_LiveViewWithMyCameraFormat(const CaptureDevicePtr& device,
                                                           const std::shared_ptr<MyVideoFormat2>& format);
    void changeDeviceFormatWith_LiveViewPIPWithMyCameraFormat(const CaptureDevicePtr& device,
                                                              const std::shared_ptr<MyVideoFormat2>& format);
    // The family settings and the format choice of a start (also used on a camera change).
    void applyCameraFamilySettings_LiveView();
    // The chosen camera's controller, made on its camera queue with the family's commands.
    void renewUVCController_LiveView();
    // The controller goes, and with it its start and reads still on the camera's queue.
    void dropUVCController_LiveView();
    // False when the camera offers no format the live view can show.
    bool chooseCaptureFormat_LiveView();
    void tellNoUsableFormat(const MyVideo2& video);

    // ---- frame road and render chain
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput* output, const SampleBufferPtr& sampleBuffer,
                                                          CaptureConnection* connection) override;
    void renderVideoSampleBuffer(const SampleBufferPtr& sampleBuffer);
    void renderVideoSampleBuffer_LiveViewPIP(const SampleBufferPtr& sampleBuffer);
    // A deep copy into a buffer of the main road; empty on failure.
    cv::Mat copyWithPixelBuffer(const cv::Mat& pixelBuffer);
    void outputPreviewPixelBuffer(const cv::Mat& pixelBuffer, const CameraRoad::Times& times = {});
    void invokeDelegateCallbackAsync_LiveView(std::function<void()> block);
    void PreviewRenderChain();
    void func_DisplayPreview_LiveView();
    void func_ClearPreview_LiveView();
    void func_1stRenderPreview_1by1DisplayCenter();
    void funcCheck_ClipView_with_DocumentViewSize();
    // The recording frame of a rendered camera frame (USB or network): its
    // combined picture in a buffer of the output size, with the frame's times;
    // null when none is free.
    bool convert_CombineOutput_CIImage2CMSampleBufferRef(const CameraRoad::Rendered& rendered);
    void display_ProgressIndicator_Waiting();
    void hidden_ProgressIndicator_Waiting();

    // ---- annotation services
    void initializeUI_View_LSide();
    void initializeUI_LiveView();
    void setupButtonImages();
    void timer_ProcessingDisappearInk();
    void func_RearrangeLBtnsPos();
    void deselecting_ShapeObj();
    void func_SelectNextObj_withKeyboard_Tab();
    void disable_Most_Button_LSide();
    void enable_Most_Button_LSide();
    void enable_Button_LSide_PIP();
    void disable_Button_LSide_PIP();
    void display_LSide_DeviceConnect();
    void display_LSide_DeviceDisconnect();
    void disable_MenuLiveView();
    void enable_MenuLiveView();
    void func_Update_MyVMObjs_1stRenderPreview();
    void update_MaskDisplay();
    void update_HighlightDisplay();

    // ---- output services
    void initializeUI_View_RSide();
    void initializeUI_View_BSide();
    void disable_ButtonInViewBSide();
    void enable_ButtonInViewBSide();
    OutputFilePanel* outputPanel() const;
    void display_View_RSide();
    void hidden_View_RSide();
    void funcTableView_Output_doubleClick();
    void reloadTableView_Output();  // the rows from the list as it stands
    void update_TableView_Output();  // re-lists the folder and selects the newest; any thread
    void funcFindFilesIn_SharedPublicStopMotion();
    void update_StopMotion_Counting(const QString& position);
    void func_1by1DisplayTransparentLayer();

    // ---- bottom bar (MainViewController_Bars.cpp)
    void Button_BSide_Expand_click();
    void Button_BSideExpand_Snapshot_click();
    void Button_BSideExpand_Record_click();
    void display_View_BSide_Expand();
    void hidden_View_BSide_Expand();
    void update_BSide_Component();
    void placeBSideComponents();
    std::vector<BarButton*> bSideButtonsOf(int choice) const;
    void restore_LSideBtn_Status();
    void disable_LSideBtn_in_Recording();
    void enable_LSideBtn_out_Recording();
    bool isRecordingRunning() const;

    // ---- stop motion (MainViewController_StopMotion.cpp, _StopMotionExport.cpp)
    void Button_BSideExpand_StopMotion_click();
    void Button_StopMotion_Capture_click();
    void threadFunc_StopMotion_Capture();
    void finishStopMotionCapture(const QString& pendingPath);  // main thread; empty: no picture
    void funcCheckTransparentLayer_ClipView_with_DocumentViewSize();
    void reloadData_CollectionView_StopMotionThumbList();
    void collectionView_didSelectItemAtIndex(int index);
    void collectionView_didDeselectItemAtIndex(int index);
    void startScrollToSelectedThread();  // "threadName_Scroll2Item"
    void scrollToItem_CollectionView_StopMotionThumbList();
    void display_View_StopMotionThumb();
    void hidden_View_StopMotionThumb();
    void Button_StopMotion_Exit_click();
    void menuNeedsUpdate_StopMotionThumbList(QMenu* menu, int itemUnderPointer);
    void rightClick_StopMotionThumbList_DeleteFrame();
    void rightClick_StopMotionThumbList_DuplicateFrame();
    void rightClick_StopMotionThumbList_ClearAll();
    void rightClick_StopMotionThumbList_Save();
    void rightClick_StopMotionThumbList_SaveAll();
    void Button_StopMotion_Export_click();
    void PopUpButton_StopMotion_ExportDialog_FPS_click(int row);
    void Button_StopMotion_ExportDialog_Cancel_click();
    void Button_StopMotion_ExportDialog_Export_click();
    void threadFunc_StopMotion_Export();
    void hidden_StopMotion_ExportDialog();
    void display_StopMotion_ExportProcessing();
    void hidden_StopMotion_ExportProcessing();
    void setCurrentValue_StopMotion_ExportProcessing(const QString& value);
    void disableComponent_StopMotion_ExportProcessing();
    void enableComponent_StopMotion_ExportProcessing();
    void exportComplete_StopMotion_RemindingDlalog();
    static int stopMotionFPSOfRow(long long row);
    bool isStopMotionBusy() const { return stopMotionBusy_; }  // a capture or an export runs
    // ---- snapshot (MainViewController_Snapshot.cpp)
    void Button_Snapshot_click();
    void threadFunc_Snapshot(const QString& stem);
    void threadFunc_WifiSnapshot(const QString& stem);
    // A still of the main or the picture-in-picture camera: the next frame it
    // delivers; empty (logged) when none comes in time.
    cv::Mat funcCapturePhotoOutput_LiveView(const std::shared_ptr<CapturePhotoOutput>& output);
    cv::Mat funcCapturePhotoOutput_LiveViewPIP(const std::shared_ptr<CapturePhotoOutput>& output);
    void disableComponentWhenSnapshotStart();
    void enableComponentWhenSnapshotFinish();
    // Builds the snapshot's picture from the still and writes it to the output
    // folder; the path written, or empty.
    // The written file's path; empty when nothing was written, and why in *notWritten when a file could
    // not be written.
    QString writeSnapshotPicture(const cv::Mat& still, const cv::Mat& pipStill, bool withAnnotations,
                                 QString* notWritten = nullptr);
    // The rest of both threads: the file (when there is a still), the list, the
    // unlock, and the user told when there was no picture.
    void finishSnapshot(const cv::Mat& still, const cv::Mat& pipStill, bool withAnnotations, const QString& failure);
    // The controls of the control lock with their saved states.
    std::vector<std::pair<QWidget*, bool*>> snapshotLockedControls();
    // Ends a running snapshot thread before the view goes away.
    void waitForSnapshot();
    // The file encoding of a snapshot format and quality setting; false for a
    // format that writes nothing.
    static bool snapshotEncoding(long long format, long long quality, PictureEncoding& out);

    // ---- recording (MainViewController_Recording.cpp)
    void initializeOutputActions();
    void initializeRecorder();
    void shutDownRecorder();
    bool startRecorder(MovieRecorder::Settings settings);
    // On the main thread once a recording's movie was placed (or not).
    void recordingDidFinish(const MovieRecorder::Outcome& outcome);
    void Button_Record_click();
    void Button_StopRecord_click();
    bool initAssetWriterInputAndOutput();      // USB; false when nothing records
    bool initWifiAssetWriterInputAndOutput();  // network
    void appendVideoSampleBuffer(const SampleBufferPtr& sampleBuffer);
    void appendAudioSampleBuffer(const SampleBufferPtr& sampleBuffer);
    void appendSampleBufferOfMediaType(const SampleBufferPtr& sampleBuffer, MediaType mediaType);
    void display_RecordingDuration(uint64_t seconds);
    // Ends a running recording (its movie reaches the output folder after the finish).
    void finishRecording(MovieRecorder::EndCause cause = MovieRecorder::EndCause::Stop);
    // Main thread: the camera went away during a recording, which ends as Stop
    // ends it; the finish tells the user and says where the movie is.
    void endRecordingWithLostCamera();
    // Each tick while recording: a camera that has handed in no picture for
    // kNoPictureLimit ends the recording as a camera that went away.
    void watchRecordingPictures();
    static constexpr std::chrono::seconds kNoPictureLimit{5};
    int64_t writeState() const { return recorder_ ? int64_t(recorder_->state()) : int64_t(WriteState_Idle); }
    MovieRecorder* recorder() const { return recorder_.get(); }
    // The output size of a recording now: the format's, turned for 90 and 270 degrees
    // (USB only when the picture is turned in software).
    cv::Size recordingOutputSize() const;

    // ---- top bar, tooltips, keyboard
    void initializeUI_View_USide();
    void setupTooltips();
    void startKeyboardListener();
    void stopKeyboardListener();
    void display_View_USide();
    void hidden_View_USide();
    void Button_LiveViewMode_click();
    void Button_SplitScreenMode_click();
    void Button_WhiteboardMode_click();
    void setupTooltips_Enable();
    void setupTooltips_Disable();
    // The controls and their tooltip keys, in the order they are set.
    static const std::vector<std::pair<QString, QString>>& tooltipTable();
    std::vector<QWidget*> controlsBelowTopBar() const;
    // A control's frame in y-up terms of this view.
    Rect frameInContentView(const QWidget* w) const;

    // ---- picture-in-picture road
    void outputPreviewPixelBuffer_LiveViewPIP(const cv::Mat& pixelBuffer);
    void invokeDelegateCallbackAsync_LiveViewPIP(std::function<void()> block);
    void PreviewRenderChain_LiveViewPIP();
    void func_DisplayPreview_LiveViewPIP();
    void func_ClearPreview_LiveViewPIP();
    int64_t pipRenderCount() const { return pipRoad_ ? pipRoad_->renderCount() : 0; }

    // ---- notification handlers and discovery hand-off
    void decideDiscoveryAtLoad();
    void notify_SetButtonMenuLiveViewStatus_Normal();
    void notify_ChangeDevice_LiveView();
    void notify_ChangeDeviceFormat_LiveView();
    void notify_MenuV_1by1();
    void notify_MenuV_Fit();
    void notify_MenuV_ZoomIn();
    void notify_MenuV_ZoomOut();
    void notify_MenuV_Freeze(const Notification& notification);
    void notify_deselectingObj();
    void notify_Update_GeneralSetting_Output();
    void notify_Update_GeneralSetting_Tooltip();
    void notify_Update_PIPSetting_Device();
    void notify_Update_PIPSetting_Resolution();
    void notify_Update_MicrophoneDevice();
    void funcCaptureSessionRuntimeError(const Notification& notification);
    void notify_SelectConnection_USB();
    void notify_SelectConnection_WiFiAP();
    void notify_SelectConnection_WiFiSTA();
    void notifyScroller(const Notification& notification);
    void notify_StopMotion_ThumbListDelSelectObj_withKeyDel();
    void notify_MyVM_WindowWillMiniaturize();
    void notify_MyVM_LSideSelect_withKeyboardTab();
    // The names registered while the view is shown, in registration order.
    static const std::vector<std::string>& observedNotificationNames();

    // ---- discovery hand-off
    bool recheck_DetectedVideoDevices_hasSupportBuiltInDevice();
    void startDiscoveryThreads();  // the search sheet and the waiting thread
    void startSheetThread();
    void startWaitingThread();  // a newer waiting thread replaces an older one
    void detachHandOffLink();   // the threads leave the view alone from now on
    void threadFunc_DisplayFindDevicesUI();
    void func_EnterFindDevicesUI();
    void threadFunc_WaitingFinish_FindDevices();
    void threadFunc_CheckCorrectAPConnect();
    // A camera that went away (`what` names how, for the log): recording
    // finished, pictures cleared, back to the search sheet.
    void returnToDiscoveryAfterLoss(const QString& what);
    // "Connection Error!" for the chosen network camera, with what happened
    // (`reason`; a camera that did not answer when none is given) and the
    // search offered again.
    void func_CheckAPConnect_UnknowDevice(const QString& reason = {});
    // A network stream that did not open: the connection alert, or for a
    // stream without a picture its own message and back to the search.
    void networkStreamDidNotOpen();
    // Tests shorten the hand-off's waits by this factor (1 by default).
    static void setHandOffTimeScale(double scale);

    // ---- handler work on the main thread
    void setButtonMenuLiveViewStatus_Normal();
    void func_ChangeDevice_LiveView();
    // `byUser`: the format in force is the user's pick (the resolution menu,
    // or the inset's resolution that the main picture follows).
    void func_ChangeDeviceFormat_LiveView(bool byUser = false);
    void func_ChangeDeviceFormat_LiveView_Picked();
    // The camera keeps sending `delivered` where `chosen` was asked for.
    void func_ResolutionNotDelivered(cv::Size delivered, cv::Size chosen);
    void func_MenuV_1by1();
    void func_MenuV_Fit();
    void func_Update_GeneralSetting_Output();
    void func_ChangeDevice_LiveViewPIP();
    void func_ChangeDeviceFormat_LiveViewPIP();
    void rebuildSession_LiveViewPIP(const CaptureDevicePtr& device);
    void func_Update_MicrophoneDevice();
    void func_SelectConnection_USB();
    void func_SelectConnection_WiFiAP();
    void func_SelectConnection_WiFiSTA();
    void setBlack_toRenderPreview_LiveView();

    // ---- network stream road
    void startRunning_WiFi_AfterFindDevices_LiveView();
    // What a command chain brought back to the main thread.
    struct CameraChainOutcome {
        bool answered = false;  // the commands were taken (else `failure` says how not)
        R5NFailure failure = R5NFailure::NoAnswer;
        std::shared_ptr<NetPaneStream> stream;  // opened after them
    };
    // Runs `commands` for the camera at `address`, then opens its stream, on
    // the camera's queue; the main thread starts the stream, or tells the
    // user, and then runs `afterStart` once the commands were taken.
    void runCameraChain(const QString& address, std::function<bool(R5NCOM&, CameraChainOutcome&)> commands,
                        std::function<void(MainViewController&)> afterStart = {});
    void cameraChainDone(uint64_t number, const CameraChainOutcome& outcome);
    void callOffCameraChain();
    bool isCameraChainRunning() const;
    // The frame-rate commands that end a start and a format change.
    static void sendFrameRateCommands(R5NCOM& com);
    // false when the stream could not be opened
    bool startWifiParseHandlerRunning(std::shared_ptr<NetPaneStream> stream);
    void stopWifiParseHandlerRunning();
    void resetVariables();
    void configureAudioPlayer();
    bool isNetworkStreamOpen() const;  // a read loop of this view is running
    void shutDownNetworkRoad();
    void getDecodeVideoDataByFFmpeg1_fromDeviceIPPreviewAreaSampleBuffer(const QString& deviceIP, int32_t previewArea,
                                                                         const NetVideoFrame& frame);
    void getDecodeAudioDataByFFmpeg1_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
        const QString& deviceIP, int32_t previewArea, const uint8_t* data, int32_t size, int64_t pts,
        bool isFirstFrame, double currentTime);
    void renderWifiVideoSampleBuffer(const NetVideoFrame& frame);
    // The stream's read loop ended: a recording of it ends too.
    void netStreamDidEnd();
    // On the main thread, after the read loop of stream `streamNumber`
    // ended by itself: the camera is treated as gone, once. The user is told
    // unless the recording it ended tells it.
    void func_NetworkStreamEnded(uint64_t streamNumber, bool recordingTellsIt = false);
    SampleBufferPtr convert_AudioSamples_withCurrentTime(const uint8_t* data, int32_t size, double currentTime);

    // ---- state (read by tests and the later parts of the controller)
    Ui::MainViewController* outlets() const { return ui.get(); }
    std::recursive_mutex& lock() { return lock_; }
    SerialQueue* renderQueue() const { return mainRoad_ ? mainRoad_->renderQueue() : nullptr; }
    SerialQueue* pipRenderQueue() const { return pipRoad_ ? pipRoad_->renderQueue() : nullptr; }
    // The picture roads (snapshots take their full-size pictures from them).
    CameraRoad* mainRoad() const { return mainRoad_.get(); }
    CameraRoad* pipRoad() const { return pipRoad_.get(); }
    SerialQueue* videoQueue() const { return m_VideoDataOutputQueue_LiveView.get(); }
    SerialQueue* captureSessionQueue() const { return m_CaptureSessionQueue_LiveView.get(); }
    int64_t previewRenderCount() const { return mainRoad_ ? mainRoad_->renderCount() : 0; }
    bool isTimerRunning() const { return inkTimer_.isActive(); }
    bool isKeyboardListening() const;
    QImage displayedPreview() const;
    // The frame size of the running recording (empty when none runs).
    cv::Size recordingFrameSize() const { return recorder_ ? recorder_->frameSize() : cv::Size(); }

    // Window and hand-off state
    bool isScreen_Miniaturize = false;
    std::atomic<bool> hasVideo{false}, hasAudio{false};

    // USB capture objects
    std::unique_ptr<SerialQueue> m_CaptureSessionQueue_LiveView, m_VideoDataOutputQueue_LiveView,
        m_AudioDataOutputQueue_LiveView, m_CaptureSessionQueue_LiveViewPIP, m_VideoDataOutputQueue_LiveViewPIP;
    SerialQueue* m_WritingQueue = nullptr;  // "AssetWriterQueue", the recorder's
    std::shared_ptr<CaptureSession> m_CaptureSession_LiveView, m_CaptureSession_LiveViewPIP;
    // Each session's inputs, outputs and hidden preview (main thread).
    CaptureRig mainCapture_, pipCapture_;
    // The attached data outputs, for the capture callback to tell them apart.
    std::atomic<CaptureOutput*> mainVideoOutput_{nullptr}, pipVideoOutput_{nullptr}, mainAudioOutput_{nullptr};
    std::atomic<bool> isSupportSWRotate_LiveView{false};

    // Network stream objects
    std::atomic<bool> isParseHandlerRunning{false};
    struct NetworkRoad;
    std::shared_ptr<NetworkRoad> network_;  // the stream objects and their receiver
    NetworkRoad& networkRoad();
    // Places the network camera's sound beside its pictures in a recording;
    // each recording's start restarts it.
    NetSoundClock netSoundClock_;
    struct HandOffLink;
    std::shared_ptr<HandOffLink> handOff_;  // what the discovery threads reach the view through
    std::shared_ptr<HandOffLink> handOffLink();
    static bool HandOffLink_onMain(const std::shared_ptr<HandOffLink>& link,
                                   const std::function<void(MainViewController&)>& fn);

    // Preview render state
    std::atomic<bool> is1stRenderPreview{false};
    std::atomic<bool> isLiveViewPIP_ON{false};
    std::atomic<int> nCurrent_ClipViewW_LiveView{0}, nCurrent_ClipViewH_LiveView{0};
    // Visible-area size seen by the last first render (the render queue writes, the main thread reads).
    std::atomic<int> nClipViewW_LiveView_backup{0}, nClipViewH_LiveView_backup{0};
    Rect rectRenderStream_LiveView;                 // main thread
    cv::Mat ciImageVPIP_Stream, ciImageVPIP_Stream_Resize;  // under lock_
    // A chosen format whose pictures come in another size the camera offers
    // no format of: they are shown (and recorded) as they come.
    mutable ShownSize shownSize_;
    // Whether the user picked the format in force (else the live view took it
    // at the camera's start), and the camera's size of the last picture shown
    // since that start: what the alert of an undelivered resolution tells.
    bool resolutionPickedByUser_ = false;  // main thread
    cv::Size lastShownFrameSize_;          // under lock_
    void forgetResolutionHistory();
    // The size the main road takes for this chosen format; a frame of the
    // format's own size is always taken (any size shown as delivered is forgotten).
    cv::Size acceptedFrameSize(const std::shared_ptr<MyVideoFormat2>& format, cv::Size frame = {}) const;
    QImage nsImage_RenderPreview_LiveView;                  // main thread
    QImage nsImage_LiveViewPIP;                             // main thread

    // Recording
    std::unique_ptr<MovieRecorder> recorder_;
    std::unique_ptr<RecordingTap> recordingTap_;  // the main road's full-size pictures into recorder_
    struct RecorderLink;
    std::shared_ptr<RecorderLink> recorderLink_;  // what the recorder's threads reach the view through
    QString lastRecordingError_;                  // why the last Record did not start
    QTimer pictureWatch_;                         // ticks while recording (watchRecordingPictures)
    int64_t picturesArrivedAtLastTick_ = 0;       // main thread
    std::chrono::steady_clock::time_point lastPictureArrival_;
    QString strDisplayDuration;  // main thread

    // Snapshot: the controls' enabled states saved by the control lock (main thread)
    bool isU_LiveViewMode_enable = false, isU_SplitScreenMode_enable = false, isU_WhiteboardMode_enable = false,
         isU_Settings_enable = false, isL_DeviceConnect_enable = false, isL_DeviceDisconnect_enable = false,
         isB_Snapshot_enable = false, isB_Record_enable = false, isB_StopRecording_enable = false,
         isP_MenuLiveView_enable = false;
    std::atomic<bool> isSnapshotRunning{false};
    MainThreadGate snapshotGate_;  // the snapshot thread's way to the main thread

    // Stop motion and the output-file list
    StopMotionFrameStore::FrameList arrayStopMotionThumbList;
    QImage nsImage_StopMotionTransparentLayer;
    int64_t indexOfSelected_FPS = 0;
    bool isDisp_CaptureAlert = false, isCapture_Insert = false, isCapture_Replace = false;

    // Saved enabled states of the waiting indicator
    bool isL_PIP_enable = false, isL_Mask_enable = false, isL_Highlight_enable = false, isL_GridLines_enable = false,
         isL_Select_enable = false, isL_Move_enable = false, isL_Shape_enable = false, isL_Pen_enable = false,
         isL_Eraser_enable = false, isL_LineOption_enable = false, isL_ColorOption_enable = false,
         isL_Text_enable = false, isL_ClearAll_enable = false;
    QRect rectBSide_Original, rectBSideExpand_Original;

    // Annotation and pointer state
    // The ink fade's gate: the stroke under the pen, the editors of the
    // strokes and the snapshot pause it; the fade runs once no pause holds it.
    InkFadeGate isDisappearInkObjsUpdateDone;
    bool isMouseDown_MaskMove_LiveView = false, isMouseDown_MaskScale_LiveView = false,
         isMouseDown_HighlightMove_LiveView = false, isMouseDown_HighlightScale_LiveView = false,
         isMouseDown_Select_LiveView = false, isMouseDown_Move_LiveView = false,
         isMouseDown_Move_LiveViewPIP = false, isMouseDown_Shape_LiveView = false,
         isMouseDown_Pen_LiveView = false, isSelectedPaintObj_LiveView = false,
         isSelectedPaintObj_Move_LiveView = false, isSelectedPaintObj_Scale_LiveView = false;
    int nAvailableLBtns = 0, nLBtn_MinH = 0;

    // ---- annotation: pointer input (MainViewController_Pointer.cpp)
    void installPointerInput();
    void mouseMoved(const QPointF& global);
    void mouseDown(const QPointF& global);
    void mouseDragged(const QPointF& global);
    void mouseUp(const QPointF& global);
    void mouseExited();
    Point rootPosition(const QPointF& global) const;      // y-up in the window's root view
    Point documentPosition(const QPointF& global) const;  // view space of the annotation views, whole points
    Point clipPosition(const QPointF& global) const;      // y-up in the preview's clip view
    bool isClearOfBars() const;
    void setAnnotationCursor(Qt::CursorShape shape);
    void setEraserCursor();
    bool isPosIn_RenderStream_LiveView = false, isPosIn_RenderStream_LiveViewPIP = false, isPosIn_USide = false,
         isPosIn_USideIn = false, isPosIn_USideOut = false, isPosIn_LSide = false, isPosIn_LSide_MaskExpand = false,
         isPosIn_LSide_HighlightExpand = false, isPosIn_LSide_GridLinesExpand = false,
         isPosIn_LSide_ShapeExpand = false, isPosIn_LSide_PenExpand = false, isPosIn_LSide_EraserExpand = false,
         isPosIn_LSide_LineOptionExpand = false, isPosIn_LSide_ArrowR = false, isPosIn_RSide = false,
         isPosIn_RSide_ArrowL = false, isPosIn_RSide_ArrowR = false, isPosIn_BSide = false,
         isPosIn_MenuLiveView = false, isPosIn_StopMotion_Exit = false, isPosIn_SelectedPaintObj = false,
         isPosIn_SelectedPaintObj_P1 = false, isPosIn_SelectedPaintObj_P2 = false,
         isPosIn_SelectedPaintObj_P3 = false, isPosIn_SelectedPaintObj_P4 = false;
    Point locationPos_LiveView_backup;
    Point pt_mouseMove_StopMotionCollectionView;
    Qt::CursorShape annotationCursor() const { return annotationCursor_; }

    // ---- annotation: pens, shapes, selection, eraser (MainViewController_Draw.cpp)
    void shapeOrPenPress(Point doc, bool pen, bool byDrag);
    void shapeDrag(Point doc);
    void penDrag(Point doc);
    void shapeRelease();
    void penRelease();
    // The stroke and shape rules over the paint and ink lists and their views.
    StrokeGesture::Recogniser drawingGestures();
    StrokeGesture::SelectionBand selectionBand();
    void selectPress(Point doc);
    void selectDrag(Point doc);
    void selectRelease();
    void selectHover(Point doc);
    void eraserHover(Point doc);
    void eraserPress();
    void func_SearchSelectRect_MyVMObjs();
    void func_Draw_SelectedObj_Move(Point doc);
    void func_Draw_SelectedObj_Scale(Point doc);
    void func_ClearEraser_MyVMObj_BoundingBox();
    void func_UpdateDraw_DisappearInkObjs();
    QColor drawingColor() const { return colorWell_; }
    void setDrawingColor(const QColor& c);  // changedColor: the well and the two colour fields

    // ---- annotation: tool buttons (MainViewController_Tools.cpp)
    void wireLSideButtons();
    void switchOffSweep(std::initializer_list<int> steps);
    // The pointer's region flags of the tool panels and of the controls at the foot.
    void locateToolPanels(Point p);
    void locateFootControls(Point p);
    // The choice buttons of the shape, pen and grid-line panels with their codes.
    using CodedButtons = std::vector<std::pair<BarButton*, int64_t>>;
    CodedButtons shapeChoiceButtons() const;
    CodedButtons penChoiceButtons() const;
    CodedButtons gridChoiceButtons() const;
    void placePanel(QWidget* panel, BarButton* button, int drop);
    void Button_LSide_PIP_click(BarButton* b);
    void Button_LSide_ArrowLeft_click();
    void Button_LSide_ArrowRight_click();
    void display_View_LSide();
    void hidden_View_LSide();
    void Button_Select_click(BarButton* b);
    void Button_Move_click(BarButton* b);
    void Button_Shape_click(BarButton* b);
    void Button_Pen_click(BarButton* b);
    void Button_Eraser_click(BarButton* b);
    void Button_LineOption_click(BarButton* b);
    void Button_ColorOption_click();
    void Button_ClearAll_click();
    void Button_LSide_Shape_click(BarButton* b, int64_t code);
    void Button_LSide_Pen_click(BarButton* b, int64_t code);
    void PopUpButton_LSide_Pen_DisappearInk_click(int row);
    void valueChanged_LSide_Eraser(int value);
    void valueChanged_LSide_LineOption(int value);
    void update_LSideShapeButtonState();
    void update_LSidePenButtonState();
    ConnectionIndicator connectionIndicator() const;

    // ---- annotation: overlays (MainViewController_Overlays.cpp)
    void Button_Mask_click(BarButton* b);
    void Button_Highlight_click(BarButton* b);
    void Button_GridLines_click(BarButton* b);
    void Button_LSide_MaskChoice_click(BarButton* b, int64_t code);
    void chooseMaskKind(int64_t code);       // the mask panel's buttons, the tool's image and the layer
    void setOverlayShade(bool black);        // the adjust bar's black and transparent buttons
    void Button_LSide_HighlightChoice_click(BarButton* b, int64_t code);
    void Button_LSide_GridLinesChoice_click(BarButton* b, int64_t code);
    void Button_AdjBlack_LiveView_click();
    void Button_AdjTransparent_LiveView_click();
    void Button_AdjCancel_LiveView_click();
    void update_GridLinesDisplay();
    void overlayHover(Point root);
    void overlayPress(Point root);
    void overlayDrag(Point root);
    void overlayRelease(Point root);
    void setOverlayToolButtonsEnabled(bool enabled, BarButton* keep);
    std::shared_ptr<MyPaintObj> myMaskObj, myHighlightObj;
    cv::Mat matMaskHighlightLayer_LiveView, matGridLinesLayer_LiveView;
    QImage nsImage_MaskHighlightLayer_LiveView, nsImage_GridLinesLayer_LiveView;

    // ---- annotation: re-mapping and the snapshot layer (MainViewController_Remap.cpp)
    void func_Update_MyVMObjs_Content_withPreviewWPreviewHRotateIdxPreviewStatus(int W, int H, int R, int S);
    void updateMyVMObj_toRotate0(MyVMObj& obj);
    void updateMyVMObj_Rotate0toTarget_withPrevWPrevHRotateIdxPreviewStatus(MyVMObj& obj, int W, int H, int R, int S);
    // The snapshot's annotation layer: a transparent BGRA picture of the
    // rotated frame's size with every object and then every ink stroke, no
    // marks, ink at its current opacity. Main thread; works on value copies.
    cv::Mat func_Generate_MyVMObjsOutput_toCIImage(int frameW, int frameH);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutPreviewArea();
    // Calls back each time the widget changes size, for the controller's life.
    void watchResize(QWidget* watched, std::function<void()> onResize);
    void shutDown();
    std::vector<QAbstractButton*> waitingIndicatorControls() const;

    std::unique_ptr<Ui::MainViewController> ui;
    // The controller's lock: the inset's newest pictures (ciImageVPIP_Stream and
    // its merge size) and the size last shown. Re-entrant, as the design has the
    // controller's lock: a holder may call code that takes it again.
    mutable std::recursive_mutex lock_;
    // The picture roads: the main camera (USB or network) and the picture-in-picture camera.
    std::unique_ptr<CameraRoad> mainRoad_, pipRoad_;
    void wirePictureRoads();
    void wirePictureRoad_LiveViewPIP();
    bool mainRoadParams(cv::Size frameSize, CameraRoad::Params& params);
    // On the main thread: the main road's picture into the view, and a first render's layout.
    void displayMainRoadPicture(const CameraRoad::Rendered& rendered);
    bool pipRoadParams(cv::Size frameSize, CameraRoad::Params& params);
    QTimer inkTimer_;
    KeyboardListener* keyboardFilter_ = nullptr;
    bool loaded_ = false;
    bool shutDown_ = false;
    Qt::CursorShape annotationCursor_ = Qt::ArrowCursor;
    QColor colorWell_{255, 0, 0};
    PointerRelay* pointerRelay_ = nullptr;
    // Top bar
    void setFrameOriginInContentView(QWidget* w, const Rect& frame);
    void placeControlsBelowTopBar();
    void slideTopBar(bool in);
    void selectModeButton(int mode);
    QPointer<QPropertyAnimation> topBarSlide_;
    QPointer<QWidget> topBarGhost_;
    bool modeButtonsConnected_ = false;
    bool rsidePanelConnected_ = false;
    // Bottom bar and stop motion
    std::vector<QWidget*> lSideRecordingButtons() const;
    void setAnnotationViewsHidden(bool hidden);
    void hideStopMotionViews();
    void func_EnterSnapshotPanel();
    void clearAllStopMotionFrames();
    bool refuseChoiceWhileRecording(BarButton* choice);
    void syncRSideArrows();
    void stopMotionStripSelectionChanged();
    void scrollStripToTrailingEdge(int index);
    int stopMotionStripInset() const;
    void initializeUI_StopMotionExport();
    std::vector<QWidget*> stopMotionExportControls() const;
    struct StopMotionExportJob;
    struct StopMotionExportResult {
        bool complete = false;  // a movie holding every frame exists
        bool saved = false;     // a movie exists
        QString path, error;
    };
    static StopMotionExportResult exportStopMotionMovie(const StopMotionExportJob& job,
                                                        const std::function<void(long long)>& progress);
    SavedEnabledStates lSideSavedForRecording_;    // the record panel's saved enabled states
    SavedEnabledStates savedForStopMotionExport_;  // the export's
    bool stopMotionBusy_ = false;                   // main thread
    std::shared_ptr<MainThreadGate> stopMotionGate_ = std::make_shared<MainThreadGate>();
    bool bottomBarConnected_ = false, stripConnected_ = false, stopMotionExportConnected_ = false;
    bool outputActionsConnected_ = false;
};
