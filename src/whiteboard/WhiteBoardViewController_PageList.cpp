// SPDX-License-Identifier: GPL-3.0-or-later
// The page list at the left of the whiteboard: one row per page with its
// picture and number; the selected row shows the buttons that move a page,
// add one after it and delete it. A double click or Open shows the row's page.

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "app/MyWBPageObjs.h"
#include "app/PushTransition.h"
#include "app/Tooltips.h"
#include "app/WBPageKeeper.h"
#include "platform/Alerts.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WBTempPageCellView.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// Height of a row; the cells get no size of their own here, so this one number decides how tall
// each page picture can be.
constexpr int kPageRowHeight = 124;
constexpr int kPanelSlideMs = 100;

// The vector is the caller's own, but its pointers lead to the same page objects. Swapping or
// erasing here changes nothing for others until setArrayWBPageObjs puts the new order back.
std::vector<std::shared_ptr<MyWBPageObjs>> pages() { return listItems(gv().arrayWBPageObjs()); }

// False as well when the table has no selection model yet.
bool rowSelected(const QTableWidget* table, int row) {
    return table->selectionModel() && table->selectionModel()->isRowSelected(row, QModelIndex());
}

// With the handlers connected, a change of selection refreshes the rows, which read the page list.
// Store the new list before calling this.
void selectRowAlone(QTableWidget* table, int row) {
    table->clearSelection();
    table->selectRow(row);
}
}  // namespace

// Sets up the panel, closed at first. A second call would connect the handlers again and make
// another menu.
void WhiteBoardViewController::initialize_View_LSide() {
    for (BarButton* b : {ui->Button_WBTempPage_Left, ui->Button_WBTempPage_Right}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    setBarButtonImages(ui->Button_WBTempPage_Left, QStringLiteral("ArrowLeft"));
    setBarButtonImages(ui->Button_WBTempPage_Right, QStringLiteral("ArrowRight"));
    ui->View_LSide->setAutoFillBackground(true);
    ui->View_LSide->hide();
    // isHidden() reports the explicit hide() just above, even while the window itself is not on
    // screen yet, so the opening arrow starts out visible.
    ui->Button_WBTempPage_Right->setVisible(ui->View_LSide->isHidden());
    QTableWidget* table = ui->TableView_TempPage;
    table->setColumnCount(1);
    table->setShowGrid(false);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kPageRowHeight);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Filled before the signals are connected, so that building the rows does not run the
    // selection handler. The column has to exist by now, because the cells go into column 0.
    reloadTableView_TempPage();
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { tableView_TempPage_SelectionDidChange(); });
    connect(table, &QAbstractItemView::doubleClicked, this, [this] { funcTableView_TempPage_doubleClick(); });
    pageMenu_ = new QMenu(this);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { openPageListContextMenu(at); });
}

void WhiteBoardViewController::display_View_LSide() {
    // A panel already open is left alone, so a repeated call does not start the slide again.
    if (!ui->View_LSide->isHidden()) return;
    pushIn(ui->View_LSide, PushEdge::Left, kPanelSlideMs);
}

void WhiteBoardViewController::hidden_View_LSide() {
    if (ui->View_LSide->isHidden()) return;
    pushOut(ui->View_LSide, PushEdge::Left, kPanelSlideMs);
}

void WhiteBoardViewController::Button_WBTempPage_Right_click() {
    display_View_LSide();
    ui->Button_WBTempPage_Right->hide();
}

void WhiteBoardViewController::Button_WBTempPage_Left_click() {
    hidden_View_LSide();
    ui->Button_WBTempPage_Right->show();
}

// ---- rows ----------------------------------------------------------------------------------

WBTempPageCellView* WhiteBoardViewController::pageCell(int row) const {
    // Null when the row has no cell widget yet; the row refresh takes that as the sign to build
    // one.
    return qobject_cast<WBTempPageCellView*>(ui->TableView_TempPage->cellWidget(row, 0));
}

