// SPDX-License-Identifier: GPL-3.0-or-later
// The final write of a recording: its fragmented movie rewritten as a regular
// one (writeRegularMovie) beside `ffmpeg -i in -c copy -movflags +faststart`
// of the same file, in one run. The movie is made once by ffmpeg
// in the recorder's fragmented form (a fragment per key frame and at least
// one a second, H.264 at the recording's middle rate and AAC). Its length and
// height come from OVERHEAD_BENCH_MOVIE_SECONDS (60) and
// OVERHEAD_BENCH_MOVIE_HEIGHT (1080), or OVERHEAD_BENCH_MOVIE names one made
// before; bench/movie_finish.sh runs the ten-minute 1080p movie. The figure is the wall time the user waits for.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

#include "av/RegularMovie.h"

namespace {

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct Movie {
    QTemporaryDir dir{QDir::tempPath() + "/overhead-bench-finish-XXXXXX"};
    QString path;
    Movie() {
        // A movie made before (OVERHEAD_BENCH_MOVIE) is taken as it is.
        if (const char* given = std::getenv("OVERHEAD_BENCH_MOVIE")) {
            path = QString::fromLocal8Bit(given);
            return;
        }
        const int seconds = envInt("OVERHEAD_BENCH_MOVIE_SECONDS", 60);
        const int h = envInt("OVERHEAD_BENCH_MOVIE_HEIGHT", 1080), w = h * 16 / 9 / 2 * 2;
        path = dir.filePath("take.mp4");
        const int rate = 6 * w * h;  // the recording's middle quality
        const int r = QProcess::execute(
            "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", QString("testsrc2=size=%1x%2:rate=30").arg(w).arg(h), "-f",
                       "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", QString::number(seconds), "-c:v",
                       "libx264", "-preset", "ultrafast", "-b:v", QString::number(rate), "-g", "30", "-c:a", "aac",
                       "-ac", "2", "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-frag_duration",
                       "1000000", path});
        if (r != 0) path.clear();
    }
};

Movie& movie() {
    static Movie m;
    return m;
}

void BM_WriteRegularMovie(benchmark::State& state) {
    if (movie().path.isEmpty()) return state.SkipWithError("ffmpeg could not make the movie");
    // OVERHEAD_BENCH_OUT keeps the movie written, for a look at it afterwards.
    const QString out = std::getenv("OVERHEAD_BENCH_OUT") ? QString::fromLocal8Bit(std::getenv("OVERHEAD_BENCH_OUT"))
                                                          : movie().dir.filePath("regular.mp4");
    for (auto _ : state) {
        QFile::remove(out);
        QString why;
        if (!writeRegularMovie(movie().path, out, AssetFileType::MPEG4, {}, &why))
            return state.SkipWithError(why.toUtf8().constData());
    }
    state.counters["MB"] = double(QFile(out).size()) / 1e6;
}

void BM_FFmpegCopyFastStart(benchmark::State& state) {
    if (movie().path.isEmpty()) return state.SkipWithError("ffmpeg could not make the movie");
    const QString out = movie().dir.filePath("ffmpeg.mp4");
    for (auto _ : state) {
        QFile::remove(out);
        if (QProcess::execute("ffmpeg", {"-v", "error", "-i", movie().path, "-c", "copy", "-movflags", "+faststart", out}) != 0)
            return state.SkipWithError("ffmpeg failed");
    }
    state.counters["MB"] = double(QFile(out).size()) / 1e6;
}

}  // namespace

// Wall time, one write a run (bench/movie_finish.sh runs them in turns).
BENCHMARK(BM_WriteRegularMovie)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FFmpegCopyFastStart)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
