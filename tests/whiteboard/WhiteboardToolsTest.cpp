// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing half of the bottom bar: the tool hand-over, pens and their
// colours, thickness and colour applied to the selection, Clear All.

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QScreen>

#include "app/BarButton.h"
#include "ui_WhiteBoardViewController.h"
#include "support/TestUtil.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// A click as the bar makes it: a selectable button flips between 0 and 3 first.
void click(BarButton* b) {
    if (b->canSelected()) b->setButtonState(b->buttonState() == 3 ? 0 : 3);
    emit b->action(b);
}

// Puts objects on the page and selects those at the given indexes (both ways the selection is held).
void selectObjects(WhiteboardTestWindow& wb, std::initializer_list<int> indexes) {
    std::vector<std::shared_ptr<MyWBSelectObj>> records;
    for (int i : indexes) {
        auto& o = wb.page()->arrayWBObjs[size_t(i)];
        o->isObjSelected = true;
        records.push_back(makeWBSelectRecord(*o, i));
    }
    gv().setArrayWBSelectObjs(makeList(std::move(records)));
}

void fillPage(WhiteboardTestWindow& wb, int n) {
    for (int i = 0; i < n; ++i) wb.page()->arrayWBObjs.push_back(makeBoxObject(50 + 60 * i, 100, 40, 40));
}

}  // namespace

TEST(WhiteboardTools, HandOverSwitchesTheOtherToolsOffInItsOrder) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto* ui = wb.ui();
    auto& g = gv();
    // Loaded with the pen on. The thickness panel leaves the pen on.
    click(ui->Button_LineOption);
    EXPECT_TRUE(g.isWB_BSideSelected_Pen());
    EXPECT_TRUE(g.isWB_BSideSelected_Thickness());
    EXPECT_FALSE(ui->View_BSideExpand_LineOption->isHidden());
    // The shape tool closes the thickness panel and switches the pen off.
    click(ui->Button_Shape);
    EXPECT_TRUE(g.isWB_BSideSelected_Shapes());
    EXPECT_FALSE(g.isWB_BSideSelected_Pen());
    EXPECT_EQ(ui->Button_Pen->buttonState(), 0u);
    EXPECT_FALSE(g.isWB_BSideSelected_Thickness());
    EXPECT_TRUE(ui->View_BSideExpand_LineOption->isHidden());
    EXPECT_FALSE(ui->View_BSideExpand_Shapes->isHidden());
    EXPECT_EQ(ui->Button_BSideExpand_RectLine->buttonState(), 3u) << "the chosen shape is marked";
    // The shapes panel sits centred over its button, 2 points above the bar.
    const double H = wb.vc->height();
    const Rect bar = fromTopLeft(QRectF(ui->View_BSide->geometry()), H);
    const Rect panel = fromTopLeft(QRectF(ui->View_BSideExpand_Shapes->geometry()), H);
    EXPECT_NEAR(panel.minY(), bar.maxY() + 2, 0.5);
    const QPoint button = ui->Button_Shape->mapTo(wb.vc, QPoint(0, 0));
    EXPECT_NEAR(panel.minX() + panel.size.width / 2, button.x() + 20, 1.0);
    // Choosing a shape stores it and closes the panel; the chosen one stays chosen when clicked again.
    click(ui->Button_BSideExpand_Triangle);
    EXPECT_EQ(g.nWB_BSideSelected_Shape(), 5);
    EXPECT_TRUE(ui->View_BSideExpand_Shapes->isHidden());
    EXPECT_EQ(ui->Button_BSideExpand_RectLine->buttonState(), 0u);
    click(ui->Button_BSideExpand_Triangle);
    EXPECT_EQ(ui->Button_BSideExpand_Triangle->buttonState(), 3u);
    EXPECT_EQ(g.nWB_BSideSelected_Shape(), 5);
    EXPECT_TRUE(g.isWB_BSideSelected_Shapes()) << "the shape tool stays on";

    // Select, then Eraser: the eraser drops the selection; colour and thickness keep it.
    fillPage(wb, 4);
    click(ui->Button_Select);
    EXPECT_TRUE(g.isWB_BSideSelected_Select());
    EXPECT_FALSE(g.isWB_BSideSelected_Shapes());
    selectObjects(wb, {0, 2, 3});
    click(ui->Button_ColorOption);
    EXPECT_TRUE(g.isWB_BSideSelected_Color());
    EXPECT_TRUE(g.isWB_BSideSelected_Select()) << "the colour panel runs no hand-over";
    EXPECT_EQ(listCount(g.arrayWBSelectObjs()), 3u);
    click(ui->Button_ColorOption);
    click(ui->Button_LineOption);
    EXPECT_EQ(listCount(g.arrayWBSelectObjs()), 3u);
    EXPECT_TRUE(g.isWB_BSideSelected_Select());
    click(ui->Button_LineOption);
    click(ui->Button_Eraser);
    EXPECT_TRUE(g.isWB_BSideSelected_Eraser());
    EXPECT_FALSE(g.isWB_BSideSelected_Select());
    EXPECT_EQ(listCount(g.arrayWBSelectObjs()), 0u);
    for (const auto& o : wb.page()->arrayWBObjs) EXPECT_FALSE(o->isObjSelected);
    EXPECT_TRUE(ui->View_BSideExpand_Eraser->isHidden()) << "no panel for the eraser";
    // Clicking the active tool switches it off: no tool may be on.
    click(ui->Button_Eraser);
    EXPECT_FALSE(g.isWB_BSideSelected_Eraser());
}

