// SPDX-License-Identifier: GPL-3.0-or-later
// Capture sessions on fake cameras and microphones, and the frame decoders.

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "av/PictureWriter.h"
#include "platform/SysLog.h"
#include "support/TestUtil.h"

namespace {

// Collects what a data output hands its delegate.
class Collector : public CaptureOutputSampleBufferDelegate {
public:
    // Runs on the delegate queue while the test thread calls count(), last() and waitFor(), so
    // every one of them takes the mutex. A null connection leaves lastType at its previous value.
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput*, const SampleBufferPtr& sb,
                                                          CaptureConnection* connection) override {
        std::lock_guard l(mutex);
        samples.push_back(sb);
        if (connection) lastType = connection->mediaType();
        cv.notify_all();
    }
    size_t count() {
        std::lock_guard l(mutex);
        return samples.size();
    }
    // Hands back a shared pointer, so the sample stays valid after the mutex is let go; null
    // before the first delivery.
    SampleBufferPtr last() {
        std::lock_guard l(mutex);
        return samples.empty() ? nullptr : samples.back();
    }
    // Waits for a total of n samples since construction, not for n new ones: to wait for two more,
    // pass count() + 2. False means that ms ran out first.
    bool waitFor(size_t n, int ms = 3000) {
        std::unique_lock l(mutex);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return samples.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    // Nothing is taken out again, so samples[i] is the sample that arrived i-th, counted from 0.
    std::vector<SampleBufferPtr> samples;
    MediaType lastType = MediaType::Video;
};

// Registers the camera with the fake backend, where it stays until removeDevice(id) is called. The
// order of formats matters to callers: the first is active until another is chosen, and tests pick
// others by index through cam->formats.
CaptureDevicePtr fakeCamera(const QString& id, std::vector<CaptureDeviceFormat> formats) {
    FakeCaptureDeviceSetup setup;
    setup.fakeID = id;
    setup.localizedName = "Fake " + id;
    setup.formats = std::move(formats);
    return FakeCaptureBackend::addDevice(setup);
}

struct VideoRig {
    std::shared_ptr<CaptureSession> session = CaptureSession::make();
    std::shared_ptr<CaptureVideoDataOutput> output = CaptureVideoDataOutput::make();
    SerialQueue queue{"VideoDataOutputQueue_Test"};
    Collector collector;
    // cam must still be plugged in, since deviceInputWithDevice gives null for a removed device.
    // The output is handed the addresses of two members, so a rig has to stay where it was built;
    // tests that need several keep them behind unique_ptr.
    explicit VideoRig(const CaptureDevicePtr& cam) {
        session->addInput(CaptureDeviceInput::deviceInputWithDevice(cam));
        output->setSampleBufferDelegate(&collector, &queue);
        session->addOutput(output);
    }
    // The order matters, because members die in reverse: the collector goes first, while the
    // output is still there. So the session stops, the delegate is detached, and the empty block
    // then waits its turn on the serial queue, behind any delivery already queued. Without that
    // last step a late delivery could reach a destroyed collector.
    ~VideoRig() {
        session->stopRunning();
        output->setSampleBufferDelegate(nullptr, nullptr);
        queue.sync([] {});
    }
};

}  // namespace

