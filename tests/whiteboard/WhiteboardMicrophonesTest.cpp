// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's microphone list and capture session: which microphone it
// chooses, the shared switch untouched when there is none, a microphone change from
// the settings and the recovery when the chosen one is unplugged.

#include <gtest/gtest.h>

#include "support/TestUtil.h"

#include "devices/MyAudio2.h"
#include "av/CaptureSession.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {
// Checks which microphone ends up in the whiteboard's running capture session as fake devices are
// added, chosen and removed. The tests hand WhiteboardTestWindow a set-up callback that registers
// the microphones or stores settings, so that these are in place when the window makes its first
// choice. The outcome is read from the shared state behind gv(), from the controller's live
// session, and from the settings file on disk. Session changes are awaited with pumpUntil, since
// they need the event loop to run.
QString storedEnableMic() {
    return plistValueOnDisk(gv().plistSettingsPath_SharedPublic(), {"Settings", "Recording", "EnableMic", "Current"});
}

// Can be polled at a moment when there is no session or no microphone: the null checks turn that
// into false. Comparing fakeID tells the expected microphone from another one that happens to run.
bool sessionRecords(WhiteBoardViewController* vc, const QString& fakeID) {
    const auto session = vc->captureSession();
    const auto mic = vc->attachedMicrophone();
    return session && session->isRunning() && mic && mic->device && mic->device->fakeID == fakeID;
}
}  // namespace

TEST(WhiteboardMicrophones, TheBuiltInMicrophoneWinsThenTheHeadphoneInputThenTheFirst) {
    struct Case {
        const char* what;
        std::vector<const char*> mics;  // "b" built-in, "h" headphone, "u" USB
        // Zero-based index in the order of registration, which is also the number in the fake ID.
        // For {"h", "u", "b"} the built-in one comes third, so 2 is expected and the session must
        // run "mic2".
        int64_t chosen;
    } cases[] = {
        {"built-in, headphone and USB", {"h", "u", "b"}, 2},
        {"headphone and USB", {"u", "h"}, 1},
        {"USB only", {"u", "u"}, 0},
    };
    for (const Case& c : cases) {
        WhiteboardTestWindow wb([&] {
            int n = 0;
            for (const char* kind : c.mics) {
                const QString id = QString("mic%1").arg(n++);
                if (QString(kind) == "b")
                    addFakeMicrophone(id, "BuiltInMicrophone:" + id, "Built-in Microphone");
                else if (QString(kind) == "h")
                    addFakeMicrophone(id, "BuiltInHeadphone:" + id, "Line In");
                else
                    addFakeMicrophone(id, "USBAudio:" + id, "USB Mic " + id);
            }
        });
        ASSERT_TRUE(wb.vc);
        EXPECT_EQ(listCount(gv().arrayWBAudioDevices()), c.mics.size()) << c.what;
        EXPECT_EQ(gv().indexOfSelectedWBAudio(), c.chosen) << c.what;
        const QString chosenID = QString("mic%1").arg(c.chosen);
        // The index above is just the stored choice; this waits until the session has really taken
        // that device.
        EXPECT_TRUE(pumpUntil([&] { return sessionRecords(wb.vc, chosenID); })) << c.what << ": the session runs it";
    }
}

// The microphone switch is the live view's and the split screen's too: a
// visit to a whiteboard without a microphone leaves it as the user set it.
TEST(WhiteboardMicrophones, NoMicrophoneLeavesTheSharedSwitchAlone) {
    WhiteboardTestWindow wb([] {
        // The switch is turned on both on disk and in memory, because the two checks at the end
        // read both copies.
        ASSERT_TRUE(storeSettingValue({"Settings", "Recording", "EnableMic", "Current"}, "1"));
        gv().setStrSettings_Recording_EnableMicrophone_Current("1");
    });
    ASSERT_TRUE(wb.vc);
    EXPECT_EQ(gv().indexOfSelectedWBAudio(), -1);
    EXPECT_EQ(listCount(gv().arrayWBAudioDevices()), 0u);
    // A session without a microphone still has to start. Waiting for it also keeps the next check
    // from passing merely because nothing was attached yet.
    EXPECT_TRUE(pumpUntil([&] { return wb.vc->captureSession() && wb.vc->captureSession()->isRunning(); }));
    EXPECT_FALSE(wb.vc->attachedMicrophone());
    wb.window->close();
    // Closing belongs to the visit, so the switch is read after the window is gone and its
    // teardown can no longer change it.
    ASSERT_TRUE(pumpUntil([&] { return wb.window.isNull(); }));
    EXPECT_EQ(gv().strSettings_Recording_EnableMicrophone_Current(), "1");
    EXPECT_EQ(storedEnableMic(), "1");
}

