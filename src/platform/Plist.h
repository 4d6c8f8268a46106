// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Property lists as QVariant trees: dictionaries are QVariantMap, arrays
// QVariantList, strings QString, data QByteArray, integers qint64, reals
// double, booleans bool, dates QDateTime.

#include <QByteArray>
#include <QString>
#include <QVariant>

// Parses XML or binary property-list bytes; false when they are not one, or
// when a string or key holds a NUL character (no file of ours can).
bool parsePlist(const QByteArray& bytes, QVariant* out);
bool readPlistFile(const QString& path, QVariant* out);
QByteArray plistToXml(const QVariant& value);
// Writes a temporary file beside `path` with the given mode, then renames it
// over `path`, so a reader never sees a half-written file.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, int mode = 0600);
// The same, but what stood at `path` (a file or a folder) is first renamed
// to `oldCopyPath` and made owner-only. Nothing changes when the new file
// cannot be written.
bool replaceFileKeepingOld(const QString& path, const QByteArray& bytes, const QString& oldCopyPath, int mode = 0600);
bool writePlistFileAtomic(const QString& path, const QVariant& value, int mode = 0600);
