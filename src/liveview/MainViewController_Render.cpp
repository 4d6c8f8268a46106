// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's frame road: the capture callback, the main picture road's
// entry points and the parameters it renders with, the display on the main
// thread, recording frames and the waiting indicator. The road itself (copy,
// slot, render queue, chain, main-thread hand-over) is CameraRoad.

#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "media/FrameEntry.h"
#include "media/PreviewScroll.h"
#include "platform/Dispatch.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

// Frames from the capture outputs enter here and are passed on by the output they came from: main
// and inset video go towards their picture roads, microphone buffers to the running recording. The
// main road asks mainRoadParams what to render with and hands its result to
// displayMainRoadPicture, which copies the applied values back, shows the picture and, on a first
// render, also places it and updates the overlays. The waiting indicator at the end locks a set of
// buttons while it is shown and gives them back their saved states.
void MainViewController::captureOutputDidOutputSampleBufferFromConnection(CaptureOutput* output,
                                                                          const SampleBufferPtr& sampleBuffer,
                                                                          CaptureConnection* connection) {
    if (!sampleBuffer) {
        SysLog("<* empty sample buffer *>");
        return;
    }
    auto& g = gv();
    if (g.nMainMode() != MainMode_LiveView) return;
    // The outputs are told apart by identity; the main thread may be replacing them meanwhile.
    // A recording takes the main camera's pictures from the road, through its tap (wirePictureRoads).
    if (output && output == mainVideoOutput_.load())
        renderVideoSampleBuffer(sampleBuffer);
    else if (output && output == pipVideoOutput_.load())
        renderVideoSampleBuffer_LiveViewPIP(sampleBuffer);
    else if (output && output == mainAudioOutput_.load() &&
             connection == output->connectionWithMediaType(MediaType::Audio) &&
             writeState() == WriteState_Recording &&
             setting::recordsMicrophone())
        appendAudioSampleBuffer(sampleBuffer);
}

// ---- the main road: thin entry points

cv::Mat MainViewController::copyWithPixelBuffer(const cv::Mat& pixelBuffer) {
    // Without a road the answer is an empty Mat, so callers have to check for one.
    return mainRoad_ ? mainRoad_->copyWithPixelBuffer(pixelBuffer) : cv::Mat();
}

void MainViewController::renderVideoSampleBuffer(const SampleBufferPtr& sampleBuffer) {
    enterSampleBuffer(mainRoad_.get(), sampleBuffer);
}

void MainViewController::outputPreviewPixelBuffer(const cv::Mat& pixelBuffer, const CameraRoad::Times& times) {
    if (mainRoad_) mainRoad_->store(pixelBuffer, times);
}

void MainViewController::invokeDelegateCallbackAsync_LiveView(std::function<void()> block) {
    // With no road the block is dropped, not run, so a caller must not wait for its effect.
    if (mainRoad_) mainRoad_->renderQueue()->async(std::move(block));
}

void MainViewController::PreviewRenderChain() {
    if (mainRoad_) mainRoad_->renderNow();
}

// ---- the roads' wiring

void MainViewController::wirePictureRoads() {
    // The hooks hold a bare this, so the road must not call them once the controller is gone.
    CameraRoad::Hooks main;
    main.params = [this](cv::Size size, CameraRoad::Params& p) { return mainRoadParams(size, p); };
    main.display = [this](const CameraRoad::Rendered& r) { displayMainRoadPicture(r); };
    // Not waited for: the user is told with an alert.
    main.sizeNotDelivered = [this](cv::Size delivered, cv::Size chosen) {
        // Posted to the controller's own thread, and the caller goes on at once. The sizes are
        // captured by value because the call runs after this function has returned.
        QMetaObject::invokeMethod(
            this, [this, delivered, chosen] { func_ResolutionNotDelivered(delivered, chosen); }, Qt::QueuedConnection);
    };
    // Used here without the null check the entry points make: the road has to exist before the
    // wiring.
    mainRoad_->setHooks(std::move(main));
    // Each rendered frame is recorded once, with its own picture and times.
    mainRoad_->setRecordingTap(recordingTap_.get());
    wirePictureRoad_LiveViewPIP();
}

