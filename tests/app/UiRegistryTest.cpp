// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QWidget>
#include <thread>

#include "app/UiRegistry.h"

TEST(UiRegistry, HoldsControllersUntilTheyAreDestroyed) {
    auto* w = new QWidget;
    uiRegistry().setMyViewController_SplitScreen(w);
    EXPECT_EQ(uiRegistry().myViewController_SplitScreen(), w);
    // Nothing tells the registry of this deletion, yet the getter must then give null and not the
    // stale address.
    delete w;
    EXPECT_TRUE(uiRegistry().myViewController_SplitScreen().isNull());
}

TEST(UiRegistryDeathTest, UseOffTheMainThreadStopsTheProcess) {
    // The child re-executes the test program, so the thread below starts in a fresh process, not
    // in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread t([] { uiRegistry().myViewController_Main(); });
            t.join();
        },
        "off the main thread");
}
