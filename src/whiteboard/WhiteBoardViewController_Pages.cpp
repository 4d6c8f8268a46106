// Pages of the whiteboard: adding one, the page picture that the page list
// shows and the exports write, and the bottom bar's states with and without
// pages.

#include <QLabel>
#include <QPainter>
#include <ctime>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

void WhiteBoardViewController::addPage_withBGColorIndex(int64_t index) {
    auto& g = gv();
    // The page being left keeps a current picture.
    if (wbPageCount() > 0) generate_CurrentWBTempPage();
    auto page = std::make_shared<MyWBPageObjs>();
    page->isSaved = false;
    page->nWhiteboardBGColorIndex = index;
    page->color_WhiteboardBGColor = whiteboardBGColor(index);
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
    auto pages = listItems(g.arrayWBPageObjs());
    pages.push_back(page);
    g.setArrayWBPageObjs(makeList(std::move(pages)));
    g.setIndexOfSelectedWBPage(int64_t(wbPageCount()) - 1);
    g.setCurrentWBPage(page);
    ui->View_DispDragImage->clear_MyWBDispImageView();
    ui->View_PaintBGColor->show();
    ui->View_PaintBGColor->setBGColorIndex(index);
    ui->View_PaintBGColor->setBGColor(page->color_WhiteboardBGColor);
    redrawPageLayers();
    ui->Button_Pen->setButtonState(3);
    g.setIsWB_BSideSelected_Pen(true);
    g.setNWB_BSideSelected_Pen(WBPenToolCode_SmoothPen);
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
    const auto page = shownWBPage();
    if (!page) return;
    // The layers place their views before they are drawn.
    ui->View_DispDragImage->setNeedsDisplay();
    const QSize size = ui->View_PaintBGColor->size();
    QImage composite(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    composite.setDevicePixelRatio(1.0);
    composite.fill(Qt::transparent);
    {
        QPainter p(&composite);
        for (QWidget* layer : {static_cast<QWidget*>(ui->View_PaintBGColor), static_cast<QWidget*>(ui->View_DispDragImage),
                               static_cast<QWidget*>(ui->View_PaintPageObjs), static_cast<QWidget*>(ui->View_DisappearInk)})
            layer->render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    }
    page->nsImage_Thumb = composite;
    const float seconds = float(std::clock() - started) / float(CLOCKS_PER_SEC);
    SysLogf("< Generate current page to NSImage: %f sec. >", double(seconds));
}

void WhiteBoardViewController::display_BSideButtonStatus_withAddPage() {
    auto& g = gv();
    ui->TextField_Page->setText(QString("%1 / %2").arg(qlonglong(g.indexOfSelectedWBPage() + 1)).arg(qlonglong(wbPageCount())));
    for (BarButton* b : {ui->Button_Back, ui->Button_Next, ui->Button_AddPage, ui->Button_Save, ui->Button_Screenshot,
                         ui->Button_ScreenRecord, ui->Button_Select, ui->Button_Shape, ui->Button_Pen,
                         ui->Button_LineOption, ui->Button_Text, ui->Button_ColorOption, ui->Button_Eraser,
                         ui->Button_ClearAll})
        b->setEnabled(true);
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
    ui->Button_AddPage->setEnabled(true);
    ui->TextField_ColorOption1->hide();
    ui->TextField_ColorOption2->hide();
}

void WhiteBoardViewController::refreshShownPage() {
    if (!shownWBPage()) return;
    generate_CurrentWBTempPage();
    reloadTableView_TempPage();
}
