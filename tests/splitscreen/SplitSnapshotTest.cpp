// SPDX-License-Identifier: GPL-3.0-or-later
// The split screen's snapshot as the user finds it in the output folder:
// the background alone, a camera pane and an image pane in their cells,
// every format and quality read back with ffprobe, one snapshot at a time,
// and the day log's lines.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "PaneFeed.h"
#include "SplitScreenTestWindow.h"
#include "app/GlobalVar.h"
#include "splitscreen/DropImageView.h"
#include "support/MediaProbe.h"
#include "support/PictureFiles.h"

namespace {

// Takes snapshots of a real split window and reads the resulting files back from the output
// folder, checking name, size, pixels and codec. Window opens and sizes the split screen so that a
// canvas exists, snapshotSettings puts the choices into gv(), and snapshot() starts a run, pumps
// the event loop until it ends and finds the new file by comparing folder listings. Settings must
// be in place before a run starts. The pumping is essential, because a snapshot waits for the main
// thread, which is the one running the test.
void snapshotSettings(const QString& format, const QString& quality, const QString& annotations = "0") {
    auto& g = gv();
    g.setStrSettings_Snapshot_OutputFormat_Current(format);
    g.setStrSettings_Snapshot_Quality_Current(quality);
    g.setStrSettings_Snapshot_Annotations_Current(annotations);
    // A fixed prefix and serial naming make the file names predictable, such as Snap0000.png for
    // the first PNG in an empty folder.
    g.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Snap");
    g.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
}

// Returns bare names sorted by name, which is QDir's default, so two listings can be compared
// directly.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

// Takes a snapshot as the Snapshot button does and waits for its file.
QString snapshot(SplitWindow& w) {
    // A test may take several snapshots into the same folder, so the new file is recognised by a
    // name that was not there before.
    const QStringList before = filesIn(gv().stringOfPath_Output());
    EXPECT_TRUE(w.vc->startSnapshot());
    // Waits for the run to end rather than for a file to appear, since a file may be visible
    // before it is completely written.
    EXPECT_TRUE(pumpUntil([&] { return !w.vc->isSnapshotRunning(); }, 20000));
    // The first unknown name is the result. If the run wrote nothing, the empty string below is
    // returned and callers have to check for it.
    for (const QString& f : filesIn(gv().stringOfPath_Output()))
        if (!before.contains(f)) return gv().stringOfPath_Output() + "/" + f;
    return {};
}

struct Window {
    SplitWindow w;
    Window() {
        w.window->resize(1100, 700);
        w.window->show();
        // Run after the resize, because the handler cuts the canvas from the split area's current
        // size, and canvas() is the size that every snapshot is compared with.
        w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    }
    cv::Size canvas() const { return w.vc->ciImageSS_ResizeBlack.size(); }
};

}  // namespace

TEST(SplitSnapshot, EmptyPanesGiveTheBackgroundAloneAtTheCanvasSize) {
    Window win;
    snapshotSettings("2", "1");
    const QString file = snapshot(win.w);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.endsWith("/Snap0000.png"));
    const cv::Mat m = readPictureFile(file, true);
    ASSERT_EQ(m.type(), CV_8UC4);
    EXPECT_EQ(m.size(), win.canvas());
    cv::Mat diff;
    // The background is given in OpenCV's blue, green, red, alpha order. PNG is lossless, so the
    // difference must be exactly zero.
    cv::absdiff(m, cv::Scalar(52, 44, 51, 255), diff);
    // countNonZero accepts a single channel, so the four channels are first laid out as plain
    // bytes.
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
}

