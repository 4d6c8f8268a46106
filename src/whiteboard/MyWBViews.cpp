// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/MyWBViews.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationObject.h"
#include "annotation/AnnotationPainter.h"
#include "app/MyWBPageObjs.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"
#include "whiteboard/WBPageAccess.h"

namespace {
// The frame and dashes of marks on the whiteboard.
constexpr double kMarkDash = 10.0;
// Grid steps in widget coordinates. Each tenth fine line falls on a coarse one.
constexpr int kFineGrid = 10, kCoarseGrid = 100;
const QColor kFineGridColour = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
const QColor kCoarseGridColour = QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f);

// Keeps a widget from painting a background of its own, so the layers stacked beneath it show
// through.
void makePassive(QWidget* w) {
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAutoFillBackground(false);
}

// Overlays without children take no pointer at all.
void makeTransparent(QWidget* w) {
    makePassive(w);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// WBPictureView sets this property in its constructor. A widget without it gives an invalid
// variant, which reads as false.
bool isPictureView(const QWidget* w) { return w->property("wbImageView").toBool(); }
}  // namespace

// ---- background ---------------------------------------------------------------

MyWBPaintBGColorView::MyWBPaintBGColorView(QWidget* parent) : QWidget(parent) { makePassive(this); }

// Stores the colour in RGB whatever model it came in. It does not ask for a repaint, so the caller
// must do that.
void MyWBPaintBGColorView::setBGColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    color_BG = QColor::fromRgbF(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

// Paints a kept picture if there is one, otherwise a plain colour or the grid pattern, depending
// on nBGColorIndex. Source mode replaces the pixels, alpha included; with blending, a transparent
// colour would leave the old content standing.
void MyWBPaintBGColorView::paintEvent(QPaintEvent* e) {
    if (!keptPicture_.isNull()) {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The picture is stretched to the whole widget without keeping its proportions, and the
        // colour index plays no part.
        p.drawImage(rect(), keptPicture_);
        return;
    }
    const int64_t i = nBGColorIndex;
    const bool plain = (i >= 0 && i <= 6) || i == 8 || i == 9 || i == -1;
    // Any other index paints nothing.
    if (!plain && i != WBBGColorIndex_Pattern) return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // A colour that was never set is invalid and becomes full transparency.
    const QColor fill = color_BG.isValid() ? color_BG : QColor(0, 0, 0, 0);
    if (plain) {
        p.fillRect(e->rect(), fill);
        return;
    }
    p.fillRect(rect(), fill);
    // Back to normal blending for the lines, which lie over the fill.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int W = width(), H = height();
    // A line at y-up y (or x) is the one-point row just above it (the column
    // right of it), so the lines at 0 lie inside the page.
    auto grid = [&](int step, const QColor& colour) {
        p.setPen(Qt::NoPen);
        for (int x = 0; x < W; x += step) p.fillRect(QRect(x, 0, 1, H), colour);
        // With H = 600 the line at 0 is pixel row 599 and the line at 100 is row 499.
        for (int y = 0; y < H; y += step) p.fillRect(QRect(0, H - 1 - y, W, 1), colour);
    };
    grid(kFineGrid, kFineGridColour);
    // The coarse lines must come second, since at 0, 100, 200 and so on they cover the lighter
    // fine ones.
    grid(kCoarseGrid, kCoarseGridColour);
}

// ---- pictures -----------------------------------------------------------------

MyWBDispImageView::MyWBDispImageView(QWidget* parent) : QWidget(parent) { makePassive(this); }

// Looks at direct children and returns a list of its own, so a caller can take widgets out while
// going through it.
std::vector<QWidget*> MyWBDispImageView::imageSubviews() const {
    std::vector<QWidget*> v;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && isPictureView(w)) v.push_back(w);
    return v;
}

// Takes the picture widgets out of this view and leaves other children in place. The widgets are
// not deleted: without a parent they are no longer destroyed along with this view, so their
// lifetime rests with whoever else holds them.
void MyWBDispImageView::removeImageSubviews(const char* firstLine, const char* lastLine) {
    SysLog(firstLine);
    int subviews = 0;
    for (QObject* o : children())
        if (qobject_cast<QWidget*>(o)) ++subviews;
    SysLogf("<* subViews:%ld *>", long(subviews));
    const std::vector<QWidget*> images = imageSubviews();
    SysLogf("<* removeViews:%ld *>", long(images.size()));
    // Goes through the copied list because setParent changes children() during the loop.
    for (QWidget* w : images) {
        w->hide();
        w->setParent(nullptr);
    }
    SysLog(lastLine);
}