TEST(CaptureSession, FakeCameraDeliversTheMovingPatternAtTheActiveFormat) {
    auto cam = fakeCamera("cs-pattern", {FakeCaptureBackend::makeFormat("dmb1", 320, 180, 60, 60),
                                         FakeCaptureBackend::makeFormat("dmb1", 160, 90, 60, 60)});
    VideoRig rig(cam);
    rig.session->startRunning();
    ASSERT_TRUE(rig.session->isRunning());
    ASSERT_TRUE(rig.collector.waitFor(3));
    auto first = rig.collector.samples.front(), third = rig.collector.samples[2];
    EXPECT_EQ(rig.collector.lastType, MediaType::Video);
    EXPECT_EQ(first->image.type(), CV_8UC4);
    EXPECT_EQ(first->image.size(), cv::Size(320, 180)) << "the first format until one is chosen";
    // Bars in the upper part; the block moves between frames.
    const auto& bars = testPatternBarColours();
    // The column is 320/16 + 320/8 * 3 = 20 + 120 = 140, the middle of the fourth bar, as eight
    // bars of 40 pixels put it at columns 120 to 159. Row 90 is half way down.
    EXPECT_EQ(first->image.at<cv::Vec4b>(90, 320 / 16 + 320 / 8 * 3), bars[3]);
    // The sum of absolute differences over all pixels; above zero as soon as one of them differs.
    // cv::norm needs both pictures to have the same size and type.
    EXPECT_GT(cv::norm(first->image, third->image, cv::NORM_L1), 0);
    EXPECT_GT(third->presentationTimeStamp.seconds(), first->presentationTimeStamp.seconds());

    // Format change while streaming: stream off, set, stream on.
    ASSERT_TRUE(CaptureDeviceConfiguration::lockForConfiguration(cam));
    CaptureDeviceConfiguration::setActiveFormat(cam, cam->formats[1]);
    CaptureDeviceConfiguration::setActiveVideoMinFrameDuration(cam, MediaTime::make(1, 60));
    CaptureDeviceConfiguration::unlockForConfiguration(cam);
    EXPECT_EQ(CaptureDeviceConfiguration::activeFormat(cam), cam->formats[1]);
    // Frames of the old size may still arrive after the change, so this polls the newest sample
    // instead of judging the next one.
    ASSERT_TRUE(pumpUntil([&] {
        auto s = rig.collector.last();
        return s && s->image.size() == cv::Size(160, 90);
    }));
}

TEST(CaptureSession, OneStreamPerDeviceSharedBySessions) {
    auto cam = fakeCamera("cs-shared", {FakeCaptureBackend::makeFormat("yuvs", 64, 48, 100, 100)});
    auto stream = VideoStream::forDevice(cam);
    // Held by pointer so that the whole rig can be destroyed in the middle of the test, with b
    // still streaming.
    auto a = std::make_unique<VideoRig>(cam);
    VideoRig b(cam);
    a->session->startRunning();
    b.session->startRunning();
    EXPECT_EQ(VideoStream::forDevice(cam), stream);
    ASSERT_TRUE(a->collector.waitFor(2));
    ASSERT_TRUE(b.collector.waitFor(2));
    a.reset();  // one session stops: the other keeps its picture
    EXPECT_TRUE(stream->isStreaming());
    const size_t before = b.collector.count();
    EXPECT_TRUE(b.collector.waitFor(before + 2));
    // b was the last session using the camera, so the shared stream has to be off by the time
    // stopRunning returns; the check below does not wait.
    b.session->stopRunning();
    EXPECT_FALSE(stream->isStreaming());
}

// One camera in several sessions: while some stop and start again and again,
// the camera's format changes back and forth. Nothing may hang, and at the
// end every session gets frames of the format chosen last.
TEST(CaptureSession, SessionsComingAndGoingWhileTheFormatChangesNeverHang) {
    auto cam = fakeCamera("cs-churn", {FakeCaptureBackend::makeFormat("dmb1", 64, 48, 1000, 1000),
                                       FakeCaptureBackend::makeFormat("dmb1", 32, 24, 1000, 1000)});
    // Runs through the whole churn, so the other three sessions are never the camera's only users
    // while they start and stop.
    VideoRig steady(cam);
    std::vector<std::unique_ptr<VideoRig>> churning;
    for (int i = 0; i < 3; ++i) churning.push_back(std::make_unique<VideoRig>(cam));
    steady.session->startRunning();
    // Must be even: the last i is then 2999, i % 2 is 1, and the final format is formats[1], the
    // 32 by 24 that is checked at the end.
    constexpr int kFormatChanges = 3000;
    {
        // Lives until the end of this block, so the time limit covers the joins as well as the
        // format changes.
        HangWatch watch("sessions and format changes on one camera", std::chrono::seconds(60));
        std::atomic<bool> changing{true};
        std::vector<std::thread> comingAndGoing;
        // Each thread holds its own shared pointer to the session but refers to the flag by
        // reference, so the threads must be joined before the flag goes out of scope.
        for (auto& rig : churning)
            comingAndGoing.emplace_back([&changing, session = rig->session] {
                while (changing) {
                    session->startRunning();
                    session->stopRunning();
                }
            });
        for (int i = 0; i < kFormatChanges; ++i) {
            if (!CaptureDeviceConfiguration::lockForConfiguration(cam)) continue;
            CaptureDeviceConfiguration::setActiveFormat(cam, cam->formats[size_t(i % 2)]);
            CaptureDeviceConfiguration::unlockForConfiguration(cam);
        }
        // Has to come before the joins, or the threads would loop for ever.
        changing = false;
        for (auto& t : comingAndGoing) t.join();
    }
    const cv::Size last(32, 24);
    std::vector<VideoRig*> all{&steady};
    // Every pass of a churning thread ends with stopRunning, so these sessions are all stopped
    // here and need a fresh start.
    for (auto& rig : churning) {
        rig->session->startRunning();
        all.push_back(rig.get());
    }
    for (VideoRig* rig : all) {
        // Counting from here, at least three new samples must arrive (count above before + 2). A
        // frame of the right size left over from the churn is therefore not enough.
        const size_t before = rig->collector.count();
        EXPECT_TRUE(pumpUntil([&] {
            auto s = rig->collector.last();
            return rig->collector.count() > before + 2 && s && s->image.size() == last;
        }));
    }
}

