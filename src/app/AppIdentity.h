// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the application is called and which version it is: set by the build
// (the About tab shows the same), and the icon of its windows, the set the
// desktop shows for it.

#include <QIcon>
#include <QString>

QString applicationName();
QString applicationVersion();      // "1.0"
QString applicationBuildNumber();  // "1"
// The name and the About tab's version line: "Overhead V1.0 (1)".
QString applicationVersionText();
// The name of the desktop entry, the icon and the metadata, and of the files
// that keep to one running copy.
QString applicationId();
QIcon applicationIcon();
