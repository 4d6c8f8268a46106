#pragma once
// Named pictures of the live view's annotation tools: the bundle's image when
// it has one, else a small drawing of our own.

#include <QPixmap>
#include <QString>

QPixmap annotationImage(const QString& name);
