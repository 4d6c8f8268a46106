// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated camera checked by programs that know V4L2 and owe us nothing:
// v4l2-compliance (v4l-utils) and GStreamer's v4l2src, run beside it by the
// launcher. Where they are missing the checks skip and say so.

#include "UsbRig.h"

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

}  // namespace
