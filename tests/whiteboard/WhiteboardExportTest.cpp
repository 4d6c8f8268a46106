// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's page exports: Save All Pages As to JPG files and one PDF,
// leaving for the live view with and without the offer, an export that
// cannot be written, the snapshot of the shown page and File Open.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "app/BarButton.h"
#include "app/OutputFilePanel.h"
#include "app/UiRegistry.h"
#include "app/WBPageExport.h"
#include "platform/NotificationCenter.h"
#include "support/BarButtonClick.h"
#include "support/PictureFiles.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

namespace {

// Month, day, minute and second have one digit each, so the stamp in the names, 20240303_140509,
// also shows that each is padded with a zero.
const QDateTime kClock(QDate(2024, 3, 3), QTime(14, 5, 9));

// Holds the export's clock still for its own lifetime. A test that spells out whole file names
// needs one, and the destructor hands back an empty function so that the fixed time does not reach
// later tests.
struct FixedClock {
    FixedClock() { setWBPageExportClock([] { return kClock; }); }
    ~FixedClock() { setWBPageExportClock({}); }
};

// A picture with detail, so that the JPEG quality shows in the file size.
QImage pagePicture(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed * 31) % 256, (y * 5 + x * x) % 256, (x ^ y ^ seed) & 255));
    return img;
}

// Replaces the page list with `count` unsaved pages of the given picture sizes.
void makePages(int count, QSize size = QSize(40, 30)) {
    std::vector<std::shared_ptr<MyWBPageObjs>> pages;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<MyWBPageObjs>();
        p->nWhiteboardBGColorIndex = 5;
        p->color_WhiteboardBGColor = whiteboardBGColor(5);
        p->nsImage_Thumb = pagePicture(size.width(), size.height(), i);
        pages.push_back(p);
    }
    gv().setArrayWBPageObjs(makeList(std::move(pages)));
    // The list was replaced, so an index from before could lie past its end; the first page is
    // selected instead.
    gv().setIndexOfSelectedWBPage(0);
}

// Subfolders are left out and a folder that does not exist gives an empty list. The order by name
// lets the tests take first() and last() as the first and last page, which holds while the page
// numbers of a set are padded to one width.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// An empty list counts as saved too, so this says something only while the test still has its
// pages.
bool allSaved() {
    for (const auto& p : listItems(gv().arrayWBPageObjs()))
        if (!p->isSaved) return false;
    return true;
}

// Stands in for the live view: records the segue instead of opening a window.
struct SegueRecorder {
    int toLiveView = 0, toSplitScreen = 0;
    // Whether the sender's window was in full screen when the segue ran.
    bool fromFullScreen = false;
    // The handlers write to this object, so the destructor has to replace both before the counters
    // are gone. They return nullptr because no window is opened, which lets a test count the
    // segues and look at its pages afterwards.
    SegueRecorder() {
        Storyboard::registerSegue("WM_To_VM_Segue", [this](QWidget* sender) -> QWidget* {
            ++toLiveView;
            fromFullScreen = sender && sender->window()->isFullScreen();
            return nullptr;
        });
        Storyboard::registerSegue("WM_To_SM_Segue", [this](QWidget* sender) -> QWidget* {
            ++toSplitScreen;
            fromFullScreen = sender && sender->window()->isFullScreen();
            return nullptr;
        });
    }
    // The application's segues again (they open what the mode buttons open).
    ~SegueRecorder() {
        Storyboard::registerSegue("WM_To_VM_Segue",
                                  [](QWidget* s) { return Storyboard::performSegue("Main_Segue", s); });
        Storyboard::registerSegue("WM_To_SM_Segue",
                                  [](QWidget* s) { return Storyboard::performSegue("SplitScreen_Segue", s); });
    }
};

// A page of a PDF as a reader draws it, one pixel per point.
QImage pdfPageAsShown(const QString& pdf, int page = 1) {
    const QString out = pdf + ".shown", n = QString::number(page);
    QByteArray ignored;
    // With -singlefile the program adds only .png to the given name and no page number. 72 dots
    // per inch make one pixel of one point. If the program fails the picture is null, and its size
    // then matches no screen, so pixelsNotOnScreen answers -1.
    if (!runProgram({"pdftocairo", "-png", "-r", "72", "-f", n, "-l", n, "-singlefile", pdf, out}, ignored)) return {};
    return QImage(out + ".png").convertToFormat(QImage::Format_RGB32);
}

// What the four page layers show on the screen now, composed bottom to top.
QImage pageOnScreen(WhiteboardTestWindow& wb) {
    auto* ui = wb.ui();
    QImage composed(ui->View_PaintBGColor->size(), QImage::Format_ARGB32);
    composed.fill(Qt::transparent);
    QPainter p(&composed);
    // The order of this list is the stacking order. Each layer is grabbed on its own and drawn at
    // 0, 0, so the layers are taken to share the origin of the background, whose size the picture
    // has.
    for (QWidget* l : {static_cast<QWidget*>(ui->View_PaintBGColor), static_cast<QWidget*>(ui->View_DispDragImage),
                       static_cast<QWidget*>(ui->View_PaintPageObjs), static_cast<QWidget*>(ui->View_DisappearInk)})
        p.drawImage(0, 0, l->grab().toImage());
    // The painter has to let go of the picture before it is converted and returned.
    p.end();
    return composed.convertToFormat(QImage::Format_RGB32);
}

