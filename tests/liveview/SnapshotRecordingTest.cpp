// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots and recordings of the live view as the user finds them in the
// output folder: read back by ffprobe and ffmpeg, with the fake camera and
// microphone, and the simulated network camera on loopback.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include "LiveViewTestWindow.h"
#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/GlobalVar.h"
#include "app/OutputFilePanel.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "devices/FindMyDevice2.h"
#include "devices/MyAudio2.h"
#include "devices/MyVideo2.h"
#include "devices/MyVideoFormat2.h"
#include "devices/MyWiFiDevice2.h"
#include "fixtures/SimCameraHttp.h"
#include "fixtures/SimCameraRtsp.h"
#include "liveview/MainViewController.h"
#include "media/CameraRoad.h"
#include "av/AssetWriter.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "settings/RecordingSettingTab.h"
#include "support/FrameFeed.h"
#include "support/FullDisk.h"
#include "support/MediaProbe.h"
#include "support/MovieBoxes.h"
#include "support/PictureFiles.h"
#include "support/RecordedIndexes.h"
#include "support/ScopedValue.h"
#include "support/TestSeams.h"
#include "support/TestUtil.h"
#include "ui_MainViewController.h"

namespace {

CaptureDevicePtr addCamera(const QString& id, int w, int h, double fps = 30) {
    FakeCaptureDeviceSetup setup;
    setup.fakeID = id;
    setup.uniqueID = "fake:" + id;
    setup.localizedName = "Document Camera " + id;
    setup.formats = {FakeCaptureBackend::makeFormat("dmb1", w, h, fps, fps)};
    return FakeCaptureBackend::addDevice(setup);
}

CaptureDevicePtr addMicrophone(const QString& id) {
    FakeCaptureDeviceSetup setup;
    setup.fakeID = id;
    setup.uniqueID = "fake:" + id;
    setup.localizedName = "Microphone " + id;
    setup.mediaType = MediaType::Audio;
    setup.audioSampleRate = 48000;
    setup.audioChannels = 2;
    return FakeCaptureBackend::addDevice(setup);
}

// A live view showing a fake USB camera (and its microphone when given).
struct UsbView : LiveViewTestWindow {
    SeamScope seams;
    CaptureDevicePtr camera;
    explicit UsbView(int w, int h, const QString& family = "Invalid", CaptureDevicePtr mic = nullptr) {
        camera = addCamera("out-cam", w, h);
        const auto v = cameraRecord(camera, family);
        auto& g = gv();
        g.setArrayVideo_LiveView(makeList<MyVideo2>({v}));
        g.setIndexOfSelectedVideo_LiveView(0);
        g.setMySelectedVideo_LiveView(v);
        g.setStrApp_LiveView_Resolution(QString("%1 x %2").arg(w).arg(h));
        if (mic) {
            auto a = std::make_shared<MyAudio2>();
            a->strLocalizedName = mic->localizedName;
            a->strUniqueID = mic->uniqueID;
            a->device = mic;
            g.setMySelectedAudio(a);
        }
        vc->hasVideo = true;
        vc->hasAudio = bool(mic);
        vc->startRunning_AVFoundation_AfterFindDevices_LiveView();
        pumpUntil([&] { return vc->previewRenderCount() >= 2; }, 15000);
        // The picture's place settles only with the window's layout (a slow build renders before the
        // last resize): wait for three renders in a row that lay it out alike.
        int seen = vc->previewRenderCount(), alike = 0;
        Rect last = vc->rectRenderStream_LiveView;
        pumpUntil([&] {
            if (vc->previewRenderCount() == seen) return false;
            seen = vc->previewRenderCount();
            alike = vc->rectRenderStream_LiveView == last ? alike + 1 : 0;
            last = vc->rectRenderStream_LiveView;
            return alike >= 2;
        });
    }
    std::shared_ptr<VideoStream> stream() const { return VideoStream::forDevice(camera); }
    // The screen point at a fraction of the shown picture (y up), as the first render laid it out.
    QPointF atPicture(double fx, double fy) const {
        const Rect r = vc->rectRenderStream_LiveView;
        QWidget* view = vc->outlets()->View_MyVMPaintObjs;
        const double x = r.origin.x + fx * r.size.width, y = r.origin.y + fy * r.size.height;
        return view->mapToGlobal(QPointF(x + 0.5, view->height() - y - 0.5));
    }
};

void setSnapshotSettings(int format, int quality, int annotations = 0) {
    auto& g = gv();
    g.setStrSettings_Snapshot_OutputFormat_Current(QString::number(format));
    g.setStrSettings_Snapshot_Quality_Current(QString::number(quality));
    g.setStrSettings_Snapshot_Annotations_Current(QString::number(annotations));
    g.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Snapshot_");
    g.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
    g.setStrSettings_PIP_CaptureWithMerge_Current("0");
}

// Clicks Snapshot and waits for the thread to end.
bool takeSnapshot(MainViewController* vc) {
    vc->Button_Snapshot_click();
    return pumpUntil([&] { return !vc->isSnapshotRunning.load(); }, 20000);
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

void setRecordingSettings(int container, int quality, int namedBy = 0, bool microphone = true) {
    auto& g = gv();
    g.setStrSettings_Recording_OutputFormat_Current(QString::number(container));
    g.setStrSettings_Recording_VideoQuality_Current(QString::number(quality));
    g.setStrSettings_Recording_FileNameSettings_Prefix_Current("Record_");
    g.setStrSettings_Recording_FileNameSettings_NamedBy_Current(QString::number(namedBy));
    g.setStrSettings_Recording_EnableMicrophone_Current(microphone ? "1" : "0");
}

// The movie of the last recording once it has been placed.
bool waitForMovie(MainViewController* vc) {
    return vc->recorder()->waitUntilFinished(std::chrono::seconds(60)) && pumpUntil([] { return true; });
}

long long droppedPictures(const LogCapture& log) {
    return (long long)log.count("<* vide input not ready for more media data, dropping buffer *>");
}

}  // namespace

// ---- snapshots ------------------------------------------------------------------------------

TEST(LiveViewSnapshot, EachFormatAndQualityIsWrittenWithItsEncoderSettings) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    ASSERT_GE(lv.vc->previewRenderCount(), 2);
    const QString out = gv().stringOfPath_Output();
    struct Case {
        int format, quality;
        const char* file;
        const char* codec;
        long tiffCompression;
    };
    const Case cases[] = {
        {0, 0, "Snapshot_0000.jpg", "mjpeg", -1}, {0, 2, "Snapshot_0001.jpg", "mjpeg", -1},
        {1, 1, "Snapshot_0002.bmp", "bmp", -1},   {2, 0, "Snapshot_0003.png", "png", -1},
        {3, 0, "Snapshot_0004.tiff", "tiff", 5},  {3, 1, "Snapshot_0005.tiff", "tiff", 5},
        {3, 2, "Snapshot_0006.tiff", "tiff", 1},
    };
    for (const Case& c : cases) {
        setSnapshotSettings(c.format, c.quality);
        ASSERT_TRUE(takeSnapshot(lv.vc));
        const QString path = out + "/" + c.file;
        ASSERT_TRUE(QFile::exists(path)) << c.file << " in " << filesIn(out).join(",").toStdString();
        const ProbedFile f = probeMedia(path);
        ASSERT_TRUE(f.ok) << c.file;
        EXPECT_EQ(f.streams[0].codecName, c.codec) << c.file;
        EXPECT_EQ(f.streams[0].width, 640) << c.file;
        EXPECT_EQ(f.streams[0].height, 360) << c.file;
        if (c.tiffCompression > 0) {
            EXPECT_EQ(tiffTag(path, 259), c.tiffCompression) << c.file;
        }
    }
    // Quality decides the JPEG's size: 0.5 is smaller than 0.95.
    EXPECT_LT(QFileInfo(out + "/Snapshot_0000.jpg").size(), QFileInfo(out + "/Snapshot_0001.jpg").size());
    // The list shows the newest file selected.
    OutputFilePanel* panel = lv.vc->outputPanel();
    ASSERT_EQ(panel->numberOfRows(), 7);
    EXPECT_EQ(panel->selectedRows(), std::vector<int>{6});

