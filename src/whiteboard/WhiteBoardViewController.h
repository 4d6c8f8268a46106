// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard window's controller: numbered pages to draw on, pictures,
// text, and the screen capture that records the window. Its operations live
// in several files by role:
//   WhiteBoardViewController.cpp           loading, appearing, disappearing, window events, tooltips
//   WhiteBoardViewController_Bars.cpp      the top, bottom, left and right bars set up
//   WhiteBoardViewController_Pages.cpp     adding and showing pages, the page image, the counter
//   WhiteBoardViewController_PageList.cpp  the page list at the left: open, move, add after, delete
//   WhiteBoardViewController_Export.cpp    Save All Pages As, leaving the whiteboard, snapshot, File Open
//   WhiteBoardViewController_Tools.cpp     the drawing tools of the bottom bar
//   WhiteBoardViewController_Pictures.cpp  pictures dropped or opened onto the page
//   WhiteBoardViewController_Pointer.cpp   the pointer handlers: hover, pens, shapes, eraser, band
//   WhiteBoardViewController_Text.cpp      text objects and their fields
//   WhiteBoardViewController_Select.cpp    the selection and its move, scale and rotate
//   WhiteBoardViewController_Keyboard.cpp  Tab and Ctrl+Delete, the object search
//   WhiteBoardViewController_Ink.cpp       the fading-ink beat
//   WhiteBoardViewController_Capture.cpp   the capture session, the screen road and the microphone list
//   WhiteBoardViewController_Recording.cpp the screen recording
//   WhiteBoardViewController_DesktopPaint.cpp  the paint-mode panel and the desktop picture
//   WhiteBoardViewController_Outputs.cpp   the output-file panel

#include <QColorDialog>
#include <QFont>
#include <QFontDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AnnotationForward.h"
#include "app/ModeWindows.h"
#include "app/RecordingWindowLock.h"
#include "media/CropAppChain.h"
#include "media/MovieRecorder.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

namespace Ui { class WhiteBoardViewController; }
class BarButton;
class CaptureDeviceInput;
class MovieRecorder;
class OutputFilePanel;

class CaptureSession;
class KeyboardListener;
class MainThreadGate;
class MyAudio2;
class MyWBPageObjs;
class PointerRelay;
class QColorDialog;
class QFontDialog;
class QLineEdit;
class QMenu;
class WBTempPageCellView;
class SerialQueue;
struct Notification;

enum WBShapeToolCode : int64_t {
    WBShapeToolCode_RectLine = 0,
    WBShapeToolCode_Rect,
    WBShapeToolCode_RoundLine,
    WBShapeToolCode_Round,
    WBShapeToolCode_TriangleLine,
    WBShapeToolCode_Triangle,
    WBShapeToolCode_Line,
    WBShapeToolCode_DottedLine,
    WBShapeToolCode_SingleArrow,
    WBShapeToolCode_DoubleArrow,
};
enum WBPenToolCode : int64_t { WBPenToolCode_SmoothPen = 0, WBPenToolCode_HighlighterPen, WBPenToolCode_DisappearInk };

class WhiteBoardViewController : public QWidget {
    Q_OBJECT
public:
    explicit WhiteBoardViewController(QWidget* parent = nullptr);
    ~WhiteBoardViewController() override;

    // ---- life cycle
    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();
    void myWhiteboardWindow_WindowDidEndLiveResize();
    void myWhiteboardWindow_WindowWillEnterFullScreen();
    void myWhiteboardWindow_WindowWillExitFullScreen();
    void notify_MyWB_WindowWillMiniaturize();
    void notify_Update_GeneralSetting_Output();
    void func_Update_GeneralSetting_Output();
    void notify_Update_GeneralSetting_Tooltip();
    void func_Update_GeneralSetting_Tooltip();
    void notify_SearchNextObj_withKeyTab();
    void notify_DelSelectObjs_withKeyDel();
    void setup_WM_Tooltips();
    void setup_WM_Tooltips_Enable();
    void setup_WM_Tooltips_Disable();
    void WriteLogFile(const QString& text);
    // The names observed while the view is shown, and those still observed
    // after it went away until the controller ends.
    static const std::vector<std::string>& observedNotificationNames();
    // The controls and their tooltip keys, in the order they are set.
    static const std::vector<std::pair<QString, QString>>& tooltipTable();