TEST(CaptureSession, LateFramesAreDiscardedKeepingTheNewest) {
    auto cam = fakeCamera("cs-late", {FakeCaptureBackend::makeFormat("dmb1", 32, 24, 30, 30)});
    auto stream = VideoStream::forDevice(cam);
    // Frames now come only from deliverFrame, which lets the test check exact counts and pixel
    // values.
    stream->setAutomatic(false);
    VideoRig rig(cam);
    rig.session->startRunning();
    // Hold the delegate queue while five frames arrive.
    std::promise<void> release;
    // The queue is serial, so this block holds back every delivery behind it until the promise is
    // set. share() turns the future into a copyable one, which makes the closure copyable too.
    rig.queue.async([f = release.get_future().share()] { f.wait(); });
    for (int i = 0; i < 5; ++i) {
        // Each frame carries its own index as its colour, so the survivors can be told apart
        // below.
        cv::Mat m(24, 32, CV_8UC4, cv::Scalar(i, i, i, 255));
        ASSERT_TRUE(stream->deliverFrame(m));
    }
    release.set_value();
    // A few frames wait for a held-up queue; the older ones beyond them were discarded.
    ASSERT_TRUE(rig.collector.waitFor(kLateVideoFrames));
    // waitFor returns as soon as enough samples are there. This lets any surplus delivery run
    // first, so the exact count below would notice it.
    rig.queue.sync([] {});
    ASSERT_EQ(rig.collector.count(), kLateVideoFrames);
    // If kLateVideoFrames were 2, for example, the samples kept would hold 5 - 2 + 0 = 3 and 4,
    // and the discarded count would be 3.
    for (size_t i = 0; i < kLateVideoFrames; ++i)
        EXPECT_EQ(int(rig.collector.samples[i]->image.at<cv::Vec4b>(0, 0)[0]), int(5 - kLateVideoFrames + i)) << "the newest, in order";
    EXPECT_EQ(rig.output->discardedSampleCount(), int64_t(5 - kLateVideoFrames));
    // The stream belongs to the device and not to this rig, so the setting is put back.
    stream->setAutomatic(true);
}

TEST(CaptureSession, UnpluggedCameraStopsTheSessionWithError11808) {
    auto cam = fakeCamera("cs-unplug", {FakeCaptureBackend::makeFormat("dmb1", 32, 24, 100, 100)});
    VideoRig rig(cam);
    std::atomic<int> posts{0};
    std::string code;
    // Only its address is used, as the key under which the observer is added and removed.
    int owner;
    NotificationCenter::defaultCenter().addObserver(&owner, kCaptureSessionRuntimeErrorNotification,
                                                    [&](const Notification& n) {
                                                        // Written before the counter goes up: a test thread
                                                        // that sees posts at 1 through the atomic also sees
                                                        // the finished string.
                                                        code = n.object;
                                                        ++posts;
                                                    });
    rig.session->startRunning();
    // Makes sure that frames are flowing, so the camera disappears from a stream in use and not
    // from one still starting.
    ASSERT_TRUE(rig.collector.waitFor(1));
    FakeCaptureBackend::removeDevice("cs-unplug");
    EXPECT_TRUE(pumpUntil([&] { return posts.load() == 1; }));
    EXPECT_EQ(code, "-11808");
    EXPECT_FALSE(rig.session->isRunning());
    EXPECT_EQ(rig.session->lastErrorCode(), kCaptureErrorDeviceWasDisconnected);
    EXPECT_FALSE(CaptureDeviceConfiguration::lockForConfiguration(cam)) << "a gone device cannot be configured";
    EXPECT_EQ(CaptureDeviceInput::deviceInputWithDevice(cam), nullptr);
    // The observer refers to local variables, so it must be gone before they are.
    NotificationCenter::defaultCenter().removeObserver(&owner);
}

