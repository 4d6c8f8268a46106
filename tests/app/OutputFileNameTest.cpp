// SPDX-License-Identifier: GPL-3.0-or-later
// Output names: the serial scan over the folder's names, the date-time
// names, and the two placements that never replace a file.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/OutputFileName.h"
#include "av/PictureWriter.h"
#include "support/PictureFiles.h"
#include "support/TestUtil.h"

namespace {

// Opening write-only empties an existing file, so a second call replaces its content. A failed
// ASSERT in here leaves only this helper: the test records the failure and runs on. The file is
// flushed and closed when f goes out of scope, before the caller looks at the folder.
void touch(const QString& path, const QByteArray& content = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// A file that cannot be opened gives the same empty array as an empty file, so the tests compare
// with text that is not empty.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fixed moment in local time, so the expected names can be written out: 20240131_154502. The
// one-digit month and second show that both are padded with a zero.
const QDateTime kWhen(QDate(2024, 1, 31), QTime(15, 45, 2));

}  // namespace

TEST(OutputFileName, NextSerialFollowsTheHighestFourDigitNameAfterThePrefix) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        std::vector<const char*> folders;
        const char* prefix;
        int serial;
    };
    // Two rows to trace by hand. "XYZ0006.IMG.jpg" contains "IMG", which is three characters long,
    // so the digits are read at index 3: "0006", then a full stop, next serial 7. "xSnap0005.jpg"
    // contains "Snap", but at index 4 stands "p000", not four digits, so the name is not counted.
    const Case cases[] = {
        {"empty folder", {}, {}, "IMG", 0},
        {"gaps are not filled", {"IMG0000.jpg", "IMG0002.png"}, {}, "IMG", 3},
        {"every kind shares one numbering", {"IMG0007.mov"}, {}, "IMG", 8},
        {"only the first character after the digits is looked at", {"IMG0005.tar.gz"}, {}, "IMG", 6},
        {"no full stop after the digits",
         {"IMG0005", "IMG00012.jpg", "IMG12.jpg", "IMG0003_copy.jpg", "IMG 0003.jpg", "IMGa001.jpg"},
         {},
         "IMG",
         0},
        {"the prefix is case-sensitive, the extension is not looked at", {"img0004.jpg", "IMG0004.JPG"}, {}, "IMG", 5},
        {"a folder does not count", {}, {"IMG0009.jpg"}, "IMG", 0},
        {"names shorter than the prefix and five", {"IMG.jpg", "IMG", "IMG0001.jpg"}, {}, "IMG", 2},
        {"the digits are read at the prefix's length from the start", {"XYZ0006.IMG.jpg"}, {}, "IMG", 7},
        {"a prefix further in is read from the start", {"xSnap0005.jpg"}, {}, "Snap", 0},
        {"an empty prefix is in every name", {"0000.jpg", "0001.jpg"}, {}, "", 2},
        {"a prefix ending in digits", {"Cam10003.jpg"}, {}, "Cam1", 4},
        {"hidden names count", {".IMG0003.jpg", "IMG0001.jpg"}, {}, ".IMG", 4},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no name from one row counts in the next.
        QTemporaryDir dir;
        for (const char* f : c.files) touch(dir.filePath(f));
        for (const char* d : c.folders) QDir(dir.path()).mkdir(d);
        // No third argument here: by default an empty prefix matches every name, which is why the
        // "" row gives 2 and not 0.
        EXPECT_EQ(OutputFileName::findSerialNumberWithPrefix(dir.path(), c.prefix), c.serial) << c.what;
    }
    // A folder that does not exist counts like an empty one: serial 0, with no error reported from
    // the scan.
    EXPECT_EQ(OutputFileName::findSerialNumberWithPrefix("/no/such/folder", "IMG"), 0);
}

TEST(OutputFileName, TheWhiteboardCountsNoNameForAnEmptyPrefix) {
    QTemporaryDir dir;
    touch(dir.filePath("0003.jpg"));
    // The same folder and prefix give two answers depending on the last argument: 0 when an empty
    // prefix matches no name, 4 (after 0003) when it matches every name.
    EXPECT_EQ(OutputFileName::findSerialNumberWithPrefix(dir.path(), "", OutputFileName::EmptyPrefix::MatchesNoName), 0);
    EXPECT_EQ(OutputFileName::findSerialNumberWithPrefix(dir.path(), ""), 4);
}

