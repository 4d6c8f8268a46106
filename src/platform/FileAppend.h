// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Appends bytes to an existing file in one open/write/close, so texts of
// several processes or threads never interleave inside one call.

#include <QByteArray>
#include <QString>

// False when the file cannot be opened or not every byte was written.
bool appendToFile(const QString& path, const QByteArray& bytes);
