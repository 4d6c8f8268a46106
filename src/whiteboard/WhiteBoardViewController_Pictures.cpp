// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures dropped onto the page or opened with File Open: each becomes a
// picture object with a real view in the picture layer and a rotate icon.

#include <QLabel>
#include <QTimer>

#include <cmath>

#include "annotation/AnnotationGeometry.h"
#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/GlobalVar.h"
#include "app/ImageProvider.h"
#include "app/MyWBPageObjs.h"
#include "av/ImageFile.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// Every picture is fitted into this box, up or down.
constexpr double kPictureBoxW = 640, kPictureBoxH = 480;
// The rotate handle sits this far above the picture's top edge.
constexpr double kRotateHandleGap = 5;
constexpr int kRotateIconSize = 20;
}  // namespace

Size WhiteBoardViewController::pictureDisplaySize(int w, int h) {
    // Each quotient in double, rounded to float; the products in double.
    const float sw = float(kPictureBoxW / double(w));
    const float sh = float(kPictureBoxH / double(h));
    const float s = std::min(sw, sh);
    return {std::trunc(double(w) * double(s)), std::trunc(double(h) * double(s))};
}

void WhiteBoardViewController::removeObjectViews(MyWBObj& obj) {
    for (QWidget* v : obj.views()) {
        v->hide();
        v->setParent(nullptr);
        v->deleteLater();
    }
}

void WhiteBoardViewController::myWBDragImageDetect(const Notification& n) {
    insertPicture(QString::fromStdString(n.object));
}

bool WhiteBoardViewController::insertPicture(const QString& path) {
    auto& g = gv();
    const auto page = shownWBPage();
    if (!page) return false;
    SysLog(QString("< Receive drag file: %1 >").arg(path));
    // The reader the turned copies are made with, so every picture that inserts turns.
    ImageFileError error = ImageFileError::None;
    const QImage image = readImageFileImage(path, &error);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        // No object for a file that is no picture; told after a drop is answered.
        SysLog(QString("<* Not a picture file: %1 *>").arg(path));
        QTimer::singleShot(0, this, [this, path, error] { reportImageFileError(path, error, this); });
        return false;
    }
    g.setMyWBObj(nullptr);
    auto obj = std::make_shared<MyWBObj>();
    g.setMyWBObj(obj);
    obj->nObjType = WBObjTypeCode::Image;
    obj->isObjSelected = false;
    obj->stringOfFile = QString("%1").arg(path);
    obj->nsImage_File = image;
    const int w = image.width(), h = image.height();
    const double vw = g.fViewWidth(), vh = g.fViewHeight();

    MyWBDispImageView* layer = ui->View_DispDragImage;
    auto* view = new WBPictureView(layer);
    view->setImage(image);
    obj->imageViewObj = view;
    obj->fDegrees = 0;
    const Size shown = pictureDisplaySize(w, h);
    const Rect frame = makeRect((vw - shown.width) / 2, (vh - shown.height) / 2, shown.width, shown.height);
    view->setGeometry(toTopLeft(frame, layer->height()).toRect());
    view->show();
    obj->rect_imageViewObj = frame;
    const double x = frame.origin.x, y = frame.origin.y, fw = frame.size.width, fh = frame.size.height;
    obj->setOuterBox(frame);
    obj->pt_Apex1 = {x, y};
    obj->pt_Apex2 = {x, y + fh};
    obj->pt_Apex3 = {x + fw, y + fh};
    obj->pt_Apex4 = {x + fw, y};
    obj->pt_ApexRotate = {x + fw * 0.5, y + fh + kRotateHandleGap};

    auto* icon = new QLabel(layer);
    icon->setProperty("wbImageView", true);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setScaledContents(true);
    icon->setPixmap(namedImage(QStringLiteral("WBDragImageRotate")));
    const Rect iconFrame = makeRect(obj->pt_ApexRotate.x - kRotateIconSize / 2.0, obj->pt_ApexRotate.y, kRotateIconSize,
                                    kRotateIconSize);
    icon->setGeometry(toTopLeft(iconFrame, layer->height()).toRect());
    icon->hide();
    obj->imageView_RotateIcon = icon;

    storeBoundingBox(*obj, frame);
    obj->mutablePathRef_mouseMoveDetect4Eraser = obj->mutablePathRef_BoundingBox;
    page->arrayWBObjs.push_back(obj);
    // A picture is a finished edit: the page picture follows.
    refreshShownPage();
    return true;
}
