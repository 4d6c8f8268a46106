// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen on emulated USB cameras: the window's own search lists
// them, each pane's device menu starts its camera, and each pane shows its
// camera's picture the right way up.

#include "UsbRig.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "devices/FindMyDevice2.h"
#include "devices/MyVideo2.h"
#include "av/UvcTransport.h"
#include "control/UVCController.h"
#include "menus/MenuTarget.h"
#include "menus/SliderMenus.h"
#include "support/MainThreadWatch.h"
#include "support/MenuOpening.h"
#include "splitscreen/SplitScreenPane.h"
#include "splitscreen/DropImageView.h"
#include "splitscreen/SplitScreenTestWindow.h"

using namespace usbtest;

namespace {

// The panes' device menus count from 1 ("Select device" is 0).
int64_t menuIndexOf(const uvcfx::Camera& cam) {
    const auto list = listItems(gv().ssSources().videoDevices);
    // A slot in the list, or its device, can be null, so both are tested before the path is read.
    // The camera in slot 0 gives 1, and a camera the search did not list gives -1, which the
    // tests' check for an index above 0 turns into a failure.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->device && list[i]->device->nodePath.toStdString() == cam.nodePath()) return int64_t(i) + 1;
    return -1;
}

SplitWindowSetup usbWindow() {
    SplitWindowSetup usb;
    usb.connectionType = ConnectionType_USB;
    return usb;
}

// Two panes side by side on the emulated cameras, listed by the search the
// window's hand-off runs and the panes' lists made from it.
void listCamerasSideBySide(SplitWindow& w) {
    setUvcBackend(nullptr);
    // The switch is shared by the whole process, so both tests set it back to true as their last
    // step.
    FakeCaptureBackend::setFakesOnly(false);
    gv().setNSplitMode(SplitMode_2Side);
    w.window->resize(1280, 600);
    w.vc->update_UI_components_position();
    FindMyDevice2::sharedInstance()->findDevices(ConnectionType_USB);
    // The search has to come first: this call makes the panes' lists from what it found, and
    // menuIndexOf looks the cameras up in those lists. The flag it returns is then handed to the
    // view controller by hand.
    const auto choice = SplitScreenViewController::generateSSDevicesList_fromFindMyDevice2();
    EXPECT_TRUE(choice.isSupportBuiltInUVC) << "the model table knows the camera";
    w.vc->isSupportBuiltInUVC = choice.isSupportBuiltInUVC;
}

// The text in what becomes the end of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct Case {
    const char* what;
    bool twoCameras;
};

class UsbSplitScreen : public ::testing::TestWithParam<Case> {};

