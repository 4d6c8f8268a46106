// SPDX-License-Identifier: GPL-3.0-or-later
// UVC controller over the fake transport: identifiers, descriptors, decoding,
// clamping, writes and the vendor extension-unit commands.
#include <gtest/gtest.h>

#include <QString>

#include "control/UVCController.h"
#include "av/UvcTransport.h"
#include "support/TestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kLocation = 0x01234567;
// Chosen to differ from 1 and 2, the terminal and unit numbers the parser falls back to, so a test
// can tell an id that was read from one that was assumed.
constexpr int kTerminal = 3, kUnit = 5, kXU = 4;
constexpr uint8_t kIf = 1;

// Installs a fake backend with one camera for the life of a test.
class UvcFixture : public ::testing::Test {
protected:
    // The backend must be installed and hold the camera before a controller is made, because the
    // controller looks up its device and reads its controls while it is being created.
    void SetUp() override {
        backend = std::make_shared<FakeUvcBackend>();
        setUvcBackend(backend);
        camera = addCamera(kLocation, makeUvcDescriptorBytes(true, kTerminal, true, kUnit, true, kXU, kIf));
    }
    // The backend is set for the whole process, so it is taken out again to keep one test's camera
    // from showing up in the next.
    void TearDown() override { setUvcBackend(nullptr); }

    // Adds to the backend but does not change the fixture's camera member. A test that swaps the
    // device assigns the result itself, or the request helpers would go on watching the old one.
    std::shared_ptr<FakeUvcCamera> addCamera(uint32_t location, Bytes descriptors) {
        auto cam = std::make_shared<FakeUvcCamera>(location, std::move(descriptors));
        backend->addCamera(cam);
        return cam;
    }
    std::shared_ptr<UVCController> make() { return UVCController::initWithLocationID(kLocation); }
    // UVC addresses a unit with its id in the high byte and the interface number in the low byte:
    // unit 5 on interface 1 is 0x0501.
    static uint16_t wIndex(int unit) { return uint16_t((unit << 8) | kIf); }

    // Picks out the writes in the order they were sent, leaving aside the reads.
    std::vector<FakeUvcCamera::Recorded> setRequests() const {
        std::vector<FakeUvcCamera::Recorded> out;
        for (auto& r : camera->requests())
            if (r.bRequest == uvc::SET_CUR) out.push_back(r);
        return out;
    }

    std::shared_ptr<FakeUvcBackend> backend;
    std::shared_ptr<FakeUvcCamera> camera;
};

}  // namespace

// ---- identifiers ---------------------------------------------------------------

