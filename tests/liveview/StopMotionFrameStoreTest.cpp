// SPDX-License-Identifier: GPL-3.0-or-later
// The stop-motion frame store: names follow the film order after every edit,
// and no move ever lands on a file. Frames are told apart by their colour.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "liveview/StopMotionFrameStore.h"
#include "liveview/StopMotionTestUtil.h"
#include "support/TestUtil.h"

namespace SM = StopMotionFrameStore;

namespace {

// The film as the list holds it, with the selection marked by '*'.
std::string filmInList(const SM::FrameList& frames) {
    // The colour comes from the file that the entry's path names, so an entry pointing at the
    // wrong picture shows up as a wrong letter.
    std::string film;
    for (const auto& f : frames) {
        film += colourOf(f->stringOfFile);
        if (f->isSelected) film += '*';
    }
    return film;
}

struct Folder {
    TempHome home;
    QString path;
    Folder() {
        path = home.path() + "/StopMotion";
        QDir().mkpath(path);
    }
    // Frames 00000000.jpg ... in the given colours, loaded.
    SM::FrameList make(const std::string& colours) {
        for (size_t i = 0; i < colours.size(); ++i)
            writeColour(path + "/" + SM::frameFileName(long(i)), colours[i]);
        return SM::load(path);
    }
    // Leaves a picture under the store's own waiting name, as a capture would before it is given
    // its number. The caller hands the path on to insertFrame or replaceFrame.
    QString pending(char colour) {
        const QString p = SM::pendingFramePath(path);
        writeColour(p, colour);
        return p;
    }
};

}  // namespace

TEST(StopMotionFrameStore, CapturesInsertAndReplaceInFilmOrder) {
    struct Case {
        const char* name;
        std::string start;
        long selected;  // -1: none
        bool replace;
        std::string film;  // afterwards, '*' after the selected frame
    } cases[] = {
        {"empty: the first frame", "", -1, false, "H*"},
        {"last selected: appended", "ABCDE", 4, false, "ABCDEH*"},
        {"third of five: inserted fourth", "ABCDE", 2, false, "ABCH*DE"},
        {"third of five: replaced", "ABCDE", 2, true, "ABH*DE"},
        {"none selected: after the first", "ABC", -1, false, "AH*BC"},
        {"none selected: the first replaced", "ABC", -1, true, "H*BC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        SM::FrameList frames = f.make(c.start);
        // The load leaves the last frame selected, so each case sets its own selection here; -1
        // leaves none.
        SM::selectOnly(frames, c.selected);
        // The capture's reference: the selected frame, the first when none is.
        const long s = c.selected < 0 ? 0 : c.selected;
        const QString pending = f.pending('H');
        // Insert takes the index the new frame will have, replace the index of the frame that
        // goes. With C selected in ABCDE, s is 2: inserting at 3 gives ABCHDE, replacing at 2
        // gives ABHDE. An empty list has no reference frame and takes index 0.
        if (c.replace) {
            EXPECT_TRUE(SM::replaceFrame(f.path, frames, size_t(s), pending));
        }
        else
            EXPECT_TRUE(SM::insertFrame(f.path, frames, frames.empty() ? 0 : size_t(s) + 1, pending));
        EXPECT_EQ(filmInList(frames), c.film);
        std::string plain = c.film;
        std::erase(plain, '*');
        EXPECT_EQ(filmOnDisk(f.path), plain) << "no stray file, no gap";
        // The order survives a restart.
        EXPECT_EQ(filmInList(SM::load(f.path)), plain + "*");
    }
}

TEST(StopMotionFrameStore, EditsKeepTheNumbering) {
    enum class Edit { Delete, Duplicate, ClearAll };
    struct Case {
        const char* name;
        std::string start;
        long at;
        Edit edit;
        std::string film;
        // The index selected after the edit, -1 when no frame is left. Deleting index 1 of ABCDE
        // keeps index 1, which is now C; deleting the last, index 4, steps back to 3. A duplicate
        // selects the copy, one after the original.
        long selected;
    } cases[] = {
        {"delete the fifth", "ABCDE", 4, Edit::Delete, "ABCD*", 3},
        {"delete the second", "ABCDE", 1, Edit::Delete, "AC*DE", 1},
        {"delete the only frame", "A", 0, Edit::Delete, "", -1},
        {"duplicate the second of three", "ABC", 1, Edit::Duplicate, "ABB*C", 2},
        {"duplicate the last", "AB", 1, Edit::Duplicate, "ABB*", 2},
        {"clear all", "ABC", 0, Edit::ClearAll, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        SM::FrameList frames = f.make(c.start);
        SM::selectOnly(frames, c.at);
        long selected = -1;
        switch (c.edit) {
        case Edit::Delete: selected = long(SM::deleteFrame(f.path, frames, size_t(c.at))); break;
        case Edit::Duplicate:
            EXPECT_TRUE(SM::duplicateFrame(f.path, frames, size_t(c.at)));
            selected = long(SM::firstSelected(frames));
            break;
        case Edit::ClearAll: SM::clearAll(frames); break;
        }
        EXPECT_EQ(filmInList(frames), c.film);
        EXPECT_EQ(selected, c.selected);
        std::string plain = c.film;
        std::erase(plain, '*');
        EXPECT_EQ(filmOnDisk(f.path), plain);
        // Name and path must both follow the position. Duplicating B in ABC pushes C from 2 to 3,
        // and its entry has to be updated along with the file.
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i]->strFilename, SM::frameFileName(long(i)));
            EXPECT_EQ(frames[i]->stringOfFile, f.path + "/" + SM::frameFileName(long(i)));
        }
    }
}