void MyWBDispImageView::clear_MyWBDispImageView() {
    removeImageSubviews("<* *** clear_MyWBDispImageView", "       clear_MyWBDispImageView *** *>");
}

// Brings the picture widgets and the paths of the image objects into line with the page, then asks
// for a repaint. It must run after objects have moved, as paintEvent uses the bounding boxes set
// here. Without a page it just repaints.
void MyWBDispImageView::setNeedsDisplay() {
    const auto page = shownWBPage();
    if (page && page->arrayWBObjs.empty()) {
        removeImageSubviews("<* *** MyWBDispImageView: No object in page.",
                            "       MyWBDispImageView: No object in page. *** *>");
    } else if (page) {
        const double H = height();
        for (const auto& o : page->arrayWBObjs) {
            if (!o || o->nObjType != WBObjTypeCode::Image) continue;
            if (QWidget* v = o->imageViewObj) {
                // Objects are placed in y-up coordinates and widgets from the top left, so the
                // view's height is needed to convert. The widget keeps its size and is only moved.
                const QRectF f = toTopLeft(makeRect(o->pt_Apex1.x, o->pt_Apex1.y, v->width(), v->height()), H);
                v->move(f.topLeft().toPoint());
            }
            // The box spans outer corners 1 and 3, taken as opposite ones. The eraser's hit path
            // is the same shape.
            const Rect box = makeRect(o->pt_Outer1.x, o->pt_Outer1.y, o->pt_Outer3.x - o->pt_Outer1.x,
                                      o->pt_Outer3.y - o->pt_Outer1.y);
            o->mutablePathRef_BoundingBox = rectPath(box);
            o->mutablePathRef_mouseMoveDetect4Eraser = o->mutablePathRef_BoundingBox;
            // The rotate icon is shown while its object is selected and hidden otherwise.
            if (QWidget* icon = o->imageView_RotateIcon) icon->setVisible(o->isObjSelected);
        }
    }
    update();
}

// Draws the marks of selected images: a dashed frame and four white handles. The pictures
// themselves are painted by their own child widgets.
void MyWBDispImageView::paintEvent(QPaintEvent*) {
    const auto page = shownWBPage();
    if (!page) return;
    QPainter p(this);
    for (const auto& o : page->arrayWBObjs) {
        if (!o || o->nObjType != WBObjTypeCode::Image || !o->isObjSelected) continue;
        paintSelectionFrame(p, height(), o->mutablePathRef_BoundingBox, kMarkDash);
        // The y-up transform is for the handles. It has to be undone before the next object,
        // because paintSelectionFrame is given the height and expects the painter as it was.
        p.save();
        p.setTransform(yUpTransform(height()), true);
        // Apexes are numbered from 1, not 0.
        for (int k = 1; k <= 4; ++k) {
            const Rect r = handleRect(o->apex(k));
            p.fillRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), Qt::white);
        }
        p.restore();
    }
}

// ---- page objects and fading ink ------------------------------------------------

MyWBPaintPageObjsView::MyWBPaintPageObjsView(QWidget* parent) : QWidget(parent) { makePassive(this); }

// Draws the page's objects through layer_, passing on the exposed rectangle. With no page or no
// objects the layer is cleared, so that it does not hold on to what was there before.
void MyWBPaintPageObjsView::paintEvent(QPaintEvent* e) {
    const auto page = shownWBPage();
    if (!page || page->arrayWBObjs.empty()) {
        layer_.clear();
        return;
    }
    QPainter p(this);
    layer_.paint(p, height(), page->arrayWBObjs, whiteboardPageOptions(), e->rect());
}

MyWBDisappearInkView::MyWBDisappearInkView(QWidget* parent) : QWidget(parent) { makeTransparent(this); }

