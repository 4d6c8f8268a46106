// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of the whiteboard: adding one, the page picture that the page list
// shows and the exports write, and the bottom bar's states with and without
// pages.

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <ctime>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "app/WBPageKeeper.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// Adds pages, moves between them and draws the picture kept for each one. One set of layer widgets
// serves whichever page is shown, so a page change first draws the picture of the page being left,
// then moves the index in the global state, then swaps background, picture views and text fields.
// The swapped widgets are detached rather than deleted, and the page's records bring them back
// later. Bar buttons are enabled again on each change, so the recording lock has to be applied
// after that step.
BarButton* colourButton(Ui::WhiteBoardViewController* ui, int64_t index) {
    // The position in this array is the colour number, so reordering it changes which button gets
    // marked. The index must lie within 0 to 9.
    BarButton* b[] = {ui->Button_BSideExpand_Yellow, ui->Button_BSideExpand_Green, ui->Button_BSideExpand_Red,
                      ui->Button_BSideExpand_LightBrown, ui->Button_BSideExpand_Black, ui->Button_BSideExpand_White,
                      ui->Button_BSideExpand_Blue, ui->Button_BSideExpand_Pattern, ui->Button_BSideExpand_Orange,
                      ui->Button_BSideExpand_Gray};
    return b[index];
}

// The text fields change pages like the picture views: those of the page
// left go out of the layer with their records.
void takeOutTextFields(QWidget* layer) {
    // findChildren hands back its own list, so detaching a field inside the loop does not disturb
    // the iteration. Fields nested deeper in the layer are left alone.
    for (QLineEdit* field : layer->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        field->hide();
        // Without a parent the layer no longer deletes the field, which lets showSelectedPage
        // parent it again from the text object that points to it.
        field->setParent(nullptr);
    }
}
}  // namespace

// Appends an empty page, selects it and resets the layers and tools for it. It does not draw the
// new page's picture; the colour button handler does that afterwards.
void WhiteBoardViewController::addPage_withBGColorIndex(int64_t index) {
    auto& g = gv();
    // The page being left keeps a current picture.
    if (wbPageCount() > 0) generate_CurrentWBTempPage();
    auto page = std::make_shared<MyWBPageObjs>();
    page->isSaved = false;
    page->nWhiteboardBGColorIndex = index;
    page->color_WhiteboardBGColor = whiteboardBGColor(index);
    // The canvas size at creation time is stored with the page.
    page->fWhiteboard_W = g.fViewWidth();
    page->fWhiteboard_H = g.fViewHeight();
    // A new page is a whiteboard page, whatever mode the bar was in.
    ui->ImageView_Wallpaper->hide();
    if (g.nWB_BSideSelected_WhiteboardMode() != WBPageMode_Whiteboard) {
        g.setNWB_BSideSelected_WhiteboardMode(WBPageMode_Whiteboard);
        ui->View_BSideExpand_WhiteboardPaint->hide();
        g.setIsWB_BSideSelected_WhiteboardPaint(false);
    }
    setWhiteboardPaintButtonImages(WBPageMode_Whiteboard);
    ui->Button_WhiteboardPaint->setButtonState(3);
    ui->Button_WhiteboardPaint->setButtonState(0);
    ui->Button_WhiteboardPaint->setEnabled(!isFullScreenMode);
    page->nWhiteboardMode = WBPageMode_Whiteboard;
    // The list is copied, extended and stored back as a new list. The index below is computed only
    // after that, so the count already includes the new page: with two pages before, the count is
    // 3 and the index 2.
    auto pages = listItems(g.arrayWBPageObjs());
    pages.push_back(page);
    g.setArrayWBPageObjs(makeList(std::move(pages)));
    g.setIndexOfSelectedWBPage(int64_t(wbPageCount()) - 1);
    g.setCurrentWBPage(page);
    // The old page's views leave only now, because its picture at the top of this method was drawn
    // from these same layers.
    ui->View_DispDragImage->clear_MyWBDispImageView();
    takeOutTextFields(ui->View_PaintPageObjs);
    ui->View_PaintBGColor->show();
    ui->View_PaintBGColor->setBGColorIndex(index);
    ui->View_PaintBGColor->setBGColor(page->color_WhiteboardBGColor);
    // The background view is shared, so an empty picture here stops the previous page's kept
    // picture from staying with the new page.
    ui->View_PaintBGColor->setKeptPicture({});
    redrawPageLayers();
    // Each new page starts with the pen on and the smooth pen chosen.
    ui->Button_Pen->setButtonState(3);
    g.setIsWB_BSideSelected_Pen(true);
    g.setNWB_BSideSelected_Pen(WBPenToolCode_SmoothPen);
}

// Empties the shared layers without touching any page record. The background colour stays as it
// was, and no repaint is requested here.
void WhiteBoardViewController::clearPageViews() {
    ui->View_PaintBGColor->setKeptPicture({});
    ui->View_DispDragImage->clear_MyWBDispImageView();
    takeOutTextFields(ui->View_PaintPageObjs);
}

