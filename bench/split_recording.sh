#!/usr/bin/env bash
# A split-screen recording of two network cameras whose pictures tell their
# index, read back pane by pane: pane 1's pictures (the combined picture is
# made on them) and pane 2's, with the pictures pane 2's road left out.
#
#   bash bench/split_recording.sh [build-dir] [rounds]
#
# Runs the split-screen suite's test (the real panes, roads, compositing and
# movie writer; the simulated cameras over loopback) for RECORD_SECONDS
# (default 10), pinned to CORES (default 0,1), beside BUSY busy loops on the
# other cores (default 0; BUSY_CORES names others). Pane 2 stepping +2 then
# +0 is its camera's picture arriving about when pane 1's does: the two
# clocks' phase, not a loss; a loss shows as a picture its road left out.
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
cores=${CORES:-0,1}
busy=${BUSY:-0}
here=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) suite="$build/tests/test_splitscreen" ;; *) suite="$here/$build/tests/test_splitscreen" ;; esac
[ -x "$suite" ] || { echo "no $suite (build first)" >&2; exit 1; }
. "$here/bench/busy_loops.sh"
home=$(mktemp -d /tmp/overhead-split-recording.XXXXXX)
cleanup() { stop_busy_loops; rm -rf "$home"; }
trap cleanup EXIT
start_busy_loops "$busy" "$cores" "${BUSY_CORES:-}"
for ((r = 1; r <= rounds; r++)); do
  HOME="$home" QT_QPA_PLATFORM=offscreen OVERHEAD_DISCOVERY_ADDRESS=127.0.0.250 OVERHEAD_AP_ADDRESS=127.0.0.251 \
  OVERHEAD_SPLIT_RECORD_SECONDS=${RECORD_SECONDS:-10} \
    taskset -c "$cores" "$suite" --gtest_filter='NetworkOutputs.PaneTwosPicturesInTheMovieKeepTheirOrder' 2>&1 |
    grep -E '^split recording: |FAILED|SKIPPED' | sed "s/^/round $r: /"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