    // ---- bars (WhiteBoardViewController_Bars.cpp)
    void initialize_View_USide();
    void initialize_View_BSide();
    void initialize_View_RSide();
    void initialize_View_LSide();
    void re_arrange_View_BSidePos();
    // The bottom bar's frame as the last layout computed it (y-up, unrounded).
    Rect bsideFrame() const { return bsideFrame_; }
    void display_View_USide();
    void hidden_View_USide();
    void Button_Whiteboard_click();
    void Button_Settings_click();
    void func_Recording_SetComponentsDisable();

    // ---- pages (WhiteBoardViewController_Pages.cpp)
    void addPage_withBGColorIndex(int64_t index);
    void generate_CurrentWBTempPage();
    void display_BSideButtonStatus_withAddPage();
    void display_BSideButtonStatus_withNoPage();
    void setWhiteboardPaintButtonImages(int64_t pageMode);
    // Marks the four page layers for redisplay (the picture layer places its views first).
    void redrawPageLayers();
    void Button_AddPage_click(BarButton* b);
    // The ten colour buttons of the Add Page panel, index by the colour table.
    void Button_BSideExpand_AddPageColour_click(BarButton* b, int64_t index);
    void update_BSideExpand_BGColor_UI();
    void Button_BackPage_click();
    void Button_NextPage_click();
    // The shown page onto the canvas after its index changed; with
    // rebuildViews its pictures and text fields replace those of the page left.
    void showSelectedPage(bool rebuildViews);
    void reload_indexOfSelectedWBPage_content();

    // ---- outputs and leaving (WhiteBoardViewController_Export.cpp)
    void Button_Save_click();
    void Button_LiveView_click();
    void Button_SplitScreen_click();
    // Offers to save unsaved pages, empties the page list and goes to the other mode.
    void leaveWhiteboard(bool toLiveView);
    // NO while a leave's panel waits for its answer.
    bool isSaveAsDone() const;
    void threadFunc_WaitSaveAsDonw_Segue();
    void func_WM_To_VM_Segue();
    void func_WM_To_SM_Segue();
    // The path written, empty when nothing was.
    QString Button_Snapshot_click();
    void Button_FileOpen_click();

    // ---- page list (WhiteBoardViewController_PageList.cpp); rows are 0-based pages
    void display_View_LSide();
    void hidden_View_LSide();
    void Button_WBTempPage_Right_click();
    void Button_WBTempPage_Left_click();
    void reloadTableView_TempPage();
    void reloadTableView_TempPageRow(int row);
    void tableView_TempPage_SelectionDidChange();
    // Fills the context menu for the row under the pointer (-1 for none).
    void menuNeedsUpdate_TempPage(QMenu* menu, int clickedRow);
    void funcTableView_TempPage_doubleClick();
    void tableView_TempPage_RightClick_Open();
    void tableView_TempPage_RightClick_Delete(int clickedRow);
    void Button_TempPageCell_MoveUp_click(int row);
    void Button_TempPageCell_MoveDown_click(int row);
    void Button_TempPageCell_AddPage_click(int row);
    void Button_TempPageCell_Delete_click(int row);
    WBTempPageCellView* pageCell(int row) const;
    // The row whose cell holds this widget, -1 for none.
    int rowForView(const QWidget* w) const;
    QMenu* menuTableView_TempPage_rightClick() const { return pageMenu_; }

    // ---- drawing tools (WhiteBoardViewController_Tools.cpp)
    void Button_Select_click(BarButton* b);
    void Button_Shape_click(BarButton* b);
    void Button_ShapeChoice_click(BarButton* b, int64_t shapeCode);
    void Button_Pen_click(BarButton* b);
    void Button_PenChoice_click(BarButton* b, int64_t penCode);
    void PopUpButton_BSideExpand_DisappearInk_click(int row);
    void Button_LineOption_click(BarButton* b);
    void valueChanged_BSideExpand_LineOption(int value);
    void Button_Text_click(BarButton* b);
    void changeFont(const QFont& chosen);
    void Button_ColorOption_click(BarButton* b);
    void changedColor(const QColor& colour);
    void Button_Eraser_click(BarButton* b);
    void valueChanged_BSideExpand_Eraser(int value);
    void Button_ClearAll_click();
    void update_BSideExpand_Shapes_UI();
    void update_BSideExpand_Pen_UI();
    // Whether this is the field being edited (editingTextField()).
    bool isTextFieldInFocus(const QLineEdit* field) const;
    // The hand-over of a tool switched on: steps 'a'..'j' in order.
    void toolHandOver(const char* steps);
    void placeBSidePanel(QWidget* panel, BarButton* button);
    void deselectObjs_withUpdateDisplay();
    QColor drawingColor() const { return colorWell_; }
    void setDrawingColor(const QColor& c);  // the well and its two swatches
    QFontDialog* fontPanel() const { return fontPanel_; }
    QColorDialog* colorPanel() const { return colorPanel_; }

