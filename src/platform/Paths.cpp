// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

// Only builds the path; the folder is not created here.
QString sharedPublicFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Overhead";
}

QString documentsFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt gives an empty string when it can determine no location, so a path under the home folder
    // stands in.
    if (d.isEmpty()) d = QDir::homePath() + "/Documents";
    return d;
}

QString userConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Overhead";
}
