// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "app/GlobalVar.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"

// Each death-style test runs in a fresh process, so it sees GlobalVar's very first creation.
class GlobalVarFreshProcess : public ::testing::Test {
protected:
    // In this style gtest starts the test program anew for the child instead of just forking, so
    // nothing that earlier tests created, GlobalVar included, is carried over.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The child's exit code is the verdict: a failed expectation in the child would not be counted by
// the parent, so the checks are gathered into one flag that becomes exit code 0 or 1.
TEST_F(GlobalVarFreshProcess, ConcurrentFirstCallsShareOneInstanceWithConnectionTypeMinusOne) {
    EXPECT_EXIT(
        {
            std::atomic<bool> go{false};
            std::vector<GlobalVar*> seen(8);
            std::vector<int> types(8);
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    // Holds the threads until all eight have been started, so that their first
                    // calls fall as close together as possible.
                    while (!go) {
                    }
                    // Each thread writes its own element of vectors sized beforehand, so the
                    // threads need no lock, and join makes the results visible to the checks.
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

// Reads the getters with nothing set before them, so it sees the values the instance is created
// with. The string is expected to be null, which is stricter than empty.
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
    // Two null entries will do, since the test looks at the lists' lengths and not at cameras.
    g.setArrayVideo_LiveView(makeList<MyVideo2>({nullptr, nullptr}));
    auto held = g.arrayVideo_LiveView();
    g.setArrayVideo_LiveView(makeList<MyVideo2>({}));
    EXPECT_EQ(listCount(held), 2u);
    EXPECT_EQ(listCount(g.arrayVideo_LiveView()), 0u);
    // A position past the end or before the start gives null instead of reading outside the list,
    // so a stale or unset index can be looked up.
    EXPECT_EQ(listAt(held, 5), nullptr);
    EXPECT_EQ(listAt(held, -1), nullptr);
    // Back to no list at all, which is the state of a new instance and differs from the empty list
    // set above.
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
            // A null string is accepted because the reader may run before the first write. After
            // that just the two whole names may appear; a mixture of them would count as bad.
            if (!s.isNull() && s != "CameraNetwork-A" && s != "Other-B") ++bad;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---- pane-indexed access

TEST(GlobalVarPanes, PaneVarsReadAndWriteTheNumberedProperties) {
    auto& g = GlobalVar::sharedInstance();
    // A numbered write shows through paneVars(n) and a paneVars(n) write through
    // the numbered getter, for every pane and every kind of storage.
    struct Case {
        // Values travel as int64_t whatever the property's own type, so one loop serves them all.
        // For the string property 101 is written as "101" and parsed on the way back; for the size
        // it becomes a width of 101.
        std::function<void(int, int64_t)> setNumbered;
        std::function<int64_t(int)> getNumbered;
        std::function<void(GlobalVar::PaneVars, int64_t)> setPane;
        std::function<int64_t(GlobalVar::PaneVars)> getPane;
    };
    using PV = GlobalVar::PaneVars;
    const Case cases[] = {
        {[&](int n, int64_t v) { n == 1 ? g.setLSSZoom1(v) : n == 2 ? g.setLSSZoom2(v) : n == 3 ? g.setLSSZoom3(v) : g.setLSSZoom4(v); },
         [&](int n) { return n == 1 ? g.lSSZoom1() : n == 2 ? g.lSSZoom2() : n == 3 ? g.lSSZoom3() : g.lSSZoom4(); },
         [](PV p, int64_t v) { p.setLSSZoom(v); }, [](PV p) { return p.lSSZoom(); }},
        {[&](int n, int64_t v) {
             n == 1 ? g.setNSSRotate1_bak(v) : n == 2 ? g.setNSSRotate2_bak(v) : n == 3 ? g.setNSSRotate3_bak(v) : g.setNSSRotate4_bak(v);
         },
         [&](int n) { return n == 1 ? g.nSSRotate1_bak() : n == 2 ? g.nSSRotate2_bak() : n == 3 ? g.nSSRotate3_bak() : g.nSSRotate4_bak(); },
         [](PV p, int64_t v) { p.setNSSRotate_bak(v); }, [](PV p) { return p.nSSRotate_bak(); }},
        {[&](int n, int64_t v) {
             // The height is a fixed filler; the getters below compare the width alone.
             const Size s{double(v), 1};
             n == 1 ? g.setSizeSSClipView1_bak(s) : n == 2 ? g.setSizeSSClipView2_bak(s) : n == 3 ? g.setSizeSSClipView3_bak(s) : g.setSizeSSClipView4_bak(s);
         },
         [&](int n) {
             return int64_t((n == 1 ? g.sizeSSClipView1_bak() : n == 2 ? g.sizeSSClipView2_bak() : n == 3 ? g.sizeSSClipView3_bak() : g.sizeSSClipView4_bak()).width);
         },
         [](PV p, int64_t v) { p.setSizeSSClipView_bak(Size{double(v), 1}); }, [](PV p) { return int64_t(p.sizeSSClipView_bak().width); }},
        {[&](int n, int64_t v) {
             n == 1 ? g.setIndexOfSelectedSSDevice1(v) : n == 2 ? g.setIndexOfSelectedSSDevice2(v) : n == 3 ? g.setIndexOfSelectedSSDevice3(v) : g.setIndexOfSelectedSSDevice4(v);
         },
         [&](int n) {
             return n == 1 ? g.indexOfSelectedSSDevice1() : n == 2 ? g.indexOfSelectedSSDevice2() : n == 3 ? g.indexOfSelectedSSDevice3() : g.indexOfSelectedSSDevice4();
         },
         [](PV p, int64_t v) { p.setIndexOfSelectedSSDevice(v); }, [](PV p) { return p.indexOfSelectedSSDevice(); }},
        {[&](int n, int64_t v) {
             const QString s = QString::number(v);
             n == 1 ? g.setStringOfSSConnectDeviceIP1(s) : n == 2 ? g.setStringOfSSConnectDeviceIP2(s) : n == 3 ? g.setStringOfSSConnectDeviceIP3(s) : g.setStringOfSSConnectDeviceIP4(s);
         },
         [&](int n) {
             return (n == 1 ? g.stringOfSSConnectDeviceIP1() : n == 2 ? g.stringOfSSConnectDeviceIP2() : n == 3 ? g.stringOfSSConnectDeviceIP3() : g.stringOfSSConnectDeviceIP4()).toLongLong();
         },
         [](PV p, int64_t v) { p.setStringOfSSConnectDeviceIP(QString::number(v)); }, [](PV p) { return p.stringOfSSConnectDeviceIP().toLongLong(); }},
    };
    for (const Case& c : cases) {
        // All four panes are written before the first is read, with 101 to 104, so a pane that
        // shared or swapped its storage with another would give the wrong number.
        for (int n = 1; n <= 4; ++n) c.setNumbered(n, 100 + n);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(c.getPane(g.paneVars(n)), 100 + n) << "pane " << n;
        // The way back uses 201 to 204, so a value left over from the first pass cannot be
        // mistaken for a successful write.
        for (int n = 1; n <= 4; ++n) c.setPane(g.paneVars(n), 200 + n);
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(c.getNumbered(n), 200 + n) << "pane " << n;
        for (int n = 1; n <= 4; ++n) c.setNumbered(n, 0);
    }
    EXPECT_EQ(g.paneVars(3).pane(), 3);
    // Panes run from 1 to 4; the numbers just outside that range throw instead of falling back to
    // some pane.
    EXPECT_THROW(g.paneVars(0), std::out_of_range);
    EXPECT_THROW(g.paneVars(5), std::out_of_range);
}

// ---- fields that change together

namespace {
// A list of k cameras whose chosen one is the last: its name says k.
VideoChoice choiceOfSize(int k) {
    std::vector<std::shared_ptr<MyVideo2>> cams;
    for (int i = 0; i < k; ++i) {
        auto c = std::make_shared<MyVideo2>();
        // Every camera in a list carries the list's length as its name: for k = 3 there are three
        // cameras named "3", and the chosen one is at position 2. That lets a reader tell which
        // list a camera came from.
        c->strUniqueID = QString::number(k);
        cams.push_back(c);
    }
    VideoChoice c;
    c.devices = makeList<MyVideo2>(cams);
    c.deviceIndex = k - 1;
    // Needs k to be at least 1, because an empty vector has no last element.
    c.device = cams.back();
    return c;
}
bool consistent(const VideoChoice& c) {
    // Three fields from one write have to agree. Position 4 from a list of five used with an older
    // list of two finds nothing, and position 1 from a list of two used with a list of five finds
    // a camera other than the chosen one. The null test comes first, so a failed lookup is never
    // dereferenced.
    const auto at = listAt(c.devices, c.deviceIndex);
    return at && at == c.device && at->strUniqueID == QString::number(listCount(c.devices));
}
}  // namespace

TEST(GlobalVarGroups, ReadersNeverSeeANewIndexWithAnOldList) {
    auto& g = GlobalVar::sharedInstance();
    // Both groups hold a complete choice before the reader starts; a choice with no camera would
    // be counted as inconsistent.
    g.updateLiveViewSources([](LiveViewSources& s) { s.video = choiceOfSize(1); });
    g.paneVars(2).setVideoChoice(choiceOfSize(1));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread writer([&] {
        for (int i = 0; i < 4000; ++i) {
            // Lengths run 1 to 7 and then drop back to 1, so a stale position can be too large for
            // the list as well as merely wrong.
            const int k = 1 + i % 7;
            // The whole choice is replaced inside one update call. Setting list, position and
            // camera through separate setters would let a reader in between them.
            g.updateLiveViewSources([&](LiveViewSources& s) { s.video = choiceOfSize(k); });
            g.paneVars(2).setVideoChoice(choiceOfSize(k));
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            // The group is fetched in one call and checked as a copy or snapshot of that moment;
            // separate getters for list and position could fall on either side of a write.
            if (!consistent(g.liveViewSources().video)) ++bad;
            if (!consistent(g.paneVars(2).videoChoice())) ++bad;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    // GlobalVar lives as long as the process, so both groups are put back to their defaults for
    // the tests that follow.
    g.updateLiveViewSources([](LiveViewSources& s) { s = LiveViewSources{}; });
    g.updateSSSources([](SSSources& s) { s = SSSources{}; });
}

TEST(GlobalVarGroups, GroupFieldsKeepTheirPropertyNames) {
    auto& g = GlobalVar::sharedInstance();
    const VideoChoice c = choiceOfSize(3);
    g.paneVars(3).setVideoChoice(c);
    // The shared list is the panes' one list; the position is pane 3's own.
    EXPECT_EQ(g.arraySSVideoDevices(), c.devices);
    // The last of three cameras is at position 2.
    EXPECT_EQ(g.indexOfSelectedSSDevice3(), 2);
    EXPECT_EQ(g.mySelectedSSVideo3(), c.device);
    EXPECT_EQ(g.indexOfSelectedSSDevice2(), 0);
    // Pane 1 was never written, yet it gives the list that was set through pane 3.
    EXPECT_EQ(g.paneVars(1).videoChoice().devices, c.devices);
    // The two ways in are checked in opposite directions: a named setter read through the group
    // here, then a group update read through the named getter.
    g.setIndexOfSelectedVideoFormat_LiveViewPIP(4);
    EXPECT_EQ(g.liveViewSources().pip.formatIndex, 4);
    g.updateLiveViewSources([](LiveViewSources& s) { s.audio.deviceIndex = 7; });
    EXPECT_EQ(g.indexOfSelectedAudio(), 7);
    g.updateLiveViewSources([](LiveViewSources& s) { s = LiveViewSources{}; });
    g.updateSSSources([](SSSources& s) { s = SSSources{}; });
}

TEST(GlobalVarPanes, ViewVarsGiveTheLiveViewAsViewZeroUnderThePanesNames) {
    auto& g = GlobalVar::sharedInstance();
    // Each view's write lands in its own property: the live view's named one, or the pane's numbered one.
    for (int n = 0; n <= 4; ++n) g.viewVars(n).setNSSRotate(10 + n);
    // The loop wrote 10 plus the view's number, so the live view holds 10 and panes 1 to 4 hold 11
    // to 14.
    EXPECT_EQ(g.indexOfSelectedRotate_LiveView(), 10);
    EXPECT_EQ(g.nSSRotate1(), 11);
    EXPECT_EQ(g.nSSRotate4(), 14);
    // The live view's freeze flag answers to the panes' name at view 0, and pane 1 keeps its own.
    g.setIsEnable_FreezeLiveVideo_LiveView(true);
    EXPECT_TRUE(g.viewVars(0).isSSFreeze());
    EXPECT_FALSE(g.viewVars(1).isSSFreeze());
    // The lists: the live view's own, the panes' shared one.
    const VideoChoice live = choiceOfSize(2), panes = choiceOfSize(5);
    g.setArrayVideo_LiveView(live.devices);
    g.setArraySSVideoDevices(panes.devices);
    // The same getter gives different lists depending on the view: two cameras for the live view
    // and five for the panes.
    EXPECT_EQ(g.viewVars(0).arraySSVideoDevices(), live.devices);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(g.viewVars(n).arraySSVideoDevices(), panes.devices) << "pane " << n;
    // A format chosen in one step, in the view's own group.
    auto format = std::make_shared<MyVideoFormat2>();
    // The function changes the fields it names and leaves the rest of the group as it was, so
    // position and format change in one update.
    g.viewVars(0).updateWifiChoice([&](WiFiChoice& c) {
        c.formatIndex = 3;
        c.format = format;
    });
    g.viewVars(2).updateVideoChoice([&](VideoChoice& c) { c.formatIndex = 6; });
    EXPECT_EQ(g.indexOfSelectedWiFiDevFormat_LiveView(), 3);
    EXPECT_EQ(g.mySelectedWiFiDevFormat_LiveView(), format);
    EXPECT_EQ(g.indexOfSelectedSSDeviceFormat2(), 6);
    EXPECT_EQ(g.indexOfSelectedSSDeviceFormat1(), 0);
    // View 0 changed its WiFi choice and pane 2 its video choice, so the live view's video format
    // position is still 0.
    EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveView(), 0);
    EXPECT_EQ(g.viewVars(3).view(), 3);
    // Views run from 0 to 4, one more than the panes because of the live view, and the neighbours
    // on both sides throw.
    EXPECT_THROW(g.viewVars(-1), std::out_of_range);
    EXPECT_THROW(g.viewVars(5), std::out_of_range);
    for (int n = 0; n <= 4; ++n) g.viewVars(n).setNSSRotate(0);
    g.setIsEnable_FreezeLiveVideo_LiveView(false);
    g.updateLiveViewSources([](LiveViewSources& s) { s = LiveViewSources{}; });
    g.updateSSSources([](SSSources& s) { s = SSSources{}; });
}
