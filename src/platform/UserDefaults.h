// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// User defaults: a property list in the user's config folder. A folder
// "bookmark" is the folder's path; resolving it checks that the folder still
// exists and can be written.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariantMap>

class UserDefaults {
public:
    static UserDefaults& standard();

    QString stringForKey(const QString& key) const;  // null when absent or not a string
    QByteArray dataForKey(const QString& key) const;  // empty when absent
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void removeObject(const QString& key);
    bool synchronize();  // writes the file
    void reload();       // reads the file again
    QString filePath() const;

private:
    UserDefaults();
    void loadLocked();
    mutable QMutex mutex_;
    QVariantMap values_;
    bool loaded_ = false;
};

// "file:///path/to/folder/" as the design keys a folder's bookmark.
QString fileURLAbsoluteString(const QString& path);
QByteArray bookmarkDataForFolder(const QString& path);
// Resolves and "starts access": true with the path when the folder exists and is writable.
bool resolveFolderBookmark(const QByteArray& bookmark, QString* resolvedPath);
// Stores an output folder the way every folder chooser does: "OutputPath",
// the bookmark under the folder URL's absolute string, then synchronise.
void storeOutputFolder(const QString& path);