TEST(WhiteboardTools, ThicknessAndColourChangeExactlyTheSelectedObjects) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto* ui = wb.ui();
    auto& g = gv();
    fillPage(wb, 5);
    auto text = makeBoxObject(400, 400, 60, 30, WBObjTypeCode::Text);
    auto* field = new QLineEdit("Hi", ui->View_PaintPageObjs);
    text->textFieldObj = field;
    wb.page()->arrayWBObjs.push_back(text);
    selectObjects(wb, {0, 2, 5});
    ui->Slider_BSideExpand_LineOption->setValue(33);
    EXPECT_EQ(g.nWB_BSideSelected_Thickness(), 33);
    EXPECT_EQ(ui->TextField_BSideExpand_LineOption->text(), "33");
    const auto& objs = wb.page()->arrayWBObjs;
    for (size_t i = 0; i < objs.size(); ++i)
        EXPECT_EQ(objs[i]->nObjThickness, (i == 0 || i == 2 || i == 5) ? 33 : 6) << i;

    const QColor green = QColor::fromRgbF(0.0f, 0.5f, 0.0f, 0.8f);
    wb.vc->changedColor(green);
    EXPECT_EQ(wb.vc->drawingColor(), green);
    for (size_t i = 0; i < objs.size(); ++i)
        EXPECT_EQ(objs[i]->objColor == green, i == 0 || i == 2 || i == 5) << i;
    EXPECT_EQ(field->palette().color(QPalette::Text), green) << "a text object's field takes the colour";
    // With nothing selected only the setting changes.
    gv().setArrayWBSelectObjs(makeList<MyWBSelectObj>({}));
    ui->Slider_BSideExpand_LineOption->setValue(10);
    EXPECT_EQ(objs[1]->nObjThickness, 6);
    EXPECT_EQ(objs[0]->nObjThickness, 33);
}

TEST(WhiteboardTools, PensGiveTheDrawingColourItsOpacity) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto* ui = wb.ui();
    auto& g = gv();
    wb.vc->setDrawingColor(QColor(10, 20, 30));
    click(ui->Button_Pen);  // off
    click(ui->Button_Pen);  // on: the panel opens
    EXPECT_FALSE(ui->View_BSideExpand_Pen->isHidden());
    struct Step {
        BarButton* button;
        int64_t pen;
        double alpha;
        bool panelOpen;
    } steps[] = {
        {ui->Button_BSideExpand_HighlighterPen, 1, 0.6, false},
        {ui->Button_BSideExpand_DisappearInk, 2, 0.6, true},
        {ui->Button_BSideExpand_SmoothPen, 0, 1.0, false},
    };
    for (const Step& s : steps) {
        ui->View_BSideExpand_Pen->show();
        click(s.button);
        EXPECT_EQ(g.nWB_BSideSelected_Pen(), s.pen);
        EXPECT_NEAR(wb.vc->drawingColor().alphaF(), s.alpha, 1e-6) << s.pen;
        EXPECT_EQ(wb.vc->drawingColor().red(), 10);
        EXPECT_EQ(wb.vc->drawingColor().blue(), 30);
        EXPECT_EQ(!ui->View_BSideExpand_Pen->isHidden(), s.panelOpen) << s.pen;
        EXPECT_EQ(ui->PopUpButton_BSideExpand_DisappearInk->isEnabled(), s.pen == 2);
    }
    // The chosen fading ink clicked again stays chosen and closes the panel.
    click(ui->Button_BSideExpand_DisappearInk);
    ui->View_BSideExpand_Pen->show();
    click(ui->Button_BSideExpand_DisappearInk);
    EXPECT_EQ(ui->Button_BSideExpand_DisappearInk->buttonState(), 3u);
    EXPECT_TRUE(ui->View_BSideExpand_Pen->isHidden());
    // The fading time row.
    ui->View_BSideExpand_Pen->show();
    wb.vc->PopUpButton_BSideExpand_DisappearInk_click(2);
    EXPECT_EQ(g.nWB_BSideSelected_DisappearInk(), 2);
    EXPECT_TRUE(ui->View_BSideExpand_Pen->isHidden());
}

