// The live view on an emulated USB camera: the whole window, from the start
// of its capture to the picture shown, with the requests that reach the camera.

#include "UsbRig.h"

#include <QImage>

#include "liveview/LiveViewTestWindow.h"
#include "platform/UvcTransport.h"

using namespace usbtest;

namespace {

bool nearColour(QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) < 70 && std::abs(qGreen(c) - g) < 70 && std::abs(qBlue(c) - b) < 70;
}

TEST(UsbLiveView, StartsInTheChosenFormatAndShowsThePictureTheRightWayUp) {
    REQUIRE_USB_CAMERAS();
    setUvcBackend(nullptr);
    // The camera's current format is its first, 1920 x 1080; the live view asks for 640 x 480.
    uvcfx::Camera cam(spec(0, {{V4L2_PIX_FMT_MJPEG, 1920, 1080, {30}}, {V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}));
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    FakeCaptureBackend::setFakesOnly(false);
    const auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    cam.clearRequests();
    auto record = cameraRecord(dev, "R5N");
    record->isSupportEU_Lamp = record->isSupportEU_Rotate = true;
    selectCamera(record);
    gv().setStrApp_LiveView_Resolution("640 x 480");
    lv.vc->hasVideo = true;
    lv.vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->previewRenderCount() >= 3; }));

    const auto log = cam.requests();
    EXPECT_EQ(requestsStarting(cam, "S_FMT"), std::vector<std::string>{"S_FMT MJPG 640x480"}) << joined(log);
    EXPECT_EQ(requestsStarting(cam, "STREAMON").size(), 1u) << "streamed once in the old format first\n" << joined(log);
    EXPECT_EQ(requestsStarting(cam, "STREAMOFF").size(), 0u) << joined(log);
    // The R5N family's start reads the lamp and the camera's rotation through the extension unit.
    EXPECT_FALSE(requestsStarting(cam, "XU SET_CUR unit 4 selector 5 00000900").empty()) << joined(log);

    const QImage shown = lv.vc->displayedPreview();
    ASSERT_FALSE(shown.isNull());
    const int w = shown.width(), h = shown.height(), m = std::max(2, h / 16);
    EXPECT_TRUE(nearColour(shown.pixel(m, m), 255, 0, 0)) << "top left";
    EXPECT_TRUE(nearColour(shown.pixel(w - 1 - m, m), 0, 255, 0)) << "top right";
    EXPECT_TRUE(nearColour(shown.pixel(m, h - 1 - m), 0, 0, 255)) << "bottom left";
    EXPECT_TRUE(nearColour(shown.pixel(w - 1 - m, h - 1 - m), 255, 255, 255)) << "bottom right";
    FakeCaptureBackend::setFakesOnly(true);
}

}  // namespace