TEST(UvcIdentifier, LocationFromBusAndPortPath) {
    // The bus number fills the top byte, and each port of the path takes one hex digit from the
    // left: bus 1 with "2.3" is 0x01230000. Six ports fill the number. A seventh port, port 16,
    // bus 0 or an empty path part cannot be expressed and gives 0.
    struct Case {
        int bus;
        const char* devpath;
        uint32_t location;
    } cases[] = {
        {1, "2.3", 0x01230000}, {3, "1", 0x03100000}, {1, "0", 0x01000000}, {2, "1.2.3.4.5.6", 0x02123456},
        {2, "1.2.3.4.5.6.7", 0}, {1, "16", 0}, {0, "1", 0}, {1, "1..2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(usbLocationID(c.bus, c.devpath), c.location) << c.bus << " " << c.devpath;
    // The unique id is the location in eight hex digits followed by four each for the two device
    // numbers, in lower case and padded with zeros. That fixed layout lets the location be taken
    // back out of the front.
    EXPECT_EQ(usbCameraUniqueID(0x01230000, 0x1234, 0xABCD), "0x012300001234abcd");
    EXPECT_EQ(locationIDFromUniqueID(usbCameraUniqueID(0x01230000, 0x1234, 0xABCD)), 0x01230000u);
}

// Covers what may stand in a stored device id: a hex id whose upper 32 bits are the location, or a
// device node path. Something as short as "0x12345678" is read as a 64-bit number, so its location
// part is 0 and nothing is made.
TEST_F(UvcFixture, UniqueIdentifierTable) {
    camera->setNodePath("/dev/video7");
    struct Case {
        const char* id;
        bool made;
    } cases[] = {
        {"0x0123456789abcdef", true},   // first eight digits are the location
        {"0x01234567FFFFFFFF", true},
        {"0x0123456700000000", true},
        {"0x89abcdef01234567", false},  // no device at that location
        {"0x12345678", false},          // upper 32 bits are 0
        {"0x1", false},
        {"0x", false},
        {"", false},
        {"0123456789abcdef", false},    // no 0x
        {"fake:camera", false},
        {"BuiltInCamera", false},
        {"/dev/video7", true},          // node path, looked up by the backend
        {"/dev/video8", false},
    };
    for (const auto& c : cases) {
        auto ctl = UVCController::initWithDeviceIDString(QString(c.id));
        EXPECT_EQ(ctl != nullptr, c.made) << c.id;
        if (ctl) {
            // The node path row must also end up with the camera's location, although the path
            // itself does not contain it.
            EXPECT_EQ(ctl->deviceLocationID(), kLocation) << c.id;
        }
    }
    // A null string is a separate case from the empty one in the table and must be refused as
    // well.
    EXPECT_EQ(UVCController::initWithDeviceIDString(QString()), nullptr);
}

TEST_F(UvcFixture, UnknownLocationLogsAndGivesNothing) {
    LogCapture log;
    // The location is logged in decimal and in hex: 0x00ABCDEF is 11259375.
    EXPECT_EQ(UVCController::initWithLocationID(0x00ABCDEF), nullptr);
    EXPECT_TRUE(log.contains("\t\tERR: couldn't create CameraController with locationID 11259375, ABCDEF"));
    camera->setOpenable(false);  // a device that cannot be opened is passed by
    EXPECT_EQ(make(), nullptr);
}

// ---- descriptors -------------------------------------------------------------------

TEST(UvcDescriptors, HandWrittenCameraDescriptor) {
    // Device, configuration, IAD, VC interface 0 with header, camera terminal 1,
    // processing unit 2, extension unit 6, output terminal; VS interface 1
    // whose MJPEG format (subtype 06) must not be taken for an extension unit.
    const Bytes bytes = {
        0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x6D, 0x04, 0x25, 0x08, 0x10, 0x00, 0x00, 0x02, 0x01, 0x01,
        0x09, 0x02, 0x9E, 0x00, 0x02, 0x01, 0x00, 0x80, 0xFA,
        0x08, 0x0B, 0x00, 0x02, 0x0E, 0x03, 0x00, 0x00,
        0x09, 0x04, 0x00, 0x00, 0x01, 0x0E, 0x01, 0x00, 0x00,
        0x0D, 0x24, 0x01, 0x00, 0x01, 0x4D, 0x00, 0x80, 0xC3, 0xC9, 0x01, 0x01, 0x01,
        0x12, 0x24, 0x02, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0A, 0x00, 0x00,
        0x0B, 0x24, 0x05, 0x02, 0x01, 0x00, 0x00, 0x02, 0x7F, 0x17, 0x00,
        0x1B, 0x24, 0x06, 0x06, 0xA2, 0x9E, 0x76, 0x41, 0xDE, 0x04, 0x47, 0xE3, 0x8B, 0x2B, 0xF4, 0x34, 0x1A, 0xFF,
        0x00, 0x3B, 0x08, 0x01, 0x02, 0x02, 0xFF, 0x00, 0x00,
        0x09, 0x24, 0x03, 0x04, 0x01, 0x01, 0x00, 0x06, 0x00,
        0x07, 0x05, 0x83, 0x03, 0x10, 0x00, 0x08,
        0x05, 0x25, 0x03, 0x10, 0x00,
        0x09, 0x04, 0x01, 0x00, 0x00, 0x0E, 0x02, 0x00, 0x00,
        0x0E, 0x24, 0x01, 0x01, 0x00, 0x00, 0x81, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x0B, 0x24, 0x06, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    };
    // The walk has to know which interface a class descriptor belongs to, because subtype 06 means
    // an extension unit under video control and an MJPEG format under video streaming.
    const auto info = parseUvcDescriptors(bytes);
    EXPECT_TRUE(info.hasConfiguration);
    EXPECT_TRUE(info.hasVideoControl);
    EXPECT_EQ(info.interfaceNumber, 0);
    EXPECT_EQ(info.inputTerminalID, 1);
    EXPECT_EQ(info.processingUnitID, 2);
    // The MJPEG format further on has 1 in the byte where a unit keeps its id, so mixing the two
    // up would show as 1 here instead of 6.
    EXPECT_EQ(info.extensionUnitID, 6);

    // Without the extension unit the streaming interface's MJPEG format must
    // not stand in for it.
    Bytes noXU(bytes);
    // The sum of the descriptor lengths before the extension unit: device, configuration,
    // association, interface, header, camera terminal and processing unit, 86 bytes in all.
    // Changing the byte table above means changing this sum.
    const size_t xuAt = 18 + 9 + 8 + 9 + 13 + 18 + 11;
    // Guards the offset: the third byte of the descriptor at that place must be the extension unit
    // subtype before 27 bytes, its full length of 0x1B, are cut out.
    ASSERT_EQ(noXU[xuAt + 2], 0x06);
    noXU.erase(noXU.begin() + long(xuAt), noXU.begin() + long(xuAt + 27));
    EXPECT_EQ(parseUvcDescriptors(noXU).extensionUnitID, -1);

    // Cut inside the processing unit: what came before still counts.
    const auto cut = parseUvcDescriptors(bytes.data(), 18 + 9 + 8 + 9 + 13 + 18 + 5);
    EXPECT_EQ(cut.inputTerminalID, 1);
    // The flag is the real check here. The id below reads 2 in either case, since this camera's
    // processing unit has the same number as the fallback.
    EXPECT_FALSE(cut.foundProcessingUnit);
    EXPECT_EQ(cut.processingUnitID, 2);
}

// A missing camera terminal gives 1 and a missing processing unit gives 2, but a missing extension
// unit gives -1, so there is no default for vendor commands to go to.
TEST(UvcDescriptors, WithAndWithoutEachUnit) {
    struct Case {
        bool terminal, unit, xu;
        int wantTerminal, wantUnit, wantXU;
    } cases[] = {
        {true, true, true, 3, 5, 4},   {false, true, true, 1, 5, 4}, {true, false, true, 3, 2, 4},
        {true, true, false, 3, 5, -1}, {false, false, false, 1, 2, -1},
    };
    for (const auto& c : cases) {
        const auto info = parseUvcDescriptors(makeUvcDescriptorBytes(c.terminal, 3, c.unit, 5, c.xu, 4, 2));
        SCOPED_TRACE(testing::Message() << c.terminal << c.unit << c.xu);
        EXPECT_TRUE(info.hasVideoControl);
        EXPECT_EQ(info.interfaceNumber, 2);
        EXPECT_EQ(info.inputTerminalID, c.wantTerminal);
        EXPECT_EQ(info.processingUnitID, c.wantUnit);
        EXPECT_EQ(info.extensionUnitID, c.wantXU);
    }
    // A device with no video interface at all, and garbage.
    const Bytes storage = {0x12, 0x01, 0x00, 0x02, 0, 0, 0, 64, 1, 2, 3, 4, 0, 1, 1, 2, 3, 1,
                           0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,
                           0x09, 0x04, 0x00, 0x00, 0x02, 0x08, 0x06, 0x50, 0x00};
    // The one interface here has class 0x08, mass storage, so the configuration is well formed but
    // offers no video control.
    EXPECT_FALSE(parseUvcDescriptors(storage).hasVideoControl);
    // The first byte is a descriptor length of 0. A walk that steps by that length would never
    // move on, so the parser has to stop there and return its defaults.
    const Bytes junk = {0x00, 0x24, 0x02, 0x07};
    const auto j = parseUvcDescriptors(junk);
    EXPECT_FALSE(j.hasVideoControl);
    EXPECT_EQ(j.inputTerminalID, 1);
}

// The first configuration has no extension unit while the second has one with id 9. A parser that
// read on past the first would report 9 here, and perhaps 7 and 8 for the other two.
TEST(UvcDescriptors, OnlyTheFirstConfigurationCounts) {
    Bytes first = makeUvcDescriptorBytes(true, 3, true, 5, false, 0, 0);
    Bytes second = makeUvcDescriptorBytes(true, 7, true, 8, true, 9, 0);
    second.erase(second.begin(), second.begin() + 18);  // drop its device descriptor
    first.insert(first.end(), second.begin(), second.end());
    const auto info = parseUvcDescriptors(first);
    EXPECT_EQ(info.inputTerminalID, 3);
    EXPECT_EQ(info.processingUnitID, 5);
    EXPECT_EQ(info.extensionUnitID, -1);
}

// The ids found in the descriptors must reach the requests, and so must the absence of one.
TEST_F(UvcFixture, ControllerTakesUnitIdsFromDescriptors) {
    auto ctl = make();
    ASSERT_TRUE(ctl);
    EXPECT_EQ(ctl->inputTerminalID(), kTerminal);
    EXPECT_EQ(ctl->processingUnitID(), kUnit);
    EXPECT_EQ(ctl->extensionUnitID(), kXU);
    EXPECT_EQ(ctl->interfaceNumber(), kIf);

    // Without an extension unit its requests carry 0xFF as unit and fail.
    backend->removeAll();
    camera = addCamera(kLocation, makeUvcDescriptorBytes(true, kTerminal, true, kUnit, false, 0, kIf));
    ctl = make();
    ASSERT_TRUE(ctl);
    EXPECT_EQ(ctl->extensionUnitID(), -1);
    // Making the controller has already produced a series of reads; clearing them leaves just the
    // lamp request to count.
    camera->clearRequests();
    EXPECT_EQ(ctl->get_R5N_LampControl(), -1);
    auto reqs = camera->requests();
    // A lamp read is normally two requests, a write that selects the command and then the read.
    // The first one fails here, so the second is not sent.
    ASSERT_EQ(reqs.size(), 1u);
    // The missing id -1 becomes 0xFF in the high byte, with interface 1 in the low byte.
    EXPECT_EQ(reqs[0].wIndex, 0xFF01);
}

// ---- reading and decoding ------------------------------------------------------------

TEST_F(UvcFixture, DecodeTable) {
    // One control with the raw replies of the camera and the decoded result. Bytes arrive lowest
    // first: F6 FF is 0xFFF6, which is -10 for a signed control and would be 65526 for an unsigned
    // one. Unsupported rows expect -1 in every decoded field, the size included.
    struct Case {
        UVCControlIndex index;
        Bytes info, cur, min, max, def;
        bool supported;
        int64_t val, wantMin, wantMax, wantDef;
        // The length the camera answered with, not the one asked for; writes use it later, as the
        // one-byte power line control shows.
        int actualSize;
    } cases[] = {
        // brightness is signed, 2 bytes
        {kUVCBright, {0x03}, {0xF6, 0xFF}, {0xC0, 0xFF}, {0x40, 0x00}, {0x00, 0x00}, true, -10, -64, 64, 0, 2},
        // backlight unsigned 2 bytes: 00 80 is 32768
        {kUVCBacklight, {0x03}, {0x00, 0x80}, {0x00, 0x00}, {0xFF, 0xFF}, {0x01, 0x00}, true, 32768, 0, 65535, 1, 2},
        // read only: unsupported
        {kUVCContrast, {0x01}, {0x10, 0x00}, {0, 0}, {0x20, 0}, {0x10, 0}, false, -1, -1, -1, -1, -1},
        // power line asked with 2 bytes, answered with 1
        {kUVCPowerLine, {0x03}, {0x02}, {0x00}, {0x03}, {0x01}, true, 2, 0, 3, 1, 1},
        // exposure time, 4 bytes unsigned
        {kUVCExposureTime, {0x0F}, {0x9C, 0x00, 0x00, 0x80}, {1, 0, 0, 0}, {0x10, 0x27, 0, 0}, {0x9C, 0, 0, 0},
         true, 0x8000009C, 1, 10000, 156, 4},
        // hue, signed: 7F FF is positive, 00 80 the most negative
        {kUVCHue, {0x03}, {0xFF, 0x7F}, {0x00, 0x80}, {0xFF, 0x7F}, {0, 0}, true, 32767, -32768, 32767, 0, 2},
        // GET_CUR answers nothing: unsupported
        {kUVCGain, {0x03}, {}, {0, 0}, {0, 1}, {0, 0}, false, -1, -1, -1, -1, -1},
        // pan-tilt absolute is 8 bytes: always unsupported
        {kUVCPanTilt, {0x03}, Bytes(8, 1), Bytes(8, 0), Bytes(8, 2), Bytes(8, 0), false, -1, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        const UVCControlInfo& row = UVCControlTable()[c.index];
        // The control table marks whether a control lives in the camera terminal or in the
        // processing unit; the reply has to be stored under the same unit the controller will ask.
        const int unit = row.unit == 1 ? kTerminal : kUnit;
        camera->setReply(uvc::GET_INFO, unit, row.selector, c.info);
        // An empty entry means that no reply is registered, so the fake leaves that request
        // unanswered instead of returning zero bytes.
        if (!c.cur.empty()) camera->setReply(uvc::GET_CUR, unit, row.selector, c.cur);
        camera->setReply(uvc::GET_MIN, unit, row.selector, c.min);
        camera->setReply(uvc::GET_MAX, unit, row.selector, c.max);
        camera->setReply(uvc::GET_DEF, unit, row.selector, c.def);
    }
    // The controller has to be made after all replies are in place, as the values checked below
    // were read during its creation.
    auto ctl = make();
    ASSERT_TRUE(ctl);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << int(c.index));
        const UVCParam& p = ctl->param(c.index);
        EXPECT_EQ(p.supported, c.supported);
        EXPECT_EQ(p.val, c.val);
        EXPECT_EQ(p.min, c.wantMin);
        EXPECT_EQ(p.max, c.wantMax);
        EXPECT_EQ(p.def, c.wantDef);
        EXPECT_EQ(p.actualSize, c.actualSize);
        // Compares addresses: each parameter points at its own row of the shared table and not at
        // a copy.
        EXPECT_EQ(p.ctrlInfo, &UVCControlTable()[c.index]);
    }
    EXPECT_EQ(ctl->bright(), -10);
    EXPECT_EQ(ctl->minBright(), -64);
    EXPECT_EQ(ctl->powerLine(), 2);
    EXPECT_TRUE(ctl->powerLineSupported());
    // Controls the camera never answered are unsupported and read as 0.
    EXPECT_FALSE(ctl->focusSupported());
    // The accessors turn an unsupported control into 0, while the parameter underneath keeps -1.
    // Callers must ask whether it is supported to tell this 0 from a real one.
    EXPECT_EQ(ctl->focus(), 0);
    EXPECT_EQ(ctl->maxFocus(), 0);
    EXPECT_EQ(ctl->param(kUVCFocus).val, -1);
}

// Fixes the sequence of requests for one control with a range and for one without.
TEST_F(UvcFixture, RequestsOfOneReadAreTheRightShape) {
    camera->setControl(kUnit, 0x02, 2, 5, -10, 10, 0);  // brightness
    camera->setReply(uvc::GET_INFO, kTerminal, 0x08, {0x03});  // auto focus: no min/max
    camera->setReply(uvc::GET_CUR, kTerminal, 0x08, {0x01});
    camera->setReply(uvc::GET_DEF, kTerminal, 0x08, {0x01});
    auto ctl = make();
    ASSERT_TRUE(ctl);
    std::vector<FakeUvcCamera::Recorded> bright, af;
    for (auto& r : camera->requests()) {
        // The selector sits in the high byte of wValue, so brightness, selector 2, is 0x0200. Unit
        // and interface are compared too, because the same selector number can exist in another
        // unit.
        if (r.wValue == 0x0200 && r.wIndex == wIndex(kUnit)) bright.push_back(r);
        if (r.wValue == 0x0800 && r.wIndex == wIndex(kTerminal)) af.push_back(r);
    }
    ASSERT_EQ(bright.size(), 5u);
    // GET_INFO comes first since its flags decide whether the control can be used at all, as the
    // read-only row of the decode table shows.
    const uint8_t order[] = {uvc::GET_INFO, uvc::GET_CUR, uvc::GET_MIN, uvc::GET_MAX, uvc::GET_DEF};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bright[i].bmRequestType, 0xA1);
        EXPECT_EQ(bright[i].bRequest, order[i]);
        // GET_INFO is asked for one byte; the requests after it use the two bytes of the
        // brightness value.
        EXPECT_EQ(bright[i].wLength, i == 0 ? 1 : 2);
    }
    // On/off controls such as auto focus are not asked for a minimum and maximum, so three
    // requests are enough and the missing range does not make them unsupported.
    ASSERT_EQ(af.size(), 3u);
    EXPECT_EQ(af[1].bRequest, uvc::GET_CUR);
    EXPECT_EQ(af[2].bRequest, uvc::GET_DEF);
    EXPECT_TRUE(ctl->autoFocus());
    // 24 controls, each at least one GET_INFO, and nothing written.
    EXPECT_TRUE(setRequests().empty());
}

