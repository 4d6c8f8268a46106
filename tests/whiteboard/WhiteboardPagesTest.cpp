// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of the whiteboard: adding them from the colour panel, Back and Next,
// the counter, saved flags and what each shown page brings onto the canvas.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "app/BarButton.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// Works the whiteboard through its own buttons and checks that the page list, the shared index,
// the counter and the canvas agree afterwards. click() stands in for a press: a button that can be
// selected first flips between states 0 and 3, then its action signal is emitted, so the handler
// finds the new state already set. addPage() builds on it, opening the colour panel and picking a
// colour from it. Pages are compared by their stored pictures and flags, and one test starts its
// own binary again to get a different screen scale.
void click(BarButton* b) {
    if (b->canSelected()) b->setButtonState(b->buttonState() == 3 ? 0 : 3);
    emit b->action(b);
}

// The array's order is the colour index used in the tests, such as 2 for red, 5 for white and 7
// for the graph paper. The index is not checked, so it must lie between 0 and 9.
BarButton* colourButton(Ui::WhiteBoardViewController* ui, int64_t index) {
    BarButton* b[] = {ui->Button_BSideExpand_Yellow, ui->Button_BSideExpand_Green, ui->Button_BSideExpand_Red,
                      ui->Button_BSideExpand_LightBrown, ui->Button_BSideExpand_Black, ui->Button_BSideExpand_White,
                      ui->Button_BSideExpand_Blue, ui->Button_BSideExpand_Pattern, ui->Button_BSideExpand_Orange,
                      ui->Button_BSideExpand_Gray};
    return b[index];
}

// Needs the panel closed on entry, because Button_AddPage closes it when it is open. Picking the
// colour adds the page and closes the panel again.
void addPage(WhiteboardTestWindow& wb, int64_t colour) {
    click(wb.ui()->Button_AddPage);
    click(colourButton(wb.ui(), colour));
}

}  // namespace

TEST(WhiteboardPages, PageOperationsTable) {
    // The steps share one window and run in order, each starting from the state the one before
    // left. Inserting or removing a step shifts the values expected after it.
    struct Step {
        const char* what;
        std::function<void(WhiteboardTestWindow&)> act;
        size_t count;
        int64_t index;
        const char* counter;
        int64_t shownColour;
    } steps[] = {
        {"the first page", [](WhiteboardTestWindow&) {}, 1, 0, "1 / 1", 7},
        {"add red", [](WhiteboardTestWindow& wb) { addPage(wb, 2); }, 2, 1, "2 / 2", 2},
        {"add white", [](WhiteboardTestWindow& wb) { addPage(wb, 5); }, 3, 2, "3 / 3", 5},
        {"Next on the last", [](WhiteboardTestWindow& wb) { click(wb.ui()->Button_Next); }, 3, 2, "3 / 3", 5},
        {"Back", [](WhiteboardTestWindow& wb) { click(wb.ui()->Button_Back); }, 3, 1, "2 / 3", 2},
        {"Back to page 1", [](WhiteboardTestWindow& wb) { click(wb.ui()->Button_Back); }, 3, 0, "1 / 3", 7},
        {"Back on page 1", [](WhiteboardTestWindow& wb) { click(wb.ui()->Button_Back); }, 3, 0, "1 / 3", 7},
        {"Next", [](WhiteboardTestWindow& wb) { click(wb.ui()->Button_Next); }, 3, 1, "2 / 3", 2},
        {"add gray while on 2 of 3", [](WhiteboardTestWindow& wb) { addPage(wb, 9); }, 4, 3, "4 / 4", 9},
    };
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    for (const Step& s : steps) {
        s.act(wb);
        EXPECT_EQ(wbPageCount(), s.count) << s.what;
        EXPECT_EQ(g.indexOfSelectedWBPage(), s.index) << s.what;
        EXPECT_EQ(g.currentWBPage(), wb.page()) << s.what;
        EXPECT_EQ(wb.ui()->TextField_Page->text(), s.counter) << s.what;
        EXPECT_EQ(wb.ui()->View_PaintBGColor->bgColorIndex(), s.shownColour) << s.what;
        EXPECT_TRUE(wb.ui()->View_BSideExpand_BGColor->isHidden()) << s.what;
        for (const auto& p : listItems(g.arrayWBPageObjs())) {
            // Neither adding a page nor going back and forth may mark a page as saved.
            EXPECT_FALSE(p->isSaved) << s.what;
            EXPECT_EQ(p->nWhiteboardMode, 0) << s.what;
        }
    }
    // Every page left was drawn into its picture before it was left.
    for (const auto& p : listItems(g.arrayWBPageObjs())) EXPECT_FALSE(p->nsImage_Thumb.isNull());
    // Index 1 is the page added as red. It has no drawing, so a pixel near the corner shows its
    // plain colour.
    EXPECT_EQ(listItems(g.arrayWBPageObjs())[1]->nsImage_Thumb.pixelColor(5, 5), QColor(255, 34, 0));
    // The panel opens with White marked, whatever was chosen last.
    click(wb.ui()->Button_AddPage);
    EXPECT_FALSE(wb.ui()->View_BSideExpand_BGColor->isHidden());
    // Gray, index 9, was the last colour picked, so a panel that remembered its choice would fail
    // here.
    for (int64_t i = 0; i < 10; ++i) EXPECT_EQ(colourButton(wb.ui(), i)->buttonState(), i == 5 ? 3u : 0u) << i;
    click(wb.ui()->Button_AddPage);
    EXPECT_TRUE(wb.ui()->View_BSideExpand_BGColor->isHidden());
}

