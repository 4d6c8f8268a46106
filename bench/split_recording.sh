#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
. "$here/bench/suite_runs.sh"
suite=$(suite_of "$build" splitscreen)
start_suite_home split-recording
start_busy_loops "$busy" "$cores" "${BUSY_CORES:-}"
for ((r = 1; r <= rounds; r++)); do
  OVERHEAD_SPLIT_RECORD_SECONDS=${RECORD_SECONDS:-10} \
    run_suite taskset -c "$cores" "$suite" --gtest_filter='NetworkOutputs.PaneTwosPicturesInTheMovieKeepTheirOrder' 2>&1 |
    grep -E '^split recording: |FAILED|SKIPPED' | sed "s/^/round $r: /"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