// Fading ink has its own list on the page and is painted from it each time, with no layer in
// between.
void MyWBDisappearInkView::paintEvent(QPaintEvent*) {
    const auto page = shownWBPage();
    if (!page || page->arrayDisappearInkObjs.empty()) return;
    QPainter p(this);
    paintAnnotationObjects(p, height(), page->arrayDisappearInkObjs, whiteboardInkOptions());
}

// ---- overlays -----------------------------------------------------------------

MyWBPaintSelectView::MyWBPaintSelectView(QWidget* parent) : QWidget(parent) { makeTransparent(this); }

// The band shows only while the select tool is chosen and isDrawSelectRect is set.
void MyWBPaintSelectView::paintEvent(QPaintEvent*) {
    auto& g = gv();
    if (!g.isWB_BSideSelected_Select() || !isDrawSelectRect) return;
    const Point d = g.ptWBSelect_mouseDown(), u = g.ptWBSelect_mouseUp();
    QPainterPath band;
    // Width and height may be negative, as when dragging from (100, 100) to (40, 160), which gives
    // -60 and 60. The outline is the same rectangle either way.
    band.addRect(QRectF(d.x, d.y, u.x - d.x, u.y - d.y));
    QPainter p(this);
    paintSelectionFrame(p, height(), band, kMarkDash, Qt::MiterJoin);
}

MyWBEraserCursorView::MyWBEraserCursorView(QWidget* parent) : QWidget(parent) { makeTransparent(this); }

// Frames the objects flagged for the eraser, in the page's ordinary list as well as in the fading
// ink.
void MyWBEraserCursorView::paintEvent(QPaintEvent*) {
    auto& g = gv();
    if (!g.isWB_BSideSelected_Eraser() || !isDrawEraserBoundingBox) return;
    const auto page = shownWBPage();
    if (!page) return;
    QPainter p(this);
    // The lists are gone through by pointer, so neither is copied on a repaint.
    for (const WBObjList* list : {&page->arrayWBObjs, &page->arrayDisappearInkObjs})
        for (const auto& o : *list)
            if (o && o->isDrawBoundingBox_Eraser)
                paintSelectionFrame(p, height(), o->mutablePathRef_BoundingBox, kMarkDash);
}

// ---- drop view ----------------------------------------------------------------

MyWBDragImageView::MyWBDragImageView(QWidget* parent) : QLabel(parent) {
    // A widget gets no drag or drop events until it accepts drops.
    setAcceptDrops(true);
    setAutoFillBackground(false);
}

// Clears first, so that calling it again does not list the formats twice.
void MyWBDragImageView::registerType() {
    types_.clear();
    for (const QByteArray& f : QImageReader::supportedImageFormats()) types_ << QString::fromLatin1(f);
}

// Takes any drag that carries URLs; whether they are local files is sorted out at the drop. The
// action is set to copy and then accepted, since acceptProposedAction would bring back the
// source's proposal, which may be a move.
void MyWBDragImageView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void MyWBDragImageView::dragLeaveEvent(QDragLeaveEvent* e) {
    setPixmap(QPixmap());
    QLabel::dragLeaveEvent(e);
}

// Posts the path of the first local file and ignores the others. A drop of web addresses alone is
// accepted but posts nothing. The file's type is not checked here, so the receiver must cope with
// one that is not a picture.
void MyWBDragImageView::dropEvent(QDropEvent* e) {
    QStringList files;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // The drop view itself never keeps the picture.
    setPixmap(QPixmap());
    if (!files.isEmpty()) NotificationCenter::defaultCenter().post("eventMyWBDragImage", files.first().toStdString());
}

// ---- picture view --------------------------------------------------------------

WBPictureView::WBPictureView(QWidget* parent) : QWidget(parent) {
    // Clicks pass through to the view beneath, which can then handle selecting and moving.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // isPictureView looks for this mark; without it the widget would not be found by imageSubviews
    // or taken out with the others.
    setProperty("wbImageView", true);
}

// A null image is allowed and leaves the widget empty.
void WBPictureView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void WBPictureView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setClipRect(rect());
    QSizeF s = image_.size();
    // Fits the picture inside the widget with its proportions kept, then centres it. A 400 x 200
    // image in a 100 x 100 widget becomes 100 x 50 and starts at y = 25.
    s.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - s.width()) / 2.0, (height() - s.height()) / 2.0, s.width(), s.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
}
