// SPDX-License-Identifier: GPL-3.0-or-later
// USB cameras through the real V4L2 code: listing, streaming, format choice,
// bad bytes from the camera and a camera unplugged mid-stream.

#include "UsbRig.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/NotificationCenter.h"
#include "av/VideoStream.h"

using namespace usbtest;

namespace {

class UsbCapture : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_USB_CAMERAS();
        FakeCaptureBackend::setFakesOnly(false);
    }
    void TearDown() override { FakeCaptureBackend::setFakesOnly(false); }
};

TEST_F(UsbCapture, ListsOneAndTwoCamerasWithTheirFormatsAndUsbModel) {
    auto first = std::make_unique<uvcfx::Camera>(setup(0));
    {
        const auto devices = CaptureDevice::devicesWithMediaType(MediaType::Video);
        ASSERT_EQ(devices.size(), 1u);
        const auto& d = devices.front();
        EXPECT_EQ(d->nodePath, "/dev/video0");
        EXPECT_EQ(d->uniqueID, "/dev/video0");
        EXPECT_EQ(d->localizedName, "Overhead R5N");
        EXPECT_EQ(d->modelID, QString("UVC Camera VendorID_%1 ProductID_%2").arg(0x2F71).arg(0x5201));
        EXPECT_FALSE(d->builtIn);
        EXPECT_TRUE(d->hasFocusAuto);
        ASSERT_EQ(d->formats.size(), 4u);
        EXPECT_TRUE(formatOf(d, "dmb1", 1920, 1080));
        EXPECT_TRUE(formatOf(d, "dmb1", 640, 480));
        EXPECT_TRUE(formatOf(d, "yuvs", 640, 480));
        EXPECT_EQ(d->formats.front()->minFrameDuration(), MediaTime::make(1, 30));
    }
    uvcfx::CameraSetup second = setup(2, {{V4L2_PIX_FMT_MJPEG, 3840, 2160, {30}}});
    second.name = "Overhead C-R5B";
    second.productID = 0x5301;
    second.vendorID = 0x2F72;
    auto other = std::make_unique<uvcfx::Camera>(second);
    const auto devices = CaptureDevice::devicesWithMediaType(MediaType::Video);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->nodePath, "/dev/video0");
    EXPECT_EQ(devices[1]->nodePath, "/dev/video2");
    EXPECT_EQ(devices[1]->localizedName, "Overhead C-R5B");
    EXPECT_EQ(devices[1]->modelID, QString("UVC Camera VendorID_%1 ProductID_%2").arg(0x2F72).arg(0x5301));
    ASSERT_EQ(devices[1]->formats.size(), 1u);
    EXPECT_TRUE(formatOf(devices[1], "dmb1", 3840, 2160));
    // Unplugged, a camera leaves the listing.
    other.reset();
    EXPECT_EQ(CaptureDevice::devicesWithMediaType(MediaType::Video).size(), 1u);
}

struct FormatCase {
    const char* code;
    int width, height;
};

TEST_F(UsbCapture, ShowsEveryPictureInOrderWithItsCornersInPlace) {
    for (const FormatCase c : {FormatCase{"dmb1", 1280, 720}, FormatCase{"yuvs", 640, 480}}) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.width));
        uvcfx::Camera cam(setup(0));
        const auto dev = listed(cam.nodePath());
        ASSERT_TRUE(dev);
        const auto format = formatOf(dev, c.code, c.width, c.height);
        ASSERT_TRUE(format);
        chooseFormat(dev, format);
        VideoRig rig(dev, false);
        rig.session->startRunning();
        ASSERT_TRUE(rig.collector.waitFor(20));
        rig.session->stopRunning();
        rig.queue.sync([] {});
        const auto last = rig.collector.last();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->image.cols, c.width);
        EXPECT_EQ(last->image.rows, c.height);
        EXPECT_EQ(last->image.type(), CV_8UC4);
        EXPECT_TRUE(cornersInPlace(last->image));
        const auto seen = rig.collector.seen();
        ASSERT_GE(seen.size(), 20u) << "pictures whose index could be read";
        // In the camera's order, none twice (a machine too busy to decode them all may leave some out).
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "at " << i;
        // Camera time stamps, one frame duration apart.
        EXPECT_TRUE(last->presentationTimeStamp.isValid());
        EXPECT_EQ(last->duration, MediaTime::make(1, 30));
    }
}