TEST_F(UvcFixture, MissingRangeMakesTheControlUnsupported) {
    camera->setControl(kTerminal, 0x06, 2, 100, 0, 1000, 50);  // focus
    // The current value, minimum and default still answer. One missing range reply is enough to
    // drop the control, because writes could not be clamped without it.
    camera->clearReply(uvc::GET_MAX, kTerminal, 0x06);
    auto ctl = make();
    EXPECT_FALSE(ctl->focusSupported());
    EXPECT_EQ(ctl->param(kUVCFocus).min, -1);
    EXPECT_EQ(ctl->param(kUVCFocus).actualSize, -1);
}

// The raw value is compared with 1 and not merely tested for being non-zero, so 2 counts as off.
TEST_F(UvcFixture, AutoFocusIsOnOnlyForValueOne) {
    for (int value : {0, 1, 2}) {
        camera->setReply(uvc::GET_INFO, kTerminal, 0x08, {0x03});
        camera->setReply(uvc::GET_CUR, kTerminal, 0x08, {uint8_t(value)});
        camera->setReply(uvc::GET_DEF, kTerminal, 0x08, {0x00});
        // A new controller for each value, as the state is taken from the camera when the
        // controller is made.
        auto ctl = make();
        EXPECT_EQ(ctl->autoFocus(), value == 1) << value;
    }
}