    // ---- pictures (WhiteBoardViewController_Pictures.cpp)
    void myWBDragImageDetect(const Notification& notification);
    // Inserts the picture file as a new object of the shown page; false (and
    // one log line) when there is no page or the file is no picture.
    bool insertPicture(const QString& path);
    // The picture size at which a w x h picture is inserted (single-precision scale, truncated).
    static Size pictureDisplaySize(int w, int h);
    // Removes an object's views from their layers (they go with the record).
    static void removeObjectViews(MyWBObj& obj);

    // ---- pointer input (WhiteBoardViewController_Pointer.cpp); p is y-up in this view
    void mouseMoved(Point p);
    void mouseDown(Point p);
    void mouseDragged(Point p);
    void mouseUp(Point p);
    Point viewPosition(const QPointF& global) const;
    static int64_t findObjType_fromShapes(int64_t shape);
    static int64_t findObjType_fromPen(int64_t pen);
    // A direct or nested child's frame in y-up terms of this view.
    Rect frameInView(const QWidget* w) const;
    void updateHoverFlags(Point p);
    bool isPosInPressBlockingSet() const;
    bool isPosInCursorSet() const;
    void eraserMarking(Point p);
    void eraserRemoval();
    // What the pointer looks like over the canvas now (the eraser has its own picture).
    Qt::CursorShape canvasCursor() const { return cursorShape_; }
    bool isEraserCursor() const { return eraserCursor_; }
    bool isPosIn_USide = false, isPosIn_BSide = false, isPosIn_BSideExpand_BGColor = false,
         isPosIn_BSideExpand_WBPaintMode = false, isPosIn_BSideExpand_Shapes = false, isPosIn_BSideExpand_Pen = false,
         isPosIn_BSideExpand_Thickness = false, isPosIn_BSideExpand_Eraser = false, isPosIn_RSide = false,
         isPosIn_RSide_ArrowLeft = false, isPosIn_LSide = false;
    int64_t nPosStatusSelectObjs = 0;

    // ---- text objects (WhiteBoardViewController_Text.cpp)
    void createTextObject(Point p);
    void controlTextDidChange(QLineEdit* field);
    void controlTextDidEndEditing(QLineEdit* field);
    // The field being edited, none when no text is. It is the whiteboard's
    // state, not the keyboard focus: it stays while a panel or another
    // application has the keyboard, and ends on a press anywhere else in
    // the window (the colour button aside: its panel colours the text), a
    // tool change, Return or Tab.
    QLineEdit* editingTextField() const;
    // Ends the editing (its end runs once) and gives the keyboard back to the whiteboard.
    void endTextEditing();
    // Sizes a text field to its text, its lower-left corner kept, and
    // brings its object's frame and outer points up to date.
    void fitTextField(MyWBObj& obj);
    // The letters' colour (the field draws no background).
    static void setTextFieldColour(QLineEdit* field, const QColor& colour);

    // ---- selection (WhiteBoardViewController_Select.cpp)
    int64_t posStatus_SelectObjs_withMouseLocation(Point p);
    void searchObjs_InSelectRange_withUpdateDisplay(const Rect& range);
    void calcOffsetApex_withSelectObjs_BasedOnPos(Point p);
    void calcApex_fromOffset_withSelectObjs_BasedOnPos(Point p);
    void updateApex_withSelectObj_BasedOnPos(Point p);
    void updateRotateDegrees_withSelectImageObj(Point p);
    // Puts an object's field, picture view and rotate icon where its record says.
    void placeObjectViews(MyWBObj& obj);

    // ---- keys (WhiteBoardViewController_Keyboard.cpp)
    void startKeyboardListener();
    void stopKeyboardListener();
    bool isKeyboardListening() const;
    void searchObj_withKeyTab();
    void delete_SelectObjs_withKeyDel();

    // ---- fading ink (WhiteBoardViewController_Ink.cpp)
    void timer_Processing_DisappearInk();
    bool isInkTimerRunning() const { return inkTimer_.isActive(); }

