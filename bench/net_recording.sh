#!/usr/bin/env bash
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
read -r -a builds <<<"${BUILDS:-$build}"
suites=()
for b in "${builds[@]}"; do
  case "$b" in /*) s="$b/tests/test_liveview" ;; *) s="$here/$b/tests/test_liveview" ;; esac
  [ -x "$s" ] || { echo "no $s (build first)" >&2; exit 1; }
  suites+=("$s")
done
. "$here/bench/busy_loops.sh"
home=$(mktemp -d /tmp/overhead-net-recording.XXXXXX)
cleanup() { stop_busy_loops; rm -rf "$home"; }
trap cleanup EXIT
start_busy_loops "$busy" "" "${BUSY_CORES:-$cores}"
for ((r = 1; r <= rounds; r++)); do
  for s in "${suites[@]}"; do
    HOME="$home" QT_QPA_PLATFORM=offscreen OVERHEAD_DISCOVERY_ADDRESS=127.0.0.250 OVERHEAD_AP_ADDRESS=127.0.0.251 \
    OVERHEAD_NET_RECORD_SECONDS=${RECORD_SECONDS:-60} OVERHEAD_NET_RECORD_WIDTH=${WIDTH:-1920} \
      taskset -c "$cores" "$s" --gtest_filter='LiveViewRecording.ANetworkCamerasRecordingKeepsItsSoundWhole*' 2>&1 |
      grep -E '^net recording |Failure|Expected|Which is|sound was|FAILED|SKIPPED' | sed "s|^|round $r ${s%/tests/test_liveview}: |"
  done
  echo "round $r load: $(cut -d' ' -f1-3 /proc/loadavg)"
done
