// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Capture devices as the application sees them: USB cameras (V4L2 nodes) and
// microphones (PortAudio input devices), plus an in-process fake backend that
// tests register. A CaptureDevice is filled once by enumeration and not
// changed afterwards, so it can be shared between threads freely; only its
// connection state changes (a fake that a test unplugs, a node that is gone).

#include "av/CaptureAuthorization.h"  // MediaType
#include "av/MediaTime.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Four-character code, most significant byte first: fourCC("yuvs") == 0x79757673.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}
// The four characters of a code, most significant byte first.
QString fourCCString(uint32_t code);

// The four-character code the application expects for a V4L2 pixel format:
// YUYV "yuvs", UYVY "2vuy", MJPG "dmb1", NV12 "420v"; other formats keep
// their V4L2 characters in order (H264 stays "H264").
uint32_t codeTypeForV4L2PixelFormat(uint32_t v4l2PixelFormat);
// Inverse of the table above; 0 for a code outside it.
uint32_t v4l2PixelFormatForCodeType(uint32_t codeType);

// One frame-rate range: minFrameDuration is 1 / max fps, maxFrameDuration 1 / min fps.
struct CaptureFrameRateRange {
    MediaTime minFrameDuration;
    MediaTime maxFrameDuration;
    bool operator==(const CaptureFrameRateRange&) const = default;
};

// One capture format: a pixel format at one frame size.
struct CaptureDeviceFormat {
    uint32_t codeType = 0;         // four-character code as above
    uint32_t v4l2PixelFormat = 0;  // V4L2_PIX_FMT_*; 0 for fakes that do not set it
    int32_t width = 0;
    int32_t height = 0;
    // In the order the driver reports them (V4L2: one discrete interval is
    // one range with equal durations). Empty when the device reports none.
    std::vector<CaptureFrameRateRange> frameRateRanges;
    QString description;  // filled by enumeration (or addFakeDevice) when empty

    // Of the first range; zero MediaTime when there is no range.
    MediaTime minFrameDuration() const;
    MediaTime maxFrameDuration() const;
};
using CaptureDeviceFormatPtr = std::shared_ptr<const CaptureDeviceFormat>;

// Focus modes a camera may offer: fixed, one-shot automatic, continuous.
inline constexpr int kFocusModeLocked = 0;
inline constexpr int kFocusModeAutoFocus = 1;
inline constexpr int kFocusModeContinuousAutoFocus = 2;

class CaptureDevice {
public:
    QString uniqueID;       // V4L2: the node path "/dev/videoN" (what the UVC control path opens);
                            // PortAudio: "<BuiltInMicrophone|USBAudio|Audio>:<device name>"; fake: as registered
    QString localizedName;
    QString modelID;        // V4L2 USB: "UVC Camera VendorID_%d ProductID_%d"; USB mic: "name:VVVV:PPPP"
    MediaType mediaType = MediaType::Video;
    bool builtIn = false;   // built-in (not USB) camera or microphone
    QString nodePath;       // "/dev/videoN" for V4L2 cameras (fakes may leave it empty)
    int portAudioIndex = -1;  // PortAudio device index of a microphone at enumeration time
    double audioSampleRate = 0;  // microphones: default sample rate
    int audioChannels = 0;       // microphones: input channels
    std::vector<CaptureDeviceFormatPtr> formats;  // cameras, in the device's order
    bool isFake = false;
    QString fakeID;         // the id a test registered the fake under
    bool hasFocusAuto = false;  // V4L2: the node offers the FOCUS_AUTO control

    // Whether the camera can focus in this mode: a fixed focus always, the
    // automatic modes when it has the automatic focus control.
    bool isFocusModeSupported(int mode) const;

    // False once a fake was removed, or a V4L2 node no longer exists.
    bool isConnected() const;
    void setConnected(bool connected) { connected_.store(connected); }

    // Real and fake devices of one media type (cameras: external ones first,
    // then built-in ones; fakes after real devices). With fakesOnly() set,
    // only fakes are listed, so a test never sees this machine's hardware.
    static std::vector<std::shared_ptr<CaptureDevice>> devicesWithMediaType(MediaType type);
    // Look up a device of the latest listing (or a registered fake) by unique id; nullptr if none.
    static std::shared_ptr<CaptureDevice> deviceWithUniqueID(const QString& uniqueID);

private:
    std::atomic<bool> connected_{true};
};
using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

// What a test registers. The unique id defaults to "fake:<fakeID>".
struct FakeCaptureDeviceSetup {
    QString fakeID;
    QString uniqueID;
    QString localizedName;
    QString modelID;
    MediaType mediaType = MediaType::Video;
    bool builtIn = false;
    QString nodePath;
    double audioSampleRate = 48000;
    int audioChannels = 1;
    std::vector<CaptureDeviceFormat> formats;
    bool hasFocusAuto = false;  // the camera's automatic focus control
};

namespace FakeCaptureBackend {
// Registers a fake device (replacing one of the same fakeID) and returns it.
CaptureDevicePtr addDevice(const FakeCaptureDeviceSetup& setup);
// Simulates an unplug: the device leaves the listings, isConnected() turns
// false, and the removal listeners are called on this thread.
void removeDevice(const QString& fakeID);
// Removes every fake (listeners are called for each).
void removeAll();
CaptureDevicePtr device(const QString& fakeID);
std::vector<CaptureDevicePtr> devices();

// List fakes only (tests switch it on; default: off, or on when the
// environment variable OVERHEAD_CAPTURE_FAKES_ONLY is "1").
void setFakesOnly(bool fakesOnly);
bool fakesOnly();

using RemovalListener = std::function<void(const CaptureDevicePtr&)>;
int addRemovalListener(RemovalListener listener);
void removeRemovalListener(int id);

// A format with one frame-rate range from minFps to maxFps (no range when both are 0).
CaptureDeviceFormat makeFormat(const char (&code)[5], int32_t width, int32_t height,
                               double maxFps = 30, double minFps = 30);
}  // namespace FakeCaptureBackend
