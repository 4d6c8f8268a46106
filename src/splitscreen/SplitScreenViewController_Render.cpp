// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' frame roads: USB frames from the capture delegate and decoded
// network frames, each pane on its own CameraRoad (copy, one-frame slot,
// "PreviewRaw2NSImage<n>Queue", render chain, display on the main thread);
// pane 1's road also describes the combined picture of all panes after each
// of its pictures, which a running recording takes with that picture's times.

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <shared_mutex>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "media/FrameEntry.h"
#include "media/MovieRecorder.h"
#include "media/NetAudioSample.h"
#include "media/PreviewScroll.h"
#include "media/RenderChain.h"
#include "platform/Dispatch.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitScreenViewController.h"
#include "ui_SplitScreenViewController.h"

// What the decoders hold weakly: it reaches the view until the view closes.
struct SplitScreenViewController::DecoderReceiver final : NetFFmpegVideoDecoderDelegate,
                                                          NetFFmpegAudioDecoderDelegate {
    std::shared_mutex mutex;
    SplitScreenViewController* vc = nullptr;
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int pane, const QString& ip, int32_t area,
                                                                       const NetVideoFrame& frame) override {
        std::shared_lock l(mutex);
        if (vc) vc->getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(pane, ip, area, frame);
    }
    void getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
        int pane, const QString& ip, int32_t area, const uint8_t* data, int32_t size, int64_t pts, bool first,
        double currentTime) override {
        std::shared_lock l(mutex);
        if (vc)
            vc->getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
                pane, ip, area, data, size, pts, first, currentTime);
    }
    void cut() {
        std::unique_lock l(mutex);
        vc = nullptr;
    }
};