TEST(WhiteboardPages, AddingUnderDesktopPaintGivesAWhiteboardPage) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    // Desktop paint is set up by hand in three places: the shared mode, the page's own mode and
    // the wallpaper view. Adding a page must reset the shared mode and hide the wallpaper, while
    // page one keeps its mode for the way back.
    g.setNWB_BSideSelected_WhiteboardMode(1);
    wb.page()->nWhiteboardMode = 1;
    wb.ui()->ImageView_Wallpaper->show();
    addPage(wb, 4);
    EXPECT_EQ(g.nWB_BSideSelected_WhiteboardMode(), 0);
    EXPECT_EQ(wb.page()->nWhiteboardMode, 0);
    EXPECT_TRUE(wb.ui()->ImageView_Wallpaper->isHidden());
    // Back to the desktop-paint page shows the wallpaper; Next hides it again.
    click(wb.ui()->Button_Back);
    EXPECT_FALSE(wb.ui()->ImageView_Wallpaper->isHidden());
    click(wb.ui()->Button_Next);
    EXPECT_TRUE(wb.ui()->ImageView_Wallpaper->isHidden());
}

TEST(WhiteboardPages, EachPageBringsItsOwnPicturesAndTextsAndAnEditUnsavesIt) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString file = wb.home.path() + "/p.png";
    ASSERT_TRUE(img.save(file));
    ASSERT_TRUE(wb.vc->insertPicture(file));
    auto text = makeBoxObject(100, 100, 60, 30, WBObjTypeCode::Text);
    auto* field = new QLineEdit("page one", wb.ui()->View_PaintPageObjs);
    text->textFieldObj = field;
    wb.page()->arrayWBObjs.push_back(text);
    // The picture was inserted before the text, so it is object 0. Its widget is remembered to
    // check later that the very same one returns to the canvas.
    QWidget* picture = wb.page()->arrayWBObjs[0]->imageViewObj;
    ASSERT_TRUE(picture);
    wb.page()->isSaved = true;

    addPage(wb, 5);
    EXPECT_TRUE(wb.ui()->View_DispDragImage->imageSubviews().empty()) << "a new page has no pictures";
    EXPECT_TRUE(wb.ui()->View_PaintPageObjs->findChildren<QLineEdit*>().isEmpty()) << "nor page one's texts";
    const QImage second = wb.page()->nsImage_Thumb;
    // The centre shows plain white-page colour, so nothing of page one was drawn into the new
    // page's picture.
    EXPECT_EQ(second.pixelColor(second.width() / 2, second.height() / 2), QColor(230, 230, 230));

    click(wb.ui()->Button_Back);
    const auto shown = wb.ui()->View_DispDragImage->imageSubviews();
    ASSERT_EQ(shown.size(), 2u) << "the picture and its rotate handle";
    EXPECT_EQ(shown[0], picture);
    EXPECT_EQ(field->parentWidget(), wb.ui()->View_PaintPageObjs);
    EXPECT_TRUE(listItems(gv().arrayWBPageObjs())[0]->isSaved) << "switching keeps the flag";

    // A finished edit of the page makes it unsaved again.
    wb.vc->Button_ClearAll_click();
    EXPECT_FALSE(wb.page()->isSaved);
}

