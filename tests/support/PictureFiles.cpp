#include "support/PictureFiles.h"

#include <QFile>

#include <cstdint>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace {

QByteArray encoded(const char* ext) {
    const cv::Mat small(16, 16, CV_8UC3, cv::Scalar(40, 120, 200));
    std::vector<uchar> out;
    cv::imencode(ext, small, out);
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

void putBigEndian(QByteArray& b, qsizetype at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = char((v >> (8 * (bytes - 1 - i))) & 0xff);
}

uint32_t crc32Of(const char* data, qsizetype n) {
    uint32_t c = 0xffffffffu;
    for (qsizetype i = 0; i < n; ++i) {
        c ^= uint8_t(data[i]);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xedb88320u : c >> 1;
    }
    return c ^ 0xffffffffu;
}

}  // namespace

QByteArray jpegClaiming(int width, int height) {
    QByteArray b = encoded(".jpg");
    // Walk the markers after the start of image to the baseline frame header.
    for (qsizetype i = 2; i + 9 < b.size();) {
        if (uint8_t(b[i]) != 0xff) break;
        const uint8_t marker = uint8_t(b[i + 1]);
        const int length = (uint8_t(b[i + 2]) << 8) | uint8_t(b[i + 3]);
        if (marker == 0xc0) {
            putBigEndian(b, i + 5, uint32_t(height), 2);
            putBigEndian(b, i + 7, uint32_t(width), 2);
            return b;
        }
        i += 2 + length;
    }
    return {};
}

QByteArray pngClaiming(int width, int height) {
    QByteArray b = encoded(".png");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height ...; the CRC covers type and data.
    putBigEndian(b, 16, uint32_t(width), 4);
    putBigEndian(b, 20, uint32_t(height), 4);
    putBigEndian(b, 29, crc32Of(b.constData() + 12, 17), 4);
    return b;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

qint64 residentBytes() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