namespace {

bool validPane(int n) { return n >= 1 && n <= 4; }

// A view of the split area drawn into a transparent picture of its size.
QImage layerPicture(QWidget* view) {
    QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

}  // namespace

std::shared_ptr<NetFFmpegVideoDecoderDelegate> SplitScreenViewController::videoDecoderDelegate() const {
    return receiver_;
}
std::shared_ptr<NetFFmpegAudioDecoderDelegate> SplitScreenViewController::audioDecoderDelegate() const {
    return receiver_;
}

SerialQueue* SplitScreenViewController::m_WritingQueue() const { return recorder_ ? recorder_->queue() : nullptr; }

// ---- the roads' wiring

void SplitScreenViewController::wirePaneRoad(int n) {
    if (!receiver_) {
        receiver_ = std::make_shared<DecoderReceiver>();
        receiver_->vc = this;
    }
    CameraRoad::Hooks hooks;
    hooks.params = [this, n](cv::Size size, CameraRoad::Params& p) { return paneRoadParams(n, size, p); };
    hooks.display = [this, n](const CameraRoad::Rendered& r) { paneRoadDisplay(n, r); };
    // A camera that changed its size on its own: after the road's wait the
    // pane follows it, any number of times.
    hooks.sizeNotDelivered = [this, n](cv::Size delivered, cv::Size chosen) {
        SplitScreenPane& p = pane(n);
        const GlobalVar::PaneVars v = p.vars();
        const auto format = p.roadIsNetwork ? v.mySelectedSSWiFiFormat() : v.mySelectedSSVideoFormat();
        if (!format || p.shownSize.accepted(format) != chosen) return;  // chosen anew meanwhile
        SysLogf("<* Pane %d: the camera sends %dx%d, not the chosen %dx%d *>", n, delivered.width, delivered.height,
                format->width, format->height);
        p.shownSize.showAsDelivered(format, delivered);
    };
    pane(n).road->setHooks(std::move(hooks));
}

bool SplitScreenViewController::paneRoadParams(int n, cv::Size frame, CameraRoad::Params& params) {
    SplitScreenPane& p = pane(n);
    const GlobalVar::PaneVars v = p.vars();
    // Frames are measured against the format of the road they came by; a
    // pane with none chosen drops them.
    const auto format = p.roadIsNetwork ? v.mySelectedSSWiFiFormat() : v.mySelectedSSVideoFormat();
    if (!format) return false;
    RenderChain::Params& c = params.chain;
    const cv::Size accepted = p.shownSize.accepted(format, frame);
    c.formatW = accepted.width;
    c.formatH = accepted.height;
    // Each value is read once and used for every step of this frame.
    c.rotateIndex = v.nSSRotate();
    c.previewStatus = v.nPreviewStatus();
    c.zoom = float(v.lSSZoom()) / 10.0f;
    c.freeze = v.isSSFreeze();
    const Rect clip = v.rectSSClipView();
    c.clipW = clip.size.width;
    c.clipH = clip.size.height;
    c.paneFit = true;
    return true;
}

void SplitScreenViewController::paneRoadDisplay(int n, const CameraRoad::Rendered& r) {
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    // The road's applied values, for the pane's own use (the road keeps its own).
    v.setNSSRotate_bak(r.rotateBackup);
    v.setNPreviewStatus_bak(r.previewBackup);
    v.setSizeSSClipView_bak(Size{double(r.clipWBackup), double(r.clipHBackup)});
    if (r.firstRender) p.is1stRenderPreview = true;
    {
        std::lock_guard l(lock_);
        p.ciImageSS_OriStream = r.frame;
    }
    // A network pane emptied while its last pictures were on their way shows none of them.
    if (!p.roadIsNetwork || v.nStatus_Preview() == PreviewStatus_Streaming) {
        p.nsImageSS_Preview = r.shown;
        func_DisplaySSPreview(n);
    }
    // Pane 1's inputs of the combined picture are read between its display and
    // its spinner; its road then describes the picture, and a recording takes
    // each one once, with the times of pane 1's picture in it.
    if (p.traits.drivesCombinedPicture) func_CombineSSOutput(p.roadIsNetwork);
    func_Hidden_ProgressIndicatorWaiting(n);
    if (p.is1stRenderPreview) {
        func_1stRenderPreview_1x1Disp(n);
        p.is1stRenderPreview = false;
    }
}

void SplitScreenViewController::handBackupsToRoad(int n) {
    SplitScreenPane& p = pane(n);
    if (!p.road) return;
    const GlobalVar::PaneVars v = p.vars();
    const Size clip = v.sizeSSClipView_bak();
    p.road->setBackups({v.nSSRotate_bak(), v.nPreviewStatus_bak(), int(clip.width), int(clip.height)});
}

void SplitScreenViewController::closePaneRoads() {
    if (receiver_) receiver_->cut();
    for (int n = 1; n <= 4; ++n)
        if (pane(n).road) pane(n).road->close();
}

// ---- USB frames

void SplitScreenViewController::captureOutputDidOutputSampleBufferFromConnection(CaptureOutput* output,
                                                                                 const SampleBufferPtr& sampleBuffer,
                                                                                 CaptureConnection* connection) {
    if (!sampleBuffer) {
        SysLog("< empty sample buffer >");
        return;
    }
    if (!output) return;
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = pane(n);
        if (output != p.m_VideoDataOutput.load() || connection != output->connectionWithMediaType(MediaType::Video))
            continue;
        GlobalVar::PaneVars v = p.vars();
        if (!v.isPreviewing()) {
            // The first frame since the window loaded: the fit scale is only recorded and logged.
            const auto format = v.mySelectedSSVideoFormat();
            const Rect clip = v.rectSSClipView();
            float scale = 0;
            if (format && format->width > 0 && format->height > 0)
                scale = std::min(float(clip.size.width) / float(format->width),
                                 float(clip.size.height) / float(format->height));
            v.setFSSFitScale(scale);
            if (n == 1) {
                SysLogf("< SSClipView1 %d x %d >", int(clip.size.width), int(clip.size.height));
                SysLogf("< SSVideoFormat1 %d x %d >", format ? format->width : 0, format ? format->height : 0);
            }
            SysLogf("< fSSFitScale%d=%f >", n, double(scale));
            v.setIsPreviewing(true);
        }
        renderVideoSampleBuffer(n, sampleBuffer);
        return;
    }
    if (output == pane(1).m_AudioDataOutput.load() && connection == output->connectionWithMediaType(MediaType::Audio) &&
        writeState.load() == WriteState_Recording &&
        setting::recordsMicrophone()) {
        std::lock_guard l(lock_);
        appendAudioSampleBuffer(sampleBuffer);
    }
}