// ---- writing ---------------------------------------------------------------------------

TEST_F(UvcFixture, WritesAreClampedAndSentInTheReturnedLength) {
    camera->setControl(kTerminal, 0x06, 2, 100, 10, 1000, 50);  // focus
    camera->setControl(kUnit, 0x02, 2, 0, -64, 64, 0);          // brightness
    camera->setReply(uvc::GET_INFO, kUnit, 0x05, {0x03});      // power line, 1 byte answers
    camera->setReply(uvc::GET_CUR, kUnit, 0x05, {0x01});
    camera->setReply(uvc::GET_MIN, kUnit, 0x05, {0x00});
    camera->setReply(uvc::GET_MAX, kUnit, 0x05, {0x02});
    camera->setReply(uvc::GET_DEF, kUnit, 0x05, {0x01});
    auto ctl = make();
    ASSERT_TRUE(ctl->focusSupported());

    struct Case {
        // The rows run in order on one controller. Focus 5000 is limited to 1000, which is 0x03E8
        // and goes out as E8 03. Brightness -100 is limited to -64, sent as C0 FF.
        std::function<int()> write;
        std::function<int64_t()> read;
        int64_t cached;
        uint16_t wValue;
        int unit;
        // The power line row expects a single byte, since that control answered its reads with
        // one.
        Bytes sent;
    } cases[] = {
        {[&] { return ctl->setFocus(5000); }, [&] { return ctl->focus(); }, 1000, 0x0600, kTerminal, {0xE8, 0x03}},
        {[&] { return ctl->setFocus(-3); }, [&] { return ctl->focus(); }, 10, 0x0600, kTerminal, {0x0A, 0x00}},
        {[&] { return ctl->setFocus(321); }, [&] { return ctl->focus(); }, 321, 0x0600, kTerminal, {0x41, 0x01}},
        {[&] { return ctl->resetFocus(); }, [&] { return ctl->focus(); }, 50, 0x0600, kTerminal, {0x32, 0x00}},
        {[&] { return ctl->setBright(-10); }, [&] { return ctl->bright(); }, -10, 0x0200, kUnit, {0xF6, 0xFF}},
        {[&] { return ctl->setBright(-100); }, [&] { return ctl->bright(); }, -64, 0x0200, kUnit, {0xC0, 0xFF}},
        {[&] { return ctl->setPowerLine(2); }, [&] { return ctl->powerLine(); }, 2, 0x0500, kUnit, {0x02}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        camera->clearRequests();
        EXPECT_EQ(cases[i].write(), 0);
        // The held value is the limited one, so a caller that asked for 5000 reads back the 1000
        // the camera was given.
        EXPECT_EQ(cases[i].read(), cases[i].cached);
        auto sets = setRequests();
        ASSERT_EQ(sets.size(), 1u);
        // 0x21 is a class request to an interface, from host to device; the reads use 0xA1, the
        // same with the direction bit set.
        EXPECT_EQ(sets[0].bmRequestType, 0x21);
        EXPECT_EQ(sets[0].wValue, cases[i].wValue);
        EXPECT_EQ(sets[0].wIndex, wIndex(cases[i].unit));
        EXPECT_EQ(sets[0].wLength, cases[i].sent.size());
        EXPECT_EQ(sets[0].data, cases[i].sent);
    }
}

// The held value must describe what the camera has, so it changes after a write that succeeded and
// stays as it was after one that failed.
TEST_F(UvcFixture, UnsupportedOrFailedWritesLeaveTheCache) {
    camera->setControl(kTerminal, 0x06, 2, 100, 0, 1000, 50);
    auto ctl = make();
    // No replies are registered for brightness, so the write below is turned down before anything
    // is sent.
    ASSERT_FALSE(ctl->brightSupported());
    camera->clearRequests();
    EXPECT_EQ(ctl->setBright(40), -1);
    EXPECT_EQ(ctl->bright(), 0);
    EXPECT_TRUE(camera->requests().empty());  // nothing sent

    camera->setSetFails(kTerminal, 0x06, true);
    EXPECT_EQ(ctl->setFocus(700), -1);
    EXPECT_EQ(ctl->focus(), 100);
    // A reset is a write of the default, here 50, and must not be recorded either when the camera
    // refuses it.
    EXPECT_EQ(ctl->resetFocus(), -1);
    EXPECT_EQ(ctl->focus(), 100);

    camera->setSetFails(kTerminal, 0x06, false);  // later writes still go out
    EXPECT_EQ(ctl->setFocus(700), 0);
    EXPECT_EQ(ctl->focus(), 700);
}

// The device is found and can be opened, so a controller is still made. What is missing is the
// interface to send to, and every control and command has to report that instead of failing on
// creation.
TEST_F(UvcFixture, DeviceWithoutVideoControlInterface) {
    backend->removeAll();
    const Bytes storage = {0x12, 0x01, 0x00, 0x02, 0, 0, 0, 64, 1, 2, 3, 4, 0, 1, 1, 2, 3, 1,
                           0x09, 0x02, 0x12, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,
                           0x09, 0x04, 0x00, 0x00, 0x02, 0x08, 0x06, 0x50, 0x00};
    addCamera(kLocation, storage);
    LogCapture log;
    auto ctl = make();
    ASSERT_TRUE(ctl);
    EXPECT_FALSE(ctl->hasInterface());
    // One message per control means that reading a control ends at its first request and does not
    // go on to the range.
    EXPECT_EQ(log.count("CameraControl Error: No interface to send request"), size_t(kUVCControlCount));
    for (int k = 0; k < kUVCControlCount; ++k) EXPECT_FALSE(ctl->param(UVCControlIndex(k)).supported);
    EXPECT_EQ(ctl->setFocus(3), -1);
    for (auto fn : {&UVCController::get_R5N_LampControl, &UVCController::get_R5N_Rotate}) EXPECT_EQ(((*ctl).*fn)(), -1);
    EXPECT_EQ(ctl->set_R5N_LampControl(1), -1);
    EXPECT_EQ(ctl->set_R5N_OneButtonAF(1), -1);
    EXPECT_EQ(ctl->set_R5N_Rotate(0), -1);
}

// The test holds the only use of the controller it has made, so dropping it must close the device
// and leave it free for others.
TEST_F(UvcFixture, ReleaseClosesTheChannel) {
    auto ctl = make();
    EXPECT_FALSE(camera->closed());
    ctl.reset();
    EXPECT_TRUE(camera->closed());
}

// ---- vendor extension unit ------------------------------------------------------------------

TEST(EUCommand, BlocksAndPacking) {
    // A write block has the command in byte 0 and the level in byte 2; a select block has 0 in
    // byte 0 and the command in byte 2. Read lowest byte first, the lamp block 09 00 02 00 is 2 *
    // 65536 + 9 = 131081, the same number the HTTP client sends for lamp 2.
    EXPECT_EQ(euWriteBlock(EUCommand_Lamp, 2), (std::array<uint8_t, 4>{0x09, 0x00, 0x02, 0x00}));
    EXPECT_EQ(euReadSelectBlock(EUCommand_Rotate), (std::array<uint8_t, 4>{0x00, 0x00, 0x1A, 0x00}));
    EXPECT_EQ(euPackedValue(EUCommand_Lamp, 2), 131081u);
    // The network id is the command number shifted left by 16 bits. Rotate has one number for the
    // network, 8, and another for the extension unit, 0x1A, so the two must not be swapped.
    EXPECT_EQ(euControlID(EUCommand_NetworkRotate), 0x80000u);
    EXPECT_EQ(euControlID(EUCommand_Lamp), 0x90000u);
    EXPECT_EQ(euControlID(EUCommand_Freeze), 0xA0000u);
    EXPECT_EQ(euControlID(EUCommand_OneButtonAF), 0xE0000u);
}

TEST_F(UvcFixture, ExtensionUnitByteTable) {
    // The camera answers a read with the level it was last told, in byte 2.
    int lamp = 3, rotate = 0;
    // A zero first byte marks a select, so write blocks fall through and get no prepared reply.
    // The captured levels are not changed by writes: the lamp read returns 3 although the row
    // before wrote 0, which shows that the value comes from the reply.
    camera->setExtensionHandler([&](const Bytes& block) -> std::optional<Bytes> {
        if (block[0] == 0 && block[2] == 0x09) return Bytes{0, 0, uint8_t(lamp), 0};
        if (block[0] == 0 && block[2] == 0x1A) return Bytes{0, 0, uint8_t(rotate), 0};
        return std::nullopt;
    });
    auto ctl = make();
    ASSERT_TRUE(ctl);

    struct Case {
        const char* name;
        std::function<int()> call;
        // Writes return the level as it was sent, taken as a signed byte. 0x1FF is cut to 0xFF,
        // which reads as -1 although the write did go out.
        int result;
        // The blocks expected as writes. For a read this is the select block that has to precede
        // it.
        std::vector<Bytes> setBlocks;
        bool reads;
    } cases[] = {
        {"set lamp 2", [&] { return ctl->set_R5N_LampControl(2); }, 2, {{0x09, 0x00, 0x02, 0x00}}, false},
        {"set lamp 0", [&] { return ctl->set_R5N_LampControl(0); }, 0, {{0x09, 0x00, 0x00, 0x00}}, false},
        {"get lamp", [&] { return ctl->get_R5N_LampControl(); }, 3, {{0x00, 0x00, 0x09, 0x00}}, true},
        {"one-button AF", [&] { return ctl->set_R5N_OneButtonAF(1); }, 1, {{0x0E, 0x00, 0x01, 0x00}}, false},
        {"set rotate 0", [&] { return ctl->set_R5N_Rotate(0); }, 0, {{0x1A, 0x00, 0x00, 0x00}}, false},
        {"get rotate", [&] { return ctl->get_R5N_Rotate(); }, 0, {{0x00, 0x00, 0x1A, 0x00}}, true},
        {"lamp 0x1FF keeps its low byte", [&] { return ctl->set_R5N_LampControl(0x1FF); }, -1,
         {{0x09, 0x00, 0xFF, 0x00}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->clearRequests();
        EXPECT_EQ(c.call(), c.result);
        auto reqs = camera->requests();
        // A read is two requests, the select and then the fetch; a write is one.
        ASSERT_EQ(reqs.size(), c.setBlocks.size() + (c.reads ? 1 : 0));
        for (size_t i = 0; i < reqs.size(); ++i) {
            // Selector 5 of the extension unit carries both directions, so the command is told
            // apart by the block and not by the request header.
            EXPECT_EQ(reqs[i].wValue, 0x0500);
            EXPECT_EQ(reqs[i].wIndex, wIndex(kXU));
            EXPECT_EQ(reqs[i].wLength, 4);
        }
        EXPECT_EQ(reqs[0].bmRequestType, 0x21);
        EXPECT_EQ(reqs[0].bRequest, uvc::SET_CUR);
        EXPECT_EQ(reqs[0].data, c.setBlocks[0]);
        if (c.reads) {
            EXPECT_EQ(reqs[1].bmRequestType, 0xA1);
            EXPECT_EQ(reqs[1].bRequest, uvc::GET_CUR);
        }
    }

    // A reply whose byte 2 is 0xFF reads as -1, like a failure.
    lamp = 0xFF;
    EXPECT_EQ(ctl->get_R5N_LampControl(), -1);
}

// Breaks the exchange at three points, the write, the fetch after a good select, and the whole
// device, and expects -1 for each.
TEST_F(UvcFixture, ExtensionUnitFailures) {
    auto ctl = make();
    camera->setSetFails(kXU, 5, true);
    camera->clearRequests();
    EXPECT_EQ(ctl->set_R5N_LampControl(2), -1);
    EXPECT_EQ(ctl->get_R5N_LampControl(), -1);
    // A failed select is not followed by a read.
    for (auto& r : camera->requests()) EXPECT_EQ(r.bRequest, uvc::SET_CUR);

    camera->setSetFails(kXU, 5, false);
    camera->clearReply(uvc::GET_CUR, kXU, 5);  // the read itself stalls
    // Here the select goes through, so the -1 comes from the fetch that has no reply.
    EXPECT_EQ(ctl->get_R5N_Rotate(), -1);

    camera->setUnplugged(true);
    EXPECT_EQ(ctl->set_R5N_Rotate(0), -1);
}
