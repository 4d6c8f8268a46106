// SPDX-License-Identifier: GPL-3.0-or-later
// Picture roads on fake cameras: several roads at once, each with its own
// camera and parameters, seen in a window grab; frames a road must drop; a
// still image; closing a road while frames keep coming.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

#include <cstring>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "media/CameraRoad.h"
#include "av/SwsPicture.h"
#include "av/FramePool.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "av/VideoStream.h"
#include "support/BarsPicture.h"
#include "support/MediaProbe.h"
#include "support/ScopedValue.h"
#include "support/TapRecording.h"
#include "support/TestUtil.h"

namespace {

const cv::Vec4b kPalette[] = {{0, 0, 255, 255},   {0, 255, 0, 255},   {255, 0, 0, 255},
                              {0, 255, 255, 255}, {255, 0, 255, 255}, {255, 255, 0, 255}};
enum Quadrant { TL, TR, BL, BR };

// Camera n's picture: four quadrants in colours of its own.
cv::Vec4b colourOf(int camera, int quadrant) { return kPalette[(camera + quadrant) % 6]; }
cv::Mat patternOf(int camera, cv::Size size) {
    cv::Mat m(size, CV_8UC4);
    const int w = size.width / 2, h = size.height / 2;
    const cv::Rect quads[] = {{0, 0, w, h}, {w, 0, size.width - w, h}, {0, h, w, size.height - h},
                              {w, h, size.width - w, size.height - h}};
    for (int q = 0; q < 4; ++q) {
        const cv::Vec4b c = colourOf(camera, q);
        m(quads[q]).setTo(cv::Scalar(c[0], c[1], c[2], c[3]));
    }
    return m;
}

bool near(const QColor& a, const cv::Vec4b& bgra, int tolerance = 8) {
    return std::abs(a.blue() - bgra[0]) <= tolerance && std::abs(a.green() - bgra[1]) <= tolerance &&
           std::abs(a.red() - bgra[2]) <= tolerance;
}

// One pane of the test window: a fake camera, its capture session, a road and a label.
struct Pane : CaptureOutputSampleBufferDelegate {
    int camera = 0;
    cv::Size size;
    int64_t rotate = 0;
    QLabel* label = nullptr;
    CaptureDevicePtr device;
    std::shared_ptr<CaptureSession> session = CaptureSession::make();
    std::shared_ptr<CaptureVideoDataOutput> output = CaptureVideoDataOutput::make();
    std::unique_ptr<SerialQueue> delivery;
    std::unique_ptr<CameraRoad> road;

    void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput*, const SampleBufferPtr& sb,
                                                          CaptureConnection*) override {
        road->offer(sb->image);
    }

    void start(QWidget* window, QGridLayout* grid, int index) {
        FakeCaptureDeviceSetup setup;
        setup.fakeID = QString("road-%1").arg(index);
        setup.localizedName = setup.fakeID;
        setup.formats = {FakeCaptureBackend::makeFormat("dmb1", size.width, size.height, 60, 60)};
        device = FakeCaptureBackend::addDevice(setup);
        label = new QLabel(window);
        label->setFixedSize(200, 150);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(label, index / 2, index % 2);
        delivery = std::make_unique<SerialQueue>(QString("VideoDataOutput%1Queue").arg(index + 1).toStdString());
        road = std::make_unique<CameraRoad>(index + 1, QString("PreviewRaw2NSImage%1Queue").arg(index + 1).toStdString());
        CameraRoad::Hooks hooks;
        hooks.params = [this](cv::Size, CameraRoad::Params& p) {
            p.chain.formatW = size.width;
            p.chain.formatH = size.height;
            p.chain.rotateIndex = rotate;
            p.chain.clipW = 200;
            p.chain.clipH = 150;
            return true;
        };
        hooks.display = [this](const CameraRoad::Rendered& r) { label->setPixmap(QPixmap::fromImage(r.shown)); };
        road->setHooks(std::move(hooks));
        session->addInput(CaptureDeviceInput::deviceInputWithDevice(device));
        output->setSampleBufferDelegate(this, delivery.get());
        session->addOutput(output);
        FakeVideoFeed::streamOf(setup.fakeID)->setAutomatic(false);
        session->startRunning();
    }
    void feed() { FakeVideoFeed::streamOf(device->fakeID)->deliverFrame(patternOf(camera, size)); }
    void stop() {
        session->stopRunning();
        output->setSampleBufferDelegate(nullptr, nullptr);
        delivery->sync([] {});
        road->close();
    }

    // The colour a user sees at the middle of a quadrant of the shown picture.
    QColor seen(const QImage& grab, QWidget* window, Quadrant q) const {
        const QSize shown = label->pixmap().size();
        const double fx = (q == TL || q == BL) ? 0.25 : 0.75, fy = (q == TL || q == TR) ? 0.25 : 0.75;
        const QPoint at = label->mapTo(window, QPoint(int(shown.width() * fx), int(shown.height() * fy)));
        return grab.pixelColor(at);
    }
};

