// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One pane of the split screen: its views (the cell and what it holds), its
// numbered shared-state fields, the window-side state the layout and the
// frame road keep, and the members its camera source fills. Four instances,
// numbered 1 to 4; pane 1 differs in a few ways, listed in its traits.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include <QImage>

#include "platform/Geometry.h"
#include "app/GlobalVar.h"
#include "media/CameraRoad.h"
#include "media/CaptureRig.h"
#include "media/ShownSize.h"

class BarButton;
class CaptureAudioDataOutput;
class CaptureDeviceInput;
class CaptureOutput;
class CapturePhotoOutput;
class CaptureSession;
class CaptureVideoDataOutput;
struct CaptureVideoPreviewLayer;
class NetPaneStream;
class DropImageView;
class ProgressIndicatorView;
class QLabel;
class QScrollArea;
class QWidget;
class SerialQueue;

class SplitScreenPane : public QObject {
    Q_OBJECT
public:
    // How a pane differs from the others (pane 1 against panes 2 to 4).
    struct Traits {
        bool userClosable;            // its close button can be shown
        bool closesNetworkStream;     // its close action has a network branch
        const char* clearThreadName;  // the delayed clearing after a close, or none
        bool logsStatusOnClose;       // "< nStatus_Preview2:%ld >" (pane 2 only)
        bool disablesRecordOnEmpty;   // an emptied pane 1 switches the record button off
        bool hidesCloseWithPicture;   // removing the picture hides the close button too
        bool keepsImageDisplayCopy;   // an image pane keeps a scaled copy for the combined picture
        bool drivesCombinedPicture;   // builds the combined picture, paces and feeds the recording
    };
    static const Traits& traitsOf(int pane);

    // Finds the pane's views by their names under the controller's view.
    SplitScreenPane(int number, QWidget* root);
    ~SplitScreenPane() override;

    const int n;
    const Traits& traits;
    GlobalVar::PaneVars vars() const { return gv().paneVars(n); }
    // The numbered label of one of the pane's queues or threads ("CaptureSession%dQueue").
    std::string label(const char* pattern) const;

    // ---- views (outlets)
    QWidget* FuncView_Preview = nullptr;
    QLabel* TextField_Preview_bg = nullptr;
    QScrollArea* ScrollView_Preview = nullptr;
    QWidget* ClipView_Preview = nullptr;  // the scroll view's viewport
    DropImageView* ImageView_Preview = nullptr;
    BarButton* Button_Menu = nullptr;
    BarButton* Button_Cancel = nullptr;
    ProgressIndicatorView* ProgressIndicator_Waiting = nullptr;
    QWidget* CustomView_Preview = nullptr;

    // ---- layout (main thread writes; the render queues read the stored frames)
    // Places the cell (design frame in the split area of the given height)
    // and applies the cell's resizing rules to what it holds.
    void setCellFrame(const Rect& frame, double areaHeight);
    Rect cellFrame() const { return cellFrame_; }  // the design frame last given to the cell
    Rect clipFrame() const;                   // the clip view's frame in its scroll view, y up
    void centreSpinner();
    void placeMenuButton(double x);           // 20 points below the cell's top edge
    Rect rect_FuncView_Preview;
    Rect rect_ClipView_Preview;
    Rect rect_ProgressIndicator_Waiting;      // the spinner's design frame in the cell
    Point pointScrollView_Preview;
    bool isSelected_Preview = false;
    void drawSelectedStatus();

    // ---- status: the view's copy and the shared copy, set together; a
    // camera or an image in the pane takes its loss mark away
    void setStatus(int64_t status);
    // The pane's camera went away: a text over the empty pane says so until
    // the pane shows something again.
    void markCameraLost();
    bool isMarkedCameraLost() const;
    // How far the window's left tool panel lies over the cell's left edge
    // (0 when hidden or beside another pane): the mark keeps clear of it.
    void setPanelCover(int width);
    QLabel* cameraLostMark() const { return lostMark_; }
    // Removes the picture, the recorded one with it (and, for panes 2 to 4,
    // hides the close button).
    void clearPicture();

    // ---- what the pane's source and frame road fill
    std::unique_ptr<SerialQueue> m_CaptureSessionQueue;  // "CaptureSession%dQueue"
    std::shared_ptr<CaptureSession> m_CaptureSession;    // kept for the window's life once made
    std::atomic<bool> isParseHandlerRunning{false};      // a network stream runs in the pane
    std::atomic<bool> is1stRenderPreview{false};         // the next frame lays the pane out first
    std::atomic<bool> isCapturePhotoOutput_Saved{false}; // a snapshot's still was written
    QString stringOfCapturePhotoOutputFile;              // where that still goes (under the controller's lock)
    std::unique_ptr<SerialQueue> m_VideoDataOutputQueue;  // "VideoDataOutput%dQueue"
    std::unique_ptr<SerialQueue> m_AudioDataOutputQueue;  // "AudioDataOutput%dQueue"
    // The pane's picture road (source -> slot -> "PreviewRaw2NSImage%dQueue" -> display).
    std::unique_ptr<CameraRoad> road;
    // The capture outputs the pane's camera delivers through; its frames are
    // told apart by these (set by the pane's camera start, read on the delivery queues).
    std::atomic<CaptureOutput*> m_VideoDataOutput{nullptr}, m_AudioDataOutput{nullptr};
    // The road the frames come by: a network stream or a USB camera.
    std::atomic<bool> roadIsNetwork{false};
    // The picture last shown, one pixel per point (main thread); the
    // combined picture takes it as it is.
    QImage nsImageSS_Preview;
    // The USB session's parts (main thread; the session holds them while attached).
    CaptureRig capture;
    // The network stream of the pane's camera: a new one at every start,
    // kept until the next (main thread).
    std::shared_ptr<NetPaneStream> stream;
    // Only the read loop of the pane's current stream marks it running: a
    // start takes a new number, a stop retires it.
    uint64_t takeStreamNumber();
    void markStreamRunning(uint64_t number);
    void streamStopped();
    bool isCurrentStream(uint64_t number);
    // The image the view shows at the pane's scale, for the combined picture
    // (panes 2 to 4; BGRA; main thread).
    cv::Mat ciImageSS_DropImage_Disp;
    cv::Mat ciImageSS_OriStream;       // the last unfrozen frame, untransformed (under the controller's lock)
    // A size the camera keeps sending in place of its chosen format's, shown as it comes.
    ShownSize shownSize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyCellResizingRules();
    Rect cellFrame_;
    QLabel* lostMark_ = nullptr;
    int panelCover_ = 0;
    void placeLostMark();
    std::mutex streamMutex_;
    uint64_t streamNumber_ = 0;
};
