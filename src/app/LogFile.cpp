// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LogFile.h"

#include <mutex>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "platform/FileAppend.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

void WriteLogFile(const QString& text) {
    auto& g = gv();
    if (!setting::exportsLog()) return;
    const QString path = g.stringOfPath_LogFile();
    if (path.isEmpty()) return;
    static std::mutex m;  // keeps the texts of concurrent callers whole and in order
    std::lock_guard lock(m);
    appendToFile(path, escapeControlCharactersInside(text).toUtf8());
}
