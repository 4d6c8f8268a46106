// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileAppend.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

// Opens without O_CREAT, so a missing file gives false and is not created. A short write advances
// the pointer and the loop writes the rest; empty `bytes` succeed once the file opens.
bool appendToFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) return false;
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n <= 0) break;
        p += n;
        left -= n;
    }
    ::close(fd);
    return left == 0;
}
