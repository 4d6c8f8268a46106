// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/PictureWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include <turbojpeg.h>

namespace {

// What the encoders did when the caller names nothing: JPEG at 95, PNG at zlib's fastest level.
constexpr int kDefaultJpegQuality = 95;
constexpr int kDefaultPngCompression = 1;

// Qt's PNG writer takes its compression on a 0..100 scale and gives zlib
// the level value * 9 / 91: the zlib levels 1..9 themselves all meant 0,
// an uncompressed file. The least value that gives `zlibLevel`.
int qtPngCompression(int zlibLevel) { return (zlibLevel * 91 + 8) / 9; }

QByteArray encodeWithQt(const QImage& image, const char* format, int quality, int compression, QString* why) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    if (!writer.write(image)) {
        *why = writer.errorString();
        return {};
    }
    return bytes;
}

// A JPEG of every pixel's colour (4:4:4), which Qt's writer does not offer.
QByteArray jpegFullChroma(const QImage& rgb, int quality, QString* why) {
    tjhandle h = tjInitCompress();
    if (!h) {
        *why = QStringLiteral("no JPEG encoder");
        return {};
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray bytes;
    if (tjCompress2(h, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), TJPF_RGB, &out, &size,
                    TJSAMP_444, quality, 0) == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    else
        *why = QString::fromUtf8(tjGetErrorStr2(h));
    tjFree(out);
    tjDestroy(h);
    return bytes;
}

void putLittleEndian(std::vector<unsigned char>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = (unsigned char)((v >> (8 * i)) & 0xff);
}

// Qt writes BMP at 24 bits only: a BMP that keeps its alpha channel is a
// plain 32-bit bottom-up bitmap, which image programs read as BGRA.
std::vector<unsigned char> bmpWithAlpha(const cv::Mat& bgra) {
    constexpr size_t kHeaderBytes = 14 + 40;
    const size_t row = size_t(bgra.cols) * 4;
    std::vector<unsigned char> b(kHeaderBytes + row * size_t(bgra.rows), 0);
    b[0] = 'B';
    b[1] = 'M';
    putLittleEndian(b, 2, uint32_t(b.size()), 4);
    putLittleEndian(b, 10, uint32_t(kHeaderBytes), 4);
    putLittleEndian(b, 14, 40, 4);
    putLittleEndian(b, 18, uint32_t(bgra.cols), 4);
    putLittleEndian(b, 22, uint32_t(bgra.rows), 4);
    putLittleEndian(b, 26, 1, 2);   // planes
    putLittleEndian(b, 28, 32, 2);  // bits a pixel; compression 0: none
    putLittleEndian(b, 34, uint32_t(row * size_t(bgra.rows)), 4);
    for (int y = 0; y < bgra.rows; ++y)
        std::memcpy(b.data() + kHeaderBytes + row * size_t(bgra.rows - 1 - y), bgra.ptr(y), row);
    return b;
}

}  // namespace

int jpegQualityFromFraction(double fraction) {
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

std::vector<unsigned char> encodePicture(const cv::Mat& bgra, const PictureEncoding& e, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return std::vector<unsigned char>{};
    };
    if (bgra.empty() || bgra.type() != CV_8UC4) return fail("not a BGRA picture");
    try {
        const bool alpha = e.keepAlpha && e.format != PictureFormat::Jpeg && !e.viaJpegQuality;
        // BGRA in memory is Qt's ARGB32; without alpha the colour channels alone.
        cv::Mat pixels;
        QImage image;
        if (alpha) {
            pixels = bgra.isContinuous() ? bgra : bgra.clone();
            if (e.format == PictureFormat::Bmp) return bmpWithAlpha(pixels);
            image = QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_ARGB32);
        } else {
            cv::cvtColor(bgra, pixels, cv::COLOR_BGRA2RGB);
            image = QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_RGB888);
        }
        QString why;
        if (e.viaJpegQuality) {
            const QByteArray jpeg = encodeWithQt(image, "jpeg", std::clamp(*e.viaJpegQuality, 0, 100), -1, &why);
            if (jpeg.isEmpty()) return fail("the JPEG pass failed: " + why);
            image = QImage::fromData(jpeg, "jpeg").convertToFormat(QImage::Format_RGB888);
            if (image.isNull()) return fail("the JPEG pass failed");
        }
        QByteArray bytes;
        switch (e.format) {
        case PictureFormat::Jpeg: {
            const int quality = std::clamp(e.jpegQuality.value_or(kDefaultJpegQuality), 0, 100);
            bytes = e.jpegFullChroma ? jpegFullChroma(image, quality, &why)
                                     : encodeWithQt(image, "jpeg", quality, -1, &why);
            break;
        }
        case PictureFormat::Bmp: bytes = encodeWithQt(image, "bmp", -1, -1, &why); break;
        case PictureFormat::Png:
            bytes = encodeWithQt(image, "png", -1,
                                 qtPngCompression(std::clamp(e.pngCompression.value_or(kDefaultPngCompression), 0, 9)),
                                 &why);
            break;
        case PictureFormat::Tiff:
            // Qt's TIFF writer knows no compression (0) and LZW (1); LZW unless none is asked.
            bytes = encodeWithQt(image, "tiff", -1, e.tiffCompression == 1 ? 0 : 1, &why);
            break;
        }
        if (bytes.isEmpty()) return fail(why.isEmpty() ? QString("the encoder refused the picture") : why);
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    } catch (const std::exception& ex) {
        // A failed allocation (cv::Exception or std::bad_alloc).
        return fail(QString::fromUtf8(ex.what()));
    }
}

bool writePicture(const cv::Mat& bgra, const QString& path, const PictureEncoding& encoding, QString* error) {
    const std::vector<unsigned char> bytes = encodePicture(bgra, encoding, error);
    if (bytes.empty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    const qint64 written = file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    const bool flushed = file.flush();
    file.close();
    if (written != qint64(bytes.size()) || !flushed || file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        QFile::remove(path);
        return false;
    }
    return true;
}
