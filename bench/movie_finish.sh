#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The final write of a ten-minute 1080p recording beside
# `ffmpeg -i in -c copy -movflags +faststart out.mp4` of the same file, in
# turns, ROUNDS rounds (default 3), with the machine's load before and after.
# The movie is made once, by ffmpeg, in the recorder's fragmented form. Our
# write ends with the movie on the disk (fdatasync), which ffmpeg's does not:
# a third row times ffmpeg followed by the same fdatasync.
#
#   bash bench/movie_finish.sh [build-dir]
set -euo pipefail
build=${1:-build}
rounds=${ROUNDS:-3}
bench=$build/bench/bench_movie_finish
work=$(mktemp -d /tmp/overhead-bench-finish.XXXXXX)
trap 'rm -rf "$work"' EXIT
# MOVIE names a movie made before in that form (this script's own, kept), else it is made here.
movie=${MOVIE:-$work/take.mp4}
[[ -n ${MOVIE:-} ]] || ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t "${MOVIE_SECONDS:-600}" -c:v libx264 -preset ultrafast -b:v 12441600 -g 30 -c:a aac -ac 2 \
  -movflags frag_keyframe+empty_moov+default_base_moof -frag_duration 1000000 "$movie"
echo "movie: $(du -m "$movie" | cut -f1) MB; load: $(cut -d' ' -f1-3 /proc/loadavg)"
one() { OVERHEAD_BENCH_MOVIE=$movie "$bench" --benchmark_filter="$1" 2>/dev/null |
          awk -v n="$1" '$1 ~ n { print n, $2, $3; exit }'; }
for ((r = 1; r <= rounds; r++)); do
  sync
  one BM_FFmpegCopyFastStart
  sync
  python3 - "$movie" "$work/synced.mp4" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", sys.argv[1], "-c", "copy", "-movflags", "+faststart", sys.argv[2]], check=True)
os.fdatasync(os.open(sys.argv[2], os.O_RDONLY))
print("ffmpeg+fdatasync %d ms" % ((time.monotonic() - start) * 1000))
PY
  sync
  one BM_WriteRegularMovie
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
