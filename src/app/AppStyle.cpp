// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppStyle.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

namespace {

QIcon pngIcon(const QString& stem, std::initializer_list<int> sides) {
    QIcon icon;
    for (const int side : sides) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(stem).arg(side),
                            "png");
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (!reader.read(&image)) return {};
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

}  // namespace

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
    QIcon icon;
    // Right to left, Qt mirrors its own: left to it.
    const bool rtl = widget ? widget->layoutDirection() == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    if (which == SP_ToolBarHorizontalExtensionButton && !rtl)
        icon = pngIcon(QStringLiteral("toolbar-ext-h"), {8, 16, 32});
    else if (which == SP_ToolBarVerticalExtensionButton && !rtl)
        icon = pngIcon(QStringLiteral("toolbar-ext-v"), {5, 10, 20});
    return icon.isNull() ? QProxyStyle::standardIcon(which, option, widget) : icon;
}
