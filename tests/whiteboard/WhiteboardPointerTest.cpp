// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer on the whiteboard: pens, shapes, the eraser and the fading
// ink through real mouse events of the window, text objects, the selection
// and its move, scale and rotate, and what the page-objects layer draws.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cmath>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationPainter.h"
#include "annotation/WBSelection.h"
#include "app/BarButton.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// Mouse events as the window system delivers them, at y-up points of the controller.
struct Mouse {
    // Held by reference, so the window has to outlive this helper; the tests declare the window
    // first.
    WhiteboardTestWindow& wb;
    void send(QEvent::Type t, Point p, Qt::MouseButton b, Qt::MouseButtons held) {
        // Test points count y upwards from the bottom of the controller, Qt counts downwards from
        // the top. In a view 700 high, y = 10 becomes 690.
        const QPointF local(p.x, wb.vc->height() - p.y);
        // The event goes to the child widget under the point, so a text field or a bar gets its
        // own presses just as it would from a user. childAt gives null where there is no child,
        // and then the controller itself is the target.
        QWidget* target = wb.vc->childAt(local.toPoint());
        if (!target) target = wb.vc;
        const QPointF at = target->mapFrom(wb.vc, local);
        QMouseEvent e(t, at, at, wb.vc->mapToGlobal(local), b, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    void move(Point p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void press(Point p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    // Qt reports no changing button for a move. Only the set of held buttons tells this drag from
    // the plain hover of move.
    void drag(Point p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(Point p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    // Hovers and presses at the first point, drags through the rest and releases at the last. A
    // single point gives a click without any drag. The list must not be empty, since its first
    // element is read unconditionally.
    void stroke(std::initializer_list<Point> points) {
        auto it = points.begin();
        move(*it);
        press(*it);
        for (++it; it != points.end(); ++it) drag(*it);
        release(*(points.end() - 1));
    }
};

// Sets all five tool flags on each call, so a tool left on by an earlier step is switched off and
// at most one is on afterwards; a name not listed here turns them all off. The choice is stored
// for shapes and pens only and ignored for the other tools.
void useTool(const char* tool, int64_t choice = 0) {
    auto& g = gv();
    g.setIsWB_BSideSelected_Select(std::string(tool) == "select");
    g.setIsWB_BSideSelected_Shapes(std::string(tool) == "shape");
    g.setIsWB_BSideSelected_Pen(std::string(tool) == "pen");
    g.setIsWB_BSideSelected_Text(std::string(tool) == "text");
    g.setIsWB_BSideSelected_Eraser(std::string(tool) == "eraser");
    if (std::string(tool) == "shape") g.setNWB_BSideSelected_Shape(choice);
    if (std::string(tool) == "pen") g.setNWB_BSideSelected_Pen(choice);
}

// The middle of the page, clear of every bar.
Point centre(const WhiteboardTestWindow& wb) { return {std::floor(wb.vc->width() / 2.0), std::floor(wb.vc->height() / 2.0)}; }

// Converting to ARGB32 gives the pixel checks one known layout that has an alpha channel, which
// anyInk needs.
QImage grabOf(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
// Takes y upwards, like the object coordinates: y = 0 reads the bottom row, height - 1 the top
// one.
QRgb at(const QImage& img, int x, int y) { return img.pixel(x, img.height() - 1 - y); }
// Counts a pixel of any colour as ink as soon as it is not fully transparent, so it tells
// something only about a layer that leaves its empty area transparent.
bool anyInk(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y))) return true;
    return false;
}

// Builds a text object by hand, without the Text tool. The outer box leaves a margin of 5 points
// on each side: a field at (100, 100) of 60 x 20 gets a box at (95, 95) of 70 x 30.
std::shared_ptr<MyWBObj> textObject(WhiteboardTestWindow& wb, Rect field) {
    auto o = std::make_shared<MyWBObj>();
    o->nObjType = WBObjTypeCode::Text;
    o->rect_textFieldObj = field;
    o->setOuterBox(makeRect(field.origin.x - 5, field.origin.y - 5, field.size.width + 10, field.size.height + 10));
    // The layer is the Qt parent and so deletes the field with itself. A child added to a window
    // already on show stays hidden until show is called.
    auto* f = new QLineEdit("note", wb.ui()->View_PaintPageObjs);
    f->setGeometry(toTopLeft(field, wb.ui()->View_PaintPageObjs->height()).toRect());
    f->show();
    o->textFieldObj = f;
    return o;
}

}  // namespace

TEST(WhiteboardPointer, PensAndShapesFromPressDragAndRelease) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    Mouse m{wb};
    auto& objs = wb.page()->arrayWBObjs;
    const Point c = centre(wb);

    // A click without a drag: two points, nothing drawn.
    useTool("pen", WBPenToolCode_SmoothPen);
    m.stroke({c});
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->arrayPenObjs.size(), 2u);
    EXPECT_FALSE(anyInk(grabOf(wb.ui()->View_PaintPageObjs)));
    objs.clear();

    // Shapes dragged either way end with the same box; a triangle's third
    // point is level with the pointer above the press.
    useTool("shape", WBShapeToolCode_RectLine);
    const Point a{c.x - 100, c.y - 60}, b{c.x + 40, c.y + 70};
    m.stroke({a, {c.x, c.y}, b});
    m.stroke({b, {c.x, c.y}, a});
    ASSERT_EQ(objs.size(), 2u);
    // The second stroke began at the opposite corner, yet all four corners agree. By the release
    // the box has been put in order: corner 1 is the lower left and corner 3 the upper right,
    // whichever way the pointer went.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(objs[0]->outer(k), objs[1]->outer(k)) << k;
    EXPECT_EQ(objs[0]->pt_Outer1, a);
    EXPECT_EQ(objs[0]->pt_Outer3, b);
    useTool("shape", WBShapeToolCode_Triangle);
    m.stroke({a, b});
    EXPECT_EQ(objs[2]->nObjType, WBObjTypeCode::Triangle);
    // Unlike the box corners, the apexes follow the gesture: 1 is the press, 2 the pointer, and 3
    // takes its x from the press and its y from the pointer, here (c.x - 100, c.y + 70).
    EXPECT_EQ(objs[2]->pt_Apex1, a);
    EXPECT_EQ(objs[2]->pt_Apex2, b);
    EXPECT_EQ(objs[2]->pt_Apex3, (Point{a.x, b.y}));
    // A shape pressed and released without a drag leaves nothing behind.
    m.stroke({c});
    EXPECT_EQ(objs.size(), 3u);
    objs.clear();

    // A press over the page list draws, one over the top bar does not.
    useTool("pen", WBPenToolCode_HighlighterPen);
    const Rect left = wb.vc->frameInView(wb.ui()->View_LSide);
    const Rect top = wb.vc->frameInView(wb.ui()->View_USide);
    // With a collapsed list the point computed from its frame would no longer test a press over
    // the list, so the test stops here.
    ASSERT_GT(left.size.width, 20);
    const Point inList{left.origin.x + left.size.width / 2, left.origin.y + left.size.height / 2}, inTop{c.x, top.origin.y + 5};
    m.stroke({inList, {inList.x + 3, inList.y + 3}});
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->nObjType, WBObjTypeCode::HighlighterPen);
    // Starts 5 points above the bar's lower edge and drags 3 down, so the whole stroke stays on
    // the bar.
    m.stroke({inTop, {inTop.x + 3, inTop.y - 3}});
    EXPECT_EQ(objs.size(), 1u);
    EXPECT_FALSE(wb.ui()->View_USide->isHidden()) << "the top bar slides in under the pointer";