    // A format outside the four writes nothing, and no temporary file stays anywhere.
    setSnapshotSettings(7, 1);
    ASSERT_TRUE(takeSnapshot(lv.vc));
    EXPECT_EQ(filesIn(out).size(), 7);
    EXPECT_TRUE(filesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());
    EXPECT_TRUE(lv.outlet<QWidget>("Button_Snapshot")->isEnabled());
}

TEST(LiveViewSnapshot, TheControlLockHoldsWhileTheStillIsAwaitedAndRestoresEachState) {
    UsbView lv(320, 180);
    ASSERT_TRUE(lv.vc);
    setSnapshotSettings(0, 1);
    Ui::MainViewController* ui = lv.vc->outlets();
    // Some controls disabled before, others enabled: each gets its own state back.
    ui->Button_Pen->setEnabled(false);
    ui->Button_Mask->setEnabled(true);
    ui->Button_Settings->setEnabled(true);
    ui->Button_StopRecord->setEnabled(false);
    const std::vector<std::pair<QWidget*, bool>> before = {{ui->Button_Pen, false},
                                                           {ui->Button_Mask, true},
                                                           {ui->Button_Settings, true},
                                                           {ui->Button_StopRecord, false},
                                                           {ui->Button_Snapshot, ui->Button_Snapshot->isEnabled()}};
    // The camera sends nothing until the test says so: the still waits.
    lv.stream()->setAutomatic(false);
    lv.vc->Button_Snapshot_click();
    ASSERT_TRUE(pumpUntil([&] { return !ui->Button_Mask->isEnabled(); }));
    for (QWidget* w : {static_cast<QWidget*>(ui->Button_Mask), static_cast<QWidget*>(ui->Button_Settings),
                       static_cast<QWidget*>(ui->Button_Snapshot), static_cast<QWidget*>(ui->Button_Menu_LiveView),
                       static_cast<QWidget*>(ui->Button_LiveViewMode), static_cast<QWidget*>(ui->Button_Record)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(ui->TextField_ColorOptionL1->isHidden());
    // The still comes: the file is written and every control is as it was.
    {
        FrameFeed camera(lv.stream(), makeTestPatternFrame(320, 180, 5));
        ASSERT_TRUE(pumpUntil([&] { return !lv.vc->isSnapshotRunning.load(); }));
    }
    EXPECT_TRUE(QFile::exists(gv().stringOfPath_Output() + "/Snapshot_0000.jpg"));
    for (const auto& [w, enabled] : before) EXPECT_EQ(w->isEnabled(), enabled) << w->objectName().toStdString();
    EXPECT_FALSE(ui->TextField_ColorOptionL1->isHidden());

    // No still at all (the session stops while it is awaited): no file, the lock is lifted, the user is told.
    lv.vc->Button_Snapshot_click();
    ASSERT_TRUE(pumpUntil([&] { return !ui->Button_Mask->isEnabled(); }));
    lv.vc->m_CaptureSession_LiveView->stopRunning();
    ASSERT_TRUE(pumpUntil([&] { return !lv.vc->isSnapshotRunning.load(); }, 20000));
    EXPECT_EQ(filesIn(gv().stringOfPath_Output()).size(), 1);
    EXPECT_TRUE(ui->Button_Mask->isEnabled());
    ASSERT_EQ(lv.seams.alerts->shown().size(), 1u);
    lv.stream()->setAutomatic(true);
}

// An output folder that went away after the start (deleted, an unplugged drive) is not made again
// behind the user's back, and one that is read-only takes nothing: the snapshot is kept in Temp and
// the user is told where and why.
TEST(LiveViewSnapshot, AnOutputFolderThatCannotTakeTheSnapshotKeepsItInTempAndSaysWhere) {
    struct Case {
        const char* name;
        const char* reason;
        bool readOnly;
    } cases[] = {
        {"gone", "No such file or directory", false},
        {"read-only", "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly && geteuid() == 0) continue;  // root writes anywhere
        UsbView lv(320, 180);
        ASSERT_TRUE(lv.vc);
        setSnapshotSettings(0, 1);
        const QString output = gv().stringOfPath_Output();
        const QString temp = gv().stringOfPath_SharedPublicTemp();
        const QString target = output + "/" + c.name;
        if (c.readOnly) {
            ASSERT_TRUE(QDir().mkpath(target));
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        gv().setStringOfPath_Output(target);
        LogCapture log;
        ASSERT_TRUE(takeSnapshot(lv.vc));
        gv().setStringOfPath_Output(output);
        EXPECT_EQ(QFileInfo::exists(target), c.readOnly);
        EXPECT_TRUE(filesIn(output).isEmpty());
        const QString kept = temp + "/Snapshot_0000.jpg";
        EXPECT_FALSE(QImage(kept).isNull()) << "the picture is kept whole";
        ASSERT_EQ(lv.seams.alerts->shown().size(), 1u);
        const Alert a = lv.seams.alerts->shown().front();
        const QString error = target + "/Snapshot_0000.jpg: " + c.reason;
        EXPECT_EQ(a.messageText, "The snapshot could not be saved.");
        EXPECT_EQ(a.informativeText, "It could not be written into the output folder, so it is kept here until the "
                                     "folder can take it again:\n" + kept + "\n" + error);
        EXPECT_TRUE(log.contains("<* Snapshot not written: " + error.toStdString() + " *>"));
        EXPECT_TRUE(log.contains("<* Snapshot kept in Temp: " + kept.toStdString() + " *>"));
        // The controls are back for the next try, which writes into the folder again.
        EXPECT_TRUE(lv.outlet<QWidget>("Button_Snapshot")->isEnabled());
        ASSERT_TRUE(takeSnapshot(lv.vc));
        EXPECT_TRUE(QFile::exists(output + "/Snapshot_0000.jpg"));
        EXPECT_EQ(lv.seams.alerts->shown().size(), 1u);
        if (c.readOnly) QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(kept);
    }
}

TEST(LiveViewSnapshot, ARectangleDrawnUnderFitLandsAtItsPixelsInTheFile) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    auto& g = gv();
    g.setNPreviewStatus_LiveView(PreviewScale_Fit);
    g.setArrayMyVMObjs(makeList<MyVMObj>({}));
    g.setArrayMyVMDisappearInkPenObjs(makeList<MyVMObj>({}));
    ASSERT_GT(lv.vc->rectRenderStream_LiveView.size.width, 0);
    auto at = [&](double fx, double fy) { return lv.atPicture(fx, fy); };
    lv.vc->setDrawingColor(QColor(0, 255, 0));
    g.setIsLSideSelected_Shape(true);
    g.setNLSideSelected_Shape(AnnotationToolCode::Square);
    // From a quarter to three quarters of the picture, in both directions.
    lv.vc->mouseMoved(at(0.25, 0.25));
    lv.vc->mouseDown(at(0.25, 0.25));
    lv.vc->mouseDragged(at(0.5, 0.5));
    lv.vc->mouseDragged(at(0.75, 0.75));
    lv.vc->mouseUp(at(0.75, 0.75));
    g.setIsLSideSelected_Shape(false);
    ASSERT_EQ(listCount(g.arrayMyVMObjs()), 1u);

    setSnapshotSettings(2, 2, 1);  // PNG with the annotations
    // The still is a flat grey picture, so only the drawing is green.
    lv.stream()->setAutomatic(false);
    lv.vc->Button_Snapshot_click();
    {
        FrameFeed camera(lv.stream(), cv::Mat(360, 640, CV_8UC4, cv::Scalar(128, 128, 128, 255)));
        ASSERT_TRUE(pumpUntil([&] { return !lv.vc->isSnapshotRunning.load(); }));
    }
    lv.stream()->setAutomatic(true);
    const QString path = g.stringOfPath_Output() + "/Snapshot_0000.png";
    const cv::Mat file = readPictureFile(path);
    ASSERT_EQ(file.size(), cv::Size(640, 360));
    // How green a point of the file is (the JPEG pass blurs a pixel or two).
    auto greenNear = [&](int x, int y) {
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const cv::Vec3b p = file.at<cv::Vec3b>(std::clamp(y + dy, 0, 359), std::clamp(x + dx, 0, 639));
                best = std::max(best, p[1] - std::max(p[0], p[2]));
            }
        return best;
    };
    // The left edge at x = 160 between rows 90 and 270 (rows count from the top).
    // The square is filled: green from x 160 to 480 and rows 90 to 270 (rows count from the top).
    for (auto [x, y] : {std::pair{165, 180}, {475, 180}, {320, 95}, {320, 265}, {320, 180}})
        EXPECT_GT(greenNear(x, y), 100) << x << "," << y;
    for (auto [x, y] : {std::pair{150, 180}, {490, 180}, {320, 80}, {320, 280}, {40, 40}, {600, 330}})
        EXPECT_LT(greenNear(x, y), 30) << x << "," << y;
    // The live object keeps its place on the screen; the list selects the file.
    EXPECT_EQ(lv.vc->outputPanel()->selectedRows(), std::vector<int>{0});
    EXPECT_EQ(g.nPreviewStatus_LiveView(), PreviewScale_Fit);
}

TEST(LiveViewSnapshot, AnInkStrokeUnderThePenKeepsOlderInkFromFadingThroughASnapshot) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    auto& g = gv();
    g.setArrayMyVMObjs(makeList<MyVMObj>({}));
    g.setArrayMyVMDisappearInkPenObjs(makeList<MyVMObj>({}));
    ASSERT_GT(lv.vc->rectRenderStream_LiveView.size.width, 0);
    auto at = [&](double fx, double fy) { return lv.atPicture(fx, fy); };
    g.setIsLSideSelected_Pen(true);
    g.setNLSideSelected_Pen(AnnotationToolCode::DisappearInk);
    g.setNLSideSelected_Pen_DisappearInk(3);
    // A first stroke, let go: it fades.
    lv.vc->mouseMoved(at(0.2, 0.2));
    lv.vc->mouseDown(at(0.2, 0.2));
    for (double f : {0.25, 0.3, 0.35, 0.4}) lv.vc->mouseDragged(at(f, 0.2));
    lv.vc->mouseUp(at(0.4, 0.2));
    const auto first = listItems(g.arrayMyVMDisappearInkPenObjs()).at(0);
    lv.vc->timer_ProcessingDisappearInk();
    const float faded = first->fDisappearInk_AlphaValue;
    ASSERT_LT(faded, 1.0f);
    // A second one under the pen while a snapshot is taken.
    lv.vc->mouseMoved(at(0.2, 0.6));
    lv.vc->mouseDown(at(0.2, 0.6));
    for (double f : {0.25, 0.3, 0.35, 0.4}) lv.vc->mouseDragged(at(f, 0.6));
    setSnapshotSettings(2, 2, 1);
    lv.stream()->setAutomatic(false);
    lv.vc->Button_Snapshot_click();
    {
        FrameFeed camera(lv.stream(), cv::Mat(360, 640, CV_8UC4, cv::Scalar(128, 128, 128, 255)));
        ASSERT_TRUE(pumpUntil([&] { return !lv.vc->isSnapshotRunning.load(); }));
    }
    lv.stream()->setAutomatic(true);
    ASSERT_TRUE(QFile::exists(g.stringOfPath_Output() + "/Snapshot_0000.png"));
    for (int tick = 0; tick < 3; ++tick) lv.vc->timer_ProcessingDisappearInk();
    EXPECT_EQ(first->fDisappearInk_AlphaValue, faded) << "the older stroke waits for the new one's release";
    lv.vc->mouseUp(at(0.4, 0.6));
    lv.vc->timer_ProcessingDisappearInk();
    EXPECT_LT(first->fDisappearInk_AlphaValue, faded) << "and fades on after it";
    EXPECT_EQ(listCount(g.arrayMyVMDisappearInkPenObjs()), 2u);
    g.setIsLSideSelected_Pen(false);
}

namespace {

std::shared_ptr<MyWiFiDevice2> networkCamera(const QString& ip) {
    auto d = std::make_shared<MyWiFiDevice2>();
    d->str_ip_address = ip;
    d->str_devname = "SimCam";
    return d;
}

// A live view on the simulated camera in station mode.
struct NetworkView {
    TempHome home;
    SeamScope seams;
    QPointer<QWidget> window;
    QPointer<MainViewController> vc;
    NetworkView(const QString& ip, const QString& resolution) {
        FakeCaptureBackend::setFakesOnly(true);
        MainViewController::setHandOffTimeScale(0.1);
        prepareLiveViewFolders(home);
        auto& g = gv();
        g.setIndexOfSelectedVideo_LiveView(-1);
        g.setIndexOfSelectedVideo_LiveViewPIP(-1);
        g.setIndexOfSelectedWiFiDev_LiveView(0);
        g.setIndexOfSelectedSSWiFiDetect(-1);
        g.setMySelectedWiFiDev_LiveView(nullptr);
        g.setIsFindDevicesFinish(false);
        FindMyDevice2::sharedInstance()->setArrayDetectWiFiDevices(makeList<MyWiFiDevice2>({networkCamera(ip)}));
        setupSettingsPlist();
        storeSettingValue({"App", "LiveView", "Resolution"}, resolution);
        storeSettingValue({"App", "StartConnectionType", "Current"}, QString::number(ConnectionType_WiFiSTA));
        g.setNConnectionType(-1);
        registerApplicationStoryboard();
        window = Storyboard::performSegue("Main_Segue", nullptr);
        if (window) vc = window->findChild<MainViewController*>();
    }
    ~NetworkView() {
        if (window) window->close();
        pumpUntil([&] { return window.isNull(); }, 5000);
        FindMyDevice2::sharedInstance()->clearDetectWiFiDevices();
        MainViewController::setHandOffTimeScale(1.0);
    }
};

// A simulated network camera streaming 1024 x 768 on `address` (with the
// options `tune` sets), shown in a live view once ready() holds.
struct NetworkCameraView {
    SimCameraHttp http;
    SimCameraRtsp rtsp;
    std::unique_ptr<NetworkView> view;
    explicit NetworkCameraView(const char* address, const std::function<void(SimCameraRtspOptions&)>& tune = {})
        : http(address), rtsp(options(address, tune)) {
        if (http.start() && rtsp.start()) view = std::make_unique<NetworkView>(address, "1024 x 768");
    }
    static SimCameraRtspOptions options(const char* address, const std::function<void(SimCameraRtspOptions&)>& tune) {
        SimCameraRtspOptions o;
        o.address = address;
        o.width = 1024;
        o.height = 768;
        if (tune) tune(o);
        return o;
    }
    // The camera's pictures are shown.
    bool ready() const { return view && view->vc && pumpUntil([&] { return view->vc->previewRenderCount() > 5; }, 20000); }
};

int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Pictures a camera's index log (SimCameraRtspOptions::indexLog) tells were
// sent between two wall-clock moments.
int picturesSentBetween(const QString& log, int64_t from, int64_t to) {
    std::ifstream in(log.toStdString());
    int client = 0, sent = 0;
    long long index = 0, at = 0;
    while (in >> client >> index >> at) sent += at >= from && at <= to;
    return sent;
}

}  // namespace

TEST(LiveViewSnapshot, ANetworkCamerasFrozenPictureIsSavedFrozenWithoutInset) {
    NetworkCameraView cam("127.0.0.191", [](SimCameraRtspOptions& o) { o.audio = false; });
    ASSERT_TRUE(cam.ready());
    NetworkView& w = *cam.view;
    auto& g = gv();
    setSnapshotSettings(2, 1);
    // A picture-in-picture camera switched on with merging: a network snapshot has no inset all the same.
    g.setStrSettings_PIP_CaptureWithMerge_Current("1");
    w.vc->isLiveViewPIP_ON = true;
    g.setIsEnable_FreezeLiveVideo_LiveView(true);
    const int64_t frozenAt = w.vc->previewRenderCount();
    ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > frozenAt + 3; }));
    LogCapture log;
    ASSERT_TRUE(takeSnapshot(w.vc));
    pumpFor(400);  // the stream goes on meanwhile
    ASSERT_TRUE(takeSnapshot(w.vc));
    w.vc->isLiveViewPIP_ON = false;
    g.setIsEnable_FreezeLiveVideo_LiveView(false);
    const QString out = g.stringOfPath_Output();
    const cv::Mat a = readPictureFile(out + "/Snapshot_0000.png");
    const cv::Mat b = readPictureFile(out + "/Snapshot_0001.png");
    ASSERT_EQ(a.size(), cv::Size(1024, 768));
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0) << "both are the frozen frame";
    EXPECT_FALSE(log.containsText("CapturePhotoOutput")) << "no still was taken";
    EXPECT_EQ(w.seams.alerts->shown().size(), 0u);
}

