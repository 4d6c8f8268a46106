// The buffers FFmpeg's scaler writes decoded pictures into. libswscale
// stores whole blocks of pixels, so a picture of exactly width x height x 4
// bytes is overrun at widths that are no multiple of its block; the heap then
// breaks later, far from the cause (a portrait recording in the output folder
// aborted the program at every start). AddressSanitizer does not see writes
// made inside FFmpeg, so the two readers and the movie writer run under
// valgrind in a small program of the tests, over movies of the widths users
// record.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include "TestStreamFile.h"
#include "support/TestUtil.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

TEST(PictureBuffers, DecodedPicturesOfEveryWidthStayInsideTheirBuffers) {
    if (kSanitized) GTEST_SKIP() << "valgrind cannot run a sanitizer build";
    const QString valgrind = QStandardPaths::findExecutable("valgrind");
    if (valgrind.isEmpty()) GTEST_SKIP() << "valgrind is not installed (scripts/install-deps installs it)";
    const QString fixtures = QCoreApplication::applicationDirPath() + "/fixtures";
    const QString probe = fixtures + "/picture_probe", shim = fixtures + "/libvalgrind_shim.so";
    ASSERT_TRUE(QFile::exists(probe) && QFile::exists(shim)) << fixtures.toStdString();

    TempHome home;
    struct Case {
        int width, height;
    } cases[] = {{200, 150}, {1080, 1920}, {1918, 1080}, {1920, 1080}, {718, 404}};
    QStringList args = {"env", "LD_PRELOAD=" + shim, valgrind, "--error-exitcode=99",
                        "--log-file=" + home.path() + "/valgrind.log", probe};
    for (const Case& c : cases) {
        TestStreamSetup setup;
        setup.width = c.width;
        setup.height = c.height;
        setup.frames = 3;
        setup.bFrames = 0;
        setup.audio = false;
        const QString path = home.path() + QString("/movie_%1x%2.mov").arg(c.width).arg(c.height);
        std::string error;
        ASSERT_TRUE(makeTestStreamFile(path.toStdString(), setup, &error)) << error;
        args << path;
    }
    QByteArray out;
    const bool clean = runProgram(args, out);
    QFile log(home.path() + "/valgrind.log");
    const QByteArray report = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    EXPECT_TRUE(clean) << out.toStdString() << report.right(6000).toStdString();
    EXPECT_FALSE(report.contains("Invalid write")) << report.right(6000).toStdString();
    EXPECT_FALSE(report.contains("Invalid read")) << report.right(6000).toStdString();
    // Each movie gave its picture both ways, at its own size, and was recorded again.
    for (const Case& c : cases) {
        const QString size = QString("%1x%2").arg(c.width).arg(c.height);
        EXPECT_TRUE(out.contains(QString("thumbnail %1 stream %1 3 written 3").arg(size).toUtf8())) << out.toStdString();
    }
}