    // A stroke of many points is drawn and leaves truncated points in its box.
    objs.clear();
    useTool("pen", WBPenToolCode_SmoothPen);
    m.stroke({{c.x, c.y}, {c.x + 20, c.y + 10}, {c.x + 40, c.y - 10}, {c.x + 60, c.y + 5}, {c.x + 80, c.y}});
    ASSERT_EQ(objs.size(), 1u);
    // Stored points lose their fraction, so the bound is truncated as well. The leftmost point of
    // the stroke is its first.
    for (const auto& pt : objs[0]->arrayPenObjs) EXPECT_GE(pt.x, int(c.x));
    // The corner combines the smallest x, from the first point, with the smallest y, c.y - 10,
    // from the third. It need not be a point of the stroke.
    EXPECT_EQ(objs[0]->pt_Outer1, (Point{c.x, c.y - 10}));
    EXPECT_TRUE(anyInk(grabOf(wb.ui()->View_PaintPageObjs)));
}

TEST(WhiteboardPointer, OneEraserPressRemovesEveryObjectUnderItAndADragNothingMore) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    Mouse m{wb};
    auto& objs = wb.page()->arrayWBObjs;
    const Point c = centre(wb);
    objs.push_back(makeBoxObject(c.x - 50, c.y - 50, 100, 100, WBObjTypeCode::Square));
    objs.push_back(textObject(wb, makeRect(c.x - 20, c.y - 10, 60, 20)));
    objs.push_back(makeBoxObject(c.x + 100, c.y - 50, 40, 40, WBObjTypeCode::Square));
    wb.ui()->View_PaintPageObjs->grab();  // the layer builds the eraser areas
    useTool("eraser");
    // The text's outer box begins at c.x - 25 and its field at c.x - 20, so this point is in the
    // margin between them. It is also inside the first square, which puts two objects under one
    // press.
    const Point p{c.x - 22, c.y};  // in the text's margin: a press on its field is the field's
    // The hover has to come first: it marks the objects under the pointer, and the press then
    // removes the marked ones.
    m.move(p);
    EXPECT_TRUE(wb.vc->isEraserCursor());
    m.press(p);
    m.drag({c.x + 110, c.y - 30});  // across the third: no movement marks while held
    m.release({c.x + 110, c.y - 30});
    // The drag ended inside the third square, which reaches from c.x + 100 to c.x + 140, and it is
    // still there. It now has index 0 because the two before it are gone.
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->pt_Outer1.x, c.x + 100);
    // Removing a text object has to take its QLineEdit off the layer too, or an orphaned field
    // would stay on the page.
    EXPECT_TRUE(wb.ui()->View_PaintPageObjs->findChildren<QLineEdit*>().isEmpty());
    m.move({c.x + 300, c.y + 200});
    EXPECT_FALSE(wb.vc->isEraserCursor());
}

