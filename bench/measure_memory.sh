#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory of the live view showing a 2160p30 network camera in station
# mode beside a plain GStreamer viewer (gst-launch-1.0: RTSP, H.264 decoder,
# conversion and scaling to the window's size, an X11 window) showing the
# same stream at the same window size; then the application's peak while it
# records that stream.
#
#   unshare -n bash -c 'ip link set lo up; bash bench/measure_memory.sh [build-dir] [seconds] [rounds]'
#
# (a network namespace of its own, or any loopback: the simulated camera
# listens on 127.0.0.47 and discovery is pointed at it).
#
# Each round starts the application anew: it connects, shows the stream for
# the window (peak resident size, VmHWM, and the CPU it took), then its
# Record button is clicked and it records for the window (VmHWM again: the
# whole process, picture road and writer). Then the viewer shows the stream
# for the window. The application and the viewer are pinned to the same
# cores, the camera to others. Prints each round and the medians: the live
# view against the viewer (goal: at most 1.5 x) and the recording's peak
# (goal: under 1 GB), with the machine's load.
#
# Environment: DISPLAY_NUM (default 47), CAMERA (default 127.0.0.47), SIZE
# (the camera's, default 3840x2160), CORES (default 0,1,2,3), OTHER_CORES (the
# camera's, default 4-7), SHOT (a file for a screenshot of the recording).
set -euo pipefail

build=${1:-build}
seconds=${2:-20}
rounds=${3:-3}
display_num=${DISPLAY_NUM:-47}
camera=${CAMERA:-127.0.0.47}
size=${SIZE:-3840x2160}
cores=${CORES:-0,1,2,3}
other_cores=${OTHER_CORES:-4-7}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/station_round.sh"
station_programs
need_gst
bench_start overhead-memory "$display_num" 1600x1000x24

start_camera "$other_cores" "$size" 30

# Record: the bottom bar's expand button (right of its middle) opens the
# choice of Snapshot or Record, Record takes the bar's button, and that
# button starts and stops the recording.
click_at() { xdotool mousemove "$1" "$2" click 1; sleep 1; }
bottom_bar() {
    read -r x y w h < <(largest_window "$1")
    bar_y=$((y + h - 33)) mid_x=$((x + w / 2))
}

: >"$work/live.mb"
: >"$work/record.mb"
: >"$work/viewer.mb"
for round in $(seq "$rounds"); do
    rm -rf "$work/home"
    station_home "$work" "$camera"
    load0=$(load)
    start_station_app "$cores"
    dismiss_alert "$app_pid" || echo "no resolution alert" >&2
    sleep 3
    sample_window "$app_pid"
    ac=$window_ticks
    live=$window_mb
    read -r _ _ win_w win_h < <(largest_window "$app_pid")
    bottom_bar "$app_pid"
    click_at $((mid_x + 51)) "$bar_y"
    click_at $((mid_x + 90)) $((bar_y - 65))
    click_at $((mid_x - 1)) "$bar_y"
    sleep "$seconds"
    [ -n "${SHOT:-}" ] && import -window root "$SHOT"
    recording=$(hwm_mb "$app_pid")
    click_at $((mid_x - 1)) "$bar_y"
    sleep 2
    stop_program "$app_pid"
    movies=$(find "$HOME" \( -name '*.mp4' -o -name '*.mov' \) -size +100k | wc -l)
    # The recorder's own count: a bound on memory must not cost pictures.
    left=$(grep -o "Recording: [0-9]* of [0-9]* pictures left out.*)" "$work/app.log" | tail -1 | sed 's/Recording: //')
    echo "$live" >>"$work/live.mb"
    echo "$recording" >>"$work/record.mb"

    viewer_window "$cores" "rtsp://$camera/video1.sdp" "$win_w" "$win_h" "$work/gst.log"
    gc=$window_ticks
    viewer=$window_mb
    echo "$viewer" >>"$work/viewer.mb"
    awk -v r="$round" -v l="$live" -v v="$viewer" -v rec="$recording" -v m="$movies" -v left="${left:-no count}" -v w="${win_w}x$win_h" \
        -v ac="$ac" -v gc="$gc" -v hz="$hz" -v s="$seconds" -v l0="$load0" -v l1="$(load)" \
        'BEGIN {printf "round %d: live view %d MB (cpu %.0f%%), viewer %d MB (cpu %.0f%%): %.2f x; recording %d MB (%d movie, %s); window %s; load %s -> %s\n",
                r, l, 100 * ac / hz / s, v, 100 * gc / hz / s, l / v, rec, m, left, w, l0, l1}'
done

live=$(median "$work/live.mb")
viewer=$(median "$work/viewer.mb")
recording=$(median "$work/record.mb")
awk -v l="$live" -v v="$viewer" -v r="$recording" -v n="$rounds" -v s="$size" \
    'BEGIN {printf "%s live view peak %d MB beside the GStreamer viewer %d MB: %.2f x (goal: at most 1.5); recording peak %d MB (goal: under 1024); medians of %d rounds\n",
            s, l, v, l / v, r, n}'
