// SPDX-License-Identifier: GPL-3.0-or-later
// The buffers FFmpeg's scaler and the camera JPEG decoder write decoded
// pictures into, and the frame bytes the decoder reads. libswscale
// stores whole blocks of pixels, so a picture of exactly width x height x 4
// bytes is overrun at widths that are no multiple of its block; the heap then
// breaks later, far from the cause (a portrait recording in the output folder
// aborted the program at every start). AddressSanitizer does not see writes
// made inside FFmpeg, so the two readers and the movie writer run under
// valgrind in a small program of the tests, over movies of the widths users
// record; so does the writer's input of decoded pictures, which hands the
// decoder's buffers to the encoder, and the live view's rows of a decoded
// picture made a band at a time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "TestStreamFile.h"
#include "av/PictureWriter.h"
#include "av/SwsPicture.h"
#include "support/TestUtil.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The probe under valgrind, with the shim it needs; false when either is missing.
struct ValgrindProbe {
    QString valgrind = QStandardPaths::findExecutable("valgrind");
    QString fixtures = QCoreApplication::applicationDirPath() + "/fixtures";
    QString probe = fixtures + "/picture_probe", shim = fixtures + "/libvalgrind_shim.so";
    bool found() const { return QFile::exists(probe) && QFile::exists(shim); }
    // Runs the probe over the files and expects valgrind to find no fault; what the probe printed.
    QByteArray runClean(const QStringList& files, const QString& folder) const {
        const QString logPath = folder + "/valgrind.log";
        QByteArray out;
        const bool clean = runProgram(
            QStringList{"env", "LD_PRELOAD=" + shim, valgrind, "--error-exitcode=99", "--log-file=" + logPath, probe} +
                files,
            out);
        QFile log(logPath);
        const QByteArray report = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        EXPECT_TRUE(clean) << out.toStdString() << report.right(6000).toStdString();
        EXPECT_FALSE(report.contains("Invalid write")) << report.right(6000).toStdString();
        EXPECT_FALSE(report.contains("Invalid read")) << report.right(6000).toStdString();
        return out;
    }
};

}  // namespace

// Camera JPEG frames of sizes no block divides, whole and cut short, each
// in a buffer of exactly its bytes.
TEST(PictureBuffers, CameraJpegFramesAreReadAndDecodedInsideTheirBuffers) {
    if (kSanitized) GTEST_SKIP() << "valgrind cannot run a sanitizer build";
    const ValgrindProbe v;
    if (v.valgrind.isEmpty()) GTEST_SKIP() << "valgrind is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(v.found()) << v.fixtures.toStdString();
    TempHome home;
    const cv::Size sizes[] = {{1920, 1080}, {161, 121}, {17, 9}};
    QStringList files;
    cv::RNG rng(3);
    for (const cv::Size s : sizes) {
        cv::Mat picture(s, CV_8UC4);
        rng.fill(picture, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
        const std::vector<unsigned char> jpeg = encodePicture(picture, PictureEncoding::jpeg(85));
        const QString path = home.path() + QString("/frame_%1x%2.jpg").arg(s.width).arg(s.height);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())), qint64(jpeg.size()));
        files << path;
    }
    const QByteArray out = v.runClean(files, home.path());
    // Each decoded at its size; a cut one shows what arrived (the smallest is cut into its header).
    for (const cv::Size s : sizes) {
        const QString size = QString("%1x%2").arg(s.width).arg(s.height);
        EXPECT_TRUE(out.contains(QString("camera %1 cut ").arg(size).toUtf8())) << out.toStdString();
    }
    EXPECT_TRUE(out.contains("camera 1920x1080 cut 1920x1080")) << out.toStdString();
}

TEST(PictureBuffers, DecodedPicturesOfEveryWidthStayInsideTheirBuffers) {
    if (kSanitized) GTEST_SKIP() << "valgrind cannot run a sanitizer build";
    const ValgrindProbe v;
    if (v.valgrind.isEmpty()) GTEST_SKIP() << "valgrind is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(v.found()) << v.fixtures.toStdString();

    TempHome home;
    struct Case {
        int width, height;
    } cases[] = {{200, 150}, {1080, 1920}, {1918, 1080}, {1920, 1080}, {718, 404}, {2562, 1442}};
    QStringList files;
    for (const Case& c : cases) {
        TestStreamSetup setup;
        setup.width = c.width;
        setup.height = c.height;
        setup.frames = 3;
        setup.bFrames = 0;
        setup.audio = false;
        const QString path = home.path() + QString("/movie_%1x%2.mov").arg(c.width).arg(c.height);
        std::string error;
        ASSERT_TRUE(makeTestStreamFile(path.toStdString(), setup, &error)) << error;
        files << path;
    }
    const QByteArray out = v.runClean(files, home.path());
    // Each movie gave its picture both ways, at its own size, and was recorded again: from BGRA,
    // and from its decoder's pictures as they are and scaled to half; the live view read those
    // up to 1080p a band at a time.
    for (const Case& c : cases) {
        const QString size = QString("%1x%2").arg(c.width).arg(c.height);
        const int banded = isLargePicture(c.width, c.height) ? 0 : 3;
        EXPECT_TRUE(out.contains(QString("thumbnail %1 stream %1 3 written 3 decoded 3 scaled 3 banded %2")
                                     .arg(size)
                                     .arg(banded)
                                     .toUtf8()))
            << out.toStdString();
    }
}