// Where each quadrant of the camera's picture is seen after the road's turn.
Quadrant sourceOf(int64_t rotate, Quadrant shown) {
    static const Quadrant table[6][4] = {
        {TL, TR, BL, BR},  // unchanged
        {BL, TL, BR, TR},  // 90 degrees clockwise
        {BR, BL, TR, TL},  // 180
        {TR, BR, TL, BL},  // 270 clockwise
        {BL, BR, TL, TR},  // upside down
        {TR, TL, BR, BL},  // mirrored
    };
    return table[rotate][shown];
}

void runPanes(std::vector<Pane>& panes) {
    QWidget window;
    auto* grid = new QGridLayout(&window);
    for (size_t i = 0; i < panes.size(); ++i) panes[i].start(&window, grid, int(i));
    window.show();
    EXPECT_TRUE(pumpUntil([&] {
        bool all = true;
        for (auto& p : panes) {
            p.feed();
            all = all && p.road->renderCount() >= 3;
        }
        return all;
    }));
    const QImage grab = window.grab().toImage();
    for (size_t i = 0; i < panes.size(); ++i) {
        const Pane& p = panes[i];
        for (Quadrant q : {TL, TR, BL, BR}) {
            const cv::Vec4b expected = colourOf(p.camera, sourceOf(p.rotate, q));
            const QColor c = p.seen(grab, &window, q);
            EXPECT_TRUE(near(c, expected)) << "pane " << i << " quadrant " << q << ": " << c.name().toStdString();
        }
    }
    for (auto& p : panes) p.stop();
    FakeCaptureBackend::removeAll();
}

}  // namespace

TEST(CameraRoadOnFakes, TwoRoadsAtOnceEachShowTheirOwnCamera) {
    FakeCaptureBackend::setFakesOnly(true);
    std::vector<Pane> panes(2);
    panes[0].camera = 0;
    panes[0].size = {320, 180};
    panes[1].camera = 3;
    panes[1].size = {160, 120};
    runPanes(panes);
}

TEST(CameraRoadOnFakes, FourRoadsOnFourCamerasWithTheirOwnTurns) {
    FakeCaptureBackend::setFakesOnly(true);
    std::vector<Pane> panes(4);
    const cv::Size sizes[] = {{320, 180}, {160, 120}, {256, 144}, {200, 200}};
    const int64_t turns[] = {RotateIndex_0, RotateIndex_90, RotateIndex_180, RotateIndex_Mirror};
    for (int i = 0; i < 4; ++i) {
        panes[size_t(i)].camera = i;
        panes[size_t(i)].size = sizes[i];
        panes[size_t(i)].rotate = turns[i];
    }
    runPanes(panes);
}

namespace {
// A road whose parameters a test sets; counts what reaches the hooks.
struct CountingRoad {
    CameraRoad road{1, "PreviewRaw2NSImage1Queue"};
    std::mutex mutex;
    CameraRoad::Params params;
    std::atomic<int> displays{0}, hookCallsAfterClose{0};
    std::atomic<bool> closed{false};
    QImage lastShown;
    CountingRoad() {
        CameraRoad::Hooks hooks;
        hooks.params = [this](cv::Size, CameraRoad::Params& p) {
            if (closed) ++hookCallsAfterClose;
            std::lock_guard l(mutex);
            p = params;
            return true;
        };
        hooks.display = [this](const CameraRoad::Rendered& r) {
            if (closed) ++hookCallsAfterClose;
            lastShown = r.shown.copy();
            ++displays;
        };
        road.setHooks(std::move(hooks));
    }
    void set(std::function<void(CameraRoad::Params&)> f) {
        std::lock_guard l(mutex);
        f(params);
    }
    // Waits, serving the main thread, until the road has done what was queued.
    void settle() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        road.renderQueue()->async([done] { *done = true; });
        pumpUntil([&] { return done->load(); });
    }
};
}  // namespace

TEST(CameraRoadFrames, NoFormatOrAnotherSizeIsDroppedAndAStillNeedsNone) {
    CountingRoad r;
    const cv::Mat frame = patternOf(1, {64, 48});
    struct Case {
        const char* what;
        int formatW, formatH;
        bool shown;
    } cases[] = {
        {"no format chosen", 0, 0, false},
        {"another size", 32, 24, false},
        {"the chosen size", 64, 48, true},
    };
    for (const Case& c : cases) {
        const int before = r.displays;
        r.set([&](CameraRoad::Params& p) {
            p.chain.formatW = c.formatW;
            p.chain.formatH = c.formatH;
            p.chain.previewStatus = PreviewScale_1x1;
        });
        ASSERT_TRUE(r.road.offer(frame)) << c.what;
        r.settle();
        EXPECT_EQ(r.displays - before, c.shown ? 1 : 0) << c.what;
    }
    EXPECT_EQ(r.lastShown.size(), QSize(64, 48));

    // An image file shown in the road: no format to match.
    r.set([](CameraRoad::Params& p) { p.chain.formatW = p.chain.formatH = 0; });
    const int before = r.displays;
    ASSERT_TRUE(r.road.offerStill(patternOf(2, {40, 30})));
    r.settle();
    EXPECT_EQ(r.displays - before, 1);
    EXPECT_EQ(r.lastShown.size(), QSize(40, 30));
    EXPECT_TRUE(near(r.lastShown.pixelColor(5, 5), colourOf(2, TL)));

    // An empty picture is no frame.
    EXPECT_FALSE(r.road.offer(cv::Mat()));
}

