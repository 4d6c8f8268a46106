// SPDX-License-Identifier: GPL-3.0-or-later
#include "splitscreen/MySSViews.h"

#include "app/GlobalVar.h"

// Binds the split screen's annotation views to the global state: each hands its base a function
// that fetches the current objects or selection rectangle whenever it is called.
MySSPaintObjsView::MySSPaintObjsView(QWidget* parent)
    : AnnotationObjectsView(parent, [] { return listItems(gv().arrayMySSObjs()); }, objectsViewOptions()) {}

MySSDisappearInkObjsView::MySSDisappearInkObjsView(QWidget* parent)
    : AnnotationObjectsView(parent, [] { return listItems(gv().arrayMySSDisappearInkPenObjs()); }, inkViewOptions()) {}

MySSSharedView::MySSSharedView(QWidget* parent)
    : AnnotationBandView(parent, [] { return gv().mySSObj_SelectRect(); }) {}