    // ---- capture session and microphones (WhiteBoardViewController_Capture.cpp)
    void generate_WBUSBAudioDevices();
    void myWhiteboardWindow_WindowDidChangeScreen();
    void notify_Update_MicrophoneDevice();
    void func_Update_MicrophoneDevice();
    void notify_WBCaptureSessionRuntimeError(const Notification& notification);
    // Each threadFunc_X starts the thread "threadName_X" that does its task.
    void threadFunc_CaptureSessionRunning();
    void threadFunc_CaptureSessionChangeScreenID();
    void threadFunc_CaptureSessionChangeAudioDevice();
    // The body of "threadName_OpenScreenCapturePrivacy", on the main thread.
    void threadFunc_OpenScreenCapturePrivacy();
    void func_OpenScreenCapturePrivacy();
    void func_OpenScreenCapturePrivacy_Alert();
    void initializeDispatchQueue();
    bool canRecordScreen() const;
    void requestScreenCaptureAccess();
    void startOpenScreenCapturePrivacy();
    void startRunning_AVFoundation4WB();
    void setCaptureSession_ScreenInput();
    void setCaptureSession_AudioDeviceInput(const std::shared_ptr<MyAudio2>& audio);
    void setCaptureSession_removeAudioDeviceInput();
    // The screen the window is on, numbered from 1 in the list of screens.
    uint32_t mainScreenNumber() const;
    // Tests shorten the one-second waits of the session threads by this factor.
    static void setSessionWaitScale(double scale);
    std::shared_ptr<CaptureSession> captureSession() const;
    SerialQueue* captureSessionQueue() const { return m_CaptureSessionWBQueue.get(); }
    // The microphone the session now records (nullptr for none).
    std::shared_ptr<MyAudio2> attachedMicrophone() const;
    void setCaptureSession_VideoDataOutput();
    void setCaptureSession_AudioDataOutput();
    // The view's rectangle in the captured display's pixels and the points
    // per pixel, from the window's place now; main thread. Frames of
    // `frameSize` pixels that show the window (ScreenCapture::framesShow) are
    // cut at the view's place in the window; a display on which the window's
    // place is not known is fitted whole (the screen road looks for the view in it).
    CropAppChain::Crop func_CalcAppRect_onScreen();
    CropAppChain::Crop func_CalcAppRect_onScreen(const cv::Size& frameSize);
    // The view as it draws itself, BGRA at the display's pixels (main thread).
    cv::Mat viewPicture();
    // The part of its display each screen grab fetches: the view and a margin (main thread).
    QRect viewRegionOnScreen() const;
    // The newest display picture (the view at its size in points); empty before the first.
    cv::Mat ciImage_Disp() const;
    // Display frames the screen road has cropped so far.
    int64_t croppedFrames() const;

    // ---- recording (WhiteBoardViewController_Recording.cpp)
    void Button_ScreenRecord_click();
    void Button_StopScreenRecord_click();
    void finishRecording();
    void display_RecordingDuration(uint64_t seconds);
    void func_StopRecord_SetComponentsEnable();
    // The recorder of the screen recordings; its state is the writeState.
    MovieRecorder* recorder() const;
    bool isRecordingStarting() const { return recordingStarting_; }
    int64_t writtenFrames() const;
    QString strDisplayDuration;

    // ---- desktop paint (WhiteBoardViewController_DesktopPaint.cpp)
    void Button_WhiteboardPaint_click(BarButton* b);
    void Button_BSideExpand_WhiteboardPaint_click();
    void Button_BSideExpand_DesktopPaint_click();
    void startDesktopPaintStep(const char* threadName, const std::atomic<bool>* after,
                               void (WhiteBoardViewController::*step)());
    void threadFunc_MiniaturizeApp();
    void threadFunc_FullScreenCapture();
    void threadFunc_RecoveryApp();
    void func_MiniaturizeApp();
    void func_FullScreenCapture();
    // False when the display gave no picture.
    bool get_Screenshot_FullSize_to_GlobalVar_NSImage();
    void func_RecoveryApp();
    void func_Button_BSideExpand_DesktopPaint_click();
    std::atomic<bool> isMiniaturizeApp{false}, isFullScreenshotDone{false};
    bool desktopStillTaken = false;  // the last sequence's picture came
    // Tests shorten the 0.3 s waits of the desktop-paint steps by this factor.
    static void setDesktopPaintWaitScale(double scale);