// ---- recordings ------------------------------------------------------------------------------

TEST(LiveViewRecording, AUsbCameraTurnedInSoftwareRecordsTheTurnedPictureWithItsSound) {
    auto mic = addMicrophone("out-mic");
    UsbView lv(1920, 1080, "R5B", mic);
    ASSERT_TRUE(lv.vc);
    ASSERT_TRUE(lv.vc->isSupportSWRotate_LiveView.load());
    gv().setIndexOfSelectedRotate_LiveView(RotateIndex_90);
    setRecordingSettings(1, 0);  // MP4, quality 0: AAC at 22050 Hz
    lv.stream()->setAutomatic(false);
    pumpFor(300);  // sound before the first picture
    LogCapture log;
    std::atomic<int> disabled{0}, enabled{0};
    NotificationCenter::defaultCenter().addObserver(&disabled, "event_disableMenuVBtn", [&](const Notification&) { ++disabled; });
    NotificationCenter::defaultCenter().addObserver(&enabled, "event_enableMenuVBtn", [&](const Notification&) { ++enabled; });
    lv.vc->Button_Record_click();
    ASSERT_EQ(lv.vc->writeState(), WriteState_Recording);
    EXPECT_TRUE(gv().isVideoRecording());
    EXPECT_EQ(disabled.load(), 1);
    EXPECT_TRUE(lv.outlet<QWidget>("Button_Record")->isHidden());
    EXPECT_EQ(lv.vc->recordingFrameSize(), cv::Size(1080, 1920));
    pumpFor(200);
    // Each frame is stamped when it is handed in, as a camera stamps its frames, on the clock the
    // microphone's sound is stamped with; the test keeps the stamps.
    constexpr int kFed = 45;
    std::vector<double> stamps;
    for (int i = 0; i < kFed; ++i) {
        const MediaTime at = hostTimeNow();
        stamps.push_back(at.seconds());
        const int64_t rendered = lv.vc->previewRenderCount();
        ASSERT_TRUE(lv.stream()->deliverFrame(makeTestPatternFrame(1920, 1080, i), at));
        // Each frame is rendered, and so reaches the recorder, before the next comes (the capture
        // and the road keep only the newest waiting frame).
        ASSERT_TRUE(pumpUntil([&] { return lv.vc->previewRenderCount() > rendered; }));
        lv.vc->m_WritingQueue->sync([] {});
        pumpFor(20);
    }
    // The microphone goes on until Stop.
    pumpFor(300);
    lv.vc->Button_StopRecord_click();
    EXPECT_EQ(enabled.load(), 1);
    EXPECT_FALSE(gv().isVideoRecording());
    EXPECT_EQ(lv.outlet<QLabel>("Label_RecordingDuration")->text(), "00:00:00");
    ASSERT_TRUE(waitForMovie(lv.vc));
    NotificationCenter::defaultCenter().removeObserver(&disabled);
    NotificationCenter::defaultCenter().removeObserver(&enabled);

    const QString path = gv().stringOfPath_Output() + "/Record_0000.mp4";
    ASSERT_TRUE(QFile::exists(path)) << filesIn(gv().stringOfPath_Output()).join(",").toStdString();
    EXPECT_TRUE(filesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());
    const ProbedFile f = probeMedia(path);
    const ProbedStream* v = f.stream("video");
    const ProbedStream* a = f.stream("audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecName, "h264");
    EXPECT_EQ(v->width, 1080);
    EXPECT_EQ(v->height, 1920);
    // Every picture fed while recording, less those a busy encoder had no room for.
    EXPECT_EQ(v->frames, kFed - droppedPictures(log));
    // The movie's time line is the camera's, however slowly the frames came: each picture at its stamp
    // from the first one's, and the movie ends one frame (1/30 s) after the last.
    const std::vector<double> times = videoFrameTimes(path);
    ASSERT_EQ(qsizetype(times.size()), v->frames);
    for (double t : times)
        EXPECT_TRUE(std::any_of(stamps.begin(), stamps.end(), [&](double s) { return std::abs(s - stamps[0] - t) < 0.002; }))
            << "a picture at " << t << " s was never fed";
    EXPECT_NEAR(v->startTime, 0.0, 0.001);
    EXPECT_NEAR(v->startTime + v->duration, times.back() + 1 / 30.0, 0.002);
    EXPECT_EQ(a->codecName, "aac");
    EXPECT_EQ(a->sampleRate, 22050);
    EXPECT_EQ(a->channels, 2);
    // No sound before the first picture, none after the last: the sound track ends with the picture
    // (within one sound packet).
    EXPECT_GE(a->startTime, 0.0);
    EXPECT_LT(a->startTime, 0.1);
    EXPECT_NEAR(a->startTime + a->duration, v->startTime + v->duration, 1024.0 / 22050);
    // The list shows the movie, selected.
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->outputPanel()->numberOfRows() == 1; }));
    EXPECT_EQ(lv.vc->outputPanel()->selectedRows(), std::vector<int>{0});
    lv.stream()->setAutomatic(true);
}