// The camera's rate a recording's encoder is set up for, read from the
// pictures' own times: lost, late and restarted pictures, and stills.
TEST(CameraRoadFrames, ThePictureRateIsTheCamerasByItsPicturesTimes) {
    struct Case {
        const char* what;
        std::vector<double> times;  // seconds
        double rate;
    };
    auto even = [](int n, double perSecond, double from = 0) {
        std::vector<double> t;
        for (int i = 0; i < n; ++i) t.push_back(from + i / perSecond);
        return t;
    };
    std::vector<Case> cases = {
        {"60 a second", even(40, 60), 60},
        {"59.94 a second", even(40, 60000.0 / 1001), 60},
        {"a 30 fps camera", even(40, 30), 30},
        {"an unusual rate", even(40, 7), 7},
        {"too few to tell", even(5, 60), 0},
    };
    std::vector<double> lost = even(40, 25);
    for (size_t i = 5; i < lost.size(); i += 10) lost.erase(lost.begin() + long(i));
    cases.push_back({"25 a second, every tenth lost", lost, 25});
    std::vector<double> late = even(40, 60);
    late[30] += 0.010;
    cases.push_back({"60 a second, one picture late", late, 60});
    std::vector<double> restarted = even(40, 60, 100);
    for (double t : even(20, 25)) restarted.push_back(t);
    cases.push_back({"restarted at 25 a second", restarted, 25});

    const cv::Mat frame = patternOf(1, {64, 48});
    for (const Case& c : cases) {
        CountingRoad r;
        r.set([](CameraRoad::Params& p) {
            p.chain.formatW = 64;
            p.chain.formatH = 48;
            p.chain.previewStatus = PreviewScale_1x1;
        });
        for (double t : c.times) {
            CameraRoad::Times times;
            times.presentation = MediaTime::make(int64_t(std::llround(t * 90000)), 90000);
            ASSERT_TRUE(r.road.offer(frame, times)) << c.what;
        }
        EXPECT_DOUBLE_EQ(r.road.pictureRate(), c.rate) << c.what;
        r.settle();
    }
    // Stills are no camera's pictures.
    CountingRoad r;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(r.road.offerStill(patternOf(2, {40, 30})));
    EXPECT_EQ(r.road.pictureRate(), 0);
    r.settle();
}

// Frames that keep coming in another size than the chosen one (a camera that
// does not take the format) are reported once the wait is over, with the size
// that comes; a frame of the chosen size, or another choice, starts anew.
TEST(CameraRoadFrames, FramesOfAnotherSizeForTooLongAreReportedOnceWithTheirSize) {
    const ScopedValue<std::chrono::milliseconds> wait(&CameraRoad::wrongSizeWait, &CameraRoad::setWrongSizeWait,
                                                      std::chrono::milliseconds(150));
    CameraRoad road{1, "PreviewRaw2NSImage1Queue"};
    std::mutex mutex;
    cv::Size format(64, 48);
    std::vector<std::pair<cv::Size, cv::Size>> reports;  // delivered, chosen
    std::atomic<int> displays{0};
    CameraRoad::Hooks hooks;
    hooks.params = [&](cv::Size, CameraRoad::Params& p) {
        std::lock_guard l(mutex);
        p.chain.formatW = format.width;
        p.chain.formatH = format.height;
        return true;
    };
    hooks.display = [&](const CameraRoad::Rendered&) { ++displays; };
    hooks.sizeNotDelivered = [&](cv::Size delivered, cv::Size chosen) {
        std::lock_guard l(mutex);
        reports.emplace_back(delivered, chosen);
    };
    road.setHooks(hooks);
    auto settle = [&] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        road.renderQueue()->async([done] { *done = true; });
        pumpUntil([&] { return done->load(); });
    };
    auto reported = [&] {
        std::lock_guard l(mutex);
        return reports.size();
    };
    // Frames of another size, as a camera sends them, until the road says so.
    auto sendUntilReported = [&](const cv::Mat& frame, size_t count) {
        return pumpUntil(
            [&] {
                road.offer(frame);
                settle();
                return reported() >= count;
            },
            20000);
    };
    const cv::Mat wrong = patternOf(1, {32, 24}), right = patternOf(1, {64, 48});
    ASSERT_TRUE(sendUntilReported(wrong, 1));
    for (int i = 0; i < 5; ++i) {
        road.offer(wrong);
        settle();
    }
    EXPECT_EQ(reported(), 1u) << "once while it lasts";
    EXPECT_EQ(displays.load(), 0);
    // A frame of the chosen size shows, and the wait starts again.
    road.offer(right);
    settle();
    EXPECT_TRUE(pumpUntil([&] { return displays.load() == 1; }));
    ASSERT_TRUE(sendUntilReported(wrong, 2));
    // Another choice starts it again too.
    {
        std::lock_guard l(mutex);
        format = cv::Size(16, 12);
    }
    ASSERT_TRUE(sendUntilReported(wrong, 3));
    std::lock_guard l(mutex);
    EXPECT_EQ(reports[0], std::make_pair(cv::Size(32, 24), cv::Size(64, 48)));
    EXPECT_EQ(reports[2], std::make_pair(cv::Size(32, 24), cv::Size(16, 12)));
}

