// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry: every suite runs inside a Qt application (offscreen), so the
// real widgets, main-thread hand-overs and resources work.
#include <QApplication>
#include <gtest/gtest.h>

#include "StoryboardRegistry.h"
#include "app/Application.h"
#include "stream/NetAVParseHandler.h"
#include "support/TestUtil.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareApplication(registerApplicationStoryboard);
    // A slow build opens and reads streams slower too: their time-out grows with the tests' waits.
    NetAVParseHandler::setNetworkTimeout(NetAVParseHandler::networkTimeout() * testTimeScale());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    finishApplication();
    return result;
}
