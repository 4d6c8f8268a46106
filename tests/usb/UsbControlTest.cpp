// SPDX-License-Identifier: GPL-3.0-or-later
// Camera control of a USB camera through the real UVC transport: the
// requests the controller sends are the ones that reach the camera.

#include "UsbRig.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <functional>

#include "app/GlobalVar.h"
#include "devices/DeviceType.h"
#include "av/UvcTransport.h"
#include "control/CameraQueue.h"
#include "control/UVCController.h"
#include "menus/DeviceMenu.h"
#include "menus/FocusMenu.h"
#include "menus/MenuTarget.h"
#include "menus/SliderMenus.h"
#include "support/MainThreadWatch.h"
#include "support/MenuOpening.h"

using namespace usbtest;
using namespace std::chrono_literals;

namespace {

// Tests here share no camera: each one builds its own emulated camera and opens a controller on
// its node path. Only the choice of backend outlives a test, so it is set again before each one.
class UsbControl : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_USB_CAMERAS();
        setUvcBackend(nullptr);  // the real one
    }
};

TEST_F(UsbControl, ControllerRequestsReachTheCamera) {
    uvcfx::Camera cam(setup(0));
    auto uvc = UVCController::initWithDeviceIDString(cam.nodePath());
    ASSERT_TRUE(uvc);
    ASSERT_TRUE(uvc->hasInterface());
    // The whole log is compared below, so whatever opening the controller may have logged has to
    // go first.
    cam.clearRequests();

    // Both range reads come after the log was cleared, yet the expected list has no entry for
    // them: it holds the six writes alone.
    EXPECT_EQ(uvc->minBright(), -64);
    EXPECT_EQ(uvc->maxBright(), 64);
    EXPECT_NE(uvc->setBright(5), -1);
    EXPECT_NE(uvc->setBacklight(1), -1);
    EXPECT_NE(uvc->setAutoFocus(false), -1);
    EXPECT_NE(uvc->setFocus(300), -1);
    EXPECT_NE(uvc->setPowerLine(2), -1);
    EXPECT_NE(uvc->set_R5N_LampControl(2), -1);

    // One entry for each setter, in call order. The lamp has no V4L2 control and goes as a
    // four-byte extension unit block: 09 is the command, and the 02 in byte 2 is the value passed
    // to the setter.
    const std::vector<std::string> want = {
        "S_CTRL brightness 5",           "S_CTRL backlight_compensation 1",
        "S_CTRL focus_automatic_continuous 0", "S_CTRL focus_absolute 300",
        "S_CTRL power_line_frequency 2", "XU SET_CUR unit 4 selector 5 09000200",
    };
    EXPECT_EQ(cam.requests(), want) << joined(cam.requests());
    EXPECT_EQ(cam.controlValue(V4L2_CID_BRIGHTNESS), 5);
    EXPECT_EQ(cam.controlValue(V4L2_CID_FOCUS_ABSOLUTE), 300);
}

TEST_F(UsbControl, ExtensionUnitReadsSelectThenReadTheCamerasAnswer) {
    uvcfx::Camera cam(setup(0));
    // The camera answers a read-select block (0, 0, command, 0) with the value in byte 2.
    cam.setExtensionReply([](int, const std::vector<uint8_t>& last) {
        // Answers stay all zero unless the block last written was a read-select. For 00 00 09 00
        // the reply is 00 00 03 00, which the controller must give back as 3; a write block has
        // its command in byte 0 and so matches neither case.
        std::vector<uint8_t> r(4, 0);
        if (last.size() == 4 && last[0] == 0 && last[2] == 0x09) r[2] = 3;  // lamp at 3
        if (last.size() == 4 && last[0] == 0 && last[2] == 0x1A) r[2] = 1;  // turned
        return r;
    });
    auto uvc = UVCController::initWithDeviceIDString(cam.nodePath());
    ASSERT_TRUE(uvc && uvc->hasInterface());
    cam.clearRequests();
    EXPECT_EQ(uvc->get_R5N_LampControl(), 3);
    EXPECT_EQ(uvc->get_R5N_Rotate(), 1);
    // Against a write such as 09000200, byte 0 is now zero and the command sits in byte 2.
    // Fetching the answer adds no entry of its own, so each read shows as one SET_CUR.
    EXPECT_EQ(cam.requests(), (std::vector<std::string>{"XU SET_CUR unit 4 selector 5 00000900",
                                                        "XU SET_CUR unit 4 selector 5 00001a00"}));
}

TEST_F(UsbControl, ControllerOfAnUnpluggedCameraFailsWithoutHarm) {
    auto cam = std::make_unique<uvcfx::Camera>(setup(0));
    auto uvc = UVCController::initWithDeviceIDString(cam->nodePath());
    ASSERT_TRUE(uvc && uvc->hasInterface());
    cam->unplug();
    // The controller was opened while the camera was there, so the failure has to come from the
    // request itself, for a plain control and for the extension unit alike.
    EXPECT_EQ(uvc->setBright(3), -1);
    EXPECT_EQ(uvc->set_R5N_LampControl(1), -1);
    cam->plug();
    // A new controller is opened for the camera that came back; the one from before the unplugging
    // is not used again.
    auto again = UVCController::initWithDeviceIDString(cam->nodePath());
    ASSERT_TRUE(again && again->hasInterface());
    EXPECT_NE(again->setBright(3), -1);
    EXPECT_EQ(cam->controlValue(V4L2_CID_BRIGHTNESS), 3);
}

