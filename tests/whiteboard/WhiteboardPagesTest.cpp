// Pages of the whiteboard: adding them from the colour panel, Back and Next,
// the counter, saved flags and what each shown page brings onto the canvas.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "app/BarButton.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

void click(BarButton* b) {
    if (b->canSelected()) b->setButtonState(b->buttonState() == 3 ? 0 : 3);
    emit b->action(b);
}

BarButton* colourButton(Ui::WhiteBoardViewController* ui, int64_t index) {
    BarButton* b[] = {ui->Button_BSideExpand_Yellow, ui->Button_BSideExpand_Green, ui->Button_BSideExpand_Red,
                      ui->Button_BSideExpand_LightBrown, ui->Button_BSideExpand_Black, ui->Button_BSideExpand_White,
                      ui->Button_BSideExpand_Blue, ui->Button_BSideExpand_Pattern, ui->Button_BSideExpand_Orange,
                      ui->Button_BSideExpand_Gray};
    return b[index];
}

void addPage(WhiteboardTestWindow& wb, int64_t colour) {
    click(wb.ui()->Button_AddPage);
    click(colourButton(wb.ui(), colour));
}

}  // namespace

TEST(WhiteboardPages, PageOperationsTable) {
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
            EXPECT_FALSE(p->isSaved) << s.what;
            EXPECT_EQ(p->nWhiteboardMode, 0) << s.what;
        }
    }
    // Every page left was drawn into its picture before it was left.
    for (const auto& p : listItems(g.arrayWBPageObjs())) EXPECT_FALSE(p->nsImage_Thumb.isNull());
    EXPECT_EQ(listItems(g.arrayWBPageObjs())[1]->nsImage_Thumb.pixelColor(5, 5), QColor(255, 34, 0));
    // The panel opens with White marked, whatever was chosen last.
    click(wb.ui()->Button_AddPage);
    EXPECT_FALSE(wb.ui()->View_BSideExpand_BGColor->isHidden());
    for (int64_t i = 0; i < 10; ++i) EXPECT_EQ(colourButton(wb.ui(), i)->buttonState(), i == 5 ? 3u : 0u) << i;
    click(wb.ui()->Button_AddPage);
    EXPECT_TRUE(wb.ui()->View_BSideExpand_BGColor->isHidden());
}

TEST(WhiteboardPages, AddingUnderDesktopPaintGivesAWhiteboardPage) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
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
    QWidget* picture = wb.page()->arrayWBObjs[0]->imageViewObj;
    ASSERT_TRUE(picture);
    wb.page()->isSaved = true;

    addPage(wb, 5);
    EXPECT_TRUE(wb.ui()->View_DispDragImage->imageSubviews().empty()) << "a new page has no pictures";
    EXPECT_TRUE(wb.ui()->View_PaintPageObjs->findChildren<QLineEdit*>().isEmpty()) << "nor page one's texts";
    const QImage second = wb.page()->nsImage_Thumb;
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