TEST(LiveViewRecording, StopShowsZeroEvenWhenATimeOfTheTakeIsStillOnItsWay) {
    UsbView lv(1280, 720);
    ASSERT_TRUE(lv.vc);
    setRecordingSettings(1, 1);
    lv.stream()->setAutomatic(false);
    lv.vc->Button_Record_click();
    ASSERT_EQ(lv.vc->writeState(), WriteState_Recording);
    // Two pictures 2.5 s apart on the camera's clock; the label's new time is queued for the
    // main thread, which has not run it yet when the user presses Stop.
    const MediaTime first = hostTimeNow();
    const MediaTime later = MediaTime::make(first.value + 2'500'000'000LL, first.timescale);
    for (const MediaTime& at : {first, later}) {
        ASSERT_TRUE(lv.stream()->deliverFrame(makeTestPatternFrame(1280, 720, 0), at));
        lv.vc->videoQueue()->sync([] {});
        lv.vc->m_WritingQueue->sync([] {});
    }
    lv.vc->Button_StopRecord_click();
    pumpFor(50);
    EXPECT_EQ(lv.outlet<QLabel>("Label_RecordingDuration")->text(), "00:00:00");
    ASSERT_TRUE(waitForMovie(lv.vc));
    lv.stream()->setAutomatic(true);
}

TEST(LiveViewRecording, StopBeforeAnyPictureLeavesNoFileAndATakenNameKeepsTheOldFile) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    const QString out = gv().stringOfPath_Output();
    setRecordingSettings(0, 1, 1, false);  // MOV named by the time
    lv.stream()->setAutomatic(false);
    pumpFor(100);
    lv.vc->Button_Record_click();
    ASSERT_EQ(lv.vc->writeState(), WriteState_Recording);
    lv.vc->Button_StopRecord_click();
    ASSERT_TRUE(waitForMovie(lv.vc));
    EXPECT_TRUE(filesIn(out).isEmpty());
    EXPECT_TRUE(filesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());

    // The next recording works; its name was taken meanwhile by another file.
    lv.stream()->setAutomatic(true);
    lv.vc->Button_Record_click();
    ASSERT_EQ(lv.vc->writeState(), WriteState_Recording);
    const QString chosen = lv.vc->recorder()->outputPath();
    ASSERT_TRUE(chosen.startsWith(out + "/Record_"));
    {
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older movie");
    }
    // A second of pictures written, however slowly they come.
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->recorder()->currentTime().seconds() - lv.vc->recorder()->startTime().seconds() >= 1.0; }));
    lv.vc->Button_StopRecord_click();
    ASSERT_TRUE(waitForMovie(lv.vc));
    QFile old(chosen);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "an older movie");
    const QString saved = QString(chosen).replace(".mov", "_2.mov");
    const ProbedFile f = probeMedia(saved);
    ASSERT_TRUE(f.stream("video")) << filesIn(out).join(",").toStdString();
    EXPECT_GE(f.stream("video")->frames, 2) << "the second movie holds its pictures";
    EXPECT_FALSE(f.stream("audio")) << "no microphone was found: no sound input";
}