// Accepts the cell itself or any widget inside it. The answer is -1 when no row holds the widget,
// and the row button handlers turn a negative row away.
int WhiteBoardViewController::rowForView(const QWidget* w) const {
    const QTableWidget* table = ui->TableView_TempPage;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QWidget* cell = table->cellWidget(r, 0);
        if (cell && (cell == w || cell->isAncestorOf(w))) return r;
    }
    return -1;
}

void WhiteBoardViewController::reloadTableView_TempPage() {
    QTableWidget* table = ui->TableView_TempPage;
    const int count = int(pages().size());
    SysLogf("< TempPage count:%ld >", long(count));
    // Rows past the new count go together with their cells. Remaining cells are reused, and added
    // rows get theirs in the loop below.
    table->setRowCount(count);
    for (int r = 0; r < count; ++r) reloadTableView_TempPageRow(r);
    keepWBPages();
}

// Refreshes one row in place, building its cell on first use. The list and the table can differ in
// length while a page is being added or deleted, so the row must lie within both.
void WhiteBoardViewController::reloadTableView_TempPageRow(int row) {
    QTableWidget* table = ui->TableView_TempPage;
    const auto all = pages();
    if (row < 0 || row >= int(all.size()) || row >= table->rowCount()) return;
    WBTempPageCellView* cell = pageCell(row);
    if (!cell) {
        cell = new WBTempPageCellView;
        cell->setObjectName(QStringLiteral("Name"));
        auto on = [this, cell](BarButton* b, void (WhiteBoardViewController::*fn)(int)) {
            b->setCanSelected(false);
            b->setHasBorder(false);
            // The button remembers its cell, not a row number, and the row is looked up at the
            // click. A number stored when the cell was built could go stale.
            connect(b, &BarButton::action, this, [this, cell, fn] { (this->*fn)(rowForView(cell)); });
        };
        on(cell->Button_Func_MoveUp, &WhiteBoardViewController::Button_TempPageCell_MoveUp_click);
        on(cell->Button_Func_MoveDown, &WhiteBoardViewController::Button_TempPageCell_MoveDown_click);
        on(cell->Button_Func_AddPage, &WhiteBoardViewController::Button_TempPageCell_AddPage_click);
        on(cell->Button_Func_Delete, &WhiteBoardViewController::Button_TempPageCell_Delete_click);
        nameIconButtons(cell);
        // The table takes ownership of the cell, which is why it was created without a parent.
        table->setCellWidget(row, 0, cell);
    }
    const bool selected = rowSelected(table, row);
    for (QWidget* w : {static_cast<QWidget*>(cell->Label_FuncBG), static_cast<QWidget*>(cell->Button_Func_MoveUp),
                       static_cast<QWidget*>(cell->Button_Func_MoveDown), static_cast<QWidget*>(cell->Button_Func_AddPage),
                       static_cast<QWidget*>(cell->Button_Func_Delete)})
        w->setVisible(selected);
    if (selected) {
        // The ends of the list have nowhere to move to: with 3 pages, row 0 cannot go up and row 2
        // cannot go down, since 2 + 1 == 3.
        cell->Button_Func_MoveUp->setEnabled(row > 0);
        cell->Button_Func_MoveDown->setEnabled(row + 1 != int(all.size()));
    }
    cell->showPage(row, all[size_t(row)]->nsImage_Thumb);
}

void WhiteBoardViewController::tableView_TempPage_SelectionDidChange() {
    // The row buttons follow the selection.
    for (int r = 0; r < ui->TableView_TempPage->rowCount(); ++r) reloadTableView_TempPageRow(r);
}

// ---- context menu and showing a row's page ---------------------------------------------------

void WhiteBoardViewController::openPageListContextMenu(const QPoint& at) {
    QTableWidget* table = ui->TableView_TempPage;
    // Gives -1 below the last row; the menu then stays empty and is not opened.
    const int clicked = table->rowAt(at.y());
    menuNeedsUpdate_TempPage(pageMenu_, clicked);
    if (pageMenu_->isEmpty()) return;
    QAction* chosen = pageMenu_->exec(table->viewport()->mapToGlobal(at));
    if (!chosen) return;
    // Matched by object name, because the visible text changes with the language.
    if (chosen->objectName() == QLatin1String("Open")) tableView_TempPage_RightClick_Open();
    else if (chosen->objectName() == QLatin1String("Delete")) tableView_TempPage_RightClick_Delete(clicked);
}