TEST(CameraRoadFrames, TheFullSizePictureIsMadeForRecordingsAndOnDemand) {
    CountingRoad r;
    TapRecording rec;
    r.road.setRecordingTap(&rec.tap);
    ASSERT_TRUE(rec.start(48, 64));
    r.set([](CameraRoad::Params& p) {
        p.chain.formatW = 64;
        p.chain.formatH = 48;
        p.chain.rotateIndex = RotateIndex_90;
        p.chain.clipW = 32;
        p.chain.clipH = 32;
    });
    const MediaTime first = MediaTime::make(1000, 1000), second = MediaTime::make(1033, 1000);
    r.road.offer(patternOf(0, {64, 48}), {first, first, {}});
    r.settle();
    rec.settle();
    EXPECT_FALSE(rec.recorder.currentTime().isValid()) << "not while the owner asks for none";
    r.set([](CameraRoad::Params& p) { p.chain.fullSize = true; });
    r.road.offer(patternOf(0, {64, 48}), {second, second, {}});
    r.settle();
    rec.settle();
    EXPECT_EQ(rec.recorder.currentTime(), second) << "recorded with its frame's times";
    const QString movie = rec.finish();
    const ProbedFile probed = probeMedia(movie);
    const ProbedStream* v = probed.stream("video");
    ASSERT_TRUE(v) << movie.toStdString();
    EXPECT_EQ(v->frames, 1);
    // Turned, at full resolution: the lower-left quadrant is at the upper left.
    const cv::Mat recorded = decodeMovieFrame(movie, 0, 48, 64);
    ASSERT_EQ(recorded.size(), cv::Size(48, 64));
    const cv::Vec4b corner = recorded.at<cv::Vec4b>(4, 4), expected = colourOf(0, BL);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(corner[c], expected[c], 12) << "channel " << c;
    // A snapshot asks for it when it needs it.
    const cv::Mat snap = r.road.fullSizePicture();
    ASSERT_EQ(snap.size(), cv::Size(48, 64));
    EXPECT_EQ(snap.at<cv::Vec4b>(0, 0), colourOf(0, BL)) << "the lower-left quadrant turned to the upper left";
}

