#include "liveview/MyVMViews.h"

#include <QPaintEvent>
#include <QPainter>

#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationPainter.h"
#include "app/GlobalVar.h"

namespace {
void makeTransparent(QWidget* w) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAutoFillBackground(false);
}
}  // namespace

MyVMPaintObjsView::MyVMPaintObjsView(QWidget* parent) : QWidget(parent) { makeTransparent(this); }

void MyVMPaintObjsView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    layer_.paint(p, height(), listItems(gv().arrayMyVMObjs()), objectsViewOptions(), e->rect());
}

MyVMDisappearInkObjsView::MyVMDisappearInkObjsView(QWidget* parent) : QWidget(parent) { makeTransparent(this); }

void MyVMDisappearInkObjsView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    layer_.paint(p, height(), listItems(gv().arrayMyVMDisappearInkPenObjs()), inkViewOptions(), e->rect());
}

MyVMSharedView::MyVMSharedView(QWidget* parent) : QWidget(parent) { makeTransparent(this); }

void MyVMSharedView::paintEvent(QPaintEvent*) {
    const auto band = gv().myVMObj_SelectRect();
    if (!band || !band->isDrawBoundingBox) return;
    QPainter p(this);
    paintSelectionFrame(p, height(), band->mutablePathRef_BoundingBox);
}
