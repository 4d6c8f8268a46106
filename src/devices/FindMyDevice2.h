// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process-wide registry of what device discovery found: the
// supported-model table, the USB cameras and microphones of the last USB
// search, the network cameras of the station-mode search, and the capture
// formats of a chosen camera. Each list is published as a whole immutable
// snapshot, so a reader on another thread never sees one half-rebuilt and a
// list it holds stays valid after the next search.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/GlobalVar.h"  // ListOf
#include "devices/DeviceType.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"

class CaptureDevice;

// Build-time switches of the supported-model table's brand groups.
constexpr bool kBrandGroup1Enabled = false;
constexpr bool kBrandGroup2Enabled = true;
constexpr bool kBrandGroup3Enabled = false;
constexpr bool kBrandGroup4Enabled = false;
constexpr bool kBrandGroup5Enabled = false;
constexpr bool kBrandGroup6Enabled = false;

class FindMyDevice2 {
public:
    static std::shared_ptr<FindMyDevice2> sharedInstance();

    ListOf<MyVideo2> arraySupportBuiltInDevices() const;
    ListOf<MyAudio2> arrayDetectAudioDevices() const;
    ListOf<MyVideo2> arrayDetectVideoDevices() const;
    ListOf<MyWiFiDevice2> arrayDetectWiFiDevices() const;
    QString str_mac_addr() const;
    QString str_data() const;  // the last reply, escaped; holds the camera's password: never log it
    int64_t nConnectionType() const { return nConnectionType_.load(); }
    bool hasSupportBuiltInDevice() const { return hasSupportBuiltInDevice_.load(); }
    bool hasAppleFaceTimeDevice() const { return hasAppleFaceTimeDevice_.load(); }
    bool hasOtherUVCDevice() const { return hasOtherUVCDevice_.load(); }

    // USB search (ConnectionType_USB): table, microphones, cameras. Other types only store the type.
    void findDevices(int64_t connectionType);
    void findUSBAudioDevices();
    void create_SupportBuiltInDevices();
    void findAudioDevices_USB();
    void findVideoDevices_USB();

    // Formats of a USB camera ("yuvs" and "2vuy" left out); empty for no device.
    ListOf<MyVideoFormat2> findDeviceFormats(const std::shared_ptr<CaptureDevice>& device) const;
    // Formats of a network camera family; only "R5N" has any.
    ListOf<MyVideoFormat2> findWiFiDeviceFormats(const QString& euClass) const;

    // Station-mode search: rebuilds the table and empties the network camera list.
    void initialize_DetectWiFi();
    // For ConnectionType_WiFiSTA: stores the MAC text and runs one exchange.
    void findWiFiDevicesWithMAC(int64_t connectionType, const QString& macText);
    void broadcast_client();

    // Edits of the network camera list made by the search windows (the
    // access-point entry, Close).
    void setArrayDetectWiFiDevices(ListOf<MyWiFiDevice2> list);
    void appendDetectWiFiDevice(const std::shared_ptr<MyWiFiDevice2>& device);
    void clearDetectWiFiDevices();
    // USB Close of the live view's search window empties both USB lists.
    void clearDetectUSBDevices();

    // Whether a camera can be reached as a UVC device at its location: its
    // node opens and is driven by uvcvideo.
    static bool probeUVC(const QString& uniqueID);
    // Tests answer the probe for fake cameras (nullptr restores the real one).
    static void setUVCProbeForTesting(std::function<bool(const QString&)> probe);

    // Network cameras are listed only when brand group 1 or 2 is built in.
    static constexpr bool listsNetworkCameras() { return kBrandGroup1Enabled || kBrandGroup2Enabled; }

private:
    FindMyDevice2() = default;
    void handleReply(const QByteArray& reply, const QString& senderAddress);

    mutable std::mutex mutex_;
    ListOf<MyVideo2> arraySupportBuiltInDevices_ = makeList<MyVideo2>({});
    ListOf<MyAudio2> arrayDetectAudioDevices_ = makeList<MyAudio2>({});
    ListOf<MyVideo2> arrayDetectVideoDevices_ = makeList<MyVideo2>({});
    ListOf<MyWiFiDevice2> arrayDetectWiFiDevices_ = makeList<MyWiFiDevice2>({});
    QString str_mac_addr_;
    QString str_data_;
    std::atomic<int64_t> nConnectionType_{0};
    std::atomic<bool> hasSupportBuiltInDevice_{false};
    std::atomic<bool> hasAppleFaceTimeDevice_{false};
    std::atomic<bool> hasOtherUVCDevice_{false};
};