// Pixels of `file` farther than `tolerance` in some channel from the screen's.
int pixelsNotOnScreen(const QImage& file, const QImage& screen, int tolerance) {
    // Pictures of different size cannot be compared pixel by pixel; -1 makes the callers'
    // comparison with 0 fail rather than pass. Otherwise a difference equal to the tolerance still
    // passes: with 8, a red of 208 against 200 is fine and 209 is counted.
    if (file.size() != screen.size()) return -1;
    int n = 0;
    for (int y = 0; y < file.height(); ++y)
        for (int x = 0; x < file.width(); ++x) {
            const QRgb a = file.pixel(x, y), b = screen.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance)
                ++n;
        }
    return n;
}

// Of a JPEG file: the sampling factors of its colour components (0x11 each
// for full colour) and the first value of its first quantisation table.
struct JpegHeader {
    std::vector<int> sampling;
    int firstQuant = -1;
};
JpegHeader jpegHeader(const QByteArray& b) {
    JpegHeader h;
    // Starts behind the two bytes that open a JPEG. Each segment is 0xFF, a marker byte and a
    // two-byte length, high byte first, which counts itself but not the marker. The next segment
    // is therefore 2 + len further on: a length of 67 moves i by 69. Anything but 0xFF where a
    // segment should begin ends the walk.
    for (int i = 2; i + 4 <= b.size();) {
        if (uchar(b[i]) != 0xFF) break;
        const int marker = uchar(b[i + 1]), len = (uchar(b[i + 2]) << 8) | uchar(b[i + 3]);
        // The byte at i + 4 holds the table's precision and number, so the first value is at i +
        // 5. Only the first table is kept, which the test below reads as the luminance table.
        if (marker == 0xDB && h.firstQuant < 0 && i + 5 < b.size()) h.firstQuant = uchar(b[i + 5]);
        // These markers open a baseline or a progressive frame. Precision, height and width come
        // first, the number of components is at i + 9, and each component then has three bytes:
        // its number, its sampling and its table. The sampling bytes are thus at i + 11, i + 14
        // and i + 17. A luminance of 0x22 beside colours of 0x11 would mean colour at half the
        // resolution.
        if (marker == 0xC0 || marker == 0xC2) {
            const int components = uchar(b[i + 9]);
            for (int c = 0; c < components && i + 11 + 3 * c < b.size(); ++c)
                h.sampling.push_back(uchar(b[i + 11 + 3 * c]));
        }
        // Compressed picture data follows this marker and has no segments to step through.
        if (marker == 0xDA) break;
        i += 2 + len;
    }
    return h;
}

// A file that cannot be opened gives an empty array, for which jpegHeader returns no sampling and
// -1, so the expectations on them fail.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(WhiteboardExport, SaveWithNoPageLogsTheCountAndOffersNothing) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    LogCapture log;
    clickBarButton(wb.ui()->Button_Save);
    // Gives a panel that would open late the time to do so before the test claims that none was
    // asked for.
    pumpFor(20);
    EXPECT_TRUE(log.contains("Page count:0"));
    EXPECT_TRUE(wb.seams.dialogs->requests().empty());
}

TEST(WhiteboardExport, SaveAsJpgWritesOneFilePerPageWithThreeDigitsAndKeepsThePages) {
    FixedClock clock;
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    makePages(5);
    const QString out = wb.home.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    // The answer has to be waiting before the click that asks for it. The number is the entry
    // chosen in the format list, which is PDF, JPG: 1 is JPG and 0 is PDF.
    wb.seams.dialogs->answerNext({out + "/Lesson.jpg"}, 1);
    LogCapture log;
    clickBarButton(wb.ui()->Button_Save);
    ASSERT_TRUE(pumpUntil([&] { return filesIn(out).size() == 5; })) << filesIn(out).join(",").toStdString();
    EXPECT_TRUE(log.contains("Page count:5"));
    const auto requests = wb.seams.dialogs->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::SaveFile);
    EXPECT_EQ(requests[0].title, "Save All Pages As");
    EXPECT_EQ(requests[0].formatLabel, "Output Format");
    EXPECT_EQ(requests[0].formatEntries, QStringList({"PDF", "JPG"}));
    EXPECT_EQ(requests[0].allowedTypes, QStringList({"pdf", "jpg"}));
    EXPECT_TRUE(requests[0].hint.isEmpty());
    EXPECT_EQ(requests[0].directory, wb.home.documents()) << "the panel opens in the output folder";
    QStringList expected;
    // The .jpg of the chosen name is taken off, then come the date and time, then the page number,
    // which counts from 0: five pages give p000 to p004.
    for (int i = 0; i < 5; ++i) expected << QString("Lesson_20240303_140509_p%1.jpg").arg(i, 3, 10, QChar('0'));
    EXPECT_EQ(filesIn(out), expected);
    for (const QString& f : expected) {
        QImageReader reader(out + "/" + f);
        EXPECT_EQ(reader.format(), "jpeg") << f.toStdString();
        EXPECT_EQ(reader.size(), QSize(40, 30)) << f.toStdString();
    }
    // Save leaves the pages in the list and marks them saved, whereas leaving the whiteboard,
    // tested further down, empties the list.
    EXPECT_EQ(wbPageCount(), 5u);
    EXPECT_TRUE(allSaved());
}

