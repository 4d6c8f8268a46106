// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of picture files: every format Qt and its plug-ins read, a
// header that claims too many pixels refused before anything is decoded,
// files that are no picture, and the scaled read of thumbnails.

#include <gtest/gtest.h>

#include <QDir>

#include <QFile>

#include "av/ImageFile.h"
#include "platform/Localized.h"
#include "support/PictureFiles.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"

namespace {

// A 40 x 30 picture: left half red, right half blue.
cv::Mat halves() {
    // The colours are in BGR order, so the whole picture starts blue here.
    cv::Mat m(30, 40, CV_8UC3, cv::Scalar(255, 0, 0));
    // The Rect view shares its pixels with m, so this paints columns 0 to 19 red in place and
    // leaves 20 to 39 blue.
    m(cv::Rect(0, 0, 20, 30)).setTo(cv::Scalar(0, 0, 255));
    return m;
}

}  // namespace

// The PNG is written first because FFmpeg makes the GIF and WebP from it; the other formats come
// from writePictureFile. Both readers must then agree on size and colours for each file.
TEST(ImageFile, EveryFormatGivesTheSamePicture) {
    TempHome home;
    const QString png = home.path() + "/halves.png";
    ASSERT_TRUE(writePictureFile(png, halves()));
    struct Case {
        const char* name;
        bool byFFmpeg;  // the application does not write it
    } cases[] = {{"halves.png", false}, {"halves.jpg", false}, {"halves.bmp", false},
                 {"halves.tif", false}, {"halves.gif", true},  {"halves.webp", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.path() + "/" + c.name;
        // Needs the ffmpeg program. The PNG case takes neither branch, since its file already
        // exists.
        if (c.byFFmpeg) {
            QByteArray out;
            ASSERT_TRUE(runProgram({"ffmpeg", "-loglevel", "error", "-y", "-i", png, path}, out));
        } else if (!QFile::exists(path)) {
            ASSERT_TRUE(writePictureFile(path, halves()));
        }
        // Starts as a failure, so the None expected below must have been stored by the successful
        // read.
        ImageFileError error = ImageFileError::TooLarge;
        const cv::Mat bgra = readImageFile(path, &error);
        EXPECT_EQ(error, ImageFileError::None);
        ASSERT_EQ(bgra.type(), CV_8UC4);
        ASSERT_EQ(bgra.size(), cv::Size(40, 30));
        // Row comes first, then column: columns 5 and 35 lie well inside the halves, away from the
        // edge at column 20 where lossy formats mix the colours. That loss is also why the
        // channels are held to bounds and not to exact values.
        const cv::Vec4b left = bgra.at<cv::Vec4b>(15, 5), right = bgra.at<cv::Vec4b>(15, 35);
        EXPECT_GT(left[2], 200);
        EXPECT_LT(left[0], 60);
        EXPECT_GT(right[0], 200);
        EXPECT_LT(right[2], 60);
        EXPECT_EQ(left[3], 255);
        const QImage image = readImageFileImage(path);
        ASSERT_EQ(image.size(), QSize(40, 30));
        // Qt takes x before y, so (5, 15) is the same pixel as at(15, 5) above.
        EXPECT_GT(qRed(image.pixel(5, 15)), 200);
        EXPECT_EQ(imageFileSize(path), QSize(40, 30));
    }
    // A thumbnail's read fits its box and is never enlarged.
    EXPECT_EQ(readImageFile(png, nullptr, QSize(20, 20)).size(), cv::Size(20, 15));
    // 40 x 30 into 20 x 20 allows a factor of 0.5 by width and 0.67 by height; the smaller one
    // wins and gives 20 x 15.
    EXPECT_EQ(readImageFile(home.path() + "/halves.tif", nullptr, QSize(20, 20)).size(), cv::Size(20, 15));
    // The box would allow a factor of 10, yet the picture keeps its own size.
    EXPECT_EQ(readImageFileImage(png, nullptr, QSize(400, 400)).size(), QSize(40, 30));
}

TEST(ImageFile, AHeaderClaimingTooManyPixelsIsRefusedBeforeDecoding) {
    TempHome home;
    // The 8192 and 8193 wide cases sit on either side of the limit: 8192 x 4096 is 33,554,432
    // pixels and passes the size check, one more column makes 33,558,528 and is refused.
    struct Case {
        const char* name;
        QByteArray bytes;
        ImageFileError expected;
    } cases[] = {
        {"huge.jpg", jpegClaiming(30000, 30000), ImageFileError::TooLarge},
        {"huge.png", pngClaiming(30000, 30000), ImageFileError::TooLarge},
        {"huge.tif", tiffClaiming(30000, 30000), ImageFileError::TooLarge},
        {"just-over.png", pngClaiming(8193, 4096), ImageFileError::TooLarge},
        {"at-limit.png", pngClaiming(8192, 4096), ImageFileError::Unreadable},  // allowed, but the pixels are missing
        {"notes.png", QByteArray("not a picture at all"), ImageFileError::Unreadable},
        {"empty.jpg", QByteArray(), ImageFileError::Unreadable},
    };
    // Taken before the first read, so the growth checked after the loop covers both readers over
    // all the cases.
    const qint64 before = residentBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a case that expects Unreadable may have no bytes; a header helper that returned
        // nothing would stop the test here.
        ASSERT_TRUE(c.bytes.size() > 0 || c.expected == ImageFileError::Unreadable);
        const QString path = home.path() + "/" + c.name;
        ASSERT_TRUE(writeBytes(path, c.bytes));
        ImageFileError error = ImageFileError::None;
        EXPECT_TRUE(readImageFile(path, &error).empty());
        EXPECT_EQ(error, c.expected);
        // Reset so that the second reader has to report the error itself and cannot pass on the
        // value left by the first.
        error = ImageFileError::None;
        EXPECT_TRUE(readImageFileImage(path, &error).isNull());
        EXPECT_EQ(error, c.expected);
    }
    // One 30000 x 30000 picture at four bytes a pixel would take 3.6 GB, far above this bound of
    // 100 MiB.
    EXPECT_LT(residentBytes() - before, 100ll * 1024 * 1024);
    EXPECT_EQ(imageFileSize(home.path() + "/huge.jpg"), QSize(30000, 30000)) << "the header alone";
    // A folder is no picture, whatever its name says.
    const QString folder = home.path() + "/x.png";
    ASSERT_TRUE(QDir().mkpath(folder));
    ImageFileError folderError = ImageFileError::None;
    EXPECT_TRUE(readImageFile(folder, &folderError).empty());
    EXPECT_EQ(folderError, ImageFileError::Folder);
    ImageFileError error = ImageFileError::None;
    // A file that does not exist gives the same error as one whose content is no picture.
    EXPECT_TRUE(readImageFile(home.path() + "/missing.png", &error).empty());
    EXPECT_EQ(error, ImageFileError::Unreadable);
}

