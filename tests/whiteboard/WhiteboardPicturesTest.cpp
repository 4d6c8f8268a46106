// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures dropped or opened onto the page: their size, place, rotate
// handle, the drop itself and files that are no picture.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "annotation/AnnotationGeometry.h"
#include "annotation/WBSelection.h"
#include "platform/Localized.h"
#include "support/PictureFiles.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteboardTestWindow.h"

// Checks how pictures get onto a whiteboard page: the size arithmetic, insertion, turning by the
// handle, and refusal of what cannot be opened. Apart from the size check, each test builds a
// WhiteboardTestWindow, puts a file or folder in its home folder and sends it in as Qt drag
// events, a posted eventMyWBDragImage or a direct insertPicture call. Results are read back from
// the page's arrayWBObjs, the log or the alerts shown. Pages, selection and tool flags are shared
// through gv(), so they are changed only after the window exists.
TEST(WhiteboardPictures, EveryPictureFitsThe640By480BoxInSinglePrecision) {
    struct Case {
        int w, h;
        double dw, dh;
    } cases[] = {
        {1280, 960, 640, 480}, {1920, 1080, 640, 360}, {800, 600, 640, 480}, {100, 100, 480, 480},
        {1000, 1000, 479, 479}, {4000, 1000, 639, 159},
    };
    // The tighter side sets one scale for both: 1920 x 1080 is held by its width, 640 / 1920 =
    // 1/3, so the height is 360. Small pictures grow to the box. The last two rows come out a
    // point short because the float nearest 0.48 lies just below it, so 1000 times it falls under
    // 480 and loses its fraction; the float nearest 4.8 lies just above, so 100 x 100 still
    // reaches 480.
    for (const Case& c : cases) {
        const Size s = WhiteBoardViewController::pictureDisplaySize(c.w, c.h);
        EXPECT_EQ(s.width, c.dw) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.dh) << c.w << "x" << c.h;
    }
}

TEST(WhiteboardPictures, ADroppedPictureIsCentredWithItsHandleAboveIt) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    // Adding the difference between window and view height leaves the view itself at 1024 x 768,
    // on which every coordinate below rests.
    wb.window->resize(1024, 768 + (wb.window->height() - wb.vc->height()));
    ASSERT_TRUE(pumpUntil([&] { return wb.vc->size() == QSize(1024, 768); }));
    wb.vc->myWhiteboardWindow_WindowDidEndLiveResize();
    const QString png = wb.home.path() + "/drop.png";
    QImage pic(640, 480, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(png));

    LogCapture log;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(wb.home.path() + "/second.png")});
    MyWBDragImageView* drop = wb.ui()->myWBDragImageView;
    // Enter comes before drop, as in a real drag, where Qt delivers no drop to a widget that has
    // not accepted the enter.
    QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(500, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop, &dropped);
    EXPECT_TRUE(log.contains("< Receive drag file: " + png.toStdString() + " >"));

    const auto& objs = wb.page()->arrayWBObjs;
    ASSERT_EQ(objs.size(), 1u) << "only the first file";
    const MyWBObj& o = *objs[0];
    EXPECT_EQ(o.nObjType, 15);
    EXPECT_FALSE(o.isObjSelected);
    EXPECT_EQ(gv().myWBObj(), objs[0]);
    EXPECT_EQ(o.stringOfFile, png);
    // The place comes from the view and not from the drop point (500, 300): (1024 - 640) / 2 = 192
    // and (768 - 480) / 2 = 144, with y counted upwards.
    EXPECT_EQ(o.rect_imageViewObj, makeRect(192, 144, 640, 480));
    EXPECT_EQ(o.pt_Apex1, (Point{192, 144}));
    EXPECT_EQ(o.pt_Apex3, (Point{832, 624}));
    EXPECT_EQ(o.pt_Outer2, (Point{192, 624}));
    EXPECT_EQ(o.pt_Outer4, (Point{832, 144}));
    // The handle sits over the middle of the top edge, 5 points up: 192 + 320 = 512 and 144 + 480
    // + 5 = 629. The 20-point icon is centred on that x, hence its left edge at 502.
    EXPECT_EQ(o.pt_ApexRotate, (Point{512, 629}));
    EXPECT_EQ(o.rectBoundingBox, o.rect_imageViewObj);
    EXPECT_EQ(o.fDegrees, 0);
    ASSERT_TRUE(o.imageView_RotateIcon);
    EXPECT_EQ(fromTopLeft(QRectF(o.imageView_RotateIcon->geometry()), wb.vc->height()), makeRect(502, 629, 20, 20));
    EXPECT_TRUE(o.imageView_RotateIcon->isHidden());
    ASSERT_TRUE(o.imageViewObj);
    EXPECT_EQ(o.imageViewObj->parentWidget(), wb.ui()->View_DispDragImage);
    EXPECT_EQ(fromTopLeft(QRectF(o.imageViewObj->geometry()), wb.vc->height()), makeRect(192, 144, 640, 480));
    // The picture shows on the window and in the page picture.
    const QImage grab = wb.vc->grab().toImage();
    EXPECT_EQ(grab.pixelColor(512, 768 - 384), QColor(Qt::red));
    EXPECT_EQ(wb.page()->nsImage_Thumb.pixelColor(512, 768 - 384), QColor(Qt::red)) << "the insertion refreshed the page";
    EXPECT_TRUE(drop->pixmap().isNull()) << "the drop view keeps nothing";

    // Selected: outline, handles and rotate icon at the next redraw; deselected: the icon goes.
    objs[0]->isObjSelected = true;
    wb.ui()->View_DispDragImage->setNeedsDisplay();
    // No event loop runs between the redraw request and this check, so the icon must already be
    // switched when setNeedsDisplay returns.
    EXPECT_FALSE(o.imageView_RotateIcon->isHidden());
    const QImage marked = wb.vc->grab().toImage();
    // The picture view lies over the layer's marks: the handle shows where it reaches past the picture.
    EXPECT_EQ(marked.pixel(190, 767 - 142), qRgb(255, 255, 255)) << "a white handle square at apex 1";
    EXPECT_EQ(wb.vc->grab().toImage().pixel(190, 767 - 400), marked.pixel(190, 767 - 400));
    objs[0]->isObjSelected = false;
    wb.ui()->View_DispDragImage->setNeedsDisplay();
    EXPECT_TRUE(o.imageView_RotateIcon->isHidden());
}