// Reads the settings anew on each call, so a change of turn, zoom or scale needs no signal of its
// own to reach the next picture. The answer is always true.
bool MainViewController::mainRoadParams(cv::Size frame, CameraRoad::Params& params) {
    auto& g = gv();
    RenderChain::Params& p = params.chain;
    // A network camera's frames are measured against its stream format and have no inset.
    const bool network = g.nConnectionType() != ConnectionType_USB;
    // With no format selected, formatW and formatH keep the values they came in with.
    if (const auto f = network ? g.mySelectedWiFiDevFormat_LiveView() : g.mySelectedVideoFormat_LiveView()) {
        const cv::Size accepted = acceptedFrameSize(f, frame);
        p.formatW = accepted.width;
        p.formatH = accepted.height;
    }
    p.rotateIndex = g.indexOfSelectedRotate_LiveView();
    p.previewStatus = g.nPreviewStatus_LiveView();
    p.zoom = g.fZoomValue_LiveView();
    p.freeze = g.isEnable_FreezeLiveVideo_LiveView();
    p.clipW = nCurrent_ClipViewW_LiveView;
    p.clipH = nCurrent_ClipViewH_LiveView;
    p.pipOn = isLiveViewPIP_ON && !network;
    p.merge = setting::mergesPipIntoSnapshots();
    p.pipPos = setting::pipMergePosition();
    // Recording frames are made from the full-size picture.
    p.fullSize = writeState() == WriteState_Recording;
    // The resized inset is needed only when it is on, merged and being recorded. In other cases
    // pipResized is left as it came and the lock is not taken.
    if (p.pipOn && p.merge && p.fullSize) {
        std::lock_guard l(lock_);
        p.pipResized = ciImageVPIP_Stream_Resize;
    }
    return true;
}

// Touches widgets, so it has to run on the main thread.
void MainViewController::displayMainRoadPicture(const CameraRoad::Rendered& r) {
    auto& g = gv();
    // The road's applied values, for the view's own use (the road keeps its own).
    g.setIndexOfSelectedRotate_LiveView_backup(r.rotateBackup);
    g.setNPreviewStatus_LiveView_backup(r.previewBackup);
    nClipViewW_LiveView_backup = r.clipWBackup;
    nClipViewH_LiveView_backup = r.clipHBackup;
    // Only raised here, not assigned from r.firstRender: the flag may already be up, for instance
    // from the stop motion panel after a format change, and an assignment would lose that request.
    if (r.firstRender) is1stRenderPreview = true;
    {
        std::lock_guard l(lock_);
        lastShownFrameSize_ = r.frameSize;
    }
    // Stored before the display call, which takes its picture from this member.
    nsImage_RenderPreview_LiveView = r.shown;
    rectRenderStream_LiveView = r.geometry.rectRenderStream;
    func_DisplayPreview_LiveView();
    // Later pictures end here; what follows is the placing done once per first render.
    if (!is1stRenderPreview) return;
    hidden_ProgressIndicator_Waiting();
    // Comes before the annotation update, which copies the preview's scroll positions to the
    // annotation views and would otherwise copy the old ones.
    func_1stRenderPreview_1by1DisplayCenter();
    is1stRenderPreview = false;
    func_Update_MyVMObjs_1stRenderPreview();
    if (g.isLSideSelected_Mask()) update_MaskDisplay();
    if (g.isLSideSelected_Highlight()) update_HighlightDisplay();
}

cv::Size MainViewController::acceptedFrameSize(const std::shared_ptr<MyVideoFormat2>& format, cv::Size frame) const {
    return shownSize_.accepted(format, frame);
}

void MainViewController::func_DisplayPreview_LiveView() {
    QLabel* view = ui->ImageView_RenderPreview_LiveView;
    view->setPixmap(QPixmap::fromImage(nsImage_RenderPreview_LiveView));
    // The resize is skipped for a null picture, so the label keeps its size instead of shrinking
    // to nothing.
    if (view->size() != nsImage_RenderPreview_LiveView.size() && !nsImage_RenderPreview_LiveView.isNull())
        view->resize(nsImage_RenderPreview_LiveView.size());
}