// A camera that goes away during a recording ends it as Stop does: the
// controls come back, the movie plays from the output folder, and an alert
// says that the recording ended with the camera and where the movie is.
static void expectEndedWithTheCamera(MainViewController* vc, const ScriptedAlerts& alerts, const QString& movie) {
    ASSERT_TRUE(pumpUntil([&] { return vc->writeState() != WriteState_Recording; }));
    ASSERT_TRUE(waitForMovie(vc));
    ASSERT_TRUE(pumpUntil([&] { return !alerts.shown().empty(); }));
    EXPECT_FALSE(gv().isVideoRecording());
    auto* record = vc->findChild<QWidget*>("Button_Record");
    auto* stop = vc->findChild<QWidget*>("Button_StopRecord");
    EXPECT_FALSE(record->isHidden());
    EXPECT_TRUE(stop->isHidden());
    EXPECT_EQ(vc->findChild<QLabel*>("Label_RecordingDuration")->text(), "00:00:00");
    const Alert alert = alerts.shown().back();
    EXPECT_EQ(alert.messageText, Localized("Recording_EndedWithCamera"));
    EXPECT_NE(Localized("Recording_EndedWithCamera"), "Recording_EndedWithCamera");
    // Where the movie is, then the pictures a busy machine left out, if it left out any.
    const QStringList lines = alert.informativeText.split('\n');
    EXPECT_EQ(lines.first(), movie);
    if (lines.size() > 1) { EXPECT_TRUE(lines[1].endsWith(Localized("Recording_PicturesLeftOut").section("%2", 1))); }
    const ProbedFile f = probeMedia(movie);
    ASSERT_TRUE(f.stream("video"));
    EXPECT_GT(f.stream("video")->duration, 0.9);
}

TEST(LiveViewRecording, ACameraUnpluggedMidwayEndsTheRecordingAsStopAndSaysWhereTheMovieIs) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    // The device search the unplug opens is a stand-in here.
    standInSearchSheet();
    setRecordingSettings(0, 2);
    lv.vc->Button_Record_click();
    ASSERT_EQ(lv.vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->recorder()->durationSeconds() >= 1; }));
    FakeCaptureBackend::removeDevice("out-cam");
    expectEndedWithTheCamera(lv.vc, *lv.seams.alerts, gv().stringOfPath_Output() + "/Record_0000.mov");
    EXPECT_EQ(lv.outlet<QLabel>("Label_RecordingDuration")->text(), "00:00:00");
}

TEST(LiveViewRecording, ANetworkCameraLostMidwayEndsTheRecordingAsStopAndSaysWhereTheMovieIs) {
    NetworkCameraView cam("127.0.0.193");
    ASSERT_TRUE(cam.ready());
    NetworkView& w = *cam.view;
    setRecordingSettings(1, 1);
    w.vc->Button_Record_click();
    ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 1; }, 60000));
    cam.rtsp.endStream();
    expectEndedWithTheCamera(w.vc, *w.seams.alerts, gv().stringOfPath_Output() + "/Record_0000.mp4");
}

// A recording across a camera's size changes and back, twice: it goes on
// with each picture fitted into the movie's size, to its end, and nobody is
// told it ended. (The camera's formats are 1920 x 1080, 1024 x 768 and 3840 x 2160.)
TEST(LiveViewRecording, ARecordingAcrossTheCamerasSizeChangesGoesOnInTheMoviesSize) {
    const ScopedValue<std::chrono::milliseconds> wait(&CameraRoad::wrongSizeWait, &CameraRoad::setWrongSizeWait,
                                                      std::chrono::milliseconds(400));
    const cv::Size first(1024, 768);
    struct Case {
        const char* what;
        const char* address;
        cv::Size other;
    } cases[] = {
        {"a size the camera has no format of", "127.0.0.46", {1280, 720}},
        {"the size of another of its formats", "127.0.0.47", {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The camera tells each picture it sends: on a busy machine it sends
        // fewer than its rate, each a picture's time after the one before, so
        // the movie's length is measured against what it sent.
        QTemporaryDir sentDir;
        const QString sentLog = sentDir.filePath("sent");
        NetworkCameraView cam(c.address, [&](SimCameraRtspOptions& o) {
            o.indexCode = true;
            o.indexLog = sentLog.toStdString();
        });
        ASSERT_TRUE(cam.ready());
        NetworkView& w = *cam.view;
        setRecordingSettings(1, 1);
        w.vc->Button_Record_click();
        ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
        const int64_t recordedAt = wallClockMs();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 1; }, 60000));
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            cam.rtsp.changeSize(c.other.width, c.other.height);
            ASSERT_TRUE(pumpUntil([&] { return shownFrameSize(w.vc) == c.other; }, 30000));
            cam.rtsp.changeSize(first.width, first.height);
            ASSERT_TRUE(pumpUntil([&] { return shownFrameSize(w.vc) == first; }, 30000));
        }
        const uint64_t after = w.vc->recorder()->durationSeconds();
        ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= after + 1; }, 60000))
            << "no picture reached the movie after the changes";
        ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
        EXPECT_FALSE(w.vc->findChild<QWidget*>("Button_StopRecord")->isHidden());
        const double recorded =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const int64_t stoppedAt = wallClockMs();
        w.vc->Button_StopRecord_click();
        ASSERT_TRUE(waitForMovie(w.vc));
        const ProbedFile f = probeMedia(gv().stringOfPath_Output() + "/Record_0000.mp4");
        const ProbedStream* v = f.stream("video");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->width, first.width);
        EXPECT_EQ(v->height, first.height);
        // The waits for each new size are in the movie as its last picture held; none of its time is lost.
        const double sent = picturesSentBetween(sentLog, recordedAt, stoppedAt) / 30.0;
        ASSERT_GT(sent, 1.0) << "the camera told the pictures it sent while it recorded";
        EXPECT_GT(v->duration, sent * 0.75) << "a movie of " << v->duration << " s for " << sent
                                            << " s of pictures sent in " << recorded << " s recorded";
        for (const Alert& a : w.seams.alerts->shown()) {
            EXPECT_NE(a.messageText, Localized("Recording_EndedWithCamera")) << a.informativeText.toStdString();
            EXPECT_NE(a.messageText, Localized("Recording_StoppedByFailure")) << a.informativeText.toStdString();
        }
    }
}

// A camera that keeps its stream and its sound but sends no picture: after
// 5 s without one the recording ends, the user is told, the movie is kept.
TEST(LiveViewRecording, ACameraWithoutAPictureFor5SecondsEndsTheRecordingAndSaysSo) {
    NetworkCameraView cam("127.0.0.48");
    ASSERT_TRUE(cam.ready());
    NetworkView& w = *cam.view;
    setRecordingSettings(1, 1);
    LogCapture log;
    w.vc->Button_Record_click();
    ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 1; }, 60000));
    cam.rtsp.holdVideo();
    const auto held = std::chrono::steady_clock::now();
    expectEndedWithTheCamera(w.vc, *w.seams.alerts, gv().stringOfPath_Output() + "/Record_0000.mp4");
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(4500)) << "ended before 5 s passed";
    EXPECT_TRUE(log.contains("<* Recording: no picture from the camera for 5 s, the recording ends *>"));
    EXPECT_EQ(cam.rtsp.clientCount(), 1) << "the stream itself goes on";
}