TEST(WhiteboardPointer, AnInkStrokePausesTheFadeUntilItsRelease) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    Mouse m{wb};
    const Point c = centre(wb);
    useTool("pen", WBPenToolCode_DisappearInk);
    m.move(c);
    m.press(c);
    // The press clears this flag and the release sets it again. While it is false the timer's work
    // leaves the alpha values alone, so a stroke does not fade while it is still being drawn.
    EXPECT_FALSE(wb.vc->isDisappearInkObjs_UpdateDataDone);
    ASSERT_EQ(wb.page()->arrayDisappearInkObjs.size(), 1u);
    const double alpha = wb.page()->arrayDisappearInkObjs[0]->fDisappearInk_AlphaValue;
    // The timer's work is called directly, so the check does not depend on when a real tick
    // arrives. The same call after the release must lower the alpha.
    wb.vc->timer_Processing_DisappearInk();
    EXPECT_EQ(wb.page()->arrayDisappearInkObjs[0]->fDisappearInk_AlphaValue, alpha);
    for (int i = 1; i <= 5; ++i) m.drag({c.x + 10 * i, c.y + 5 * (i % 2)});
    m.release({c.x + 60, c.y});
    EXPECT_TRUE(wb.vc->isDisappearInkObjs_UpdateDataDone);
    // Fading ink is kept in its own list and never becomes one of the page's ordinary objects.
    EXPECT_TRUE(wb.page()->arrayWBObjs.empty());
    wb.vc->timer_Processing_DisappearInk();
    EXPECT_LT(wb.page()->arrayDisappearInkObjs[0]->fDisappearInk_AlphaValue, alpha);
}

TEST(WhiteboardPointer, TextObjectsGrowWithTheirTextAndGoWhenLeftEmpty) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    Mouse m{wb};
    auto& objs = wb.page()->arrayWBObjs;
    const Point c = centre(wb);
    wb.window->activateWindow();
    useTool("text");
    m.move(c);
    m.press(c);
    m.release(c);
    ASSERT_EQ(objs.size(), 1u);
    auto* field = qobject_cast<QLineEdit*>(objs[0]->textFieldObj.data());
    ASSERT_TRUE(field);
    // An empty field is 26 x 26 with its left edge on the press and its middle at the pointer's
    // height: c.y - 26 / 2 = c.y - 13. The outer box adds its margin of 5, which gives c.x - 5 and
    // c.y - 18.
    EXPECT_EQ(objs[0]->rect_textFieldObj, makeRect(c.x, c.y - 13, 26, 26));
    EXPECT_EQ(objs[0]->pt_Outer1, (Point{c.x - 5, c.y - 18}));
    EXPECT_EQ(field->font().family(), wb.vc->defaultFont.family());
    // Focus arrives through the event loop. The wait also makes sure the field is ready before
    // keys are typed into it.
    ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));

    // The first keystroke fits the field to its text, lower-left corner kept.
    QTest::keyClicks(field, "Hi there");
    const Rect typed = objs[0]->rect_textFieldObj;
    EXPECT_EQ(typed.origin, (Point{c.x, c.y - 13}));
    EXPECT_GT(typed.size.width, 26);
    EXPECT_EQ(objs[0]->pt_Outer3, (Point{typed.maxX() + 5, typed.maxY() + 5}));
    // The object keeps its rectangle with y upwards while the widget's geometry runs downwards.
    // Both must change together, or the field would be shown away from where hit tests look for
    // it.
    EXPECT_EQ(toTopLeft(typed, wb.ui()->View_PaintPageObjs->height()).toRect(), field->geometry());

    // A second press makes a second object; the first keeps its text.
    const Point second{c.x - 150, c.y + 100};
    m.move(second);
    m.press(second);
    m.release(second);
    ASSERT_EQ(objs.size(), 2u);
    auto* empty = qobject_cast<QLineEdit*>(objs[1]->textFieldObj.data());
    ASSERT_TRUE(pumpUntil([&] { return empty && empty->hasFocus(); }));
    EXPECT_EQ(field->text(), "Hi there");

    // Never typed into and left: gone with its object, and the selection with it.
    objs.push_back(makeBoxObject(c.x + 100, c.y + 100, 30, 30));
    objs[2]->isObjSelected = true;
    // The record names index 2. When the empty text at index 1 goes, this box slides down to 1 and
    // the record would point past the end of the list, so the selection has to be emptied with the
    // removal.
    gv().setArrayWBSelectObjs(makeList<MyWBSelectObj>({makeWBSelectRecord(*objs[2], 2)}));
    // Moving the focus to the first field makes the second one lose it, and that is what removes
    // an empty text object.
    field->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return objs.size() == 2; }));
    EXPECT_TRUE(empty == nullptr || empty->parent() != wb.ui()->View_PaintPageObjs);
    EXPECT_EQ(objs[0]->textFieldObj.data(), field);
    EXPECT_EQ(listCount(gv().arrayWBSelectObjs()), 0u) << "no record names a shifted index";

    // Ctrl+Backspace with the Select tool removes exactly the selected ones.
    objs[1]->isObjSelected = true;
    gv().setArrayWBSelectObjs(makeList<MyWBSelectObj>({makeWBSelectRecord(*objs[1], 1)}));
    useTool("select");
    // The field gives up the focus first, because a focused line edit would use Ctrl+Backspace for
    // its own text.
    field->clearFocus();
    pumpFor(20);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
    // Sent to the native window handle, so the key takes Qt's normal path through the window and
    // its shortcuts instead of going straight to one widget.
    QApplication::sendEvent(wb.window->windowHandle(), &down);
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->nObjType, WBObjTypeCode::Text);
}