TEST(CaptureSession, UnpluggedMicrophoneStopsTheSessionWithError11808) {
    FakeCaptureDeviceSetup setup;
    setup.fakeID = "cs-mic-unplug";
    setup.mediaType = MediaType::Audio;
    auto mic = FakeCaptureBackend::addDevice(setup);
    // The session gets an input but no output: losing the device has to be reported even when
    // nobody receives its samples.
    auto session = CaptureSession::make();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(mic));
    std::atomic<int> posts{0};
    std::string code;
    int owner;
    NotificationCenter::defaultCenter().addObserver(&owner, kCaptureSessionRuntimeErrorNotification,
                                                    [&](const Notification& n) {
                                                        code = n.object;
                                                        ++posts;
                                                    });
    session->startRunning();
    FakeCaptureBackend::removeDevice("cs-mic-unplug");
    EXPECT_TRUE(pumpUntil([&] { return posts.load() == 1; }));
    EXPECT_EQ(code, "-11808");
    EXPECT_FALSE(session->isRunning());
    NotificationCenter::defaultCenter().removeObserver(&owner);
}

TEST(CaptureSession, FakeMicrophoneSamplesReachTheAudioQueue) {
    FakeCaptureDeviceSetup setup;
    setup.fakeID = "cs-mic";
    setup.mediaType = MediaType::Audio;
    setup.audioSampleRate = 48000;
    setup.audioChannels = 2;
    auto mic = FakeCaptureBackend::addDevice(setup);
    auto session = CaptureSession::make();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(mic));
    auto out = CaptureAudioDataOutput::make();
    SerialQueue queue("AudioDataOutputQueue_Test");
    Collector collector;
    out->setSampleBufferDelegate(&collector, &queue);
    session->addOutput(out);
    session->startRunning();
    ASSERT_TRUE(collector.waitFor(2));
    // The same order as in ~VideoRig: stop, detach, drain the queue. After that no delivery is
    // left, so the samples are read below without the mutex.
    session->stopRunning();
    out->setSampleBufferDelegate(nullptr, nullptr);
    queue.sync([] {});
    const auto s0 = collector.samples[0], s1 = collector.samples[1];
    EXPECT_EQ(collector.lastType, MediaType::Audio);
    EXPECT_EQ(s0->channels, 2);
    EXPECT_EQ(s0->frameCount(), kFakeMicrophoneBlockFrames);
    // Blocks carry the host's monotonic clock, as camera frames do, evenly spaced.
    const double now = hostTimeNow().seconds();
    // Two seconds allow for a slow machine, yet a stamp from the wall clock would be far outside
    // them.
    EXPECT_NEAR(s0->presentationTimeStamp.seconds(), now, 2.0);
    // Two blocks lie one block's length apart: 480 frames, for instance, would be 480 / 48000 =
    // 0.01 s. A tolerance of one microsecond leaves no room for delivery jitter in the stamps.
    EXPECT_NEAR(s1->presentationTimeStamp.seconds() - s0->presentationTimeStamp.seconds(),
                double(kFakeMicrophoneBlockFrames) / 48000, 1e-6);
    // Only the positive side of the wave is looked at. 4000 is about an eighth of the 16-bit
    // maximum of 32767.
    int16_t peak = 0;
    for (int16_t v : s0->samples) peak = std::max<int16_t>(peak, v);
    EXPECT_GT(peak, 4000) << "a tone, not silence";
    FakeCaptureBackend::removeDevice("cs-mic");
}