TEST(ImageFile, TheUserHearsWhyAPictureCannotBeOpened) {
    SeamScope seams;
    LogCapture log;
    reportImageFileError("/pictures/huge.jpg", ImageFileError::TooLarge);
    reportImageFileError("/pictures/notes.png", ImageFileError::Unreadable);
    reportImageFileError("/pictures/fine.png", ImageFileError::None);
    reportImageFileError("/pictures/x.png", ImageFileError::Folder);
    const auto shown = seams.alerts->shown();
    // Four reports give three alerts, because None shows nothing; the folder's alert is therefore
    // at index 2. The count is asserted before the list is indexed.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].messageText, Localized("Picture_CannotOpen"));
    // If the lookup merely gave back its key, the comparison above would still hold, so the text
    // must also differ from the key.
    EXPECT_NE(Localized("Picture_CannotOpen"), "Picture_CannotOpen") << "an English text";
    EXPECT_TRUE(shown[0].informativeText.startsWith("huge.jpg\n"));
    EXPECT_TRUE(shown[0].informativeText.endsWith(Localized("Picture_TooLarge")));
    EXPECT_TRUE(shown[1].informativeText.endsWith(Localized("Picture_Unreadable")));
    EXPECT_EQ(shown[2].informativeText, "x.png\n" + Localized("Picture_Folder"));
    EXPECT_NE(Localized("Picture_Folder"), "Picture_Folder") << "an English text";
    // The log carries the full path, while the alert names only the file.
    EXPECT_TRUE(log.contains("<* Picture cannot be opened (a folder): /pictures/x.png *>"));
    EXPECT_TRUE(log.contains("<* Picture cannot be opened (too large): /pictures/huge.jpg *>"));
}