TEST(WhiteboardSelection, BandSearchTakesObjectsWhollyInsideHalfOpen) {
    // An object 20 x 20 at (x, y); the band (100, 100, 100, 100).
    const Rect band = makeRect(100, 100, 100, 100);
    struct Case {
        const char* what;
        double x, y;
        int64_t type;
        bool selected;
    } cases[] = {
        {"inside", 120, 120, WBObjTypeCode::Square, true},
        {"on the left and bottom edges", 100, 100, WBObjTypeCode::Square, true},
        {"touching the right edge", 180, 120, WBObjTypeCode::Square, false},
        {"touching the top edge", 120, 180, WBObjTypeCode::Square, false},
        {"partly outside", 90, 120, WBObjTypeCode::Square, false},
        {"a pen", 120, 120, WBObjTypeCode::SmoothPen, true},
        {"a text", 120, 120, WBObjTypeCode::Text, true},
        {"a picture", 120, 120, WBObjTypeCode::Image, true},
        {"fading ink", 120, 120, WBObjTypeCode::DisappearInk, false},
    };
    // Each case gets a fresh object because the search writes isObjSelected into it. The band
    // covers 100 up to but not including 200: an object starting at 100 is taken, while one at 180
    // with a width of 20 ends at 200 and is left out.
    for (const Case& c : cases) {
        WBObjects objs{makeBoxObject(c.x, c.y, 20, 20, c.type)};
        const WBSelection sel = wbSelectInBand(objs, band);
        EXPECT_EQ(sel.size(), c.selected ? 1u : 0u) << c.what;
        EXPECT_EQ(objs[0]->isObjSelected, c.selected) << c.what;
    }
    WBObjects objs{makeBoxObject(120, 120, 20, 20)};
    EXPECT_TRUE(wbSelectInBand(objs, makeRect(120, 120, 0, 50)).empty()) << "a band of no width";
}

TEST(WhiteboardSelection, HitTestPriorities) {
    auto square = makeBoxObject(100, 100, 100, 100);                       // handles at its corners
    auto other = makeBoxObject(150, 150, 100, 100);                        // its body covers square's corner 3
    auto picture = makeBoxObject(400, 100, 200, 100, WBObjTypeCode::Image);
    wbPlaceRotatePoint(*picture);                                          // (500, 205)
    auto text = makeBoxObject(95, 295, 110, 40, WBObjTypeCode::Text);
    // The field lies 5 points inside the outer box. That strip is where a text can be grabbed and
    // moved, since a point on the field itself answers TextField.
    text->rect_textFieldObj = makeRect(100, 300, 100, 30);
    auto pen = makeBoxObject(700, 100, 50, 50, WBObjTypeCode::SmoothPen);
    // The second argument is each object's index in the page list. The records are in the same
    // order here, with overlapping objects on purpose.
    const WBSelection sel{makeWBSelectRecord(*square, 0), makeWBSelectRecord(*other, 1),
                          makeWBSelectRecord(*picture, 2), makeWBSelectRecord(*text, 3),
                          makeWBSelectRecord(*pen, 4)};
    struct Case {
        const char* what;
        Point p;
        int64_t status;
    } cases[] = {
        {"nothing", {50, 50}, SelectPosStatus_None},
        {"a body", {120, 120}, SelectPosStatus_Object},
        {"a handle inside another body", {200, 200}, SelectPosStatus_Apex},
        {"the rotate handle", {500, 210}, SelectPosStatus_Rotate},
        {"a picture corner", {400, 100}, SelectPosStatus_Apex},
        {"the margin of a text", {97, 310}, SelectPosStatus_Object},
        {"the field of a text", {150, 310}, SelectPosStatus_TextField},
        {"a pen's box", {725, 125}, SelectPosStatus_Object},
        {"a pen's corner has no handle", {700, 100}, SelectPosStatus_Object},
    };
    // A handle wins over a body: (200, 200) is the square's corner and also lies inside the other
    // shape, which spans 150 to 250. Pens have no handles, so even the exact corner of a pen's box
    // counts as its body.
    for (const Case& c : cases) EXPECT_EQ(wbPosStatus(sel, c.p), c.status) << c.what;
    // A shape turned inside out is still grabbed by its body.
    auto flipped = makeBoxObject(100, 100, 100, 100);
    const auto rec = makeWBSelectRecord(*flipped, 0);
    // A negative size runs back from its origin, so this rectangle still covers 100 to 200 both
    // ways. The hit test must put it in order before comparing, or (150, 150) would fall outside.
    rec->rectObjOuter = makeRect(200, 200, -100, -100);
    EXPECT_EQ(wbPosStatus({rec}, {150, 150}), SelectPosStatus_Object);
}

