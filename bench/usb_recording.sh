#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A live-view recording of an emulated USB camera, its pictures read back
# from the movie: how many the camera sent were repeated or left out.
#
#   bash bench/usb_recording.sh [build-dir] [rounds]
#
# Runs the USB suite's recording test (the real live view, capture, render
# road and movie writer) at WIDTH (default 1920, 16:9) for RECORD_SECONDS (default
# 10), pinned to CORES (default 0,1), beside BUSY busy loops on the other
# cores (default 4; BUSY_CORES names others), and prints the test's count of each round with the
# recorder's own count of the pictures it left out and where. The build
# folder may be another tree's (an absolute path), for a paired before/after.
set -euo pipefail
build=${1:-build}
rounds=${2:-3}
cores=${CORES:-0,1}
busy=${BUSY:-4}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/suite_runs.sh"
suite=$(suite_of "$build" usb)
start_suite_home usb-recording
# BUSY_CORES (e.g. the program's own, "0,1") puts the loops there instead.
start_busy_loops "$busy" "$cores" "${BUSY_CORES:-}"
for ((r = 1; r <= rounds; r++)); do
  OVERHEAD_USB_RECORD_SECONDS=${RECORD_SECONDS:-10} OVERHEAD_USB_RECORD_WIDTH=${WIDTH:-1920} \
    run_suite taskset -c "$cores" "$suite" --gtest_filter='UsbLiveView.ARecordingHolds*' 2>&1 |
    grep -E '^(recording|capture side|recorder):? |pictures left out|FAILED|SKIPPED' | sed "s/^/round $r: /"
done
