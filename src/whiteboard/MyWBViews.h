// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whiteboard canvas: a stack of views of one frame over the page, from
// bottom to top the background, the pictures, the page objects, the fading
// ink, the rubber band and the eraser outlines, all inside the drop view
// that takes image files dragged onto the page. Every view draws the shown
// page from the shared state; none holds page data. Points are y-up in the
// canvas, converted to Qt's top-left space once per view.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "annotation/AnnotationLayerCache.h"
#include "platform/Geometry.h"

// The page background: its colour, and graph paper for index 7.
class MyWBPaintBGColorView : public QWidget {
public:
    explicit MyWBPaintBGColorView(QWidget* parent = nullptr);
    void setBGColorIndex(int64_t index) { nBGColorIndex = index; }
    void setBGColor(const QColor& colour);
    int64_t bgColorIndex() const { return nBGColorIndex; }
    QColor bgColor() const { return color_BG; }
    // A page restored from the kept copy shows its kept picture instead.
    void setKeptPicture(const QImage& picture) { keptPicture_ = picture; }

    int64_t nBGColorIndex = 0;
    QColor color_BG;  // invalid until set

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage keptPicture_;
};

// The picture layer: parent of the picture views and their rotate icons.
// setNeedsDisplay places the views of the shown page and rebuilds their
// boxes before it repaints; the paint itself only draws selection marks.
class MyWBDispImageView : public QWidget {
public:
    explicit MyWBDispImageView(QWidget* parent = nullptr);
    void setNeedsDisplay();
    // Takes every picture view and rotate icon out of the layer (they stay
    // with their records); other children stay.
    void clear_MyWBDispImageView();
    // The picture views and icons now in the layer.
    std::vector<QWidget*> imageSubviews() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void removeImageSubviews(const char* firstLine, const char* lastLine);
};

// The objects of the shown page (pens, shapes, text frames) through the
// annotation painter; the text fields of text objects are its children.
// Unchanged objects keep their pixels between paints, so a pen move costs
// a blit and the stroke being drawn.
class MyWBPaintPageObjsView : public QWidget {
public:
    explicit MyWBPaintPageObjsView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    AnnotationLayerCache layer_;
};

// The shown page's fading-ink strokes at their current opacity.
class MyWBDisappearInkView : public QWidget {
public:
    explicit MyWBDisappearInkView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The rubber band of a range selection.
class MyWBPaintSelectView : public QWidget {
public:
    explicit MyWBPaintSelectView(QWidget* parent = nullptr);
    void setDrawSelectRect(bool on) { isDrawSelectRect = on; }
    bool isDrawSelectRect = false;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Dashed boxes of the objects the eraser would remove.
class MyWBEraserCursorView : public QWidget {
public:
    explicit MyWBEraserCursorView(QWidget* parent = nullptr);
    void setDrawEraserBoundingBox(bool on) { isDrawEraserBoundingBox = on; }
    void setDrawEraserCursorLocationPoint(bool on, Point p) {
        isDrawEraserCursor = on;
        pt_pos = p;
    }
    bool isDrawEraserBoundingBox = false;
    bool isDrawEraserCursor = false;
    Point pt_pos;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The drop target over the canvas: an image file dropped on it (the first
// of several) is announced with "eventMyWBDragImage" and its path. It never
// keeps the dropped picture itself; pointer presses pass through it to the
// controller.
class MyWBDragImageView : public QLabel {
public:
    explicit MyWBDragImageView(QWidget* parent = nullptr);
    // The image types the picture reader takes (file suffixes).
    void registerType();
    QStringList registeredTypes() const { return types_; }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QStringList types_;
};

// A picture object's view: its image scaled up or down to fit, kept in
// proportion and centred, clipped to the view.
class WBPictureView : public QWidget {
public:
    explicit WBPictureView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    QImage image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage image_;
};
