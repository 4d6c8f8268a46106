// SPDX-License-Identifier: GPL-3.0-or-later
// A trial under a real display, run by hand (it is disabled in the suite):
// opens the live view's search sheet over a window, with the connection type
// of the user's settings, and holds it open once a camera is listed, so that
// a screenshot shows what the user sees.
//   OVERHEAD_DISCOVERY_ADDRESS=127.0.0.x OVERHEAD_TRIAL_HOLD_MS=4000 QT_QPA_PLATFORM=xcb
//   test_search --gtest_also_run_disabled_tests --gtest_filter='*SearchTrial*'

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "StoryboardRegistry.h"
#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "devices/FindDevicesSheet.h"
#include "platform/Paths.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "support/TestUtil.h"

TEST(DISABLED_SearchTrial, StationModeSheetListsTheCamera) {
    registerApplicationStoryboard();
    auto& g = gv();
    g.setStringOfPath_SharedPublic(sharedPublicFolder());
    setupSettingsPlist();
    getSettingsPlist_ToGlobalVar();
    ASSERT_EQ(g.nConnectionType(), 2) << "App/StartConnectionType of the user's settings";
    g.setNMainMode(0);

    QMainWindow owner;
    owner.setWindowTitle("Overhead");
    owner.resize(900, 600);
    owner.show();
    QPointer<FindDevicesSheet> sheet = qobject_cast<FindDevicesSheet*>(Storyboard::performSegue("FindDevices_Segue", &owner));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return sheet->staTable->rowCount() >= 1; }));
    pumpFor(int(integerValue(qEnvironmentVariable("OVERHEAD_TRIAL_HOLD_MS", "3000"))));
    sheet->Button_STA_Close->click();
    EXPECT_TRUE(pumpUntil([&] { return sheet.isNull(); }));
    pumpUntil([] { return FindDevicesSheet::runningThreads() == 0; }, 10000);
}
