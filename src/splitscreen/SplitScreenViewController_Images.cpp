// SPDX-License-Identifier: GPL-3.0-or-later
// A pane's scale (fitted or one to one) and the image files opened into a
// pane: the image view laid out at the scale, and for panes 2 to 4 the
// display copy the combined picture draws, made from the image the view
// shows, so an opened and a dropped image record as the pane shows them.

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "app/GlobalVar.h"
#include "media/SplitCompositor.h"
#include "platform/Dispatch.h"
#include "av/ImageFile.h"
#include "platform/SysLog.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitScreenViewController.h"

namespace {
bool validPane(int n) { return n >= 1 && n <= 4; }

// The fit scale of an image in the clip size, each quotient rounded to single precision.
float fitScale(const Size& clip, const cv::Size& image) {
    if (image.width <= 0 || image.height <= 0) return 0;
    const float sx = float(double(clip.width) / double(image.width));
    const float sy = float(double(clip.height) / double(image.height));
    return std::min(sx, sy);
}

// The image at a scale, as a new picture (the display copy is replaced whole, never changed).
cv::Mat scaled(const cv::Mat& image, double s) {
    if (image.empty() || s <= 0) return {};
    if (s == 1.0) return image.clone();
    const int w = std::max(1, int(std::lround(image.cols * s))), h = std::max(1, int(std::lround(image.rows * s)));
    cv::Mat out;
    cv::resize(image, out, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    return out;
}

// The image the pane's view shows at a scale (the fit scale of the pane's clip
// when `fit`), as the combined picture's display copy.
cv::Mat displayCopy(const SplitScreenPane& p, bool fit) {
    QImage shown = p.ImageView_Preview->image();
    if (!shown.isNull() && shown.format() != QImage::Format_ARGB32) shown = shown.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat image = SplitCompositor::matView(shown);
    return scaled(image, fit ? fitScale(p.vars().rectSSClipView().size, image.size()) : 1.0);
}
}  // namespace

void SplitScreenViewController::func_ChangeSS_1x1(int n) {
    SplitScreenPane& p = pane(n);
    if (p.vars().nStatus_Preview() != PreviewStatus_Image) return;
    const QImage image = p.ImageView_Preview->image();
    p.ImageView_Preview->setGeometry(0, 0, image.width(), image.height());
    if (n == 1) return;  // pane 1 stays where its scroll view puts it
    func_CheckSSSize_ClipView_with_DocumentView(n);
    QScrollArea* scroll = p.ScrollView_Preview;
    if (n == 2) {
        SysLogf("< current scroll point:(%f, %f) >", double(scroll->horizontalScrollBar()->value()),
                double(scroll->verticalScrollBar()->value()));
        SysLogf("< image WxH:%f x %f >", double(image.width()), double(image.height()));
    }
    const QSize clip = p.ClipView_Preview->size();
    const int x = image.width() >= clip.width() ? int((image.width() - clip.width()) * 0.5) : 0;
    const int y = image.height() >= clip.height() ? int((image.height() - clip.height()) * 0.5) : 0;
    scroll->horizontalScrollBar()->setValue(x);
    scroll->verticalScrollBar()->setValue(y);
}

void SplitScreenViewController::func_ChangeSS_Fit(int n) {
    SplitScreenPane& p = pane(n);
    if (p.vars().nStatus_Preview() != PreviewStatus_Image) return;
    p.ImageView_Preview->setGeometry(QRect(QPoint(0, 0), p.ClipView_Preview->size()));
    p.ScrollView_Preview->horizontalScrollBar()->setValue(0);
    p.ScrollView_Preview->verticalScrollBar()->setValue(0);
}

void SplitScreenViewController::notify_ChangeSS_1x1(int n) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    switch (v.nStatus_Preview()) {
        case PreviewStatus_Streaming: v.setNPreviewStatus(PreviewScale_1x1); return;
        case PreviewStatus_Image:
            runOnMainThread([this, n] { func_ChangeSS_1x1(n); }, true);
            v.setNPreviewStatus(PreviewScale_1x1);
            if (p.traits.keepsImageDisplayCopy) p.ciImageSS_DropImage_Disp = displayCopy(p, false);
            return;
        default: return;
    }
}

void SplitScreenViewController::notify_ChangeSS_Fit(int n) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    switch (v.nStatus_Preview()) {
        case PreviewStatus_Streaming: v.setNPreviewStatus(PreviewScale_Fit); return;
        case PreviewStatus_Image:
            runOnMainThread([this, n] { func_ChangeSS_Fit(n); }, true);
            v.setNPreviewStatus(PreviewScale_Fit);
            if (p.traits.keepsImageDisplayCopy) p.ciImageSS_DropImage_Disp = displayCopy(p, true);
            return;
        default: return;
    }
}

void SplitScreenViewController::notify_OpenImage(int n) {
    if (!validPane(n)) return;
    SplitScreenPane& p = pane(n);
    GlobalVar::PaneVars v = p.vars();
    const QString path = v.stringOfOpenImage();
    // A file that cannot be read leaves the pane without a picture, marked as an
    // image pane; the user hears why.
    ImageFileError error = ImageFileError::None;
    const cv::Mat image = readImageFile(path, &error);
    p.ImageView_Preview->setImage(imageFromBGRA(image));
    p.ciImageSS_DropImage_Disp = cv::Mat();
    v.setNStatus_Preview(PreviewStatus_Image);
    applyImageScale(n);
    p.ImageView_Preview->setStatus(PreviewStatus_Image);
    p.ImageView_Preview->setStringOfImageFilePath_fromOpenImage(path);
    v.setNStatus_Preview(PreviewStatus_Image);
    runOnMainThread([this] { funcUpdate_StatusPreview(); }, true);
    if (image.empty()) reportImageFileError(path, error, window());
}

void SplitScreenViewController::applyImageScale(int n) {
    if (!validPane(n)) return;
    const int64_t scale = pane(n).vars().nPreviewStatus();
    if (scale == PreviewScale_Fit) notify_ChangeSS_Fit(n);
    else if (scale == PreviewScale_1x1) notify_ChangeSS_1x1(n);
}