TEST(WhiteboardPictures, AFileThatIsNoPictureMakesNoObject) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    // The name ends in .png while the content is plain text, so the refusal has to come from
    // reading the file, not from its extension.
    const QString bad = wb.home.path() + "/notes.png";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    LogCapture log;
    // The checks follow at once without pumping events, so they rely on the observer running
    // inside post.
    NotificationCenter::defaultCenter().post("eventMyWBDragImage", bad.toStdString());
    EXPECT_TRUE(wb.page()->arrayWBObjs.empty());
    EXPECT_TRUE(log.contains("<* Not a picture file: " + bad.toStdString() + " *>"));
    EXPECT_TRUE(wb.ui()->View_DispDragImage->imageSubviews().empty());
}

TEST(WhiteboardPictures, WithNoPageADroppedPictureIsIgnored) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    gv().setArrayWBPageObjs(makeList<MyWBPageObjs>({}));
    const QString png = wb.home.path() + "/p.png";
    // The file is a valid picture, which leaves the empty page list as the reason for the false
    // result.
    QImage(10, 10, QImage::Format_ARGB32).save(png);
    LogCapture log;
    EXPECT_FALSE(wb.vc->insertPicture(png));
    EXPECT_FALSE(log.containsText("Receive drag file"));
}

// Whatever inserts also turns: the turned copy is read the way the picture
// was, whatever its format (a GIF, which only Qt's reader reads, among them).
TEST(WhiteboardPictures, EveryPictureThatInsertsTurns) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    const QImage src = halvesPicture();
    const QString png = wb.home.path() + "/halves.png";
    ASSERT_TRUE(src.save(png));
    for (const char* ext : {"gif", "png", "bmp"}) {
        SCOPED_TRACE(ext);
        const QString file = wb.home.path() + "/halves." + ext;
        // halves.png was saved above, so ffmpeg is run only for the gif and the bmp.
        if (!QFile::exists(file)) {
            QByteArray out;
            ASSERT_TRUE(runProgram({"ffmpeg", "-loglevel", "error", "-y", "-i", png, file}, out));
        }
        // Each pass starts from an empty page, so the new picture is at index 0, the index its
        // selection record is given below.
        wb.page()->arrayWBObjs.clear();
        ASSERT_TRUE(wb.vc->insertPicture(file));
        auto pic = wb.page()->arrayWBObjs.back();
        gv().setArrayWBSelectObjs(makeList(WBSelection{makeWBSelectRecord(*pic, 0)}));
        gv().setIsWB_BSideSelected_Select(true);
        const Point r = pic->pt_ApexRotate;
        LogCapture log;
        // The hover must come before the press: it is what sets nPosStatusSelectObjs to Rotate.
        // Five points above the handle's point lies within the icon.
        wb.vc->mouseMoved({r.x, r.y + 5});
        ASSERT_EQ(wb.vc->nPosStatusSelectObjs, SelectPosStatus_Rotate);
        wb.vc->mouseDown({r.x, r.y + 5});
        wb.vc->mouseDragged({r.x - 30, r.y + 5});
        wb.vc->mouseUp({r.x - 30, r.y + 5});
        EXPECT_EQ(pic->fDegrees, 30);
        EXPECT_FALSE(log.containsText("Cannot read the picture again"));
        auto* view = dynamic_cast<WBPictureView*>(pic->imageViewObj.data());
        ASSERT_TRUE(view);
        const QImage turned = view->image();
        ASSERT_EQ(turned.size(), src.size());
        // Turned counter-clockwise: the corner is uncovered, the right half has turned in above the centre.
        EXPECT_EQ(turned.pixelColor(2, 2).alpha(), 0);
        EXPECT_GT(turned.pixelColor(100, 8).blue(), 200);
        EXPECT_GT(turned.pixelColor(100, 92).red(), 200);
    }
}