// While a recording runs, a frame a newer one replaces before its render still
// reaches the movie, in order, with its own picture and times; a render queue
// held up longer than the road waits for leaves out only what does not fit,
// and says how many.
TEST(CameraRoadFrames, ARecordingGetsTheFramesANewerOneReplacedBeforeTheirRender) {
    struct Case {
        int frames;
        std::vector<int> recorded;  // the frames the movie holds
    } cases[] = {
        {4, {0, 1, 2, 3}},
        {10, {0, 1, 2, 3, 4, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        CountingRoad r;
        TapRecording rec;
        r.road.setRecordingTap(&rec.tap);
        r.set([](CameraRoad::Params& p) {
            p.chain.formatW = 64;
            p.chain.formatH = 48;
            p.chain.clipW = 64;
            p.chain.clipH = 48;
            p.chain.fullSize = true;
        });
        ASSERT_TRUE(rec.start(64, 48));
        auto greyOf = [](int i) { return 20 + 20 * i; };
        std::promise<void> release;
        r.road.renderQueue()->async([held = release.get_future().share()] { held.wait(); });
        for (int i = 0; i < c.frames; ++i) {
            const MediaTime at = MediaTime::make(2000 + 40 * i, 1000);
            ASSERT_TRUE(r.road.offer(cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(greyOf(i))), {at, at, {}}));
        }
        const int64_t displaysBefore = r.displays.load();
        release.set_value();
        r.settle();
        rec.settle();
        EXPECT_EQ(r.displays.load() - displaysBefore, 1) << "only the newest is shown";
        const QString movie = rec.finish();
        std::vector<int> greys;
        ASSERT_TRUE(forEachMovieFrame(movie, cv::Size(64, 48),
                                      [&](const cv::Mat& f) { greys.push_back(int(std::lround(cv::mean(f)[1]))); }));
        ASSERT_EQ(greys.size(), c.recorded.size());
        for (size_t k = 0; k < greys.size(); ++k) EXPECT_NEAR(greys[k], greyOf(c.recorded[k]), 4) << "picture " << k;
        const std::vector<double> times = videoFrameTimes(movie);
        ASSERT_EQ(times.size(), c.recorded.size());
        for (size_t k = 1; k < times.size(); ++k)
            EXPECT_NEAR(times[k] - times[0], 0.04 * (c.recorded[k] - c.recorded[0]), 0.002) << "picture " << k;
        const MovieRecorder::Outcome o = rec.lastOutcome;
        EXPECT_EQ(o.picturesOffered, c.frames);
        EXPECT_EQ(o.picturesLeftOut, int64_t(c.frames - int(c.recorded.size())));
    }
}

// A decoder's picture comes from its frame pool, which never writes a
// picture someone holds: the road keeps it instead of copying 8 MB a frame.
// A camera's own buffer is written again, so the road copies it.
TEST(CameraRoadFrames, APoolPictureIsKeptAsItIsAndACamerasBufferCopied) {
    CameraRoad road{1, "PreviewRaw2NSImage1Queue"};
    FramePool decoderPool(2);
    cv::Mat buffer = decoderPool.take({64, 49}, CV_8UC4);
    const cv::Mat decoded = buffer(cv::Rect(0, 0, 64, 48));  // the picture in a padded buffer
    patternOf(1, {64, 48}).copyTo(decoded);
    const cv::Mat kept = road.copyWithPixelBuffer(decoded);
    EXPECT_EQ(kept.data, decoded.data);
    buffer.release();
    const cv::Mat next = decoderPool.take({64, 49}, CV_8UC4);
    EXPECT_NE(next.data, kept.data) << "the decoder's next picture goes elsewhere while the road holds this one";

    cv::Mat camera = patternOf(2, {64, 48});
    const cv::Mat copy = road.copyWithPixelBuffer(camera);
    EXPECT_NE(copy.data, camera.data);
    camera.setTo(cv::Scalar(0, 0, 0, 255));  // the camera fills its buffer again
    EXPECT_EQ(copy.at<cv::Vec4b>(0, 0), colourOf(2, TL));
}

// A decoder's pictures go back to its pool as soon as the road is done with
// them (a 4K picture is 33 MB): the kept frame once the next one renders, and
// the last one when the road closes, not when it is destroyed.
TEST(CameraRoadFrames, ADecodersPicturesGoBackOnceTheRoadIsDoneWithThem) {
    FramePool decoderPool(2);
    auto decoded = [&](int camera) {
        cv::Mat m = decoderPool.take({64, 48}, CV_8UC4);
        patternOf(camera, {64, 48}).copyTo(m);
        return m;
    };
    CameraRoad road{1, "PreviewRaw2NSImage1Queue"};
    std::atomic<int> heldWhileRendering{-1};
    std::atomic<int> renders{0};
    CameraRoad::Hooks hooks;
    hooks.params = [](cv::Size, CameraRoad::Params& p) {
        p.chain.formatW = 64;
        p.chain.formatH = 48;
        p.chain.clipW = 32;
        p.chain.clipH = 24;
        return true;
    };
    hooks.rendered = [&](const CameraRoad::Rendered&) {
        heldWhileRendering = int(decoderPool.inUse());
        ++renders;
    };
    road.setHooks(std::move(hooks));

    ASSERT_TRUE(road.offer(decoded(1)));  // the decoder keeps no reference of its own
    pumpUntil([&] { return renders.load() == 1; });
    EXPECT_EQ(decoderPool.inUse(), 1u) << "the shown frame is kept";
    ASSERT_TRUE(road.offer(decoded(2)));
    pumpUntil([&] { return renders.load() == 2; });
    EXPECT_EQ(heldWhileRendering.load(), 1) << "the frame before was still held while the next one rendered";
    EXPECT_EQ(road.lastFrame().at<cv::Vec4b>(0, 0), colourOf(2, TL));
    road.close();
    EXPECT_EQ(decoderPool.inUse(), 0u) << "a closed road still holds its last frame";
}

namespace {
// A decoder's picture (YUV 4:2:0) with detail in every plane, unlike the next one.
AVFrame* decodedFrame(cv::Size size, int n) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = size.width;
    f->height = size.height;
    if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
    for (int plane = 0; f && plane < 3; ++plane) {
        const int w = plane ? size.width / 2 : size.width, h = plane ? size.height / 2 : size.height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f->data[plane][y * f->linesize[plane] + x] = uint8_t(16 + (x * (3 + plane) + y * 7 + n * 29) % 220);
    }
    return f;
}

bool sameBytes(const QImage& shown, const cv::Mat& bgra) {
    if (shown.width() != bgra.cols || shown.height() != bgra.rows) return false;
    for (int y = 0; y < bgra.rows; ++y)
        if (std::memcmp(shown.constScanLine(y), bgra.ptr(y), size_t(bgra.cols) * 4) != 0) return false;
    return true;
}
}  // namespace

