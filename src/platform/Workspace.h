// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop workspace: opening a file with its default application and a
// folder in the file manager. Every caller goes through one workspace, which
// tests replace to see what would have been opened.

#include <QString>
#include <QUrl>
#include <memory>

class Workspace {
public:
    virtual ~Workspace() = default;
    // Hands the URL to the desktop; false when the desktop refused it.
    virtual bool openURL(const QUrl& url) = 0;
};

// A file with its default application.
bool workspaceOpenFile(const QString& path);
// A folder in the file manager.
bool workspaceOpenFolder(const QString& path);
// Any URL the desktop can open (a web page, a mail address).
bool workspaceOpenURL(const QUrl& url);
// Moves a file or folder to the desktop's trash; false when it stays where it was.
bool moveToTrash(const QString& path);
void setWorkspace(std::shared_ptr<Workspace> workspace);  // nullptr restores the desktop's