TEST(WhiteboardSelection, BandSelectThenMoveKeepsTheObjectsTogetherOnWholePoints) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    Mouse m{wb};
    auto& objs = wb.page()->arrayWBObjs;
    const Point c = centre(wb);
    auto pen = makeBoxObject(c.x - 100, c.y - 50, 40, 30, WBObjTypeCode::SmoothPen);
    pen->arrayPenObjs = {{int(c.x - 100), int(c.y - 50)}, {int(c.x - 80), int(c.y - 20)}, {int(c.x - 60), int(c.y - 40)}};
    auto tri = makeBoxObject(c.x, c.y - 50, 50, 50, WBObjTypeCode::TriangleLine);
    tri->pt_Apex3 = {c.x, c.y};
    objs = {pen, tri, textObject(wb, makeRect(c.x + 80, c.y - 40, 60, 20))};
    useTool("select");
    // The band has to hold every outer box completely. The text reaches furthest right, to c.x +
    // 80 + 60 + 5 = c.x + 145, which is inside the limit of c.x + 160.
    const Point from{c.x - 120, c.y - 70}, to{c.x + 160, c.y + 20};
    m.stroke({from, {c.x, c.y}, to});
    ASSERT_EQ(wb.selectedIndexes(), (std::vector<size_t>{0, 1, 2}));

    const Point grab{c.x + 10, c.y - 30};  // inside the triangle's box
    // Hovering settles what the press will do. With the status at Object, the drag moves the
    // selection instead of starting a new band.
    m.move(grab);
    ASSERT_EQ(wb.vc->nPosStatusSelectObjs, SelectPosStatus_Object);
    m.press(grab);
    m.drag({grab.x + 10, grab.y - 5});
    wb.vc->mouseDragged({grab.x + 30.6, grab.y - 15});  // between whole points
    // The release at 31 adds no movement of its own: the expected positions below stay at 30.6,
    // where the last drag left them.
    m.release({grab.x + 31, grab.y - 15});
    // The pen's points move by whole points while its box follows the pointer.
    EXPECT_EQ(pen->arrayPenObjs[0].x, int(c.x - 100) + 30);
    EXPECT_EQ(pen->arrayPenObjs[0].y, int(c.y - 50) - 15);
    EXPECT_EQ(pen->arrayPenObjs[1].x, int(c.x - 80) + 30);
    // The box moves by the full distance: -100 + 30.6 = -69.4 across and -50 - 15 = -65 up. The
    // ink points above moved 10 and then 20 of the 20.6, 30 in all, because they are whole
    // numbers.
    EXPECT_EQ(pen->pt_Outer1, (Point{c.x - 69.4, c.y - 65}));
    EXPECT_EQ(tri->pt_Apex1, (Point{c.x + 30.6, c.y - 65}));
    EXPECT_EQ(tri->pt_Apex3, (Point{c.x + 30.6, c.y - 15}));
    const auto text = objs[2];
    // Margin and field move together: the outer box started at 80 - 5 = 75 and ends at 105.6, the
    // field started at 80 and ends at 110.6, so the 5 points between them remain.
    EXPECT_EQ(text->pt_Outer1, (Point{c.x + 105.6, c.y - 60}));
    EXPECT_EQ(text->rect_textFieldObj.origin, (Point{c.x + 110.6, c.y - 55}));
    const Rect shown = fromTopLeft(QRectF(text->textFieldObj->geometry()), wb.ui()->View_PaintPageObjs->height());
    // Widget geometry holds whole pixels only, so the shown field may differ from the object's
    // rectangle by up to half a point.
    EXPECT_NEAR(shown.origin.x, c.x + 110.6, 0.5);
    EXPECT_NEAR(shown.origin.y, c.y - 55, 0.5);
}