TEST(WhiteboardTools, ClearAllRemovesEveryObjectAndItsViewsButKeepsThePage) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto* ui = wb.ui();
    const QString png = wb.home.path() + "/pic.png";
    QImage pic(200, 100, QImage::Format_ARGB32);
    pic.fill(Qt::blue);
    ASSERT_TRUE(pic.save(png));
    ASSERT_TRUE(wb.vc->insertPicture(png));
    auto text = makeBoxObject(400, 400, 60, 30, WBObjTypeCode::Text);
    text->textFieldObj = new QLineEdit("Hi", ui->View_PaintPageObjs);
    wb.page()->arrayWBObjs.push_back(text);
    wb.page()->arrayDisappearInkObjs.push_back(makeBoxObject(0, 0, 10, 10, WBObjTypeCode::DisappearInk));
    fillPage(wb, 2);
    ASSERT_EQ(ui->View_DispDragImage->imageSubviews().size(), 2u);
    ASSERT_EQ(ui->View_PaintPageObjs->findChildren<QLineEdit*>().size(), 1);

    wb.seams.alerts->answerNext(1);  // Cancel
    wb.vc->Button_ClearAll_click();
    ASSERT_EQ(wb.seams.alerts->shown().size(), 1u);
    EXPECT_EQ(wb.seams.alerts->shown()[0].messageText, "Do you want to clear the whiteboard screen?");
    EXPECT_EQ(wb.seams.alerts->shown()[0].buttons, QStringList({"OK", "Cancel"}));
    EXPECT_EQ(wb.page()->arrayWBObjs.size(), 4u);

    wb.seams.alerts->answerNext(0);
    wb.vc->Button_ClearAll_click();
    EXPECT_TRUE(wb.page()->arrayWBObjs.empty());
    EXPECT_TRUE(wb.page()->arrayDisappearInkObjs.empty());
    EXPECT_TRUE(ui->View_DispDragImage->imageSubviews().empty());
    EXPECT_TRUE(ui->View_PaintPageObjs->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(wbPageCount(), 1u);
    EXPECT_FALSE(wb.page()->isSaved);
    EXPECT_TRUE(gv().isWB_BSideSelected_Pen()) << "the tool state is not touched";
}

// The font and colour panels open beside the window, not over the page where
// they would take the clicks meant for it; with no room beside the window they
// keep to the screen's right edge. Window frames and screen room are a real
// display's, so the test runs on a private X11 display (1600 x 1000).
TEST(WhiteboardTools, TheFontAndColourPanelsOpenBesideTheWindow) {
    if (!onPrivateXDisplay("WhiteboardTools.TheFontAndColourPanelsOpenBesideTheWindow")) return;
    struct Case {
        QPoint windowAt;
        const char* where;  // "right", "left" or "edge"
    } cases[] = {{{0, 0}, "right"}, {{576, 0}, "left"}, {{288, 116}, "edge"}};
    for (const Case& c : cases) {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        auto* ui = wb.ui();
        wb.window->resize(1024, 768);
        wb.window->move(c.windowAt);
        ASSERT_TRUE(pumpUntil([&] { return wb.window->frameGeometry().topLeft() == c.windowAt; })) << c.where;
        click(ui->Button_Text);
        click(ui->Button_ColorOption);
        QWidget* panels[] = {wb.vc->fontPanel(), wb.vc->colorPanel()};
        ASSERT_TRUE(panels[0] && panels[1]) << c.where;
        ASSERT_TRUE(pumpUntil([&] { return panels[0]->isVisible() && panels[1]->isVisible(); })) << c.where;
        pumpFor(100);
        const QRect window = wb.window->frameGeometry();
        const QRect screen = wb.window->screen()->availableGeometry();
        for (QWidget* p : panels) {
            const QRect r = p->frameGeometry();
            const std::string name = p->objectName().toStdString() + " " + c.where;
            EXPECT_TRUE(screen.contains(r)) << name;
            const std::string where = c.where;
            if (where == "right") {
                EXPECT_GT(r.left(), window.right()) << name;
            } else if (where == "left") {
                EXPECT_LT(r.right(), window.left()) << name;
            } else {
                EXPECT_EQ(r.right(), screen.right()) << name;
            }
            EXPECT_FALSE(r.contains(window.center())) << name << ": over the middle of the page";
        }
        EXPECT_FALSE(panels[0]->frameGeometry().intersects(panels[1]->frameGeometry())) << c.where;
        EXPECT_EQ(panels[0]->frameGeometry().top(), std::max(window.top(), screen.top())) << c.where;
    }
}
