// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdlib>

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

// Each PNG size of the icon is a drawing of its SVG (scripts/render-icons): an
// edit of the SVG without drawing them again fails here. Qt's SVG renderer and
// rsvg-convert smooth edges a little differently (most in the smallest
// sizes, which are mostly edge), so a small mean difference per channel passes.
TEST(GeneratedFiles, TheIconsPicturesAreItsSvgDrawnAtEachSize) {
    const QString folder = QStringLiteral(OVERHEAD_SOURCE_DIR) + "/resources/icons/app/";
    for (int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(side);
        QImageReader svg(folder + "overhead.svg", "svg");
        svg.setScaledSize(QSize(side, side));
        const QImage drawn = svg.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(drawn.isNull()) << svg.errorString().toStdString();
        const QImage committed = QImage(folder + QString::number(side) + ".png").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(committed.size(), QSize(side, side));
        double difference = 0;
        for (int y = 0; y < side; ++y) {
            const auto* a = reinterpret_cast<const uchar*>(drawn.constScanLine(y));
            const auto* b = reinterpret_cast<const uchar*>(committed.constScanLine(y));
            for (int i = 0; i < side * 4; ++i) difference += std::abs(int(a[i]) - int(b[i]));
        }
        difference /= double(side) * side * 4;
        EXPECT_LT(difference, side < 32 ? 10.0 : 2.0) << "stale: run scripts/render-icons";
    }
}