TEST(StopMotionFrameStore, ClearAllLeavesOtherFiles) {
    Folder f;
    SM::FrameList frames = f.make("AB");
    QFile notes(f.path + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // clearAll is given the list and not the folder; notes.txt is in no entry and has to stay.
    SM::clearAll(frames);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(QDir(f.path).entryList(QDir::Files), QStringList{"notes.txt"});
}

TEST(StopMotionFrameStore, LoadRenumbersWhatACrashLeft) {
    // Files are taken in name order and renumbered from zero: 0, 2 and 5 become 0, 1 and 2. '~'
    // sorts after the digits, so a waiting capture becomes the last frame. '.' sorts before '0',
    // so 0.jpg comes first, and the numbered files must make room before it can take 00000000.jpg.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, char>> files;  // name, colour
        std::string film;
    } cases[] = {
        {"a gap", {{"00000000.jpg", 'A'}, {"00000002.jpg", 'B'}, {"00000005.jpg", 'C'}}, "ABC*"},
        {"a capture left waiting", {{"00000000.jpg", 'A'}, {"~pending_20240101_000000_00001.jpg", 'B'}}, "AB*"},
        {"a name before the digits", {{"0.jpg", 'A'}, {"00000000.jpg", 'B'}, {"00000001.jpg", 'C'}}, "ABC*"},
        {"in order already", {{"00000000.jpg", 'A'}, {"00000001.jpg", 'B'}}, "AB*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        for (const auto& [name, colour] : c.files) writeColour(f.path + "/" + name, colour);
        QDir().mkpath(f.path + "/sub");
        writeColour(f.path + "/sub/00000009.jpg", 'H');  // only the folder's own entries count
        QSize size;
        const SM::FrameList frames = SM::load(f.path, &size);
        EXPECT_EQ(filmInList(frames), c.film);
        std::string plain = c.film;
        std::erase(plain, '*');
        EXPECT_EQ(filmOnDisk(f.path), plain);
        EXPECT_EQ(size, QSize(16, 12));
        // A capture after the load takes the next number without touching a frame.
        SM::FrameList more = frames;
        EXPECT_TRUE(SM::insertFrame(f.path, more, more.size(), f.pending('H')));
        EXPECT_EQ(filmOnDisk(f.path), plain + "H");
    }
    Folder empty;
    // A size that is neither empty nor the default, so the check sees that load writes 0 x 0 even
    // when it finds no picture.
    QSize size(5, 5);
    EXPECT_TRUE(SM::load(empty.path, &size).empty());
    EXPECT_EQ(size, QSize(0, 0));
}

TEST(StopMotionFrameStore, MovesNeverReplace) {
    Folder f;
    writeColour(f.path + "/a.jpg", 'A');
    writeColour(f.path + "/b.jpg", 'B');
    EXPECT_FALSE(SM::moveWithoutReplacing(f.path + "/a.jpg", f.path + "/b.jpg"));
    EXPECT_EQ(colourOf(f.path + "/b.jpg"), 'B');
    EXPECT_TRUE(QFile::exists(f.path + "/a.jpg"));

    // A renumbering that meets a file outside the list leaves both pictures alone.
    Folder g;
    SM::FrameList frames = g.make("AB");
    // Inserting at 1 needs B to move from 1 to 2, and this file holds 2.
    writeColour(g.path + "/" + SM::frameFileName(2), 'G');  // not in the list
    // False says that the numbering could not be completed, not that the capture is lost: H still
    // enters the list, and each entry's path names a file that exists.
    EXPECT_FALSE(SM::insertFrame(g.path, frames, 1, g.pending('H')));
    EXPECT_EQ(colourOf(g.path + "/" + SM::frameFileName(2)), 'G');
    for (const auto& frame : frames) EXPECT_TRUE(QFile::exists(frame->stringOfFile)) << frame->strFilename.toStdString();
    EXPECT_EQ(filmInList(frames), "AH*B");
}

TEST(StopMotionFrameStore, FormatWalk) {
    const std::vector<QSize> walk{{640, 480}, {1920, 1080}, {2592, 1944}};
    const std::vector<QSize> ties{{1280, 720}, {1920, 1080}, {1920, 1200}};
    // Without frames, or when no format has their size, the widest format up to 1920 wins, and the
    // first of equal widths: 1920 x 1080 at 1 before 1920 x 1200 at 2. If all are wider, the
    // choice is 0.
    struct Case {
        std::vector<QSize> formats;
        QSize frames;
        bool exist;
        // Also 0 for an empty format list, so a caller has to check the list before using the
        // index.
        long long index;
        bool matched;
    } cases[] = {
        {walk, {}, false, 1, false},
        {ties, {}, false, 1, false},
        {ties, {1280, 720}, true, 0, true},
        {ties, {1600, 1200}, true, 1, false},
        {ties, {1280, 720}, false, 1, false},  // no frames: a size alone matches nothing
        {{{2592, 1944}, {3840, 2160}}, {}, false, 0, false},
        {{}, {}, false, 0, false},
    };
    for (const Case& c : cases) {
        const auto choice = SM::chooseFormat(c.formats, c.frames, c.exist);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.matched, c.matched);
    }
}