TEST(WhiteboardPictures, APictureTooLargeToOpenIsRefusedAndTheUserHearsWhy) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    const QString huge = wb.home.path() + "/huge.jpg";  // a few hundred bytes claiming 30000 x 30000 pixels
    ASSERT_TRUE(writeBytes(huge, jpegClaiming(30000, 30000)));
    // Decoded at 4 bytes a pixel, 30000 x 30000 would take about 3.6 GB. The limit of 100 MiB
    // growth at the end therefore shows that the refusal comes before the pixels are allocated and
    // filled.
    const qint64 before = residentBytes();
    NotificationCenter::defaultCenter().post("eventMyWBDragImage", huge.toStdString());
    // The alert may appear only once events are processed, so the test waits for it before reading
    // the first one.
    ASSERT_TRUE(pumpUntil([&] { return !wb.seams.alerts->shown().empty(); }));
    EXPECT_TRUE(wb.page()->arrayWBObjs.empty());
    const Alert alert = wb.seams.alerts->shown().front();
    EXPECT_EQ(alert.messageText, Localized("Picture_CannotOpen"));
    EXPECT_TRUE(alert.informativeText.startsWith("huge.jpg\n"));
    EXPECT_TRUE(alert.informativeText.endsWith(Localized("Picture_TooLarge")));
    EXPECT_LT(residentBytes() - before, 100ll * 1024 * 1024);
}

// A folder dropped as a picture, its name ending in ".png": no object, and
// the user hears that it is a folder.
TEST(WhiteboardPictures, AFolderDroppedAsAPictureIsCalledAFolder) {
    WhiteboardTestWindow wb;
    ASSERT_TRUE(wb.vc);
    const QString folder = wb.home.path() + "/x.png";
    ASSERT_TRUE(QDir().mkpath(folder));
    NotificationCenter::defaultCenter().post("eventMyWBDragImage", folder.toStdString());
    ASSERT_TRUE(pumpUntil([&] { return !wb.seams.alerts->shown().empty(); }));
    EXPECT_TRUE(wb.page()->arrayWBObjs.empty());
    const Alert alert = wb.seams.alerts->shown().front();
    EXPECT_EQ(alert.messageText, Localized("Picture_CannotOpen"));
    EXPECT_EQ(alert.informativeText, "x.png\n" + Localized("Picture_Folder"));
}
