// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DurationBadge.h"

#include <QLabel>

void styleDurationBadge(QLabel* label, int cornerRadius) {
    if (!label) return;
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QString("border-radius: %1px; background: rgba(40, 40, 40, 200); color: white;").arg(cornerRadius));
}
