// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppStyle.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>

namespace {

// Supplies the two tool-bar extension arrows as icons put together from several sizes of one
// picture, and passes any other request to QProxyStyle. standardIcon picks the file stem and
// sides, and pngIcon reads them from Qt's own resources.
QIcon pngIcon(const QString& stem, std::initializer_list<int> sides) {
    QIcon icon;
    for (const int side : sides) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(stem).arg(side),
                            "png");
        reader.setAutoDetectImageFormat(false);
        QImage image;
        // One unreadable size gives up the whole set: the null icon makes standardIcon fall back
        // to the proxied style.
        if (!reader.read(&image)) return {};
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

}  // namespace

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
    // The direction Qt itself goes by: the option's, else the application's.
    const bool rtl = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    QIcon icon;
    if (which == SP_ToolBarHorizontalExtensionButton)
        icon = pngIcon(rtl ? QStringLiteral("toolbar-ext-h-rtl") : QStringLiteral("toolbar-ext-h"), {8, 16, 32});
    else if (which == SP_ToolBarVerticalExtensionButton)
        icon = pngIcon(QStringLiteral("toolbar-ext-v"), {5, 10, 20});  // one for either direction
    // Still null for any other icon, or when a PNG could not be read.
    return icon.isNull() ? QProxyStyle::standardIcon(which, option, widget) : icon;
}
