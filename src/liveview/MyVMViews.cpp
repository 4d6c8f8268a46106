// SPDX-License-Identifier: GPL-3.0-or-later
#include "liveview/MyVMViews.h"

#include "app/GlobalVar.h"

// Binds three overlay views to the shared state through getter functions, so each call reads the
// current list or selection rectangle, not one captured at construction.
MyVMPaintObjsView::MyVMPaintObjsView(QWidget* parent)
    : AnnotationObjectsView(parent, [] { return listItems(gv().arrayMyVMObjs()); }, objectsViewOptions()) {}

MyVMDisappearInkObjsView::MyVMDisappearInkObjsView(QWidget* parent)
    : AnnotationObjectsView(parent, [] { return listItems(gv().arrayMyVMDisappearInkPenObjs()); }, inkViewOptions()) {}

MyVMSharedView::MyVMSharedView(QWidget* parent)
    : AnnotationBandView(parent, [] { return gv().myVMObj_SelectRect(); }) {}
