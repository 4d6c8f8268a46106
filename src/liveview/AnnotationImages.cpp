#include "liveview/AnnotationImages.h"

#include <QFile>
#include <QPainter>

namespace {
// A slanted eraser block, 24 points, drawn where the bundle has no picture.
QPixmap drawnEraser() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(12, 12);
    p.rotate(-45);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(250, 160, 180));
    p.drawRoundedRect(QRectF(-9, -5, 18, 10), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-9, -5, 6, 10));
    return pm;
}
}  // namespace

QPixmap annotationImage(const QString& name) {
    for (const QString& ext : {QStringLiteral(".png"), QStringLiteral(".jpg")}) {
        const QString path = QStringLiteral(":/images/") + name + ext;
        if (QFile::exists(path)) return QPixmap(path);
    }
    if (name == QLatin1String("EraserIcon24")) return drawnEraser();
    return {};
}