TEST(WhiteboardMicrophones, ASettingsChangeRestartsTheSessionWithTheNewChoice) {
    WhiteboardTestWindow wb([] {
        addFakeMicrophone("usb", "USBAudio:usb", "USB Mic");
        addFakeMicrophone("built", "BuiltInMicrophone:built", "Built-in Microphone");
    });
    ASSERT_TRUE(wb.vc);
    ASSERT_TRUE(pumpUntil([&] { return sessionRecords(wb.vc, "built"); }));
    // The built-in microphone sits at index 1, so 0 is a real change. It is stored before the
    // post, which carries no index itself.
    gv().setIndexOfSelectedWBAudio(0);
    LogCapture log;
    NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
    EXPECT_TRUE(pumpUntil([&] { return sessionRecords(wb.vc, "usb"); }));
    // An index past a list that shrank attaches nothing and never reads past its end.
    gv().setIndexOfSelectedWBAudio(9);
    NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
    // Both halves matter: the microphone is detached, yet the session goes on running without it.
    EXPECT_TRUE(pumpUntil([&] { return !wb.vc->attachedMicrophone() && wb.vc->captureSession()->isRunning(); }));
}

TEST(WhiteboardMicrophones, UnpluggingTheChosenMicrophoneRebuildsTheListAndReattaches) {
    WhiteboardTestWindow wb([] {
        addFakeMicrophone("usb", "USBAudio:usb", "USB Mic");
        addFakeMicrophone("built", "BuiltInMicrophone:built", "Built-in Microphone");
        // Stored on, so that the last check can tell an untouched switch from one turned off.
        ASSERT_TRUE(storeSettingValue({"Settings", "Recording", "EnableMic", "Current"}, "1"));
    });
    ASSERT_TRUE(wb.vc);
    ASSERT_TRUE(pumpUntil([&] { return sessionRecords(wb.vc, "built"); }));
    LogCapture log;
    FakeCaptureBackend::removeDevice("built");
    EXPECT_TRUE(pumpUntil([&] { return log.contains("< *** error code:-11808 *** >"); }));
    EXPECT_TRUE(pumpUntil([&] { return sessionRecords(wb.vc, "usb"); })) << "the new choice is attached and runs";
    // The list went from two entries to one, and the USB microphone left in it is index 0.
    EXPECT_EQ(listCount(gv().arrayWBAudioDevices()), 1u);
    EXPECT_EQ(gv().indexOfSelectedWBAudio(), 0);
    // The last one goes: no microphone input, the switch stored off.
    log.clear();
    FakeCaptureBackend::removeDevice("usb");
    // The log was cleared after the first removal, so this line must come from the second one.
    EXPECT_TRUE(pumpUntil([&] { return log.contains("< *** error code:-11808 *** >"); }));
    EXPECT_TRUE(pumpUntil([&] { return !wb.vc->attachedMicrophone() && wb.vc->captureSession()->isRunning(); }));
    EXPECT_EQ(gv().indexOfSelectedWBAudio(), -1);
    EXPECT_EQ(storedEnableMic(), "1") << "the shared switch stays as it was";
}

TEST(WhiteboardMicrophones, AnotherRunTimeErrorOnlyLogs) {
    WhiteboardTestWindow wb([] { addFakeMicrophone("usb", "USBAudio:usb", "USB Mic"); });
    ASSERT_TRUE(wb.vc);
    ASSERT_TRUE(pumpUntil([&] { return sessionRecords(wb.vc, "usb"); }));
    LogCapture log;
    NotificationCenter::defaultCenter().post(kCaptureSessionRuntimeErrorNotification, "-11800");
    // Checked without pumping events: the handler has to log before post() returns.
    EXPECT_TRUE(log.contains("< *** error code:-11800 *** >"));
    // Gives a queued restart or rebuild time to show itself before the checks that nothing
    // changed.
    pumpFor(50);
    EXPECT_TRUE(sessionRecords(wb.vc, "usb"));
    EXPECT_FALSE(log.containsText("< USB Audio device"));
}
