// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "av/PictureWriter.h"

namespace {

// A real 16 x 16 opaque picture from the application's encoder; the claiming functions change only
// header fields in it and leave the pixel data as it was.
QByteArray encoded(PictureFormat format) {
    const cv::Mat small(16, 16, CV_8UC4, cv::Scalar(40, 120, 200, 255));
    PictureEncoding e;
    e.format = format;
    const std::vector<unsigned char> out = encodePicture(small, e);
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

// Overwrites bytes in place, highest first: 300 in two bytes becomes 01 2c. The caller makes sure
// that the range lies inside the array.
void putBigEndian(QByteArray& b, qsizetype at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = char((v >> (8 * (bytes - 1 - i))) & 0xff);
}

// The CRC-32 that PNG uses, worked out bit by bit: the register starts with all bits set and is
// inverted at the end.
uint32_t crc32Of(const char* data, qsizetype n) {
    uint32_t c = 0xffffffffu;
    for (qsizetype i = 0; i < n; ++i) {
        c ^= uint8_t(data[i]);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xedb88320u : c >> 1;
    }
    return c ^ 0xffffffffu;
}

}  // namespace

// Empty when no baseline frame header (marker c0) is found.
QByteArray jpegClaiming(int width, int height) {
    QByteArray b = encoded(PictureFormat::Jpeg);
    // Walk the markers after the start of image to the baseline frame header.
    for (qsizetype i = 2; i + 9 < b.size();) {
        if (uint8_t(b[i]) != 0xff) break;
        const uint8_t marker = uint8_t(b[i + 1]);
        const int length = (uint8_t(b[i + 2]) << 8) | uint8_t(b[i + 3]);
        // Marker, length and sample precision take five bytes, then comes the height, before the
        // width. The loop condition keeps the last width byte, i + 8, in range.
        if (marker == 0xc0) {
            putBigEndian(b, i + 5, uint32_t(height), 2);
            putBigEndian(b, i + 7, uint32_t(width), 2);
            return b;
        }
        // A segment's length counts its own two bytes but not the marker's: length 16 moves on by
        // 18.
        i += 2 + length;
    }
    return {};
}

QByteArray pngClaiming(int width, int height) {
    QByteArray b = encoded(PictureFormat::Png);
    // Signature (8), IHDR length (4), "IHDR" (4), width, height ...; the CRC covers type and data.
    putBigEndian(b, 16, uint32_t(width), 4);
    putBigEndian(b, 20, uint32_t(height), 4);
    // Must come after both sizes are written. The sum runs over 4 type bytes and 13 data bytes
    // from offset 12, so it is stored at 29; a stale one would make a reader reject the header
    // before looking at the size.
    putBigEndian(b, 29, crc32Of(b.constData() + 12, 17), 4);
    return b;
}

QByteArray tiffClaiming(int width, int height) {
    QByteArray b = encoded(PictureFormat::Tiff);
    if (!b.startsWith("II*")) return {};  // written in this machine's (little-endian) order
    auto get = [&](qsizetype at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
        return v;
    };
    auto put = [&](qsizetype at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // The first directory: a count, then entries of tag (2), type (2), count (4), value (4).
    const qsizetype ifd = qsizetype(get(4, 4));
    const int entries = int(get(ifd, 2));
    int patched = 0;
    for (int i = 0; i < entries; ++i) {
        const qsizetype e = ifd + 2 + qsizetype(i) * 12;
        const uint32_t tag = get(e, 2), type = get(e, 2 + 2);
        if (tag != 256 && tag != 257) continue;
        // A SHORT value uses only the first two bytes of its field, so such an entry can claim at
        // most 65535.
        put(e + 8, uint32_t(tag == 256 ? width : height), type == 3 ? 2 : 4);  // SHORT or LONG
        ++patched;
    }
    // Both tags, 256 (width) and 257 (length), have to be found; a half-changed file is not handed
    // out.
    return patched == 2 ? b : QByteArray();
}

bool writePictureFile(const QString& path, const cv::Mat& picture) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    PictureEncoding e;
    if (suffix == "jpg" || suffix == "jpeg")
        e.format = PictureFormat::Jpeg;
    else if (suffix == "png")
        e.format = PictureFormat::Png;
    else if (suffix == "bmp")
        e.format = PictureFormat::Bmp;
    else if (suffix == "tif" || suffix == "tiff")
        e.format = PictureFormat::Tiff;
    else
        return false;
    cv::Mat bgra;
    if (picture.type() == CV_8UC3)
        cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
    else if (picture.type() == CV_8UC4)
        bgra = picture;
    else
        return false;
    // Taken from the caller's picture, since bgra has four channels in either case.
    e.keepAlpha = picture.channels() == 4;
    return writePicture(bgra, path, e);
}

cv::Mat readPictureFile(const QString& path, bool withAlpha) {
    const QImage image(path);
    if (image.isNull()) return {};
    if (withAlpha && image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // The Mat only borrows the QImage's pixels, which go away on return, so it is cloned.
        // ARGB32 lies in memory as B, G, R, A on a little-endian machine.
        return cv::Mat(argb.height(), argb.width(), CV_8UC4, const_cast<uchar*>(argb.constBits()),
                       size_t(argb.bytesPerLine()))
            .clone();
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // QImage pads rows to four bytes: 5 RGB pixels take 16 bytes, not 15, so the row step is
    // passed on. cvtColor then writes into storage of its own.
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                       size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Linux gives VmRSS in kB, so "1234 kB" becomes 1263616 bytes.
qint64 residentBytes() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