// The real panel as the user fills it in: it opens in the output folder; JPG
// chosen first leaves an empty name empty and gives it the keyboard, so the
// name typed next names the files, also after a click into the field or as a
// whole path; a format chosen after a name keeps that name, with the cursor
// before the extension.
TEST(WhiteboardExport, TheNameTypedInThePanelNamesTheFilesWhateverFormatWasChosenFirst) {
    FixedClock clock;
    struct Case {
        const char* before;  // typed before the format is chosen
        int format;          // chosen in the pop-up, from PDF
        bool click;          // a click at the right end of the name field before typing on
        const char* after;   // typed after; a leading "@" stands for the output folder
        const char* first;   // the first file written, in the output folder
    } cases[] = {
        {"", 1, false, "BoardJPG", "BoardJPG_20240303_140509_p000.jpg"},
        {"", 1, true, "lesson", "lesson_20240303_140509_p000.jpg"},
        {"", 1, true, "@/sub/lesson", "sub/lesson_20240303_140509_p000.jpg"},
        {"Board", 1, false, "", "Board_20240303_140509_p000.jpg"},
        {"Board", 1, false, "JPG", "BoardJPG_20240303_140509_p000.jpg"},
        {"Board.pdf", 1, false, "", "Board_20240303_140509_p000.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "|" + c.after);
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        setFileDialogPresenter(nullptr);  // the real panel
        makePages(2);
        clickBarButton(wb.ui()->Button_Save);
        QFileDialog* panel = nullptr;
        // The panel is a child of the window and appears some time after the click, so it is
        // looked for until it is there and visible.
        ASSERT_TRUE(pumpUntil([&] { return (panel = wb.window->findChild<QFileDialog*>()) && panel->isVisible(); }));
        // Elsewhere nothing is typed: the files would land outside the test's home.
        ASSERT_EQ(panel->directory().absolutePath(), wb.home.documents());
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        auto* formats = panel->findChild<QComboBox*>("FormatPopUp");
        ASSERT_TRUE(name && formats);
        name->setFocus();
        QTest::keyClicks(name, c.before);
        formats->setFocus();
        for (int i = 0; i < c.format; ++i) QTest::keyClick(formats, Qt::Key_Down);
        ASSERT_EQ(formats->currentIndex(), c.format);
        // The keyboard comes back to the name field only after the format change has been handled.
        // Without this wait the next keys could go to the pop-up.
        ASSERT_TRUE(pumpUntil([&] { return name->hasFocus(); })) << "the name has the keyboard again";
        if (c.click) QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(name->width() - 4, name->height() / 2));
        QString after = QString::fromUtf8(c.after);
        if (after.startsWith('@')) {
            // For "@/sub/lesson" the text typed is the output folder followed by /sub/lesson. The
            // subfolder is made beforehand because an export into a missing folder fails and does
            // not create it.
            after = wb.home.documents() + after.mid(1);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(after).path()));
        }
        QTest::keyClicks(name, after);
        QTest::keyClick(name, Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] { return allSaved(); })) << name->text().toStdString();
        const QString first = wb.home.documents() + "/" + c.first;
        // The folder to look in is taken from the expected path, since one case writes to a
        // subfolder. Two pages give two files, and the first by name is page 0.
        const QStringList files = filesIn(QFileInfo(first).path()).filter(".jpg");
        ASSERT_EQ(files.size(), 2) << files.join(",").toStdString();
        EXPECT_EQ(files.first(), QFileInfo(first).fileName());
    }
}

TEST(WhiteboardExport, JpgBasesAndQualities) {
    FixedClock clock;
    // The rows fix how the base name is found. The name is cut at its first ".jpg", so
    // Lesson.jpg.old.jpg gives Lesson. The match is by case, so Lesson.JPG stays whole and gets a
    // second extension. A ".jpg" in a folder's name is left alone.
    struct Case {
        const char* chosen;  // below the test folder
        const char* quality;
        const char* file;    // the first page's file, below the test folder
    } cases[] = {
        {"/a/Lesson.jpg", "2", "/a/Lesson_20240303_140509_p000.jpg"},
        {"/b/Lesson.JPG", "2", "/b/Lesson.JPG_20240303_140509_p000.jpg"},
        {"/c.jpg.d/Lesson", "2", "/c.jpg.d/Lesson_20240303_140509_p000.jpg"},
        {"/e/Lesson.jpg.old.jpg", "1", "/e/Lesson_20240303_140509_p000.jpg"},
        {"/f/Lesson.jpg", "0", "/f/Lesson_20240303_140509_p000.jpg"},
    };
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    makePages(1, QSize(160, 120));
    std::map<std::string, qint64> sizeByQuality;
    for (const Case& c : cases) {
        const QString chosen = wb.home.path() + c.chosen;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(chosen).path()));
        gv().setStrSettings_Snapshot_Quality_Current(c.quality);
        const WBPageExportResult r = exportWBPages(chosen, 1, WBPageNaming::ThreeDigits);
        EXPECT_TRUE(r.ok) << c.chosen << " " << r.reason.toStdString();
        const QFileInfo file(wb.home.path() + c.file);
        EXPECT_TRUE(file.exists()) << c.chosen;
        // Three rows have quality 2 and the last one's size stays; the page is the same in each,
        // so which one stays makes no difference. The sizes can be compared only because
        // pagePicture has enough detail for the quality to matter.
        sizeByQuality[c.quality] = file.size();
    }
    EXPECT_GT(sizeByQuality["2"], sizeByQuality["1"]);
    EXPECT_GT(sizeByQuality["1"], sizeByQuality["0"]);
    // The setting is kept in the shared variables and not in the window, so the test puts it back
    // to 2.
    gv().setStrSettings_Snapshot_Quality_Current("2");
}

