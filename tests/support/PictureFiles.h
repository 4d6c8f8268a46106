#pragma once
// Picture files made in a test: small files whose header claims a huge
// picture (as a hostile or broken file does), and the memory a test watches
// while they are opened.

#include <QByteArray>
#include <QString>

// A valid small JPEG whose frame header claims width x height pixels.
QByteArray jpegClaiming(int width, int height);
// A valid small PNG whose header (with its checksum) claims width x height pixels.
QByteArray pngClaiming(int width, int height);
bool writeBytes(const QString& path, const QByteArray& bytes);
// The process's resident memory now, in bytes (0 when unknown).
qint64 residentBytes();
