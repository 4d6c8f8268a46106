// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Control channel to the video-control interface of a USB (UVC) camera.
//
// Callers speak plain UVC class requests (GET_INFO/GET_CUR/GET_MIN/GET_MAX/
// GET_DEF/SET_CUR to a unit and selector). The real backend hands extension-
// unit requests to the uvcvideo driver (UVCIOC_CTRL_QUERY) and answers camera-
// terminal and processing-unit requests from the V4L2 controls the driver maps
// them to, in the same request/reply form. A fake backend (canned bytes,
// recorded requests) stands in for cameras in tests.
//
// A camera is named by one of two unique identifiers, both resolved by
// uvcLocationIDForUniqueID():
//  - "0x" followed by sixteen hexadecimal digits: the USB location identifier
//    (eight digits), then the vendor and product ids (four each);
//  - the V4L2 node path "/dev/videoN" (what capture enumeration lists): the
//    location is looked up in sysfs.
// The location identifier packs the bus number into the top byte and the
// port path below it, one nibble per hop: bus 1, ports 2.3 -> 0x01230000.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace uvc {
inline constexpr uint8_t kRequestTypeGet = 0xA1;  // class request to an interface, device to host
inline constexpr uint8_t kRequestTypeSet = 0x21;  // class request to an interface, host to device
inline constexpr uint8_t SET_CUR = 0x01;
inline constexpr uint8_t GET_CUR = 0x81;
inline constexpr uint8_t GET_MIN = 0x82;
inline constexpr uint8_t GET_MAX = 0x83;
inline constexpr uint8_t GET_INFO = 0x86;
inline constexpr uint8_t GET_DEF = 0x87;
}  // namespace uvc

// ---- unique identifier and location -------------------------------------

// Location identifier of a USB device from its sysfs bus number and devpath
// ("2.3" for bus 1 port 2, then port 3). 0 when the path does not fit.
uint32_t usbLocationID(int busNumber, const std::string& devpath);
// The unique identifier of a USB camera as described above.
std::string usbCameraUniqueID(uint32_t locationID, uint16_t vendorID, uint16_t productID);
// The location identifier inside a unique identifier: the upper 32 bits of
// the number behind "0x"; 0 when it does not parse or is not a USB camera's.
uint32_t locationIDFromUniqueID(const std::string& uniqueID);
// The location behind either form of unique identifier; 0 when there is
// none (not a USB camera, or it does not parse).
uint32_t uvcLocationIDForUniqueID(const std::string& uniqueID);
// The unique identifier of the USB camera behind a V4L2 node ("video0"),
// from sysfs; empty when the node is not on USB.
std::string usbCameraUniqueIDForV4l2Node(const std::string& node, const std::string& sysfsRoot = "/sys");

// ---- descriptors ----------------------------------------------------------

// What the configuration descriptor says about the video-control interface.
// First-match rules: the first configuration, in it the first video-control
// interface (class 0x0E, subclass 0x01), in its class-specific descriptors
// the first input terminal, processing unit and extension unit.
struct UvcDescriptorInfo {
    bool hasConfiguration = false;
    bool hasVideoControl = false;
    uint8_t interfaceNumber = 0;
    int inputTerminalID = 1;
    int processingUnitID = 2;
    int extensionUnitID = -1;
    bool foundInputTerminal = false;
    bool foundProcessingUnit = false;
    bool foundExtensionUnit = false;
};

// Parses raw descriptor bytes: an optional device descriptor followed by
// configuration descriptors (the layout of sysfs "descriptors").
UvcDescriptorInfo parseUvcDescriptors(const uint8_t* bytes, size_t length);
inline UvcDescriptorInfo parseUvcDescriptors(const std::vector<uint8_t>& bytes) {
    return parseUvcDescriptors(bytes.data(), bytes.size());
}

// ---- transport ------------------------------------------------------------

struct UvcControlRequest {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;   // selector << 8
    uint16_t wIndex = 0;   // (unit << 8) | interface number
    uint16_t wLength = 0;
    uint8_t* data = nullptr;
    uint32_t bytesDone = 0;  // set by the transport
};

class UvcTransport {
public:
    virtual ~UvcTransport() = default;
    virtual uint8_t interfaceNumber() const = 0;
    // One class request on the default pipe; false when the transfer failed.
    virtual bool controlRequest(UvcControlRequest& request) = 0;
    virtual void close() = 0;
};

