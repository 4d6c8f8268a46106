// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <vector>

#include "app/GlobalVar.h"
#include "app/WindowControllers.h"
#include "platform/NotificationCenter.h"
#include "support/TestUtil.h"

namespace {
struct Recorder {
    std::vector<std::string> names;
    void listen(const std::vector<std::string>& list) {
        for (auto& n : list)
            NotificationCenter::defaultCenter().addObserver(this, n, [this](const Notification& x) { names.push_back(x.name); });
    }
    ~Recorder() { NotificationCenter::defaultCenter().removeObserver(this); }
};
}  // namespace

TEST(ModeWindow, OpensAtTheLastResizedSizeOrAt1024By768) {
    struct Case {
        double w, h;
        QSize expected;
    } cases[] = {{0, 0, {1024, 768}}, {1300, 900, {1300, 900}}, {1300, 0, {1024, 768}}, {0, 900, {1024, 768}}};
    for (auto& c : cases) {
        gv().setFWindowWidth(c.w);
        gv().setFWindowHeight(c.h);
        SplitScreenWindowController w(new QLabel("pane"));
        EXPECT_EQ(w.size(), c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(w.windowTitle(), "Overhead");
    }
    gv().setFWindowWidth(0);
    gv().setFWindowHeight(0);
}

TEST(ModeWindow, WhiteboardEventsPostTheirOwnNames) {
    Recorder rec;
    rec.listen({"MyWB_WindowWillMiniaturize", "MyWhiteboardWindow_WindowWillEnterFullScreenNotification",
                "MyWhiteboardWindow_WindowWillExitFullScreenNotification",
                "MyWhiteboardWindow_WindowDidChangeScreenNotification",
                "MyWhiteboardWindow_WindowDidEndLiveResizeNotification", "MyVM_WindowWillMiniaturize",
                "MySS_WindowWillMiniaturize"});
    LogCapture log;
    WhiteBoardWindowController w(new QLabel("page"));
    w.show();
    w.windowWillMiniaturize();
    EXPECT_EQ(rec.names, std::vector<std::string>{"MyWB_WindowWillMiniaturize"});
    EXPECT_TRUE(log.contains("WB_WindowController_windowWillMiniaturize"));
    rec.names.clear();
    // The end of the resize that full screen makes may come between them, or not.
    auto fullScreenNames = [&] {
        std::vector<std::string> kept;
        for (const auto& n : rec.names)
            if (n != "MyWhiteboardWindow_WindowDidEndLiveResizeNotification") kept.push_back(n);
        return kept;
    };
    w.showFullScreen();
    EXPECT_TRUE(pumpUntil([&] { return fullScreenNames().size() >= 1; }));
    w.showNormal();
    EXPECT_TRUE(pumpUntil([&] { return fullScreenNames().size() >= 2; }));
    EXPECT_EQ(fullScreenNames(), (std::vector<std::string>{"MyWhiteboardWindow_WindowWillEnterFullScreenNotification",
                                                           "MyWhiteboardWindow_WindowWillExitFullScreenNotification"}));
}

TEST(ModeWindow, EndOfALiveResizeIsPostedOnceAfterTheResizesSettle) {
    Recorder rec;
    rec.listen({"MyMainViewWindowDidEndLiveResizeNotification"});
    MainWindowController w(new QLabel("live"));
    w.show();
    // Whatever resize came with the show has posted its end before the test's own.
    ASSERT_TRUE(pumpUntil([&] { return w.isVisible() && !w.liveResizeSettling(); }));
    rec.names.clear();
    for (int i = 0; i < 5; ++i) w.resize(1100 + i * 10, 800);
    ASSERT_TRUE(pumpUntil([&] { return !rec.names.empty(); }));
    // Once: no second end follows the first.
    pumpFor(ModeWindowController::kLiveResizeSettleMs + 100);
    EXPECT_EQ(rec.names, std::vector<std::string>{"MyMainViewWindowDidEndLiveResizeNotification"});
}

// Each runs in a fresh process, whose first mode window paint it sees.
class ModeWindowFreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// What waits for the first mode window's paint runs once the window is on the
// screen, once; what asks after that runs at once.
TEST_F(ModeWindowFreshProcess, WorkThatWaitsForTheFirstPaintRunsOnceTheWindowIsOnTheScreen) {
    EXPECT_EXIT(
        {
            int ran = 0;
            bool onScreen = false;
            MainWindowController window(new QLabel("picture"));
            afterFirstModeWindowPainted([&] {
                ++ran;
                onScreen = window.windowHandle() && window.windowHandle()->isExposed();
            });
            pumpFor(50);
            if (ran) std::exit(1);  // made but not shown
            window.show();
            if (!pumpUntil([&] { return ran > 0; }) || !onScreen) std::exit(2);
            afterFirstModeWindowPainted([&] { ran += 10; });
            if (ran != 11) std::exit(3);
            SplitScreenWindowController second(new QLabel("panes"));
            second.show();
            pumpFor(50);
            std::exit(ran == 11 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// The display's own expose of a new window asks for it again: the work that
// waits for the first paint waits behind that repaint, so the window is
// finished before the work takes the main thread.
TEST_F(ModeWindowFreshProcess, WorkThatWaitsForTheFirstPaintWaitsBehindTheRepaintAskedForBeforeIt) {
    EXPECT_EXIT(
        {
            struct Counted : QLabel {
                using QLabel::QLabel;
                int paints = 0;
                void paintEvent(QPaintEvent* e) override {
                    ++paints;
                    QLabel::paintEvent(e);
                }
            };
            auto* content = new Counted("picture");
            MainWindowController window(content);
            int paintsSeen = -1;
            afterFirstModeWindowPainted([&] { paintsSeen = content->paints; });
            // A repaint asked for once the first expose is painted, as the display's second expose does.
            struct AskAgain : QObject {
                QWidget* what;
                explicit AskAgain(QWidget* w) : what(w) {}
                bool eventFilter(QObject* o, QEvent* e) override {
                    if (e->type() == QEvent::Expose) {
                        o->removeEventFilter(this);
                        QTimer::singleShot(0, what, [w = what] { w->update(); });
                    }
                    return false;
                }
            } askAgain(content);
            window.show();
            window.windowHandle()->installEventFilter(&askAgain);
            if (!pumpUntil([&] { return paintsSeen >= 0; })) std::exit(1);
            std::exit(paintsSeen >= 2 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}
