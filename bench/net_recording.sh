#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A live-view recording of a simulated network camera with sound, whose
# pictures tell their index, read back: pictures repeated or left out, the
# sound's length and its longest silence, and the recorder's own count of
# what it left out.
#
#   bash bench/net_recording.sh [build-dir] [rounds]
#
# Runs the live-view suite's test (the real live view, stream, render road
# and movie writer; the camera in the same process, over loopback) at WIDTH
# (default 1920, 16:9) for RECORD_SECONDS (default 60), pinned to CORES
# (default 0,1,2,3), beside BUSY busy loops (default 4) on those same cores
# (BUSY_CORES names others). Each round runs every build named in BUILDS
# (default: the one given), in turns, so that a before/after pair shares the
# machine's load; a build folder may be another tree's (an absolute path).
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
cores=${CORES:-0,1,2,3}
busy=${BUSY:-4}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/suite_runs.sh"
read -r -a builds <<<"${BUILDS:-$build}"
suites=()
for b in "${builds[@]}"; do suites+=("$(suite_of "$b" liveview)"); done
start_suite_home net-recording
start_busy_loops "$busy" "" "${BUSY_CORES:-$cores}"
for ((r = 1; r <= rounds; r++)); do
  for s in "${suites[@]}"; do
    OVERHEAD_NET_RECORD_SECONDS=${RECORD_SECONDS:-60} OVERHEAD_NET_RECORD_WIDTH=${WIDTH:-1920} \
      run_suite taskset -c "$cores" "$s" --gtest_filter='LiveViewRecording.ANetworkCamerasRecordingKeepsItsSoundWhole*' 2>&1 |
      grep -E '^net recording |Failure|Expected|Which is|sound was|FAILED|SKIPPED' | sed "s|^|round $r ${s%/tests/test_liveview}: |"
  done
  echo "round $r load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
