#!/usr/bin/env bash
# The final write of a ten-minute 1080p recording beside
# `ffmpeg -i in -c copy -movflags +faststart out.mp4` of the same file, three
# rounds each, interleaved, on the cores named in CORES (default: all), with
# the machine's load printed first.
#
#   bash bench/movie_finish.sh [build-dir]
set -euo pipefail
build=${1:-build}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
OVERHEAD_BENCH_MOVIE_SECONDS=${SECONDS_LONG:-600} OVERHEAD_BENCH_MOVIE_HEIGHT=${HEIGHT:-1080} \
  taskset -c "${CORES:-0-$(($(nproc) - 1))}" "$build/bench/bench_movie_finish" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=false
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
