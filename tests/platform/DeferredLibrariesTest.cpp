// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <link.h>

#include <opencv2/core.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/DeferredLibraries.h"

#ifdef OVERHEAD_DEFERRED_LIBRARIES

namespace {

bool loaded(const char* name) {
    struct Search {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name)) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

// Ends a death test's process with a reason the parent shows.
void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

// Each runs in a process of its own (a death test re-runs the binary), the
// one place where nothing has called into FFmpeg yet.
class DeferredLibrariesFreshProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

namespace {

// First calls of each kind of argument passing, each printing what arrived.
void variadicCall() {
    // Integers past the six argument registers, doubles past the eight vector registers.
    av_log(nullptr, AV_LOG_ERROR, "got %d %d %d %d %d %s %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %lld\n", 1, 2,
           3, 4, 5, "six", 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 1LL << 40);
}
void doubleCall() {
    const AVRational r = av_d2q(2.5, 100);
    std::fprintf(stderr, "got %d/%d\n", r.num, r.den);
}
void tenArgumentCall() {
    SwsContext* c = sws_getContext(64, 48, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
    std::fprintf(stderr, "got %s\n", c ? "a scaler" : "nothing");
    sws_freeContext(c);
}

// Opened with FFmpeg's, not at start: the sound libraries, PipeWire, TurboJPEG, libXext, OpenCV.
const char* const kOpenedLate[] = {"libportaudio.so", "libasound.so", "libjack.so", "libpipewire-0.3.so",
                                   "libturbojpeg.so", "libXext.so", "libopencv_core.so", "libopencv_imgproc.so"};

void firstCall(void (*call)()) {
    require(!DeferredLibraries::isOpen() && !loaded("libavutil.so") && !loaded("libavcodec.so"),
            "FFmpeg was open before its first call");
    for (const char* name : kOpenedLate) require(!loaded(name), name);
    call();
    require(DeferredLibraries::isOpen() && loaded("libavutil.so") && loaded("libavcodec.so") &&
                loaded("libavformat.so") && loaded("libswscale.so") && loaded("libswresample.so"),
            "the libraries are not open after the first call");
    for (const char* name : kOpenedLate) require(loaded(name), name);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace

TEST_F(DeferredLibrariesFreshProcess, TheFirstCallOpensTheLibrariesAndGetsEveryArgument) {
    const struct {
        void (*call)();
        const char* printed;
    } cases[] = {
        {variadicCall, "got 1 2 3 4 5 six 0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 1099511627776\n"},
        {doubleCall, "got 5/2\n"},
        {tenArgumentCall, "got a scaler\n"},
    };
    for (const auto& c : cases) EXPECT_EXIT(firstCall(c.call), ::testing::ExitedWithCode(0), c.printed) << c.printed;
}

namespace {
// Eight threads make their first calls at once, into four of the libraries.
void concurrentFirstCalls() {
    constexpr int kThreads = 8;
    const std::string expected[] = {"nv12", "h264", "input", "mjpeg"};
    std::atomic<bool> go{false};
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go) {
            }
            std::string& result = results[size_t(i)];
            switch (i % 4) {
                case 0: result = av_get_pix_fmt_name(AV_PIX_FMT_NV12); break;
                case 1: result = avcodec_get_name(AV_CODEC_ID_H264); break;
                case 2: result = sws_isSupportedInput(AV_PIX_FMT_YUV420P) ? "input" : "none"; break;
                default: {
                    const AVCodec* codec = avcodec_find_decoder_by_name("mjpeg");
                    result = codec ? codec->name : "none";
                }
            }
        });
    go = true;
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) require(results[size_t(i)] == expected[i % 4], expected[i % 4].c_str());
    std::_Exit(0);
}
}  // namespace

namespace {
// An empty picture is made before OpenCV is open (as a window's members are),
// without opening it; the library then takes it as one of its own, and an
// error it throws is caught by its type.
void openCVAfterAnEmptyPicture() {
    cv::Mat made;
    require(!DeferredLibraries::isOpen() && !loaded("libopencv_core.so"), "an empty picture opened OpenCV");
    require(made.empty() && made.dims == 0 && made.size() == cv::Size(0, 0) && made.step[0] == 0,
            "the empty picture is not empty");
    made.create(3, 4, CV_8UC4);
    made.setTo(cv::Scalar(1, 2, 3, 4));
    require(loaded("libopencv_core.so") && made.size() == cv::Size(4, 3) && made.step[0] == 16 &&
                made.at<cv::Vec4b>(2, 3) == cv::Vec4b(1, 2, 3, 4),
            "OpenCV did not take the empty picture");
    cv::Mat copy = made;
    made.release();
    require(made.empty() && copy.at<cv::Vec4b>(0, 0) == cv::Vec4b(1, 2, 3, 4), "the picture was not shared");
    int code = 0;
    try {
        cv::Mat(2, 2, CV_8UC1).copyTo(cv::Mat(3, 3, CV_8UC1)(cv::Rect(0, 0, 5, 5)));
    } catch (const cv::Exception& e) {
        code = e.code;
    } catch (...) {
        code = -1;
    }
    require(code == cv::Error::StsAssert, "OpenCV's error was not caught as cv::Exception");
    std::_Exit(0);
}
}  // namespace

TEST_F(DeferredLibrariesFreshProcess, AnEmptyPictureWaitsForOpenCVAndItsErrorsAreCaughtByType) {
    EXPECT_EXIT(openCVAfterAnEmptyPicture(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DeferredLibrariesFreshProcess, ConcurrentFirstCallsEachReachTheirFunction) {
    EXPECT_EXIT(concurrentFirstCalls(), ::testing::ExitedWithCode(0), "");
}

#endif
