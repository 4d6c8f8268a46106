// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files as another program reads them: codec, size, channels, and
// the encoder parameters that a file shows.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

#include <opencv2/imgproc.hpp>

#include "av/PictureWriter.h"
#include "support/MediaProbe.h"
#include "support/PictureFiles.h"

namespace {

// Detail that compression changes: noise over a gradient, opaque.
cv::Mat detailedPicture(int w, int h) {
    cv::Mat bgra(h, w, CV_8UC4);
    // A fixed seed gives the same noise on every run, so file sizes and losses can be compared
    // between writes.
    cv::RNG rng(7);
    // Blue grows with x, green with y, and red is noise. The integer division stays below 255: at
    // a width of 200 the last column gets 199 * 255 / 200 = 253.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bgra.at<cv::Vec4b>(y, x) = {uchar((x * 255) / w), uchar((y * 255) / h), uchar(rng.uniform(0, 256)), 255};
    return bgra;
}

// Mean difference per colour channel, in levels of 0 to 255. Both pictures need the same size and
// type for absdiff; a fourth channel would be left out of the result.
double meanAbsDiff(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar m = cv::mean(d);
    return (m[0] + m[1] + m[2]) / 3;
}

}  // namespace

TEST(PictureWriter, EachFormatIsReadBackWithItsCodecAndSize) {
    QTemporaryDir dir;
    // 161 x 121 is one more than a multiple of 8 each way, so a codec's padding to whole blocks
    // would show in the probed size.
    const cv::Mat picture = detailedPicture(161, 121);  // odd on purpose
    struct Case {
        PictureEncoding encoding;
        const char* name;
        const char* codec;
    };
    PictureEncoding jpg = PictureEncoding::jpeg(75), bmp, png, tiff;
    bmp.format = PictureFormat::Bmp;
    png.format = PictureFormat::Png;
    png.pngCompression = 9;
    tiff.format = PictureFormat::Tiff;
    tiff.tiffCompression = 5;
    const Case cases[] = {{jpg, "a.jpg", "mjpeg"}, {bmp, "a.bmp", "bmp"}, {png, "a.png", "png"}, {tiff, "a.tiff", "tiff"}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(writePicture(picture, path, c.encoding, &error)) << c.name << " " << error.toStdString();
        const ProbedFile probed = probeMedia(path);
        // Asserted before streams[0] is read, as a failed probe may have no stream.
        ASSERT_TRUE(probed.ok) << c.name;
        EXPECT_EQ(probed.streams[0].codecName, c.codec) << c.name;
        EXPECT_EQ(probed.streams[0].width, 161) << c.name;
        EXPECT_EQ(probed.streams[0].height, 121) << c.name;
        // Without keepAlpha, three colour channels.
        EXPECT_FALSE(probed.streams[0].pixFmt.contains('a')) << c.name << " " << probed.streams[0].pixFmt.toStdString();
    }
}

TEST(PictureWriter, EncoderParametersShowInTheFiles) {
    QTemporaryDir dir;
    const cv::Mat picture = detailedPicture(200, 150);
    // The files are read back with three channels and absdiff needs equal types, so the reference
    // drops its alpha.
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);

    // The TIFF Compression tag as written.
    for (int compression : {1, 5}) {
        PictureEncoding e;
        e.format = PictureFormat::Tiff;
        e.tiffCompression = compression;
        const QString path = dir.filePath(QString("c%1.tiff").arg(compression));
        ASSERT_TRUE(writePicture(picture, path, e));
        // The number set in tiffCompression must reach the file's tag unchanged.
        EXPECT_EQ(tiffTag(path, 259), compression);
    }

    // A higher PNG level never makes a bigger file; PNG alone is lossless.
    PictureEncoding fast, small;
    fast.format = small.format = PictureFormat::Png;
    fast.pngCompression = 1;
    small.pngCompression = 9;
    ASSERT_TRUE(writePicture(picture, dir.filePath("fast.png"), fast));
    ASSERT_TRUE(writePicture(picture, dir.filePath("small.png"), small));
    // Equal sizes are allowed, since a higher level need not find anything more to save.
    EXPECT_LE(QFileInfo(dir.filePath("small.png")).size(), QFileInfo(dir.filePath("fast.png")).size());
    // A mean of absolute differences is exactly zero only when every sample is equal.
    EXPECT_EQ(meanAbsDiff(readPictureFile(dir.filePath("small.png")), bgr), 0.0);

    // Through a JPEG first, the file carries that JPEG's loss.
    PictureEncoding viaJpeg = small;
    // Copied from small, so only the JPEG step differs. The lossless result above means that any
    // loss measured now comes from that step.
    viaJpeg.viaJpegQuality = 50;
    ASSERT_TRUE(writePicture(picture, dir.filePath("via.png"), viaJpeg));
    const double lossVia = meanAbsDiff(readPictureFile(dir.filePath("via.png")), bgr);
    EXPECT_GT(lossVia, 1.0);

    // JPEG quality: lower quality, more loss and a smaller file.
    ASSERT_TRUE(writePicture(picture, dir.filePath("q50.jpg"), PictureEncoding::jpeg(50)));
    ASSERT_TRUE(writePicture(picture, dir.filePath("q100.jpg"), PictureEncoding::jpeg(jpegQualityFromFraction(1.0))));
    // The noise in the red channel gives the quality setting something to discard, so both the
    // size and the loss can be compared strictly.
    EXPECT_LT(QFileInfo(dir.filePath("q50.jpg")).size(), QFileInfo(dir.filePath("q100.jpg")).size());
    EXPECT_GT(meanAbsDiff(readPictureFile(dir.filePath("q50.jpg")), bgr),
              meanAbsDiff(readPictureFile(dir.filePath("q100.jpg")), bgr));
    // 0.95 is stored slightly below its decimal value, so a conversion that just cut off the
    // fraction could end at 94.
    EXPECT_EQ(jpegQualityFromFraction(0.95), 95);
}

