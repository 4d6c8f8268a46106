#include "platform/ImageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <exception>
#include <vector>

#include "platform/Alerts.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"

namespace {

// Qt's allocation limit, in megabytes, matching kMaxImageFilePixels.
constexpr int kAllocationLimitMB = int(kMaxImageFilePixels * 4 / (1024 * 1024));
// A file larger than the biggest picture could be uncompressed (16 bits a
// channel, four channels) is no picture we open.
constexpr qint64 kMaxImageFileBytes = kMaxImageFilePixels * 8 + 1024 * 1024;

bool tooManyPixels(QSize s) { return s.isValid() && int64_t(s.width()) * int64_t(s.height()) > kMaxImageFilePixels; }

// `full` scaled down to fit `box`, aspect kept; `full` itself when it fits or there is no box.
QSize fittedSize(QSize full, QSize box) {
    if (!box.isValid() || box.isEmpty() || !full.isValid()) return full;
    if (full.width() <= box.width() && full.height() <= box.height()) return full;
    QSize s = full.scaled(box, Qt::KeepAspectRatio);
    return {std::max(1, s.width()), std::max(1, s.height())};
}

bool turnsSideways(const QImageReader& reader) {
    return reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90);
}

void fail(ImageFileError* error, ImageFileError why) {
    if (error) *error = why;
}

// Qt's reader: the header is read first and a picture past the limit is
// refused before its pixels are. False when Qt does not know the format.
bool readWithQt(QFile& file, QSize fitInto, QImage* out, ImageFileError* error) {
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    if (!reader.canRead()) return false;
    const QSize stored = reader.size();
    if (tooManyPixels(stored)) {
        fail(error, ImageFileError::TooLarge);
        return true;
    }
    if (stored.isValid() && fitInto.isValid()) {
        // The box is upright; the stored picture may lie on its side.
        const bool sideways = turnsSideways(reader);
        const QSize box = sideways ? fitInto.transposed() : fitInto;
        const QSize target = fittedSize(stored, box);
        if (target != stored) reader.setScaledSize(target);
    }
    QImage image;
    try {
        image = reader.read();
    } catch (const std::exception&) {
        image = QImage();
    }
    if (image.isNull()) {
        fail(error, ImageFileError::Unreadable);
        return true;
    }
    *out = image.convertToFormat(QImage::Format_ARGB32);
    if (out->isNull()) fail(error, ImageFileError::Unreadable);
    return true;
}

// OpenCV's decoders, for the formats Qt lacks (TIFF among them). They give no
// size before decoding, so a picture past the limit is dropped once decoded;
// OpenCV's own limit bounds what that costs, and a failed allocation is caught.
cv::Mat readWithOpenCV(QFile& file, QSize fitInto, ImageFileError* error) {
    if (file.size() > kMaxImageFileBytes) {
        fail(error, ImageFileError::TooLarge);
        return {};
    }
    file.seek(0);
    try {
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty()) {
            fail(error, ImageFileError::Unreadable);
            return {};
        }
        const std::vector<uchar> data(bytes.begin(), bytes.end());
        cv::Mat any = cv::imdecode(data, cv::IMREAD_UNCHANGED | cv::IMREAD_ANYCOLOR);
        if (any.empty()) {
            fail(error, ImageFileError::Unreadable);
            return {};
        }
        if (tooManyPixels(QSize(any.cols, any.rows))) {
            fail(error, ImageFileError::TooLarge);
            return {};
        }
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
            default: fail(error, ImageFileError::Unreadable); return {};
        }
        const QSize target = fittedSize(QSize(bgra.cols, bgra.rows), fitInto);
        if (target != QSize(bgra.cols, bgra.rows)) {
            cv::Mat small;
            cv::resize(bgra, small, cv::Size(target.width(), target.height()), 0, 0, cv::INTER_AREA);
            bgra = small;
        }
        return bgra;
    } catch (const std::exception&) {
        // cv::Exception (a decoder's or a failed allocation) and std::bad_alloc alike.
        fail(error, ImageFileError::Unreadable);
        return {};
    }
}

// A BGRA copy of an ARGB32 picture.
cv::Mat bgraFromImage(const QImage& image) {
    if (image.isNull()) return {};
    const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) return {};
    try {
        const cv::Mat view(argb.height(), argb.width(), CV_8UC4, const_cast<uchar*>(argb.constBits()),
                           size_t(argb.bytesPerLine()));
        return view.clone();
    } catch (const std::exception&) {
        return {};
    }
}

// One reading of the file: a QImage from Qt's reader, or a BGRA picture from OpenCV's.
struct Read {
    QImage image;
    cv::Mat bgra;
};

Read readPicture(const QString& path, ImageFileError* error, QSize fitInto) {
    fail(error, ImageFileError::None);
    Read r;
    QFile file(path);
    // Through Qt's file layer, so any path the user can name works.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() == 0) {
        fail(error, ImageFileError::Unreadable);
        return r;
    }
    if (!readWithQt(file, fitInto, &r.image, error)) r.bgra = readWithOpenCV(file, fitInto, error);
    return r;
}

}  // namespace

cv::Mat readImageFile(const QString& path, ImageFileError* error, QSize fitInto) {
    Read r = readPicture(path, error, fitInto);
    if (!r.image.isNull()) {
        cv::Mat bgra = bgraFromImage(r.image);
        if (bgra.empty()) fail(error, ImageFileError::Unreadable);
        return bgra;
    }
    return r.bgra;
}

QImage readImageFileImage(const QString& path, ImageFileError* error, QSize fitInto) {
    Read r = readPicture(path, error, fitInto);
    if (!r.image.isNull()) return r.image;
    return imageFromBGRA(r.bgra);
}

QSize imageFileSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) return {};
    return turnsSideways(reader) ? stored.transposed() : stored;
}

void reportImageFileError(const QString& path, ImageFileError error, QWidget* parent) {
    if (error == ImageFileError::None) return;
    const bool tooLarge = error == ImageFileError::TooLarge;
    SysLogf("<* Picture cannot be opened (%s): %s *>", tooLarge ? "too large" : "unreadable",
            path.toUtf8().constData());
    const QString why = tooLarge ? Localized("Picture_TooLarge") : Localized("Picture_Unreadable");
    showMessage(Localized("Picture_CannotOpen"), QString("%1\n%2").arg(QFileInfo(path).fileName(), why), parent);
}

QImage imageFromBGRA(const cv::Mat& bgra) {
    if (bgra.empty() || bgra.type() != CV_8UC4) return {};
    return QImage(bgra.data, bgra.cols, bgra.rows, int(bgra.step), QImage::Format_ARGB32).copy();
}
