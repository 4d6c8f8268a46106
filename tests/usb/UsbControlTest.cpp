// SPDX-License-Identifier: GPL-3.0-or-later
// Camera control of a USB camera through the real UVC transport: the
// requests the controller sends are the ones that reach the camera.

#include "UsbRig.h"

#include "control/UVCController.h"
#include "av/UvcTransport.h"

using namespace usbtest;

namespace {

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
    cam.clearRequests();

    EXPECT_EQ(uvc->minBright(), -64);
    EXPECT_EQ(uvc->maxBright(), 64);
    EXPECT_NE(uvc->setBright(5), -1);
    EXPECT_NE(uvc->setBacklight(1), -1);
    EXPECT_NE(uvc->setAutoFocus(false), -1);
    EXPECT_NE(uvc->setFocus(300), -1);
    EXPECT_NE(uvc->setPowerLine(2), -1);
    EXPECT_NE(uvc->set_R5N_LampControl(2), -1);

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
    EXPECT_EQ(cam.requests(), (std::vector<std::string>{"XU SET_CUR unit 4 selector 5 00000900",
                                                        "XU SET_CUR unit 4 selector 5 00001a00"}));
}

TEST_F(UsbControl, ControllerOfAnUnpluggedCameraFailsWithoutHarm) {
    auto cam = std::make_unique<uvcfx::Camera>(setup(0));
    auto uvc = UVCController::initWithDeviceIDString(cam->nodePath());
    ASSERT_TRUE(uvc && uvc->hasInterface());
    cam->unplug();
    EXPECT_EQ(uvc->setBright(3), -1);
    EXPECT_EQ(uvc->set_R5N_LampControl(1), -1);
    cam->plug();
    auto again = UVCController::initWithDeviceIDString(cam->nodePath());
    ASSERT_TRUE(again && again->hasInterface());
    EXPECT_NE(again->setBright(3), -1);
    EXPECT_EQ(cam->controlValue(V4L2_CID_BRIGHTNESS), 3);
}

}  // namespace
