// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>

#include "app/BarButton.h"
#include "app/ImageProvider.h"

namespace {
int inkedPixels(const QImage& image) {
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(a.pixel(x, y)) > 0) ++n;
    return n;
}
}  // namespace

TEST(ImageProvider, EveryNameGivesAPictureOfItsSize) {
    const QStringList names = namedImageNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QPixmap pm = namedImage(name);
        ASSERT_FALSE(pm.isNull());
        EXPECT_EQ(pm.deviceIndependentSize().toSize(), namedImageSize(name));
        EXPECT_GT(inkedPixels(pm.toImage()), 0);
    }
    EXPECT_TRUE(namedImage("NoSuchImage").isNull());
    EXPECT_TRUE(namedImageSize("NoSuchImage").isEmpty());
}

// A desktop whose icon theme lacks a standard name still gets a picture: every
// name has a drawing of our own, inked, at the name's size.
TEST(ImageProvider, EveryNameHasADrawingOfItsOwn) {
    for (const QString& name : namedImageNames()) {
        SCOPED_TRACE(name.toStdString());
        const QPixmap pm = ownDrawingOf(name);
        ASSERT_FALSE(pm.isNull());
        EXPECT_EQ(pm.deviceIndependentSize().toSize(), namedImageSize(name));
        EXPECT_GT(inkedPixels(pm.toImage()), pm.width() * pm.height() / 50) << "a mark that can be seen";
    }
    // Stand-ins of different pictures differ.
    EXPECT_NE(ownDrawingOf("Snapshot").toImage(), ownDrawingOf("Record").toImage());
    EXPECT_NE(ownDrawingOf("ArrowLeft").toImage(), ownDrawingOf("ArrowRight").toImage());
    EXPECT_TRUE(ownDrawingOf("NoSuchImage").isNull());
}

TEST(ImageProvider, TheWindowsNamedImagesAreAllThere) {
    // Names the windows ask for by name, the state variants of each included.
    for (const char* name :
         {"Link_USB", "Link_WiFi_AP", "Link_WiFi_STA", "Password_Hide", "Password_Show", "Signal_1_Hover", "Signal_4_Hover",
          "AP_Connected", "AP_Security", "Connection_USB", "Connection_WiFiAP", "Connection_WiFiSTA", "EraserIcon24",
          "FilePicture", "FileVideo", "WBDragImageRotate", "Black_1x1", "AdjMaskScale_Normal", "AdjMaskScale_Hover",
          "AdjMaskScale_Pressed", "Mask_Normal", "Mask_Hover", "Mask_Pressed", "MaskTransparent_Normal",
          "MaskTransparent_Hover", "MaskTransparent_Pressed", "HighlightCircle_Normal", "HighlightCircle_Hover",
          "HighlightCircle_Pressed", "Highlight_Normal", "Highlight_Hover", "Highlight_Pressed", "DesktopPaint_Normal",
          "DesktopPaint_Hover", "DesktopPaint_Pressed", "WhiteboardPaint_Normal", "WhiteboardPaint_Hover",
          "WhiteboardPaint_Pressed"})
        EXPECT_TRUE(hasNamedImage(name)) << name;
    // The three looks of a drawn image differ, so hover and press show.
    const QImage normal = namedImage("Mask_Normal").toImage(), hover = namedImage("Mask_Hover").toImage(),
                 pressed = namedImage("Mask_Pressed").toImage();
    EXPECT_NE(normal, hover);
    EXPECT_NE(normal, pressed);
    EXPECT_EQ(namedImage("Black_1x1").toImage().pixelColor(0, 0), QColor(Qt::black));
}

TEST(ImageProvider, StandardIconsComeFromTheIconTheme) {
    // Offscreen there is no desktop: the fallback theme answers, so standard
    // names are not our drawings (a missing theme package fails here).
    EXPECT_TRUE(QIcon::hasThemeIcon("media-record")) << "icon theme " << fallbackIconThemeName().toStdString() << " missing";
    for (const char* name : {"Snapshot", "Record", "ZoomIn", "Rotate", "Pen", "Eraser", "FilePicture", "Link_USB"})
        EXPECT_FALSE(isOwnDrawing(name)) << name;
    for (const char* name : {"Shape_Triangle", "Mask_Normal", "GridLines_3x3", "Black_1x1"}) EXPECT_TRUE(isOwnDrawing(name)) << name;
}

// A screen of scale factor 2 shows the same pictures, only sharper: the theme
// draws some icons in colour at the larger sizes, and a scale factor must not
// bring those in (the pen turned from grey to colours).
TEST(ImageProvider, AScaleFactorOfTwoShowsTheSamePictures) {
    auto meanInk = [](const QImage& image) {
        const QImage a = image.convertToFormat(QImage::Format_ARGB32);
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                if (qAlpha(p) < 128) continue;
                sum[0] += qRed(p);
                sum[1] += qGreen(p);
                sum[2] += qBlue(p);
                ++n;
            }
        return n ? QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)) : QColor();
    };
    for (const QString& name : namedImageNames()) {
        if (isOwnDrawing(name)) continue;
        SCOPED_TRACE(name.toStdString());
        const QPixmap one = namedImageAtScale(name, 1.0), two = namedImageAtScale(name, 2.0);
        ASSERT_FALSE(one.isNull() || two.isNull());
        EXPECT_EQ(two.size(), one.size() * 2);
        EXPECT_EQ(two.deviceIndependentSize(), one.deviceIndependentSize());
        const QColor a = meanInk(one.toImage()), b = meanInk(two.toImage());
        ASSERT_TRUE(a.isValid() && b.isValid());
        EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 60)
            << a.name().toStdString() << " at 1, " << b.name().toStdString() << " at 2";
    }
}

TEST(ImageProvider, ABarButtonShowsItsImageInEveryLook) {
    BarButton b;
    b.resize(40, 40);
    setBarButtonImages(&b, "Mask");
    const QImage blank = [] {
        BarButton plain;
        plain.resize(40, 40);
        return plain.grab().toImage();
    }();
    const QImage normal = b.grab().toImage();
    EXPECT_NE(normal, blank);
    b.setButtonState(3);
    const QImage selected = b.grab().toImage();
    EXPECT_NE(selected, normal);
    // A titled button keeps its title beside the image.
    BarButton titled("Snapshot");
    titled.resize(120, 40);
    setBarButtonImages(&titled, "Snapshot");
    const QImage t = titled.grab().toImage();
    EXPECT_GT(inkedPixels(t.copy(0, 0, 40, 40)), 0);
    EXPECT_EQ(titled.property("imageName").toString(), "Snapshot");
}