cv::Mat SplitScreenViewController::copyWithPixelBuffer(int n, const cv::Mat& frame) {
    CameraRoad* road = validPane(n) ? pane(n).road.get() : nullptr;
    return road ? road->copyWithPixelBuffer(frame) : cv::Mat();
}

void SplitScreenViewController::renderVideoSampleBuffer(int n, const SampleBufferPtr& sampleBuffer) {
    if (!validPane(n) || !pane(n).road || !sampleBuffer) return;
    pane(n).roadIsNetwork = false;
    enterSampleBuffer(pane(n).road.get(), sampleBuffer);
}

// ---- network frames

void SplitScreenViewController::getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(
    int n, const QString& deviceIP, int32_t previewArea, const NetVideoFrame& frame) {
    if (!validPane(n)) return;
    if (frame.image.empty()) {
        SysLogf("< empty sample buffer %d >", n);
        return;
    }
    // A frame of another pane, or of a camera the pane no longer shows, is not shown.
    const auto camera = pane(n).vars().mySelectedSSWiFiDevice();
    if (previewArea == n && camera && deviceIP == camera->str_ip_address) renderWiFiSampleBuffer(n, frame);
    if (n == 1) netSoundClock_.pictureArrived(frame.presentationTimeStamp);
}

void SplitScreenViewController::renderWiFiSampleBuffer(int n, const NetVideoFrame& frame) {
    if (!validPane(n) || !pane(n).road) return;
    pane(n).roadIsNetwork = true;
    enterNetFrame(pane(n).road.get(), frame);
}

void SplitScreenViewController::getDecodeAudioDataByFFmpeg_fromDeviceIPPreviewAreaDataSizePtsIsFirstFrameCurrentTime(
    int n, const QString&, int32_t, const uint8_t* data, int32_t size, int64_t, bool, double currentTime) {
    // Only pane 1's sound is recorded.
    if (n != 1 || writeState.load() != WriteState_Recording) return;
    if (!setting::recordsMicrophone()) return;
    const auto placed = netSoundClock_.placeSound(currentTime);
    if (!placed) return;
    std::lock_guard l(lock_);
    if (auto sample = netAudioSample(data, size, *placed)) appendAudioSampleBuffer(sample);
}

// ---- main-thread steps of a pane's render

void SplitScreenViewController::func_DisplaySSPreview(int n) {
    if (!validPane(n)) return;
    pane(n).ImageView_Preview->setImage(pane(n).nsImageSS_Preview);
}

void SplitScreenViewController::func_1stRenderPreview_1x1Disp(int n) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    QScrollArea* scroll = p.ScrollView_Preview;
    DropImageView* view = p.ImageView_Preview;
    const QSize image = p.nsImageSS_Preview.size();
    view->resize(image);
    if (scroll->widget() != view) scroll->setWidget(view);
    func_CheckSSSize_ClipView_with_DocumentView(n);
    scrollToFirstRender(scroll, p.vars().nPreviewStatus(), image, scroll->viewport()->size());
}

void SplitScreenViewController::func_CheckSSSize_ClipView_with_DocumentView(int n) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    p.vars().setRectSSClipView(alignDocumentInClipView(p.ScrollView_Preview, p.ImageView_Preview->size()));
}

