// SPDX-License-Identifier: GPL-3.0-or-later
// Glass-to-glass latency read off the screen: grabs windows of the display
// over and over, reads the time code the simulated camera draws into each
// picture (tests/fixtures/FrameTimeCode.h) and notes, for each new picture a
// window shows, how long ago it was captured. Prints the spread per window
// and each window's median against the first's.
//
//   latency_probe --seconds 30 [--decoded 127.0.0.x] NAME=X,Y,W,H [NAME=X,Y,W,H ...]
//
// --decoded: also the camera's stream at that address through the
// application's own stream classes (demultiplexer and decoder), read as each
// picture leaves the decoder, after a first two seconds for what the open
// read ahead: what the screen adds comes after that row.
//
// Each window is searched for the code once (and again after it has not
// been read for a second); after that only the code's strip is grabbed, a
// millisecond apart, so a picture is seen within about a millisecond or two
// of reaching the screen.

#include <QRect>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "FrameTimeCode.h"
#include "av/X11ScreenGrab.h"
#include "stream/NetFFmpegVideoDecoderDelegate.h"
#include "stream/NetPaneStream.h"

namespace {

FrameTimeCode::GrabbedPicture pictureOf(const cv::Mat& m) { return {m.data, int(m.step), m.cols, m.rows}; }

// The pictures one place showed.
struct Record {
    std::string name;
    uint32_t lastMs = 0;
    bool seen = false;
    int pictures = 0;  // new pictures seen
    std::vector<int> latencies;

