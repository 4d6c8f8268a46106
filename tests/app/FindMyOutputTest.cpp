// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "app/FindMyOutput.h"
#include "support/TestUtil.h"

namespace {
// Checks which files of a folder FindMyOutput lists and in what order. Files are given
// modification times in the past, because files written within moments of each other have no
// dependable order. Each search replaces the list of the one before, so a single object is taken
// through a folder that changes, the same folder with a trailing slash, and a folder that does not
// exist.
void touch(const QString& path, int secondsAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Writes the buffered byte out first; written later, at closing, it would set the modification
    // time to now again.
    f.flush();
    f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}
QStringList titles(const FindMyOutput& o) {
    QStringList t;
    for (auto& f : o.arrayOutputPathFile()) t << f->title;
    return t;
}
}  // namespace

TEST(FindMyOutput, ListsPicturesAndMoviesOldestFirst) {
    TempHome home;
    const QString dir = home.path() + "/out";
    QDir().mkpath(dir + "/x.jpg");  // a folder named like a picture
    touch(dir + "/a.MOV", 300);
    touch(dir + "/b.png", 200);
    touch(dir + "/c.tiff", 100);
    touch(dir + "/.hidden.jpeg", 50);
    touch(dir + "/notes.txt", 10);
    touch(dir + "/clip.avi", 10);
    touch(dir + "/photo.jpg.desktop", 10);  // would be run by the desktop's default handler
    touch(dir + "/jpg", 10);

    FindMyOutput out;
    out.findFilesIn(dir);
    EXPECT_EQ(titles(out), (QStringList{"a.MOV", "b.png", "c.tiff", ".hidden.jpeg"}));
    EXPECT_EQ(out.arrayOutputPathFile().front()->fileWithPath, dir + "/a.MOV");

    QFile::remove(dir + "/b.png");
    // Written last but dated 400 seconds back, so it sorts before a.MOV at 300.
    touch(dir + "/d.bmp", 400);
    out.findFilesIn(dir);
    EXPECT_EQ(titles(out), (QStringList{"d.bmp", "a.MOV", "c.tiff", ".hidden.jpeg"}));

    out.findFilesIn(dir + "/");
    // The path is the folder as given, a slash and the name, so a trailing slash shows up doubled.
    EXPECT_EQ(out.arrayOutputPathFile().front()->fileWithPath, dir + "//d.bmp");

    out.findFilesIn(home.path() + "/does-not-exist");
    EXPECT_TRUE(out.arrayOutputPathFile().empty());
}

TEST(FindMyOutput, MatchesTheEndingOnly) {
    struct Case {
        const char* name;
        bool listed;
    } cases[] = {{"a.jpg", true},  {"A.JPEG", true},      {"b.Tif", true},     {"c.mp4", true},
                 {"d.mov", true},  {"e.bmp", true},       {"f.jpg.txt", false}, {"g.png.desktop", false},
                 {"h.mp", false}, {"i.tiff.bak", false}, {"movie", false}};
    // Only the name is examined, so no files are needed. The last ending decides, in either case
    // of letters.
    for (auto& c : cases) EXPECT_EQ(FindMyOutput::isOutputFileName(c.name), c.listed) << c.name;
}
