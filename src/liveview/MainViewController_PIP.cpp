// SPDX-License-Identifier: GPL-3.0-or-later
// The picture-in-picture road: the second camera's frames take a picture
// road of their own (slot, render queue, display), give a scaled copy for
// the recording merge, and show in a small view over the preview.

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include <opencv2/imgproc.hpp>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "media/FrameEntry.h"
#include "media/PIPChain.h"
#include "platform/Dispatch.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

void MainViewController::renderVideoSampleBuffer_LiveViewPIP(const SampleBufferPtr& sampleBuffer) {
    enterSampleBuffer(pipRoad_.get(), sampleBuffer);
}

void MainViewController::outputPreviewPixelBuffer_LiveViewPIP(const cv::Mat& pixelBuffer) {
    if (pipRoad_) pipRoad_->store(pixelBuffer);
}

void MainViewController::invokeDelegateCallbackAsync_LiveViewPIP(std::function<void()> block) {
    if (pipRoad_) pipRoad_->renderQueue()->async(std::move(block));
}

void MainViewController::PreviewRenderChain_LiveViewPIP() {
    if (pipRoad_) pipRoad_->renderNow();
}

bool MainViewController::pipRoadParams(cv::Size frame, CameraRoad::Params& params) {
    // No size test, freeze, zoom or turn: the inset shows the camera as it comes,
    // drawn at the size of its view (a quarter of the visible height).
    RenderChain::Params& p = params.chain;
    p.anySize = true;
    const int h = nClipViewH_LiveView_backup / 4;
    if (h > 0 && frame.height > 0)
        p.displaySize = cv::Size(std::max(1, int(double(frame.width) * h / frame.height)), h);
    else
        p.displaySize = frame;
    return true;
}

void MainViewController::wirePictureRoad_LiveViewPIP() {
    CameraRoad::Hooks pip;
    pip.params = [this](cv::Size size, CameraRoad::Params& p) { return pipRoadParams(size, p); };
    pip.rendered = [this](const CameraRoad::Rendered& r) {
        // The merge picture: a quarter of the main format's height.
        const auto format = gv().mySelectedVideoFormat_LiveView();
        const cv::Size mergeSize = PIPChain::mergeSize(format ? format->height : 0, r.frame.cols, r.frame.rows);
        cv::Mat resized;
        if (mergeSize.width > 0 && mergeSize.height > 0)
            cv::resize(r.frame, resized, mergeSize, 0, 0, cv::INTER_AREA);
        // The main road and the snapshots read these.
        std::lock_guard l(lock_);
        ciImageVPIP_Stream = r.frame;
        if (!resized.empty()) ciImageVPIP_Stream_Resize = resized;
    };
    pip.display = [this](const CameraRoad::Rendered& r) {
        nsImage_LiveViewPIP = r.shown;
        func_DisplayPreview_LiveViewPIP();
    };
    pipRoad_->setHooks(std::move(pip));
}

void MainViewController::func_DisplayPreview_LiveViewPIP() {
    QLabel* view = ui->ImageView_LiveViewPIP;
    QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
    int pipW = 0, pipH = 0;
    {
        std::lock_guard l(lock_);
        pipW = ciImageVPIP_Stream.cols;
        pipH = ciImageVPIP_Stream.rows;
    }
    const int clipW = nCurrent_ClipViewW_LiveView, clipH = nCurrent_ClipViewH_LiveView;
    // The view's frame in y-up terms of the visible area.
    const QPoint clipAt = clip->mapTo(view->parentWidget(), QPoint(0, 0));
    const QRectF inClip(view->geometry().translated(-clipAt));
    const Rect current = fromTopLeft(inClip, clipH);
    const Rect frame =
        PIPChain::displayFrame(current.origin, nClipViewH_LiveView_backup, clipW, clipH, pipW, pipH);
    const QRect placed = toTopLeft(frame, clipH).toRect().translated(clipAt);
    view->setGeometry(placed);
    view->setScaledContents(true);
    view->setPixmap(QPixmap::fromImage(nsImage_LiveViewPIP));
}

void MainViewController::func_ClearPreview_LiveViewPIP() {
    ui->ImageView_LiveViewPIP->hide();
    isLiveViewPIP_ON = false;
    ui->Button_PIP->setButtonState(0);
}
