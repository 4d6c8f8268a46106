// SPDX-License-Identifier: GPL-3.0-or-later
// The page list at the whiteboard's left: the selected row's buttons, moves,
// adding after a row, deleting with its question, and showing a row's page by
// a double click or the context menu's Open.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include "app/BarButton.h"
#include "support/BarButtonClick.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WBTempPageCellView.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// Pages named by letters: the first page (graph paper) is A, then B, C...
struct PageList {
    WhiteboardTestWindow wb;
    // Letters belong to the page object, not to its place, which is how order() makes a move
    // visible. The pointers serve just as keys and are not followed.
    std::map<MyWBPageObjs*, char> names;

    // Adds pages through the controller, without the colour panel, and leaves the last one shown
    // and the page list open. Without a controller it returns early with nothing set up, so a test
    // has to assert wb.vc before using the other helpers.
    explicit PageList(int count) {
        if (!wb.vc) return;
        // Indexed by page: A has 7 from the start, so entry 0 is not read, B gets 1 and C gets 2.
        // Nine entries limit count to 9.
        const int64_t colours[] = {7, 1, 2, 3, 5, 6, 8, 9, 0};
        names[wb.page().get()] = 'A';
        for (int i = 1; i < count; ++i) {
            wb.vc->addPage_withBGColorIndex(colours[i]);
            wb.vc->display_BSideButtonStatus_withAddPage();
            // Relies on the page just added being the current one; otherwise the letter would go
            // to an older page.
            names[wb.page().get()] = char('A' + i);
        }
        wb.vc->reloadTableView_TempPage();
        // The right arrow opens the panel that holds the table, and the left arrow closes it.
        clickBarButton(wb.ui()->Button_WBTempPage_Right);
    }
    QTableWidget* table() const { return wb.ui()->TableView_TempPage; }
    // One character per page in list order, with '+' for a page added after the constructor:
    // "A+BC" means a new page behind A.
    std::string order() const {
        std::string s;
        for (const auto& p : listItems(gv().arrayWBPageObjs())) s += names.count(p.get()) ? names.at(p.get()) : '+';
        return s;
    }
    // Gives '-' when there is no current page, as after the only page was deleted.
    char shown() const {
        const auto p = wb.page();
        return !p ? '-' : names.count(p.get()) ? names.at(p.get()) : '+';
    }
    // The index has to be stored first, because showSelectedPage() is given no page and goes by
    // the shared selection.
    void show(int index) {
        gv().setIndexOfSelectedWBPage(index);
        wb.vc->showSelectedPage(true);
    }
    // Selects a row without showing its page. The cell is fetched after the events have run, so
    // that the selection has been handled by the time a test looks at its buttons.
    WBTempPageCellView* select(int row) {
        table()->selectRow(row);
        pumpFor(5);
        return wb.vc->pageCell(row);
    }
    std::vector<int> selectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& i : table()->selectionModel()->selectedRows()) rows.push_back(i.row());
        return rows;
    }
};

// True when the four buttons and their background are all shown. A false result therefore means
// that at least one is hidden, not that all five are. isHidden() asks about the widget's own
// state, whatever its parents do.
bool rowButtonsShown(const WBTempPageCellView* cell) {
    return !cell->Button_Func_MoveUp->isHidden() && !cell->Button_Func_MoveDown->isHidden() &&
           !cell->Button_Func_AddPage->isHidden() && !cell->Button_Func_Delete->isHidden() &&
           !cell->Label_FuncBG->isHidden();
}

}  // namespace