// The page picture holds one pixel per point whatever the screen's pixel
// ratio: the test runs its own binary again under QT_SCALE_FACTOR=2.
TEST(WhiteboardPages, ThePagePictureIsOnePixelPerPointAtAnyScale) {
    // The variable tells the two runs apart: without it this is the parent, which starts the child
    // and judges its output; with it, the child, which goes on to the real checks.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") != "2") {
        // Qt takes the scale factor when the application starts, so setting it cannot rescale this
        // process; the child inherits it. It is removed again right after the run so that it does
        // not leak further.
        qputenv("QT_SCALE_FACTOR", "2");
        QByteArray out;
        const bool ran = runProgram({QCoreApplication::applicationFilePath(),
                                     "--gtest_filter=WhiteboardPages.ThePagePictureIsOnePixelPerPointAtAnyScale"},
                                    out);
        qunsetenv("QT_SCALE_FACTOR");
        EXPECT_TRUE(ran) << out.right(3000).toStdString();
        // A successful exit alone would not do, since a filter that matches no test can also end
        // well.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.right(3000).toStdString();
        return;
    }
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    // At a ratio of 1 the size checks below would prove nothing, so the scale is confirmed first.
    ASSERT_EQ(wb.vc->devicePixelRatio(), 2.0);
    auto& g = gv();
    // Page 1 is the graph paper: find a row clear of the horizontal lines.
    wb.vc->generate_CurrentWBTempPage();
    QImage pattern = wb.page()->nsImage_Thumb;
    EXPECT_EQ(pattern.size(), wb.vc->size());
    EXPECT_EQ(pattern.devicePixelRatio(), 1.0);
    // Vertical lines stand at multiples of 10, so columns 5 and 15 lie between them. A row where
    // both have the background value 230 is free of horizontal lines, and the first such row is
    // used.
    int row = -1;
    for (int y = 0; y < pattern.height() && row < 0; ++y)
        if (qRed(pattern.pixel(5, y)) == 230 && qRed(pattern.pixel(15, y)) == 230) row = y;
    ASSERT_GE(row, 0);
    EXPECT_EQ(qRed(pattern.pixel(10, row)), 204) << "a fine line every 10 points";
    EXPECT_EQ(qRed(pattern.pixel(20, row)), 204);
    EXPECT_EQ(qRed(pattern.pixel(0, row)), 179) << "a coarse line every 100 points";
    EXPECT_EQ(qRed(pattern.pixel(100, row)), 179);
    EXPECT_EQ(qRed(pattern.pixel(101, row)), 230) << "each line one point wide";
    struct Plain {
        int64_t colour;
        QColor expected;
    } plains[] = {{2, QColor(255, 34, 0)}, {5, QColor(230, 230, 230)}};
    for (const Plain& p : plains) {
        click(wb.ui()->Button_AddPage);
        click(colourButton(wb.ui(), p.colour));
        const QImage img = wb.page()->nsImage_Thumb;
        EXPECT_EQ(img.size(), wb.vc->size()) << p.colour;
        // Besides two corners, this samples spots where the graph paper has a fine and a coarse
        // line, so a pattern left over on a plain page would show.
        for (const QPoint at : {QPoint(0, 0), QPoint(10, row), QPoint(100, row), QPoint(img.width() - 1, img.height() - 1)})
            EXPECT_EQ(img.pixelColor(at), p.expected) << p.colour;
    }
    EXPECT_EQ(g.indexOfSelectedWBPage(), 2);
}

TEST(WhiteboardPages, TheColourPanelShowsEachPageColour) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    click(wb.ui()->Button_AddPage);
    for (int64_t i = 0; i < 10; ++i) {
        if (i == 7) continue;  // the graph paper shows its picture
        BarButton* b = colourButton(wb.ui(), i);
        const QImage shown = b->grab().toImage();
        // The middle of the button as it is really painted is compared with the page colour of the
        // same index.
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2).rgb(), whiteboardBGColor(i).rgb()) << i;
    }
}
