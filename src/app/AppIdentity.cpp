// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppIdentity.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#ifndef OVERHEAD_APP_NAME
#define OVERHEAD_APP_NAME "Overhead"
#endif
#ifndef OVERHEAD_VERSION
#define OVERHEAD_VERSION "1.0"
#endif
#ifndef OVERHEAD_BUILD_NUMBER
#define OVERHEAD_BUILD_NUMBER "1"
#endif
#ifndef OVERHEAD_APP_ID
#define OVERHEAD_APP_ID "org.overhead.Overhead"
#endif

QString applicationName() { return QStringLiteral(OVERHEAD_APP_NAME); }

QString applicationVersion() { return QStringLiteral(OVERHEAD_VERSION); }

QString applicationBuildNumber() { return QStringLiteral(OVERHEAD_BUILD_NUMBER); }

QString applicationVersionText() {
    return QStringLiteral("%1 V%2 (%3)").arg(applicationName(), applicationVersion(), applicationBuildNumber());
}

QString applicationId() { return QStringLiteral(OVERHEAD_APP_ID); }

QIcon applicationIcon() {
    // The PNG sizes installed into the hicolor theme, built into the program.
    // Read as PNG by name, not found out: every image plug-in would be
    // loaded to be asked first, even with the format given.
    QIcon icon;
    const QString folder = QStringLiteral(":/icons/app/");
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files)) {
        QImageReader reader(folder + f, "png");
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (reader.read(&image)) icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}