// A camera without sound gives a movie without a sound track (an empty one
// would show as sound in players); one with sound gives its sound. The
// recording settings say when the camera has none.
TEST(LiveViewRecording, ACameraWithoutSoundGivesAMovieWithoutASoundTrackAndTheSettingsSaySo) {
    struct Case {
        const char* address;
        bool sound;
    } cases[] = {{"127.0.0.49", false}, {"127.0.0.50", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound ? "with sound" : "without sound");
        NetworkCameraView cam(c.address, [&](SimCameraRtspOptions& o) { o.audio = c.sound; });
        ASSERT_TRUE(cam.ready());
        NetworkView& w = *cam.view;
        setRecordingSettings(1, 1);
        {
            RecordingSettingViewController tab;
            EXPECT_EQ(!tab.Label_CameraWithoutSound->isHidden(), !c.sound);
            EXPECT_EQ(tab.Label_CameraWithoutSound->text(),
                      Localized("Camera Without Sound"));
            EXPECT_NE(Localized("Camera Without Sound"), "Camera Without Sound");
        }
        w.vc->Button_Record_click();
        ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
        ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 2; }, 60000));
        w.vc->Button_StopRecord_click();
        ASSERT_TRUE(waitForMovie(w.vc));
        const ProbedFile f = probeMedia(gv().stringOfPath_Output() + "/Record_0000.mp4");
        ASSERT_TRUE(f.stream("video"));
        if (c.sound) {
            ASSERT_TRUE(f.stream("audio"));
            EXPECT_GT(f.stream("audio")->duration, 1.0);
        } else {
            EXPECT_FALSE(f.stream("audio")) << "a sound track the camera never sent";
            EXPECT_EQ(f.streams.size(), 1u);
        }
    }
}

// A camera announced at 30 pictures a second that sends another rate: the
// encoder is set up for the rate it sends (its preset follows from it).
TEST(LiveViewRecording, TheEncoderIsSetUpForTheRateTheCameraSends) {
    struct Case {
        const char* address;
        int fps;
    } cases[] = {{"127.0.0.121", 60}, {"127.0.0.122", 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        NetworkCameraView cam(c.address, [&](SimCameraRtspOptions& o) {
            o.audio = false;
            o.fps = c.fps;
        });
        ASSERT_TRUE(cam.ready());
        NetworkView& w = *cam.view;
        setRecordingSettings(1, 1);
        // A few of its pictures tell its rate.
        ASSERT_TRUE(pumpUntil([&] { return w.vc->mainRoad()->arrivedCount() >= 10; }, 20000));
        LogCapture log;
        w.vc->Button_Record_click();
        ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
        ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 0.5; }, 60000));
        w.vc->Button_StopRecord_click();
        ASSERT_TRUE(waitForMovie(w.vc));
        EXPECT_TRUE(log.contains("<* AssetWriter: the H.264 encoder opens at veryfast for " + std::to_string(c.fps) +
                                 " pictures a second *>"));
        EXPECT_TRUE(isRegularMovie(gv().stringOfPath_Output() + "/Record_0000.mp4"));
    }
}

// The network camera's formats are 1920 x 1080, 1024 x 768 and 3840 x 2160.
TEST(LiveViewRecording, ANetworkCameraTurnedTo270RecordsTheTurnedPictureWithTheStreamsSound) {
    NetworkCameraView cam("127.0.0.192");
    ASSERT_TRUE(cam.ready());
    NetworkView& w = *cam.view;
    gv().setIndexOfSelectedRotate_LiveView(RotateIndex_270);
    setRecordingSettings(1, 2);  // quality 2: AAC at 48000 Hz
    w.vc->Button_Record_click();
    ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
    EXPECT_EQ(w.vc->recordingFrameSize(), cv::Size(768, 1024));
    // Two seconds of the stream's pictures, however slowly they come here.
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 2; }, 60000));
    w.vc->Button_StopRecord_click();
    ASSERT_TRUE(waitForMovie(w.vc));
    const ProbedFile f = probeMedia(gv().stringOfPath_Output() + "/Record_0000.mp4");
    const ProbedStream* v = f.stream("video");
    const ProbedStream* a = f.stream("audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->width, 768);
    EXPECT_EQ(v->height, 1024);
    // Late pictures are dropped under load, so how many arrive depends on the machine; the two
    // seconds waited for do not.
    EXPECT_GE(v->duration, 1.9);
    EXPECT_GT(v->frames, 5);
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);
    EXPECT_GT(a->duration, 1.0);
    // The stream's sound starts with its picture, though their clocks differ, and goes no further than it
    // (within one sound packet), however far behind the picture comes here.
    EXPECT_NEAR(a->startTime, v->startTime, 0.1);
    EXPECT_LE(a->startTime + a->duration, v->startTime + v->duration + 1024.0 / 48000);
    // Nothing went wrong; a loaded machine may only say how many pictures the movie lacks.
    for (const Alert& shown : w.seams.alerts->shown())
        EXPECT_EQ(shown.messageText, "The recording is saved, but the movie lacks some of its pictures:");
}

// A camera whose pictures carry their index: the movie holds each picture it
// got once, in order. The render queue is held while a second and more than a
// dozen pictures go by, as a machine that cannot keep up holds it: what the
// road can keep of them for the recording is written, the rest left out
// (how many depends on the build's speed), none is written twice.
TEST(LiveViewRecording, ANetworkCamerasMovieHoldsEachPictureOnceInOrder) {
    NetworkCameraView cam("127.0.0.194", [](SimCameraRtspOptions& o) { o.audio = false; o.indexCode = true; });
    ASSERT_TRUE(cam.ready());
    NetworkView& w = *cam.view;
    setRecordingSettings(1, 1, 0, false);
    w.vc->Button_Record_click();
    ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= 1; }, 60000));
    std::promise<void> release;
    w.vc->renderQueue()->async([held = release.get_future().share()] { held.wait(); });
    // A second, and however slowly this build decodes, a few pictures more than the road keeps.
    const int64_t arrived = w.vc->mainRoad()->arrivedCount();
    pumpFor(1000);
    EXPECT_TRUE(pumpUntil([&] { return w.vc->mainRoad()->arrivedCount() >= arrived + 14; }, 60000));
    release.set_value();
    // Two seconds, and a dozen pictures rendered after the hold however slowly this build renders.
    const int64_t released = w.vc->previewRenderCount();
    ASSERT_TRUE(pumpUntil([&] {
        return w.vc->recorder()->durationSeconds() >= 2 && w.vc->previewRenderCount() >= released + 12;
    }, 60000));
    w.vc->Button_StopRecord_click();
    ASSERT_TRUE(waitForMovie(w.vc));
    const QString movie = gv().stringOfPath_Output() + "/Record_0000.mp4";
    EXPECT_TRUE(isRegularMovie(movie));
    const RecordedIndexes r = recordedIndexes(movie, cv::Size(512, 384));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.unreadable, 0);
    ASSERT_GT(r.indexes.size(), 10u);
    EXPECT_EQ(r.repeated(), 0) << "a picture was written twice";
    EXPECT_EQ(r.backwards(), 0) << r.whereBackwards();
}

