#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time: the application's launch to its main window finished beside
# an empty Qt main window's, started in turns on one display, and their ratio.
#
#   bash bench/launch_ratio.sh [build-dir] [rounds]
#
# Each round starts the application once and the empty main window once (in
# turns, so a change of the machine's load falls on both), timed from the
# fork to the screen as it stands finished once a top-level window of the
# main window's size, 1024 x 768, is mapped: the last drawing into the main
# window or a sheet over it (the device search sheet of a first run) before
# a quiet second, a spinner's turning aside (bench/launch/launch_timer
# --finished). That is what the user waits for; the first stroke of paint
# (MODE=paint, launch_timer --paint) comes before the window is drawn. The
# empty window (bench/launch/empty_window.cpp) is a QMainWindow of the same
# size, measured the same way. One start of each beforehand fills the file
# cache and makes the application's settings of a first run. Prints each
# program's median and the ratio of the medians.
#
# A third row starts the empty main window in a program linked like the
# application (bench/launch/empty_window_linked.cpp): the same libraries
# and relocations, none of the application's own start. Its ratio is the
# least the application's can be while it links what it links.
#
# Environment: DISPLAY_NUM (default 46), ADDRESS (discovery and the access
# point, default 127.0.0.46), CORES (the cores both are pinned to, default 0,1),
# MODE (finished, the default; window: the main window alone, to the last
# drawing before the device sheet, which the program holds back half a
# second after the window's load, is mapped: the start less that wait; or
# paint), BUSY (busy loops beside it, default none: a loaded machine) and
# BUSY_CORES (theirs, by default the cores not in CORES).
set -euo pipefail

build=${1:-build}
rounds=${2:-20}
display_num=${DISPLAY_NUM:-46}
address=${ADDRESS:-127.0.0.46}
cores=${CORES:-0,1}
mode=${MODE:-finished}
busy=${BUSY:-0}
case "$mode" in finished | window | paint) ;; *) echo "MODE is finished, window or paint" >&2; exit 2 ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
app="$here/$build/overhead"
empty="$here/$build/bench/launch_empty_window"
linked="$here/$build/bench/launch_empty_window_linked"
timer="$here/$build/bench/launch_timer"
for p in "$app" "$empty" "$linked" "$timer"; do [ -x "$p" ] || { echo "no $p (build first)" >&2; exit 1; }; done

work=$(mktemp -d /tmp/overhead-launch.XXXXXX)
xvfb_pid=""
cleanup() {
    stop_busy_loops
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$here/bench/busy_loops.sh"

export DISPLAY=":$display_num"
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 1; }

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$HOME/.run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"
export OVERHEAD_DISCOVERY_ADDRESS="$address" OVERHEAD_AP_ADDRESS="$address"
export QT_QPA_PLATFORM=xcb

# The main window's size: the start-up window and the device sheet are smaller.
start() { taskset -c "$cores" "$timer" "--$mode" 1024x768 "$@" 2>>"$work/errors.log"; }
start "$app" >/dev/null
start "$empty" >/dev/null
start "$linked" >/dev/null

start_busy_loops "$busy" "$cores" "${BUSY_CORES:-}"
: >"$work/app.ms"
: >"$work/empty.ms"
: >"$work/linked.ms"
for _ in $(seq "$rounds"); do
    start "$app" >>"$work/app.ms"
    start "$empty" >>"$work/empty.ms"
    start "$linked" >>"$work/linked.ms"
done

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
app_ms=$(median "$work/app.ms")
empty_ms=$(median "$work/empty.ms")
linked_ms=$(median "$work/linked.ms")
printf "%-30s median %7.1f ms  (%s)\n" "overhead main window $mode" "$app_ms" "$(sort -n "$work/app.ms" | tr '\n' ' ')"
printf "%-30s median %7.1f ms  (%s)\n" "empty main window $mode" "$empty_ms" "$(sort -n "$work/empty.ms" | tr '\n' ' ')"
printf "%-30s median %7.1f ms  (%s)\n" "empty, linked like it" "$linked_ms" "$(sort -n "$work/linked.ms" | tr '\n' ' ')"
awk -v l="$linked_ms" -v e="$empty_ms" 'BEGIN {printf "linked empty main window ratio %.2f\n", l / e}'
awk -v a="$app_ms" -v e="$empty_ms" -v m="$mode" 'BEGIN {printf "main window %s: %.1f ms beside an empty main window %.1f ms: %.2f x (goal: at most 1.5; %d rounds, %d busy loops, load %s)\n", m, a, e, a / e, '"$rounds"', '"$busy"', "'"$(cut -d' ' -f1 /proc/loadavg)"'"}'
