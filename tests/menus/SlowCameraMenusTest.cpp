// SPDX-License-Identifier: GPL-3.0-or-later
// The camera menus with a network camera that answers slowly or not at all:
// every command waits on the camera's queue, the main thread goes on, the
// command reaches the camera with its value and the menu shows the camera's
// answer once it came.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <functional>

#include "MenusTestSupport.h"
#include "menus/CameraToolbar.h"
#include "menus/DeviceMenu.h"
#include "menus/FocusMenu.h"
#include "menus/ListMenus.h"
#include "menus/SliderMenus.h"
#include "support/MainThreadWatch.h"
#include "support/MenuOpening.h"

using namespace menutest;
using namespace std::chrono_literals;

namespace {

struct SlowCameraFixture : ::testing::Test {
    MenuStateScope state;
    FakeUvcScope uvc;
};

// The requests of one control id that set a value, in order.
std::vector<std::string> setsOf(const SimCameraHttp& sim, uint32_t id) {
    std::vector<std::string> out;
    const std::string tag = "id=" + std::to_string(id) + ",value=";
    for (const auto& r : sim.requests())
        if (r.find(tag) != std::string::npos) out.push_back(r.substr(r.find(tag) + tag.size()));
    return out;
}

std::string packed(uint32_t value) { return std::to_string(value); }

}  // namespace

