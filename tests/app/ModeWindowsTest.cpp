// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>

#include "app/AppDelegate.h"

#include "app/BarButton.h"
#include "app/ImageProvider.h"
#include "app/WindowControllers.h"
#include "liveview/LiveViewTestWindow.h"
#include "platform/Localized.h"
#include "splitscreen/SplitScreenTestWindow.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

bool hasInk(const QPixmap& pm) {
    const QImage a = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(a.pixel(x, y)) > 0) return true;
    return false;
}

// Every bar button of a window shows an inked image, and would show one of our
// own drawings on a desktop whose icon theme lacks its name; the buttons whose
// names start with one of `titled` show a title instead, and those starting
// with one of `swatches` are colour choices that show their colour.
void expectEveryBarButtonShowsAnImage(QWidget* root, const QStringList& titled, int atLeast,
                                      const QStringList& swatches = {}) {
    ASSERT_TRUE(root);
    int checked = 0;
    for (BarButton* b : root->findChildren<BarButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        if (std::any_of(titled.begin(), titled.end(), [&](const QString& t) { return b->objectName().startsWith(t); })) {
            EXPECT_FALSE(b->title().isEmpty());
            continue;
        }
        if (std::any_of(swatches.begin(), swatches.end(), [&](const QString& t) { return b->objectName().startsWith(t); }))
            continue;
        const QString name = b->property("imageName").toString();
        ASSERT_TRUE(hasNamedImage(name) || hasNamedImage(name + "_Normal")) << "image name \"" << name.toStdString() << "\"";
        EXPECT_TRUE(hasInk(b->defaultImage()));
        const QString own = hasNamedImage(name) ? name : name + "_Normal";
        EXPECT_TRUE(hasInk(ownDrawingOf(own))) << own.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, atLeast);
}

}  // namespace

TEST(ModeButtonImages, EveryBarButtonOfEveryModeShowsAnImage) {
    struct Mode {
        const char* name;
        std::function<void()> check;
    };
    const Mode modes[] = {
        {"live view",
         [] {
             LiveViewTestWindow w;
             expectEveryBarButtonShowsAnImage(w.vc, {"Button_LSide_GridLines_"}, 50);
             // The connection picture follows the connection type.
             gv().setNConnectionType(ConnectionType_USB);
             w.vc->display_LSide_DeviceConnect();
             EXPECT_EQ(w.outlet<QLabel>("ImageView_DeviceConnect")->property("imageName").toString(), "Link_USB");
             EXPECT_FALSE(w.outlet<QLabel>("ImageView_DeviceConnect")->pixmap().isNull());
         }},
        {"split screen",
         [] {
             SplitWindow w;
             expectEveryBarButtonShowsAnImage(w.vc, {"Button_LBE_GridLines_"}, 40);
         }},
        {"whiteboard",
         [] {
             WhiteboardTestWindow w;
             expectEveryBarButtonShowsAnImage(w.vc, {}, 30, {"Button_BSideExpand_"});
         }},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        m.check();
    }
}

// A mode window opens at the size the user gave the last one: the size, not
// the size grown by the desktop's decoration at every switch of mode.
TEST(ModeWindows, EachOpensAtTheSizeTheUserGaveTheLast) {
    gv().setFWindowWidth(0);
    gv().setFWindowHeight(0);
    {
        LiveViewTestWindow live;
        ASSERT_TRUE(live.vc);
        live.window->show();
        live.window->resize(1100, 820);
        live.vc->mainViewWindowDidEndLiveResize();
    }
    {
        SplitWindow split;
        ASSERT_TRUE(split.vc);
        EXPECT_EQ(split.window->size(), QSize(1100, 820));
        split.window->show();
        split.window->resize(1000, 700);
        split.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    }
    {
        WhiteboardTestWindow board;
        ASSERT_TRUE(board.vc);
        EXPECT_EQ(board.window->size(), QSize(1000, 700));
        board.window->show();
        board.vc->myWhiteboardWindow_WindowDidEndLiveResize();
    }
    LiveViewTestWindow again;
    ASSERT_TRUE(again.vc);
    EXPECT_EQ(again.window->size(), QSize(1000, 700));
    gv().setFWindowWidth(0);
    gv().setFWindowHeight(0);
}