TEST(WhiteboardPageList, OneClickShowsThatRowsButtonsOnlyAndLeavesTheCanvas) {
    PageList list(3);
    ASSERT_TRUE(list.wb.vc);
    EXPECT_FALSE(list.wb.ui()->View_LSide->isHidden());
    EXPECT_TRUE(list.wb.ui()->Button_WBTempPage_Right->isHidden());
    ASSERT_EQ(list.table()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(list.wb.vc->pageCell(r)->TextField_PageNum->text(), QString::number(r + 1));
        EXPECT_FALSE(rowButtonsShown(list.wb.vc->pageCell(r)));
    }
    // A click on row 0's picture selects the row, the canvas keeps page C.
    QTest::mouseClick(list.wb.vc->pageCell(0)->ImageView_Page, Qt::LeftButton);
    pumpFor(5);
    EXPECT_EQ(list.selectedRows(), std::vector<int>{0});
    EXPECT_TRUE(rowButtonsShown(list.wb.vc->pageCell(0)));
    // The first row has nowhere to go up and the last one, checked below, nowhere to go down.
    EXPECT_FALSE(list.wb.vc->pageCell(0)->Button_Func_MoveUp->isEnabled());
    EXPECT_TRUE(list.wb.vc->pageCell(0)->Button_Func_MoveDown->isEnabled());
    EXPECT_EQ(list.shown(), 'C');
    WBTempPageCellView* last = list.select(2);
    // Selecting another row must also take the buttons away from the row that had them.
    EXPECT_FALSE(rowButtonsShown(list.wb.vc->pageCell(0)));
    EXPECT_TRUE(rowButtonsShown(last));
    EXPECT_TRUE(last->Button_Func_MoveUp->isEnabled());
    EXPECT_FALSE(last->Button_Func_MoveDown->isEnabled());
    // The left arrow closes the panel again.
    clickBarButton(list.wb.ui()->Button_WBTempPage_Left);
    // The panel may take a while to close. The result of the wait is ignored since the next line
    // checks the same condition and reports it.
    pumpUntil([&] { return list.wb.ui()->View_LSide->isHidden(); }, 1000);
    EXPECT_TRUE(list.wb.ui()->View_LSide->isHidden());
    EXPECT_FALSE(list.wb.ui()->Button_WBTempPage_Right->isHidden());
}

// A move changes the order but not the page on the canvas, while the selection follows the moved
// row. Take "up onto the shown page": B at index 1 is shown and C moves up from row 2. The order
// becomes ACBD, B is still shown but is now the third page, so the counter reads "3 / 4", and row
// 1, where C landed, is selected.
TEST(WhiteboardPageList, MovesTable) {
    struct Case {
        const char* what;
        // Zero-based like row and selected, whereas the counter text counts from one.
        int shownBefore;
        bool up;
        int row;
        const char* order;
        char shown;
        const char* counter;
        int selected;
    } cases[] = {
        {"up on the shown page 2", 1, true, 1, "BACD", 'B', "1 / 4", 0},
        {"up onto the shown page", 1, true, 2, "ACBD", 'B', "3 / 4", 1},
        {"up away from the shown page", 0, true, 3, "ABDC", 'A', "1 / 4", 2},
        {"down on the shown page", 1, false, 1, "ACBD", 'B', "3 / 4", 2},
        {"down onto the shown page", 2, false, 1, "ACBD", 'C', "2 / 4", 2},
        {"down away from the shown page", 3, false, 0, "BACD", 'D', "4 / 4", 1},
        {"down to the last row", 3, false, 2, "ABDC", 'D', "3 / 4", 3},
    };
    for (const Case& c : cases) {
        PageList list(4);
        ASSERT_TRUE(list.wb.vc) << c.what;
        list.show(c.shownBefore);
        // A new page starts unsaved, so the flag is set here for the check below to notice a move
        // that clears it.
        list.wb.page()->isSaved = true;
        WBTempPageCellView* cell = list.select(c.row);
        clickBarButton(c.up ? cell->Button_Func_MoveUp : cell->Button_Func_MoveDown);
        EXPECT_EQ(list.order(), c.order) << c.what;
        EXPECT_EQ(list.shown(), c.shown) << c.what;
        EXPECT_EQ(gv().currentWBPage(), list.wb.page()) << c.what;
        EXPECT_EQ(list.wb.ui()->TextField_Page->text(), c.counter) << c.what;
        EXPECT_EQ(list.selectedRows(), std::vector<int>{c.selected}) << c.what;
        EXPECT_TRUE(list.wb.page()->isSaved) << c.what << ": a move keeps the flags";
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(list.wb.vc->pageCell(r)->TextField_PageNum->text(), QString::number(r + 1)) << c.what;
    }
}