// Each row opens a menu of the live view or of a pane and uses it while the
// camera takes 1.2 s for every reply. While the menu waits it shows nothing
// it has not heard from the camera; then it shows the answer.
TEST_F(SlowCameraFixture, EveryMenuCommandWaitsOnTheCamerasQueueAndTheMenuFollowsTheAnswer) {
    const auto late = 1200ms;
    struct Case {
        const char* name;
        int pane;  // 0 the live view
        std::function<void(SimCameraHttp&)> camera;
        std::function<void(const MenuTarget&, SimCameraHttp&)> use;
    } cases[] = {
        {"lamp", 0, [](SimCameraHttp& sim) { sim.setValue(R5NControlID::Lamp, 2); },
         [](const MenuTarget& t, SimCameraHttp& sim) {
             auto* m = openMenu(new LampMenu(t));
             EXPECT_FALSE(m->TableView_Lamp->isEnabled()) << "rows before the camera's level";
             EXPECT_EQ(m->selectedRow(), -1);
             ASSERT_TRUE(pumpUntil([&] { return m->selectedRow() == 2; }));
             EXPECT_TRUE(m->TableView_Lamp->isEnabled());
             // The camera's level differs from the stored one: it is stored and sent back, as when read at once.
             EXPECT_EQ(gv().indexOfSelectedLamp_LiveView(), 2);
             m->TableView_Lamp->setCurrentRow(3);
             EXPECT_EQ(gv().indexOfSelectedLamp_LiveView(), 3);
             ASSERT_TRUE(pumpUntil([&] { return sim.value(R5NControlID::Lamp) == 3; }));
             EXPECT_EQ(setsOf(sim, R5NControlID::Lamp),
                       (std::vector<std::string>{packed(R5NCOM::lampValue(2)), packed(R5NCOM::lampValue(3))}));
             m->close();
         }},
        {"lamp of a pane", 3, [](SimCameraHttp& sim) { sim.setValue(R5NControlID::Lamp, 1); },
         [](const MenuTarget& t, SimCameraHttp& sim) {
             auto* m = openMenu(new LampMenu(t));
             // The camera's level, sent back as the pane's (as when it is read at once).
             ASSERT_TRUE(pumpUntil([&] { return m->selectedRow() == 1; }));
             EXPECT_EQ(gv().nSSLamp3(), 1);
             ASSERT_TRUE(camerasAnswered());
             EXPECT_EQ(setsOf(sim, R5NControlID::Lamp), std::vector<std::string>{packed(R5NCOM::lampValue(1))});
             m->close();
         }},
        {"focus", 2,
         [](SimCameraHttp& sim) {
             sim.setValue(R5NControlID::OneTouchAF, 0);
             sim.setValue(R5NControlID::Focus, 90);
         },
         [](const MenuTarget& t, SimCameraHttp& sim) {
             auto* m = openMenu(new FocusMenu(t));
             EXPECT_FALSE(m->Slider_Focus->isEnabled());
             EXPECT_FALSE(m->CheckBox_AutoFocus->isEnabled());
             ASSERT_TRUE(pumpUntil([&] { return m->Slider_Focus->isEnabled(); }));
             EXPECT_EQ(m->Slider_Focus->value(), 90);
             EXPECT_EQ(m->TextField_Focus->text(), "90");
             EXPECT_FALSE(m->CheckBox_AutoFocus->isChecked());
             m->Slider_Focus->setValue(120);
             m->Slider_Focus->setValue(121);
             m->CheckBox_AutoFocus->click();
             EXPECT_FALSE(m->Slider_Focus->isEnabled());
             ASSERT_TRUE(pumpUntil([&] { return sim.value(R5NControlID::OneTouchAF) == 1; }));
             // In the order given, each with its value.
             EXPECT_EQ(setsOf(sim, R5NControlID::Focus), (std::vector<std::string>{"120", "121"}));
             EXPECT_EQ(sim.value(R5NControlID::Focus), 121);
             m->CheckBox_AutoFocus->click();
             ASSERT_TRUE(pumpUntil([&] { return m->Slider_Focus->isEnabled(); }));
             EXPECT_EQ(sim.value(R5NControlID::OneTouchAF), 0);
             EXPECT_EQ(m->Slider_Focus->value(), 121);
             m->close();
         }},
        {"brightness", 0,
         [](SimCameraHttp& sim) {
             sim.setRange(R5NControlID::Brightness, 0, 200, 100);
             sim.setValue(R5NControlID::Brightness, 50);
         },
         [](const MenuTarget& t, SimCameraHttp& sim) {
             auto* m = openMenu(new SliderMenu(t, SliderMenu::Property::Brightness));
             EXPECT_FALSE(m->Slider->isEnabled());
             EXPECT_FALSE(m->Button_Default->isEnabled());
             EXPECT_TRUE(m->TextField_CurrentValue->text().isEmpty());
             ASSERT_TRUE(pumpUntil([&] { return m->Slider->isEnabled(); }));
             EXPECT_EQ(m->Slider->maximum(), 200);
             EXPECT_EQ(m->Slider->value(), 50);
             m->Slider->setValue(70);
             ASSERT_TRUE(pumpUntil([&] { return sim.value(R5NControlID::Brightness) == 70; }));
             m->Button_Default_click();
             EXPECT_EQ(m->Slider->value(), 100);
             ASSERT_TRUE(pumpUntil([&] { return sim.value(R5NControlID::Brightness) == 100; }));
             m->close();
         }},
        {"brightness of a pane", 4,
         [](SimCameraHttp& sim) {
             sim.setRange(R5NControlID::Brightness, 0, 255, 128);
             sim.setValue(R5NControlID::Brightness, 20);
         },
         [](const MenuTarget& t, SimCameraHttp& sim) {
             auto* m = openMenu(new SliderMenu(t, SliderMenu::Property::Brightness));
             ASSERT_TRUE(pumpUntil([&] { return m->Slider->isEnabled(); }));
             EXPECT_EQ(m->Slider->value(), 20);
             m->Slider->setValue(30);
             m->Slider->setValue(31);
             ASSERT_TRUE(camerasAnswered());
             EXPECT_EQ(setsOf(sim, R5NControlID::Brightness), (std::vector<std::string>{"30", "31"}));
             m->close();
         }},
        {"power line", 1, [](SimCameraHttp& sim) { sim.setValue(R5NControlID::PowerLineFrequency, 2); },
         [](const MenuTarget& t, SimCameraHttp&) {
             auto* m = openMenu(new DeviceMenu(t));
             EXPECT_FALSE(m->RadioButton_60Hz->isChecked());
             ASSERT_TRUE(pumpUntil([&] { return m->RadioButton_60Hz->isChecked(); }));
             EXPECT_FALSE(m->RadioButton_50Hz->isChecked());
             m->close();
         }},
        {"one-touch auto focus", 0, [](SimCameraHttp& sim) { sim.setValue(R5NControlID::OneTouchAF, 0); },
         [](const MenuTarget& t, SimCameraHttp& sim) {
             triggerOneTouchAutoFocus(t);
             ASSERT_TRUE(pumpUntil([&] { return sim.value(R5NControlID::OneTouchAF) == 1; }));
             EXPECT_EQ(setsOf(sim, R5NControlID::OneTouchAF),
                       std::vector<std::string>{packed(R5NCOM::oneTouchAFValue(1))});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMenuState();
        SimCameraHttp sim("127.0.0.71");
        ASSERT_TRUE(sim.start());
        c.camera(sim);
        sim.setReplyMode(SimCameraHttp::ReplyMode::Late, late);
        auto& g = gv();
        g.setNConnectionType(c.pane == 2 ? 1 : 2);
        auto com = commandObjectFor(sim, c.pane == 0 ? R5NCOM::sharedInstance() : nullptr);
        com->setRequestTimeout(scaledDeadline(10000ms));
        switch (c.pane) {
        case 1: g.setObjR5N1(com); break;
        case 2: g.setObjR5N2(com); break;
        case 3: g.setObjR5N3(com); break;
        case 4: g.setObjR5N4(com); break;
        default: break;
        }
        if (c.pane == 1) g.setIndexOfSelectedSSWiFiDevice1(1);
        MainThreadWatch watch;
        c.use(c.pane == 0 ? MenuTarget::liveView() : MenuTarget::pane(c.pane), sim);
        ASSERT_TRUE(camerasAnswered());
        EXPECT_LE(watch.longest, mainThreadPauseBound().count()) << "the main thread waited for the camera";
        sim.stop();
    }
}

// A camera that sends its reply a byte a second, or never: the menu waits
// without holding up the window, and a call-off (what a close or a
// disconnect does) ends the wait at once; nothing more goes to the camera.
TEST_F(SlowCameraFixture, ACallOffEndsTheWaitOfATrickleOrSilentCameraAndSendsNothingMore) {
    const SimCameraHttp::ReplyMode modes[] = {SimCameraHttp::ReplyMode::Trickle, SimCameraHttp::ReplyMode::Never};
    for (const auto mode : modes) {
        SCOPED_TRACE(mode == SimCameraHttp::ReplyMode::Trickle ? "a byte a second" : "never");
        resetMenuState();
        SimCameraHttp sim("127.0.0.72");
        ASSERT_TRUE(sim.start());
        sim.setValue(R5NControlID::Lamp, 2);
        sim.setReplyMode(mode);
        gv().setNConnectionType(2);
        auto com = commandObjectFor(sim);
        com->setRequestTimeout(scaledDeadline(30000ms));
        gv().setObjR5N2(com);
        MainThreadWatch watch;
        auto* m = openMenu(new LampMenu(MenuTarget::pane(2)));
        ASSERT_TRUE(pumpUntil([&] { return sim.requestCount() == 1; }));
        // The one-touch focus pressed meanwhile waits behind the question in flight.
        triggerOneTouchAutoFocus(MenuTarget::pane(2));
        pumpFor(1500);
        EXPECT_FALSE(cameraQueuesIdle());
        EXPECT_FALSE(m->TableView_Lamp->isEnabled());
        QElapsedTimer callOff;
        callOff.start();
        CameraQueue::of(2).callOff();
        ASSERT_TRUE(camerasAnswered());
        EXPECT_LT(callOff.elapsed(), scaledDeadline(3000ms).count()) << "the call-off waited for the camera";
        EXPECT_LE(watch.longest, mainThreadPauseBound().count()) << "the main thread waited for the camera";
        // The question's answer is dropped; the focus command was never sent.
        pumpFor(300);
        EXPECT_EQ(m->selectedRow(), -1);
        EXPECT_EQ(sim.requestCount(), 1u);
        EXPECT_TRUE(setsOf(sim, R5NControlID::OneTouchAF).empty());
        EXPECT_EQ(sim.value(R5NControlID::OneTouchAF), 0);
        m->close();
        sim.stop();
    }
}