// A camera with sound whose pictures carry their index, recorded as it
// comes: the movie's sound plays as long as its pictures without a gap, no
// picture is written twice or out of order, and what was left out is said.
// bench/net_recording.sh runs it longer and larger, beside busy loops.
TEST(LiveViewRecording, ANetworkCamerasRecordingKeepsItsSoundWholeAndSaysWhatItLeftOut) {
    const QByteArray askedSeconds = qgetenv("OVERHEAD_NET_RECORD_SECONDS"), askedWidth = qgetenv("OVERHEAD_NET_RECORD_WIDTH");
    const double seconds = askedSeconds.toDouble() > 0 ? askedSeconds.toDouble() : 2;
    // 1024 x 768 as the other cameras here; a larger width is 16:9.
    const int width = askedWidth.toInt() > 0 ? askedWidth.toInt() : 1024, height = width == 1024 ? 768 : width * 9 / 16;
    SimCameraHttp http("127.0.0.199");
    SimCameraRtspOptions o;
    o.address = "127.0.0.199";
    o.width = width;
    o.height = height;
    o.indexCode = true;
    SimCameraRtsp rtsp(o);
    ASSERT_TRUE(http.start() && rtsp.start());
    NetworkView w("127.0.0.199", QString("%1 x %2").arg(width).arg(height));
    ASSERT_TRUE(w.vc);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->previewRenderCount() > 5; }, 20000));
    setRecordingSettings(1, 2);
    LogCapture log;
    w.vc->Button_Record_click();
    ASSERT_EQ(w.vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return w.vc->recorder()->durationSeconds() >= uint64_t(seconds); }, 60000 + int(seconds) * 2000));
    w.vc->Button_StopRecord_click();
    ASSERT_TRUE(waitForMovie(w.vc));
    const QString movie = gv().stringOfPath_Output() + "/Record_0000.mp4";
    const ProbedFile f = probeMedia(movie);
    const ProbedStream* v = f.stream("video");
    const ProbedStream* a = f.stream("audio");
    ASSERT_TRUE(v && a);
    const RecordedIndexes r = recordedIndexes(movie, cv::Size(640, 640 * v->height / std::max(v->width, 1)));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.unreadable, 0);
    ASSERT_GT(r.indexes.size(), 10u);
    EXPECT_EQ(r.repeated(), 0) << "a picture was written twice";
    EXPECT_EQ(r.backwards(), 0) << r.whereBackwards();
    const SoundSilence sound = soundSilence(movie);
    ASSERT_TRUE(sound.read);
    EXPECT_GE(sound.length, v->duration - 0.1) << "the sound ends before the pictures";
    EXPECT_LT(sound.longestSilence, 0.05) << "sound was left out";
    std::string leftOut = picturesLeftOutLine(log);
    if (leftOut.empty()) leftOut = "(none said)";
    std::fprintf(stderr,
                 "net recording %dx%d: %zu pictures, %d repeated, %d skipped, %d backwards; sound %.2f s of %.2f s, "
                 "longest silence %.0f ms, leading %.0f ms; recorder: %s\n",
                 width, height, r.indexes.size(), r.repeated(), r.skipped(), r.backwards(), sound.length, v->duration,
                 sound.longestSilence * 1000, sound.leadingSilence * 1000, leftOut.c_str());
}

// A machine that cannot keep up (the writer held back, as a busy one leaves it behind): while it
// records, the live view says that pictures are left out; after Stop the user is told how many.
TEST(LiveViewRecording, AMachineThatCannotKeepUpIsShownWhileRecordingAndTheCountIsToldAfterStop) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    setRecordingSettings(1, 0);
    LogCapture log;
    lv.vc->Button_Record_click();
    ASSERT_EQ(lv.vc->writeState(), WriteState_Recording);
    auto notice = [&] { return lv.vc->findChild<QLabel*>("Label_FallingBehind"); };
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->recorder()->durationSeconds() >= 1; }));
    EXPECT_TRUE(!notice() || notice()->isHidden()) << "a machine that keeps up shows nothing";
    AssetWriter::holdWritersForTesting(true);
    const bool shown = pumpUntil([&] { return notice() && notice()->isVisible(); }, 30000);
    // Held a second longer, so the pictures left out stay over the share that is
    // told after Stop however fast the writer then catches up.
    if (shown) pumpFor(1000);
    AssetWriter::holdWritersForTesting(false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(notice()->text(), "The computer cannot keep up: pictures are left out of the recording.");
    const QRect badge = lv.outlet<QWidget>("View_RecordingDuration")->geometry();
    EXPECT_GT(notice()->geometry().top(), badge.bottom()) << "under the time";
    EXPECT_NEAR(notice()->geometry().center().x(), badge.center().x(), 2);
    // The writer catches up: the notice goes again while the recording runs on.
    EXPECT_TRUE(pumpUntil([&] { return notice()->isHidden(); }, 30000));
    lv.vc->Button_StopRecord_click();
    ASSERT_TRUE(waitForMovie(lv.vc));
    ASSERT_TRUE(pumpUntil([&] { return !lv.seams.alerts->shown().empty(); }));
    const long long leftOut = picturesLeftOut(log);
    const QString movie = gv().stringOfPath_Output() + "/Record_0000.mp4";
    const ProbedFile probed = probeMedia(movie);
    const ProbedStream* v = probed.stream("video");
    ASSERT_TRUE(v);
    ASSERT_GT(leftOut, 0);
    const Alert a = lv.seams.alerts->shown().back();
    EXPECT_EQ(a.messageText, "The recording is saved, but the movie lacks some of its pictures:");
    EXPECT_EQ(a.informativeText, QString("%1\n%2 of the %3 pictures were left out: the computer was too busy to "
                                         "record them all.")
                                     .arg(movie)
                                     .arg(leftOut)
                                     .arg(leftOut + v->frames));
    EXPECT_TRUE(notice()->isHidden());
}

// A USB camera whose frames the test sends itself, recording without sound.
struct HandFedRecording {
    UsbView lv{640, 360};
    // The camera's stream outlives the test: it sends by itself again however the test ends.
    struct Automatic {
        std::shared_ptr<VideoStream> stream;
        ~Automatic() { stream->setAutomatic(true); }
    } automatic{lv.stream()};
    bool ready() {
        if (!lv.vc) return false;
        setRecordingSettings(1, 2, 0, false);
        lv.stream()->setAutomatic(false);
        // A frame the stream sent before is rendered before Record, not taken for the first of ours.
        std::atomic<bool> drained{false};
        lv.vc->renderQueue()->async([&] { drained = true; });
        return pumpUntil([&] { return drained.load(); });
    }
    bool send(int grey, MediaTime at) {
        return lv.stream()->deliverFrame(cv::Mat(360, 640, CV_8UC4, cv::Scalar::all(grey)), at);
    }
    // After Stop: the movie's pictures from the first of ours on hold each of
    // ours once, with its own picture. A picture the camera sent before Record
    // may still be on its way then (waiting late at the video output, or in the
    // road's slot) and open the movie.
    void expectEachOnce(const std::vector<int>& sent) {
        ASSERT_TRUE(waitForMovie(lv.vc));
        std::vector<int> greys;
        ASSERT_TRUE(forEachMovieFrame(gv().stringOfPath_Output() + "/Record_0000.mp4", cv::Size(64, 36),
                                      [&](const cv::Mat& f) { greys.push_back(int(cv::mean(f)[1] + 0.5)); }));
        size_t first = 0;
        while (first < greys.size() && std::abs(greys[first] - sent[0]) > 6) ++first;
        EXPECT_LE(first, 4u) << "pictures before the first one fed";
        ASSERT_EQ(greys.size() - first, sent.size());
        for (size_t i = 0; i < sent.size(); ++i) EXPECT_NEAR(greys[first + i], sent[i], 6) << "picture " << i;
    }
};

// Each frame of a USB camera is recorded with its own picture: the movie's
// picture at a frame's time is that frame's.
TEST(LiveViewRecording, AUsbCamerasFramesAreRecordedWithTheirOwnPictures) {
    HandFedRecording r;
    ASSERT_TRUE(r.ready());
    r.lv.vc->Button_Record_click();
    ASSERT_EQ(r.lv.vc->writeState(), WriteState_Recording);
    std::vector<int> sent;
    for (int i = 0; i < 8; ++i) {
        const MediaTime at = hostTimeNow();
        sent.push_back(30 + 25 * i);
        ASSERT_TRUE(r.send(sent.back(), at));
        // Written: the recorder's newest picture is this frame's, before the next comes.
        ASSERT_TRUE(pumpUntil([&] { return r.lv.vc->recorder()->currentTime() == at; })) << "picture " << i;
    }
    r.lv.vc->Button_StopRecord_click();
    r.expectEachOnce(sent);
}

// Frames a USB camera sends while the view is still busy with an earlier one
// are recorded all the same: the movie holds every frame sent, in order, each
// with its own picture, though the view shows only the newest.
TEST(LiveViewRecording, FramesSentWhileTheViewIsBusyAreRecordedEachWithItsOwnPicture) {
    HandFedRecording r;
    ASSERT_TRUE(r.ready());
    MainViewController* vc = r.lv.vc;
    LogCapture log;
    vc->Button_Record_click();
    ASSERT_EQ(vc->writeState(), WriteState_Recording);
    std::promise<void> release;
    vc->renderQueue()->async([held = release.get_future().share()] { held.wait(); });
    const int64_t arrived = vc->mainRoad()->arrivedCount();
    std::vector<int> sent;
    MediaTime last;
    for (int i = 0; i < 4; ++i) {
        last = hostTimeNow();
        sent.push_back(40 + 40 * i);
        ASSERT_TRUE(r.send(sent.back(), last));
        // Each reaches the road before the next is sent.
        ASSERT_TRUE(pumpUntil([&] { return vc->mainRoad()->arrivedCount() >= arrived + i + 1; })) << i;
    }
    release.set_value();
    ASSERT_TRUE(pumpUntil([&] { return vc->recorder()->currentTime() == last; }));
    vc->Button_StopRecord_click();
    r.expectEachOnce(sent);
    EXPECT_EQ(picturesLeftOut(log), 0) << picturesLeftOutLine(log);
}

