#include "platform/ImageFile.h"

#include <QFile>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

cv::Mat readImageFileBGRA(const QString& path) {
    // Read through Qt's file layer, so any path the user can name works.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty()) return {};
    const std::vector<uchar> data(bytes.begin(), bytes.end());
    cv::Mat any;
    try {
        any = cv::imdecode(data, cv::IMREAD_UNCHANGED | cv::IMREAD_ANYCOLOR);
    } catch (const cv::Exception&) {
        return {};
    }
    if (any.empty()) return {};
    if (any.depth() != CV_8U) {
        // 16-bit and float files are shown at 8 bits.
        cv::Mat eight;
        const double scale = any.depth() == CV_16U ? 1.0 / 257.0 : (any.depth() == CV_32F ? 255.0 : 1.0);
        any.convertTo(eight, CV_8U, scale);
        any = eight;
    }
    cv::Mat bgra;
    switch (any.channels()) {
        case 1: cv::cvtColor(any, bgra, cv::COLOR_GRAY2BGRA); break;
        case 3: cv::cvtColor(any, bgra, cv::COLOR_BGR2BGRA); break;
        case 4: bgra = any; break;
        default: return {};
    }
    return bgra;
}

QImage imageFromBGRA(const cv::Mat& bgra) {
    if (bgra.empty() || bgra.type() != CV_8UC4) return {};
    return QImage(bgra.data, bgra.cols, bgra.rows, int(bgra.step), QImage::Format_ARGB32).copy();
}