// Filled only when the clicked row is also the selected one. Open works on the selection and
// Delete on the clicked row, so this keeps both on the same page.
void WhiteBoardViewController::menuNeedsUpdate_TempPage(QMenu* menu, int clickedRow) {
    menu->clear();
    if (clickedRow < 0 || !rowSelected(ui->TableView_TempPage, clickedRow)) return;
    menu->addAction(Localized("Open"))->setObjectName(QStringLiteral("Open"));
    menu->addAction(Localized("Delete"))->setObjectName(QStringLiteral("Delete"));
}

void WhiteBoardViewController::funcTableView_TempPage_doubleClick() {
    auto& g = gv();
    const int count = int(wbPageCount());
    if (count == 0) return;
    // Both calls come before the index changes, while the page being left is still the shown one.
    deselectObjs_withUpdateDisplay();
    generate_CurrentWBTempPage();
    for (int i = 0; i < count; ++i) {
        // The table allows a single selected row, so at most one page is opened. If that page is
        // already shown, it is not loaded again.
        if (!rowSelected(ui->TableView_TempPage, i) || i == g.indexOfSelectedWBPage()) continue;
        g.setIndexOfSelectedWBPage(i);
        showSelectedPage(true);
    }
}

void WhiteBoardViewController::tableView_TempPage_RightClick_Open() { funcTableView_TempPage_doubleClick(); }

void WhiteBoardViewController::tableView_TempPage_RightClick_Delete(int clickedRow) { deletePage(clickedRow); }

// ---- row buttons -----------------------------------------------------------------------------

void WhiteBoardViewController::Button_TempPageCell_MoveUp_click(int row) {
    auto& g = gv();
    auto all = pages();
    if (row <= 0 || row >= int(all.size())) return;
    std::swap(all[size_t(row - 1)], all[size_t(row)]);
    // Stored before the rows are refreshed, since they read their pictures from the list. The two
    // cells stay where they are and only swap contents.
    g.setArrayWBPageObjs(makeList(std::move(all)));
    keepWBPages();
    reloadTableView_TempPageRow(row - 1);
    reloadTableView_TempPageRow(row);
    selectRowAlone(ui->TableView_TempPage, row - 1);
    const int64_t shown = g.indexOfSelectedWBPage();
    // The index follows the shown page, not the position. With page 2 shown, moving row 2 up makes
    // it 1; with page 1 shown, the same move pushes it to 2. For other pages the index still fits
    // and nothing is reloaded.
    if (shown == row) g.setIndexOfSelectedWBPage(row - 1);
    else if (shown == row - 1) g.setIndexOfSelectedWBPage(row);
    else return;
    reload_indexOfSelectedWBPage_content();
}

void WhiteBoardViewController::Button_TempPageCell_MoveDown_click(int row) {
    auto& g = gv();
    SysLogf("< select row:%ld, current disp idex:%ld >", long(row), long(g.indexOfSelectedWBPage()));
    auto all = pages();
    // The last row has no neighbour below: with 3 pages, row 2 gives 3 >= 3 and returns.
    if (row < 0 || row + 1 >= int(all.size())) return;
    std::swap(all[size_t(row)], all[size_t(row + 1)]);
    g.setArrayWBPageObjs(makeList(std::move(all)));
    keepWBPages();
    reloadTableView_TempPageRow(row);
    reloadTableView_TempPageRow(row + 1);
    selectRowAlone(ui->TableView_TempPage, row + 1);
    const int64_t shown = g.indexOfSelectedWBPage();
    if (shown == row) g.setIndexOfSelectedWBPage(row + 1);
    else if (shown == row + 1) g.setIndexOfSelectedWBPage(row);
    else return;
    reload_indexOfSelectedWBPage_content();
}

