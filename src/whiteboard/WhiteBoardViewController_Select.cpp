// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's selection: the rubber-band search, the hit test, and the
// move, scale and rotate of the selected objects (the maths is the
// annotation core's); the objects' views follow their records here.

#include <QLabel>
#include <QLineEdit>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "annotation/WBSelection.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
constexpr double kRotateIconBack = 10;

// The selected objects' records, read afresh from the shared state at each call. A record names
// its object by index into the shown page's arrayWBObjs, so it holds only while that list keeps
// its order.
WBSelection selection() { return listItems(gv().arrayWBSelectObjs()); }
}  // namespace

// Clears the flags through the records first, then sweeps the whole page, and only then empties
// the selection. Code that takes objects off the page calls this beforehand, as
// removeEmptyTextObject does, while the indexes still fit.
void WhiteBoardViewController::deselectObjs_withUpdateDisplay() {
    auto& g = gv();
    SysLog("< de-select objects with update display >");
    const auto page = shownWBPage();
    if (!page) return;
    bool hadSelection = !selection().empty();
    // A record whose index lies outside the page is passed over: with 3 objects, -1 and 3 are both
    // skipped.
    for (const auto& r : selection())
        if (r->indexOfWBObjs >= 0 && size_t(r->indexOfWBObjs) < page->arrayWBObjs.size())
            page->arrayWBObjs[size_t(r->indexOfWBObjs)]->isObjSelected = false;
    // Objects flagged without a record (a page drawn before) are cleared too.
    for (const auto& o : page->arrayWBObjs) {
        if (!o) continue;
        // The old flag has to be read before the next line clears it, or a page with flags but no
        // records would not get its picture refreshed below.
        hadSelection = hadSelection || o->isObjSelected;
        o->isObjSelected = false;
    }
    g.setArrayWBSelectObjs(makeList<MyWBSelectObj>({}));
    ui->View_DispDragImage->setNeedsDisplay();
    ui->View_PaintPageObjs->update();
    // The page picture that exports write loses the frames the screen no longer shows.
    if (hadSelection) refreshShownPage(false);
}

// Replaces the selection with what the band r finds; nothing of the earlier one is kept. With no
// page shown, the old selection stays as it is.
void WhiteBoardViewController::searchObjs_InSelectRange_withUpdateDisplay(const Rect& r) {
    auto& g = gv();
    SysLogf("< searchObjs: search in (%d, %d, %d, %d) >", int(r.origin.x), int(r.origin.y), int(r.size.width),
            int(r.size.height));
    const auto page = shownWBPage();
    if (!page) return;
    const auto before = selection();
    SysLogf("< searchObjs: original select objs #%ld >", long(before.size()));
    for (const auto& rec : before)
        if (rec->indexOfWBObjs >= 0 && size_t(rec->indexOfWBObjs) < page->arrayWBObjs.size())
            page->arrayWBObjs[size_t(rec->indexOfWBObjs)]->isObjSelected = false;
    g.setArrayWBSelectObjs(makeList<MyWBSelectObj>({}));
    SysLogf("< searchObjs: 1'st clean, select objs #%ld >", 0L);
    auto found = wbSelectInBand(page->arrayWBObjs, r);
    // The count is logged before the list is moved from on the next line.
    SysLogf("< searchObjs: new select objs #%ld >", long(found.size()));
    g.setArrayWBSelectObjs(makeList(std::move(found)));
    ui->View_PaintPageObjs->update();
    ui->View_DispDragImage->setNeedsDisplay();
}

// An empty selection answers None without a hit test.
int64_t WhiteBoardViewController::posStatus_SelectObjs_withMouseLocation(Point p) {
    const auto sel = selection();
    if (sel.empty()) return SelectPosStatus_None;
    return wbPosStatus(sel, p);
}

