// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated camera checked by programs that know V4L2 and owe us nothing:
// v4l2-compliance (v4l-utils) and GStreamer's v4l2src, run beside it by the
// launcher. Where they are missing the checks skip and say so.

#include "UsbRig.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitized emulation cannot be preloaded into another program
#else
constexpr bool kSanitized = false;
#endif

class UsbFixtureCheck : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_USB_CAMERAS();
        if (kSanitized) GTEST_SKIP() << "SKIPPED: a sanitized build's emulation cannot be preloaded";
    }
    // Runs `program` beside one emulated camera; its output, or nothing.
    std::optional<QByteArray> runBeside(const QString& camera, const QStringList& program) {
        if (QStandardPaths::findExecutable(program.front()).isEmpty()) return std::nullopt;
        QStringList args = {UVC_CAMERA_PROGRAM, "--camera", camera, "--"};
        args += program;
        QByteArray out;
        runProgram(QStringList{"sh", "-c", "\"$0\" \"$@\" 2>&1; echo \"exit=$?\""} + args, out);
        return out;
    }
};

TEST_F(UsbFixtureCheck, V4l2ComplianceStreams) {
    const auto out = runBeside("node=7,formats=MJPG:1280x720@30+YUYV:640x480@30",
                               {"v4l2-compliance", "-d", "/dev/video7", "-s", "10"});
    if (!out) GTEST_SKIP() << "SKIPPED: v4l2-compliance is not installed (v4l-utils)";
    const QString text = QString::fromUtf8(*out);
    std::fprintf(stderr, "%s\n", text.right(600).toLocal8Bit().constData());
    static const QRegularExpression total(QStringLiteral("Total for uvcvideo device /dev/video7: (\\d+), Succeeded: (\\d+), Failed: (\\d+)"));
    const auto m = total.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    // Control events are not emulated, and one error index of a failed extended-control
    // request is not the driver's: those two tests may fail, no other.
    const QStringList allowed = {"test VIDIOC_(UN)SUBSCRIBE_EVENT/DQEVENT", "test VIDIOC_G/S/TRY_EXT_CTRLS"};
    for (QString line : text.split(QRegularExpression("[\\r\\n]"))) {
        line = line.trimmed();
        if (line.endsWith(": FAIL")) {
            EXPECT_TRUE(allowed.contains(line.chopped(6))) << line.toStdString();
        }
    }
    EXPECT_LE(m.captured(3).toInt(), 2) << text.toStdString();
    EXPECT_GE(m.captured(2).toInt(), 52);
    EXPECT_TRUE(text.contains("test MMAP (no poll): OK")) << text.toStdString();
    EXPECT_TRUE(text.contains("test MMAP (select): OK")) << text.toStdString();
}

TEST_F(UsbFixtureCheck, GStreamerTakesEveryPicture) {
    const auto out = runBeside("node=7,formats=MJPG:1280x720@30",
                               {"gst-launch-1.0", "-q", "v4l2src", "device=/dev/video7", "num-buffers=60", "!",
                                "image/jpeg,width=1280,height=720", "!", "jpegdec", "!", "fakesink", "sync=false"});
    if (!out) GTEST_SKIP() << "SKIPPED: gst-launch-1.0 is not installed (gstreamer1.0-tools)";
    EXPECT_TRUE(out->contains("exit=0")) << out->toStdString();
}

// One emulated camera opened in this process, its ioctls made as a V4L2 program makes them.
class UsbFixtureStream : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_USB_CAMERAS();
        cam = std::make_unique<uvcfx::Camera>(usbtest::setup(0, {{V4L2_PIX_FMT_YUYV, 640, 480, {30}}}));
        fd = ::open(cam->nodePath().c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }
    std::unique_ptr<uvcfx::Camera> cam;
    int fd = -1;
};

using namespace std::chrono_literals;

