// SPDX-License-Identifier: GPL-3.0-or-later
#include "liveview/AnnotationImages.h"

#include "app/ImageProvider.h"

// Hands the name unchanged to the image provider's lookup.
QPixmap annotationImage(const QString& name) { return namedImage(name); }