TEST_F(UsbCapture, StreamsOnlyInTheFormatChosenBeforeTheStart) {
    uvcfx::CameraSetup s = setup(0, {{V4L2_PIX_FMT_MJPEG, 1920, 1080, {30}}, {V4L2_PIX_FMT_MJPEG, 640, 480, {30}}});
    uvcfx::Camera cam(s);
    const auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    cam.clearRequests();
    chooseFormat(dev, formatOf(dev, "dmb1", 640, 480));
    VideoRig rig(dev);
    rig.session->startRunning();
    ASSERT_TRUE(rig.collector.waitFor(3));
    rig.session->stopRunning();
    ASSERT_TRUE(waitUntil([&] { return !cam.streaming(); }));
    const auto log = cam.requests();
    EXPECT_EQ(requestsStarting(cam, "STREAMON").size(), 1u) << joined(log);
    EXPECT_EQ(requestsStarting(cam, "S_FMT"), std::vector<std::string>{"S_FMT MJPG 640x480"}) << joined(log);
    const auto fmt = std::find(log.begin(), log.end(), "S_FMT MJPG 640x480");
    const auto on = std::find(log.begin(), log.end(), "STREAMON");
    EXPECT_LT(fmt - log.begin(), on - log.begin()) << joined(log);
    EXPECT_EQ(rig.collector.last()->image.cols, 640);
}

// A sink that holds the stream's delivery now and then, as a busy machine does.
// The pictures are kept and read afterwards: reading them here would make the sink
// itself the slow part on a sanitized build.
class StallingSink : public VideoStreamSink {
public:
    void videoStreamDidOutput(const SampleBufferPtr& sample) override {
        size_t n;
        {
            std::lock_guard l(mutex);
            samples.push_back(sample);
            n = ++frames;
        }
        // 13 pictures' time, far more than the driver's 4 buffers: a capture
        // that held them while the sink waits would leave the camera without
        // one for 9 pictures of each stall. Between stalls, 30 pictures apart,
        // the sink takes pictures faster than the camera sends them, so the
        // capture's own queue catches up and never reaches its bound.
        if (n % 30 == 5) std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
    void videoStreamDidFail(int code) override { failed = code; }
    size_t count() {
        std::lock_guard l(mutex);
        return samples.size();
    }
    std::vector<uint32_t> seen() {
        std::lock_guard l(mutex);
        std::vector<uint32_t> indexes;
        for (const auto& s : samples)
            if (auto i = pictureIndex(s->image)) indexes.push_back(*i);
        return indexes;
    }
    std::mutex mutex;
    std::vector<SampleBufferPtr> samples;
    size_t frames = 0;
    std::atomic<int> failed{0};
};

TEST_F(UsbCapture, LosesNoPictureWhileTheConsumerIsHeldUp) {
    uvcfx::Camera cam(setup(0, {{V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}));
    const auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    auto stream = VideoStream::forDevice(dev);
    auto sink = std::make_shared<StallingSink>();
    stream->addSink(sink);
    ASSERT_TRUE(waitUntil([&] { return sink->count() >= 120; }, 60000));
    stream->removeSink(sink.get());
    ASSERT_TRUE(waitUntil([&] { return !cam.streaming(); }));
    const auto seen = sink->seen();
    int gaps = 0;
    for (size_t i = 1; i < seen.size(); ++i) gaps += int(seen[i] - seen[i - 1] - 1);
    // A picture the camera had no buffer for never existed; every other one must arrive, but
    // for those the capture says it dropped while its decoder was a whole queue behind (a
    // machine too busy to run it for seconds).
    const int withoutBuffer = int(cam.picturesWithoutBuffer());
    EXPECT_LE(gaps, withoutBuffer + int(stream->losses().decoderBehind))
        << "pictures the camera delivered that never reached the sink";
    // The buffers go back at once: only a machine that does not run the capture thread for
    // a few frames' time leaves the camera without one, far fewer than the four stalls' 36.
    EXPECT_LE(withoutBuffer, 15) << "the camera found no free buffer";
    EXPECT_GE(seen.size(), 110u) << "pictures whose index could be read";
    EXPECT_EQ(sink->failed.load(), 0);
}

TEST_F(UsbCapture, BadBytesFromTheCameraAreSkippedAndTheStreamGoesOn) {
    struct Case {
        uvcfx::Fault fault;
        const char* name;
    };
    const Case cases[] = {
        {uvcfx::Fault::TruncatedPicture, "truncated MJPEG"},   {uvcfx::Fault::CorruptPicture, "corrupt MJPEG"},
        {uvcfx::Fault::ZeroBytesUsed, "bytesused 0"},          {uvcfx::Fault::BytesUsedPastEnd, "bytesused past the buffer"},
        {uvcfx::Fault::UnknownIndex, "unknown buffer index"},  {uvcfx::Fault::ErrorFlag, "buffer marked as an error"},
        {uvcfx::Fault::DequeueEIO, "EIO from DQBUF"},
    };
    for (const char* code : {"dmb1", "yuvs"}) {
        uvcfx::Camera cam(setup(0));
        const auto dev = listed(cam.nodePath());
        ASSERT_TRUE(dev);
        chooseFormat(dev, formatOf(dev, code, 640, 480));
        VideoRig rig(dev, false);
        int errors = 0;
        NotificationCenter::defaultCenter().addObserver(&errors, kCaptureSessionRuntimeErrorNotification,
                                                        [&](const Notification&) { ++errors; });
        rig.session->startRunning();
        ASSERT_TRUE(rig.collector.waitFor(3));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(code) + ": " + c.name);
            const size_t before = rig.collector.count();
            for (int i = 0; i < 3; ++i) cam.inject(c.fault);
            ASSERT_TRUE(rig.collector.waitFor(before + 10)) << "the stream stopped";
            EXPECT_TRUE(rig.session->isRunning());
        }
        rig.session->stopRunning();
        rig.queue.sync([] {});
        NotificationCenter::defaultCenter().removeObserver(&errors);
        EXPECT_EQ(errors, 0);
        // Whatever came through is a whole picture of the right size.
        std::lock_guard l(rig.collector.mutex);
        for (const auto& s : rig.collector.samples) {
            EXPECT_EQ(s->image.cols, 640);
            EXPECT_EQ(s->image.rows, 480);
        }
    }
}

