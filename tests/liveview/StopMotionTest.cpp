// SPDX-License-Identifier: GPL-3.0-or-later
// Stop motion in the live-view window: opening the panel, captures from a
// fake camera with the Insert/Replace question, the strip's edits and keys,
// and the movie export read back by ffprobe.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QWindow>

#include <opencv2/imgproc.hpp>

#include "app/BarButton.h"
#include "app/FindMyOutput.h"
#include "app/GlobalVar.h"
#include "app/OutputFilePanel.h"
#include "app/Settings.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/LiveViewTestWindow.h"
#include "liveview/StopMotionTestUtil.h"
#include "av/VideoStream.h"
#include "support/FrameFeed.h"
#include "support/MediaProbe.h"
#include "support/MovieBoxes.h"
#include "support/PictureFiles.h"
#include "support/TestSeams.h"
#include "ui_MainViewController.h"

namespace SM = StopMotionFrameStore;

namespace {

std::shared_ptr<MyVideoFormat2> formatOf(int w, int h) {
    auto f = std::make_shared<MyVideoFormat2>();
    f->width = w;
    f->height = h;
    f->strDisplayDescription = QString("%1 x %2").arg(w).arg(h);
    return f;
}

// Fills a menu as if the strip were about to open it at this item, -1 for no item. Separators come
// back as "-", so a comparison covers the grouping too, and a refused menu is an empty list.
QStringList menuOf(MainViewController* vc, int item) {
    QMenu menu;
    vc->menuNeedsUpdate_StopMotionThumbList(&menu, item);
    QStringList t;
    for (QAction* a : menu.actions()) t << (a->isSeparator() ? QString("-") : a->text());
    return t;
}

// A live view with a fake USB camera running, the stop-motion choice offered.
struct StopMotionWindow {
    // Declared before the window and so destroyed after it: the replaced alerts and dialogs are
    // there for as long as the window lives.
    SeamScope seams;
    std::unique_ptr<LiveViewTestWindow> lv;
    QString frames;

    // `stored`: frames in the folder before the window loads.
    explicit StopMotionWindow(std::vector<CaptureDeviceFormat> formats = {}, const std::string& stored = "",
                              cv::Size storedSize = {64, 48}) {
        // The folder has to be filled in this callback, while the home exists but the window has
        // not yet read it. Frames written later would not be in the list it loads.
        lv = std::make_unique<LiveViewTestWindow>([&](const TempHome& home) {
            writeFrames(home.sharedPublic() + "/StopMotion", stored, storedSize);
        });
        frames = gv().stringOfPath_SharedPublicStopMotion();
        // Without a list of formats the camera offers 64 x 48 only, the size of the default stored
        // frames and of the pictures capture() feeds. Opening the panel then keeps stored frames
        // instead of archiving them.
        if (formats.empty()) formats = {FakeCaptureBackend::makeFormat("dmb1", 64, 48, 30, 30)};
        FakeCaptureDeviceSetup setup;
        setup.fakeID = "sm-camera";
        setup.uniqueID = "fake:sm-camera";
        setup.localizedName = "Document Camera SM";
        setup.formats = std::move(formats);
        selectCamera(cameraRecord(FakeCaptureBackend::addDevice(setup)));
        auto& g = gv();
        g.setNConnectionType(ConnectionType_USB);
        g.setIsBrandSupportStopMotion(true);
        vc()->hasVideo = true;
        vc()->startRunning_AVFoundation_AfterFindDevices_LiveView();
        // Two rendered previews show that the camera's stream has reached the window. EXPECT and
        // not ASSERT, because ASSERT returns from the function and gtest does not allow that in a
        // constructor.
        EXPECT_TRUE(pumpUntil([&] { return vc()->previewRenderCount() >= 2; }));
    }
    ~StopMotionWindow() {
        // The camera's stream outlives the window: the next window's camera runs by itself again.
        if (auto stream = FakeVideoFeed::streamOf("sm-camera")) stream->setAutomatic(true);
        // The window goes first, so it does not react to the settings put back below. Those are
        // global and would carry over into the next test.
        lv.reset();
        gv().setIsBrandSupportStopMotion(false);
        gv().setIndexOfSelectedRotate_LiveView(0);
        gv().setNPreviewStatus_LiveView(PreviewScale_Fit);
        gv().setFZoomValue_LiveView(1.0f);
        gv().setNFuncExpandSelected(FuncExpand_Snapshot);
    }
    MainViewController* vc() const { return lv->vc; }
    template <class T>
    T* outlet(const char* name) const {
        return lv->outlet<T>(name);
    }
    // Two clicks, as a user makes them. Opening stop motion also chooses a format, may reset the
    // rotation and may archive the stored frames, so a test sets its starting rotation and preview
    // scale before this call.
    void openPanel() {
        clickBarButton(outlet<BarButton>("Button_BSideExpand"));
        clickBarButton(outlet<BarButton>("Button_FuncExpand_StopMotion"));
    }
    QString counter() const { return outlet<QLabel>("Label_StopMotion_Counting")->text(); }
    // Capture with the camera showing `colour`; `answer` (0 Insert, 1 Replace) for a question.
    void capture(char colour, int answer = -1) {
        // Queued before the click, so the answer is there whenever the question comes. With -1
        // nothing is queued: the caller expects no question, as with the last frame selected.
        if (answer >= 0) seams.alerts->answerNext(answer);
        auto stream = FakeVideoFeed::streamOf("sm-camera");
        // ASSERT leaves only this helper, not the test that called it. Tests therefore check the
        // folder themselves before they rely on the film.
        ASSERT_TRUE(stream);
        // With the camera's own frames off, the picture fed below is the one the capture can get.
        stream->setAutomatic(false);
        const cv::Scalar c = kFrameColours[colour - 'A'];
        const cv::Mat picture(48, 64, CV_8UC4, cv::Scalar(c[0], c[1], c[2], 255));
        clickBarButton(outlet<BarButton>("Button_StopMotion_Capture"));
        // The capture waits for a picture that arrives after the click, so it is still busy before
        // the feed starts.
        ASSERT_TRUE(vc()->isStopMotionBusy());
        FrameFeed camera(stream, picture);
        ASSERT_TRUE(pumpUntil([&] { return !vc()->isStopMotionBusy(); })) << "the capture ends";
    }
    // Sets the selection on the item, without a mouse event. The counter, the onion skin and the
    // menu have to follow from the change of selection.
    void select(int index) {
        QListWidgetItem* item = outlet<QListWidget>("CollectionView_StopMotionThumbList")->item(index);
        ASSERT_TRUE(item) << "no frame " << index << " in the strip";
        item->setSelected(true);
    }
};

}  // namespace