TEST(FrameDecoding, MJPEGYUYVAndNV12BecomeBGRA) {
    // A flat colour survives every decoder within rounding.
    const cv::Vec3b bgr(40, 120, 200);
    cv::Mat src(16, 16, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    // An ASSERT that fails in here leaves only the lambda, so the test goes on with the next
    // decoder. Inside this test the name hides the close() of unistd.h.
    auto close = [&](const cv::Mat& out, int tolerance) {
        ASSERT_EQ(out.type(), CV_8UC4);
        ASSERT_EQ(out.size(), cv::Size(16, 16));
        const cv::Vec4b p = out.at<cv::Vec4b>(8, 8);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], bgr[c], tolerance) << c;
        EXPECT_EQ(p[3], 255);
    };
    const cv::Mat srcBGRA(16, 16, CV_8UC4, cv::Scalar(bgr[0], bgr[1], bgr[2], 255));
    const std::vector<uint8_t> jpeg = encodePicture(srcBGRA, PictureEncoding::jpeg(95));
    ASSERT_FALSE(jpeg.empty());
    cv::Mat out;
    // A compressed frame has no fixed line length, hence the stride of 0.
    ASSERT_TRUE(decodeFrameToBGRA(V4L2_PIX_FMT_MJPEG, jpeg.data(), jpeg.size(), 16, 16, 0, out));
    close(out, 6);

    // YUV of the colour (BT.601 limited range, as the converters expect).
    cv::Mat yuv;
    cv::cvtColor(src, yuv, cv::COLOR_BGR2YUV);  // full-range is close enough for a flat colour check
    cv::Mat i420;
    // I420 turns 16 by 16 pixels into one plane of 24 rows: 16 rows of Y, then 64 bytes of U from
    // row 16 and 64 bytes of V from row 20. That is where the three values below are read.
    cv::cvtColor(src, i420, cv::COLOR_BGR2YUV_I420);
    const uint8_t Y = i420.at<uint8_t>(0, 0), U = i420.at<uint8_t>(16, 0), V = i420.at<uint8_t>(20, 0);
    // YUYV with a padded stride of 40 bytes per line.
    std::vector<uint8_t> yuyv(40 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; x += 2) {
            // Four bytes describe two neighbouring pixels, which share U and V. A pixel takes two
            // bytes, so y = 1, x = 2 starts at byte 40 + 4 = 44; the last 8 bytes of each line
            // stay zero as padding.
            uint8_t* p = &yuyv[size_t(y * 40 + x * 2)];
            p[0] = Y, p[1] = U, p[2] = Y, p[3] = V;
        }
    ASSERT_TRUE(decodeFrameToBGRA(V4L2_PIX_FMT_YUYV, yuyv.data(), yuyv.size(), 16, 16, 40, out));
    close(out, 6);
    // 384 bytes: 256 of Y, then 64 pairs of U and V in turn, each pair shared by a square of 2 by
    // 2 pixels.
    std::vector<uint8_t> nv12(16 * 16 * 3 / 2);
    std::fill(nv12.begin(), nv12.begin() + 256, Y);
    for (size_t i = 256; i < nv12.size(); i += 2) nv12[i] = U, nv12[i + 1] = V;
    ASSERT_TRUE(decodeFrameToBGRA(V4L2_PIX_FMT_NV12, nv12.data(), nv12.size(), 16, 16, 16, out));
    close(out, 6);

    // Short or unknown data is refused, not read past its end.
    EXPECT_FALSE(decodeFrameToBGRA(V4L2_PIX_FMT_YUYV, yuyv.data(), 100, 16, 16, 40, out));
    // Ten bytes end before a JPEG has even given its size, so there is no picture to show in part.
    EXPECT_FALSE(decodeFrameToBGRA(V4L2_PIX_FMT_MJPEG, jpeg.data(), 10, 16, 16, 0, out));
    // The data is a whole JPEG, so it is the pixel format alone that gets this call refused.
    EXPECT_FALSE(decodeFrameToBGRA(V4L2_PIX_FMT_H264, jpeg.data(), jpeg.size(), 16, 16, 0, out));
}

