// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Workspace.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/Dispatch.h"
#include "platform/Replaceable.h"

namespace {

// Opens URLs, files and folders through one replaceable workspace object, and moves paths to the
// trash. The file and folder helpers turn a non-empty path into a file URL and hand it to
// workspaceOpenURL, which does the opening on the main thread. The trash helper goes straight to
// Qt.
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

Replaceable<Workspace, DesktopWorkspace> g_workspace;

}  // namespace

bool workspaceOpenURL(const QUrl& url) {
    if (!url.isValid()) return false;
    bool ok = false;
    auto w = g_workspace.get();
    // The lambda writes ok by reference, so it has to finish before the return reads ok.
    runOnMainThread([&] { ok = w->openURL(url); }, true);
    return ok;
}

bool workspaceOpenFile(const QString& path) {
    if (path.isEmpty()) return false;
    return workspaceOpenURL(QUrl::fromLocalFile(path));
}

bool workspaceOpenFolder(const QString& path) {
    if (path.isEmpty()) return false;
    return workspaceOpenURL(QUrl::fromLocalFile(path));
}

void setWorkspace(std::shared_ptr<Workspace> w) { g_workspace.set(std::move(w)); }

bool moveToTrash(const QString& path) {
    // The home trash lives in the data folder, which a new account may lack.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(path);
}
