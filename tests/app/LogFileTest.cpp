// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <thread>
#include <vector>

#include "app/GlobalVar.h"
#include "app/LogFile.h"
#include "support/TestUtil.h"

namespace {
// A file that cannot be opened reads as empty here, just like an empty one, so a test for a
// missing file has to ask for its existence instead.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
}  // namespace

TEST(WriteLogFile, AppendsTextUnchangedOnlyWhenTheSwitchIsOne) {
    TempHome home;
    const QString log = home.path() + "/20261215.txt";
    // The log has to exist beforehand, since WriteLogFile does not create it; the temporary QFile
    // closes it again at once.
    QFile(log).open(QIODevice::WriteOnly);
    gv().setStringOfPath_LogFile(log);

    struct Case {
        const char* switchValue;
        bool writes;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {"2", false}, {"1x", true}, {"abc", false}};
    // Grows with the cases that write, so each round compares the whole file: after "1x" it holds
    // two entries, and "abc" must leave both as they are.
    QByteArray expected;
    for (auto& c : cases) {
        gv().setStrSettings_ExportLog_Current(c.switchValue);
        WriteLogFile(QString("\n< ConnectionType: 2 > %1\n").arg(c.switchValue));
        if (c.writes) expected += QString("\n< ConnectionType: 2 > %1\n").arg(c.switchValue).toUtf8();
        EXPECT_EQ(readAll(log), expected) << c.switchValue;
    }
    // A null string, unlike the empty one in the table, must also keep the log shut.
    gv().setStrSettings_ExportLog_Current(QString());
    WriteLogFile("nothing\n");
    EXPECT_EQ(readAll(log), expected);
}

TEST(WriteLogFile, NeverCreatesTheFile) {
    TempHome home;
    const QString log = home.path() + "/missing.txt";
    gv().setStringOfPath_LogFile(log);
    // Switched on, so that only the file's absence can hold the write back.
    gv().setStrSettings_ExportLog_Current("1");
    WriteLogFile("text\n");
    EXPECT_FALSE(QFileInfo::exists(log));
    gv().setStrSettings_ExportLog_Current("0");
}

TEST(WriteLogFile, ConcurrentCallersLandWholeAndInOrderPerThread) {
    TempHome home;
    const QString log = home.path() + "/day.txt";
    QFile(log).open(QIODevice::WriteOnly);
    gv().setStringOfPath_LogFile(log);
    gv().setStrSettings_ExportLog_Current("1");
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                WriteLogFile(QString("T%1-%2:%3\n").arg(t).arg(i, 3, 10, QChar('0')).arg(QString(60, QChar('a' + t))));
        });
    for (auto& th : threads) th.join();
    gv().setStrSettings_ExportLog_Current("0");
    const QList<QByteArray> lines = readAll(log).split('\n');
    // The number due next from each thread. Threads may interleave, but "T3-007:" must follow
    // "T3-006:" and carry sixty 'd's; a torn or mixed line fails the comparison.
    int next[6] = {0};
    int count = 0;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        ++count;
        const int t = line.at(1) - '0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 6);
        EXPECT_EQ(line, QString("T%1-%2:%3").arg(t).arg(next[t], 3, 10, QChar('0')).arg(QString(60, QChar('a' + t))).toUtf8());
        ++next[t];
    }
    // 6 threads of 200 lines; the sequence check alone would miss lines lost at a thread's end.
    EXPECT_EQ(count, 1200);
}

TEST(WriteLogFile, OutsideTextCannotForgeALine) {
    TempHome home;
    const QString log = home.path() + "/day.txt";
    QFile(log).open(QIODevice::WriteOnly);
    gv().setStringOfPath_LogFile(log);
    gv().setStrSettings_ExportLog_Current("1");
    const QString camera = QString::fromUtf8("Cam\nCaptureSessionRuntimeError:forged\r\x1b[1m");
    WriteLogFile(QString("\nCaptureSessionRuntimeError:%1\n").arg(camera));
    gv().setStrSettings_ExportLog_Current("0");
    // Line breaks at the text's two ends stay real; those inside it, and the escape byte, come out
    // as visible escapes.
    EXPECT_EQ(readAll(log), "\nCaptureSessionRuntimeError:Cam\\nCaptureSessionRuntimeError:forged\\r\\x1b[1m\n");
}
