// SPDX-License-Identifier: GPL-3.0-or-later
// The typed readers of the settings: each reads its own leaf, from the file
// through the mirrors, and gives the stored text the meaning it always had.

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

#include "app/GlobalVar.h"
#include "app/SettingLeaves.h"
#include "app/SettingValues.h"
#include "app/Settings.h"
#include "support/TestUtil.h"

namespace {

// Gives each test a settings file in a home of its own. The folder must exist and its path be set
// in gv() before setupSettingsPlist runs, so SetUp keeps that order.
class SettingValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(home.sharedPublic());
        gv().setStringOfPath_SharedPublic(home.sharedPublic());
        setupSettingsPlist();
    }
    // Stores the values in the file, then loads the file again as a start does.
    static void storeAndReload(const std::vector<std::pair<QString, QString>>& byMirror) {
        // Callers name a setting by its mirror; the loop finds the leaf of that name, because the
        // store takes leaves.
        std::vector<std::pair<const SettingLeaf*, QString>> values;
        for (const auto& [mirror, text] : byMirror) {
            const SettingLeaf* leaf = nullptr;
            for (const SettingLeaf& l : settingLeaves())
                if (l.mirrorName == mirror) leaf = &l;
            // A failed ASSERT returns from this helper only; the failure is recorded, but the
            // calling test goes on.
            ASSERT_NE(leaf, nullptr) << mirror.toStdString();
            values.emplace_back(leaf, text);
        }
        ASSERT_TRUE(storeSettingLeafCurrents(values));
        // Both calls are needed: the typed readers take their values from the mirrors in gv(),
        // which the second call fills from the file.
        setupSettingsPlist();
        getSettingsPlist_ToGlobalVar();
    }
    TempHome home;
};

// Pairs each mirror name with the reader that should follow it. A row reader added here is covered
// by the test below without further code.
const struct {
    const char* mirror;
    long long (*read)();
} kRows[] = {
    {"PIP_MergePosition", setting::pipMergePosition},
    {"Snapshot_OutputFormat", setting::snapshotFormat},
    {"Snapshot_Quality", setting::snapshotQuality},
    {"Snapshot_FileNameSettings_NamedBy", setting::snapshotNamedBy},
    {"Recording_OutputFormat", setting::recordingContainer},
    {"Recording_VideoQuality", setting::recordingQuality},
    {"Recording_FileNameSettings_NamedBy", setting::recordingNamedBy},
    {"StopMotion_OutputFormat", setting::stopMotionContainer},
    {"StopMotion_VideoQuality", setting::stopMotionQuality},
    {"StopMotion_FileNameSettings_NamedBy", setting::stopMotionNamedBy},
};

// The same pairing for the on/off settings, whose readers return bool.
const struct {
    const char* mirror;
    bool (*read)();
} kSwitches[] = {
    {"General_ShowTooltip", setting::showsTooltips},
    {"General_WifiAutoConnection", setting::autoConnectsWifi},
    {"PIP_CaptureWithMerge", setting::mergesPipIntoSnapshots},
    {"Snapshot_Annotations", setting::annotatesSnapshots},
    {"Recording_EnableMicrophone", setting::recordsMicrophone},
    {"ExportLog", setting::exportsLog},
};

}  // namespace

// Every leaf gets a different number, from 11 for PIP_MergePosition to 20 for
// StopMotion_FileNameSettings_NamedBy, so a reader tied to the wrong leaf returns a neighbour's
// number and fails.
TEST_F(SettingValuesTest, EachRowReaderGivesItsOwnLeafFromTheFile) {
    std::vector<std::pair<QString, QString>> values;
    long long n = 11;
    for (const auto& r : kRows) values.emplace_back(r.mirror, QString::number(n++));
    storeAndReload(values);
    // Starts again at 11 and walks the table in the same order, so each reader is compared with
    // the number stored for its own row.
    n = 11;
    for (const auto& r : kRows) EXPECT_EQ(r.read(), n++) << r.mirror;
}

// A bool cannot carry a distinct number, so each round turns one switch on and the others off, and
// just that reader may return true.
TEST_F(SettingValuesTest, EachSwitchReaderFollowsOnlyItsOwnLeaf) {
    for (const auto& on : kSwitches) {
        SCOPED_TRACE(on.mirror);
        std::vector<std::pair<QString, QString>> values;
        // Entries are compared by address, so both loops must take them by reference; copies would
        // never match.
        for (const auto& s : kSwitches) values.emplace_back(s.mirror, &s == &on ? "1" : "0");
        storeAndReload(values);
        for (const auto& s : kSwitches) EXPECT_EQ(s.read(), &s == &on) << s.mirror;
    }
}

// These two are stored by their path in the file, not through a leaf, and then loaded as at a
// start. The values 2 and 7 differ, so swapped readers would show.
TEST_F(SettingValuesTest, AppValuesAreReadAsTheirIntegers) {
    ASSERT_TRUE(storeSettingValue({"App", "StartConnectionType", "Current"}, "2"));
    ASSERT_TRUE(storeSettingValue({"App", "StopMotion_FPS_Index"}, "7"));
    setupSettingsPlist();
    getSettingsPlist_ToGlobalVar();
    EXPECT_EQ(setting::startConnectionType(), 2);
    EXPECT_EQ(setting::stopMotionFpsRow(), 7);
}

// The texts a hand-edited or older file may hold read as they always did:
// the leading decimal digits, and a switch on at exactly 1.
TEST(SettingTexts, ReadByTheirIntegerValue) {
    // A leading blank or sign is accepted and reading stops at the first other character: "1.9"
    // gives 1 and is on, "3abc" gives 3 and is off. Text without digits gives 0. On means exactly
    // 1, so "2" and "-1" are off although they are not zero.
    const struct {
        const char* text;
        long long row;
        bool on;
    } cases[] = {
        {"1", 1, true},   {"0", 0, false},  {"2", 2, false},   {"", 0, false},   {"yes", 0, false},
        {" 1", 1, true},  {"01", 1, true},  {"1.9", 1, true},  {"3abc", 3, false}, {"-1", -1, false},
        {"+1", 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowOf(c.text), c.row) << '"' << c.text << '"';
        EXPECT_EQ(switchIsOn(c.text), c.on) << '"' << c.text << '"';
    }
}