// A USB device found by its location identifier.
struct UvcDevice {
    uint32_t locationID = 0;
    UvcDescriptorInfo descriptors;
    std::unique_ptr<UvcTransport> transport;  // none when it has no video-control interface
};

class UvcBackend {
public:
    virtual ~UvcBackend() = default;
    // The device at `locationID`, or nothing when no USB device there could be
    // opened (or its video-control interface is not driven by uvcvideo).
    virtual std::optional<UvcDevice> openDevice(uint32_t locationID) = 0;
    // Location of the USB device behind a V4L2 node path; 0 when none.
    virtual uint32_t locationIDForDevicePath(const std::string& path) = 0;
};

// The backend in use: the real one unless a test installed another.
std::shared_ptr<UvcBackend> uvcBackend();
// Installs a backend; nullptr goes back to the real one.
void setUvcBackend(std::shared_ptr<UvcBackend> backend);

// ---- real backend ---------------------------------------------------------

class V4l2UvcBackend : public UvcBackend {
public:
    // sysfsRoot lets a test point the walk at a copied tree.
    explicit V4l2UvcBackend(std::string sysfsRoot = "/sys", std::string devRoot = "/dev");
    std::optional<UvcDevice> openDevice(uint32_t locationID) override;
    uint32_t locationIDForDevicePath(const std::string& path) override;

private:
    std::string sysfs_;
    std::string dev_;
};

// ---- fake backend ---------------------------------------------------------

// A simulated camera: descriptor bytes, canned replies per (request, unit,
// selector), and every request it received.
class FakeUvcCamera {
public:
    struct Recorded {
        uint8_t bmRequestType;
        uint8_t bRequest;
        uint16_t wValue;
        uint16_t wIndex;
        uint16_t wLength;
        std::vector<uint8_t> data;  // bytes sent with SET_CUR
    };

    FakeUvcCamera(uint32_t locationID, std::vector<uint8_t> descriptors);

    uint32_t locationID() const { return location_; }
    const std::vector<uint8_t>& descriptors() const { return descriptors_; }
    // The V4L2 node path a fake capture device may name it by.
    void setNodePath(std::string path);
    std::string nodePath() const;

    // Reply for a GET request; no reply means the request stalls (fails).
    void setReply(uint8_t request, int unit, int selector, std::vector<uint8_t> bytes);
    void clearReply(uint8_t request, int unit, int selector);
    // A camera-terminal or processing-unit control that reads and writes:
    // GET_INFO 0x03 plus the given values in `size` bytes.
    void setControl(int unit, int selector, int size, int64_t cur, int64_t min, int64_t max, int64_t def);
    // SET_CUR to this unit and selector fails.
    void setSetFails(int unit, int selector, bool fails);
    // Every request fails (an unplugged camera).
    void setUnplugged(bool unplugged);
    // The device cannot be opened at all.
    void setOpenable(bool openable);
    bool openable() const;
    // Called for SET_CUR to an extension unit selector; returns the GET_CUR
    // reply that follows (for read-select commands), if any.
    void setExtensionHandler(std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> fn);

    std::vector<Recorded> requests() const;
    void clearRequests();
    bool closed() const;

    bool handle(UvcControlRequest& request, uint8_t interfaceNumber);
    void markClosed();

private:
    using Key = std::tuple<uint8_t, int, int>;
    uint32_t location_;
    std::vector<uint8_t> descriptors_;
    std::string nodePath_;
    mutable std::mutex mutex_;
    std::map<Key, std::vector<uint8_t>> replies_;
    std::map<std::pair<int, int>, bool> setFails_;
    std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> extension_;
    std::vector<Recorded> requests_;
    bool unplugged_ = false;
    bool openable_ = true;
    bool closed_ = false;
};

class FakeUvcBackend : public UvcBackend {
public:
    void addCamera(std::shared_ptr<FakeUvcCamera> camera);
    void removeAll();
    std::optional<UvcDevice> openDevice(uint32_t locationID) override;
    uint32_t locationIDForDevicePath(const std::string& path) override;

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<FakeUvcCamera>> cameras_;
};

// Descriptor bytes of a typical UVC camera for tests and the fake: device
// descriptor, one configuration with an interface association, the
// video-control interface (number `vcInterface`) with the units asked for,
// and a video-streaming interface.
std::vector<uint8_t> makeUvcDescriptorBytes(bool inputTerminal, int terminalID, bool processingUnit, int unitID,
                                            bool extensionUnit, int extensionID, uint8_t vcInterface = 0,
                                            uint16_t vendorID = 0x1234, uint16_t productID = 0x5678);
