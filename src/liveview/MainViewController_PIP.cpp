// The picture-in-picture road: the second camera's frames get their own
// one-frame slot and render block, a scaled copy for the recording merge,
// and a small view over the preview.

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include <opencv2/imgproc.hpp>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "media/PIPChain.h"
#include "platform/Dispatch.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

void MainViewController::renderVideoSampleBuffer_LiveViewPIP(const SampleBufferPtr& sampleBuffer) {
    cv::Mat copy = copyWithPixelBuffer(sampleBuffer->image);
    if (copy.empty()) {
        SysLog("RawBufferCopyWithPixelBuffer failed.");
        return;
    }
    std::lock_guard l(lock_);
    outputPreviewPixelBuffer_LiveViewPIP(copy);
}

void MainViewController::outputPreviewPixelBuffer_LiveViewPIP(const cv::Mat& pixelBuffer) {
    std::lock_guard l(lock_);
    // A newer frame replaces one that was not rendered yet.
    m_currentPreviewPixelBuffer_LiveViewPIP = pixelBuffer;
    invokeDelegateCallbackAsync_LiveViewPIP([this] { PreviewRenderChain_LiveViewPIP(); });
}

void MainViewController::invokeDelegateCallbackAsync_LiveViewPIP(std::function<void()> block) {
    if (m_PreviewRaw2NSImageQueue_LiveViewPIP) m_PreviewRaw2NSImageQueue_LiveViewPIP->async(std::move(block));
}

void MainViewController::PreviewRenderChain_LiveViewPIP() {
    cv::Mat frame;
    {
        std::lock_guard l(lock_);
        if (m_currentPreviewPixelBuffer_LiveViewPIP.empty()) return;
        frame = m_currentPreviewPixelBuffer_LiveViewPIP;
        m_currentPreviewPixelBuffer_LiveViewPIP.release();
    }
    if (mainGate_.isClosed()) return;
    const int pw = frame.cols, ph = frame.rows;
    const auto format = gv().mySelectedVideoFormat_LiveView();
    const cv::Size mergeSize = PIPChain::mergeSize(format ? format->height : 0, pw, ph);
    cv::Mat resized;
    if (mergeSize.width > 0 && mergeSize.height > 0)
        cv::resize(frame, resized, mergeSize, 0, 0, cv::INTER_AREA);
    {
        // The main render block and the snapshots read these.
        std::lock_guard l(lock_);
        ciImageVPIP_Stream = frame;
        if (!resized.empty()) ciImageVPIP_Stream_Resize = resized;
    }
    // The shown picture owns its pixels: the slot's buffer is not reused under it.
    const QImage shown = QImage(frame.data, pw, ph, int(frame.step), QImage::Format_ARGB32).copy();
    if (!mainGate_.runAndWait([this, shown] {
            nsImage_LiveViewPIP = shown;
            func_DisplayPreview_LiveViewPIP();
        }))
        return;
    ++pipRenderCount_;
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
