// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/UvcTransport.h"

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/SysLog.h"

namespace fs = std::filesystem;

// ---- unique identifier and location -------------------------------------

uint32_t usbLocationID(int busNumber, const std::string& devpath) {
    // The bus number fills the top byte and each hop of the port path the next lower nibble: bus 1
    // with path "2.3" gives 0x01230000. Zero stands for no location, so a bus outside 1 to 255
    // gives that.
    if (busNumber <= 0 || busNumber > 0xFF) return 0;
    uint32_t location = static_cast<uint32_t>(busNumber) << 24;
    if (devpath.empty() || devpath == "0") return location;  // the root hub
    int shift = 20;
    std::stringstream ss(devpath);
    std::string hop;
    while (std::getline(ss, hop, '.')) {
        // The shift runs 20, 16, 12, 8, 4, 0, so six hops fit; a seventh is refused rather than
        // shifted by a negative amount. An empty hop, as in "1..2", is refused too.
        if (hop.empty() || shift < 0) return 0;
        char* end = nullptr;
        const long port = std::strtol(hop.c_str(), &end, 10);
        // A port has to fit its nibble, so 1 to 15 pass. One bad hop voids the whole path, because
        // a location built from part of it could be that of another device.
        if (*end != '\0' || port <= 0 || port > 0xF) return 0;
        location |= static_cast<uint32_t>(port) << shift;
        shift -= 4;
    }
    return location;
}

std::string usbCameraUniqueID(uint32_t locationID, uint16_t vendorID, uint16_t productID) {
    // The text is 18 characters: "0x", eight digits of location, four of vendor and four of
    // product. The zero padding matters: it keeps the location in the upper 32 bits of the number,
    // where locationIDFromUniqueID looks for it.
    char text[24];
    std::snprintf(text, sizeof text, "0x%08x%04x%04x", locationID, vendorID, productID);
    return text;
}

uint32_t locationIDFromUniqueID(const std::string& uniqueID) {
    unsigned long number = 0;
    // The 16 digits need an unsigned long of 64 bits. "0x0123000012345678" gives location
    // 0x01230000 after the shift; text that does not match gives 0, no location.
    if (std::sscanf(uniqueID.c_str(), "0x%lx", &number) != 1) number = 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(number) >> 32);
}

// ---- descriptors ----------------------------------------------------------

namespace {
constexpr uint8_t kDescDevice = 0x01;
constexpr uint8_t kDescConfig = 0x02;
constexpr uint8_t kDescInterface = 0x04;
constexpr uint8_t kDescEndpoint = 0x05;
}  // namespace

// Walks the length-prefixed descriptors in order and keeps a state, because the same
// class-specific subtype means different things under different interfaces. Units are taken only
// between the video-control interface and the next interface descriptor.
UvcDescriptorInfo parseUvcDescriptors(const uint8_t* bytes, size_t length) {
    UvcDescriptorInfo info;
    enum { BeforeConfig, InConfig, InVideoControl } state = BeforeConfig;
    size_t pos = 0;
    while (pos + 2 <= length) {
        const uint8_t len = bytes[pos];
        const uint8_t type = bytes[pos + 1];
        // A length of 0 would leave pos where it is and loop for ever, and one reaching past the
        // end would let the reads below leave the buffer.
        if (len < 2 || pos + len > length) break;  // truncated or corrupt: keep what we have
        const uint8_t* d = bytes + pos;
        if (type == kDescConfig) {
            if (state != BeforeConfig) break;  // only the first configuration counts
            info.hasConfiguration = true;
            state = InConfig;
        } else if (type == kDescInterface && len >= 9) {
            if (state == InVideoControl) break;  // the control interface's descriptors end here
            // Class 0x0E with subclass 0x01 is USB video control. Interfaces of other classes
            // ahead of it, such as a microphone's, leave the state as it is and the walk goes on.
            if (state == InConfig && d[5] == 0x0E && d[6] == 0x01) {
                info.hasVideoControl = true;
                info.interfaceNumber = d[2];
                state = InVideoControl;
            }
        } else if (type == 0x24 /* CS_INTERFACE */ && state == InVideoControl && len >= 4) {
            // Byte 3 is the ID in all three kinds, hence the minimum length of 4. The first of
            // each kind wins: of two extension units, requests go to the one listed first.
            const uint8_t subtype = d[2];
            if (subtype == UVC_VC_INPUT_TERMINAL && !info.foundInputTerminal) {
                info.inputTerminalID = d[3];
                info.foundInputTerminal = true;
            } else if (subtype == UVC_VC_PROCESSING_UNIT && !info.foundProcessingUnit) {
                info.processingUnitID = d[3];
                info.foundProcessingUnit = true;
            } else if (subtype == UVC_VC_EXTENSION_UNIT && !info.foundExtensionUnit) {
                info.extensionUnitID = d[3];
                info.foundExtensionUnit = true;
            }
        }
        pos += len;
    }
    return info;
}