// Two exports of the same pages within one second, and one whose name a file
// already has: the whole set moves on to the next free date-time ("_2", "_3"),
// as snapshots do; nothing is replaced and every page ends saved.
TEST(WhiteboardExport, JpgExportsWhoseNamesAreTakenMoveOnTogether) {
    FixedClock clock;
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    makePages(3);
    const QString out = wb.home.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    // Grows over both rounds, to 3 names and then to 6, so the second round also shows that the
    // files of the first are still there.
    QStringList expected;
    for (const char* suffix : {"", "_2"}) {
        wb.seams.dialogs->answerNext({out + "/L.jpg"}, 1);
        clickBarButton(wb.ui()->Button_Save);
        for (int i = 0; i < 3; ++i)
            expected << QString("L_20240303_140509%1_p%2.jpg").arg(suffix).arg(i, 3, 10, QChar('0'));
        ASSERT_TRUE(pumpUntil([&] { return filesIn(out).size() == expected.size(); }))
            << filesIn(out).join(",").toStdString();
        // The names are added in the order of writing, but filesIn lists them by name, where
        // 140509_2_p000 comes before 140509_p000 because a digit sorts before a letter.
        expected.sort();
        EXPECT_EQ(filesIn(out), expected);
    }
    EXPECT_TRUE(wb.seams.alerts->shown().empty()) << "no export failed";
    // A third export, whose first page's name another program took.
    {
        // Only p001 of the "_3" set is taken, while p000 and p002 are free. The export still has
        // to go to "_4" with all three pages, because a set is not split between two stamps.
        QFile taken(out + "/L_20240303_140509_3_p001.jpg");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("mine");
    }
    // The earlier rounds left the pages saved. Cleared here, the flags show at the end that the
    // third export set them itself.
    for (const auto& p : listItems(gv().arrayWBPageObjs())) p->isSaved = false;
    const WBPageExportResult r = exportWBPages(out + "/L.jpg", 1, WBPageNaming::ThreeDigits);
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(QFile::exists(out + QString("/L_20240303_140509_4_p%1.jpg").arg(i, 3, 10, QChar('0'))));
    QFile taken(out + "/L_20240303_140509_3_p001.jpg");
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "mine");
    EXPECT_TRUE(allSaved());
    const QImage first(out + "/L_20240303_140509_2_p000.jpg");
    EXPECT_EQ(first.size(), QSize(40, 30)) << "a complete picture";
}

TEST(WhiteboardExport, APdfHoldsEveryPageInOrderAtItsPictureSize) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    makePages(3);
    const QSize sizes[] = {{300, 200}, {400, 500}, {640, 480}};
    const auto pages = listItems(gv().arrayWBPageObjs());
    // Each page gets a size of its own, so the sizes pdfinfo reports also tell the order of the
    // pages. A pixel becomes a point: the 300 by 200 picture has to be listed as 300 x 200 pts.
    for (int i = 0; i < 3; ++i) pages[size_t(i)]->nsImage_Thumb = pagePicture(sizes[i].width(), sizes[i].height(), i);
    // PDF is chosen, whatever the typed name ends in.
    const QString pdf = wb.home.path() + "/Lesson.jpg";
    wb.seams.dialogs->answerNext({pdf}, 0);
    clickBarButton(wb.ui()->Button_Save);
    // Waits for the pages to be marked and not for the file to appear, since a file can exist
    // before all of it is written.
    ASSERT_TRUE(pumpUntil([&] { return allSaved(); }));
    QByteArray info;
    ASSERT_TRUE(runProgram({"pdfinfo", "-f", "1", "-l", "3", pdf}, info)) << "pdfinfo of poppler-utils";
    const QString text = QString::fromUtf8(info);
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+3\\n"))) << text.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(text.contains(QRegularExpression(QString("Page\\s+%1 size:\\s+%2 x %3 pts")
                                                         .arg(i + 1)
                                                         .arg(sizes[i].width())
                                                         .arg(sizes[i].height()))))
            << text.toStdString();
    EXPECT_EQ(filesIn(wb.home.path()).filter(".jpg"), QStringList({"Lesson.jpg"})) << "one document, no JPG pages";
}

TEST(WhiteboardExport, LeavingNamesThePagesByTheirCount) {
    FixedClock clock;
    // The number of digits follows from how many pages there are, not from the highest page
    // number: ten pages run from p00 to p09, although 9 alone would fit in one digit. The counts
    // lie on both sides of the step to two digits and at the steps to three and four.
    struct Case {
        int pages;
        const char* first;
        const char* last;
    } cases[] = {
        {9, "p0", "p8"},
        {10, "p00", "p09"},
        {100, "p000", "p099"},
        {1000, "p0000", "p0999"},
    };
    for (const Case& c : cases) {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        SegueRecorder segues;
        // Tiny pictures, as the last case writes a thousand files.
        makePages(c.pages, QSize(8, 6));
        const QString out = wb.home.path() + "/out";
        ASSERT_TRUE(QDir().mkpath(out));
        wb.seams.dialogs->answerNext({out + "/Day.jpg"}, 1);
        clickBarButton(wb.ui()->Button_LiveViewMode);
        ASSERT_TRUE(pumpUntil([&] { return segues.toLiveView == 1; })) << c.pages;
        ASSERT_EQ(wb.seams.dialogs->requests().size(), 1u);
        EXPECT_EQ(wb.seams.dialogs->requests()[0].directory, wb.home.documents()) << "in the output folder";
        const QStringList files = filesIn(out);
        ASSERT_EQ(files.size(), c.pages);
        EXPECT_EQ(files.first(), QString("Day_20240303_140509_%1.jpg").arg(c.first));
        EXPECT_EQ(files.last(), QString("Day_20240303_140509_%1.jpg").arg(c.last));
        EXPECT_EQ(wbPageCount(), 0u) << "the pages are gone with the whiteboard";
        EXPECT_EQ(segues.toSplitScreen, 0);
    }
}