// A picture larger than 1080p is converted on several threads: the same
// pixels as one thread gives, inside its buffer.
TEST(PictureBuffers, ALargePictureConvertedOnSeveralThreadsIsTheOneThreadsPicture) {
    constexpr int kW = 2562, kH = 1442;
    EXPECT_TRUE(isLargePicture(kW, kH));
    AVFrame* frame = av_frame_alloc();
    ASSERT_TRUE(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kW;
    frame->height = kH;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    cv::RNG rng(7);
    for (int p = 0; p < 3; ++p) {
        const int h = p ? kH / 2 : kH, w = p ? kW / 2 : kW;
        cv::Mat plane(h, w, CV_8UC1, frame->data[p], size_t(frame->linesize[p]));
        rng.fill(plane, cv::RNG::UNIFORM, 16, 236);
    }
    SwsContext *one = nullptr, *four = nullptr;
    const cv::Mat a = scaleToBGRA(&one, frame, nullptr, 1);
    const cv::Mat b = scaleToBGRA(&four, frame, nullptr, 4);
    ASSERT_EQ(a.size(), cv::Size(kW, kH));
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
    // The context is kept while the frame's size, format and threads stay.
    SwsContext* kept = four;
    EXPECT_FALSE(scaleToBGRA(&four, frame, nullptr, 4).empty());
    EXPECT_EQ(four, kept);
    sws_freeContext(one);
    sws_freeContext(four);
    av_frame_free(&frame);
}

namespace {
// A decoder's picture of this size and format with random detail in every plane.
AVFrame* randomPicture(int w, int h, AVPixelFormat format, uint64_t seed) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->format = format;
    frame->width = w;
    frame->height = h;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    cv::RNG rng(seed);
    for (int p = 0; p < 3; ++p) {
        const int ph = p ? (h + 1) / 2 : h, pw = p ? (w + 1) / 2 : w;
        cv::Mat plane(ph, pw, CV_8UC1, frame->data[p], size_t(frame->linesize[p]));
        rng.fill(plane, cv::RNG::UNIFORM, 0, 256);
    }
    return frame;
}
}  // namespace

// A decoded picture's BGRA rows made a band at a time are the rows of the
// whole picture's conversion, byte for byte, however many rows the reader
// asks for at a time, across the bands' edges and when it goes back up;
// pictures whose conversion is not made row by row are not taken.
TEST(PictureBuffers, BandsOfADecodedPictureAreTheWholeConversionsRows) {
    struct Case {
        int width, height;
        AVPixelFormat format;
    } cases[] = {{1920, 1080, AV_PIX_FMT_YUV420P}, {1918, 1080, AV_PIX_FMT_YUV420P}, {718, 404, AV_PIX_FMT_YUVJ420P},
                 {64, 48, AV_PIX_FMT_YUVJ420P},    {34, 18, AV_PIX_FMT_YUV420P},     {1080, 1920, AV_PIX_FMT_YUV420P}};
    uint64_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        AVFrame* frame = randomPicture(c.width, c.height, c.format, seed++);
        ASSERT_TRUE(frame);
        const auto picture = DecodedPicture::of(frame);
        av_frame_free(&frame);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(BGRABands::takes(*picture));
        BGRAConverter whole;
        const cv::Mat expected = whole.convert(*picture, nullptr);
        ASSERT_EQ(expected.size(), cv::Size(c.width, c.height));
        BGRABands bands;
        bands.start(picture);
        EXPECT_EQ(bands.size(), expected.size());
        auto same = [&](int y, int count) {
            const uint8_t* rows = bands.rows(y, count);
            if (!rows) return false;
            for (int k = 0; k < count; ++k)
                if (std::memcmp(rows + k * bands.step(), expected.ptr(y + k), size_t(c.width) * 4) != 0) return false;
            return true;
        };
        for (int count : {1, 2, 3, 7, 16}) {
            for (int y = 0; y + count <= c.height; y += count) ASSERT_TRUE(same(y, count)) << "rows " << y << " of " << count;
            // Back up, and down again from the middle.
            ASSERT_TRUE(same(0, count));
            ASSERT_TRUE(same(std::min(c.height / 2, c.height - count), count));
            ASSERT_TRUE(same(c.height - count, count));
        }
        EXPECT_EQ(bands.rows(c.height - 1, 2), nullptr) << "rows past the picture";
        EXPECT_EQ(bands.rows(0, BGRABands::kMaxRows + 1), nullptr);
        // The next picture of the same size, through the same converters.
        AVFrame* next = randomPicture(c.width, c.height, c.format, seed++);
        const auto nextPicture = DecodedPicture::of(next);
        av_frame_free(&next);
        const cv::Mat nextExpected = whole.convert(*nextPicture, nullptr);
        bands.start(nextPicture);
        for (int y = 0; y + 5 <= c.height; y += 5) {
            const uint8_t* rows = bands.rows(y, 5);
            ASSERT_TRUE(rows);
            for (int k = 0; k < 5; ++k)
                ASSERT_EQ(std::memcmp(rows + k * bands.step(), nextExpected.ptr(y + k), size_t(c.width) * 4), 0);
        }
    }
    struct Refused {
        int width, height;
        AVPixelFormat format;
    } refused[] = {{64, 47, AV_PIX_FMT_YUV420P}, {64, 48, AV_PIX_FMT_NV12}, {64, 48, AV_PIX_FMT_YUV444P},
                   {3840, 2160, AV_PIX_FMT_YUV420P}};
    for (const Refused& r : refused) {
        AVFrame* frame = av_frame_alloc();
        frame->format = r.format;
        frame->width = r.width;
        frame->height = r.height;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        const auto picture = DecodedPicture::of(frame);
        av_frame_free(&frame);
        EXPECT_FALSE(BGRABands::takes(*picture)) << r.width << "x" << r.height << " format " << r.format;
    }
}