std::vector<uint8_t> makeUvcDescriptorBytes(bool inputTerminal, int terminalID, bool processingUnit, int unitID,
                                            bool extensionUnit, int extensionID, uint8_t vcInterface,
                                            uint16_t vendorID, uint16_t productID) {
    std::vector<uint8_t> dev = {18, kDescDevice, 0x00, 0x02, 0xEF, 0x02, 0x01, 64,
                                uint8_t(vendorID), uint8_t(vendorID >> 8), uint8_t(productID), uint8_t(productID >> 8),
                                0x00, 0x01, 1, 2, 3, 1};
    // Everything after the configuration descriptor is gathered first, since that descriptor comes
    // before it but states the length of the whole.
    std::vector<uint8_t> body;
    auto add = [&](std::initializer_list<uint8_t> b) { body.insert(body.end(), b); };
    const uint8_t vs = uint8_t(vcInterface + 1);
    // Units name their source by ID, so the chain has to stay joined when one is left out: without
    // a processing unit the extension unit takes the terminal as its source, and without an input
    // terminal the number 1 stands in.
    const uint8_t term = uint8_t(inputTerminal ? terminalID : 1);
    const uint8_t pu = uint8_t(processingUnit ? unitID : term);
    add({8, 0x0B, vcInterface, 2, 0x0E, 0x03, 0x00, 2});           // interface association
    add({9, kDescInterface, vcInterface, 0, 1, 0x0E, 0x01, 0, 2});  // video control
    add({13, 0x24, UVC_VC_HEADER, 0x00, 0x01, 0x00, 0x00, 0x80, 0x8D, 0x5B, 0x00, 1, vs});
    if (inputTerminal)
        add({18, 0x24, UVC_VC_INPUT_TERMINAL, term, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x2A, 0x00, 0x00});
    if (processingUnit)
        add({11, 0x24, UVC_VC_PROCESSING_UNIT, pu, term, 0, 0, 2, 0x5B, 0x17, 0});
    if (extensionUnit)
        add({27, 0x24, UVC_VC_EXTENSION_UNIT, uint8_t(extensionID), 0x41, 0x76, 0x9E, 0xA2, 0x04, 0xDE, 0xE3, 0x47,
             0x8B, 0x2B, 0xF4, 0x34, 0x1A, 0xFF, 0x00, 0x3B, 8, 1, pu, 2, 0xFF, 0x00, 0});
    add({9, 0x24, UVC_VC_OUTPUT_TERMINAL, 0x0C, 0x01, 0x01, 0, uint8_t(extensionUnit ? extensionID : pu), 0});
    add({7, kDescEndpoint, 0x83, 0x03, 0x10, 0x00, 0x08});
    add({5, 0x25, 0x03, 0x10, 0x00});
    // Streaming interface; its class-specific subtypes reuse the numbers of
    // the control units (0x05 frame, 0x06 MJPEG format) and must not be taken for them.
    add({9, kDescInterface, vs, 0, 0, 0x0E, 0x02, 0, 0});
    add({14, 0x24, 0x01, 1, 0x00, 0x00, 0x81, 0x00, 0x0C, 0x00, 0x00, 0x00, 1, 0});
    add({11, 0x24, 0x06, 9, 1, 0x01, 1, 0, 0, 0, 0});
    add({30, 0x24, 0x07, 9, 0x00, 0x80, 0x07, 0x38, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x15, 0x16, 0x05,
         0x00, 1, 0x15, 0x16, 0x05, 0x00});
    add({9, kDescInterface, vs, 1, 1, 0x0E, 0x02, 0, 0});
    add({7, kDescEndpoint, 0x81, 0x05, 0x00, 0x14, 0x01});
    // The total counts the configuration descriptor's own nine bytes and is written low byte
    // first: a body of 300 bytes gives 309, stored as 0x35, 0x01.
    const uint16_t total = uint16_t(9 + body.size());
    std::vector<uint8_t> out = dev;
    out.insert(out.end(), {9, kDescConfig, uint8_t(total), uint8_t(total >> 8), 2, 1, 0, 0x80, 0xFA});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// ---- backend selection ----------------------------------------------------

namespace {
// Guards the pointer, not the backend behind it. Callers get their own shared_ptr, so a backend
// replaced in the middle of a call lives until that caller lets go of it.
std::mutex g_backendMutex;
std::shared_ptr<UvcBackend> g_backend;
}  // namespace

std::shared_ptr<UvcBackend> uvcBackend() {
    std::lock_guard lock(g_backendMutex);
    // Made on first use, and again after setUvcBackend was given null, so that callers need not
    // test the result.
    if (!g_backend) g_backend = std::make_shared<V4l2UvcBackend>();
    return g_backend;
}

void setUvcBackend(std::shared_ptr<UvcBackend> backend) {
    std::lock_guard lock(g_backendMutex);
    g_backend = std::move(backend);
}

// ---- real backend ---------------------------------------------------------

namespace {

// Gives the first line of a sysfs attribute without its trailing blanks. A file that is missing or
// cannot be read gives the same empty string as an empty one, and readInt makes -1 of it.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::string text;
    if (in) std::getline(in, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// A file that cannot be read gives no bytes, which parseUvcDescriptors turns into a result without
// video control.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int readInt(const fs::path& path, int base) {
    const std::string text = readText(path);
    if (text.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, base);
    // Text without a leading number counts as missing; anything after the number is ignored. The
    // base matters: "10" is 10 in busnum but 16 in bInterfaceNumber.
    return end == text.c_str() ? -1 : static_cast<int>(v);
}

// Expects the directory of the USB device itself: its interfaces' directories have neither busnum
// nor devpath, and 0 comes back for them.
uint32_t locationOfUsbDevice(const fs::path& dir) {
    const int bus = readInt(dir / "busnum", 10);
    const std::string devpath = readText(dir / "devpath");
    if (bus <= 0 || devpath.empty()) return 0;
    return usbLocationID(bus, devpath);
}

// In sysfs a bound driver shows as a link whose last part is the driver's name. No link means no
// driver is bound, and the name is empty.
std::string driverName(const fs::path& dir) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(dir / "driver", ec);
    return ec ? std::string() : target.filename().string();
}

// The V4L2 control a camera-terminal or processing-unit control maps to, and
// the length of the control's field on the wire.
struct V4l2Mapping {
    int selector;
    uint32_t cid;
    int length;
    bool exposureMode;  // V4L2 menu index <-> UVC bitmap
};

// Terminals and processing units number their selectors independently, so one number can mean a
// different control in each; that is why there are two tables. The lookup keeps the last match, so
// a selector should stand only once in a table.
const V4l2Mapping kTerminalMap[] = {
    {UVC_CT_AE_MODE_CONTROL, V4L2_CID_EXPOSURE_AUTO, 1, true},
    {UVC_CT_AE_PRIORITY_CONTROL, V4L2_CID_EXPOSURE_AUTO_PRIORITY, 1, false},
    {UVC_CT_EXPOSURE_TIME_ABSOLUTE_CONTROL, V4L2_CID_EXPOSURE_ABSOLUTE, 4, false},
    {UVC_CT_IRIS_ABSOLUTE_CONTROL, V4L2_CID_IRIS_ABSOLUTE, 2, false},
    {UVC_CT_FOCUS_AUTO_CONTROL, V4L2_CID_FOCUS_AUTO, 1, false},
    {UVC_CT_FOCUS_ABSOLUTE_CONTROL, V4L2_CID_FOCUS_ABSOLUTE, 2, false},
    {UVC_CT_ZOOM_ABSOLUTE_CONTROL, V4L2_CID_ZOOM_ABSOLUTE, 2, false},
};

// Some of these controls, such as brightness and hue, can be negative. The table does not say
// which: mappedRequest goes by the minimum the driver reports.
const V4l2Mapping kProcessingMap[] = {
    {UVC_PU_BACKLIGHT_COMPENSATION_CONTROL, V4L2_CID_BACKLIGHT_COMPENSATION, 2, false},
    {UVC_PU_BRIGHTNESS_CONTROL, V4L2_CID_BRIGHTNESS, 2, false},
    {UVC_PU_CONTRAST_CONTROL, V4L2_CID_CONTRAST, 2, false},
    {UVC_PU_GAIN_CONTROL, V4L2_CID_GAIN, 2, false},
    {UVC_PU_POWER_LINE_FREQUENCY_CONTROL, V4L2_CID_POWER_LINE_FREQUENCY, 1, false},
    {UVC_PU_HUE_AUTO_CONTROL, V4L2_CID_HUE_AUTO, 1, false},
    {UVC_PU_HUE_CONTROL, V4L2_CID_HUE, 2, false},
    {UVC_PU_SATURATION_CONTROL, V4L2_CID_SATURATION, 2, false},
    {UVC_PU_SHARPNESS_CONTROL, V4L2_CID_SHARPNESS, 2, false},
    {UVC_PU_GAMMA_CONTROL, V4L2_CID_GAMMA, 2, false},
    {UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, V4L2_CID_AUTO_WHITE_BALANCE, 1, false},
    {UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2, false},
};

// UVC exposure modes are bits: 1 manual, 2 auto, 4 shutter priority, 8
// aperture priority; V4L2 numbers them 1, 0, 2, 3.
int64_t exposureModeToUvc(int64_t v4l2) {
    switch (v4l2) {
    case V4L2_EXPOSURE_AUTO: return 2;
    case V4L2_EXPOSURE_MANUAL: return 1;
    case V4L2_EXPOSURE_SHUTTER_PRIORITY: return 4;
    case V4L2_EXPOSURE_APERTURE_PRIORITY: return 8;
    default: return 0;
    }
}
int64_t exposureModeFromUvc(int64_t uvcBits) {
    switch (uvcBits) {
    case 2: return V4L2_EXPOSURE_AUTO;
    case 1: return V4L2_EXPOSURE_MANUAL;
    case 4: return V4L2_EXPOSURE_SHUTTER_PRIORITY;
    case 8: return V4L2_EXPOSURE_APERTURE_PRIORITY;
    // No single mode bit, for example 3 (manual and auto together), gives -1, which is no V4L2
    // menu index.
    default: return -1;
    }
}

// A signal can interrupt the call before it has done its work; without the retry that would look
// like a failure of the camera.
int xioctl(int fd, unsigned long request, void* arg) {
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

// Carries UVC control requests over an open V4L2 node while the kernel driver keeps the interface.
// Extension-unit requests go through as they are; those to the terminal and the processing unit
// become V4L2 control calls. It owns the descriptor it is given.
class V4l2UvcTransport : public UvcTransport {
public:
    V4l2UvcTransport(int fd, UvcDescriptorInfo info) : fd_(fd), info_(info) {}
    ~V4l2UvcTransport() override { close(); }

    uint8_t interfaceNumber() const override { return info_.interfaceNumber; }

    void close() override {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second close, such as the destructor's, do nothing and later requests fail.
        // Otherwise a descriptor number the process has since reused could be closed.
        fd_ = -1;
    }

    bool controlRequest(UvcControlRequest& r) override {
        r.bytesDone = 0;
        if (fd_ < 0 || (r.wLength && !r.data)) return false;
        // As in a USB control transfer, the high byte of wIndex is the unit and the high byte of
        // wValue the selector: wIndex 0x0201 is unit 2 of interface 1. The interface byte is not
        // compared here, since the open node already settles which camera is meant.
        const int unit = r.wIndex >> 8;
        const int selector = r.wValue >> 8;
        if (info_.foundExtensionUnit && unit == info_.extensionUnitID) return extensionRequest(r, unit, selector);
        const V4l2Mapping* map = nullptr;
        if (unit == info_.inputTerminalID) {
            for (const auto& m : kTerminalMap)
                if (m.selector == selector) map = &m;
        } else if (unit == info_.processingUnitID) {
            for (const auto& m : kProcessingMap)
                if (m.selector == selector) map = &m;
        }
        if (!map) return false;
        return mappedRequest(r, *map);
    }

private:
    bool extensionRequest(UvcControlRequest& r, int unit, int selector) {
        uvc_xu_control_query q{};
        q.unit = static_cast<__u8>(unit);
        q.selector = static_cast<__u8>(selector);
        q.query = r.bRequest;
        q.size = r.wLength;
        q.data = r.data;
        // The driver copies the data in or out according to the request and refuses a size that is
        // not the control's own. It reports no count, so on success the full length is taken as
        // done.
        if (xioctl(fd_, UVCIOC_CTRL_QUERY, &q) < 0) return false;
        r.bytesDone = r.wLength;
        return true;
    }

    bool mappedRequest(UvcControlRequest& r, const V4l2Mapping& m) {
        v4l2_queryctrl qc{};
        qc.id = m.cid;
        // The query comes first because both directions need it: its flags say whether the control
        // can be read or written, and its range whether the value is signed.
        if (xioctl(fd_, VIDIOC_QUERYCTRL, &qc) < 0 || (qc.flags & V4L2_CTRL_FLAG_DISABLED)) return false;

        if (r.bRequest == uvc::SET_CUR) {
            if (qc.flags & V4L2_CTRL_FLAG_READ_ONLY) return false;
            // The bytes arrive low byte first, at most eight of them: 0x2C, 0x01 is 300.
            const int n = std::min<int>(r.wLength, 8);
            uint64_t word = 0;
            for (int i = 0; i < n; ++i) word |= uint64_t(r.data[i]) << (8 * i);
            int64_t value = static_cast<int64_t>(word);
            // Extends the sign when the driver's range goes below zero: -10 in two bytes is
            // 0xFFF6, bit 15 is set, and the bits above are filled in. Without this the driver
            // would be handed 65526. Lengths 0 and 8 are left out because their shifts would be
            // undefined.
            if (qc.minimum < 0 && n > 0 && n < 8 && (word & (uint64_t(1) << (8 * n - 1))))
                value = static_cast<int64_t>(word | ~((uint64_t(1) << (8 * n)) - 1));
            if (m.exposureMode) value = exposureModeFromUvc(value);
            v4l2_control c{};
            c.id = m.cid;
            c.value = static_cast<__s32>(value);
            if (xioctl(fd_, VIDIOC_S_CTRL, &c) < 0) return false;
            r.bytesDone = r.wLength;
            return true;
        }

        int64_t value = 0;
        int length = m.length;
        switch (r.bRequest) {
        case uvc::GET_INFO:
            // Bit 0 says the control can be read, bit 1 that it can be set, so an ordinary control
            // answers 0x03. The answer is one byte whatever the control's own length.
            value = ((qc.flags & V4L2_CTRL_FLAG_WRITE_ONLY) ? 0 : 0x01) | ((qc.flags & V4L2_CTRL_FLAG_READ_ONLY) ? 0 : 0x02);
            length = 1;
            break;
        case uvc::GET_CUR: {
            if (qc.flags & V4L2_CTRL_FLAG_WRITE_ONLY) return false;
            v4l2_control c{};
            c.id = m.cid;
            if (xioctl(fd_, VIDIOC_G_CTRL, &c) < 0) return false;
            value = m.exposureMode ? exposureModeToUvc(c.value) : c.value;
            break;
        }
        // Exposure modes are bits in UVC, so the driver's menu range cannot be passed on: the
        // limits are no bit set and all four, 0 to 0x0F.
        case uvc::GET_MIN: value = m.exposureMode ? 0 : qc.minimum; break;
        case uvc::GET_MAX: value = m.exposureMode ? 0x0F : qc.maximum; break;
        case uvc::GET_DEF: value = m.exposureMode ? exposureModeToUvc(qc.default_value) : qc.default_value; break;
        default: return false;
        }
        // Bytes past the control's length are zero and do not count as done. Brightness -10 read
        // into four bytes gives F6 FF 00 00 with bytesDone 2, so the reader has to extend the sign
        // from the second byte.
        const int n = std::min<int>(r.wLength, length);
        std::memset(r.data, 0, r.wLength);
        for (int i = 0; i < n; ++i) r.data[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
        r.bytesDone = static_cast<uint32_t>(n);
        return true;
    }

    int fd_;
    UvcDescriptorInfo info_;
};

}  // namespace

V4l2UvcBackend::V4l2UvcBackend(std::string sysfsRoot, std::string devRoot)
    : sysfs_(std::move(sysfsRoot)), dev_(std::move(devRoot)) {}

// There are three outcomes: a device with a transport, a device without one when it has no video
// control, and nothing when no device matches or the matching one has no usable node. Callers have
// to test the transport as well as the result.
std::optional<UvcDevice> V4l2UvcBackend::openDevice(uint32_t locationID) {
    if (locationID == 0) return std::nullopt;
    std::error_code ec;
    std::vector<fs::path> devices;
    // With an error code, a directory that cannot be read gives an empty walk instead of an
    // exception, and so no device.
    for (const auto& entry : fs::directory_iterator(fs::path(sysfs_) / "bus/usb/devices", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(':') != std::string::npos) continue;  // an interface, not a device
        devices.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes each search go through the devices in the same
    // order.
    std::sort(devices.begin(), devices.end());

    for (const auto& link : devices) {
        std::error_code cec;
        // A device unplugged since the listing fails here and is skipped.
        const fs::path dir = fs::canonical(link, cec);
        if (cec || locationOfUsbDevice(dir) != locationID) continue;

        UvcDevice device;
        device.locationID = locationID;
        device.descriptors = parseUvcDescriptors(readBytes(dir / "descriptors"));
        if (!device.descriptors.hasVideoControl) return device;  // a USB device, but no camera controls

        // The interface directory of the video-control interface.
        fs::path ifdir;
        // Interface directories have names such as "1-2:1.0", so here the colon marks the ones
        // wanted. The match is on the number from the descriptors, since a camera also has
        // streaming and often sound interfaces.
        for (const auto& sub : fs::directory_iterator(dir, cec)) {
            const std::string n = sub.path().filename().string();
            if (n.find(':') == std::string::npos) continue;
            if (readInt(sub.path() / "bInterfaceNumber", 16) == device.descriptors.interfaceNumber) {
                ifdir = sub.path();
                break;
            }
        }
        // With another driver bound, or none, there is no V4L2 node to send controls through, so
        // the search ends without a device.
        if (ifdir.empty() || driverName(ifdir) != "uvcvideo") {
            SysLogf("CameraControl Error: Unable to create a plug-in (%08x)\n", 0u);
            break;
        }
        std::vector<std::string> nodes;
        for (const auto& v : fs::directory_iterator(ifdir / "video4linux", cec)) nodes.push_back(v.path().filename().string());
        // Shorter names go first, so that video2 comes before video10; plain text order would turn
        // them round.
        std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const auto& node : nodes) {
            const std::string path = dev_ + "/" + node;
            const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            // A node that cannot be opened does not end the search: the camera's next one is
            // tried.
            if (fd < 0) {
                SysLogf("CameraControl Error: IOCreatePlugInInterfaceForService returned 0x%08x.", unsigned(errno));
                continue;
            }
            v4l2_capability cap{};
            if (xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
                SysLogf("CameraControl Error: QueryInterface returned %d.\n", errno);
                ::close(fd);
                continue;
            }
            // The capabilities field covers the whole device, device_caps just the node that was
            // opened. A camera's metadata node can show video capture in the first, so the second
            // is used where the driver fills it in.
            const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || std::strcmp(reinterpret_cast<const char*>(cap.driver), "uvcvideo") != 0) {
                ::close(fd);  // the metadata node carries no controls
                continue;
            }
            // From here the transport owns fd; the paths that pass a node over close it
            // themselves. The first capture node that fits is used.
            device.transport = std::make_unique<V4l2UvcTransport>(fd, device.descriptors);
            return device;
        }
        break;  // the device with this location had no node we could use
    }
    return std::nullopt;
}

uint32_t V4l2UvcBackend::locationIDForDevicePath(const std::string& path) {
    const std::string prefix = dev_ + "/";
    // Only a plain name directly below the device root is accepted: "video0" passes, while a link
    // in a subdirectory gives 0. The name becomes part of a sysfs path below, so a slash or ".."
    // in it would lead elsewhere.
    if (path.rfind(prefix, 0) != 0) return 0;
    const std::string node = path.substr(prefix.size());
    if (node.empty() || node.find('/') != std::string::npos || node.find("..") != std::string::npos) return 0;
    std::error_code ec;
    // The node's "device" link leads to the USB interface it belongs to. The links have to be
    // resolved first, because only then is the parent the USB device with busnum and devpath.
    const fs::path ifdir = fs::canonical(fs::path(sysfs_) / "class/video4linux" / node / "device", ec);
    if (ec) return 0;
    return locationOfUsbDevice(ifdir.parent_path());
}

uint32_t uvcLocationIDForUniqueID(const std::string& uniqueID) {
    // An ID in this form carries its location, so no backend is asked and the camera need not be
    // present. A path has to be looked up and gives 0 once the node is gone.
    if (uniqueID.rfind("0x", 0) == 0) return locationIDFromUniqueID(uniqueID);
    if (uniqueID.rfind("/", 0) == 0) return uvcBackend()->locationIDForDevicePath(uniqueID);
    return 0;
}

std::string usbCameraUniqueIDForV4l2Node(const std::string& node, const std::string& sysfsRoot) {
    std::error_code ec;
    const fs::path ifdir = fs::canonical(fs::path(sysfsRoot) / "class/video4linux" / node / "device", ec);
    if (ec) return {};
    const fs::path dev = ifdir.parent_path();
    const uint32_t location = locationOfUsbDevice(dev);
    // Both attributes are hexadecimal text without a prefix. A node that is not on USB lacks them
    // and gets an empty ID instead of one made of zeros.
    const int vid = readInt(dev / "idVendor", 16);
    const int pid = readInt(dev / "idProduct", 16);
    if (location == 0 || vid < 0 || pid < 0) return {};
    return usbCameraUniqueID(location, uint16_t(vid), uint16_t(pid));
}

// ---- fake backend ---------------------------------------------------------

FakeUvcCamera::FakeUvcCamera(uint32_t locationID, std::vector<uint8_t> descriptors)
    : location_(locationID), descriptors_(std::move(descriptors)) {}

void FakeUvcCamera::setNodePath(std::string path) {
    std::lock_guard lock(mutex_);
    nodePath_ = std::move(path);
}

std::string FakeUvcCamera::nodePath() const {
    std::lock_guard lock(mutex_);
    return nodePath_;
}

void FakeUvcCamera::setReply(uint8_t request, int unit, int selector, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // A reply stands until it is replaced or cleared. A read with no reply for its request, unit
    // and selector fails, as for a control the camera lacks.
    replies_[{request, unit, selector}] = std::move(bytes);
}

void FakeUvcCamera::clearReply(uint8_t request, int unit, int selector) {
    std::lock_guard lock(mutex_);
    replies_.erase({request, unit, selector});
}

void FakeUvcCamera::setControl(int unit, int selector, int size, int64_t cur, int64_t min, int64_t max, int64_t def) {
    // Keeps the low bytes of the value, lowest first, so negative numbers come out in two's
    // complement: -10 in two bytes is F6 FF.
    auto le = [size](int64_t v) {
        std::vector<uint8_t> b(size);
        for (int i = 0; i < size; ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
        return b;
    };
    // setReply takes the lock itself, so it is not held across the five calls; a request from
    // another thread can fall between them and see a control half set up.
    setReply(uvc::GET_INFO, unit, selector, {0x03});
    setReply(uvc::GET_CUR, unit, selector, le(cur));
    setReply(uvc::GET_MIN, unit, selector, le(min));
    setReply(uvc::GET_MAX, unit, selector, le(max));
    setReply(uvc::GET_DEF, unit, selector, le(def));
}

void FakeUvcCamera::setSetFails(int unit, int selector, bool fails) {
    std::lock_guard lock(mutex_);
    setFails_[{unit, selector}] = fails;
}

void FakeUvcCamera::setUnplugged(bool unplugged) {
    std::lock_guard lock(mutex_);
    unplugged_ = unplugged;
}

void FakeUvcCamera::setOpenable(bool openable) {
    std::lock_guard lock(mutex_);
    openable_ = openable;
}

bool FakeUvcCamera::openable() const {
    std::lock_guard lock(mutex_);
    return openable_;
}

void FakeUvcCamera::setExtensionHandler(
    std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> fn) {
    std::lock_guard lock(mutex_);
    // The function gets the bytes of a set request to the extension unit; what it returns becomes
    // the answer to the next read of the same selector.
    extension_ = std::move(fn);
}

std::vector<FakeUvcCamera::Recorded> FakeUvcCamera::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeUvcCamera::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool FakeUvcCamera::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void FakeUvcCamera::markClosed() {
    std::lock_guard lock(mutex_);
    // Set when any transport of this camera is closed or destroyed, and not set back here. It does
    // not stop later requests.
    closed_ = true;
}

bool FakeUvcCamera::handle(UvcControlRequest& r, uint8_t interfaceNumber) {
    std::unique_lock lock(mutex_);
    r.bytesDone = 0;
    Recorded rec{r.bmRequestType, r.bRequest, r.wValue, r.wIndex, r.wLength, {}};
    if (r.bRequest == uvc::SET_CUR && r.data) rec.data.assign(r.data, r.data + r.wLength);
    // Recorded before any check, so that refused requests show up in requests() as well.
    requests_.push_back(rec);
    if (unplugged_ || (r.wIndex & 0xFF) != interfaceNumber) return false;
    const int unit = r.wIndex >> 8;
    const int selector = r.wValue >> 8;
    const UvcDescriptorInfo units = parseUvcDescriptors(descriptors_);
    // Units are 0 to 255, so -1 matches none when there is no extension unit.
    const int xu = units.foundExtensionUnit ? units.extensionUnitID : -1;
    // Like a camera, it stalls requests to a unit it does not have.
    if (!((units.foundInputTerminal && unit == units.inputTerminalID) ||
          (units.foundProcessingUnit && unit == units.processingUnitID) || unit == xu))
        return false;

    if (r.bRequest == uvc::SET_CUR) {
        if (r.bmRequestType != uvc::kRequestTypeSet) return false;
        auto f = setFails_.find({unit, selector});
        // Tested before anything is stored, so a set that fails leaves the current value as it
        // was.
        if (f != setFails_.end() && f->second) return false;
        if (unit == xu) {
            // The function is copied and run without the lock, so it may call this camera's own
            // methods, such as setReply, without a deadlock. The lock is taken again before the
            // reply is stored; no reply leaves the old one standing.
            auto handler = extension_;
            if (handler) {
                lock.unlock();
                auto reply = handler(rec.data);
                lock.lock();
                if (reply) replies_[{uvc::GET_CUR, unit, selector}] = *reply;
            }
        } else {
            // Only a control that already has a current value takes the new one. A set to any
            // other selector of the unit succeeds but can still not be read back.
            auto cur = replies_.find({uvc::GET_CUR, unit, selector});
            if (cur != replies_.end()) cur->second = rec.data;  // the camera keeps what it was set to
        }
        r.bytesDone = r.wLength;
        return true;
    }
    if (r.bmRequestType != uvc::kRequestTypeGet) return false;
    auto it = replies_.find({r.bRequest, unit, selector});
    if (it == replies_.end()) return false;
    // The shorter of reply and buffer is copied, and bytesDone tells the caller how much arrived:
    // a two-byte reply to a request for four gives 2.
    const size_t n = std::min<size_t>(it->second.size(), r.wLength);
    if (r.data) std::copy(it->second.begin(), it->second.begin() + long(n), r.data);
    r.bytesDone = uint32_t(n);
    return true;
}

namespace {
// Shares the camera rather than owning it, so the recorded requests and the closed mark can still
// be read after the transport is gone.
class FakeUvcTransport : public UvcTransport {
public:
    FakeUvcTransport(std::shared_ptr<FakeUvcCamera> camera, uint8_t ifnum) : camera_(std::move(camera)), ifnum_(ifnum) {}
    ~FakeUvcTransport() override { close(); }
    uint8_t interfaceNumber() const override { return ifnum_; }
    bool controlRequest(UvcControlRequest& r) override { return camera_->handle(r, ifnum_); }
    void close() override { camera_->markClosed(); }

private:
    std::shared_ptr<FakeUvcCamera> camera_;
    uint8_t ifnum_;
};
}  // namespace

void FakeUvcBackend::addCamera(std::shared_ptr<FakeUvcCamera> camera) {
    std::lock_guard lock(mutex_);
    cameras_.push_back(std::move(camera));
}

void FakeUvcBackend::removeAll() {
    std::lock_guard lock(mutex_);
    cameras_.clear();
}

uint32_t FakeUvcBackend::locationIDForDevicePath(const std::string& path) {
    // The camera's own lock is taken inside this one, here and in openDevice. Code that takes both
    // has to keep that order, or two threads can block each other.
    std::lock_guard lock(mutex_);
    for (const auto& cam : cameras_)
        if (!path.empty() && cam->nodePath() == path) return cam->locationID();
    return 0;
}

std::optional<UvcDevice> FakeUvcBackend::openDevice(uint32_t locationID) {
    std::lock_guard lock(mutex_);
    for (const auto& cam : cameras_) {
        // A camera that cannot be opened is passed over, not reported, so a later one with the
        // same location still gets its turn.
        if (cam->locationID() != locationID || !cam->openable()) continue;
        UvcDevice device;
        device.locationID = locationID;
        device.descriptors = parseUvcDescriptors(cam->descriptors());
        // As with the real backend, a device without video control is returned without a
        // transport.
        if (device.descriptors.hasVideoControl)
            device.transport = std::make_unique<FakeUvcTransport>(cam, device.descriptors.interfaceNumber);
        return device;
    }
    return std::nullopt;
}
