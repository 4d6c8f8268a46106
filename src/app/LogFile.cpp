#include "app/LogFile.h"

#include <QFile>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "app/GlobalVar.h"
#include "platform/StringUtil.h"

void WriteLogFile(const QString& text) {
    auto& g = gv();
    if (integerValue(g.strSettings_ExportLog_Current()) != 1) return;
    const QByteArray path = QFile::encodeName(g.stringOfPath_LogFile());
    if (path.isEmpty()) return;
    const QByteArray bytes = text.toUtf8();
    static std::mutex m;  // keeps the texts of concurrent callers whole and in order
    std::lock_guard lock(m);
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n <= 0) break;
        p += n;
        left -= n;
    }
    ::close(fd);
}