TEST_P(UsbSplitScreen, EachPaneShowsItsCamerasPictureTheRightWayUp) {
    // Stands before any camera is made, because a skip returns from the test body at this point.
    REQUIRE_USB_CAMERAS();
    // A 4:3 and a 16:9 camera, so a pane's picture tells which one it shows.
    uvcfx::Camera a(setup(0, {{V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}));
    uvcfx::CameraSetup second = setup(1, {{V4L2_PIX_FMT_MJPEG, 1280, 720, {30}}});
    second.name = "Overhead R5K";
    second.productID = 0x5202;
    second.port = 3;
    // With one camera b stays empty and pane 2 is pointed at camera a as well, so the same steps
    // cover a shared stream.
    std::optional<uvcfx::Camera> b;
    if (GetParam().twoCameras) b.emplace(second);
    const uvcfx::Camera& paneTwoCamera = b ? *b : a;

    SplitWindow w(usbWindow());
    ASSERT_TRUE(w.vc);
    listCamerasSideBySide(w);
    auto& g = gv();
    const int64_t one = menuIndexOf(a), two = menuIndexOf(paneTwoCamera);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    // Forgets what the search asked of the cameras, so that the counts of S_FMT and STREAMON below
    // hold only what the panes caused.
    a.clearRequests();
    if (b) b->clearRequests();

    // Each pane's device menu: the camera chosen, the pane starts it.
    g.paneVars(1).setIndexOfSelectedSSDevice(one);
    // The call is given the pane's number and not the device, so the choice has to be stored in
    // the pane's variables first.
    w.vc->func_ChangeSSDevice(1);
    g.paneVars(2).setIndexOfSelectedSSDevice(two);
    w.vc->func_ChangeSSDevice(2);
    SplitScreenPane& p1 = w.vc->pane(1);
    SplitScreenPane& p2 = w.vc->pane(2);
    ASSERT_TRUE(pumpUntil([&] {
        return g.nStatus_Preview1() == PreviewStatus_Streaming && g.nStatus_Preview2() == PreviewStatus_Streaming &&
               p1.road->renderCount() >= 3 && p2.road->renderCount() >= 3 && !p1.ImageView_Preview->image().isNull() &&
               !p2.ImageView_Preview->image().isNull();
    }, 20000)) << "pane 1 status " << g.nStatus_Preview1() << ", pane 2 status " << g.nStatus_Preview2();

    struct Shown {
        int pane;
        QImage image;
        double aspect;
    };
    // The two shapes are about 1.78 and 1.33, which is 0.44 apart, so the tolerance of 0.03 cannot
    // take one camera's picture for the other's.
    const double aspectTwo = GetParam().twoCameras ? 16.0 / 9.0 : 4.0 / 3.0;
    for (const Shown& s : {Shown{1, p1.ImageView_Preview->image(), 4.0 / 3.0},
                           Shown{2, p2.ImageView_Preview->image(), aspectTwo}}) {
        SCOPED_TRACE("pane " + std::to_string(s.pane));
        ASSERT_FALSE(s.image.isNull());
        EXPECT_EQ(wrongCorners(s.image), "");
        EXPECT_NEAR(double(s.image.width()) / s.image.height(), s.aspect, 0.03)
            << s.image.width() << "x" << s.image.height() << ": the other camera's picture";
    }

    // Each camera streams once, in its own format; two panes on one camera share its stream.
    EXPECT_EQ(requestsStarting(a, "S_FMT"), std::vector<std::string>{"S_FMT MJPG 640x480"}) << joined(a.requests());
    EXPECT_EQ(requestsStarting(a, "STREAMON").size(), 1u) << joined(a.requests());
    EXPECT_TRUE(a.streaming());
    if (b) {
        EXPECT_EQ(requestsStarting(*b, "S_FMT"), std::vector<std::string>{"S_FMT MJPG 1280x720"}) << joined(b->requests());
        EXPECT_EQ(requestsStarting(*b, "STREAMON").size(), 1u) << joined(b->requests());
        EXPECT_TRUE(b->streaming());
    }

    // Pane 2 emptied from its menu: pane 1 goes on, and a camera no pane shows stops streaming.
    g.paneVars(2).setIndexOfSelectedSSDevice(0);
    w.vc->func_ChangeSSDevice(2);
    ASSERT_TRUE(pumpUntil([&] { return g.nStatus_Preview2() == PreviewStatus_Empty && !p2.m_CaptureSession->isRunning(); }));
    // Counted only after pane 2 is empty, so the three further pictures come from a pane 1 that
    // outlived the change: from 40, the count has to reach 43.
    const int64_t before = p1.road->renderCount();
    EXPECT_TRUE(pumpUntil([&] { return p1.road->renderCount() >= before + 3; }));
    EXPECT_TRUE(a.streaming());
    if (b) {
        EXPECT_TRUE(pumpUntil([&] { return !b->streaming(); })) << joined(b->requests());
    }

    // Each session is stopped on its own queue and sync waits for it, so the stopping is over
    // before the device list is cleared and the cameras go.
    for (int n : {1, 2}) w.vc->pane(n).m_CaptureSessionQueue->sync([s = w.vc->pane(n).m_CaptureSession] { s->stopRunning(); });
    FindMyDevice2::sharedInstance()->clearDetectUSBDevices();
    FakeCaptureBackend::setFakesOnly(true);
}

TEST(UsbSplitScreenStart, APaneStreamsBeforeItsCameraAnsweredAControlAndItsMenuWaitsForTheValues) {
    REQUIRE_USB_CAMERAS();
    uvcfx::Camera cam(withBrightness(setup(0, {{V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}), 23));
    SplitWindow w(usbWindow());
    ASSERT_TRUE(w.vc);
    listCamerasSideBySide(w);
    auto& g = gv();
    const int64_t index = menuIndexOf(cam);
    ASSERT_GT(index, 0);
    // A lamp value other than 0, so that the 0 expected at the end shows a change.
    g.paneVars(2).setNSSLamp(2);
    cam.clearRequests();
    // Made after the search, which may need answers from the camera. From here a control request
    // waits until release() or the 20 second limit.
    HeldControls held(cam, scaledDeadline(std::chrono::seconds(20)));

    MainThreadWatch watch;
    pumpFor(50);  // the watch's first tick
    g.paneVars(2).setIndexOfSelectedSSDevice(index);
    w.vc->func_ChangeSSDevice(2);
    SplitScreenPane& p2 = w.vc->pane(2);
    ASSERT_TRUE(pumpUntil([&] {
        return g.nStatus_Preview2() == PreviewStatus_Streaming && p2.road->renderCount() >= 3 &&
               !p2.ImageView_Preview->image().isNull();
    }, 20000)) << "pane 2 status " << g.nStatus_Preview2();
    // A main thread blocked on a control would stay so until the limit of held lets it go, and
    // that pause would show up in longest.
    EXPECT_LT(watch.longest, mainThreadPauseBound().count()) << "the main thread waited for the camera";
    EXPECT_EQ(wrongCorners(p2.ImageView_Preview->image()), "");
    EXPECT_TRUE(requestsStarting(cam, "XU SET_CUR").empty()) << "no control has been answered yet";
    const auto uvc = g.paneVars(2).uvcSS();
    ASSERT_TRUE(uvc) << "the controller is there before the camera answers";
    EXPECT_FALSE(uvc->controlsRead());

    // Opened while the controls are still held: the slider is off and the field empty because no
    // value is known yet. After release() the same open menu has to fill itself in with the 23
    // that withBrightness gave the camera.
    auto* bright = openMenu(new SliderMenu(MenuTarget::pane(2), SliderMenu::Property::Brightness));
    EXPECT_FALSE(bright->Slider->isEnabled());
    EXPECT_EQ(bright->TextField_CurrentValue->text(), "");
    held.release();
    ASSERT_TRUE(pumpUntil([&] { return bright->Slider->isEnabled(); }));
    EXPECT_TRUE(uvc->controlsRead());
    EXPECT_EQ(bright->Slider->value(), 23);
    EXPECT_EQ(bright->TextField_CurrentValue->text(), "23");
    // The lamp was read and turned off before the controls were read.
    EXPECT_EQ(requestsStarting(cam, "XU SET_CUR"),
              (std::vector<std::string>{"XU SET_CUR unit 4 selector 5 00000900", "XU SET_CUR unit 4 selector 5 09000000"}))
        << joined(cam.requests());
    EXPECT_EQ(g.paneVars(2).nSSLamp(), 0);
    bright->close();

    p2.m_CaptureSessionQueue->sync([s = p2.m_CaptureSession] { s->stopRunning(); });
    FindMyDevice2::sharedInstance()->clearDetectUSBDevices();
    FakeCaptureBackend::setFakesOnly(true);
}

INSTANTIATE_TEST_SUITE_P(Panes, UsbSplitScreen,
                         ::testing::Values(Case{"OnOneCamera", false}, Case{"OnTwoCameras", true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.what); });

}  // namespace