// A decoded picture waits in the slot unconverted; its render converts it
// into the buffer the kept frame lets go of, to the very bytes the decoder's
// own conversion made before: shown, kept for a snapshot and recorded. The
// decoder's frame is let go of once converted.
TEST(CameraRoadFrames, ADecodedPictureTakesTheKeptFramesBufferWithTheSamePixels) {
    const cv::Size size(64, 48);
    CameraRoad road{1, "PreviewRaw2NSImage1Queue"};
    std::mutex mutex;
    QImage shown;
    cv::Mat rendered;
    const uchar* renderedAt = nullptr;
    std::atomic<int> renders{0};
    TapRecording rec;
    road.setRecordingTap(&rec.tap);
    ASSERT_TRUE(rec.start(size.width, size.height));
    std::vector<cv::Mat> expectedPictures;
    CameraRoad::Hooks hooks;
    hooks.params = [&](cv::Size, CameraRoad::Params& p) {
        p.chain.formatW = size.width;
        p.chain.formatH = size.height;
        p.chain.previewStatus = PreviewScale_1x1;
        p.chain.clipW = size.width;
        p.chain.clipH = size.height;
        p.chain.fullSize = true;
        return true;
    };
    hooks.rendered = [&](const CameraRoad::Rendered& out) {
        std::lock_guard l(mutex);
        rendered = out.frame.clone();
        renderedAt = out.frame.data;
    };
    hooks.display = [&](const CameraRoad::Rendered& out) {
        std::lock_guard l(mutex);
        shown = out.shown.copy();
        ++renders;
    };
    road.setHooks(std::move(hooks));

    BGRAConverter decoders;  // the conversion the decoder made before
    const uchar* keptAt = nullptr;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        AVFrame* frame = decodedFrame(size, n);
        ASSERT_NE(frame, nullptr);
        const auto picture = DecodedPicture::of(frame);
        ASSERT_TRUE(picture);
        const cv::Mat expected = decoders.convert(*picture, nullptr);
        ASSERT_EQ(expected.size(), size);
        expectedPictures.push_back(expected.clone());
        const MediaTime at = MediaTime::make(n, 30);
        road.storeDecoded(picture, {at, at, {}});
        pumpUntil([&] { return renders.load() == n + 1; });
        std::lock_guard l(mutex);
        EXPECT_TRUE(sameBytes(shown, expected)) << "shown";
        EXPECT_EQ(cv::norm(rendered, expected, cv::NORM_INF), 0.0) << "the frame the chain ran on";
        EXPECT_EQ(cv::norm(road.lastFrame(), expected, cv::NORM_INF), 0.0) << "kept for a snapshot";
        if (keptAt) { EXPECT_EQ(renderedAt, keptAt) << "the kept frame's buffer took the next picture"; }
        keptAt = renderedAt;
        EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 2) << "this test's two references, none of the road's";
        av_frame_free(&frame);
    }
    road.close();
    // Recorded in order, each with its own picture: nearer to it than to the
    // others, as far as the encoder keeps it.
    const QString movie = rec.finish();
    std::vector<cv::Mat> recorded;
    ASSERT_TRUE(forEachMovieFrame(movie, size, [&](const cv::Mat& f) { recorded.push_back(f.clone()); }));
    ASSERT_EQ(recorded.size(), expectedPictures.size());
    auto distance = [](const cv::Mat& a, const cv::Mat& b) {
        cv::Mat ca, cb;
        cv::cvtColor(a, ca, cv::COLOR_BGRA2BGR);
        cv::cvtColor(b, cb, cv::COLOR_BGRA2BGR);
        return cv::norm(ca, cb, cv::NORM_L1);
    };
    for (size_t i = 0; i < recorded.size(); ++i)
        for (size_t j = 0; j < expectedPictures.size(); ++j)
            if (j != i) {
                EXPECT_LT(distance(recorded[i], expectedPictures[i]), distance(recorded[i], expectedPictures[j]))
                    << "recorded picture " << i << " against frame " << j;
            }
}