// A camera JPEG of a size no block divides, the frame before it of another
// size in the same buffer, and a frame cut short (a USB camera drops the end
// of one now and then): what arrived is shown, the rest of the frame grey.
TEST(FrameDecoding, MJPEGFramesOfAnySizeAndCutShort) {
    cv::Mat out(8, 8, CV_8UC4, cv::Scalar::all(7));
    // 161 = 20 * 8 + 1 and 121 = 15 * 8 + 1, so the last column and the last row each begin a
    // block of which one pixel line is used.
    cv::Mat halves(121, 161, CV_8UC4, cv::Scalar(200, 40, 20, 255));  // blue below
    halves(cv::Rect(0, 0, 161, 60)).setTo(cv::Scalar(20, 40, 200, 255));  // red above
    const std::vector<uint8_t> jpeg = encodePicture(halves, PictureEncoding::jpeg(90));
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(decodeFrameToBGRA(V4L2_PIX_FMT_MJPEG, jpeg.data(), jpeg.size(), 161, 121, 0, out));
    ASSERT_EQ(out.size(), cv::Size(161, 121));
    // Checks the last column at the top and the last row at the bottom, where a wrongly cropped
    // block would show. A Point is (x, y), whereas at() with two numbers takes row, then column.
    for (const auto& [at, colour] : {std::pair{cv::Point(160, 0), halves.at<cv::Vec4b>(0, 0)},
                                    std::pair{cv::Point(0, 120), halves.at<cv::Vec4b>(120, 0)}}) {
        const cv::Vec4b p = out.at<cv::Vec4b>(at);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], colour[c], 8) << at << " channel " << c;
        EXPECT_EQ(p[3], 255);
    }
    // Two thirds of the bytes, enough for the upper rows. The call must succeed at full size, and
    // the last row must still be opaque.
    ASSERT_TRUE(decodeFrameToBGRA(V4L2_PIX_FMT_JPEG, jpeg.data(), jpeg.size() * 2 / 3, 161, 121, 0, out));
    ASSERT_EQ(out.size(), cv::Size(161, 121));
    EXPECT_NEAR(out.at<cv::Vec4b>(10, 80)[2], 200, 8) << "the top arrived";
    EXPECT_EQ(out.at<cv::Vec4b>(120, 80)[3], 255);
}

TEST(CaptureSession, FakeFramesCarryTheHostClock) {
    auto cam = fakeCamera("cs-clock", {FakeCaptureBackend::makeFormat("dmb1", 32, 24, 30, 30)});
    VideoRig rig(cam);
    // Taken before the session starts, so the frame's stamp must lie between this reading and the
    // one made after its arrival.
    const double before = hostTimeNow().seconds();
    rig.session->startRunning();
    ASSERT_TRUE(rig.collector.waitFor(1));
    const double t = rig.collector.samples.front()->presentationTimeStamp.seconds();
    EXPECT_GE(t, before);
    EXPECT_LE(t, hostTimeNow().seconds());
}

