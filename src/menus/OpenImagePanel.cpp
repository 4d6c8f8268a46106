// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/OpenImagePanel.h"

#include <QImageReader>
#include <QUrl>

#include "platform/FileDialogs.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"

// Offers the image types Qt can read and hands the chosen file to a pane. Qt's format list is
// lowered and stripped of repeats, becomes the dialog's filter, and the chosen file goes into the
// pane's shared state before the notification is posted. The live view is turned away.
QStringList readableImageTypes() {
    QStringList types;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) {
        const QString t = QString::fromLatin1(f).toLower();
        if (!types.contains(t)) types << t;
    }
    return types;
}

void openImageForPane(const MenuTarget& t) {
    if (t.isLiveView()) return;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::OpenFiles;
    request.allowedTypes = readableImageTypes();
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = false;
    const QStringList chosen = runFileDialog(request, t.ownerWindow());
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    const QUrl url = QUrl::fromLocalFile(chosen.first());
    const QString path = url.path();
    SysLog(QStringLiteral("< %1 >").arg(path));
    // The notification carries only a name, so the image must be stored first.
    t.setOpenImage(path, url);
    NotificationCenter::defaultCenter().post(t.openImageName());
}