TEST(WhiteboardExport, LeavingWithCancelOpensTheLiveViewAndWritesNothing) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    const QStringList before = filesIn(wb.home.documents());
    // An answer without a path stands for Cancel.
    wb.seams.dialogs->answerNext({});
    clickBarButton(wb.ui()->Button_LiveViewMode);
    // No SegueRecorder is used here, so the real live view opens, and its entry in the registry is
    // the sign that it did.
    ASSERT_TRUE(pumpUntil([&] { return uiRegistry().myViewController_Main() != nullptr; }));
    EXPECT_EQ(wb.seams.dialogs->requests().size(), 1u);
    EXPECT_EQ(wbPageCount(), 0u);
    EXPECT_TRUE(pumpUntil([&] { return wb.window.isNull(); })) << "the live view closes the whiteboard";
    EXPECT_EQ(filesIn(wb.home.documents()), before);
    // The live view is a real window that outlives the whiteboard, so the test closes it and then
    // lets the pending events run.
    if (QWidget* live = uiRegistry().myViewController_Main()) live->window()->close();
    pumpFor(50);
}

TEST(WhiteboardExport, LeavingWithEveryPageSavedAsksNothing) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    SegueRecorder segues;
    makePages(2);
    for (const auto& p : listItems(gv().arrayWBPageObjs())) p->isSaved = true;
    // From full screen: the window leaves it before the segue.
    wb.window->showFullScreen();
    // The window was put in full screen directly, so the view controller's own flag is set by hand
    // to agree with it.
    wb.vc->isFullScreenMode = true;
    pumpUntil([&] { return wb.window->isFullScreen(); }, 1000);
    ASSERT_TRUE(wb.window->isFullScreen());
    clickBarButton(wb.ui()->Button_SplitScreenMode);
    // Already true straight after the click, before any waiting: with every page saved there is no
    // panel to wait for. The segue itself comes later and has to be pumped for.
    EXPECT_TRUE(wb.vc->isSaveAsDone());
    EXPECT_EQ(wbPageCount(), 0u);
    ASSERT_TRUE(pumpUntil([&] { return segues.toSplitScreen == 1; }));
    EXPECT_TRUE(wb.seams.dialogs->requests().empty());
    EXPECT_EQ(segues.toLiveView, 0);
    EXPECT_FALSE(segues.fromFullScreen);
    EXPECT_FALSE(wb.vc->isFullScreenMode);
}

TEST(WhiteboardExport, AnExportWhoseFolderIsGoneKeepsThePagesAndTheWindow) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    SegueRecorder segues;
    makePages(2);
    // JPG first and then PDF, with the same window and the same pages, so the second round also
    // shows that a failed export can be tried again.
    for (int format : {1, 0}) {
        const QString gone = wb.home.path() + "/gone/Lesson.jpg";
        wb.seams.dialogs->answerNext({gone}, format);
        // The list of alerts keeps growing over both rounds, so each round looks for one more than
        // it began with.
        const size_t alerts = wb.seams.alerts->shown().size();
        clickBarButton(wb.ui()->Button_LiveViewMode);
        ASSERT_TRUE(pumpUntil([&] { return wb.seams.alerts->shown().size() == alerts + 1; })) << format;
        EXPECT_EQ(wb.seams.alerts->shown().back().style, Alert::Style::Critical);
        EXPECT_TRUE(wb.seams.alerts->shown().back().informativeText.contains(wb.home.path() + "/gone/"))
            << wb.seams.alerts->shown().back().informativeText.toStdString();
        pumpFor(700);  // the waiting thread has looked again
        EXPECT_EQ(segues.toLiveView, 0) << format;
        EXPECT_EQ(wbPageCount(), 2u) << format;
        EXPECT_FALSE(listItems(gv().arrayWBPageObjs())[0]->isSaved) << format;
        EXPECT_TRUE(wb.window && wb.window->isVisible()) << format;
        EXPECT_FALSE(QFileInfo::exists(wb.home.path() + "/gone"));
        // Lets the failed attempt come to its end before the next round clicks again. The result
        // is not checked: after a second the loop goes on either way.
        pumpUntil([&] { return wb.vc->isSaveAsDone(); }, 1000);
    }
}