// Puts a new page after the given row and shows it. It takes over the mode and background colour
// index of that row's page, not its drawing, and gets the present view size.
void WhiteBoardViewController::Button_TempPageCell_AddPage_click(int row) {
    auto& g = gv();
    auto all = pages();
    if (row < 0 || row >= int(all.size())) return;
    // The selection belongs to the page being left.
    deselectObjs_withUpdateDisplay();
    // A reference into the vector: the insert below may move its elements, so everything needed
    // from this page is read before that.
    const auto& from = all[size_t(row)];
    auto page = std::make_shared<MyWBPageObjs>();
    page->isSaved = false;
    page->nWhiteboardMode = from->nWhiteboardMode;
    page->nWhiteboardBGColorIndex = from->nWhiteboardBGColorIndex;
    page->color_WhiteboardBGColor = whiteboardBGColor(page->nWhiteboardBGColorIndex);
    page->fWhiteboard_W = g.fViewWidth();
    page->fWhiteboard_H = g.fViewHeight();
    all.insert(all.begin() + row + 1, page);
    // Counted now, because the list is moved away on the next line.
    const int count = int(all.size());
    g.setArrayWBPageObjs(makeList(std::move(all)));
    g.setIndexOfSelectedWBPage(row + 1);
    g.setCurrentWBPage(page);
    ui->View_PaintBGColor->show();
    showSelectedPage(true);
    // Runs once the new page is shown and before the table reload, which hands each page's
    // nsImage_Thumb to its cell.
    generate_CurrentWBTempPage();
    // People count from 1: adding after row 1 of 3 pages gives index 2 and the text "3 / 4".
    ui->TextField_Page->setText(QString("%1 / %2").arg(qlonglong(row + 2)).arg(qlonglong(count)));
    // The table gains its extra row here, so selecting and scrolling to row + 1 must come later.
    // This call also runs keepWBPages for the new list.
    reloadTableView_TempPage();
    QTableWidget* table = ui->TableView_TempPage;
    selectRowAlone(table, row + 1);
    table->scrollTo(table->model()->index(row + 1, 0));
}

void WhiteBoardViewController::Button_TempPageCell_Delete_click(int row) { deletePage(row); }

// Asks first, then removes the page and corrects the shown index, depending on whether the row lay
// before, at or after the shown page.
void WhiteBoardViewController::deletePage(int row) {
    auto& g = gv();
    // A menu opened by keyboard has no clicked row.
    if (row < 0 || row >= int(wbPageCount())) return;
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = QString("%1 %2").arg(Localized("Page")).arg(qlonglong(row + 1));
    alert.informativeText = Localized("Are you sure you want to delete selected page");
    alert.buttons = {Localized("OK"), Localized("Cancel")};
    // The answer is the button's position: 0 is OK, and anything else leaves the page alone.
    if (showAlert(alert, window()) != 0) return;
    // Checked again because the list may have become shorter while the question was open.
    if (row >= int(wbPageCount())) return;
    const int64_t shown = g.indexOfSelectedWBPage();
    // The selection points into the page shown; it goes with that page.
    if (row == shown) deselectObjs_withUpdateDisplay();
    auto all = pages();
    all.erase(all.begin() + row);
    const int64_t count = int64_t(all.size());
    g.setArrayWBPageObjs(makeList(std::move(all)));
    if (count > 0) {
        if (row < shown) {
            // The same page stays shown one place earlier: with page 3 shown, deleting row 1 makes
            // it 2.
            g.setIndexOfSelectedWBPage(shown - 1);
            reload_indexOfSelectedWBPage_content();
        } else if (row == shown) {
            // The following page moves into the gap and keeps the index. If the last one was
            // deleted, the page before it is shown: of 3 pages with 2 shown, count is now 2 and
            // the index becomes 1.
            g.setIndexOfSelectedWBPage(shown < count ? shown : shown - 1);
            showSelectedPage(true);
        } else {
            // The shown page and its index are untouched; only the number of pages changed.
            display_BSideButtonStatus_withAddPage();
        }
    } else {
        clearPageViews();
        ui->View_PaintBGColor->setBGColorIndex(-1);
        ui->View_PaintBGColor->setBGColor(QColor(0, 0, 0));
        redrawPageLayers();
        display_BSideButtonStatus_withNoPage();
    }
    // Until this call the table still has the deleted page's row. It also runs keepWBPages, which
    // this method does not call itself.
    reloadTableView_TempPage();
}
