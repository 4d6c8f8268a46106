// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/ImageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <exception>

#include "platform/Alerts.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"

namespace {

// Qt's allocation limit, in megabytes, matching kMaxImageFilePixels.
constexpr int kAllocationLimitMB = int(kMaxImageFilePixels * 4 / (1024 * 1024));

// The product is taken in 64 bits, since two large int sides would overflow. A picture exactly at
// the limit passes, such as 8192 x 4096 = 33554432 pixels. An invalid size counts as not too
// large, which leaves such files to the reader's allocation limit.
bool tooManyPixels(QSize s) { return s.isValid() && int64_t(s.width()) * int64_t(s.height()) > kMaxImageFilePixels; }

// `full` scaled down to fit `box`, aspect kept; `full` itself when it fits or there is no box.
QSize fittedSize(QSize full, QSize box) {
    if (!box.isValid() || box.isEmpty() || !full.isValid()) return full;
    if (full.width() <= box.width() && full.height() <= box.height()) return full;
    QSize s = full.scaled(box, Qt::KeepAspectRatio);
    // Integer scaling can round the short side to 0: 4000 x 10 fitted into 100 x 100 gives 100 x
    // 0, raised here to 100 x 1.
    return {std::max(1, s.width()), std::max(1, s.height())};
}

bool turnsSideways(const QImageReader& reader) {
    // The bit is set in the 90 and 270 degree turns and their mirrored forms, exactly those that
    // swap width and height. The result also depends on auto-transform being switched on first.
    return reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90);
}

void fail(ImageFileError* error, ImageFileError why) {
    if (error) *error = why;
}

// Qt's reader, with the formats of its plug-ins (TIFF, WebP, ...): the
// header is read first and a picture past the limit is refused before its
// pixels are.
QImage readWithQt(QFile& file, QSize fitInto, ImageFileError* error) {
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // This limit is static in Qt, so it holds for every QImageReader in the process. It also
    // covers a picture whose header gave no size.
    reader.setAllocationLimit(kAllocationLimitMB);
    if (!reader.canRead()) {
        fail(error, ImageFileError::Unreadable);
        return {};
    }
    const QSize stored = reader.size();
    if (tooManyPixels(stored)) {
        fail(error, ImageFileError::TooLarge);
        return {};
    }
    if (stored.isValid() && fitInto.isValid()) {
        // The box is upright; the stored picture may lie on its side.
        const bool sideways = turnsSideways(reader);
        // Scaling is applied before the turn. A 4000 x 3000 picture stored sideways, with a 600 x
        // 800 box, is fitted to 800 x 600 and comes out upright as 600 x 800.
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
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32);
    // Catches a failed read and a failed conversion alike, as both leave a null image.
    if (image.isNull()) fail(error, ImageFileError::Unreadable);
    return image;
}

// A BGRA copy of an ARGB32 picture.
cv::Mat bgraFromImage(const QImage& image) {
    if (image.isNull()) return {};
    const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) return {};
    try {
        // ARGB32 words lie in memory as B, G, R, A on a little-endian machine. The view only
        // borrows the pixels, so the clone is what outlives `argb`.
        const cv::Mat view(argb.height(), argb.width(), CV_8UC4, const_cast<uchar*>(argb.constBits()),
                           size_t(argb.bytesPerLine()));
        return view.clone();
    } catch (const std::exception&) {
        return {};
    }
}

QImage readPicture(const QString& path, ImageFileError* error, QSize fitInto) {
    fail(error, ImageFileError::None);
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        // Tested before opening, so that a folder gets its own reason instead of Unreadable.
        fail(error, ImageFileError::Folder);
        return {};
    }
    QFile file(path);
    // Through Qt's file layer, so any path the user can name works.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() == 0) {
        fail(error, ImageFileError::Unreadable);
        return {};
    }
    return readWithQt(file, fitInto, error);
}

}  // namespace

cv::Mat readImageFile(const QString& path, ImageFileError* error, QSize fitInto) {
    const QImage image = readPicture(path, error, fitInto);
    if (image.isNull()) return {};
    cv::Mat bgra = bgraFromImage(image);
    // The picture was decoded but its copy failed, so `error` still says None until set here.
    if (bgra.empty()) fail(error, ImageFileError::Unreadable);
    return bgra;
}

QImage readImageFileImage(const QString& path, ImageFileError* error, QSize fitInto) {
    return readPicture(path, error, fitInto);
}

QSize imageFileSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) return {};
    // `size()` reports the stored size, before any turn.
    return turnsSideways(reader) ? stored.transposed() : stored;
}

void reportImageFileError(const QString& path, ImageFileError error, QWidget* parent) {
    if (error == ImageFileError::None) return;
    const char* kind = "unreadable";
    const char* why = "Picture_Unreadable";
    if (error == ImageFileError::TooLarge) {
        kind = "too large";
        why = "Picture_TooLarge";
    } else if (error == ImageFileError::Folder) {
        kind = "a folder";
        why = "Picture_Folder";
    }
    SysLogf("<* Picture cannot be opened (%s): %s *>", kind, path.toUtf8().constData());
    showMessage(Localized("Picture_CannotOpen"), QString("%1\n%2").arg(QFileInfo(path).fileName(), Localized(why)),
                parent);
}

QImage imageFromBGRA(const cv::Mat& bgra) {
    if (bgra.empty() || bgra.type() != CV_8UC4) return {};
    // The QImage constructor only wraps the matrix's memory, using its row step; `copy()` detaches
    // the result from it.
    return QImage(bgra.data, bgra.cols, bgra.rows, int(bgra.step), QImage::Format_ARGB32).copy();
}