TEST(OutputFileName, NamesBySerialOrByTheLocalTime) {
    QTemporaryDir dir;
    touch(dir.filePath("Doc0011.png"));
    // The fourth argument, 0, chooses the serial. The folder's highest is 0011, although that is a
    // .png and a .jpg is asked for, so the new name gets 0012. The time passed along leaves no
    // trace in it.
    const OutputFileName serial(dir.path(), "Doc", 0, ".jpg", OutputFileName::EmptyPrefix::MatchesEveryName, kWhen);
    EXPECT_EQ(serial.path(), dir.filePath("Doc0012.jpg"));
    EXPECT_EQ(serial.stem(), "Doc0012");
    const OutputFileName timed(dir.path(), "Doc", 1, ".jpg", OutputFileName::EmptyPrefix::MatchesEveryName, kWhen);
    EXPECT_EQ(timed.fileName(), "Doc20240131_154502.jpg");
    // Naming values other than 0 and 1 name by the time, movies too: never a bare ".mov".
    const OutputFileName other(dir.path(), "Rec", 7, ".mov", OutputFileName::EmptyPrefix::MatchesEveryName, kWhen);
    EXPECT_EQ(other.fileName(), "Rec20240131_154502.mov");
    EXPECT_EQ(OutputFileName::dateTimeText(kWhen), "20240131_154502");
    // Without an argument the moment is not known to the test, so only the length is checked:
    // eight digits of date, an underscore and six digits of time make 15.
    EXPECT_EQ(OutputFileName::dateTimeText().size(), 15);
}

TEST(OutputFileName, ExtensionsAndTheDigitTest) {
    // The settings are texts, not numbers. An unknown digit, an empty text and a letter all fall
    // back to .jpg.
    const std::pair<const char*, const char*> snapshot[] = {
        {"0", ".jpg"}, {"1", ".bmp"}, {"2", ".png"}, {"3", ".tiff"}, {"7", ".jpg"}, {"", ".jpg"}, {"x", ".jpg"}};
    for (const auto& [setting, ext] : snapshot) EXPECT_EQ(OutputFileName::snapshotExtension(setting), ext) << setting;
    EXPECT_EQ(OutputFileName::movieExtension(0), ".mov");
    EXPECT_EQ(OutputFileName::movieExtension(1), ".mp4");
    // Unlike the snapshot setting, an unknown movie setting has no fallback: the extension comes
    // back empty.
    EXPECT_EQ(OutputFileName::movieExtension(2), "");
    for (const char* d : {"0", "5", "9"}) EXPECT_TRUE(OutputFileName::compareWithDiginumber(d)) << d;
    // The last text is a single character that Unicode counts as a digit, so a test through
    // QChar::isDigit would accept it; just the ASCII digits may pass. It is written as UTF-8
    // bytes, hence the fromUtf8 below.
    for (const char* t : {"", "a", "10", " 1", "\xd9\xa3" /* Arabic-Indic three */})
        EXPECT_FALSE(OutputFileName::compareWithDiginumber(QString::fromUtf8(t))) << t;
}

TEST(OutputFileName, APrefixNeverLeadsOutOfTheFolder) {
    QTemporaryDir dir;
    // Both ".." and each slash become one underscore: "../x" turns into "__x". A single full stop
    // is kept, as "v1.2" shows.
    const std::pair<const char*, const char*> cases[] = {
        {"../x", "__x"}, {"a/b", "a_b"}, {"..", "_"}, {"/etc/passwd", "_etc_passwd"}, {"v1.2", "v1.2"}};
    for (const auto& [prefix, safe] : cases) {
        EXPECT_EQ(OutputFileName::safePrefix(prefix), safe) << prefix;
        const OutputFileName name(dir.path(), prefix, 0, ".jpg");
        const QString made = name.createExclusively();
        ASSERT_FALSE(made.isEmpty()) << prefix;
        // The parent folder of the file really made is compared, not the text of the name, so a
        // prefix that still climbed out of the folder would show up here.
        EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << prefix;
        EXPECT_TRUE(QFileInfo(made).fileName().startsWith(safe)) << prefix;
    }
}