// A screen reader names every button that shows only a picture by its
// tooltip's text, also once tooltips are switched off.
TEST(ModeWindows, EveryPictureButtonIsNamedByItsTooltip) {
    auto check = [](QWidget* root, int atLeast, const std::function<void()>& tooltipsOff) {
        ASSERT_TRUE(root);
        std::map<BarButton*, QString> named;
        for (BarButton* b : root->findChildren<BarButton*>())
            if (b->title().isEmpty() && !b->toolTip().isEmpty()) {
                EXPECT_EQ(b->accessibleName(), b->toolTip()) << b->objectName().toStdString();
                named[b] = b->toolTip();
            }
        EXPECT_GE(int(named.size()), atLeast);
        tooltipsOff();
        for (const auto& [b, name] : named) {
            EXPECT_TRUE(b->toolTip().isEmpty()) << b->objectName().toStdString();
            EXPECT_EQ(b->accessibleName(), name) << b->objectName().toStdString();
        }
    };
    gv().setStrSettings_General_ShowTooltip_Current("1");
    {
        LiveViewTestWindow w;
        w.vc->setupTooltips_Enable();
        check(w.vc, 20, [&] { w.vc->setupTooltips_Disable(); });
    }
    {
        SplitWindow w;
        w.vc->setup_SS_Tooltips_Enable();
        check(w.vc, 20, [&] { w.vc->setup_SS_Tooltips_Disable(); });
    }
    {
        WhiteboardTestWindow w;
        w.vc->setup_WM_Tooltips_Enable();
        check(w.vc, 20, [&] { w.vc->setup_WM_Tooltips_Disable(); });
    }
}

// The menus of a mode window open from the keyboard: F10 opens the first,
// Alt and a title's first letter that menu; View holds Full Screen (which
// turns the window to full screen and back) and the three modes, Help an
// About entry.
TEST(ModeWindows, TheMenusOpenFromTheKeyboardAndViewAndHelpHoldTheirEntries) {
    AppDelegate delegate;
    WhiteboardTestWindow w;
    auto* window = qobject_cast<QMainWindow*>(w.window.data());
    ASSERT_TRUE(window);
    QMenuBar* bar = window->menuBar();
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&Overhead", "&View", "&Window", "&Help"}));
    auto entries = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    };
    ASSERT_TRUE(delegate.menuItem_View && delegate.menuItem_Help);
    EXPECT_EQ(entries(delegate.menuItem_View), QStringList({"Full Screen", "Live View", "Split Screen", "Whiteboard"}));
    EXPECT_EQ(entries(delegate.menuItem_Help), QStringList({"About Overhead"}));
    EXPECT_FALSE(delegate.menuItem_FullScreen->shortcut().isEmpty());

    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_F10);
    ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() != nullptr; })) << "F10 opens a menu";
    EXPECT_EQ(QApplication::activePopupWidget(), delegate.menuItem_App.data());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(pumpUntil([] { return QApplication::activePopupWidget() != nullptr; })) << "Alt+V opens View";
    EXPECT_EQ(QApplication::activePopupWidget(), delegate.menuItem_View.data());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);  // its one entry
    ASSERT_TRUE(pumpUntil([&] { return window->isFullScreen(); })) << "Full Screen from the keyboard";
    delegate.menuItem_FullScreen->trigger();
    ASSERT_TRUE(pumpUntil([&] { return !window->isFullScreen(); }));

    // A mode entry is the top bar's button as a click makes it (the window's own mode here).
    auto* own = window->findChild<BarButton*>("Button_WhiteboardMode");
    ASSERT_TRUE(own);
    int actions = 0;
    QObject::connect(own, &BarButton::action, [&](BarButton*) { ++actions; });
    for (QAction* a : delegate.menuItem_View->actions())
        if (a->text() == "Whiteboard") a->trigger();
    ASSERT_TRUE(pumpUntil([&] { return actions == 1; })) << "the entry clicks the button";
    EXPECT_EQ(own->buttonState(), 3u) << "the mode stays chosen";
}

// What a screen reader says for every button of the three modes: a name, with
// tooltips shown or not, hidden buttons too.
TEST(ModeWindows, EveryButtonOfTheThreeModesHasAnAccessibleName) {
    auto check = [](QWidget* root, int atLeast, const std::function<void()>& tooltipsOff) {
        ASSERT_TRUE(root);
        tooltipsOff();
        int checked = 0;
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            ASSERT_TRUE(a);
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
                << b->metaObject()->className() << " " << b->objectName().toStdString() << " in "
                << (b->parentWidget() ? b->parentWidget()->objectName().toStdString() : "");
            ++checked;
        }
        EXPECT_GE(checked, atLeast);
    };
    gv().setStrSettings_General_ShowTooltip_Current("1");
    {
        LiveViewTestWindow w;
        check(w.vc, 60, [&] { w.vc->setupTooltips_Disable(); });
    }
    {
        SplitWindow w;
        check(w.vc, 55, [&] { w.vc->setup_SS_Tooltips_Disable(); });
    }
    {
        WhiteboardTestWindow w;
        check(w.vc, 45, [&] { w.vc->setup_WM_Tooltips_Disable(); });
    }
}

