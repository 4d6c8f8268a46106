#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/GlobalVar.h"

// Each death-style test runs in a fresh process, so it sees GlobalVar's very first creation.
class GlobalVarFreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GlobalVarFreshProcess, ConcurrentFirstCallsShareOneInstanceWithConnectionTypeMinusOne) {
    EXPECT_EXIT(
        {
            std::atomic<bool> go{false};
            std::vector<GlobalVar*> seen(8);
            std::vector<int> types(8);
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    while (!go) {
                    }
                    seen[i] = &GlobalVar::sharedInstance();
                    types[i] = seen[i]->nConnectionType();
                });
            go = true;
            for (auto& t : threads) t.join();
            bool ok = true;
            for (int i = 0; i < 8; ++i) ok = ok && seen[i] == seen[0] && types[i] == -1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GlobalVarFreshProcess, EverythingElseStartsAtZeroNilOrAbsent) {
    EXPECT_EXIT(
        {
            auto& g = GlobalVar::sharedInstance();
            bool ok = g.nMainMode() == 0 && !g.isFindDevicesFinish() && g.fZoomValue_LiveView() == 0.0f &&
                      g.stringOfPath_Output().isNull() && !g.arrayWBPageObjs() && !g.arrayVideo_LiveView() &&
                      !g.mySelectedVideo_LiveView() && !g.plistSettingsData() && g.indexOfSelectedWBPage() == 0 &&
                      g.rectSSClipView3() == Rect{} && g.arraySettings_Snapshot_Quality_Contents().isEmpty();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GlobalVar, ListsArePublishedWhole) {
    // A reader holding a list keeps it after a writer replaces it.
    auto& g = GlobalVar::sharedInstance();
    g.setArrayVideo_LiveView(makeList<MyVideo2>({nullptr, nullptr}));
    auto held = g.arrayVideo_LiveView();
    g.setArrayVideo_LiveView(makeList<MyVideo2>({}));
    EXPECT_EQ(listCount(held), 2u);
    EXPECT_EQ(listCount(g.arrayVideo_LiveView()), 0u);
    EXPECT_EQ(listAt(held, 5), nullptr);
    EXPECT_EQ(listAt(held, -1), nullptr);
    g.setArrayVideo_LiveView(nullptr);
}

TEST(GlobalVar, StringPropertiesSurviveConcurrentReadersAndWriters) {
    auto& g = GlobalVar::sharedInstance();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            g.setStrCurrentConnectedAP(i % 2 ? QString("CameraNetwork-A") : QString("Other-B"));
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            QString s = g.strCurrentConnectedAP();
            if (!s.isNull() && s != "CameraNetwork-A" && s != "Other-B") ++bad;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