// A camera's 1080p colour bars as the snapshot writes them (through a JPEG
// first): every zlib level but 0 compresses them to a small part of the raw
// 6 MB, higher levels never bigger; level 0 alone stores them as they are.
TEST(PictureWriter, PngLevelsCompressAsZlibNamesThem) {
    QTemporaryDir dir;
    cv::Mat bars(1080, 1920, CV_8UC4);
    const cv::Vec4b colours[] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 0, 255},
                                 {255, 0, 255, 255},   {0, 0, 255, 255},   {255, 0, 0, 255}};
    // Each bar is about 274 columns wide: x = 274 gives 1918 / 1920 = 0, x = 275 gives 1, and the
    // last column, 1919, gives 13433 / 1920 = 6, the last colour.
    for (int x = 0; x < bars.cols; ++x) bars.col(x).setTo(colours[x * 7 / bars.cols]);
    // 1920 * 1080 * 3 = 6,220,800 bytes, three channels because alpha is not kept.
    const qint64 raw = qint64(bars.cols) * bars.rows * 3;
    std::map<int, qint64> sizeByLevel;
    for (int level : {-1, 0, 1, 5, 9}) {
        PictureEncoding e;
        e.format = PictureFormat::Png;
        // The same JPEG quality for each level, so that the files differ by their compression
        // level alone.
        e.viaJpegQuality = 95;
        // -1 is only this test's mark for leaving pngCompression unset; it is never passed on as a
        // level.
        if (level >= 0) e.pngCompression = level;
        const QString path = dir.filePath(QString("bars%1.png").arg(level));
        ASSERT_TRUE(writePicture(bars, path, e));
        sizeByLevel[level] = QFileInfo(path).size();
        const cv::Mat back = readPictureFile(path);
        EXPECT_EQ(back.cols, 1920);
        EXPECT_EQ(back.rows, 1080);
    }
    // Strictly larger than the raw pixels: PNG adds a filter byte to each of the 1080 rows,
    // besides its chunks and headers.
    EXPECT_GT(sizeByLevel[0], raw) << "level 0 stores";
    // The bound is less than a sixth of the raw size.
    for (int level : {-1, 1, 5, 9}) EXPECT_LT(sizeByLevel[level], 1000 * 1000) << "level " << level;
    EXPECT_EQ(sizeByLevel[-1], sizeByLevel[1]) << "level 1 unless another is named";
    EXPECT_LE(sizeByLevel[5], sizeByLevel[1]);
    EXPECT_LE(sizeByLevel[9], sizeByLevel[5]);
}

TEST(PictureWriter, AlphaIsKeptOnlyWhenAsked) {
    QTemporaryDir dir;
    // Rows come before columns here, so the picture is 30 wide and 40 high.
    cv::Mat picture(40, 30, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    // The transparent corner keeps a colour of its own; only its alpha of 0 is checked after
    // reading back.
    picture(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar(200, 100, 50, 0));
    // JPEG is left out because it has no alpha channel.
    for (PictureFormat f : {PictureFormat::Png, PictureFormat::Tiff, PictureFormat::Bmp}) {
        PictureEncoding e;
        e.format = f;
        e.keepAlpha = true;
        const QString path = dir.filePath(QString("alpha%1").arg(int(f)) + (f == PictureFormat::Png    ? ".png"
                                                                            : f == PictureFormat::Tiff ? ".tiff"
                                                                                                       : ".bmp"));
        ASSERT_TRUE(writePicture(picture, path, e));
        const ProbedFile probed = probeMedia(path);
        ASSERT_TRUE(probed.ok);
        // FFmpeg's names for colour formats with alpha contain an "a", as rgba and bgra do, while
        // rgb24 and bgr24 do not. The test suits colour pictures only: gray and pal8 contain the
        // letter too.
        EXPECT_TRUE(probed.streams[0].pixFmt.contains('a')) << probed.streams[0].pixFmt.toStdString();
        const cv::Mat back = decodeMovieFrame(path, 0, 30, 40);  // as ffmpeg decodes it
        ASSERT_FALSE(back.empty()) << path.toStdString();
        // (2, 2) lies inside the transparent 10 x 10 corner and (20, 20) outside it, so a file
        // with one constant alpha would fail one of the two.
        EXPECT_EQ(back.at<cv::Vec4b>(2, 2)[3], 0) << path.toStdString();
        EXPECT_EQ(back.at<cv::Vec4b>(20, 20)[3], 255) << path.toStdString();
    }
}

TEST(PictureWriter, AFailedWriteLeavesNoFile) {
    QTemporaryDir dir;
    QString error;
    // The folder "missing" is never created, so the file cannot be opened although the picture and
    // its encoding are valid.
    EXPECT_FALSE(writePicture(detailedPicture(8, 8), dir.filePath("missing/a.jpg"), PictureEncoding::jpeg(90), &error));
    EXPECT_FALSE(error.isEmpty());
    // An empty picture is refused without leaving a file behind, even though the folder can be
    // written to.
    EXPECT_FALSE(writePicture(cv::Mat(), dir.filePath("empty.png"), {}, &error));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.png")));
    cv::Mat gray(8, 8, CV_8UC1, cv::Scalar(3));
    // A picture with one channel is refused as well, though it has pixels; the successful writes
    // above all pass four channels.
    EXPECT_FALSE(writePicture(gray, dir.filePath("gray.png"), {}, &error));
}
