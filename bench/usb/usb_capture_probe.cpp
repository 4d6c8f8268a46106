// SPDX-License-Identifier: GPL-3.0-or-later
// Takes every emulated USB camera the launcher made through the program's own
// capture code (CaptureSession, VideoStream: V4L2 buffers, MJPEG decode) until
// each has delivered `frames` pictures, then prints its frames per second and
// the process's CPU time, for bench/usb_capture_ratio.sh.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "av/CaptureSession.h"
#include "platform/Dispatch.h"

namespace {
// Runs all video devices at once, each with its own session, output, serial queue and counter,
// while the main thread polls the counters. The run ends when the slowest camera reaches the
// target or a time limit passes, and the totals are printed in both cases. Delegates count on
// their queues, so the counter is atomic.
class Counter : public CaptureOutputSampleBufferDelegate {
public:
    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput*, const SampleBufferPtr& s,
                                                          CaptureConnection*) override {
        // A sample without a picture is not counted.
        if (s && !s->image.empty()) ++frames;
    }
    std::atomic<int64_t> frames{0};
};
double cpuSeconds() {
    // User plus system time of the whole process, all threads included: 1.25 s and 0.5 s give
    // 1.75.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    const int64_t frames = argc > 1 ? std::atoll(argv[1]) : 300;
    FakeCaptureBackend::setFakesOnly(false);
    const auto devices = CaptureDevice::devicesWithMediaType(MediaType::Video);
    if (devices.empty()) {
        std::fprintf(stderr, "no camera (run under tests/fixtures/uvc/uvc_camera)\n");
        return 1;
    }
    struct Rig {
        std::shared_ptr<CaptureSession> session = CaptureSession::make();
        std::shared_ptr<CaptureVideoDataOutput> output = CaptureVideoDataOutput::make();
        std::unique_ptr<SerialQueue> queue;
        Counter counter;
    };
    // Rigs are held by pointer because the output keeps the address of the counter inside; growing
    // the vector must not move it.
    std::vector<std::unique_ptr<Rig>> rigs;
    // Taken before the sessions start, so the wall time includes their start-up.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& d : devices) {
        auto r = std::make_unique<Rig>();
        r->queue = std::make_unique<SerialQueue>("VideoDataOutputQueue_Probe");
        r->session->addInput(CaptureDeviceInput::deviceInputWithDevice(d));
        r->output->setSampleBufferDelegate(&r->counter, r->queue.get());
        r->session->addOutput(r->output);
        r->session->startRunning();
        rigs.push_back(std::move(r));
    }
    for (;;) {
        bool done = true;
        // Faster cameras keep counting while the slowest catches up, so their printed counts can
        // exceed the target.
        for (const auto& r : rigs) done = done && r->counter.frames.load() >= frames;
        if (done) break;
        // Allows 10 s plus a fifth of a second per frame: 70 s for the default 300.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10 + frames / 5)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds();
    for (size_t i = 0; i < rigs.size(); ++i)
        std::printf("camera %zu: %lld frames\n", i, (long long)rigs[i]->counter.frames.load());
    std::printf("wall %.3f cpu %.3f\n", wall, cpu);
    // _Exit does not flush stdio, so piped output would be lost without this.
    std::fflush(stdout);
    std::_Exit(0);  // the sessions' threads need no orderly end here
}