TEST_F(UsbCapture, UnpluggedMidStreamTheSessionIsToldAndThePluggedBackCameraStreamsAgain) {
    uvcfx::Camera cam(setup(0));
    auto dev = listed(cam.nodePath());
    ASSERT_TRUE(dev);
    std::mutex m;
    std::vector<std::string> errors;
    NotificationCenter::defaultCenter().addObserver(&errors, kCaptureSessionRuntimeErrorNotification,
                                                    [&](const Notification& n) {
                                                        std::lock_guard l(m);
                                                        errors.push_back(n.object);
                                                    });
    {
        VideoRig rig(dev);
        rig.session->startRunning();
        ASSERT_TRUE(rig.collector.waitFor(5));
        cam.unplug();
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard l(m);
            return !errors.empty();
        }));
        {
            std::lock_guard l(m);
            EXPECT_EQ(errors.front(), "-11808");
        }
        EXPECT_EQ(rig.session->lastErrorCode(), kCaptureErrorDeviceWasDisconnected);
        EXPECT_FALSE(dev->isConnected());
        EXPECT_FALSE(listed(cam.nodePath()));
    }
    cam.plug();
    auto again = listed(cam.nodePath());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isConnected());
    VideoRig rig(again);
    rig.session->startRunning();
    EXPECT_TRUE(rig.collector.waitFor(5)) << "no picture after the camera came back";
    rig.session->stopRunning();
    NotificationCenter::defaultCenter().removeObserver(&errors);
}

TEST_F(UsbCapture, OneCameraFeedsTwoSessionsAndTwoCamerasStreamSideBySide) {
    uvcfx::Camera a(setup(0));
    uvcfx::Camera b(setup(1, {{V4L2_PIX_FMT_MJPEG, 640, 480, {30}}}));
    const auto da = listed(a.nodePath()), db = listed(b.nodePath());
    ASSERT_TRUE(da && db);
    chooseFormat(da, formatOf(da, "dmb1", 1280, 720));
    VideoRig left(da), right(da), other(db);
    left.session->startRunning();
    right.session->startRunning();
    other.session->startRunning();
    EXPECT_TRUE(left.collector.waitFor(10));
    EXPECT_TRUE(right.collector.waitFor(10));
    EXPECT_TRUE(other.collector.waitFor(10));
    EXPECT_EQ(requestsStarting(a, "STREAMON").size(), 1u) << "one stream per device";
    EXPECT_EQ(left.collector.last()->image.cols, 1280);
    EXPECT_EQ(other.collector.last()->image.cols, 640);
}

}  // namespace