// Deleting another page keeps the shown one, and its number drops by one if the deleted page came
// before it: with C shown as 3 of 5, removing A gives "2 / 4". Deleting the shown page brings up
// the one that takes its index, so B of ABCD gives way to C at "2 / 3". If it was the last page,
// the new last page is shown.
TEST(WhiteboardPageList, DeletesTable) {
    struct Case {
        const char* what;
        int pages;
        int shownBefore;
        int row;
        const char* order;
        char shown;
        const char* counter;
    } cases[] = {
        {"before the shown page", 5, 2, 0, "BCDE", 'C', "2 / 4"},
        {"the shown page 2 of 4", 4, 1, 1, "ACD", 'C', "2 / 3"},
        {"the shown last page", 3, 2, 2, "AB", 'B', "2 / 2"},
        {"after the shown page", 5, 1, 3, "ABCE", 'B', "2 / 4"},
        {"the only page", 1, 0, 0, "", '-', "0 / 0"},
    };
    for (const Case& c : cases) {
        PageList list(c.pages);
        ASSERT_TRUE(list.wb.vc) << c.what;
        list.show(c.shownBefore);
        // The page shown carries a text field, which goes with it.
        auto text = makeBoxObject(100, 100, 60, 30, WBObjTypeCode::Text);
        // Given the canvas as parent, as a text on the shown page has, so that its removal can be
        // seen there.
        auto* field = new QLineEdit("gone?", list.wb.ui()->View_PaintPageObjs);
        text->textFieldObj = field;
        list.wb.page()->arrayWBObjs.push_back(text);
        // Becomes null by itself if the field is destroyed, so the check below can safely ask for
        // its parent.
        const QPointer<QLineEdit> watch(field);
        WBTempPageCellView* cell = list.select(c.row);
        // The answer is queued before the click because the question is asked and answered during
        // it. The number is the button's position: 0 is OK, 1 is Cancel.
        list.wb.seams.alerts->answerNext(0);
        clickBarButton(cell->Button_Func_Delete);
        ASSERT_EQ(list.wb.seams.alerts->shown().size(), 1u) << c.what;
        const Alert asked = list.wb.seams.alerts->shown()[0];
        EXPECT_EQ(asked.style, Alert::Style::Critical) << c.what;
        EXPECT_EQ(asked.messageText, QString("Page %1").arg(c.row + 1)) << c.what;
        EXPECT_EQ(asked.informativeText, "Are you sure you want to delete selected page") << c.what;
        EXPECT_EQ(asked.buttons, QStringList({"OK", "Cancel"})) << c.what;
        EXPECT_EQ(list.order(), c.order) << c.what;
        EXPECT_EQ(list.shown(), c.shown) << c.what;
        EXPECT_EQ(list.wb.ui()->TextField_Page->text(), c.counter) << c.what;
        // One letter stands for one row, and the empty order of the last case for an empty table.
        EXPECT_EQ(list.table()->rowCount(), int(strlen(c.order))) << c.what;
        const bool textStays = c.row != c.shownBefore;
        // When the shown page is deleted, the field may be destroyed or just taken off the canvas;
        // both count as gone. When another page is deleted, it must still sit on the canvas.
        EXPECT_EQ(watch && watch->parentWidget() == list.wb.ui()->View_PaintPageObjs, textStays) << c.what;
        // With no page left there is no colour index, the canvas is painted black and the page
        // tools are disabled. Adding a page stays possible, as the way out of the empty state.
        if (c.pages == 1) {
            EXPECT_EQ(list.wb.ui()->View_PaintBGColor->bgColorIndex(), -1);
            const QImage canvas = list.wb.ui()->View_PaintBGColor->grab().toImage();
            EXPECT_EQ(canvas.pixelColor(canvas.width() / 2, canvas.height() / 2), QColor(0, 0, 0));
            EXPECT_TRUE(list.wb.ui()->Button_AddPage->isEnabled());
            for (BarButton* b : {list.wb.ui()->Button_Back, list.wb.ui()->Button_Next, list.wb.ui()->Button_Save,
                                 list.wb.ui()->Button_Pen, list.wb.ui()->Button_ClearAll})
                EXPECT_FALSE(b->isEnabled());
        }
    }
}

TEST(WhiteboardPageList, CancelAndAMenuWithoutARowDeleteNothing) {
    PageList list(3);
    ASSERT_TRUE(list.wb.vc);
    WBTempPageCellView* cell = list.select(1);
    list.wb.seams.alerts->answerNext(1);
    clickBarButton(cell->Button_Func_Delete);
    EXPECT_EQ(list.wb.seams.alerts->shown().size(), 1u);
    EXPECT_EQ(list.order(), "ABC");
    // A menu opened by keyboard has no clicked row: its Delete asks nothing.
    list.wb.vc->tableView_TempPage_RightClick_Delete(-1);
    // shown() keeps the earlier questions, so a count still at 1 means that no second one was
    // asked.
    EXPECT_EQ(list.wb.seams.alerts->shown().size(), 1u);
    EXPECT_EQ(list.order(), "ABC");
    EXPECT_EQ(list.wb.ui()->TextField_Page->text(), "3 / 3");
    // The menu's Delete on the clicked row asks and deletes.
    list.wb.seams.alerts->answerNext(0);
    list.wb.vc->tableView_TempPage_RightClick_Delete(0);
    EXPECT_EQ(list.order(), "BC");
    // Page C is still the one shown; it went from third of three to second of two.
    EXPECT_EQ(list.wb.ui()->TextField_Page->text(), "2 / 2");
}

