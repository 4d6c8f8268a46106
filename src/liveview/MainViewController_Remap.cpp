// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the drawings on the same part of the picture when it is turned,
// flipped, rescaled or the window resized, and the snapshot's annotation
// layer. The maths are the annotation core's.

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationPainter.h"
#include "annotation/AnnotationRemap.h"
#include "app/GlobalVar.h"
#include "liveview/MainViewController.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

void MainViewController::func_Update_MyVMObjs_1stRenderPreview() {
    auto& g = gv();
    const int W = nsImage_RenderPreview_LiveView.isNull() ? 0 : nsImage_RenderPreview_LiveView.width();
    const int H = nsImage_RenderPreview_LiveView.isNull() ? 0 : nsImage_RenderPreview_LiveView.height();
    const int R = int(g.indexOfSelectedRotate_LiveView());
    const int S = int(g.nPreviewStatus_LiveView());
    isDisappearInkObjsUpdateDone.pause();
    const int clipW = nCurrent_ClipViewW_LiveView, clipH = nCurrent_ClipViewH_LiveView;
    // At 1:1 a picture narrower than the clip view is centred in it: the
    // views keep the clip's extent there, so view space holds that offset.
    const QSize size = S == PreviewScale_Fit ? QSize(clipW, clipH) : QSize(std::max(W, clipW), std::max(H, clipH));
    const QScrollArea* preview = ui->ScrollView_RenderPreview_LiveView;
    const std::pair<QScrollArea*, QWidget*> views[] = {
        {ui->ScrollView_MyVMPaintObjs, ui->View_MyVMPaintObjs},
        {ui->ScrollView_MyVMDisappearInkObjs, ui->View_MyVMDisappearInkObjs},
        {ui->ScrollView_MyVMSharedView, ui->View_MyVMSharedView}};
    for (const auto& [scroll, view] : views) {
        view->resize(size);
        if (scroll->widget() != view) scroll->setWidget(view);
        scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->horizontalScrollBar()->setValue(preview->horizontalScrollBar()->value());
        scroll->verticalScrollBar()->setValue(preview->verticalScrollBar()->value());
    }
    if (listCount(g.arrayMyVMObjs()) > 0 || listCount(g.arrayMyVMDisappearInkPenObjs()) > 0) {
        func_Update_MyVMObjs_Content_withPreviewWPreviewHRotateIdxPreviewStatus(W, H, R, S);
        ui->View_MyVMPaintObjs->update();
    }
    isDisappearInkObjsUpdateDone.resume();
}

void MainViewController::func_Update_MyVMObjs_Content_withPreviewWPreviewHRotateIdxPreviewStatus(int W, int H, int R,
                                                                                                  int S) {
    auto& g = gv();
    const AnnotationList objs = listItems(g.arrayMyVMObjs());
    for (size_t i = 0; i < objs.size(); ++i) {
        MyVMObj& o = *objs[i];
        const Rect before = o.rectBoundingBox;
        updateMyVMObj_toRotate0(o);
        updateMyVMObj_Rotate0toTarget_withPrevWPrevHRotateIdxPreviewStatus(o, W, H, R, S);
        SysLogf("< Obj.#%ld, (%d,%d)(%dx%d), (%d,%d)(%dx%d) >", long(i), int(o.pt_Apex1.x), int(o.pt_Apex1.y),
                int(o.pt_Apex3.x - o.pt_Apex1.x), int(o.pt_Apex3.y - o.pt_Apex1.y), int(before.origin.x),
                int(before.origin.y), int(before.size.width), int(before.size.height));
    }
    for (const auto& s : listItems(g.arrayMyVMDisappearInkPenObjs())) {
        updateMyVMObj_toRotate0(*s);
        updateMyVMObj_Rotate0toTarget_withPrevWPrevHRotateIdxPreviewStatus(*s, W, H, R, S);
    }
}

void MainViewController::updateMyVMObj_toRotate0(MyVMObj& obj) { remapToRotate0(obj); }

void MainViewController::updateMyVMObj_Rotate0toTarget_withPrevWPrevHRotateIdxPreviewStatus(MyVMObj& obj, int W, int H,
                                                                                             int R, int S) {
    remapRotate0ToTarget(obj, W, H, R, S, nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView);
}

cv::Mat MainViewController::func_Generate_MyVMObjsOutput_toCIImage(int frameW, int frameH) {
    auto& g = gv();
    if (frameW <= 0 || frameH <= 0) return {};
    // Value copies: the live objects keep their points, boxes and pen
    // precision, and no other thread touches them.
    AnnotationList output;
    for (const auto& list : {g.arrayMyVMObjs(), g.arrayMyVMDisappearInkPenObjs()})
        for (const auto& o : listItems(list)) output.push_back(std::make_shared<MyVMObj>(*o));
    const int R = int(g.indexOfSelectedRotate_LiveView());
    for (const auto& o : output) {
        remapToRotate0(*o);
        remapRotate0ToTarget(*o, frameW, frameH, R, PreviewScale_1x1, nCurrent_ClipViewW_LiveView,
                             nCurrent_ClipViewH_LiveView);
        // Painted at the picture-space points: rotated-frame pixels, without
        // a 1:1 centring offset that would shift them off the frame.
        for (int k = 1; k <= 4; ++k) o->apex(k) = o->apexPrevDisp(k);
        o->arrayPenObjs = o->arrayPenObjs_PrevDisp;
    }
    QImage layer(frameW, frameH, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        AnnotationPaintOptions opt = snapshotOptions();
        opt.store = AnnotationStoreBack::None;
        paintAnnotationObjects(p, frameH, output, opt);
    }
    // Straight-alpha BGRA, like every picture of the frame road.
    const QImage straight = layer.convertToFormat(QImage::Format_ARGB32);
    cv::Mat out(frameH, frameW, CV_8UC4);
    for (int y = 0; y < frameH; ++y) std::memcpy(out.ptr(y), straight.constScanLine(y), size_t(frameW) * 4);
    return out;
}