void MainViewController::func_ClearPreview_LiveView() {
    ui->ImageView_RenderPreview_LiveView->clear();
    // Emptied with the label, because the annotation update measures this member and takes a null
    // one as 0 x 0.
    nsImage_RenderPreview_LiveView = QImage();
}

void MainViewController::func_1stRenderPreview_1by1DisplayCenter() {
    QScrollArea* scroll = ui->ScrollView_RenderPreview_LiveView;
    QLabel* view = ui->ImageView_RenderPreview_LiveView;
    const QSize image = nsImage_RenderPreview_LiveView.size();
    // The label gets its size before the alignment and the scrolling, since both depend on how
    // large the document is.
    view->resize(image);
    if (scroll->widget() != view) scroll->setWidget(view);
    funcCheck_ClipView_with_DocumentViewSize();
    scrollToFirstRender(scroll, gv().nPreviewStatus_LiveView(), image,
                        QSize(nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView));
}

void MainViewController::funcCheck_ClipView_with_DocumentViewSize() {
    alignDocumentInClipView(ui->ScrollView_RenderPreview_LiveView, ui->ImageView_RenderPreview_LiveView->size());
}

// Entry i here belongs to entry i of the flag lists in the two functions below, 13 controls to 13
// flags. A button added here needs its flag at the same place in both lists, or the loops read
// past them or restore the wrong state.
std::vector<QAbstractButton*> MainViewController::waitingIndicatorControls() const {
    return {ui->Button_PIP,    ui->Button_Mask,       ui->Button_Highlight,   ui->Button_GridLines, ui->Button_Select,
            ui->Button_Move,   ui->Button_Shape,      ui->Button_Pen,         ui->Button_Eraser,    ui->Button_LineOption,
            ui->Button_ColorOption, ui->Button_Text, ui->Button_ClearAll};
}

void MainViewController::display_ProgressIndicator_Waiting() {
    // A second call while the indicator is up must not go on: it would save the disabled states
    // over the real ones.
    if (!ui->ProgressIndicator_Waiting->isHidden()) return;
    ui->ProgressIndicator_Waiting->show();
    ui->ProgressIndicator_Waiting->raise();
    // The snapshot lock saves into these same flags, so they hold what the last lock stored.
    bool* saved[] = {&isL_PIP_enable,   &isL_Mask_enable,       &isL_Highlight_enable, &isL_GridLines_enable,
                     &isL_Select_enable, &isL_Move_enable,       &isL_Shape_enable,     &isL_Pen_enable,
                     &isL_Eraser_enable, &isL_LineOption_enable, &isL_ColorOption_enable, &isL_Text_enable,
                     &isL_ClearAll_enable};
    const auto controls = waitingIndicatorControls();
    for (size_t i = 0; i < controls.size(); ++i) {
        *saved[i] = controls[i]->isEnabled();
        controls[i]->setEnabled(false);
    }
    ui->TextField_ColorOptionL1->hide();
    ui->TextField_ColorOptionL2->hide();
}

void MainViewController::hidden_ProgressIndicator_Waiting() {
    // Without a shown indicator the flags may be stale, so nothing is restored from them.
    if (ui->ProgressIndicator_Waiting->isHidden()) return;
    ui->ProgressIndicator_Waiting->hide();
    const bool saved[] = {isL_PIP_enable,   isL_Mask_enable,       isL_Highlight_enable, isL_GridLines_enable,
                          isL_Select_enable, isL_Move_enable,       isL_Shape_enable,     isL_Pen_enable,
                          isL_Eraser_enable, isL_LineOption_enable, isL_ColorOption_enable, isL_Text_enable,
                          isL_ClearAll_enable};
    const auto controls = waitingIndicatorControls();
    for (size_t i = 0; i < controls.size(); ++i) controls[i]->setEnabled(saved[i]);
    ui->TextField_ColorOptionL1->show();
    ui->TextField_ColorOptionL2->show();
}