TEST(StopMotionFrameStore, CapturedPicturesTakeTheZoomAndTurn) {
    // Columns in quarters: A B C D; zoom 2 keeps the middle two.
    cv::Mat picture(1080, 1920, CV_8UC3);
    for (int q = 0; q < 4; ++q) picture.colRange(q * 480, (q + 1) * 480).setTo(kFrameColours[q]);
    const cv::Mat zoomed = SM::prepareCapturedFrame(picture, 2.0f, 0);
    ASSERT_EQ(zoomed.size(), cv::Size(1920, 1080));
    // at() takes the row, then the column. Zoom 2 makes the picture 3840 wide and the crop starts
    // at 960, so column 100 is 1060 there and 530 in the source, inside B (480 to 959). Column
    // 1800 comes from 1380, inside C.
    EXPECT_EQ(zoomed.at<cv::Vec3b>(540, 100), cv::Vec3b(0, 255, 0)) << "B from column 960 of the doubled picture";
    EXPECT_EQ(zoomed.at<cv::Vec3b>(540, 1800), cv::Vec3b(255, 0, 0));
    // Turns 1 and 3 swap width and height; 1 brings the left edge to the top, 3 to the bottom. 2
    // and 5 bring it to the right, 0 and 4 leave it at the left. The probe is x, then y, unlike
    // the at(row, column) above.
    struct Case {
        long long rotate;
        cv::Size size;
        cv::Point probe;  // where the leftmost quarter (A) ends up
    } cases[] = {
        {0, {1920, 1080}, {10, 540}}, {1, {1080, 1920}, {540, 10}},    {2, {1920, 1080}, {1910, 540}},
        {3, {1080, 1920}, {540, 1910}}, {4, {1920, 1080}, {10, 540}}, {5, {1920, 1080}, {1910, 540}},
    };
    for (const Case& c : cases) {
        const cv::Mat turned = SM::prepareCapturedFrame(picture, 1.0f, c.rotate);
        ASSERT_EQ(turned.size(), c.size) << c.rotate;
        EXPECT_EQ(turned.at<cv::Vec3b>(c.probe), cv::Vec3b(0, 0, 255)) << c.rotate;
    }
}

TEST(StopMotionFrameStore, ArchiveMovesTheWholeFolderAside) {
    Folder f;
    f.make("AB");
    // An empty string means failure. On success the frames stand under the new name and an empty
    // folder is at the old path, so the next capture has a place to go.
    const QString archive = SM::archiveFolder(f.path, f.home.path());
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith("StopMotion_"));
    EXPECT_EQ(QDir(archive).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(QDir(f.path).exists());
    EXPECT_TRUE(QDir(f.path).entryList(QDir::Files).isEmpty());
    // A second archive in the same second does not land on the first.
    f.make("C");
    const QString second = SM::archiveFolder(f.path, f.home.path());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, archive);
    EXPECT_EQ(QDir(archive).entryList(QDir::Files).size(), 2);
}