    void note(uint32_t ms, uint32_t now) {
        if (seen && ms == lastMs) return;
        // The first picture read may have been on the screen for a while.
        if (seen) latencies.push_back(int(int32_t(now - ms)));
        seen = true;
        lastMs = ms;
        ++pictures;
    }
};

struct Window {
    Record record;
    QRect rect;  // on the root window
    std::unique_ptr<X11ScreenGrab> grab;
    std::optional<FrameTimeCode::Place> place;  // in strip's pixels
    QRect strip;                                 // on the root window
    uint32_t lastReadAt = 0;
};

// Reads each picture as the application's decoder hands it over.
struct DecodedReader final : NetFFmpegVideoDecoderDelegate {
    std::mutex mutex;
    bool measuring = false;  // the pictures of the opening burst and after the end are left out
    Record record{"decoded"};
    std::optional<FrameTimeCode::Place> place;
    void getDecodeVideoDataByFFmpeg_fromDeviceIPPreviewAreaSampleBuffer(int, const QString&, int32_t,
                                                                       const NetVideoFrame& frame) override {
        const FrameTimeCode::GrabbedPicture picture = pictureOf(frame.image);
        std::lock_guard l(mutex);
        if (!place) place = FrameTimeCode::locate(picture);
        const auto ms = place ? FrameTimeCode::read(picture, *place) : std::nullopt;
        if (!ms) place.reset();  // searched for again in the next picture
        else if (measuring) record.note(*ms, FrameTimeCode::nowMs());
    }
};

// The strip around a found code, on the root window; the place moved into it.
void keepStrip(Window& w, const FrameTimeCode::Place& found) {
    const double b = found.blockW;
    const int x = w.rect.x() + int(found.x0 - b / 2), y = w.rect.y() + int(found.clockY - b);
    const int right = w.rect.x() + int(found.x0 + (FrameTimeCode::kBlocks + 0.5) * b) + 1;
    const int bottom = w.rect.y() + int(found.dataY + b) + 1;
    w.strip = QRect(QPoint(x, y), QPoint(right, bottom)) & w.rect;
    FrameTimeCode::Place p = found;
    p.x0 -= w.strip.x() - w.rect.x();
    p.clockY -= w.strip.y() - w.rect.y();
    p.dataY -= w.strip.y() - w.rect.y();
    w.place = p;
}

std::optional<uint32_t> readWindow(Window& w) {
    if (!w.place) {
        cv::Mat all(w.rect.height(), w.rect.width(), CV_8UC4);
        if (!w.grab->grab(w.rect, all)) return std::nullopt;
        const auto found = FrameTimeCode::locate(pictureOf(all));
        if (!found) return std::nullopt;
        const auto ms = FrameTimeCode::read(pictureOf(all), *found);
        if (ms) keepStrip(w, *found);
        return ms;
    }
    cv::Mat strip(w.strip.height(), w.strip.width(), CV_8UC4);
    if (!w.grab->grab(w.strip, strip)) return std::nullopt;
    return FrameTimeCode::read(pictureOf(strip), *w.place);
}

int percentile(std::vector<int> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

double medianOf(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void usage() {
    std::fprintf(stderr, "usage: latency_probe [--seconds N] [--decoded 127.0.0.x] NAME=X,Y,W,H [NAME=X,Y,W,H ...]\n");
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    std::vector<Window> windows;
    QString decodedAddress;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
            continue;
        }
        if (arg == "--decoded" && i + 1 < argc) {
            decodedAddress = QString::fromUtf8(argv[++i]);
            continue;
        }
        const auto eq = arg.find('=');
        int x, y, w, h;
        if (eq == std::string::npos || std::sscanf(arg.c_str() + eq + 1, "%d,%d,%d,%d", &x, &y, &w, &h) != 4 || w <= 0 ||
            h <= 0) {
            usage();
            return 2;
        }
        Window win;
        win.record.name = arg.substr(0, eq);
        win.rect = QRect(x, y, w, h);
        win.grab = X11ScreenGrab::open();
        if (!win.grab) {
            std::fprintf(stderr, "latency_probe: no display to grab\n");
            return 1;
        }
        windows.push_back(std::move(win));
    }
    if (windows.empty() || seconds <= 0) {
        usage();
        return 2;
    }

    auto decoded = std::make_shared<DecodedReader>();
    std::shared_ptr<NetPaneStream> stream;
    if (!decodedAddress.isEmpty()) {
        stream = NetPaneStream::open(1, decodedAddress, decoded, {});
        if (!stream->start({})) {
            std::fprintf(stderr, "latency_probe: no stream at %s\n", qPrintable(NetPaneStream::urlOf(decodedAddress)));
            return 1;
        }
        // What the open read ahead comes out at once; then the stream runs live.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::lock_guard l(decoded->mutex);
        decoded->measuring = true;
    }

    const uint32_t start = FrameTimeCode::nowMs();
    while (int32_t(FrameTimeCode::nowMs() - start) < seconds * 1000) {
        for (Window& w : windows) {
            const auto ms = readWindow(w);
            const uint32_t now = FrameTimeCode::nowMs();
            if (!ms) {
                // The code has moved or gone (a new layout): searched for again.
                if (w.place && int32_t(now - w.lastReadAt) > 1000) w.place.reset();
                continue;
            }
            w.lastReadAt = now;
            w.record.note(*ms, now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<Record> records;
    for (const Window& w : windows) records.push_back(w.record);
    if (stream) {
        {
            std::lock_guard l(decoded->mutex);
            decoded->measuring = false;
            records.push_back(decoded->record);
        }
        stream->stopAndWait(std::chrono::seconds(3));
    }
    const std::string against = "vs " + records.front().name;
    std::printf("%-12s %8s %8s %7s %8s %7s %7s %9s\n", "window", "pictures", "per s", "p10", "median", "p90", "p99",
                against.c_str());
    const double first = medianOf(records.front().latencies);
    bool all = true;
    for (const Record& w : records) {
        const double median = medianOf(w.latencies);
        std::printf("%-12s %8d %8.1f %5d ms %5.1f ms %4d ms %4d ms %+6.1f ms\n", w.name.c_str(), w.pictures,
                    w.pictures / double(seconds), percentile(w.latencies, 0.1), median,
                    percentile(w.latencies, 0.9), percentile(w.latencies, 0.99), median - first);
        all = all && !w.latencies.empty();
    }
    if (!all) std::fprintf(stderr, "latency_probe: a window or the stream showed no time code\n");
    return all ? 0 : 1;
}