TEST(WhiteboardSelection, PicturesKeepTheirMinimumAndTurnByTheirHandle) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    const QImage src = halvesPicture();
    const QString file = wb.home.path() + "/half.png";
    ASSERT_TRUE(src.save(file));
    ASSERT_TRUE(wb.vc->insertPicture(file));
    auto pic = wb.page()->arrayWBObjs.back();
    const Point a1 = pic->pt_Apex1, a3 = pic->pt_Apex3;
    const double w = a3.x - a1.x;
    // The picture has to start well above the 100-point minimum, so that the steps below can
    // shrink it and bring it back.
    ASSERT_GE(w, 200);
    auto shape = makeBoxObject(a1.x, a1.y, 50, 50);
    // Inserting the shape at the front moves the picture to index 1, which is why the records
    // below carry 1 for the picture and 0 for the shape.
    wb.page()->arrayWBObjs.insert(wb.page()->arrayWBObjs.begin(), shape);
    WBObjects& objs = wb.page()->arrayWBObjs;
    // The picture's record first, the shape (its corner 1 on the picture's) second.
    WBSelection sel{makeWBSelectRecord(*pic, 1), makeWBSelectRecord(*shape, 0)};
    pic->isObjSelected = shape->isObjSelected = true;

    // Bottom-left corner: 99 points left changes nothing, 100 applies; only the first record scales.
    ASSERT_EQ(wbPosStatus(sel, a1), SelectPosStatus_Apex);
    // A width of 99 is below the minimum of 100, so the call changes nothing and still returns
    // true. At exactly 100 the new corner is taken.
    EXPECT_TRUE(wbScaleSelected(objs, sel, {a3.x - 99, a1.y - 20}));
    EXPECT_EQ(pic->pt_Apex1, a1);
    wbScaleSelected(objs, sel, {a3.x - 100, a3.y - 100});
    EXPECT_EQ(pic->pt_Apex1, (Point{a3.x - 100, a3.y - 100}));
    EXPECT_EQ(pic->rect_imageViewObj, makeRect(a3.x - 100, a3.y - 100, 100, 100));
    EXPECT_EQ(shape->pt_Apex1, a1) << "the second record was not scaled";
    // The handle follows the new size: half of 100 left of the right edge, and 5 above the top
    // edge, which has not moved.
    EXPECT_EQ(pic->pt_ApexRotate, (Point{a3.x - 50, a3.y + 5}));

    // Back to full size, then turn: 30 points left of the handle is 30 degrees.
    wbScaleSelected(objs, sel, a1);
    ASSERT_EQ(pic->pt_Apex1, a1);
    // Up to here the selection was passed in directly. The mouse handlers read it from gv(), so
    // the picture's record is put there, alone, before the turn.
    gv().setArrayWBSelectObjs(makeList(WBSelection{makeWBSelectRecord(*pic, 1)}));
    const Point r = pic->pt_ApexRotate;
    useTool("select");
    wb.vc->mouseMoved({r.x, r.y + 5});
    ASSERT_EQ(wb.vc->nPosStatusSelectObjs, SelectPosStatus_Rotate);
    wb.vc->mouseDown({r.x, r.y + 5});
    wb.vc->mouseDragged({r.x, r.y + 80});
    EXPECT_EQ(pic->fDegrees, 0) << "a vertical drag does not turn it";
    // Only the sideways distance from the press counts: 30 points to the left make 30 degrees, and
    // the earlier 75 points upwards made none.
    wb.vc->mouseDragged({r.x - 30, r.y + 5});
    wb.vc->mouseUp({r.x - 30, r.y + 5});
    EXPECT_EQ(pic->fDegrees, 30);
    EXPECT_EQ(pic->pt_ApexRotate, r) << "the handle stays";
    auto* view = dynamic_cast<WBPictureView*>(pic->imageViewObj.data());
    ASSERT_TRUE(view);
    const QImage turned = view->image();
    // The turned image keeps the size of the source instead of growing to hold its corners. Parts
    // turned past the edge are cut off, and uncovered corners become transparent.
    ASSERT_EQ(turned.size(), src.size());
    // Counter-clockwise: the red left half rises over the centre's left, the
    // blue right half sinks; the top-left corner is left uncovered.
    const QColor upLeftOfCentre = turned.pixelColor(60, 30), downRightOfCentre = turned.pixelColor(140, 70);
    EXPECT_GT(upLeftOfCentre.red(), 200);
    EXPECT_GT(downRightOfCentre.blue(), 200);
    EXPECT_EQ(turned.pixelColor(2, 2).alpha(), 0);
    EXPECT_GT(turned.pixelColor(100, 8).blue(), 200) << "above the centre the right half has turned in";
    EXPECT_GT(turned.pixelColor(100, 92).red(), 200) << "below it the left half";
}