TEST(SplitSnapshot, ACameraPaneAndAnImagePaneInTheirCells) {
    Window win;
    SplitWindow& w = win.w;
    gv().setNConnectionType(0);
    FakePaneCamera cam(w.vc, 1, {640, 480});
    // A frame must be on show before the snapshot starts, so that pane 1 really has a camera
    // picture to contribute.
    ASSERT_TRUE(cam.feedUntilShown(makeTestPatternFrame(640, 480, 0)));
    // Pane 2 shows an image file.
    const QString image = w.home.path() + "/board.png";
    QImage red(300, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(image));
    w.vc->pane(2).ImageView_Preview->setStringOfImageFilePath_fromOpenImage(image);
    w.vc->pane(2).setStatus(PreviewStatus_Image);
    snapshotSettings("0", "2");
    // The camera keeps sending while the snapshot asks for its still.
    std::atomic<bool> feeding{true};
    // The frames come from a second thread because snapshot() keeps this one busy. The feeding
    // flag is atomic since both threads use it.
    std::thread feeder([&] {
        for (int i = 1; feeding; ++i) {
            FakeVideoFeed::streamOf(cam.id)->deliverFrame(makeTestPatternFrame(640, 480, i));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    const QString file = snapshot(w);
    // The thread is stopped and joined before the next ASSERT: an early return with a joinable
    // std::thread would end the whole test program.
    feeding = false;
    feeder.join();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.endsWith(".jpg"));
    const cv::Mat m = readPictureFile(file);
    ASSERT_EQ(m.size(), win.canvas());
    auto at = [&](int n, double fx) {
        // The pane's rectangle is converted to top-left coordinates using the picture's height,
        // because image rows count downwards from the top.
        const QRectF cell = toTopLeft(w.vc->pane(n).rect_FuncView_Preview, m.rows);
        return m.at<cv::Vec3b>(int(cell.center().y()), int(cell.left() + cell.width() * fx));
    };
    // Pane 1 fills its cell's width: the fourth bar of the camera's pattern lies at 7/16 of it.
    const cv::Vec4b bar = testPatternBarColours()[3];
    // With bars an eighth of the width each, the middle of the fourth is (3 + 0.5) / 8 = 7/16, as
    // far as possible from its neighbours. Index 3 above is that same bar.
    const cv::Vec3b one = at(1, 7.0 / 16);
    // JPEG is lossy and the frame is scaled, so each channel may be off by less than 40.
    EXPECT_TRUE(std::abs(one[0] - bar[0]) < 40 && std::abs(one[1] - bar[1]) < 40 && std::abs(one[2] - bar[2]) < 40)
        << int(one[0]) << "," << int(one[1]) << "," << int(one[2]);
    const cv::Vec3b two = at(2, 0.5);
    // Index 2 is red and index 0 is blue in OpenCV's channel order.
    EXPECT_GT(two[2], 200);
    EXPECT_LT(two[0], 40);
    // The corner of pane 1's cell keeps the background.
    const QRectF cell1 = toTopLeft(w.vc->pane(1).rect_FuncView_Preview, m.rows);
    // A 4:3 frame fitted to the width of a taller cell leaves bands above and below: in a cell 500
    // wide it is 375 high.
    const cv::Vec3b corner = m.at<cv::Vec3b>(int(cell1.top()), int(cell1.left()));
    EXPECT_NEAR(corner[0], 52, 6);
    EXPECT_NEAR(corner[2], 51, 6);
    // The snapshot must leave the user's own image in place while leaving nothing in its temporary
    // folder.
    EXPECT_TRUE(QFile::exists(image));
    EXPECT_TRUE(filesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());
}

TEST(SplitSnapshot, EveryFormatAndQualityReadBack) {
    Window win;
    struct Row {
        const char* format;
        const char* quality;
        const char* ext;
        const char* codec;
        long tiffCompression;  // -1: not a TIFF
    } rows[] = {
        {"0", "0", ".jpg", "mjpeg", -1}, {"0", "1", ".jpg", "mjpeg", -1}, {"0", "2", ".jpg", "mjpeg", -1},
        {"1", "0", ".bmp", "bmp", -1},   {"1", "2", ".bmp", "bmp", -1},   {"2", "0", ".png", "png", -1},
        {"2", "1", ".png", "png", -1},   {"2", "2", ".png", "png", -1},   {"3", "0", ".tiff", "tiff", 5},
        {"3", "1", ".tiff", "tiff", 5},  {"3", "2", ".tiff", "tiff", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.format) + "/" + r.quality);
        snapshotSettings(r.format, r.quality);
        const QString file = snapshot(win.w);
        // An empty result also fails here, and ASSERT stops before the probe is given a missing
        // file.
        ASSERT_TRUE(file.endsWith(r.ext)) << file.toStdString();
        const ProbedFile f = probeMedia(file);
        ASSERT_TRUE(f.ok);
        ASSERT_TRUE(f.stream("video"));
        EXPECT_EQ(f.stream("video")->codecName, r.codec);
        EXPECT_EQ(f.stream("video")->width, win.canvas().width);
        EXPECT_EQ(f.stream("video")->height, win.canvas().height);
        // Tag 259 is TIFF's Compression field, where 5 is LZW and 1 is uncompressed: qualities 0
        // and 1 compress, quality 2 does not.
        if (r.tiffCompression >= 0) { EXPECT_EQ(tiffTag(file, 259), r.tiffCompression); }
    }
    // A format that is none of the four writes nothing.
    snapshotSettings("7", "1");
    const QStringList before = filesIn(gv().stringOfPath_Output());
    // An unknown format does not refuse the start; the run must still end and clear its running
    // state, or later snapshots would be blocked.
    ASSERT_TRUE(win.w.vc->startSnapshot());
    ASSERT_TRUE(pumpUntil([&] { return !win.w.vc->isSnapshotRunning(); }, 20000));
    EXPECT_EQ(filesIn(gv().stringOfPath_Output()), before);
}

TEST(SplitSnapshot, ASecondClickWhileOneRunsIsRefusedAndTheDayLogTellsTheSteps) {
    Window win;
    auto& g = gv();
    const QString logPath = win.w.home.path() + "/day.log";
    g.setStringOfPath_LogFile(logPath);
    QFile(logPath).open(QIODevice::WriteOnly);  // the day's log exists once the application runs
    g.setStrSettings_ExportLog_Current("1");
    snapshotSettings("2", "0");
    // Called directly because snapshot() would pump until the run had ended, leaving no moment for
    // a second click.
    ASSERT_TRUE(win.w.vc->startSnapshot());
    // The snapshot waits for the main thread, which has not run yet.
    EXPECT_FALSE(win.w.vc->startSnapshot());
    ASSERT_TRUE(pumpUntil([&] { return !win.w.vc->isSnapshotRunning(); }, 20000));
    g.setStrSettings_ExportLog_Current("0");
    // One file shows that the refused click did not queue another snapshot for later.
    EXPECT_EQ(filesIn(g.stringOfPath_Output()).size(), 1);
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Each piece begins with its own line break, since the log adds none. The search proves that a
    // line is present, not its order. The values follow from the setup: two empty panes, format
    // "2" for .png and quality "0".
    for (const char* line : {"\n< Snapshot...", "\n    prepare empty background", "\n    P1:SplitMode=2, Preview1=Empty",
                             "\n    P2:SplitMode=2, Preview2=Empty", "\n    Output format:.png",
                             "\n    NamedBy Serial#, output:", "\n    PNG Quality=0, and write to file.",
                             "\n    Release Snapshot resource done.", "\n  End Snapshot >"})
        EXPECT_TRUE(text.contains(line)) << line;
}
