// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A live view whose picture area covers its 400 x 300 point annotation views,
// as after a first rendered frame, with helpers that drive the pointer
// handlers at view-space or root-view points.

#include <QScrollArea>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/GlobalVar.h"
#include "liveview/MainViewController.h"
#include "platform/Alerts.h"
#include "ui_MainViewController.h"
#include "LiveViewTestWindow.h"

struct AnswerPresenter : AlertPresenter {
    int answer = 0;
    std::vector<Alert> alerts;
    int present(const Alert& a, QWidget*) override {
        alerts.push_back(a);
        return answer;
    }
};

struct Drawing : LiveViewTestWindow {
    Ui::MainViewController* ui = nullptr;
    Drawing() {
        ui = vc->outlets();
        auto& g = gv();
        g.setArrayMyVMObjs(makeList<MyVMObj>({}));
        g.setArrayMyVMDisappearInkPenObjs(makeList<MyVMObj>({}));
        for (QWidget* v : {static_cast<QWidget*>(ui->View_MyVMPaintObjs), static_cast<QWidget*>(ui->View_MyVMDisappearInkObjs),
                           static_cast<QWidget*>(ui->View_MyVMSharedView)})
            v->resize(400, 300);
        vc->rectRenderStream_LiveView = makeRect(0, 0, 400, 300);
        vc->nCurrent_ClipViewW_LiveView = 400;
        vc->nCurrent_ClipViewH_LiveView = 300;
        vc->nsImage_RenderPreview_LiveView = QImage(400, 300, QImage::Format_ARGB32);
        g.setIsLSideSelected_Pen(false);
        g.setIsLSideSelected_Shape(false);
        g.setIsLSideSelected_Select(false);
        g.setIsLSideSelected_Move(false);
        g.setIsLSideSelected_Eraser(false);
        g.setIsLSideSelected_Mask(false);
        g.setIsLSideSelected_Highlight(false);
        g.setIsLSideSelected_GridLines(false);
        g.setIsLSideSelected_LineOption(false);
        g.setNLSideSelected_GridLines(AnnotationToolCode::GridNone);
    }
    // The picture area takes the preview clip view's size (the overlays' space).
    void useClipViewSize() {
        QWidget* clip = ui->ScrollView_RenderPreview_LiveView->viewport();
        vc->nCurrent_ClipViewW_LiveView = clip->width();
        vc->nCurrent_ClipViewH_LiveView = clip->height();
    }
    // Global position of a view-space point (y up, whole points).
    QPointF at(double x, double y) const {
        QWidget* v = ui->View_MyVMPaintObjs;
        return v->mapToGlobal(QPointF(x + 0.5, v->height() - y - 0.5));
    }
    // Global position of a root-view point (y up).
    QPointF root(Point p) const { return vc->mapToGlobal(QPointF(p.x, vc->height() - p.y)); }
    void stroke(const std::vector<Point>& pts) {
        vc->mouseMoved(at(pts[0].x, pts[0].y));
        vc->mouseDown(at(pts[0].x, pts[0].y));
        for (size_t i = 1; i < pts.size(); ++i) vc->mouseDragged(at(pts[i].x, pts[i].y));
        vc->mouseUp(at(pts.back().x, pts.back().y));
    }
    void choosePen(int64_t code) {
        auto& g = gv();
        g.setIsLSideSelected_Pen(true);
        g.setNLSideSelected_Pen(code);
    }
    void chooseShape(int64_t code) {
        auto& g = gv();
        g.setIsLSideSelected_Shape(true);
        g.setNLSideSelected_Shape(code);
    }
    std::vector<Point> line(int n, double y = 150) const {
        std::vector<Point> pts;
        for (int i = 0; i < n; ++i) pts.push_back({100.0 + 20 * i, y + (i % 2) * 10});
        return pts;
    }
    // A shape drawn with the shape tool, which is then switched off again.
    std::shared_ptr<MyVMObj> drawShape(int64_t code, Point from, Point to) {
        chooseShape(code);
        stroke({from, {(from.x + to.x) / 2, (from.y + to.y) / 2}, to});
        gv().setIsLSideSelected_Shape(false);
        ui->View_MyVMPaintObjs->grab();  // the view stores the boxes when it draws
        return listItems(gv().arrayMyVMObjs()).back();
    }
};
