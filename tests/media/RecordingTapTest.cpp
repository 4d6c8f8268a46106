// SPDX-License-Identifier: GPL-3.0-or-later
// The recording tap every mode feeds: what reaches the movie, read back by
// ffmpeg, with a real recorder behind it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "media/RecordingTap.h"
#include "support/MediaProbe.h"
#include "support/TapRecording.h"
#include "support/TestUtil.h"

namespace {

int greyOf(int i) { return 20 + 10 * i; }

// The mean grey of each picture of a movie, in order.
std::vector<int> greysOf(const QString& movie, cv::Size size) {
    std::vector<int> greys;
    forEachMovieFrame(movie, size, [&](const cv::Mat& f) { greys.push_back(int(std::lround(cv::mean(f)[1]))); });
    return greys;
}

}  // namespace

// A network stream opened anew while recording starts its times at zero
// again: the recording goes on after the last picture, every picture in
// order, with times that keep rising, and the log says so.
TEST(RecordingTap, ASourceWhoseTimesStartAgainIsRecordedOnWithRisingTimes) {
    const cv::Size size(64, 48);
    struct Case {
        const char* name;
        int64_t firstStart, secondStart, timescale;  // of the two runs of pictures
    } cases[] = {
        {"restarted at zero", 5'000'000, 0, 1'000'000},
        {"restarted a little before", 5'000'000, 4'900'000, 1'000'000},
        {"a host clock in nanoseconds", 7'000'000'000, 1'000'000'000, 1'000'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapRecording rec;
        ASSERT_TRUE(rec.start(size.width, size.height));
        LogCapture log;
        constexpr int kRun = 10;
        for (int i = 0; i < 2 * kRun; ++i) {
            const int64_t start = i < kRun ? c.firstStart : c.secondStart;
            const MediaTime at = MediaTime::make(start + int64_t(i % kRun) * c.timescale / 30, int32_t(c.timescale));
            const cv::Mat picture(size, CV_8UC4, cv::Scalar::all(greyOf(i)));
            // The writer may be slower than this loop: each picture waits for its frame buffer.
            ASSERT_TRUE(pumpUntil([&] { return rec.tap.take(picture, {at, at, MediaTime::make(1, 30)}); }))
                << "picture " << i;
        }
        rec.settle();
        EXPECT_TRUE(log.containsText("the camera's times started again")) << "said once";
        const QString movie = rec.finish();
        ASSERT_FALSE(movie.isEmpty());
        const std::vector<double> times = videoFrameTimes(movie);
        ASSERT_EQ(int(times.size()), 2 * kRun) << "every picture is in the movie";
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "picture " << i;
        // The second run follows the first one by one picture's time.
        EXPECT_NEAR(times[kRun] - times[kRun - 1], 1.0 / 30, 0.005);
        const std::vector<int> greys = greysOf(movie, size);
        ASSERT_EQ(int(greys.size()), 2 * kRun);
        for (int i = 0; i < 2 * kRun; ++i) EXPECT_NEAR(greys[size_t(i)], greyOf(i), 4) << "picture " << i;
    }
}

// A source whose clock runs on is written as it comes: no picture is moved.
TEST(RecordingTap, RisingTimesAreWrittenAsTheyAre) {
    const cv::Size size(64, 48);
    TapRecording rec;
    ASSERT_TRUE(rec.start(size.width, size.height));
    LogCapture log;
    for (int i = 0; i < 6; ++i) {
        const MediaTime at = MediaTime::make(3'000'000 + i * 40'000, 1'000'000);
        const cv::Mat picture(size, CV_8UC4, cv::Scalar::all(greyOf(i)));
        ASSERT_TRUE(pumpUntil([&] { return rec.tap.take(picture, {at, at, {}}); }));
        rec.settle();
        EXPECT_EQ(rec.recorder.currentTime(), at) << "picture " << i;
    }
    EXPECT_FALSE(log.containsText("the camera's times started again"));
    const std::vector<double> times = videoFrameTimes(rec.finish());
    ASSERT_EQ(times.size(), 6u);
    EXPECT_NEAR(times.back() - times.front(), 5 * 0.04, 0.002);
}