void WhiteBoardViewController::redrawPageLayers() {
    ui->View_PaintBGColor->update();
    ui->View_DispDragImage->setNeedsDisplay();
    ui->View_PaintPageObjs->update();
    ui->View_DisappearInk->update();
}

// The four page layers, bottom to top, drawn with their children into one
// picture of the canvas size in points (one pixel per point at any pixel ratio).
void WhiteBoardViewController::generate_CurrentWBTempPage() {
    const std::clock_t started = std::clock();
    // With no page shown there is nothing to store the picture on, so the method ends before it
    // draws or logs.
    const auto page = shownWBPage();
    if (!page) return;
    // The layers place their views before they are drawn.
    ui->View_DispDragImage->setNeedsDisplay();
    const QSize size = ui->View_PaintBGColor->size();
    // A layer of zero width or height would give a null image that cannot be painted on, so each
    // side is at least 1.
    QImage composite(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    composite.setDevicePixelRatio(1.0);
    // A new QImage holds uninitialised pixels. The layers are drawn without their window
    // backgrounds, so pixels none of them covers must start out transparent.
    composite.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is assigned to the page, since an
        // image should not be shared while it is still being painted.
        QPainter p(&composite);
        for (QWidget* layer : {static_cast<QWidget*>(ui->View_PaintBGColor), static_cast<QWidget*>(ui->View_DispDragImage),
                               static_cast<QWidget*>(ui->View_PaintPageObjs), static_cast<QWidget*>(ui->View_DisappearInk)})
            layer->render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    }
    page->nsImage_Thumb = composite;
    // Runs after the new picture is on the page, so the kept pages include it.
    keepWBPages();
    // std::clock counts processor time, so time spent waiting is not part of the logged figure.
    const float seconds = float(std::clock() - started) / float(CLOCKS_PER_SEC);
    SysLogf("< Generate current page to NSImage: %f sec. >", double(seconds));
}

void WhiteBoardViewController::display_BSideButtonStatus_withAddPage() {
    auto& g = gv();
    // The index counts from 0 and the label from 1: index 2 of three pages reads "3 / 3".
    ui->TextField_Page->setText(QString("%1 / %2").arg(qlonglong(g.indexOfSelectedWBPage() + 1)).arg(qlonglong(wbPageCount())));
    for (BarButton* b : {ui->Button_Back, ui->Button_Next, ui->Button_AddPage, ui->Button_Save, ui->Button_Screenshot,
                         ui->Button_ScreenRecord, ui->Button_Select, ui->Button_Shape, ui->Button_Pen,
                         ui->Button_LineOption, ui->Button_Text, ui->Button_ColorOption, ui->Button_Eraser,
                         ui->Button_ClearAll})
        b->setEnabled(true);
    // Kept out of the loop because this button stays off in full screen even when there are pages.
    ui->Button_WhiteboardPaint->setEnabled(!isFullScreenMode);
    ui->TextField_ColorOption1->show();
    ui->TextField_ColorOption2->show();
}

void WhiteBoardViewController::display_BSideButtonStatus_withNoPage() {
    ui->TextField_Page->setText("0 / 0");
    for (BarButton* b : {ui->Button_Back, ui->Button_Next, ui->Button_Save, ui->Button_WhiteboardPaint,
                         ui->Button_Screenshot, ui->Button_ScreenRecord, ui->Button_Select, ui->Button_Shape,
                         ui->Button_Pen, ui->Button_LineOption, ui->Button_Text, ui->Button_ColorOption,
                         ui->Button_Eraser, ui->Button_ClearAll})
        b->setEnabled(false);
    // Adding a page is the one action among these buttons that makes sense without a page, so it
    // stays on.
    ui->Button_AddPage->setEnabled(true);
    ui->TextField_ColorOption1->hide();
    ui->TextField_ColorOption2->hide();
}

// Call this after an edit has ended. The picture is drawn before the list reloads, so the list
// finds the new one.
void WhiteBoardViewController::refreshShownPage(bool drawingChanged) {
    const auto page = shownWBPage();
    if (!page) return;
    // Drawing changed since an export: the page is offered again at leave and quit.
    if (drawingChanged) page->isSaved = false;
    generate_CurrentWBTempPage();
    reloadTableView_TempPage();
}

// ---- the Add Page panel, Back and Next ---------------------------------------------------

void WhiteBoardViewController::Button_AddPage_click(BarButton* b) {
    auto& g = gv();
    // State 3 means the button is on, so any other state here means this click closes the panel.
    if (b->buttonState() != 3) {
        ui->View_BSideExpand_BGColor->hide();
        g.setIsWB_BSideSelected_AddPage(false);
        return;
    }
    toolHandOver("bcdefghij");
    ui->View_BSideExpand_BGColor->show();
    placeBSidePanel(ui->View_BSideExpand_BGColor, ui->Button_AddPage);
    g.setIsWB_BSideSelected_AddPage(true);
    update_BSideExpand_BGColor_UI();
}

