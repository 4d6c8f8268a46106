// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reference pictures of the picture maths, kept as PNG files in tests/golden/:
// a change in one pixel of a result fails its test with the count and places
// of the pixels that differ, and once the reference is written again on
// purpose it shows as a changed file in the diff.
//
// To write the references from the results instead of comparing (after a
// change of the maths that is meant), run the suites with
// OVERHEAD_WRITE_GOLDEN=1; each test then passes and logs the file it wrote.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// What two pictures of one type differ in.
struct PictureDifference {
    bool sameShape = true;          // size and type alike; nothing else is compared otherwise
    int count = 0;                  // pixels with any channel that differs
    int largest = 0;                // the largest difference of one channel
    std::vector<cv::Point> places;  // the first differing pixels, row by row (x, y from the top left)
};
PictureDifference pictureDifference(const cv::Mat& expected, const cv::Mat& actual, size_t keptPlaces = 8);

// The picture (CV_8UC4 BGRA or CV_8UC1) against tests/golden/<name>.png; with
// OVERHEAD_WRITE_GOLDEN=1, writes that file from it instead.
::testing::AssertionResult matchesGolden(const cv::Mat& picture, const std::string& name);
// The comparison alone, against any reference file (never written).
::testing::AssertionResult matchesReferenceFile(const cv::Mat& picture, const std::string& path);
std::string goldenPath(const std::string& name);

// A small test picture with smooth ramps, sharp edges and fine detail, the
// same on every machine: B ramps across, G down, R a checker of 8-pixel
// squares with a little fixed noise; opaque.
cv::Mat goldenTestPicture(int width, int height);
