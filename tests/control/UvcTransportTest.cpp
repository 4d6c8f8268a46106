// SPDX-License-Identifier: GPL-3.0-or-later
// The real UVC backend's device walk over a copied sysfs tree. No camera is
// attached here, so the walk is checked up to opening the node.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "control/UVCController.h"
#include "av/UvcTransport.h"
#include "support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// sys/bus/usb/devices/1-2 -> sys/devices/usb1/1-2 with its VC interface
// 1-2:1.0 bound to `driver` and the given video nodes below it.
struct SysTree {
    QTemporaryDir dir;
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path sys() const { return root() / "sys"; }
    fs::path dev() const { return root() / "dev"; }

    void addCamera(const std::string& driver, const std::vector<std::string>& nodes) {
        const fs::path device = sys() / "devices/pci0000:00/usb1/1-2";
        writeFile(device / "busnum", "1\n");
        writeFile(device / "devpath", "2\n");
        writeFile(device / "idVendor", "1234\n");
        writeFile(device / "idProduct", "abcd\n");
        const auto bytes = makeUvcDescriptorBytes(true, 1, true, 2, true, 4, 0, 0x1234, 0xABCD);
        writeFile(device / "descriptors", std::string(bytes.begin(), bytes.end()));
        const fs::path iface = device / "1-2:1.0";
        writeFile(iface / "bInterfaceNumber", "00\n");
        fs::create_directories(sys() / "bus/usb/drivers" / driver);
        fs::create_symlink(sys() / "bus/usb/drivers" / driver, iface / "driver");
        for (const auto& n : nodes) {
            fs::create_directories(iface / "video4linux" / n);
            fs::create_directories(sys() / "class/video4linux" / n);
            fs::create_symlink(iface, sys() / "class/video4linux" / n / "device");
        }
        fs::create_directories(sys() / "bus/usb/devices");
        fs::create_symlink(device, sys() / "bus/usb/devices/1-2");
        // A hub interface entry next to it is not a device.
        fs::create_directories(sys() / "bus/usb/devices/1-0:1.0");
        fs::create_directories(dev());
    }
};

}  // namespace

TEST(UvcRealBackend, UniqueIdentifierAndLocationFromSysfs) {
    SysTree t;
    t.addCamera("uvcvideo", {"video42"});
    EXPECT_EQ(usbCameraUniqueIDForV4l2Node("video42", t.sys().string()), "0x012000001234abcd");
    EXPECT_EQ(usbCameraUniqueIDForV4l2Node("video9", t.sys().string()), "");
    V4l2UvcBackend backend(t.sys().string(), t.dev().string());
    EXPECT_EQ(backend.locationIDForDevicePath(t.dev().string() + "/video42"), 0x01200000u);
    EXPECT_EQ(backend.locationIDForDevicePath(t.dev().string() + "/../video42"), 0u);
    EXPECT_EQ(backend.locationIDForDevicePath("/elsewhere/video42"), 0u);
}

TEST(UvcRealBackend, WalkGoesPastNodesItCannotUse) {
    SysTree t;
    t.addCamera("uvcvideo", {"video42", "video43"});
    // video42 is missing from dev (cannot be opened); video43 is a plain file
    // (opens, but is no V4L2 device).
    writeFile(t.dev() / "video43", "");
    LogCapture log;
    V4l2UvcBackend backend(t.sys().string(), t.dev().string());
    EXPECT_FALSE(backend.openDevice(0x01200000).has_value());
    EXPECT_TRUE(log.containsText("CameraControl Error: IOCreatePlugInInterfaceForService returned 0x00000002."));
    EXPECT_TRUE(log.containsText("CameraControl Error: QueryInterface returned 25."));
    EXPECT_FALSE(backend.openDevice(0x01300000).has_value());  // no device there
}

TEST(UvcRealBackend, RefusesAnInterfaceNotDrivenByUvcvideo) {
    SysTree t;
    t.addCamera("usbfs", {"video42"});
    writeFile(t.dev() / "video42", "");
    LogCapture log;
    V4l2UvcBackend backend(t.sys().string(), t.dev().string());
    EXPECT_FALSE(backend.openDevice(0x01200000).has_value());
    EXPECT_FALSE(log.containsText("QueryInterface"));  // the node was not even opened

    // Through the controller, as discovery's probe uses it.
    setUvcBackend(std::make_shared<V4l2UvcBackend>(t.sys().string(), t.dev().string()));
    EXPECT_EQ(UVCController::initWithDeviceIDString(QString("0x012000001234abcd")), nullptr);
    EXPECT_EQ(UVCController::initWithDeviceIDString(QString::fromStdString(t.dev().string() + "/video42")), nullptr);
    setUvcBackend(nullptr);
}
