// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pane's picture view: shows the rendered camera frame or an image file,
// knows the pane's status, and takes an image file dropped on an empty pane.

#include <QLabel>
#include <QString>
#include <cstdint>

class QMimeData;

class DropImageView : public QLabel {
    Q_OBJECT
public:
    explicit DropImageView(QWidget* parent = nullptr);

    void setStatus(int64_t status) { nStatus = status; }
    int64_t getStatus() const { return nStatus; }
    void setStringOfImageFilePath_fromOpenImage(const QString& path) { stringOfImageFilePath = path; }
    QString getDropImageFilePath() const { return stringOfImageFilePath; }

    // The picture shown: drawn as an image view draws, scaled down (never
    // up) to fit and centred; an empty image shows nothing.
    void setImage(const QImage& image);
    QImage image() const { return image_; }

    // The drop rule; true accepts the drop.
    bool prepareForDragOperation(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void refuse(const char* logLine, const char* message);

    int64_t nStatus = 0;
    QString stringOfImageFilePath;
    QImage image_;
};