// A decoded picture shown smaller than it is is shown from its rows made a
// band at a time, to the very bytes the whole converted picture gives; the
// road keeps the decoded picture (the newest only), and a snapshot, a frozen
// view, a view that shows it whole and a recording still get the whole
// picture, the same bytes the decoder's own conversion made.
TEST(CameraRoadFrames, ADecodedPictureShownSmallerNeedsNoWholePictureYetASnapshotGetsIt) {
    const cv::Size size(320, 240);
    CameraRoad road{1, "PreviewRaw2NSImage1Queue"};
    std::mutex mutex;
    CameraRoad::Params wanted;
    wanted.chain.formatW = size.width;
    wanted.chain.formatH = size.height;
    wanted.chain.clipW = 150;
    wanted.chain.clipH = 150;
    QImage shown;
    CameraRoad::Rendered last;
    std::atomic<int> renders{0};
    CameraRoad::Hooks hooks;
    hooks.params = [&](cv::Size, CameraRoad::Params& p) {
        std::lock_guard l(mutex);
        p = wanted;
        return true;
    };
    hooks.display = [&](const CameraRoad::Rendered& out) {
        std::lock_guard l(mutex);
        shown = out.shown.copy();
        last = out;
        last.shown = QImage();
        ++renders;
    };
    road.setHooks(std::move(hooks));

    BGRAConverter decoders;  // the conversion the decoder made before
    std::vector<std::shared_ptr<const DecodedPicture>> pictures;
    std::vector<cv::Mat> wholes;
    for (int n = 0; n < 6; ++n) {
        AVFrame* frame = decodedFrame(size, n);
        ASSERT_NE(frame, nullptr);
        pictures.push_back(DecodedPicture::of(frame));
        av_frame_free(&frame);
        ASSERT_TRUE(pictures.back());
        wholes.push_back(decoders.convert(*pictures.back(), nullptr).clone());
    }
    // What the chain shows of a whole picture with the parameters wanted now.
    auto expectedShown = [&](const cv::Mat& whole) {
        RenderChain::State state;
        RenderChain::Result result;
        std::lock_guard l(mutex);
        RenderChain::Params p = wanted.chain;
        p.freeze = false;
        EXPECT_EQ(RenderChain::renderFrame(whole, p, state, result), RenderChain::Outcome::Rendered);
        return result.disp.clone();
    };
    auto show = [&](int n) {
        const int before = renders.load();
        road.storeDecoded(pictures[size_t(n)], {MediaTime::make(n, 30), MediaTime::make(n, 30), {}});
        EXPECT_TRUE(pumpUntil([&] { return renders.load() == before + 1; }));
        road.renderQueue()->sync([] {});  // the render task has ended
    };
    auto set = [&](const std::function<void(RenderChain::Params&)>& change) {
        std::lock_guard l(mutex);
        change(wanted.chain);
    };

    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        show(n);
        const cv::Mat expected = expectedShown(wholes[size_t(n)]);
        std::lock_guard l(mutex);
        EXPECT_TRUE(sameBytes(shown, expected)) << "shown";
        EXPECT_EQ(last.geometry.bitmapW, 150);
        EXPECT_TRUE(last.frame.empty()) << "no whole picture was made";
        EXPECT_EQ(last.frameSize, size);
        EXPECT_EQ(cv::norm(road.lastFrame(), wholes[size_t(n)], cv::NORM_INF), 0.0) << "kept for a snapshot";
        EXPECT_EQ(road.lastFrameSize(), size) << "its size, read without converting it";
        EXPECT_EQ(cv::norm(road.fullSizePicture(), wholes[size_t(n)], cv::NORM_INF), 0.0);
        EXPECT_EQ(pictures[size_t(n)].use_count(), 2) << "the road keeps the newest decoded picture";
        if (n > 0) { EXPECT_EQ(pictures[size_t(n) - 1].use_count(), 1) << "and lets go of the one before"; }
    }
    // Frozen: a new picture shows the frozen one, turned and zoomed as asked now.
    set([](RenderChain::Params& p) {
        p.freeze = true;
        p.rotateIndex = RotateIndex_90;
        p.zoom = 2.0f;
    });
    show(2);
    {
        const cv::Mat expected = expectedShown(wholes[1]);
        std::lock_guard l(mutex);
        EXPECT_TRUE(sameBytes(shown, expected)) << "frozen";
        EXPECT_EQ(cv::norm(road.lastFrame(), wholes[1], cv::NORM_INF), 0.0) << "the frozen picture for a snapshot";
        EXPECT_EQ(cv::norm(road.fullSizePicture(), RenderChain::fullSizePicture(wholes[1], 2.0f, RotateIndex_90),
                           cv::NORM_INF),
                  0.0);
    }
    // Still frozen, shown at its own size (exact pixels need the whole picture): the frozen one still.
    set([](RenderChain::Params& p) {
        p.rotateIndex = RotateIndex_0;
        p.zoom = 1.0f;
        p.previewStatus = PreviewScale_1x1;
    });
    show(3);
    {
        std::lock_guard l(mutex);
        EXPECT_TRUE(sameBytes(shown, wholes[1])) << "frozen, at its own size";
        EXPECT_EQ(cv::norm(road.lastFrame(), wholes[1], cv::NORM_INF), 0.0);
    }
    // Live again at its own size: the whole picture is made and kept.
    set([](RenderChain::Params& p) { p.freeze = false; });
    show(4);
    {
        std::lock_guard l(mutex);
        EXPECT_TRUE(sameBytes(shown, wholes[4]));
        EXPECT_EQ(last.frame.size(), size);
        EXPECT_EQ(cv::norm(road.lastFrame(), wholes[4], cv::NORM_INF), 0.0);
        EXPECT_EQ(pictures[4].use_count(), 1) << "converted, the decoded picture is let go of";
    }
    // Shown smaller again while a recording wants the full-size picture: made too.
    set([](RenderChain::Params& p) {
        p.previewStatus = PreviewScale_Fit;
        p.fullSize = true;
    });
    show(5);
    {
        const cv::Mat expected = expectedShown(wholes[5]);
        std::lock_guard l(mutex);
        EXPECT_TRUE(sameBytes(shown, expected));
        EXPECT_EQ(cv::norm(last.fullSize, wholes[5], cv::NORM_INF), 0.0) << "the recording's picture";
        EXPECT_EQ(cv::norm(road.lastFrame(), wholes[5], cv::NORM_INF), 0.0);
    }
    road.close();
    EXPECT_TRUE(road.lastFrame().empty());
    EXPECT_TRUE(road.lastFrameSize().empty());
    for (const auto& p : pictures) EXPECT_EQ(p.use_count(), 1) << "a closed road holds no decoded picture";
}