// First half of a move: the offsets are taken against p here, and
// calcApex_fromOffset_withSelectObjs_BasedOnPos later applies them to a new point. Without this
// call first, that one would work from old offsets.
void WhiteBoardViewController::calcOffsetApex_withSelectObjs_BasedOnPos(Point p) {
    const auto sel = selection();
    SysLog("< calcOffsetApex: >");
    SysLogf("< calcOffsetApex: SelCount %ld >", long(sel.size()));
    const auto page = shownWBPage();
    if (!page) return;
    for (size_t i = 0; i < sel.size(); ++i) {
        SysLogf("< calcOffsetApex: SelIdx %ld, ObjIdx %ld >", long(i), long(sel[i]->indexOfWBObjs));
        // One record that no longer fits the page does not stop the others.
        if (sel[i]->indexOfWBObjs < 0 || size_t(sel[i]->indexOfWBObjs) >= page->arrayWBObjs.size()) continue;
        wbCalcOffsets(*page->arrayWBObjs[size_t(sel[i]->indexOfWBObjs)], p);
    }
}

void WhiteBoardViewController::calcApex_fromOffset_withSelectObjs_BasedOnPos(Point p) {
    const auto page = shownWBPage();
    if (!page) return;
    for (const auto& rec : selection()) {
        if (rec->indexOfWBObjs < 0 || size_t(rec->indexOfWBObjs) >= page->arrayWBObjs.size()) continue;
        MyWBObj& o = *page->arrayWBObjs[size_t(rec->indexOfWBObjs)];
        wbMoveByOffsets(o, *rec, p);
        // The views are placed after the move, since they take their position from the object's
        // updated geometry.
        placeObjectViews(o);
    }
}

// Scales the selection in one call; when that returns false, no view is touched.
void WhiteBoardViewController::updateApex_withSelectObj_BasedOnPos(Point p) {
    const auto page = shownWBPage();
    if (!page) return;
    const auto sel = selection();
    if (!wbScaleSelected(page->arrayWBObjs, sel, p)) return;
    for (const auto& rec : sel)
        if (rec->indexOfWBObjs >= 0 && size_t(rec->indexOfWBObjs) < page->arrayWBObjs.size())
            placeObjectViews(*page->arrayWBObjs[size_t(rec->indexOfWBObjs)]);
}

void WhiteBoardViewController::updateRotateDegrees_withSelectImageObj(Point p) {
    const auto page = shownWBPage();
    if (!page) return;
    const WBRotateResult r = wbRotateSelected(page->arrayWBObjs, selection(), p);
    if (!r.picture || r.image.isNull()) return;  // an unreadable file keeps the current image
    // A view that is gone, or is no WBPictureView, gives null here and the new image is not shown.
    if (auto* view = dynamic_cast<WBPictureView*>(r.picture->imageViewObj.data())) view->setImage(r.image);
}

// Brings an object's widgets in line with its record. The record's coordinates are converted with
// the height of the layer concerned, so text uses the page layer's and pictures the drag layer's.
void WhiteBoardViewController::placeObjectViews(MyWBObj& o) {
    if (o.nObjType == WBObjTypeCode::Text) {
        if (QWidget* field = o.textFieldObj)
            field->setGeometry(toTopLeft(o.rect_textFieldObj, ui->View_PaintPageObjs->height()).toRect());
        return;
    }
    if (o.nObjType != WBObjTypeCode::Image) return;
    const double H = ui->View_DispDragImage->height();
    if (QWidget* view = o.imageViewObj) {
        // The picture layer puts the view's origin at apex 1; a scale also gives it its new size.
        const Rect f = o.rect_imageViewObj;
        // Fractions are cut, not rounded: a width of 120.7 becomes 120.
        view->resize(int(f.size.width), int(f.size.height));
    }
    if (QWidget* icon = o.imageView_RotateIcon) {
        // The icon keeps its own size and starts left of the rotate apex: an apex x of 200 puts
        // its left edge at 190.
        const Rect f = makeRect(o.pt_ApexRotate.x - kRotateIconBack, o.pt_ApexRotate.y, icon->width(), icon->height());
        icon->move(toTopLeft(f, H).topLeft().toPoint());
    }
}