TEST(LiveViewStopMotion, OpeningWalksTheFormatsAndArchivesFramesOfAnotherSize) {
    using FakeCaptureBackend::makeFormat;
    struct Case {
        const char* name;
        std::vector<CaptureDeviceFormat> formats;
        std::string stored;
        cv::Size storedSize;
        // The rotation before and after. In these cases it stays when the stored frames fit a
        // format, and goes back to 0 with no frames or with archived ones.
        int64_t rotate, rotateAfter;
        // An index into formats. Frames of 1280 x 720 pick format 1 although format 2 is wider;
        // frames of 1600 x 1200 fit none, so the widest up to 1920 is taken, again 1, and the
        // three frames go to the archive.
        int64_t chosen;
        bool archived;
        QString counter;
    } cases[] = {
        {"no frames: the widest up to 1920",
         {makeFormat("dmb1", 640, 480), makeFormat("dmb1", 1920, 1080), makeFormat("dmb1", 2592, 1944)},
         "", {}, RotateIndex_90, RotateIndex_0, 1, false, "0 / 0"},
        {"frames the camera can make stay",
         {makeFormat("dmb1", 640, 480), makeFormat("dmb1", 1280, 720), makeFormat("dmb1", 1920, 1080)},
         "AB", {1280, 720}, RotateIndex_180, RotateIndex_180, 1, false, "2 / 2"},
        {"frames of another size go to the archive",
         {makeFormat("dmb1", 640, 480), makeFormat("dmb1", 1920, 1080)},
         "ABC", {1600, 1200}, RotateIndex_270, RotateIndex_0, 1, true, "0 / 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopMotionWindow w(c.formats, c.stored, c.storedSize);
        auto& g = gv();
        // The 1:1 scale is set so that the change to Fit can be seen; in the first and third case
        // the rotation has to change as well.
        g.setIndexOfSelectedRotate_LiveView(c.rotate);
        g.setNPreviewStatus_LiveView(PreviewScale_1x1);
        w.openPanel();
        EXPECT_EQ(g.nFuncExpandSelected(), FuncExpand_StopMotion);
        EXPECT_EQ(g.indexOfSelectedVideoFormat_LiveView(), c.chosen);
        const auto f = c.formats[size_t(c.chosen)];
        EXPECT_EQ(g.strApp_LiveView_Resolution(), QString("%1 x %2").arg(f.width).arg(f.height)) << "applied and stored";
        EXPECT_EQ(g.indexOfSelectedRotate_LiveView(), c.rotateAfter);
        EXPECT_EQ(g.nPreviewStatus_LiveView(), PreviewScale_Fit);
        EXPECT_EQ(w.counter(), c.counter);
        const QStringList archives =
            QDir(g.stringOfPath_SharedPublic()).entryList({"StopMotion_*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(archives.size(), c.archived ? 1 : 0);
        if (c.archived) {
            // value(0) gives an empty string when there is no archive, so a failed count above
            // does not turn into an access past the end.
            EXPECT_EQ(QDir(g.stringOfPath_SharedPublic() + "/" + archives.value(0)).entryList(QDir::Files).size(), 3);
            EXPECT_EQ(filmOnDisk(w.frames), "");
            EXPECT_EQ(g.countOfStopMotionThumbList(), 0u);
        } else {
            EXPECT_EQ(filmOnDisk(w.frames), c.stored);
        }
        // What the panel shows and hides.
        for (const char* shown : {"View_StopMotionThumb", "View_StopMotion_Counting", "Button_StopMotion_Exit",
                                  "ScrollView_StopMotionTransparentLayer", "Button_StopMotion_Capture"})
            EXPECT_FALSE(w.outlet<QWidget>(shown)->isHidden()) << shown;
        for (const char* hidden : {"View_LSide", "View_USide", "Button_RSide_ArrowLeft", "Button_RSide_ArrowRight",
                                   "View_MyVMPaintObjs", "View_BSide_Expand", "Button_Snapshot"})
            EXPECT_TRUE(w.outlet<QWidget>(hidden)->isHidden()) << hidden;
    }
}

TEST(LiveViewStopMotion, CapturesAndEditsKeepTheFilmInOrder) {
    StopMotionWindow w;
    MainViewController* vc = w.vc();
    w.openPanel();
    EXPECT_EQ(w.counter(), "0 / 0");
    w.capture('A');
    EXPECT_EQ(filmOnDisk(w.frames), "A");
    EXPECT_EQ(w.counter(), "1 / 1");
    // Each capture selects its new frame, so the next one appends to the film and no question
    // comes up.
    for (char c : std::string("BCDE")) w.capture(c);
    // What follows reads the strip's five frames.
    ASSERT_EQ(filmOnDisk(w.frames), "ABCDE");
    EXPECT_EQ(w.counter(), "5 / 5");
    EXPECT_TRUE(w.seams.alerts->shown().empty()) << "the last frame selected: nothing to ask";
    EXPECT_EQ(gv().countOfStopMotionThumbList(), 5u);

    // A click in the strip moves the selection, the counter and the onion skin.
    w.select(2);
    EXPECT_EQ(w.counter(), "3 / 5");
    EXPECT_EQ(colourOf(vc->arrayStopMotionThumbList[2]->stringOfFile), 'C');
    const QImage skin = w.outlet<QLabel>("ImageView_StopMotionTransparentLayer")->pixmap().toImage();
    ASSERT_FALSE(skin.isNull());
    // Alpha has eight bits, so 0.3 comes back as 76 or 77 of 255, that is 0.298 or 0.302.
    EXPECT_NEAR(skin.pixelColor(skin.width() / 2, skin.height() / 2).alphaF(), 0.3, 0.02);
    // The selected thumbnail on the highlight colour, the others on dark grey, as the strip shows them.
    {
        auto* strip = w.outlet<QListWidget>("CollectionView_StopMotionThumbList");
        // Item widgets are children of the viewport, so their geometry is in its coordinates. The
        // grabbed image has devicePixelRatio pixels to each point, hence the factor when a pixel
        // is looked up.
        const QImage shown = strip->viewport()->grab().toImage();
        const auto cornerOf = [&](int row) {
            const QPoint at = strip->itemWidget(strip->item(row))->geometry().topLeft() + QPoint(2, 2);
            return shown.pixelColor(at * shown.devicePixelRatio());
        };
        EXPECT_EQ(cornerOf(2).rgb(), strip->palette().color(QPalette::Highlight).rgb());
        for (int row : {0, 4}) EXPECT_LT(cornerOf(row).lightness(), 128) << row;
    }

    // Insert after the third of five.
    w.capture('F', 0);
    // One question, though six captures have run: this time the third frame was selected, not the
    // last. F takes index 3 and becomes selected, hence 4 / 6.
    ASSERT_EQ(w.seams.alerts->shown().size(), 1u);
    const Alert question = w.seams.alerts->shown().back();
    EXPECT_EQ(question.style, Alert::Style::Informational);
    EXPECT_EQ(question.messageText, "Attention");
    EXPECT_EQ(question.informativeText, "Insert Frame\nReplace Frame");
    // The parentheses keep the comma between the braces from splitting the macro's arguments.
    EXPECT_EQ(question.buttons, (QStringList{"Insert", "Replace"}));
    EXPECT_EQ(filmOnDisk(w.frames), "ABCFDE");
    EXPECT_EQ(w.counter(), "4 / 6");
    // Replace the third.
    w.select(2);
    w.capture('G', 1);
    EXPECT_EQ(filmOnDisk(w.frames), "ABGFDE");
    EXPECT_EQ(w.counter(), "3 / 6");
    auto* strip = w.outlet<QListWidget>("CollectionView_StopMotionThumbList");
    ASSERT_EQ(strip->count(), 6);
    EXPECT_EQ(strip->itemWidget(strip->item(5))->findChild<QLabel*>("Label_Thumb")->text(), "6");

    // The menu only on the selected frame; nothing while a capture runs.
    const QStringList full{"Delete Frame", "-", "Duplicate Frame", "-", "Clear All", "-", "Save", "Save All"};
    // Frame 2 is the selected one after the replacement; 0 is a frame that is not selected, and -1
    // is no frame at all.
    EXPECT_EQ(menuOf(vc, 2), full);
    EXPECT_EQ(menuOf(vc, 0), QStringList{});
    EXPECT_EQ(menuOf(vc, -1), QStringList{});
    auto stream = FakeVideoFeed::streamOf("sm-camera");
    // No picture comes until the feed below starts, so the capture stays open while the menu and
    // the second click are tried.
    stream->setAutomatic(false);
    clickBarButton(w.outlet<BarButton>("Button_StopMotion_Capture"));
    w.seams.alerts->answerNext(0);
    EXPECT_TRUE(vc->isStopMotionBusy());
    EXPECT_EQ(menuOf(vc, 2), QStringList{}) << "refused during a capture";
    const size_t asked = w.seams.alerts->shown().size();
    clickBarButton(w.outlet<BarButton>("Button_StopMotion_Capture"));
    EXPECT_EQ(w.seams.alerts->shown().size(), asked) << "a second capture is refused";
    // White is the colour that reads back as 'H'. A single H in the film shows that the refused
    // click added nothing later either.
    const cv::Mat white(48, 64, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    {
        FrameFeed camera(stream, white);
        ASSERT_TRUE(pumpUntil([&] { return !vc->isStopMotionBusy(); }));
    }
    EXPECT_EQ(filmOnDisk(w.frames), "ABGHFDE") << "one capture only";

    // Delete keys: nothing in the snapshot panel, the selected frame in stop motion.
    QWindow* win = w.lv->window->windowHandle();
    const auto backspace = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(win, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(win, &release);
        pumpFor(5);
    };
    clickBarButton(w.outlet<BarButton>("Button_StopMotion_Exit"));
    EXPECT_EQ(gv().nFuncExpandSelected(), FuncExpand_Snapshot);
    // With the snapshot panel open, the key must not reach the film although a frame is still
    // selected.
    backspace();
    EXPECT_EQ(filmOnDisk(w.frames), "ABGHFDE");
    w.openPanel();
    EXPECT_EQ(w.counter(), "4 / 7") << "the frames and the selection stay";
    // H at index 3 goes and F moves up to that index, so the counter keeps its 4 while the total
    // drops to 6.
    backspace();
    EXPECT_EQ(filmOnDisk(w.frames), "ABGFDE");
    EXPECT_EQ(w.counter(), "4 / 6");

    // Duplicate the second.
    w.select(1);
    QMenu menu;
    vc->menuNeedsUpdate_StopMotionThumbList(&menu, 1);
    // Entry 1 is a separator, so Duplicate Frame is entry 2. The copy goes to index 2 and becomes
    // the selected frame.
    menu.actions().at(2)->trigger();
    EXPECT_EQ(filmOnDisk(w.frames), "ABBGFDE");
    EXPECT_EQ(w.counter(), "3 / 7");

    // Save and Save All copy without replacing.
    const QString out = gv().stringOfPath_Output();
    w.seams.dialogs->answerNext({out + "/frame.jpg"});
    vc->rightClick_StopMotionThumbList_Save();
    EXPECT_EQ(colourOf(out + "/frame.jpg"), 'B');
    EXPECT_EQ(w.seams.dialogs->requests().back().allowedTypes, QStringList{"jpg"});
    EXPECT_EQ(w.seams.dialogs->requests().back().proposedName, SM::frameFileName(2));
    const QString all = out + "/all";
    QDir().mkpath(all);
    writeFrames(all, "H");  // 00000000.jpg is taken there
    w.seams.dialogs->answerNext({all});
    vc->rightClick_StopMotionThumbList_SaveAll();
    // Of the seven frames the first, A, finds its name taken and is left out; H stays in its place
    // and the other six are copied.
    EXPECT_EQ(filmOnDisk(all), "HBBGFDE");

    // Clear All leaves what is not a frame.
    QFile notes(w.frames + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    vc->rightClick_StopMotionThumbList_ClearAll();
    EXPECT_EQ(filmOnDisk(w.frames), "");
    EXPECT_EQ(w.counter(), "0 / 0");
    EXPECT_TRUE(QFile::exists(w.frames + "/notes.txt"));
    EXPECT_TRUE(w.outlet<QLabel>("ImageView_StopMotionTransparentLayer")->pixmap().isNull());
}

// Each edit from the strip or the camera, on a film stored before the window
// opened: the folder, the counter and the strip's labels, and the same film
// after the folder is read again.
TEST(LiveViewStopMotion, EachEditOfAStoredFilmAsTheFolderAndTheCounterShowIt) {
    enum class Edit { DeleteMenu, DeleteKey, Duplicate, Insert, Replace };
    struct Case {
        const char* name;
        std::string stored;
        int selected;
        Edit edit;
        std::string film;
        QString counter;
    } cases[] = {
        {"delete the fifth", "ABCDE", 4, Edit::DeleteMenu, "ABCD", "4 / 4"},
        {"delete the second", "ABCDE", 1, Edit::DeleteKey, "ACDE", "2 / 4"},
        {"delete the only frame", "A", 0, Edit::DeleteMenu, "", "0 / 0"},
        {"duplicate the second of three", "ABC", 1, Edit::Duplicate, "ABBC", "3 / 4"},
        {"insert after the third of five", "ABCDE", 2, Edit::Insert, "ABCHDE", "4 / 6"},
        {"replace the third of five", "ABCDE", 2, Edit::Replace, "ABHDE", "3 / 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default camera and the default stored size are both 64 x 48. With another size,
        // opening the panel would archive the film and leave nothing to edit.
        StopMotionWindow w({}, c.stored);
        MainViewController* vc = w.vc();
        w.openPanel();
        // %1 stands twice and one arg() fills both places: five frames give "5 / 5".
        ASSERT_EQ(w.counter(), QString("%1 / %1").arg(c.stored.size())) << "the last stored frame selected";
        // Needed for the question too: with the last frame still selected, the insert would append
        // without asking, and the queued answer would be left over.
        w.select(c.selected);
        switch (c.edit) {
        case Edit::DeleteMenu:
        case Edit::Duplicate: {
            // The menu is built for the selected frame and the entry found by its text, so the
            // edit runs through the same action a click triggers.
            QMenu menu;
            vc->menuNeedsUpdate_StopMotionThumbList(&menu, c.selected);
            const QString title = c.edit == Edit::Duplicate ? "Duplicate Frame" : "Delete Frame";
            for (QAction* a : menu.actions())
                if (a->text() == title) a->trigger();
            break;
        }
        case Edit::DeleteKey: {
            QWindow* win = w.lv->window->windowHandle();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(win, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(win, &release);
            pumpFor(5);
            break;
        }
        case Edit::Insert: w.capture('H', 0); break;
        case Edit::Replace: w.capture('H', 1); break;
        }
        EXPECT_EQ(filmOnDisk(w.frames), c.film);
        EXPECT_EQ(w.counter(), c.counter);
        auto* strip = w.outlet<QListWidget>("CollectionView_StopMotionThumbList");
        ASSERT_EQ(strip->count(), int(c.film.size()));
        for (int i = 0; i < strip->count(); ++i)
            EXPECT_EQ(strip->itemWidget(strip->item(i))->findChild<QLabel*>("Label_Thumb")->text(), QString::number(i + 1));
        // The folder read again holds the same film in the same order.
        vc->funcFindFilesIn_SharedPublicStopMotion();
        std::string listed;
        for (const auto& f : vc->arrayStopMotionThumbList) listed += colourOf(f->stringOfFile);
        EXPECT_EQ(listed, c.film);
    }
}

namespace {

// A live view holding stored frames, set up for an export.
struct ExportWindow {
    SeamScope seams;
    std::unique_ptr<LiveViewTestWindow> lv;
    // Made before the constructor's body opens the window, so lines from its start are recorded
    // too.
    LogCapture log;
    ExportWindow(const std::string& colours, cv::Size size, bool noise = false) {
        lv = std::make_unique<LiveViewTestWindow>([&](const TempHome& home) {
            const QString folder = home.sharedPublic() + "/StopMotion";
            if (!noise) return writeFrames(folder, colours, size);
            // A moving pattern with a camera's noise: work a bit rate can be measured on.
            cv::RNG rng(7);
            // With noise only the number of letters counts, not which they are. The fixed seed 7
            // gives the encoder the same pictures on every run.
            for (size_t i = 0; i < colours.size(); ++i) {
                cv::Mat m, noise(size, CV_8UC3);
                // The pattern has four channels and the noise three; cv::add needs both alike, so
                // the alpha is dropped first.
                cv::cvtColor(makeTestPatternFrame(size.width, size.height, int64_t(i)), m, cv::COLOR_BGRA2BGR);
                // Noise of 0 to 23, the upper bound being left out. The add stops at 255 and does
                // not wrap round. Inside the loop the name noise means this matrix, not the flag.
                rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(24));
                cv::add(m, noise, m);
                writePictureFile(folder + "/" + SM::frameFileName(long(i)), m);
            }
        });
    }
    ~ExportWindow() {
        lv.reset();
        gv().setIndexOfSelectedRotate_LiveView(0);
    }
    MainViewController* vc() const { return lv->vc; }
    // The format, the rotation and the rate row are set directly, without opening the panel, so no
    // format is chosen and no frames are archived on the way. Container "0" gives .mov and "1"
    // .mp4; naming by "0" puts a four-digit serial number after the prefix.
    void setUp(int w, int h, int64_t rotate, int64_t row, const char* container, const char* quality,
               const char* prefix = "SM") {
        auto& g = gv();
        g.setNConnectionType(ConnectionType_USB);
        g.setMySelectedVideoFormat_LiveView(formatOf(w, h));
        g.setIndexOfSelectedRotate_LiveView(rotate);
        g.setStrSettings_StopMotion_OutputFormat_Current(container);
        g.setStrSettings_StopMotion_VideoQuality_Current(quality);
        g.setStrSettings_StopMotion_FileNameSettings_Prefix_Current(prefix);
        g.setStrSettings_StopMotion_FileNameSettings_NamedBy_Current("0");
        vc()->indexOfSelected_FPS = row;
    }
    void exportNow(int answer) {
        seams.alerts->answerNext(answer);
        vc()->Button_StopMotion_ExportDialog_Export_click();
        // Encoding can take far longer than a capture, hence the larger limit. The wait also ends
        // at once if no export has started, so callers check the movie or the alerts.
        ASSERT_TRUE(pumpUntil([&] { return !vc()->isStopMotionBusy(); }, 60000));
    }
    std::vector<QString> alertTexts() const {
        std::vector<QString> t;
        for (const Alert& a : seams.alerts->shown()) t.push_back(a.messageText);
        return t;
    }
};

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(LiveViewStopMotionExport, MoviesReadBackByFFprobe) {
    struct Case {
        const char* name;
        std::string colours;
        cv::Size frameSize;
        int w, h;
        int64_t rotate, row;
        const char* container;
        // Files that already hold a serial number, whatever their extension: with SM0000.mp4 and
        // SM0003.mov the next movie is 0004, one above the highest, not the free 0001.
        std::vector<const char*> existing;
        const char* movie;
        int movieW, movieH;
        // The number of frames divided by the rate of the row: 12 / 24 = 0.5, 12 / 30 = 0.4, 2 / 1
        // = 2.
        double seconds;
        int answer;  // 0 OK: the frames go; 1 Cancel: they stay
    } cases[] = {
        {"twelve frames at row 10: 24 per second", "ABCDEFGHABCD", {64, 48}, 64, 48, 0, 10, "1",
         {"SM0000.mp4", "SM0003.mov"}, "SM0004.mp4", 64, 48, 0.5, 1},
        {"row 15: 30 per second", "ABCDEFGHABCD", {64, 48}, 64, 48, 0, 15, "0", {}, "SM0000.mov", 64, 48, 0.4, 0},
        {"row 0: 1 per second", "AB", {64, 48}, 64, 48, 0, 0, "0", {}, "SM0000.mov", 64, 48, 2.0, 1},
        {"turned 90 degrees: upright movie, frames at the lower left", "AB", {192, 108}, 192, 108, RotateIndex_90, 10,
         "1", {}, "SM0000.mp4", 108, 192, 2.0 / 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportWindow e(c.colours, c.frameSize);
        e.setUp(c.w, c.h, c.rotate, c.row, c.container, "1");
        const QString out = gv().stringOfPath_Output();
        for (const char* name : c.existing) touch(out + "/" + name);
        e.exportNow(c.answer);
        const QString movie = out + "/" + c.movie;
        ASSERT_TRUE(QFile::exists(movie));
        EXPECT_TRUE(isRegularMovie(movie, (long long)c.colours.size()));
        const ProbedFile p = probeMedia(movie);
        const ProbedStream* v = p.stream("video");
        ASSERT_TRUE(v);
        EXPECT_EQ(p.stream("audio"), nullptr);
        EXPECT_EQ(v->codecName, "h264");
        EXPECT_EQ(v->frames, (long long)c.colours.size());
        EXPECT_EQ(v->width, c.movieW);
        EXPECT_EQ(v->height, c.movieH);
        // The tolerance is below one frame at 30 per second (0.033), so a movie whose last frame
        // got no duration fails.
        EXPECT_NEAR(v->duration, c.seconds, 0.02) << "frame i at i / r, the last lasting 1 / r";
        EXPECT_EQ(e.alertTexts(), std::vector<QString>{"Reminding!"});
        EXPECT_TRUE(e.log.contains(QString("< Export %1x%2 >").arg(c.movieW).arg(c.movieH).toStdString()));
        EXPECT_TRUE(e.log.contains("<* progress:0 *>"));
        EXPECT_TRUE(e.log.contains(QString("<* progress:%1 *>").arg(c.colours.size()).toStdString()));
        const cv::Mat first = decodeMovieFrame(movie, 0, c.movieW, c.movieH);
        ASSERT_FALSE(first.empty());
        // Pixels are blue, green, red, alpha, so index 2 is red. Four pixels in from the corner,
        // and 180 instead of 255, leave room for the losses of encoding.
        const cv::Vec4b bottomLeft = first.at<cv::Vec4b>(c.movieH - 4, 4);
        EXPECT_GT(bottomLeft[2], 180) << "frame A (red) at the lower left";
        if (c.rotate == RotateIndex_90) {
            // The frame is 108 high in a movie 192 high and stands at the bottom, so rows 0 to 83
            // are empty; row 4 is among them.
            const cv::Vec4b top = first.at<cv::Vec4b>(4, 4);
            EXPECT_LT(top[0] + top[1] + top[2], 60) << "above the unscaled frame: black";
        }
        const std::string left = filmOnDisk(gv().stringOfPath_SharedPublicStopMotion());
        EXPECT_EQ(left, c.answer == 0 ? "" : c.colours);
        if (c.answer == 0) { EXPECT_EQ(e.lv->outlet<QLabel>("Label_StopMotion_Counting")->text(), "0 / 0"); }
        // The newest file is selected in the output list.
        OutputFilePanel* panel = e.vc()->outputPanel();
        ASSERT_GT(panel->numberOfRows(), 0);
        EXPECT_EQ(panel->cellForRow(panel->selectedRows().at(0))->TextField_File->text(), c.movie);
    }
}

// A movie name that is taken moves on to the next free one, as snapshots and
// recordings do; here a folder has it, which the serial count does not see.
TEST(LiveViewStopMotionExport, ATakenNameMovesOnToTheNextFreeOne) {
    ExportWindow e("AB", {64, 48});
    e.setUp(64, 48, 0, 10, "0", "1");
    const QString out = gv().stringOfPath_Output();
    ASSERT_TRUE(QDir(out).mkdir("SM0000.mov"));
    e.exportNow(1);
    // A taken name is no failure: the one alert is that of a finished export.
    EXPECT_EQ(e.alertTexts(), std::vector<QString>{"Reminding!"});
    const ProbedFile p = probeMedia(out + "/SM0001.mov");
    ASSERT_TRUE(p.stream("video"));
    EXPECT_EQ(p.stream("video")->frames, 2);
    EXPECT_TRUE(QFileInfo(out + "/SM0000.mov").isDir());
}

TEST(LiveViewStopMotionExport, QualityTwoAt720pAsksForItsBitRate) {
    // 48 frames at row 10, which is 24 per second, make two seconds. Without the noise, the frames
    // would compress to far less than the rate asked for.
    ExportWindow e(std::string(48, 'A'), {1280, 720}, true);
    e.setUp(1280, 720, 0, 10, "1", "2");
    e.exportNow(1);
    const QString movie = gv().stringOfPath_Output() + "/SM0000.mp4";
    const ProbedFile probed = probeMedia(movie);
    const ProbedStream* v = probed.stream("video");
    ASSERT_TRUE(v);
    // The encoder writes what it was asked into the stream: 7,372,800 bit/s in kbit/s.
    QFile f(movie);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The leading space makes this the whole word and not the end of a longer option name. The
    // text is 9 characters long, so the value starts at at + 9 and runs to the next space.
    // 7,372,800 / 1000 is cut to 7372.
    const qsizetype at = bytes.indexOf(" bitrate=");
    ASSERT_GE(at, 0) << "the encoder's settings in the stream";
    EXPECT_EQ(bytes.mid(at + 9, bytes.indexOf(' ', at + 9) - at - 9), "7372");
    // Two seconds are too short for the rate control to settle exactly.
    const double asked = 8.0 * 1280 * 720;
    // Eight bits for each pixel of a frame give 7,372,800; measured rates from 3,686,400 to
    // 14,745,600 pass.
    EXPECT_GT(double(v->bitRate), asked * 0.5) << v->bitRate;
    EXPECT_LT(double(v->bitRate), asked * 2.0) << v->bitRate;
}

TEST(LiveViewStopMotionExport, AFailingWriterEndsTheExportAndKeepsTheFrames) {
    struct Case {
        const char* name;
        const char* container;
        bool unwritableFolder;
    } cases[] = {{"an output folder that cannot be written", "1", true}, {"a container of its own", "7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportWindow e("ABC", {64, 48});
        e.setUp(64, 48, 0, 10, c.container, "1");
        if (c.unwritableFolder) {
            const QString blocker = gv().stringOfPath_Output() + "/not-a-folder";
            touch(blocker);
            gv().setStringOfPath_Output(blocker + "/out");  // a regular file in the way, even for root
        }
        const auto controls = {"Button_Settings", "Button_BSideExpand", "Button_StopMotion_Capture"};
        // OK would remove the frames after a finished export; a failed one has to keep them,
        // although the same answer is waiting.
        e.exportNow(0);
        const auto texts = e.alertTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "The stop motion video could not be saved.");
        EXPECT_EQ(filmOnDisk(gv().stringOfPath_SharedPublicStopMotion()), "ABC") << "every frame stays";
        for (const char* n : controls) EXPECT_TRUE(e.lv->outlet<QWidget>(n)->isEnabled()) << n;
        EXPECT_TRUE(e.lv->outlet<QWidget>("View_StopMotion_ExportProcessing")->isHidden());
    }
}

TEST(LiveViewStopMotionExport, TheDialogTheRateSettingAndTheLockedControls) {
    ExportWindow e("ABCD", {64, 48});
    MainViewController* vc = e.vc();
    e.setUp(64, 48, 0, 3, "1", "1");
    QWidget* dialog = e.lv->outlet<QWidget>("View_StopMotion_ExportDialog");
    EXPECT_TRUE(dialog->isHidden());
    vc->Button_StopMotion_Export_click();
    EXPECT_FALSE(dialog->isHidden());
    {
        // Over the black picture the dialog stands on a light ground of its own.
        const QImage shown = e.lv->window->grab().toImage();
        const QPoint inside = dialog->mapTo(e.lv->window, QPoint(dialog->width() / 2, 138));
        EXPECT_GT(shown.pixelColor(inside * shown.devicePixelRatio()).lightness(), 160);
    }
    vc->Button_StopMotion_ExportDialog_Cancel_click();
    EXPECT_TRUE(dialog->isHidden());
    vc->Button_StopMotion_Export_click();
    vc->Button_BSide_Expand_click();
    EXPECT_TRUE(dialog->isHidden()) << "the expand button closes the dialog";

    // The rate row goes into the settings store, as Python reads it back.
    auto* fps = e.lv->outlet<QComboBox>("PopUpButton_FPS");
    ASSERT_EQ(fps->count(), 12);
    EXPECT_EQ(fps->itemText(10), "24");
    // setCurrentIndex emits no activated signal, which Qt keeps for choices made by the user, so
    // the test emits it.
    fps->setCurrentIndex(10);
    emit fps->activated(10);
    EXPECT_EQ(vc->indexOfSelected_FPS, 10);
    EXPECT_EQ(plistValueOnDisk(gv().plistSettingsPath_SharedPublic(), {"App", "StopMotion_FPS_Index"}), "10");

    // During the export the eight controls are locked; afterwards each has its own state back.
    e.lv->outlet<QWidget>("Button_Settings")->setEnabled(false);
    const std::vector<const char*> eight = {"Button_LiveViewMode", "Button_SplitScreenMode", "Button_WhiteboardMode",
                                            "Button_Settings", "Button_Menu_LiveView", "Button_StopMotion_Capture",
                                            "Button_StopMotion_Export", "Button_BSideExpand"};
    std::vector<bool> before;
    for (const char* n : eight) before.push_back(e.lv->outlet<QWidget>(n)->isEnabled());
    // Starts at true, and one control still enabled turns it false. If no alert came it would stay
    // true; progressGone starts at false and catches that.
    bool lockedWhileAsking = true, progressGone = false;
    e.seams.alerts->onPresent = [&](const Alert&) {
        for (const char* n : eight) lockedWhileAsking &= !e.lv->outlet<QWidget>(n)->isEnabled();
        progressGone = e.lv->outlet<QWidget>("View_StopMotion_ExportProcessing")->isHidden();
    };
    e.exportNow(1);
    EXPECT_TRUE(lockedWhileAsking);
    EXPECT_TRUE(progressGone);
    for (size_t i = 0; i < eight.size(); ++i) EXPECT_EQ(e.lv->outlet<QWidget>(eight[i])->isEnabled(), before[i]) << eight[i];
    EXPECT_TRUE(dialog->isHidden());
    // A second export of the same frames: the next name.
    e.exportNow(1);
    EXPECT_TRUE(QFile::exists(gv().stringOfPath_Output() + "/SM0001.mp4"));

    // No frames: nothing starts, the dialog stays.
    vc->rightClick_StopMotionThumbList_ClearAll();
    vc->Button_StopMotion_Export_click();
    // Called directly and not through exportNow, which would queue an answer that no alert takes.
    vc->Button_StopMotion_ExportDialog_Export_click();
    EXPECT_FALSE(vc->isStopMotionBusy());
    EXPECT_FALSE(dialog->isHidden());
}

TEST(LiveViewStopMotion, ACaptureWithoutAPictureAddsNoFrameAndSaysSo) {
    SeamScope seams;
    LiveViewTestWindow lv;
    ASSERT_TRUE(lv.vc);
    MainViewController* vc = lv.vc;
    // A network camera before its first decoded picture.
    gv().setNConnectionType(ConnectionType_WiFiSTA);
    LogCapture log;
    vc->Button_StopMotion_Capture_click();
    ASSERT_TRUE(pumpUntil([&] { return !vc->isStopMotionBusy(); }));
    ASSERT_EQ(seams.alerts->shown().size(), 1u);
    EXPECT_EQ(seams.alerts->shown()[0].messageText, "No picture could be taken from the camera.");
    EXPECT_TRUE(vc->arrayStopMotionThumbList.empty());
    EXPECT_TRUE(QDir(gv().stringOfPath_SharedPublicStopMotion()).entryList(QDir::Files).isEmpty()) << "nothing left behind";
    // The message names the number the frame would have had: the film is empty, so 00000000.
    EXPECT_TRUE(log.containsText("<* StopMotion capture 00000000 failed: no decoded frame yet *>"));
    gv().setNConnectionType(ConnectionType_USB);
}