// A recording that takes the decoder's pictures as they are (nothing drawn
// over them) gets each one without a frame buffer: every picture is kept
// while the recorder's queue is held up longer than its frame buffers last,
// those a newer one replaced before their render too, and a player shows
// them in the live view's colours, as it shows the pictures recorded from
// the shown BGRA.
TEST(CameraRoadFrames, DecodedPicturesGoIntoTheRecordingAsTheyAreInTheColoursShown) {
    const cv::Size size(320, 240);
    struct Case {
        const char* name;
        YCbCrMatrix matrix;  // BT.601: the decoder's pictures go in as they are
        bool renderHeld;     // the pictures arrive while the render queue is held
        bool recorderHeld;   // the recorder's queue is held while they are handed in
        int frames;
    } cases[] = {
        {"as they are", YCbCrMatrix::BT601, false, true, 12},
        {"as they are, replaced before their render", YCbCrMatrix::BT601, true, true, 7},
        {"from the shown BGRA", YCbCrMatrix::BT709, false, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingRoad r;
        TapRecording rec;
        r.road.setRecordingTap(&rec.tap);
        r.set([&](CameraRoad::Params& p) {
            p.chain.formatW = size.width;
            p.chain.formatH = size.height;
            p.chain.clipW = size.width;
            p.chain.clipH = size.height;
            p.chain.fullSize = true;
        });
        ASSERT_TRUE(rec.start(size.width, size.height, c.matrix));
        std::promise<void> releaseRecorder, releaseRender;
        if (c.recorderHeld) rec.recorder.queue()->async([held = releaseRecorder.get_future().share()] { held.wait(); });
        if (c.renderHeld) r.road.renderQueue()->async([held = releaseRender.get_future().share()] { held.wait(); });
        BGRAConverter shownBy;
        std::vector<cv::Mat> shown;
        for (int n = 0; n < c.frames; ++n) {
            const auto picture = barsPicture(size.width, size.height, n);
            ASSERT_TRUE(picture);
            shown.push_back(shownBy.convert(*picture, nullptr).clone());
            const int64_t displays = r.displays.load();
            const MediaTime at = MediaTime::make(n, 30);
            r.road.storeDecoded(picture, {at, at, MediaTime::make(1, 30)});
            if (!c.renderHeld) pumpUntil([&] { return r.displays.load() > displays; });
        }
        if (c.renderHeld) releaseRender.set_value();
        r.settle();
        if (c.recorderHeld) releaseRecorder.set_value();
        const QString movie = rec.finish();
        EXPECT_EQ(rec.lastOutcome.picturesOffered, c.frames);
        EXPECT_EQ(rec.lastOutcome.picturesLeftOut, 0);
        size_t i = 0;
        ASSERT_TRUE(forEachMovieFrame(movie, size, [&](const cv::Mat& f) {
            if (i < shown.size()) {
                EXPECT_EQ(barsDiffer(f, shown[i]), "") << "picture " << i;
            }
            ++i;
        }));
        EXPECT_EQ(i, shown.size());
    }
}

// Each road renders on a queue of its own; OpenCV's workers would only spin beside it.
TEST(CameraRoadFrames, OpenCVRunsNoWorkersBesideTheRenderQueues) {
    cv::setNumThreads(4);
    CountingRoad r;
    r.set([](CameraRoad::Params& p) {
        p.chain.formatW = 64;
        p.chain.formatH = 48;
    });
    ASSERT_TRUE(r.road.offer(patternOf(0, {64, 48})));
    r.settle();
    EXPECT_EQ(r.displays.load(), 1);
    EXPECT_EQ(cv::getNumThreads(), 1);
}

TEST(CameraRoadClose, NoHookRunsOnceClosedWhileFramesKeepComing) {
    auto r = std::make_unique<CountingRoad>();
    r->set([](CameraRoad::Params& p) {
        p.chain.formatW = 64;
        p.chain.formatH = 48;
    });
    const cv::Mat frame = patternOf(0, {64, 48});
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        // The camera keeps delivering while the view goes away.
        while (feeding) {
            r->road.offer(frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(pumpUntil([&] { return r->displays >= 2; }));
    // The main thread is busy elsewhere: a render task now waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r->road.close();
    r->closed = true;
    EXPECT_TRUE(r->road.isClosed());
    EXPECT_TRUE(r->road.slotIsEmpty());
    // The close drained the render queue; main-thread work queued before it
    // runs now and finds the gate closed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(r->hookCallsAfterClose.load(), 0);
    EXPECT_FALSE(r->road.runOnMain([] {}));
    feeding = false;
    feeder.join();
    r.reset();
    pumpFor(20);
}