namespace {
// Where `object` sits in the accessibility tree a screen reader walks from the application down.
bool inAccessibilityTree(QAccessibleInterface* node, QObject* object, int depth = 0) {
    if (!node || depth > 64) return false;
    if (node->object() == object) return true;
    for (int i = 0; i < node->childCount(); ++i)
        if (inAccessibilityTree(node->child(i), object, depth + 1)) return true;
    return false;
}
}  // namespace

// The camera menu opened from the keyboard: Esc closes it and leaves the
// keyboard on its button, framed, where Return opens it again; while open the
// pop-up is in the accessibility tree, named as its button.
TEST(ModeWindows, TheCameraMenuOpensFromTheKeyboardAgainAfterEscAndAScreenReaderSeesIt) {
    LiveViewTestWindow w;
    ASSERT_TRUE(w.vc);
    w.vc->setupTooltips_Enable();
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    auto* button = w.vc->findChild<BarButton*>("Button_Menu_LiveView");
    ASSERT_TRUE(button && button->isEnabled());
    const QImage unfocused = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return button->hasFocus(); }));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::keyClick(button, round == 0 ? Qt::Key_Return : Qt::Key_Space);
        QWidget* menu = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (menu = shownCameraMenu()) != nullptr; }));
        EXPECT_TRUE(menu->windowFlags() & Qt::Popup);
        EXPECT_TRUE(inAccessibilityTree(QAccessible::queryAccessibleInterface(qApp), menu));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), Localized("Tooltip_Menu_LiveView"));
        EXPECT_EQ(a->parent(), QAccessible::queryAccessibleInterface(qApp));
        // Keys go to the open pop-up.
        QWidget* keys = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : menu;
        if (keys->focusWidget()) keys = keys->focusWidget();
        QTest::keyClick(keys, Qt::Key_Escape);
        ASSERT_TRUE(pumpUntil([&] { return shownCameraMenu() == nullptr; }));
        EXPECT_FALSE(inAccessibilityTree(QAccessible::queryAccessibleInterface(qApp), menu));
        // A desktop gives the focus back to the window below with the pop-up's reason (QApplication's
        // closePopup); the offscreen platform activates no window when a pop-up closes, so the test
        // activates it and hands the focus back as the desktop does.
        if (!QApplication::focusWidget()) {
            w.window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
            QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
            QCoreApplication::sendEvent(button, &back);
        }
        ASSERT_TRUE(pumpUntil([&] { return button->hasFocus() && button->buttonState() == 0; }));
        // The keyboard's frame is back on the button.
        EXPECT_NE(button->grab().toImage().pixelColor(2, button->height() / 2),
                  unfocused.pixelColor(2, button->height() / 2));
    }
}

// The first window of a run makes the images of the buttons not on the screen
// after its first paint; such a button shown or measured before that shows
// its image at once, and the rest have theirs once the window is painted.
TEST(ModeButtonImages, AHiddenButtonShownRightAfterTheStartShowsItsImage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempHome home;
            FakeCaptureBackend::setFakesOnly(true);
            prepareLiveViewFolders(home);
            setupSettingsPlist();
            registerApplicationStoryboard();
            QWidget* window = Storyboard::performSegue("Main_Segue", nullptr);
            auto* vc = window ? window->findChild<MainViewController*>() : nullptr;
            if (!vc) std::exit(1);
            // Still in the start: no turn of the event loop yet.
            auto* line = vc->findChild<BarButton*>("Button_LSide_Shape_Line");
            auto* stop = vc->findChild<BarButton*>("Button_StopRecord");
            if (!line || !stop || line->isVisible() || stop->isVisible()) std::exit(2);
            if (line->property("imageName").toString() != "Shape_Line") std::exit(3);
            // Shown at once: painted with its image.
            line->window()->show();
            for (QWidget* w = line; w && w != vc; w = w->parentWidget()) w->show();
            const QImage shown = line->grab().toImage();
            const QImage own = ownDrawingOf("Shape_Line").toImage();
            if (!hasInk(QPixmap::fromImage(shown)) || own.isNull()) std::exit(4);
            // Measured before it is shown: the room of its image.
            if (!hasInk(stop->defaultImage())) std::exit(5);
            // The rest once the window is painted, without being asked.
            auto* capture = vc->findChild<BarButton*>("Button_StopMotion_Capture");
            if (!capture) std::exit(6);
            const int before = capture->redrawCount();
            bool painted = false;
            afterFirstModeWindowPainted([&] { painted = true; });
            if (!pumpUntil([&] { return painted; }) || capture->redrawCount() == before) std::exit(7);
            std::exit(hasInk(capture->defaultImage()) ? 0 : 8);
        },
        ::testing::ExitedWithCode(0), "");
}