TEST(WhiteboardSnapshot, SerialNamesTable) {
    // The new number is one above the highest found among names made of the prefix and four
    // digits, whatever their extension. WB0007.png therefore leads to 0008, while WB12.jpg has too
    // few digits to count and does not lead to 0013. A name such as Snap0003.jpg.bak counts as
    // well, and with no match the numbers begin at 0000.
    struct Case {
        const char* prefix;
        std::vector<const char*> present;
        const char* expected;
    } cases[] = {
        {"WB", {"WB0000.jpg", "WB0007.png", "WB12.jpg"}, "WB0008.jpg"},
        {"Snap", {}, "Snap0000.jpg"},
        {"Snap", {"Snap0009.png"}, "Snap0010.jpg"},
        {"Snap", {"Snap.jpg", "Snap12a4.jpg", "xSnap0005.jpg"}, "Snap0000.jpg"},
        {"Snap", {"Snap0003.jpg.bak"}, "Snap0004.jpg"},
        // An empty prefix counts no name: the next free one is taken, none replaced.
        {"", {"0000.jpg"}, "0001.jpg"},
    };
    for (const Case& c : cases) {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        auto& g = gv();
        const QString out = wb.home.path() + "/snaps";
        ASSERT_TRUE(QDir().mkpath(out));
        g.setStringOfPath_Output(out);
        for (const char* name : c.present) {
            QFile f(out + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        g.setStrSettings_Snapshot_OutputFormat_Current("0");
        g.setStrSettings_Snapshot_FileNameSettings_Prefix_Current(c.prefix);
        g.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
        EXPECT_EQ(wb.vc->Button_Snapshot_click(), out + "/" + c.expected) << c.expected;
        // One file more than before means that a new one was written and none replaced.
        EXPECT_EQ(filesIn(out).size(), c.present.size() + 1) << c.expected;
    }
}

TEST(WhiteboardSnapshot, FormatsAndDateTimeNamesWriteRealFiles) {
    struct Case {
        const char* format;
        const char* namedBy;
        const char* extension;
        // The first bytes that identify the format. The TIFF entry needs its length given, because
        // its fourth byte is zero and would otherwise end the text.
        QByteArray header;
    } cases[] = {
        {"0", "0", ".jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"1", "0", ".bmp", "BM"},
        {"2", "0", ".png", "\x89PNG"},
        {"3", "0", ".tiff", QByteArray("II*\0", 4)},
        {"2", "1", ".png", "\x89PNG"},
    };
    for (const Case& c : cases) {
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        auto& g = gv();
        g.setStrSettings_Snapshot_OutputFormat_Current(c.format);
        g.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("WB");
        g.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current(c.namedBy);
        const QString path = wb.vc->Button_Snapshot_click();
        const QString name = QFileInfo(path).fileName();
        if (QString(c.namedBy) == "0") {
            EXPECT_EQ(name, QString("WB0000") + c.extension);
        } else {
            // The pattern ends in a backslash that meets the extension's own dot, so for PNG it
            // closes with \.png and the dot stands for itself. The clock is not fixed in this
            // test, so only the shape of the date and time is checked.
            EXPECT_TRUE(QRegularExpression(QString("^WB\\d{8}_\\d{6}\\") + c.extension + "$").match(name).hasMatch())
                << name.toStdString();
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.extension;
        EXPECT_EQ(f.read(c.header.size()), c.header) << c.extension;
        f.close();
        if (QString(c.extension) == ".jpg") {
            EXPECT_EQ(jpegHeader(fileBytes(path)).sampling, (std::vector<int>{0x11, 0x11, 0x11})) << "full colour";
        }
        // Read back by Qt's own reader, which also reads TIFF.
        const cv::Mat written = readPictureFile(path);
        const QImage& page = wb.page()->nsImage_Thumb;
        ASSERT_FALSE(written.empty()) << c.extension;
        EXPECT_EQ(QSize(written.cols, written.rows), page.size()) << c.extension;
        // JPEG loses a little of each colour, so 8 levels are allowed; the other formats have to
        // give back the exact value.
        const int tolerance = QString(c.extension) == ".jpg" ? 8 : 0;
        for (const QPoint at : {QPoint(5, 5), QPoint(page.width() / 2, page.height() / 2)}) {
            // OpenCV keeps the channels as blue, green, red, which is why index 2 is compared with
            // red.
            const cv::Vec3b bgr = written.at<cv::Vec3b>(at.y(), at.x());
            const QColor want = page.pixelColor(at);
            EXPECT_NEAR(bgr[2], want.red(), tolerance) << c.extension;
            EXPECT_NEAR(bgr[1], want.green(), tolerance) << c.extension;
            EXPECT_NEAR(bgr[0], want.blue(), tolerance) << c.extension;
        }
        // The new file is the output list's last, selected row.
        OutputFilePanel* panel = wb.ui()->OutputPanel_RSide;
        ASSERT_GT(panel->numberOfRows(), 0);
        EXPECT_EQ(panel->selectedRows(), std::vector<int>{panel->numberOfRows() - 1}) << c.extension;
    }
}

TEST(WhiteboardSnapshot, WithNoPageNothingIsWrittenOrRelisted) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    OutputFilePanel* panel = wb.ui()->OutputPanel_RSide;
    // Counted before the extra file is made, so a fresh listing would show one row more than this.
    const int rows = panel->numberOfRows();
    // A file that only a fresh listing would show.
    QFile f(gv().stringOfPath_Output() + "/later.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Taken after the extra file exists, so that file is part of what has to stay unchanged.
    const QStringList before = filesIn(gv().stringOfPath_Output());
    clickBarButton(wb.ui()->Button_Screenshot);
    EXPECT_EQ(filesIn(gv().stringOfPath_Output()), before);
    EXPECT_EQ(panel->numberOfRows(), rows);
}

TEST(WhiteboardFileOpen, AChosenPicturePostsItsPathOnceAndLandsOnThePage) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    const QString file = wb.home.path() + "/open.png";
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    ASSERT_TRUE(img.save(file));
    std::vector<std::string> posted;
    int owner = 0;
    // The address of owner serves as the observer's identity, for adding and for removing. The
    // handler writes to a local vector, so it is removed before the first check that could leave
    // the test early.
    NotificationCenter::defaultCenter().addObserver(&owner, "eventMyWBDragImage",
                                                    [&](const Notification& n) { posted.push_back(n.object); });
    wb.seams.dialogs->answerNext({});
    clickBarButton(wb.ui()->Button_FileOpen);
    pumpFor(20);
    EXPECT_TRUE(posted.empty()) << "Cancel posts nothing";
    LogCapture log;
    wb.seams.dialogs->answerNext({file});
    clickBarButton(wb.ui()->Button_FileOpen);
    pumpFor(20);
    NotificationCenter::defaultCenter().removeObserver(&owner);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], file.toStdString());
    EXPECT_TRUE(log.contains(QString("< %1 >").arg(file).toStdString()));
    const auto requests = wb.seams.dialogs->requests();
    // Both clicks asked for a file, the cancelled one too, yet only the second posted a path. The
    // checks below look at that second request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, FileDialogRequest::Kind::OpenFiles);
    EXPECT_FALSE(requests[1].allowsMultipleSelection);
    EXPECT_TRUE(requests[1].allowedTypes.contains("png"));
    ASSERT_EQ(wb.page()->arrayWBObjs.size(), 1u);
    EXPECT_EQ(wb.page()->arrayWBObjs[0]->nObjType, WBObjTypeCode::Image);
}

// A page exported once its text was written, or once its picture was
// deselected, holds what the screen shows: no editing frame, no cursor, no
// selection frame or rotate handle.
TEST(WhiteboardExport, AnExportedPageShowsWhatTheScreenShows) {
    struct Case {
        const char* what;
        std::function<void(WhiteboardTestWindow&)> draw;
    };
    const Case cases[] = {
        {"a text written, the Save button pressed",
         [](WhiteboardTestWindow& wb) {
             auto& g = gv();
             g.setIsWB_BSideSelected_Pen(false);
             g.setIsWB_BSideSelected_Text(true);
             // A press on the page, as the window delivers it.
             const QPoint at(400, 300);
             using Step = std::pair<QEvent::Type, Qt::MouseButtons>;
             // The view gets a move, a press and a release at one point. A move names no button of
             // its own, while press and release name the left one. The set of held buttons is the
             // state after the event, so it is empty again for the release.
             for (const auto& [type, buttons] : {Step{QEvent::MouseMove, Qt::NoButton},
                                                 Step{QEvent::MouseButtonPress, Qt::LeftButton},
                                                 Step{QEvent::MouseButtonRelease, Qt::NoButton}}) {
                 QMouseEvent e(type, QPointF(at), QPointF(at), wb.vc->mapToGlobal(QPointF(at)),
                               type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
                 QApplication::sendEvent(wb.vc, &e);
             }
             ASSERT_EQ(wb.page()->arrayWBObjs.size(), 1u);
             auto* field = qobject_cast<QLineEdit*>(wb.page()->arrayWBObjs.back()->textFieldObj.data());
             ASSERT_TRUE(field);
             // The text is typed but not finished here; the press on Save further down has to do
             // that before the page is written.
             QTest::keyClicks(field, "Hello world");
             ASSERT_EQ(field->text(), "Hello world");
         }},
        {"a picture selected, then deselected by a tool",
         [](WhiteboardTestWindow& wb) {
             QImage green(160, 120, QImage::Format_RGB32);
             green.fill(QColor(0, 160, 0));
             const QString file = wb.home.path() + "/green.png";
             ASSERT_TRUE(green.save(file));
             ASSERT_TRUE(wb.vc->insertPicture(file));
             clickBarButton(wb.ui()->Button_Select);
             // Selects the page's one object as the keyboard would, and the page is then drawn
             // again with its selection frame. The check for index 0 makes sure there is a frame
             // to lose when the pen is chosen.
             wb.vc->searchObj_withKeyTab();
             wb.vc->generate_CurrentWBTempPage();
             ASSERT_EQ(wb.selectedIndexes(), std::vector<size_t>{0});
             clickBarButton(wb.ui()->Button_Pen);
             ASSERT_TRUE(wb.selectedIndexes().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WhiteboardTestWindow wb;
        ASSERT_TRUE(wb.vc);
        gv().setStrSettings_Snapshot_Quality_Current("2");
        c.draw(wb);
        // A failed ASSERT inside draw leaves only that function, so the test has to stop here
        // itself.
        ASSERT_FALSE(HasFatalFailure());
        const QString pdf = wb.home.path() + "/Lesson.pdf", jpg = wb.home.path() + "/Lesson.jpg";
        wb.seams.dialogs->answerNext({pdf}, 0);
        clickBarButton(wb.ui()->Button_Save);
        ASSERT_TRUE(pumpUntil([&] { return QFileInfo::exists(pdf); }));
        pumpFor(20);
        // Grabbed after the export, because the press on Save is what ends the editing. A picture
        // from before it would still show the editing frame and cursor.
        const QImage screen = pageOnScreen(wb);
        EXPECT_EQ(pixelsNotOnScreen(pdfPageAsShown(pdf), screen, 8), 0) << "the PDF";
        wb.seams.dialogs->answerNext({jpg}, 1);
        clickBarButton(wb.ui()->Button_Save);
        // The clock is not fixed here, so the file is found by the end of its name and not by its
        // date and time.
        ASSERT_TRUE(pumpUntil([&] { return !filesIn(wb.home.path()).filter("_p000.jpg").isEmpty(); }));
        const QString written = wb.home.path() + "/" + filesIn(wb.home.path()).filter("_p000.jpg").first();
        // The tolerance is 40 and not the 8 of the PDF, since JPEG blurs the colours around sharp
        // edges such as letters.
        EXPECT_EQ(pixelsNotOnScreen(QImage(written).convertToFormat(QImage::Format_RGB32), screen, 40), 0) << "the JPG";
    }
}

// Red writing on a blue page keeps its colours: the PDF holds the page
// without loss, the JPG file has a colour at every pixel and the quality the
// snapshot setting gives.
TEST(WhiteboardExport, ExportedColoursStayWhereTheyWereDrawn) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    auto& g = gv();
    // Adds a second page behind the one the window starts with, which is why the blue page is page
    // 2 of the PDF and the last of the JPG files.
    wb.vc->addPage_withBGColorIndex(6);  // blue
    auto stroke = std::make_shared<MyWBObj>();
    stroke->nObjType = WBObjTypeCode::SmoothPen;
    stroke->objColor = QColor(255, 0, 0);
    stroke->nObjThickness = 6;
    // A zigzag in steps of 20: x / 20 is even at 200, giving y 300, and odd at 220, giving y 340.
    // The slanted lines cross many pixel edges, where a loss of colour resolution would show.
    for (int x = 200; x <= 600; x += 20) stroke->arrayPenObjs.push_back({x, 300 + (x / 20 % 2) * 40});
    wb.page()->arrayWBObjs.push_back(stroke);
    // An object put straight into the page's list is not drawn by that alone. This call draws the
    // page, and the picture read below comes from it.
    wb.vc->generate_CurrentWBTempPage();
    const QImage page = wb.page()->nsImage_Thumb.convertToFormat(QImage::Format_RGB32);
    // A point in the middle of the line, red all around: the page's own red.
    QPoint red(-1, -1);
    // Looks for the first pixel whose 5 by 5 surroundings are pure red, so the point is clear of
    // the line's softened edges. The border of 2 keeps the surroundings inside the picture, and
    // both loops end once red is set.
    for (int y = 2; y + 2 < page.height() && red.x() < 0; ++y)
        for (int x = 2; x + 2 < page.width() && red.x() < 0; ++x) {
            bool all = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) all = all && page.pixel(x + dx, y + dy) == qRgb(255, 0, 0);
            if (all) red = QPoint(x, y);
        }
    ASSERT_GE(red.x(), 0) << "the line is drawn";
    const QString pdf = wb.home.path() + "/Colours.pdf";
    ASSERT_TRUE(exportWBPages(pdf, 0, WBPageNaming::ThreeDigits).ok);
    const QImage shown = pdfPageAsShown(pdf, 2);  // the blue page, after the first one
    ASSERT_EQ(shown.size(), page.size());
    EXPECT_EQ(QColor(shown.pixel(red)), QColor(255, 0, 0));
    EXPECT_EQ(pixelsNotOnScreen(shown, page, 2), 0) << "the whole page as drawn";
    QByteArray list;
    ASSERT_TRUE(runProgram({"pdfimages", "-list", pdf}, list));
    // The list names the encoding of each picture, and jpeg there would mean that the page was
    // stored with loss. The next check shows that a picture is listed at all, since an empty list
    // would pass this one too.
    EXPECT_FALSE(list.contains("jpeg")) << list.toStdString();
    EXPECT_TRUE(list.contains("image")) << list.toStdString();

    // The quality setting's JPEG quality: 50, 75 and 95 give libjpeg's tables
    // whose first luminance value is 16, 8 and 2.
    const std::pair<const char*, int> qualities[] = {{"0", 16}, {"1", 8}, {"2", 2}};
    // libjpeg scales a base value of 16 by a percentage and rounds. Quality 50 means 100 percent
    // and leaves 16, 75 means 50 percent and gives 8, and 95 means 10 percent, so 1.6 becomes 2.
    for (const auto& [quality, firstQuant] : qualities) {
        SCOPED_TRACE(quality);
        g.setStrSettings_Snapshot_Quality_Current(quality);
        const QString dir = wb.home.path() + "/q" + quality;
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(exportWBPages(dir + "/Colours.jpg", 1, WBPageNaming::ThreeDigits).ok);
        const QStringList files = filesIn(dir);
        ASSERT_EQ(size_t(files.size()), wbPageCount());
        const QString file = dir + "/" + files.last();  // the blue page, the last one
        const JpegHeader h = jpegHeader(fileBytes(file));
        EXPECT_EQ(h.sampling, (std::vector<int>{0x11, 0x11, 0x11})) << "a colour at every pixel";
        EXPECT_EQ(h.firstQuant, firstQuant);
        // The file has the page's own pixel size, so the point found on the page can be used here
        // unchanged. The limits are wide enough for the lowest quality.
        const QColor c = QImage(file).pixelColor(red);
        EXPECT_GE(c.red(), 190) << c.name().toStdString();
        EXPECT_LE(c.green(), 50) << c.name().toStdString();
        EXPECT_LE(c.blue(), 50) << c.name().toStdString();
    }
    g.setStrSettings_Snapshot_Quality_Current("2");
}
