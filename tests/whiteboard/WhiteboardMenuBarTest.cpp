// SPDX-License-Identifier: GPL-3.0-or-later
// The window's menu bar and the whiteboard's tools, with the pointer and the
// keys of the X server: a press that opens a menu is the menu's, so the next
// gesture on the page starts where the page is pressed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <cmath>
#include <functional>

#include "app/AppDelegate.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

void useTool(const char* tool) {
    auto& g = gv();
    const std::string t = tool;
    g.setIsWB_BSideSelected_Select(t == "select");
    g.setIsWB_BSideSelected_Shapes(t == "shape");
    g.setIsWB_BSideSelected_Pen(t == "pen");
    g.setIsWB_BSideSelected_Text(t == "text");
    g.setIsWB_BSideSelected_Eraser(false);
    g.setNWB_BSideSelected_Shape(WBShapeToolCode_RectLine);
    g.setNWB_BSideSelected_Pen(WBPenToolCode_SmoothPen);
}

// The hands on the display, at global points and at y-up points of the page.
struct Hands {
    WhiteBoardViewController* vc;
    QPoint global(Point p) const { return vc->mapToGlobal(QPoint(int(p.x), int(vc->height() - p.y))); }
    static QStringList at(QPoint g) { return xdotoolPointerTo(g); }
    bool clickAt(QPoint g) const { return xdotool(at(g) + QStringList{"click", "1"}); }
    bool drag(std::initializer_list<Point> points) const {
        if (!xdotool(at(global(*points.begin())) + QStringList{"mousedown", "1"})) return false;
        // A hand's pace: each move seen before the next, as the window system does not merge them.
        for (auto it = points.begin() + 1; it != points.end(); ++it) {
            pumpFor(20);
            if (!xdotool(at(global(*it)))) return false;
        }
        pumpFor(20);
        return xdotool({"mouseup", "1"});
    }
};

}  // namespace

// Each tool in turn: a menu of the menu bar opened with a click and closed
// with Escape, then a gesture on the page (a click for the Text tool).
TEST(WhiteboardMenuBar, APressThatOpensAMenuStartsNoGestureOnThePage) {
    if (!onPrivateXDisplay("WhiteboardMenuBar.APressThatOpensAMenuStartsNoGestureOnThePage")) return;
    AppDelegate delegate;  // the menu bar of the mode windows
    struct Case {
        const char* tool;
        std::function<void(const Hands&)> gesture;
        std::function<void(WhiteboardTestWindow&)> check;
    };
    const Case cases[] = {
        {"shape", [](const Hands& h) { ASSERT_TRUE(h.drag({{500, 300}, {600, 380}, {700, 450}})); },
         [](WhiteboardTestWindow& wb) {
             const auto& objs = wb.page()->arrayWBObjs;
             ASSERT_EQ(objs.size(), 1u);
             EXPECT_EQ(objs[0]->pt_Outer1, (Point{500, 300}));
             EXPECT_EQ(objs[0]->pt_Outer3, (Point{700, 450}));
             // Nothing of the shape's colour outside the dragged box and its line.
             const QImage page = wb.page()->nsImage_Thumb.convertToFormat(QImage::Format_RGB32);
             const Rect canvas = wb.vc->frameInView(wb.ui()->View_PaintBGColor);
             const QRgb ink = objs[0]->objColor.rgb();
             const double margin = double(objs[0]->nObjThickness);
             int stray = 0, drawn = 0;
             for (int y = 0; y < page.height(); ++y)
                 for (int x = 0; x < page.width(); ++x) {
                     if (page.pixel(x, y) != ink) continue;
                     const double px = canvas.origin.x + x, py = canvas.origin.y + page.height() - 1 - y;
                     const bool near = px >= 500 - margin && px <= 700 + margin && py >= 300 - margin &&
                                       py <= 450 + margin;
                     ++(near ? drawn : stray);
                 }
             EXPECT_GT(drawn, 0);
             EXPECT_EQ(stray, 0);
         }},
        {"pen", [](const Hands& h) { ASSERT_TRUE(h.drag({{400, 300}, {450, 340}, {500, 300}, {550, 340}, {600, 300}})); },
         [](WhiteboardTestWindow& wb) {
             const auto& objs = wb.page()->arrayWBObjs;
             ASSERT_EQ(objs.size(), 1u);
             ASSERT_FALSE(objs[0]->arrayPenObjs.empty());
             EXPECT_EQ(objs[0]->arrayPenObjs.front().x, 400);
             EXPECT_EQ(objs[0]->arrayPenObjs.front().y, 300);
         }},
        // A box between the menu bar and the band, and one inside the band.
        {"select", [](const Hands& h) { ASSERT_TRUE(h.drag({{420, 220}, {500, 280}, {580, 340}})); },
         [](WhiteboardTestWindow& wb) { EXPECT_EQ(wb.selectedIndexes(), std::vector<size_t>{1}); }},
        {"text", [](const Hands& h) { ASSERT_TRUE(h.clickAt(h.global({400, 300}))); },
         [](WhiteboardTestWindow& wb) {
             const auto& objs = wb.page()->arrayWBObjs;
             ASSERT_EQ(objs.size(), 1u) << "one field, where the page was pressed";
             EXPECT_EQ(objs[0]->rect_textFieldObj.origin, (Point{400, 287}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        auto* window = qobject_cast<QMainWindow*>(wb.window.data());
        ASSERT_TRUE(window && window->menuBar() && !window->menuBar()->actions().isEmpty());
        window->move(0, 0);
        window->resize(1024, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window; }));
        if (std::string(c.tool) == "select") {
            wb.page()->arrayWBObjs.push_back(makeBoxObject(150, 600, 60, 40));
            wb.page()->arrayWBObjs.push_back(makeBoxObject(450, 250, 60, 40));
        }
        useTool(c.tool);
        const Hands hands{wb.vc};

        QMenuBar* bar = window->menuBar();
        const QPoint menu = bar->mapToGlobal(bar->actionGeometry(bar->actions().first()).center());
        ASSERT_TRUE(hands.clickAt(menu));
        ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() != nullptr; })) << "the menu opens";
        ASSERT_TRUE(xdotool({"key", "Escape"}));
        ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() == nullptr; })) << "Escape closes it";
        pumpFor(50);
        EXPECT_EQ(wb.page()->arrayWBObjs.size(), std::string(c.tool) == "select" ? 2u : 0u)
            << "the menu's press made nothing on the page";

        c.gesture(hands);
        ASSERT_FALSE(HasFatalFailure());
        pumpFor(300);
        c.check(wb);
    }
}