void SplitScreenViewController::func_GetPoint_ScrollView_Preview(int n) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    const QWidget* doc = p.ScrollView_Preview->widget();
    if (!doc) {
        p.pointScrollView_Preview = {0, 0};
        return;
    }
    // The visible area's origin inside the picture, y from the picture's bottom edge.
    const double x = p.ScrollView_Preview->horizontalScrollBar()->value();
    const double top = p.ScrollView_Preview->verticalScrollBar()->value();
    const double clipH = p.ScrollView_Preview->viewport()->height();
    p.pointScrollView_Preview = {x, std::max(0.0, doc->height() - top - clipH)};
}

// ---- the combined picture

SplitCompositor::Inputs SplitScreenViewController::combineInputsOnMain(bool networkRoad) {
    auto& g = gv();
    SplitCompositor::Inputs in;
    in.splitMode = g.nSplitMode();
    in.canvas = ciImageSS_ResizeBlack.size();
    in.wholeNumbersForPane1 = networkRoad;
    for (int n = 1; n <= 4; ++n) {
        SplitScreenPane& p = pane(n);
        const GlobalVar::PaneVars v = p.vars();
        SplitCompositor::PaneInput& in_p = in.panes[size_t(n - 1)];
        in_p.kind = n == 1 ? SplitCompositor::Streaming : v.nStatus_Preview();
        in_p.liveKeep = p.nsImageSS_Preview;
        in_p.live = SplitCompositor::matView(in_p.liveKeep);
        in_p.image = p.ciImageSS_DropImage_Disp;
        in_p.oneToOne = v.nPreviewStatus() != PreviewScale_Fit;
        if (in_p.oneToOne && in_p.kind != SplitCompositor::Empty) {
            func_GetPoint_ScrollView_Preview(n);
            in_p.scroll = p.pointScrollView_Preview;
        }
        in_p.clip = p.rect_ClipView_Preview.size;
        in_p.cell = p.rect_FuncView_Preview.size;
    }
    // The drawing views are drawn only when they hold something.
    if (listCount(g.arrayMySSObjs()) > 0) in.layers[0] = layerPicture(ui->View_MySSPaintObjs);
    if (listCount(g.arrayMySSDisappearInkPenObjs()) > 0) in.layers[1] = layerPicture(ui->View_MySSDisappearInkObjs);
    if (g.isSSLBtnSelected_GridLines()) in.layers[2] = nsImage_SS_GridLines;
    if (g.isSSLBtnSelected_Mask() || g.isSSLBtnSelected_Highlight()) in.layers[3] = nsImage_SS_MaskHighlight;
    in.layerCache = layerCache_;
    return in;
}

void SplitScreenViewController::func_CombineSSOutput(bool networkRoad) {
    // Everything the main thread owns is read in one visit; the road describes the picture.
    if (recordingTap_) recordingTap_->setCompositionInputs(combineInputsOnMain(networkRoad));
}

std::shared_ptr<const SplitCompositor::Picture> SplitScreenViewController::ciImageSS_CombineOutput() const {
    if (recordingTap_) return recordingTap_->composition(ciImageSS_ResizeBlack.size());
    auto none = std::make_shared<SplitCompositor::Picture>();
    none->canvas = ciImageSS_ResizeBlack.size();
    return none;
}

// ---- the recorder feed

bool SplitScreenViewController::convert_CombineOutput_CIImage2CMSampleBufferRef(MediaTime pts, MediaTime dts,
                                                                               MediaTime duration) {
    return recordingTap_ && recordingTap_->take(cv::Mat(), {pts, dts, duration}, false);
}

void SplitScreenViewController::appendVideoSampleBuffer(const SampleBufferPtr& sample) {
    if (recorder_) recorder_->appendVideoSampleBuffer(sample);
}

void SplitScreenViewController::appendAudioSampleBuffer(const SampleBufferPtr& sample) {
    if (recorder_) recorder_->appendAudioSampleBuffer(sample);
}