TEST(WhiteboardPageObjects, TheLayerDrawsAndMeasuresEachKindOfObject) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& objs = wb.page()->arrayWBObjs;
    MyWBPaintPageObjsView* layer = wb.ui()->View_PaintPageObjs;
    auto line = [](Point a, Point b, int64_t type = WBObjTypeCode::Line) {
        auto o = std::make_shared<MyWBObj>();
        o->nObjType = type;
        o->nObjThickness = 2;
        o->objColor = Qt::black;
        o->pt_Apex1 = a;
        o->pt_Apex2 = b;
        return o;
    };
    auto horizontal = line({100, 100}, {200, 100}), vertical = line({300, 100}, {300, 200});
    // The box given here is only a filler; the layer measures the pen from its points when it
    // draws.
    auto pen = makeBoxObject(0, 0, 1, 1, WBObjTypeCode::SmoothPen);
    pen->arrayPenObjs = {{400, 100}, {420, 160}, {440, 100}, {460, 160}};
    auto thick = makeBoxObject(100, 300, 100, 60, WBObjTypeCode::SquareLine);
    thick->nObjThickness = 30;
    auto ink = makeBoxObject(500, 300, 50, 50, WBObjTypeCode::DisappearInk);
    auto picture = makeBoxObject(600, 300, 50, 50, WBObjTypeCode::Image);
    auto a50 = line({100, 500}, {150, 500}, WBObjTypeCode::SingleArrow);
    auto a300 = line({100, 550}, {400, 550}, WBObjTypeCode::SingleArrow);
    auto a4 = line({100, 600}, {104, 600}, WBObjTypeCode::DoubleArrow);
    objs = {horizontal, vertical, pen, thick, ink, picture, a50, a300, a4};
    // Drawing is what fills in the paths, eraser areas and bounding boxes, so the layer must be
    // grabbed before any of them is read.
    grabOf(layer);

    struct Hit {
        const char* what;
        std::shared_ptr<MyWBObj> obj;
        Point p;
        bool in;
    } hits[] = {
        {"half a point below a line", horizontal, {150, 99.5}, true},
        {"half a point above a line", horizontal, {150, 100.5}, false},
        {"two points below a line", horizontal, {150, 98}, false},
        {"beside a vertical line", vertical, {299.5, 150}, false},
        {"on a vertical line", vertical, {300, 150}, false},
        {"a pen where no ink is", pen, {445, 110}, true},
        {"outside a pen's box", pen, {470, 110}, false},
    };
    // A pen is erased by its whole box: (445, 110) has no ink near it but lies within 400 to 460.
    // The horizontal line answers in a narrow strip below it, and the vertical one, having no
    // width, nowhere.
    for (const Hit& h : hits)
        EXPECT_EQ(pathContainsPoint(h.obj->mutablePathRef_mouseMoveDetect4Eraser, h.p), h.in) << h.what;
    EXPECT_EQ(thick->rectBoundingBox, makeRect(100, 300, 100, 60)) << "the centre line, not the outer edge";
    // The height of a level arrow's box is that of its head: 10 for a length of 50 and 20 for 300,
    // so it does not grow in proportion. The arrow of length 4 has none.
    EXPECT_NEAR(a50->rectBoundingBox.size.height, 10, 1e-6);
    EXPECT_NEAR(a300->rectBoundingBox.size.height, 20, 1e-6);
    EXPECT_NEAR(a4->rectBoundingBox.size.height, 0, 1e-6);
    // The layer passes over both kinds and leaves their paths empty. A picture is shown by a view
    // of its own in View_DispDragImage, so drawing it here would show it twice.
    for (const auto& skipped : {ink, picture}) {
        EXPECT_TRUE(skipped->mutablePathRef_Draw.isEmpty());
        EXPECT_TRUE(skipped->mutablePathRef_mouseMoveDetect4Eraser.isEmpty());
    }

    // A selected filled square: fill, black and white frame, four white handles.
    auto square = makeBoxObject(100, 100, 100, 100, WBObjTypeCode::Square);
    square->objColor = QColor(0, 0, 255);
    square->isObjSelected = true;
    objs = {square};
    const QImage img = grabOf(layer);
    EXPECT_EQ(at(img, 150, 150), qRgb(0, 0, 255));
    EXPECT_EQ(at(img, 100, 100), qRgb(255, 255, 255)) << "a handle square";
    EXPECT_EQ(at(img, 203, 203), qRgb(255, 255, 255)) << "handle squares reach 3 points out";
    EXPECT_EQ(at(img, 196, 196), qRgb(0, 0, 255)) << "but not 4 points in";
    bool black = false, white = false;
    // Rows 120 to 179 keep clear of the handle squares at the corners, so any white found comes
    // from the frame itself.
    for (int y = 120; y < 180; ++y) {
        const QRgb px = at(img, 100, y);
        black = black || px == qRgb(0, 0, 0);
        white = white || px == qRgb(255, 255, 255);
    }
    EXPECT_TRUE(black && white) << "runs of black and white along the left edge";

    // No page, or an index past the end: nothing at all.
    gv().setIndexOfSelectedWBPage(5);
    EXPECT_FALSE(anyInk(grabOf(layer)));
    gv().setIndexOfSelectedWBPage(0);
}

