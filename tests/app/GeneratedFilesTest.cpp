#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/TestUtil.h"

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// The committed property and leaf tables are what their generator writes now:
// an edit of the generator's tables without rerunning it fails here.
TEST(GeneratedFiles, CommittedFilesMatchTheGeneratorsOutput) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString source = QStringLiteral(OVERHEAD_SOURCE_DIR);
    QByteArray output;
    ASSERT_TRUE(runProgram({python3Program(), source + "/scripts/gen-globalvar.py", "--out", out.path()}, output));
    for (const char* name : {"GlobalVarProperties.inc", "SettingLeaves.inc"}) {
        const QByteArray fresh = readAll(out.path() + "/" + name);
        ASSERT_FALSE(fresh.isEmpty()) << name;
        EXPECT_EQ(fresh, readAll(source + "/src/app/" + name)) << name << " is stale: run scripts/gen-globalvar.py";
    }
}
