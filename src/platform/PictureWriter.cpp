/*
 * Turns a BGRA picture into JPEG, BMP, PNG or TIFF bytes and can save them to a file. Encoding
 * checks the pixel type, drops alpha where it is not wanted, optionally takes the picture through
 * JPEG in memory, then hands it to OpenCV. Saving encodes completely before it opens the file, so
 * a picture that can't be encoded leaves an existing file alone. An empty byte vector means
 * failure, with the reason in the optional error string.
 */
#include "platform/PictureWriter.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

// Clamps before scaling: 0.8 gives 80 and 1.7 gives 100.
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
        cv::Mat picture;
        const bool alpha = e.keepAlpha && e.format != PictureFormat::Jpeg;
        if (alpha)
            picture = bgra;
        else
            cv::cvtColor(bgra, picture, cv::COLOR_BGRA2BGR);
        if (e.viaJpegQuality) {
            std::vector<unsigned char> jpeg;
            if (!cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, std::clamp(*e.viaJpegQuality, 0, 100)}))
                return fail("the JPEG pass failed");
            // Decoding gives three channels, so alpha is gone after this pass even with keepAlpha.
            // The final format then stores the picture with its JPEG losses.
            picture = cv::imdecode(jpeg, cv::IMREAD_COLOR);
            if (picture.empty()) return fail("the JPEG pass failed");
        }
        // Left empty when the caller sets no value, so the encoder uses its own default.
        std::vector<int> params;
        const char* ext = ".jpg";
        switch (e.format) {
        case PictureFormat::Jpeg:
            if (e.jpegQuality) params = {cv::IMWRITE_JPEG_QUALITY, std::clamp(*e.jpegQuality, 0, 100)};
            break;
        case PictureFormat::Bmp:
            ext = ".bmp";
            break;
        case PictureFormat::Png:
            ext = ".png";
            if (e.pngCompression) params = {cv::IMWRITE_PNG_COMPRESSION, std::clamp(*e.pngCompression, 0, 9)};
            break;
        case PictureFormat::Tiff:
            ext = ".tiff";
            if (e.tiffCompression) params = {cv::IMWRITE_TIFF_COMPRESSION, *e.tiffCompression};
            break;
        }
        std::vector<unsigned char> bytes;
        if (!cv::imencode(ext, picture, bytes, params) || bytes.empty()) return fail("the encoder refused the picture");
        return bytes;
    } catch (const cv::Exception& ex) {
        return fail(QString::fromStdString(ex.msg));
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
        // Removes the file, so an incomplete picture is not left under the requested name.
        QFile::remove(path);
        return false;
    }
    return true;
}