// Stills: the next frame after the request, or an error.
TEST(CapturePhotoOutput, AStillIsTheNextFrameTheCameraDelivers) {
    auto cam = fakeCamera("cs-still", {FakeCaptureBackend::makeFormat("dmb1", 32, 24, 30, 30)});
    auto stream = VideoStream::forDevice(cam);
    stream->setAutomatic(false);
    VideoRig rig(cam);
    auto photo = CapturePhotoOutput::make();
    rig.session->addOutput(photo);
    rig.session->startRunning();
    const cv::Mat before(24, 32, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    // Gives the photo output an older frame to hold, so that a still wrongly taken from
    // latestFrame() would show in the colour check.
    ASSERT_TRUE(stream->deliverFrame(before));
    ASSERT_TRUE(rig.collector.waitFor(1));
    ASSERT_TRUE(photo->latestFrame());

    // capturePhoto blocks until it is answered, so it runs on a thread of its own. The test cannot
    // see when the request is in place, and a single frame might come too early; hence one is
    // delivered every 20 ms until the answer is there.
    auto pending = std::async(std::launch::async, [&] { return photo->capturePhoto(std::chrono::seconds(10)); });
    // The frame before the request is not the still: deliver a new one until the request is answered.
    const cv::Mat after(24, 32, CV_8UC4, cv::Scalar(200, 100, 50, 255));
    while (pending.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) stream->deliverFrame(after);
    const CapturePhotoOutput::Photo still = pending.get();
    ASSERT_TRUE(still.frame) << still.error.toStdString();
    EXPECT_EQ(still.frame->image.at<cv::Vec4b>(5, 5), cv::Vec4b(200, 100, 50, 255));

    // The asynchronous form answers once, on its own thread.
    std::promise<CapturePhotoOutput::Photo> asyncDone;
    std::atomic<int> calls{0};
    // Setting a promise twice throws, so only the first call sets it; a further call would still
    // show in the counter checked at the end.
    photo->capturePhotoAsync([&](const CapturePhotoOutput::Photo& p) {
        if (calls++ == 0) asyncDone.set_value(p);
    });
    auto answered = asyncDone.get_future();
    while (answered.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) stream->deliverFrame(after);
    EXPECT_TRUE(answered.get().frame);
    stream->setAutomatic(true);
    EXPECT_EQ(calls.load(), 1);
}

TEST(CapturePhotoOutput, NoFrameMeansAnErrorAfterTheTimeOutOrWhenTheSessionStops) {
    auto cam = fakeCamera("cs-still-none", {FakeCaptureBackend::makeFormat("dmb1", 32, 24, 30, 30)});
    auto stream = VideoStream::forDevice(cam);
    stream->setAutomatic(false);
    VideoRig rig(cam);
    auto photo = CapturePhotoOutput::make();
    rig.session->addOutput(photo);
    rig.session->startRunning();
    // Automatic frames are off and none is delivered, so the request can only run into its 100 ms
    // limit.
    const CapturePhotoOutput::Photo late = photo->capturePhoto(std::chrono::milliseconds(100));
    EXPECT_FALSE(late.frame);
    EXPECT_FALSE(late.error.isEmpty());

    // A session that stops answers the waiting request at once.
    auto pending = std::async(std::launch::async, [&] { return photo->capturePhoto(std::chrono::minutes(10)); });
    while (pending.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) rig.session->stopRunning();
    // The request's own limit is ten minutes, so the answer came from the stop. stopRunning is
    // repeated because the first call may come before the request is waiting.
    const CapturePhotoOutput::Photo stopped = pending.get();
    EXPECT_FALSE(stopped.frame);
    EXPECT_FALSE(stopped.error.isEmpty());

    // So does a camera that is unplugged.
    rig.session->startRunning();
    auto unplugged = std::async(std::launch::async, [&] { return photo->capturePhoto(std::chrono::seconds(10)); });
    // Gives the other thread time to get its request waiting before the camera goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    FakeCaptureBackend::removeDevice("cs-still-none");
    EXPECT_FALSE(unplugged.get().frame);
    stream->setAutomatic(true);
}

// The sound libraries' complaints (no card, no JACK server here) reach our
// log at debug level only, never the console.
TEST(SoundLibraries, MicrophoneListingWritesNothingToTheConsole) {
    // Real devices must be listed here, or the sound libraries would not be called at all; the old
    // setting is put back afterwards.
    const bool wasFakesOnly = FakeCaptureBackend::fakesOnly();
    FakeCaptureBackend::setFakesOnly(false);
    fflush(stderr);
    // C libraries write to the descriptor itself, so it is the descriptor that gets redirected;
    // this copy keeps the real console for later. The flush before it sends text already buffered
    // to the console and not into the file.
    const int saved = dup(STDERR_FILENO);
    char path[] = "/tmp/overhead-stderr-XXXXXX";
    // mkstemp writes the final name into path, which therefore has to be a writable array.
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    dup2(capture, STDERR_FILENO);
    auto restore = [&] {
        // Comes first, so that text still buffered ends up in the file and not on the console.
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    };
    std::vector<std::string> debugLines;
    {
        LogCapture log;
        CaptureDevice::devicesWithMediaType(MediaType::Audio);  // debug off: quiet
        setDebugLogEnabled(true);
        CaptureDevice::devicesWithMediaType(MediaType::Audio);
        setDebugLogEnabled(false);
        // Copied out because the capture ends with this block, while the lines are checked after
        // the console is back.
        debugLines = log.lines();
    }
    restore();
    FakeCaptureBackend::setFakesOnly(wasFakesOnly);
    // Opened anew by name, so reading starts at the beginning, whereas the capture descriptor
    // stands at the end of what was written.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray console = f.readAll();
    unlink(path);
    close(capture);
    // Our own log lines go to the console too; no library's own line does.
    for (const QByteArray& line : console.split('\n')) {
        // Our own debug lines may quote a library's message, so they are left out before the
        // search for the libraries' wording.
        if (line.startsWith("<debug> ")) continue;
        EXPECT_FALSE(line.startsWith("ALSA lib")) << line.toStdString();
        EXPECT_FALSE(line.contains("jack server")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("Cannot connect to server")) << line.toStdString();
    }
    // With debug logging on, what the libraries said is in our log.
    for (const auto& line : debugLines) EXPECT_EQ(line.rfind("<debug> ", 0), 0u) << line;
}
