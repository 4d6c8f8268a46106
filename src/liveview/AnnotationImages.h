// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Named pictures of the live view's annotation tools, from the image provider.

#include <QPixmap>
#include <QString>

QPixmap annotationImage(const QString& name);