    // ---- output-file panel (WhiteBoardViewController_Outputs.cpp)
    OutputFilePanel* outputPanel() const;
    // Re-lists the output folder and selects the newest file; from any thread.
    void update_TableView_Output();

    // ---- state (read by tests and the later parts of the controller)
    Ui::WhiteBoardViewController* outlets() const { return ui.get(); }
    QFont defaultFont;
    bool isMouseDown_Select = false, isSelectObj_Move = false, isSelectObj_Scale = false, isSelectObj_Rotate = false,
         isMouseDown_Shape = false, isMouseDown_Pen = false;
    bool isScreen_Miniaturize = false;
    bool isFullScreenMode = false;
    bool isCanWrite = false;
    bool isDisappearInkObjs_UpdateDataDone = false;
    std::atomic<uint32_t> m_ScreenID{0};
    std::atomic<int64_t> writeState{0};
    std::unique_ptr<SerialQueue> m_VideoDataOutputWBQueue, m_AudioDataOutputWBQueue;
    std::shared_ptr<SerialQueue> m_CaptureSessionWBQueue;
    // The screen road's render queue ("PreviewRaw2NSImageWBQueue") and the recorder's ("AssetWriterWBQueue").
    SerialQueue* m_PreviewRaw2NSImageWBQueue() const;
    SerialQueue* m_WritingWBQueue() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

public:
    struct CaptureState;

private:
    struct LeaveState;
    void leaveFullScreenForSegue();
    void wireBars();
    // The record, stop and paint-mode buttons (the other parts' files wire theirs).
    void wireCaptureButtons();
    void wireScreenRoad();
    void initializeRecorder();
    void shutDownCapture();
    // Record's second half, once the desktop has answered whether the screen's frames come.
    void screenFramesAnswered(ScreenAccess access);
    void beginScreenRecording();
    // Gives the screen's frames back once the recording no longer needs them.
    void releaseScreenFrames();
    // The capture gave only black pictures since the recording began.
    void tellOnlyBlackPictures();
    void recordingDidStart(uint64_t generation, bool started, const QString& reason);
    void recordingDidFinish(const MovieRecorder::Outcome& outcome);
    void restoreRecordingControls();
    void layoutSubviews();
    void shutDown();
    void addObservers();
    void removeObservers(bool all);
    // Thumbnail and page list after a finished edit; a change of the drawing
    // also makes the page unsaved.
    void refreshShownPage(bool drawingChanged = true);

    void setCanvasCursor(Qt::CursorShape shape);
    void setEraserCanvasCursor();
    void removeEmptyTextObject(MyWBObj& obj);
    void beginTextEditing(QLineEdit* field);
    // A press in the window while a text is edited: anywhere but the field ends it.
    void textEditingPressedOn(QWidget* pressed);
    void deletePage(int row);
    // Takes the pictures and text fields of the page shown off the canvas.
    void clearPageViews();
    void openPageListContextMenu(const QPoint& at);

    std::unique_ptr<Ui::WhiteBoardViewController> ui;
    PointerRelay* pointerRelay_ = nullptr;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
    bool eraserCursor_ = false;
    bool shapeDragged_ = false;
    QTimer inkTimer_;
    KeyboardListener* keyboardFilter_ = nullptr;
    QColor colorWell_;
    QPointer<QFontDialog> fontPanel_;
    QPointer<QColorDialog> colorPanel_;
    QPointer<QLineEdit> editingField_;
    std::shared_ptr<MainThreadGate> mainGate_;
    std::shared_ptr<CaptureState> capture_;
    bool loaded_ = false;
    bool screenRecordingAllowedAtLoad_ = false;  // the answer of canRecordScreen when the view loaded
    bool shutDown_ = false;
    bool recordingStarting_ = false;
    bool screenFramesHeld_ = false;  // the recording holds the screen's frames (ScreenCapture::holdFrames)
    uint64_t recordingGeneration_ = 0;  // a stop's late badge hide leaves a newer recording alone
    RecordingWindowLock windowLock_;
    std::shared_ptr<struct WhiteBoardRecorderLink> recorderLink_;
    bool barsWired_ = false;
    bool observing_ = false;
    Rect bsideFrame_;
    QMenu* pageMenu_ = nullptr;
    std::shared_ptr<LeaveState> leave_;
};
