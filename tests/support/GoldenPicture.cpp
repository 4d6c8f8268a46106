// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/GoldenPicture.h"

#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <sstream>

namespace {

// Compares a picture pixel by pixel with a stored PNG and reports the outcome as a gtest
// assertion. An environment variable, read anew on each call and effective only as exactly "1",
// makes matchesGolden save the picture instead of comparing it. The comparison checks type,
// existence, readability and shape before it counts pixels, so each failure names its own cause.
// The generated test picture depends on nothing but its size.
bool writingGolden() {
    const char* v = std::getenv("OVERHEAD_WRITE_GOLDEN");
    return v && std::string(v) == "1";
}

// On a little-endian machine Format_ARGB32 lies in memory as B, G, R, A, the order of the matrix,
// so no channels are swapped. The copy detaches the image from the matrix's memory.
QImage asImage(const cv::Mat& m) {
    if (m.type() == CV_8UC4)
        return QImage(m.data, m.cols, m.rows, int(m.step[0]), QImage::Format_ARGB32).copy();
    return QImage(m.data, m.cols, m.rows, int(m.step[0]), QImage::Format_Grayscale8).copy();
}

// The file's pixels in the type asked for, empty when it cannot be read.
cv::Mat readReference(const std::string& path, int type) {
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return {};
    image = image.convertToFormat(type == CV_8UC4 ? QImage::Format_ARGB32 : QImage::Format_Grayscale8);
    // QImage pads its rows to a multiple of four bytes, so a grey row of 5 pixels takes 8; the
    // step must come from the image, not from the width.
    const cv::Mat view(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    // The view points into the local image, which goes on return, so the pixels must be cloned.
    return view.clone();
}

}  // namespace

PictureDifference pictureDifference(const cv::Mat& expected, const cv::Mat& actual, size_t keptPlaces) {
    PictureDifference d;
    // The loops below index both pictures with the size and channels of the expected one, so
    // unlike shapes must leave here.
    if (expected.size() != actual.size() || expected.type() != actual.type()) {
        d.sameShape = false;
        return d;
    }
    const int channels = expected.channels();
    for (int y = 0; y < expected.rows; ++y) {
        const uchar* e = expected.ptr<uchar>(y);
        const uchar* a = actual.ptr<uchar>(y);
        for (int x = 0; x < expected.cols; ++x) {
            // A pixel counts once, by its worst channel: differences of 0, 3, 7 and 0 add 1 to the
            // count and offer 7 as the largest.
            int worst = 0;
            for (int c = 0; c < channels; ++c)
                worst = std::max(worst, std::abs(int(e[x * channels + c]) - int(a[x * channels + c])));
            if (worst == 0) continue;
            ++d.count;
            d.largest = std::max(d.largest, worst);
            // Only the list of places is capped; the count and the largest difference still cover
            // the whole picture.
            if (d.places.size() < keptPlaces) d.places.emplace_back(x, y);
        }
    }
    return d;
}

std::string goldenPath(const std::string& name) { return std::string(OVERHEAD_GOLDEN_DIR) + "/" + name + ".png"; }

::testing::AssertionResult matchesReferenceFile(const cv::Mat& picture, const std::string& path) {
    if (picture.type() != CV_8UC4 && picture.type() != CV_8UC1)
        return ::testing::AssertionFailure() << "a golden picture is BGRA or grey, not type " << picture.type();
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return ::testing::AssertionFailure() << path << " is missing (OVERHEAD_WRITE_GOLDEN=1 writes it)";
    const cv::Mat expected = readReference(path, picture.type());
    if (expected.empty()) return ::testing::AssertionFailure() << path << " cannot be read";
    const PictureDifference d = pictureDifference(expected, picture);
    if (!d.sameShape)
        return ::testing::AssertionFailure() << path << ": the reference is " << expected.cols << "x" << expected.rows
                                             << ", the result " << picture.cols << "x" << picture.rows;
    if (d.count == 0) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << path << ": " << d.count << " of " << picture.total() << " pixels differ (by up to " << d.largest
        << "), first at";
    for (const cv::Point& p : d.places) out << " (" << p.x << ", " << p.y << ")";
    return ::testing::AssertionFailure() << out.str();
}

::testing::AssertionResult matchesGolden(const cv::Mat& picture, const std::string& name) {
    const std::string path = goldenPath(name);
    if (!writingGolden()) return matchesReferenceFile(picture, path);
    // PNG is lossless, so the quality of 100 affects the compression and not the pixels.
    if (!asImage(picture).save(QString::fromStdString(path), "PNG", 100))
        return ::testing::AssertionFailure() << path << " could not be written";
    std::printf("golden picture written: %s\n", path.c_str());
    return ::testing::AssertionSuccess();
}

cv::Mat goldenTestPicture(int width, int height) {
    cv::Mat m(height, width, CV_8UC4);
    uint32_t state = 0x2545F491u;  // a fixed sequence: xorshift32
    for (int y = 0; y < height; ++y) {
        uchar* row = m.ptr<uchar>(y);
        for (int x = 0; x < width; ++x) {
            // The state advances once per pixel, row by row, so the noise at a given place changes
            // with the width.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state % 9) - 4;
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            // The ramp reaches 255 in the last column: a width of 5 gives 0, 63, 127, 191, 255. A
            // width of 1 would divide by zero, hence the test.
            row[4 * x + 0] = uchar(width > 1 ? x * 255 / (width - 1) : 0);
            row[4 * x + 1] = uchar(height > 1 ? y * 255 / (height - 1) : 0);
            // The noise runs from -4 to 4, so red stays within 204 to 212 or 44 to 52 and cannot
            // wrap around in a byte.
            row[4 * x + 2] = uchar((light ? 208 : 48) + noise);
            row[4 * x + 3] = 255;
        }
    }
    return m;
}