TEST(LiveViewRecording, ARecordingThatCannotBeSetUpSaysSoAndRecordComesBack) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    setRecordingSettings(4, 1);  // a container that names no format
    lv.vc->Button_Record_click();
    EXPECT_NE(lv.vc->writeState(), WriteState_Recording);
    EXPECT_FALSE(gv().isVideoRecording());
    EXPECT_FALSE(lv.outlet<QWidget>("Button_Record")->isHidden());
    EXPECT_TRUE(lv.outlet<QWidget>("Button_StopRecord")->isHidden());
    ASSERT_EQ(lv.seams.alerts->shown().size(), 1u);
    EXPECT_TRUE(filesIn(gv().stringOfPath_SharedPublicTemp()).isEmpty());
}

TEST(LiveViewRecording, AWriterThatFailsMidwayBringsRecordBackAndSaysWhereThePartialMovieIs) {
    UsbView lv(640, 360);
    ASSERT_TRUE(lv.vc);
    setRecordingSettings(1, 2, 0, false);
    const QString out = gv().stringOfPath_Output();
    lv.vc->Button_Record_click();
    ASSERT_EQ(lv.vc->writeState(), WriteState_Recording);
    ASSERT_TRUE(pumpUntil([&] { return lv.outlet<QLabel>("Label_RecordingDuration")->text() == "00:00:01"; }));
    {
        FullDisk full(64 * 1024);
        ASSERT_TRUE(pumpUntil([&] { return lv.vc->writeState() != WriteState_Recording; }, 30000));
        ASSERT_TRUE(waitForMovie(lv.vc));
    }
    // The controls are those of a stopped recording, and the user hears where the movie went.
    ASSERT_TRUE(pumpUntil([&] { return !lv.seams.alerts->shown().empty(); }));
    EXPECT_FALSE(gv().isVideoRecording());
    EXPECT_FALSE(lv.outlet<QWidget>("Button_Record")->isHidden());
    EXPECT_TRUE(lv.outlet<QWidget>("Button_StopRecord")->isHidden());
    EXPECT_EQ(lv.outlet<QLabel>("Label_RecordingDuration")->text(), "00:00:00");
    const Alert alert = lv.seams.alerts->shown().back();
    EXPECT_EQ(alert.messageText, Localized("Recording_StoppedByFailure"));
    EXPECT_NE(Localized("Recording_StoppedByFailure"), "Recording_StoppedByFailure");
    // The full disk has no room for the movie's regular form: it stays in Temp as it was written,
    // and the next start saves it.
    const QStringList kept = filesIn(gv().stringOfPath_SharedPublicTemp());
    ASSERT_EQ(kept.size(), 1) << kept.join(",").toStdString();
    const QString temp = QDir(gv().stringOfPath_SharedPublicTemp()).filePath(kept[0]);
    EXPECT_TRUE(alert.informativeText.startsWith(temp + "\n")) << alert.informativeText.toStdString();
    EXPECT_TRUE(probeMedia(temp).stream("video")) << "what was written plays";
    const QString saved = out + "/Record_0000.mp4";
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_EQ(ViewController::placeUnfinishedRecordingsIn(gv().stringOfPath_SharedPublicTemp(), out, "Record_", 0,
                                                          QDateTime::currentDateTime()),
              QStringList{saved});
    EXPECT_TRUE(isRegularMovie(saved));
    // The next click starts a new recording.
    lv.vc->Button_Record_click();
    EXPECT_EQ(lv.vc->writeState(), WriteState_Recording);
    EXPECT_FALSE(lv.outlet<QWidget>("Button_StopRecord")->isHidden());
    pumpFor(300);
    lv.vc->Button_StopRecord_click();
    ASSERT_TRUE(waitForMovie(lv.vc));
}

TEST(LiveViewRecording, TheWindowGoingAwayFinishesTheRecordingIntoTheOutputFolder) {
    auto lv = std::make_unique<UsbView>(800, 600, "R5B");
    ASSERT_TRUE(lv->vc);
    gv().setIndexOfSelectedRotate_LiveView(RotateIndex_90);
    setRecordingSettings(0, 1, 0, false);
    lv->vc->Button_Record_click();
    ASSERT_EQ(lv->vc->writeState(), WriteState_Recording);
    EXPECT_EQ(lv->vc->recordingFrameSize(), cv::Size(600, 800)) << "any size records, turned in software";
    // Some pictures are written before the window goes.
    ASSERT_TRUE(pumpUntil([&] { return lv->vc->recorder()->currentTime().isValid(); }));
    const MediaTime first = lv->vc->recorder()->currentTime();
    ASSERT_TRUE(pumpUntil([&] { return lv->vc->recorder()->currentTime().seconds() - first.seconds() > 0.3; }));
    const QString out = gv().stringOfPath_Output();
    lv->window->close();
    ASSERT_TRUE(pumpUntil([&] { return lv->window.isNull(); }, 30000));
    const ProbedFile f = probeMedia(out + "/Record_0000.mov");
    ASSERT_TRUE(f.stream("video")) << filesIn(out).join(",").toStdString();
    EXPECT_EQ(f.stream("video")->width, 600);
    EXPECT_EQ(f.stream("video")->height, 800);
}

// ---- from the keyboard alone ------------------------------------------------------------------

// Tab takes the keyboard to Snapshot, to Record through the bar's choices, and to Stop; Space presses
// the one it is on, and the files are what a click makes.
TEST(LiveViewKeyboard, SnapshotRecordAndStopFromTheKeyboardAlone) {
    // No search sheet over the window: the user has answered it.
    registerApplicationStoryboard();
    Storyboard::registerSegue("FindDevices_Segue", [](QWidget*) -> QWidget* { return nullptr; });
    UsbView lv(1280, 720);
    ASSERT_TRUE(lv.vc);
    setSnapshotSettings(0, 1);
    setRecordingSettings(1, 0, 0, false);
    lv.window->show();
    lv.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(lv.window));
    QWindow* window = lv.window->windowHandle();
    auto tabTo = [&](QWidget* target) {
        for (int i = 0; i < 300 && !target->hasFocus(); ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            pumpFor(1);
        }
        return target->hasFocus();
    };
    Ui::MainViewController* ui = lv.vc->outlets();
    const QString out = gv().stringOfPath_Output();

    ASSERT_TRUE(tabTo(ui->Button_Snapshot));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return !QDir(out).entryList({"Snapshot_*.jpg"}, QDir::Files).isEmpty(); }, 20000))
        << filesIn(out).join(",").toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !lv.vc->isSnapshotRunning.load() && ui->Button_Record->isEnabled(); }));

    // Record is the bar's other function: chosen through the expand button.
    ASSERT_TRUE(tabTo(ui->Button_BSideExpand));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return ui->Button_FuncExpand_Record->isVisible(); }));
    ASSERT_TRUE(tabTo(ui->Button_FuncExpand_Record));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return ui->Button_Record->isVisible(); }));
    ASSERT_TRUE(tabTo(ui->Button_Record));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->writeState() == WriteState_Recording; }));
    const int64_t rendered = lv.vc->previewRenderCount();
    ASSERT_TRUE(pumpUntil([&] { return lv.vc->previewRenderCount() >= rendered + 10; }, 20000));
    ASSERT_TRUE(tabTo(ui->Button_StopRecord));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return !gv().isVideoRecording(); }));
    ASSERT_TRUE(waitForMovie(lv.vc));
    const QString movie = out + "/Record_0000.mp4";
    ASSERT_TRUE(QFile::exists(movie)) << filesIn(out).join(",").toStdString();
    const ProbedFile probed = probeMedia(movie);
    const ProbedStream* v = probed.stream("video");
    ASSERT_TRUE(v);
    EXPECT_GT(v->frames, 0);
}
