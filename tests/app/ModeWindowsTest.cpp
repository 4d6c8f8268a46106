#include <gtest/gtest.h>

#include <QLabel>

#include "app/BarButton.h"
#include "app/ImageProvider.h"
#include "liveview/LiveViewTestWindow.h"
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