// One thread stops the stream while the camera is busy drawing, another starts the next
// stream before the camera looked up: as from the driver, the stop is over when it is made,
// and only the new stream's pictures come, in order (the camera used to go on with the old
// stream beside the new one, and to keep the buffers past the stop).
TEST_F(UsbFixtureStream, AStopAndAStartFromTwoThreadsLeaveOneStreamInOrder) {
    uvcfx::Camera& cam = *this->cam;
    v4l2_requestbuffers rb{};
    rb.count = 4;
    rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rb.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(::ioctl(fd, VIDIOC_REQBUFS, &rb), 0);
    auto queue = [&](uint32_t index) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = index;
        return ::ioctl(fd, VIDIOC_QBUF, &b) == 0;
    };
    for (uint32_t i = 0; i < rb.count; ++i) ASSERT_TRUE(queue(i));
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    cam.holdPictures(true);
    ASSERT_EQ(::ioctl(fd, VIDIOC_STREAMON, &type), 0);
    ASSERT_TRUE(cam.waitForHeldPicture(10s));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        int t = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        EXPECT_EQ(::ioctl(fd, VIDIOC_STREAMOFF, &t), 0);
        stopped = true;
    });
    // However the checks end, the camera goes on and both threads' stops are over.
    struct Ending {
        std::function<void()> run;
        ~Ending() { run(); }
    } ending{[&] {
        cam.holdPictures(false);
        int t = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ::ioctl(fd, VIDIOC_STREAMOFF, &t);
        stopper.join();
    }};
    for (int waited = 0; cam.streaming() && waited < 10000; waited += 5) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(cam.streaming());
    for (uint32_t i = 0; i < rb.count; ++i) EXPECT_TRUE(queue(i)) << "buffer " << i << " is not back after the stop";
    ASSERT_EQ(::ioctl(fd, VIDIOC_STREAMON, &type), 0);
    cam.holdPictures(false);

    std::vector<uint32_t> sequences;
    while (sequences.size() < 12) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) break;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (::ioctl(fd, VIDIOC_DQBUF, &b) != 0) continue;
        sequences.push_back(b.sequence);
        EXPECT_TRUE(queue(b.index));
    }
    ASSERT_EQ(sequences.size(), 12u);
    EXPECT_EQ(std::adjacent_find(sequences.begin(), sequences.end(), std::greater_equal<>()), sequences.end())
        << "not in order: " << ::testing::PrintToString(sequences);
    EXPECT_LT(sequences.front(), 6u) << "the new stream counts from 0";
    for (int waited = 0; !stopped && waited < 10000; waited += 5) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(stopped) << "the stop did not end";
}

// Buffers queued and then given back by a new request, without a stream between: the new
// buffers are the program's until it queues them, each picture comes once, in order.
TEST_F(UsbFixtureStream, BuffersQueuedBeforeANewRequestAreNotQueuedAfterIt) {
    uvcfx::Camera& cam = *this->cam;
    auto request = [&](uint32_t count) {
        v4l2_requestbuffers rb{};
        rb.count = count;
        rb.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        rb.memory = V4L2_MEMORY_MMAP;
        return ::ioctl(fd, VIDIOC_REQBUFS, &rb) == 0 ? rb.count : 0u;
    };
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(request(4), 4u);
    for (b.index = 0; b.index < 4; ++b.index) ASSERT_EQ(::ioctl(fd, VIDIOC_QBUF, &b), 0);
    ASSERT_EQ(request(2), 2u);
    for (b.index = 0; b.index < 2; ++b.index) ASSERT_EQ(::ioctl(fd, VIDIOC_QBUF, &b), 0);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(::ioctl(fd, VIDIOC_STREAMON, &type), 0);
    // Two buffers, none given back: the camera fills both, then has none for its next pictures.
    for (int waited = 0; cam.picturesWithoutBuffer() < 3 && waited < 10000; waited += 5) std::this_thread::sleep_for(5ms);
    std::vector<std::pair<uint32_t, uint32_t>> got;  // buffer, sequence
    while (::ioctl(fd, VIDIOC_DQBUF, &b) == 0) got.emplace_back(b.index, b.sequence);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}}));
    EXPECT_EQ(cam.picturesSent(), 2u);
    EXPECT_EQ(::ioctl(fd, VIDIOC_STREAMOFF, &type), 0);
}

}  // namespace