TEST(OutputFileName, ATakenNameMovesOnAndNoFileIsReplaced) {
    QTemporaryDir dir;
    // The serial was worked out, then another writer took that name.
    touch(dir.filePath("IMG0004.jpg"), "old");
    const OutputFileName serial(dir.path(), "IMG", 0, ".jpg");
    // The name is worked out when the object is built. The file made in the next step therefore
    // comes too late to change it, and the clash is met only on creation.
    ASSERT_EQ(serial.path(), dir.filePath("IMG0005.jpg"));
    touch(dir.filePath("IMG0005.jpg"), "raced");  // another writer got there first
    const QString made = serial.createExclusively();
    // Creation finds 0005 taken and counts on to 0006 instead of opening the existing file.
    EXPECT_EQ(made, dir.filePath("IMG0006.jpg"));
    EXPECT_EQ(contentOf(dir.filePath("IMG0005.jpg")), "raced");

    // Past the largest four-digit serial the name takes five digits.
    touch(dir.filePath("IMG9999.jpg"));
    EXPECT_EQ(OutputFileName(dir.path(), "IMG", 0, ".jpg").createExclusively(), dir.filePath("IMG10000.jpg"));

    // Two date-time names in one second: "_2", "_3".
    const OutputFileName timed(dir.path(), "T", 1, ".png", OutputFileName::EmptyPrefix::MatchesEveryName, kWhen);
    // One object is used three times. Its base name stays the same, and each call looks for the
    // next free suffix, beginning at 2.
    EXPECT_EQ(timed.createExclusively(), dir.filePath("T20240131_154502.png"));
    EXPECT_EQ(timed.createExclusively(), dir.filePath("T20240131_154502_2.png"));
    EXPECT_EQ(timed.createExclusively(), dir.filePath("T20240131_154502_3.png"));

    // A folder of that name is taken too.
    QDir(dir.path()).mkdir("F20240131_154502.jpg");
    EXPECT_EQ(OutputFileName(dir.path(), "F", 1, ".jpg", OutputFileName::EmptyPrefix::MatchesEveryName, kWhen)
                  .createExclusively(),
              dir.filePath("F20240131_154502_2.jpg"));

    QString error;
    // A missing folder is a different failure from a taken name: trying further numbers would not
    // help, so the call returns an empty path and fills in the error.
    EXPECT_TRUE(OutputFileName("/no/such/folder", "IMG", 0, ".jpg").createExclusively(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(OutputFileName, AFinishedFileMovesInWithoutReplacingAcrossFileSystems) {
    QTemporaryDir out;
    // /dev/shm is another file system than the temporary folder here: the
    // move then copies first and removes the source only after.
    QTemporaryDir sameFs, otherFs(QFileInfo::exists("/dev/shm") ? "/dev/shm/ovh-move-XXXXXX" : QString());
    // Both rounds expect the same results, so a caller need not know whether the move was a rename
    // or a copy.
    for (QTemporaryDir* temp : {&sameFs, &otherFs}) {
        const QString source = temp->filePath("20240131_154502.mov");
        touch(source, "new movie");
        touch(out.filePath("Rec0000.mov"), "old movie");
        const OutputFileName name(out.path(), "Rec", 0, ".mov");
        ASSERT_EQ(name.path(), out.filePath("Rec0001.mov"));
        // Put there after the name was fixed at Rec0001, so the move has to go on to Rec0002.
        touch(out.filePath("Rec0001.mov"), "taken meanwhile");
        const QString placed = name.moveInto(source);
        EXPECT_EQ(placed, out.filePath("Rec0002.mov"));
        EXPECT_EQ(contentOf(placed), "new movie");
        EXPECT_EQ(contentOf(out.filePath("Rec0000.mov")), "old movie");
        EXPECT_EQ(contentOf(out.filePath("Rec0001.mov")), "taken meanwhile");
        EXPECT_FALSE(QFile::exists(source));
        // Nothing half-copied stays behind.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        // Empties the folder so that the second round starts again from Rec0000.
        for (const QString& f : QDir(out.path()).entryList(QDir::Files)) QFile::remove(out.filePath(f));
    }
    // A move that cannot happen keeps the source.
    const QString source = sameFs.filePath("keep.mov");
    touch(source, "keep");
    QString error;
    EXPECT_TRUE(OutputFileName("/no/such/folder", "Rec", 0, ".mov").moveInto(source, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contentOf(source), "keep");
}

// A picture gets its name only once it is completely in the folder: one that
// cannot be encoded, or a folder that is gone, leaves no file at all (none to
// list, no serial used), and a name taken meanwhile moves on.
TEST(OutputFileName, APictureIsNamedOnlyOnceItIsCompletelyWritten) {
    TempHome home;
    const QString out = home.documents();
    cv::Mat picture(30, 40, CV_8UC4, cv::Scalar(10, 200, 30, 255));
    PictureEncoding png;
    png.format = PictureFormat::Png;
    png.keepAlpha = true;
    struct Case {
        const char* what;
        cv::Mat bgra;
        PictureEncoding encoding;
        const char* taken;     // a file there before the write
        const char* expected;  // the file written, none when empty
    } cases[] = {
        {"a PNG", picture, png, nullptr, "IMG0000.png"},
        {"the name taken meanwhile", picture, png, "IMG0000.png", "IMG0001.png"},
        // JPEG holds at most 65500 rows.
        {"a JPEG too tall to encode", cv::Mat(70000, 1, CV_8UC4, cv::Scalar::all(128)), PictureEncoding::jpeg(90),
         nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Hidden files are cleared too, since the listing below counts them and would otherwise
        // blame a leftover on the next case.
        for (const QString& f : QDir(out).entryList(QDir::Files | QDir::Hidden)) QFile::remove(out + "/" + f);
        // The name is settled as IMG0000 while the folder is still empty. Placing the taken file
        // before this line would make the scan start at 0001, and no clash would be tested.
        const OutputFileName name(out, "IMG", 0, ".png");
        if (c.taken) touch(out + "/" + c.taken, "mine");
        QString error;
        const QString written = name.writeNewPicture(c.bgra, c.encoding, &error);
        // Builds the whole listing expected, in name order: the taken IMG0000 comes before the
        // written IMG0001. For the failing case the empty entry has to be removed, because the
        // folder must then list no file.
        QStringList expected = {QString(c.expected)};
        if (c.taken) expected.prepend(c.taken);
        expected.removeAll(QString());
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected)
            << "nothing else, hidden or not";
        if (QString(c.expected).isEmpty()) {
            EXPECT_TRUE(written.isEmpty());
            EXPECT_FALSE(error.isEmpty());
            // A new object scans the folder again, so it would give IMG0001 if the failed write
            // had left a file behind.
            EXPECT_EQ(OutputFileName(out, "IMG", 0, ".png").path(), out + "/IMG0000.png") << "no serial used";
            continue;
        }
        EXPECT_EQ(written, out + "/" + c.expected);
        const cv::Mat back = readPictureFile(written, true);
        ASSERT_EQ(back.size(), c.bgra.size());
        EXPECT_EQ(back.at<cv::Vec4b>(5, 5), c.bgra.at<cv::Vec4b>(5, 5));
        if (c.taken) {
            EXPECT_EQ(contentOf(out + "/" + c.taken), "mine");
        }
    }
    QString error;
    EXPECT_TRUE(OutputFileName(out + "/gone", "IMG", 0, ".png")
                    .writeNewPicture(picture, png, &error)
                    .isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // A path of its own is written only where nothing is.
    touch(out + "/page.jpg", "mine");
    // The 3 is the number of bytes in "new". This call has one exact path and no serial to move on
    // to, so a taken path is refused.
    EXPECT_FALSE(OutputFileName::writeWithoutReplacing(out + "/page.jpg", "new", 3, &error));
    EXPECT_EQ(contentOf(out + "/page.jpg"), "mine");
    EXPECT_TRUE(OutputFileName::writeWithoutReplacing(out + "/page2.jpg", "new", 3, &error));
    EXPECT_EQ(contentOf(out + "/page2.jpg"), "new");
}
