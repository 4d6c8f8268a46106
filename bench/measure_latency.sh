#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Glass-to-glass latency of the live view showing a 1080p30 network camera in
# station mode, beside a plain GStreamer viewer (gst-launch-1.0: RTSP, H.264
# decoder, conversion and scaling to the window's size, an X11 window, each
# picture shown as it is decoded) showing the same stream at the same time:
# the simulated camera draws each picture's capture time into it
# (--rtsp-timecode) and bench/latency/latency_probe reads it off both windows
# of the display, a millisecond apart.
#
#   unshare -n bash -c 'ip link set lo up; bash bench/measure_latency.sh [build-dir] [seconds] [rounds]'
#
# (a network namespace of its own, or any loopback: the simulated camera
# listens on 127.0.0.57 and discovery is pointed at it).
# Each program has two cores of its own; the camera and the probe run on others.
# Each round (three by default) reads both windows for the seconds given and
# prints, per window, the pictures seen and the spread of now - capture time
# (p10, median, p90, p99), the application's median against the viewer's,
# and the machine's load; the last line is the median of the rounds' ratios.
# A third row is the same stream through the application's own demultiplexer
# and decoder inside the probe, read as each picture is decoded ("decoded"):
# the live view's row less that one is its render and paint.
#
# Environment: DISPLAY_NUM (default 57), CAMERA (default 127.0.0.57), FPS (the
# camera's, default 30), APP_CORES (default 0,1), VIEWER_CORES (default 2,3),
# OTHER_CORES (the camera and the probe, default 4-7), VIEWER (gst, the
# default, or ffplay: with VIEWER_OPTS, by default its low-delay options, and every picture shown as
# soon as it is decoded, as the live view does: ffplay otherwise paces
# pictures by their stream times from the first, which came in a burst with
# the probe, and shows them 250 ms late), SHOT (a file for a screenshot once
# both show), APP and SIM (the application and the simulated camera, by
# default the build's).
set -euo pipefail

build=${1:-build}
seconds=${2:-30}
rounds=${3:-3}
fps=${FPS:-30}
viewer=${VIEWER:-gst}
display_num=${DISPLAY_NUM:-57}
camera=${CAMERA:-127.0.0.57}
app_cores=${APP_CORES:-0,1}
viewer_cores=${VIEWER_CORES:-2,3}
other_cores=${OTHER_CORES:-4-7}
viewer_opts=${VIEWER_OPTS:--fflags nobuffer -flags low_delay -framedrop -vf setpts=0}
here=$(cd "$(dirname "$0")/.." && pwd)
probe="$here/$build/bench/latency_probe"
. "$here/bench/station_round.sh"
station_programs "$probe"
bench_start overhead-latency "$display_num" 3400x1100x24

start_camera "$other_cores" 1920x1080 "$fps" --rtsp-timecode

station_home "$work" "$camera"

start_station_app "$app_cores"
sleep 3
read -r app_x app_y app_w app_h < <(largest_window "$app_pid")
echo "application window ${app_w}x${app_h} at $app_x,$app_y"

# The viewer beside it, at the application window's size.
viewer_x=$((app_x + app_w + 20))
if [ "$viewer" = ffplay ]; then
    # shellcheck disable=SC2086  # the options are words
    taskset -c "$viewer_cores" ffplay -loglevel error -rtsp_transport tcp $viewer_opts -x "$app_w" -y "$app_h" \
        -left "$viewer_x" -top 0 -an "rtsp://$camera/video1.sdp" >"$work/viewer.log" 2>&1 &
    pids+=($!)
else
    need_gst
    gst_viewer "$viewer_cores" "rtsp://$camera/video1.sdp" "$app_w" "$app_h" "$work/viewer.log"
fi
viewer_pid=$!
# Its window shows once the stream has opened (seconds on a busy machine).
for _ in $(seq 60); do
    sleep 0.5
    read -r v_x v_y v_w v_h < <(largest_window "$viewer_pid")
    [ "$v_w" -gt 0 ] && break
done
[ "$v_w" -gt 0 ] || { echo "the viewer shows no window" >&2; cat "$work/viewer.log" >&2; exit 1; }
# ximagesink maps its window at the origin, over the application's: moved beside it (no window manager).
if [ "$viewer" != ffplay ]; then
    xdotool search --onlyvisible --pid "$viewer_pid" 2>/dev/null | while read -r w; do
        xdotool windowmove "$w" "$viewer_x" 0
    done
    sleep 0.5
    read -r v_x v_y v_w v_h < <(largest_window "$viewer_pid")
fi
sleep 3
echo "viewer $viewer window ${v_w}x${v_h} at $v_x,$v_y"
[ -n "${SHOT:-}" ] && import -window root "$SHOT"

: >"$work/ratios"
for round in $(seq "$rounds"); do
    load0=$(load)
    taskset -c "$other_cores" "$probe" --seconds "$seconds" --decoded "$camera" "$viewer=$v_x,$v_y,$v_w,$v_h" \
        "overhead=$app_x,$app_y,$app_w,$app_h" | tee "$work/round"
    v_med=$(awk -v n="$viewer" '$1 == n {print $6}' "$work/round")
    a_med=$(awk '$1 == "overhead" {print $6}' "$work/round")
    awk -v r="$round" -v a="$a_med" -v v="$v_med" -v n="$viewer" -v l0="$load0" -v l1="$(load)" \
        'BEGIN {printf "round %d: live view %.1f ms, %s viewer %.1f ms: %.2f x; load %s -> %s\n", r, a, n, v, a / v, l0, l1}'
    awk -v a="$a_med" -v v="$v_med" 'BEGIN {print a / v}' >>"$work/ratios"
done
sort -n "$work/ratios" | awk -v n="$rounds" -v f="$fps" -v w="$viewer" \
    '{v[NR] = $1} END {printf "1080p%d glass to glass: median ratio %.2f x the %s viewer over %d rounds (goal: at most 1.1)\n", f, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, w, n}'