namespace {

// A delegate that stops in its call for the frames the test holds, and says when it is in it.
class HeldDelegate : public CaptureOutputSampleBufferDelegate {
public:
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput*, const SampleBufferPtr& sb,
                                                          CaptureConnection*) override {
        std::unique_lock l(mutex);
        taken.push_back(int(sb->presentationTimeStamp.value));
        inCall = true;
        cv.notify_all();
        cv.wait(l, [&] { return !hold; });
        inCall = false;
    }
    bool waitInCall() {
        std::unique_lock l(mutex);
        return cv.wait_for(l, scaledDeadline(std::chrono::milliseconds(10000)), [&] { return inCall; });
    }
    void release() {
        std::lock_guard l(mutex);
        hold = false;
        cv.notify_all();
    }
    void holdNext() {
        std::lock_guard l(mutex);
        hold = true;
    }
    std::vector<int> takenSoFar() {
        std::lock_guard l(mutex);
        return taken;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool hold = true, inCall = false;
    std::vector<int> taken;
};

SampleBufferPtr numbered(int n) {
    return makeVideoSample(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(0)), MediaTime::make(n, 30), MediaTime::make(n, 30),
                           MediaTime::make(1, 30));
}

}  // namespace

// A busy machine may hold up the delegate's queue for a frame or two: those frames wait
// in order. Only once more than a few wait does the oldest make way for the newest.
TEST(UsbCaptureOutput, FramesWaitInOrderForAHeldUpDelegateUntilTooManyWait) {
    auto output = CaptureVideoDataOutput::make();
    output->setAlwaysDiscardsLateVideoFrames(true);
    SerialQueue queue{"VideoDataOutputQueue_LateFrames"};
    HeldDelegate delegate;
    output->setSampleBufferDelegate(&delegate, &queue);

    // Held in its first frame while as many frames come as may wait: none goes.
    output->deliver(numbered(1));
    ASSERT_TRUE(delegate.waitInCall());
    std::vector<int> expected{1};
    for (int n = 2; n <= 1 + int(kLateVideoFrames); ++n) {
        output->deliver(numbered(n));
        expected.push_back(n);
    }
    EXPECT_EQ(output->discardedSampleCount(), 0);
    delegate.release();
    ASSERT_TRUE(pumpUntil([&] { return delegate.takenSoFar().size() >= expected.size(); }));
    queue.sync([] {});
    EXPECT_EQ(delegate.takenSoFar(), expected) << "each waiting frame, in order";

    // Held again, with two frames more than may wait: the two oldest waiting ones go.
    delegate.holdNext();
    output->deliver(numbered(10));
    ASSERT_TRUE(delegate.waitInCall());
    for (int n = 11; n <= 12 + int(kLateVideoFrames); ++n) output->deliver(numbered(n));
    EXPECT_EQ(output->discardedSampleCount(), 2);
    delegate.release();
    expected.push_back(10);
    for (int n = 13; n <= 12 + int(kLateVideoFrames); ++n) expected.push_back(n);
    ASSERT_TRUE(pumpUntil([&] { return delegate.takenSoFar().size() >= expected.size(); }));
    queue.sync([] {});
    EXPECT_EQ(delegate.takenSoFar(), expected) << "the newest frames, in order";
    output->setSampleBufferDelegate(nullptr, nullptr);
}

// Packed 4:2:2 pixels come in pairs: a camera that reports an odd width gets no picture
// (the converter would read past each row and past the end of the buffer).
TEST(UsbCaptureDecode, APackedPictureOfAnOddWidthIsRefused) {
    for (uint32_t format : {uint32_t(V4L2_PIX_FMT_YUYV), uint32_t(V4L2_PIX_FMT_UYVY)}) {
        std::vector<uint8_t> bytes(size_t(641) * 2 * 8, 0x80);
        cv::Mat out;
        EXPECT_FALSE(decodeFrameToBGRA(format, bytes.data(), bytes.size(), 641, 8, 0, out)) << format;
        EXPECT_FALSE(decodeFrameToBGRA(format, bytes.data(), bytes.size(), 640, 8, 1000, out)) << "a line shorter than its pixels";
        EXPECT_TRUE(decodeFrameToBGRA(format, bytes.data(), bytes.size(), 640, 8, 0, out)) << format;
        EXPECT_EQ(out.size(), cv::Size(640, 8));
    }
}