void WhiteBoardViewController::Button_BSideExpand_AddPageColour_click(BarButton* b, int64_t index) {
    auto& g = gv();
    // A click on the colour already marked can switch its button off; it is put back on, and the
    // page is added all the same.
    if (b->buttonState() != 3) b->setButtonState(3);
    addPage_withBGColorIndex(index);
    display_BSideButtonStatus_withAddPage();
    // The line above enables the tools, so the recording lock must come second or it would be
    // undone.
    if (g.isWBVideoRecording()) func_Recording_SetComponentsDisable();
    ui->View_BSideExpand_BGColor->hide();
    if (g.isWB_BSideSelected_AddPage()) {
        ui->Button_AddPage->setButtonState(0);
        g.setIsWB_BSideSelected_AddPage(false);
    }
    // Draws the new, still empty page so that the list has a picture for it.
    generate_CurrentWBTempPage();
    reloadTableView_TempPage();
}

void WhiteBoardViewController::update_BSideExpand_BGColor_UI() {
    // One button at most is marked; a stored number outside 0 to 9 leaves all ten off.
    const int64_t marked = gv().nWB_BSideSelected_AddPage();
    for (int64_t i = 0; i < 10; ++i) colourButton(ui.get(), i)->setButtonState(i == marked ? 3 : 0);
}

void WhiteBoardViewController::Button_BackPage_click() {
    auto& g = gv();
    // The selection is dropped before the picture is drawn, and even when there is no page to go
    // back to.
    deselectObjs_withUpdateDisplay();
    if (wbPageCount() == 0) return;
    // Must run before the index moves, while the layers still hold the page being left.
    generate_CurrentWBTempPage();
    if (g.indexOfSelectedWBPage() > 0) {
        g.setIndexOfSelectedWBPage(g.indexOfSelectedWBPage() - 1);
        showSelectedPage(true);
    }
}

void WhiteBoardViewController::Button_NextPage_click() {
    auto& g = gv();
    deselectObjs_withUpdateDisplay();
    if (wbPageCount() == 0) return;
    generate_CurrentWBTempPage();
    // The last page is the end, with no wrap to the first: with three pages, index 1 moves to 2,
    // and index 2 stays.
    if (g.indexOfSelectedWBPage() + 1 <= int64_t(wbPageCount()) - 1) {
        g.setIndexOfSelectedWBPage(g.indexOfSelectedWBPage() + 1);
        showSelectedPage(true);
    }
}

// Refreshes background, mode and buttons but leaves the picture views and text fields in the
// layers as they are.
void WhiteBoardViewController::reload_indexOfSelectedWBPage_content() { showSelectedPage(false); }

// Loads the page at the selected index into the shared layers, so callers set the index first.
// rebuildViews is needed when the page itself has changed, since the layers then still hold
// another page's widgets.
void WhiteBoardViewController::showSelectedPage(bool rebuildViews) {
    auto& g = gv();
    const auto page = shownWBPage();
    if (!page) return;
    g.setCurrentWBPage(page);
    const bool desktop = page->nWhiteboardMode == WBPageMode_DesktopPaint;
    ui->ImageView_Wallpaper->setVisible(desktop);
    setWhiteboardPaintButtonImages(page->nWhiteboardMode);
    ui->Button_WhiteboardPaint->setButtonState(3);
    ui->Button_WhiteboardPaint->setButtonState(0);
    ui->Button_WhiteboardPaint->setEnabled(!isFullScreenMode);
    display_BSideButtonStatus_withAddPage();
    if (g.isWBVideoRecording()) func_Recording_SetComponentsDisable();
    ui->View_PaintBGColor->setBGColorIndex(page->nWhiteboardBGColorIndex);
    ui->View_PaintBGColor->setBGColor(page->color_WhiteboardBGColor);
    ui->View_PaintBGColor->setKeptPicture(page->nsImage_Kept);
    ui->View_PaintBGColor->update();
    if (rebuildViews) {
        MyWBDispImageView* pictures = ui->View_DispDragImage;
        pictures->clear_MyWBDispImageView();
        QWidget* objects = ui->View_PaintPageObjs;
        takeOutTextFields(objects);
        // Views are added in list order, and a later child is stacked above an earlier one, so
        // objects keep their stacking.
        for (const auto& o : page->arrayWBObjs) {
            if (!o) continue;
            if (o->nObjType == WBObjTypeCode::Image) {
                for (QWidget* v : {o->imageViewObj.data(), o->imageView_RotateIcon.data()})
                    if (v) {
                        v->setParent(pictures);
                        // setParent hides a widget, so each one has to be shown again.
                        v->show();
                    }
            } else if (o->nObjType == WBObjTypeCode::Text && o->textFieldObj) {
                o->textFieldObj->setParent(objects);
                o->textFieldObj->show();
            }
        }
    }
    redrawPageLayers();
}