// Gives the values written to one control, oldest first: "S_CTRL brightness 30" yields "30". The
// space that ends the tag keeps a control from matching another whose name merely begins the same
// way.
std::vector<std::string> setsOf(const uvcfx::Camera& cam, const std::string& control) {
    std::vector<std::string> out;
    const std::string tag = "S_CTRL " + control + " ";
    for (const auto& r : cam.requests())
        if (r.rfind(tag, 0) == 0) out.push_back(r.substr(tag.size()));
    return out;
}

// A camera that takes 1.2 s for every control request: the live view's menus
// write it on its queue while the window goes on, the camera ends at the
// last value a drag asked for (newer values replace those not yet sent), and
// a menu that waits for an answer shows it once it came.
TEST_F(UsbControl, TheMenusWriteASlowCameraOnItsQueueAndShowWhatItTook) {
    uvcfx::Camera cam(setup(0));
    auto uvc = UVCController::initWithDeviceIDString(cam.nodePath());
    ASSERT_TRUE(uvc && uvc->hasInterface());
    auto& g = gv();
    g.setNConnectionType(ConnectionType_USB);
    g.setUvcSelectedVideo_LiveView(uvc);
    // Set only once the controller is open, so that opening it is not slowed too.
    cam.setControlDelay(1200ms);
    cam.clearRequests();
    // What the camera holds is checked only after this is true; before that, a write could still
    // be on its way.
    const auto settled = [&] { return CameraQueue::of(0).isIdle(); };
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(scaledDeadline(20s)).count();
    // Each step a user takes returns at once; the camera's answers come later.
    const auto quick = [](const char* what, const std::function<void()>& step) {
        QElapsedTimer clock;
        clock.start();
        step();
        EXPECT_LT(clock.elapsed(), mainThreadPauseBound().count()) << what << " waited for the camera";
    };

    auto* bright = openMenu(new SliderMenu(MenuTarget::liveView(), SliderMenu::Property::Brightness));
    // Thirty steps at 1.2 s each would take 36 s if every one waited for the camera.
    quick("the drag", [&] {
        for (int v = 1; v <= 30; ++v) bright->Slider->setValue(v);
    });
    EXPECT_EQ(bright->TextField_CurrentValue->text(), "30");
    ASSERT_TRUE(pumpUntil(settled, wait));
    std::vector<std::string> sets = setsOf(cam, "brightness");
    ASSERT_GE(sets.size(), 1u);
    // How many values get through depends on timing, so only a bound is checked: at most 4 of the
    // 30, the last of them 30.
    EXPECT_LT(sets.size(), 5u) << "values a newer one replaced are not sent";
    EXPECT_EQ(sets.back(), "30");
    EXPECT_EQ(uvc->bright(), 30);
    quick("Default", [&] { bright->Button_Default->click(); });
    EXPECT_FALSE(bright->Slider->isEnabled()) << "the slider waits for the camera's default";
    // The slider coming back is the sign that the answer arrived, so value and text are read only
    // afterwards.
    ASSERT_TRUE(pumpUntil([&] { return bright->Slider->isEnabled(); }, wait));
    EXPECT_EQ(bright->Slider->value(), 0);
    EXPECT_EQ(bright->TextField_CurrentValue->text(), "0");
    EXPECT_EQ(cam.controlValue(V4L2_CID_BRIGHTNESS), 0);
    bright->close();

    auto* focus = openMenu(new FocusMenu(MenuTarget::liveView()));
    ASSERT_TRUE(focus->CheckBox_AutoFocus->isChecked());
    EXPECT_FALSE(focus->Slider_Focus->isEnabled());
    quick("auto focus off", [&] { focus->CheckBox_AutoFocus->click(); });  // the slider comes with the answer
    EXPECT_FALSE(focus->Slider_Focus->isEnabled());
    // The check box is locked as well while its request is under way, so a second click cannot
    // overtake the first.
    EXPECT_FALSE(focus->CheckBox_AutoFocus->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return focus->Slider_Focus->isEnabled(); }, wait));
    EXPECT_FALSE(focus->CheckBox_AutoFocus->isChecked());
    // Nothing in this test wrote 68; the menu has to take it from the camera.
    EXPECT_EQ(focus->Slider_Focus->value(), 68);
    quick("the focus drag", [&] {
        for (int v = 300; v <= 320; ++v) focus->Slider_Focus->setValue(v);
    });
    ASSERT_TRUE(pumpUntil(settled, wait));
    // The log still runs from before the first menu, so this also shows that the focus drag did
    // not write the automatic mode again.
    EXPECT_EQ(setsOf(cam, "focus_automatic_continuous"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(setsOf(cam, "focus_absolute").back(), "320");
    EXPECT_EQ(cam.controlValue(V4L2_CID_FOCUS_ABSOLUTE), 320);
    focus->close();

    auto* device = openMenu(new DeviceMenu(MenuTarget::liveView()));
    ASSERT_TRUE(device->RadioButton_50Hz->isEnabled());
    quick("60 Hz", [&] { device->RadioButton_60Hz->click(); });
    EXPECT_FALSE(device->RadioButton_50Hz->isEnabled()) << "the choice waits for the camera";
    ASSERT_TRUE(pumpUntil([&] { return device->RadioButton_50Hz->isEnabled(); }, wait));
    EXPECT_TRUE(device->RadioButton_60Hz->isChecked());
    // In V4L2's power line menu, 2 stands for 60 Hz.
    EXPECT_EQ(cam.controlValue(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    device->close();
    // The global state outlives this test while the camera does not, so the controller is taken
    // out of it before the camera goes.
    g.setUvcSelectedVideo_LiveView(nullptr);
}

}  // namespace