TEST(WhiteboardPageObjects, TheThumbnailIsTheFourLayersAsShown) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    Mouse m{wb};
    const Point c = centre(wb);
    // At 120 x 90 the picture has the shape of the 640 x 480 box and is enlarged to fill it. Being
    // centred, it shows its green at the middle of the page.
    QImage src(120, 90, QImage::Format_RGB32);
    src.fill(QColor(0, 160, 0));
    const QString file = wb.home.path() + "/green.png";
    ASSERT_TRUE(src.save(file));
    useTool("pen", WBPenToolCode_SmoothPen);
    // The colour is set before each stroke because a new object takes the drawing colour current
    // at that time.
    wb.vc->setDrawingColor(QColor(255, 0, 0));
    m.stroke({{c.x - 200, c.y + 100}, {c.x - 180, c.y + 140}, {c.x - 160, c.y + 100}, {c.x - 140, c.y + 140},
              {c.x - 120, c.y + 100}});
    useTool("shape", WBShapeToolCode_Rect);
    wb.vc->setDrawingColor(QColor(0, 0, 255));
    m.stroke({{c.x + 100, c.y + 100}, {c.x + 150, c.y + 150}, {c.x + 200, c.y + 160}});
    useTool("text");
    m.move({c.x - 200, c.y - 100});
    m.press({c.x - 200, c.y - 100});
    m.release({c.x - 200, c.y - 100});
    auto* field = qobject_cast<QLineEdit*>(wb.page()->arrayWBObjs.back()->textFieldObj.data());
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "Hi");
    field->clearFocus();  // no blinking cursor between the two pictures
    pumpFor(20);
    // Inserted last, yet shown beneath the ink and the shape: the order of the layers decides, not
    // the order of the objects.
    ASSERT_TRUE(wb.vc->insertPicture(file));
    ASSERT_EQ(wb.page()->arrayWBObjs.size(), 4u);
    // Renews the stored page picture, so that it holds the final state of all four objects before
    // it is compared.
    wb.vc->generate_CurrentWBTempPage();
    // Both images have to be in the same format, because QImage's comparison looks at the format
    // as well as the pixels.
    const QImage thumb = wb.page()->nsImage_Thumb.convertToFormat(QImage::Format_ARGB32);

    // What the four layers show, composed bottom to top.
    QWidget* canvas = wb.ui()->View_PaintBGColor;
    QImage composed(canvas->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before the layers are painted over one
    // another.
    composed.fill(Qt::transparent);
    {
        QPainter p(&composed);
        // The order matters: background, pictures, page objects, fading ink. Swapping two would
        // hide ink behind a picture. The casts give the list one element type.
        for (QWidget* l : {static_cast<QWidget*>(wb.ui()->View_PaintBGColor),
                           static_cast<QWidget*>(wb.ui()->View_DispDragImage),
                           static_cast<QWidget*>(wb.ui()->View_PaintPageObjs),
                           static_cast<QWidget*>(wb.ui()->View_DisappearInk)})
            p.drawImage(0, 0, l->grab().toImage());
    }
    ASSERT_EQ(thumb.size(), composed.size());
    EXPECT_EQ(thumb, composed);
    // Each object is in it: the pen's red, the square's blue, the picture's green, blue letters.
    const Rect canvasFrame = wb.vc->frameInView(canvas);
    // Moves a controller point into the canvas by subtracting the canvas's origin; at then turns y
    // over for the image row.
    auto px = [&](Point p) { return QColor(at(thumb, int(p.x - canvasFrame.origin.x), int(p.y - canvasFrame.origin.y))); };
    EXPECT_EQ(px({c.x + 150, c.y + 130}), QColor(0, 0, 255));
    EXPECT_EQ(px({c.x, c.y}), QColor(0, 160, 0));
    bool red = false, letters = false;
    // The row c.y + 120 crosses the middle of the zigzag, which runs between 100 and 140. One
    // pixel of pure red is enough, since the edges of a stroke may be blended.
    for (int x = -200; x < -120; ++x) red = red || px({c.x + x, c.y + 120}) == QColor(255, 0, 0);
    const Rect f = wb.page()->arrayWBObjs[2]->rect_textFieldObj;
    // Index 2 is the text, after the pen and the shape. Its letters may have blended edges, so a
    // blue above 120 is accepted instead of an exact colour; the picture's green has a blue of 0.
    for (double x = f.origin.x; x < f.maxX(); ++x)
        for (double y = f.origin.y; y < f.maxY(); ++y) letters = letters || px({x, y}).blue() > 120;
    EXPECT_TRUE(red);
    EXPECT_TRUE(letters);
}