TEST(WhiteboardPageList, AddAfterARowCopiesItsModeAndColourNotItsDrawing) {
    PageList list(3);
    ASSERT_TRUE(list.wb.vc);
    auto first = listItems(gv().arrayWBPageObjs())[0];
    // A drawing and a mode other than the default are put on page A, so that copying the first or
    // failing to copy the second would show.
    first->arrayWBObjs.push_back(makeBoxObject(50, 50, 40, 40));
    first->nWhiteboardMode = WBPageMode_DesktopPaint;
    // With the flags set on the existing pages, the new page stands out as unsaved, and a change
    // to its neighbours' flags would be caught.
    for (auto& p : listItems(gv().arrayWBPageObjs())) p->isSaved = true;
    WBTempPageCellView* cell = list.select(0);
    clickBarButton(cell->Button_Func_AddPage);
    EXPECT_EQ(list.order(), "A+BC");
    // Page C was shown before. The new page goes in behind the clicked row, not at the end, and is
    // shown and selected at once.
    EXPECT_EQ(gv().indexOfSelectedWBPage(), 1);
    EXPECT_EQ(list.wb.ui()->TextField_Page->text(), "2 / 4");
    EXPECT_EQ(list.selectedRows(), std::vector<int>{1});
    const auto added = list.wb.page();
    EXPECT_FALSE(added->isSaved);
    EXPECT_TRUE(added->arrayWBObjs.empty());
    EXPECT_EQ(added->nWhiteboardBGColorIndex, 7);
    EXPECT_EQ(added->nWhiteboardMode, WBPageMode_DesktopPaint);
    EXPECT_FALSE(list.wb.ui()->ImageView_Wallpaper->isHidden()) << "a desktop-paint page shows the wallpaper";
    EXPECT_FALSE(added->nsImage_Thumb.isNull()) << "the new page is drawn at once";
    EXPECT_EQ(list.table()->rowCount(), 4);
    for (int r : {0, 2, 3}) EXPECT_TRUE(listItems(gv().arrayWBPageObjs())[size_t(r)]->isSaved) << r;
}

TEST(WhiteboardPageList, DoubleClickAndOpenShowTheSelectedRowsPage) {
    PageList list(3);
    ASSERT_TRUE(list.wb.vc);
    // Draws the shown page C into its picture; the reload then puts that picture into row 2's
    // cell.
    list.wb.vc->generate_CurrentWBTempPage();
    list.wb.vc->reloadTableView_TempPage();
    EXPECT_FALSE(list.wb.vc->pageCell(2)->ImageView_Page->pixmap().isNull()) << "a drawn page shows its picture";
    // A double click on row 0's picture selects it and shows page A.
    // As the window system sends it: press, release, then the double click.
    QTest::mouseClick(list.wb.vc->pageCell(0)->ImageView_Page, Qt::LeftButton);
    QTest::mouseDClick(list.wb.vc->pageCell(0)->ImageView_Page, Qt::LeftButton);
    QTest::mouseRelease(list.wb.vc->pageCell(0)->ImageView_Page, Qt::LeftButton);
    pumpFor(5);
    EXPECT_EQ(list.shown(), 'A');
    EXPECT_EQ(list.wb.ui()->TextField_Page->text(), "1 / 3");
    EXPECT_EQ(list.wb.ui()->View_PaintBGColor->bgColorIndex(), 7);

    // The context menu holds Open and Delete on the selected row only.
    QMenu* menu = list.wb.vc->menuTableView_TempPage_rightClick();
    ASSERT_TRUE(menu);
    list.select(1);
    // Row 1 is selected, so asking for row 2 must leave the menu empty. The same menu is then
    // filled for row 1.
    list.wb.vc->menuNeedsUpdate_TempPage(menu, 2);
    EXPECT_TRUE(menu->actions().isEmpty());
    list.wb.vc->menuNeedsUpdate_TempPage(menu, 1);
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"Open", "Delete"}));
    // Takes no row: it opens the page of the selected row, here B with colour 1.
    list.wb.vc->tableView_TempPage_RightClick_Open();
    EXPECT_EQ(list.shown(), 'B');
    EXPECT_EQ(list.wb.ui()->TextField_Page->text(), "2 / 3");
    EXPECT_EQ(list.wb.ui()->View_PaintBGColor->bgColorIndex(), 1);
}
