// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the USB tests share: cameras emulated at the system-call boundary
// (fixtures/uvc), and a session that collects what the real capture code
// makes of their pictures.

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include <opencv2/core.hpp>

#include "EmulatedUvcCamera.h"
#include "FrameTimeCode.h"
#include "av/CaptureDevice.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "support/TestUtil.h"

// Skips, saying why, where the machine lets no mount namespace be made.
#define REQUIRE_USB_CAMERAS()                                                                              \
    do {                                                                                                   \
        std::string why_;                                                                                  \
        if (!uvcfx::enterNamespace(&why_))                                                                 \
            GTEST_SKIP() << "SKIPPED: no private mount namespace for the emulated USB cameras: " << why_; \
    } while (0)

namespace usbtest {

inline uvcfx::CameraSetup setup(int node, std::vector<uvcfx::Format> formats = {}) {
    uvcfx::CameraSetup s;
    s.node = node;
    s.formats = std::move(formats);
    return s;
}

// The listed camera at a node path, or nullptr.
inline CaptureDevicePtr listed(const std::string& node) {
    for (const auto& d : CaptureDevice::devicesWithMediaType(MediaType::Video))
        if (d->nodePath.toStdString() == node) return d;
    return nullptr;
}

inline CaptureDeviceFormatPtr formatOf(const CaptureDevicePtr& d, const char* code, int w, int h) {
    for (const auto& f : d->formats)
        if (fourCCString(f->codeType) == QLatin1String(code) && f->width == w && f->height == h) return f;
    return nullptr;
}

// The index a picture of the emulated camera carries; nothing when unreadable.
inline std::optional<uint32_t> pictureIndex(const cv::Mat& bgra) {
    const FrameTimeCode::GrabbedPicture p{bgra.data, int(bgra.step), bgra.cols, bgra.rows};
    const auto place = FrameTimeCode::locate(p);
    return place ? FrameTimeCode::read(p, *place) : std::nullopt;
}

// Which of the four corners of a picture (BGRA) are not the camera's colours (red top left, green
// top right, blue bottom left, white bottom right), each channel within `tolerance`, sampled a
// sixteenth of its height in from each edge; empty when all are.
inline std::string wrongCorners(const cv::Mat& bgra, int tolerance, int minMargin) {
    const int w = bgra.cols, h = bgra.rows, m = std::max(minMargin, h / 16);
    auto near = [&](int x, int y, int r, int g, int b) {
        const cv::Vec4b px = bgra.at<cv::Vec4b>(y, x);
        return std::abs(px[2] - r) < tolerance && std::abs(px[1] - g) < tolerance && std::abs(px[0] - b) < tolerance;
    };
    std::string wrong;
    if (!near(m, m, 255, 0, 0)) wrong += " top-left";
    if (!near(w - 1 - m, m, 0, 255, 0)) wrong += " top-right";
    if (!near(m, h - 1 - m, 0, 0, 255)) wrong += " bottom-left";
    if (!near(w - 1 - m, h - 1 - m, 255, 255, 255)) wrong += " bottom-right";
    return wrong;
}

// Whether a decoded picture's corners are the camera's.
inline bool cornersInPlace(const cv::Mat& bgra) { return wrongCorners(bgra, 60, 4).empty(); }

// The same for a picture as shown (the display scales and softens it).
inline std::string wrongCorners(const QImage& shown) {
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgra(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    return wrongCorners(bgra, 70, 2);
}

// Collects the frames of a video data output, with the index each carries.
class Collector : public CaptureOutputSampleBufferDelegate {
public:
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput*, const SampleBufferPtr& sb,
                                                          CaptureConnection*) override {
        std::optional<uint32_t> index = pictureIndex(sb->image);
        std::lock_guard l(mutex);
        samples.push_back(sb);
        if (index) indexes.push_back(*index);
        cv.notify_all();
    }
    size_t count() {
        std::lock_guard l(mutex);
        return samples.size();
    }
    bool waitFor(size_t n, int ms = 10000) {
        std::unique_lock l(mutex);
        return cv.wait_for(l, scaledDeadline(std::chrono::milliseconds(ms)), [&] { return samples.size() >= n; });
    }
    SampleBufferPtr last() {
        std::lock_guard l(mutex);
        return samples.empty() ? nullptr : samples.back();
    }
    std::vector<uint32_t> seen() {
        std::lock_guard l(mutex);
        return indexes;
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<SampleBufferPtr> samples;
    std::vector<uint32_t> indexes;
};

// A session on one device with a video data output, as the modes wire one.
struct VideoRig {
    std::shared_ptr<CaptureSession> session = CaptureSession::make();
    std::shared_ptr<CaptureVideoDataOutput> output = CaptureVideoDataOutput::make();
    SerialQueue queue{"VideoDataOutputQueue_UsbTest"};
    Collector collector;
    explicit VideoRig(const CaptureDevicePtr& cam, bool discardLate = true) {
        session->addInput(CaptureDeviceInput::deviceInputWithDevice(cam));
        output->setAlwaysDiscardsLateVideoFrames(discardLate);
        output->setSampleBufferDelegate(&collector, &queue);
        session->addOutput(output);
    }
    ~VideoRig() {
        session->stopRunning();
        output->setSampleBufferDelegate(nullptr, nullptr);
        queue.sync([] {});
    }
};

// Chooses a format the way the modes do (one configuration of the device).
inline void chooseFormat(const CaptureDevicePtr& d, const CaptureDeviceFormatPtr& f) {
    ASSERT_TRUE(CaptureDeviceConfiguration::lockForConfiguration(d));
    CaptureDeviceConfiguration::setActiveFormat(d, f);
    CaptureDeviceConfiguration::unlockForConfiguration(d);
}

// The lines of the camera's log that start with `prefix`.
inline std::vector<std::string> requestsStarting(const uvcfx::Camera& cam, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& r : cam.requests())
        if (r.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// A camera whose control requests wait until release(): a test sees what
// happens before the camera answered any. A main thread that waited for one
// would wait until `atMost` lets them go, so the test fails, it does not hang.
class HeldControls {
public:
    HeldControls(uvcfx::Camera& cam, std::chrono::milliseconds atMost) : cam_(cam) {
        cam_.holdControls(true);
        watchdog_ = std::thread([this, atMost] {
            std::unique_lock l(mutex_);
            cv_.wait_for(l, atMost, [&] { return released_; });
            cam_.holdControls(false);
        });
    }
    ~HeldControls() { release(); }
    void release() {
        {
            std::lock_guard l(mutex_);
            released_ = true;
        }
        cv_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
    }

private:
    uvcfx::Camera& cam_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::thread watchdog_;
};

// A camera whose brightness reads `value`, so a menu shows that it read it.
inline uvcfx::CameraSetup withBrightness(uvcfx::CameraSetup s, int32_t value) {
    s.controls = uvcfx::defaultControls();
    for (auto& c : s.controls)
        if (c.id == V4L2_CID_BRIGHTNESS) c.defaultValue = value;
    return s;
}

// Waits (bounded) for a condition of another thread.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 10000) {
    return pumpUntil(pred, ms);
}

}  // namespace usbtest
