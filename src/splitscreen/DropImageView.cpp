// SPDX-License-Identifier: GPL-3.0-or-later
#include "splitscreen/DropImageView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/SplitScreenModes.h"
#include "platform/Alerts.h"
#include "av/ImageFile.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

// Shows one image centred in a label and decides what happens to files dropped on it. A drag
// carrying URLs is accepted on entry, and the real test of type and pane status waits until the
// drop. A successful drop stores the path and image, changes the status and then notifies;
// messages to the user are queued until the drop handler has returned.
DropImageView::DropImageView(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
    setTextFormat(Qt::PlainText);
}

void DropImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

// The label's own painting is not called, so its text is never drawn. An image of 1000 x 500 in a
// 400 x 300 view becomes 400 x 200 at (0, 50), while one of 200 x 100 keeps its size at (100,
// 100).
void DropImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    QSizeF size = image_.size();
    if (size.width() > width() || size.height() > height()) size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(), size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
}

void DropImageView::dragEnterEvent(QDragEnterEvent* e) {
    update();
    // Looks only for the presence of URLs; the file type is not examined until the drop.
    if (e->mimeData()->hasUrls()) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void DropImageView::dragLeaveEvent(QDragLeaveEvent* e) {
    update();
    QLabel::dragLeaveEvent(e);
}

void DropImageView::dropEvent(QDropEvent* e) {
    update();
    if (prepareForDragOperation(e->mimeData())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void DropImageView::refuse(const char* logLine, const char* message) {
    SysLog(logLine);
    // The alert comes after the drop is answered, so the dragging
    // application is not held while it is shown.
    QTimer::singleShot(0, this, [this, text = QString::fromUtf8(message)] {
        Alert alert;
        alert.style = Alert::Style::Warning;
        alert.messageText = text;
        alert.buttons = {Localized("OK")};
        showAlert(alert, window());
    });
}

// Only the first URL counts, even when several files are dropped. Missing data or an empty URL
// list returns true and changes nothing.
bool DropImageView::prepareForDragOperation(const QMimeData* data) {
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>{};
    if (urls.isEmpty()) return true;
    const QUrl& first = urls.first();
    const QString path = first.isLocalFile() ? first.toLocalFile() : first.toString();
    SysLog(QString("< path: %1 >").arg(path));
    // The design's type test: any of these anywhere in the path, case-sensitive.
    bool typeOK = false;
    for (const char* type : {".jpg", ".jpeg", ".png", ".tif", ".tiff"})
        if (containsString(path, QString::fromLatin1(type))) typeOK = true;
    // Tested before the status, so an unsupported file on an occupied pane is refused for its
    // type.
    if (!typeOK) {
        refuse("Not support file type...", "Not support file type");
        return false;
    }
    switch (nStatus) {
        case PreviewStatus_Empty: {
            stringOfImageFilePath = path;
            ImageFileError error = ImageFileError::None;
            setImage(readImageFileImage(path, &error));
            // Told after the drop is answered, as a refusal is.
            if (error != ImageFileError::None)
                QTimer::singleShot(0, this, [this, path, error] { reportImageFileError(path, error, window()); });
            // Set before the notification is posted, so an observer that asks for the status
            // already gets the new value.
            nStatus = PreviewStatus_Image;
            NotificationCenter::defaultCenter().post("Update_StatusPreviewNotification");
            return true;
        }
        case PreviewStatus_Image:
            refuse("Exist image, overwrite?", "Exist image");
            return false;
        default:
            refuse("Streaming... not support drag & drop.", "Streaming");
            return false;
    }
}
